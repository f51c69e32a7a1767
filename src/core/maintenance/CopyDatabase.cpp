#include "maintenance/CopyDatabase.h"

#include "search/FullTextIndex.h"
#include "storage/ColumnSizes.h"
#include "storage/Database.h"
#include "storage/DbError.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// The rows of a new database that are not user data: the schema version and
// the form of the full-text index (written again after the copy).
const QString kVersionRow =
    QStringLiteral("([ID_CLASS]=-99 AND [ID_ATTRIBUTE]=-99 AND [USERID]=-99) OR ([ID_CLASS]=-98 AND "
                   "[ID_ATTRIBUTE]=-98 AND [USERID]=-98)");

QString findTable(const QStringList &tables, const QString &name)
{
    for (const QString &t : tables)
        if (t.compare(name, Qt::CaseInsensitive) == 0)
            return t;
    return {};
}

qint64 rowCount(Database &db, const QString &table)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM [%1]").arg(table)).toLongLong();
}

// Tables whose rows every new database starts with (the version of each
// tree): the source's replace them.
bool isStarterTable(const QString &table)
{
    return table.compare(QLatin1String("TREE_VERSION"), Qt::CaseInsensitive) == 0;
}

qint64 userRowCount(Database &db, const QString &table)
{
    if (isStarterTable(table))
        return 0;
    if (table.compare(QLatin1String("OBJECT_VAL_STR"), Qt::CaseInsensitive) == 0)
        return db.scalar(QStringLiteral("SELECT COUNT(*) FROM [%1] WHERE NOT (%2)").arg(table, kVersionRow))
            .toLongLong();
    return rowCount(db, table);
}

// The table's key column when the engine counts it itself (an auto-increment key).
QString counterColumn(Database &db, const QString &table)
{
    if (db.engine() != Database::Engine::PostgreSQL)
        return {};
    QSqlQuery q = db.exec(QStringLiteral("SELECT column_name FROM information_schema.columns WHERE "
                                         "table_schema = current_schema() AND table_name = ? AND "
                                         "column_default LIKE 'nextval(%'"),
                          {table.toLower()});
    return q.next() ? q.value(0).toString() : QString();
}

// Undoes the transaction unless it was committed.
class TargetTransaction
{
public:
    explicit TargetTransaction(Database &db)
        : m_db(db)
    {
        if (!m_db.handle().transaction())
            throw DbError(m_db.errorText(m_db.handle().lastError()));
    }
    ~TargetTransaction()
    {
        if (!m_done)
            m_db.handle().rollback();
    }
    void commit()
    {
        if (!m_db.handle().commit()) {
            const QString message = m_db.handle().lastError().text();
            m_db.handle().rollback();
            m_done = true;
            throw DbError(QStringLiteral("La copie n'a pas pu être enregistrée : %1").arg(message));
        }
        m_done = true;
    }

private:
    Database &m_db;
    bool m_done = false;
};

// The server source read in one read-only transaction of repeatable-read
// isolation: every table as it was when the copy began, and the row counts
// compared with those of that moment. Ended whatever happens.
class SourceSnapshot
{
public:
    explicit SourceSnapshot(Database &db)
        : m_db(db)
    {
        if (m_db.engine() != Database::Engine::PostgreSQL || m_db.inTransaction())
            return;
        m_db.exec(QStringLiteral("BEGIN TRANSACTION ISOLATION LEVEL REPEATABLE READ READ ONLY"));
        m_open = true;
    }
    ~SourceSnapshot()
    {
        try {
            end();
        } catch (...) {
            // The connection went; the server ended the transaction with it.
        }
    }
    void end()
    {
        if (!m_open)
            return;
        m_open = false;
        m_db.exec(QStringLiteral("ROLLBACK"));
    }

private:
    Database &m_db;
    bool m_open = false;
};

} // namespace

bool IsTableLeftOutOfCopies(const QString &table)
{
    return table.compare(QLatin1String("CHANGE_LOG"), Qt::CaseInsensitive) == 0 ||
           table.compare(QLatin1String("ARTICLE_FTS"), Qt::CaseInsensitive) == 0 ||
           table.startsWith(QLatin1String("ARTICLE_FTS_"), Qt::CaseInsensitive);
}

QStringList CopiedTables(Database &source)
{
    QStringList tables = source.tables();
    tables.removeIf(IsTableLeftOutOfCopies);
    tables.sort(Qt::CaseInsensitive);
    return tables;
}

