// Navigation over the article table: open and show the first row, move to the
// last, locate by key, 1,000 Next calls, on a 10,000-article dossier and on
// the whole table (100,000 articles, or the size given by --articles).
#include "support/BenchDatabase.h"

#include "storage/Database.h"
#include "storage/Dataset.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

Database &benchDb()
{
    // Never destroyed: at exit the SQL layer's registry is gone before statics are.
    static Database *db = new Database;
    if (!db->isOpen())
        OpenBenchDatabase(*db);
    return *db;
}

// The article dataset as the main window opens it: one dossier, or every article.
std::unique_ptr<Dataset> openArticles(const benchmark::State &state)
{
    auto article = std::make_unique<Dataset>(benchDb(), QStringLiteral("Article"));
    article->setSql(QStringList{QStringLiteral("SELECT * FROM ARTICLE"),
                                state.range(0) == 0 ? QStringLiteral("WHERE Id_File=1")
                                                    : QStringLiteral("WHERE Id_File>=-1"),
                                QStringLiteral("ORDER BY TITLE")});
    article->open();
    return article;
}

void setLabel(benchmark::State &state)
{
    state.SetLabel(state.range(0) == 0 ? "dossier 10,000" : "table " + BenchArticlesText().toStdString());
    state.counters["peak_MB"] = PeakMemoryMb();
}

void BM_OpenShowFirstRow(benchmark::State &state)
{
    for (auto _ : state) {
        const std::unique_ptr<Dataset> article = openArticles(state);
        benchmark::DoNotOptimize(article->asString(QStringLiteral("Title")));
    }
    setLabel(state);
}

// The ways not taken, for comparison: the whole table sorted through the
// French collation (every key, as before the stored sort keys), and only its
// first 64 keys by a bounded query (the engine still compares every row).
void BM_CollationOrderAllKeys(benchmark::State &state)
{
    for (auto _ : state) {
        Dataset article(benchDb(), QStringLiteral("Article"));
        article.setSql(QStringList{QStringLiteral("SELECT * FROM ARTICLE"),
                                   QStringLiteral("WHERE Id_File>=-1"),
                                   QStringLiteral("ORDER BY TITLE COLLATE FRENCH")});
        article.open();
        benchmark::DoNotOptimize(article.asString(QStringLiteral("Title")));
    }
    state.SetLabel("table " + BenchArticlesText().toStdString());
}

void BM_CollationOrderFirst64Keys(benchmark::State &state)
{
    for (auto _ : state) {
        int rows = 0;
        benchDb().forEachKeyAndUtf8Text(
            QStringLiteral("SELECT Id, NULL FROM ARTICLE WHERE Id_File>=-1 ORDER BY Title LIMIT 64"),
            [&rows](qint64, QByteArrayView) { ++rows; });
        benchmark::DoNotOptimize(rows);
    }
    state.SetLabel("table " + BenchArticlesText().toStdString());
}

void BM_MoveToLast(benchmark::State &state)
{
    for (auto _ : state) {
        const std::unique_ptr<Dataset> article = openArticles(state);
        article->last();
        benchmark::DoNotOptimize(article->asString(QStringLiteral("Title")));
    }
    setLabel(state);
}

void BM_LocateById(benchmark::State &state)
{
    const std::unique_ptr<Dataset> opened = openArticles(state);
    Dataset &article = *opened;
    qint64 key = 7777;
    for (auto _ : state) {
        article.first();
        if (!article.locateKey(key))
            state.SkipWithError("key not found");
        benchmark::DoNotOptimize(article.asString(QStringLiteral("Title")));
        key = key % 9000 + 1;
    }
    setLabel(state);
}

void BM_ThousandNext(benchmark::State &state)
{
    const std::unique_ptr<Dataset> opened = openArticles(state);
    Dataset &article = *opened;
    int start = 0;
    for (auto _ : state) {
        // A new stretch each time, so the rows come from the engine, not the cache.
        start = (start + 1500) % (article.recordCount() - 1000);
        article.moveTo(start);
        for (int i = 0; i < 1000; ++i) {
            article.next();
            benchmark::DoNotOptimize(article.value(4));
        }
    }
    setLabel(state);
}

// The whole table opened sorted by title until its first row shows, beside
// the sqlite3 program returning the first 64 keys of the same order from the
// same index (the stored French keys) and of the NOCASE order from the
// title index; elapsed and processor time, median of 9 runs.
void compareWithSqlite3()
{
    const QStringList statements = {
        QStringLiteral("SELECT Id FROM ARTICLE WHERE Id_File>=-1 ORDER BY TitleSortKey LIMIT 64;"),
        QStringLiteral("SELECT Id FROM ARTICLE ORDER BY Title LIMIT 64;")};
    std::vector<double> ours, oursCpu;
    std::vector<std::vector<double>> theirs(statements.size()), theirsCpu(statements.size());
    for (int run = 0; run < 9; ++run) {
        QElapsedTimer timer;
        double cpu = CpuMs(RUSAGE_SELF);
        timer.start();
        {
            Dataset article(benchDb(), QStringLiteral("Article"));
            article.setSql(QStringList{QStringLiteral("SELECT * FROM ARTICLE"),
                                       QStringLiteral("WHERE Id_File>=-1"),
                                       QStringLiteral("ORDER BY TITLE")});
            article.open();
            benchmark::DoNotOptimize(article.asString(QStringLiteral("Title")));
            ours.push_back(timer.nsecsElapsed() / 1e6);
            oursCpu.push_back(CpuMs(RUSAGE_SELF) - cpu);
        }
        for (int i = 0; i < statements.size(); ++i) {
            QProcess process;
            cpu = CpuMs(RUSAGE_CHILDREN);
            timer.restart();
            process.start(QStringLiteral("sqlite3"),
                          {QStringLiteral("-readonly"), BenchDatabasePath(), statements[i]});
            process.waitForFinished();
            theirs[size_t(i)].push_back(timer.nsecsElapsed() / 1e6);
            theirsCpu[size_t(i)].push_back(CpuMs(RUSAGE_CHILDREN) - cpu);
            if (process.readAllStandardOutput().count('\n') != 64)
                std::fprintf(stderr, "sqlite3 did not return 64 rows: %s\n",
                             process.readAllStandardError().constData());
        }
    }
    std::printf("\nWhole table (%s articles) sorted by title, first row (median of 9 runs):\n",
                qPrintable(BenchArticlesText()));
    std::printf("  dataset open, first row shown:       %7.1f ms elapsed, %7.1f ms CPU\n", MedianMs(ours),
                MedianMs(oursCpu));
    for (int i = 0; i < statements.size(); ++i)
        std::printf("  sqlite3 %-60s %7.1f ms elapsed, %7.1f ms CPU (ratio %.2f)\n",
                    statements[i].toUtf8().constData(), MedianMs(theirs[size_t(i)]),
                    MedianMs(theirsCpu[size_t(i)]), MedianMs(ours) / MedianMs(theirs[size_t(i)]));
    std::fflush(stdout);
}

} // namespace

BENCHMARK(BM_OpenShowFirstRow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollationOrderAllKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollationOrderFirst64Keys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveToLast)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocateById)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThousandNext)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (!ParseBenchArguments(argc, argv))
        return 2;
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchDb();
    benchmark::RunSpecifiedBenchmarks();
    compareWithSqlite3();
    benchmark::Shutdown();
    return 0;
}
