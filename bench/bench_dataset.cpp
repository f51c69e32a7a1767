// Navigation over the article table: open and show the first row, move to the
// last, locate by key, 1,000 Next calls, on a 10,000-article dossier and on
// the whole 100,000-article table.
#include "support/BenchDatabase.h"

#include "storage/Database.h"
#include "storage/Dataset.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <memory>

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
    state.SetLabel(state.range(0) == 0 ? "dossier 10,000" : "table 100,000");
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

} // namespace

BENCHMARK(BM_OpenShowFirstRow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveToLast)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocateById)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThousandNext)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchDb();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
