/*
 * Exercises the JPEG layer: writing and reading back, reduced reads and JpegSize, CMYK input,
 * error texts and the picture size limits. Pictures come from Gradient or TestPicture and are
 * written into a per-test temporary folder through JpegTest::path. They are read back with
 * ReadJpeg and compared byte by byte with LargestDifference. ErrorOf turns a thrown runtime_error
 * into its text, so failures are compared exactly with the library's own messages. WriteCmykJpeg
 * calls libjpeg directly to make four-channel files that WriteJpeg never writes.
 */
#include "PictureTestSupport.h"

#include "main/Jpeg.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>

namespace {

// A smooth picture: JPEG keeps it close to the original at quality 100.
QImage Gradient(int width, int height)
{
    // Red follows x and green follows y, each from 0 to 255; std::max keeps a one-pixel side from
    // dividing by zero. With width 123, x = 61 gives 61 * 255 / 122 = 127, and x = 122 gives 255.
    QImage picture(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uchar *p = picture.scanLine(y) + x * 3;
            p[0] = uchar(x * 255 / std::max(1, width - 1));
            p[1] = uchar(y * 255 / std::max(1, height - 1));
            p[2] = 90;
        }
    return picture;
}

// Assumes both pictures have the same size at three bytes a pixel; raw bytes are compared, so
// swapped channels show up as large differences.
int LargestDifference(const QImage &a, const QImage &b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int i = 0; i < a.width() * 3; ++i)
            worst = std::max(worst, std::abs(int(a.constScanLine(y)[i]) - int(b.constScanLine(y)[i])));
    return worst;
}

// Gives an empty string when nothing is thrown, so an exact comparison with an expected text fails
// if the call succeeds; other exception types pass through.
std::string ErrorOf(const std::function<void()> &work)
{
    try {
        work();
    } catch (const std::runtime_error &e) {
        return e.what();
    }
    return {};
}

