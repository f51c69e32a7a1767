#include "storage/Dataset.h"

#include "storage/ColumnSizes.h"
#include "storage/Database.h"
#include "storage/RowConflict.h"
#include "storage/SortKeys.h"
#include "storage/SqlScan.h"

#include <QDate>
#include <QMetaType>
#include <QRegularExpression>
#include <QSet>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>

namespace {

constexpr int kPageSize = 64;
constexpr int kCacheLimit = 4096;
// The first keys of a list read by pages: more than a grid reads to fit its
// columns to their texts (a thousand rows), so that opening the list and
// showing it never needs the rest.
constexpr int kFirstListKeys = 1024;

const QStringList kClauseKeywords = {
    QStringLiteral("SELECT"), QStringLiteral("FROM"),     QStringLiteral("WHERE"), QStringLiteral("GROUP BY"),
    QStringLiteral("HAVING"), QStringLiteral("ORDER BY"), QStringLiteral("UNION")};

// The items of a select list, trimmed.
QStringList splitTopLevel(const QString &text)
{
    QStringList items = SplitTopLevel(text);
    for (QString &item : items)
        item = item.trimmed();
    if (!items.isEmpty() && items.last().isEmpty())
        items.removeLast();
    return items;
}

QString unbracket(QString name)
{
    name = name.trimmed();
    if (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')))
        name = name.mid(1, name.size() - 2);
    return name;
}

// "Comment as [Color]" -> column "Comment"; "ARTICLE.Title" -> "Title";
// an expression gives an empty column (not updatable).
QString baseColumnOf(const QString &item)
{
    static const QRegularExpression asRe(QStringLiteral(R"(^(.*?)\s+AS\s+(\[[^\]]+\]|\w+)\s*$)"),
                                         QRegularExpression::CaseInsensitiveOption);
    QString expr = item.trimmed();
    const auto m = asRe.match(expr);
    if (m.hasMatch())
        expr = m.captured(1).trimmed();
    static const QRegularExpression nameRe(QStringLiteral(R"(^(?:(?:\[[^\]]+\]|\w+)\.)?(\[[^\]]+\]|\w+)$)"));
    const auto n = nameRe.match(expr);
    if (!n.hasMatch())
        return {};
    return unbracket(n.captured(1));
}

// The select list without a leading DISTINCT; distinct tells whether it had one.
QString withoutDistinct(const QString &selectList, bool *distinct = nullptr)
{
    static const QRegularExpression distinctRe(QStringLiteral(R"(^DISTINCT\b)"),
                                               QRegularExpression::CaseInsensitiveOption);
    const auto m = distinctRe.match(selectList);
    if (distinct)
        *distinct = m.hasMatch();
    return m.hasMatch() ? selectList.mid(m.capturedLength()).trimmed() : selectList;
}

// "PUBLISHER.Title as [Publisher]" -> "Publisher"; empty without an alias.
QString aliasOf(const QString &item)
{
    static const QRegularExpression asRe(QStringLiteral(R"(^.*?\s+AS\s+(\[[^\]]+\]|\w+)\s*$)"),
                                         QRegularExpression::CaseInsensitiveOption);
    const auto m = asRe.match(item.trimmed());
    return m.hasMatch() ? unbracket(m.captured(1)) : QString();
}

QString expressionOf(const QString &item)
{
    static const QRegularExpression asRe(QStringLiteral(R"(\s+AS\s+(\[[^\]]+\]|\w+)\s*$)"),
                                         QRegularExpression::CaseInsensitiveOption);
    QString expr = item.trimmed();
    expr.remove(asRe);
    return expr;
}

// Whether the parenthesis opening text closes at its very end (quotes and
// brackets skipped), so that the whole text is one group.
bool isOneGroup(const QString &text)
{
    if (!text.startsWith(QLatin1Char('(')) || !text.endsWith(QLatin1Char(')')))
        return false;
    int depth = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const qsizetype end = text.indexOf(c, i + 1);
            if (end < 0)
                return false;
            i = end;
        } else if (c == QLatin1Char('[')) {
            const qsizetype end = text.indexOf(QLatin1Char(']'), i + 1);
            if (end < 0)
                return false;
            i = end;
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')') && --depth == 0) {
            return i == text.size() - 1;
        }
    }
    return false;
}

// One joined table of a FROM clause: "LEFT JOIN MAGAZINE ON ...".
struct JoinStep
{
    QString kind;  // "LEFT", "INNER", ... as written (upper case), empty for a plain JOIN
    QString table; // table and its alias as written
    QString on;
};

// Reads a left-deep chain of joins, with or without the parentheses the
// statements put around each step; false when the FROM clause is anything else.
bool parseJoinChain(QString text, QString &base, QVector<JoinStep> &steps)
{
    static const QRegularExpression kindRe(
        QStringLiteral(R"(^(.*?)\s*\b((?:LEFT|RIGHT|FULL)(?:\s+OUTER)?|INNER|CROSS)?\s*$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression tableRe(QStringLiteral(R"(^(\[[^\]]+\]|\w+)(\s+(AS\s+)?\w+)?$)"),
                                            QRegularExpression::CaseInsensitiveOption);
    text = text.trimmed();
    const QList<SqlClause> clauses =
        FindTopLevelClauses(text, {QStringLiteral("JOIN"), QStringLiteral("ON")});
    if (clauses.isEmpty()) {
        if (isOneGroup(text))
            return parseJoinChain(text.mid(1, text.size() - 2), base, steps);
        if (!tableRe.match(text).hasMatch())
            return false;
        base = text;
        return true;
    }
    if (clauses.size() % 2 != 0)
        return false;
    auto m = kindRe.match(text.left(clauses[0].start));
    if (!parseJoinChain(m.captured(1), base, steps))
        return false;
    QString kind = m.captured(2).toUpper();
    for (int i = 0; i < clauses.size(); i += 2) {
        if (clauses[i].keyword != QLatin1String("JOIN") || clauses[i + 1].keyword != QLatin1String("ON"))
            return false;
        const QString table =
            text.mid(clauses[i].bodyStart, clauses[i + 1].start - clauses[i].bodyStart).trimmed();
        if (!tableRe.match(table).hasMatch())
            return false;
        const qsizetype end = i + 2 < clauses.size() ? clauses[i + 2].start : text.size();
        m = kindRe.match(text.mid(clauses[i + 1].bodyStart, end - clauses[i + 1].bodyStart));
        steps.append({kind, table, m.captured(1).trimmed()});
        kind = m.captured(2).toUpper();
    }
    return true;
}

// Whether text names a column of the table written as tableText ("MAGAZINE",
// "MAGAZINE M"): "MAGAZINE.Title", "[MAGAZINE].Title", "M.Title".
bool refersTo(const QString &text, const QString &tableText)
{
    const QStringList words =
        tableText.split(QRegularExpression(QStringLiteral(R"(\s+)")), Qt::SkipEmptyParts);
    for (const QString &word : words) {
        if (word.compare(QLatin1String("AS"), Qt::CaseInsensitive) == 0)
            continue;
        const QString name = QRegularExpression::escape(unbracket(word));
        const QRegularExpression re(QStringLiteral(R"((?:\b|\[)%1\]?\s*\.)").arg(name),
                                    QRegularExpression::CaseInsensitiveOption);
        if (re.match(text).hasMatch())
            return true;
    }
    return false;
}

// The FROM clause without the LEFT JOINs that used (the key, the ordering,
// the WHERE line and the joins kept) never names: a LEFT JOIN only repeats
// the rows of its left side, so the set of keys stays the same. The engine
// would drop most of them itself, but not a table that another join's ON
// condition names (L_AUTHOR under AUTHOR). The FROM clause as written when it
// is not a plain chain.
QString fromForKeys(const QString &from, const QString &used)
{
    QString base;
    QVector<JoinStep> steps;
    if (!parseJoinChain(from, base, steps) || steps.isEmpty())
        return from;
    QVector<bool> keep(steps.size(), false);
    bool changed = true;
    while (changed) {
        changed = false;
        for (int i = 0; i < steps.size(); ++i) {
            if (keep[i])
                continue;
            bool needed = !steps[i].kind.startsWith(QLatin1String("LEFT")) || refersTo(used, steps[i].table);
            for (int j = 0; j < steps.size() && !needed; ++j)
                needed = keep[j] && j != i && refersTo(steps[j].on, steps[i].table);
            if (needed)
                keep[i] = changed = true;
        }
    }
    if (!keep.contains(false))
        return from;
    QString out = base;
    for (int i = 0; i < steps.size(); ++i) {
        if (!keep[i])
            continue;
        out += QLatin1Char(' ');
        if (!steps[i].kind.isEmpty())
            out += steps[i].kind + QLatin1Char(' ');
        out += QStringLiteral("JOIN ") + steps[i].table + QStringLiteral(" ON ") + steps[i].on;
    }
    return out;
}

