/*
 * Shows the saved definitions of one tree kind, runs the selected one against the open dossier,
 * and shows, exports or prints its result. The tree widget is loaded from the database once in
 * build. It is written back once, by saveTree, when the window closes or finishes. Folder changes,
 * deletions and node places live only in the widget until then, while each new or edited
 * definition is written at once. Every run goes through runNode, which fills the browser, the
 * found-count label, the text export and a temporary HTML page that the HTML export copies.
 * Subclasses pass another kind and result area and override the virtual hooks.
 */
#include "queries/QueryMainForm.h"

#include "storage/InputLimits.h"

#include "app/AppContext.h"
#include "app/LanguageText.h"
#include "main/EnterStr.h"
#include "queries/DefinitionTree.h"
#include "queries/QueryBuilder.h"
#include "queries/QueryResult.h"
#include "storage/Database.h"
#include "storage/DbError.h"
#include "toolkit/Dialogs.h"
#include "ui_QueryMainForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPrinter>
#include <QPushButton>
#include <QSplitter>
#include <QTextBrowser>

// Queries get a text browser as their result area; other kinds come through the protected
// constructor with their own area.
TQueryMainForm::TQueryMainForm(AppContext &context, QWidget *parent)
    : TQueryMainForm(context, QueryTreeKind::Queries, parent)
{
    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("WebBrowser"));
    build(m_browser, QStringLiteral("Ajouter une &requête"));
}

// Does no layout: whoever uses this constructor must call build, since m_tree and the other
// shortcuts stay null until then.
TQueryMainForm::TQueryMainForm(AppContext &context, QueryTreeKind kind, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::QueryMainForm>())
    , m_context(context)
    , m_kind(kind)
{}

TQueryMainForm::~TQueryMainForm() = default;