class JpegTest : public ::testing::Test
{
protected:
    // Each test gets its own QTemporaryDir, removed with the fixture, so file names can repeat
    // across tests.
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(JpegTest, TwentyFourBitPicturesRoundTrip)
{
    const QImage original = Gradient(123, 77);
    // RGB and BGR input must both come back as the same RGB picture.
    for (QImage::Format format : {QImage::Format_RGB888, QImage::Format_BGR888}) {
        WriteJpeg(original.convertToFormat(format), path("a.jpg"), 100);
        QImage back;
        ReadJpeg(back, path("a.jpg"));
        ASSERT_EQ(back.format(), QImage::Format_RGB888);
        ASSERT_EQ(back.size(), original.size());
        EXPECT_LE(LargestDifference(back, original), 6) << format;
        // Other readers see the same picture (channel order included).
        const QImage qt = QImage(path("a.jpg")).convertToFormat(QImage::Format_RGB888);
        // A second decoder reading the same file catches a swapped red and blue, which in this
        // gradient would differ by far more than 3.
        EXPECT_LE(LargestDifference(back, qt), 3);
    }
}

TEST_F(JpegTest, QualityDecidesTheSize)
{
    // Noise compresses poorly, so the quality setting weighs heavily: at 100 the file must be more
    // than twice its size at 10.
    const QImage noise = TestPicture(200, 200, 9);
    WriteJpeg(noise, path("high.jpg"), 100);
    WriteJpeg(noise, path("low.jpg"), 10);
    EXPECT_GT(QFileInfo(path("high.jpg")).size(), 2 * QFileInfo(path("low.jpg")).size());
}

TEST_F(JpegTest, GreyPicturesAreWrittenAsThreeChannelsAndGreyFilesReadAsGrey)
{
    QImage grey(40, 30, QImage::Format_Grayscale8);
    grey.fill(100);
    WriteJpeg(grey, path("grey.jpg"), 100);
    QImage back;
    ReadJpeg(back, path("grey.jpg"));
    EXPECT_EQ(back.format(), QImage::Format_RGB888); // YCbCr, three channels
    EXPECT_NEAR(qRed(back.pixel(20, 15)), 100, 2);

    // A one-channel file (written by another program) gives an 8-bit grey picture.
    ASSERT_TRUE(grey.save(path("onechannel.jpg"), "JPG", 100));
    ReadJpeg(back, path("onechannel.jpg"));
    EXPECT_EQ(back.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(back.size(), QSize(40, 30));
}

TEST_F(JpegTest, ReducedReadsRoundTheSizeUp)
{
    // Reduced sizes round up: 101 / 2 = 50.5 gives 51, 67 / 4 = 16.75 gives 17, and 67 / 8 = 8.375
    // gives 9.
    WriteJpeg(Gradient(101, 67), path("r.jpg"), 90);
    const struct
    {
        JpegReduction reduction;
        QSize size;
    } cases[] = {{JpegReduction::Whole, {101, 67}},
                 {JpegReduction::Half, {51, 34}},
                 {JpegReduction::Quarter, {26, 17}},
                 {JpegReduction::Eighth, {13, 9}}};
    for (const auto &c : cases) {
        QImage picture;
        ReadJpeg(picture, path("r.jpg"), c.reduction);
        EXPECT_EQ(picture.size(), c.size) << int(c.reduction);
        // JpegSize must agree with the size ReadJpeg decodes at each reduction.
        EXPECT_EQ(JpegSize(path("r.jpg"), c.reduction), c.size);
    }
}

TEST_F(JpegTest, FailuresCarryTheirTexts)
{
    // Any other pixel format is refused before anything is written.
    QImage argb(10, 10, QImage::Format_ARGB32);
    argb.fill(Qt::red);
    // ARGB32 is neither 24-bit nor grey, so it is refused with kJpegPixelFormatError and no file
    // appears.
    EXPECT_EQ(ErrorOf([&] { WriteJpeg(argb, path("x.jpg"), 100); }), kJpegPixelFormatError.toStdString());
    EXPECT_FALSE(QFileInfo::exists(path("x.jpg")));

    // A folder that does not exist, and an empty picture.
    const QImage ok = Gradient(10, 10);
    // The file is named with the cause, in French.
    const QString missing =
        QString::fromStdString(ErrorOf([&] { WriteJpeg(ok, path("missing/x.jpg"), 100); }));
    EXPECT_TRUE(missing.startsWith(QStringLiteral("Erreur d'écriture de l'image JPEG \"")) &&
                missing.contains(QStringLiteral("missing")))
        << missing.toStdString();
    // A zero-sized picture fails with the generic write text, not with the one that names a file.
    EXPECT_EQ(ErrorOf([&] { WriteJpeg(QImage(0, 0, QImage::Format_RGB888), path("y.jpg"), 100); }),
              kJpegWriteError.toStdString());

    // A failed write leaves an existing file as it was.
    WriteJpeg(ok, path("kept.jpg"), 100);
    // The bytes are captured first so that the failed write below can be checked to leave them
    // untouched.
    const QByteArray before = [&] {
        QFile f(path("kept.jpg"));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    EXPECT_THROW(WriteJpeg(argb, path("kept.jpg"), 100), std::runtime_error);
    QFile kept(path("kept.jpg"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), before);
}

TEST_F(JpegTest, ReadingAMissingFileDoesNothingAndAnotherFileFails)
{
    QImage picture = Gradient(5, 5);
    // A missing file is not an error: ReadJpeg returns and the picture keeps its 5 × 5 contents.
    ReadJpeg(picture, path("none.jpg"));
    EXPECT_EQ(picture.size(), QSize(5, 5));

    QFile bad(path("bad.jpg"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("this is not a JPEG file at all");
    bad.close();
    // A file that is no JPEG throws, leaves the picture as it was, and gives JpegSize an invalid
    // size.
    EXPECT_THROW(ReadJpeg(picture, path("bad.jpg")), std::runtime_error);
    EXPECT_EQ(picture.size(), QSize(5, 5));
    EXPECT_FALSE(JpegSize(path("bad.jpg")).isValid());

    // A file cut in the middle still decodes (libjpeg fills the rest) rather than crashing.
    WriteJpeg(TestPicture(64, 64, 2), path("cut.jpg"), 90);
    QFile cut(path("cut.jpg"));
    ASSERT_TRUE(cut.open(QIODevice::ReadWrite));
    // Keeps the first half of the file; the read below must still give the full 64 × 64.
    cut.resize(cut.size() / 2);
    cut.close();
    QImage partial;
    ReadJpeg(partial, path("cut.jpg"));
    EXPECT_EQ(partial.size(), QSize(64, 64));
}

namespace {

// A four-channel JPEG as press material arrives: CMYK, with or without the
// Adobe marker (whose writers store the inks inverted).
void WriteCmykJpeg(const QString &path, int width, int height, const unsigned char ink[4], bool adobe)
{
    // The stream is built in memory: jpeg_mem_dest allocates the buffer, which is freed with
    // std::free once written out.
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    // jpeg_set_defaults bases its choices on in_color_space, so it must come after in_color_space
    // is set and before the colour space is overridden.
    jpeg_set_defaults(&info);
    // With the Adobe marker, the inks are stored as YCCK; without it, as plain CMYK.
    jpeg_set_colorspace(&info, adobe ? JCS_YCCK : JCS_CMYK);
    info.write_Adobe_marker = adobe ? TRUE : FALSE;
    jpeg_set_quality(&info, 100, TRUE);
    jpeg_start_compress(&info, TRUE);
    // One row of identical inks serves every scanline, so the whole picture is a single colour.
    std::vector<unsigned char> row(size_t(width) * 4);
    for (int x = 0; x < width; ++x)
        std::copy(ink, ink + 4, row.begin() + x * 4);
    while (info.next_scanline < info.image_height) {
        JSAMPROW line = row.data();
        jpeg_write_scanlines(&info, &line, 1);
    }
    // The buffer and its size are final only after jpeg_finish_compress.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char *>(buffer), qint64(size));
    std::free(buffer);
}

} // namespace

TEST_F(JpegTest, CmykFilesAreReadAsRgb)
{
    // Inks as stored in the file; 0 is no ink without the Adobe marker, full ink with it.
    const struct
    {
        const char *name;
        bool adobe;
        unsigned char ink[4];
        QRgb expected;
    } cases[] = {
        {"plain-cyan.jpg", false, {255, 0, 0, 0}, qRgb(0, 255, 255)},
        {"plain-red-half-black.jpg", false, {0, 255, 255, 128}, qRgb(127, 0, 0)},
        {"adobe-yellow.jpg", true, {255, 255, 0, 255}, qRgb(255, 255, 0)},
        {"adobe-black.jpg", true, {255, 255, 255, 0}, qRgb(0, 0, 0)},
    };
    for (const auto &c : cases) {
        WriteCmykJpeg(path(c.name), 24, 16, c.ink, c.adobe);
        QImage picture;
        ASSERT_NO_THROW(ReadJpeg(picture, path(c.name))) << c.name;
        ASSERT_EQ(picture.format(), QImage::Format_RGB888) << c.name;
        EXPECT_EQ(picture.size(), QSize(24, 16));
        const QRgb got = picture.pixel(12, 8);
        EXPECT_NEAR(qRed(got), qRed(c.expected), 3) << c.name;
        EXPECT_NEAR(qGreen(got), qGreen(c.expected), 3) << c.name;
        EXPECT_NEAR(qBlue(got), qBlue(c.expected), 3) << c.name;
        // A reduced read converts as well (thumbnails).
        ReadJpeg(picture, path(c.name), JpegReduction::Eighth);
        EXPECT_EQ(picture.size(), QSize(3, 2));
    }
}

TEST_F(JpegTest, AHeaderClaimingAHugePictureIsRefusedBeforeDecoding)
{
    WriteJpeg(Gradient(16, 16), path("small.jpg"), 50);
    QFile file(path("small.jpg"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    // The frame header (SOF0): marker, length, precision, height, width.
    const qsizetype frame = bytes.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(frame, 0);
    // Two marker bytes, two length bytes and one precision byte come first, so the height sits at
    // offset 5 and the width at 7.
    for (int at : {5, 7}) {
        bytes[frame + at] = char(0xFF);
        bytes[frame + at + 1] = char(0xDC); // 65500
    }
    QFile huge(path("huge.jpg"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    huge.write(bytes);
    huge.close();

    // The header alone must be refused: the picture keeps its 5 × 5 size, so no decoding into it
    // began.
    QImage picture = Gradient(5, 5);
    EXPECT_EQ(ErrorOf([&] { ReadJpeg(picture, path("huge.jpg")); }),
              PictureTooLargeText(path("huge.jpg"), 65500, 65500).toStdString());
    EXPECT_EQ(picture.size(), QSize(5, 5));
    // With an empty path the text names no file; 65500 passes the per-side limit of 20000.
    EXPECT_EQ(PictureTooLargeText(QString(), 65500, 65500),
              QStringLiteral(
                  "L'image déclare 65500 × 65500 points : au-delà de la limite de 20000 points de côté."));
    // 15000 × 10001 = 150015000 points, over 150000000 in all while neither side passes 20000, so
    // the total-limit text is chosen.
    EXPECT_EQ(
        PictureTooLargeText(QString(), 15000, 10001),
        QStringLiteral("L'image déclare 15000 × 10001 points : au-delà de la limite de 150000000 points en "
                       "tout."));
    // 7016 × 9921 = 69605736 points, well within both limits.
    EXPECT_NO_THROW(CheckPictureSize(QString(), 7016, 9921)); // A3 at 600 dpi
    // 20000 × 7500 is exactly 150000000 and the width is exactly 20000, so values equal to the
    // limits are accepted.
    EXPECT_NO_THROW(CheckPictureSize(QString(), 20000, 7500));
    EXPECT_THROW(CheckPictureSize(QString(), 15000, 10001), InputLimitError);
    // Only one side passes 20000 here; the total of 200010 points is tiny, and the side alone is
    // enough to refuse.
    EXPECT_THROW(CheckPictureSize(QString(), 20001, 10), InputLimitError);
}
