/*
 * Builds a query definition in a dialog from three parts: a tree of available fields read from the
 * installed field files, a list of chosen fields, and a list of filter conditions joined by
 * connectors. Each button passes its action to m_lists, which returns the row to select next.
 * refreshLists then refills both list widgets from the display texts in m_lists and updates the
 * buttons. A definition given through setDefinition is loaded into m_lists first. OK builds the
 * text lines back from m_lists and keeps them in m_definition before accepting. Other kinds of
 * definition use the same dialog through the constructor that takes a folder, a section and words.
 */
#include "queries/QueryBuilder.h"

#include "app/AppContext.h"
#include "app/LanguageText.h"
#include "queries/QueryFilter.h"
#include "storage/Database.h"
#include "storage/DbError.h"
#include "toolkit/Dialogs.h"
#include "ui_QueryBuilder.h"

#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// The role that holds a tree item's field spec; an item without a spec cannot be added as a field.
constexpr int SpecRole = Qt::UserRole;
} // namespace

// The query defaults: the query folder, the "Query" section, and the query words of the program's
// language texts.
TQueryBuilder::TQueryBuilder(AppContext &context, QWidget *parent)
    : TQueryBuilder(context, context.paths.queryDir, QStringLiteral("Query"),
                    DefinitionWords::ForQueries(LanguageTexts::ForProgram(context.paths.programDir)), parent)
{}

TQueryBuilder::TQueryBuilder(AppContext &context, const QString &definitionDir, const QString &section,
                             const DefinitionWords &words, QWidget *parent)
    : QDialog(parent)
    , m_context(context)
    , m_dir(definitionDir)
    , m_words(words)
    , m_lists(words)
    , m_ui(std::make_unique<Ui::QueryBuilder>())
{
    // Only this constructor runs build; the query constructor delegates to it.
    build(section);
}

TQueryBuilder::~TQueryBuilder() = default;

void TQueryBuilder::build(const QString &section)
{
    m_ui->setupUi(this);
    m_title = m_ui->Ed_Title;
    m_tree = m_ui->tree_Fields;
    m_fields = m_ui->lst_Fields;
    m_filters = m_ui->lst_Filters;
    m_ok = m_ui->btn_Ok;
    m_extra = m_ui->ExtraLayout;

    // The field tree, its "SELECT " captions read in the open dossier.
    RunCommand(this, [&] {
        // The dialog goes on being built after RunCommand whatever the read gave, so m_fieldLines
        // may be empty.
        m_fieldLines = LoadInstalledFieldsTree(*m_context.database, m_dir, section,
                                               LanguageTexts::ForProgram(m_context.paths.programDir),
                                               m_context.CurrentDossierId);
    });
    QList<int> depths;
    for (const FieldTreeLine &line : m_fieldLines)
        depths << line.depth;
    // Each line's parent is the index of an earlier line; a missing or negative entry, or one with
    // no item yet, puts the item at the top of the tree.
    const QList<int> parents = TreeParents(depths);
    QList<QTreeWidgetItem *> items;
    for (qsizetype i = 0; i < m_fieldLines.size(); ++i) {
        QTreeWidgetItem *parent = parents.value(i, -1) >= 0 ? items.value(parents.at(i)) : nullptr;
        auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
        item->setText(0, m_fieldLines.at(i).caption);
        item->setData(0, SpecRole, m_fieldLines.at(i).spec);
        items << item;
    }

    connect(m_title, &QLineEdit::textChanged, this, &TQueryBuilder::UpdateButtons);
    connect(m_tree, &QTreeWidget::currentItemChanged, this, &TQueryBuilder::UpdateButtons);
    // Double-clicking a tree field adds it, and double-clicking a chosen field opens its filter
    // dialog, just as the buttons do.
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, &TQueryBuilder::Btn_AddFieldClick);
    connect(m_fields, &QListWidget::currentRowChanged, this, &TQueryBuilder::UpdateButtons);
    connect(m_fields, &QListWidget::itemDoubleClicked, this, &TQueryBuilder::Btn_AddFilterClick);
    connect(m_filters, &QListWidget::currentRowChanged, this, &TQueryBuilder::UpdateButtons);
    connect(m_ui->Btn_AddField, &QPushButton::clicked, this, &TQueryBuilder::Btn_AddFieldClick);
    connect(m_ui->Btn_DeleteField, &QPushButton::clicked, this, &TQueryBuilder::Btn_DeleteFieldClick);
    connect(m_ui->Btn_SortField, &QPushButton::clicked, this, &TQueryBuilder::Btn_SortFieldClick);
    // Top and Bottom move the current field by one row: -1 moves it up, 1 moves it down.
    connect(m_ui->Btn_TopField, &QPushButton::clicked, this, [this] { moveField(-1); });
    connect(m_ui->Btn_BottomField, &QPushButton::clicked, this, [this] { moveField(1); });
    connect(m_ui->Btn_AddFilter, &QPushButton::clicked, this, &TQueryBuilder::Btn_AddFilterClick);
    connect(m_ui->Btn_DeleteFilter, &QPushButton::clicked, this, &TQueryBuilder::Btn_DeleteFilterClick);
    connect(m_ui->Btn_AndOr, &QPushButton::clicked, this, &TQueryBuilder::Btn_AndOrClick);
    connect(m_ok, &QPushButton::clicked, this, &TQueryBuilder::btn_OkClick);
    connect(m_ui->Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    UpdateButtons();
}

