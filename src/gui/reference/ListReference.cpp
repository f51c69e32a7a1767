/*
 * Runs the maintenance list of one record kind over that kind's list dataset, shown through a
 * DatasetTableModel in a sortable grid. The grid's current row and the dataset's record number are
 * kept in step both ways: moving in the grid moves the dataset, and a model reset or whole-record
 * change in the dataset moves the grid. Adding or editing first puts the dataset into insert or
 * edit state, then opens the record window modally. After it closes, the list is requeried so the
 * record takes its place in the sort order. Closing the window closes the dataset.
 */
#include "reference/ListReference.h"

#include "app/AppContext.h"
#include "reference/EnterReference.h"
#include "storage/DataModule1.h"
#include "storage/Dataset.h"
#include "storage/DbError.h"
#include "storage/TextHelpers.h"
#include "toolkit/Dialogs.h"
#include "toolkit/SortedGrid.h"
#include "ui_ListReference.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableView>

TListReference::TListReference(AppContext &context, RecordKind kind, QWidget *parent)
    : QDialog(parent)
    , m_context(context)
    , m_kind(kind)
    , m_info(RecordKindInfoOf(kind))
    , m_ui(std::make_unique<Ui::ListReference>())
{
    m_ui->setupUi(this);
    // The generated set-up names the window after the form; the kind names it.
    setObjectName(QStringLiteral("TList") + m_info.name);
    setWindowTitle(CaptionFromTitle(m_info.listTitle));
    m_grid = m_ui->Grid_List;
    m_add = m_ui->Btn_Add;
    m_edit = m_ui->Btn_Edit;
    m_delete = m_ui->Btn_Delete;
    m_close = m_ui->Btn_Close;
    Dataset &list = RecordDataset(m_context, m_kind);
    m_model = new DatasetTableModel(&list, this);
    m_model->setColumns(m_info.listFields, m_info.listCaptions);
    m_grid->setModel(m_model);
    // Clicking a column title sorts by that column's field; a column beyond the field list yields
    // an empty field, which SortBy ignores.
    m_delegate = SetUpSortedGrid(m_grid, [this](int column) { SortBy(m_info.listFields.value(column)); });
    QSet<int> right;
    // Only the two numeric fields are right-aligned, and only when this kind lists them; a kind
    // without them gets no right-aligned column.
    for (const char *field : {"PressNumber", "SubscriptionPrice"})
        if (const int i = int(m_info.listFields.indexOf(QLatin1String(field))); i >= 0)
            right << i;
    m_delegate->setRightAlignedColumns(right);
    m_grid->installEventFilter(this);
    // A double-click edits only when there is a record to edit.
    connect(m_grid, &QAbstractItemView::doubleClicked, this, [this] {
        if (m_edit->isEnabled())
            Btn_EditClick();
    });
    connect(m_model, &QAbstractItemModel::modelReset, this, &TListReference::syncGridFromDataset);
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this, &list](const QModelIndex &current) {
                // The dataset follows the grid only while browsing, never during insert or edit; a
                // row that is already current is not moved to again.
                if (list.isOpen() && !list.isEditing() && current.row() >= 0 && current.row() != list.recNo())
                    run([&] { list.moveTo(current.row()); });
            });
    connect(&list, &Dataset::dataChanged, this, [this](const QString &field) {
        // An empty field name stands for a change of the whole record; single-field changes leave
        // the grid where it is.
        if (field.isEmpty())
            syncGridFromDataset();
    });

    connect(m_add, &QPushButton::clicked, this, &TListReference::Btn_AddClick);
    connect(m_edit, &QPushButton::clicked, this, &TListReference::Btn_EditClick);
    connect(m_delete, &QPushButton::clicked, this, &TListReference::Btn_DeleteClick);
    connect(m_close, &QPushButton::clicked, this, &TListReference::reject);

    // SortBy also sets the buttons' initial state.
    SortBy(m_info.initialSort);
    KeepColumnsFitted(m_grid);
    m_grid->setFocus();
}

TListReference::~TListReference() = default;

bool TListReference::run(const std::function<void()> &command)
{
    return RunCommand(this, command);
}

