/*
 * Builds the SQL text, column captions and ORDER BY and WHERE lines of the browsing lists, and
 * drives them through two datasets: an upper one listing magazines, publishers or authors, and a
 * lower ArticleList restricted to the open dossier and the upper one's current key.
 * BrowseListQueries owns the four datasets and gives ArticleList a first-keys reader,
 * ReadArticleKeysByMagazineOrPublisher, for the two orders by a joined title. BrowseList borrows
 * the datasets, so BrowseListQueries must outlive it. It always reopens the upper dataset before
 * the lower one, because the lower WHERE line is built from the upper current key.
 */
#include "reference/BrowseLists.h"

#include "storage/Database.h"
#include "storage/Dataset.h"
#include "storage/FrenchCollation.h"

#include <QHash>
#include <QRegularExpression>
#include <QSqlQuery>

#include <algorithm>

namespace {

// Keeps the pairs in the given order, which is the grid's column order, and reads the literals as
// UTF-8 so that accented captions such as "Catégorie" come through intact.
QVector<BrowseColumn> columns(std::initializer_list<std::pair<const char *, const char *>> list)
{
    QVector<BrowseColumn> out;
    for (const auto &[field, caption] : list)
        out.append({QString::fromUtf8(field), QString::fromUtf8(caption)});
    return out;
}

// Closes a dataset with its controls detached and reopens it whatever happens
// in between, so that grids see one reset.
class DetachedControls
{
public:
    // Only brackets the work: the caller closes and reopens the dataset inside the scope, and the
    // destructor turns controls back on even when that work leaves early.
    explicit DetachedControls(Dataset &dataset)
        : m_dataset(dataset)
    {
        m_dataset.disableControls();
    }
    ~DetachedControls() { m_dataset.enableControls(); }
    DetachedControls(const DetachedControls &) = delete;
    DetachedControls &operator=(const DetachedControls &) = delete;

private:
    Dataset &m_dataset;
};

} // namespace

