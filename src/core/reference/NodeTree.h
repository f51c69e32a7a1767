#pragma once

#include <QAbstractItemModel>
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QModelIndexList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <memory>
#include <vector>

// The two user-defined hierarchies that classify articles.
enum class TreeKind { Category, Location };

// One row of TREE_CATEGORY or TREE_LOCATION as read, in NodePos order.
struct TreeRow
{
    qint64 id = -1;
    QString title;
    int level = 0;
    QByteArray icon; // NodeImg of a location row, empty otherwise
};

// Stored paths that a rename or a deletion in a tree window calls for. They
// are written with the nodes when the tree is saved, so that a window left
// without saving changes nothing at all.
struct TreePathChange
{
    QString oldPath;
    QString newPath; // null: the paths are cleared (the node was deleted)
    // The paths, when the change was made, of the node and its descendants,
    // and of the other nodes whose path lies within oldPath: a sibling titled
    // "A/B" beside A, or a twin of the same title left by older versions. A
    // stored path belongs to the deepest node it lies within; one that belongs
    // as much to another node is left alone.
    QStringList ownPaths;
    QStringList otherPaths;
};

// A node of a category or location tree while a window edits it.
struct TreeNode
{
    qint64 rowId = -1; // the row it was loaded from, -1 until a new node is saved
    QString title;
    QByteArray icon; // location nodes: the stored 16 x 16 picture
    TreeNode *parent = nullptr;
    std::vector<std::unique_ptr<TreeNode>> children;
    int row = 0; // position among its siblings

    int depth() const;
    // Titles from the top-level ancestor down to this node, joined by "/".
    QString path() const;

    // Decoded picture, kept for painting.
    mutable QImage image;
    mutable bool imageDecoded = false;
};

// A category or location tree as an item model, for the organisation and
// selection windows: one column, the node titles. Rows are loaded and saved by
// the functions of Trees.h; the window edits the tree through the operations
// below (which keep attached views informed) and by drag and drop, which
// only reorders a node among its siblings.
class NodeTree : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum Role {
        RowIdRole = Qt::UserRole + 1, // qint64: the row Id, -1 for a new node
        PathRole,                     // QString: the node path
        IconRole,                     // QByteArray: the stored icon (locations)
        LevelRole,                    // int: depth, 0 at top level
    };

    explicit NodeTree(TreeKind kind, QObject *parent = nullptr);
    ~NodeTree() override;

    TreeKind kind() const { return m_kind; }

    // Replaces the whole tree by the rows, placed by their levels (PlaceRowsByLevel).
    void setRows(const QVector<TreeRow> &rows);
    void clear();
    bool isEmpty() const { return m_root.children.empty(); }
    int nodeCount() const;

    // What every category node shows (a window passes its image-list icon);
    // location nodes show their own picture.
    void setCategoryDecoration(const QVariant &decoration);

    // --- Nodes
    TreeNode *node(const QModelIndex &index) const; // nullptr for an invalid index
    QModelIndex indexOf(const TreeNode *node) const;
    QString path(const QModelIndex &index) const;
    // Every node in depth-first, parent-before-children order (the display order).
    QModelIndexList depthFirst() const;
    // The first node, in display order, whose path equals the text exactly.
    QModelIndex findPath(const QString &path) const;

    // --- Editing (views follow)
    // A new node (row Id -1) as the last child of parent, or at top level.
    QModelIndex addNode(const QModelIndex &parent, const QString &title, const QByteArray &icon = {});
    void setTitle(const QModelIndex &index, const QString &title);
    void setIcon(const QModelIndex &index, const QByteArray &icon);
    // Removes the node and its subtree from the tree (nothing is written).
    void removeNode(const QModelIndex &index);
    // A node may only go before a sibling: same parent, hence same level.
    bool canMoveBefore(const QModelIndex &node, const QModelIndex &target) const;
    bool moveBefore(const QModelIndex &node, const QModelIndex &target);
    // After a save: the row Id a node was stored under.
    void setRowId(const QModelIndex &index, qint64 rowId);

    // --- What the window changed since the tree was loaded or saved
    // True after any node was added, retitled, given an icon, moved or removed.
    bool isModified() const { return m_modified; }
    // The stored paths to rewrite or clear at the save, in the order of the changes.
    const QList<TreePathChange> &pathChanges() const { return m_pathChanges; }
    void addPathChange(const TreePathChange &change);
    // After a save: nothing is pending any more.
    void markSaved();

    // --- The stored tree this one was read from
    // The tree's version (TREE_VERSION) when it was loaded or last saved; -1
    // while it was never loaded. A save is refused once the stored version has
    // moved on.
    int version() const { return m_version; }
    void setVersion(int version) { m_version = version; }

    // --- QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Drag and drop inside one view (QAbstractItemView::InternalMove): a node
    // dropped onto a sibling (or just above it) goes before it; any other drop
    // is refused, and canDropMimeData says so while the node is dragged.
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;

private:
    TreeNode *nodeOrRoot(const QModelIndex &index) const;
    QModelIndex dropSource(const QMimeData *data) const;
    QModelIndex dropTarget(int row, const QModelIndex &parent) const;
    static void renumber(TreeNode &parent, int from = 0);

    TreeKind m_kind;
    TreeNode m_root; // invisible: its children are the top-level nodes
    QVariant m_categoryDecoration;
    bool m_modified = false;
    QList<TreePathChange> m_pathChanges;
    int m_version = -1;
};
