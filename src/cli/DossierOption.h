#pragma once

#include <QString>
#include <QStringList>

class AppContext;

// What the commands that work in one dossier share: starting the program
// without windows, the "--dossier D" and "--password P" options, and how a
// failure is told.

// The options found in a command's arguments; `rest` keeps the others in order.
struct DossierOption
{
    QString dossier;
    QString password;
    bool passwordGiven = false;
    QStringList rest;
};

// Takes "--dossier D" and "--password P" (also "--dossier=D") out of args.
// Without --password, the environment variable GAZETA_PASSWORD is the
// password when it is set. False with a French message when an option has
// no value or --dossier is missing.
bool ParseDossierOptions(const QStringList &args, DossierOption &option, QString &error);

// Runs the start-up as the program does (folders, database, upgrades) and
// checks that the database is open. False when it cannot: the reason has
// already been written to the error output.
bool StartWithoutWindows(AppContext &context);

// Opens the dossier named by the option as the main window does: D is the
// dossier's Id or its name (blanks around it and letter case aside). A
// dossier with a password opens only with that password: "Mot de passe
// incorrect !" otherwise. Returns the dossier's Id, or -1 with `error` set.
int OpenDossierOption(AppContext &context, const DossierOption &option, QString &error);

// Runs StartWithoutWindows, then opens the dossier of the option. Returns the
// dossier's Id, or -1 when either fails, the reason already written on the
// error output.
int StartInDossier(AppContext &context, const DossierOption &option);

// The check of every command that takes an article key: the article must
// belong to the dossier the command opened (whose password was given). False
// when it does not or cannot be read, the reason already written on the
// error output.
bool RequireArticleInDossier(AppContext &context, qint64 article, int dossier);

// Takes "NAME VALUE" out of args and sets value. True when NAME is absent (value
// untouched) or has a value that is not empty; false otherwise.
bool TakeOptionValue(QStringList &args, const QString &name, QString &value);

// Writes the message on the error output; returns the failure exit code 1.
int CommandFailure(const QString &message);