// Returns false before touching keys on every refusal, so the caller keeps the engine's own
// ordering. On true, keys holds at most limit article ids: articles without a titled magazine
// first, then one title group after another.
bool ReadArticleKeysByMagazineOrPublisher(Database &db, const QString &where, const QString &orderBy,
                                          int limit, QVector<qint64> &keys)
{
    // Only the SQLite engine is handled, and a limit of zero or less leaves nothing to read.
    if (db.engine() != Database::Engine::SQLite || limit <= 0)
        return false;
    // Each magazine with the title that orders its articles.
    QString titles;
    const QString order = orderBy.simplified();
    // Only the exact line matches, ignoring case and runs of spaces after simplified(): "order by
    // magazine.title" is accepted, while "ORDER BY MAGAZINE.Title DESC" or a second sort key
    // returns false.
    if (order.compare(QLatin1String("ORDER BY MAGAZINE.Title"), Qt::CaseInsensitive) == 0)
        titles = QStringLiteral(
            "SELECT MAGAZINE.Id, MAGAZINE.Title FROM MAGAZINE WHERE MAGAZINE.Title IS NOT NULL "
            "ORDER BY MAGAZINE.Title");
    else if (order.compare(QLatin1String("ORDER BY PUBLISHER.Title"), Qt::CaseInsensitive) == 0)
        titles = QStringLiteral("SELECT MAGAZINE.Id, PUBLISHER.Title FROM MAGAZINE JOIN PUBLISHER ON "
                                "MAGAZINE.Id_Publisher = PUBLISHER.Id WHERE PUBLISHER.Title IS NOT NULL "
                                "ORDER BY PUBLISHER.Title");
    else
        return false;
    // A non-empty WHERE line must start with the keyword, which is stripped. For example, "WHERE
    // Article.Id_File=3" leaves "Article.Id_File=3"; any other text returns false.
    static const QRegularExpression whereRe(QStringLiteral(R"(^\s*WHERE\b)"),
                                            QRegularExpression::CaseInsensitiveOption);
    QString condition = where;
    if (!condition.trimmed().isEmpty()) {
        const auto m = whereRe.match(condition);
        if (!m.hasMatch())
            return false;
        condition = condition.mid(m.capturedEnd()).trimmed();
    }
    // The filter always ends ready for one more condition, e.g. " WHERE (Article.Id_File=3) AND ",
    // to which readGroup appends "ARTICLE.Id_Magazine=7".
    const QString filter = condition.isEmpty()
                               ? QStringLiteral(" WHERE ")
                               : QStringLiteral(" WHERE (") + condition + QStringLiteral(") AND ");

    // The magazine keys the articles hold, from the dossier's magazine index.
    QHash<qint64, qint64> counts;
    qint64 withoutKey = 0;
    {
        // Counts the filtered articles per stored magazine key, in one pass over the same
        // condition the page uses.
        QSqlQuery q = db.select(QStringLiteral("SELECT ARTICLE.Id_Magazine, COUNT(*) FROM ARTICLE") +
                                (condition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condition) +
                                QStringLiteral(" GROUP BY ARTICLE.Id_Magazine COLLATE BINARY"));
        while (q.next()) {
            const QVariant value = q.value(0);
            // A NULL key is the group of articles without a magazine. Integer keys are counted.
            // Any other stored type returns false while keys is still untouched.
            if (value.isNull())
                withoutKey = q.value(1).toLongLong();
            else if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int)
                counts.insert(value.toLongLong(), q.value(1).toLongLong());
            else
                return false; // a stored value that is no key: left to the engine
        }
    }
    // A dossier holding fewer articles than there are magazines is ordered
    // faster by the engine than by reading every magazine.
    qint64 total = withoutKey;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        total += it.value();
    // Example: 50 matching articles against 200 magazines returns false, because reading every
    // title would cost more than letting the engine sort 50 rows.
    if (total <= db.scalar(QStringLiteral("SELECT COUNT(*) FROM MAGAZINE")).toLongLong())
        return false;
    // The magazines in the French order of the titles that order them (their
    // own or their publisher's); equal titles make one group, whose articles
    // come in key order.
    QVector<QVector<qint64>> groups;
    QVector<qint64> untitled; // articles whose magazine is missing or has no title: first
    {
        // The engine returns the titles in its own ORDER BY. Consecutive rows whose titles
        // CompareFrench finds equal share one group, so in publisher order all magazines of one
        // publisher usually end up together.
        QSqlQuery q = db.select(titles);
        QByteArray previous;
        bool first = true;
        while (q.next()) {
            const qint64 id = q.value(0).toLongLong();
            const QByteArray title = q.value(1).toString().toUtf8();
            const auto it = counts.find(id);
            // Magazines with no matching article are skipped. Erasing the found ones leaves in
            // counts only the keys with no titled row.
            if (it == counts.end()) {
                continue;
            }
            counts.erase(it);
            // A new group starts on the first row or whenever the title differs from the previous
            // row's title, e.g. "Le Point", "Le Point", "Lire" gives two groups.
            if (first || CompareFrench(previous.constData(), int(previous.size()), title.constData(),
                                       int(title.size())) != 0)
                groups.append(QVector<qint64>());
            groups.last().append(id);
            previous = title;
            first = false;
        }
    }
    // The leftover keys belong to magazines missing from MAGAZINE, without a title, or, in
    // publisher order, without a titled publisher. Their articles come before every titled group.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        untitled.append(it.key());
    std::sort(untitled.begin(), untitled.end());

    // keys is cleared only here, once the fast route is certain to return true.
    keys.clear();
    // Each magazine key's first articles in key order come from the index
    // alone; a group of several keys merges them.
    auto readGroup = [&](const QVector<qint64> &ids, bool withNull) {
        // Room left on the page: with a limit of 100 and 70 keys already read, only 30 are asked
        // for, and a full page skips every later group.
        const qsizetype wanted = limit - keys.size();
        if (wanted <= 0)
            return;
        // One query per magazine key, each ordered by article id and capped at wanted. Merging and
        // sorting them gives the group's first ids. Example: keys {3,5}, wanted 2, magazine 3
        // yields 10,40 and magazine 5 yields 20,30; sorted that is 10,20,30,40, and 10,20 are
        // kept.
        QStringList conditions;
        for (qint64 id : ids)
            conditions << QStringLiteral("ARTICLE.Id_Magazine=") + QString::number(id);
        if (withNull)
            conditions << QStringLiteral("ARTICLE.Id_Magazine IS NULL");
        // Many keys (a publisher's magazines): read at once from the index and sorted.
        if (conditions.size() > 16) {
            QStringList list;
            for (qint64 id : ids)
                list << QString::number(id);
            conditions = QStringList{QStringLiteral("ARTICLE.Id_Magazine IN (") +
                                     list.join(QLatin1Char(',')) + QLatin1Char(')')};
            if (withNull)
                conditions << QStringLiteral("ARTICLE.Id_Magazine IS NULL");
        }
        QVector<qint64> found;
        for (const QString &member : std::as_const(conditions)) {
            QSqlQuery q =
                db.select(QStringLiteral("SELECT ARTICLE.Id FROM ARTICLE") + filter + member +
                          QStringLiteral(" ORDER BY ARTICLE.Id COLLATE BINARY LIMIT %1").arg(wanted));
            while (q.next())
                found.append(q.value(0).toLongLong());
        }
        // A single query is already in key order; several must be merged by sorting.
        if (conditions.size() > 1)
            std::sort(found.begin(), found.end());
        // Trims the merged ids back to the room left, since each query could bring up to wanted
        // ids.
        keys.append(found.mid(0, wanted));
    };
    // The untitled group reads NULL-key articles only when the count found some.
    readGroup(untitled, withoutKey > 0);
    for (const QVector<qint64> &group : std::as_const(groups))
        readGroup(group, false);
    return true;
}

