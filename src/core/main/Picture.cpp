#include "main/Picture.h"
#include "storage/WriteGuard.h"

#include "storage/InputLimits.h"

#include "storage/WaitCursor.h"

#include "app/Feedback.h"
#include "app/Settings.h"
#include "main/Jpeg.h"
#include "storage/Dataset.h"
#include "storage/TextHelpers.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Keeps the window painted between the long steps of a store; user input
// waits, so that nothing can start a second store meanwhile.
void breathe()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// ---------------------------------------------------------------------------
// Resampling.
//
// Every destination pixel blends the source pixels around its sample point
// with inverse-distance weights. The sample coordinates, their fractions, the
// weights and the sum of the weights are doubles; each weighted channel sum
// and its division by the sum of the weights are evaluated in long double
// (x87 extended) and truncated. Results must match that arithmetic exactly.
//
// For speed: what depends on one axis (sample position, fraction) is
// computed once per column and once per row; weights depend on both
// fractions, but a row has few distinct column fractions, so each row
// computes them once per distinct fraction. A channel is first computed in
// double; only when that value lies within a hair of an integer (where the
// two precisions could truncate differently) is it redone in long double.
// The rows are shared among the processor's cores.

struct AxisSample
{
    int index = 0;    // floor of the clamped sample coordinate
    double frac = 0;  // its fraction; 0 for a whole coordinate
    int fracSlot = 0; // index of the fraction among the distinct non-zero fractions
};

std::vector<AxisSample> axisSamples(int sourceSize, int destSize, std::vector<double> &distinctFractions)
{
    std::vector<AxisSample> samples(static_cast<size_t>(destSize));
    for (int i = 0; i < destSize; ++i) {
        double s = double((long double)(qint64(sourceSize) * i) / destSize - 0.5L);
        if (s < 0)
            s = 0;
        if (s > sourceSize - 1)
            s = sourceSize - 1;
        const double whole = std::floor(s);
        samples[size_t(i)].index = int(whole);
        samples[size_t(i)].frac = double((long double)s - (long double)whole);
        if (samples[size_t(i)].frac != 0)
            distinctFractions.push_back(samples[size_t(i)].frac);
    }
    std::sort(distinctFractions.begin(), distinctFractions.end());
    distinctFractions.erase(std::unique(distinctFractions.begin(), distinctFractions.end()),
                            distinctFractions.end());
    for (AxisSample &sample : samples)
        if (sample.frac != 0)
            sample.fracSlot =
                int(std::lower_bound(distinctFractions.begin(), distinctFractions.end(), sample.frac) -
                    distinctFractions.begin());
    return samples;
}

struct Weights2
{
    double w1, w2, sum, inverse;
};

struct Weights4
{
    double w1, w2, w3, w4, sum, inverse;
};

// Neighbours on one axis at fraction d: weights 1/d and 1/(1 - d).
Weights2 weights2(double d)
{
    Weights2 w;
    const long double ld = d;
    w.w1 = double(1.0L / ld);
    w.w2 = double(1.0L / (1.0L - ld));
    w.sum = double((long double)w.w1 + (long double)w.w2);
    w.inverse = 1.0 / w.sum;
    return w;
}

Weights4 weights4(double dx, double dy)
{
    Weights4 w;
    const long double x = dx;
    const long double y = dy;
    const long double rx = 1.0L - x;
    const long double ry = 1.0L - y;
    w.w1 = double(1.0L / sqrtl(x * x + y * y));
    w.w2 = double(1.0L / sqrtl(rx * rx + y * y));
    w.w3 = double(1.0L / sqrtl(x * x + ry * ry));
    w.w4 = double(1.0L / sqrtl(rx * rx + ry * ry));
    w.sum = double((long double)w.w1 + (long double)w.w2 + (long double)w.w3 + (long double)w.w4);
    w.inverse = 1.0 / w.sum;
    return w;
}

