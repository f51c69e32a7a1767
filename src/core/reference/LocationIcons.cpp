/*
 * Finds the .ico and .bmp pictures in the program's Icon/Location folder and loads one as a small
 * ARGB32 image of at most kNodeIconSize on each side. It stores the image as PNG bytes and decodes
 * those bytes back. A shared transparent image stands for nodes without a picture.
 */
#include "reference/LocationIcons.h"

#include "storage/InputLimits.h"

#include "app/AppContext.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <cstdlib>

QString LocationIconFolder(const AppContext &context)
{
    return context.paths.programDir + QStringLiteral("Icon/Location/");
}

QString LocationIconFilter()
{
    return QStringLiteral("icône (*.ico);;Bitmap (*.bmp)");
}

// Keeps only .ico and .bmp files, whatever the case of the suffix, sorted by name ignoring case,
// as absolute paths. A missing folder gives an empty list.
QStringList ListLocationIcons(const QString &folder)
{
    QStringList files;
    const QDir dir(folder);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &fi : entries) {
        const QString suffix = fi.suffix().toLower();
        if (suffix == QLatin1String("ico") || suffix == QLatin1String("bmp"))
            files << fi.absoluteFilePath();
    }
    return files;
}

namespace {
// The largest icon side taken (a tree shows them at 16 x 16).
constexpr int kMaxIconSide = 512;
} // namespace

QImage LoadLocationIcon(const QString &filePath)
{
    // An icon is small: a file claiming a large picture is not one.
    QFile file(filePath);
    QString refusal;
    // Files over the definition size limit are refused without reading. The refusal text is not
    // used.
    if (!OpenInputFile(file, InputLimits::DefinitionBytes, refusal))
        return {};
    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true);
    // The header size is checked before decoding. A size the reader cannot tell is invalid and
    // lets the image through.
    if (const QSize size = reader.size();
        size.isValid() && (size.width() > kMaxIconSide || size.height() > kMaxIconSide))
        return {};
    QImage best;
    int bestScore = 0;
    // An .ico file holds several sizes: take the one nearest 16 x 16.
    const int count = std::max(1, reader.imageCount());
    for (int i = 0; i < count; ++i) {
        if (i > 0 && !reader.jumpToImage(i))
            break;
        const QImage image = reader.read();
        if (image.isNull())
            continue;
        // Distance from the node size, e.g. 32 x 32 scores 32 and 16 x 16 scores 0. On equal
        // scores the earlier image stays.
        const int score = std::abs(image.width() - kNodeIconSize) + std::abs(image.height() - kNodeIconSize);
        if (best.isNull() || score < bestScore) {
            best = image;
            bestScore = score;
        }
    }
    if (best.isNull())
        return {};
    // Larger images are squeezed to the node size, ignoring the aspect ratio; smaller ones keep
    // their size.
    if (best.width() > kNodeIconSize || best.height() > kNodeIconSize)
        best = best.scaled(kNodeIconSize, kNodeIconSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return best.convertToFormat(QImage::Format_ARGB32);
}

QByteArray NodeImageBytes(const QImage &image)
{
    if (image.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray ReadLocationIconFile(const QString &filePath)
{
    return NodeImageBytes(LoadLocationIcon(filePath));
}

QImage DecodeNodeImage(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return {};
    return QImage::fromData(bytes);
}

// Built once on the first call.
QImage BlankNodeImage()
{
    static const QImage blank = [] {
        QImage image(kNodeIconSize, kNodeIconSize, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        return image;
    }();
    return blank;
}
