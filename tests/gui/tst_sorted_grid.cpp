/*
 * Checks the sorted-grid helpers: the colour used for the sorted column, the text a cell shows for
 * a stored value, and the link that SetUpSortedGrid makes between a header click, a callback and
 * the delegate's sort column. The first two are table-driven, with each _data slot feeding rows to
 * the slot of the same name. The last one shows a real table and reads its pixels back.
 */
#include "toolkit/SortedGrid.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

class TestSortedGrid : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void darkerKeepsComponentsAboveZero_data();
    void darkerKeepsComponentsAboveZero();
    void cellTextShowsStoredValuesAsTyped_data();
    void cellTextShowsStoredValuesAsTyped();
    void sortedColumnIsPaintedDarkerAndHeaderClickSorts();
};

void TestSortedGrid::darkerKeepsComponentsAboveZero_data()
{
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QColor>("expected");
    // Each component drops by 10: 255 gives 245, and 10, 20, 30 give 0, 10, 20.
    QTest::newRow("white") << QColor(255, 255, 255) << QColor(245, 245, 245);
    QTest::newRow("exactly ten") << QColor(10, 20, 30) << QColor(0, 10, 20);
    // A component under 10 does not go negative but becomes 1, so 9 and 3 both give 1, while 200
    // still gives 190.
    QTest::newRow("below ten becomes one") << QColor(9, 3, 200) << QColor(1, 1, 190);
}

void TestSortedGrid::darkerKeepsComponentsAboveZero()
{
    QFETCH(QColor, colour);
    QFETCH(QColor, expected);
    QCOMPARE(SortedColumnDelegate::Darker(colour), expected);
}

void TestSortedGrid::cellTextShowsStoredValuesAsTyped_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("expected");
    // Stored ISO text is shown day first with slashes, and a time part is dropped.
    QTest::newRow("iso date") << QVariant(QStringLiteral("2024-03-05")) << QStringLiteral("05/03/2024");
    QTest::newRow("iso date and time")
        << QVariant(QStringLiteral("2024-03-05 14:30:00")) << QStringLiteral("05/03/2024");
    QTest::newRow("date value") << QVariant(QDate(1999, 12, 31)) << QStringLiteral("31/12/1999");
    // Only a whole date or date-time string is converted; with trailing text the value is shown as
    // stored.
    QTest::newRow("text that only starts like a date")
        << QVariant(QStringLiteral("2024-03-05 édition")) << QStringLiteral("2024-03-05 édition");
    // Amounts use a decimal comma and two decimals, but whole amounts show none: 40.0 gives 40.
    QTest::newRow("amount") << QVariant(12.5) << QStringLiteral("12,50");
    QTest::newRow("whole amount") << QVariant(40.0) << QStringLiteral("40");
    QTest::newRow("null") << QVariant() << QString();
    QTest::newRow("ampersand kept") << QVariant(QStringLiteral("Dupont & fils"))
                                    << QStringLiteral("Dupont & fils");
}

void TestSortedGrid::cellTextShowsStoredValuesAsTyped()
{
    QFETCH(QVariant, value);
    QFETCH(QString, expected);
    QCOMPARE(SortedColumnDelegate::CellText(value), expected);
}

void TestSortedGrid::sortedColumnIsPaintedDarkerAndHeaderClickSorts()
{
    QStandardItemModel model(3, 2);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c)
            model.setItem(r, c, new QStandardItem());
    QTableView grid;
    grid.setModel(&model);
    int sortedBy = -1;
    SortedColumnDelegate *delegate = nullptr;
    // delegate is captured by reference and assigned from the return value; the callback runs only
    // on a header click, after that assignment, and it must set the sort column itself for the
    // delegate to paint it.
    delegate = SetUpSortedGrid(&grid, [&](int column) {
        sortedBy = column;
        delegate->setSortColumn(column);
    });
    grid.resize(300, 200);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));

    QHeaderView *header = grid.horizontalHeader();
    // Clicks 5 pixels inside section 1, half way down the header.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(1) + 5, header->height() / 2));
    QCOMPARE(sortedBy, 1);
    QCOMPARE(delegate->sortColumn(), 1);

    const QImage shot = grid.viewport()->grab().toImage();
    // Row 2 is not selected: its sorted cell is the base colour made darker,
    // the other cell keeps the base colour.
    const QRect sortedCell = grid.visualRect(model.index(2, 1));
    const QRect plainCell = grid.visualRect(model.index(2, 0));
    const QColor base = grid.palette().color(QPalette::Base);
    // A grabbed image is in device pixels, so the logical cell centre is scaled by the device
    // pixel ratio before sampling.
    QCOMPARE(QColor(shot.pixel(sortedCell.center() * shot.devicePixelRatio())),
             SortedColumnDelegate::Darker(base));
    QCOMPARE(QColor(shot.pixel(plainCell.center() * shot.devicePixelRatio())), base);
}

QTEST_MAIN(TestSortedGrid)
#include "tst_sorted_grid.moc"
