// Opening a 10,000-article dossier until its first article can be shown, and
// saving an article (post, then the re-query that returns to the same row).
#include "support/BenchDatabase.h"

#include "app/AppContext.h"
#include "main/Dossiers.h"
#include "storage/DataModule1.h"
#include "storage/Database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// A context on a copy of the benchmark database (saving writes to it).
struct BenchContext
{
    QTemporaryDir dir;
    AppContext context;
    BenchContext()
    {
        const QString dbDir = dir.path() + QStringLiteral("/Data/");
        QDir().mkpath(dbDir + QStringLiteral("Access"));
        QFile::copy(EnsureBenchDatabase(), dbDir + QStringLiteral("Access/GAZETA.MDB"));
        context.paths.dataDir = dir.path() + QLatin1Char('/');
        context.paths.dbDir = dbDir;
        context.CurrentDossierId = -1;
        if (!BenchDataSource().isEmpty()) {
            // The server database, filled once; the file stays, as the connection rule asks.
            Database fill;
            OpenBenchDatabase(fill);
            context.dbConfig.Provider = QStringLiteral("ODBC");
            context.dbConfig.OdbcName = BenchDataSource();
        }
        context.dataModule = std::make_unique<TDataModule1>(context);
    }
};

BenchContext &bench()
{
    static BenchContext b;
    return b;
}

void BM_OpenDossierShowFirstArticle(benchmark::State &state)
{
    AppContext &context = bench().context;
    for (auto _ : state) {
        CloseDossierData(context);
        OpenDossierData(context, 1);
        Dataset &article = context.dataModule->Article();
        for (const QString &field : article.fieldNames())
            benchmark::DoNotOptimize(article.value(field));
    }
    state.counters["articles"] = context.dataModule->Article().recordCount();
    state.counters["peak_MB"] = PeakMemoryMb();
}

void BM_SaveArticle(benchmark::State &state)
{
    AppContext &context = bench().context;
    OpenDossierData(context, 1);
    Dataset &article = context.dataModule->Article();
    article.moveTo(article.recordCount() / 2);
    int n = 0;
    for (auto _ : state) {
        article.setValue(QStringLiteral("Comment"), QStringLiteral("Relu %1").arg(++n));
        article.post(); // the data module re-queries and returns to the row
        benchmark::DoNotOptimize(article.currentKey());
    }
    state.counters["peak_MB"] = PeakMemoryMb();
}

} // namespace

BENCHMARK(BM_OpenDossierShowFirstArticle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveArticle)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (!ParseBenchArguments(argc, argv))
        return 2;
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Closed here: at exit the SQL layer's registry is gone before statics are.
    bench().context.dataModule.reset();
    bench().context.database.reset();
    return 0;
}