// Each list holds the clauses in query order. Magazine keeps "FROM " apart from its join and
// carries a WHERE line; Publisher and Author have no WHERE. Article returns an empty list.
QStringList BrowseEntitySql(BrowseListKind kind)
{
    switch (kind) {
    case BrowseListKind::Magazine:
        return {QStringLiteral(
                    "SELECT MAGAZINE.Id, MAGAZINE.Title, MAGAZINE.MagType, MAGAZINE.Category, "
                    "MAGAZINE.Format, MAGAZINE.PressNumber, MAGAZINE.SubscriptionRef, "
                    "MAGAZINE.SubscriptionBegin, MAGAZINE.SubscriptionEnd, MAGAZINE.SubscriptionPrice, "
                    "PUBLISHER.Title as [Publisher]"),
                QStringLiteral("FROM "),
                QStringLiteral("MAGAZINE LEFT JOIN PUBLISHER ON MAGAZINE.Id_Publisher = PUBLISHER.Id"),
                QStringLiteral("WHERE MAGAZINE.ID_File=-1"), QStringLiteral("ORDER BY MAGAZINE.Title")};
    case BrowseListKind::Publisher:
        return {QStringLiteral("SELECT PUBLISHER.Id, PUBLISHER.Title, PUBLISHER.Name, PUBLISHER.City, "
                               "PUBLISHER.Country, PUBLISHER.Phone, PUBLISHER.Fax, PUBLISHER.Email, "
                               "PUBLISHER.WebSite"),
                QStringLiteral("FROM PUBLISHER"), QStringLiteral("ORDER BY PUBLISHER.Title")};
    case BrowseListKind::Author:
        return {QStringLiteral(
                    "SELECT AUTHOR.Id, AUTHOR.Name, AUTHOR.RealName, AUTHOR.Nationality, "
                    "AUTHOR.[Language], AUTHOR.BirthDay, AUTHOR.BirthCity, AUTHOR.Email, AUTHOR.WebSite"),
                QStringLiteral("FROM AUTHOR"), QStringLiteral("ORDER BY AUTHOR.Name")};
    case BrowseListKind::Article:
        break;
    }
    return {};
}