// A double estimate whose fraction keeps this far from 0 and 1 truncates as
// the long double value would: the estimate is off by far less (below 1e-12
// for channel values up to 255).
constexpr double kMargin = 1e-9;

inline bool safeTruncation(double estimate, int &truncated)
{
    truncated = int(estimate);
    const double fraction = estimate - truncated;
    return fraction > kMargin && fraction < 1.0 - kMargin;
}

inline unsigned char blend2(unsigned p1, unsigned p2, const Weights2 &w)
{
    int t;
    if (safeTruncation((p1 * w.w1 + p2 * w.w2) * w.inverse, t))
        return (unsigned char)t;
    const long double n = (long double)p1 * w.w1 + (long double)p2 * w.w2;
    return (unsigned char)int(n / (long double)w.sum);
}

inline unsigned char blend4(unsigned p1, unsigned p2, unsigned p3, unsigned p4, const Weights4 &w)
{
    int t;
    if (safeTruncation((p1 * w.w1 + p2 * w.w2 + p3 * w.w3 + p4 * w.w4) * w.inverse, t))
        return (unsigned char)t;
    const long double n =
        (long double)p1 * w.w1 + (long double)p2 * w.w2 + (long double)p3 * w.w3 + (long double)p4 * w.w4;
    return (unsigned char)int(n / (long double)w.sum);
}

struct ResampleJob
{
    const unsigned char *src;
    qsizetype srcStride;
    unsigned char *dst;
    qsizetype dstStride;
    int destWidth;
    const std::vector<AxisSample> *xs;
    const std::vector<AxisSample> *ys;
    const std::vector<double> *xFractions;
    const std::vector<Weights2> *horizontal; // by x fraction slot
};

void resampleRows(const ResampleJob &job, int firstRow, int endRow)
{
    const std::vector<AxisSample> &xs = *job.xs;
    std::vector<Weights4> rowWeights(job.xFractions->size());
    for (int y = firstRow; y < endRow; ++y) {
        const AxisSample &sy = (*job.ys)[size_t(y)];
        const unsigned char *row0 = job.src + qsizetype(sy.index) * job.srcStride;
        unsigned char *out = job.dst + qsizetype(y) * job.dstStride;
        if (sy.frac == 0) {
            for (int x = 0; x < job.destWidth; ++x, out += 3) {
                const AxisSample &sx = xs[size_t(x)];
                const unsigned char *a = row0 + qsizetype(sx.index) * 3;
                if (sx.frac == 0) {
                    out[0] = a[0];
                    out[1] = a[1];
                    out[2] = a[2];
                } else {
                    const Weights2 &w = (*job.horizontal)[size_t(sx.fracSlot)];
                    out[0] = blend2(a[0], a[3], w);
                    out[1] = blend2(a[1], a[4], w);
                    out[2] = blend2(a[2], a[5], w);
                }
            }
            continue;
        }
        const unsigned char *row1 = row0 + job.srcStride;
        const Weights2 vertical = weights2(sy.frac);
        for (size_t slot = 0; slot < rowWeights.size(); ++slot)
            rowWeights[slot] = weights4((*job.xFractions)[slot], sy.frac);
        for (int x = 0; x < job.destWidth; ++x, out += 3) {
            const AxisSample &sx = xs[size_t(x)];
            const unsigned char *a = row0 + qsizetype(sx.index) * 3;
            const unsigned char *c = row1 + qsizetype(sx.index) * 3;
            if (sx.frac == 0) {
                out[0] = blend2(a[0], c[0], vertical);
                out[1] = blend2(a[1], c[1], vertical);
                out[2] = blend2(a[2], c[2], vertical);
            } else {
                const Weights4 &w = rowWeights[size_t(sx.fracSlot)];
                out[0] = blend4(a[0], a[3], c[0], c[3], w);
                out[1] = blend4(a[1], a[4], c[1], c[4], w);
                out[2] = blend4(a[2], a[5], c[2], c[5], w);
            }
        }
    }
}

