// Storing a picture and resampling it, on a 6000 x 4000 photograph-like
// bitmap: the whole store (bitmap read, resampling to 5000 x 3333, JPEG at
// quality 100, 90 x 90 thumbnail, row update) and the resampling alone,
// measured beside ImageMagick's "convert -resize" to the same size in the
// same run. ImageMagick reads its own pixel cache (.mpc, memory-mapped, no
// decoding) and writes to null:, so that its figure is close to the resize
// alone; the run of "convert in.mpc null:" gives its start-up and read cost.
#include "support/BenchDatabase.h"

#include "app/AppContext.h"
#include "main/Documents.h"
#include "main/Picture.h"
#include "storage/DataModule1.h"
#include "storage/Database.h"
#include "storage/Dataset.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr int kTargetWidth = 5000;
constexpr int kTargetHeight = 3333; // FitPicture of 6000 x 4000 into 5000 x 5000

QString benchFolder()
{
    return QFileInfo(BenchDatabasePath()).absolutePath() + QLatin1Char('/');
}

// ImageMagick's own program, as Debian installs it; any other "convert" on
// the PATH only when it is not there.
QString convertProgram()
{
    const QString installed =
        QStandardPaths::findExecutable(QStringLiteral("convert"), {QStringLiteral("/usr/bin")});
    return installed.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("convert")) : installed;
}

QString sourceBitmapPath()
{
    return benchFolder() + QStringLiteral("picture6000x4000.bmp");
}

QString sourceCachePath()
{
    return benchFolder() + QStringLiteral("picture6000x4000.mpc");
}

// Smooth shading, texture and a few flat areas, as in a scanned page or a photograph.
QImage makePicture()
{
    QImage picture(kWidth, kHeight, QImage::Format_RGB888);
    QRandomGenerator random(2024);
    for (int y = 0; y < kHeight; ++y) {
        uchar *line = picture.scanLine(y);
        for (int x = 0; x < kWidth; ++x, line += 3) {
            const bool flat = (x / 600 + y / 500) % 4 == 0;
            if (flat) {
                line[0] = 240;
                line[1] = 236;
                line[2] = 228;
                continue;
            }
            const double shade = 0.5 + 0.5 * std::sin(x * 0.003) * std::cos(y * 0.004);
            const int noise = int(random.bounded(24)) - 12;
            line[0] = uchar(std::clamp(int(shade * 200) + noise, 0, 255));
            line[1] = uchar(std::clamp(int((x * 255) / kWidth) + noise, 0, 255));
            line[2] = uchar(std::clamp(int((y * 255) / kHeight) + noise, 0, 255));
        }
    }
    return picture;
}

void ensureSources()
{
    QDir().mkpath(benchFolder());
    if (!QFileInfo::exists(sourceBitmapPath()) && !makePicture().save(sourceBitmapPath(), "BMP"))
        qFatal("cannot write %s", qPrintable(sourceBitmapPath()));
    if (!QFileInfo::exists(sourceCachePath())) {
        if (!convertProgram().isEmpty())
            QProcess::execute(convertProgram(), {sourceBitmapPath(), sourceCachePath()});
    }
}

const QImage &sourcePicture()
{
    static const QImage picture = To24Bit(QImage(sourceBitmapPath()));
    return picture;
}

void BM_Resample(benchmark::State &state)
{
    const QImage &source = sourcePicture();
    for (auto _ : state) {
        QImage resampled = Resampled(source, kTargetWidth, kTargetHeight);
        benchmark::DoNotOptimize(resampled.constBits());
    }
    state.SetLabel("6000x4000 -> 5000x3333");
    state.counters["peak_MB"] = PeakMemoryMb();
}

// The least favourable width: 5999 and 5000 share no factor, so every
// column has its own fraction and each row computes 5000 sets of weights.
void BM_ResampleCoprimeWidth(benchmark::State &state)
{
    const QImage source = sourcePicture().copy(0, 0, 5999, kHeight);
    for (auto _ : state) {
        QImage resampled = Resampled(source, kTargetWidth, kTargetHeight);
        benchmark::DoNotOptimize(resampled.constBits());
    }
    state.SetLabel("5999x4000 -> 5000x3333");
}

// ImageMagick, timed from outside (the process runs while this thread waits).
void runConvert(benchmark::State &state, const QStringList &operation)
{
    if (convertProgram().isEmpty() || !QFileInfo::exists(sourceCachePath())) {
        state.SkipWithError("ImageMagick's convert is not installed");
        return;
    }
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QProcess convert;
        convert.start(convertProgram(),
                      QStringList{sourceCachePath()} + operation + QStringList{QStringLiteral("null:")});
        if (!convert.waitForFinished(300000) || convert.exitCode() != 0) {
            state.SkipWithError("convert failed");
            return;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}

void BM_ImageMagickResize(benchmark::State &state)
{
    runConvert(state,
               {QStringLiteral("-resize"), QStringLiteral("%1x%2!").arg(kTargetWidth).arg(kTargetHeight)});
    state.SetLabel("convert in.mpc -resize 5000x3333! null:");
}

void BM_ImageMagickReadOnly(benchmark::State &state)
{
    runConvert(state, {});
    state.SetLabel("convert in.mpc null: (start-up and read)");
}

// The whole store of a document picture, on a scratch copy of the template database.
void BM_StorePicture(benchmark::State &state)
{
    QTemporaryDir dir;
    AppContext context;
    context.paths.dbDir = dir.path() + QLatin1Char('/');
    context.dbConfig.OledbFileName = QStringLiteral("Access/GAZETA.MDB");
    QDir().mkpath(context.paths.dbDir + QStringLiteral("Access"));
    QDir().mkpath(context.paths.dbDir + QStringLiteral("Images"));
    const QString db = context.paths.dbDir + QStringLiteral("Access/GAZETA.MDB");
    if (!QFile::copy(QStringLiteral(GAZETA_PROGRAM_DIR "/Ressources/DB/Data/Access/GAZETA.MDB"), db)) {
        state.SkipWithError("template database missing");
        return;
    }
    QFile(db).setPermissions(QFile(db).permissions() | QFileDevice::WriteOwner);
    context.CurrentDossierId = 1;
    TDataModule1 module(context);
    Dataset &images = module.MainDocumentImg();
    images.setWhere(QStringLiteral("WHERE DocumentImg.DoType=0 and DocumentImg.Id_Ref=1"));
    images.open();
    images.append();
    images.setValue(QStringLiteral("Id_Ref"), 1);
    images.setValue(QStringLiteral("DoType"), 0);
    images.post();
    const QString target = DocumentImagePath(context, images.currentKey());
    for (auto _ : state) {
        StorePicture(images, QStringLiteral("IMGMINI"), target, sourceBitmapPath(), 90, 90, context.settings);
    }
    state.SetLabel("BMP 6000x4000 -> JPEG 5000x3333 q100 + 90x90 thumbnail");
    state.counters["jpeg_MB"] = double(QFileInfo(target).size()) / 1e6;
    state.counters["peak_MB"] = PeakMemoryMb();
}

} // namespace

BENCHMARK(BM_Resample)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ResampleCoprimeWidth)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImageMagickResize)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(BM_ImageMagickReadOnly)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(BM_StorePicture)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    if (!ParseBenchArguments(argc, argv))
        return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    ensureSources();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
