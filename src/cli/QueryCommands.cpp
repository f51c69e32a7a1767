/*
 * Runs a saved query or statistic, or a definition read from a file, against one dossier from the
 * command line, then prints or writes its result. Both commands keep the same order. parse splits
 * the dossier options from the output options and the title. prepare reads the definition and
 * opens the dossier. checkOutputs lets the write guard refuse every output path, and only then
 * does the definition run. The query prints its text export or writes it with --txt. The statistic
 * always prints its value lines and may also write an HTML page and an 800 x 600 PNG chart.
 */
#include "QueryCommands.h"

#include "storage/InputLimits.h"

#include "DossierOption.h"

#include "app/AppContext.h"
#include "app/LanguageText.h"
#include "queries/QueryResult.h"
#include "queries/QueryTree.h"
#include "queries/StatisticChart.h"
#include "storage/DbError.h"
#include "storage/TextHelpers.h"
#include "storage/WriteGuard.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <cstdio>
#include <exception>

namespace {

// Filled by parse: title and definition exclude each other, txt is taken only for query and png
// only for stat, so the unused one stays empty.
struct QueryOptions
{
    DossierOption dossier;
    QString title;      // a saved definition's title
    QString definition; // or a definition file
    QString txt;
    QString html;
    QString png;
};

// Takes the output options out of the arguments; false when one has no value.
// 0 when the arguments are complete, the usage exit code otherwise.
int parse(const char *command, bool withTxt, const QStringList &args, QueryOptions &options)
{
    QString error;
    // Each later step runs only while ok holds, so the first failure skips the rest; error is
    // filled only by the dossier parser.
    bool ok = ParseDossierOptions(args, options.dossier, error);
    // A copy of the leftover arguments: each TakeOptionValue removes its option and value, so what
    // remains is the title or nothing.
    QStringList rest = options.dossier.rest;
    ok = ok && TakeOptionValue(rest, QStringLiteral("--definition"), options.definition);
    ok = ok && TakeOptionValue(rest, QStringLiteral("--html"), options.html);
    if (withTxt)
        ok = ok && TakeOptionValue(rest, QStringLiteral("--txt"), options.txt);
    else
        ok = ok && TakeOptionValue(rest, QStringLiteral("--png"), options.png);
    // A title is accepted only without --definition and as the one remaining word not starting
    // with "--". For example, rest = ["Ventes"] sets the title, while ["A", "B"] fails, and so
    // does a "--txt" left over for stat, which never takes it. With --definition nothing may
    // remain.
    if (ok && options.definition.isEmpty() && rest.size() == 1 &&
        !rest.first().startsWith(QLatin1String("--")))
        options.title = rest.first();
    else
        ok = ok && !options.definition.isEmpty() && rest.isEmpty();
    if (ok)
        return 0;
    if (!error.isEmpty())
        std::fprintf(stderr, "%s\n", error.toUtf8().constData());
    std::fprintf(stderr,
                 "Utilisation : gazeta-cli %s \"TITRE\" | --definition FICHIER --dossier D [--password P]%s "
                 "[--html FICHIER]\n",
                 command, withTxt ? " [--txt FICHIER]" : " [--png FICHIER]");
    return 2;
}

// Opens the dossier and reads the definition text and its title; 0 when
// done, the exit code otherwise.
int prepare(QueryTreeKind kind, const QueryOptions &options, AppContext &context, int &dossier,
            QString &definition, QString &title)
{
    // The definition file is read before the dossier opens, bounded by
    // InputLimits::DefinitionBytes; its name without the last suffix becomes the title, e.g.
    // "ventes.mois.req" gives "ventes.mois".
    if (!options.definition.isEmpty()) {
        QFile file(options.definition);
        QString refusal;
        if (!OpenInputFile(file, InputLimits::DefinitionBytes, refusal))
            return CommandFailure(refusal);
        definition = DecodeUtf8OrWindows1252(file.readAll());
        title = QFileInfo(options.definition).completeBaseName();
    }
    dossier = StartInDossier(context, options.dossier);
    // No message is printed here for a negative dossier; only exit code 1 is returned.
    if (dossier < 0)
        return 1;
    // A saved definition needs the open database, so the title lookup comes after StartInDossier;
    // a negative key means no definition of this kind has that title.
    if (options.definition.isEmpty()) {
        try {
            const qint64 key = FindQueryByTitle(*context.database, kind, options.title);
            if (key < 0)
                return CommandFailure((kind == QueryTreeKind::Queries
                                           ? QStringLiteral("Requête introuvable : ")
                                           : QStringLiteral("Statistique introuvable : ")) +
                                      options.title);
            definition = ReadQueryDefinition(*context.database, kind, key);
            title = options.title;
        } catch (const DbError &e) {
            return CommandFailure(e.message());
        }
    }
    return 0;
}

// Returns false after the failure is already reported, so callers only need to return exit code 1.
bool writeFile(const QString &path, const QString &text)
{
    QString error;
    if (WriteResultFile(path, text, error, WritePurpose::Output))
        return true;
    CommandFailure(error);
    return false;
}

void printText(const QString &text)
{
    // Windows line ends become single newlines so the printed text carries no carriage returns on
    // standard output.
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    std::fputs(lines.toUtf8().constData(), stdout);
}

// The output files, checked by the write guard before the work; 0 when all
// may be written.
int checkOutputs(const QStringList &paths)
{
    // Empty paths are options not given and are skipped; the first refused path stops the loop.
    try {
        for (const QString &path : paths)
            if (!path.isEmpty())
                WriteGuard::Check(QFileInfo(path).absoluteFilePath(), WritePurpose::Output);
    } catch (const std::exception &e) {
        return CommandFailure(QString::fromUtf8(e.what()));
    }
    return 0;
}

// A definition that does not run: the message the viewers show, on the error output.
int runFailure(const QString &title, const std::exception &e)
{
    // A database error carries its own message; any other exception gives its what() text.
    const auto *db = dynamic_cast<const DbError *>(&e);
    return CommandFailure(QueryFailureText(title, db ? db->message() : QString::fromUtf8(e.what())));
}

} // namespace