void TQueryMainForm::build(QWidget *resultArea, const QString &addEntry)
{
    // setupUi must come first, because every shortcut set below points into the widgets it
    // creates.
    m_ui->setupUi(this);
    m_tree = m_ui->tree_Query;
    m_resultTitle = m_ui->Panel_Result_Title;
    m_resultTitle->setText(noSelectionTitle());
    // The found-count label goes between the title and the result area and takes the title's
    // alignment.
    m_found = new QLabel(this);
    m_found->setObjectName(QStringLiteral("Lab_Found"));
    m_found->setAlignment(m_resultTitle->alignment());
    m_ui->ResultLayout->addWidget(m_found);
    m_ui->ResultLayout->addWidget(resultArea, 1);
    // Designer has no property for a splitter's first sizes.
    m_ui->Splitter->setSizes({240, 640});

    m_treeMenu = new QMenu(this);
    m_treeMenu->setObjectName(QStringLiteral("Popup_Tree"));
    // Each action gets an object name because showTreeMenu finds it again by that name to enable
    // or hide it. A name changed here without the matching change there breaks that lookup.
    auto entry = [this](QMenu *menu, const char *name, const QString &text, void (TQueryMainForm::*slot)()) {
        QAction *a = menu->addAction(text);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    entry(m_treeMenu, "Popup_Tree_AddFolder", QStringLiteral("Ajouter un &dossier"),
          &TQueryMainForm::Popup_Tree_AddFolderClick);
    entry(m_treeMenu, "Popup_Tree_AddSubFolder", QStringLiteral("Ajouter un sous-dossier"),
          &TQueryMainForm::Popup_Tree_AddSubFolderClick);
    // The text of the add entry comes from the caller, so each kind can word it its own way.
    entry(m_treeMenu, "Popup_Tree_AddRequest", addEntry, &TQueryMainForm::Popup_Tree_AddRequestClick);
    entry(m_treeMenu, "Popup_Tree_Copy", QStringLiteral("Dupliquer"), &TQueryMainForm::Popup_Tree_CopyClick);
    m_treeMenu->addSeparator();
    entry(m_treeMenu, "Popup_Tree_Edit", QStringLiteral("&Modifier"), &TQueryMainForm::Popup_Tree_EditClick);
    entry(m_treeMenu, "Popup_Tree_Delete", QStringLiteral("&Supprimer"),
          &TQueryMainForm::Popup_Tree_DeleteClick);
    m_exportMenu = new QMenu(this);
    m_exportMenu->setObjectName(QStringLiteral("Popup_Export"));
    entry(m_exportMenu, "Popup_Export_Text", QStringLiteral("&Fichier texte (.txt)"),
          &TQueryMainForm::Popup_Export_TextClick);
    entry(m_exportMenu, "Popup_Export_Html", QStringLiteral("Page web (.html)"),
          &TQueryMainForm::Popup_Export_HtmlClick);

    QPushButton *add = m_ui->Btn_Add;
    QPushButton *exportButton = m_ui->Btn_Export;
    connect(m_tree, &QTreeWidget::itemClicked, this, &TQueryMainForm::tree_QueryClick);
    // A click or a key release runs the selected definition once; other
    // changes of the current node (loading, deleting) only update the buttons.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, &TQueryMainForm::UpdateButtons);
    connect(m_tree, &TDefinitionTree::keyReleased, this, &TQueryMainForm::tree_QueryClick);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, &TQueryMainForm::Popup_Tree_EditClick);
    // A right-click passes its viewport position turned global, and showTreeMenu turns it back to
    // find the node under the cursor.
    connect(m_tree, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { showTreeMenu(m_tree->viewport()->mapToGlobal(pos), false); });
    connect(m_tree, &TDefinitionTree::deleteRequested, this, &TQueryMainForm::Popup_Tree_DeleteClick);
    // The Add button shows the same menu above itself, but the menu then acts on the current node
    // rather than on a node under the cursor.
    connect(add, &QPushButton::clicked, this,
            [this, add] { showTreeMenu(add->mapToGlobal(QPoint(0, -58)), true); });
    connect(m_ui->Btn_Delete, &QPushButton::clicked, this, &TQueryMainForm::Popup_Tree_DeleteClick);
    connect(exportButton, &QPushButton::clicked, this,
            [this, exportButton] { m_exportMenu->popup(exportButton->mapToGlobal(QPoint(0, -42))); });
    connect(m_ui->Btn_Print, &QPushButton::clicked, this, [this] {
        // A result area without a browser leaves nothing to print.
        if (!m_browser)
            return;
        QPrinter printer;
        m_browser->document()->print(&printer);
    });
    // Close goes through accept and so through done, which saves the tree.
    connect(m_ui->Btn_Close, &QPushButton::clicked, this, &QDialog::accept);

    // UpdateButtons runs after the load so the buttons match whatever node is current once the
    // tree is filled, or match no node at all.
    RunCommand(this, [this] { m_tree->load(*m_context.database, m_kind); });
    UpdateButtons();
}

QString TQueryMainForm::textSection() const
{
    // Picks the section of the language texts, so the same keys give query wording or statistic
    // wording.
    return m_kind == QueryTreeKind::Queries ? QStringLiteral("QueryMainForm")
                                            : QStringLiteral("StatMainForm");
}

QString TQueryMainForm::noSelectionTitle() const
{
    return QStringLiteral("Sélectionnez une requête");
}

QString TQueryMainForm::temporaryPage() const
{
    // One fixed name in the temporary folder, so each run overwrites the page of the run before
    // it.
    return QDir::tempPath() + QStringLiteral("/Tmp.Html");
}

QString TQueryMainForm::exportTextTitle() const
{
    return QStringLiteral("Exportation au format texte");
}

QString TQueryMainForm::exportHtmlTitle() const
{
    return QStringLiteral("Exportation au format html");
}

bool TQueryMainForm::isQuery(const QTreeWidgetItem *item) const
{
    // Accepts null, so callers can pass currentItem() directly; a missing node and a folder both
    // count as not a query.
    return item && TDefinitionTree::nodeType(item) == QueryItemNode;
}

void TQueryMainForm::UpdateButtons()
{
    // Buttons are found by object name and skipped if absent. Example: with a folder current,
    // Delete and Add are on and Export and Print are off. With a query current, Add is off and the
    // other three are on. With no node, all four are off.
    QTreeWidgetItem *item = m_tree->currentItem();
    auto enable = [this](const char *name, bool on) {
        if (auto *b = findChild<QPushButton *>(QLatin1String(name)))
            b->setEnabled(on);
    };
    enable("Btn_Delete", item != nullptr);
    enable("Btn_Add", item != nullptr && !isQuery(item));
    enable("Btn_Export", isQuery(item));
    enable("Btn_Print", isQuery(item));
}

