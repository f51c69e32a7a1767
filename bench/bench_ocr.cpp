// Text recognition of scanned pages. One A4 page at 300 dpi, drawn at run
// time with French text in DejaVu Sans and stored as the program stores a
// picture (JPEG), read by the program's recogniser beside the `tesseract`
// command on the same file with the same languages: whether both give the
// same text, and their times (the command's includes loading its language
// data, as the first page of a worker does; the next pages of a worker reuse
// it). Then a batch of 40 such pages read by the pool of workers of the
// extraction queue.
//
//   cmake --build build --target bench_ocr && build/bench/bench_ocr [--pages N]
#include "main/Jpeg.h"
#include "main/Ocr.h"
#include "main/TextExtraction.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

namespace {

const char *const kParagraphs[] = {
    "Le conseil municipal s'est réuni jeudi soir à l'hôtel de ville pour examiner le budget de l'année "
    "prochaine. Les élus ont débattu de la rénovation de l'école élémentaire, des œuvres de la bibliothèque "
    "et de l'éclairage des rues du quartier de la gare.",
    "Selon le maire, « les dépenses d'entretien resteront stables » malgré la hausse du coût de l'énergie. "
    "L'opposition a réclamé une étude indépendante sur la fréquentation de la piscine et sur les tarifs des "
    "cantines scolaires.",
    "Les associations sportives ont présenté leurs projets : un nouveau gymnase, l'aménagement d'une piste "
    "cyclable le long du canal et la création d'un club de théâtre pour les collégiens. Leurs présidents "
    "espèrent une réponse avant l'été.",
    "Enfin, le préfet a rappelé que les travaux de la déviation commenceront en février ; la circulation "
    "sera détournée par la route départementale pendant huit mois, et les riverains seront prévenus par "
    "courrier.",
};

// One A4 page at 300 dpi, black text on white, 11-point DejaVu Sans.
QImage drawPage(int variant)
{
    QImage page(2480, 3508, QImage::Format_RGB888);
    page.fill(Qt::white);
    QPainter painter(&page);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(46);
    painter.setFont(font);
    painter.setPen(Qt::black);
    QString text;
    for (int i = 0; i < 12; ++i)
        text += QString::fromUtf8(kParagraphs[(i + variant) % 4]) + QStringLiteral("\n\n");
    painter.drawText(QRect(236, 236, 2480 - 472, 3508 - 472), Qt::TextWordWrap, text);
    return page;
}

QString tesseractProgram()
{
    return QStandardPaths::findExecutable(QStringLiteral("tesseract"));
}

// The command's text and its wall time; an empty program gives nothing.
bool runCommand(const QString &image, const QString &outBase, QString &text, double &ms)
{
    const QString program = tesseractProgram();
    if (program.isEmpty())
        return false;
    QProcess command;
    QElapsedTimer clock;
    clock.start();
    command.start(program, {image, outBase, QStringLiteral("-l"), kOcrLanguages});
    if (!command.waitForFinished(600000) || command.exitCode() != 0)
        return false;
    ms = double(clock.nsecsElapsed()) / 1e6;
    QFile out(outBase + QStringLiteral(".txt"));
    if (!out.open(QIODevice::ReadOnly))
        return false;
    text = QString::fromUtf8(out.readAll());
    // The command ends each page with a form feed.
    if (text.endsWith(QLatin1Char('\f')))
        text.chop(1);
    return true;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    int pages = 40;
    const QStringList args = app.arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--pages"));
    if (at > 0 && at + 1 < args.size())
        pages = std::max(1, args.at(at + 1).toInt());

    QTemporaryDir work;
    const QString image = work.path() + QStringLiteral("/page.jpg");
    WriteJpeg(drawPage(0), image, 100);
    QFile file(image);
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();

    std::printf("One A4 page at 300 dpi (2480 x 3508, JPEG %lld KB), languages %s\n",
                static_cast<long long>(bytes.size() / 1024), qPrintable(kOcrLanguages));

    // The command, three times.
    std::vector<double> commandMs;
    QString commandText;
    for (int i = 0; i < 3; ++i) {
        double ms = 0;
        if (!runCommand(image, work.path() + QStringLiteral("/out"), commandText, ms)) {
            commandMs.clear();
            break;
        }
        commandMs.push_back(ms);
    }

    // The program: a new recogniser each time (language data loaded, as the
    // command does), then the same recogniser page after page.
    std::vector<double> coldMs;
    std::vector<double> warmMs;
    OcrResult ours;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer clock;
        clock.start();
        OcrEngine engine;
        ours = engine.readEncoded(bytes);
        coldMs.push_back(double(clock.nsecsElapsed()) / 1e6);
        clock.restart();
        engine.readEncoded(bytes);
        warmMs.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    if (!ours.ok) {
        std::fprintf(stderr, "%s\n", qPrintable(ours.reason));
        return 1;
    }
    std::printf("%-52s %10s\n", "", "median ms");
    if (!commandMs.empty())
        std::printf("%-52s %10.0f\n", "tesseract command (start, load, read, write)", median(commandMs));
    else
        std::printf("%-52s %10s\n", "tesseract command", "absent");
    std::printf("%-52s %10.0f\n", "program, new recogniser (load + read)", median(coldMs));
    std::printf("%-52s %10.0f\n", "program, recogniser reused (read)", median(warmMs));
    if (!commandMs.empty())
        std::printf("ratio program / command: %.2f; identical text: %s (%lld characters)\n",
                    median(coldMs) / median(commandMs), ours.text == commandText ? "yes" : "NO",
                    static_cast<long long>(ours.text.size()));

    // The batch: pages of four texts as stored pictures, read by the
    // queue's pool of workers (each keeps its recogniser).
    QDir().mkpath(work.path() + QStringLiteral("/Images"));
    std::vector<ExtractionJob> jobs;
    for (int i = 0; i < pages; ++i) {
        ExtractionJob job;
        job.rowId = i + 1;
        job.docId = i + 1;
        job.storedPath = work.path() + QStringLiteral("/Images/Doc%1.jpg").arg(i + 1);
        WriteJpeg(drawPage(i % 4), job.storedPath, 100);
        jobs.push_back(job);
    }
    QThreadPool pool;
    pool.setMaxThreadCount(TextExtractionQueue::WorkerCount());
    pool.setThreadPriority(QThread::LowPriority);
    pool.setExpiryTimeout(-1);
    std::atomic<int> failures{0};
    QElapsedTimer clock;
    clock.start();
    for (const ExtractionJob &job : jobs)
        pool.start([job, &failures] {
            if (ExtractDocumentText(job).state != TextRead)
                ++failures;
        });
    pool.waitForDone();
    const double batchMs = double(clock.nsecsElapsed()) / 1e6;
    std::printf("batch of %d pages, %d worker(s): %.1f s, %.2f s per page%s\n", pages,
                TextExtractionQueue::WorkerCount(), batchMs / 1000, batchMs / 1000 / pages,
                failures ? " (some pages failed)" : "");
    return failures ? 1 : 0;
}
