#include "storage/SortKeys.h"

#include "storage/Database.h"

#include <QRegularExpression>
#include <QSqlQuery>

namespace {

struct KeyedColumn
{
    QLatin1StringView table;
    QLatin1StringView column;
    QLatin1StringView keyColumn;
    // Settle ties between equal keys: the columns after the key in the
    // whole-table index, then the row's key, so that the index serves the
    // whole order (a dossier condition fixes the first).
    QLatin1StringView tieBreakers[2];
};

// The low byte of the file's PRAGMA user_version (unused otherwise: the
// schema version is a row of OBJECT_VAL_STR) says which version of
// FrenchSortKey wrote the stored keys; the other bits are kept.
constexpr int kKeyVersionMask = 0xFF;

int storedKeyVersion(Database &db)
{
    return db.scalar(QStringLiteral("PRAGMA user_version")).toInt() & kKeyVersionMask;
}

// The article table opened sorted by title, whole or by dossier, is the one
// large sort of every day; the schema indexes (TitleSortKey) and
// (Id_File, TitleSortKey).
constexpr KeyedColumn kKeyedColumns[] = {
    {QLatin1StringView("ARTICLE"),
     QLatin1StringView("Title"),
     QLatin1StringView("TitleSortKey"),
     {QLatin1StringView("Id_File"), QLatin1StringView("Id")}},
};

bool hasColumn(Database &db, const KeyedColumn &keyed)
{
    QSqlQuery q = db.select(QStringLiteral("PRAGMA table_info(%1)").arg(keyed.table));
    while (q.next())
        if (q.value(1).toString().compare(keyed.keyColumn, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Computes every key again, with the version mark, all or nothing; the
// number of rows. Throws DbError (nothing changed) when the engine refuses.
int recomputeAll(Database &db)
{
    int rows = 0;
    db.exec(QStringLiteral("BEGIN IMMEDIATE"));
    try {
        for (const KeyedColumn &keyed : kKeyedColumns) {
            if (!hasColumn(db, keyed))
                continue;
            QSqlQuery q = db.exec(QStringLiteral("UPDATE %1 SET %2 = FRENCH_SORT_KEY(%3)")
                                      .arg(keyed.table, keyed.keyColumn, keyed.column),
                                  {});
            rows += q.numRowsAffected();
        }
        const int version = db.scalar(QStringLiteral("PRAGMA user_version")).toInt();
        db.exec(QStringLiteral("PRAGMA user_version = %1")
                    .arg((version & ~kKeyVersionMask) | kFrenchSortKeyVersion));
        db.exec(QStringLiteral("COMMIT"));
    } catch (const DbError &) {
        try {
            db.exec(QStringLiteral("ROLLBACK"));
        } catch (const DbError &) {
        }
        throw;
    }
    return rows;
}

// Gives the rows without a key theirs; -1 when the file has no key column
// or keys of another version that cannot be computed again here.
int repair(Database &db, const KeyedColumn &keyed)
{
    if (!hasColumn(db, keyed))
        return -1;
    if (storedKeyVersion(db) != kFrenchSortKeyVersion)
        return -1; // RepairSortKeys computes them again when the file opens
    // The index on the key holds the missing ones first: a quick look says
    // whether there is anything to do, without taking the write lock.
    if (!db.scalar(
               QStringLiteral("SELECT 1 FROM %1 WHERE %2 IS NULL LIMIT 1").arg(keyed.table, keyed.keyColumn))
             .isValid())
        return 0;
    QSqlQuery q = db.exec(QStringLiteral("UPDATE %1 SET %2 = FRENCH_SORT_KEY(%3) WHERE %2 IS NULL")
                              .arg(keyed.table, keyed.keyColumn, keyed.column),
                          {});
    return q.numRowsAffected();
}

} // namespace

QString SortKeyOrderBy(Database &db, const QString &table, const QString &orderBy)
{
    const bool server = db.engine() == Database::Engine::PostgreSQL;
    if (db.engine() != Database::Engine::SQLite && !server)
        return {};
    static const QRegularExpression termRe(
        QStringLiteral(R"(^ORDER\s+BY\s+(?:(\[?\w+\]?)\s*\.\s*)?(\[?\w+\]?)(?:\s+(ASC|DESC))?\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = termRe.match(orderBy.trimmed());
    if (!m.hasMatch())
        return {};
    auto bare = [](QString name) {
        if (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')))
            name = name.mid(1, name.size() - 2);
        return name;
    };
    const QString qualifier = bare(m.captured(1));
    const QString column = bare(m.captured(2));
    for (const KeyedColumn &keyed : kKeyedColumns) {
        if (table.compare(keyed.table, Qt::CaseInsensitive) != 0 ||
            column.compare(keyed.column, Qt::CaseInsensitive) != 0 ||
            (!qualifier.isEmpty() && qualifier.compare(keyed.table, Qt::CaseInsensitive) != 0))
            continue;
        // The server's French collation is its own and its indexes on the
        // column are in that order (missing values first, as the engine
        // here sorts them): the order as it stands is served by an index.
        // Texts that differ by case alone have equal keys (the server's
        // collation ignores case too): the same tie-breakers settle their
        // order on both engines, in the direction of the sort.
        const bool descending = m.captured(3).compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0;
        // On the file the index's own collation, so that it serves them too.
        QString ties;
        for (const QLatin1StringView column : keyed.tieBreakers)
            ties += QStringLiteral(", ") + column + (server ? QString() : QStringLiteral(" COLLATE BINARY")) +
                    (descending ? QStringLiteral(" DESC") : QString());
        if (server)
            return orderBy.trimmed() + ties;
        try {
            if (repair(db, keyed) < 0)
                return {};
        } catch (const DbError &) {
            return {}; // keys left incomplete: the collation still gives the order
        }
        QString clause = QStringLiteral("ORDER BY %1 COLLATE BINARY").arg(keyed.keyColumn);
        if (descending)
            clause += QStringLiteral(" DESC");
        return clause + ties;
    }
    return {};
}

int RepairSortKeys(Database &db)
{
    if (db.engine() != Database::Engine::SQLite)
        return 0;
    // Keys written by another version of the key function are all computed
    // again, once.
    if (storedKeyVersion(db) != kFrenchSortKeyVersion) {
        bool keyed = false;
        for (const KeyedColumn &k : kKeyedColumns)
            keyed = keyed || hasColumn(db, k);
        if (keyed)
            return recomputeAll(db);
    }
    int repaired = 0;
    for (const KeyedColumn &keyed : kKeyedColumns)
        repaired += std::max(0, repair(db, keyed));
    return repaired;
}
