#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

class QChart;
class QChartView;
class QPainter;
class QPieSeries;
class QPrinter;
class QTimer;

// The pie chart of a statistic: one slice per value of the reference field,
// sized by its count or sum. Small slices are gathered into one "Autre"
// slice so that the pie stays readable; slices are labelled with their text
// and percentage, or their text and value. The pie can turn on itself.
class TStatChart : public QWidget
{
    Q_OBJECT
public:
    enum class Marks { Percentage, Value };

    explicit TStatChart(QWidget *parent = nullptr);
    ~TStatChart() override;

    // The values to show, in order: a label and a number each. Replaces the
    // pie; when nothing is left to draw (no value, or none above 0), the
    // chart says NoDataText() instead.
    void setValues(const QList<QPair<QString, double>> &values);
    // Empties the chart, without any text (nothing has run).
    void clear();
    static QString NoDataText() { return QStringLiteral("Aucune donnée"); }
    // The text shown in place of the pie; empty while there is a pie or nothing.
    QString emptyText() const;
    void setMarks(Marks marks);
    Marks marks() const { return m_marks; }

    // Slices smaller than this share of the total go into "Autre" (when
    // there are at least two of them).
    static constexpr double OtherShare = 0.015;
    static QString OtherText() { return QStringLiteral("Autre"); }
    // The slices the pie shows for these values: small ones gathered.
    static QList<QPair<QString, double>> Slices(const QList<QPair<QString, double>> &values);
    // A slice's label: "text 12,5 %" or "text 42".
    static QString SliceLabel(const QString &text, double value, double percentage, Marks marks);

    // Rotation: 2 degrees every millisecond tick while on.
    void setRotating(bool on);
    bool isRotating() const;
    double startAngle() const;

    // Prints the chart on one page under its title: the title centred at
    // half the page width, 250 units from the top, in Arial 20 bold; the
    // chart in the rectangle from (0, 900) to (page width, page width / 2 + 950).
    void print(QPrinter &printer, const QString &title);
    // The chart drawn alone into an image of that size (for a file).
    QImage render(const QSize &size);

    QChart *chart() const { return m_chart; }
    QPieSeries *series() const { return m_series; }

private:
    void relabel();
    void rotate();

    QChartView *m_view = nullptr;
    QChart *m_chart = nullptr;
    QPieSeries *m_series = nullptr;
    QTimer *m_rotation = nullptr;
    Marks m_marks = Marks::Percentage;
};
