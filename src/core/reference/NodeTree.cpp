/*
 * Holds a category or location tree in memory as TreeNode objects owned by an invisible root, and
 * shows it to Qt views as a one-column item model whose indexes carry a raw TreeNode pointer. Each
 * edit is wrapped in the matching begin/end model notification and sets the modified flag.
 * renumber keeps each node's row field equal to its position in its parent's vector, so that
 * index, indexOf and parent build indexes without searching. Location pictures are decoded on
 * first paint and cached in the node until setIcon resets them. Drag and drop carries the source
 * as a chain of rows plus the model's address, and it only reorders a node before a sibling
 * through moveBefore.
 */
#include "reference/NodeTree.h"

#include "reference/LocationIcons.h"
#include "reference/Trees.h"

#include <QDataStream>
#include <QIODevice>
#include <QMimeData>

#include <functional>

namespace {

// mimeTypes advertises this private type, mimeData writes it and dropSource reads it, so a drag
// carrying any other format is not understood.
const QString kNodeMime = QStringLiteral("application/x-gazeta-tree-node");

} // namespace

int TreeNode::depth() const
{
    // Starting at -1 leaves the invisible root out of the count: a top-level node, whose only
    // ancestor is m_root, gets 0.
    int d = -1;
    for (const TreeNode *n = parent; n; n = n->parent)
        ++d;
    return d;
}

QString TreeNode::path() const
{
    QStringList titles;
    // Stops before the root, whose parent is null, so the root's empty title never enters the
    // path. A child "Industrie" of top-level "Economie" gives "Economie/Industrie", and m_root
    // itself gives an empty string.
    for (const TreeNode *n = this; n && n->parent; n = n->parent)
        titles.prepend(n->title);
    return titles.join(QLatin1Char('/'));
}

NodeTree::NodeTree(TreeKind kind, QObject *parent)
    : QAbstractItemModel(parent)
    , m_kind(kind)
{}

NodeTree::~NodeTree() = default;

void NodeTree::renumber(TreeNode &parent, int from)
{
    // index, indexOf and parent all trust row, so any insertion, removal or move must renumber
    // every position it shifted.
    for (int i = from; i < int(parent.children.size()); ++i)
        parent.children[i]->row = i;
}

void NodeTree::setRows(const QVector<TreeRow> &rows)
{
    // The old nodes are replaced, and with them any pending path changes and the modified flag of
    // the previous load.
    beginResetModel();
    m_root.children.clear();
    m_modified = false;
    m_pathChanges.clear();
    QVector<int> levels;
    levels.reserve(rows.size());
    for (const TreeRow &r : rows)
        levels << r.level;
    // PlaceRowsByLevel turns the flat levels into lists of row numbers; build follows them from
    // the roots down, creating the nodes in that order.
    const TreeShape shape = PlaceRowsByLevel(levels);
    std::function<void(TreeNode &, const QVector<int> &)> build = [&](TreeNode &parent,
                                                                      const QVector<int> &members) {
        for (int i : members) {
            auto n = std::make_unique<TreeNode>();
            n->rowId = rows[i].id;
            n->title = rows[i].title;
            // Category rows may carry icon bytes, but only location nodes keep them.
            if (m_kind == TreeKind::Location)
                n->icon = rows[i].icon;
            n->parent = &parent;
            // The reference is taken before n is moved into children, since n is empty afterwards;
            // the node keeps its address because it is held through a unique_ptr.
            TreeNode &ref = *n;
            parent.children.push_back(std::move(n));
            build(ref, shape.children[i]);
        }
        // Rows are numbered once per parent, after all its children are appended.
        renumber(parent);
    };
    build(m_root, shape.roots);
    endResetModel();
}

void NodeTree::clear()
{
    beginResetModel();
    m_root.children.clear();
    m_modified = false;
    m_pathChanges.clear();
    endResetModel();
}

