/*
 * Tests the picture routines: fitting a picture into a box, resampling, thumbnails on white,
 * quarter-turn rotation, bitmap blobs, message texts, LoadPicture's size limits, print ranges and
 * the dialog filter. FitPicture is checked on a table of parameters, and its truncated rectangles
 * are the sizes the thumbnail tests then expect. Resampling is compared exactly with
 * ReferenceResample from the shared test support, and the thumbnail tests lean on Resampled
 * because even an unscaled picture passes through the resampler. Most checks use SamePixels or
 * memcmp, not a tolerance.
 */
#include "PictureTestSupport.h"

#include "main/Jpeg.h"
#include "main/Picture.h"

#include <QFile>
#include <QImageWriter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// The expected PictureFit reads as left, top, width, height and the scaled flag; the 80 × 40
// picture centred at (5, 25) in a 90 × 90 box shows this order.
struct FitCase
{
    int boxWidth, boxHeight, width, height;
    PictureFit expected;
};

// Lets gtest name a failing parameter by its sizes instead of dumping raw bytes.
void PrintTo(const FitCase &c, std::ostream *os)
{
    *os << c.width << "x" << c.height << " in " << c.boxWidth << "x" << c.boxHeight;
}

class FitPictureTest : public ::testing::TestWithParam<FitCase>
{
};

} // namespace

TEST_P(FitPictureTest, GivesTheTruncatedRectangle)
{
    const FitCase &c = GetParam();
    const PictureFit fit = FitPicture(c.boxWidth, c.boxHeight, c.width, c.height);
    // Both the rectangle and the flag telling whether the picture was shrunk must match.
    EXPECT_EQ(fit.rect(), c.expected.rect());
    EXPECT_EQ(fit.scaled, c.expected.scaled);
}

// A picture that fits is offset by half the spare room, truncated: 81 × 41 leaves 9 and 49, giving
// (4, 24). A larger one is scaled by the limiting side. For 6000 × 4000 in 5000, 4000 * 5000 /
// 6000 = 3333, and (5000 - 3333) / 2 = 833. For 100 × 20 in 90, the height is 18 and the top is
// (90 - 18) / 2 = 36.
INSTANTIATE_TEST_SUITE_P(
    Picture, FitPictureTest,
    ::testing::Values(
        // Fits: centred at its size, never enlarged.
        FitCase{90, 90, 80, 40, {5, 25, 80, 40, false}}, FitCase{90, 90, 90, 90, {0, 0, 90, 90, false}},
        FitCase{90, 90, 81, 41, {4, 24, 81, 41, false}},
        // 90 / 126 x 42 is 29.999... in extended precision: truncated to 29.
        FitCase{90, 90, 126, 42, {0, 30, 90, 29, true}}, FitCase{90, 90, 42, 126, {30, 0, 29, 90, true}},
        // The stored-picture and thumbnail sizes of a 6000 x 3000 picture.
        FitCase{5000, 5000, 6000, 3000, {0, 1250, 5000, 2500, true}},
        FitCase{90, 90, 6000, 3000, {0, 22, 90, 45, true}},
        FitCase{5000, 5000, 6000, 4000, {0, 833, 5000, 3333, true}},
        // One side too large is enough; ties go to the height.
        FitCase{90, 90, 100, 20, {0, 36, 90, 18, true}}, FitCase{100, 50, 300, 150, {0, 0, 100, 50, true}},
        // A square picture fills a square box even where 90 / 159 x 159 gives 89.
        FitCase{90, 90, 159, 159, {0, 0, 90, 90, true}}, FitCase{30, 30, 640, 640, {0, 0, 30, 30, true}}));

// Every size must match the reference byte for byte, and the result is always RGB888 whatever the
// source.
TEST(Picture, ResamplingFollowsTheInverseDistanceArithmeticExactly)
{
    struct Case
    {
        int sw, sh, dw, dh;
    };
    // Down, up, the same size, single rows and columns, and a picture large
    // enough to be shared among threads.
    const Case cases[] = {{37, 23, 11, 7},      {37, 23, 37, 23},      {37, 23, 80, 50},
                          {6, 4, 5, 3},         {1, 1, 3, 3},          {50, 1, 20, 1},
                          {1, 40, 1, 17},       {120, 90, 90, 45},     {400, 300, 317, 251},
                          {300, 200, 299, 201}, {1201, 801, 1000, 667}};
    // The seed grows with each case, so each case gets different pixels.
    quint32 seed = 1;
    for (const Case &c : cases) {
        const QImage source = TestPicture(c.sw, c.sh, seed++);
        QImage resampled = source;
        ResamplePicture(resampled, c.dw, c.dh);
        ASSERT_EQ(resampled.format(), QImage::Format_RGB888);
        EXPECT_TRUE(SamePixels(resampled, ReferenceResample(source, c.dw, c.dh)))
            << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh;
    }
}

