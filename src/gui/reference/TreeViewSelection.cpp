/*
 * Helpers shared by the tree windows to read the selected node and to open a view on a node named
 * by a stored path.
 */
#include "reference/TreeViewSelection.h"

#include "reference/NodeTree.h"
#include "reference/Trees.h"

#include <QItemSelectionModel>
#include <QTreeView>

QModelIndex SelectedNode(const QTreeView *view)
{
    const QModelIndexList selected = view->selectionModel()->selectedIndexes();
    // Only the first selected index counts.
    return selected.isEmpty() ? QModelIndex() : selected.first();
}

QModelIndex ShowInitialSelection(QTreeView *view, const NodeTree &tree, const QString &path)
{
    // An empty path selects nothing and leaves the view as it is.
    if (path.isEmpty())
        return {};
    const TreeSelection selection = InitialTreeSelection(tree, path);
    if (!selection.selected.isValid())
        return {};
    if (selection.expanded.isValid())
        view->expand(selection.expanded);
    view->setCurrentIndex(selection.selected);
    view->scrollTo(selection.selected);
    return selection.selected;
}
