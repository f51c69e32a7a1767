/*
 * Checks that inputs are refused on the sizes, counts and file kinds they declare, before pixels,
 * lines or archive members are read. The covered cases are pictures with huge declared sides,
 * asked output sizes, FIFOs given as inputs, import lines and columns, ini and report-form sizes,
 * cabinet members, and PDFs read in turns. Helpers build headers with no pixel data and turn any
 * thrown std::exception into its message. Most tests then match the French refusal text and check
 * that no output file was left behind.
 */
#include "app/IniFile.h"
#include "exchange/TextImport.h"
#include "main/Cabinet.h"
#include "main/Jpeg.h"
#include "main/Ocr.h"
#include "main/PdfText.h"
#include "main/Picture.h"
#include "output/ReportForms.h"
#include "storage/InputLimits.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

// Computes the CRC-32 bit by bit, the checksum each PNG chunk carries over its type and data, so
// the built chunks are well formed.
quint32 crc32Of(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char c : bytes) {
        crc ^= uchar(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    // CRC-32 starts from all ones and inverts at the end, so an empty input gives zero.
    return ~crc;
}

// The length field counts only the data, not the type or CRC. An empty chunk such as IDAT here is
// 4 + 4 + 0 + 4 = 12 bytes.
QByteArray pngChunk(const QByteArray &type, const QByteArray &data)
{
    char length[4];
    qToBigEndian(quint32(data.size()), length);
    char crc[4];
    qToBigEndian(crc32Of(type + data), crc);
    return QByteArray(length, 4) + type + data + QByteArray(crc, 4);
}

// A few bytes that claim a huge picture: the header, an empty data chunk
// (where the readers stop to learn the size), no pixels.
QByteArray pngHeader(quint32 width, quint32 height)
{
    char sides[8];
    qToBigEndian(width, sides);
    qToBigEndian(height, sides + 4);
    // The IHDR data is 13 bytes: the two big-endian sides, then depth, colour type, compression,
    // filter and interlace.
    const QByteArray ihdr = QByteArray(sides, 8) + QByteArray("\x08\x02\x00\x00\x00", 5); // 8 bits, RGB
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) + pngChunk("IDAT", {}) +
           pngChunk("IEND", {});
}

