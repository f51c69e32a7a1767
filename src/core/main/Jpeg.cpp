#include "main/Jpeg.h"
#include "storage/WriteGuard.h"

#include "storage/FileErrorText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>

#include <jpeglib.h>

namespace {

// libjpeg reports fatal errors through error_exit, which must not return.
// We jump back to the entry point; the functions that call setjmp hold no
// object with a destructor, so that the jump skips nothing.
struct ErrorManager
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

[[noreturn]] void onJpegError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager *>(info->err)->jump, 1);
}

// Warnings about damaged data are not printed on the terminal.
void onJpegMessage(j_common_ptr, int)
{}

void installErrorManager(ErrorManager &manager, jpeg_error_mgr *&slot)
{
    slot = jpeg_std_error(&manager.pub);
    manager.pub.error_exit = onJpegError;
    manager.pub.emit_message = onJpegMessage;
}

// Encodes 3-channel rows into a buffer allocated by libjpeg (*buffer, to be
// freed by the caller even on failure).
bool encodeRows(const unsigned char *pixels, int width, int height, qsizetype stride, J_COLOR_SPACE space,
                int quality, unsigned char **buffer, unsigned long *size)
{
    jpeg_compress_struct info;
    ErrorManager errors;
    installErrorManager(errors, info.err);
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, buffer, size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = space;
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, JCS_YCbCr);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<unsigned char *>(pixels + qsizetype(info.next_scanline) * stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

// The picture a decoding fills; allocated by the caller once the size is known.
struct DecodeTarget
{
    unsigned char *(*allocate)(void *context, int width, int height, int channels, qsizetype *stride);
    void *context;
};

enum class DecodeResult { Ok, Failed, Unsupported, TooLarge, NoMemory };

// CMYK rows to RGB. Adobe's programs store the four inks inverted (0 is full
// ink), and libjpeg hands them over as stored; their files carry the Adobe
// marker, which other writers of CMYK leave out.
void cmykToRgb(const unsigned char *cmyk, unsigned char *rgb, int width, bool inverted)
{
    for (int x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
        const unsigned k = inverted ? cmyk[3] : 255u - cmyk[3];
        for (int c = 0; c < 3; ++c) {
            const unsigned ink = inverted ? cmyk[c] : 255u - cmyk[c];
            rgb[c] = (unsigned char)((ink * k + 127) / 255);
        }
    }
}

DecodeResult decodeRows(const unsigned char *data, unsigned long size, int denominator, bool headerOnly,
                        const DecodeTarget &target, int *width, int *height)
{
    jpeg_decompress_struct info;
    ErrorManager errors;
    installErrorManager(errors, info.err);
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return DecodeResult::Failed;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, size);
    jpeg_read_header(&info, TRUE);
    int channels = 0;
    bool cmyk = false;
    switch (info.jpeg_color_space) {
    case JCS_GRAYSCALE:
        info.out_color_space = JCS_GRAYSCALE;
        channels = 1;
        break;
    case JCS_YCbCr:
    case JCS_RGB:
        info.out_color_space = JCS_RGB;
        channels = 3;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        // libjpeg turns YCCK into CMYK; the inks become RGB row by row.
        info.out_color_space = JCS_CMYK;
        channels = 3;
        cmyk = true;
        break;
    default:
        jpeg_destroy_decompress(&info);
        return DecodeResult::Unsupported;
    }
    // The declared sides, before any pixel memory is taken.
    if (qint64(info.image_width) > kMaxPictureSide || qint64(info.image_height) > kMaxPictureSide ||
        qint64(info.image_width) * qint64(info.image_height) > kMaxPicturePixels) {
        *width = int(info.image_width);
        *height = int(info.image_height);
        jpeg_destroy_decompress(&info);
        return DecodeResult::TooLarge;
    }
    info.scale_num = 1;
    info.scale_denom = unsigned(denominator);
    jpeg_calc_output_dimensions(&info);
    *width = int(info.output_width);
    *height = int(info.output_height);
    if (headerOnly) {
        jpeg_destroy_decompress(&info);
        return DecodeResult::Ok;
    }
    qsizetype stride = 0;
    unsigned char *pixels = target.allocate(target.context, *width, *height, channels, &stride);
    if (!pixels) {
        jpeg_destroy_decompress(&info);
        return DecodeResult::NoMemory;
    }
    jpeg_start_decompress(&info);
    // One row of inks, in libjpeg's pool: freed with the decompressor.
    JSAMPARRAY inks = cmyk ? (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                                       info.output_width * 4, 1)
                           : nullptr;
    const bool inverted = cmyk && info.saw_Adobe_marker;
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels + qsizetype(info.output_scanline) * stride;
        if (cmyk) {
            jpeg_read_scanlines(&info, inks, 1);
            cmykToRgb(inks[0], row, *width, inverted);
        } else {
            jpeg_read_scanlines(&info, &row, 1);
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return DecodeResult::Ok;
}

unsigned char *allocateImage(void *context, int width, int height, int channels, qsizetype *stride)
{
    QImage &image = *static_cast<QImage *>(context);
    image = QImage(width, height, channels == 1 ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    if (image.isNull())
        return nullptr;
    *stride = image.bytesPerLine();
    return image.bits();
}

QString readErrorText(const QString &fileName)
{
    return QStringLiteral("Le fichier \"%1\" n'est pas une image JPEG lisible.").arg(fileName);
}

} // namespace

namespace {

// The limit a size passes, with the text of its unit; none when within.
bool pictureLimitPassed(qint64 width, qint64 height, qint64 &limit, QString &unit)
{
    if (width > kMaxPictureSide || height > kMaxPictureSide) {
        limit = kMaxPictureSide;
        unit = QStringLiteral("points de côté");
        return true;
    }
    if (width * height > kMaxPicturePixels) {
        limit = kMaxPicturePixels;
        unit = QStringLiteral("points en tout");
        return true;
    }
    return false;
}

} // namespace

QString PictureTooLargeText(const QString &name, qint64 width, qint64 height)
{
    qint64 limit = kMaxPicturePixels;
    QString unit = QStringLiteral("points en tout");
    pictureLimitPassed(width, height, limit, unit);
    return BeyondLimitText(QStringLiteral("L'image%1 déclare %2 × %3 points")
                               .arg(name.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(name))
                               .arg(width)
                               .arg(height),
                           limit, unit);
}

void CheckPictureSize(const QString &name, qint64 width, qint64 height)
{
    qint64 limit = 0;
    QString unit;
    if (pictureLimitPassed(width, height, limit, unit))
        throw InputLimitError(PictureTooLargeText(name, width, height));
}

void CheckRequestedPictureSize(qint64 width, qint64 height)
{
    qint64 limit = 0;
    QString unit;
    if (pictureLimitPassed(width, height, limit, unit))
        throw InputLimitError(BeyondLimitText(
            QStringLiteral("Une image de %1 × %2 points est demandée").arg(width).arg(height), limit, unit));
}

QByteArray EncodeJpeg(const QImage &bitmap, int quality)
{
    if (bitmap.isNull())
        throw std::runtime_error(kJpegWriteError.toStdString());
    QImage rows;
    J_COLOR_SPACE space = JCS_RGB;
    switch (bitmap.format()) {
    case QImage::Format_RGB888:
        rows = bitmap;
        break;
    case QImage::Format_BGR888:
        rows = bitmap;
        space = JCS_EXT_BGR;
        break;
    case QImage::Format_Grayscale8:
        // One grey channel, written as three equal ones in YCbCr.
        rows = bitmap.convertToFormat(QImage::Format_RGB888);
        break;
    case QImage::Format_Indexed8:
        rows = bitmap.convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_RGB888);
        break;
    default:
        throw std::runtime_error(kJpegPixelFormatError.toStdString());
    }
    if (rows.isNull() || rows.width() <= 0 || rows.height() <= 0)
        throw std::runtime_error(kJpegWriteError.toStdString());
    // The format's own bound: said as such, not as a failed write.
    if (rows.width() > kJpegMaxSide || rows.height() > kJpegMaxSide)
        throw std::runtime_error(JpegTooLargeText(rows.width(), rows.height()).toStdString());

    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    const bool encoded = encodeRows(rows.constBits(), rows.width(), rows.height(), rows.bytesPerLine(), space,
                                    qBound(0, quality, 100), &buffer, &size);
    QByteArray bytes;
    if (encoded)
        bytes = QByteArray(reinterpret_cast<const char *>(buffer), qsizetype(size));
    std::free(buffer);
    if (bytes.isEmpty())
        throw std::runtime_error(kJpegWriteError.toStdString());
    return bytes;
}

