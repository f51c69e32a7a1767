#pragma once

#include <QString>
#include <QStringList>

class AppContext;
class Database;
class Feedback;

// The jobs the start-up runs on a whole archive: finishing what a crash
// interrupted, pruning the log of changes, upgrading the schema. They belong
// to the layers above the start-up (maintenance/, main/), which hand them in:
// StandardStartupJobs (maintenance/StandardStartupJobs.h) gives the program's
// own set, and every caller of Startup passes it.
class StartupJobs
{
public:
    virtual ~StartupJobs() = default;

    // Completes or undoes a restore interrupted in the database folder,
    // before the database is opened. True when it was completed, with the
    // archive it came from in archivePath. Throws std::exception (French
    // message) when a file cannot be moved.
    virtual bool RecoverInterruptedRestore(const QString &dbDir, QString *archivePath) = 0;
    // Removes what a backup, a compaction or an upgrade's copy stopped
    // half-way left behind.
    virtual void RemoveInterruptedWorkFiles(const AppContext &context) = 0;
    // Writes the restore completed above in the backup history. Throws DbError.
    virtual void RecordCompletedRestore(Database &db, const QString &archivePath) = 0;
    // Removes the entries of the log of changes the running programs no
    // longer need. Throws DbError.
    virtual void RemoveOldChanges(Database &db) = 0;
    // Finishes or undoes document files left by an interrupted change; the
    // warning naming the rows without their file, empty when none. Throws
    // std::exception.
    virtual QString RecoverDocumentFiles(Database &db, const QString &dbDir) = 0;
    // Runs the data folder's upgrade scripts in order, the last one storing
    // `version`; false when one failed (the reason has been shown).
    virtual bool RunUpgradeScripts(AppContext &context, Feedback &feedback, const QStringList &scripts,
                                   const QString &version) = 0;
    // Brings the program folder's copy of the database up to date; a
    // failure is shown as a warning.
    virtual void UpgradeProgramFolderCopy(AppContext &context, Feedback &feedback) = 0;
};
