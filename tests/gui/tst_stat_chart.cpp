/*
 * Checks the pie chart widget TStatChart through its static helpers and through live instances.
 * Slices merges small values into one "Autre" slice and drops values that are not positive, and
 * SliceLabel formats French labels as a percentage or as a value. Further tests drive the widget's
 * slice list, its empty-chart text, its rotation timer and its off-screen rendering through its
 * setters. Each test function builds its own chart, so no state carries from one test to the next.
 */
#include "queries/StatChart.h"

#include <QtTest>

using Values = QList<QPair<QString, double>>;

class TestStatChart : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void smallSlicesAreGatheredIntoOther_data();
    void smallSlicesAreGatheredIntoOther();
    void labelsShowPercentageOrValue();
    void rotationTurnsThePieAndStops();
    void renderedPictureShowsThePie();
};

// Each row pairs the input values with the exact slice list Slices must return, in both order and
// names.
void TestStatChart::smallSlicesAreGatheredIntoOther_data()
{
    QTest::addColumn<Values>("values");
    QTest::addColumn<Values>("expected");
    QTest::newRow("nothing small") << Values{{"A", 50}, {"B", 50}} << Values{{"A", 50}, {"B", 50}};
    // One small value alone keeps its own name.
    QTest::newRow("one small") << Values{{"A", 990}, {"B", 10}} << Values{{"A", 990}, {"B", 10}};
    // With A at 980 out of 1000, B and C at 10 each are both small, so they merge into one "Autre"
    // slice worth 10 + 10 = 20.
    QTest::newRow("two small") << Values{{"A", 980}, {"B", 10}, {"C", 10}}
                               << Values{{"A", 980}, {"Autre", 20}};
    // Nothing to draw for a zero or a negative sum.
    QTest::newRow("zero and negative") << Values{{"A", 5}, {"B", 0}, {"C", -3}} << Values{{"A", 5}};
    // Empty input must give an empty list, not a lone "Autre" slice.
    QTest::newRow("empty") << Values{} << Values{};
}

void TestStatChart::smallSlicesAreGatheredIntoOther()
{
    QFETCH(Values, values);
    QFETCH(Values, expected);
    QCOMPARE(TStatChart::Slices(values), expected);
}

void TestStatChart::labelsShowPercentageOrValue()
{
    // In Percentage mode only the fraction counts: 0.125 becomes "12,5 %", with one decimal, a
    // comma and a space before the sign, and the value 3 is ignored.
    QCOMPARE(TStatChart::SliceLabel(QStringLiteral("Le Monde"), 3, 0.125, TStatChart::Marks::Percentage),
             QStringLiteral("Le Monde 12,5 %"));
    // A whole value shows no decimals and groups its thousands with a narrow no-break space
    // (U+202F); the fractional 2.5 below is shown with two decimals.
    QCOMPARE(TStatChart::SliceLabel(QStringLiteral("Le Monde"), 1234, 0.5, TStatChart::Marks::Value),
             QStringLiteral("Le Monde 1\u202f234"));
    QCOMPARE(TStatChart::SliceLabel(QStringLiteral("Prix"), 2.5, 0.5, TStatChart::Marks::Value),
             QStringLiteral("Prix 2,50"));

    TStatChart chart;
    chart.setValues({{QStringLiteral("A"), 3}, {QStringLiteral("B"), 1}});
    QCOMPARE(chart.slices().size(), 2);
    // The fraction comes from the sum: 3 out of 3 + 1 is 0.75, shown as "75,0 %".
    QCOMPARE(chart.slices().at(0).label, QStringLiteral("A 75,0 %"));
    // Switching marks relabels the slices already set, without passing new values.
    chart.setMarks(TStatChart::Marks::Value);
    QCOMPARE(chart.slices().at(1).label, QStringLiteral("B 1"));
    // While there is something to draw, no empty text is shown.
    QCOMPARE(chart.emptyText(), QString());
    chart.setValues({});
    QVERIFY(chart.slices().isEmpty());
    // An empty pie says so; cleared, before any run, it says nothing.
    QCOMPARE(chart.emptyText(), QStringLiteral("Aucune donnée"));
    // A single zero value leaves nothing to draw, so it counts as empty like no values at all.
    chart.setValues({{QStringLiteral("A"), 0}});
    QCOMPARE(chart.emptyText(), QStringLiteral("Aucune donnée"));
    chart.setValues({{QStringLiteral("A"), 3}});
    QCOMPARE(chart.emptyText(), QString());
    // Setting no values shows the empty text; clear() then returns the chart to the state it had
    // before any values were set.
    chart.setValues({});
    chart.clear();
    QCOMPARE(chart.emptyText(), QString());
}

void TestStatChart::rotationTurnsThePieAndStops()
{
    TStatChart chart;
    chart.setValues({{QStringLiteral("A"), 1}, {QStringLiteral("B"), 1}});
    QVERIFY(!chart.isRotating());
    chart.setRotating(true);
    // QTRY_VERIFY keeps the event loop running until the angle grows, so the rotation timer must
    // actually fire.
    QTRY_VERIFY(chart.startAngle() > 0);
    chart.setRotating(false);
    const double stopped = chart.startAngle();
    // Waiting 20 ms while events are processed would let a still-running timer move the angle.
    QTest::qWait(20);
    QCOMPARE(chart.startAngle(), stopped);
    QCOMPARE(std::fmod(stopped, 2.0), 0.0); // two degrees a tick
}

void TestStatChart::renderedPictureShowsThePie()
{
    TStatChart chart;
    chart.resize(300, 200);
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    chart.setValues({{QStringLiteral("A"), 3}, {QStringLiteral("B"), 1}});
    // The image has the requested size, whatever size the widget has on screen.
    const QImage image = chart.render(QSize(400, 300));
    QCOMPARE(image.size(), QSize(400, 300));
    // The centre of the picture is inside the pie: coloured, not the white page.
    QVERIFY(QColor(image.pixel(200, 150)) != QColor(Qt::white));
    QCOMPARE(chart.size(), QSize(300, 200)); // the window's chart keeps its own size
}

QTEST_MAIN(TestStatChart)
#include "tst_stat_chart.moc"
