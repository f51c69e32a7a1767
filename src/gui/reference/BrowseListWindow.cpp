/*
 * One dialog class serves four lists chosen by BrowseListKind. textsOf gives each kind its object
 * name, title and upper caption. BrowseList holds an optional upper dataset and the lower article
 * dataset, and a DatasetTableModel shows each one in a grid. Sorting goes through BrowseList, then
 * showUpper and showLower put the sort marks and the current rows back from the datasets.
 * m_syncing stops those moves made by the code from flowing back into the datasets. A move in the
 * upper grid moves the upper dataset and refreshes the lower one. Ok moves the lower dataset to
 * the grid's row and keeps chosenArticleId.
 */
#include "reference/BrowseListWindow.h"

#include "app/AppContext.h"
#include "storage/Database.h"
#include "storage/Dataset.h"
#include "storage/DbError.h"
#include "toolkit/Dialogs.h"
#include "toolkit/SortedGrid.h"
#include "ui_BrowseListWindow.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>

#include <algorithm>

namespace {

struct KindTexts
{
    const char *name;
    const char *title;
    const char *upperCaption;
};

// Article has no upper grid, so it gets an empty caption. It is also the result for any value the
// switch does not list.
KindTexts textsOf(BrowseListKind kind)
{
    switch (kind) {
    case BrowseListKind::Magazine:
        return {"TMagazineList", "Liste des magazines et des articles", "MAGAZINES"};
    case BrowseListKind::Publisher:
        return {"TPublisherList", "Liste des éditeurs et des articles", "EDITEURS"};
    case BrowseListKind::Author:
        return {"TAuthorList", "Liste des auteurs et des articles", "AUTEURS"};
    case BrowseListKind::Article:
        break;
    }
    return {"TArticleList", "Liste des articles", ""};
}

// Matches field names without regard to case. Returns -1 when the field is not among the columns,
// for example when the list is sorted by a field that is not shown.
int columnOf(const QVector<BrowseColumn> &columns, const QString &field)
{
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].field.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Amounts and counts are written against the right edge.
QSet<int> rightAligned(const QVector<BrowseColumn> &columns)
{
    // If PressNumber is column 3 and SubscriptionPrice is not shown, the result is {3}.
    QSet<int> out;
    for (const char *field : {"PressNumber", "SubscriptionPrice"})
        if (const int at = columnOf(columns, QLatin1String(field)); at >= 0)
            out.insert(at);
    return out;
}

// Model columns follow the order of the given columns, so a grid column index equals an index into
// the same vector.
DatasetTableModel *modelFor(Dataset *dataset, const QVector<BrowseColumn> &columns, QObject *parent)
{
    QStringList fields, captions;
    for (const BrowseColumn &c : columns) {
        fields << c.field;
        captions << c.caption;
    }
    auto *model = new DatasetTableModel(dataset, parent);
    model->setColumns(fields, captions);
    return model;
}

} // namespace

// The members are declared in the order m_ui, m_queries, m_list, so m_queries exists before m_list
// is built on it.
TBrowseListWindow::TBrowseListWindow(AppContext &context, BrowseListKind kind, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::BrowseListWindow>())
    , m_queries(std::make_unique<BrowseListQueries>(*context.database))
    , m_list(std::make_unique<BrowseList>(*m_queries, kind, context.CurrentDossierId))
{
    m_ui->setupUi(this);
    const KindTexts texts = textsOf(kind);
    // The object name follows the kind, for example "TAuthorList".
    setObjectName(QLatin1String(texts.name));
    setWindowTitle(QString::fromUtf8(texts.title));
    setSizeGripEnabled(true);

    m_lowerColumns = ArticleListColumns();
    m_lowerModel = modelFor(&m_list->lower(), m_lowerColumns, this);
    lowerGrid()->setModel(m_lowerModel);
    // A click on a column title calls sortLower with that column's index. The returned delegate
    // draws the sort mark and the alignment.
    m_lowerDelegate = SetUpSortedGrid(lowerGrid(), [this](int column) { sortLower(column); });
    m_lowerDelegate->setRightAlignedColumns(rightAligned(m_lowerColumns));
    KeepColumnsFitted(lowerGrid());
    connect(lowerGrid()->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TBrowseListWindow::lowerRowChanged);
    // A double-click on a row acts as Ok; a click outside the rows gives an invalid index and is
    // ignored.
    connect(lowerGrid(), &QTableView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.isValid())
            Btn_OkClick();
    });

    // Only the magazine, publisher and author lists have an upper dataset.
    if (Dataset *upper = m_list->upper()) {
        m_ui->Lab_Upper->setText(QString::fromUtf8(texts.upperCaption));
        m_upperColumns = BrowseEntityColumns(kind);
        m_upperModel = modelFor(upper, m_upperColumns, this);
        upperGrid()->setModel(m_upperModel);
        m_upperDelegate = SetUpSortedGrid(upperGrid(), [this](int column) { sortUpper(column); });
        m_upperDelegate->setRightAlignedColumns(rightAligned(m_upperColumns));
        KeepColumnsFitted(upperGrid());
        connect(upperGrid()->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                &TBrowseListWindow::upperRowChanged);
    } else {
        // The article list keeps only the lower grid, so both the upper panel and the lower
        // caption go.
        m_ui->Panel_Upper->hide();
        m_ui->Lab_Lower->hide();
    }

    connect(m_ui->Btn_Ok, &QPushButton::clicked, this, &TBrowseListWindow::Btn_OkClick);
    connect(m_ui->Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);

    // When opening fails, the error is shown but the window still opens, and the grids show
    // whatever the datasets hold.
    try {
        m_list->open();
    } catch (const DbError &e) {
        Dialogs::instance().error(this, e.message());
    }
    showUpper();
    showLower();
    (m_list->upper() ? upperGrid() : lowerGrid())->setFocus();
}