// The row key as the last tie-breaker of an order, in the direction of its
// last term, so that a descending list is the ascending one reversed (as the
// stored sort keys give it).
QString keyTieBreaker(const QString &order, const QString &key)
{
    static const QRegularExpression descending(QStringLiteral("\\bDESC\\s*$"),
                                               QRegularExpression::CaseInsensitiveOption);
    return QStringLiteral(", ") + key +
           (descending.match(order).hasMatch() ? QStringLiteral(" DESC") : QString());
}

} // namespace

struct Dataset::Parsed
{
    QString selectList; // between SELECT and FROM
    QString from;       // body of the FROM clause
    QString where;      // full WHERE clause ("WHERE ..."), empty when none
    QString tail;       // GROUP BY/HAVING/ORDER BY clauses as written
    QString orderBy;    // full ORDER BY clause
    QString table;      // the one table, when FROM names exactly one
    bool distinct = false;
    bool grouped = false;
    bool simple = false; // a single SELECT
    QString keyExpr;     // how the key column is written in the select list
};

Dataset::Dataset(Database &db, const QString &name, QObject *parent)
    : QObject(parent)
    , m_db(db)
{
    setObjectName(name);
}

Dataset::~Dataset() = default;

void Dataset::setSql(const QStringList &lines)
{
    if (isOpen())
        close();
    m_sql = lines;
}

void Dataset::setSql(const QString &text)
{
    setSql(text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r"))));
}

void Dataset::setSqlLine(int index, const QString &line)
{
    if (isOpen())
        close();
    if (index < 0 || index >= m_sql.size())
        throw DbError(QStringLiteral("Ligne %1 absente de la requête %2.").arg(index).arg(name()));
    m_sql[index] = line;
}

void Dataset::appendSqlLine(const QString &line)
{
    if (isOpen())
        close();
    m_sql.append(line);
}

void Dataset::removeSqlLine(int index)
{
    if (isOpen())
        close();
    if (index >= 0 && index < m_sql.size())
        m_sql.removeAt(index);
}

static int findLineContaining(const QStringList &lines, const QString &word)
{
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].toUpper().contains(word))
            return i;
    return -1;
}

void Dataset::setWhere(const QString &whereLine)
{
    if (isOpen())
        close();
    const int where = findLineContaining(m_sql, QStringLiteral("WHERE"));
    if (where >= 0) {
        m_sql[where] = whereLine;
        return;
    }
    const int order = findLineContaining(m_sql, QStringLiteral("ORDER BY"));
    if (order >= 0)
        m_sql.insert(order, whereLine);
    else
        m_sql.append(whereLine);
}

void Dataset::setOrderBy(const QString &orderByLine)
{
    if (isOpen())
        close();
    const int order = findLineContaining(m_sql, QStringLiteral("ORDER BY"));
    if (order >= 0)
        m_sql[order] = orderByLine;
    else
        m_sql.append(orderByLine);
}

void Dataset::parse()
{
    auto p = std::make_unique<Parsed>();
    const QString text = m_sql.join(QLatin1Char('\n')).trimmed();
    const QList<SqlClause> clauses = FindTopLevelClauses(text, kClauseKeywords);
    auto bodyOf = [&](int i) {
        const qsizetype end = i + 1 < clauses.size() ? clauses[i + 1].start : text.size();
        return text.mid(clauses[i].bodyStart, end - clauses[i].bodyStart).trimmed();
    };
    int selects = 0, froms = 0;
    bool union_ = false;
    for (int i = 0; i < clauses.size(); ++i) {
        const SqlClause &c = clauses[i];
        if (c.keyword == QLatin1String("SELECT")) {
            ++selects;
            p->selectList = bodyOf(i);
        } else if (c.keyword == QLatin1String("FROM")) {
            ++froms;
            p->from = bodyOf(i);
        } else if (c.keyword == QLatin1String("WHERE")) {
            p->where =
                text.mid(c.start, (i + 1 < clauses.size() ? clauses[i + 1].start : text.size()) - c.start)
                    .trimmed();
        } else if (c.keyword == QLatin1String("GROUP BY") || c.keyword == QLatin1String("HAVING")) {
            p->grouped = true;
        } else if (c.keyword == QLatin1String("ORDER BY")) {
            p->orderBy = text.mid(c.start).trimmed();
        } else if (c.keyword == QLatin1String("UNION")) {
            union_ = true;
        }
    }
    if (!clauses.isEmpty() && clauses.first().keyword == QLatin1String("SELECT")) {
        // Everything after WHERE (or FROM) that is not WHERE: grouping and order.
        for (const SqlClause &c : clauses) {
            if (c.keyword == QLatin1String("GROUP BY") || c.keyword == QLatin1String("HAVING") ||
                c.keyword == QLatin1String("ORDER BY")) {
                p->tail = text.mid(c.start).trimmed();
                break;
            }
        }
    }
    static const QRegularExpression distinctRe(QStringLiteral(R"(^(DISTINCT|TOP)\b)"),
                                               QRegularExpression::CaseInsensitiveOption);
    p->distinct = distinctRe.match(p->selectList).hasMatch();
    p->simple = selects == 1 && froms == 1 && !union_;
    static const QRegularExpression tableRe(QStringLiteral(R"(^(\[[^\]]+\]|\w+)$)"));
    const auto tm = tableRe.match(p->from);
    if (p->simple && tm.hasMatch())
        p->table = unbracket(tm.captured(1));
    m_parsed = std::move(p);
}

QString Dataset::quotedColumn(const QString &name) const
{
    return QLatin1Char('[') + name + QLatin1Char(']');
}

void Dataset::open()
{
    if (isOpen())
        return;
    if (m_sql.join(QString()).trimmed().isEmpty())
        throw DbError(QStringLiteral("La requête %1 est vide.").arg(name()));
    parse();
    m_fields.clear();
    m_baseColumns.clear();
    m_fieldTypes.clear();
    m_keys.clear();
    m_keysComplete = true;
    m_keySql.clear();
    m_keySqlRepeats = false;
    m_countHint = -1;
    m_rows.clear();
    m_rowIds.clear();
    m_useRowId = false;
    m_cache.clear();
    m_keyColumn = -1;

    const Parsed &p = *m_parsed;
    // The key column, when the select list carries it as a plain column.
    QString keyExpr;
    bool hasStar = false;
    bool distinct = false;
    const QStringList items = splitTopLevel(withoutDistinct(p.selectList, &distinct));
    for (const QString &item : items) {
        if (item == QLatin1String("*"))
            hasStar = true;
        else if (baseColumnOf(item).compare(m_keyField, Qt::CaseInsensitive) == 0 && keyExpr.isEmpty())
            keyExpr = item;
    }
    if (hasStar && keyExpr.isEmpty())
        keyExpr = m_keyField;
    m_parsed->keyExpr = keyExpr;
    m_keyset = !p.table.isEmpty() && !p.distinct && !p.grouped && !keyExpr.isEmpty() &&
               m_db.engine() != Database::Engine::None;
    m_readOnlyKeyset = !m_keyset && distinct && p.simple && !p.grouped && !hasStar && !keyExpr.isEmpty() &&
                       m_db.engine() != Database::Engine::None;
    if (m_readOnlyKeyset) {
        m_keyset = true;
        openDistinctKeyset();
    } else if (m_keyset) {
        openKeyset();
    } else {
        openWhole();
    }
    m_state = State::Browse;
    // The rows known so far: the count itself may still be unread.
    const bool empty = m_keyset ? m_keys.isEmpty() : m_rows.isEmpty();
    m_index = empty ? -1 : 0;
    m_bof = true;
    m_eof = empty;
    resetRows();
    Q_EMIT stateChanged();
    notify();
}

// Fields, their types and, when the row can be written, their table columns.
void Dataset::readShape(const QSqlRecord &rec, bool updatable, int fieldCount)
{
    const QStringList items = splitTopLevel(m_parsed->selectList);
    const bool star = items.contains(QStringLiteral("*"));
    for (int i = 0; i < fieldCount; ++i) {
        m_fields << rec.fieldName(i);
        m_fieldTypes << rec.field(i).metaType().id();
        QString base;
        if (updatable)
            base = star ? rec.fieldName(i) : (i < items.size() ? baseColumnOf(items[i]) : QString());
        m_baseColumns << base;
        if (m_keyColumn < 0 && !base.isEmpty() && base.compare(m_keyField, Qt::CaseInsensitive) == 0)
            m_keyColumn = i;
    }
}