int NodeTree::nodeCount() const
{
    // Walks the whole tree on every call, so the cost grows with the number of nodes.
    return int(depthFirst().size());
}

void NodeTree::setCategoryDecoration(const QVariant &decoration)
{
    m_categoryDecoration = decoration;
    // Only the top-level rows are reported changed. A location tree ignores the decoration
    // entirely, as data shows.
    if (m_kind == TreeKind::Category && !isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::DecorationRole});
}

TreeNode *NodeTree::node(const QModelIndex &index) const
{
    // An index of another model is refused, since its internal pointer is no TreeNode of this
    // tree.
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return static_cast<TreeNode *>(index.internalPointer());
}

TreeNode *NodeTree::nodeOrRoot(const QModelIndex &index) const
{
    TreeNode *n = node(index);
    // The root stands for the invalid index, so top-level rows go through the same code as
    // children. The const_cast is there because addNode needs the root mutable.
    return n ? n : const_cast<TreeNode *>(&m_root);
}

QModelIndex NodeTree::indexOf(const TreeNode *n) const
{
    // The root never gets an index of its own; the invalid index already stands for it.
    if (!n || n == &m_root)
        return {};
    return createIndex(n->row, 0, const_cast<TreeNode *>(n));
}

QString NodeTree::path(const QModelIndex &index) const
{
    const TreeNode *n = node(index);
    return n ? n->path() : QString();
}

QModelIndexList NodeTree::depthFirst() const
{
    QModelIndexList out;
    // The lambda is held in a std::function so that it can call itself. Visiting the parent before
    // its children gives the display order, which SaveTree also uses for NodePos.
    std::function<void(const TreeNode &)> walk = [&](const TreeNode &parent) {
        for (const auto &child : parent.children) {
            out << indexOf(child.get());
            walk(*child);
        }
    };
    walk(m_root);
    return out;
}

QModelIndex NodeTree::findPath(const QString &wanted) const
{
    // An exact, case-sensitive comparison, unlike PathIsWithin; when twin titles give the same
    // path, the first one in display order wins.
    for (const QModelIndex &i : depthFirst())
        if (node(i)->path() == wanted)
            return i;
    return {};
}

QModelIndex NodeTree::addNode(const QModelIndex &parentIndex, const QString &title, const QByteArray &icon)
{
    // An invalid parent index adds the node at top level.
    TreeNode *parent = nodeOrRoot(parentIndex);
    const int row = int(parent->children.size());
    beginInsertRows(parentIndex, row, row);
    auto n = std::make_unique<TreeNode>();
    n->title = title;
    if (m_kind == TreeKind::Location)
        n->icon = icon;
    n->parent = parent;
    n->row = row;
    TreeNode *added = n.get();
    parent->children.push_back(std::move(n));
    // The new node keeps rowId -1, so SaveTree inserts it as a new row.
    m_modified = true;
    endInsertRows();
    return indexOf(added);
}

void NodeTree::setTitle(const QModelIndex &index, const QString &title)
{
    if (TreeNode *n = node(index)) {
        // An unchanged title emits nothing and leaves the modified flag as it was.
        if (n->title == title)
            return;
        n->title = title;
        m_modified = true;
        // PathRole is reported because the path is built from the title. The descendants' paths
        // change too, but only this index is announced.
        Q_EMIT dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole, PathRole});
    }
}

void NodeTree::setIcon(const QModelIndex &index, const QByteArray &icon)
{
    TreeNode *n = node(index);
    // A category node never takes an icon, and the same bytes again change nothing.
    if (!n || m_kind != TreeKind::Location || n->icon == icon)
        return;
    n->icon = icon;
    m_modified = true;
    // Clearing the cache makes data decode the new bytes the next time it is asked for
    // DecorationRole.
    n->imageDecoded = false;
    n->image = QImage();
    Q_EMIT dataChanged(index, index, {Qt::DecorationRole, IconRole});
}

