#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

class AppContext;
class Database;
class Feedback;

// Running the upgrade scripts (".maj", see UpgradeScript.h) on a database.
//
// A run is all or nothing for the database: every line runs inside one
// transaction, and the picture files it writes are put in place just before
// the commit. A line that fails (a failing statement, a guard on a missing
// table, a block without its END, a picture that cannot be read) ends the
// run: the transaction is rolled back, the version row stays as it was and
// UpgradeFailure names the line. A compaction asked for by the script runs
// once the changes are committed, since it needs the connection closed.

// The database a script works on and the folders around it.
struct UpgradeTarget
{
    Database *db = nullptr;
    QString dbDir;      // the database folder: Access/, Images/
    QString dataDir;    // Maj.Log and Backup/Maj/
    QString programDir; // Stat/ and Query/ for the conversions
};

struct UpgradeOptions
{
    // Ask whether to make a compacted copy of the database file first
    // (Backup/Maj/ of the data folder).
    bool offerBackup = false;
    // Remove the script file once it has run to its end (the data folder's
    // scripts at start-up).
    bool deleteScript = false;
    // The splash window's information label; not called when empty.
    std::function<void(const QString &text)> progressLabel;
    // Stored as the schema version in the same transaction when not empty.
    QString storeVersion;
};

// What a completed run did besides its changes.
struct UpgradeResult
{
    QString backupFile;   // the copy made before the run, when one was asked for
    QStringList warnings; // what went wrong after the commit (compaction, script removal)
};

// A run that stopped before its end; nothing it did remains.
class UpgradeFailure : public std::runtime_error
{
public:
    UpgradeFailure(const QString &script, int lineNumber, const QString &line, const QString &reason,
                   const QString &logPath = QString());
    QString script;
    int lineNumber = 0; // from 1; 0 when the run stopped before the first line
    QString line;
    QString reason;
    QString logPath; // Maj.Log, named in the message
    // "La mise à jour de la base de données a échoué ... ligne N ...", French, with "\r" breaks.
    QString message() const;
};

// The log file: data folder + "Maj.Log".
QString UpgradeLogPath(const QString &dataDir);
// Appends date + "-" + time + " : " + message (dd/mm/yyyy, hh:mm:ss); an
// empty message appends an empty line. A log that cannot be written is not
// an error of the run.
void WriteUpgradeLog(const QString &dataDir, const QString &message);

// The copy made before a run: data folder + "Backup/Maj/" + the database
// file's name less its four-character extension, in capitals, +
// "_ACCESS_BACKUP_MAJ_" + ddMMyyyyhhmmss + ".bkp".
QString UpgradeBackupPath(const QString &dataDir, const QString &databaseFile, const QDateTime &when);

// Runs one script. Throws UpgradeFailure.
UpgradeResult RunUpgradeScript(const UpgradeTarget &target, Feedback &feedback, const QString &folder,
                               const QString &scriptName, const UpgradeOptions &options = {});

// The upgrade a database of an older version needs, as a restore runs it:
// when its version is lower than the program's and the program folder's
// "Maj/" holds the version's script, runs it without the backup question and
// stores the program version with its changes. Returns true when a script
// ran. Throws UpgradeFailure.
bool RunVersionUpgrade(AppContext &context, Feedback &feedback,
                       const std::function<void(const QString &text)> &progressLabel = {});

// The same on a database of its own (a restore's copy before its rows go to
// a server), with the folders of `target`. Throws UpgradeFailure.
bool RunVersionUpgrade(const UpgradeTarget &target, Feedback &feedback);

// A database left in the program folder's "Data/" by an older installation
// is brought to the program version the same way, on a connection of its
// own. Throws UpgradeFailure or DbError.
void UpgradeProgramFolderCopy(AppContext &context, Feedback &feedback);
