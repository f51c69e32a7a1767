#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class AppContext;
class Feedback;

// Restores a backup archive (Backup.h) over the database, its pictures and
// its attached files.
//
// The archive is checked whole before anything is replaced: a readable
// cabinet, every member a plain file name, the database member present,
// passing the engine's integrity check and holding the program's tables. The
// new set is then extracted into a working folder of the database folder
// (".restore/"), and swapped in by renames. A journal written just before the
// first rename marks the point of no return: a restore interrupted before it
// is undone at the next start (the working folder goes), one interrupted after
// it is completed. The old set is deleted only once the new one is in place.

// What the checks of an archive found.
struct BackupArchiveCheck
{
    QString databaseEntry; // the member holding the database, as stored
    QStringList pictures;  // "*.jpg" members
    QStringList files;     // "*.f" members
};

// The members of the archive, checked by name: throws std::runtime_error
// (French message) for an unreadable archive, a member that is not a plain
// file name ("..", a folder, an absolute path, a backslash), a name stored
// twice, or a missing database member (compared without regard to case).
BackupArchiveCheck CheckBackupArchive(const QString &archivePath, const QString &databaseEntry);

// Called once the restored database is open, with its schema version, to
// bring an older database up to date (the upgrade scripts). Throws to report
// a failure; the restore itself is then kept.
using RestoreUpgrade = std::function<void(const QString &databaseVersion)>;

// Called at each step of the swap with its number (1, 2, ...), so that tests
// can stop the process there.
using RestoreStepHook = std::function<void(int step)>;

// The restore of the archive with the program's connection closed around it,
// one wait step per member. Adds the "Restauration de la base de données"
// history row only when it succeeded. Throws std::runtime_error or DbError
// (French message); before the swap, a failure has changed nothing.
void RestoreDatabase(AppContext &context, Feedback &feedback, const QString &archivePath,
                     const RestoreUpgrade &upgrade, const RestoreStepHook &stepHook = {});

// The file work of a restore alone, with the connection already closed:
// databaseFile is the database file to replace, dbDir the database folder
// (its Images/ and Files/ are replaced). onEntry is told each member
// extracted. Throws as RestoreDatabase.
void RestoreArchiveFiles(const QString &archivePath, const QString &dbDir, const QString &databaseFile,
                         const std::function<void(const QString &entry, int count)> &onEntry = {},
                         const RestoreStepHook &stepHook = {});

// What the start-up did with a restore it found interrupted.
enum class RestoreRecovery { Nothing, RolledBack, Completed };

// Completes or undoes a restore interrupted in the database folder. Run at
// start-up before the database is opened or created. Throws
// std::runtime_error when a file cannot be moved (nothing is lost: the
// journal stays for the next start). A completed restore gives the archive
// it came from in archivePath (empty when its journal does not name it).
RestoreRecovery RecoverInterruptedRestore(const QString &dbDir, QString *archivePath = nullptr);