void CheckCopiedTexts(Database &source)
{
    for (const QString &table : CopiedTables(source)) {
        const QHash<QString, int> sizes = TextColumnSizes(source, table);
        const QStringList columns = source.columns(table);
        int keyIndex = -1;
        for (int i = 0; i < columns.size() && keyIndex < 0; ++i)
            if (columns.at(i).compare(QLatin1String("Id"), Qt::CaseInsensitive) == 0)
                keyIndex = i;
        QStringList quoted;
        for (const QString &column : columns)
            quoted << QLatin1Char('[') + column + QLatin1Char(']');
        QSqlQuery rows = source.select(
            QStringLiteral("SELECT %1 FROM [%2]").arg(quoted.join(QStringLiteral(", ")), table));
        qint64 row = 0;
        while (rows.next()) {
            ++row;
            for (int i = 0; i < columns.size(); ++i) {
                const QVariant value = rows.value(i);
                if (value.typeId() != QMetaType::QString)
                    continue;
                const QString problem =
                    StoredTextProblem(table + QLatin1Char('.') + columns.at(i), value.toString(),
                                      ColumnSize(sizes, columns.at(i)), StoredTextUse::ExistingRow);
                if (!problem.isEmpty())
                    throw DbError(
                        QStringLiteral("La table %1 (%2) : %3.")
                            .arg(table,
                                 keyIndex >= 0
                                     ? QStringLiteral("ligne Id=%1").arg(rows.value(keyIndex).toString())
                                     : QStringLiteral("ligne n°%1").arg(row),
                                 problem));
            }
        }
        if (rows.lastError().isValid())
            throw DbError(source.errorText(rows.lastError()));
    }
}