void TQueryMainForm::tree_QueryClick()
{
    QTreeWidgetItem *item = m_tree->currentItem();
    if (isQuery(item)) {
        runNode(TDefinitionTree::nodeKey(item), item->text(0));
        // Focus goes back to the tree so the next key release there runs the node that becomes
        // current.
        m_tree->setFocus();
    }
    UpdateButtons();
}

void TQueryMainForm::showRunFailure(const QString &title, const QString &message)
{
    // The wait cursor set by runNode is taken down before the modal message appears.
    QApplication::restoreOverrideCursor();
    Dialogs::instance().plain(this, QueryFailureText(title, message));
}

void TQueryMainForm::clearResult()
{
    // The export text is emptied too, so an export after a cleared or failed run writes nothing
    // from an earlier one.
    m_browser->clear();
    m_found->clear();
    m_exportText.clear();
}

void TQueryMainForm::runNode(qint64 key, const QString &title)
{
    // The window is disabled and the wait cursor shown for the whole run, and both are undone on
    // success and on failure.
    setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    clearResult();
    try {
        // The definition is read fresh by kind and key on each run, so a definition written just
        // before is the one that runs.
        const QString definition = ReadQueryDefinition(*m_context.database, m_kind, key);
        const QueryRun run = RunQueryDefinition(*m_context.database, m_context.paths.queryDir,
                                                LanguageTexts::ForProgram(m_context.paths.programDir),
                                                definition, m_context.CurrentDossierId);
        const QString page = ResultPageHtml(title, run.table);
        QString error;
        // The page stays in the temporary folder for the HTML export.
        WriteResultFile(temporaryPage(), page, error, WritePurpose::WorkFile);
        m_browser->setHtml(page);
        m_exportText = ResultText(run.table);
        m_resultTitle->setText(title);
        m_found->setText(FoundArticlesText(run.articles));
        QApplication::restoreOverrideCursor();
    } catch (const std::exception &e) {
        // A database error supplies its own message; any other std::exception supplies its what()
        // text.
        const auto *db = dynamic_cast<const DbError *>(&e);
        // The window is enabled again before the failure message is shown.
        setEnabled(true);
        showRunFailure(title, db ? db->message() : QString::fromUtf8(e.what()));
    }
    setEnabled(true);
}

void TQueryMainForm::showTreeMenu(const QPoint &globalPos, bool fromAddButton)
{
    // From the Add button the menu acts on the current node. From a right-click it acts on the
    // node under the cursor, which also becomes current; a click on empty space gives no node.
    QTreeWidgetItem *item =
        fromAddButton ? m_tree->currentItem() : m_tree->itemAt(m_tree->viewport()->mapFromGlobal(globalPos));
    if (!fromAddButton && item)
        m_tree->setCurrentItem(item);
    // Example: with no node, only the folder entry is enabled. On a folder, every add entry plus
    // Edit and Delete are enabled, and Dupliquer is hidden. On a query, Dupliquer shows and every
    // add entry is disabled.
    const bool query = isQuery(item);
    auto act = [this](const char *name) { return m_treeMenu->findChild<QAction *>(QLatin1String(name)); };
    act("Popup_Tree_AddFolder")->setEnabled(!query);
    act("Popup_Tree_AddSubFolder")->setEnabled(item && !query);
    act("Popup_Tree_AddRequest")->setEnabled(item && !query);
    act("Popup_Tree_Copy")->setVisible(query);
    act("Popup_Tree_Edit")->setEnabled(item != nullptr);
    act("Popup_Tree_Delete")->setEnabled(item != nullptr);
    // The Add button's menu hides Edit and Delete and leaves only the entries that add or copy.
    act("Popup_Tree_Edit")->setVisible(!fromAddButton);
    act("Popup_Tree_Delete")->setVisible(!fromAddButton);
    m_treeMenu->popup(globalPos);
}

