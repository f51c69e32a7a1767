/*
 * Edits a category or location tree as an in-memory NodeTree model shown in a drag-and-drop tree
 * view, and stores it only when the window closes. The tree is loaded in the constructor, and the
 * initial path is selected on the first show. Buttons, the context menu and the add menu share the
 * same QAction objects, and their enabled state follows the selection through updateCommands.
 * Subclasses supply editNode, the node dialog, and setTexts. Closing saves through save(), and a
 * concurrent change by someone else reloads the tree.
 */
#include "reference/TreeEditor.h"

#include "app/AppContext.h"
#include "reference/TreeIcons.h"
#include "reference/TreeViewSelection.h"
#include "reference/Trees.h"
#include "storage/DbError.h"
#include "toolkit/Dialogs.h"
#include "ui_TreeEditor.h"

#include <QGuiApplication>
#include <QMenu>
#include <QTreeView>

TTreeEditor::TTreeEditor(AppContext &context, TreeKind kind, const QString &initialPath, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::TreeEditor>())
    , m_context(context)
    , m_initialPath(initialPath)
{
    m_ui->setupUi(this);
    // The model is parented to the dialog, so Qt deletes it with the window; m_tree does not own
    // it.
    m_tree = new NodeTree(kind, this);
    if (kind == TreeKind::Category)
        m_tree->setCategoryDecoration(CategoryNodeIcon());
    QTreeView *view = m_ui->Tree_Node;
    view->setModel(m_tree);
    view->setDragEnabled(true);
    view->setAcceptDrops(true);
    view->setDropIndicatorShown(true);
    view->setIconSize(QSize(16, 16));

    Popup_Tree = new QMenu(this);
    Popup_Tree->setObjectName(QStringLiteral("Popup_Tree"));
    // The add entries start without text; setTexts names them for the concrete tree.
    m_addBase = Popup_Tree->addAction(QString());
    m_addBase->setObjectName(QStringLiteral("Popup_Tree_AddBase"));
    m_addChild = Popup_Tree->addAction(QString());
    m_addChild->setObjectName(QStringLiteral("Popup_Tree_AddChild"));
    Popup_Tree->addSeparator();
    m_edit = Popup_Tree->addAction(QStringLiteral("&Modifier"));
    m_edit->setObjectName(QStringLiteral("Popup_Tree_Edit"));
    m_delete = Popup_Tree->addAction(QStringLiteral("&Supprimer"));
    m_delete->setObjectName(QStringLiteral("Popup_Tree_Delete"));
    // "Ajouter" offers the two add entries of the context menu.
    Popup_Add = new QMenu(this);
    Popup_Add->setObjectName(QStringLiteral("Popup_Add"));
    // Both menus hold the same two actions, so one setEnabled call in updateCommands covers the
    // context menu and the add menu.
    Popup_Add->addAction(m_addBase);
    Popup_Add->addAction(m_addChild);

    connect(m_addBase, &QAction::triggered, this, [this] { AddNode(false); });
    connect(m_addChild, &QAction::triggered, this, [this] { AddNode(true); });
    connect(m_edit, &QAction::triggered, this, &TTreeEditor::Btn_EditClick);
    connect(m_delete, &QAction::triggered, this, &TTreeEditor::Btn_DeleteClick);
    connect(m_ui->Btn_Add, &QPushButton::clicked, this, &TTreeEditor::Btn_AddClick);
    connect(m_ui->Btn_Edit, &QPushButton::clicked, this, &TTreeEditor::Btn_EditClick);
    connect(m_ui->Btn_Delete, &QPushButton::clicked, this, &TTreeEditor::Btn_DeleteClick);
    connect(m_ui->Btn_Close, &QPushButton::clicked, this, &TTreeEditor::Btn_CloseClick);
    connect(view, &QTreeView::doubleClicked, this, &TTreeEditor::Btn_EditClick);
    connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint &pos) {
        // Refreshed just before popping up, so the entries match the selection at the moment of
        // the right click.
        updateCommands();
        Popup_Tree->popup(view->viewport()->mapToGlobal(pos));
    });
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TTreeEditor::updateCommands);
    // A reload or a removed branch can drop the selection, and these signals keep the commands in
    // step with it.
    connect(m_tree, &QAbstractItemModel::modelReset, this, &TTreeEditor::updateCommands);
    connect(m_tree, &QAbstractItemModel::rowsRemoved, this, &TTreeEditor::updateCommands);

    // A failed load is reported, but the window still opens on whatever the model holds.
    try {
        LoadTree(m_context, *m_tree);
    } catch (const DbError &e) {
        showError(e.message());
    }
    updateCommands();
}

TTreeEditor::~TTreeEditor() = default;

void TTreeEditor::setTexts(const QString &caption, const QString &addBase, const QString &addChild)
{
    setWindowTitle(caption);
    m_addBase->setText(addBase);
    m_addChild->setText(addChild);
}

QTreeView *TTreeEditor::treeView() const
{
    return m_ui->Tree_Node;
}

QModelIndex TTreeEditor::selectedNode() const
{
    return SelectedNode(m_ui->Tree_Node);
}