void NodeTree::setRowId(const QModelIndex &index, qint64 rowId)
{
    // m_modified is not set: this only records where a save stored the node.
    if (TreeNode *n = node(index))
        n->rowId = rowId;
}

// The change is only queued here; SaveTree applies the queue in order before it writes the nodes.
void NodeTree::addPathChange(const TreePathChange &change)
{
    m_pathChanges.append(change);
    m_modified = true;
}

void NodeTree::markSaved()
{
    m_pathChanges.clear();
    m_modified = false;
}

void NodeTree::removeNode(const QModelIndex &index)
{
    TreeNode *n = node(index);
    if (!n)
        return;
    TreeNode *parent = n->parent;
    const int row = n->row;
    beginRemoveRows(index.parent(), row, row);
    // Erasing the unique_ptr destroys the node and its whole subtree, so TreeNode pointers and
    // plain indexes into it no longer hold.
    parent->children.erase(parent->children.begin() + row);
    // Only the siblings after the removed row shift, so renumbering starts at that row.
    renumber(*parent, row);
    m_modified = true;
    endRemoveRows();
}

bool NodeTree::canMoveBefore(const QModelIndex &nodeIndex, const QModelIndex &targetIndex) const
{
    const TreeNode *n = node(nodeIndex);
    const TreeNode *t = node(targetIndex);
    // Both nodes must exist, be different and share a parent, so a node can never change level by
    // a move.
    return n && t && n != t && n->parent == t->parent;
}

bool NodeTree::moveBefore(const QModelIndex &nodeIndex, const QModelIndex &targetIndex)
{
    if (!canMoveBefore(nodeIndex, targetIndex))
        return false;
    TreeNode *n = node(nodeIndex);
    TreeNode *parent = n->parent;
    const int from = n->row;
    const int before = node(targetIndex)->row;
    // A node already just before its target needs no move, and the call still reports success.
    if (before == from + 1)
        return true; // already there
    const QModelIndex parentIndex = nodeIndex.parent();
    // The destination row is counted before the node is taken out, as Qt expects; Qt refuses a
    // move that would leave the order unchanged.
    if (!beginMoveRows(parentIndex, from, from, parentIndex, before))
        return false;
    std::unique_ptr<TreeNode> moving = std::move(parent->children[from]);
    parent->children.erase(parent->children.begin() + from);
    // Moving row 1 before row 4 erases row 1 first, so the target is now at 3 and the node is
    // inserted there. Moving row 4 before row 1 inserts at 1 unchanged.
    const int to = before > from ? before - 1 : before;
    parent->children.insert(parent->children.begin() + to, std::move(moving));
    renumber(*parent);
    m_modified = true;
    endMoveRows();
    return true;
}

// --- Item model

QModelIndex NodeTree::index(int row, int column, const QModelIndex &parentIndex) const
{
    const TreeNode *parent = nodeOrRoot(parentIndex);
    // There is only column 0, and an out-of-range row gives an invalid index, which dropSource
    // relies on to reject a row chain that no longer fits the tree.
    if (column != 0 || row < 0 || row >= int(parent->children.size()))
        return {};
    return createIndex(row, 0, parent->children[row].get());
}

QModelIndex NodeTree::parent(const QModelIndex &child) const
{
    const TreeNode *n = node(child);
    // A top-level node reports the invalid index as its parent, never an index for the root.
    if (!n || n->parent == &m_root)
        return {};
    return indexOf(n->parent);
}

int NodeTree::rowCount(const QModelIndex &parentIndex) const
{
    // Only items of column 0 have children, as Qt expects of a one-column tree.
    if (parentIndex.isValid() && parentIndex.column() != 0)
        return 0;
    return int(nodeOrRoot(parentIndex)->children.size());
}

