// The text export of 100,000 articles with their two authors each (all the
// dossiers of the benchmark database), side by side with `sqlite3 -csv`
// running the same query text (the same join, in the engine's dialect) in
// the same run; both figures and their ratio are printed.
#include "support/BenchDatabase.h"

#include "exchange/TextExport.h"
#include "storage/Database.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const QString kEveryArticle = QStringLiteral("WHERE Article.Id>-1");

// Closed by main while Qt's SQL layer still exists (not at exit).
Database &benchDb()
{
    static auto *db = new Database;
    if (!db->isOpen())
        db->openFile(EnsureBenchDatabase());
    return *db;
}

ExportRequest request(bool utf8)
{
    ExportRequest r;
    r.captions = {QStringLiteral("Auteur(s)"), QStringLiteral("Code"),     QStringLiteral("Date"),
                  QStringLiteral("Editeur"),   QStringLiteral("Magazine"), QStringLiteral("Titre")};
    r.separator = QStringLiteral(";");
    r.whereLine = kEveryArticle;
    r.utf8 = utf8;
    return r;
}

// As the window runs it: with the article count for the progress window.
int exportOnce(const QString &path, bool utf8)
{
    return ExportArticles(benchDb(), request(utf8), path, [](int, int) {}).articles;
}

void BM_ExportWindows1252(benchmark::State &state)
{
    QTemporaryDir dir;
    int articles = 0;
    for (auto _ : state)
        articles = exportOnce(dir.filePath(QStringLiteral("out.txt")), false);
    state.SetLabel(BenchArticlesText().toStdString() + " articles, 6 fields, two authors each");
    state.counters["articles"] = articles;
    state.counters["peak_MB"] = PeakMemoryMb();
}

void BM_ExportUtf8(benchmark::State &state)
{
    QTemporaryDir dir;
    int articles = 0;
    for (auto _ : state)
        articles = exportOnce(dir.filePath(QStringLiteral("out.txt")), true);
    state.SetLabel(BenchArticlesText().toStdString() + " articles, 6 fields, two authors each");
    state.counters["articles"] = articles;
}

void compareWithSqlite3()
{
    QTemporaryDir dir;
    const QString ours = dir.filePath(QStringLiteral("export.txt"));
    const QString theirs = dir.filePath(QStringLiteral("sqlite3.csv"));
    // The statement as the engine receives it; the sqlite3 program lacks the
    // program's French collation, which orders nothing here (keys only).
    const QString sql = benchDb()
                            .translate(BuildExportSql(request(false).captions, kEveryArticle))
                            .remove(QStringLiteral(" COLLATE FRENCH"));
    std::vector<double> exportMs, sqliteMs;
    int articles = 0;
    for (int run = 0; run < 7; ++run) {
        QElapsedTimer timer;
        timer.start();
        articles = exportOnce(ours, false);
        exportMs.push_back(timer.nsecsElapsed() / 1e6);

        QProcess process;
        process.setStandardOutputFile(theirs);
        timer.restart();
        process.start(QStringLiteral("sqlite3"), {QStringLiteral("-csv"), BenchDatabasePath(), sql});
        if (!process.waitForFinished(120000) || process.exitCode() != 0) {
            std::printf("\nsqlite3 did not run: %s\n", process.readAllStandardError().constData());
            return;
        }
        sqliteMs.push_back(timer.nsecsElapsed() / 1e6);
    }
    const double e = MedianMs(exportMs);
    const double s = MedianMs(sqliteMs);
    std::printf("\nExport of every article with its authors (median of 7 runs):\n");
    std::printf("  text export (Windows-1252, progress counted): %7.1f ms, %d lines, %lld bytes\n", e,
                articles, static_cast<long long>(QFileInfo(ours).size()));
    std::printf("  sqlite3 -csv, same query:                     %7.1f ms, %lld bytes\n", s,
                static_cast<long long>(QFileInfo(theirs).size()));
    std::printf("  ratio export / sqlite3:                       %7.2f\n", e / s);
}

} // namespace

BENCHMARK(BM_ExportWindows1252)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportUtf8)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (!ParseBenchArguments(argc, argv))
        return 2;
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchDb();
    benchmark::RunSpecifiedBenchmarks();
    compareWithSqlite3();
    benchDb().close();
    benchmark::Shutdown();
    return 0;
}
