#include "storage/Database.h"

#include "storage/EngineErrors.h"
#include "storage/FileErrorText.h"
#include "storage/FileHelpers.h"
#include "storage/FrenchCollation.h"
#include "storage/FullTextTokenizer.h"
#include "storage/SortKeys.h"
#include "storage/SqlScan.h"

#include <QAtomicInt>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>

#include <sqlite3.h>

#include <algorithm>
#include <system_error>
#include <vector>

namespace {

QAtomicInt g_connectionCounter;

QString engineText(const QSqlError &error)
{
    QString text = error.databaseText().trimmed();
    if (text.isEmpty())
        text = error.driverText().trimmed();
    if (text.isEmpty())
        text = error.text().trimmed();
    return text;
}

// The engine's error in French, its cause first (EngineErrors.h).
QString engineMessage(const QSqlError &error, bool sqlite)
{
    const QString text = engineText(error);
    if (sqlite) {
        bool numeric = false;
        const int code = error.nativeErrorCode().toInt(&numeric);
        return SqliteErrorText(numeric ? code : 0, text);
    }
    return OdbcErrorText(error.nativeErrorCode(), text);
}

// Statements that open and end a transaction, as the program writes them.
bool startsTransaction(const QString &sql)
{
    const QString word = sql.trimmed().section(QLatin1Char(' '), 0, 0);
    return word.compare(QLatin1String("BEGIN"), Qt::CaseInsensitive) == 0;
}

bool endsTransaction(const QString &sql)
{
    const QString word = sql.trimmed().section(QLatin1Char(' '), 0, 0);
    return word.compare(QLatin1String("COMMIT"), Qt::CaseInsensitive) == 0 ||
           word.compare(QLatin1String("ROLLBACK"), Qt::CaseInsensitive) == 0 ||
           word.compare(QLatin1String("END"), Qt::CaseInsensitive) == 0;
}

bool isIdentChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Turns the inside of a #...# literal (month/day/year, optional time) into ISO text.
QString isoFromJetDate(const QString &inner, bool *ok)
{
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*(\d{1,2})/(\d{1,2})/(\d{2,4})(?:\s+(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?)?\s*$)"));
    const auto m = re.match(inner);
    *ok = false;
    if (!m.hasMatch())
        return {};
    int year = m.captured(3).toInt();
    if (m.captured(3).size() <= 2)
        year += year < 30 ? 2000 : 1900;
    const QDate date(year, m.captured(1).toInt(), m.captured(2).toInt());
    if (!date.isValid())
        return {};
    *ok = true;
    QString iso = date.toString(QStringLiteral("yyyy-MM-dd"));
    if (!m.captured(4).isEmpty()) {
        iso += QStringLiteral(" %1:%2:%3")
                   .arg(m.captured(4).toInt(), 2, 10, QLatin1Char('0'))
                   .arg(m.captured(5).toInt(), 2, 10, QLatin1Char('0'))
                   .arg(m.captured(6).toInt(), 2, 10, QLatin1Char('0'));
    }
    return iso;
}

// Reads a quoted literal starting at sql[i] (quote char q); returns its content
// (with doubled quotes undone) and moves i past the closing quote.
QString readLiteral(const QString &sql, qsizetype &i, QChar q)
{
    QString content;
    ++i;
    while (i < sql.size()) {
        if (sql[i] == q) {
            if (i + 1 < sql.size() && sql[i + 1] == q) {
                content += q;
                i += 2;
                continue;
            }
            ++i;
            return content;
        }
        content += sql[i++];
    }
    return content; // unterminated: the engine will report it
}

QString singleQuoted(const QString &content)
{
    QString out = content;
    out.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

// The embedded engine sorts texts the French way: every top-level ORDER BY
// item without a collation of its own gets COLLATE FRENCH. The server's text
// columns sort the French way by themselves, but a missing value comes last
// there: it gets NULLS FIRST (NULLS LAST when descending), the embedded
// engine's order.
QString frenchOrderBy(const QString &sql, bool server)
{
    if (!sql.contains(QLatin1String("ORDER"), Qt::CaseInsensitive))
        return sql; // most statements (row pages, commands) have nothing to sort
    static const QStringList keywords = {QStringLiteral("ORDER BY"), QStringLiteral("LIMIT")};
    const QList<SqlClause> clauses = FindTopLevelClauses(sql, keywords);
    qsizetype orderAt = -1, end = sql.size();
    for (const SqlClause &c : clauses) {
        if (orderAt < 0 && c.keyword == QLatin1String("ORDER BY")) {
            orderAt = c.bodyStart;
        } else if (orderAt >= 0 && c.keyword == QLatin1String("LIMIT")) {
            end = c.start;
            break;
        }
    }
    if (orderAt < 0)
        return sql;
    QStringList items = SplitTopLevel(sql.mid(orderAt, end - orderAt));
    static const QRegularExpression collate(QStringLiteral("\\bCOLLATE\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression direction(QStringLiteral("\\s+(ASC|DESC)\\s*$"),
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression nulls(QStringLiteral("\\bNULLS\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    for (QString &item : items) {
        if (item.trimmed().isEmpty() || (server ? nulls : collate).match(item).hasMatch())
            continue;
        // Keep the item's trailing blanks (a line break before the next clause) after the collation.
        qsizetype bodyEnd = item.size();
        while (bodyEnd > 0 && item[bodyEnd - 1].isSpace())
            --bodyEnd;
        QString body = item.left(bodyEnd);
        const QString tail = item.mid(bodyEnd);
        const auto m = direction.match(body);
        QString dir;
        if (m.hasMatch()) {
            dir = body.mid(m.capturedStart());
            body = body.left(m.capturedStart());
        }
        if (server)
            item = body + dir +
                   (dir.trimmed().compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0
                        ? QStringLiteral(" NULLS LAST")
                        : QStringLiteral(" NULLS FIRST")) +
                   tail;
        else
            item = body + QStringLiteral(" COLLATE FRENCH") + dir + tail;
    }
    return sql.left(orderAt) + items.join(QLatin1Char(',')) + sql.mid(end);
}

// LIKE on the server as on the file: the case of every letter ignored,
// accents significant, a backslash an ordinary character. The server's text
// columns have a nondeterministic collation, under which it refuses LIKE: the
// left operand (when it is a column, cast to a text, so that a number column
// can be matched too) gets the deterministic ICU collation and LIKE becomes
// ILIKE, with ESCAPE '' written after the pattern by the caller. `written` is
// the text translated so far; a NOT just before LIKE stays after the collation.
QString serverLike(QString &written)
{
    static const QRegularExpression notBefore(QStringLiteral("\\bNOT\\s*$"),
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression operand(QStringLiteral(
        "(?<![\\w.\"])((?:\"[^\"]*\"|[A-Za-z_]\\w*)(?:\\s*\\.\\s*(?:\"[^\"]*\"|[A-Za-z_]\\w*))*)\\s*$"));
    const QString collation = QStringLiteral(" COLLATE \"und-x-icu\" ");
    QString negation;
    const auto m = notBefore.match(written);
    if (m.hasMatch()) {
        negation = written.mid(m.capturedStart());
        written.truncate(m.capturedStart());
    }
    const auto column = operand.match(written);
    if (column.hasMatch() && column.captured(1).compare(QLatin1String("WHERE"), Qt::CaseInsensitive) != 0 &&
        column.captured(1).compare(QLatin1String("AND"), Qt::CaseInsensitive) != 0 &&
        column.captured(1).compare(QLatin1String("OR"), Qt::CaseInsensitive) != 0) {
        const QString name = column.captured(1);
        written.truncate(column.capturedStart(1));
        written += QStringLiteral("CAST(") + name + QStringLiteral(" AS TEXT)");
    } else {
        while (!written.isEmpty() && written.back().isSpace())
            written.chop(1);
    }
    written += collation;
    if (!negation.isEmpty())
        written += negation.trimmed() + QLatin1Char(' ');
    return QStringLiteral("ILIKE");
}

// The number a text column holds, NULL when it holds none (TEXTNUMBER of the
// embedded engine), for a server: the same rule written as a test and a cast.
QString serverTextNumber(const QString &operand)
{
    const QString text = QStringLiteral("CAST(") + operand + QStringLiteral(" AS TEXT)");
    return QStringLiteral("(CASE WHEN ") + text +
           QStringLiteral(
               " COLLATE \"C\" ~ '^ *[-+]?([0-9]+([.,][0-9]*)?|[.,][0-9]+) *$' THEN CAST(REPLACE(TRIM(") +
           text + QStringLiteral(" COLLATE \"C\"), ',', '.') AS NUMERIC) END)");
}

// The same for the embedded engine reached through its ODBC driver, which
// has no function of ours: texts made of digits, signs and separators.
QString plainSqliteTextNumber(const QString &operand)
{
    return QStringLiteral("(CASE WHEN trim(") + operand + QStringLiteral(") <> '' AND trim(") + operand +
           QStringLiteral(") NOT GLOB '*[^0-9.,+-]*' THEN CAST(replace(trim(") + operand +
           QStringLiteral("), ',', '.') AS REAL) END)");
}

// Whether the text written so far ends with a comparison operator (a text
// literal written next is compared, not assigned or listed).
bool endsWithComparison(const QString &written)
{
    qsizetype last = written.size() - 1;
    while (last >= 0 && written[last].isSpace())
        --last;
    return last >= 0 && (written[last] == QLatin1Char('=') || written[last] == QLatin1Char('<') ||
                         written[last] == QLatin1Char('>'));
}

// The embedded engine groups texts as it compares them: every top-level
// GROUP BY item without a collation of its own gets COLLATE FRENCH_CI.
QString frenchGroupBy(const QString &sql)
{
    if (!sql.contains(QLatin1String("GROUP"), Qt::CaseInsensitive))
        return sql;
    static const QStringList keywords = {QStringLiteral("GROUP BY"), QStringLiteral("HAVING"),
                                         QStringLiteral("ORDER BY"), QStringLiteral("LIMIT")};
    const QList<SqlClause> clauses = FindTopLevelClauses(sql, keywords);
    qsizetype groupAt = -1, end = sql.size();
    for (const SqlClause &c : clauses) {
        if (groupAt < 0 && c.keyword == QLatin1String("GROUP BY")) {
            groupAt = c.bodyStart;
        } else if (groupAt >= 0) {
            end = c.start;
            break;
        }
    }
    if (groupAt < 0)
        return sql;
    static const QRegularExpression collate(QStringLiteral("\\bCOLLATE\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    QStringList items = SplitTopLevel(sql.mid(groupAt, end - groupAt));
    for (QString &item : items) {
        if (item.trimmed().isEmpty() || collate.match(item).hasMatch())
            continue;
        qsizetype bodyEnd = item.size();
        while (bodyEnd > 0 && item[bodyEnd - 1].isSpace())
            --bodyEnd;
        item = item.left(bodyEnd) + QStringLiteral(" COLLATE FRENCH_CI") + item.mid(bodyEnd);
    }
    return sql.left(groupAt) + items.join(QLatin1Char(',')) + sql.mid(end);
}

// The end of the parenthesis opened at sql[open], outside quotes; -1 when it is not closed.
qsizetype closingParenthesis(const QString &sql, qsizetype open)
{
    int depth = 0;
    for (qsizetype i = open; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            readLiteral(sql, i, c);
            --i;
            continue;
        }
        if (c == QLatin1Char('['))
            i = std::max(i, sql.indexOf(QLatin1Char(']'), i));
        else if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')') && --depth == 0)
            return i;
    }
    return -1;
}

// Text columns of the article that the search compares with a number written
// as it stands ("Mois", "Page", "Paragraphe", "Ligne"). The embedded engine
// compares such a number as text; the server refuses to compare a text
// with a number, so there the number is written as a text literal, which
// gives the same comparison.
bool comparesTextColumn(const QString &written)
{
    static const QRegularExpression before(
        QStringLiteral(
            "(?:^|[^\\w])[\\[\"]?(PressMonth|Page|Paragraph|Line)[\\]\"]?\\s*(=|<>|<=|>=|<|>)\\s*-?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    return before.match(written).hasMatch();
}

} // namespace

QString Database::errorText(const QSqlError &error) const
{
    return engineMessage(error, m_engine == Engine::SQLite);
}

Database::Database()
    : m_connectionName(QStringLiteral("gazeta-%1").arg(g_connectionCounter.fetchAndAddRelaxed(1)))
{}

Database::~Database()
{
    close();
    if (QSqlDatabase::contains(m_connectionName))
        QSqlDatabase::removeDatabase(m_connectionName);
}

QSqlDatabase Database::handle() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

void Database::openWith(const QString &driver, const QString &name)
{
    close();
    m_connectionLost = false;
    m_inTransaction = false;
    if (QSqlDatabase::contains(m_connectionName))
        QSqlDatabase::removeDatabase(m_connectionName);
    QSqlDatabase db = QSqlDatabase::addDatabase(driver, m_connectionName);
    if (!db.isValid())
        throw DbError(QStringLiteral("Le pilote de base de données %1 n'est pas installé.").arg(driver));
    db.setDatabaseName(name);
    if (driver == QLatin1String("QSQLITE"))
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open()) {
        const QSqlError error = db.lastError();
        const bool sqlite = driver == QLatin1String("QSQLITE");
        // A data source unixODBC does not know is said by its name.
        const QString message = !sqlite && IsDataSourceMissing(error.nativeErrorCode(), engineText(error))
                                    ? DataSourceMissingText(name)
                                    : engineMessage(error, sqlite);
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
        m_engine = Engine::None;
        throw DbError(message);
    }
}

namespace {

// What the program's statements and tables need on an embedded connection:
// the French collations and functions, and the full-text tokenizer.
void registerEmbeddedFunctions(const QSqlDatabase &db)
{
    const QVariant native = db.driver()->handle();
    if (qstrcmp(native.typeName(), "sqlite3*") != 0)
        return;
    if (sqlite3 *raw = *static_cast<sqlite3 *const *>(native.data())) {
        RegisterFrenchCollation(raw);
        RegisterFullTextTokenizer(raw);
    }
}

} // namespace

void Database::openFile(const QString &filePath)
{
    // The embedded engine would quietly create a missing file: refuse instead.
    if (!QFileInfo(filePath).isFile())
        throw DbError(QStringLiteral("Le fichier de base de données est introuvable : %1").arg(filePath));
    openWith(QStringLiteral("QSQLITE"), filePath);
    m_engine = Engine::SQLite;
    m_filePath = filePath;
    m_dataSource.clear();
    registerEmbeddedFunctions(handle());
    try {
        // A file that is not a database is only detected on the first read.
        select(QStringLiteral("SELECT count(*) FROM sqlite_master"));
        exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
    } catch (const DbError &) {
        close();
        throw;
    }
    try {
        // Rows another program wrote or retitled get their French sort keys back.
        RepairSortKeys(*this);
    } catch (const DbError &) {
        // A read-only or busy file: sorted openings use the collation meanwhile.
    }
}

void Database::openDataSource(const QString &dataSourceName)
{
    openWith(QStringLiteral("QODBC"), dataSourceName);
    m_dataSource = dataSourceName;
    m_filePath.clear();
    m_engine = Engine::Odbc;
    // Which engine answers behind the data source decides the dialect.
    QSqlQuery probe(handle());
    probe.setForwardOnly(true);
    if (probe.exec(QStringLiteral("SELECT sqlite_version()"))) {
        m_engine = Engine::OdbcSQLite;
    } else {
        QSqlQuery pg(handle());
        pg.setForwardOnly(true);
        if (pg.exec(QStringLiteral("SELECT version()")) && pg.next() &&
            pg.value(0).toString().contains(QLatin1String("PostgreSQL"), Qt::CaseInsensitive))
            m_engine = Engine::PostgreSQL;
    }
}

void Database::close()
{
    if (QSqlDatabase::contains(m_connectionName)) {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        if (db.isOpen())
            db.close();
    }
}

void Database::reopen()
{
    if (!m_filePath.isEmpty())
        openFile(m_filePath);
    else if (!m_dataSource.isEmpty())
        openDataSource(m_dataSource);
    else
        throw DbError(QStringLiteral("Aucune base de données n'est configurée."));
}

QString Database::openDatabaseFile()
{
    if (m_engine != Engine::SQLite && m_engine != Engine::OdbcSQLite)
        return {};
    QSqlQuery q = select(QStringLiteral("PRAGMA database_list"));
    while (q.next())
        if (q.value(1).toString() == QLatin1String("main"))
            return q.value(2).toString();
    return {};
}

QString Database::rowIdColumn() const
{
    switch (m_engine) {
    case Engine::SQLite:
    case Engine::OdbcSQLite:
        return QStringLiteral("rowid");
    case Engine::PostgreSQL:
        return QStringLiteral("ctid");
    default:
        return {};
    }
}

bool Database::isOpen() const
{
    return QSqlDatabase::contains(m_connectionName) && handle().isOpen();
}

void Database::fail(const QString &what, const QString &sql) const
{
    Q_UNUSED(sql);
    throw DbError(what);
}

void Database::reconnectAfterLoss()
{
    // The server undid the transaction open when the connection went: the
    // statements after it must not run alone on a new one until it is ended.
    if (m_inTransaction)
        throw DbError(ConnectionLostText(QString()));
    try {
        openDataSource(m_dataSource);
    } catch (const DbError &e) {
        m_connectionLost = true;
        throw DbError(ConnectionLostText(e.message()));
    }
}

QSqlQuery Database::run(const QString &sql, const QVariantList *values)
{
    if (m_connectionLost) {
        if (m_inTransaction && endsTransaction(sql)) {
            // Nothing left to end on the server.
            m_inTransaction = false;
            return QSqlQuery();
        }
        reconnectAfterLoss();
    }
    if (!isOpen())
        throw DbError(QStringLiteral("La connexion à la base de données est fermée."));
    QSqlQuery query(handle());
    query.setForwardOnly(true);
    const QString text = translate(sql);
    bool ok = false;
    if (values) {
        ok = query.prepare(text);
        if (ok) {
            for (const QVariant &v : *values)
                query.addBindValue(v);
            ok = query.exec();
        }
    } else {
        ok = query.exec(text);
    }
    if (!ok) {
        const QSqlError error = query.lastError();
        if (!m_dataSource.isEmpty() && IsConnectionLost(error.nativeErrorCode(), engineText(error))) {
            // Reopened at the next statement; the caller keeps what it was writing.
            m_connectionLost = true;
            fail(ConnectionLostText(engineText(error)), text);
        }
        fail(engineMessage(error, m_engine == Engine::SQLite), text);
    }
    if (startsTransaction(text))
        m_inTransaction = true;
    else if (endsTransaction(text))
        m_inTransaction = false;
    return query;
}

void Database::exec(const QString &sql)
{
    run(sql, nullptr);
}

QSqlQuery Database::exec(const QString &sql, const QVariantList &values)
{
    return run(sql, &values);
}

QSqlQuery Database::select(const QString &sql)
{
    return run(sql, nullptr);
}

sqlite3 *Database::rawSqlite() const
{
    if (m_engine == Engine::SQLite && isOpen()) {
        const QVariant native = handle().driver()->handle();
        if (qstrcmp(native.typeName(), "sqlite3*") == 0)
            return *static_cast<sqlite3 *const *>(native.data());
    }
    return nullptr;
}

void Database::forEachUtf8Row(const QString &sql,
                              const std::function<void(const QByteArrayView *values, int count)> &row)
{
    sqlite3 *raw = rawSqlite();
    if (raw == nullptr) {
        QSqlQuery query = select(sql);
        QList<QByteArray> texts;
        QList<QByteArrayView> views;
        while (query.next()) {
            const int count = query.record().count();
            texts.resize(count);
            views.resize(count);
            for (int i = 0; i < count; ++i) {
                const QVariant value = query.value(i);
                if (value.isNull()) {
                    texts[i].clear();
                    views[i] = QByteArrayView();
                    continue;
                }
                switch (value.typeId()) {
                case QMetaType::QDate:
                    texts[i] = value.toDate().toString(Qt::ISODate).toUtf8();
                    break;
                case QMetaType::QDateTime:
                    texts[i] = value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toUtf8();
                    break;
                default:
                    texts[i] = value.toString().toUtf8();
                }
                views[i] = QByteArrayView(texts[i].constData(), texts[i].size());
            }
            row(views.constData(), count);
        }
        return;
    }
    std::vector<QByteArrayView> views;
    stepRaw(raw, sql, [&](sqlite3_stmt *statement) {
        const int count = sqlite3_column_count(statement);
        views.resize(size_t(std::max(count, 1)));
        for (int i = 0; i < count; ++i) {
            const auto *chars = reinterpret_cast<const char *>(sqlite3_column_text(statement, i));
            views[size_t(i)] =
                chars ? QByteArrayView(chars, sqlite3_column_bytes(statement, i)) : QByteArrayView();
        }
        row(views.data(), count);
    });
}

void Database::forEachKeyAndUtf8Text(const QString &sql,
                                     const std::function<void(qint64 key, QByteArrayView utf8)> &row)
{
    sqlite3 *raw = rawSqlite();
    if (raw == nullptr) {
        QSqlQuery query = select(sql);
        while (query.next()) {
            const QByteArray text = query.value(1).toString().toUtf8();
            row(query.value(0).toLongLong(), text);
        }
        return;
    }
    stepRaw(raw, sql, [&row](sqlite3_stmt *statement) {
        const auto *chars = reinterpret_cast<const char *>(sqlite3_column_text(statement, 1));
        const int bytes = sqlite3_column_bytes(statement, 1);
        row(sqlite3_column_int64(statement, 0), QByteArrayView(chars, chars ? bytes : 0));
    });
}

void Database::stepRaw(sqlite3 *raw, const QString &sql, const std::function<void(sqlite3_stmt *)> &row)
{
    const QString text = translate(sql);
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare16_v2(raw, text.utf16(), int(text.size() * sizeof(char16_t)), &statement, nullptr) !=
        SQLITE_OK) {
        const QString message =
            SqliteErrorText(sqlite3_extended_errcode(raw), QString::fromUtf8(sqlite3_errmsg(raw)));
        sqlite3_finalize(statement);
        fail(message, text);
    }
    int status;
    while ((status = sqlite3_step(statement)) == SQLITE_ROW) {
        try {
            row(statement);
        } catch (...) {
            sqlite3_finalize(statement);
            throw;
        }
    }
    const QString message = status == SQLITE_DONE ? QString()
                                                  : SqliteErrorText(sqlite3_extended_errcode(raw),
                                                                    QString::fromUtf8(sqlite3_errmsg(raw)));
    sqlite3_finalize(statement);
    if (!message.isEmpty())
        fail(message, text);
}

QVariant Database::scalar(const QString &sql)
{
    QSqlQuery query = select(sql);
    if (query.next())
        return query.value(0);
    return {};
}

qint64 Database::lastInsertId(QSqlQuery &query, const QString &table)
{
    if (m_engine == Engine::SQLite) {
        const QVariant id = query.lastInsertId();
        if (id.isValid())
            return id.toLongLong();
    }
    QString sql;
    switch (m_engine) {
    case Engine::SQLite:
    case Engine::OdbcSQLite:
        sql = QStringLiteral("SELECT last_insert_rowid()");
        break;
    case Engine::PostgreSQL: {
        // The table's own key counter: lastval() would give the change log's,
        // which the server's triggers write after every statement.
        QString name = table;
        if (name.isEmpty()) {
            static const QRegularExpression insertRe(QStringLiteral(R"(^\s*INSERT\s+INTO\s+"?\[?(\w+))"),
                                                     QRegularExpression::CaseInsensitiveOption);
            name = insertRe.match(query.lastQuery()).captured(1);
        }
        sql = name.isEmpty()
                  ? QStringLiteral("SELECT lastval()")
                  : QStringLiteral("SELECT currval(pg_get_serial_sequence('%1', 'id'))").arg(name.toLower());
        break;
    }
    default:
        sql = QStringLiteral("SELECT @@IDENTITY");
        break;
    }
    QSqlQuery q(handle());
    q.setForwardOnly(true);
    if (!q.exec(sql) || !q.next())
        fail(engineMessage(q.lastError(), m_engine == Engine::SQLite), sql);
    return q.value(0).toLongLong();
}

QStringList Database::tables() const
{
    QStringList names;
    const QStringList all = handle().tables(QSql::Tables);
    for (const QString &t : all)
        if (!t.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
            names << t;
    return names;
}

bool Database::hasTable(const QString &table) const
{
    const QStringList all = tables();
    for (const QString &t : all)
        if (t.compare(table, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QStringList Database::columns(const QString &table)
{
    QSqlQuery query = select(QStringLiteral("SELECT * FROM [%1] WHERE 1=0").arg(table));
    QStringList names;
    const QSqlRecord rec = query.record();
    for (int i = 0; i < rec.count(); ++i)
        names << rec.fieldName(i);
    return names;
}

QString Database::Translate(const QString &sql, Engine engine)
{
    QString out;
    out.reserve(sql.size() + 16);
    const bool pg = engine == Engine::PostgreSQL;
    const bool embedded = engine == Engine::SQLite;
    // Text literals compared on the embedded engine compare the French way;
    // a PRAGMA takes its values as they are.
    const bool compareFrench =
        embedded && !sql.trimmed().startsWith(QLatin1String("PRAGMA"), Qt::CaseInsensitive);
    qsizetype i = 0;
    // Whether the last significant thing written was a text literal, for "+".
    bool lastWasText = false;
    // A server LIKE was written: its pattern gets ESCAPE '' after it.
    bool pendingEscape = false;
    auto nextSignificantAt = [&](qsizetype from) -> qsizetype {
        while (from < sql.size() && sql[from].isSpace())
            ++from;
        return from;
    };
    // Writes ESCAPE '' after a LIKE pattern when nothing joins more to it.
    auto closePattern = [&](qsizetype after) {
        if (!pendingEscape)
            return;
        pendingEscape = false;
        const qsizetype next = nextSignificantAt(after);
        if (next < sql.size() && (sql[next] == QLatin1Char('+') || sql[next] == QLatin1Char('|')))
            return;
        out += QStringLiteral(" ESCAPE ''");
    };
    auto nextSignificant = [&](qsizetype from) -> QChar {
        while (from < sql.size() && sql[from].isSpace())
            ++from;
        return from < sql.size() ? sql[from] : QChar();
    };
    while (i < sql.size()) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const bool compared = compareFrench && endsWithComparison(out);
            out += singleQuoted(readLiteral(sql, i, c));
            lastWasText = true;
            if (compared) {
                const qsizetype next = nextSignificantAt(i);
                if (!sql.mid(next, 7).startsWith(QLatin1String("COLLATE"), Qt::CaseInsensitive))
                    out += QStringLiteral(" COLLATE FRENCH_CI");
            }
            closePattern(i);
            continue;
        }
        if (c == QLatin1Char('?') && pendingEscape) {
            out += c;
            ++i;
            closePattern(i);
            continue;
        }
        if (c == QLatin1Char('[')) {
            const qsizetype end = sql.indexOf(QLatin1Char(']'), i + 1);
            if (end < 0) {
                out += sql.mid(i);
                break;
            }
            const QString name = sql.mid(i + 1, end - i - 1);
            pendingEscape = false;
            // The server folds unquoted names to lower case; so must a quoted one.
            if (pg)
                out += QLatin1Char('"') + name.toLower() + QLatin1Char('"');
            else
                out += sql.mid(i, end - i + 1);
            i = end + 1;
            lastWasText = false;
            continue;
        }
        if (c == QLatin1Char('#')) {
            const qsizetype end = sql.indexOf(QLatin1Char('#'), i + 1);
            if (end > i) {
                bool ok = false;
                const QString iso = isoFromJetDate(sql.mid(i + 1, end - i - 1), &ok);
                if (ok) {
                    out += QLatin1Char('\'') + iso + QLatin1Char('\'');
                    i = end + 1;
                    lastWasText = false;
                    continue;
                }
            }
        }
        if (c == QLatin1Char('+')) {
            const QChar next = nextSignificant(i + 1);
            if (lastWasText || next == QLatin1Char('\'') || next == QLatin1Char('"')) {
                out += QStringLiteral("||");
                ++i;
                lastWasText = false;
                continue;
            }
        }
        if (isIdentChar(c) && (i == 0 || !isIdentChar(sql[i - 1]))) {
            qsizetype end = i;
            while (end < sql.size() && isIdentChar(sql[end]))
                ++end;
            const QString word = sql.mid(i, end - i);
            const bool qualified = (i > 0 && sql[i - 1] == QLatin1Char('.')) ||
                                   (end < sql.size() && sql[end] == QLatin1Char('.'));
            pendingEscape = false; // the pattern is not a plain literal: the default rules stay
            if (!qualified && !embedded &&
                word.compare(QLatin1String("TEXTNUMBER"), Qt::CaseInsensitive) == 0) {
                const qsizetype open = nextSignificantAt(end);
                const qsizetype close =
                    open < sql.size() && sql[open] == QLatin1Char('(') ? closingParenthesis(sql, open) : -1;
                if (close > open) {
                    const QString operand = Translate(sql.mid(open + 1, close - open - 1), engine);
                    out += pg ? serverTextNumber(operand) : plainSqliteTextNumber(operand);
                    i = close + 1;
                    lastWasText = false;
                    continue;
                }
            }
            if (!qualified && word.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
                out += QLatin1Char('1');
            else if (!qualified && word.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
                out += QLatin1Char('0');
            else if (pg && !qualified && word.compare(QLatin1String("LIKE"), Qt::CaseInsensitive) == 0) {
                out += serverLike(out);
                pendingEscape = true;
            } else if (pg && std::all_of(word.cbegin(), word.cend(), [](QChar d) { return d.isDigit(); }) &&
                       comparesTextColumn(out)) {
                // The whole number, its sign and decimals included, inside the quotes.
                QString sign;
                qsizetype last = out.size() - 1;
                while (last >= 0 && out[last].isSpace())
                    --last;
                if (last >= 0 && out[last] == QLatin1Char('-')) {
                    sign = QStringLiteral("-");
                    out.truncate(last);
                }
                qsizetype numberEnd = end;
                if (numberEnd + 1 < sql.size() && sql[numberEnd] == QLatin1Char('.') &&
                    sql[numberEnd + 1].isDigit()) {
                    ++numberEnd;
                    while (numberEnd < sql.size() && sql[numberEnd].isDigit())
                        ++numberEnd;
                }
                out += QLatin1Char('\'') + sign + sql.mid(i, numberEnd - i) + QLatin1Char('\'');
                end = numberEnd;
            } else
                out += word;
            i = end;
            lastWasText = false;
            continue;
        }
        if (!c.isSpace()) {
            lastWasText = false;
            pendingEscape = false;
        }
        out += c;
        ++i;
    }
    if (embedded)
        out = frenchGroupBy(out);
    if (embedded || pg)
        out = frenchOrderBy(out, pg);
    return out;
}

void Database::CompactFile(const QString &source, const QString &target)
{
    if (!QFileInfo(source).isFile())
        throw DbError(QStringLiteral("Le fichier de base de données est introuvable : %1").arg(source));
    if (QFileInfo(source).canonicalFilePath() == QFileInfo(target).canonicalFilePath())
        throw DbError(
            QStringLiteral("La copie de %1 ne peut pas remplacer le fichier lui-même.").arg(source));
    compactInto(source, target);
}

void Database::CompactInPlace(const QString &file)
{
    if (!QFileInfo(file).isFile())
        throw DbError(QStringLiteral("Le fichier de base de données est introuvable : %1").arg(file));
    // The copy's connection to the source is closed before the rename, so the
    // source may be the target: it is replaced only by a checked copy.
    compactInto(file, file);
}

void Database::compactInto(const QString &source, const QString &target)
{
    // The copy is checked on a connection that can read every table, the
    // full-text index (which names our tokenizer) included.
    const QString temp = target + QStringLiteral(".tmp");
    // A work file of ours: a link standing there is removed, never written through.
    try {
        WriteGuard::Check(temp, WritePurpose::WorkFile);
    } catch (const WriteRefused &e) {
        throw DbError(QString::fromUtf8(e.what()));
    }
    QFile::remove(temp);
    const QString name = QStringLiteral("gazeta-compact-%1").arg(g_connectionCounter.fetchAndAddRelaxed(1));
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(source);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open()) {
            error = engineMessage(db.lastError(), true);
        } else {
            QSqlQuery q(db);
            QString quoted = temp;
            quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
            if (!q.exec(QStringLiteral("VACUUM INTO '%1'").arg(quoted)))
                error = engineMessage(q.lastError(), true);
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    if (error.isEmpty()) {
        // Check the copy before it replaces anything.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(temp);
        if (!db.open()) {
            error = engineMessage(db.lastError(), true);
        } else {
            registerEmbeddedFunctions(db);
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("PRAGMA integrity_check")) || !q.next())
                error = engineMessage(q.lastError(), true);
            else if (q.value(0).toString() != QLatin1String("ok"))
                error = QStringLiteral("La copie compactée est endommagée : %1").arg(q.value(0).toString());
            q.finish();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    if (error.isEmpty()) {
        // One rename over the target: a crash leaves the old copy or the new one, never neither.
        std::error_code code;
        try {
            if (!ReplaceFile(temp, target, code, WritePurpose::OwnFile))
                error = QStringLiteral("Impossible de remplacer le fichier %1 : %2.")
                            .arg(target, SystemErrorText(code));
        } catch (const WriteRefused &e) {
            error = QString::fromUtf8(e.what());
        }
    }
    if (!error.isEmpty()) {
        QFile::remove(temp);
        throw DbError(error);
    }
}
