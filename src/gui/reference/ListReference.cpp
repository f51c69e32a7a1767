#include "reference/ListReference.h"

#include "app/AppContext.h"
#include "reference/EnterReference.h"
#include "storage/DataModule1.h"
#include "storage/Dataset.h"
#include "storage/DbError.h"
#include "storage/TextHelpers.h"
#include "toolkit/Dialogs.h"
#include "toolkit/SortedGrid.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QSizeGrip>
#include <QTableView>
#include <QVBoxLayout>

TListReference::TListReference(AppContext &context, RecordKind kind, QWidget *parent)
    : QDialog(parent)
    , m_context(context)
    , m_kind(kind)
    , m_info(RecordKindInfoOf(kind))
{
    setObjectName(QStringLiteral("TList") + m_info.name);
    setWindowTitle(CaptionFromTitle(m_info.listTitle));
    setMinimumSize(400, 200);
    setSizeGripEnabled(true);
    resize(760, 420);

    auto *layout = new QVBoxLayout(this);
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("Grid_List"));
    layout->addWidget(m_grid, 1);
    Dataset &list = RecordDataset(m_context, m_kind);
    m_model = new DatasetTableModel(&list, this);
    m_model->setColumns(m_info.listFields, m_info.listCaptions);
    m_grid->setModel(m_model);
    m_delegate = SetUpSortedGrid(m_grid, [this](int column) { SortBy(m_info.listFields.value(column)); });
    QSet<int> right;
    for (const char *field : {"PressNumber", "SubscriptionPrice"})
        if (const int i = int(m_info.listFields.indexOf(QLatin1String(field))); i >= 0)
            right << i;
    m_delegate->setRightAlignedColumns(right);
    m_grid->installEventFilter(this);
    connect(m_grid, &QAbstractItemView::doubleClicked, this, [this] {
        if (m_edit->isEnabled())
            Btn_EditClick();
    });
    connect(m_model, &QAbstractItemModel::modelReset, this, &TListReference::syncGridFromDataset);
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this, &list](const QModelIndex &current) {
                if (list.isOpen() && !list.isEditing() && current.row() >= 0 && current.row() != list.recNo())
                    run([&] { list.moveTo(current.row()); });
            });
    connect(&list, &Dataset::dataChanged, this, [this](const QString &field) {
        if (field.isEmpty())
            syncGridFromDataset();
    });

    auto *buttons = new QHBoxLayout;
    const auto button = [this](const char *name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        return b;
    };
    m_add = button("Btn_Add", QStringLiteral("&Ajouter"));
    m_edit = button("Btn_Edit", QStringLiteral("&Modifier"));
    m_delete = button("Btn_Delete", QStringLiteral("&Supprimer"));
    m_close = button("Btn_Close", QStringLiteral("&Fermer"));
    for (QPushButton *b : {m_add, m_edit, m_delete})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(m_close);
    layout->addLayout(buttons);
    connect(m_add, &QPushButton::clicked, this, &TListReference::Btn_AddClick);
    connect(m_edit, &QPushButton::clicked, this, &TListReference::Btn_EditClick);
    connect(m_delete, &QPushButton::clicked, this, &TListReference::Btn_DeleteClick);
    connect(m_close, &QPushButton::clicked, this, &TListReference::reject);

    SortBy(m_info.initialSort);
    m_grid->resizeColumnsToContents();
    m_grid->setFocus();
}

TListReference::~TListReference() = default;

bool TListReference::run(const std::function<void()> &command)
{
    try {
        command();
        return true;
    } catch (const DbError &e) {
        Dialogs::instance().error(this, e.message());
    } catch (const std::exception &e) {
        Dialogs::instance().error(this, QString::fromUtf8(e.what()));
    }
    return false;
}

void TListReference::SortBy(const QString &field)
{
    if (field.isEmpty())
        return;
    Dataset &list = RecordDataset(m_context, m_kind);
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
    const bool any = list.isOpen() && !IsDataSetEmpty(list);
    m_edit->setEnabled(any);
    m_delete->setEnabled(any);
}

void TListReference::openRecordWindow(bool newRecord)
{
    std::unique_ptr<TEnterReference> window = CreateRecordWindow(m_context, m_kind, newRecord, this);
    connect(window.get(), &TEnterReference::publisherListRequested, this,
            &TListReference::publisherListRequested);
    window->exec();
    window.reset();
    // A row posted in keyset order may have moved: the grid follows the dataset.
    syncGridFromDataset();
    UpdateButtons();
}

void TListReference::Btn_AddClick()
{
    Dataset &list = RecordDataset(m_context, m_kind);
    if (!run([&] { m_info.insertsNewRows ? list.insert() : list.append(); }))
        return;
    openRecordWindow(true);
}

void TListReference::Btn_EditClick()
{
    Dataset &list = RecordDataset(m_context, m_kind);
    if (!list.isOpen() || IsDataSetEmpty(list) || !run([&] { EditIfBrowsing(list); }))
        return;
    openRecordWindow(false);
}

void TListReference::Btn_DeleteClick()
{
    Dataset &list = RecordDataset(m_context, m_kind);
    if (!list.isOpen() || IsDataSetEmpty(list))
        return;
    if (Dialogs::instance().confirm(this, m_info.deleteQuestion))
        run([&] { DeleteRecord(m_context, m_kind); });
    UpdateButtons();
}

void TListReference::syncGridFromDataset()
{
    const Dataset &list = RecordDataset(m_context, m_kind);
    const int row = list.isOpen() ? list.recNo() : -1;
    if (row < 0 || row >= m_model->rowCount())
        return;
    if (m_grid->currentIndex().row() != row)
        m_grid->selectionModel()->setCurrentIndex(
            m_model->index(row, qMax(0, m_grid->currentIndex().column())),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

bool TListReference::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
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
    RecordDataset(m_context, m_kind).close();
    QDialog::done(result);
}
