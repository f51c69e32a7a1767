// Statistics on the benchmark database: articles per magazine, with the
// installed statistic definition files (their FROM chain pruned to the
// magazine join), over the 10,000-article dossier and over the whole table
// (the same definition without the dossier line). Each is run until every
// result row is read as display text, and side by side with the `sqlite3`
// program running the same GROUP BY statement on the same file in the same
// run; both figures and their ratio are printed.
#include "support/BenchDatabase.h"

#include "app/LanguageText.h"
#include "queries/QueryResult.h"
#include "storage/Database.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const QString kPerMagazine = QStringLiteral("[STATFIELD]\r\nMagazine[MAGAZINE.Title-STR]{ARTICLE.Id}\r\n"
                                            "[FIELDS]\r\n[FILTERS]\r\n");

Database &benchDb()
{
    // Never destroyed: at exit the Qt SQL registry may go before it.
    static Database &db = *new Database;
    if (!db.isOpen())
        db.openFile(EnsureBenchDatabase());
    return db;
}

QueryStatement perMagazine(bool wholeTable)
{
    const SqlCatalogue catalogue = InstalledCatalogue(QStringLiteral(GAZETA_PROGRAM_DIR "/Stat/"));
    QueryStatement st =
        BuildStatisticStatement(Definition::Parse(kPerMagazine), catalogue, 1,
                                DefinitionWords::ForStatistics(LanguageTexts()), QStringLiteral("Nombre"));
    // The whole table: the same statement without the dossier restriction,
    // which the program writes into every statement it builds.
    if (wholeTable)
        for (QString &line : st.lines)
            line.replace(QStringLiteral(" AND ") + SqlCatalogue::DossierRestriction(1), QString());
    return st;
}

void BM_ArticlesPerMagazine(benchmark::State &state)
{
    const bool whole = state.range(0) != 0;
    const QueryStatement st = perMagazine(whole);
    qsizetype rows = 0;
    qint64 total = 0;
    for (auto _ : state) {
        const ResultTable table = RunStatement(benchDb(), st);
        rows = table.rows.size();
        total = StatisticTotal(table);
    }
    state.SetLabel(whole ? "whole table (" + BenchArticlesText().toStdString() + ")" : "dossier 10,000");
    state.counters["rows"] = double(rows);
    state.counters["total"] = double(total);
}

void compareWithSqlite3(bool wholeTable)
{
    const QueryStatement st = perMagazine(wholeTable);
    // The statement as the engine receives it; the sqlite3 program lacks the
    // French collation, so its ORDER BY sorts with the column's own.
    QString sql = benchDb().translate(st.sql());
    const QString forSqlite3 = QString(sql).remove(QStringLiteral(" COLLATE FRENCH")) + QLatin1Char(';');
    std::vector<double> ours, theirs;
    qsizetype ourRows = 0, theirRows = 0;
    for (int run = 0; run < 9; ++run) {
        QElapsedTimer timer;
        timer.start();
        ourRows = RunStatement(benchDb(), st).rows.size();
        ours.push_back(timer.nsecsElapsed() / 1e6);

        QProcess process;
        timer.restart();
        process.start(QStringLiteral("sqlite3"),
                      {QStringLiteral("-readonly"), BenchDatabasePath(), forSqlite3});
        process.waitForFinished();
        theirs.push_back(timer.nsecsElapsed() / 1e6);
        theirRows = process.readAllStandardOutput().count('\n');
    }
    const double o = MedianMs(ours);
    const double t = MedianMs(theirs);
    std::printf("\nArticles per magazine, %s (median of 9 runs):\n%s\n",
                wholeTable ? "whole table" : "10,000-article dossier", forSqlite3.toUtf8().constData());
    std::printf("  statistic, every row read:          %7.1f ms, %lld rows\n", o,
                static_cast<long long>(ourRows));
    std::printf("  sqlite3 program, same statement:     %7.1f ms, %lld rows\n", t,
                static_cast<long long>(theirRows));
    std::printf("  ratio statistic / sqlite3:           %7.2f\n", o / t);
}

} // namespace

BENCHMARK(BM_ArticlesPerMagazine)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (!ParseBenchArguments(argc, argv))
        return 2;
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    EnsureBenchDatabase();
    benchmark::RunSpecifiedBenchmarks();
    compareWithSqlite3(false);
    compareWithSqlite3(true);
    benchmark::Shutdown();
    return 0;
}
