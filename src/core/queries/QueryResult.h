#pragma once

#include "queries/QuerySql.h"
#include "storage/WriteGuard.h"

#include <QList>
#include <QString>
#include <QStringList>

class Database;
class LanguageTexts;

// Result tables of queries and statistics, the pages and the text export
// written from them, and the runs that tie definition, files and engine.

// The rows of a statement as display texts: booleans "Oui"/"Non", dates
// dd/mm/yyyy, everything else as the engine returns it.
struct ResultTable
{
    QStringList labels;
    QList<FieldType> types;
    QList<QStringList> rows;
};

// Runs the statement. Throws DbError with the engine's message.
ResultTable RunStatement(Database &db, const QueryStatement &statement);

// The text with & < > " ' as entities, and every character outside
// ASCII as a numeric entity, so that the page reads the same whatever
// encoding a browser assumes.
QString EscapeHtml(const QString &text);

// The result page of a query (title, a header row, one row per result row).
// Every text placed in it is escaped.
QString ResultPageHtml(
    const QString &title, const ResultTable &table,
    const QString &tableLine = QStringLiteral("<table border=\"0\" cellspacing=\"1\" cellpadding=\"2\">"));
// The statistic list page (laid out as the result page).
QString StatisticListPageHtml(const QString &title, const ResultTable &table);
// The text export: the labels, then one line per row, values separated by
// tabs; every text through RemoveLineBreaks. Lines end with CR LF.
QString ResultText(const ResultTable &table);

// The statistic table: rows whose value (column 1) is not empty, and the
// integer sum of those values.
qint64 StatisticTotal(const ResultTable &table);
QString StatisticPageHtml(const QString &title, const ResultTable &table);

// The label of a statistic's group whose value is empty (no date, a blank text).
QString EmptyGroupText();
// "Aucun article trouvé", "1 article trouvé", "1 234 articles trouvés".
QString FoundArticlesText(qint64 count);
// The number of distinct articles a statement's FROM and WHERE lines reach:
// its rows may repeat an article (one per author) or gather several.
// Throws DbError.
qint64 CountStatementArticles(Database &db, const QueryStatement &statement);

// The values a field holds in the dossier, for the condition dialog to offer
// (empty ones left out), the field checked against the catalogue of the
// installed definition folder `definitionDir`. Throws DbError.
QStringList DistinctFieldValues(Database &db, const QString &definitionDir, const QString &descriptor,
                                int dossierId);

// The message shown when a query or statistic cannot run.
QString QueryFailureText(const QString &title, const QString &message);

// Writes a file through the write guard (a temporary name, then renamed into
// place). False with a French message in `error` (the guard's refusal as it is).
bool WriteResultFile(const QString &path, const QString &text, QString &error, WritePurpose purpose);

// A query definition run against a dossier, with the definition files of
// `queryDir` (ending with "/"). Throws DbError.
struct QueryRun
{
    QueryStatement statement;
    ResultTable table;
    qint64 articles = 0; // the distinct articles behind the rows
};
QueryRun RunQueryDefinition(Database &db, const QString &queryDir, const LanguageTexts &texts,
                            const QString &definition, int dossierId);

// A statistic definition run against a dossier, with the definition files
// of `statDir`: the value table (a group without a value labelled
// EmptyGroupText()) and, with `withList`, the list of rows. Throws DbError.
struct StatisticRun
{
    QueryStatement statement;
    ResultTable table;
    QueryStatement listStatement;
    ResultTable list;
    qint64 articles = 0; // the distinct articles the statistic counts
};
StatisticRun RunStatisticDefinition(Database &db, const QString &statDir, const LanguageTexts &texts,
                                    const QString &definition, int dossierId, bool withList = true);