QString cannotReadText(const QString &path)
{
    return QStringLiteral("Impossible de lire l'image \"%1\".").arg(QDir::toNativeSeparators(path));
}

QString missingText(const char *head, const QString &path)
{
    return QString::fromUtf8(head) + QStringLiteral("\rLe fichier \"") + path +
           QStringLiteral("\" a sans doute été supprimé manuellement et n'est plus accessible.");
}

// Reduces a 24-bit picture to fit maxWidth x maxWidth when a side exceeds it.
// A limit of 0 or less (a hand-edited settings file) means no limit rather
// than a picture of no pixels.
QImage reducedForStorage(const QImage &picture, int maxWidth)
{
    if (maxWidth <= 0 || (picture.width() <= maxWidth && picture.height() <= maxWidth))
        return picture;
    const PictureFit fit = FitPicture(maxWidth, maxWidth, picture.width(), picture.height());
    // A strip (a million points by one) would keep no line at all: said as
    // such, rather than as a JPEG that cannot be written.
    if (fit.width < 1 || fit.height < 1)
        throw std::runtime_error(QStringLiteral("L'image est trop allongée pour être enregistrée : %1 × %2 "
                                                "points, réduite elle n'aurait plus aucune ligne.")
                                     .arg(picture.width())
                                     .arg(picture.height())
                                     .toStdString());
    return Resampled(picture, fit.width, fit.height);
}

// Post, reopen on the same row and edit: the first and last move of every store.
void postAndReopen(Dataset &dataset)
{
    PostIfEditing(dataset);
    RequeryKeepPosition(dataset);
}

// Runs a store on the current row; a failure leaves the row unchanged.
template <typename Work> void onCurrentRow(Dataset &dataset, Work work)
{
    WaitCursor wait;
    postAndReopen(dataset);
    dataset.edit();
    try {
        work();
    } catch (...) {
        if (dataset.isEditing())
            dataset.cancel();
        throw;
    }
    postAndReopen(dataset);
}

} // namespace

PictureFit FitPicture(int boxWidth, int boxHeight, int pictureWidth, int pictureHeight)
{
    PictureFit fit;
    if (pictureWidth <= boxWidth && pictureHeight <= boxHeight) {
        fit.width = pictureWidth;
        fit.height = pictureHeight;
        fit.left = (boxWidth - pictureWidth) / 2;
        fit.top = (boxHeight - pictureHeight) / 2;
        return fit;
    }
    fit.scaled = true;
    if (pictureWidth == pictureHeight && boxWidth == boxHeight) {
        // A square picture fills a square box, whatever the rounding of the ratio.
        fit.width = boxWidth;
        fit.height = boxHeight;
        return fit;
    }
    // Both sides exceed zero here: one of them is larger than its box side.
    const long double byWidth = pictureWidth > 0 ? (long double)boxWidth / pictureWidth : HUGE_VALL;
    const long double byHeight = pictureHeight > 0 ? (long double)boxHeight / pictureHeight : HUGE_VALL;
    if (byHeight <= byWidth) {
        fit.height = boxHeight;
        fit.width = int(byHeight * pictureWidth);
        fit.top = 0;
        fit.left = (boxWidth - fit.width) / 2;
    } else {
        fit.width = boxWidth;
        fit.height = int(byWidth * pictureHeight);
        fit.left = 0;
        fit.top = (boxHeight - fit.height) / 2;
    }
    return fit;
}

QImage To24Bit(const QImage &picture)
{
    if (picture.isNull() || picture.format() == QImage::Format_RGB888)
        return picture;
    return picture.convertToFormat(QImage::Format_RGB888);
}

