#include "main/ChangeWatch.h"

#include "main/Dossiers.h"
#include "storage/Database.h"
#include "storage/DbError.h"
#include "storage/SqlHelpers.h"

#include <QList>
#include <QSet>
#include <QSqlQuery>

#include <algorithm>

namespace {

// A number skipped over is looked for that long: a transaction still open
// after it is not waited for any more (its changes show at the next F5).
constexpr qint64 kHoleLifeSeconds = 600;
// And at most that many of them (a mass rollback is not followed row by row).
constexpr int kMaxHoles = 1000;

} // namespace

WatchedChanges &WatchedChanges::operator|=(const WatchedChanges &other)
{
    article = article || other.article;
    list = list || other.list;
    tree = tree || other.tree;
    labels = labels || other.labels;
    dossier = dossier || other.dossier;
    dossierDeleted = dossierDeleted || other.dossierDeleted;
    return *this;
}

ChangeWatch::ChangeWatch(Database &db)
    : m_db(db)
{}

bool ChangeWatch::isActive()
{
    if (m_db.engine() != Database::Engine::PostgreSQL) {
        m_active = -1; // asked again should the connection change
        return false;
    }
    if (m_active < 0) {
        try {
            m_active =
                m_db.scalar(QStringLiteral("SELECT to_regclass('change_log') IS NOT NULL")).toBool() ? 1 : 0;
        } catch (const DbError &) {
            return false; // asked again at the next poll
        }
    }
    return m_active == 1;
}

int ChangeWatch::RemoveOldChanges(Database &db)
{
    if (db.engine() != Database::Engine::PostgreSQL)
        return 0;
    if (!db.scalar(QStringLiteral("SELECT to_regclass('change_log') IS NOT NULL")).toBool())
        return 0;
    QSqlQuery q =
        db.exec(QStringLiteral("DELETE FROM CHANGE_LOG WHERE At < LOCALTIMESTAMP - INTERVAL '1 day'"),
                QVariantList());
    return std::max(0, q.numRowsAffected());
}

bool ChangeWatch::isOwn(const Row &row) const
{
    if (row.backend == m_backend)
        return true;
    // Written by this program before its connection was lost and reopened.
    return m_previousBackend != 0 && row.backend == m_previousBackend && row.id <= m_previousUpTo;
}

WatchedChanges ChangeWatch::classify(const Row &row, int dossierId, qint64 articleKey, bool *dossierRow)
{
    WatchedChanges c;
    const QString table = row.table.toUpper();
    // Tables without a dossier column concern every dossier.
    const bool inDossier = row.dossier < 0 || row.dossier == dossierId;
    // Several rows at once may include the article shown.
    const bool shown = articleKey >= 0 && (row.key < 0 || row.key == articleKey);
    if (table == QLatin1String("PROFILES")) {
        if (dossierId >= 0 && (row.key == dossierId || row.dossier == dossierId || row.key < 0))
            *dossierRow = true;
        return c;
    }
    if (dossierId < 0 || !inDossier)
        return c;
    if (table == QLatin1String("ARTICLE")) {
        c.list = true;
        c.tree = true;
        c.article = shown;
    } else if (table == QLatin1String("L_AUTHOR") || table == QLatin1String("EVENT") ||
               table == QLatin1String("DOCUMENTIMG") || table == QLatin1String("DOCUMENTFILE")) {
        // Their RowKey is the record they belong to.
        c.article = shown;
    } else if (table == QLatin1String("MAGAZINE") || table == QLatin1String("PUBLISHER") ||
               table == QLatin1String("AUTHOR")) {
        // The article shows its magazine with its publisher, and its authors;
        // the tree lists them all.
        c.article = articleKey >= 0;
        c.tree = true;
    } else if (table == QLatin1String("TREE_CATEGORY") || table == QLatin1String("TREE_LOCATION")) {
        c.tree = true;
    } else if (table == QLatin1String("CUSTOMLAB")) {
        c.labels = true;
    }
    // TREE_VERSION moves with the tree rows themselves; the value lists
    // (COMBOITEMS) are read each time their window opens.
    return c;
}