// The key column as the statement writes it, without its alias.
QString Dataset::keyColumnText() const
{
    static const QRegularExpression asRe(QStringLiteral(R"(\s+AS\s+.*$)"),
                                         QRegularExpression::CaseInsensitiveOption);
    QString key = m_parsed->keyExpr;
    key.remove(asRe);
    return key;
}

void Dataset::openKeyset()
{
    const Parsed &p = *m_parsed;
    QSqlQuery shape = m_db.select(QStringLiteral("SELECT %1 FROM %2 WHERE 1=0").arg(p.selectList, p.from));
    readShape(shape.record(), true, shape.record().count());
    if (m_keyColumn < 0) {
        m_keyset = false;
        m_fields.clear();
        m_baseColumns.clear();
        m_fieldTypes.clear();
        openWhole();
        return;
    }
    bool served = false;
    const QString sql = keyListSql(&served);
    if (!served) {
        m_keys = readKeys(sql);
        return;
    }
    // An index gives the order: the first page now, the rest when needed.
    m_keys = readKeys(sql + QStringLiteral(" LIMIT %1").arg(kPageSize));
    m_keysComplete = m_keys.size() < kPageSize;
}

QString Dataset::keyListSql(bool *served) const
{
    const Parsed &p = *m_parsed;
    // The keys alone, with a second column the fast reader expects.
    QString sql = QStringLiteral("SELECT %1, NULL FROM %2").arg(keyColumnText(), p.from);
    if (!p.where.isEmpty())
        sql += QLatin1Char(' ') + p.where;
    // The French order from stored keys where a column has them: an index
    // then gives the first rows at once, instead of the engine comparing
    // every row before the first one.
    const QString keyOrder = SortKeyOrderBy(m_db, p.table, p.orderBy);
    *served = !keyOrder.isEmpty();
    const QString orderBy = *served ? keyOrder : p.orderBy;
    if (!orderBy.isEmpty()) {
        sql += QLatin1Char(' ') + orderBy;
        // Rows whose sorted values are equal (texts that differ by case
        // alone among them) come in key order on every engine.
        if (!*served)
            sql += keyTieBreaker(orderBy, keyColumnText());
    } else if (m_db.engine() == Database::Engine::PostgreSQL)
        // On a server, key order when the statement has none: the embedded
        // engine's natural order, which a server does not keep (a changed row
        // moves to the end of its table).
        sql += QStringLiteral(" ORDER BY ") + keyColumnText();
    return sql;
}

QVector<qint64> Dataset::readKeys(const QString &sql) const
{
    QVector<qint64> keys;
    m_db.forEachKeyAndUtf8Text(sql, [&keys](qint64 key, QByteArrayView) { keys.append(key); });
    return keys;
}

void Dataset::completeKeys() const
{
    if (m_keysComplete)
        return;
    // Read afresh: a row changed since the first page (here or through
    // another dataset) is at the place of its new values, the current row
    // stays current wherever it now is.
    const qint64 current = m_index >= 0 && m_index < m_keys.size() ? m_keys[m_index] : -1;
    if (m_keySql.isEmpty()) {
        bool served = false;
        m_keys = readKeys(keyListSql(&served));
    } else {
        m_keys = m_keySqlRepeats ? readDistinctKeys(m_keySql) : readKeys(m_keySql);
    }
    m_keysComplete = true;
    // Rows added or removed elsewhere since they were counted: grids are
    // told of the new count once the call that needed the keys is over.
    if (m_countHint >= 0 && m_countHint != m_keys.size()) {
        auto *self = const_cast<Dataset *>(this);
        QMetaObject::invokeMethod(
            self,
            [self] {
                if (self->isOpen())
                    self->resetRows();
            },
            Qt::QueuedConnection);
    }
    m_countHint = -1;
    if (current >= 0 && m_keys.value(m_index, -1) != current) {
        const auto it = std::find(m_keys.cbegin(), m_keys.cend(), current);
        if (it != m_keys.cend())
            m_index = int(it - m_keys.cbegin());
    }
}

// Keys of a DISTINCT statement in its order. The ordering expressions go into
// the key query's select list, as a DISTINCT query must have them there; when
// they are tied to the key (the columns of the lists are), each key comes once.
// Otherwise a key keeps its first place.
void Dataset::openDistinctKeyset()
{
    const Parsed &p = *m_parsed;
    auto readWhole = [this] {
        m_keyset = m_readOnlyKeyset = false;
        m_fields.clear();
        m_baseColumns.clear();
        m_fieldTypes.clear();
        m_keyColumn = -1;
        openWhole();
    };
    const QStringList items = splitTopLevel(withoutDistinct(p.selectList));
    QStringList orderColumns, orderTerms;
    if (!p.orderBy.isEmpty()) {
        static const QRegularExpression headRe(QStringLiteral(R"(^ORDER\s+BY\s+)"),
                                               QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression termRe(QStringLiteral(R"(^(.*?)(\s+(?:ASC|DESC))?$)"),
                                               QRegularExpression::CaseInsensitiveOption |
                                                   QRegularExpression::DotMatchesEverythingOption);
        static const QRegularExpression numberRe(QStringLiteral(R"(^\d+$)"));
        QString body = p.orderBy;
        body.remove(headRe);
        for (const QString &term : splitTopLevel(body)) {
            const auto m = termRe.match(term);
            QString expr = m.captured(1).trimmed();
            if (expr.isEmpty() || numberRe.match(expr).hasMatch()) {
                readWhole(); // ordering by position: only the whole statement knows it
                return;
            }
            // An alias of the select list is not known to the key query: use its expression.
            for (const QString &item : items) {
                if (aliasOf(item).compare(unbracket(expr), Qt::CaseInsensitive) == 0) {
                    expr = expressionOf(item);
                    break;
                }
            }
            orderColumns << expr;
            orderTerms << expr + m.captured(2);
        }
    }
    QSqlQuery shape = m_db.select(QStringLiteral("SELECT %1 FROM %2 WHERE 1=0").arg(p.selectList, p.from));
    readShape(shape.record(), false, shape.record().count());
    m_keyColumn = int(items.indexOf(p.keyExpr));
    if (m_keyColumn < 0 || m_keyColumn >= m_fields.size()) {
        readWhole();
        return;
    }
    QString head = QStringLiteral("SELECT DISTINCT %1").arg(keyColumnText());
    for (const QString &column : orderColumns)
        head += QStringLiteral(", ") + column;
    QString tail;
    if (!p.where.isEmpty())
        tail += QLatin1Char(' ') + p.where;
    // Without an order of its own the rows come on a server in key order, the
    // embedded engine's natural order, which a server does not keep (a changed
    // row may move to the end of its table, DISTINCT may hash).
    if (!orderTerms.isEmpty())
        tail += QStringLiteral(" ORDER BY ") + orderTerms.join(QStringLiteral(", ")) +
                keyTieBreaker(orderTerms.last(), keyColumnText());
    else if (m_db.engine() == Database::Engine::PostgreSQL)
        tail += QStringLiteral(" ORDER BY ") + keyColumnText();
    const QString from = fromForKeys(p.from, head + tail);
    if (openDistinctPages(from, orderColumns, orderTerms))
        return;
    try {
        m_keys = readDistinctKeys(head + QStringLiteral(" FROM ") + from + tail);
    } catch (const DbError &) {
        // A column written without its table may have come from a join left out.
        if (from == p.from)
            throw;
        m_keys = readDistinctKeys(head + QStringLiteral(" FROM ") + p.from + tail);
    }
}

// A DISTINCT list whose WHERE line names the first table alone has one key
// per row of that table the line keeps, whatever the LEFT JOINs bring: its
// row count is counted on that table, and its first keys are enough to show
// it. They come from an index when one gives the order (the titles' sort
// keys); otherwise the engine still reads every row, but keeps only the
// first ones instead of ordering them all. The rest is read when needed.
// False (nothing read) when the list is not of that kind or the shortened
// statements fail; the whole key list is then read as before.
bool Dataset::openDistinctPages(const QString &from, const QStringList &orderColumns,
                                const QStringList &orderTerms)
{
    const Parsed &p = *m_parsed;
    static const QRegularExpression tableRe(QStringLiteral(R"(^(\[[^\]]+\]|\w+)$)"));
    const QString key = keyColumnText();
    const QString where = p.where.isEmpty() ? QString() : QLatin1Char(' ') + p.where;
    const QString counted = fromForKeys(p.from, key + where).trimmed();
    if (!tableRe.match(counted).hasMatch())
        return false;
    // Without a join the table's key comes once per row: no DISTINCT, and
    // the French order of a column with stored sort keys from their index.
    const bool oneTable = tableRe.match(from.trimmed()).hasMatch();
    QString order;
    if (oneTable && orderTerms.size() == 1)
        order =
            SortKeyOrderBy(m_db, unbracket(from.trimmed()), QStringLiteral("ORDER BY ") + orderTerms.first());
    if (order.isEmpty()) {
        // The key settles ties, so that the first keys and the whole list agree.
        QStringList terms = orderTerms;
        if (oneTable)
            terms = withIndexableCollation(unbracket(from.trimmed()), orderColumns, orderTerms);
        order = QStringLiteral("ORDER BY ") + terms.join(QStringLiteral(", "));
        order += terms.isEmpty() ? key : keyTieBreaker(terms.last(), key);
    }
    QString columns = key;
    if (!oneTable)
        for (const QString &column : orderColumns)
            columns += QStringLiteral(", ") + column;
    else
        columns += QStringLiteral(", NULL");
    const QString body = QStringLiteral(" FROM ") + from + where + QLatin1Char(' ') + order;
    try {
        int rows = 0;
        const QString first =
            QStringLiteral("SELECT ") + columns + body + QStringLiteral(" LIMIT %1").arg(kFirstListKeys);
        if (readFirstKeys(p.where, p.orderBy)) {
            rows = int(m_keys.size());
        } else {
            m_keys = oneTable ? readKeys(first) : readDistinctKeys(first, &rows);
            if (oneTable)
                rows = int(m_keys.size());
        }
        m_keysComplete = rows < kFirstListKeys;
        if (!m_keysComplete)
            m_countHint = m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + counted + where).toInt();
    } catch (const DbError &) {
        // A column written without its table may have come from a join left out.
        m_keys.clear();
        m_keysComplete = true;
        m_countHint = -1;
        return false;
    }
    m_keySql = (oneTable ? QStringLiteral("SELECT ") : QStringLiteral("SELECT DISTINCT ")) + columns + body;
    m_keySqlRepeats = !oneTable;
    return true;
}

