#include "queries/QuerySql.h"

#include "storage/DbError.h"
#include "storage/SqlHelpers.h"
#include "storage/TextHelpers.h"

#include <algorithm>

namespace {

// The line of part `index` of a definition; its place in the list when the
// definition was not read from a text.
int lineAt(const QList<int> &lines, qsizetype index)
{
    return lines.value(index, int(index) + 1);
}

struct CheckedField
{
    CatalogueColumn entry;
    QString caption;
};

CheckedField checkedField(const SqlCatalogue &catalogue, const QString &text, int line)
{
    return {CatalogueField(catalogue, text, line), FieldSpec::Parse(text).caption};
}

QString selectList(const QList<CatalogueColumn> &fields)
{
    QStringList columns;
    for (const CatalogueColumn &f : fields)
        columns.append(f.bracketed());
    return columns.join(QStringLiteral(", "));
}

// A key as a text of fixed width (zeros before it, an empty text for a
// missing row), so that texts starting with keys compare as the keys do,
// on every engine and under any collation.
QString paddedKey(const QString &key)
{
    const QString text = QStringLiteral("COALESCE(CAST(") + key + QStringLiteral(" AS TEXT), '')");
    return QStringLiteral("substr('00000000000000000000' || ") + text + QStringLiteral(", length(") + text +
           QStringLiteral(") + 1)");
}
constexpr int kPaddedKeyWidth = 20;

// The spelling a group of texts is shown with: that of its first row, the
// rows taken in the order of `keys`. Texts that differ by case alone are one
// group, and each engine would otherwise show the spelling of whichever row
// it met first. An aggregate, so that it stands beside GROUP BY.
QString firstSpelling(const QString &text, const QStringList &keys)
{
    QStringList parts;
    for (const QString &key : keys)
        parts.append(paddedKey(key));
    parts.append(text);
    return QStringLiteral("substr(MIN(") + parts.join(QStringLiteral(" || ")) + QStringLiteral("), ") +
           QString::number(kPaddedKeyWidth * keys.size() + 1) + QLatin1Char(')');
}

// The keys that order the rows of a grouped statement over `fields`: the
// article's first, then those of the other tables of its text fields (an
// article with two authors gives two rows).
QStringList rowKeys(const QList<CatalogueColumn> &fields)
{
    QStringList keys{SqlCatalogue::ArticleKey().plain()};
    for (const CatalogueColumn &f : fields)
        if (f.type() == FieldType::Str && !keys.contains(SqlCatalogue::KeyOf(f).plain(), Qt::CaseInsensitive))
            keys.append(SqlCatalogue::KeyOf(f).plain());
    return keys;
}

// The selected columns of a statement grouped by `fields`: a text field
// shows the spelling of its group's first row, the others their value.
QString labelList(const QList<CatalogueColumn> &fields)
{
    const QStringList keys = rowKeys(fields);
    QStringList columns;
    for (const CatalogueColumn &f : fields)
        columns.append(f.type() == FieldType::Str ? firstSpelling(f.bracketed(), keys) : f.bracketed());
    return columns.join(QStringLiteral(", "));
}

// The WHERE line: the terms joined by AND, the filters in parentheses, so
// that an OU never reaches rows outside the dossier restriction, which the
// program always adds.
QString whereLine(const QString &before, const QString &filters, int dossierId)
{
    QStringList terms;
    if (!before.isEmpty())
        terms.append(before);
    if (!filters.isEmpty())
        terms.append(QLatin1Char('(') + filters + QLatin1Char(')'));
    terms.append(SqlCatalogue::DossierRestriction(dossierId));
    return QStringLiteral("WHERE ") + terms.join(QStringLiteral(" AND "));
}

QString sortWord(const QString &entry, const DefinitionWords &words)
{
    const qsizetype open = entry.indexOf(QLatin1Char('{'), entry.indexOf(QLatin1Char(']')));
    const qsizetype close = entry.indexOf(QLatin1Char('}'), open + 1);
    if (open < 0 || close < 0)
        return QString();
    const QString word = entry.mid(open + 1, close - open - 1);
    if (word == words.ascending)
        return QStringLiteral("ASC");
    if (word == words.descending)
        return QStringLiteral("DESC");
    return QString();
}

// The table name up to the next "." after `marker` in `piece`.
QString tableAfter(const QString &piece, const QString &marker)
{
    const qsizetype at = piece.indexOf(marker, 0, Qt::CaseInsensitive);
    if (at < 0)
        return QString();
    const qsizetype from = at + marker.size();
    const qsizetype dot = piece.indexOf(QLatin1Char('.'), from);
    return dot < 0 ? QString() : piece.mid(from, dot - from).trimmed();
}

bool containsName(const QStringList &names, const QString &name)
{
    return names.contains(name, Qt::CaseInsensitive);
}

// The last term of every ORDER BY of a grouped statement: rows equal in the
// sorted fields come in the order of their first article, on every engine
// (an aggregate, so that it stands beside GROUP BY).
QString articleKeyOrder()
{
    return QStringLiteral("MIN(") + SqlCatalogue::ArticleKey().plain() + QLatin1Char(')');
}

} // namespace

