#pragma once

#include "reference/NodeTree.h"
#include "storage/DbError.h"

#include <QModelIndex>
#include <QString>
#include <QVector>

class AppContext;
class Dataset;

// Category and location trees: rows to tree and back, renaming and deleting
// nodes with the stored paths that name them, and the initial selection of
// the windows that show a tree.
//
// A tree is stored as one list of rows in NodePos order (depth-first, every
// node right after its parent and before its later siblings) with each row's
// depth in NodeLevel.

// Where each row goes, for rows listed in NodePos order with these levels:
// a row of the previous row's level is that row's next sibling (top level
// when there is none); a deeper row is its last child; a shallower one is
// the next sibling of the nearest node, walking back in display order from
// the previous row, whose depth equals the row's level (top level when none
// does). Odd level sequences therefore still give a tree.
struct TreeShape
{
    QVector<int> parent;            // parent row of each row, -1 at top level
    QVector<QVector<int>> children; // children of each row, in display order
    QVector<int> roots;             // top-level rows, in display order
};
TreeShape PlaceRowsByLevel(const QVector<int> &levels);

// TREE_CATEGORY or TREE_LOCATION, and the shared dataset that reads it.
QString TreeTableName(TreeKind kind);
Dataset &TreeDataset(AppContext &context, TreeKind kind);

// The tree was stored by another program (or its rows rewritten) since this
// one was loaded: the save changed nothing, and the window reloads the tree.
class TreeChangedError : public DbError
{
public:
    TreeChangedError();
};

// Every row of a tree dataset, all dossiers ("WHERE Id_File>=-1"), in NodePos
// order; the dataset is left closed. Throws DbError.
QVector<TreeRow> ReadTreeRows(Dataset &treeDataset, TreeKind kind);
// Fills the model from the data module's dataset of its kind, with the
// tree's version (read first: a save made between the two reads makes the
// next save of this copy refused, never lost).
void LoadTree(AppContext &context, NodeTree &tree);

// Stores the tree ("Fermer"): first the stored paths of articles and
// magazines that the renamed and deleted nodes call for (NodePaths.h), in
// the order the changes were made; then every node in display order gets
// NodePos 0, 1, 2... without gaps, its title and depth (and, for a location,
// its icon); new nodes are appended (a category row stamped with the open
// dossier, a location row with -1, shared like the tree itself) and take
// their row Id; rows of the table that the tree no longer holds are deleted.
// One transaction, which first moves the tree's version on from the one
// loaded: when the tree was stored meanwhile, TreeChangedError and nothing is
// written. On any DbError nothing is changed and the tree keeps what is
// pending. A tree with nothing pending is not written at all. Returns the
// number of article and magazine paths rewritten or cleared (a row counts
// once for each change that reaches it).
int SaveTree(AppContext &context, NodeTree &tree);

// The question asked before "Supprimer".
QString DeleteBranchQuestion();
// The question asked when a tree window is left with changes not stored.
QString SaveTreeChangesQuestion();

// Why a node under parent (invalid: top level) cannot take the title; empty
// when it can. A "/" would make the node's path name another node, and a
// sibling of the same title (compared without regard to case, as the
// database compares texts) would share its path: renaming or deleting one
// would then rewrite or clear the other's articles. self is the node being
// retitled (invalid for a new node): it does not count as its own sibling,
// and its present title is accepted as it is, so that a node stored by an
// older version can still be given an icon. A title that would make the
// node's path, or a descendant's, longer than an article keeps (255
// characters) is refused too.
QString NodeTitleProblem(const NodeTree &tree, const QModelIndex &parent, const QString &title,
                         const QModelIndex &self = QModelIndex());

// "Modifier" once the node dialog is accepted: sets the title (and the icon
// of a location node); when the node's path changed, the rewrite of the
// stored paths of the node and its descendants waits for SaveTree.
void RenameTreeNode(NodeTree &tree, const QModelIndex &node, const QString &title,
                    const QByteArray &icon = {});
// "Supprimer" after the user's Yes: removes the node and its subtree from the
// tree; its rows and the clearing of the stored paths that name them wait
// for SaveTree.
void DeleteTreeNode(NodeTree &tree, const QModelIndex &node);

// What a window selects and expands when it shows a tree on a stored path:
// the first node, in display order, whose path equals the text; the node
// itself is expanded when it has children, else its parent (a top-level node
// without children expands nothing). A path that no longer exists, an empty
// text or an empty tree select nothing.
struct TreeSelection
{
    QModelIndex selected;
    QModelIndex expanded; // invalid: expand nothing
};
TreeSelection InitialTreeSelection(const NodeTree &tree, const QString &path);
