/*
 * Turns statistic values into pie-chart data and paints it. StatisticSlices drops the values that
 * are not positive and, when two or more fall below StatisticOtherShare of the total, merges them
 * into one "other" slice. MakeStatisticChart gives each slice its share, colour and label;
 * LabelStatisticChart can be called again to switch between value and percentage marks.
 * DrawStatisticChart sizes the pie to leave room for the widest label and paints the slices
 * clockwise from chart.startAngle. It then sorts the labels onto a left and a right side, spreads
 * them apart and joins each one to its slice with a leader line.
 */
#include "queries/StatisticChart.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPen>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <iterator>

StatisticValues StatisticSlices(const StatisticValues &values)
{
    // Only positive values count toward the total, so a negative value neither draws nor changes
    // the other shares.
    double total = 0;
    for (const auto &v : values)
        total += std::max(0.0, v.second);
    StatisticValues kept;
    StatisticValues small;
    for (const auto &v : values) {
        if (v.second <= 0)
            continue; // nothing to draw
        if (total > 0 && v.second / total < StatisticOtherShare)
            small << v;
        else
            kept << v;
    }
    // A single small value keeps its own name, since an "other" slice holding one value would only
    // hide that name. If the share were 0.05, the values 50, 45, 3 and 2 would give slices 50, 45
    // and "other" 5.
    if (small.size() == 1) {
        kept << small.first();
    } else if (small.size() > 1) {
        double other = 0;
        for (const auto &v : std::as_const(small))
            other += v.second;
        kept << qMakePair(StatisticOtherText(), other);
    }
    return kept;
}

QString StatisticSliceLabel(const QString &text, double value, double percentage, StatisticMarks marks)
{
    // Figures always follow French conventions, whatever the system locale: 0.256 as a percentage
    // reads "25,6 %".
    const QLocale french(QLocale::French, QLocale::France);
    if (marks == StatisticMarks::Percentage)
        return text + QLatin1Char(' ') + french.toString(percentage * 100, 'f', 1) + QStringLiteral(" %");
    // Whole values are shown without decimals and the others with two: 12.0 gives "12" and 12.5
    // gives "12,50".
    const bool whole = value == std::floor(value);
    return text + QLatin1Char(' ') +
           (whole ? french.toString(qint64(value)) : french.toString(value, 'f', 2));
}

StatisticChart MakeStatisticChart(const StatisticValues &values, StatisticMarks marks)
{
    // Neighbouring slices in clearly different colours; "Autre" in grey.
    static const QColor colours[] = {QColor(0x4e79a7), QColor(0xf28e2b), QColor(0xe15759), QColor(0x76b7b2),
                                     QColor(0x59a14f), QColor(0xedc948), QColor(0xb07aa1), QColor(0xff9da7),
                                     QColor(0x9c755f), QColor(0x86bcb6)};
    StatisticChart chart;
    const StatisticValues slices = StatisticSlices(values);
    double total = 0;
    for (const auto &slice : slices)
        total += slice.second;
    int index = 0;
    for (const auto &slice : slices) {
        // A slice is greyed only when it is last, carries the "other" text and there are fewer
        // slices than input values.
        const bool other =
            &slice == &slices.last() && slice.first == StatisticOtherText() && values.size() > slices.size();
        StatisticChartSlice s;
        s.text = slice.first;
        s.value = slice.second;
        s.percentage = slice.second / total;
        // index advances only for coloured slices, so the palette starts over after ten: the
        // eleventh slice takes the first colour again.
        s.colour = other ? QColor(0xbab0ac) : colours[index++ % std::size(colours)];
        chart.slices << s;
    }
    LabelStatisticChart(chart, marks);
    // An empty pie draws nothing at all: say why there is nothing to see.
    if (chart.slices.isEmpty())
        chart.emptyText = StatisticNoDataText();
    return chart;
}

void LabelStatisticChart(StatisticChart &chart, StatisticMarks marks)
{
    for (StatisticChartSlice &s : chart.slices)
        s.label = StatisticSliceLabel(s.text, s.value, s.percentage, marks);
}

namespace {

struct PlacedLabel
{
    QPointF edge; // on the pie's rim, in the middle of the slice
    QPointF bend; // a little way out
    double y = 0; // the label's centre line, moved so that labels do not overlap
    QString text;
};

// Spreads the labels of one side so that no two overlap: each at least one
// line below the one above, and all within the area.
void spread(QList<PlacedLabel> &labels, double line, double top, double bottom)
{
    std::sort(labels.begin(), labels.end(),
              [](const PlacedLabel &a, const PlacedLabel &b) { return a.bend.y() < b.bend.y(); });
    double previous = top - line;
    for (PlacedLabel &label : labels) {
        label.y = std::max({label.bend.y(), previous + line, top});
        previous = label.y;
    }
    double next = bottom + line;
    for (auto it = labels.rbegin(); it != labels.rend(); ++it) {
        it->y = std::min(it->y, next - line);
        next = it->y;
    }
}

QFont scaledFont(QFont font, double factor)
{
    // A font sized in points and one sized in pixels are both scaled; a font with neither size is
    // returned unchanged.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    else if (font.pixelSize() > 0)
        font.setPixelSize(qRound(font.pixelSize() * factor));
    return font;
}

} // namespace