// DISTINCT is needed because the L_AUTHOR join gives one row per author link of an article. The
// WHERE line is a placeholder that refreshLower replaces through setWhere before each open.
QStringList ArticleListSql()
{
    return {
        QStringLiteral(
            "SELECT Distinct ARTICLE.Id, ARTICLE.Title, ARTICLE.Code, ARTICLE.Subject, ARTICLE.Reference, "
            "ARTICLE.PressNumber, ARTICLE.Number, ARTICLE.PressDate, ARTICLE.PressWeek, ARTICLE.PressMonth, "
            "ARTICLE.PressYear, ARTICLE.Page, ARTICLE.Paragraph, ARTICLE.Line, ARTICLE.Mark, "
            "ARTICLE.Category, ARTICLE.Location, ARTICLE.[Language], ARTICLE.Country, ARTICLE.Appreciation, "
            "ARTICLE.Public, ARTICLE.Format, ARTICLE.Quality, PUBLISHER.Title as [Publisher], "
            "MAGAZINE.Title as [Magazine]"),
        QStringLiteral("FROM "),
        QStringLiteral("(((ARTICLE LEFT JOIN MAGAZINE ON ARTICLE.Id_Magazine = MAGAZINE.Id) LEFT JOIN "
                       "PUBLISHER ON MAGAZINE.Id_Publisher = PUBLISHER.Id) LEFT JOIN L_AUTHOR ON ARTICLE.Id "
                       "= L_AUTHOR.Id_Ref) LEFT JOIN AUTHOR ON L_AUTHOR.Id_Author = AUTHOR.Id"),
        QStringLiteral("WHERE ARTICLE.ID_File=-1"), QStringLiteral("ORDER BY ARTICLE.Title")};
}

// Field names match the SELECT of BrowseEntitySql for the same kind, since they also serve as sort
// columns. Article gives an empty list.
QVector<BrowseColumn> BrowseEntityColumns(BrowseListKind kind)
{
    switch (kind) {
    case BrowseListKind::Magazine:
        return columns({{"Title", "Magazine"},
                        {"MagType", "Type"},
                        {"Category", "Catégorie"},
                        {"Format", "Format"},
                        {"PressNumber", "Tirage (Ex)"},
                        {"SubscriptionRef", "Référence de l'abonnement"},
                        {"SubscriptionBegin", "Début de l'abonnement"},
                        {"SubscriptionEnd", "Fin de l'abonnement"},
                        {"SubscriptionPrice", "Coût annuel"}});
    case BrowseListKind::Publisher:
        return columns({{"Title", "Editeur"},
                        {"Name", "Contact"},
                        {"City", "Ville"},
                        {"Country", "Pays"},
                        {"Phone", "Téléphone"},
                        {"Fax", "Fax"},
                        {"Email", "Email"},
                        {"WebSite", "Site web"}});
    case BrowseListKind::Author:
        return columns({{"Name", "Nom d'auteur"},
                        {"RealName", "Nom civil"},
                        {"Nationality", "Nationalité"},
                        {"Language", "Langue"},
                        {"BirthDay", "Date de naissance"},
                        {"BirthCity", "Ville de naissance"},
                        {"Email", "Email"},
                        {"WebSite", "Site web"}});
    case BrowseListKind::Article:
        break;
    }
    return {};
}