TEST(Picture, ResamplingToTheSameSizeShiftsByHalfAPixel)
{
    const QImage source = TestPicture(9, 6, 42);
    const QImage same = Resampled(source, 9, 6);
    auto at = [](const QImage &p, int x, int y, int c) { return int(p.constScanLine(y)[x * 3 + c]); };
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 9; ++x) {
            for (int c = 0; c < 3; ++c) {
                // The same size is no identity: each pixel averages itself with its left and upper
                // neighbours, truncated, and on the first row or column only the neighbours that
                // exist. Values 10 and 13 give 11.
                int expected;
                if (x == 0 && y == 0)
                    expected = at(source, 0, 0, c);
                else if (y == 0)
                    expected = (at(source, x - 1, 0, c) + at(source, x, 0, c)) / 2;
                else if (x == 0)
                    expected = (at(source, 0, y - 1, c) + at(source, 0, y, c)) / 2;
                else
                    expected = (at(source, x - 1, y - 1, c) + at(source, x, y - 1, c) +
                                at(source, x - 1, y, c) + at(source, x, y, c)) /
                               4;
                ASSERT_EQ(at(same, x, y, c), expected) << x << "," << y << " channel " << c;
            }
        }
    }
}

TEST(Picture, ResamplingAcceptsAnyFormatAndEmptySizes)
{
    QImage argb(20, 10, QImage::Format_ARGB32);
    argb.fill(qRgb(10, 200, 30));
    const QImage out = Resampled(argb, 7, 3);
    ASSERT_EQ(out.format(), QImage::Format_RGB888);
    // Even a flat colour can lose one level where the stored sum of the
    // weights rounds up: the arithmetic is kept as it is.
    EXPECT_TRUE(SamePixels(out, ReferenceResample(argb.convertToFormat(QImage::Format_RGB888), 7, 3)));
    EXPECT_EQ(out.pixel(0, 0), qRgb(10, 200, 30));
    // A zero width, or a null source, gives a null picture instead of throwing.
    EXPECT_TRUE(Resampled(argb, 0, 5).isNull());
    EXPECT_TRUE(Resampled(QImage(), 5, 5).isNull());
}

TEST(Picture, ThumbnailsAreFittedResampledAndCentredOnWhite)
{
    // A 6000 x 3000 picture: 90 x 45 with 22 white rows above and 23 below.
    QImage large(6000, 3000, QImage::Format_RGB888);
    large.fill(qRgb(0, 0, 128));
    // 6000 × 3000 fits as 90 × 45 starting at row 22, so rows 22 through 66 are coloured, and 90 -
    // 67 = 23 rows stay white below.
    const QImage thumb = ThumbnailOnWhite(large, 90, 90);
    ASSERT_EQ(thumb.size(), QSize(90, 90));
    ASSERT_EQ(thumb.format(), QImage::Format_RGB888);
    for (int y = 0; y < 90; ++y)
        EXPECT_EQ(IsWhiteRow(thumb, y), y < 22 || y >= 67) << "row " << y;
    EXPECT_EQ(thumb.pixel(45, 22), qRgb(0, 0, 128));
    // Releases the 54000000 bytes of the large picture before the next part.
    large = QImage();

    // An 80 x 40 picture keeps its size (resampled all the same) at (5, 25).
    const QImage small = TestPicture(80, 40, 7);
    const QImage boxed = ThumbnailOnWhite(small, 90, 90);
    // The reference is the resampled picture, not the source, since a thumbnail is resampled even
    // at its own size.
    const QImage shifted = Resampled(small, 80, 40);
    for (int x = 0; x < 90; ++x)
        EXPECT_EQ(IsWhiteColumn(boxed, x), x < 5 || x >= 85) << "column " << x;
    for (int y = 0; y < 40; ++y)
        ASSERT_EQ(memcmp(boxed.constScanLine(25 + y) + 5 * 3, shifted.constScanLine(y), 80 * 3), 0) << y;
    // Rows 24 and 65 lie just outside rows 25 through 64, which the picture covers.
    EXPECT_TRUE(IsWhiteRow(boxed, 24));
    EXPECT_TRUE(IsWhiteRow(boxed, 65));
}

