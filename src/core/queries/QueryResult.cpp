/*
 * Turns query and statistic statements into tables of display texts, and those tables into HTML
 * pages, a tab-separated text export and counts of distinct articles. RunQueryDefinition and
 * RunStatisticDefinition drive the flow: they load the catalogue of a definition folder, parse the
 * definition, build the statements, run them through RunStatement and count articles by reusing a
 * statement's FROM and WHERE lines. RunStatement converts each value with displayValue. The page
 * builders share the fixed head, cell and end fragments and escape every text they place. Every
 * page and export joins its lines with CR LF and ends with one.
 */
#include "queries/QueryResult.h"

#include "app/LanguageText.h"
#include "storage/Database.h"
#include "storage/DbError.h"
#include "storage/TextHelpers.h"
#include "storage/WriteGuard.h"

#include <QLocale>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// pageStart joins kHead, the escaped title and kBody; kEnd closes a table and the page, so each
// page builder writes its own table line before the rows.
const QLatin1String kHead("<HTML><HEAD><title>");
const QLatin1String kBody("</title></HEAD><BODY bgcolor=\"#FFFFFF\" topmargin=\"0\" leftmargin=\"0\" "
                          "marginheight=\"0\"><center>");
const QLatin1String kEnd("</table><br></BODY></HTML>");
const QLatin1String kCell("<td bgcolor=\"#EEEEEE\"><font face=\"Arial\" size=\"2\" color=\"#000000\">");

QString displayValue(const QVariant &value, FieldType type)
{
    // A null value gives an empty text whatever the type.
    if (value.isNull())
        return QString();
    switch (type) {
    case FieldType::Bool: {
        // After trimming and lowering, "1", "true" or "-1" give "Oui"; any other text, such as "0"
        // or "yes", gives "Non".
        const QString text = value.toString().trimmed().toLower();
        return text == QLatin1String("1") || text == QLatin1String("true") || text == QLatin1String("-1")
                   ? QStringLiteral("Oui")
                   : QStringLiteral("Non");
    }
    case FieldType::DateTime: {
        const QDateTime when = VariantToDateTime(value);
        // A value VariantToDateTime cannot read is shown as its raw text rather than dropped.
        if (!when.isValid())
            return value.toString();
        // Midnight shows the date alone; any other time appends it, e.g. the date followed by "
        // 14:05:00".
        return when.time() == QTime(0, 0)
                   ? DateToDisplay(when.date())
                   : DateToDisplay(when.date()) + when.toString(QStringLiteral(" hh:mm:ss"));
    }
    default:
        return value.toString();
    }
}

// Header cell text: blanks become an underscore in the cell's own colour,
// so that headers do not wrap.
QString headerLabel(const QString &label)
{
    // Escaping comes before the replacement, so the inserted font tags stay markup; "Date de
    // saisie" becomes three words joined by two blue underscores.
    QString out = EscapeHtml(label);
    out.replace(QLatin1Char(' '),
                QStringLiteral("<font face=\"Arial\" size=\"2\" color=\"#0066CC\">_</font>"));
    return out;
}

QString pageStart(const QString &title)
{
    return kHead + EscapeHtml(title) + kBody;
}

} // namespace

ResultTable RunStatement(Database &db, const QueryStatement &statement)
{
    ResultTable table;
    table.labels = statement.labels;
    table.types = statement.types;
    QSqlQuery q = db.select(statement.sql());
    // The column count comes from the engine's record, not from the labels; a column past the end
    // of statement.types is treated as Unknown and shown as its raw text.
    const int columns = q.record().count();
    while (q.next()) {
        QStringList row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c)
            row.append(displayValue(q.value(c), statement.types.value(c, FieldType::Unknown)));
        table.rows.append(row);
    }
    return table;
}

QString EscapeHtml(const QString &text)
{
    return HtmlAsciiEntities(HtmlEscape(text));
}