// Builds only the start-of-image marker, a baseline frame header and a scan header, with no coded
// data and no end marker. The sides are quint16, so 60000 fits while staying far beyond the 20000
// limit.
QByteArray jpegHeader(quint16 width, quint16 height)
{
    QByteArray jpeg("\xFF\xD8", 2);
    // SOF0: 8 bits, height, width, one component.
    jpeg.append("\xFF\xC0\x00\x0B\x08", 5);
    char sides[4];
    // The frame header stores height before width, so swapping these two would change which side
    // is tested.
    qToBigEndian(height, sides);
    qToBigEndian(width, sides + 2);
    jpeg.append(sides, 4);
    jpeg.append("\x01\x01\x11\x00", 4);
    // SOS of that component.
    jpeg.append("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10);
    return jpeg;
}

// Uses EXPECT_TRUE rather than ASSERT_TRUE because gtest's fatal assertions need a void function.
// A failed open still returns the path.
QString write(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// Returns what() of a thrown std::exception, or an empty string when the work finishes. A call
// that wrongly succeeds then fails every contains() or startsWith() check on a non-empty text.
// Exceptions not derived from std::exception escape and fail the test.
QString refusalOf(const std::function<void()> &work)
{
    try {
        work();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

// The common tail of every side refusal. It is matched with contains() so each reader may describe
// the picture in its own words before it.
const QString kSideLimit = QStringLiteral("au-delà de la limite de 20000 points de côté");

} // namespace

TEST(InputLimits, RefusalNamesTheLimit)
{
    // The message is the description, " : ", "au-delà de la limite de", the bound and its unit,
    // and a final period.
    EXPECT_EQ(BeyondLimitText(QStringLiteral("L'image déclare 60000 × 60000 points"), 20000,
                              QStringLiteral("points de côté")),
              QStringLiteral("L'image déclare 60000 × 60000 points : au-delà de la limite de 20000 points de "
                             "côté."));
    // 1 << 20 is 1048576 bytes, which is shown as "1 Mo", while 512 stays in octets.
    EXPECT_EQ(ByteSizeText(qint64(1) << 20), QStringLiteral("1 Mo"));
    EXPECT_EQ(ByteSizeText(512), QStringLiteral("512 octets"));
}

// A picture claiming 60000 x 60000 points in a few bytes is refused from
// its header by every reader, before any pixel memory is taken.
TEST(InputLimits, PicturesDeclaringHugeSidesAreRefusedFromTheHeader)
{
    QTemporaryDir dir;
    const QString png = write(dir, QStringLiteral("huge.png"), pngHeader(60000, 60000));
    const QString jpg = write(dir, QStringLiteral("huge.jpg"), jpegHeader(60000, 60000));
    // Only the height, 30000, is beyond 20000; the expected text checks that the refusal names
    // both sides as declared.
    const QString tall = write(dir, QStringLiteral("tall.png"), pngHeader(100, 30000));
    const struct
    {
        const char *what;
        std::function<void()> work;
        QString expected;
    } cases[] = {
        {"LoadPicture png", [&] { LoadPicture(png); }, kSideLimit},
        {"LoadPicture side", [&] { LoadPicture(tall); }, QStringLiteral("100 × 30000 points")},
        {"ReadJpeg",
         [&] {
             QImage image;
             ReadJpeg(image, jpg);
         },
         kSideLimit},
        {"thumbnail of a JPEG", [&] { PictureFileThumbnail(jpg, 90, 90); }, kSideLimit},
        {"store",
         [&] { StorePictureFile(jpg, dir.filePath(QStringLiteral("out.jpg")), 0, 80, WritePurpose::Output); },
         kSideLimit},
    };
    for (const auto &c : cases) {
        const QString refusal = refusalOf(c.work);
        // Each case reports its name and the actual refusal, so one failing reader is identified
        // without stopping the others.
        EXPECT_TRUE(refusal.contains(c.expected)) << c.what << ": " << refusal.toStdString();
    }
    // The store was refused, and no partial output file may remain.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("out.jpg"))));
}

// The recogniser refuses such a picture with its reason, which the list of
// unread pages then shows.
TEST(InputLimits, RecognitionGivesTheReasonOfAHugePicture)
{
    for (const QByteArray &bytes : {pngHeader(60000, 60000), jpegHeader(60000, 60000)}) {
        OcrEngine engine;
        // Encoded bytes are handed over directly, so the side check applies to data in memory as
        // well as to files.
        const OcrResult result = engine.readEncoded(bytes);
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.reason.contains(kSideLimit)) << result.reason.toStdString();
    }
}

// A size asked for (a thumbnail's box, a resampling) is bounded too,
// before anything is read or allocated.
TEST(InputLimits, AskedSizesAreBounded)
{
    QTemporaryDir dir;
    QImage small(4, 4, QImage::Format_RGB888);
    small.fill(Qt::red);
    const QString png = dir.filePath(QStringLiteral("small.png"));
    ASSERT_TRUE(small.save(png));
    // The asked size is described first, then the limit, so startsWith checks both the wording and
    // the order.
    const QString asked = QStringLiteral("Une image de 40000 × 40000 points est demandée : ") + kSideLimit;
    EXPECT_TRUE(refusalOf([&] { PictureFileThumbnail(png, 40000, 40000); }).startsWith(asked));
    EXPECT_TRUE(refusalOf([&] { Resampled(small, 40000, 40000); }).startsWith(asked));
    EXPECT_TRUE(refusalOf([&] { ThumbnailOnWhite(small, 40000, 40000); }).startsWith(asked));
    // 15000 is within the side limit, but 15000 × 15000 = 225000000 points is above the total
    // bound of 150000000.
    EXPECT_TRUE(refusalOf([&] {
                    Resampled(small, 15000, 15000);
                }).contains(QStringLiteral("au-delà de la limite de 150000000 points en tout")));
    // Within both bounds the result has exactly the asked size, so ordinary requests still pass.
    EXPECT_EQ(Resampled(small, 20, 10).size(), QSize(20, 10));
}

#ifdef Q_OS_UNIX
// A FIFO given as an input would block its reader forever: every reader
// refuses it before opening it.
TEST(InputLimits, NonRegularFilesAreRefusedBeforeOpening)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo.jpg"));
    // Two FIFOs, one named as a JPEG and one as a PNG, give each reader a path of the kind it
    // takes.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString png = dir.filePath(QStringLiteral("fifo.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(png).constData(), 0600), 0);
    const QString fifoText = QStringLiteral("n'est pas un fichier ordinaire");
    const struct
    {
        const char *what;
        std::function<void()> work;
    } cases[] = {
        {"ReadJpeg",
         [&] {
             QImage image;
             ReadJpeg(image, fifo);
         }},
        {"LoadPicture", [&] { LoadPicture(png); }},
        {"thumbnail", [&] { PictureFileThumbnail(fifo, 90, 90); }},
        {"attached file", [&] { WriteCabinet(dir.filePath(QStringLiteral("a.cab")), fifo); }},
        {"report form", [&] { ReadReportFormText(png); }},
        {"ReadInputFile", [&] { ReadInputFile(png, 100); }},
    };
    for (const auto &c : cases)
        EXPECT_TRUE(refusalOf(c.work).contains(fifoText)) << c.what;

    // The import reader reports through its bool result and error string instead of throwing.
    ImportTextReader reader;
    QString error;
    EXPECT_FALSE(reader.open(fifo, error));
    EXPECT_TRUE(error.contains(fifoText)) << error.toStdString();

    // IniFile does not throw when built; it keeps the reason in refusal().
    IniFile ini(png);
    EXPECT_TRUE(ini.refusal().contains(fifoText));
    QFile file(fifo);
    // A FIFO is refused even when -1 is passed as the bound.
    EXPECT_FALSE(OpenInputFile(file, -1, error));
}
#endif

// Import: a line beyond the bound stops the first reading at once; a header
// of too many columns is refused before anything is written.
TEST(InputLimits, ImportLinesAndColumnsAreBounded)
{
    QTemporaryDir dir;
    QByteArray bytes("Titre;Date\r\n");
    bytes += QByteArray(InputLimits::ImportLineBytes + 1, 'a');
    bytes += "\r\nfin;1\r\n";
    ImportTextReader reader;
    QString error;
    EXPECT_FALSE(reader.open(write(dir, QStringLiteral("long.csv"), bytes), error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("La ligne 2 du fichier")));
    EXPECT_TRUE(error.endsWith(QStringLiteral("au-delà de la limite de 1048576 octets par ligne.")))
        << error.toStdString();

    // A line of exactly ImportLineBytes is accepted, so the bound is inclusive.
    QByteArray fits("Titre\r\n");
    fits += QByteArray(InputLimits::ImportLineBytes, 'a');
    EXPECT_TRUE(reader.open(write(dir, QStringLiteral("fits.csv"), fits), error)) << error.toStdString();

    QStringList columns;
    // Exactly ImportColumns (1000) names give an empty refusal; the extra one makes 1001 and is
    // refused.
    for (qint64 i = 0; i < InputLimits::ImportColumns; ++i)
        columns << QStringLiteral("C%1").arg(i);
    EXPECT_TRUE(ImportHeaderRefusal(columns.join(QLatin1Char(';')), QStringLiteral(";")).isEmpty());
    columns << QStringLiteral("Une de trop");
    EXPECT_EQ(
        ImportHeaderRefusal(columns.join(QLatin1Char(';')), QStringLiteral(";")),
        QStringLiteral("La première ligne du fichier compte 1001 colonnes : au-delà de la limite de 1000 "
                       "colonnes."));
}

// An ini file or a report form beyond its bound is not read, and the ini is
// never written back over it.
TEST(InputLimits, IniFilesAndFormsAreBoundedInSize)
{
    QTemporaryDir dir;
    QByteArray ini("[Options]\r\nMaxWidth=800\r\n");
    // IniBytes of padding plus the real lines puts the file over its bound by the length of those
    // lines.
    ini += QByteArray(InputLimits::IniBytes, ';');
    const QString iniPath = write(dir, QStringLiteral("gazeta.ini"), ini);
    IniFile file(iniPath);
    EXPECT_TRUE(file.refusal().endsWith(QStringLiteral("au-delà de la limite de 1 Mo.")))
        << file.refusal().toStdString();
    // Nothing was read, so the default 0 comes back instead of 800.
    EXPECT_EQ(file.readInteger(QStringLiteral("Options"), QStringLiteral("MaxWidth"), 0), 0);
    file.writeInteger(QStringLiteral("Options"), QStringLiteral("MaxWidth"), 640);
    // Saving is refused as well, and the unchanged size shows the file was not written over.
    EXPECT_THROW(file.save(), InputLimitError);
    EXPECT_EQ(QFileInfo(iniPath).size(), ini.size());

    const QString form = write(dir, QStringLiteral("Fiche.html"),
                               QByteArray("<p>x</p>").repeated(InputLimits::FormBytes / 8 + 1));
    EXPECT_THROW(ReadReportFormText(form), InputLimitError);
}

// An archive member is checked against its bound from the size it
// declares, before a byte is unpacked.
TEST(InputLimits, ArchiveMembersAreCheckedBeforeUnpacking)
{
    QTemporaryDir dir;
    const QString source = write(dir, QStringLiteral("doc.txt"), QByteArray(5000, 'z'));
    const QString archive = dir.filePath(QStringLiteral("doc.cab"));
    WriteCabinet(archive, source);
    const QString target = dir.filePath(QStringLiteral("out.txt"));
    try {
        // The member declares 5000 bytes against a bound of 4096, so it is refused before
        // extraction and no target is created.
        ExtractCabinet(archive, target, 4096);
        FAIL() << "un membre plus grand que sa limite a été extrait";
    } catch (const InputLimitError &e) {
        EXPECT_EQ(e.message(), CabinetMemberTooLargeText(kCabinetMemberName, 5000, 4096));
    }
    EXPECT_FALSE(QFile::exists(target));
    // A bound equal to the declared size, 5000, is accepted.
    ExtractCabinet(archive, target, 5000);
    EXPECT_EQ(QFileInfo(target).size(), 5000);

    const QString many = dir.filePath(QStringLiteral("many.cab"));
    WriteCabinetEntries(many, {{QStringLiteral("Doc1.jpg"), source}, {QStringLiteral("File1.f"), source}});
    const QString folder = dir.filePath(QStringLiteral("x"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto keep = [](const QString &name) { return name; };
    // Only .jpg names get a bound of 1000; the others get -1. Doc1.jpg declares 5000 bytes and is
    // refused, and the empty folder shows nothing was unpacked before the refusal.
    const auto pictureBound = [](const QString &name) -> qint64 {
        return name.endsWith(QLatin1String(".jpg")) ? 1000 : -1;
    };
    EXPECT_THROW(ExtractCabinetEntries(many, folder, keep, {}, pictureBound), InputLimitError);
    EXPECT_TRUE(QDir(folder).isEmpty());
}

namespace {

// Draws "pageN" on each page so the extracted text shows which pages a turn read. The writer
// starts with one page, so newPage is called only before the second and later pages.
QByteArray pdfOfPages(int pages)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    QPainter painter(&writer);
    for (int i = 0; i < pages; ++i) {
        if (i > 0)
            writer.newPage();
        painter.drawText(QPointF(200, 200), QStringLiteral("page%1").arg(i + 1));
    }
    // Ending the painter finishes the PDF into bytes before they are returned.
    painter.end();
    return bytes;
}

// Stands in for recognition and always fails, so only the text drawn into the PDF is read.
OcrResult noOcr(const QImage &, int)
{
    return {false, {}, QStringLiteral("pas de reconnaissance ici")};
}

} // namespace

// A long PDF is read turn by turn: each turn reads at least one page, stops
// when its time is up, and the next turn goes on from the page after.
TEST(InputLimits, PdfPagesAreReadTurnByTurn)
{
    const QByteArray pdf = pdfOfPages(3);
    // A deadline of 0 has already expired, yet the turn still reads page 0 and returns 1 as the
    // next page index.
    const PdfText first = ReadPdfText(pdf, noOcr, 0, QDeadlineTimer(0));
    ASSERT_TRUE(first.ok) << first.reason.toStdString();
    EXPECT_EQ(first.nextPage, 1);
    EXPECT_TRUE(first.text.contains(QStringLiteral("page1")));
    const PdfText second = ReadPdfText(pdf, noOcr, first.nextPage, QDeadlineTimer(0));
    EXPECT_EQ(second.nextPage, 2);
    EXPECT_TRUE(second.text.contains(QStringLiteral("page2")));
    EXPECT_FALSE(second.text.contains(QStringLiteral("page1")));
    // With no deadline given, the rest is read, and nextPage -1 marks the end.
    const PdfText last = ReadPdfText(pdf, noOcr, second.nextPage);
    EXPECT_EQ(last.nextPage, -1);
    EXPECT_TRUE(last.text.contains(QStringLiteral("page3")));
}

TEST(InputLimits, PdfBeyondThePageBoundIsRefusedWhole)
{
    // PdfPages + 1 pages is one over the bound. The whole PDF is refused, with no pages read.
    const PdfText read = ReadPdfText(pdfOfPages(int(InputLimits::PdfPages) + 1), noOcr);
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.reason, PdfTooManyPagesText(InputLimits::PdfPages + 1));
    EXPECT_EQ(read.pages, 0);
}