TBrowseListWindow::~TBrowseListWindow()
{
    // The grids let go of their models before the queries behind them close and go.
    upperGrid()->setModel(nullptr);
    lowerGrid()->setModel(nullptr);
    delete m_upperModel;
    delete m_lowerModel;
    m_list.reset();
    m_queries.reset();
}

QTableView *TBrowseListWindow::upperGrid() const
{
    return m_ui->Grid_Upper;
}

QTableView *TBrowseListWindow::lowerGrid() const
{
    return m_ui->Grid_Lower;
}

void TBrowseListWindow::showUpper()
{
    Dataset *upper = m_list->upper();
    if (!upper)
        return;
    // Marks the column the list is sorted by; -1 when that field is not shown.
    m_upperDelegate->setSortColumn(columnOf(m_upperColumns, m_list->upperSortColumn()));
    // setCurrentIndex emits currentRowChanged. The flag makes upperRowChanged ignore it, so the
    // lower list is not refreshed a second time.
    m_syncing = true;
    // recNo is below 0 for an empty dataset, which leaves the grid with no current row.
    if (upper->recNo() >= 0)
        upperGrid()->setCurrentIndex(m_upperModel->index(upper->recNo(), 0));
    m_syncing = false;
    // Repaints the cells so the delegate draws the new sort mark.
    upperGrid()->viewport()->update();
}

void TBrowseListWindow::showLower()
{
    Dataset &lower = m_list->lower();
    m_lowerDelegate->setSortColumn(columnOf(m_lowerColumns, m_list->lowerSortColumn()));
    m_syncing = true;
    if (lower.recNo() >= 0)
        lowerGrid()->setCurrentIndex(m_lowerModel->index(lower.recNo(), 0));
    m_syncing = false;
    lowerGrid()->viewport()->update();
    // Ok follows BrowseList's canChoose, checked again after each change to the lower list.
    m_ui->Btn_Ok->setEnabled(m_list->canChoose());
}

void TBrowseListWindow::sortUpper(int column)
{
    // Columns outside the list, such as -1, are ignored.
    if (column < 0 || column >= m_upperColumns.size())
        return;
    try {
        m_list->sortUpper(m_upperColumns[column].field);
    } catch (const DbError &e) {
        Dialogs::instance().error(this, e.message());
    }
    // Both grids are redrawn from their datasets after an upper sort, since the lower list is
    // shown for the upper record.
    showUpper();
    showLower();
}

void TBrowseListWindow::sortLower(int column)
{
    if (column < 0 || column >= m_lowerColumns.size())
        return;
    try {
        m_list->sortLower(m_lowerColumns[column].field);
    } catch (const DbError &e) {
        Dialogs::instance().error(this, e.message());
    }
    showLower();
}

// The lower grid follows the upper grid's current row, moved by the mouse or the keyboard.
void TBrowseListWindow::upperRowChanged()
{
    if (m_syncing)
        return;
    // A row below 0 means no current cell.
    const int row = upperGrid()->currentIndex().row();
    Dataset *upper = m_list->upper();
    if (!upper || row < 0)
        return;
    try {
        // The upper dataset moves first, so refreshLower can query the articles of the newly
        // selected record.
        upper->moveTo(row);
        m_list->refreshLower();
    } catch (const DbError &e) {
        Dialogs::instance().error(this, e.message());
    }
    showLower();
}

void TBrowseListWindow::lowerRowChanged()
{
    if (m_syncing)
        return;
    const int row = lowerGrid()->currentIndex().row();
    // Keeps the lower dataset on the grid's row, ready for Ok.
    if (row >= 0)
        m_list->lower().moveTo(row);
}

void TBrowseListWindow::Btn_OkClick()
{
    if (!m_list->canChoose())
        return;
    // The dataset is moved to the grid's row again, because moves made while m_syncing was set
    // were not passed on.
    const int row = lowerGrid()->currentIndex().row();
    if (row >= 0)
        m_list->lower().moveTo(row);
    // The id is read after the move, so it belongs to the row the user sees as current.
    m_chosenId = m_list->chosenArticleId();
    accept();
}

// The four window classes differ only in the kind they pass on.
TMagazineList::TMagazineList(AppContext &context, QWidget *parent)
    : TBrowseListWindow(context, BrowseListKind::Magazine, parent)
{}

TPublisherList::TPublisherList(AppContext &context, QWidget *parent)
    : TBrowseListWindow(context, BrowseListKind::Publisher, parent)
{}

TAuthorList::TAuthorList(AppContext &context, QWidget *parent)
    : TBrowseListWindow(context, BrowseListKind::Author, parent)
{}

TArticleList::TArticleList(AppContext &context, QWidget *parent)
    : TBrowseListWindow(context, BrowseListKind::Article, parent)
{}