void DrawStatisticChart(QPainter &painter, const QRectF &area, const StatisticChart &chart)
{
    const QColor ink(0x333333);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (chart.slices.isEmpty()) {
        if (!chart.emptyText.isEmpty()) {
            painter.setFont(scaledFont(painter.font(), 1.5));
            painter.setPen(ink);
            painter.drawText(area, Qt::AlignCenter, chart.emptyText);
        }
        painter.restore();
        return;
    }

    // Every spacing below is derived from the font's line height, so the layout scales with the
    // font.
    const QFontMetricsF metrics(painter.font(), painter.device());
    const double line = metrics.height();
    const double leader = line;      // the leader line's slanting part
    const double elbow = line * 0.8; // and its level part
    const double gap = line * 0.3;   // between the leader line and the text
    const double margin = line * 0.5;

    // Labels wider than a third of the area lose their middle, not their figure.
    const double widestAllowed = area.width() * 0.3;
    QStringList texts;
    double widest = 0;
    for (const StatisticChartSlice &slice : chart.slices) {
        texts << metrics.elidedText(slice.label, Qt::ElideMiddle, widestAllowed);
        widest = std::max(widest, metrics.horizontalAdvance(texts.last()));
    }
    const double sideRoom = widest + leader + elbow + gap + margin;
    double radius = std::min(area.width() / 2 - sideRoom, area.height() / 2 - line - leader - margin);
    radius = std::max(radius, std::min(area.width(), area.height()) * 0.15);
    const QPointF centre = area.center();
    const QRectF pie(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);

    double total = 0;
    for (const StatisticChartSlice &slice : chart.slices)
        total += slice.value;
    QList<PlacedLabel> left;
    QList<PlacedLabel> right;
    // The white pen outlines each slice so that neighbours stay apart.
    painter.setPen(QPen(Qt::white, std::max(1.0, line / 10)));
    double angle = chart.startAngle; // clockwise from twelve o'clock
    for (qsizetype i = 0; i < chart.slices.size(); ++i) {
        const StatisticChartSlice &slice = chart.slices.at(i);
        const double span = 360 * slice.value / total;
        painter.setBrush(slice.colour);
        if (chart.slices.size() == 1)
            painter.drawEllipse(pie); // a whole pie has no edge to draw
        else // QPainter counts in sixteenths of a degree, anticlockwise from three o'clock
            painter.drawPie(pie, qRound((90 - angle - span) * 16), qRound(span * 16));
        const double middle = qDegreesToRadians(angle + span / 2);
        // sin and −cos give a unit vector measured clockwise from twelve o'clock with y pointing
        // down, so a middle of 90° gives (1, 0), to the right.
        const QPointF direction(std::sin(middle), -std::cos(middle));
        PlacedLabel label;
        label.edge = centre + direction * radius;
        label.bend = centre + direction * (radius + leader);
        label.text = texts.at(i);
        (direction.x() >= 0 ? right : left) << label;
        angle += span;
    }

    const double top = area.top() + margin + line / 2;
    const double bottom = area.bottom() - margin - line / 2;
    spread(left, line, top, bottom);
    spread(right, line, top, bottom);
    for (const bool onRight : {false, true}) {
        const double side = onRight ? 1 : -1;
        for (const PlacedLabel &label : onRight ? std::as_const(right) : std::as_const(left)) {
            // The text starts clear of the pie, however far it was moved.
            const double dy = std::max(0.0, std::abs(label.y - centre.y()) - line / 2);
            const double rim = radius + leader / 2;
            const double clear = dy < rim ? std::sqrt(rim * rim - dy * dy) : 0;
            const double end = centre.x() + side * std::max(std::abs(label.bend.x() - centre.x()) + elbow,
                                                            clear + elbow / 2);
            painter.setPen(QPen(QColor(0x808080), std::max(1.0, line / 14)));
            painter.setBrush(Qt::NoBrush);
            const QPointF points[] = {label.edge, label.bend, QPointF(end, label.y)};
            painter.drawPolyline(points, 3);
            const double width = metrics.horizontalAdvance(label.text);
            // Left-side labels end gap before the leader line and are right-aligned; right-side
            // labels start gap after it.
            const QRectF box(onRight ? end + gap : end - gap - width, label.y - line / 2, width + 1, line);
            painter.setPen(ink);
            painter.drawText(box, Qt::AlignVCenter | (onRight ? Qt::AlignLeft : Qt::AlignRight), label.text);
        }
    }
    painter.restore();
}

QImage RenderStatisticChart(const StatisticChart &chart, const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // The image is filled white before painting, because DrawStatisticChart paints only the
    // slices, lines and text.
    image.fill(Qt::white);
    QPainter painter(&image);
    DrawStatisticChart(painter, QRectF(QPointF(0, 0), QSizeF(size)), chart);
    painter.end();
    return image;
}
