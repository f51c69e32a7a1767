#pragma once

#include "queries/StatisticChart.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

class QPrinter;
class QTimer;

// The statistics window's pie chart, drawn by DrawStatisticChart (the same
// drawing as the printed page and the picture gazeta-cli writes). The pie
// can turn on itself.
class TStatChart : public QWidget
{
    Q_OBJECT
public:
    using Marks = StatisticMarks;

    explicit TStatChart(QWidget *parent = nullptr);
    ~TStatChart() override;

    // The values to show, in order: a label and a number each. Replaces the
    // pie; when nothing is left to draw (no value, or none above 0), the
    // chart says NoDataText() instead.
    void setValues(const QList<QPair<QString, double>> &values);
    // Empties the chart, without any text (nothing has run).
    void clear();
    static QString NoDataText() { return StatisticNoDataText(); }
    // The text shown in place of the pie; empty while there is a pie or nothing.
    QString emptyText() const { return m_chart.emptyText; }
    void setMarks(Marks marks);
    Marks marks() const { return m_marks; }

    static constexpr double OtherShare = StatisticOtherShare;
    static QString OtherText() { return StatisticOtherText(); }
    static QList<QPair<QString, double>> Slices(const QList<QPair<QString, double>> &values)
    {
        return StatisticSlices(values);
    }
    static QString SliceLabel(const QString &text, double value, double percentage, Marks marks)
    {
        return StatisticSliceLabel(text, value, percentage, marks);
    }

    // The slices drawn, in order, with their labels and values.
    const QList<StatisticChartSlice> &slices() const { return m_chart.slices; }

    // Rotation: 2 degrees every millisecond tick while on.
    void setRotating(bool on);
    bool isRotating() const;
    double startAngle() const { return m_chart.startAngle; }

    // Prints the chart on one page under its title: the title centred at
    // half the page width, 250 units from the top, in Arial 20 bold; the
    // chart in the rectangle from (0, 900) to (page width, page width / 2 + 950).
    void print(QPrinter &printer, const QString &title);
    // The chart drawn alone into an image of that size (for a file).
    QImage render(const QSize &size) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rotate();

    StatisticChart m_chart;
    QTimer *m_rotation = nullptr;
    Marks m_marks = Marks::Percentage;
};
