#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

class Database;
class Dataset;

// The browsing lists: the records of one kind above, the articles of the open
// dossier that belong to the selected record below; or the dossier's articles
// alone (Article).
enum class BrowseListKind { Magazine, Publisher, Author, Article };

struct BrowseColumn
{
    QString field;   // field name in the dataset, also the sort column
    QString caption; // header shown
};

// SQL text of the upper query of a kind (empty for Article), one clause per line.
QStringList BrowseEntitySql(BrowseListKind kind);
// SQL text of ArticleList: every article column of the grid with its magazine
// and publisher, joined with the authors so that the author restriction applies.
QStringList ArticleListSql();
QVector<BrowseColumn> BrowseEntityColumns(BrowseListKind kind);
QVector<BrowseColumn> ArticleListColumns();
// "Title", or "Name" for authors.
QString BrowseInitialSortColumn(BrowseListKind kind);
// ORDER BY line of the upper query for a column of its grid.
QString BrowseEntityOrderBy(BrowseListKind kind, const QString &column);
// ORDER BY line of ArticleList for a column of the article grid.
QString ArticleListOrderBy(const QString &column);
// WHERE line of ArticleList: the dossier's articles of the record entityId;
// entityId < 0 when the upper query is empty (no article at all). For Article
// the dossier's articles.
QString ArticleListWhere(BrowseListKind kind, int dossierId, qint64 entityId);

// The first `limit` keys of ArticleList in magazine or publisher order
// (ORDER BY MAGAZINE.Title or PUBLISHER.Title: articles without such a title
// first, then the titles in the French order, the article key settling ties)
// under its WHERE line, on the embedded engine: the magazines are few and
// sorted apart, then their articles are read from the dossier's magazine
// index, title after title, until the page is full; the engine would read
// every article of the dossier to order them by a joined column. False for
// another order or engine, or magazine links that are no keys.
bool ReadArticleKeysByMagazineOrPublisher(Database &db, const QString &where, const QString &orderBy,
                                          int limit, QVector<qint64> &keys);

// The datasets of the browsing lists, on the connection.
class BrowseListQueries : public QObject
{
    Q_OBJECT
public:
    explicit BrowseListQueries(Database &db, QObject *parent = nullptr);
    ~BrowseListQueries() override;

    Dataset &MagazineQuery() { return *m_magazine; }
    Dataset &PublisherQuery() { return *m_publisher; }
    Dataset &AuthorQuery() { return *m_author; }
    Dataset &ArticleList() { return *m_articleList; }
    // The upper query of a kind; nullptr for Article.
    Dataset *entityQuery(BrowseListKind kind);

private:
    std::unique_ptr<Dataset> m_magazine;
    std::unique_ptr<Dataset> m_publisher;
    std::unique_ptr<Dataset> m_author;
    std::unique_ptr<Dataset> m_articleList;
};

// What one browsing window does with its queries: sorting either grid, the
// lower grid following the upper one's current row, and the article chosen.
class BrowseList
{
public:
    BrowseList(BrowseListQueries &queries, BrowseListKind kind, int dossierId);
    ~BrowseList(); // closes both queries

    BrowseListKind kind() const { return m_kind; }
    Dataset *upper() const { return m_upper; }
    Dataset &lower() const { return *m_lower; }

    // Sorts the upper grid by its initial column and the lower grid by Title.
    void open();
    // Re-sorts the upper grid, then refreshes the lower grid with its own order.
    void sortUpper(const QString &column);
    void sortLower(const QString &column);
    // Reads the articles of the upper query's current record.
    void refreshLower();
    QString upperSortColumn() const { return m_upperSort; }
    QString lowerSortColumn() const { return m_lowerSort; }
    // "Ok" is possible only with an article to choose.
    bool canChoose() const;
    // Id of the lower grid's current article, -1 when none.
    qint64 chosenArticleId() const;

private:
    BrowseListKind m_kind;
    int m_dossierId;
    Dataset *m_upper;
    Dataset *m_lower;
    QString m_upperSort;
    QString m_lowerSort;
};
