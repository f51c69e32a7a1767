#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>

class Database;

// What other programs changed, as far as the main window shows it.
struct WatchedChanges
{
    // The article shown: its row, its author links, events, pictures and
    // files, or a magazine, publisher or author it may show.
    bool article = false;
    // The open dossier's list of articles (one added, deleted or changed).
    bool list = false;
    // The browse tree: articles, magazines, publishers, authors, the
    // category and location trees of the dossier.
    bool tree = false;
    // The captions of the free fields.
    bool labels = false;
    // The dossier's own row (its name, its password).
    bool dossier = false;
    // The dossier is gone.
    bool dossierDeleted = false;

    bool any() const { return article || list || tree || labels || dossier || dossierDeleted; }
    WatchedChanges &operator|=(const WatchedChanges &other);
};

// Follows the changes that other programs make to a server archive, so that
// the main window shows them within seconds.
//
// The server fills CHANGE_LOG by trigger: one row per table, dossier and
// statement, with the key of the one row reached (NULL for several) and the
// server process of the connection that made it. psqlODBC gives no way to
// receive LISTEN/NOTIFY notifications, so the log is polled instead: one
// indexed query (its highest key) while nothing moves, the new rows when it
// moved. Rows of this program's own connection are left aside; its process
// number is read again with every poll, so that a reconnection is followed.
//
// A row is numbered when its statement runs but seen only once its
// transaction commits: a number skipped over is looked for again at the next
// polls (for ten minutes), so that a long transaction committed after
// quicker ones is not missed.
//
// On the embedded file one program holds the archive: nothing is watched
// and a poll costs nothing.
class ChangeWatch
{
public:
    explicit ChangeWatch(Database &db);

    // Whether the connection is to a server that keeps the change log.
    bool isActive();
    // What changed since the last poll for the dossier and the article
    // shown (-1: none). Never throws: a failure (a lost connection) is
    // written to the log once, and the next polls try again quietly,
    // catching up with what changed meanwhile once they succeed.
    WatchedChanges poll(int dossierId, qint64 articleKey);
    // Takes what was logged so far as seen: after the window read
    // everything again itself.
    void skipToNow();
    // Whether the last poll failed.
    bool failing() const { return m_failing; }
    // The server process of the program's connection, as last read (0 before
    // the first poll and on the file).
    qint64 backend() const { return m_backend; }

    // At start-up: log rows older than a day go (nobody still needs them).
    // Nothing on the file. Returns the rows deleted. Throws DbError.
    static int RemoveOldChanges(Database &db);

private:
    struct Row
    {
        qint64 id = 0;
        QString table;
        qint64 dossier = -1; // -1: the table has none (NULL)
        qint64 key = -1;     // -1: several rows (NULL)
        qint64 backend = 0;
    };
    bool isOwn(const Row &row) const;
    static WatchedChanges classify(const Row &row, int dossierId, qint64 articleKey, bool *dossierRow);
    void pollOnce(int dossierId, qint64 articleKey, WatchedChanges &changes);

    Database &m_db;
    int m_active = -1; // unknown until asked
    qint64 m_lastId = -1;
    qint64 m_backend = 0;
    // The process of the connection before a reconnection, and the last log
    // row that can be its.
    qint64 m_previousBackend = 0;
    qint64 m_previousUpTo = 0;
    // Numbers skipped over, with the time they were first missed.
    QHash<qint64, QDateTime> m_holes;
    bool m_failing = false;
};
