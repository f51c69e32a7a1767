#pragma once

#include "main/Picture.h"

#include <QDialog>
#include <QImage>

class QLabel;
class QRect;

// Pictures on screen, shared by the picture windows: a picture label placed
// inside a frame by FitPicture, stretched only when the picture is larger
// than the box (a small picture is never enlarged).
void PlacePicture(QLabel *image, const QRect &box, const QImage &picture);
// Reads a picture file: ".jpg"/".jpeg" (any case) through ReadJpeg, any
// other file as Qt reads it. Throws std::runtime_error (French message).
QImage LoadPictureFile(const QString &path);

// The save dialog behind SavePictureAs and the saving of attached files,
// through the toolkit's dialogs. With confirmOverwrite false the dialog
// leaves replacing an existing file to the caller.
SaveAsChooser DialogSaveAsChooser(QWidget *parent, bool confirmOverwrite);

// Shows a stored picture in TViewImage, modally; a missing file is reported.
void ViewPicture(const QString &path, QWidget *parent);
// Lets the user save a copy of a stored JPEG under another name; a missing
// file or a failed copy is reported. True when a copy was written.
bool SavePictureAs(const QString &path, const QString &suggestedName, QWidget *parent);

// A resizable window showing one picture, fitted into the window less a
// margin of 10 pixels all round and fitted again whenever the window's size
// changes.
class TViewImage : public QDialog
{
    Q_OBJECT

public:
    explicit TViewImage(QWidget *parent = nullptr);
    ~TViewImage() override;

    void setPicture(const QImage &picture);
    QImage picture() const { return m_picture; }
    QLabel *image() const { return m_image; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placePicture();

    QLabel *m_image = nullptr;
    QImage m_picture;
};