int NodeTree::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant NodeTree::data(const QModelIndex &index, int role) const
{
    const TreeNode *n = node(index);
    if (!n)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return n->title;
    case Qt::DecorationRole:
        if (m_kind == TreeKind::Category)
            return m_categoryDecoration;
        // The picture is decoded on the first paint and kept in the node's mutable fields, so data
        // can stay const.
        if (!n->imageDecoded) {
            n->image = DecodeNodeImage(n->icon);
            n->imageDecoded = true;
        }
        // A node without an icon keeps the icon's room, so that its
        // children stay indented under its text.
        return n->image.isNull() ? QVariant(BlankNodeImage()) : QVariant(n->image);
    case RowIdRole:
        return n->rowId;
    case PathRole:
        return n->path();
    case IconRole:
        return n->icon;
    // depth walks up through the ancestors on each call.
    case LevelRole:
        return n->depth();
    default:
        return {};
    }
}

Qt::ItemFlags NodeTree::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Every valid node may be dragged and dropped onto; canDropMimeData decides which drops are
    // accepted.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

Qt::DropActions NodeTree::supportedDropActions() const
{
    return Qt::MoveAction;
}

Qt::DropActions NodeTree::supportedDragActions() const
{
    return Qt::MoveAction;
}

QStringList NodeTree::mimeTypes() const
{
    return {kNodeMime};
}

// The dragged node is carried as the rows leading to it from the top, plus
// the model's address, so that a drop from another tree is refused.
QMimeData *NodeTree::mimeData(const QModelIndexList &indexes) const
{
    // Only the first index is encoded, so a single node is dragged at a time.
    if (indexes.isEmpty() || !node(indexes.first()))
        return nullptr;
    QList<int> rows;
    // Walking up and prepending lists the row at each level from the top down: {0, 2} for the
    // third child of the first top-level node.
    for (QModelIndex i = indexes.first(); i.isValid(); i = i.parent())
        rows.prepend(i.row());
    QByteArray encoded;
    QDataStream out(&encoded, QIODevice::WriteOnly);
    // The address lets dropSource accept only a drag that started in this same model object.
    out << quint64(quintptr(this)) << rows;
    auto *mime = new QMimeData;
    mime->setData(kNodeMime, encoded);
    return mime;
}

QModelIndex NodeTree::dropSource(const QMimeData *data) const
{
    if (!data || !data->hasFormat(kNodeMime))
        return {};
    QByteArray encoded = data->data(kNodeMime);
    QDataStream in(&encoded, QIODevice::ReadOnly);
    quint64 owner = 0;
    QList<int> rows;
    in >> owner >> rows;
    // A truncated payload, a drag from another NodeTree or an empty chain gives an invalid index,
    // which canMoveBefore then refuses.
    if (in.status() != QDataStream::Ok || owner != quint64(quintptr(this)) || rows.isEmpty())
        return {};
    QModelIndex i;
    // The chain is followed from the top. If a row no longer exists, the drop is refused.
    for (int r : rows) {
        i = index(r, 0, i);
        if (!i.isValid())
            return {};
    }
    return i;
}

// A drop onto a node (row -1) or just above it (its row under its parent).
QModelIndex NodeTree::dropTarget(int row, const QModelIndex &parentIndex) const
{
    // Row -1 means the drop landed on parentIndex itself, so that node is the target.
    if (row < 0)
        return parentIndex;
    // A row equal to the child count, which is a drop below the last child, gives an invalid index
    // and so is refused.
    return index(row, 0, parentIndex);
}

bool NodeTree::canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int,
                               const QModelIndex &parentIndex) const
{
    if (action != Qt::MoveAction)
        return false;
    return canMoveBefore(dropSource(data), dropTarget(row, parentIndex));
}

bool NodeTree::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                            const QModelIndex &parentIndex)
{
    // Copy drops and every case that canMoveBefore rejects return false before anything moves.
    if (!canDropMimeData(data, action, row, column, parentIndex))
        return false;
    // The view asks the model to remove the dragged rows after a move; this
    // model has no removeRows, so the node simply stays where it was moved.
    return moveBefore(dropSource(data), dropTarget(row, parentIndex));
}