// The first keys from the owner's reader, when it has one that serves the
// order; a reader that fails leaves them to the engine.
bool Dataset::readFirstKeys(const QString &where, const QString &orderBy)
{
    if (!m_firstKeysReader)
        return false;
    QVector<qint64> keys;
    try {
        if (!m_firstKeysReader(where, orderBy, kFirstListKeys, keys))
            return false;
    } catch (const DbError &) {
        return false;
    }
    m_keys = std::move(keys);
    return true;
}

// On the embedded engine every order gets the French collation, which no
// index serves. A column of a date or number type holds numbers or texts
// made of digits and separators (the program writes dates as ISO text), which
// the French collation orders byte by byte: such a column is ordered with the
// engine's own collation, so that an index on it gives the first rows at once.
QStringList Dataset::withIndexableCollation(const QString &table, const QStringList &orderColumns,
                                            const QStringList &orderTerms) const
{
    if (m_db.engine() != Database::Engine::SQLite || orderColumns.size() != orderTerms.size())
        return orderTerms;
    static const QRegularExpression collateRe(QStringLiteral(R"(\bCOLLATE\b)"),
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression typeRe(QStringLiteral("INT|DATE|TIME|REAL|DOUB|FLOA|NUM|BOOL"),
                                           QRegularExpression::CaseInsensitiveOption);
    QHash<QString, QString> types;
    QStringList terms = orderTerms;
    for (int i = 0; i < terms.size(); ++i) {
        const QString column = baseColumnOf(orderColumns[i]);
        if (column.isEmpty() || collateRe.match(terms[i]).hasMatch())
            continue;
        if (types.isEmpty()) {
            QSqlQuery info = m_db.select(QStringLiteral("PRAGMA table_info(%1)").arg(quotedColumn(table)));
            while (info.next())
                types.insert(info.value(1).toString().toLower(), info.value(2).toString());
        }
        if (!typeRe.match(types.value(column.toLower())).hasMatch())
            continue;
        terms[i] = orderColumns[i] + QStringLiteral(" COLLATE BINARY") + terms[i].mid(orderColumns[i].size());
    }
    return terms;
}

QVector<qint64> Dataset::readDistinctKeys(const QString &sql, int *rows) const
{
    QSqlQuery q = m_db.select(sql);
    QVector<qint64> keys;
    QSet<qint64> seen;
    int count = 0;
    while (q.next()) {
        ++count;
        const qint64 key = q.value(0).toLongLong();
        if (!seen.contains(key)) {
            seen.insert(key);
            keys.append(key);
        }
    }
    if (rows)
        *rows = count;
    return keys;
}

void Dataset::openWhole()
{
    const Parsed &p = *m_parsed;
    const bool updatable = !p.table.isEmpty() && !p.distinct && !p.grouped;
    const QString text = m_sql.join(QLatin1Char('\n'));
    // A table without a key may hold identical rows: read the engine's row id
    // along (after the fields) so that each row can be addressed alone.
    // Only for plain columns: beside an aggregate the server would refuse it.
    bool plainColumns = true;
    for (const QString &item : splitTopLevel(p.selectList))
        plainColumns = plainColumns && (item == QLatin1String("*") || !baseColumnOf(item).isEmpty());
    const QString rowId = updatable && plainColumns ? m_db.rowIdColumn() : QString();
    QSqlQuery query;
    bool withRowId = false;
    if (!rowId.isEmpty()) {
        const QList<SqlClause> from = FindTopLevelClauses(text, {QStringLiteral("FROM")});
        if (!from.isEmpty()) {
            const qsizetype at = from.first().start;
            try {
                query = m_db.select(text.left(at) + QStringLiteral(", %1 AS gz_rowid ").arg(rowId) +
                                    text.mid(at));
                withRowId = true;
            } catch (const DbError &) {
                // A view has no row id; it is read as written below.
            }
        }
    }
    if (!withRowId)
        query = m_db.select(text);
    const QSqlRecord rec = query.record();
    const int n = withRowId ? rec.count() - 1 : rec.count();
    readShape(rec, updatable, n);
    m_useRowId = withRowId && m_keyColumn < 0;
    if (m_keyColumn < 0 && !p.keyExpr.isEmpty()) {
        // A read-only statement still tells its rows apart by the key it carries.
        const int at = int(splitTopLevel(withoutDistinct(p.selectList)).indexOf(p.keyExpr));
        if (at >= 0 && at < n)
            m_keyColumn = at;
    }
    while (query.next()) {
        Row row(n);
        for (int i = 0; i < n; ++i)
            row[i] = query.value(i);
        m_rows.append(std::move(row));
        if (m_useRowId)
            m_rowIds.append(query.value(n));
    }
}

void Dataset::close()
{
    if (m_state == State::Inactive)
        return;
    m_state = State::Inactive;
    m_keys.clear();
    m_keysComplete = true;
    m_countHint = -1;
    m_rows.clear();
    m_rowIds.clear();
    m_cache.clear();
    m_buffer.clear();
    m_original.clear();
    m_modified.clear();
    m_index = -1;
    m_bof = m_eof = true;
    resetRows();
    Q_EMIT stateChanged();
    notify();
}

void Dataset::requery()
{
    // The current row, without reading a key list not read yet.
    const qint64 key = isOpen() && m_index >= 0 ? currentKey() : -1;
    close();
    open();
    if (key >= 0)
        locateKey(key);
}

int Dataset::recordCount() const
{
    if (m_state == State::Inactive)
        return 0;
    // Counted apart: the keys are read when a row beyond the first ones is.
    if (m_keyset && !m_keysComplete && m_countHint >= 0)
        return m_countHint;
    if (m_keyset)
        completeKeys();
    return m_keyset ? int(m_keys.size()) : int(m_rows.size());
}

void Dataset::fetchAround(int index) const
{
    const int count = int(m_keys.size());
    const int from = std::max(0, index - kPageSize / 4);
    const int to = std::min(count, from + kPageSize);
    QStringList wanted;
    for (int i = from; i < to; ++i)
        if (!m_cache.contains(m_keys[i]))
            wanted << QString::number(m_keys[i]);
    if (wanted.isEmpty())
        return;
    if (m_cache.size() + wanted.size() > kCacheLimit) {
        m_cache.clear();
        wanted.clear();
        for (int i = from; i < to; ++i)
            wanted << QString::number(m_keys[i]);
    }
    const QString keyColumn = keyColumnText();
    // Over a join the WHERE line also chooses which joined rows come with the key.
    QString where;
    if (m_readOnlyKeyset && !m_parsed->where.isEmpty())
        where = QLatin1Char('(') + m_parsed->where.mid(5).trimmed() + QStringLiteral(") AND ");
    QSqlQuery q = m_db.select(
        QStringLiteral("SELECT %1 FROM %2 WHERE %3%4 IN (%5)")
            .arg(m_parsed->selectList, m_parsed->from, where, keyColumn, wanted.join(QLatin1Char(','))));
    const int n = int(m_fields.size());
    while (q.next()) {
        Row row(n);
        for (int i = 0; i < n; ++i)
            row[i] = q.value(i);
        const qint64 key = row[m_keyColumn].toLongLong();
        m_cache.insert(key, std::move(row));
    }
}

Dataset::Row Dataset::fetchRow(qint64 key) const
{
    const QString keyColumn = keyColumnText();
    QSqlQuery q =
        m_db.select(QStringLiteral("SELECT %1 FROM %2 WHERE %3=%4")
                        .arg(m_parsed->selectList, m_parsed->from, keyColumn, QString::number(key)));
    Row row(m_fields.size());
    if (q.next())
        for (int i = 0; i < row.size(); ++i)
            row[i] = q.value(i);
    return row;
}

const Dataset::Row &Dataset::rowAt(int index) const
{
    static const Row empty;
    if (m_state == State::Inactive || index < 0)
        return empty;
    if (m_keyset && index >= m_keys.size())
        completeKeys();
    if (index >= (m_keyset ? m_keys.size() : m_rows.size()))
        return empty;
    if (!m_keyset)
        return m_rows[index];
    const qint64 key = m_keys[index];
    auto it = m_cache.constFind(key);
    if (it == m_cache.constEnd()) {
        fetchAround(index);
        it = m_cache.constFind(key);
        if (it == m_cache.constEnd()) {
            // The row vanished behind our back (deleted elsewhere): show it empty.
            m_cache.insert(key, Row(m_fields.size()));
            it = m_cache.constFind(key);
        }
    }
    return *it;
}

void Dataset::setCurrent(int index)
{
    m_index = index;
    notify();
}

void Dataset::notify(const QString &field)
{
    if (m_disableCount > 0) {
        m_pendingNotify = true;
        return;
    }
    Q_EMIT dataChanged(field);
}

void Dataset::resetRows()
{
    if (m_disableCount > 0) {
        m_pendingNotify = true;
        return;
    }
    Q_EMIT rowsReset();
}

void Dataset::disableControls()
{
    ++m_disableCount;
}

void Dataset::enableControls()
{
    if (m_disableCount > 0 && --m_disableCount == 0 && m_pendingNotify) {
        m_pendingNotify = false;
        Q_EMIT rowsReset();
        Q_EMIT dataChanged(QString());
    }
}

// --- Navigation

void Dataset::first()
{
    if (isEditing())
        post();
    // Whether there is a first row: the rows known tell.
    const int count = m_keyset ? int(m_keys.size()) : recordCount();
    m_bof = true;
    m_eof = count == 0;
    setCurrent(count > 0 ? 0 : -1);
}

void Dataset::last()
{
    if (isEditing())
        post();
    const int count = recordCount();
    m_eof = true;
    m_bof = count == 0;
    setCurrent(count - 1);
}

void Dataset::next()
{
    if (isEditing())
        post();
    // Within the rows known, the count is not needed yet.
    const int count = m_keyset && m_index + 1 < m_keys.size() ? int(m_keys.size()) : recordCount();
    if (m_index + 1 < count) {
        m_bof = m_eof = false;
        setCurrent(m_index + 1);
    } else {
        m_eof = true;
    }
}

void Dataset::prior()
{
    if (isEditing())
        post();
    if (m_index > 0) {
        m_bof = m_eof = false;
        setCurrent(m_index - 1);
    } else {
        m_bof = true;
    }
}

void Dataset::moveBy(int delta)
{
    if (isEditing())
        post();
    const int count = recordCount();
    if (count == 0)
        return;
    const int target = std::clamp(m_index + delta, 0, count - 1);
    m_bof = target == 0 && delta < 0;
    m_eof = target == count - 1 && delta > 0;
    setCurrent(target);
}

void Dataset::moveTo(int index)
{
    if (isEditing())
        post();
    const int count = m_keyset && index < m_keys.size() ? int(m_keys.size()) : recordCount();
    if (index < 0 || index >= count)
        return;
    m_bof = m_eof = false;
    setCurrent(index);
}

qint64 Dataset::currentKey() const
{
    if (m_keyColumn < 0 || m_index < 0)
        return -1;
    const QVariant v = value(m_keyColumn);
    bool ok = false;
    const qint64 key = v.toLongLong(&ok);
    return ok ? key : -1;
}

bool Dataset::locateKey(qint64 key)
{
    if (!isOpen())
        return false;
    if (isEditing())
        post();
    if (m_keyset) {
        auto it = std::find(m_keys.cbegin(), m_keys.cend(), key);
        if (it == m_keys.cend() && !m_keysComplete) {
            completeKeys();
            it = std::find(m_keys.cbegin(), m_keys.cend(), key);
        }
        if (it == m_keys.cend())
            return false;
        m_bof = m_eof = false;
        setCurrent(int(it - m_keys.cbegin()));
        return true;
    }
    if (m_keyColumn < 0)
        return locate(m_keyField, key);
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i][m_keyColumn].toLongLong() == key) {
            m_bof = m_eof = false;
            setCurrent(i);
            return true;
        }
    }
    return false;
}

