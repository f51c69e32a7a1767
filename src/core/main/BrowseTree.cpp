/*
 * Builds and maintains the Qt item model of the browse tree: top-level group nodes for magazines,
 * publishers, authors, categories, locations and all articles, filled from the database, with
 * article nodes added under a chosen node on demand. Each node owns its children and records its
 * parent and row, so an index can be made from the node pointer alone. m_articleNodes maps each
 * article key to every node listing it; addChild and forgetArticles keep it current, and
 * RenameArticleNodes and RemoveArticleNodes rely on it. BuildBrowseTree resets the whole model;
 * ListArticles, RefreshTreeGroup and the article calls then change it through row insert and
 * remove signals.
 */
#include "main/BrowseTree.h"

#include "app/AppContext.h"
#include "reference/LocationIcons.h"
#include "reference/Trees.h"
#include "storage/ArticleTitle.h"
#include "storage/DataModule1.h"
#include "storage/Database.h"
#include "storage/SqlHelpers.h"

#include <QSet>
#include <QSqlQuery>

#include <functional>

// One tree node. Group nodes carry key -1, record and article nodes their table key.
struct BrowseTreeModel::Node
{
    QString text;
    DataTree data;
    int image = -1;
    QByteArray picture; // location nodes
    // Cache for data(): the picture is decoded at most once, even when decoding gives a null
    // image.
    mutable QImage decoded;
    mutable bool decodedDone = false;
    Node *parent = nullptr;
    std::vector<std::unique_ptr<Node>> children;
    // Must equal the node's position in parent->children; removeChild renumbers the later siblings
    // to keep this true.
    int row = 0;
};

namespace {

// Record groups: the table a group's nodes come from and the column of their text.
struct GroupSource
{
    // The top-level node's kind, matched by RefreshTreeGroup against the group it is asked for.
    QLatin1StringView group;
    // The kind of the nodes under that group whose texts are refreshed from table.column.
    QLatin1StringView child;
    const char *table;
    const char *column;
};

// Only these five groups can be refreshed; "all articles" has no entry, so RefreshTreeGroup
// ignores it.
const GroupSource kGroupSources[] = {
    {BrowseKind::Magazines, BrowseKind::Magazine, "MAGAZINE", "Title"},
    {BrowseKind::Authors, BrowseKind::Author, "AUTHOR", "Name"},
    {BrowseKind::Publishers, BrowseKind::Publisher, "PUBLISHER", "Title"},
    {BrowseKind::Locations, BrowseKind::Location, "TREE_LOCATION", "NodeTitle"},
    {BrowseKind::Categories, BrowseKind::Category, "TREE_CATEGORY", "NodeTitle"},
};

// The records of a reference list in the order of the tree: its dataset's
// WHERE line (the dossier scoping) with only the columns the tree shows,
// so that pictures and memos are not read for nothing.
QString recordStatement(const Dataset &list, const QString &select, const QString &from,
                        const QString &orderBy)
{
    QStringList lines{select, from};
    // FindWhereLine gives the index of the WHERE line in the dataset's statement, or a negative
    // value; with none, the records are read unfiltered.
    const int where = FindWhereLine(list.sqlText());
    if (where >= 0)
        lines << list.sql().at(where);
    lines << orderBy;
    return lines.join(QStringLiteral("\r\n"));
}

} // namespace

// The root node is invisible: its children are the model's top-level rows.
BrowseTreeModel::BrowseTreeModel(AppContext &context, QObject *parent)
    : QAbstractItemModel(parent)
    , m_context(context)
    , m_root(std::make_unique<Node>())
{}

BrowseTreeModel::~BrowseTreeModel() = default;

// Images are looked up by Node::image in data(); only the top-level rows are announced as changed.
void BrowseTreeModel::setFixedImages(const QList<QImage> &images)
{
    m_fixedImages = images;
    if (!m_root->children.empty())
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::DecorationRole});
}

