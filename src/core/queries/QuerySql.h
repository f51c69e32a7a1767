#pragma once

#include "queries/DefinitionFiles.h"
#include "queries/QueryDefinition.h"

#include <QList>
#include <QString>
#include <QStringList>

// The SQL of queries and statistics, built as text one clause per line in
// the program's dialect (Database translates it for the engine).
//
// Values never change the statement: texts are quoted, numbers checked,
// dates converted; a value that is none of these raises DbError.

// A statement with the display label and type of each result column.
struct QueryStatement
{
    QStringList lines;
    QStringList labels;
    QList<FieldType> types;
    QString sql() const { return lines.join(QStringLiteral("\r\n")); }
};

// One stored condition as SQL: the column (TABLE.[Column], or TABLE.Column
// when `bracketed` is false), the operator and the value with its delimiter;
// "=" with a "%" in the condition becomes " like ". Throws DbError when the
// condition has no operator or its value does not suit the field's type.
QString ConditionSql(const QString &condition, bool bracketed);
// The filter items joined: ET gives " AND ", OU " OR ".
QString FiltersSql(const QStringList &items, const DefinitionWords &words, bool bracketed);

// SELECT the fields / FROM / WHERE (the filters in parentheses) AND the
// dossier restriction / GROUP BY the fields / ORDER BY the sorted fields.
// Labels are the fields' captions. Throws DbError.
QueryStatement BuildQueryStatement(const Definition &definition, const DatabaseDef &database, int dossierId,
                                   const DefinitionWords &words);

// Keeps the joins of the FROM expression that a statistic needs: those that
// reach the tables of the reference field, the dossier key, the counted
// column and the conditions.
QString PruneJoins(const QString &from, const QStringList &usedTables);

// The counted column (the definition's, or the [COUNT FIELD] default) and
// the aggregate: COUNT of the distinct values of a key column (ending in
// ".ID"), so that a join repeating a row does not count it twice; SUM of any other.
QString StatisticCountColumn(const Definition &definition, const DatabaseDef &database);
QString StatisticAggregate(const QString &countColumn);

// The value per reference value (columns: the reference field, STATVALUE).
// `countLabel` labels the second column. Throws DbError.
QueryStatement BuildStatisticStatement(const Definition &definition, const DatabaseDef &database,
                                       int dossierId, const DefinitionWords &words,
                                       const QString &countLabel);
// The list of the underlying rows: the extra fields and the reference field.
QueryStatement BuildStatisticListStatement(const Definition &definition, const DatabaseDef &database,
                                           int dossierId, const DefinitionWords &words);

// The condition dialog: the operators offered for a field type (the word
// operators for every type but NUM), the statement of a column's distinct
// values in the dossier, and whether a value may be stored: not empty and,
// with a comparison operator, a valid date for DATETIME and a number for NUM.
QStringList ConditionOperators(FieldType type, const DefinitionWords &words);
QString DistinctValuesSql(const FieldSpec &field, const DatabaseDef &database, int dossierId);
bool ConditionValueAcceptable(FieldType type, const QString &op, const QString &value);
