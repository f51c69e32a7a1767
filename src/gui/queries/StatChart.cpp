/*
 * Wraps one StatisticChart value in a widget. setValues rebuilds the chart from labelled numbers
 * with MakeStatisticChart, and setMarks relabels the existing slices in place. paintEvent, print
 * and render all pass that same chart to the shared drawing functions, so the screen, the page and
 * the image match. A QTimer owned by the widget moves the start angle forward while rotation is
 * on, and each rebuild keeps that angle.
 */
#include "queries/StatChart.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QPrinter>
#include <QTimer>

#include <stdexcept>

TStatChart::TStatChart(QWidget *parent)
    : QWidget(parent)
{
    // paintEvent fills its whole dirty rectangle with white, so Qt is told it need not clear the
    // background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_rotation = new QTimer(this);
    m_rotation->setObjectName(QStringLiteral("Timer_Rotation"));
    m_rotation->setInterval(1);
    connect(m_rotation, &QTimer::timeout, this, &TStatChart::rotate);
}

TStatChart::~TStatChart() = default;

void TStatChart::setValues(const QList<QPair<QString, double>> &values)
{
    // MakeStatisticChart returns a chart with its own start angle. Putting the old angle back
    // stops a turning pie from jumping when new values arrive.
    const double start = m_chart.startAngle;
    m_chart = MakeStatisticChart(values, m_marks);
    m_chart.startAngle = start;
    update();
}

void TStatChart::clear()
{
    m_chart.slices.clear();
    m_chart.emptyText.clear();
    update();
}

void TStatChart::setMarks(Marks marks)
{
    m_marks = marks;
    LabelStatisticChart(m_chart, m_marks);
    update();
}

void TStatChart::setRotating(bool on)
{
    if (on)
        m_rotation->start();
    else
        m_rotation->stop();
}

bool TStatChart::isRotating() const
{
    return m_rotation->isActive();
}

void TStatChart::rotate()
{
    // The angle stays in [0, 360): at 358 the next tick gives 360, which wraps to 0.
    double start = m_chart.startAngle + 2;
    if (start >= 360)
        start -= 360;
    m_chart.startAngle = start;
    update();
}

void TStatChart::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::white);
    painter.setFont(font());
    DrawStatisticChart(painter, QRectF(rect()), m_chart);
}

void TStatChart::print(QPrinter &printer, const QString &title)
{
    QPainter painter;
    if (!painter.begin(&printer))
        throw std::runtime_error("Impossible de démarrer l'impression.");
    // Page units: the printer's resolution, as the layout above is given in.
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    QFont font(QStringLiteral("Arial"), 20, QFont::Bold);
    painter.setFont(font);
    const int width = page.width();
    const QFontMetrics metrics(font, &printer);
    const int textWidth = metrics.horizontalAdvance(title);
    // drawText takes the baseline, so the ascent is added to keep the top of the text at 250.
    // Subtracting half the text width from half the page width centres the title.
    painter.drawText(QPoint(width / 2 - textWidth / 2, 250 + metrics.ascent()), title);
    // For a page 4800 units wide, the chart gets the rectangle from (0, 900) to (4800, 3350).
    const QRect target(QPoint(0, 900), QPoint(width, width / 2 + 950));
    // The labels in the window's font, at the printer's resolution.
    painter.setFont(QFont(this->font(), &printer));
    DrawStatisticChart(painter, QRectF(target), m_chart);
    painter.end();
}

QImage TStatChart::render(const QSize &size) const
{
    return RenderStatisticChart(m_chart, size);
}
