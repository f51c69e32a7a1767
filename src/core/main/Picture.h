#pragma once

#include "storage/WriteGuard.h"

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>

#include <functional>

class Dataset;
class Feedback;
struct Settings;

// Picture routines shared by the document images, the record photos, the
// scanner window and the HTML pages.
//
// Pictures are QImage objects; the routines that compute pixels work on
// 24-bit pictures (QImage::Format_RGB888, rows padded to 4 bytes) and
// convert their input first. The arithmetic follows the stored pictures of
// earlier versions bit for bit: sizes and positions are computed in x87
// extended precision (long double) and truncated toward zero, so that a
// thumbnail made today equals one made years ago from the same file.

// The rectangle in which a picture of W x H is shown (or to which it is
// scaled) inside a box of BW x BH.
struct PictureFit
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    // False when the picture fits as it is: it is then centred at its own
    // size and must never be enlarged on screen.
    bool scaled = false;
    QRect rect() const { return QRect(left, top, width, height); }
};

// A picture that fits is centred at its size; a larger one is scaled by the
// smaller factor, the other side being (box side / picture side) x other
// side in extended precision, truncated: 126 x 42 in 90 x 90 gives 90 x 29.
PictureFit FitPicture(int boxWidth, int boxHeight, int pictureWidth, int pictureHeight);

// The picture in 24 bits per pixel (QImage::Format_RGB888); a null picture stays null.
QImage To24Bit(const QImage &picture);

// Replaces the bitmap by a 24-bit copy of newWidth x newHeight, each pixel a
// blend of its nearest source pixels weighted by the inverse of their
// distance to the sample point (not bilinear). Resampling to the same size
// shifts the picture by half a pixel. A size of 0 gives a null picture.
void ResamplePicture(QImage &bitmap, int newWidth, int newHeight);
// The same, returning the copy and leaving the source alone.
QImage Resampled(const QImage &bitmap, int newWidth, int newHeight);

// Replaces the picture by a 24-bit copy fitted into the box (no background),
// always resampled, so that a picture smaller than the box keeps its size.
void ScaleToThumbnail(QImage &picture, int boxWidth, int boxHeight);

// The stored thumbnail: the picture fitted into the box, always resampled,
// and drawn centred (offsets truncated) on a white 24-bit box.
QImage ThumbnailOnWhite(const QImage &picture, int boxWidth, int boxHeight);

// Rotates a picture a quarter turn: 90 clockwise ("Pivoter à droite"),
// 270 counter-clockwise ("Pivoter à gauche"). The result is 24-bit.
// Throws std::invalid_argument for any other angle.
void RotatePicture(QImage &bitmap, int angle);

// Loads any picture file Qt reads, up to kMaxPicturePixels (Jpeg.h).
// Throws std::runtime_error (French message) when the file is missing, is
// not a picture or is larger.
QImage LoadPicture(const QString &path);
// The filter of the dialogs that choose a picture: every format LoadPicture
// reads here, all together first ("Toutes les images (*.jpg *.jpeg *.png
// ...)"), then one entry per format.
QString PictureFileFilter();

// PNG pictures are decoded by libpng's simplified interface, which keeps its
// errors and warnings to itself (Qt's reader and Leptonica let libpng print
// English texts on the error output for a damaged file).
bool LooksLikePng(const QByteArray &head);
struct PngPicture
{
    QImage picture;       // 32-bit RGBA
    bool damaged = false; // decoded in spite of a warning (a bad checksum, a cut chunk)
};
// Throws std::runtime_error (French message naming `name`) when the bytes
// are no readable PNG or the picture is larger than kMaxPicturePixels.
PngPicture DecodePng(const QByteArray &bytes, const QString &name);
// True when the upper-cased extension is ".JPG" or ".JPEG": such files are
// stored byte for byte and decoded with ReadJpeg.
bool IsJpegFileName(const QString &path);

// Thumbnails live in blob fields as Windows bitmap files (24-bit BMP).
QByteArray PictureToBlob(const QImage &picture);
// A null picture when the blob is empty or not a picture.
QImage PictureFromBlob(const QByteArray &blob);

// The picture as it is stored: 24-bit, reduced to fit maxWidth x maxWidth
// when a side exceeds it (no limit for maxWidth <= 0).
QImage PictureForStorage(const QImage &picture, int maxWidth);

// The file step of StorePicture: a JPEG source is decoded (to refuse a
// damaged or oversized file) and then copied byte for byte;
// any other picture is made 24-bit, reduced to fit maxWidth x maxWidth when
// one of its sides exceeds maxWidth, and written with WriteJpeg at the
// quality given. The target is replaced only once the new file is complete.
// Throws std::runtime_error.
void StorePictureFile(const QString &source, const QString &target, int maxWidth, int jpegQuality,
                      WritePurpose purpose);