void TQueryBuilder::setDefinition(const QStringList &definition)
{
    m_definition = definition;
    // An empty definition leaves both lists empty. Otherwise the first field is selected, if there
    // is one, and no filter is selected.
    if (!definition.isEmpty()) {
        m_lists.load(definition);
        refreshLists(m_lists.fieldEntries.isEmpty() ? -1 : 0, -1);
    }
}

void TQueryBuilder::setTitle(const QString &title)
{
    m_title->setText(title);
}

QString TQueryBuilder::title() const
{
    return m_title->text();
}

QString TQueryBuilder::selectedTreeSpec() const
{
    const QTreeWidgetItem *item = m_tree->currentItem();
    // Both no selection and an item without a spec give an empty spec, which disables Add.
    return item ? item->data(0, SpecRole).toString() : QString();
}

void TQueryBuilder::refreshLists(int fieldRow, int filterRow)
{
    m_fields->clear();
    m_fields->addItems(m_lists.fieldDisplay);
    m_filters->clear();
    m_filters->addItems(m_lists.filterDisplay);
    // clear and setCurrentRow emit currentRowChanged, which already calls UpdateButtons; the final
    // call covers the case where no row changed.
    m_fields->setCurrentRow(fieldRow);
    m_filters->setCurrentRow(filterRow);
    UpdateButtons();
}

bool TQueryBuilder::okAllowed() const
{
    // OK needs a title and at least one chosen field; filters are optional.
    return !m_title->text().isEmpty() && !m_lists.fieldEntries.isEmpty();
}

void TQueryBuilder::UpdateButtons()
{
    auto enable = [this](const char *name, bool on) {
        // Buttons are looked up by object name, so each name here must match a button in the UI
        // file.
        findChild<QPushButton *>(QLatin1String(name))->setEnabled(on);
    };
    const bool field = m_fields->currentRow() >= 0;
    const int filter = m_filters->currentRow();
    enable("Btn_AddField", !selectedTreeSpec().isEmpty());
    for (const char *name :
         {"Btn_DeleteField", "Btn_AddFilter", "Btn_SortField", "Btn_TopField", "Btn_BottomField"})
        enable(name, field);
    // The filter list mixes conditions and connectors. And/Or works only on a connector row and
    // Delete only on a condition row, so selecting a connector enables And/Or and disables Delete.
    enable("Btn_AndOr", filter >= 0 && m_lists.isConnector(filter));
    enable("Btn_DeleteFilter", filter >= 0 && !m_lists.isConnector(filter));
    m_ok->setEnabled(okAllowed());
}

