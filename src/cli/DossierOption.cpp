/*
 * Provides what the one-dossier commands share. ParseDossierOptions splits the dossier options
 * from the rest, StartWithoutWindows runs the program's start-up and checks the database, and
 * OpenDossierOption picks and opens the dossier. StartInDossier chains the last two, so the
 * database is open before dossiers are listed. Each failure reaches the error output through
 * CommandFailure, which returns exit code 1, while the openers return -1.
 */
#include "DossierOption.h"

#include "CliProgress.h"

#include "CliFeedback.h"

#include "app/AppContext.h"
#include "app/Startup.h"
#include "main/Dossiers.h"
#include "maintenance/StandardStartupJobs.h"
#include "storage/Database.h"
#include "storage/DbError.h"

#include <QCoreApplication>

#include <cstdio>

bool ParseDossierOptions(const QStringList &args, DossierOption &option, QString &error)
{
    // Resets every field, so nothing from an earlier parse survives. A repeated --dossier or
    // --password keeps its last value.
    option = DossierOption();
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        QString *target = nullptr;
        QString name;
        QString value;
        bool inlineValue = false;
        // Matches either the exact flag, which takes the next argument as its value, or
        // "flag=value". For {"--dossier=3","--out","f"}, dossier is "3" and rest is {"--out","f"}.
        for (const char *known : {"--dossier", "--password"}) {
            const QString flag = QLatin1String(known);
            if (arg == flag) {
                name = flag;
            } else if (arg.startsWith(flag + QLatin1Char('='))) {
                name = flag;
                value = arg.mid(flag.size() + 1);
                inlineValue = true;
            }
        }
        if (name.isEmpty()) {
            option.rest << arg;
            continue;
        }
        // A flag at the very end of args has no value and fails here.
        if (!inlineValue) {
            if (i + 1 >= args.size()) {
                error = QStringLiteral("L'option %1 attend une valeur.").arg(name);
                return false;
            }
            value = args.at(++i);
        }
        if (name == QLatin1String("--dossier")) {
            target = &option.dossier;
        } else {
            target = &option.password;
            option.passwordGiven = true;
        }
        *target = value;
    }
    // The environment variable is read only when no --password was given, so an explicit
    // "--password=" with an empty value still wins.
    if (!option.passwordGiven && qEnvironmentVariableIsSet("GAZETA_PASSWORD")) {
        option.password = qEnvironmentVariable("GAZETA_PASSWORD");
        option.passwordGiven = true;
    }
    // An empty "--dossier=" or an all-blank value counts as missing.
    if (option.dossier.trimmed().isEmpty()) {
        error = QStringLiteral("Indiquez le dossier avec --dossier (son nom ou son numéro).");
        return false;
    }
    return true;
}

bool StartWithoutWindows(AppContext &context)
{
    CliFeedback feedback;
    Startup startup(context, feedback, StandardStartupJobs());
    startup.setProgramFolder(Startup::LocateProgramFolder(QCoreApplication::applicationDirPath()));
    if (!startup.Run())
        return false;
    if (!context.dataModule || !context.database || !context.database->isOpen()) {
        CommandFailure(QStringLiteral("La base de données n'est pas ouverte."));
        return false;
    }
    return true;
}

int OpenDossierOption(AppContext &context, const DossierOption &option, QString &error)
{
    try {
        const QList<DossierEntry> dossiers = ListDossiers(context);
        const QString wanted = DossierName(option.dossier);
        bool numeric = false;
        const int wantedId = wanted.toInt(&numeric);
        const DossierEntry *found = nullptr;
        // An Id first: a dossier may well be named with digits, but its Id is unique.
        if (numeric)
            for (const DossierEntry &d : dossiers)
                if (d.id == wantedId)
                    found = &d;
        // The name is tried only when no Id matched, and the first case-insensitive match is
        // taken.
        if (found == nullptr)
            for (const DossierEntry &d : dossiers)
                if (DossierName(d.name).compare(wanted, Qt::CaseInsensitive) == 0) {
                    found = &d;
                    break;
                }
        if (found == nullptr) {
            error = QStringLiteral("Le dossier \"%1\" n'existe pas.").arg(wanted);
            return -1;
        }
        // A dossier without a password opens freely. Otherwise a missing password fails before
        // CheckDossierPassword is asked.
        if (!found->password.isEmpty() &&
            (!option.passwordGiven ||
             !CheckDossierPassword(context, found->id, found->password, option.password))) {
            error = QStringLiteral("Mot de passe incorrect !");
            return -1;
        }
        OpenDossierData(context, found->id);
        return found->id;
    } catch (const DbError &e) {
        error = e.message();
        return -1;
    }
}

int CommandFailure(const QString &message)
{
    // Messages break their lines with "\r", as the message boxes show them.
    QString text = message;
    // "\r\n" must be replaced first: replacing lone '\r' first would turn "a\r\nb" into "a\n\nb",
    // an extra blank line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    CliProgress::clear();
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    return 1;
}

int StartInDossier(AppContext &context, const DossierOption &option)
{
    // On this failure the reason was already written by StartWithoutWindows, so nothing more is
    // printed here.
    if (!StartWithoutWindows(context))
        return -1;
    QString error;
    const int dossier = OpenDossierOption(context, option, error);
    if (dossier < 0)
        CommandFailure(error);
    return dossier;
}

bool RequireArticleInDossier(AppContext &context, qint64 article, int dossier)
{
    try {
        if (ArticleInDossier(context, article, dossier))
            return true;
    } catch (const DbError &e) {
        CommandFailure(e.message());
        return false;
    }
    CommandFailure(QStringLiteral("L'article %1 n'existe pas dans ce dossier.").arg(article));
    return false;
}

bool TakeOptionValue(QStringList &args, const QString &name, QString &value)
{
    const qsizetype at = args.indexOf(name);
    if (at < 0)
        return true;
    // NAME as the last argument has no value: false, with args and value unchanged.
    if (at + 1 >= args.size())
        return false;
    value = args.at(at + 1);
    // Only the first occurrence of NAME and its value leave args. For {"--x","v","a"}, value
    // becomes "v" and args becomes {"a"}.
    args.remove(at, 2);
    return !value.isEmpty();
}