QImage Resampled(const QImage &bitmap, int newWidth, int newHeight)
{
    if (newWidth <= 0 || newHeight <= 0 || bitmap.isNull())
        return QImage();
    CheckRequestedPictureSize(newWidth, newHeight);
    const QImage source = To24Bit(bitmap);
    QImage dest(newWidth, newHeight, QImage::Format_RGB888);
    if (dest.isNull())
        throw std::runtime_error("Mémoire insuffisante pour redimensionner l'image.");

    std::vector<double> xFractions;
    std::vector<double> yFractions;
    const std::vector<AxisSample> xs = axisSamples(source.width(), newWidth, xFractions);
    const std::vector<AxisSample> ys = axisSamples(source.height(), newHeight, yFractions);
    std::vector<Weights2> horizontal;
    horizontal.reserve(xFractions.size());
    for (double d : xFractions)
        horizontal.push_back(weights2(d));

    ResampleJob job{source.constBits(),
                    source.bytesPerLine(),
                    dest.bits(),
                    dest.bytesPerLine(),
                    newWidth,
                    &xs,
                    &ys,
                    &xFractions,
                    &horizontal};

    // Threads pay off on large pictures only; thumbnails stay on this thread.
    const qint64 pixels = qint64(newWidth) * newHeight;
    int threads = int(std::max(1u, std::thread::hardware_concurrency()));
    threads = int(std::min<qint64>({qint64(threads), 16, pixels / 65536 + 1, qint64(newHeight)}));
    if (threads <= 1) {
        resampleRows(job, 0, newHeight);
        return dest;
    }
    // Interleaved bands keep the cores evenly loaded when one part of the
    // picture is slower (flat areas take the long double path more often).
    const int band = 16;
    std::vector<std::thread> workers;
    workers.reserve(size_t(threads));
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&job, t, threads, newHeight] {
            for (int first = t * band; first < newHeight; first += threads * band)
                resampleRows(job, first, std::min(first + band, newHeight));
        });
    }
    for (std::thread &worker : workers)
        worker.join();
    return dest;
}

void ResamplePicture(QImage &bitmap, int newWidth, int newHeight)
{
    bitmap = Resampled(bitmap, newWidth, newHeight);
}

void ScaleToThumbnail(QImage &picture, int boxWidth, int boxHeight)
{
    const QImage copy = To24Bit(picture);
    const PictureFit fit = FitPicture(boxWidth, boxHeight, copy.width(), copy.height());
    picture = Resampled(copy, fit.width, fit.height);
}

QImage ThumbnailOnWhite(const QImage &picture, int boxWidth, int boxHeight)
{
    CheckRequestedPictureSize(boxWidth, boxHeight);
    QImage box(std::max(boxWidth, 0), std::max(boxHeight, 0), QImage::Format_RGB888);
    box.fill(Qt::white);
    const QImage source = To24Bit(picture);
    const PictureFit fit = FitPicture(boxWidth, boxHeight, source.width(), source.height());
    const QImage small = Resampled(source, fit.width, fit.height);
    if (small.isNull() || box.isNull())
        return box;
    const int left = (boxWidth - small.width()) / 2;
    const int top = (boxHeight - small.height()) / 2;
    for (int y = 0; y < small.height(); ++y) {
        const int ty = top + y;
        if (ty < 0 || ty >= boxHeight)
            continue;
        const int from = std::max(0, -left);
        const int to = std::min(small.width(), boxWidth - left);
        if (to > from)
            std::memcpy(box.scanLine(ty) + (left + from) * 3, small.constScanLine(y) + from * 3,
                        size_t(to - from) * 3);
    }
    return box;
}

void RotatePicture(QImage &bitmap, int angle)
{
    if (angle != 90 && angle != 270)
        throw std::invalid_argument("RotatePicture: angle must be 90 or 270");
    const QImage source = To24Bit(bitmap);
    if (source.isNull())
        return;
    const int w = source.width();
    const int h = source.height();
    QImage rotated(h, w, QImage::Format_RGB888);
    for (int ny = 0; ny < w; ++ny) {
        unsigned char *out = rotated.scanLine(ny);
        for (int nx = 0; nx < h; ++nx, out += 3) {
            // Clockwise: new (x', y') is old (y', H - 1 - x'); counter-clockwise: old (W - 1 - y', x').
            const int ox = angle == 90 ? ny : w - 1 - ny;
            const int oy = angle == 90 ? h - 1 - nx : nx;
            const unsigned char *in = source.constScanLine(oy) + ox * 3;
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
        }
    }
    bitmap = rotated;
}

