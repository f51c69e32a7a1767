#pragma once

#include "storage/DbError.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

struct sqlite3;
struct sqlite3_stmt;

// The program's one database connection. Statements are written in the
// dialect the rest of the program speaks ([names], #m/d/yyyy# dates,
// True/False, + to join texts) and translated here, for the engine in use,
// at the moment they run. Nothing else knows which engine is behind.
class Database
{
public:
    enum class Engine { None, SQLite, OdbcSQLite, PostgreSQL, Odbc };

    Database();
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // The embedded engine on a database file. Throws DbError with the engine's
    // message when the file cannot be opened or is not a database.
    void openFile(const QString &filePath);
    // An ODBC data source by name (unixODBC). Throws DbError.
    void openDataSource(const QString &dataSourceName);
    // Closes and reopens with the same parameters (around backups and copies).
    void close();
    void reopen();
    bool isOpen() const;
    // Whether a transaction opened by a "BEGIN" statement is running.
    bool inTransaction() const { return m_inTransaction; }

    Engine engine() const { return m_engine; }
    // The database file of the embedded engine (empty for a data source).
    QString filePath() const { return m_filePath; }
    QString dataSourceName() const { return m_dataSource; }
    // The database file the engine actually has open, asked of the engine
    // itself (also through an ODBC data source); empty when it is not a file.
    QString openDatabaseFile();
    // The column by which the engine names one row of a table without a key
    // (SQLite rowid, PostgreSQL ctid); empty when the engine has none.
    QString rowIdColumn() const;
    QSqlDatabase handle() const;

    // Dialect translation, exposed for tests and for callers that prepare
    // their own statements.
    QString translate(const QString &sql) const { return Translate(sql, m_engine); }
    static QString Translate(const QString &sql, Engine engine);

    // An error of a statement run on this connection, in French with its
    // cause first and the engine's own words after it.
    QString errorText(const QSqlError &error) const;

    // Runs a statement that returns no rows. Throws DbError.
    void exec(const QString &sql);
    // Runs a statement with bound values (positional "?"). Throws DbError.
    QSqlQuery exec(const QString &sql, const QVariantList &values);
    // Runs a SELECT; the query is forward-only and positioned before the first row.
    QSqlQuery select(const QString &sql);
    // Runs a SELECT of two columns, a key and a text, and hands each row to
    // `row` as it comes, the text in UTF-8: for reading many texts quickly
    // (the embedded engine hands its own bytes, read in place, without a
    // value per column). The view is valid during the call only. Throws DbError.
    void forEachKeyAndUtf8Text(const QString &sql,
                               const std::function<void(qint64 key, QByteArrayView utf8)> &row);
    // Runs a SELECT and hands each row to `row` as it comes: one UTF-8 view
    // per column, a missing value as a null view. Dates and times come as
    // ISO text whatever the engine. For reading many rows quickly: the
    // embedded engine's own bytes are read in place. The views are valid
    // during the call only. Throws DbError.
    void forEachUtf8Row(const QString &sql,
                        const std::function<void(const QByteArrayView *values, int count)> &row);
    // First column of the first row, or an invalid QVariant when there is no row.
    QVariant scalar(const QString &sql);
    // Key given to the row just inserted by `query` into `table` (empty: the
    // table the statement names).
    qint64 lastInsertId(QSqlQuery &query, const QString &table);

    QStringList tables() const;
    QStringList columns(const QString &table);
    bool hasTable(const QString &table) const;

    // Copies the (closed) database file into a compacted, checked copy.
    // Throws DbError. The copy is written under a temporary name and renamed
    // over the target, so the target is at every moment the old or the new file.
    static void CompactFile(const QString &source, const QString &target);
    // Compacts a closed database file where it lies: the compacted copy,
    // once checked, is renamed over it. A failure leaves the file as it was.
    // Throws DbError.
    static void CompactInPlace(const QString &file);

    // The embedded engine's own connection, or nullptr behind a driver: for
    // bulk work (the text import) whose cost per statement the Qt SQL layer
    // would multiply. Statements run on it must be translated first.
    sqlite3 *rawSqlite() const;

private:
    static void compactInto(const QString &source, const QString &target);
    void openWith(const QString &driver, const QString &name);
    QSqlQuery run(const QString &sql, const QVariantList *values);
    // Opens the data source again after its server connection was lost;
    // throws DbError (the lost-connection message) while it cannot.
    void reconnectAfterLoss();
    [[noreturn]] void fail(const QString &what, const QString &sql) const;
    // Runs the translated statement on the engine's own handle, each row to
    // `row`; the statement is finalized whatever happens, an engine error fails.
    void stepRaw(sqlite3 *raw, const QString &sql, const std::function<void(sqlite3_stmt *)> &row);

    QString m_connectionName;
    Engine m_engine = Engine::None;
    QString m_filePath;
    QString m_dataSource;
    // The server connection went away: the next statement reconnects first.
    bool m_connectionLost = false;
    // A transaction opened by a "BEGIN" statement is running.
    bool m_inTransaction = false;
};