WatchedChanges ChangeWatch::poll(int dossierId, qint64 articleKey)
{
    WatchedChanges changes;
    // The program's own transaction is not interleaved with: the poll waits for its end.
    if (!isActive() || m_db.inTransaction())
        return changes;
    try {
        pollOnce(dossierId, articleKey, changes);
    } catch (const std::exception &e) {
        if (!m_failing)
            qWarning("Suivi des changements des autres utilisateurs interrompu : %s", e.what());
        m_failing = true;
        return {};
    }
    if (m_failing)
        qWarning("Suivi des changements des autres utilisateurs rétabli.");
    m_failing = false;
    return changes;
}

void ChangeWatch::skipToNow()
{
    poll(-1, -1);
}

void ChangeWatch::pollOnce(int dossierId, qint64 articleKey, WatchedChanges &changes)
{
    qint64 max = 0;
    qint64 backend = 0;
    {
        QSqlQuery head = m_db.select(QStringLiteral("SELECT MAX(Id), pg_backend_pid() FROM CHANGE_LOG"));
        if (!head.next())
            throw DbError(QStringLiteral("Le journal des changements n'a pas répondu."));
        max = head.value(0).isNull() ? 0 : head.value(0).toLongLong();
        backend = head.value(1).toLongLong();
    }
    if (backend != m_backend) {
        // A new connection: what the old one wrote up to now was this program's.
        if (m_backend != 0) {
            m_previousBackend = m_backend;
            m_previousUpTo = max;
        }
        m_backend = backend;
    }
    if (m_lastId < 0 || max < m_lastId) {
        // The first poll starts from now; a log emptied behind the program
        // (a restore) starts again from where it stands.
        m_lastId = max;
        m_holes.clear();
        return;
    }

    // Numbers missed too long ago are given up.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (auto it = m_holes.begin(); it != m_holes.end();)
        it = it.value().secsTo(now) > kHoleLifeSeconds ? m_holes.erase(it) : std::next(it);
    if (max == m_lastId && m_holes.isEmpty())
        return;

    // Numbers of the log itself, written out: no statement to prepare, one
    // round trip to the server.
    QString sql =
        QStringLiteral("SELECT Id, TableName, Id_File, RowKey, Backend FROM CHANGE_LOG WHERE (Id > %1 AND "
                       "Id <= %2)")
            .arg(m_lastId)
            .arg(max);
    if (!m_holes.isEmpty()) {
        QList<qint64> holes = m_holes.keys();
        std::sort(holes.begin(), holes.end());
        sql += QStringLiteral(" OR Id IN (") + SqlKeyList(holes) + QLatin1Char(')');
    }
    QSet<qint64> seen;
    bool dossierRow = false;
    {
        QSqlQuery q = m_db.select(sql);
        while (q.next()) {
            Row row;
            row.id = q.value(0).toLongLong();
            row.table = q.value(1).toString();
            row.dossier = q.value(2).isNull() ? -1 : q.value(2).toLongLong();
            row.key = q.value(3).isNull() ? -1 : q.value(3).toLongLong();
            row.backend = q.value(4).toLongLong();
            seen.insert(row.id);
            m_holes.remove(row.id);
            if (!isOwn(row))
                changes |= classify(row, dossierId, articleKey, &dossierRow);
        }
    }
    // Numbers given to rows not committed yet (or rolled back) are looked for again.
    if (max - m_lastId - seen.size() <= kMaxHoles) {
        for (qint64 id = m_lastId + 1; id <= max; ++id)
            if (!seen.contains(id))
                m_holes.insert(id, now);
    }
    while (m_holes.size() > kMaxHoles)
        m_holes.erase(std::min_element(m_holes.keyBegin(), m_holes.keyEnd()).base());
    m_lastId = max;

    if (dossierRow) {
        if (StoredDossierName(m_db, dossierId))
            changes.dossier = true;
        else
            changes.dossierDeleted = true;
    }
}
