/*
 * The about box: a frameless window over the others, in paper and ink colours. The constructor
 * draws the side picture, cuts the title from the splash banner and fills version, year and
 * contact. setConnection writes the data source and connection lines, cut to fit; centreOn places
 * the box over its owner; any click on it closes it with accept.
 */
#include "main/About.h"

#include "app/AppConstants.h"
#include "app/Splash.h"
#include "ui_About.h"

#include <QDate>
#include <QPainter>

namespace {
const QColor kPaper(0xf6, 0xf1, 0xe4);
const QColor kInk(0x1f, 0x1c, 0x18);
} // namespace

TAbout::TAbout(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_ui(std::make_unique<Ui::About>())
{
    m_ui->setupUi(this);
    // Closing does not delete the dialog; its owner keeps it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // The usual window, and the two lines of the connection.
    setFixedSize(510, 210);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kPaper);
    pal.setColor(QPalette::WindowText, kInk);
    setPalette(pal);

    const qreal dpr = devicePixelRatioF();
    // Both pictures are made at the screen's pixel ratio so they stay sharp on high-density
    // displays.
    m_ui->Img_Side->setPixmap(sidePicture(m_ui->Img_Side->minimumSize(), dpr));
    // The masthead of the program's banner, without the columns under it.
    const QSize title = m_ui->Img_Title->minimumSize();
    // The banner is drawn 124 high and only its top is kept. The rectangle is in device pixels: a
    // 300 by 60 title at ratio 2 copies 600 by 120 from a 600 by 248 banner.
    const QPixmap banner = TSplash::banner(QSize(title.width(), 124), dpr);
    m_ui->Img_Title->setPixmap(banner.copy(QRect(QPoint(0, 0), title * dpr)));
    m_ui->Lab_Version->setText(QStringLiteral("Version ") + AppConstants::Version);
    const QString year = QString::number(QDate::currentDate().year());
    // The year in the designed text is replaced by the current year; text without it is left as it
    // is.
    m_ui->Lab_Maker->setText(m_ui->Lab_Maker->text().replace(QStringLiteral("2008"), year));
    m_ui->Lab_Contact->setText(AppConstants::ContactEmail);
    m_ui->Lab_WebSite->setText(AppConstants::WebSite);
}

TAbout::~TAbout() = default;

void TAbout::setConnection(const QString &source, const QString &connection)
{
    const std::pair<QLabel *, QString> lines[] = {{m_ui->Lab_DataSource, source},
                                                  {m_ui->Lab_Connection, connection}};
    // The room beside the picture, less the layout's margins.
    const int room = width() - m_ui->Img_Side->minimumWidth() - 24;
    for (const auto &[label, text] : lines) {
        // Cut in the middle so the start and end of a path stay readable; the tooltip keeps the
        // full text.
        label->setText(label->fontMetrics().elidedText(text, Qt::ElideMiddle, room));
        label->setToolTip(text);
    }
}

void TAbout::centreOn(const QWidget *owner)
{
    if (owner == nullptr)
        return;
    const QRect frame = owner->frameGeometry();
    // Centred on the owner's frame: an owner 800 wide at x 100 puts this 510-wide box at x 245.
    move(frame.x() + (frame.width() - width()) / 2, frame.y() + (frame.height() - height()) / 2);
}

void TAbout::mousePressEvent(QMouseEvent *event)
{
    Q_UNUSED(event);
    accept();
}

// A folded newspaper on a dark band, drawn so that it stays sharp at any scale.
QPixmap TAbout::sidePicture(const QSize &size, qreal devicePixelRatio)
{
    // The pixmap is in device pixels while the drawing below uses logical coordinates.
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(kInk);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = size.width();
    const qreal h = size.height();
    const QRectF sheet(w * 0.18, h * 0.22, w * 0.64, h * 0.56);
    // A translucent shadow 3 pixels below and right of the sheet.
    p.fillRect(sheet.translated(3, 3), QColor(0, 0, 0, 90));
    p.fillRect(sheet, kPaper);
    // A dark masthead bar 5 pixels high across the top of the sheet.
    p.fillRect(QRectF(sheet.left() + 5, sheet.top() + 6, sheet.width() - 10, 5), kInk);
    p.setPen(QPen(QColor(0xa8, 0xa0, 0x90), 1.4));
    // Grey text lines every 5 pixels, in two columns split at the centre with a 6-pixel gutter.
    for (qreal y = sheet.top() + 18; y < sheet.bottom() - 5; y += 5)
        p.drawLine(QPointF(sheet.left() + 5, y), QPointF(sheet.center().x() - 3, y));
    for (qreal y = sheet.top() + 18; y < sheet.bottom() - 5; y += 5)
        p.drawLine(QPointF(sheet.center().x() + 3, y), QPointF(sheet.right() - 5, y));
    p.end();
    return pixmap;
}