// Magazine and Publisher are the aliases given in ArticleListSql, not ARTICLE columns.
// ArticleListOrderBy maps them to the joined titles.
QVector<BrowseColumn> ArticleListColumns()
{
    return columns({{"Title", "Titre"},
                    {"Code", "Code"},
                    {"Subject", "Sujet"},
                    {"Magazine", "Magazine"},
                    {"Publisher", "Editeur"},
                    {"Reference", "Référence"},
                    {"PressNumber", "Tirage (Ex)"},
                    {"Number", "Numéro"},
                    {"PressDate", "Date"},
                    {"PressWeek", "Semaine"},
                    {"PressMonth", "Mois"},
                    {"PressYear", "Année"},
                    {"Page", "Page"},
                    {"Paragraph", "Paragraphe"},
                    {"Line", "Ligne"},
                    {"Mark", "Marque"},
                    {"Category", "Catégorie"},
                    {"Location", "Localisation"},
                    {"Language", "Language"},
                    {"Country", "Pays"},
                    {"Appreciation", "Appréciation"},
                    {"Public", "Public"},
                    {"Format", "Format"},
                    {"Quality", "Etat"}});
}

QString BrowseInitialSortColumn(BrowseListKind kind)
{
    return kind == BrowseListKind::Author ? QStringLiteral("Name") : QStringLiteral("Title");
}

