/*
 * Shows a category or location tree from the database and returns the path of the chosen node. The
 * NodeTree model is filled once, at construction; a database error is reported and the window
 * still opens. The given path is selected on the first show, and m_resultPath is then updated by
 * clicks, by Ok and by double-click. The context menu's only live command removes the selected
 * node from the model.
 */
#include "reference/SelectTree.h"

#include "app/AppContext.h"
#include "reference/TreeIcons.h"
#include "reference/TreeViewSelection.h"
#include "reference/Trees.h"
#include "storage/DbError.h"
#include "toolkit/Dialogs.h"
#include "ui_SelectTree.h"

#include <QMenu>
#include <QTreeView>

TSelectTree::TSelectTree(AppContext &context, TreeKind kind, const QString &path, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::SelectTree>())
    , m_path(path)
{
    m_ui->setupUi(this);
    m_tree = new NodeTree(kind, this);
    // Only the category tree gets the shared decoration icon.
    if (kind == TreeKind::Category)
        m_tree->setCategoryDecoration(CategoryNodeIcon());
    QTreeView *view = m_ui->Tree_Node;
    view->setModel(m_tree);
    view->setIconSize(QSize(16, 16));

    // Only "Supprimer" does something here, and only to what is shown:
    // the trees are organised in their own windows.
    Popup_Tree = new QMenu(this);
    Popup_Tree->setObjectName(QStringLiteral("Popup_Tree"));
    // These entries are present but disabled; only removal is connected.
    const char *const inert[][2] = {{"Popup_Tree_AddBase", "Ajouter base"},
                                    {"Popup_Tree_Add", "Ajouter"},
                                    {"Popup_Tree_Edit", "&Modifier"}};
    for (const auto &entry : inert) {
        QAction *a = Popup_Tree->addAction(QString::fromUtf8(entry[1]));
        a->setObjectName(QString::fromLatin1(entry[0]));
        a->setEnabled(false);
    }
    QAction *remove = Popup_Tree->addAction(QStringLiteral("&Supprimer"));
    remove->setObjectName(QStringLiteral("Popup_Tree_Delete"));
    connect(remove, &QAction::triggered, this, &TSelectTree::Popup_Tree_DeleteClick);

    connect(view, &QTreeView::clicked, this, &TSelectTree::Tree_NodeClick);
    connect(view, &QTreeView::doubleClicked, this, &TSelectTree::Btn_OkClick);
    connect(view, &QWidget::customContextMenuRequested, this, [this, view, remove](const QPoint &pos) {
        // Removal is offered only while a node is selected, checked each time the menu opens.
        remove->setEnabled(selectedNode().isValid());
        Popup_Tree->popup(view->viewport()->mapToGlobal(pos));
    });
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TSelectTree::updateCommands);
    // A removal can take away the selected node, so Ok's state is checked again.
    connect(m_tree, &QAbstractItemModel::rowsRemoved, this, &TSelectTree::updateCommands);
    connect(m_ui->Btn_Ok, &QPushButton::clicked, this, &TSelectTree::Btn_OkClick);
    connect(m_ui->Btn_Cancel, &QPushButton::clicked, this, &TSelectTree::reject);

    try {
        LoadTree(context, *m_tree);
    } catch (const DbError &e) {
        Dialogs::instance().error(this, e.message());
    }
    updateCommands();
}

TSelectTree::~TSelectTree() = default;

QTreeView *TSelectTree::treeView() const
{
    return m_ui->Tree_Node;
}

QModelIndex TSelectTree::selectedNode() const
{
    return SelectedNode(m_ui->Tree_Node);
}

void TSelectTree::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The initial selection is made once, on the first show, and not on later shows.
    if (m_shown)
        return;
    m_shown = true;
    const QModelIndex selected = ShowInitialSelection(m_ui->Tree_Node, *m_tree, m_path);
    // When the given path no longer names a node, the result stays empty until the user picks one.
    if (selected.isValid())
        m_resultPath = m_tree->path(selected);
}

void TSelectTree::updateCommands()
{
    m_ui->Btn_Ok->setEnabled(selectedNode().isValid());
}

void TSelectTree::Tree_NodeClick(const QModelIndex &index)
{
    // A click on empty space gives an invalid index and leaves the result unchanged.
    if (index.isValid())
        m_resultPath = m_tree->path(index);
}

void TSelectTree::Btn_OkClick()
{
    const QModelIndex node = selectedNode();
    if (!node.isValid())
        return;
    // The node selected now, however it was reached (mouse, keys or the stored path).
    m_resultPath = m_tree->path(node);
    accept();
}

void TSelectTree::Popup_Tree_DeleteClick()
{
    const QModelIndex node = selectedNode();
    // Acts on the selected node, not on the one under the cursor when the menu opened.
    if (node.isValid())
        m_tree->removeNode(node);
}