// Appends without any model signal: callers are inside a model reset or wrap the calls in
// beginInsertRows/endInsertRows. The new row is the parent's current child count.
BrowseTreeModel::Node *BrowseTreeModel::addChild(Node &parent, const QString &text, QLatin1StringView kind,
                                                 qint64 key, int image)
{
    auto n = std::make_unique<Node>();
    n->text = text;
    n->data = {QString(kind), key};
    n->image = image;
    n->parent = &parent;
    n->row = int(parent.children.size());
    Node *added = n.get();
    parent.children.push_back(std::move(n));
    // One hash entry per node, since the same article can be listed under several nodes.
    if (kind == BrowseKind::Article)
        m_articleNodes.insert(key, added);
    return added;
}

// The statement must return the key in column 0 and the caption in column 1.
void BrowseTreeModel::addRecords(Node &group, const QString &statement, QLatin1StringView kind, int image)
{
    QSqlQuery q = m_context.database->select(statement);
    while (q.next())
        addChild(group, q.value(1).toString(), kind, q.value(0).toLongLong(), image);
}

// The int is cast back to TreeKind. Rows carry a level each; PlaceRowsByLevel turns the levels
// into root and child index lists, which build walks recursively.
void BrowseTreeModel::addTreeNodes(Node &group, int treeKind, QLatin1StringView kind)
{
    const TreeKind tk = TreeKind(treeKind);
    const QVector<TreeRow> rows = ReadTreeRows(TreeDataset(m_context, tk), tk);
    QVector<int> levels;
    levels.reserve(rows.size());
    for (const TreeRow &r : rows)
        levels << r.level;
    // The group stands for the invisible top: rows place under it as in the tree windows.
    const TreeShape shape = PlaceRowsByLevel(levels);
    // A std::function so the lambda can call itself.
    std::function<void(Node &, const QVector<int> &)> build = [&](Node &parent, const QVector<int> &members) {
        for (int i : members) {
            // Image -1 so that data() draws these nodes from their own picture (locations) or a
            // blank image (categories).
            Node *n = addChild(parent, rows[i].title, kind, rows[i].id, -1);
            n->picture = rows[i].icon;
            build(*n, shape.children[i]);
        }
    };
    build(group, shape.roots);
}

// The groups are always created in this order: magazines, publishers, authors, categories,
// locations, then the article-less "all articles" node.
void BrowseTreeModel::BuildBrowseTree()
{
    TDataModule1 &dm = *m_context.dataModule;
    beginResetModel();
    m_root = std::make_unique<Node>();
    m_articleNodes.clear();
    try {
        Node *g = addChild(*m_root, QStringLiteral("Magazines"), BrowseKind::Magazines, -1, ImgMagazines);
        addRecords(*g,
                   recordStatement(dm.MagazineList(), QStringLiteral("SELECT Id, Title"),
                                   QStringLiteral("FROM MAGAZINE"), QStringLiteral("ORDER BY TITLE, Id")),
                   BrowseKind::Magazine, ImgMagazine);
        g = addChild(*m_root, QStringLiteral("Editeurs"), BrowseKind::Publishers, -1, ImgPublishers);
        addRecords(*g,
                   recordStatement(dm.PublisherList(), QStringLiteral("SELECT Id, Title"),
                                   QStringLiteral("FROM PUBLISHER"), QStringLiteral("ORDER BY TITLE, Id")),
                   BrowseKind::Publisher, ImgPublisher);
        g = addChild(*m_root, QStringLiteral("Auteurs"), BrowseKind::Authors, -1, ImgAuthors);
        addRecords(*g,
                   recordStatement(dm.AuthorList(), QStringLiteral("SELECT Id, Name"),
                                   QStringLiteral("FROM AUTHOR"), QStringLiteral("ORDER BY NAME, Id")),
                   BrowseKind::Author, ImgAuthor);
        g = addChild(*m_root, QStringLiteral("Catégories"), BrowseKind::Categories, -1, ImgCategories);
        addTreeNodes(*g, int(TreeKind::Category), BrowseKind::Category);
        g = addChild(*m_root, QStringLiteral("Localisations"), BrowseKind::Locations, -1, ImgLocations);
        addTreeNodes(*g, int(TreeKind::Location), BrowseKind::Location);
        addChild(*m_root, QStringLiteral("Tout les articles"), BrowseKind::All, -1, ImgAll);
    } catch (...) {
        endResetModel();
        throw;
    }
    endResetModel();
}