// The column is appended to the table prefix as given, e.g. Magazine with "Format" gives "ORDER BY
// MAGAZINE.Format". Only the magazine grid's Publisher column goes to the joined table. Article
// falls through to the article order.
QString BrowseEntityOrderBy(BrowseListKind kind, const QString &column)
{
    switch (kind) {
    case BrowseListKind::Magazine:
        if (column.compare(QLatin1String("Publisher"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("ORDER BY PUBLISHER.Title");
        return QStringLiteral("ORDER BY MAGAZINE.") + column;
    case BrowseListKind::Publisher:
        return QStringLiteral("ORDER BY PUBLISHER.") + column;
    case BrowseListKind::Author:
        return QStringLiteral("ORDER BY AUTHOR.") + column;
    case BrowseListKind::Article:
        break;
    }
    return ArticleListOrderBy(column);
}

// The two joined orders produced here are exactly the lines ReadArticleKeysByMagazineOrPublisher
// accepts, so sorting the article grid by Magazine or Publisher can use that reader.
QString ArticleListOrderBy(const QString &column)
{
    if (column.compare(QLatin1String("Publisher"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("ORDER BY PUBLISHER.Title");
    if (column.compare(QLatin1String("Magazine"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("ORDER BY MAGAZINE.Title");
    return QStringLiteral("ORDER BY ARTICLE.") + column;
}

// Example: Magazine, dossier 3, entity 7 gives "WHERE Article.Id_File=3 AND
// Article.Id_Magazine=7". The author case filters on the L_AUTHOR join of ArticleListSql.
QString ArticleListWhere(BrowseListKind kind, int dossierId, qint64 entityId)
{
    const QString dossier = QStringLiteral("WHERE Article.Id_File=") + QString::number(dossierId);
    if (kind == BrowseListKind::Article)
        return dossier;
    if (entityId < 0)
        return QStringLiteral("WHERE Article.Id_File=-1");
    const QString id = QString::number(entityId);
    switch (kind) {
    case BrowseListKind::Magazine:
        return dossier + QStringLiteral(" AND Article.Id_Magazine=") + id;
    case BrowseListKind::Publisher:
        return dossier + QStringLiteral(" AND Publisher.Id=") + id;
    case BrowseListKind::Author:
        return dossier + QStringLiteral(" AND L_AUTHOR.Id_Author=") + id;
    case BrowseListKind::Article:
        break;
    }
    return dossier;
}

// --- BrowseListQueries

BrowseListQueries::BrowseListQueries(Database &db, QObject *parent)
    : QObject(parent)
    , m_magazine(std::make_unique<Dataset>(db, QStringLiteral("MagazineQuery")))
    , m_publisher(std::make_unique<Dataset>(db, QStringLiteral("PublisherQuery")))
    , m_author(std::make_unique<Dataset>(db, QStringLiteral("AuthorQuery")))
    , m_articleList(std::make_unique<Dataset>(db, QStringLiteral("ArticleList")))
{
    m_magazine->setSql(BrowseEntitySql(BrowseListKind::Magazine));
    m_publisher->setSql(BrowseEntitySql(BrowseListKind::Publisher));
    m_author->setSql(BrowseEntitySql(BrowseListKind::Author));
    m_articleList->setSql(ArticleListSql());
    // The reader keeps a reference to db, so the Database must outlive these queries.
    m_articleList->setFirstKeysReader(
        [&db](const QString &where, const QString &orderBy, int limit, QVector<qint64> &keys) {
            return ReadArticleKeysByMagazineOrPublisher(db, where, orderBy, limit, keys);
        });
}

BrowseListQueries::~BrowseListQueries() = default;

// BrowseList treats the null result for Article as having no upper grid.
Dataset *BrowseListQueries::entityQuery(BrowseListKind kind)
{
    switch (kind) {
    case BrowseListKind::Magazine:
        return m_magazine.get();
    case BrowseListKind::Publisher:
        return m_publisher.get();
    case BrowseListKind::Author:
        return m_author.get();
    case BrowseListKind::Article:
        break;
    }
    return nullptr;
}

// --- BrowseList

BrowseList::BrowseList(BrowseListQueries &queries, BrowseListKind kind, int dossierId)
    : m_kind(kind)
    , m_dossierId(dossierId)
    , m_upper(queries.entityQuery(kind))
    , m_lower(&queries.ArticleList())
{}

// The datasets stay owned by BrowseListQueries; closing them here only ends this window's use of
// them.
BrowseList::~BrowseList()
{
    if (m_upper)
        m_upper->close();
    m_lower->close();
}

// The lower sort is reset to Title every time. With an upper grid, sortUpper opens it and then
// refreshes the lower grid; otherwise the lower grid is read directly.
void BrowseList::open()
{
    m_lowerSort = QStringLiteral("Title");
    if (m_upper) {
        sortUpper(BrowseInitialSortColumn(m_kind));
    } else {
        refreshLower();
    }
}

void BrowseList::sortUpper(const QString &column)
{
    // With no upper grid, a sort request is applied to the article grid instead.
    if (!m_upper) {
        sortLower(column);
        return;
    }
    m_upperSort = column;
    {
        // The scope ends before refreshLower, so the upper grid's controls come back on with its
        // new order before the lower one reads its current key.
        DetachedControls detached(*m_upper);
        m_upper->close();
        m_upper->setOrderBy(BrowseEntityOrderBy(m_kind, column));
        m_upper->open();
    }
    refreshLower();
}

void BrowseList::sortLower(const QString &column)
{
    m_lowerSort = column;
    refreshLower();
}

void BrowseList::refreshLower()
{
    if (m_lowerSort.isEmpty())
        m_lowerSort = QStringLiteral("Title");
    qint64 entity = -1;
    // A closed or empty upper grid leaves entity at -1. For Article, ArticleListWhere ignores the
    // entity.
    if (m_upper && m_upper->isOpen() && !m_upper->isEmpty())
        entity = m_upper->currentKey();
    DetachedControls detached(*m_lower);
    m_lower->close();
    m_lower->setWhere(ArticleListWhere(m_kind, m_dossierId, entity));
    m_lower->setOrderBy(ArticleListOrderBy(m_lowerSort));
    m_lower->open();
}

bool BrowseList::canChoose() const
{
    return m_lower->isOpen() && !m_lower->isEmpty();
}

// Returns -1 whenever canChoose is false, so callers need not test for an empty grid first.
qint64 BrowseList::chosenArticleId() const
{
    return canChoose() ? m_lower->currentKey() : -1;
}
