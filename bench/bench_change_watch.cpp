// The main window's poll of the server's change log (ChangeWatch), on the
// benchmark database of 100,000 articles, every two seconds in the program:
//
// - nothing changed since the last poll (what almost every poll finds);
// - one article changed by another connection since the last poll.
//
// Runs on the PostgreSQL data source GAZETA_BENCH_ODBC names; without one,
// on a throwaway local server of its own (tests/postgresql/server), filled
// from the benchmark file by CopyDatabase (its time is printed). The change
// log then holds the rows of that copy too, as a busy day would.
#include "support/BenchDatabase.h"

#include "main/ChangeWatch.h"
#include "storage/Database.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

// The throwaway server, stopped (and its folder removed) at the end.
class ThrowawayServer
{
public:
    bool start()
    {
        const QString dir = QStringLiteral("/tmp/gazeta-bench-cw-%1").arg(QCoreApplication::applicationPid());
        const QString script = QStringLiteral(GAZETA_SOURCE_DIR "/tests/postgresql/server");
        QProcess server;
        server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server.start(script, {QStringLiteral("start"), dir,
                              QStringLiteral(GAZETA_SOURCE_DIR "/resources/schema_postgresql.sql")});
        if (!server.waitForFinished(180000) || server.exitCode() != 0)
            return false;
        m_dir = dir;
        QProcess psql;
        psql.start(QStringLiteral("psql"),
                   {QStringLiteral("-h"), dir, QStringLiteral("-U"), QStringLiteral("gazeta"),
                    QStringLiteral("-d"), QStringLiteral("postgres"), QStringLiteral("-q"),
                    QStringLiteral("-c"),
                    QStringLiteral("CREATE DATABASE gazeta_bench TEMPLATE gazeta_template")});
        if (!psql.waitForFinished(60000) || psql.exitCode() != 0)
            return false;
        qputenv("GAZETA_BENCH_ODBC",
                QStringLiteral("DRIVER={PostgreSQL Unicode};Servername=%1;Port=5432;Database=gazeta_bench;"
                               "Username=gazeta")
                    .arg(dir)
                    .toUtf8());
        return true;
    }
    ~ThrowawayServer()
    {
        if (!m_dir.isEmpty())
            QProcess::execute(QStringLiteral(GAZETA_SOURCE_DIR "/tests/postgresql/server"),
                              {QStringLiteral("stop"), m_dir});
    }

private:
    QString m_dir;
};

struct Bench
{
    Database watched; // the program's connection
    Database other;   // another program's
    std::unique_ptr<ChangeWatch> watch;
    qint64 article = -1;

    Bench()
    {
        OpenBenchDatabase(watched);
        other.openDataSource(BenchDataSource());
        watch = std::make_unique<ChangeWatch>(watched);
        if (!watch->isActive())
            std::fprintf(stderr,
                         "The data source keeps no change log: is it a server of schema 1.36 or later?\n");
        article = watched.scalar(QStringLiteral("SELECT MIN(Id) FROM ARTICLE WHERE Id_File=1")).toLongLong();
        watch->skipToNow();
    }
};

std::unique_ptr<Bench> g_bench;

void BM_PollNothingChanged(benchmark::State &state)
{
    Bench &b = *g_bench;
    b.watch->skipToNow();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.watch->poll(1, b.article).any());
    state.counters["articles"] =
        double(b.watched.scalar(QStringLiteral("SELECT COUNT(*) FROM ARTICLE")).toLongLong());
    state.counters["log_rows"] =
        double(b.watched.scalar(QStringLiteral("SELECT COUNT(*) FROM CHANGE_LOG")).toLongLong());
}

void BM_PollAfterAnotherProgramsSave(benchmark::State &state)
{
    Bench &b = *g_bench;
    b.watch->skipToNow();
    int n = 0;
    bool seen = true;
    for (auto _ : state) {
        state.PauseTiming();
        b.other.exec(QStringLiteral("UPDATE ARTICLE SET Comment=? WHERE Id=?"),
                     {QStringLiteral("Relu %1").arg(++n), b.article});
        state.ResumeTiming();
        seen = seen && b.watch->poll(1, b.article).article;
    }
    if (!seen)
        state.SkipWithError("a change of the article shown was not reported");
}

} // namespace

BENCHMARK(BM_PollNothingChanged)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PollAfterAnotherProgramsSave)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    if (!ParseBenchArguments(argc, argv))
        return 2;
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    auto server = std::make_unique<ThrowawayServer>();
    if (BenchDataSource().isEmpty() && !server->start()) {
        std::fprintf(stderr,
                     "The throwaway PostgreSQL server could not be started (tests/postgresql/server).\n");
        return 1;
    }
    g_bench = std::make_unique<Bench>();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Closed here: at exit the SQL layer's registry is gone before statics are.
    g_bench.reset();
    server.reset();
    return 0;
}