static bool sameValue(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString)
        return a.toString().compare(b.toString(), Qt::CaseInsensitive) == 0;
    if (a.canConvert<double>() && b.canConvert<double>()) {
        bool okA = false, okB = false;
        const double da = a.toDouble(&okA), db = b.toDouble(&okB);
        if (okA && okB)
            return da == db;
    }
    return a == b;
}

bool Dataset::locate(const QString &field, const QVariant &value)
{
    if (!isOpen())
        return false;
    const int column = fieldIndex(field);
    if (column < 0)
        throw DbError(QStringLiteral("Champ '%1' introuvable dans %2.").arg(field, name()));
    if (column == m_keyColumn && m_keyset)
        return locateKey(value.toLongLong());
    if (isEditing())
        post();
    if (m_keyset) {
        completeKeys();
        // Ask the engine for the matching keys, then take the first in our order.
        const QString base = m_baseColumns.value(column);
        if (!base.isEmpty()) {
            QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE ")
                              .arg(quotedColumn(m_baseColumns[m_keyColumn]), m_parsed->from);
            if (!m_parsed->where.isEmpty())
                sql += QLatin1Char('(') + m_parsed->where.mid(5).trimmed() + QStringLiteral(") AND ");
            QVariantList binds;
            if (value.isNull()) {
                sql += quotedColumn(base) + QStringLiteral(" IS NULL");
            } else {
                sql += quotedColumn(base) + QStringLiteral("=?");
                binds << storageValue(column, value);
            }
            QSqlQuery q = m_db.exec(sql, binds);
            QSet<qint64> matches;
            while (q.next())
                matches.insert(q.value(0).toLongLong());
            if (matches.isEmpty())
                return false;
            for (int i = 0; i < m_keys.size(); ++i) {
                if (matches.contains(m_keys[i])) {
                    m_bof = m_eof = false;
                    setCurrent(i);
                    return true;
                }
            }
            return false;
        }
        for (int i = 0; i < m_keys.size(); ++i) {
            if (sameValue(rowAt(i)[column], value)) {
                m_bof = m_eof = false;
                setCurrent(i);
                return true;
            }
        }
        return false;
    }
    for (int i = 0; i < m_rows.size(); ++i) {
        if (sameValue(m_rows[i][column], value)) {
            m_bof = m_eof = false;
            setCurrent(i);
            return true;
        }
    }
    return false;
}

// --- Fields

int Dataset::fieldIndex(const QString &name) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant Dataset::value(int column) const
{
    if (column < 0 || column >= m_fields.size())
        return {};
    if (isEditing())
        return m_buffer.value(column);
    if (m_index < 0)
        return {};
    return rowAt(m_index).value(column);
}

QVariant Dataset::value(const QString &name) const
{
    const int column = fieldIndex(name);
    if (column < 0)
        throw DbError(QStringLiteral("Champ '%1' introuvable dans %2.").arg(name, this->name()));
    return value(column);
}

QString Dataset::asString(const QString &name) const
{
    const QVariant v = value(name);
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(v.toByteArray());
    return v.toString();
}

int Dataset::asInteger(const QString &name) const
{
    return value(name).toInt();
}

bool Dataset::asBool(const QString &name) const
{
    const QVariant v = value(name);
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        return s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || (s.toInt() != 0);
    }
    return v.toBool();
}

