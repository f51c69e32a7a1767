// The browsing lists on the benchmark database: the article list of the
// 10,000-article dossier and of a dossier holding every article (in a
// copy where every article is moved into one dossier), until the first row
// can be shown; re-sorting it by another column; the author list (one
// author per 20 articles: 5,000 by default) with the first author's articles.
//
// The article list joins magazines, publishers and authors and collapses the
// author rows with DISTINCT. BM_ListKeys runs its key query with the FROM
// clause as written and on ARTICLE alone: SQLite drops the unused joins of
// MAGAZINE and L_AUTHOR only when no other join's ON condition names them
// (the plan printed first shows it keeping both), so the dataset leaves them
// out of its key query itself.
#include "support/BenchDatabase.h"

#include "reference/BrowseLists.h"
#include "storage/Database.h"
#include "storage/Dataset.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

Database &dossierDb()
{
    // Never destroyed: at exit the Qt SQL registry may go before it.
    static Database &db = *new Database;
    if (!db.isOpen())
        db.openFile(EnsureBenchDatabase());
    return db;
}

// A copy of the benchmark database whose one dossier holds every article.
Database &wholeDb()
{
    static QTemporaryDir dir;
    // Never destroyed: at exit the Qt SQL registry may go before it.
    static Database &db = *new Database;
    if (!db.isOpen()) {
        const QString file = dir.path() + QStringLiteral("/GAZETA.MDB");
        QFile::copy(EnsureBenchDatabase(), file);
        QFile(file).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        db.openFile(file);
        db.exec(QStringLiteral("UPDATE ARTICLE SET Id_File=1"));
        db.exec(QStringLiteral("UPDATE L_AUTHOR SET Id_File=1"));
        db.exec(QStringLiteral("ANALYZE"));
    }
    return db;
}

Database &benchDb(const benchmark::State &state)
{
    return state.range(0) == 0 ? dossierDb() : wholeDb();
}

void setLabel(benchmark::State &state, const char *what = nullptr)
{
    std::string label =
        state.range(0) == 0 ? "dossier 10,000" : "dossier " + BenchArticlesText().toStdString();
    if (what)
        label += std::string(", ") + what;
    state.SetLabel(label);
    state.counters["peak_MB"] = PeakMemoryMb();
}

void BM_OpenArticleList(benchmark::State &state)
{
    benchDb(state); // the copy is made before timing
    for (auto _ : state) {
        BrowseListQueries queries(benchDb(state));
        BrowseList list(queries, BrowseListKind::Article, 1);
        list.open();
        benchmark::DoNotOptimize(list.lower().asString(QStringLiteral("Title")));
        if (list.lower().recordCount() != (state.range(0) == 0 ? 10000 : BenchArticles()))
            state.SkipWithError("wrong article count");
    }
    setLabel(state);
}

// Code, date, magazine and publisher are read from indexes; Subject stands for
// the other text columns, which have none.
const char *const kSortColumns[] = {"Code", "Magazine", "PressDate", "Publisher", "Subject"};

void BM_ResortArticleList(benchmark::State &state)
{
    BrowseListQueries queries(benchDb(state));
    BrowseList list(queries, BrowseListKind::Article, 1);
    list.open();
    const QString column = QString::fromLatin1(kSortColumns[state.range(1)]);
    for (auto _ : state) {
        list.sortLower(column);
        benchmark::DoNotOptimize(list.lower().asString(QStringLiteral("Title")));
        state.PauseTiming();
        list.sortLower(QStringLiteral("Title"));
        state.ResumeTiming();
    }
    setLabel(state, kSortColumns[state.range(1)]);
}

void BM_OpenAuthorList(benchmark::State &state)
{
    // The first author by name ("Auteur 1") writes the articles whose key is
    // a multiple of the author count: the first of them is in this dossier.
    const int dossier = 1 + (BenchAuthors() - 1) / 10000;
    for (auto _ : state) {
        BrowseListQueries queries(dossierDb());
        BrowseList list(queries, BrowseListKind::Author, dossier);
        list.open();
        benchmark::DoNotOptimize(list.upper()->asString(QStringLiteral("Name")));
        benchmark::DoNotOptimize(list.lower().asString(QStringLiteral("Title")));
        if (list.upper()->recordCount() != BenchAuthors() || list.lower().isEmpty())
            state.SkipWithError("wrong rows");
    }
    state.SetLabel(QLocale(QLocale::English).toString(BenchAuthors()).toStdString() +
                   " authors, dossier 10,000");
    state.counters["peak_MB"] = PeakMemoryMb();
}

// The key query of the article list with the FROM clause as written (range 1
// = 1) and on ARTICLE alone (range 1 = 0), which is what the dataset runs.
void BM_ListKeys(benchmark::State &state)
{
    const QString from = state.range(1) == 1 ? ArticleListSql().at(2) : QStringLiteral("ARTICLE");
    const QString sql =
        QStringLiteral("SELECT DISTINCT ARTICLE.Id, ARTICLE.Title FROM %1 WHERE Article.Id_File=1 ORDER BY "
                       "ARTICLE.Title")
            .arg(from);
    for (auto _ : state) {
        QSqlQuery q = benchDb(state).select(sql);
        int n = 0;
        while (q.next())
            ++n;
        benchmark::DoNotOptimize(n);
    }
    setLabel(state, state.range(1) == 1 ? "joined" : "ARTICLE alone");
}

void printPlan()
{
    const QString sql =
        QStringLiteral("EXPLAIN QUERY PLAN SELECT DISTINCT ARTICLE.Id, ARTICLE.Title FROM %1 WHERE "
                       "Article.Id_File=1 ORDER BY ARTICLE.Title")
            .arg(ArticleListSql().at(2));
    QSqlQuery q = dossierDb().select(sql);
    std::fprintf(stderr, "Plan of the article list's key query:\n");
    while (q.next())
        std::fprintf(stderr, "  %s\n", qPrintable(q.value(3).toString()));
}

} // namespace

BENCHMARK(BM_OpenArticleList)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResortArticleList)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({0, 2})
    ->Args({0, 3})
    ->Args({0, 4})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({1, 2})
    ->Args({1, 3})
    ->Args({1, 4})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenAuthorList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListKeys)->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1})->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (!ParseBenchArguments(argc, argv))
        return 2;
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    EnsureBenchDatabase();
    printPlan();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