bool LooksLikePng(const QByteArray &head)
{
    return head.startsWith("\x89PNG\r\n\x1a\n");
}

PngPicture DecodePng(const QByteArray &bytes, const QString &name)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    const auto fail = [&] {
        png_image_free(&image);
        throw std::runtime_error(
            (name.isEmpty() ? QStringLiteral("Image illisible : format inconnu ou fichier endommagé.")
                            : cannotReadText(name))
                .toStdString());
    };
    if (!png_image_begin_read_from_memory(&image, bytes.constData(), size_t(bytes.size())))
        fail();
    // The header's size is checked before any pixel is read.
    try {
        CheckPictureSize(name, image.width, image.height);
    } catch (...) {
        png_image_free(&image);
        throw;
    }
    image.format = PNG_FORMAT_RGBA;
    QImage picture(int(image.width), int(image.height), QImage::Format_RGBA8888);
    if (picture.isNull())
        fail();
    if (!png_image_finish_read(&image, nullptr, picture.bits(), png_int_32(picture.bytesPerLine()), nullptr))
        fail();
    PngPicture result;
    result.damaged = (image.warning_or_error & PNG_IMAGE_WARNING) != 0;
    result.picture = std::move(picture);
    png_image_free(&image);
    return result;
}

QImage LoadPicture(const QString &path)
{
    QFile file(path);
    QString refusal;
    if (!OpenInputFile(file, -1, refusal))
        throw std::runtime_error(refusal.toStdString());
    // PNGs go through libpng's own reader, which keeps its English warnings
    // to itself; the other formats through Qt's.
    if (LooksLikePng(file.peek(8))) {
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            throw std::runtime_error(cannotReadText(path).toStdString());
        return DecodePng(bytes, path).picture;
    }
    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true);
    // The sides are checked from the header before any pixel is read; the
    // reader's own allocation limit backs it for formats whose header tells
    // no size, at what the largest accepted picture takes (4 bytes a point).
    const QSize size = reader.size();
    if (size.isValid())
        CheckPictureSize(path, size.width(), size.height());
    reader.setAllocationLimit(int(kMaxPicturePixels * 4 / (1024 * 1024)) + 64);
    QImage picture = reader.read();
    if (picture.isNull())
        throw std::runtime_error(cannotReadText(path).toStdString());
    CheckPictureSize(path, picture.width(), picture.height());
    return picture;
}

QString PictureFileFilter()
{
    // Offered only when this installation's readers know the format.
    const struct
    {
        const char *label;
        const char *format;
        const char *patterns;
    } kinds[] = {
        {"Image JPEG", "jpeg", "*.jpg *.jpeg"}, {"Image PNG", "png", "*.png"},
        {"Image TIFF", "tiff", "*.tif *.tiff"}, {"Bitmap", "bmp", "*.bmp"},
        {"Image GIF", "gif", "*.gif"},          {"Image WebP", "webp", "*.webp"},
    };
    const QList<QByteArray> readable = QImageReader::supportedImageFormats();
    QStringList all;
    QStringList entries;
    for (const auto &kind : kinds) {
        if (!readable.contains(QByteArray(kind.format)))
            continue;
        all.append(QString::fromLatin1(kind.patterns));
        entries.append(
            QStringLiteral("%1 (%2)").arg(QString::fromUtf8(kind.label), QString::fromLatin1(kind.patterns)));
    }
    entries.prepend(QStringLiteral("Toutes les images (%1)").arg(all.join(QLatin1Char(' '))));
    return entries.join(QStringLiteral(";;"));
}

