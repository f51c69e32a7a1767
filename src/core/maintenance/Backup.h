#pragma once

#include <QDate>
#include <QDateTime>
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
// the path (the time of `when` when it is given). Returns the row's engine
// row id, or an invalid value where the engine has none. Throws DbError.
QVariant AddBackupHistory(Database &db, const QString &description, const QString &path,
                          const QDateTime &when = QDateTime());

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
// reached through ODBC), which compaction cannot copy.
QString DatabaseFileForCopy(AppContext &context);

// Whether the program's database is a PostgreSQL server's: its backups are
// made from its rows, its restores replace them, and it compacts itself.
bool DatabaseIsOnServer(const AppContext &context);

// The name of the database member of a server's backup: the one a backup of
// the embedded file gets with the usual configuration.
QString ServerBackupDatabaseEntry();

// The empty database a new installation starts with, in the program folder:
// a server's backup is this file filled with the server's rows.
QString TemplateDatabaseFile(const AppContext &context);

// What compaction says on a server, which does it itself.
inline const QString kServerCompactionText = QStringLiteral(
    "La base de données est sur un serveur PostgreSQL, qui l'entretient lui-même (VACUUM) : le "
    "compactage n'a rien à faire et la base n'a pas été modifiée.");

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

// The working folders of backups in the data folder's Backup/: ".backup-" + a random part.
inline const QString kBackupWorkPrefix = QStringLiteral(".backup-");

// Removes what a backup, a compaction or an upgrade's copy stopped half-way
// (a crash, a kill) left behind: the backups' working folders and the
// partial archives they name, partial archives and GIO temporary files of
// Backup/, and the temporary copies beside the database file with their
// journals. Run at start-up, once the program holds its database, before
// anything new is started. Returns the paths removed.
QStringList RemoveInterruptedWorkFiles(const AppContext &context);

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

// Refuses (std::runtime_error, French message) an archive path that would
// replace what the program lives on: any file of the database folder (the
// database, its pictures and attached files; the data folder's Backup/ stays
// open when the database folder holds it), a file of the data folder itself
// (db.ini, the settings, the sort list, ...), or the database file and its
// companions wherever they are, also reached through a link. Replacing
// another existing file is the caller's question.
void CheckBackupTarget(const AppContext &context, const QString &path);

// Saves the database (a compacted copy), its pictures and attached files
// into the archive at `path`, one wait step per file. On a server the
// database member is a new embedded database filled with the server's rows,
// read in one snapshot (CopyDatabase), one wait step per table. The archive's copy of
// the database holds the backup's own history row; the live history gets it
// only once the archive is complete. A failed backup leaves no archive under
// `path` (an older one stays whole) and no history row.
// Throws DbError or std::runtime_error (French message).
void BackupDatabase(AppContext &context, Feedback &feedback, const QString &path,
                    const QString &description = kBackupDescription);

// Compacts the database file in place, with its history row. A failure
// leaves the file as it was and is thrown (DbError). On a server it only
// says kServerCompactionText (an information) and changes nothing.
void CompactDatabaseFile(AppContext &context, Feedback &feedback);