void TListReference::SortBy(const QString &field)
{
    if (field.isEmpty())
        return;
    Dataset &list = RecordDataset(m_context, m_kind);
    // The sort mark and m_sortField change only when the dataset was actually sorted; the buttons
    // are refreshed either way.
    if (run([&] { SortRecordList(list, field); })) {
        m_sortField = field;
        m_delegate->setSortColumn(int(m_info.listFields.indexOf(field)));
        m_grid->viewport()->update();
    }
    UpdateButtons();
}

void TListReference::UpdateButtons()
{
    const Dataset &list = RecordDataset(m_context, m_kind);
    // Edit and Delete need an open dataset with at least one record; Add is never disabled here.
    const bool any = list.isOpen() && !IsDataSetEmpty(list);
    m_edit->setEnabled(any);
    m_delete->setEnabled(any);
}

void TListReference::openRecordWindow(bool newRecord)
{
    // The publisher request is passed on so that the list's owner can open the publisher list over
    // this one.
    std::unique_ptr<TEnterReference> window = CreateRecordWindow(m_context, m_kind, newRecord, this);
    connect(window.get(), &TEnterReference::publisherListRequested, this,
            &TListReference::publisherListRequested);
    window->exec();
    window.reset();
    // A record added or renamed takes its place in the list's order; the
    // grid stays on it.
    Dataset &list = RecordDataset(m_context, m_kind);
    // No requery is done while the record window has left the dataset in insert or edit state.
    if (list.isOpen() && !list.isEditing())
        run([&] { RequeryKeepPosition(list); });
    syncGridFromDataset();
    UpdateButtons();
}

void TListReference::Btn_AddClick()
{
    Dataset &list = RecordDataset(m_context, m_kind);
    // Kinds whose info sets insertsNewRows insert at the current row, while the others append; if
    // that fails, no window opens.
    if (!run([&] { m_info.insertsNewRows ? list.insert() : list.append(); }))
        return;
    openRecordWindow(true);
}

void TListReference::Btn_EditClick()
{
    Dataset &list = RecordDataset(m_context, m_kind);
    // No window opens when there is nothing to edit or the switch to edit state fails.
    if (!list.isOpen() || IsDataSetEmpty(list) || !run([&] { EditIfBrowsing(list); }))
        return;
    openRecordWindow(false);
}

void TListReference::Btn_DeleteClick()
{
    Dataset &list = RecordDataset(m_context, m_kind);
    if (!list.isOpen() || IsDataSetEmpty(list))
        return;
    // Deletion runs only after the kind's question is confirmed; the buttons are refreshed even
    // when it is declined or fails.
    if (Dialogs::instance().confirm(this, m_info.deleteQuestion))
        run([&] { DeleteRecord(m_context, m_kind); });
    UpdateButtons();
}

void TListReference::syncGridFromDataset()
{
    const Dataset &list = RecordDataset(m_context, m_kind);
    const int row = list.isOpen() ? list.recNo() : -1;
    // A record number the model does not have yet is left alone, for example record 5 in a model
    // of 3 rows.
    if (row < 0 || row >= m_model->rowCount())
        return;
    // The current column is kept, or the first one is used when none is current (qMax(0, -1) gives
    // 0), so the grid does not jump sideways.
    if (m_grid->currentIndex().row() != row)
        m_grid->selectionModel()->setCurrentIndex(
            m_model->index(row, qMax(0, m_grid->currentIndex().column())),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

bool TListReference::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Enter edits, Insert adds and Delete deletes, each consumed so the grid does not handle
        // the key too; Enter and Delete act only while their buttons are enabled, Insert always.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_edit->isEnabled()) {
            Btn_EditClick();
            return true;
        }
        if (key == Qt::Key_Insert) {
            Btn_AddClick();
            return true;
        }
        if (key == Qt::Key_Delete && m_delete->isEnabled()) {
            Btn_DeleteClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TListReference::done(int result)
{
    // Reached for Ok, Close and Escape alike, so the dataset is closed however the window ends.
    RecordDataset(m_context, m_kind).close();
    QDialog::done(result);
}