void TTreeEditor::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // showEvent runs on every show, so the initial path is applied only once and later shows leave
    // the user's selection alone.
    if (m_shown)
        return;
    m_shown = true;
    ShowInitialSelection(m_ui->Tree_Node, *m_tree, m_initialPath);
}

void TTreeEditor::updateCommands()
{
    // Adding a top-level node needs no selection, so m_addBase is never disabled here.
    const bool selected = selectedNode().isValid();
    m_addChild->setEnabled(selected);
    m_edit->setEnabled(selected);
    m_delete->setEnabled(selected);
    m_ui->Btn_Edit->setEnabled(selected);
    m_ui->Btn_Delete->setEnabled(selected);
}

void TTreeEditor::showError(const QString &message)
{
    Dialogs::instance().error(this, message);
}

void TTreeEditor::Btn_AddClick()
{
    updateCommands();
    Popup_Add->popup(m_ui->Btn_Add->mapToGlobal(QPoint(0, -55)));
}

void TTreeEditor::AddNode(bool asChild)
{
    // An invalid parent index means the model's root, so a base node goes at the top level.
    const QModelIndex parent = asChild ? selectedNode() : QModelIndex();
    if (asChild && !parent.isValid())
        return;
    QString title;
    QByteArray icon;
    // A persistent index is captured so the check still points at the same parent however long the
    // lambda lives.
    const QPersistentModelIndex under(parent);
    const auto check = [this, under](const QString &t) { return NodeTitleProblem(*m_tree, under, t); };
    if (!editNode(title, icon, check))
        return;
    const QModelIndex added = m_tree->addNode(parent, title, icon);
    // The parent is expanded so the new child is visible before it becomes current.
    if (parent.isValid())
        m_ui->Tree_Node->expand(parent);
    m_ui->Tree_Node->setCurrentIndex(added);
}

void TTreeEditor::Btn_EditClick()
{
    const QModelIndex node = selectedNode();
    if (!node.isValid())
        return;
    QString title = m_tree->data(node, Qt::DisplayRole).toString();
    QByteArray icon = m_tree->data(node, NodeTree::IconRole).toByteArray();
    const QPersistentModelIndex self(node);
    const auto check = [this, self](const QString &t) {
        // Unlike the add check, the node itself is passed as well, alongside its parent.
        return NodeTitleProblem(*m_tree, self.parent(), t, self);
    };
    if (!editNode(title, icon, check))
        return;
    // The new title and icon are applied only after the dialog accepted them.
    RenameTreeNode(*m_tree, node, title, icon);
}

void TTreeEditor::Btn_DeleteClick()
{
    const QModelIndex node = selectedNode();
    if (!node.isValid())
        return;
    if (!Dialogs::instance().confirm(this, DeleteBranchQuestion()))
        return;
    DeleteTreeNode(*m_tree, node);
}

bool TTreeEditor::save()
{
    // Close is disabled and the wait cursor shown for the whole save; both are restored before any
    // message, because every error is caught here.
    m_ui->Btn_Close->setEnabled(false);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    bool changedMeanwhile = false;
    try {
        SaveTree(m_context, *m_tree);
    } catch (const TreeChangedError &e) {
        error = e.message();
        changedMeanwhile = true;
    } catch (const DbError &e) {
        error = e.message();
    }
    QGuiApplication::restoreOverrideCursor();
    m_ui->Btn_Close->setEnabled(true);
    if (changedMeanwhile) {
        // Another user stored the tree since it was opened: storing this copy
        // would undo their work. The message says that the changes are given
        // up; the window then shows the tree as it is stored now.
        showError(error);
        reload();
        return false;
    }
    if (!error.isEmpty()) {
        // Nothing was stored: the tree stays open so that the work is not lost.
        showError(error);
        return false;
    }
    return true;
}

void TTreeEditor::reload()
{
    // The path is read before LoadTree, because the old indexes are no longer meaningful once the
    // model is reloaded.
    const QString selectedPath = m_tree->path(selectedNode());
    try {
        LoadTree(m_context, *m_tree);
    } catch (const DbError &e) {
        showError(e.message());
    }
    ShowInitialSelection(m_ui->Tree_Node, *m_tree, selectedPath);
    updateCommands();
}

void TTreeEditor::Btn_CloseClick()
{
    // The window closes only when the tree was stored; otherwise save has already shown why.
    if (save())
        accept();
}

void TTreeEditor::reject()
{
    // An unmodified tree closes at once, without a question.
    if (m_tree->isModified()) {
        switch (Dialogs::instance().confirmOrCancel(this, SaveTreeChangesQuestion())) {
        case Dialogs::Choice::Yes:
            // Oui goes through the same save and accept as Fermer; a failed save leaves the window
            // open because of the return.
            Btn_CloseClick();
            return;
        case Dialogs::Choice::No:
            // Non falls through to QDialog::reject, so the in-memory changes are dropped and the
            // database is left as it was.
            break;
        case Dialogs::Choice::Cancel:
            return;
        }
    }
    QDialog::reject();
}