void BrowseTreeModel::clear()
{
    beginResetModel();
    m_root = std::make_unique<Node>();
    m_articleNodes.clear();
    endResetModel();
}

// --- Nodes

BrowseTreeModel::Node *BrowseTreeModel::node(const QModelIndex &index) const
{
    // An index from another model gives no node.
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return static_cast<Node *>(index.internalPointer());
}

QModelIndex BrowseTreeModel::indexOf(const Node *n) const
{
    // The root (and null) map to the invalid index, as Qt expects for the top level.
    if (!n || n == m_root.get())
        return {};
    return createIndex(n->row, 0, const_cast<Node *>(n));
}

BrowseTreeModel::Node *BrowseTreeModel::group(const Node *n) const
{
    // Climbs to the top-level ancestor; a group node gives itself.
    if (!n || n == m_root.get())
        return nullptr;
    while (n->parent != m_root.get())
        n = n->parent;
    return const_cast<Node *>(n);
}

// Titles from just below the group down to the node, joined by '/'; a node "Peinture" under "Art"
// under the categories group gives "Art/Peinture". A group node gives an empty path.
QString BrowseTreeModel::pathOf(const Node *n) const
{
    QStringList titles;
    for (; n && n->parent && n->parent != m_root.get(); n = n->parent)
        titles.prepend(n->text);
    return titles.join(QLatin1Char('/'));
}

// Pre-order: each node is visited before its children; from itself is not visited.
template <typename F> void BrowseTreeModel::walk(const Node &from, F &&visit) const
{
    for (const auto &child : from.children) {
        visit(*child);
        walk(*child, visit);
    }
}

DataTree BrowseTreeModel::dataTree(const QModelIndex &index) const
{
    const Node *n = node(index);
    return n ? n->data : DataTree{};
}

QString BrowseTreeModel::text(const QModelIndex &index) const
{
    const Node *n = node(index);
    return n ? n->text : QString();
}

QString BrowseTreeModel::nodePath(const QModelIndex &index) const
{
    return pathOf(node(index));
}

QModelIndex BrowseTreeModel::groupIndex(QLatin1StringView groupKind) const
{
    // The first group of that kind, or an invalid index.
    for (const auto &g : m_root->children)
        if (g->data.kind == groupKind)
            return indexOf(g.get());
    return {};
}

QModelIndex BrowseTreeModel::findNode(QLatin1StringView kind, qint64 key) const
{
    const Node *found = nullptr;
    // Depth-first in display order: the first node of that kind and key wins; none gives an
    // invalid index.
    std::function<bool(const Node &)> search = [&](const Node &parent) {
        for (const auto &child : parent.children) {
            if (child->data.kind == kind && child->data.key == key) {
                found = child.get();
                return true;
            }
            if (search(*child))
                return true;
        }
        return false;
    };
    search(*m_root);
    return indexOf(found);
}

QModelIndexList BrowseTreeModel::articleNodes(qint64 articleKey) const
{
    QList<const Node *> nodes;
    // Equal keys sit together in the multi-hash, so the loop stops at the first other key.
    for (auto it = m_articleNodes.constFind(articleKey);
         it != m_articleNodes.cend() && it.key() == articleKey; ++it)
        nodes << it.value();
    // In display order, for a stable answer.
    std::sort(nodes.begin(), nodes.end(), [this](const Node *a, const Node *b) {
        // Each node's rows from the top down, compared element by element: [0, 3] sorts before [1,
        // 0].
        QList<int> pa, pb;
        for (const Node *n = a; n != m_root.get(); n = n->parent)
            pa.prepend(n->row);
        for (const Node *n = b; n != m_root.get(); n = n->parent)
            pb.prepend(n->row);
        return pa < pb;
    });
    QModelIndexList out;
    for (const Node *n : nodes)
        out << indexOf(n);
    return out;
}