QString ConditionSql(const QString &condition, const SqlCatalogue &catalogue, int line, bool bracketed)
{
    const CatalogueColumn field = CatalogueField(catalogue, condition, line);
    QString value;
    const QString op = ConditionOperator(condition, &value);
    if (op.isEmpty())
        throw DbError(QStringLiteral("Ligne %1 de la définition : condition incorrecte : %2")
                          .arg(QString::number(line), condition));
    const QString column = bracketed ? field.bracketed() : field.plain();
    if (op == QLatin1String("=") && condition.contains(QLatin1Char('%')))
        return column + QStringLiteral(" like ") + SqlValueLiteral(field.type(), value, true);
    // A text column that holds numbers, ordered against a number, compares
    // the number it holds (page 10 comes after page 9), as the criteria
    // search does.
    if (field.type() == FieldType::Str && HoldsNumbersAsText(field.table(), field.column()) &&
        (op == QLatin1String("<") || op == QLatin1String(">") || op == QLatin1String("<=") ||
         op == QLatin1String(">="))) {
        const QString numeric = NumberHeldAsTextTerm(column, op, value);
        if (!numeric.isEmpty())
            return numeric;
    }
    return column + op + SqlValueLiteral(field.type(), value);
}

QString FiltersSql(const Definition &definition, const SqlCatalogue &catalogue, const DefinitionWords &words,
                   bool bracketed)
{
    QString sql;
    bool connectorExpected = false;
    const QStringList &items = definition.filters;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString &item = items[i];
        const int line = lineAt(definition.filterLines, i);
        const bool connector = item == words.andWord || item == words.orWord;
        if (connector != connectorExpected || (connector && i + 1 == items.size()))
            throw DbError(QStringLiteral("Ligne %1 de la définition : « %2 » n'est pas à sa place.")
                              .arg(QString::number(line), item));
        connectorExpected = !connector;
        if (item == words.andWord)
            sql += QStringLiteral(" AND ");
        else if (item == words.orWord)
            sql += QStringLiteral(" OR ");
        else
            sql += ConditionSql(item, catalogue, line, bracketed);
    }
    return sql;
}

void CheckDefinitionLines(const Definition &definition)
{
    if (!definition.strayLines.isEmpty())
        throw DbError(StrayDefinitionLineText(definition.strayLines.first().first,
                                              definition.strayLines.first().second));
}

namespace {

// The definition's fields, each checked against the catalogue, appended to
// the statement's labels and types, to `fields`, and with its sort marker
// to `order`.
void appendDefinitionFields(const Definition &definition, const SqlCatalogue &catalogue,
                            const DefinitionWords &words, QueryStatement &st, QList<CatalogueColumn> &fields,
                            QStringList &order)
{
    for (qsizetype i = 0; i < definition.fields.size(); ++i) {
        const QString &entry = definition.fields[i];
        const CheckedField field = checkedField(catalogue, entry, lineAt(definition.fieldLines, i));
        fields.append(field.entry);
        st.labels.append(field.caption);
        st.types.append(field.entry.type());
        const QString dir = sortWord(entry, words);
        if (!dir.isEmpty())
            order.append(field.entry.plain() + QLatin1Char(' ') + dir);
    }
}

} // namespace

QueryStatement BuildQueryStatement(const Definition &definition, const SqlCatalogue &catalogue, int dossierId,
                                   const DefinitionWords &words)
{
    CheckDefinitionLines(definition);
    QueryStatement st;
    QList<CatalogueColumn> fields;
    QStringList order;
    appendDefinitionFields(definition, catalogue, words, st, fields, order);
    if (fields.isEmpty())
        throw DbError(QStringLiteral("La requête ne contient aucun champ."));
    const QString filters = FiltersSql(definition, catalogue, words, true);
    st.lines.append(QStringLiteral("SELECT ") + labelList(fields));
    st.lines.append(QStringLiteral("FROM ") + catalogue.from());
    st.lines.append(whereLine(QString(), filters, dossierId));
    st.lines.append(QStringLiteral("GROUP BY ") + selectList(fields));
    order.append(articleKeyOrder());
    st.lines.append(QStringLiteral("ORDER BY ") + order.join(QStringLiteral(", ")));
    return st;
}

