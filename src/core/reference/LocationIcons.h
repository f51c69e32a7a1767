#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

class AppContext;

// Location icons: the pictures offered for location nodes live in the
// program folder's "Icon/Location/"; a node stores its icon, at most 16 x 16,
// in TREE_LOCATION.NodeImg.

constexpr int kNodeIconSize = 16;

QString LocationIconFolder(const AppContext &context);
// The file filter of the icon choice (Qt's form of "icône|*.ico|Bitmap|*.bmp").
QString LocationIconFilter();
// The .ico and .bmp files of a folder (the suffix in any case), full paths
// sorted by name.
QStringList ListLocationIcons(const QString &folder);

// The picture of an icon file, scaled to 16 x 16 when it is larger than 16
// pixels in height or width (a smaller one keeps its size). Of the pictures
// an .ico file holds, the one closest to 16 x 16 is taken. A null image when
// the file cannot be read.
QImage LoadLocationIcon(const QString &filePath);
// The bytes stored in NodeImg for a picture (PNG); empty for a null image.
QByteArray NodeImageBytes(const QImage &image);
// LoadLocationIcon then NodeImageBytes: empty when the file cannot be read.
QByteArray ReadLocationIconFile(const QString &filePath);
// A stored NodeImg (PNG, or the BMP of older databases) as a picture; null
// when empty or unreadable.
QImage DecodeNodeImage(const QByteArray &bytes);
// A transparent 16 x 16 picture: what a node without an icon shows, so that
// its text stays in line with its siblings' and its children indented.
QImage BlankNodeImage();
