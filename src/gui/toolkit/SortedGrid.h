#pragma once

#include <QSet>
#include <QString>
#include <QStyledItemDelegate>

#include <functional>

class QTableView;

// The grids of the list windows: the column the rows are sorted by is
// painted a shade darker, so that the order can be read at a glance, and a
// selection keeps showing (darker, in white) when the grid has lost the
// focus. Stored dates read dd/mm/yyyy; "&" shows as itself.
class SortedColumnDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit SortedColumnDelegate(QTableView *grid);

    // The view column painted as sorted; -1 for none.
    void setSortColumn(int column);
    int sortColumn() const { return m_sortColumn; }
    // Columns holding amounts or counts, written against the right edge.
    void setRightAlignedColumns(const QSet<int> &columns) { m_rightAligned = columns; }

    QString displayText(const QVariant &value, const QLocale &locale) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

    // A colour made darker by `amount` on each of red, green and blue; a
    // component that would fall below zero becomes 1.
    static QColor Darker(const QColor &colour, int amount = 10);
    // The text a grid shows for a stored value: dates as dd/mm/yyyy, whole
    // numbers without decimals, everything else as it is.
    static QString CellText(const QVariant &value);

private:
    QTableView *m_grid;
    int m_sortColumn = -1;
    QSet<int> m_rightAligned;
};

// Sets a list grid up the way every list window wants it: whole rows
// selected one at a time, read-only, alternating row colours, the sorted
// column painted, and a click on a column title handing that column's
// index to `sortBy` (which re-sorts the data and calls setSortColumn).
SortedColumnDelegate *SetUpSortedGrid(QTableView *grid, const std::function<void(int column)> &sortBy);

// Keeps each column wide enough for its title and for the rows in view (up
// to maxWidth, the rest elided): measured once the grid is shown and again
// whenever its rows are reloaded. Columns only grow, so a width the user
// chose is kept. Only the rows on screen are measured, never the whole list.
void KeepColumnsFitted(QTableView *grid, int maxWidth = 280);