void TQueryBuilder::Btn_AddFieldClick()
{
    const QString spec = selectedTreeSpec();
    if (spec.isEmpty())
        return;
    // The row returned by addField becomes the current field, and the filter selection is kept.
    refreshLists(m_lists.addField(spec), m_filters->currentRow());
}

void TQueryBuilder::Btn_DeleteFieldClick()
{
    const int row = m_fields->currentRow();
    // The row returned by removeField becomes the current field, and no filter stays selected.
    if (row >= 0)
        refreshLists(m_lists.removeField(row), -1);
}

void TQueryBuilder::Btn_SortFieldClick()
{
    const int row = m_fields->currentRow();
    if (row < 0)
        return;
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("Popup_Sort"));
    QAction *ascending = menu.addAction(m_words.ascending);
    QAction *descending = menu.addAction(m_words.descending);
    menu.addAction(QStringLiteral("Annuler"));
    auto *sender = findChild<QPushButton *>(QStringLiteral("Btn_SortField"));
    // The menu opens under the button. Annuler is a third action, neither ascending nor
    // descending, so choosing it sets Sort::None. Closing the menu without a choice returns null
    // and changes nothing.
    QAction *chosen = menu.exec(sender->mapToGlobal(QPoint(0, sender->height())));
    if (!chosen)
        return;
    m_lists.setSort(row, chosen == ascending    ? DefinitionLists::Sort::Ascending
                         : chosen == descending ? DefinitionLists::Sort::Descending
                                                : DefinitionLists::Sort::None);
    refreshLists(row, m_filters->currentRow());
}

void TQueryBuilder::moveField(int delta)
{
    const int row = m_fields->currentRow();
    if (row >= 0)
        refreshLists(m_lists.moveField(row, delta), m_filters->currentRow());
}

void TQueryBuilder::Btn_AddFilterClick()
{
    const int row = m_fields->currentRow();
    if (row < 0)
        return;
    // The filter dialog is built for the current field, from its caption and its stored entry.
    TQueryFilter filter(m_context, m_dir, m_words, m_lists.fieldCaption(row), m_lists.fieldEntries.at(row),
                        this);
    if (filter.exec() != QDialog::Accepted)
        return;
    // The condition belongs to the current field, which stays selected; the row returned by
    // addCondition becomes the current filter.
    refreshLists(row, m_lists.addCondition(row, filter.op(), filter.value()));
}

void TQueryBuilder::Btn_DeleteFilterClick()
{
    const int row = m_filters->currentRow();
    // A connector row cannot be deleted on its own. The row returned by removeCondition is
    // selected next.
    if (row >= 0 && !m_lists.isConnector(row))
        refreshLists(m_fields->currentRow(), m_lists.removeCondition(row));
}

void TQueryBuilder::Btn_AndOrClick()
{
    const int row = m_filters->currentRow();
    if (row < 0 || !m_lists.isConnector(row))
        return;
    // The connector is switched in place, so the same row stays selected.
    m_lists.toggleConnector(row);
    refreshLists(m_fields->currentRow(), row);
}

// Builds a filter dialog the same way Btn_AddFilterClick does; the caller owns the result.
std::unique_ptr<TQueryFilter> TQueryBuilder::createFilter(const QString &caption, const QString &spec)
{
    return std::make_unique<TQueryFilter>(m_context, m_dir, m_words, caption, spec, this);
}

QStringList TQueryBuilder::buildDefinition() const
{
    return m_lists.build();
}

void TQueryBuilder::btn_OkClick()
{
    // The same rule that enables the OK button, checked again before the definition is built.
    if (!okAllowed())
        return;
    // The built lines replace any definition given to setDefinition; a cancelled dialog leaves
    // m_definition as it was.
    m_definition = buildDefinition();
    accept();
}
