/*
 * Non-modal window that runs full-text searches in pages through FullTextSearcher and lists the
 * hits. Btn_SearchClick checks the query and scope, then asks for the first page under a new
 * request number. Each later page is asked for by Qt's fetchMore once the grid reaches its last
 * row. pageReady and failed ignore answers whose request number is stale. The shared loading flag
 * prevents a second request while one is pending. Double click, Enter or Ok emits articleChosen
 * for the current hit, and a started search emits searched with the query text.
 */
#include "search/FullTextResult.h"

#include "app/AppContext.h"
#include "queries/QueryResult.h"
#include "search/FullTextSearcher.h"
#include "storage/Database.h"
#include "storage/TextHelpers.h"
#include "toolkit/Dialogs.h"
#include "ui_FullTextResult.h"

#include <QAbstractTableModel>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <algorithm>

namespace {

// ColumnCount comes last, so its value is the number of columns, 5.
enum Column { TitleColumn, MagazineColumn, DateColumn, FoundInColumn, SnippetColumn, ColumnCount };

// The snippet column: the words found in bold, on at most two lines.
class SnippetDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem item = option;
        // initStyleOption fills item.text from the snippet's DisplayRole, which is HTML here.
        initStyleOption(&item, index);
        const QString html = item.text;
        // The text is cleared so drawControl paints only the background, focus and selection, and
        // the HTML is drawn over it.
        item.text.clear();
        QStyle *style = item.widget ? item.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);

        QTextDocument document;
        document.setDefaultFont(item.font);
        document.setDocumentMargin(2);
        // The snippet is read as rich text, which is how the found words come out bold.
        document.setHtml(html);
        const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &item, item.widget);
        // Setting the width makes the document wrap inside the cell's text area.
        document.setTextWidth(area.width());
        painter->save();
        painter->translate(area.topLeft());
        // Whole lines only: a third line of a long snippet is left out, never cut in half.
        const int line = item.fontMetrics.lineSpacing();
        // For example, an area 40 high with a margin of 2 and a line spacing of 15 gives (40 − 4)
        // / 15 = 2 lines, clipped at 2 + 30 = 32; a tiny cell still gets one line.
        const int lines = std::max(1, (area.height() - 2 * int(document.documentMargin())) / line);
        painter->setClipRect(QRect(0, 0, area.width(), int(document.documentMargin()) + lines * line));
        // Both the pen and the document palette switch to HighlightedText, so a selected row's
        // text stays readable on the highlight.
        if (item.state & QStyle::State_Selected)
            painter->setPen(item.palette.color(QPalette::HighlightedText));
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette = item.palette;
        if (item.state & QStyle::State_Selected)
            context.palette.setColor(QPalette::Text, item.palette.color(QPalette::HighlightedText));
        document.documentLayout()->draw(painter, context);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QSize size = QStyledItemDelegate::sizeHint(option, index);
        // The height is two lines plus a little room, to match the row height set on the grid.
        return QSize(size.width(), option.fontMetrics.lineSpacing() * 2 + 6);
    }
};

} // namespace

