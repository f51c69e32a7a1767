#pragma once

#include <QAbstractItemModel>
#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QLatin1StringView>
#include <QList>
#include <QModelIndexList>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

class AppContext;

// Kinds of the browse-tree nodes (DataTree::kind).
namespace BrowseKind {
inline constexpr QLatin1StringView Magazines{"magazines"};
inline constexpr QLatin1StringView Magazine{"magazine"};
inline constexpr QLatin1StringView Publishers{"publishers"};
inline constexpr QLatin1StringView Publisher{"publisher"};
inline constexpr QLatin1StringView Authors{"authors"};
inline constexpr QLatin1StringView Author{"author"};
inline constexpr QLatin1StringView Categories{"categories"};
inline constexpr QLatin1StringView Category{"category"};
inline constexpr QLatin1StringView Locations{"locations"};
inline constexpr QLatin1StringView Location{"location"};
inline constexpr QLatin1StringView All{"all"};
inline constexpr QLatin1StringView Article{"article"};
} // namespace BrowseKind

// What a browse-tree node stands for: a kind and a record key (-1 for groups).
struct DataTree
{
    QString kind;
    qint64 key = -1;
};

// Fixed pictures of the browse tree (indexes into the window's image list).
enum BrowseImage {
    ImgAuthors = 3,
    ImgAuthor = 4,
    ImgPublishers = 5,
    ImgPublisher = 6,
    ImgLocations = 7,
    ImgCategories = 8,
    ImgMagazines = 9,
    ImgMagazine = 10,
    ImgAll = 11,
    ImgArticle = 12,
    BrowseFixedImageCount = 13
};

// The main window's browse tree (Tree_Global) as an item model: six groups
// (magazines, publishers, authors, the category tree, the location tree and
// all articles), each node carrying its DataTree. Clicking a node lists the
// open dossier's matching articles under it (ListArticles); an article is
// listed at most once under a node, however often the node is clicked and
// however many rows the query gives for it (one per author). The model then
// follows saved and deleted articles and renamed or deleted records: the
// main window forwards DataModuleObserver::ArticleSaved(id, caption) to
// RenameArticleNodes(caption, id) and ArticleAboutToBeDeleted(id) to
// RemoveArticleNodes(QString(), id). Expanding, the collapse flag, the wait
// cursor and moving Article to a clicked article stay with the window.
class BrowseTreeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum Role {
        KindRole = Qt::UserRole + 1, // QString: DataTree kind
        KeyRole,                     // qint64: DataTree key
        ImageIndexRole,              // int: fixed picture index, -1 for tree nodes
        NodePathRole,                // QString: path of a category or location node
    };

    explicit BrowseTreeModel(AppContext &context, QObject *parent = nullptr);
    ~BrowseTreeModel() override;

    // The window's 13 fixed pictures; DecorationRole then returns them (as
    // QImage) for groups, records and articles. Location nodes show their own
    // picture, category nodes none; both keep the picture's room (a blank
    // picture) so that what is listed under them stays indented.
    void setFixedImages(const QList<QImage> &images);

    // Empties the tree and builds the groups with their records and the two
    // trees, for the open dossier. Throws DbError.
    void BuildBrowseTree();
    // Empties the tree (closing the dossier).
    void clear();

    DataTree dataTree(const QModelIndex &index) const;
    QString text(const QModelIndex &index) const;
    // Titles from the first node under the group down to the node, joined by
    // "/"; empty for a top-level node.
    QString nodePath(const QModelIndex &index) const;
    QModelIndex groupIndex(QLatin1StringView groupKind) const;
    // The first node, in display order, of that kind and key.
    QModelIndex findNode(QLatin1StringView kind, qint64 key) const;
    // Every node standing for that article.
    QModelIndexList articleNodes(qint64 articleKey) const;

    // The statement that lists a node's articles, with the node's key or path
    // as a value to bind in values; empty for the nodes that list nothing
    // (groups other than "all", articles).
    QString articleListStatement(const QModelIndex &index, QVariantList *values = nullptr) const;
    struct ListResult
    {
        int rows = 0;  // rows the query gave: when any, the window expands the node
        int added = 0; // article nodes added (those not listed yet)
    };
    // Tree_GlobalClick: lists the open dossier's articles of the node under
    // it, once each. Throws DbError.
    ListResult ListArticles(const QModelIndex &index);

    // After a reference list window closes (group kind "magazines", "authors",
    // "publishers", "categories" or "locations"): nodes of that group's records
    // take their record's current name; nodes whose record is gone are deleted
    // with their articles. New records appear only after a rebuild.
    void RefreshTreeGroup(const QString &groupKind);
    // After an article was saved: its nodes show the caption; a node listed
    // under a category (or location) that is no longer the article's is removed.
    void RenameArticleNodes(const QString &caption, qint64 articleKey);
    // Removes the article's nodes, only those under a parent of that text when
    // the text is not empty (an article about to be deleted: empty text).
    void RemoveArticleNodes(const QString &parentText, qint64 articleKey);

    // --- QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    struct Node;
    Node *node(const QModelIndex &index) const;
    QModelIndex indexOf(const Node *node) const;
    Node *group(const Node *node) const;
    QString pathOf(const Node *node) const;
    Node *addChild(Node &parent, const QString &text, QLatin1StringView kind, qint64 key, int image);
    void addRecords(Node &group, const QString &statement, QLatin1StringView kind, int image);
    void addTreeNodes(Node &group, int treeKind, QLatin1StringView kind);
    void removeChild(Node &parent, int row);
    void forgetArticles(const Node &subtree);
    template <typename F> void walk(const Node &from, F &&visit) const;

    AppContext &m_context;
    std::unique_ptr<Node> m_root;
    QMultiHash<qint64, Node *> m_articleNodes;
    QList<QImage> m_fixedImages;
};
