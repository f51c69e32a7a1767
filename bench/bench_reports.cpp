// The detailed article list of the 10,000-article dossier of the benchmark
// database (two authors per article) written as a PDF file: the statement and
// each article's authors, the form, the page layout and the PDF, with the
// peak memory of the process. The phases are timed apart once before the
// whole run is measured.
#include "support/BenchDatabase.h"

#include "app/AppContext.h"
#include "output/DataModuleReport.h"
#include "output/ReportDocument.h"
#include "storage/Database.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

struct NoPresenter : ReportPresenter
{
    void ShowReport(ReportDocument &) override {}
    void ShowEmptyList(const QString &) override {}
};

AppContext &benchContext()
{
    static QTemporaryDir dataDir;
    static AppContext context;
    if (!context.database) {
        context.paths.dataDir = dataDir.path() + QLatin1Char('/');
        context.paths.reportsDir = QStringLiteral(GAZETA_PROGRAM_DIR "/Reports/");
        context.database = std::make_unique<Database>();
        context.database->openFile(EnsureBenchDatabase());
        context.CurrentDossierId = 1;
    }
    return context;
}

void BM_DetailedListToPdf(benchmark::State &state)
{
    AppContext &context = benchContext();
    NoPresenter presenter;
    TDataModuleReport module(context, presenter);
    QTemporaryDir out;
    const QString pdf = out.path() + QStringLiteral("/liste.pdf");
    int pages = 0;
    for (auto _ : state) {
        std::unique_ptr<ReportDocument> report =
            module.PrepareArticleList(QString(), TDataModuleReport::ArticleList);
        if (!report || report->content().mainRows != 10000) {
            state.SkipWithError("wrong article count");
            return;
        }
        WriteReportPdf(*report, pdf);
        pages = report->pageCount();
    }
    state.SetLabel("dossier 10,000, detailed list");
    state.counters["pages"] = pages;
    state.counters["pdf_MB"] = double(QFileInfo(pdf).size()) / (1024.0 * 1024.0);
    state.counters["peak_MB"] = PeakMemoryMb();
}

// Where the time goes, once: rows and authors with the form, page layout, PDF.
void printPhases()
{
    AppContext &context = benchContext();
    NoPresenter presenter;
    TDataModuleReport module(context, presenter);
    QTemporaryDir out;
    QElapsedTimer timer;
    timer.start();
    std::unique_ptr<ReportDocument> report =
        module.PrepareArticleList(QString(), TDataModuleReport::ArticleList);
    const qint64 prepared = timer.restart();
    const int pages = report->pageCount();
    const qint64 laidOut = timer.restart();
    WriteReportPdf(*report, out.path() + QStringLiteral("/liste.pdf"));
    const qint64 written = timer.restart();
    std::printf("phases: rows, authors and form %lld ms; layout %lld ms (%d pages); PDF %lld ms\n",
                static_cast<long long>(prepared), static_cast<long long>(laidOut), pages,
                static_cast<long long>(written));
}

} // namespace

BENCHMARK(BM_DetailedListToPdf)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char **argv)
{
    if (!ParseBenchArguments(argc, argv))
        return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    EnsureBenchDatabase();
    printPhases();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Closed while Qt's connection registry lives, not at exit (where it crashed).
    benchContext().database.reset();
    return 0;
}
