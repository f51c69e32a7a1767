/*
 * Builds the frameless start-up window from its form, gives it paper and ink colours, fills in the
 * year and the version, and centres it on its screen. The banner is not loaded from a file;
 * banner() draws it into a pixmap sized in device pixels, as a small newspaper front page: a
 * masthead between rules, a shaded picture and two columns of grey strokes. Callers report loading
 * through the label and gauge that info() and barre() return.
 */
#include "app/Splash.h"

#include "app/AppConstants.h"
#include "ui_Splash.h"

#include <QDate>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

namespace {

const QColor kPaper(0xf6, 0xf1, 0xe4);
const QColor kInk(0x1f, 0x1c, 0x18);
const QColor kGreyInk(0xa8, 0xa0, 0x90);

// Rows of grey strokes standing for the text of a column.
void drawColumnText(QPainter &p, const QRectF &r, int seed)
{
    p.setPen(QPen(kGreyInk, 1.6));
    int n = seed;
    for (qreal y = r.top() + 1; y < r.bottom(); y += 5.5) {
        // A small fixed sequence modulo 29, so the same seed always gives the same pattern. For
        // seed 3, 3*37+11 = 122 and 122 % 29 = 6, so the first row runs the full width because 6 %
        // 7 != 0.
        n = (n * 37 + 11) % 29;
        // Most lines run the full measure; the last of a paragraph is short.
        const qreal length = (n % 7 == 0) ? r.width() * 0.55 : r.width();
        p.drawLine(QPointF(r.left(), y), QPointF(r.left() + length, y));
    }
}

} // namespace

TSplash::TSplash(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , m_ui(std::make_unique<Ui::Splash>())
{
    m_ui->setupUi(this);
    setFixedSize(505, 170);
    // Auto-fill paints the window background in the palette's Window colour, which is the paper
    // tone.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kPaper);
    pal.setColor(QPalette::WindowText, kInk);
    setPalette(pal);

    const QString year = QString::number(QDate::currentDate().year());
    // Every occurrence of the text 2008 in the form's maker line is replaced by the current year.
    m_ui->Lab_Maker->setText(m_ui->Lab_Maker->text().replace(QStringLiteral("2008"), year));
    m_ui->Lab_Version->setText(QStringLiteral("Version ") + AppConstants::Version);
    m_ui->barre->setStyleSheet(QStringLiteral("#barre { border: none; background: #e2dac6; }"
                                              "#barre::chunk { background: #0050d2; }"));
    m_ui->Picture->setPixmap(banner(m_ui->Picture->size(), devicePixelRatioF()));
    centreOnScreen();
}

TSplash::~TSplash() = default;

QLabel *TSplash::info() const
{
    return m_ui->info;
}

QProgressBar *TSplash::barre() const
{
    return m_ui->barre;
}

void TSplash::centreOnScreen()
{
    QScreen *screen = this->screen();
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    const QRect area = screen->geometry();
    // Centres on the full screen geometry, taskbars included.
    move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
}

QPixmap TSplash::banner(const QSize &size, qreal devicePixelRatio)
{
    // The backing store is in device pixels: 480x100 at ratio 1.5 gives 720x150. Once the ratio is
    // set on the pixmap, the painting below works in logical units.
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(kPaper);

    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = size.width();
    const qreal margin = 14;

    // Masthead between a heavy and a light rule, as on a front page.
    p.fillRect(QRectF(margin, 10, w - 2 * margin, 2.5), kInk);
    p.fillRect(QRectF(margin, 14.5, w - 2 * margin, 0.8), kInk);
    QFont mast(QStringLiteral("DejaVu Serif"));
    mast.setPixelSize(34);
    mast.setBold(true);
    mast.setLetterSpacing(QFont::PercentageSpacing, 104);
    p.setFont(mast);
    p.setPen(kInk);
    p.drawText(QRectF(margin, 15, w - 2 * margin, 46), Qt::AlignCenter, AppConstants::Title);
    p.fillRect(QRectF(margin, 62, w - 2 * margin, 0.8), kInk);
    p.fillRect(QRectF(margin, 64.5, w - 2 * margin, 2.5), kInk);

    // Three columns below: a picture with its caption, then two articles.
    const qreal top = 74;
    const qreal bottom = size.height() - 4;
    const qreal gutter = 12;
    // Three equal columns with two gutters between them. For a width of 480, (480 - 28 - 24) / 3 =
    // 142.67 per column.
    const qreal col = (w - 2 * margin - 2 * gutter) / 3;

    // The picture stops 12 pixels short of the bottom, which leaves room for its caption strokes
    // drawn 5 pixels below it.
    const QRectF photo(margin, top, col, bottom - top - 12);
    QLinearGradient shade(photo.topLeft(), photo.bottomRight());
    shade.setColorAt(0, QColor(0xcf, 0xc6, 0xb3));
    shade.setColorAt(1, QColor(0x8d, 0x84, 0x74));
    p.fillRect(photo, shade);
    // A plain landscape in the picture: hills under a pale sun.
    QPainterPath hills;
    hills.moveTo(photo.left(), photo.bottom());
    hills.lineTo(photo.left(), photo.top() + photo.height() * 0.7);
    hills.quadTo(photo.left() + col * 0.3, photo.top() + photo.height() * 0.35, photo.left() + col * 0.6,
                 photo.top() + photo.height() * 0.68);
    hills.quadTo(photo.left() + col * 0.8, photo.top() + photo.height() * 0.5, photo.right(),
                 photo.top() + photo.height() * 0.62);
    hills.lineTo(photo.right(), photo.bottom());
    hills.closeSubpath();
    p.fillPath(hills, QColor(0x5e, 0x57, 0x4b));
    // The pen is cleared so the sun is a plain disc; drawColumnText sets its own pen afterwards.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xf2, 0xec, 0xdc));
    p.drawEllipse(QPointF(photo.left() + col * 0.74, photo.top() + photo.height() * 0.3), 6, 6);
    drawColumnText(p, QRectF(margin, photo.bottom() + 5, col * 0.8, 6), 3);

    for (int i = 1; i < 3; ++i) {
        const qreal x = margin + i * (col + gutter);
        // Headline strokes, heavier than the text.
        p.fillRect(QRectF(x, top, col, 4), kInk);
        p.fillRect(QRectF(x, top + 7, col * 0.7, 4), kInk);
        drawColumnText(p, QRectF(x, top + 17, col, bottom - top - 17), 5 + i * 4);
        // Only the middle column draws the rules, each halfway into a gutter, so each of the two
        // gutters gets one line.
        if (i == 1) {
            p.setPen(QPen(kGreyInk, 0.8));
            p.drawLine(QPointF(x - gutter / 2, top), QPointF(x - gutter / 2, bottom));
            p.drawLine(QPointF(x + col + gutter / 2, top), QPointF(x + col + gutter / 2, bottom));
        }
    }
    p.end();
    return pixmap;
}