bool IsJpegFileName(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toUpper();
    return suffix == QLatin1String("JPG") || suffix == QLatin1String("JPEG");
}

QByteArray PictureToBlob(const QImage &picture)
{
    if (picture.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    To24Bit(picture).save(&buffer, "BMP");
    return bytes;
}

QImage PictureFromBlob(const QByteArray &blob)
{
    if (blob.isEmpty())
        return {};
    return QImage::fromData(blob);
}

void CopyFileOver(const QString &source, const QString &target, WritePurpose purpose)
{
    if (const QString refusal = InputFileRefusal(source); !refusal.isEmpty())
        throw std::runtime_error(refusal.toStdString());
    // Through the write guard: a temporary file beside the target, renamed
    // over it at the end, so that the old file stays whole until the new one
    // is complete.
    CopyGuardedFile(source, target, purpose);
}

void StorePictureFile(const QString &source, const QString &target, int maxWidth, int jpegQuality,
                      WritePurpose purpose)
{
    // The target is checked before the picture is read.
    WriteGuard::Check(target, purpose);
    if (IsJpegFileName(source)) {
        // Decoded once (at an eighth, which still reads every block) so that
        // only a readable JPEG of an acceptable size is kept.
        if (const QString problem = InputFileRefusal(source); !problem.isEmpty())
            throw std::runtime_error(problem.toStdString());
        QImage check;
        ReadJpeg(check, source, JpegReduction::Eighth);
        CopyFileOver(source, target, purpose);
        return;
    }
    WriteJpeg(reducedForStorage(To24Bit(LoadPicture(source)), maxWidth), target, jpegQuality, purpose);
}

QImage PictureForStorage(const QImage &picture, int maxWidth)
{
    return reducedForStorage(To24Bit(picture), maxWidth);
}

QImage PictureFileThumbnail(const QString &source, int thumbWidth, int thumbHeight)
{
    // The box first: nothing is decoded for a thumbnail that cannot be made.
    CheckRequestedPictureSize(thumbWidth, thumbHeight);
    QImage picture;
    if (IsJpegFileName(source)) {
        if (const QString problem = InputFileRefusal(source); !problem.isEmpty())
            throw std::runtime_error(problem.toStdString());
        ReadJpeg(picture, source);
    } else {
        picture = LoadPicture(source);
    }
    return ThumbnailOnWhite(picture, thumbWidth, thumbHeight);
}

void StorePicture(Dataset &dataset, const QString &thumbnailField, const QString &target,
                  const QString &source, int thumbWidth, int thumbHeight, const Settings &settings)
{
    StorePhoto(
        dataset, thumbnailField, [&target](qint64) { return target; }, source, thumbWidth, thumbHeight,
        settings);
}

void StorePhoto(Dataset &dataset, const QString &thumbnailField,
                const std::function<QString(qint64 key)> &targetForKey, const QString &source, int thumbWidth,
                int thumbHeight, const Settings &settings)
{
    onCurrentRow(dataset, [&] {
        const QString target = targetForKey(dataset.currentKey());
        QImage thumbnail;
        if (IsJpegFileName(source)) {
            // The thumbnail first: a JPEG that cannot be decoded then leaves
            // the stored picture as it was.
            thumbnail = PictureFileThumbnail(source, thumbWidth, thumbHeight);
            breathe();
            CopyFileOver(source, target, WritePurpose::OwnFile);
        } else {
            // The picture is read once and serves both steps: reading it again
            // would give the same pixels.
            const QImage picture = To24Bit(LoadPicture(source));
            breathe();
            WriteJpeg(reducedForStorage(picture, settings.MaxWidth), target, settings.JpegQuality);
            breathe();
            thumbnail = ThumbnailOnWhite(picture, thumbWidth, thumbHeight);
        }
        breathe();
        dataset.setValue(thumbnailField, PictureToBlob(thumbnail));
    });
}

void StorePhoto(Dataset &dataset, const QString &thumbnailField, const QString &target, const QString &source,
                int thumbWidth, int thumbHeight, const Settings &settings)
{
    StorePicture(dataset, thumbnailField, target, source, thumbWidth, thumbHeight, settings);
}

void StoreScannedPhoto(Dataset &dataset, int thumbWidth, int thumbHeight, const QString &thumbnailField,
                       const std::function<QString(qint64 key)> &targetForKey, const QImage &picture,
                       const Settings &settings)
{
    onCurrentRow(dataset, [&] {
        const QImage picture24 = To24Bit(picture);
        WriteJpeg(reducedForStorage(picture24, settings.MaxWidth), targetForKey(dataset.currentKey()),
                  settings.JpegQuality);
        breathe();
        dataset.setValue(thumbnailField, PictureToBlob(ThumbnailOnWhite(picture24, thumbWidth, thumbHeight)));
    });
}

void StoreScannedPhoto(Dataset &dataset, int thumbWidth, int thumbHeight, const QString &thumbnailField,
                       const QString &target, const QImage &picture, const Settings &settings)
{
    StoreScannedPhoto(
        dataset, thumbWidth, thumbHeight, thumbnailField, [&target](qint64) { return target; }, picture,
        settings);
}

void DeletePhoto(Dataset &dataset, const QString &pictureField, const QString &target,
                 const QString &thumbnailField)
{
    onCurrentRow(dataset, [&] {
        dataset.setValue(pictureField, QVariant());
        dataset.setValue(thumbnailField, QVariant());
    });
    DeleteFileIfAny(target);
}

void DeleteFileIfAny(const QString &path)
{
    if (!path.isEmpty() && QFileInfo::exists(path))
        QFile::remove(path);
}

bool SavePictureAs(const QString &path, const QString &suggestedName, Feedback &feedback,
                   const SaveAsChooser &choose)
{
    if (!QFileInfo::exists(path)) {
        feedback.message(Feedback::Kind::Error, SavePictureMissingText(path));
        return false;
    }
    SaveAsRequest request;
    request.title = QStringLiteral("Enregistrer l'image sous ...");
    request.defaultSuffix = QStringLiteral("jpg");
    request.filter = QStringLiteral("Image Jpeg (*.jpg)");
    request.fileName = SafeFileName(suggestedName);
    const QString chosen = choose ? choose(request) : QString();
    if (chosen.isEmpty())
        return false;
    CopyFileOver(path, chosen, WritePurpose::Output);
    return true;
}

PrintedRows PrintRange(int count, bool selection, int current, bool pageRange, int fromPage, int toPage)
{
    PrintedRows rows{0, count - 1};
    if (count <= 0)
        return {0, -1};
    if (selection) {
        rows.first = rows.last = std::clamp(current, 0, count - 1);
    } else if (pageRange && fromPage > 0) {
        if (toPage > 0 && toPage < fromPage)
            throw std::runtime_error(
                QStringLiteral(
                    "Les pages à imprimer vont de %1 à %2 : la première ne peut pas suivre la dernière.")
                    .arg(fromPage)
                    .arg(toPage)
                    .toStdString());
        rows.first = std::min(fromPage, count) - 1;
        rows.last = std::min(toPage > 0 ? toPage : count, count) - 1;
    }
    return rows;
}

QString ViewPictureMissingText(const QString &path)
{
    return missingText("IMPOSSIBLE DE VISUALISER L'IMAGE !", path);
}

QString SavePictureMissingText(const QString &path)
{
    return missingText("IMPOSSIBLE DE TROUVER L'IMAGE !", path);
}

QString PrintPictureMissingText(const QString &path)
{
    return missingText("IMPOSSIBLE D'IMPRIMER L'IMAGE !", path);
}

QString PictureLabelText(const QImage &picture)
{
    if (picture.isNull() || picture.width() <= 0)
        return QStringLiteral("Image");
    return QStringLiteral("Image (%1 x %2)").arg(picture.width()).arg(picture.height());
}