QString PruneJoins(const QString &from, const QStringList &usedTables)
{
    QStringList used;
    for (QString table : usedTables) {
        const qsizetype underscore = table.indexOf(QLatin1Char('_'));
        if (underscore >= 0)
            table = table.mid(underscore + 1);
        if (!table.isEmpty() && !containsName(used, table))
            used.append(table);
    }
    QStringList pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i < from.size(); ++i) {
        if (from[i] == QLatin1Char(')')) {
            pieces.append(from.mid(start, i + 1 - start));
            start = i + 1;
        }
    }
    if (start < from.size())
        pieces.append(from.mid(start));

    // A join is needed when it leads to a used table: then the table it
    // starts from is needed too.
    for (bool changed = true; changed;) {
        changed = false;
        for (const QString &piece : pieces) {
            for (qsizetype t = 0; t < used.size(); ++t) {
                if (!piece.contains(used[t] + QLatin1Char('.'), Qt::CaseInsensitive))
                    continue;
                const QString target = tableAfter(piece, QStringLiteral("= "));
                if (target.isEmpty() || !containsName(used, target))
                    continue;
                const QString source = tableAfter(piece, QStringLiteral("ON "));
                if (!source.isEmpty() && !containsName(used, source)) {
                    used.append(source);
                    changed = true;
                }
            }
        }
    }

    int dropped = 0;
    for (qsizetype i = pieces.size() - 1; i >= 0; --i) {
        const qsizetype on = pieces[i].indexOf(QLatin1String(" ON "), 0, Qt::CaseInsensitive);
        const QString head = on < 0 ? pieces[i] : pieces[i].left(on);
        bool needed = false;
        for (const QString &table : used)
            needed = needed || head.contains(table, Qt::CaseInsensitive);
        if (!needed) {
            pieces.removeAt(i);
            ++dropped;
        }
    }
    if (dropped - 1 > 0 && !pieces.isEmpty())
        pieces[0].remove(0, dropped - 1);
    QString result = pieces.join(QString());
    if (!result.endsWith(QLatin1Char(')')) &&
        CountChar(result, QLatin1Char('(')) > CountChar(result, QLatin1Char(')')))
        result += QLatin1Char(')');
    return result;
}

CatalogueColumn StatisticCountColumn(const Definition &definition, const SqlCatalogue &catalogue)
{
    return catalogue.countColumn(definition.countColumn, definition.statLine > 0 ? definition.statLine : 1);
}

QString StatisticAggregate(const CatalogueColumn &countColumn)
{
    // A key is counted once per group: the joins to the authors repeat an
    // article once per matching author.
    const bool key = countColumn.column().compare(QLatin1String("Id"), Qt::CaseInsensitive) == 0;
    return (key ? QStringLiteral("COUNT(DISTINCT ") : QStringLiteral("SUM(")) + countColumn.plain() +
           QLatin1Char(')');
}

namespace {

CheckedField statisticReference(const Definition &definition, const SqlCatalogue &catalogue)
{
    CheckDefinitionLines(definition);
    return checkedField(catalogue, definition.statField, definition.statLine > 0 ? definition.statLine : 1);
}

QString statisticWhere(const Definition &definition, const SqlCatalogue &catalogue, int dossierId,
                       const DefinitionWords &words, const CatalogueColumn &reference)
{
    const QString before =
        reference.type() == FieldType::Str ? reference.bracketed() + QStringLiteral("<>''") : QString();
    return whereLine(before, FiltersSql(definition, catalogue, words, false), dossierId);
}

} // namespace