QDateTime Dataset::asDateTime(const QString &name) const
{
    const QVariant v = value(name);
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().startOfDay();
    const QString s = v.toString().trimmed();
    if (s.isEmpty())
        return {};
    QDateTime dt = QDateTime::fromString(s.left(19).replace(QLatin1Char('T'), QLatin1Char(' ')),
                                         QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid())
        dt = QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd")).startOfDay();
    return dt;
}

bool Dataset::isNull(const QString &name) const
{
    const QVariant v = value(name);
    return v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
}

QVariant Dataset::valueAt(int row, int column) const
{
    if (m_state == State::Insert) {
        if (row == m_insertIndex)
            return m_buffer.value(column);
        return rowAt(row > m_insertIndex ? row - 1 : row).value(column);
    }
    if (m_state == State::Edit && row == m_index)
        return m_buffer.value(column);
    return rowAt(row).value(column);
}

void Dataset::setValue(const QString &name, const QVariant &value)
{
    const int column = fieldIndex(name);
    if (column < 0)
        throw DbError(QStringLiteral("Champ '%1' introuvable dans %2.").arg(name, this->name()));
    if (!isOpen())
        throw DbError(QStringLiteral("La requête %1 n'est pas ouverte.").arg(this->name()));
    if (m_state == State::Browse)
        edit();
    if (m_buffer[column] == value && m_buffer[column].isNull() == value.isNull())
        return;
    m_buffer[column] = value;
    m_modified[column] = true;
    notify(m_fields[column]);
}

// --- Editing

void Dataset::ensureUpdatable() const
{
    if (!m_parsed || m_parsed->table.isEmpty() || m_parsed->distinct || m_parsed->grouped)
        throw DbError(QStringLiteral("La requête %1 ne peut pas être modifiée.").arg(name()));
}

void Dataset::edit()
{
    if (!isOpen())
        throw DbError(QStringLiteral("La requête %1 n'est pas ouverte.").arg(name()));
    if (isEditing())
        return;
    if ((m_keyset ? int(m_keys.size()) : recordCount()) == 0) {
        append();
        return;
    }
    ensureUpdatable();
    m_original = rowAt(m_index);
    m_buffer = m_original;
    m_modified = QVector<bool>(m_fields.size(), false);
    m_state = State::Edit;
    Q_EMIT stateChanged();
    notify();
}

void Dataset::insert()
{
    startInsert(false);
}

void Dataset::append()
{
    startInsert(true);
}

void Dataset::startInsert(bool atEnd)
{
    if (!isOpen())
        throw DbError(QStringLiteral("La requête %1 n'est pas ouverte.").arg(name()));
    if (isEditing())
        post();
    ensureUpdatable();
    completeKeys();
    m_insertIndex = atEnd ? recordCount() : std::max(0, m_index);
    m_original = Row(m_fields.size());
    m_buffer = m_original;
    m_modified = QVector<bool>(m_fields.size(), false);
    m_state = State::Insert;
    Q_EMIT stateChanged();
    if (onNewRecord)
        onNewRecord(*this);
    notify();
}

QVariant Dataset::storageValue(int column, const QVariant &v) const
{
    Q_UNUSED(column);
    if (v.isNull())
        return v;
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        if (dt.time() == QTime(0, 0))
            return dt.date().toString(QStringLiteral("yyyy-MM-dd"));
        return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    case QMetaType::Bool:
        return v.toBool() ? 1 : 0;
    default:
        return v;
    }
}

QVariant Dataset::postedValue(int column, const QVariant &v)
{
    const QVariant stored = storageValue(column, v);
    if (stored.typeId() != QMetaType::QString)
        return stored;
    // The embedded engine would keep any length; a server refuses what
    // exceeds the declared size, and a copy there would fail on it.
    if (m_columnSizesTable != m_parsed->table) {
        try {
            m_columnSizes = TextColumnSizes(m_db, m_parsed->table);
        } catch (const DbError &) {
            m_columnSizes.clear(); // the engine itself then says what it refuses
        }
        m_columnSizesTable = m_parsed->table;
    }
    const int size = ColumnSize(m_columnSizes, m_baseColumns[column]);
    return StoredColumnText(m_parsed->table, m_baseColumns[column], stored.toString(), size);
}

QVariant Dataset::rowIdAt(int index) const
{
    return m_useRowId ? m_rowIds.value(index) : QVariant();
}

QString Dataset::whereForRow(const Row &original, const QVariant &rowId, QVariantList &binds) const
{
    if (m_keyColumn >= 0 && !original.value(m_keyColumn).isNull()) {
        binds << original[m_keyColumn];
        return quotedColumn(m_baseColumns[m_keyColumn]) + QStringLiteral("=?");
    }
    if (m_useRowId && !rowId.isNull()) {
        binds << rowId;
        // The server compares a row id only with its own type.
        if (m_db.engine() == Database::Engine::PostgreSQL)
            return QStringLiteral("ctid=CAST(? AS tid)");
        return m_db.rowIdColumn() + QStringLiteral("=?");
    }
    // Neither key nor row id: the row is the one holding every original value,
    // compared in the form it is stored in (a date read back as a date-time
    // must meet the stored text).
    QStringList parts;
    for (int i = 0; i < m_fields.size(); ++i) {
        const QString &base = m_baseColumns[i];
        if (base.isEmpty() || m_fieldTypes[i] == QMetaType::QByteArray)
            continue;
        if (original[i].isNull()) {
            parts << quotedColumn(base) + QStringLiteral(" IS NULL");
        } else {
            parts << quotedColumn(base) + QStringLiteral("=?");
            binds << storageValue(i, original[i]);
        }
    }
    if (parts.isEmpty())
        throw DbError(QStringLiteral("La ligne courante de %1 ne peut pas être identifiée.").arg(name()));
    return parts.join(QStringLiteral(" AND "));
}

QVariant Dataset::changeOneRow(const QString &head, const QVariantList &headBinds, bool deleting)
{
    const QString table = m_parsed->table;
    QVariantList whereBinds;
    const QString where =
        whereForRow(m_state == State::Edit ? m_original : rowAt(m_index), rowIdAt(m_index), whereBinds);
    if (m_keyColumn < 0 && !m_useRowId) {
        // Identical rows would all be reached: refuse before anything changes.
        QSqlQuery count =
            m_db.exec(QStringLiteral("SELECT COUNT(*) FROM [%1] WHERE %2").arg(table, where), whereBinds);
        const int matches = count.next() ? count.value(0).toInt() : 0;
        if (matches > 1)
            throw DbError(
                QStringLiteral("%1 lignes identiques de la table %2 correspondent à cette ligne : "
                               "elle ne peut pas être %3 seule. Rien n'a été changé.")
                    .arg(matches)
                    .arg(table, deleting ? QStringLiteral("supprimée") : QStringLiteral("modifiée")));
    }
    const QString sql = head + QStringLiteral(" WHERE ") + where;
    const QVariantList binds = headBinds + whereBinds;
    const bool returning = m_useRowId && m_db.engine() == Database::Engine::PostgreSQL;
    QSqlQuery q = m_db.exec(returning ? sql + QStringLiteral(" RETURNING ctid") : sql, binds);
    int reached = 0;
    QVariant newRowId;
    if (returning) {
        while (q.next()) {
            if (reached++ == 0)
                newRowId = q.value(0);
        }
    } else {
        // -1: a driver that cannot count; the statement itself succeeded.
        reached = q.numRowsAffected();
        if (reached < 0)
            return {};
    }
    if (reached == 0) {
        if (deleting)
            throw DbError(QStringLiteral("La ligne à supprimer n'existe plus dans la table %1 : un autre "
                                         "programme l'a sans doute supprimée ou modifiée.")
                              .arg(table));
        throw DbError(QStringLiteral("La ligne modifiée n'existe plus dans la table %1 : un autre programme "
                                     "l'a sans doute supprimée ou modifiée. Vos modifications n'ont pas été "
                                     "enregistrées.")
                          .arg(table));
    }
    if (reached != 1)
        throw DbError(
            QStringLiteral("%1 a touché %2 lignes de la table %3 au lieu d'une seule.")
                .arg(deleting ? QStringLiteral("La suppression") : QStringLiteral("La modification"))
                .arg(reached)
                .arg(table));
    return newRowId;
}

