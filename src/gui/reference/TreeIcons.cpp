/*
 * Draws the category folder picture in code: a 16×16 folder in two states, rendered at twice the
 * resolution. CategoryNodeIcon puts the closed state in Normal mode and the open state in Selected
 * mode, so a view switches picture when a node is selected.
 */
#include "reference/TreeIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

QPixmap folderPixmap(bool open)
{
    // Drawn at twice the size so that it stays sharp on dense screens.
    const qreal dpr = 2.0;
    // A 32×32 physical pixmap with ratio 2 behaves as 16×16 logical units, so the drawing
    // coordinates below stay in 0–16.
    QPixmap pixmap(QSize(16, 16) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    // A transparent fill lets only the folder shape show over the row background.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0x8a, 0x62, 0x12);
    p.setPen(QPen(ink, 0.9));
    p.setBrush(QColor(0xe8, 0xb9, 0x4a));
    QPainterPath back;
    back.moveTo(1.5, 3.5);
    back.lineTo(6, 3.5);
    back.lineTo(7.5, 5);
    back.lineTo(14.5, 5);
    back.lineTo(14.5, 13.5);
    back.lineTo(1.5, 13.5);
    back.closeSubpath();
    p.drawPath(back);
    p.setBrush(QColor(0xf7, 0xd5, 0x7a));
    // The open folder has a slanted front polygon, and the closed one a plain rectangle over the
    // back.
    if (open) {
        QPolygonF front;
        front << QPointF(3.5, 7) << QPointF(15.5, 7) << QPointF(13.5, 13.5) << QPointF(1.5, 13.5);
        p.drawPolygon(front);
    } else {
        p.drawRect(QRectF(1.5, 6.5, 13, 7));
    }
    p.end();
    return pixmap;
}

} // namespace

QIcon CategoryNodeIcon()
{
    QIcon icon;
    icon.addPixmap(folderPixmap(false), QIcon::Normal);
    icon.addPixmap(folderPixmap(true), QIcon::Selected);
    return icon;
}
