#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPair>
#include <QRectF>
#include <QSize>
#include <QString>

class QPainter;

// The pie chart of a statistic: one slice per value of the reference field,
// sized by its count or sum. Small slices are gathered into one "Autre"
// slice so that the pie stays readable; slices are labelled outside the pie,
// with a leader line, by their text and percentage or their text and value.
// Drawn with QPainter on any paint device: the statistics window, the
// printer, and the picture gazeta-cli writes.

using StatisticValues = QList<QPair<QString, double>>;

enum class StatisticMarks { Percentage, Value };

// Slices smaller than this share of the total go into "Autre" (when there
// are at least two of them).
inline constexpr double StatisticOtherShare = 0.015;
inline QString StatisticOtherText()
{
    return QStringLiteral("Autre");
}
// Said in place of the pie when there is nothing to draw.
inline QString StatisticNoDataText()
{
    return QStringLiteral("Aucune donnée");
}

// The slices the pie shows for these values, in order: values of 0 or less
// left out, small ones gathered.
StatisticValues StatisticSlices(const StatisticValues &values);
// A slice's label: "text 12,5 %" or "text 42".
QString StatisticSliceLabel(const QString &text, double value, double percentage, StatisticMarks marks);

struct StatisticChartSlice
{
    QString text;
    double value = 0;
    double percentage = 0; // share of the pie, 0 to 1
    QString label;         // StatisticSliceLabel of the above
    QColor colour;
};

struct StatisticChart
{
    QList<StatisticChartSlice> slices;
    QString emptyText;     // drawn in place of the pie when there is no slice
    double startAngle = 0; // degrees, clockwise from twelve o'clock
};

// The chart of these values: neighbouring slices in clearly different
// colours, "Autre" in grey; StatisticNoDataText() when no slice is left.
StatisticChart MakeStatisticChart(const StatisticValues &values, StatisticMarks marks);
// Labels the slices again with other marks.
void LabelStatisticChart(StatisticChart &chart, StatisticMarks marks);

// Draws the chart within the area, with the painter's font for the labels;
// every length follows that font's height, so that the drawing keeps its
// proportions on a screen, a picture and a printer alike.
void DrawStatisticChart(QPainter &painter, const QRectF &area, const StatisticChart &chart);
// The chart drawn alone on a white picture of that size (for a file).
QImage RenderStatisticChart(const StatisticChart &chart, const QSize &size);
