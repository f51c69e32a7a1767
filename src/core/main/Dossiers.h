#pragma once

#include <QString>

class AppContext;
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
// Rescopes the shared datasets to the dossier and makes it the open one.
void OpenDossierData(AppContext &context, int id);
// Leaves the open dossier: no article is listed any more.
void CloseDossierData(AppContext &context);
// Stores a new password for the dossier being edited in MainFile: a hash of
// the typed text, or empty to remove it. An untouched field keeps the old one.
enum class PasswordChange { Keep, Set, Remove };
void ApplyPasswordChange(AppContext &context, PasswordChange change, const QString &typed);

// Deletes the open dossier: a compacted safety copy "Access/DEL_BACKUP.MDB"
// of the database first (the deletion goes on when it fails), then the
// dossier row with its articles and everything else carrying its key.
// Returns the copy's error message, empty when the copy was made.
QString DeleteOpenDossier(AppContext &context, Feedback &feedback);
QString SafetyCopyPath(const AppContext &context);