// The thumbnail step of StorePicture: the source (a JPEG through ReadJpeg)
// as ThumbnailOnWhite into thumbWidth x thumbHeight.
QImage PictureFileThumbnail(const QString &source, int thumbWidth, int thumbHeight);

// Stores a picture file as the JPEG `target` and its thumbnail in field
// `thumbnailField` of the current row of `dataset`. The row is posted and
// reopened (on the same Id) first, so that a new row has its key, and again
// at the end. Uses settings.MaxWidth and settings.JpegQuality. The hourglass
// shows meanwhile. On failure nothing of the row changes (the edit is
// cancelled) and the error propagates: "Erreur d'écriture de l'image JPEG …", a
// French message for an unreadable source, or DbError.
void StorePicture(Dataset &dataset, const QString &thumbnailField, const QString &target,
                  const QString &source, int thumbWidth, int thumbHeight, const Settings &settings);

// The photo of a magazine, publisher or author: StorePicture where the
// thumbnail field is the one the window's picture control is bound to (the
// control follows the dataset's change signal). The target depends on the
// row's key, which a new row only has once posted: the function receives
// that key after the first post.
void StorePhoto(Dataset &dataset, const QString &thumbnailField,
                const std::function<QString(qint64 key)> &targetForKey, const QString &source, int thumbWidth,
                int thumbHeight, const Settings &settings);
void StorePhoto(Dataset &dataset, const QString &thumbnailField, const QString &target, const QString &source,
                int thumbWidth, int thumbHeight, const Settings &settings);

// As StorePhoto for a picture already in memory (a scan): always written
// with WriteJpeg, reduced when larger than MaxWidth; the thumbnail is made
// from the picture itself.
void StoreScannedPhoto(Dataset &dataset, int thumbWidth, int thumbHeight, const QString &thumbnailField,
                       const std::function<QString(qint64 key)> &targetForKey, const QImage &picture,
                       const Settings &settings);
void StoreScannedPhoto(Dataset &dataset, int thumbWidth, int thumbHeight, const QString &thumbnailField,
                       const QString &target, const QImage &picture, const Settings &settings);

// Clears the picture and thumbnail fields of the current row (posting and
// reopening it before and after), then deletes the JPEG file when it exists.
void DeletePhoto(Dataset &dataset, const QString &pictureField, const QString &target,
                 const QString &thumbnailField);

// Deletes the file when it exists; a file already gone is not an error.
void DeleteFileIfAny(const QString &path);

// What a save dialog is asked for; the window translates it to its dialog.
struct SaveAsRequest
{
    QString title;         // "Enregistrer l'image sous ..."
    QString defaultSuffix; // "jpg", without the point; may be empty
    QString filter;        // Qt filter text, e.g. "Image Jpeg (*.jpg)"
    QString fileName;      // suggested name, already safe for a file name
};
// Shows the dialog and returns the chosen path, empty when cancelled.
using SaveAsChooser = std::function<QString(const SaveAsRequest &request)>;

// Lets the user save a copy of a stored JPEG: when the file is missing the
// error text (SavePictureMissingText) goes to feedback and nothing else
// happens; otherwise the chooser is asked with the suggested name made safe
// (SafeFileName) and the file is copied there. An existing file is replaced:
// the chooser is the one to ask first (the windows' save dialog does). True
// when a copy was written. Throws std::runtime_error when the copy fails.
bool SavePictureAs(const QString &path, const QString &suggestedName, Feedback &feedback,
                   const SaveAsChooser &choose);
// Copies a file over the target (replaced only once the copy is complete).
// Throws std::runtime_error (French message).
void CopyFileOver(const QString &source, const QString &target, WritePurpose purpose);

// The rows (0-based, first and last) a print of `count` pictures covers:
// the current one for a selection, pages fromPage to toPage (counted from
// 1, clamped to the rows; 0 for "not given") for a range, every row
// otherwise. Throws std::runtime_error (French message) for a range whose
// first page comes after its last.
struct PrintedRows
{
    int first = 0;
    int last = -1;
};
PrintedRows PrintRange(int count, bool selection, int current, bool pageRange, int fromPage, int toPage);

// Texts of the missing-picture messages ("\r" is a line break).
QString ViewPictureMissingText(const QString &path);  // the viewer
QString SavePictureMissingText(const QString &path);  // SavePictureAs
QString PrintPictureMissingText(const QString &path); // the preview window

// The caption of the picture label: "Image (640 x 480)", or "Image" without picture.
QString PictureLabelText(const QImage &picture);