QString TQueryMainForm::askName(const QString &label, const QString &text)
{
    TEnterStr dialog(this);
    dialog.setPrompt(label);
    dialog.setText(text);
    dialog.setMaxLength(128);
    // Cancel gives an empty string, so callers cannot tell it from an empty name and treat both as
    // "no change".
    return dialog.exec() == QDialog::Accepted ? dialog.text() : QString();
}

void TQueryMainForm::addFolder(QTreeWidgetItem *parent, const QString &label)
{
    const QString name = askName(label, QString());
    if (name.isEmpty())
        return;
    // A folder carries key -1 and nothing is stored for it yet. It becomes current so that a
    // following add goes into it.
    m_tree->setCurrentItem(m_tree->addNode(parent, name, -1, QueryFolderNode));
    UpdateButtons();
}

void TQueryMainForm::Popup_Tree_AddFolderClick()
{
    const LanguageTexts texts = LanguageTexts::ForProgram(m_context.paths.programDir);
    // A null parent puts the folder at the top level, whatever node is selected.
    addFolder(nullptr,
              texts.text(textSection(), QStringLiteral("String1"), QStringLiteral("Nom du dossier")));
}

void TQueryMainForm::Popup_Tree_AddSubFolderClick()
{
    QTreeWidgetItem *item = m_tree->currentItem();
    // Checked here as well as in the menu, so a direct call also adds subfolders only under a
    // folder.
    if (!item || isQuery(item))
        return;
    const LanguageTexts texts = LanguageTexts::ForProgram(m_context.paths.programDir);
    addFolder(item,
              texts.text(textSection(), QStringLiteral("String2"), QStringLiteral("Nom du sous-dossier")));
}

std::unique_ptr<TQueryBuilder> TQueryMainForm::createBuilder()
{
    // Virtual so another kind can open its own builder; the caller owns the dialog for a single
    // exec.
    return std::make_unique<TQueryBuilder>(m_context, this);
}

void TQueryMainForm::addDefinition(QTreeWidgetItem *parent, const QStringList &definition)
{
    // An empty list opens a blank builder, and a copied definition opens it filled in.
    std::unique_ptr<TQueryBuilder> builder = createBuilder();
    builder->setDefinition(definition);
    if (builder->exec() != QDialog::Accepted)
        return;
    const QString title = builder->title();
    // Lines are stored joined by CRLF, the same separator that the copy and edit paths split on.
    const QString text = builder->definition().join(QStringLiteral("\r\n"));
    // The new node and its definition are stored at once, so that the
    // definition has a key to hang on; its place is written on close.
    QTreeWidgetItem *item = nullptr;
    const bool ok = RunCommand(this, [&] {
        // The stored depth is one more than the parent's depth, or 0 at the top level.
        const qint64 key = AddQueryDefinition(*m_context.database, m_kind, title,
                                              parent ? TDefinitionTree::depth(parent) + 1 : 0, text);
        item = m_tree->addNode(parent, title, key, QueryItemNode);
    });
    // If the store throws before addNode, item stays null and nothing is added to the tree.
    if (!ok || !item)
        return;
    m_tree->setCurrentItem(item);
    // The new definition runs at once, so its result is shown straight away.
    runNode(TDefinitionTree::nodeKey(item), title);
    m_tree->setFocus();
    UpdateButtons();
}

void TQueryMainForm::Popup_Tree_AddRequestClick()
{
    QTreeWidgetItem *item = m_tree->currentItem();
    // With no node current the query goes at the top level; a query node cannot hold another one.
    if (item && isQuery(item))
        return;
    addDefinition(item, {});
}

void TQueryMainForm::Popup_Tree_CopyClick()
{
    QTreeWidgetItem *item = m_tree->currentItem();
    if (!isQuery(item))
        return;
    QString definition;
    if (!RunCommand(this, [&] {
            definition = ReadQueryDefinition(*m_context.database, m_kind, TDefinitionTree::nodeKey(item));
        }))
        return;
    // The copy goes beside the original, under the same parent, and is stored only if the builder
    // is accepted.
    addDefinition(item->parent(), definition.split(QStringLiteral("\r\n")));
}