void BrowseTreeModel::forgetArticles(const Node &subtree)
{
    // The subtree's own node, then every descendant, is dropped from the hash before the nodes are
    // destroyed, so no entry is left pointing at freed memory.
    if (subtree.data.kind == BrowseKind::Article)
        m_articleNodes.remove(subtree.data.key, const_cast<Node *>(&subtree));
    walk(subtree, [this](const Node &n) {
        if (n.data.kind == BrowseKind::Article)
            m_articleNodes.remove(n.data.key, const_cast<Node *>(&n));
    });
}

void BrowseTreeModel::removeChild(Node &parent, int row)
{
    // An out-of-range row is ignored.
    if (row < 0 || row >= int(parent.children.size()))
        return;
    beginRemoveRows(indexOf(&parent), row, row);
    forgetArticles(*parent.children[row]);
    parent.children.erase(parent.children.begin() + row);
    // Keeps the row invariant of the siblings after the erased one.
    for (int i = row; i < int(parent.children.size()); ++i)
        parent.children[i]->row = i;
    endRemoveRows();
}

// --- Listing the articles of a node

QString BrowseTreeModel::articleListStatement(const QModelIndex &index, QVariantList *values) const
{
    const Node *n = node(index);
    if (!n)
        return {};
    const QString &kind = n->data.kind;
    QString field;
    QVariant value;
    // Record nodes filter by key, category and location nodes by their path; "all articles" has no
    // filter; any other kind (groups, articles) gives an empty statement.
    if (kind == BrowseKind::Magazine) {
        field = QStringLiteral("Article.Id_Magazine");
        value = n->data.key;
    } else if (kind == BrowseKind::Author) {
        field = QStringLiteral("L_Author.Id_Author");
        value = n->data.key;
    } else if (kind == BrowseKind::Publisher) {
        field = QStringLiteral("Magazine.Id_Publisher");
        value = n->data.key;
    } else if (kind == BrowseKind::Location) {
        field = QStringLiteral("Article.Location");
        value = pathOf(n);
    } else if (kind == BrowseKind::Category) {
        field = QStringLiteral("Article.Category");
        value = pathOf(n);
    } else if (kind != BrowseKind::All) {
        return {};
    }
    // The dossier id is a number, written into the statement; only the node's value is bound.
    const QString dossier = QString::number(m_context.CurrentDossierId);
    QStringList lines{
        QStringLiteral("SELECT Article.Id, Article.Id_File, Article.Title, L_AUTHOR.Id_Author, "
                       "MAGAZINE.Id_Publisher"),
        QStringLiteral("FROM ((ARTICLE LEFT JOIN L_AUTHOR ON ARTICLE.Id = L_AUTHOR.Id_Ref) LEFT JOIN "
                       "MAGAZINE ON ARTICLE.Id_Magazine = MAGAZINE.Id) LEFT JOIN PUBLISHER ON "
                       "MAGAZINE.Id_Publisher = PUBLISHER.Id")};
    if (kind == BrowseKind::All)
        lines << QStringLiteral("WHERE Article.Id_File=") + dossier;
    else
        // The node's text is bound, never written into the statement: a path
        // may hold any character, a NUL included.
        lines << QStringLiteral("WHERE ") + field + QStringLiteral("=? AND Article.Id_File=") + dossier;
    // values is optional; for "all articles" value stays invalid and the list is left empty.
    if (values) {
        values->clear();
        if (value.isValid())
            values->append(value);
    }
    lines << QStringLiteral("ORDER BY Article.Title");
    return lines.join(QStringLiteral("\r\n"));
}