QString ResultPageHtml(const QString &title, const ResultTable &table, const QString &tableLine)
{
    // The caller's tableLine opens the table that kEnd closes.
    QStringList lines{pageStart(title), tableLine, QStringLiteral("<tr>")};
    for (const QString &label : table.labels)
        lines.append(
            QStringLiteral("<td bgcolor=\"#0066CC\"><font face=\"Arial\" size=\"2\" color=\"#FFFFFF\"><b>") +
            headerLabel(label) + QStringLiteral("</b></font></td>"));
    lines.append(QStringLiteral("</tr>"));
    for (const QStringList &row : table.rows) {
        lines.append(QStringLiteral("<tr>"));
        for (const QString &value : row)
            lines.append(kCell + EscapeHtml(RemoveLineBreaks(value)) + QStringLiteral("</font></td>"));
        lines.append(QStringLiteral("</tr>"));
    }
    lines.append(kEnd);
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

QString StatisticListPageHtml(const QString &title, const ResultTable &table)
{
    // Uses the default table line of ResultPageHtml.
    return ResultPageHtml(title, table);
}

QString ResultText(const ResultTable &table)
{
    QStringList lines;
    QStringList labels;
    for (const QString &label : table.labels)
        labels.append(RemoveLineBreaks(label));
    // The label line is written even when there are no rows; such a table yields that one line and
    // its CR LF.
    lines.append(labels.join(QLatin1Char('\t')));
    for (const QStringList &row : table.rows) {
        QStringList values;
        for (const QString &value : row)
            values.append(RemoveLineBreaks(value));
        lines.append(values.join(QLatin1Char('\t')));
    }
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

qint64 StatisticTotal(const ResultTable &table)
{
    qint64 total = 0;
    // Each row's column 1 is rounded on its own before it is added, so "3", "" and "4.4" give 3 +
    // 4 = 7. Empty or missing values are skipped, and a text that is not a number converts to 0.
    for (const QStringList &row : table.rows) {
        const QString value = row.value(1);
        if (!value.isEmpty())
            total += qRound64(value.toDouble());
    }
    return total;
}

QString StatisticPageHtml(const QString &title, const ResultTable &table)
{
    // The first column takes 99% of the width, so the count column shrinks to its content.
    const QString head = QStringLiteral("<font face=\"Arial\" size=\"2\" color=\"#FFFFFF\"><b>");
    QStringList lines{
        pageStart(title),
        QStringLiteral("<table border=\"0\" cellspacing=\"1\" cellpadding=\"2\" width=\"100%\">"),
        QStringLiteral("<tr>"),
        QStringLiteral("<td bgcolor=\"#0066CC\" width=\"99%\">") + head + headerLabel(table.labels.value(0)) +
            QStringLiteral("</b></font></td>"),
        // The narrow count column keeps its heading on one line in every reader.
        QStringLiteral("<td bgcolor=\"#0066CC\" align=\"center\" width=\"1%\" nowrap "
                       "style=\"white-space:nowrap\">") +
            head + EscapeHtml(table.labels.value(1)) + QStringLiteral("</b></font></td>"),
        QStringLiteral("</tr>")};
    for (const QStringList &row : table.rows) {
        // Rows without a value are left out, as StatisticTotal leaves them out of the sum.
        if (row.value(1).isEmpty())
            continue;
        lines.append(QStringLiteral("<tr>"));
        for (const QString &value : row)
            lines.append(kCell + EscapeHtml(value) + QStringLiteral("</font></td>"));
        lines.append(QStringLiteral("</tr>"));
    }
    const QString total =
        QStringLiteral("<td bgcolor=\"#DDDDDD\"><font face=\"Arial\" size=\"2\" color=\"#000000\"><b>");
    // The total is a row of its own: without <tr> a browser folds it into
    // the last value's cell.
    lines.append(QStringLiteral("<tr>"));
    lines.append(total + QStringLiteral("TOTAL</b></font></td>"));
    lines.append(total + QString::number(StatisticTotal(table)) + QStringLiteral("</b></font></td>"));
    lines.append(QStringLiteral("</tr>"));
    lines.append(kEnd);
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

QString EmptyGroupText()
{
    return QStringLiteral("(vide)");
}

QString FoundArticlesText(qint64 count)
{
    // Zero and negative counts both read as no article found.
    if (count <= 0)
        return QStringLiteral("Aucun article trouvé");
    if (count == 1)
        return QStringLiteral("1 article trouvé");
    // The French locale groups the thousands, as in "1 234 articles trouvés".
    return QLocale(QLocale::French, QLocale::France).toString(count) + QStringLiteral(" articles trouvés");
}

qint64 CountStatementArticles(Database &db, const QueryStatement &statement)
{
    QString from, where;
    for (const QString &line : statement.lines) {
        // Keeps the first line whose first six upper-cased characters start with "FROM ", and the
        // first that are exactly "WHERE ". GROUP BY and ORDER BY lines are ignored, so the count
        // is of articles, not of rows.
        const QString head = line.trimmed().left(6).toUpper();
        if (from.isEmpty() && head.startsWith(QLatin1String("FROM ")))
            from = line.trimmed();
        else if (where.isEmpty() && head == QLatin1String("WHERE "))
            where = line.trimmed();
    }
    // A statement with no FROM line counts 0 without querying.
    if (from.isEmpty())
        return 0;
    // Lines FROM X and WHERE a AND b give SELECT COUNT(DISTINCT key) FROM X WHERE a AND b.
    QString sql = QStringLiteral("SELECT COUNT(DISTINCT ") + SqlCatalogue::ArticleKey().plain() +
                  QStringLiteral(") ") + from;
    if (!where.isEmpty())
        sql += QLatin1Char(' ') + where;
    return db.scalar(sql).toLongLong();
}

QStringList DistinctFieldValues(Database &db, const QString &definitionDir, const QString &descriptor,
                                int dossierId)
{
    const SqlCatalogue catalogue = InstalledCatalogue(definitionDir);
    QSqlQuery query =
        db.select(DistinctValuesSql(CatalogueField(catalogue, descriptor, 1), catalogue, dossierId));
    QStringList values;
    while (query.next()) {
        const QString text = query.value(0).toString();
        // Null values read as empty text and are dropped with the empty ones.
        if (!text.isEmpty())
            values.append(text);
    }
    return values;
}

QString QueryFailureText(const QString &title, const QString &message)
{
    // The separators are lone CRs: two after the title, one after the error heading.
    return QStringLiteral("EXECUTION IMPOSSIBLE DE LA REQUETE : \"") + title +
           QStringLiteral("\" \r\r## MESSAGE D'ERREUR ##\r") + message;
}

bool WriteResultFile(const QString &path, const QString &text, QString &error, WritePurpose purpose)
{
    // The guard's refusal keeps its own text; any other standard exception becomes a message that
    // names the path.
    try {
        WriteGuardedFile(path, text.toUtf8(), purpose);
    } catch (const WriteRefused &e) {
        error = QString::fromUtf8(e.what());
        return false;
    } catch (const std::exception &) {
        error = QStringLiteral("Impossible de créer le fichier ") + path;
        return false;
    }
    return true;
}

QueryRun RunQueryDefinition(Database &db, const QString &queryDir, const LanguageTexts &texts,
                            const QString &definition, int dossierId)
{
    // Building throws DbError before any SQL runs when a name is unknown or the definition is
    // refused.
    const SqlCatalogue catalogue = InstalledCatalogue(queryDir);
    QueryRun run;
    run.statement = BuildQueryStatement(Definition::Parse(definition), catalogue, dossierId,
                                        DefinitionWords::ForQueries(texts));
    run.table = RunStatement(db, run.statement);
    // A second query, over the same FROM and WHERE lines as the table.
    run.articles = CountStatementArticles(db, run.statement);
    return run;
}

StatisticRun RunStatisticDefinition(Database &db, const QString &statDir, const LanguageTexts &texts,
                                    const QString &definition, int dossierId, bool withList)
{
    const SqlCatalogue catalogue = InstalledCatalogue(statDir);
    const Definition parsed = Definition::Parse(definition);
    const DefinitionWords words = DefinitionWords::ForStatistics(texts);
    StatisticRun run;
    // Both statements are built, every name checked, before either runs.
    run.statement = BuildStatisticStatement(
        parsed, catalogue, dossierId, words,
        texts.text(QStringLiteral("CommonStat"), QStringLiteral("String3"), QStringLiteral("Nombre")));
    run.listStatement = BuildStatisticListStatement(parsed, catalogue, dossierId, words);
    run.table = RunStatement(db, run.statement);
    // A group without a value (an article without a date, a blank text) is
    // still a group: it is named, in the table as on the chart.
    for (QStringList &row : run.table.rows)
        if (!row.isEmpty() && row.first().trimmed().isEmpty())
            row.first() = EmptyGroupText();
    // The list's rows stand on the same articles as the groups.
    run.articles = CountStatementArticles(db, run.listStatement);
    // Without the list, run.list stays empty, but the article count above is still taken from the
    // list statement.
    if (withList)
        run.list = RunStatement(db, run.listStatement);
    return run;
}