namespace {

// The transaction of a write and its onRowWritten handler: opened only when
// the caller has none, committed by commit(), rolled back otherwise.
class RowWriteTransaction
{
public:
    RowWriteTransaction(Database &db, bool wanted)
        : m_db(db)
        , m_own(wanted && !db.inTransaction())
    {
        if (m_own)
            m_db.exec(QStringLiteral("BEGIN"));
    }
    ~RowWriteTransaction()
    {
        if (!m_own)
            return;
        try {
            m_db.exec(QStringLiteral("ROLLBACK"));
        } catch (const DbError &) {
            // The engine already ended it.
        }
    }
    void commit()
    {
        if (!m_own)
            return;
        m_own = false;
        try {
            m_db.exec(QStringLiteral("COMMIT"));
        } catch (const DbError &) {
            try {
                m_db.exec(QStringLiteral("ROLLBACK"));
            } catch (const DbError &) {
            }
            throw;
        }
    }

private:
    Database &m_db;
    bool m_own = false;
};

// The collation under which a check compares a column with the value read
// exactly: the text columns compare without regard to case, and a change of
// case by someone else is a change all the same. Empty when the engine has
// none we know; onText tells whether it applies to text columns only.
QString exactCollation(Database::Engine engine, bool *onTextOnly)
{
    *onTextOnly = false;
    switch (engine) {
    case Database::Engine::SQLite:
    case Database::Engine::OdbcSQLite:
        return QStringLiteral(" COLLATE BINARY");
    case Database::Engine::PostgreSQL:
        // Deterministic, code point by code point; written without quotes,
        // which the dialect reads as a text, and on texts alone.
        *onTextOnly = true;
        return QStringLiteral(" COLLATE ucs_basic");
    default:
        return {};
    }
}

} // namespace

bool Dataset::isFieldModified(const QString &name) const
{
    const int column = fieldIndex(name);
    return column >= 0 && column < m_modified.size() && m_modified[column];
}

void Dataset::post()
{
    if (!isEditing())
        return;
    // A question may not wait on a transaction the caller holds.
    const bool mayAsk = !m_db.inTransaction() && HasConflictResolver();
    if (beforePost)
        beforePost(*this);
    const QString table = QLatin1Char('[') + m_parsed->table + QLatin1Char(']');
    if (m_state == State::Edit) {
        // A row with a key is written where the columns the user changed
        // still hold the values read (see RowConflict.h); a row without one
        // is found by every value read, as always.
        const bool checked = m_keyColumn >= 0 && !m_original.value(m_keyColumn).isNull();
        bool textOnly = false;
        const QString exact = exactCollation(m_db.engine(), &textOnly);
        // Pictures and other bytes are written as they stand, as a row
        // without a key is found without them; numbers with a fraction may
        // not come back from a server digit for digit.
        const auto isChecked = [this](int i) {
            const int type = m_fieldTypes[i];
            return m_modified[i] && !m_baseColumns[i].isEmpty() && i != m_keyColumn &&
                   type != QMetaType::QByteArray && type != QMetaType::Double && type != QMetaType::Float;
        };
        const auto sameValue = [this](int i, const QVariant &a, const QVariant &b) {
            if (a.isNull() || b.isNull())
                return a.isNull() == b.isNull();
            const QVariant x = storageValue(i, a), y = storageValue(i, b);
            if (x.typeId() == QMetaType::QString || y.typeId() == QMetaType::QString)
                return x.toString() == y.toString(); // case included
            return x == y;
        };
        // The row changed, yet none of the user's fields did: read again and retry.
        int quietRetries = 0;
        bool conflicted = false;
        for (;;) {
            QStringList sets;
            QVariantList binds;
            for (int i = 0; i < m_fields.size(); ++i) {
                if (!m_modified[i] || m_baseColumns[i].isEmpty() || i == m_keyColumn)
                    continue;
                sets << quotedColumn(m_baseColumns[i]) + QStringLiteral("=?");
                binds << postedValue(i, m_buffer[i]);
            }
            if (sets.isEmpty()) {
                if (conflicted) {
                    // The user took the other user's values for every field: show the row as stored.
                    if (m_keyset)
                        m_cache.insert(m_keys[m_index], fetchRow(m_keys[m_index]));
                    else
                        m_rows[m_index] = fetchRow(m_rows[m_index][m_keyColumn].toLongLong());
                }
                break;
            }
            const QString head =
                QStringLiteral("UPDATE %1 SET %2").arg(table, sets.join(QStringLiteral(", ")));
            bool missed = false;
            QVariant newRowId;
            {
                RowWriteTransaction transaction(m_db, bool(onRowWritten));
                if (checked) {
                    QString sql = head + QStringLiteral(" WHERE ") +
                                  quotedColumn(m_baseColumns[m_keyColumn]) + QStringLiteral("=?");
                    binds << m_original[m_keyColumn];
                    for (int i = 0; i < m_fields.size(); ++i) {
                        if (!isChecked(i))
                            continue;
                        const QString column = quotedColumn(m_baseColumns[i]);
                        if (m_original[i].isNull()) {
                            sql += QStringLiteral(" AND ") + column + QStringLiteral(" IS NULL");
                            continue;
                        }
                        const bool text = m_fieldTypes[i] == QMetaType::QString;
                        sql += QStringLiteral(" AND ") + column + (text || !textOnly ? exact : QString()) +
                               QStringLiteral("=?");
                        binds << storageValue(i, m_original[i]);
                    }
                    QSqlQuery q = m_db.exec(sql, binds);
                    // -1: a driver that cannot count; the statement itself succeeded.
                    const int reached = q.numRowsAffected();
                    if (reached > 1)
                        throw DbError(
                            QStringLiteral("La modification a touché %1 lignes de la table %2 au lieu "
                                           "d'une seule.")
                                .arg(reached)
                                .arg(m_parsed->table));
                    missed = reached == 0;
                } else {
                    newRowId = changeOneRow(head, binds, false);
                }
                if (!missed) {
                    if (onRowWritten)
                        onRowWritten(*this, currentKey(), RowChange::Updated);
                    transaction.commit();
                }
                // A missed update rolls its transaction back before anyone is asked.
            }
            if (!missed) {
                if (m_useRowId && !newRowId.isNull())
                    m_rowIds[m_index] = newRowId;
                if (m_keyset) {
                    const qint64 key = m_keys[m_index];
                    m_cache.insert(key, fetchRow(key));
                    if (!m_keysComplete) {
                        // The list read now has the row at the place of its new values.
                        completeKeys();
                        resetRows();
                    }
                } else if (m_keyColumn >= 0) {
                    m_rows[m_index] = fetchRow(m_rows[m_index][m_keyColumn].toLongLong());
                } else {
                    m_rows[m_index] = m_buffer;
                }
                break;
            }

            // Someone changed or deleted the row since it was read.
            conflicted = true;
            RowConflict conflict;
            conflict.table = m_parsed->table;
            conflict.key = m_original[m_keyColumn].toLongLong();
            const Row current = fetchRow(conflict.key);
            conflict.deleted = current.value(m_keyColumn).isNull();
            QVector<int> columns;
            if (!conflict.deleted) {
                for (int i = 0; i < m_fields.size(); ++i) {
                    if (!isChecked(i) || sameValue(i, m_original[i], current[i]))
                        continue;
                    columns << i;
                    conflict.fields << FieldConflict{m_baseColumns[i], m_original[i], current[i],
                                                     m_buffer[i]};
                }
                if (columns.isEmpty()) {
                    // None of the user's fields differs: written over the fresh row, without a question.
                    if (++quietRetries > 3)
                        throw DbError(QStringLiteral(
                                          "La ligne modifiée de la table %1 n'a pas pu être enregistrée : un "
                                          "autre programme la change sans cesse. Vos modifications n'ont pas "
                                          "été enregistrées.")
                                          .arg(m_parsed->table));
                    for (int i = 0; i < m_fields.size(); ++i)
                        if (isChecked(i))
                            m_original[i] = current[i];
                    continue;
                }
            }
            if (!mayAsk)
                throw RowConflictError(conflict);
            const ConflictChoice choice = ResolveConflict(conflict);
            if (conflict.deleted) {
                if (choice != ConflictChoice::SaveAsNew && choice != ConflictChoice::Abandon)
                    throw SaveCancelled(); // still in edit: saved or abandoned later
                // Either way the old row leaves the list.
                const int at = m_index;
                if (m_keyset) {
                    completeKeys();
                    m_cache.remove(m_keys[m_index]);
                    m_keys.removeAt(m_index);
                } else {
                    m_rows.removeAt(m_index);
                }
                const int count = recordCount();
                m_index = std::min(m_index, count - 1);
                m_bof = m_index <= 0;
                m_eof = count == 0 || m_index == count - 1;
                if (choice == ConflictChoice::Abandon) {
                    m_state = State::Browse;
                    m_buffer.clear();
                    m_original.clear();
                    m_modified.clear();
                    resetRows();
                    Q_EMIT stateChanged();
                    notify();
                    throw SaveCancelled();
                }
                // Every field's value but the key, inserted where the row was.
                m_insertIndex = at;
                for (int i = 0; i < m_fields.size(); ++i)
                    m_modified[i] = !m_baseColumns[i].isEmpty() && i != m_keyColumn;
                m_buffer[m_keyColumn] = QVariant();
                m_original = Row(m_fields.size());
                m_state = State::Insert;
                break;
            }
            if (choice == ConflictChoice::KeepMine) {
                for (int i : columns)
                    m_original[i] = current[i];
            } else if (choice == ConflictChoice::TakeTheirs) {
                for (int i : columns) {
                    m_original[i] = current[i];
                    m_buffer[i] = current[i];
                    m_modified[i] = false;
                    notify(m_fields[i]);
                }
            } else {
                throw SaveCancelled();
            }
        }
        if (m_state == State::Edit)
            m_state = State::Browse;
    }
    if (m_state == State::Insert) {
        QStringList columns, marks;
        QVariantList binds;
        for (int i = 0; i < m_fields.size(); ++i) {
            if (!m_modified[i] || m_baseColumns[i].isEmpty() || i == m_keyColumn)
                continue;
            columns << quotedColumn(m_baseColumns[i]);
            marks << QStringLiteral("?");
            binds << postedValue(i, m_buffer[i]);
        }
        QString sql;
        if (columns.isEmpty())
            sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table);
        else
            sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
        const bool returning = m_useRowId && m_db.engine() == Database::Engine::PostgreSQL;
        if (returning)
            sql += QStringLiteral(" RETURNING ctid");
        RowWriteTransaction transaction(m_db, bool(onRowWritten) && m_keyColumn >= 0);
        QSqlQuery q = m_db.exec(sql, binds);
        const qint64 newKey = m_keyColumn >= 0 ? m_db.lastInsertId(q, m_parsed->table) : -1;
        if (onRowWritten && m_keyColumn >= 0) {
            // The handler reads the new row's key among its fields; undone
            // with the row when the handler fails.
            const QVariant before = m_buffer[m_keyColumn];
            m_buffer[m_keyColumn] = newKey;
            try {
                onRowWritten(*this, newKey, RowChange::Inserted);
            } catch (...) {
                m_buffer[m_keyColumn] = before;
                throw;
            }
        }
        transaction.commit();
        const int at = std::clamp(m_insertIndex, 0, recordCount());
        if (m_keyColumn >= 0) {
            const qint64 key = newKey;
            if (m_keyset) {
                m_keys.insert(at, key);
                m_cache.insert(key, fetchRow(key));
            } else {
                m_rows.insert(at, fetchRow(key));
            }
        } else {
            m_rows.insert(at, m_buffer);
            if (m_useRowId) {
                QVariant rowId;
                if (returning)
                    rowId = q.next() ? q.value(0) : QVariant();
                else
                    rowId = m_db.lastInsertId(q, m_parsed->table);
                m_rowIds.insert(at, rowId);
            }
        }
        m_index = at;
        m_bof = m_eof = false;
        m_state = State::Browse;
        resetRows();
    }
    m_buffer.clear();
    m_original.clear();
    m_modified.clear();
    Q_EMIT stateChanged();
    notify();
    if (afterPost)
        afterPost(*this);
}

