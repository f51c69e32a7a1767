/*
 * Shows the rows of an open result query in a sortable grid through a read-only table model that
 * maps each grid column to a query column via kColumns. The model reads every cell straight from
 * the Dataset and resets itself on rowsReset, so no rows are copied. The dialog counts the rows
 * once when it is built, enables Ok only when there is at least one, and makes the first row
 * current. Ok and a double click accept only while the current row maps to a record, whose column
 * 0 gives the chosen Id.
 */
#include "search/SearchResult.h"

#include "queries/QueryResult.h"
#include "storage/Dataset.h"
#include "storage/TextHelpers.h"
#include "toolkit/SortedGrid.h"
#include "ui_SearchResult.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QLabel>

namespace {

// The columns by their place in the result query, which selects three
// columns named Title: ARTICLE.Id (0, not shown), ARTICLE.Title (1) ...
// PUBLISHER.Title (23), MAGAZINE.Title (24).
const struct
{
    // Place of the value in the query's row; the grid column is the entry's index in kColumns, so
    // grid column 3 shows query column 24.
    int column;
    const char *caption;
} kColumns[] = {{1, "Titre"},         {2, "Code"},          {3, "Sujet"},       {24, "Magazine"},
                {23, "Editeur"},      {4, "Référence"},     {5, "Tirage (Ex)"}, {6, "Numéro"},
                {7, "Date"},          {8, "Semaine"},       {9, "Mois"},        {10, "Année"},
                {11, "Page"},         {12, "Paragraphe"},   {13, "Ligne"},      {14, "Marque"},
                {15, "Catégorie"},    {16, "Localisation"}, {17, "Language"},   {18, "Pays"},
                {19, "Appréciation"}, {20, "Public"},       {21, "Format"},     {22, "Etat"}};

class SearchResultModel : public QAbstractTableModel
{
public:
    SearchResultModel(Dataset &query, QObject *parent)
        : QAbstractTableModel(parent)
        , m_query(query)
    {
        // Any reset of the dataset's rows becomes a whole model reset, so the grid drops its row
        // count and reads every cell again.
        connect(&query, &Dataset::rowsReset, this, [this] {
            beginResetModel();
            endResetModel();
        });
    }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        // A flat table: a valid parent has no children, and a closed query has no rows.
        return parent.isValid() || !m_query.isOpen() ? 0 : m_query.recordCount();
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(std::size(kColumns));
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // Only the display and tooltip roles get a value, so each cell's tooltip repeats its text.
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
            return {};
        // index.column() is a place in kColumns, which gives the query column to read.
        return m_query.valueAt(index.row(), kColumns[index.column()].column);
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // Sections outside kColumns and every other role fall through to the base class.
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
            section < int(std::size(kColumns)))
            return QString::fromUtf8(kColumns[section].caption);
        return QAbstractTableModel::headerData(section, orientation, role);
    }

private:
    Dataset &m_query;
};

} // namespace

TSearchResult::TSearchResult(Dataset &searchQuery, QWidget *parent)
    : QDialog(parent)
    , m_query(searchQuery)
    , m_ui(std::make_unique<Ui::SearchResult>())
{
    m_ui->setupUi(this);
    setWindowTitle(
        CaptionFromTitle(QStringLiteral("  Résultat de la recherche en fonction des critères de sélection")));
    m_model = new SearchResultModel(searchQuery, this);
    m_ui->Grid_Result->setModel(m_model);
    SetUpSortedGrid(m_ui->Grid_Result, [](int) {});
    KeepColumnsFitted(m_ui->Grid_Result);
    // Counted once: the label and the Ok button do not follow a later reset of the query.
    const int found = m_model->rowCount();
    const bool any = found > 0;
    // How many articles the search found, at the left of the buttons.
    auto *count = new QLabel(FoundArticlesText(found), this);
    count->setObjectName(QStringLiteral("Lab_Found"));
    // Index 0 puts the count before the buttons already in the layout.
    m_ui->ButtonsLayout->insertWidget(0, count);
    m_ui->Btn_Ok->setEnabled(any);
    if (any)
        m_ui->Grid_Result->setCurrentIndex(m_model->index(0, 0));
    connect(m_ui->Btn_Ok, &QPushButton::clicked, this, &TSearchResult::Btn_OkClick);
    connect(m_ui->Btn_Cancel, &QPushButton::clicked, this, &TSearchResult::reject);
    connect(m_ui->Grid_Result, &QAbstractItemView::doubleClicked, this, &TSearchResult::Btn_OkClick);
}

TSearchResult::~TSearchResult() = default;

qint64 TSearchResult::chosenArticleId() const
{
    const QModelIndex current = m_ui->Grid_Result->currentIndex();
    // The row is checked against recordCount too, in case the query changed under the grid.
    if (!current.isValid() || !m_query.isOpen() || current.row() >= m_query.recordCount())
        return -1;
    // Column 0 of the query is ARTICLE.Id.
    return m_query.valueAt(current.row(), 0).toLongLong();
}

void TSearchResult::Btn_OkClick()
{
    // The double click is connected whatever Ok's state, so both tests run again; with no valid
    // row the dialog stays open.
    if (m_ui->Btn_Ok->isEnabled() && chosenArticleId() >= 0)
        accept();
}