// The hits shown so far, and how many the search found.
class TFullTextResult::Model : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Set by the dialog to its fetchMore, so the model can ask for a page without knowing the
    // searcher.
    std::function<void()> wantMore;
    // Mirrors the dialog's m_loading; while true, canFetchMore refuses, so only one page is
    // requested at a time.
    bool loading = false;

    // The default total of 0 keeps canFetchMore false until the first page brings the real total.
    void reset(qint64 total = 0)
    {
        beginResetModel();
        m_hits.clear();
        m_total = total;
        endResetModel();
    }
    void append(const FullTextPage &page)
    {
        // The total is taken even from an empty page, so the label and canFetchMore see the latest
        // count.
        m_total = page.total;
        if (page.hits.isEmpty())
            return;
        // For example, 50 rows and a page of 50 hits inserts rows 50 to 99.
        beginInsertRows(QModelIndex(), int(m_hits.size()), int(m_hits.size() + page.hits.size() - 1));
        m_hits.append(page.hits);
        endInsertRows();
    }
    qint64 total() const { return m_total; }
    const FullTextHit *hit(int row) const
    {
        // This returns null for any row out of range, including −1 from an invalid current index.
        return row >= 0 && row < m_hits.size() ? &m_hits.at(row) : nullptr;
    }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        // A flat table, so no index has children.
        return parent.isValid() ? 0 : int(m_hits.size());
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : ColumnCount;
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        const FullTextHit *h = hit(index.row());
        if (!h)
            return QVariant();
        if (role == Qt::DisplayRole) {
            switch (index.column()) {
            case TitleColumn:
                return h->title;
            case MagazineColumn:
                return h->magazine;
            case DateColumn:
                return h->date;
            case FoundInColumn:
                return h->foundIn.join(QStringLiteral(", "));
            case SnippetColumn:
                return h->snippet;
            }
        }
        if (role == Qt::ToolTipRole && index.column() == SnippetColumn)
            return h->snippet;
        // UserRole carries the article id, whatever the column.
        if (role == Qt::UserRole)
            return h->id;
        return QVariant();
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return QVariant();
        switch (section) {
        case TitleColumn:
            return QStringLiteral("Titre");
        case MagazineColumn:
            return QStringLiteral("Magazine");
        case DateColumn:
            return QStringLiteral("Date");
        case FoundInColumn:
            return QStringLiteral("Trouvé dans");
        case SnippetColumn:
            return QStringLiteral("Extrait");
        }
        return QVariant();
    }
    // The next page is asked for when the list reaches its last row.
    bool canFetchMore(const QModelIndex &parent) const override
    {
        // For example, 50 hits shown out of a total of 120, with no page pending, gives true.
        return !parent.isValid() && !loading && m_hits.size() < m_total;
    }
    void fetchMore(const QModelIndex &parent) override
    {
        // The check is repeated because Qt may call fetchMore directly.
        if (canFetchMore(parent) && wantMore)
            wantMore();
    }

private:
    QList<FullTextHit> m_hits;
    qint64 m_total = 0;
};

TFullTextResult::TFullTextResult(AppContext &context, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::FullTextResult>())
    , m_context(context)
    , m_model(new Model(this))
{
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("TFullTextResult"));
    setWindowTitle(CaptionFromTitle(QStringLiteral("  Recherche dans le texte intégral")));
    setSizeGripEnabled(true);
    setModal(false);

    m_ui->Combo_Scope->addItems(
        {QStringLiteral("Dossier courant"), QStringLiteral("Tous les dossiers ouverts")});
    QTableView *grid = m_ui->Grid_Result;
    grid->setModel(m_model);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setWordWrap(false);
    grid->setItemDelegateForColumn(SnippetColumn, new SnippetDelegate(grid));
    // Rows are sized for two snippet lines, slightly taller than the delegate's hint.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().lineSpacing() * 2 + 8);
    grid->verticalHeader()->hide();
    QHeaderView *header = grid->horizontalHeader();
    header->setSectionsClickable(false); // the rows keep the order of the ranking
    header->setStretchLastSection(true);
    grid->setColumnWidth(TitleColumn, 220);
    grid->setColumnWidth(MagazineColumn, 120);
    grid->setColumnWidth(DateColumn, 80);
    grid->setColumnWidth(FoundInColumn, 130);
    // The filter catches Enter in the grid; see eventFilter.
    grid->installEventFilter(this);

    m_model->wantMore = [this] { fetchMore(); };
    // Without a database there is no searcher, and Btn_SearchClick then reports that the database
    // is not open.
    if (m_context.database)
        m_searcher = new FullTextSearcher(*m_context.database, this);
    if (m_searcher) {
        connect(m_searcher, &FullTextSearcher::pageReady, this, &TFullTextResult::pageReady);
        connect(m_searcher, &FullTextSearcher::failed, this, &TFullTextResult::failed);
    }
    connect(m_ui->Ed_Search, &QLineEdit::returnPressed, this, &TFullTextResult::Btn_SearchClick);
    connect(m_ui->Btn_Search, &QPushButton::clicked, this, &TFullTextResult::Btn_SearchClick);
    // Changing the scope reruns the search only when there is a query to run.
    connect(m_ui->Combo_Scope, &QComboBox::activated, this, [this] {
        if (!m_ui->Ed_Search->text().trimmed().isEmpty())
            Btn_SearchClick();
    });
    connect(grid, &QTableView::doubleClicked, this, &TFullTextResult::chooseCurrent);
    connect(m_ui->Btn_Ok, &QPushButton::clicked, this, &TFullTextResult::Btn_OkClick);
    connect(m_ui->Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Ctrl+F here too goes back to the query.
    connect(new QShortcut(QKeySequence::Find, this), &QShortcut::activated, this, [this] {
        m_ui->Ed_Search->setFocus(Qt::ShortcutFocusReason);
        m_ui->Ed_Search->selectAll();
    });
    updateButtons();
}