QList<CopiedTable> CopyDatabase(Database &source, Database &target,
                                const std::function<void(const QString &table)> &progress, CopyMode mode)
{
    if (!source.isOpen() || !target.isOpen())
        throw DbError(QStringLiteral("La connexion à la base de données est fermée."));
    // The full-text index is not copied: each engine keeps it its own way
    // (the file's index tables need the program's tokenizer), and the target
    // builds its own from the copied rows. Nor is a server's change log: it
    // tells the programs sharing that server what the others changed, and
    // belongs to no archive. A server is read as it was at one moment, whatever its other users do meanwhile.
    SourceSnapshot snapshot(source);
    const QStringList tables = CopiedTables(source);
    QStringList targetTables = target.tables();
    targetTables.removeIf(IsTableLeftOutOfCopies);

    // Every table must be there, and empty: a copy never merges two archives.
    QList<std::pair<QString, QString>> pairs; // source name, target name
    for (const QString &table : tables) {
        const QString other = findTable(targetTables, table);
        if (other.isEmpty())
            throw DbError(QStringLiteral("La table %1 n'existe pas dans la base de destination : créez-y "
                                         "d'abord les tables du programme.")
                              .arg(table));
        const qint64 rows = mode == CopyMode::IntoEmpty ? userRowCount(target, other) : 0;
        if (rows > 0)
            throw DbError(QStringLiteral("La base de destination n'est pas vide : la table %1 contient %2 "
                                         "ligne(s). La copie ne se fait que dans une base vide.")
                              .arg(other)
                              .arg(rows));
        pairs.append({table, other});
    }
    if (mode == CopyMode::ReplaceAll) {
        // A table the source lacks would be left empty: refused before anything changes.
        for (const QString &other : std::as_const(targetTables))
            if (findTable(tables, other).isEmpty())
                throw DbError(QStringLiteral("La table %1 manque dans la base copiée : rien n'a été "
                                             "remplacé.")
                                  .arg(other));
    }

    QList<CopiedTable> result;
    TargetTransaction transaction(target);
    // A server logs every statement for the programs sharing it: the copy's
    // own rows there are summed up at the end, one per table and dossier.
    const bool logged = target.engine() == Database::Engine::PostgreSQL &&
                        !findTable(target.tables(), QStringLiteral("CHANGE_LOG")).isEmpty();
    const qint64 logStart =
        logged ? target.scalar(QStringLiteral("SELECT COALESCE(MAX(Id), 0) FROM CHANGE_LOG")).toLongLong()
               : 0;
    // A tree window opened before a restore must not save over the restored
    // tree: every version ends above any the replaced rows held.
    const qint64 versionsBefore =
        mode == CopyMode::ReplaceAll && !findTable(targetTables, QStringLiteral("TREE_VERSION")).isEmpty()
            ? target.scalar(QStringLiteral("SELECT COALESCE(MAX(Version), 0) FROM TREE_VERSION")).toLongLong()
            : -1;
    for (const auto &[table, other] : pairs) {
        if (progress)
            progress(table);
        if (mode == CopyMode::ReplaceAll || isStarterTable(table))
            target.exec(QStringLiteral("DELETE FROM [%1]").arg(other));
        else if (table.compare(QLatin1String("OBJECT_VAL_STR"), Qt::CaseInsensitive) == 0)
            target.exec(QStringLiteral("DELETE FROM [%1] WHERE %2").arg(other, kVersionRow));

        const QStringList targetColumns = target.columns(other);
        const QHash<QString, int> targetSizes = TextColumnSizes(target, other);
        const QStringList sourceColumns = source.columns(table);
        QList<int> sizes;
        int keyIndex = -1;
        for (const QString &column : sourceColumns) {
            sizes << ColumnSize(targetSizes, column);
            if (keyIndex < 0 && column.compare(QLatin1String("Id"), Qt::CaseInsensitive) == 0)
                keyIndex = int(sizes.size() - 1);
        }
        QStringList columns;
        for (const QString &column : sourceColumns) {
            if (!targetColumns.contains(column, Qt::CaseInsensitive))
                throw DbError(QStringLiteral("La colonne %1.%2 n'existe pas dans la base de destination.")
                                  .arg(table, column));
            columns << QLatin1Char('[') + column + QLatin1Char(']');
        }
        QStringList marks;
        for (qsizetype i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        QSqlQuery insert(target.handle());
        const QString insertSql = target.translate(
            QStringLiteral("INSERT INTO [%1] (%2) VALUES (%3)")
                .arg(other, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
        if (!insert.prepare(insertSql))
            throw DbError(target.errorText(insert.lastError()));

        QSqlQuery rows = source.select(
            QStringLiteral("SELECT %1 FROM [%2]").arg(columns.join(QStringLiteral(", ")), table));
        qint64 copied = 0;
        qint64 cut = 0;
        const auto rowText = [&] {
            return keyIndex >= 0 ? QStringLiteral("ligne %1=%2")
                                       .arg(sourceColumns.at(keyIndex), rows.value(keyIndex).toString())
                                 : QStringLiteral("ligne n°%1").arg(copied + 1);
        };
        while (rows.next()) {
            for (int i = 0; i < columns.size(); ++i) {
                QVariant value = rows.value(i);
                if (value.typeId() == QMetaType::QString) {
                    // The same check as a save's: a NUL would reach a server cut short.
                    const QString problem =
                        StoredTextProblem(table + QLatin1Char('.') + sourceColumns.at(i), value.toString(),
                                          sizes[i], StoredTextUse::ExistingRow);
                    if (!problem.isEmpty())
                        throw DbError(QStringLiteral("La copie de la table %1 a échoué (%2) : %3.")
                                          .arg(table, rowText(), problem));
                    if (sizes[i] > 0 && value.toString().size() > sizes[i]) {
                        value = FitColumnText(value.toString(), sizes[i]);
                        ++cut;
                    }
                }
                insert.bindValue(i, value);
            }
            if (!insert.exec())
                throw DbError(QStringLiteral("La copie de la table %1 a échoué (%2) : %3")
                                  .arg(table, rowText(), target.errorText(insert.lastError())));
            ++copied;
        }
        if (rows.lastError().isValid())
            throw DbError(source.errorText(rows.lastError()));

        // The next key the target gives must follow the copied ones.
        const QString key = counterColumn(target, other);
        if (!key.isEmpty())
            target.exec(QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', '%2'), "
                                       "GREATEST(COALESCE((SELECT MAX([%2]) FROM [%1]), 0) + 1, "
                                       "nextval(pg_get_serial_sequence('%1', '%2'))), 'f'::boolean)")
                            .arg(other.toLower(), key));

        const qint64 expected = rowCount(source, table);
        const qint64 found = rowCount(target, other);
        if (copied != expected || found != expected)
            throw DbError(QStringLiteral("La table %1 compte %2 ligne(s) dans la base de destination au lieu "
                                         "de %3 : la copie est annulée.")
                              .arg(table)
                              .arg(found)
                              .arg(expected));
        result.append({table, found, cut});
        if (versionsBefore >= 0 && isStarterTable(table))
            target.exec(
                QStringLiteral("UPDATE [%1] SET Version = Version + %2").arg(other).arg(versionsBefore + 1));
    }
    if (FullTextAvailable(target)) {
        if (progress)
            progress(QStringLiteral("ARTICLE_FTS"));
        QList<qint64> articles;
        QSqlQuery keys = target.select(QStringLiteral("SELECT Id FROM ARTICLE"));
        while (keys.next())
            articles << keys.value(0).toLongLong();
        keys.finish();
        target.exec(QStringLiteral("DELETE FROM ARTICLE_FTS"));
        IndexArticles(target, articles);
        MarkFullTextIndexForm(target);
    }
    if (logged) {
        // Each of this copy's statements left a row: the others need to know
        // only which tables of which dossiers to read again.
        const qint64 logEnd =
            target
                .scalar(QStringLiteral("SELECT COALESCE(MAX(Id), 0) FROM CHANGE_LOG WHERE Id > %1 "
                                       "AND Backend = pg_backend_pid()")
                            .arg(logStart))
                .toLongLong();
        const QString mine =
            QStringLiteral("Id > %1 AND Id <= %2 AND Backend = pg_backend_pid()").arg(logStart).arg(logEnd);
        target.exec(
            QStringLiteral("INSERT INTO CHANGE_LOG (TableName, Id_File, RowKey) SELECT TableName, Id_File, "
                           "NULL FROM CHANGE_LOG WHERE %1 GROUP BY TableName, Id_File")
                .arg(mine));
        target.exec(QStringLiteral("DELETE FROM CHANGE_LOG WHERE %1").arg(mine));
    }
    transaction.commit();
    snapshot.end();
    return result;
}
