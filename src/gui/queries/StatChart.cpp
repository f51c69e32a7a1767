#include "queries/StatChart.h"

#include <QChart>
#include <QChartView>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QPieSeries>
#include <QPieSlice>
#include <QPrinter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <stdexcept>

TStatChart::TStatChart(QWidget *parent)
    : QWidget(parent)
{
    m_chart = new QChart();
    m_chart->legend()->hide();
    QFont titleFont = m_chart->titleFont();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    m_chart->setTitleFont(titleFont);
    m_chart->setBackgroundRoundness(0);
    m_series = new QPieSeries(m_chart);
    m_chart->addSeries(m_series);
    m_view = new QChartView(m_chart, this);
    m_view->setObjectName(QStringLiteral("Chart_Stat"));
    m_view->setRenderHint(QPainter::Antialiasing);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    m_rotation = new QTimer(this);
    m_rotation->setObjectName(QStringLiteral("Timer_Rotation"));
    m_rotation->setInterval(1);
    connect(m_rotation, &QTimer::timeout, this, &TStatChart::rotate);
}

TStatChart::~TStatChart() = default;

QList<QPair<QString, double>> TStatChart::Slices(const QList<QPair<QString, double>> &values)
{
    double total = 0;
    for (const auto &v : values)
        total += std::max(0.0, v.second);
    QList<QPair<QString, double>> kept;
    QList<QPair<QString, double>> small;
    for (const auto &v : values) {
        if (v.second <= 0)
            continue; // nothing to draw
        if (total > 0 && v.second / total < OtherShare)
            small << v;
        else
            kept << v;
    }
    if (small.size() == 1) {
        kept << small.first();
    } else if (small.size() > 1) {
        double other = 0;
        for (const auto &v : std::as_const(small))
            other += v.second;
        kept << qMakePair(OtherText(), other);
    }
    return kept;
}

QString TStatChart::SliceLabel(const QString &text, double value, double percentage, Marks marks)
{
    const QLocale french(QLocale::French, QLocale::France);
    if (marks == Marks::Percentage)
        return text + QLatin1Char(' ') + french.toString(percentage * 100, 'f', 1) + QStringLiteral(" %");
    const bool whole = value == std::floor(value);
    return text + QLatin1Char(' ') +
           (whole ? french.toString(qint64(value)) : french.toString(value, 'f', 2));
}

void TStatChart::setValues(const QList<QPair<QString, double>> &values)
{
    // Neighbouring slices in clearly different colours; "Autre" in grey.
    static const QColor colours[] = {QColor(0x4e79a7), QColor(0xf28e2b), QColor(0xe15759), QColor(0x76b7b2),
                                     QColor(0x59a14f), QColor(0xedc948), QColor(0xb07aa1), QColor(0xff9da7),
                                     QColor(0x9c755f), QColor(0x86bcb6)};
    m_series->clear();
    int index = 0;
    const QList<QPair<QString, double>> slices = Slices(values);
    for (const auto &slice : slices) {
        QPieSlice *s = m_series->append(slice.first, slice.second);
        s->setProperty("text", slice.first);
        s->setLabelVisible(true);
        const bool other =
            &slice == &slices.last() && slice.first == OtherText() && values.size() > slices.size();
        s->setBrush(other ? QColor(0xbab0ac) : colours[index++ % std::size(colours)]);
        s->setBorderColor(Qt::white);
    }
    // An empty pie draws nothing at all: say why there is nothing to see.
    m_chart->setTitle(slices.isEmpty() ? NoDataText() : QString());
    relabel();
}

void TStatChart::clear()
{
    m_series->clear();
    m_chart->setTitle(QString());
}

QString TStatChart::emptyText() const
{
    return m_chart->title();
}

void TStatChart::setMarks(Marks marks)
{
    m_marks = marks;
    relabel();
}

void TStatChart::relabel()
{
    for (QPieSlice *s : m_series->slices())
        s->setLabel(SliceLabel(s->property("text").toString(), s->value(), s->percentage(), m_marks));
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

double TStatChart::startAngle() const
{
    return m_series->pieStartAngle();
}

void TStatChart::rotate()
{
    double start = m_series->pieStartAngle() + 2;
    if (start >= 360)
        start -= 360;
    m_series->setPieStartAngle(start);
    m_series->setPieEndAngle(start + 360);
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
    painter.drawText(QPoint(width / 2 - textWidth / 2, 250 + metrics.ascent()), title);
    const QRect target(QPoint(0, 900), QPoint(width, width / 2 + 950));
    m_view->render(&painter, target, QRect(), Qt::KeepAspectRatio);
    painter.end();
}

QImage TStatChart::render(const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    // The chart is laid out at the picture's size, drawn, then given back to the view.
    const QSizeF shown = m_chart->size();
    m_chart->resize(QSizeF(size));
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        m_chart->scene()->render(&painter, QRectF(QPointF(0, 0), QSizeF(size)), m_chart->geometry());
    }
    m_chart->resize(shown);
    return image;
}
