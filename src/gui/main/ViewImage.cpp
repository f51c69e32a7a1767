/*
 * Loads, shows and saves single pictures for the picture windows. LoadPictureFile sends JPEG names
 * to ReadJpeg and every other file to LoadPicture. ViewPicture reports a missing or unreadable
 * file in an error dialog; otherwise it shows the picture modally in a TViewImage. TViewImage
 * keeps the picture and passes it to PlacePicture after setPicture and after every resize, with
 * the window less the margin as the box. PlacePicture sizes the label with FitPicture and converts
 * the image to a pixmap again only when its cache key changes.
 */
#include "main/ViewImage.h"

#include "app/Feedback.h"
#include "main/Jpeg.h"
#include "storage/TextHelpers.h"
#include "toolkit/Dialogs.h"
#include "toolkit/GuiFeedback.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QResizeEvent>
#include <QScreen>

#include <stdexcept>

namespace {

// Below this the window no longer shrinks: the picture would be unreadable.
constexpr int kMinimumViewSize = 201;
// Gap in pixels on each side between the window's edge and the picture. With the 201 pixel minimum
// window, the box is never under 181 pixels square.
constexpr int kViewMargin = 10;

} // namespace

void PlacePicture(QLabel *image, const QRect &box, const QImage &picture)
{
    // An empty picture or a box with no area leaves the label blank and zero-sized at the box's
    // corner, so FitPicture only sees a real picture and positive box sizes.
    if (picture.isNull() || box.width() <= 0 || box.height() <= 0) {
        image->clear();
        image->setGeometry(box.x(), box.y(), 0, 0);
        return;
    }
    // FitPicture gives the picture's size and offset inside the box; scaled tells the label
    // whether to stretch the pixmap to that size.
    const PictureFit fit = FitPicture(box.width(), box.height(), picture.width(), picture.height());
    image->setScaledContents(fit.scaled);
    // A page scanned at 600 dpi would take hundreds of megabytes more as a
    // pixmap: while it is shown well below that size, a reduced copy serves.
    constexpr int kLargestShownSide = 4096;
    // Reduced only when the source is over 4096 on a side but is shown within 4096. For example, a
    // 5000x7000 page fitted to 700x980 is converted from a copy of about 2925x4096.
    const bool reduced = (picture.width() > kLargestShownSide || picture.height() > kLargestShownSide) &&
                         fit.width <= kLargestShownSide && fit.height <= kLargestShownSide;
    // Only the pixmap is replaced, not re-converted, when the same picture is placed again.
    const qint64 key = picture.cacheKey() * 2 + (reduced ? 1 : 0);
    // On the first placement the property does not exist yet and reads as 0.
    if (image->property("pictureKey").toLongLong() != key) {
        image->setPixmap(
            QPixmap::fromImage(reduced ? picture.scaled(kLargestShownSide, kLargestShownSide,
                                                        Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                       : picture));
        image->setProperty("pictureKey", key);
    }
    // The geometry is set on every call, even when the pixmap is kept, so a resize only moves and
    // sizes the label.
    image->setGeometry(fit.rect().translated(box.topLeft()));
}

QImage LoadPictureFile(const QString &path)
{
    if (!IsJpegFileName(path))
        return LoadPicture(path);
    // Only JPEG names are checked here; the message names the file alone, without its folder.
    if (!QFileInfo::exists(path))
        throw std::runtime_error(
            QStringLiteral("Fichier \"%1\" introuvable.").arg(QFileInfo(path).fileName()).toStdString());
    QImage picture;
    ReadJpeg(picture, path);
    return picture;
}

SaveAsChooser DialogSaveAsChooser(QWidget *parent, bool confirmOverwrite)
{
    // The lambda captures the parent and the flag by value and passes each request's title, name,
    // filter and suffix on to the toolkit dialog.
    return [parent, confirmOverwrite](const SaveAsRequest &request) {
        return Dialogs::instance().saveFileNameWithSuffix(
            parent, request.title, request.fileName, request.filter, request.defaultSuffix, confirmOverwrite);
    };
}

void ViewPicture(const QString &path, QWidget *parent)
{
    // Checked before loading so that a missing file gets ViewPictureMissingText rather than the
    // loader's exception text.
    if (!QFileInfo::exists(path)) {
        Dialogs::instance().error(parent, ViewPictureMissingText(path));
        return;
    }
    QImage picture;
    try {
        picture = LoadPictureFile(path);
    } catch (const std::exception &e) {
        Dialogs::instance().error(parent, QString::fromUtf8(e.what()));
        return;
    }
    TViewImage view(parent);
    view.setPicture(picture);
    view.exec();
}

bool SavePictureAs(const QString &path, const QString &suggestedName, QWidget *parent)
{
    GuiFeedback feedback(parent);
    try {
        // The dialog asks before an existing file is replaced (earlier
        // versions replaced it without a word).
        return SavePictureAs(path, suggestedName, feedback, DialogSaveAsChooser(parent, true));
    } catch (const std::exception &e) {
        Dialogs::instance().error(parent, QString::fromUtf8(e.what()));
    }
    return false;
}

TViewImage::TViewImage(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ViewImage"));
    setWindowTitle(CaptionFromTitle(QStringLiteral("  Visualisation d'une Image")));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setSizeGripEnabled(true);
    setMinimumSize(kMinimumViewSize, kMinimumViewSize);
    m_image = new QLabel(this);
    m_image->setObjectName(QStringLiteral("Image"));
    m_image->setAlignment(Qt::AlignCenter);

    // Large enough for a scanned page, without leaving the screen.
    QSize size(800, 600);
    // 800x600 is capped at 90 % of the available area of the parent's screen, or of the primary
    // screen. For example, an area of 1024x600 gives 800x540, and the window is then centred on
    // that area. With no screen, the window is only resized.
    if (const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        size = size.boundedTo(area.size() * 9 / 10);
        resize(size);
        move(area.center() - rect().center());
    } else {
        resize(size);
    }
}

TViewImage::~TViewImage() = default;

void TViewImage::setPicture(const QImage &picture)
{
    // The picture is placed at once, at the window's current size.
    m_picture = picture;
    placePicture();
}

void TViewImage::resizeEvent(QResizeEvent *event)
{
    // The base handler runs first, so width() and height() already hold the new size when the box
    // is computed.
    QDialog::resizeEvent(event);
    placePicture();
}

void TViewImage::placePicture()
{
    const QRect box(kViewMargin, kViewMargin, width() - 2 * kViewMargin, height() - 2 * kViewMargin);
    PlacePicture(m_image, box, m_picture);
}