BrowseTreeModel::ListResult BrowseTreeModel::ListArticles(const QModelIndex &index)
{
    // An invalid index or an unlistable kind returns zero rows and zero additions.
    ListResult result;
    Node *n = node(index);
    QVariantList values;
    const QString statement = articleListStatement(index, &values);
    if (!n || statement.isEmpty())
        return result;
    // Articles already under the node are skipped, so a second call adds only articles that
    // appeared since.
    QSet<qint64> listed;
    for (const auto &child : n->children)
        if (child->data.kind == BrowseKind::Article)
            listed.insert(child->data.key);
    QList<std::pair<qint64, QString>> fresh;
    // Columns: Article.Id, Article.Id_File, Article.Title, ...
    QSqlQuery q = m_context.database->exec(statement, values);
    while (q.next()) {
        // rows counts every row returned, duplicates and already listed articles included; added
        // counts only the new nodes.
        ++result.rows;
        const qint64 key = q.value(0).toLongLong();
        // One row per author: an article is listed once.
        if (listed.contains(key))
            continue;
        listed.insert(key);
        fresh.append({key, FormatArticleTitle(q.value(2).toString())});
    }
    // The query is finished before the model signals, so views reacting to them do not run
    // alongside an open result.
    q.finish();
    if (!fresh.isEmpty()) {
        const int first = int(n->children.size());
        beginInsertRows(index, first, first + int(fresh.size()) - 1);
        n->children.reserve(n->children.size() + fresh.size());
        for (const auto &[key, caption] : fresh)
            addChild(*n, caption, BrowseKind::Article, key, ImgArticle);
        endInsertRows();
    }
    result.added = int(fresh.size());
    return result;
}

// --- Following the records and the articles

void BrowseTreeModel::RefreshTreeGroup(const QString &groupKind)
{
    // The last matching entry wins; a group not in kGroupSources leaves the tree unchanged.
    const GroupSource *source = nullptr;
    for (const GroupSource &s : kGroupSources)
        if (s.group == groupKind)
            source = &s;
    if (!source)
        return;
    // One read of the whole table instead of one query per node.
    QHash<qint64, QString> names;
    // Reads every row of the table, keyed by Id.
    QSqlQuery q =
        m_context.database->select(QStringLiteral("SELECT Id, %1 FROM %2")
                                       .arg(QLatin1String(source->column), QLatin1String(source->table)));
    while (q.next())
        names.insert(q.value(0).toLongLong(), q.value(1).toString());
    q.finish();

    QList<Node *> nodes;
    for (const auto &g : m_root->children)
        walk(*g, [&](const Node &n) {
            if (n.data.kind == source->child)
                nodes << const_cast<Node *>(&n);
        });
    // Deepest first, so that removing a node never leaves one of ours dangling.
    for (auto it = nodes.crbegin(); it != nodes.crend(); ++it) {
        Node *n = *it;
        const auto found = names.constFind(n->data.key);
        // A node whose key no longer exists is removed; one whose stored text differs is renamed
        // in place.
        if (found == names.cend()) {
            removeChild(*n->parent, n->row);
        } else if (n->text != *found) {
            n->text = *found;
            const QModelIndex i = indexOf(n);
            Q_EMIT dataChanged(i, i, {Qt::DisplayRole, Qt::EditRole});
        }
    }
}

