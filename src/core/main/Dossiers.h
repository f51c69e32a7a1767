#pragma once

#include <QString>

#include <functional>
#include <optional>

class AppContext;
class Database;
class Feedback;

// The data side of dossiers: scoping the shared datasets to the open one,
// reading their list, passwords, and deleting one with everything it owns.
struct DossierEntry
{
    int id = -1;
    QString name;
    QString password; // as stored: a hash, or empty for none
};

// Every dossier, in the order of the dossier list.
QList<DossierEntry> ListDossiers(AppContext &context);
int DossierCount(AppContext &context);
// The stored password of one dossier (empty when none or unknown).
QString DossierPassword(AppContext &context, int id);
// Checks a typed password against the dossier's stored one. A password that
// an older installation stored in clear is replaced by its hash once it has
// been typed right. Throws DbError when that replacement cannot be written.
bool CheckDossierPassword(AppContext &context, int id, const QString &stored, const QString &typed);

// Whether the article exists and belongs to the dossier: what every command
// that takes an article key checks before it reads or changes the article.
bool ArticleInDossier(AppContext &context, qint64 article, int dossier);

// The dossier's name as stored now; nothing when no dossier has that key any
// more (deleted, on a shared server, by another program). Throws DbError.
std::optional<QString> StoredDossierName(Database &db, int id);

// A dossier name as stored: without blanks around it (empty: refused).
QString DossierName(const QString &typed);
// Whether a dossier other than exceptId already has this name (compared
// as the list shows it: blanks around it and letter case aside).
bool DossierNameTaken(AppContext &context, const QString &name, int exceptId);
// Rescopes the shared datasets to the dossier and makes it the open one.
void OpenDossierData(AppContext &context, int id);
// Leaves the open dossier: no article is listed any more.
void CloseDossierData(AppContext &context);
// Stores a new password for the dossier being edited in MainFile: a hash of
// the typed text, or empty to remove it. An untouched field keeps the old one.
enum class PasswordChange { Keep, Set, Remove };
void ApplyPasswordChange(AppContext &context, PasswordChange change, const QString &typed);

// Deletes the open dossier: first a compacted safety copy
// "Access/DEL_BACKUP.MDB" of the database the connection actually uses, then
// the dossier row with its articles and everything else carrying its key, in
// one transaction. When the copy cannot be made, goOnWithoutCopy is asked the
// question (with the reason) and false stops before anything is deleted.
// Returns whether the dossier was deleted. Throws DbError (nothing deleted).
bool DeleteOpenDossier(AppContext &context, Feedback &feedback,
                       const std::function<bool(const QString &question)> &goOnWithoutCopy);
QString SafetyCopyPath(const AppContext &context);