int RunQueryCommand(const QStringList &args)
{
    QueryOptions options;
    if (const int code = parse("query", true, args, options))
        return code;
    AppContext context;
    int dossier = -1;
    QString definition, title;
    if (const int code = prepare(QueryTreeKind::Queries, options, context, dossier, definition, title))
        return code;
    // The outputs are checked after the dossier opens but before the definition runs, so a refused
    // file costs no run.
    if (const int code = checkOutputs({options.txt, options.html}))
        return code;
    QueryRun run;
    try {
        run = RunQueryDefinition(*context.database, context.paths.queryDir,
                                 LanguageTexts::ForProgram(context.paths.programDir), definition, dossier);
    } catch (const std::exception &e) {
        return runFailure(title, e);
    }
    const QString text = ResultText(run.table);
    // Without --txt the text goes to standard output; --html is written in addition, not instead.
    if (!options.txt.isEmpty()) {
        if (!writeFile(options.txt, text))
            return 1;
    } else {
        printText(text);
    }
    if (!options.html.isEmpty() && !writeFile(options.html, ResultPageHtml(title, run.table)))
        return 1;
    return 0;
}

int RunStatCommand(const QStringList &args)
{
    QueryOptions options;
    if (const int code = parse("stat", false, args, options))
        return code;
    AppContext context;
    int dossier = -1;
    QString definition, title;
    if (const int code = prepare(QueryTreeKind::Statistics, options, context, dossier, definition, title))
        return code;
    if (const int code = checkOutputs({options.html, options.png}))
        return code;
    StatisticRun run;
    try {
        run = RunStatisticDefinition(*context.database, context.paths.statDir,
                                     LanguageTexts::ForProgram(context.paths.programDir), definition, dossier,
                                     false);
    } catch (const std::exception &e) {
        return runFailure(title, e);
    }
    QString text;
    // Rows with an empty second column are skipped here and in the chart. For example, rows
    // ("A","3") and ("B","") print only "A\t3", while the TOTAL line comes from StatisticTotal
    // over the whole table.
    for (const QStringList &row : run.table.rows) {
        if (!row.value(1).isEmpty())
            text += RemoveLineBreaks(row.value(0)) + QLatin1Char('\t') + row.value(1) + QLatin1Char('\n');
    }
    text += QStringLiteral("TOTAL\t") + QString::number(StatisticTotal(run.table)) + QLatin1Char('\n');
    printText(text);
    if (!options.html.isEmpty() && !writeFile(options.html, StatisticPageHtml(title, run.table)))
        return 1;
    if (!options.png.isEmpty()) {
        QList<QPair<QString, double>> values;
        for (const QStringList &row : run.table.rows) {
            if (!row.value(1).isEmpty())
                values.append({row.value(0), row.value(1).toDouble()});
        }
        const QImage picture =
            RenderStatisticChart(MakeStatisticChart(values, StatisticMarks::Percentage), QSize(800, 600));
        // The image writer reports failure by exception, turned here into the failure exit code.
        try {
            WriteGuardedImage(picture, options.png, "PNG", WritePurpose::Output);
        } catch (const std::exception &e) {
            return CommandFailure(QString::fromUtf8(e.what()));
        }
    }
    return 0;
}
