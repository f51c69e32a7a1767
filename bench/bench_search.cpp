// The searches on the benchmark database, over the 10,000-article dossier:
//
// - the fast search: the shared SearchQuery dataset with a LIKE '%x%'
//   condition on the title, opened until its first row can be shown;
// - the keyword scan (reading, upper-casing and matching every keyword text,
//   then the first page of result rows, as the result window needs them)
//   side by side with `grep -ic` over the same keyword texts written to a
//   file in the same run; both figures and their ratio are printed.
#include "support/BenchDatabase.h"

#include "app/AppContext.h"
#include "search/KeywordResultModel.h"
#include "search/KeywordSearch.h"
#include "storage/DataModule1.h"
#include "storage/Database.h"
#include "storage/Dataset.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Titles are "Article " and six digits: "42" is in about one in twenty.
const QString kTitleWhere = QStringLiteral("WHERE ARTICLE.Id_File=1 AND (Article.Title LIKE '%42%')");
// Two subjects out of the forty of the generator (one with an accent).
const QString kKeywordLine = QStringLiteral("coupe du monde; Dopage; ÉLECTIONS");

// A context whose data module works on the benchmark database.
AppContext &benchContext()
{
    static AppContext context;
    if (!context.dataModule) {
        const QFileInfo file(EnsureBenchDatabase());
        context.paths.dbDir = file.absolutePath() + QLatin1Char('/');
        context.dbConfig.OledbFileName = file.fileName();
        context.CurrentDossierId = 1;
        if (!BenchDataSource().isEmpty()) {
            // The server database, filled from the file once.
            Database fill;
            OpenBenchDatabase(fill);
            context.dbConfig.Provider = QStringLiteral("ODBC");
            context.dbConfig.OdbcName = BenchDataSource();
        }
        context.dataModule = std::make_unique<TDataModule1>(context);
    }
    return context;
}

Database &benchDb()
{
    return *benchContext().database;
}

void BM_FastSearchTitleLike(benchmark::State &state)
{
    Dataset &search = benchContext().dataModule->SearchQuery();
    int rows = 0;
    for (auto _ : state) {
        search.close();
        search.setWhere(kTitleWhere);
        search.open();
        benchmark::DoNotOptimize(search.asString(QStringLiteral("Title")));
        rows = search.recordCount();
    }
    search.close();
    state.SetLabel("dossier 10,000, Title LIKE '%42%'");
    state.counters["rows"] = rows;
    state.counters["peak_MB"] = PeakMemoryMb();
}

// What the result window needs before it can show its first rows: the
// keys found and the first page of rows.
qsizetype scanUntilShown(const QString &line)
{
    const QList<qint64> ids = ScanKeywordIds(benchDb(), 1, line);
    benchmark::DoNotOptimize(LoadKeywordRows(benchDb(), 1, ids.mid(0, KeywordResultModel::PageSize)));
    return ids.size();
}

void BM_KeywordScan(benchmark::State &state)
{
    qsizetype found = 0;
    for (auto _ : state)
        found = scanUntilShown(kKeywordLine);
    state.SetLabel("dossier 10,000: scan and first page of rows");
    state.counters["rows"] = double(found);
    state.counters["peak_MB"] = PeakMemoryMb();
}

// Every row of the result read at once, as gazeta-cli keywords does.
void BM_KeywordScanAllRows(benchmark::State &state)
{
    qsizetype found = 0;
    for (auto _ : state)
        found = ScanKeywords(benchDb(), 1, kKeywordLine).size();
    state.SetLabel("dossier 10,000: scan and every row found");
    state.counters["rows"] = double(found);
}

// The matching alone, on texts already read.
void BM_KeywordMatchOnly(benchmark::State &state)
{
    QStringList texts;
    QSqlQuery q = benchDb().select(QStringLiteral("SELECT Keyword FROM ARTICLE WHERE Id_File=1"));
    while (q.next())
        texts.append(q.value(0).toString());
    int found = 0;
    for (auto _ : state) {
        KeywordMatcher matcher(SplitKeywords(kKeywordLine));
        found = 0;
        for (const QString &text : texts)
            found += matcher.find(text) >= 0;
    }
    state.SetLabel("10,000 keyword texts in memory");
    state.counters["rows"] = found;
}

// The scan against grep -ic on the same texts, alternating runs.
void compareWithGrep(const QString &line)
{
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/keywords.txt");
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly))
            return;
        QSqlQuery q = benchDb().select(QStringLiteral("SELECT Keyword FROM ARTICLE WHERE Id_File=1"));
        while (q.next())
            out.write(q.value(0).toString().replace(u'\n', u' ').toUtf8() + '\n');
    }
    QStringList grepArgs = {QStringLiteral("-ic"), QStringLiteral("-F")};
    for (const QString &keyword : SplitKeywords(line))
        grepArgs << QStringLiteral("-e") << keyword;
    grepArgs << file;

    std::vector<double> scan, grep;
    qsizetype scanFound = 0;
    QString grepFound;
    for (int run = 0; run < 15; ++run) {
        QElapsedTimer timer;
        timer.start();
        scanFound = scanUntilShown(line);
        scan.push_back(timer.nsecsElapsed() / 1e6);

        QProcess process;
        process.setProcessEnvironment([] {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
            return env;
        }());
        timer.restart();
        process.start(QStringLiteral("grep"), grepArgs);
        process.waitForFinished();
        grep.push_back(timer.nsecsElapsed() / 1e6);
        grepFound = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }
    const double s = MedianMs(scan);
    const double g = MedianMs(grep);
    std::printf("\nKeyword scan of the 10,000-article dossier, \"%s\" (median of 15 runs):\n",
                line.toUtf8().constData());
    std::printf("  keyword scan until the first rows show: %7.1f ms, %lld articles\n", s,
                static_cast<long long>(scanFound));
    std::printf("  grep -ic over the same texts:           %7.1f ms, %s lines\n", g, qPrintable(grepFound));
    std::printf("  ratio scan / grep:                      %7.2f\n", s / g);
}

} // namespace

BENCHMARK(BM_FastSearchTitleLike)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeywordScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeywordScanAllRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeywordMatchOnly)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (!ParseBenchArguments(argc, argv))
        return 2;
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    EnsureBenchDatabase();
    {
        // A database made before the keyword texts (or their index) existed is made again.
        Database db;
        db.openFile(BenchDatabasePath());
        const bool current = db.scalar(QStringLiteral("SELECT Keyword FROM ARTICLE WHERE Id=1"))
                                 .toString()
                                 .contains(QStringLiteral("; ")) &&
                             db.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE "
                                                      "name='IX_ARTICLE_FILE_KEYWORD'"))
                                     .toInt() == 1;
        db.close();
        if (!current)
            EnsureBenchDatabase(true);
    }
    benchmark::RunSpecifiedBenchmarks();
    compareWithGrep(QStringLiteral("dopage"));
    compareWithGrep(kKeywordLine);
    benchmark::Shutdown();
    return 0;
}
