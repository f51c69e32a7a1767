#include "queries/QuerySql.h"

#include "storage/DbError.h"
#include "storage/SqlHelpers.h"
#include "storage/TextHelpers.h"

namespace {

FieldSpec requireSpec(const QString &text)
{
    const FieldSpec spec = FieldSpec::Parse(text);
    if (!spec.valid)
        throw DbError(QStringLiteral("Champ incorrect dans la définition : %1").arg(text));
    return spec;
}

QString selectList(const QList<FieldSpec> &fields)
{
    QStringList columns;
    for (const FieldSpec &f : fields)
        columns.append(f.bracketed());
    return columns.join(QStringLiteral(", "));
}

// The WHERE line: the terms joined by AND, the filters in parentheses as
// soon as another term stands beside them, so that an OU never reaches
// rows outside the restriction.
QString whereLine(const QString &before, const QString &filters, const QString &dossierKey, int dossierId)
{
    QStringList terms;
    if (!before.isEmpty())
        terms.append(before);
    const bool others = !before.isEmpty() || !dossierKey.isEmpty();
    if (!filters.isEmpty())
        terms.append(others ? QLatin1Char('(') + filters + QLatin1Char(')') : filters);
    if (!dossierKey.isEmpty())
        terms.append(dossierKey + QLatin1Char('=') + QString::number(dossierId));
    return terms.isEmpty() ? QString() : QStringLiteral("WHERE ") + terms.join(QStringLiteral(" AND "));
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

QString tableOf(const QString &column)
{
    const qsizetype dot = column.indexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : column.left(dot).trimmed();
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

} // namespace

QString ConditionSql(const QString &condition, bool bracketed)
{
    const FieldSpec spec = requireSpec(condition);
    QString value;
    QString op = ConditionOperator(condition, &value);
    if (op.isEmpty())
        throw DbError(QStringLiteral("Condition incorrecte : %1").arg(condition));
    const QString column = bracketed ? spec.bracketed() : spec.plain();
    if (op == QLatin1String("=") && condition.contains(QLatin1Char('%')))
        return column + QStringLiteral(" like '") + QuoteSqlText(value) + QLatin1Char('\'');
    switch (spec.type) {
    case FieldType::Bool:
        return column + op +
               (value.trimmed().toUpper() == QLatin1String("OUI") ? QStringLiteral("True")
                                                                  : QStringLiteral("False"));
    case FieldType::DateTime:
        return column + op + QLatin1Char('#') + SqlDateText(value.trimmed()) + QLatin1Char('#');
    case FieldType::Num:
        // Written without delimiters: only a number may go there.
        if (!IsNumberText(value.trimmed()))
            throw DbError(QStringLiteral("Valeur numérique incorrecte : %1").arg(value));
        return column + op + CommaToPoint(value.trimmed());
    default:
        return column + op + QLatin1Char('\'') + QuoteSqlText(value) + QLatin1Char('\'');
    }
}

QString FiltersSql(const QStringList &items, const DefinitionWords &words, bool bracketed)
{
    QString sql;
    for (const QString &item : items) {
        if (item == words.andWord)
            sql += QStringLiteral(" AND ");
        else if (item == words.orWord)
            sql += QStringLiteral(" OR ");
        else
            sql += ConditionSql(item, bracketed);
    }
    return sql;
}

QueryStatement BuildQueryStatement(const Definition &definition, const DatabaseDef &database, int dossierId,
                                   const DefinitionWords &words)
{
    QList<FieldSpec> fields;
    QStringList order;
    QueryStatement st;
    for (const QString &entry : definition.fields) {
        const FieldSpec spec = requireSpec(entry);
        fields.append(spec);
        st.labels.append(spec.caption);
        st.types.append(spec.type);
        const QString dir = sortWord(entry, words);
        if (!dir.isEmpty())
            order.append(spec.plain() + QLatin1Char(' ') + dir);
    }
    if (fields.isEmpty())
        throw DbError(QStringLiteral("La requête ne contient aucun champ."));
    const QString select = QStringLiteral("SELECT ") + selectList(fields);
    st.lines.append(select);
    st.lines.append(QStringLiteral("FROM ") + database.from);
    const QString where =
        whereLine(QString(), FiltersSql(definition.filters, words, true), database.dossierKey, dossierId);
    if (!where.isEmpty())
        st.lines.append(where);
    st.lines.append(QStringLiteral("GROUP BY ") + select.mid(7));
    if (!order.isEmpty())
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

QString StatisticCountColumn(const Definition &definition, const DatabaseDef &database)
{
    return definition.countColumn.isEmpty() ? database.countField : definition.countColumn;
}

QString StatisticAggregate(const QString &countColumn)
{
    // A key is counted once per group: the joins to the authors repeat an
    // article once per matching author.
    const bool key = countColumn.right(3).toUpper() == QLatin1String(".ID");
    return (key ? QStringLiteral("COUNT(DISTINCT ") : QStringLiteral("SUM(")) + countColumn +
           QLatin1Char(')');
}

namespace {

QString statisticWhere(const Definition &definition, const DatabaseDef &database, int dossierId,
                       const DefinitionWords &words, const FieldSpec &reference)
{
    const QString before =
        reference.type == FieldType::Str ? reference.bracketed() + QStringLiteral("<>''") : QString();
    return whereLine(before, FiltersSql(definition.filters, words, false), database.dossierKey, dossierId);
}

} // namespace

QueryStatement BuildStatisticStatement(const Definition &definition, const DatabaseDef &database,
                                       int dossierId, const DefinitionWords &words, const QString &countLabel)
{
    const FieldSpec reference = requireSpec(definition.statField);
    const QString count = StatisticCountColumn(definition, database);
    if (count.isEmpty())
        throw DbError(QStringLiteral("La colonne à compter n'est pas définie."));
    const QString r = reference.bracketed();
    QStringList tables{reference.table, tableOf(database.dossierKey), tableOf(count)};
    for (const QString &item : definition.filters) {
        const FieldSpec spec = FieldSpec::Parse(item);
        if (spec.valid)
            tables.append(spec.table);
    }
    QueryStatement st;
    const QString aggregate = StatisticAggregate(count);
    const QString from = QStringLiteral("FROM ") + PruneJoins(database.from, tables);
    const QString where = statisticWhere(definition, database, dossierId, words, reference);
    if (aggregate.startsWith(QLatin1String("SUM("))) {
        // A sum adds each row of the counted column's table once per
        // reference value, however many times the joins repeat it (an
        // article with two matching authors): the rows are made distinct
        // by their key first.
        const QString key = tableOf(count) + QStringLiteral(".Id");
        st.lines.append(
            QStringLiteral("SELECT DISTINCT STATROWS.STATREF, SUM(STATROWS.STATCOUNT) AS STATVALUE"));
        st.lines.append(QStringLiteral("FROM (SELECT DISTINCT ") + key + QStringLiteral(" AS STATKEY, ") + r +
                        QStringLiteral(" AS STATREF, ") + count + QStringLiteral(" AS STATCOUNT"));
        st.lines.append(from);
        if (!where.isEmpty())
            st.lines.append(where);
        st.lines.append(QStringLiteral(") STATROWS"));
        st.lines.append(QStringLiteral("GROUP BY STATROWS.STATREF"));
        st.lines.append(QStringLiteral("ORDER BY STATROWS.STATREF"));
    } else {
        st.lines.append(QStringLiteral("SELECT DISTINCT ") + r + QStringLiteral(", ") + aggregate +
                        QStringLiteral(" AS STATVALUE"));
        st.lines.append(from);
        if (!where.isEmpty())
            st.lines.append(where);
        st.lines.append(QStringLiteral("GROUP BY ") + r);
        st.lines.append(QStringLiteral("ORDER BY ") + r);
    }
    st.labels = QStringList{reference.caption, countLabel};
    st.types = {reference.type, FieldType::Num};
    return st;
}

QueryStatement BuildStatisticListStatement(const Definition &definition, const DatabaseDef &database,
                                           int dossierId, const DefinitionWords &words)
{
    const FieldSpec reference = requireSpec(definition.statField);
    QList<FieldSpec> fields;
    QStringList order{reference.bracketed()};
    QueryStatement st;
    bool referenceAmong = false;
    for (const QString &entry : definition.fields) {
        const FieldSpec spec = requireSpec(entry);
        fields.append(spec);
        st.labels.append(spec.caption);
        st.types.append(spec.type);
        referenceAmong =
            referenceAmong || spec.bracketed().compare(reference.bracketed(), Qt::CaseInsensitive) == 0;
        const QString dir = sortWord(entry, words);
        if (!dir.isEmpty())
            order.append(spec.plain() + QLatin1Char(' ') + dir);
    }
    if (!referenceAmong) {
        fields.append(reference);
        st.labels.append(reference.caption);
        st.types.append(reference.type);
    }
    const QString select = QStringLiteral("SELECT ") + selectList(fields);
    st.lines.append(select);
    st.lines.append(QStringLiteral("FROM ") + database.from);
    const QString where = statisticWhere(definition, database, dossierId, words, reference);
    if (!where.isEmpty())
        st.lines.append(where);
    st.lines.append(QStringLiteral("GROUP BY ") + select.mid(7));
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

QString DistinctValuesSql(const FieldSpec &field, const DatabaseDef &database, int dossierId)
{
    // Grouped rather than DISTINCT: values that differ by case alone are one
    // value, on every engine (Database groups texts the French way).
    QString sql = QStringLiteral("SELECT ") + field.bracketed() + QStringLiteral(" FROM ") + database.from;
    if (!database.dossierKey.isEmpty())
        sql +=
            QStringLiteral(" WHERE ") + database.dossierKey + QLatin1Char('=') + QString::number(dossierId);
    return sql + QStringLiteral(" GROUP BY ") + field.bracketed();
}

bool ConditionValueAcceptable(FieldType type, const QString &op, const QString &value)
{
    if (value.isEmpty())
        return false;
    if (op.size() >= 3)
        return true; // a word operator: the value is matched as text
    if (type == FieldType::DateTime)
        return IsValidDateText(value);
    if (type == FieldType::Num)
        return IsNumberText(value);
    return true;
}
