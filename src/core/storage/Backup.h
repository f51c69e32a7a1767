#pragma once

#include <QDate>
#include <QList>
#include <QString>

class AppContext;
class Database;
class Feedback;
class TDataModule1;

// Backups of the database with its pictures and attached files into one
// cabinet archive (".bkp"), compaction of the database file, and the history
// of both (table BACKUP). Restores are in Restore.h.

// Descriptions of the history rows, as the history window has always shown them.
inline const QString kBackupDescription = QStringLiteral("Sauvagarde de la base de données");
inline const QString kRestoreDescription = QStringLiteral("Restauration de la base de données");
inline const QString kCompactDescription = QStringLiteral(" Compactage de la base de données");

// The name the save dialog proposes: data folder + "Backup/GAZETA_ACCESS_BACKUP_"
// + the day as dd_mm_yyyy + ".bkp". Two backups of one day get the same name.
QString ProposedBackupPath(const AppContext &context, const QDate &day = QDate::currentDate());

// One history row: today's date, the time as "hh:mm", the description and
// the path. Returns the row's engine row id (to take a row back out), or an
// invalid value where the engine has none. Throws DbError.
QVariant AddBackupHistory(Database &db, const QString &description, const QString &path);

// One row of the history, as the history window and "gazeta-cli history" show it.
struct BackupHistoryRow
{
    QString date; // dd/mm/yyyy
    QString time;
    QString description;
    QString path;
};
QList<BackupHistoryRow> ReadBackupHistory(Database &db);
// Empties the history. Throws DbError.
void PurgeBackupHistory(Database &db);

// The database file the program works on, asked of the engine: the file
// named in db.ini. Throws DbError when the database is not a file (a server
// reached through ODBC), which backups and compaction cannot copy.
QString DatabaseFileForCopy(AppContext &context);

// The archive's member names: the database under its own file name (as
// db.ini names it), then every "*.jpg" of Images/ and every "*.f" of Files/
// of the database folder.
struct BackupContents
{
    QString databaseEntry;
    QStringList pictures;
    QStringList files;
};
BackupContents ListBackupContents(const AppContext &context, const QString &databaseFile);

// Closes the program's connection for file work and reopens it afterwards
// on the same article, whatever happens in between.
class ClosedConnection
{
public:
    explicit ClosedConnection(AppContext &context);
    ~ClosedConnection();
    ClosedConnection(const ClosedConnection &) = delete;
    ClosedConnection &operator=(const ClosedConnection &) = delete;
    // Reopens the connection alone (datasets still closed). Throws DbError.
    void reopenConnection();
    // Reopens the connection and the article; throws DbError when the
    // database cannot be opened.
    void reopen();

private:
    AppContext &m_context;
    bool m_articleWasOpen = false;
    qint64 m_articleKey = -1;
    bool m_closed = false;
    bool m_articleReopened = false;
};

// Saves the database (a compacted copy), its pictures and attached files
// into the archive at `path`, one wait step per file. The history row is
// written first, so that the archive holds it; a failed backup takes it out
// again and leaves no archive under `path` (an older one stays whole).
// Throws DbError or std::runtime_error (French message).
void BackupDatabase(AppContext &context, Feedback &feedback, const QString &path,
                    const QString &description = kBackupDescription);

// Compacts the database file in place, with its history row. A failure
// leaves the file as it was and is thrown (DbError).
void CompactDatabaseFile(AppContext &context, Feedback &feedback);