QueryStatement BuildStatisticStatement(const Definition &definition, const SqlCatalogue &catalogue,
                                       int dossierId, const DefinitionWords &words, const QString &countLabel)
{
    const CheckedField reference = statisticReference(definition, catalogue);
    const CatalogueColumn count = StatisticCountColumn(definition, catalogue);
    const QString r = reference.entry.bracketed();
    QStringList tables{reference.entry.table(), SqlCatalogue::ArticleKey().table(), count.table()};
    for (qsizetype i = 0; i < definition.filters.size(); ++i) {
        const FieldSpec spec = FieldSpec::Parse(definition.filters[i]);
        if (spec.valid)
            tables.append(
                CatalogueField(catalogue, definition.filters[i], lineAt(definition.filterLines, i)).table());
    }
    const QString where = statisticWhere(definition, catalogue, dossierId, words, reference.entry);
    QueryStatement st;
    const QString aggregate = StatisticAggregate(count);
    const QString from = QStringLiteral("FROM ") + PruneJoins(catalogue.from(), tables);
    if (aggregate.startsWith(QLatin1String("SUM("))) {
        // A sum adds each row of the counted column's table once per
        // reference value, however many times the joins repeat it (an
        // article with two matching authors): the rows are made distinct
        // by their key first.
        const QString key = SqlCatalogue::KeyOf(count).plain();
        // The group's spelling is that of its first counted row.
        const QString label =
            reference.entry.type() == FieldType::Str
                ? firstSpelling(QStringLiteral("STATROWS.STATREF"), {QStringLiteral("STATROWS.STATKEY")})
                : QStringLiteral("STATROWS.STATREF");
        st.lines.append(QStringLiteral("SELECT ") + label +
                        QStringLiteral(", SUM(STATROWS.STATCOUNT) AS STATVALUE"));
        st.lines.append(QStringLiteral("FROM (SELECT DISTINCT ") + key + QStringLiteral(" AS STATKEY, ") + r +
                        QStringLiteral(" AS STATREF, ") + count.plain() + QStringLiteral(" AS STATCOUNT"));
        st.lines.append(from);
        st.lines.append(where);
        st.lines.append(QStringLiteral(") STATROWS"));
        st.lines.append(QStringLiteral("GROUP BY STATROWS.STATREF"));
        st.lines.append(QStringLiteral("ORDER BY STATROWS.STATREF"));
    } else {
        // Grouped, not DISTINCT: a server refuses DISTINCT when the order is
        // not among the selected columns.
        st.lines.append(QStringLiteral("SELECT ") + labelList({reference.entry}) + QStringLiteral(", ") +
                        aggregate + QStringLiteral(" AS STATVALUE"));
        st.lines.append(from);
        st.lines.append(where);
        st.lines.append(QStringLiteral("GROUP BY ") + r);
        st.lines.append(QStringLiteral("ORDER BY ") + r);
    }
    st.labels = QStringList{reference.caption, countLabel};
    st.types = {reference.entry.type(), FieldType::Num};
    return st;
}

QueryStatement BuildStatisticListStatement(const Definition &definition, const SqlCatalogue &catalogue,
                                           int dossierId, const DefinitionWords &words)
{
    const CheckedField reference = statisticReference(definition, catalogue);
    QList<CatalogueColumn> fields;
    QStringList order{reference.entry.bracketed()};
    QueryStatement st;
    appendDefinitionFields(definition, catalogue, words, st, fields, order);
    const bool referenceAmong =
        std::any_of(fields.cbegin(), fields.cend(), [&](const CatalogueColumn &field) {
            return field.bracketed() == reference.entry.bracketed();
        });
    if (!referenceAmong) {
        fields.append(reference.entry);
        st.labels.append(reference.caption);
        st.types.append(reference.entry.type());
    }
    const QString where = statisticWhere(definition, catalogue, dossierId, words, reference.entry);
    st.lines.append(QStringLiteral("SELECT ") + labelList(fields));
    st.lines.append(QStringLiteral("FROM ") + catalogue.from());
    st.lines.append(where);
    st.lines.append(QStringLiteral("GROUP BY ") + selectList(fields));
    order.append(articleKeyOrder());
    st.lines.append(QStringLiteral("ORDER BY ") + order.join(QStringLiteral(", ")));
    return st;
}

QStringList ConditionOperators(FieldType type, const DefinitionWords &words)
{
    QStringList ops{QStringLiteral("="),  QStringLiteral(">"),  QStringLiteral("<"),
                    QStringLiteral(">="), QStringLiteral("<="), QStringLiteral("<>")};
    if (type != FieldType::Num)
        ops << words.startsWith << words.contains << words.endsWith;
    return ops;
}

QString DistinctValuesSql(const CatalogueColumn &field, const SqlCatalogue &catalogue, int dossierId)
{
    // Grouped rather than DISTINCT: values that differ by case alone are one
    // value, on every engine (Database groups texts the French way).
    // Each value spelled as its first article spells it, in one order on
    // every engine.
    return QStringLiteral("SELECT ") + labelList({field}) + QStringLiteral(" FROM ") + catalogue.from() +
           QStringLiteral(" WHERE ") + SqlCatalogue::DossierRestriction(dossierId) +
           QStringLiteral(" GROUP BY ") + field.bracketed() + QStringLiteral(" ORDER BY ") +
           field.bracketed() + QStringLiteral(", ") + articleKeyOrder();
}

bool ConditionValueAcceptable(FieldType type, const QString &op, const QString &value)
{
    if (value.isEmpty())
        return false;
    if (op.size() >= 3)
        return true; // a word operator: the value is matched as text
    if (type == FieldType::DateTime)
        return IsValidDateText(value);
    if (type == FieldType::Num) {
        // "19%" matches the numbers written with those digits.
        const bool pattern = op == QLatin1String("=") && value.contains(QLatin1Char('%')) &&
                             std::all_of(value.cbegin(), value.cend(), [](QChar c) {
                                 return c == QLatin1Char('%') || (c >= u'0' && c <= u'9');
                             });
        return pattern || IsNumberText(value);
    }
    return true;
}
