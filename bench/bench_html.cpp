// The HTML article list of the 10,000-article dossier, with one record
// sheet per article, on a copy of the benchmark database where the pages
// have pictures to write: every author has a 30 x 30 thumbnail, every
// article of the dossier one document picture with a 90 x 90 thumbnail,
// and one picture in ten has its full-size file (copied with its picture
// page). Each run writes the whole set into an emptied working folder.
#include "support/BenchDatabase.h"

#include "app/AppContext.h"
#include "app/Feedback.h"
#include "main/Jpeg.h"
#include "main/Picture.h"
#include "output/HtmlPages.h"
#include "storage/Database.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

struct PagesData
{
    QTemporaryDir dir;
    AppContext context;
};

PagesData &pagesData()
{
    static PagesData data;
    AppContext &context = data.context;
    if (context.database)
        return data;
    const QString root = data.dir.path() + QLatin1Char('/');
    context.paths.dataDir = root;
    context.paths.dbDir = root + QStringLiteral("Data/");
    QDir().mkpath(context.paths.dbDir + QStringLiteral("Images"));
    const QString file = context.paths.dbDir + QStringLiteral("GAZETA.MDB");
    QFile::copy(EnsureBenchDatabase(), file);
    QFile(file).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    context.database = std::make_unique<Database>();
    Database &db = *context.database;
    db.openFile(file);
    context.CurrentDossierId = 1;

    QImage author(30, 30, QImage::Format_RGB888);
    author.fill(QColor(90, 110, 140));
    QImage document(90, 90, QImage::Format_RGB888);
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 90; ++x)
            document.setPixelColor(x, y, QColor((x * 3) % 256, (y * 5) % 256, (x * y) % 256));
    db.exec(QStringLiteral("BEGIN"));
    db.exec(QStringLiteral("UPDATE AUTHOR SET ImgMini1=?"), {PictureToBlob(author)});
    db.exec(
        QStringLiteral("INSERT INTO DOCUMENTIMG (Id, Id_File, Id_Ref, DoType, Title, ImgMini) SELECT Id, 1, "
                       "Id, 0, 'Page ' || Id, ? FROM ARTICLE WHERE Id_File=1"),
        {PictureToBlob(document)});
    db.exec(QStringLiteral("COMMIT"));
    QImage full(800, 600, QImage::Format_RGB888);
    full.fill(QColor(200, 180, 150));
    const QString fullFile = context.paths.dbDir + QStringLiteral("Images/Doc1.jpg");
    WriteJpeg(full, fullFile, 85);
    QSqlQuery ids = db.select(QStringLiteral("SELECT Id FROM DOCUMENTIMG WHERE Id % 10 = 1 AND Id > 1"));
    while (ids.next())
        QFile::copy(fullFile,
                    context.paths.dbDir + QStringLiteral("Images/Doc%1.jpg").arg(ids.value(0).toLongLong()));
    return data;
}

class QuietFeedback : public Feedback
{
public:
    void message(Kind, const QString &) override {}
    bool confirm(const QString &) override { return true; }
    void beginWait(const QString &, const QString &, int, bool) override {}
    void waitStep(const QString &) override {}
    void setWaitTask(const QString &) override {}
    void endWait() override {}
};

void BM_HtmlArticleList(benchmark::State &state)
{
    PagesData &data = pagesData();
    QuietFeedback feedback;
    qint64 files = 0;
    for (auto _ : state) {
        HtmlPages pages(data.context, feedback);
        benchmark::DoNotOptimize(pages.WriteArticleList());
        state.PauseTiming();
        files = QDir(HtmlPages::WorkingFolder(data.context)).entryList(QDir::Files).size();
        state.ResumeTiming();
    }
    state.counters["files"] = double(files);
    state.counters["peak_MB"] = PeakMemoryMb();
}

} // namespace

BENCHMARK(BM_HtmlArticleList)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    if (!ParseBenchArguments(argc, argv))
        return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    pagesData();
    std::fprintf(stderr, "Pictures ready; peak memory so far %.0f MB\n", PeakMemoryMb());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Closed while Qt's connection registry lives: closed at exit instead, it
    // crashed the process before the copy of the database was removed.
    pagesData().context.database.reset();
    return 0;
}
