/*
 * Gives table views a common look and behaviour. SetUpSortedGrid sets single-row selection,
 * read-only cells and a clickable header whose clicks go to the caller's sortBy. It also installs
 * a SortedColumnDelegate, which formats each value through CellText. The delegate paints the
 * sorted column, and a selection in a grid without focus, in a darker shade. The caller names the
 * sorted column with setSortColumn. KeepColumnsFitted widens columns to their titles and contents
 * at once, again from the event queue, and after each model reset; it never narrows a column.
 */
#include "toolkit/SortedGrid.h"

#include "storage/TextHelpers.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QRegularExpression>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <cmath>

SortedColumnDelegate::SortedColumnDelegate(QTableView *grid)
    : QStyledItemDelegate(grid)
    , m_grid(grid)
{}

void SortedColumnDelegate::setSortColumn(int column)
{
    m_sortColumn = column;
    // The viewport is repainted so that the old and new sorted columns redraw at once.
    m_grid->viewport()->update();
}

QColor SortedColumnDelegate::Darker(const QColor &colour, int amount)
{
    // A channel that would drop below zero becomes 1. With amount 20, 200 becomes 180 and 10
    // becomes 1. The alpha is not kept.
    const auto down = [amount](int c) { return c - amount < 0 ? 1 : c - amount; };
    return QColor(down(colour.red()), down(colour.green()), down(colour.blue()));
}

QString SortedColumnDelegate::CellText(const QVariant &value)
{
    if (value.isNull())
        return {};
    switch (value.metaType().id()) {
    case QMetaType::QDate:
        return DateToDisplay(value.toDate());
    case QMetaType::QDateTime:
        return DateToDisplay(value.toDateTime().date());
    case QMetaType::Double: {
        // Whole values below 1e15 in size print without decimals, and the bound keeps the qint64
        // cast in range. 3.0 gives "3", while 3.5 gives "3,50" with the French decimal comma.
        const double d = value.toDouble();
        // Amounts keep two decimals in the French way; counts show whole.
        if (d == std::floor(d) && std::abs(d) < 1e15)
            return QString::number(qint64(d));
        return QLocale(QLocale::French, QLocale::France).toString(d, 'f', 2);
    }
    default:
        break;
    }
    const QString text = value.toString();
    // Dates are stored as ISO text; a grid shows them as they are typed.
    static const QRegularExpression iso(QStringLiteral(R"(^\d{4}-\d{2}-\d{2}([ T]\d{2}:\d{2}(:\d{2})?)?$)"));
    // Only text that is wholly an ISO date, optionally followed by a time, is converted. Its first
    // ten characters are read as the date, and if they are not a valid date the text is shown
    // unchanged.
    if (text.size() >= 10 && iso.match(text).hasMatch()) {
        const QDate date = IsoToDate(text.left(10));
        if (date.isValid())
            return DateToDisplay(date);
    }
    return text;
}

QString SortedColumnDelegate::displayText(const QVariant &value, const QLocale &) const
{
    return CellText(value);
}

void SortedColumnDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const
{
    const bool empty = index.model() == nullptr || index.model()->rowCount() == 0;
    const bool selected = option.state & QStyle::State_Selected;
    const bool focused = m_grid->hasFocus();
    const bool sorted = index.column() == m_sortColumn;
    const bool right = m_rightAligned.contains(index.column());
    // An empty model takes the default painting. So do cells outside the sorted column, unless
    // they are selected in an unfocused grid. Columns listed in m_rightAligned are the only
    // change, being right-aligned.
    if (empty || (!sorted && !(selected && !focused))) {
        QStyleOptionViewItem plain(option);
        if (right)
            plain.displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
        QStyledItemDelegate::paint(painter, plain, index);
        return;
    }
    const QPalette &palette = option.palette;
    QColor back;
    QColor fore;
    if (selected) {
        // A selected cell takes the Active highlight, darkened, with white text, even when the
        // grid has lost focus, so the selection stays visible.
        back = Darker(palette.color(QPalette::Active, QPalette::Highlight));
        fore = Qt::white;
    } else {
        // The row parity follows alternatingRowColors, so the darkened shade matches the stripe of
        // its row.
        const bool alternate = m_grid->alternatingRowColors() && (index.row() % 2) == 1;
        back = Darker(palette.color(alternate ? QPalette::AlternateBase : QPalette::Base));
        fore = Qt::black;
    }
    painter->save();
    painter->fillRect(option.rect, back);
    painter->setPen(fore);
    painter->setFont(option.font);
    QString text = CellText(index.data(Qt::DisplayRole));
    // The trailing space keeps right-aligned text away from the cell edge, beyond the 2-pixel
    // inset of box.
    if (right)
        text += QLatin1Char(' ');
    const QRect box = option.rect.adjusted(2, 0, -2, 0);
    const Qt::Alignment align = (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    painter->drawText(box, int(align | Qt::TextSingleLine),
                      option.fontMetrics.elidedText(text, Qt::ElideRight, box.width()));
    painter->restore();
}

SortedColumnDelegate *SetUpSortedGrid(QTableView *grid, const std::function<void(int column)> &sortBy)
{
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setAlternatingRowColors(true);
    grid->setTabKeyNavigation(false);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setSectionsClickable(true);
    grid->horizontalHeader()->setHighlightSections(false);
    // The header draws no sort arrow; the darker column painted by the delegate is what marks the
    // sort.
    grid->horizontalHeader()->setSortIndicatorShown(false);
    auto *delegate = new SortedColumnDelegate(grid);
    grid->setItemDelegate(delegate);
    // The grid is the connection's context, so clicks stop reaching sortBy once the grid is
    // destroyed.
    if (sortBy)
        QObject::connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, grid,
                         [sortBy](int column) { sortBy(column); });
    return delegate;
}

namespace {

void fitColumns(QTableView *grid, int maxWidth)
{
    QHeaderView *header = grid->horizontalHeader();
    for (int c = 0; c < header->count(); ++c) {
        // Each side gets 8 pixels, and the content is capped at maxWidth. With a title of 60,
        // content of 500 and maxWidth of 300: content = min(508, 300) = 300 and wanted = max(68,
        // 300) = 300.
        const int title = header->sectionSizeHint(c) + 8;
        // sizeHintForColumn is called through the QAbstractItemView base, where it is public; the
        // virtual call still reaches the table's own version.
        const int content =
            std::min(static_cast<QAbstractItemView *>(grid)->sizeHintForColumn(c) + 8, maxWidth);
        const int wanted = std::max(title, content);
        if (wanted > header->sectionSize(c))
            header->resizeSection(c, wanted);
    }
}

} // namespace

void KeepColumnsFitted(QTableView *grid, int maxWidth)
{
    // The second pass runs from the event queue, after pending events. The grid as context drops
    // the call if the grid is gone by then.
    auto fitLater = [grid, maxWidth] {
        QTimer::singleShot(0, grid, [grid, maxWidth] { fitColumns(grid, maxWidth); });
    };
    fitColumns(grid, maxWidth);
    fitLater();
    // Call this after the model is set: only the model present at this point is connected for
    // resets.
    if (QAbstractItemModel *model = grid->model())
        QObject::connect(model, &QAbstractItemModel::modelReset, grid, fitLater);
}