void Dataset::cancel()
{
    if (!isEditing())
        return;
    m_state = State::Browse;
    m_buffer.clear();
    m_original.clear();
    m_modified.clear();
    if (m_index >= recordCount())
        m_index = recordCount() - 1;
    Q_EMIT stateChanged();
    notify();
}

void Dataset::remove()
{
    if (!isOpen())
        throw DbError(QStringLiteral("La requête %1 n'est pas ouverte.").arg(name()));
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    if (m_state == State::Edit)
        cancel();
    if (recordCount() == 0)
        throw DbError(QStringLiteral("Aucun enregistrement à supprimer."));
    ensureUpdatable();
    completeKeys();
    RowWriteTransaction transaction(m_db, bool(onRowWritten));
    if (beforeDelete)
        beforeDelete(*this);
    // The handler may have moved or requeried: delete the row it left current.
    changeOneRow(QStringLiteral("DELETE FROM [%1]").arg(m_parsed->table), {}, true);
    if (onRowWritten)
        onRowWritten(*this, currentKey(), RowChange::Deleted);
    transaction.commit();
    if (m_keyset) {
        m_cache.remove(m_keys[m_index]);
        m_keys.removeAt(m_index);
    } else {
        m_rows.removeAt(m_index);
        if (m_useRowId)
            m_rowIds.removeAt(m_index);
    }
    const int count = recordCount();
    if (m_index >= count)
        m_index = count - 1;
    m_bof = m_index <= 0;
    m_eof = count == 0 || m_index == count - 1;
    if (count == 0)
        m_bof = m_eof = true;
    resetRows();
    if (afterDelete)
        afterDelete(*this);
    notify();
}

// --- Table model

DatasetTableModel::DatasetTableModel(Dataset *dataset, QObject *parent)
    : QAbstractTableModel(parent)
    , m_dataset(dataset)
{
    connect(dataset, &Dataset::rowsReset, this, &DatasetTableModel::reset);
    connect(dataset, &Dataset::stateChanged, this, &DatasetTableModel::reset);
    connect(dataset, &Dataset::dataChanged, this, [this](const QString &) {
        const int row = m_dataset->displayRow();
        if (row >= 0 && row < rowCount())
            Q_EMIT QAbstractTableModel::dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
}

void DatasetTableModel::setColumns(const QStringList &fields, const QStringList &captions)
{
    beginResetModel();
    m_fields = fields;
    m_captions = captions;
    endResetModel();
}

void DatasetTableModel::reset()
{
    beginResetModel();
    endResetModel();
}

QString DatasetTableModel::fieldAt(int column) const
{
    if (!m_fields.isEmpty())
        return m_fields.value(column);
    return m_dataset->fieldNames().value(column);
}

int DatasetTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_dataset->displayRowCount();
}

int DatasetTableModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return m_fields.isEmpty() ? int(m_dataset->fieldNames().size()) : int(m_fields.size());
}

QVariant DatasetTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const int column = m_dataset->fieldIndex(fieldAt(index.column()));
    if (column < 0)
        return {};
    return m_dataset->valueAt(index.row(), column);
}

QVariant DatasetTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    if (section < m_captions.size() && !m_captions[section].isEmpty())
        return m_captions[section];
    return fieldAt(section);
}

// --- Utilities

bool IsDataSetEmpty(const Dataset &dataset)
{
    return dataset.recordCount() == 0 && !dataset.isEditing();
}

void EditIfBrowsing(Dataset &dataset)
{
    if (!dataset.isEditing())
        dataset.edit();
}

void PostIfEditing(Dataset &dataset)
{
    if (dataset.isEditing())
        dataset.post();
}

void RequeryKeepPosition(Dataset &dataset)
{
    qint64 key = -1;
    try {
        if (dataset.isOpen() && dataset.recNo() >= 0 && dataset.hasField(QStringLiteral("Id")))
            key = dataset.value(QStringLiteral("Id")).toLongLong();
    } catch (const DbError &) {
        key = -1;
    }
    dataset.disableControls();
    try {
        dataset.close();
        dataset.open();
        if (key >= 0)
            dataset.locate(QStringLiteral("Id"), key);
    } catch (...) {
        dataset.enableControls();
        throw;
    }
    dataset.enableControls();
}

void ExecStatement(Dataset &query, const QString &statement)
{
    query.close();
    query.setSql(statement);
    query.database().exec(statement);
    query.close();
}

int QueryInteger(const QString &statement, Database &db)
{
    const QVariant v = db.scalar(statement);
    if (!v.isValid() || v.isNull() || v.toString().isEmpty())
        return -1;
    return v.toInt();
}

QString DistinctValues(Dataset &query, const QString &column, const QString &table, int dossierId,
                       const QString &extraCondition)
{
    // Grouped rather than DISTINCT: values that differ by case alone are one
    // value, on every engine (Database groups texts the French way).
    QString sql = QStringLiteral("SELECT [%1] FROM [%2]").arg(column, table);
    bool hasWhere = false;
    if (dossierId >= 0) {
        sql += QStringLiteral(" WHERE Id_File=") + QString::number(dossierId);
        hasWhere = true;
    }
    if (!extraCondition.isEmpty())
        sql += (hasWhere ? QStringLiteral(" AND ") : QStringLiteral(" WHERE ")) + extraCondition;
    sql += QStringLiteral(" GROUP BY [%1]").arg(column);
    query.close();
    query.setSql(sql);
    query.open();
    QStringList values;
    for (int i = 0; i < query.recordCount(); ++i)
        values << query.valueAt(i, 0).toString();
    query.close();
    if (values.isEmpty())
        values << QString();
    return values.join(QStringLiteral("\r\n"));
}
