/*
 * The wait window shows a task title, a message and a gauge. The gauge's cursor is a child widget
 * whose width is the fraction of steps done. Each step setter stores the numbers and calls
 * updateGauge, which repaints at once because the caller's work keeps the event loop busy.
 * progress() is the entry point for core routines. Position 0 resets the steps and places and
 * shows the window; later positions move the cursor and process events at most every 50 ms.
 */
#include "app/Wait.h"

#include "ui_Wait.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>

TWait::TWait(QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , m_ui(std::make_unique<Ui::Wait>())
{
    m_ui->setupUi(this);
    setFixedSize(277, 65);
    // Dark text on the light gradient, whatever the palette of the desktop.
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, QColor(0x10, 0x20, 0x50));
    setPalette(pal);
    m_ui->Gauge_Back->setStyleSheet(
        QStringLiteral("#Gauge_Back { background: #ffffff; border: 1px solid #7f9bd8; }"));
    m_ui->Gauge_Cursor->setStyleSheet(QStringLiteral("#Gauge_Cursor { background: qlineargradient(x1:0, "
                                                     "y1:0, x2:0, y2:1, stop:0 #3399ff, stop:1 #0050d2); }"));
    // The track starts hidden until showGauge(true) is called.
    m_ui->Gauge_Back->hide();
    updateGauge();
}

TWait::~TWait() = default;

void TWait::setTask(const QString &task)
{
    m_ui->Lab_Task->setText(task);
}

void TWait::setMessage(const QString &msg)
{
    m_ui->Lab_Msg->setText(msg);
}

void TWait::setSteps(int steps)
{
    m_steps = steps;
    m_step = 0;
    updateGauge();
}

void TWait::setStep(int step)
{
    m_step = step;
    updateGauge();
}

void TWait::step(const QString &msg)
{
    m_ui->Lab_Msg->setText(msg);
    ++m_step;
    updateGauge();
}

void TWait::stepTask(const QString &task)
{
    m_ui->Lab_Task->setText(task);
    ++m_step;
    updateGauge();
}

void TWait::showGauge(bool visible)
{
    m_ui->Gauge_Back->setVisible(visible);
}

int TWait::cursorWidth(int step, int steps)
{
    // No steps yet means nothing done, not a division by zero.
    if (steps <= 0 || step <= 0)
        return 0;
    if (step >= steps)
        return GaugeWidth;
    // Integer arithmetic: exact truncation where a double would give 2.999...
    return static_cast<int>(static_cast<qint64>(step) * GaugeWidth / steps);
}

void TWait::updateGauge()
{
    // The cursor takes the track's height, and its width follows m_step.
    m_ui->Gauge_Cursor->setGeometry(0, 0, cursorWidth(m_step, m_steps), m_ui->Gauge_Back->height());
    // The caller is usually busy until its next step: paint now, not later.
    if (m_ui->Gauge_Back->isVisible())
        m_ui->Gauge_Back->repaint();
}

void TWait::centreInWorkArea()
{
    QScreen *screen = this->screen();
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    const QRect area = screen->availableGeometry();
    // The work area's right and bottom edges are exclusive, as the formula wants.
    const int right = area.x() + area.width();
    const int bottom = area.y() + area.height();
    // For an area at (0,0) of 1920x1040: (1920-277)/2 = 821 and (1040-65)/2 = 487.
    move((right - width()) / 2, (bottom - height()) / 2);
}

void TWait::centreOn(const QWidget *owner)
{
    if (owner == nullptr) {
        centreInWorkArea();
        return;
    }
    const QRect frame = owner->frameGeometry();
    // Centres on the owner's frame, window decorations included.
    move(frame.x() + (frame.width() - width()) / 2, frame.y() + (frame.height() - height()) / 2);
}

void TWait::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, QColor(0xf4, 0xf8, 0xff));
    gradient.setColorAt(1, QColor(0xbf, 0xd2, 0xf5));
    painter.fillRect(rect(), gradient);
    painter.setPen(QColor(0x00, 0x50, 0xd2));
    // The rectangle is shrunk by one so the right and bottom border lines fall inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TWait::progress(int count, int position, const QWidget *owner)
{
    if (position == 0) {
        setSteps(count);
        if (owner)
            centreOn(owner);
        else
            centreInWorkArea();
        show();
        raise();
        // An immediate paint makes the window appear before the caller's work starts. The timer
        // then counts from that paint.
        repaint();
        m_sinceRepaint.start();
        return;
    }
    setStep(position);
    // An invalid timer, meaning position 0 never came, forces a paint. The last position always
    // paints, so the gauge ends full. processEvents lets the window update but leaves user input
    // queued during the operation.
    if (!m_sinceRepaint.isValid() || m_sinceRepaint.elapsed() >= 50 || position == count) {
        repaint();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        m_sinceRepaint.start();
    }
}