void BrowseTreeModel::RenameArticleNodes(const QString &caption, qint64 articleKey)
{
    // Copied out of the hash: removeChild edits the hash during the loop.
    const QList<Node *> nodes = m_articleNodes.values(articleKey);
    if (nodes.isEmpty())
        return;
    QString category;
    QString location;
    QSqlQuery q = m_context.database->exec(
        QStringLiteral("SELECT Category, Location FROM ARTICLE WHERE Id=?"), {articleKey});
    // An article missing from the table leaves both paths empty.
    if (q.next()) {
        category = q.value(0).toString();
        location = q.value(1).toString();
    }
    q.finish();
    for (Node *n : nodes) {
        if (n->text != caption) {
            n->text = caption;
            const QModelIndex i = indexOf(n);
            Q_EMIT dataChanged(i, i, {Qt::DisplayRole, Qt::EditRole});
        }
        // An article listed under the category (or location) it has just left
        // goes from there; the database compares paths without regard to case.
        Node *parent = n->parent;
        const Node *g = group(parent);
        // Article nodes hanging straight under a group, and any with no group, are only renamed.
        if (!g || g == parent)
            continue;
        // Only category and location lists depend on the article's own fields; under magazines,
        // publishers and authors the node is kept. E.g. an article moved from "Art/Peinture" to
        // "Art" leaves the "Peinture" node but stays under "Art".
        const QString *stored = g->data.kind == BrowseKind::Categories  ? &category
                                : g->data.kind == BrowseKind::Locations ? &location
                                                                        : nullptr;
        if (stored && pathOf(parent).compare(*stored, Qt::CaseInsensitive) != 0)
            removeChild(*parent, n->row);
    }
}

void BrowseTreeModel::RemoveArticleNodes(const QString &parentText, qint64 articleKey)
{
    // Copied first, since each removal changes the hash.
    const QList<Node *> nodes = m_articleNodes.values(articleKey);
    for (Node *n : nodes) {
        // An empty parentText removes every node of the article; otherwise only those whose
        // parent's text matches exactly, letter case included.
        if (parentText.isEmpty() || n->parent->text == parentText)
            removeChild(*n->parent, n->row);
    }
}

// --- Item model

QModelIndex BrowseTreeModel::index(int row, int column, const QModelIndex &parentIndex) const
{
    // An invalid parent stands for the root; only column 0 exists.
    const Node *parent = parentIndex.isValid() ? node(parentIndex) : m_root.get();
    if (!parent || column != 0 || row < 0 || row >= int(parent->children.size()))
        return {};
    return createIndex(row, 0, parent->children[row].get());
}

QModelIndex BrowseTreeModel::parent(const QModelIndex &child) const
{
    const Node *n = node(child);
    // Top-level rows have the invalid index as parent.
    if (!n || n->parent == m_root.get())
        return {};
    return indexOf(n->parent);
}

int BrowseTreeModel::rowCount(const QModelIndex &parentIndex) const
{
    if (!parentIndex.isValid())
        return int(m_root->children.size());
    // Only column 0 has children.
    if (parentIndex.column() != 0)
        return 0;
    const Node *n = node(parentIndex);
    return n ? int(n->children.size()) : 0;
}

int BrowseTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant BrowseTreeModel::data(const QModelIndex &index, int role) const
{
    const Node *n = node(index);
    if (!n)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::ToolTipRole: // the narrow tree cuts long titles: the tip shows them whole
        return n->text;
    case Qt::DecorationRole:
        // An image index past the loaded fixed images gives no decoration.
        if (n->image >= 0)
            return n->image < m_fixedImages.size() ? QVariant(m_fixedImages[n->image]) : QVariant();
        if (n->data.kind == BrowseKind::Location) {
            // Decoded on first display rather than when the tree is built.
            if (!n->decodedDone) {
                n->decoded = DecodeNodeImage(n->picture);
                n->decodedDone = true;
            }
            return n->decoded.isNull() ? QVariant(BlankNodeImage()) : QVariant(n->decoded);
        }
        // Category nodes, and location nodes without a picture, keep the
        // picture's room: their children stay indented under their text.
        if (n->data.kind == BrowseKind::Category)
            return BlankNodeImage();
        return {};
    case KindRole:
        return n->data.kind;
    case KeyRole:
        return n->data.key;
    case ImageIndexRole:
        return n->image;
    case NodePathRole:
        return pathOf(n);
    default:
        return {};
    }
}

// Every valid node can be selected; none is editable.
Qt::ItemFlags BrowseTreeModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
