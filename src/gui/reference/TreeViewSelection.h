#pragma once

#include <QModelIndex>
#include <QString>

class NodeTree;
class QTreeView;

// The node selected in a tree window, or an invalid index.
QModelIndex SelectedNode(const QTreeView *view);
// Opens the view on the node a stored path names (the initial-selection rule);
// returns that node, or an invalid index when the path names none.
QModelIndex ShowInitialSelection(QTreeView *view, const NodeTree &tree, const QString &path);
