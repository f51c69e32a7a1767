#pragma once

#include "storage/WriteGuard.h"

#include <QImage>
#include <QString>

#include "storage/InputLimits.h"

// JPEG files through libjpeg (libjpeg-turbo).

// The texts of the two writing failures, in French as every message.
inline const QString kJpegPixelFormatError = QStringLiteral(
    "L'image ne peut pas être enregistrée en JPEG : son format de pixels n'est pas pris en charge.");
inline const QString kJpegWriteError = QStringLiteral("Erreur d'écriture de l'image JPEG.");
// The widest and tallest picture the JPEG format holds, in pixels.
constexpr int kJpegMaxSide = 65500;
inline QString JpegTooLargeText(qint64 width, qint64 height)
{
    return QStringLiteral("L'image est trop grande pour être enregistrée en JPEG : %1 × %2 points, le format "
                          "n'en admet pas plus de %3 de chaque côté.")
        .arg(width)
        .arg(height)
        .arg(kJpegMaxSide);
}

// The largest picture the program takes (InputLimits): 20000 points a side
// and 150 million points in all, an A3 page scanned at 600 dpi (about 70
// million) with room to spare. Larger sizes are refused from the header,
// before any pixel memory is taken: a few hundred bytes can claim 65500 x
// 65500 pixels.
constexpr qint64 kMaxPicturePixels = InputLimits::PicturePoints;
constexpr qint64 kMaxPictureSide = InputLimits::PictureSide;
// "L'image \"<name>\" déclare W × H points : au-delà de la limite de ..."
// naming the limit passed (a side or the points in all); the name may be empty.
QString PictureTooLargeText(const QString &name, qint64 width, qint64 height);
// Throws InputLimitError with PictureTooLargeText when a side exceeds
// kMaxPictureSide or W x H exceeds kMaxPicturePixels.
void CheckPictureSize(const QString &name, qint64 width, qint64 height);
// The same for a size the user asks for (a thumbnail, a resampling):
// "Une image de W × H points est demandée : au-delà de la limite de ...".
void CheckRequestedPictureSize(qint64 width, qint64 height);

// Reduced reads: the size is divided by the factor, any remainder counting
// as one more pixel (a 101-pixel side read at one half gives 51).
enum class JpegReduction { Whole = 1, Half = 2, Quarter = 4, Eighth = 8 };

// Writes a 24-bit picture (Format_RGB888 or Format_BGR888) or an 8-bit one
// (Format_Grayscale8, or Format_Indexed8 through its palette's grey levels)
// as a three-channel YCbCr JPEG at the quality given (0 to 100). The file
// is replaced only once the new one is complete.
// Throws std::runtime_error: kJpegPixelFormatError for another pixel
// format, kJpegWriteError when encoding fails, and when writing fails the
// same text naming the file and the cause ("disque plein").
void WriteJpeg(const QImage &bitmap, const QString &fileName, int quality,
               WritePurpose purpose = WritePurpose::OwnFile);
// The same encoding into memory, for files written in bulk (the HTML pages'
// thumbnails), where the caller decides how the file is written.
QByteArray EncodeJpeg(const QImage &bitmap, int quality);

// Reads a JPEG file into the bitmap: a colour file (YCbCr, RGB, CMYK or
// YCCK, inverted Adobe CMYK included) gives a 24-bit picture
// (Format_RGB888), a one-channel file an 8-bit grey one (Format_Grayscale8),
// at full size or reduced. Nothing happens (the bitmap is left as it is)
// when the file does not exist. Throws std::runtime_error (French message)
// when the file is not a JPEG it can decode or is larger than
// kMaxPicturePixels.
void ReadJpeg(QImage &bitmap, const QString &fileName, JpegReduction reduction = JpegReduction::Whole);

// The size a read with this reduction gives, read from the file's header
// only; an invalid size when the file is missing or not a JPEG.
QSize JpegSize(const QString &fileName, JpegReduction reduction = JpegReduction::Whole);
