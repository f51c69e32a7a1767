#pragma once

#include "queries/DefinitionFiles.h"
#include "queries/QueryDefinition.h"
#include "storage/SqlCatalogue.h"

#include <QList>
#include <QString>
#include <QStringList>

// The SQL of queries and statistics, built as text one clause per line in
// the program's dialect (Database translates it for the engine).
//
// Names are entries of the catalogue (storage/SqlCatalogue.h), values are
// written by its one routine (SqlValueLiteral): texts are quoted, numbers
// checked, dates converted; anything else raises DbError.

// A statement with the display label and type of each result column.
struct QueryStatement
{
    QStringList lines;
    QStringList labels;
    QList<FieldType> types;
    QString sql() const { return lines.join(QStringLiteral("\r\n")); }
};

// One stored condition as SQL: the catalogue column it names (TABLE.[Column],
// or TABLE.Column when `bracketed` is false), the operator and the value
// written by SqlValueLiteral; "=" with a "%" in the condition becomes
// " like ". Throws DbError when the condition names no catalogue entry
// (naming `line`), has no operator or its value does not suit the type.
QString ConditionSql(const QString &condition, const SqlCatalogue &catalogue, int line, bool bracketed);
// The definition's filter items joined: ET gives " AND ", OU " OR ". A
// connector first, last or beside another is refused, naming its line.
QString FiltersSql(const Definition &definition, const SqlCatalogue &catalogue, const DefinitionWords &words,
                   bool bracketed);

// Refuses a definition that holds lines outside its parts, naming the
// first. Throws DbError.
void CheckDefinitionLines(const Definition &definition);

// SELECT the fields / FROM / WHERE (the filters in parentheses) AND the
// dossier restriction / GROUP BY the fields / ORDER BY the sorted fields.
// Every name is a catalogue entry, the FROM expression the catalogue's; the
// dossier restriction is the program's (SqlCatalogue::DossierRestriction).
// Labels are the fields' captions. Throws DbError, before any statement
// runs, for a name that is not an entry.
QueryStatement BuildQueryStatement(const Definition &definition, const SqlCatalogue &catalogue, int dossierId,
                                   const DefinitionWords &words);

// Keeps the joins of the FROM expression that a statistic needs: those that
// reach the tables of the reference field, the dossier key, the counted
// column and the conditions.
QString PruneJoins(const QString &from, const QStringList &usedTables);

// The counted column (the definition's, or the [COUNT FIELD] default),
// checked against the catalogue, and the aggregate: COUNT of the distinct
// values of a key column (ending in ".ID"), so that a join repeating a row
// does not count it twice; SUM of any other.
CatalogueColumn StatisticCountColumn(const Definition &definition, const SqlCatalogue &catalogue);
QString StatisticAggregate(const CatalogueColumn &countColumn);

// The value per reference value (columns: the reference field, STATVALUE).
// `countLabel` labels the second column. Throws DbError.
QueryStatement BuildStatisticStatement(const Definition &definition, const SqlCatalogue &catalogue,
                                       int dossierId, const DefinitionWords &words,
                                       const QString &countLabel);
// The list of the underlying rows: the extra fields and the reference field.
QueryStatement BuildStatisticListStatement(const Definition &definition, const SqlCatalogue &catalogue,
                                           int dossierId, const DefinitionWords &words);

// The condition dialog: the operators offered for a field type (the word
// operators for every type but NUM), the statement of a column's distinct
// values in the dossier, and whether a value may be stored: not empty and,
// with a comparison operator, a valid date for DATETIME and a number for NUM.
QStringList ConditionOperators(FieldType type, const DefinitionWords &words);
QString DistinctValuesSql(const CatalogueColumn &field, const SqlCatalogue &catalogue, int dossierId);
bool ConditionValueAcceptable(FieldType type, const QString &op, const QString &value);
