#include "queries/StatisticChart.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// Pixels of exactly this colour (the inside of a slice, away from its edges).
int countColour(const QImage &image, const QColor &colour, const QRect &within = QRect())
{
    const QRect area = within.isNull() ? image.rect() : within;
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += QColor(image.pixel(x, y)).rgb() == colour.rgb();
    return count;
}

// Pixels dark enough to be text.
int countInk(const QImage &image, const QRect &within)
{
    int count = 0;
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x) {
            const QColor c(image.pixel(x, y));
            count += c.red() < 0x70 && c.green() < 0x70 && c.blue() < 0x70;
        }
    return count;
}

} // namespace

// The slices, their colours and labels: small ones gathered into a grey
// "Autre", labels in percentage or value.
TEST(StatisticChart, SlicesAreColouredAndLabelled)
{
    StatisticChart chart = MakeStatisticChart({{QStringLiteral("A"), 980},
                                               {QStringLiteral("B"), 10},
                                               {QStringLiteral("C"), 10},
                                               {QStringLiteral("D"), 0}},
                                              StatisticMarks::Percentage);
    ASSERT_EQ(chart.slices.size(), 2);
    EXPECT_EQ(chart.slices.at(0).label, QStringLiteral("A 98,0 %"));
    EXPECT_EQ(chart.slices.at(1).label, QStringLiteral("Autre 2,0 %"));
    EXPECT_EQ(chart.slices.at(1).value, 20);
    EXPECT_NE(chart.slices.at(0).colour, chart.slices.at(1).colour);
    EXPECT_EQ(chart.slices.at(1).colour, QColor(0xbab0ac)); // "Autre" in grey
    EXPECT_TRUE(chart.emptyText.isEmpty());
    LabelStatisticChart(chart, StatisticMarks::Value);
    EXPECT_EQ(chart.slices.at(0).label, QStringLiteral("A 980"));
    EXPECT_EQ(chart.slices.at(1).label, QStringLiteral("Autre 20"));
}

// A two-value pie: both colours in proportion, the labels written beside
// the pie (one on each side here), and the pie turned by its start angle.
TEST(StatisticChart, DrawsThePieWithItsLabelsOutside)
{
    StatisticChart chart = MakeStatisticChart(
        {{QStringLiteral("Le Matin"), 3}, {QStringLiteral("Le Soir"), 1}}, StatisticMarks::Value);
    const QColor first = chart.slices.at(0).colour;
    const QColor second = chart.slices.at(1).colour;
    const QImage image = RenderStatisticChart(chart, QSize(600, 400));
    ASSERT_EQ(image.size(), QSize(600, 400));
    const int a = countColour(image, first);
    const int b = countColour(image, second);
    ASSERT_GT(b, 1000);
    EXPECT_NEAR(double(a) / b, 3.0, 0.3);

    // The first slice ends at nine o'clock, clockwise from noon: its label is
    // at the bottom right, the second's at the top left; both outside the pie.
    int top = 400, bottom = 0, left = 600, right = 0;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 600; ++x) {
            const QRgb rgb = QColor(image.pixel(x, y)).rgb();
            if (rgb == first.rgb() || rgb == second.rgb()) {
                top = std::min(top, y), bottom = std::max(bottom, y);
                left = std::min(left, x), right = std::max(right, x);
            }
        }
    const QRect pie(QPoint(left, top), QPoint(right, bottom));
    EXPECT_GT(countInk(image, QRect(QPoint(right + 1, 200), QPoint(599, 399))), 20);
    EXPECT_GT(countInk(image, QRect(QPoint(0, 0), QPoint(left - 1, 199))), 20);
    EXPECT_EQ(
        countInk(image, pie.adjusted(pie.width() / 6, pie.height() / 6, -pie.width() / 6, -pie.height() / 6)),
        0);

    // Turned a quarter clockwise, the first slice covers the top left.
    const QPoint topLeft = pie.center() + QPoint(-pie.width() / 5, -pie.height() / 5);
    EXPECT_EQ(QColor(image.pixel(topLeft)), second);
    chart.startAngle = 90;
    EXPECT_EQ(QColor(RenderStatisticChart(chart, QSize(600, 400)).pixel(topLeft)), first);
}

// Nothing to draw: "Aucune donnée" in the middle; a cleared chart stays blank.
TEST(StatisticChart, SaysWhenThereIsNothingToDraw)
{
    for (const StatisticValues &values : {StatisticValues{}, StatisticValues{{QStringLiteral("A"), 0}}}) {
        const StatisticChart chart = MakeStatisticChart(values, StatisticMarks::Percentage);
        EXPECT_TRUE(chart.slices.isEmpty());
        EXPECT_EQ(chart.emptyText, QStringLiteral("Aucune donnée"));
        const QImage image = RenderStatisticChart(chart, QSize(400, 300));
        EXPECT_GT(countInk(image, QRect(100, 120, 200, 60)), 20);
    }
    const QImage blank = RenderStatisticChart(StatisticChart{}, QSize(400, 300));
    EXPECT_EQ(countColour(blank, Qt::white), 400 * 300);
}