TFullTextResult::~TFullTextResult() = default;

QString TFullTextResult::query() const
{
    return m_ui->Ed_Search->text();
}

bool TFullTextResult::isSearching() const
{
    return m_loading;
}

void TFullTextResult::search(const QString &query)
{
    m_ui->Ed_Search->setText(query);
    Btn_SearchClick();
}

QList<int> TFullTextResult::dossiers() const
{
    // Index 1 is "Tous les dossiers ouverts", following the order of addItems.
    if (m_ui->Combo_Scope->currentIndex() == 1)
        return m_context.openedDossiers;
    // With no current dossier the list is empty, and Btn_SearchClick reports that.
    if (m_context.CurrentDossierId < 0)
        return {};
    return {m_context.CurrentDossierId};
}

void TFullTextResult::Btn_SearchClick()
{
    ++m_request; // an answer to an earlier search is dropped
    // The list and flags are cleared before the checks, so a refused search leaves an empty list
    // and no pending load.
    m_model->reset();
    m_loading = false;
    m_model->loading = false;
    m_query = ParseFullTextQuery(m_ui->Ed_Search->text());
    m_dossiers = dossiers();
    QString problem;
    if (!m_searcher)
        problem = QStringLiteral("La base de données n'est pas ouverte.");
    else if (!FullTextSearchAvailable(*m_context.database, &problem))
        ;
    else if (!m_query.isValid())
        problem = m_query.error;
    else if (m_dossiers.isEmpty())
        problem = QStringLiteral("Aucun dossier n'est ouvert : ouvrez un dossier pour y chercher.");
    if (!problem.isEmpty()) {
        m_ui->Lab_Found->setText(problem);
        updateButtons();
        return;
    }
    m_loading = true;
    m_model->loading = true;
    m_ui->Lab_Found->setText(QStringLiteral("Recherche en cours…"));
    updateButtons();
    // Offset 0 asks for the first page of the new request.
    m_searcher->search(m_request, m_query, m_dossiers, PageSize, 0);
    // searched is emitted only for a search that actually started.
    Q_EMIT searched(m_ui->Ed_Search->text());
}

void TFullTextResult::fetchMore()
{
    if (m_loading || !m_searcher || !m_query.isValid())
        return;
    m_loading = true;
    m_model->loading = true;
    // The offset is the number of rows already shown, so the next page continues where the list
    // ends.
    m_searcher->search(m_request, m_query, m_dossiers, PageSize, m_model->rowCount());
}

void TFullTextResult::pageReady(int request, const FullTextPage &page, int offset)
{
    // A page with a stale request number, or one that does not continue the current rows, is
    // dropped.
    if (request != m_request || offset != m_model->rowCount())
        return;
    // This is computed before append, so only the first page of a search selects row 0 and later
    // pages leave the selection alone.
    const bool first = m_model->rowCount() == 0;
    m_loading = false;
    m_model->loading = false;
    m_model->append(page);
    if (first && m_model->rowCount() > 0)
        m_ui->Grid_Result->selectRow(0);
    m_ui->Lab_Found->setText(FoundArticlesText(m_model->total()));
    updateButtons();
}

void TFullTextResult::failed(int request, const QString &message)
{
    if (request != m_request)
        return;
    m_loading = false;
    m_model->loading = false;
    // The "Recherche en cours…" text is removed before the error is shown.
    m_ui->Lab_Found->setText(QString());
    updateButtons();
    Dialogs::instance().error(this, message);
}

void TFullTextResult::updateButtons()
{
    m_ui->Btn_Ok->setEnabled(m_model->rowCount() > 0);
}

void TFullTextResult::chooseCurrent()
{
    // With no current row the hit is null and nothing is emitted.
    const FullTextHit *hit = m_model->hit(m_ui->Grid_Result->currentIndex().row());
    if (hit)
        Q_EMIT articleChosen(hit->id, hit->dossier, hit->pictureId);
}

void TFullTextResult::Btn_OkClick()
{
    chooseCurrent();
    // The window closes even when no hit was current.
    accept();
}

bool TFullTextResult::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_ui->Grid_Result && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Enter chooses the current hit but keeps the window open; returning true keeps the key
        // from going on to the grid.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            chooseCurrent();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