void TQueryMainForm::Popup_Tree_EditClick()
{
    QTreeWidgetItem *item = m_tree->currentItem();
    if (!item)
        return;
    // A folder is renamed in the widget only; the new name reaches the database with the tree on
    // close.
    if (!isQuery(item)) {
        const LanguageTexts texts = LanguageTexts::ForProgram(m_context.paths.programDir);
        const QString label =
            item->parent()
                ? texts.text(textSection(), QStringLiteral("String2"), QStringLiteral("Nom du sous-dossier"))
                : texts.text(textSection(), QStringLiteral("String1"), QStringLiteral("Nom du dossier"));
        const QString name = askName(label, item->text(0));
        if (!name.isEmpty())
            item->setText(0, name);
        return;
    }
    const qint64 key = TDefinitionTree::nodeKey(item);
    QString definition;
    if (!RunCommand(this, [&] { definition = ReadQueryDefinition(*m_context.database, m_kind, key); }))
        return;
    std::unique_ptr<TQueryBuilder> builder = createBuilder();
    builder->setTitle(item->text(0));
    // Splitting an empty string yields one empty line, so an empty definition is passed as an
    // empty list instead.
    builder->setDefinition(definition.isEmpty() ? QStringList() : definition.split(QStringLiteral("\r\n")));
    if (builder->exec() != QDialog::Accepted)
        return;
    // The node takes the new title at once, then the definition text is written under the same
    // key.
    item->setText(0, builder->title());
    if (!RunCommand(this, [&] {
            WriteQueryDefinition(*m_context.database, m_kind, key,
                                 builder->definition().join(QStringLiteral("\r\n")));
        }))
        return;
    // Runs again so the result shown matches the edited definition.
    runNode(key, item->text(0));
    m_tree->setFocus();
}

void TQueryMainForm::Popup_Tree_DeleteClick()
{
    QTreeWidgetItem *item = m_tree->currentItem();
    if (!item)
        return;
    const LanguageTexts texts = LanguageTexts::ForProgram(m_context.paths.programDir);
    if (!Dialogs::instance().confirm(this, texts.text(textSection(), QStringLiteral("Message1"),
                                                      QStringLiteral("Confirmez-vous la suppression ?"))))
        return;
    // The rows go when the tree is saved on close.
    delete item;
    // Deleting a node also removes every node under it from the widget, and the result shown may
    // have come from any of them, so it is always cleared.
    clearResult();
    m_resultTitle->setText(noSelectionTitle());
    UpdateButtons();
}

void TQueryMainForm::Popup_Export_TextClick()
{
    const QString path = Dialogs::instance().saveFileNameWithSuffix(
        this, exportTextTitle(), QDir::homePath(), QStringLiteral("Fichier text (*.txt *.csv)"),
        QStringLiteral("txt"), true);
    if (path.isEmpty())
        return;
    QString error;
    // Writes the text of the last run, which is empty after clearResult.
    if (!WriteResultFile(path, m_exportText, error, WritePurpose::Output))
        Dialogs::instance().error(this, error);
}

void TQueryMainForm::Popup_Export_HtmlClick()
{
    const QString path = Dialogs::instance().saveFileNameWithSuffix(this, exportHtmlTitle(), QDir::homePath(),
                                                                    QStringLiteral("Page web (*.html *.htm)"),
                                                                    QStringLiteral("html"), true);
    if (path.isEmpty())
        return;
    // Copies the page that runNode left in the temporary folder, not the browser's current
    // content.
    QFile page(temporaryPage());
    QString error;
    if (!OpenInputFile(page, -1, error) ||
        !WriteResultFile(path, QString::fromUtf8(page.readAll()), error, WritePurpose::Output))
        Dialogs::instance().error(
            this, error.isEmpty() ? QStringLiteral("Impossible de créer le fichier ") + path : error);
}

void TQueryMainForm::saveTree()
{
    // closeEvent and done can both arrive while the window closes, and this flag keeps the tree to
    // a single save.
    if (m_saved)
        return;
    m_saved = true;
    RunCommand(this, [this] { m_tree->save(*m_context.database, m_kind); });
}

void TQueryMainForm::closeEvent(QCloseEvent *event)
{
    saveTree();
    QDialog::closeEvent(event);
}

void TQueryMainForm::done(int result)
{
    // accept and reject both end in done, so every way out of exec saves the tree.
    saveTree();
    QDialog::done(result);
}