TEST(Picture, ScaleToThumbnailHasNoBackground)
{
    QImage picture = TestPicture(126, 42, 3);
    // Without a background, the picture keeps only the fitted size: 126 × 42 gives 90 × 29, as in
    // the fit table.
    ScaleToThumbnail(picture, 90, 90);
    EXPECT_EQ(picture.size(), QSize(90, 29));
    QImage small = TestPicture(20, 10, 4);
    const QImage expected = Resampled(small, 20, 10);
    // 20 × 10 already fits 30 × 30, so only the resampling changes it.
    ScaleToThumbnail(small, 30, 30);
    EXPECT_TRUE(SamePixels(small, expected));
}

TEST(Picture, RotationMovesEveryPixelAQuarterTurn)
{
    const QImage original = TestPicture(640, 480, 11);
    QImage picture = original;
    RotatePicture(picture, 90);
    ASSERT_EQ(picture.size(), QSize(480, 640));
    // Clockwise: the bottom-left corner comes to the top left.
    EXPECT_EQ(picture.pixel(0, 0), original.pixel(0, 479));
    EXPECT_EQ(picture.pixel(479, 0), original.pixel(0, 0));
    // After a clockwise turn, pixel (x, y) comes from (y, 479 - x) of the original: (10, 20) from
    // (20, 469).
    EXPECT_EQ(picture.pixel(10, 20), original.pixel(20, 479 - 10));
    // A turn of 270 undoes the turn of 90 exactly, pixel for pixel.
    RotatePicture(picture, 270);
    EXPECT_TRUE(SamePixels(picture, original));

    QImage left = original;
    RotatePicture(left, 270);
    EXPECT_EQ(left.pixel(0, 0), original.pixel(639, 0));
    // Anticlockwise, pixel (x, y) comes from (639 - y, x) of the original.
    EXPECT_EQ(left.pixel(10, 20), original.pixel(639 - 20, 10));

    // Only quarter turns are taken; 180 is refused with invalid_argument.
    EXPECT_THROW(RotatePicture(picture, 180), std::invalid_argument);
}

TEST(Picture, ThumbnailBlobsAreTwentyFourBitBitmaps)
{
    const QImage thumb = ThumbnailOnWhite(TestPicture(30, 20, 5), 90, 90);
    const QByteArray blob = PictureToBlob(thumb);
    ASSERT_TRUE(blob.startsWith("BM"));
    EXPECT_EQ(quint8(blob.at(28)), 24); // bits per pixel in the bitmap header
    // Reading a blob may give another format, so it is brought to 24 bits before the pixel
    // comparison.
    const QImage back = To24Bit(PictureFromBlob(blob));
    EXPECT_TRUE(SamePixels(back, thumb));
    // An empty or unreadable blob gives a null picture instead of throwing.
    EXPECT_TRUE(PictureFromBlob(QByteArray()).isNull());
    EXPECT_TRUE(PictureFromBlob("not a picture").isNull());
}

TEST(Picture, LabelAndMissingFileTexts)
{
    EXPECT_EQ(PictureLabelText(QImage(640, 480, QImage::Format_RGB888)), QStringLiteral("Image (640 x 480)"));
    EXPECT_EQ(PictureLabelText(QImage()), QStringLiteral("Image"));
    // The messages use a carriage return between the heading and the explanation.
    EXPECT_EQ(ViewPictureMissingText(QStringLiteral("/d/Images/Doc3.jpg")),
              QStringLiteral(
                  "IMPOSSIBLE DE VISUALISER L'IMAGE !\rLe fichier \"/d/Images/Doc3.jpg\" a sans doute été "
                  "supprimé manuellement et n'est plus accessible."));
    EXPECT_TRUE(SavePictureMissingText(QStringLiteral("x"))
                    .startsWith(QStringLiteral("IMPOSSIBLE DE TROUVER L'IMAGE !\r")));
    EXPECT_TRUE(PrintPictureMissingText(QStringLiteral("x"))
                    .startsWith(QStringLiteral("IMPOSSIBLE D'IMPRIMER L'IMAGE !\r")));
}

