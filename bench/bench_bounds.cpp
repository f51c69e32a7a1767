// The worst inputs found by hard use, each run through the core routine that
// reads it: every one is refused from what it declares, so that its time
// stays in milliseconds and the peak memory of the process (max RSS, from
// getrusage) stays near that of the program at rest. Before the bounds:
// a 40000 x 40000 thumbnail took 61 s and 10.9 GB, a 1 GB one-line CSV over
// 600 s, a 9.97 MB gazeta.ini 36 s and 1.6 GB, a 5,000-page blank PDF hours,
// a query of 21,000 words minutes. Run by hand: bench/bench_bounds.
#include "app/IniFile.h"
#include "exchange/TextImport.h"
#include "main/Jpeg.h"
#include "main/Ocr.h"
#include "main/PdfText.h"
#include "main/Picture.h"
#include "output/ReportForms.h"
#include "search/FullTextQuery.h"
#include "storage/InputLimits.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QtEndian>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

QTemporaryDir &scratch()
{
    static QTemporaryDir dir;
    return dir;
}

void peakMemory(benchmark::State &state)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["max_rss_MB"] = double(usage.ru_maxrss) / 1024.0;
}

QString writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = scratch().filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

template <typename Work> void refused(benchmark::State &state, Work work)
{
    int refusals = 0;
    for (auto _ : state) {
        try {
            work();
        } catch (const std::exception &) {
            ++refusals;
        }
    }
    state.counters["refused"] = refusals == state.iterations() ? 1 : 0;
    peakMemory(state);
}

// text.png, a few bytes, asked for as a 40000 x 40000 thumbnail.
void BM_ThumbnailOfHugeBox(benchmark::State &state)
{
    QImage small(64, 64, QImage::Format_RGB888);
    small.fill(Qt::blue);
    const QString png = scratch().filePath(QStringLiteral("text.png"));
    small.save(png);
    refused(state, [&] { PictureFileThumbnail(png, 40000, 40000); });
}

// A picture declaring 60000 x 60000 points in its header.
void BM_PictureDeclaringHugeSides(benchmark::State &state)
{
    QByteArray jpeg(
        "\xFF\xD8\xFF\xC0\x00\x0B\x08\xEA\x60\xEA\x60\x01\x01\x11\x00\xFF\xDA\x00\x08\x01\x01\x00\x00"
        "\x3F\x00",
        25);
    const QString path = writeFile(QStringLiteral("huge.jpg"), jpeg);
    refused(state, [&] {
        QImage image;
        ReadJpeg(image, path);
    });
}

// A one-line CSV of 64 MB (the bound stops the reading at 1 MB whatever follows).
void BM_ImportOfOneHugeLine(benchmark::State &state)
{
    const QString path = writeFile(QStringLiteral("line.csv"), QByteArray(64 << 20, 'a'));
    refused(state, [&] {
        ImportTextReader reader;
        QString error;
        if (!reader.open(path, error))
            throw std::runtime_error(error.toStdString());
    });
}

// A header of 500,000 columns within the line bound.
void BM_ImportHeaderOfManyColumns(benchmark::State &state)
{
    const QString header = QStringLiteral("a;").repeated(500000);
    refused(state, [&] {
        if (!ImportHeaderRefusal(header, QStringLiteral(";")).isEmpty())
            throw std::runtime_error("refused");
    });
}

// A 10 MB gazeta.ini.
void BM_HugeIniFile(benchmark::State &state)
{
    const QString path =
        writeFile(QStringLiteral("gazeta.ini"), "[Options]\r\n" + QByteArray("K=V\r\n").repeated(2 << 20));
    refused(state, [&] {
        const IniFile ini(path);
        if (!ini.refusal().isEmpty())
            throw std::runtime_error("refused");
    });
}

// A report form of 230,000 paragraphs.
void BM_HugeReportForm(benchmark::State &state)
{
    const QString path = writeFile(QStringLiteral("Fiche.html"), QByteArray("<p>x</p>\n").repeated(230000));
    refused(state, [&] { ReadReportFormText(path); });
}

// A blank PDF of 5,000 pages (refused whole), and one turn of a 2,000-page one.
QByteArray blankPdf(int pages)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    QPainter painter(&writer);
    for (int i = 1; i < pages; ++i)
        writer.newPage();
    painter.end();
    return bytes;
}

void BM_PdfOfManyBlankPages(benchmark::State &state)
{
    const QByteArray pdf = blankPdf(5000);
    const auto noOcr = [](const QImage &, int) { return OcrResult{false, {}, QStringLiteral("-")}; };
    refused(state, [&] {
        if (!ReadPdfText(pdf, noOcr).ok)
            throw std::runtime_error("refused");
    });
}

// A query of 21,000 words.
void BM_QueryOfManyWords(benchmark::State &state)
{
    const QString typed = QStringLiteral("grève ").repeated(21000);
    refused(state, [&] {
        if (!ParseFullTextQuery(typed).isValid())
            throw std::runtime_error("refused");
    });
}

} // namespace

BENCHMARK(BM_ThumbnailOfHugeBox)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PictureDeclaringHugeSides)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportOfOneHugeLine)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportHeaderOfManyColumns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HugeIniFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HugeReportForm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PdfOfManyBlankPages)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_QueryOfManyWords)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