void WriteJpeg(const QImage &bitmap, const QString &fileName, int quality, WritePurpose purpose)
{
    // Checked before the picture is encoded; written whole or not at all: a
    // stored picture is never left half written.
    GuardedFile file(fileName, purpose);
    // A failure of the file itself is told as the JPEG error, naming the file.
    const auto filed = [&fileName](const std::function<void()> &step) {
        try {
            step();
        } catch (const WriteRefused &) {
            throw;
        } catch (const std::exception &e) {
            throw std::runtime_error(QStringLiteral("Erreur d'écriture de l'image JPEG \"%1\" : %2")
                                         .arg(QDir::toNativeSeparators(fileName), QString::fromUtf8(e.what()))
                                         .toStdString());
        }
    };
    filed([&] { file.open(); });
    const QByteArray bytes = EncodeJpeg(bitmap, quality);
    filed([&] {
        file.write(bytes);
        file.commit();
    });
}

void ReadJpeg(QImage &bitmap, const QString &fileName, JpegReduction reduction)
{
    if (!QFileInfo::exists(fileName))
        return;
    QFile file(fileName);
    QString refusal;
    if (!OpenInputFile(file, -1, refusal))
        throw std::runtime_error(refusal.toStdString());
    const QByteArray data = file.readAll();
    QImage image;
    const DecodeTarget target{allocateImage, &image};
    int width = 0;
    int height = 0;
    const DecodeResult result =
        decodeRows(reinterpret_cast<const unsigned char *>(data.constData()), (unsigned long)data.size(),
                   int(reduction), false, target, &width, &height);
    if (result == DecodeResult::TooLarge)
        throw std::runtime_error(PictureTooLargeText(fileName, width, height).toStdString());
    if (result == DecodeResult::NoMemory)
        throw std::runtime_error(
            QStringLiteral("Mémoire insuffisante pour lire l'image \"%1\" (%2 x %3 pixels).")
                .arg(fileName)
                .arg(width)
                .arg(height)
                .toStdString());
    if (result == DecodeResult::Unsupported)
        throw std::runtime_error(
            QStringLiteral("Le fichier \"%1\" est une image JPEG dont les couleurs ne sont pas reconnues.")
                .arg(fileName)
                .toStdString());
    if (result != DecodeResult::Ok)
        throw std::runtime_error(readErrorText(fileName).toStdString());
    bitmap = image;
}

QSize JpegSize(const QString &fileName, JpegReduction reduction)
{
    QFile file(fileName);
    QString refusal;
    if (!OpenInputFile(file, -1, refusal))
        return {};
    // The header sits at the start; markers before the frame are small.
    QByteArray data = file.read(1 << 16);
    const DecodeTarget none{nullptr, nullptr};
    int width = 0;
    int height = 0;
    DecodeResult result = decodeRows(reinterpret_cast<const unsigned char *>(data.constData()),
                                     (unsigned long)data.size(), int(reduction), true, none, &width, &height);
    if (result == DecodeResult::Failed && !file.atEnd()) {
        // Large metadata (thumbnails, profiles) before the frame: read it all.
        data += file.readAll();
        result = decodeRows(reinterpret_cast<const unsigned char *>(data.constData()),
                            (unsigned long)data.size(), int(reduction), true, none, &width, &height);
    }
    if (result != DecodeResult::Ok)
        return {};
    return QSize(width, height);
}