TEST(LoadPictureTest, TakesPagesBeyondTheReadersDefaultLimitAndRefusesHugeHeaders)
{
    QTemporaryDir dir;
    // 6000 x 6000 in 32 bits is 144 MB, above the image reader's default of 128 MB.
    {
        QImage page(6000, 6000, QImage::Format_RGB32);
        page.fill(qRgb(250, 250, 245));
        ASSERT_TRUE(page.save(dir.filePath(QStringLiteral("page.png")), "PNG", 100));
    }
    const QImage page = LoadPicture(dir.filePath(QStringLiteral("page.png")));
    EXPECT_EQ(page.size(), QSize(6000, 6000));

    // A bitmap header claiming 15000 x 15000 pixels, with no pixels behind it.
    QByteArray header(54, '\0');
    header[0] = 'B';
    header[1] = 'M';
    auto put32 = [&](int at, quint32 value) {
        for (int i = 0; i < 4; ++i)
            header[at + i] = char((value >> (8 * i)) & 0xFF);
    };
    put32(10, 54);
    put32(14, 40);
    put32(18, 15000);
    put32(22, 15000);
    header[26] = 1;
    header[28] = 24;
    QFile huge(dir.filePath(QStringLiteral("huge.bmp")));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    huge.write(header);
    huge.close();
    // The refusal must come from the header's 15000 × 15000, which is 225000000 points, since
    // there are no pixels to decode.
    try {
        LoadPicture(huge.fileName());
        FAIL() << "accepted";
    } catch (const std::runtime_error &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), PictureTooLargeText(huge.fileName(), 15000, 15000));
    }
}

TEST(PrintRangeTest, CoversTheChosenRowsAndRefusesAnInvertedRange)
{
    const struct
    {
        int count;
        bool selection;
        int current;
        bool range;
        int from, to;
        int first, last;
    } cases[] = {
        {5, false, 2, false, 0, 0, 0, 4}, // every row
        {5, true, 2, false, 0, 0, 2, 2},  // the current one
        {5, false, 0, true, 2, 3, 1, 2},  // pages 2 to 3
        {5, false, 0, true, 4, 9, 3, 4},  // a last page beyond the rows
        {5, false, 0, true, 3, 3, 2, 2},  // one page
        {5, false, 0, true, 0, 0, 0, 4},  // no page given
        {1, false, 0, true, 1, 1, 0, 0},
    };
    for (const auto &c : cases) {
        const PrintedRows rows = PrintRange(c.count, c.selection, c.current, c.range, c.from, c.to);
        EXPECT_EQ(rows.first, c.first) << c.from << "-" << c.to;
        EXPECT_EQ(rows.last, c.last) << c.from << "-" << c.to;
    }
    try {
        // The first page after the last is refused with a French text naming both pages.
        PrintRange(5, false, 0, true, 3, 2);
        FAIL() << "3 to 2 accepted";
    } catch (const std::runtime_error &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QStringLiteral(
                      "Les pages à imprimer vont de 3 à 2 : la première ne peut pas suivre la dernière."));
    }
}

// The picture dialogs offer what LoadPicture reads: each pattern of the
// filter names a format that a picture written in it comes back from.
TEST(Picture, TheDialogFilterListsOnlyFormatsThatAreRead)
{
    QTemporaryDir dir;
    const QString filter = PictureFileFilter();
    ASSERT_TRUE(filter.startsWith(QStringLiteral("Toutes les images (")));
    for (const char *pattern : {"*.jpg", "*.png", "*.bmp"})
        EXPECT_TRUE(filter.contains(QLatin1String(pattern))) << pattern;
    // The first entry, before ";;", is "Toutes les images (...)"; its patterns lie between the
    // parentheses, separated by spaces.
    const QString all = filter.section(QStringLiteral(";;"), 0, 0);
    const QStringList patterns =
        all.section(QLatin1Char('('), 1).chopped(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QList<QByteArray> writable = QImageWriter::supportedImageFormats();
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    for (const QString &pattern : patterns) {
        // Drops the leading "*." to get the suffix that both names the sample file and selects
        // Qt's writer.
        const QString suffix = pattern.mid(2);
        if (!writable.contains(suffix.toLatin1()))
            continue; // read here but not written by Qt: nothing to make a sample with
        const QString path = dir.filePath(QStringLiteral("sample.") + suffix);
        ASSERT_TRUE(picture.save(path)) << path.toStdString();
        // Each format written by Qt must come back through LoadPicture at its full size.
        const QImage read = LoadPicture(path);
        EXPECT_EQ(read.size(), picture.size()) << pattern.toStdString();
    }
}
