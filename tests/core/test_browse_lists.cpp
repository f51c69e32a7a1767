#include "TestSupport.h"

#include "reference/BrowseLists.h"
#include "storage/Dataset.h"

#include <QSqlQuery>

#include <sqlite3.h>

// Two publishers (the second without magazines), three magazines, articles
// in two dossiers; "Gamma" has two authors.
class BrowseListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        scratch.open(db);
        const char *const statements[] = {
            "INSERT INTO PUBLISHER (Id, Id_File, Title) VALUES (1, -1, 'Editions A'), (2, -1, 'Editions B')",
            "INSERT INTO MAGAZINE (Id, Id_File, Id_Publisher, Title, MagType) VALUES "
            "(1, -1, 1, 'Zoom', 'Annuel'), (2, -1, 1, 'Atlas', 'Mensuel'), (3, -1, 1, 'Marine', 'Hebdo')",
            "INSERT INTO AUTHOR (Id, Id_File, Name) VALUES (1, -1, 'Durand'), (2, -1, 'Aubert')",
            "INSERT INTO ARTICLE (Id, Id_File, Id_Magazine, Title, Code) VALUES "
            "(10, 1, 1, 'Gamma', 'K1'), (11, 1, 2, 'Alpha', 'K3'), (12, 1, 1, 'Beta', 'K2'), "
            "(13, 2, 1, 'Delta', 'K0')",
            "INSERT INTO L_AUTHOR (Id_File, Id_Author, Id_Ref) VALUES (1, 1, 10), (1, 2, 10), (1, 1, 11), "
            "(2, 1, 13)",
        };
        for (const char *sql : statements)
            db.exec(QString::fromUtf8(sql));
    }
    static QStringList column(Dataset &d, const QString &field)
    {
        QStringList out;
        const int at = d.fieldIndex(field);
        for (int i = 0; i < d.recordCount(); ++i)
            out << d.valueAt(i, at).toString();
        return out;
    }

    ScratchDatabase scratch;
    Database db;
};

TEST_F(BrowseListTest, UpperSortKeepsTheLowerOrderAndTheLowerFollowsTheUpperRow)
{
    BrowseListQueries queries(db);
    BrowseList list(queries, BrowseListKind::Magazine, 1);
    list.open();
    EXPECT_EQ(column(*list.upper(), QStringLiteral("Title")),
              (QStringList{QStringLiteral("Atlas"), QStringLiteral("Marine"), QStringLiteral("Zoom")}));
    EXPECT_EQ(column(list.lower(), QStringLiteral("Title")), QStringList{QStringLiteral("Alpha")});
    EXPECT_EQ(column(list.lower(), QStringLiteral("Magazine")), QStringList{QStringLiteral("Atlas")});

    list.upper()->moveTo(2); // Zoom: this dossier's two articles, by title
    list.refreshLower();
    EXPECT_EQ(column(list.lower(), QStringLiteral("Title")),
              (QStringList{QStringLiteral("Beta"), QStringLiteral("Gamma")}));
    list.sortLower(QStringLiteral("Code"));
    EXPECT_EQ(column(list.lower(), QStringLiteral("Title")),
              (QStringList{QStringLiteral("Gamma"), QStringLiteral("Beta")}));

    list.sortUpper(QStringLiteral("MagType"));
    EXPECT_EQ(list.upper()->sql().last(), QStringLiteral("ORDER BY MAGAZINE.MagType"));
    EXPECT_EQ(column(*list.upper(), QStringLiteral("Title")),
              (QStringList{QStringLiteral("Zoom"), QStringLiteral("Marine"), QStringLiteral("Atlas")}));
    EXPECT_EQ(list.lowerSortColumn(), QStringLiteral("Code"));
    EXPECT_EQ(column(list.lower(), QStringLiteral("Title")),
              (QStringList{QStringLiteral("Gamma"), QStringLiteral("Beta")}));
    EXPECT_TRUE(list.canChoose());
}

TEST_F(BrowseListTest, APublisherWithoutMagazinesHasNothingToChoose)
{
    BrowseListQueries queries(db);
    {
        BrowseList list(queries, BrowseListKind::Publisher, 1);
        list.open();
        EXPECT_EQ(column(list.lower(), QStringLiteral("Title")),
                  (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")}));
        list.upper()->moveTo(1);
        list.refreshLower();
        EXPECT_TRUE(list.lower().isEmpty());
        EXPECT_FALSE(list.canChoose());
        EXPECT_EQ(list.chosenArticleId(), -1);
    }
    // The list closes its queries with it.
    EXPECT_FALSE(queries.PublisherQuery().isOpen());
    EXPECT_FALSE(queries.ArticleList().isOpen());

    // No publisher at all: no article either.
    db.exec(QStringLiteral("DELETE FROM PUBLISHER"));
    BrowseList list(queries, BrowseListKind::Publisher, 1);
    list.open();
    EXPECT_TRUE(list.lower().isEmpty());
}

TEST_F(BrowseListTest, AnArticleWithTwoAuthorsIsListedOnce)
{
    BrowseListQueries queries(db);
    {
        BrowseList list(queries, BrowseListKind::Author, 1);
        list.open(); // Aubert first
        EXPECT_EQ(column(list.lower(), QStringLiteral("Title")), QStringList{QStringLiteral("Gamma")});
        list.upper()->moveTo(1); // Durand: the dossier's two articles, not the other dossier's
        list.refreshLower();
        EXPECT_EQ(column(list.lower(), QStringLiteral("Title")),
                  (QStringList{QStringLiteral("Alpha"), QStringLiteral("Gamma")}));
    }
    BrowseList list(queries, BrowseListKind::Article, 1);
    list.open();
    EXPECT_EQ(column(list.lower(), QStringLiteral("Title")),
              (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")}));
    list.sortLower(QStringLiteral("Publisher"));
    EXPECT_EQ(list.lower().recordCount(), 3);
    ASSERT_TRUE(list.lower().locate(QStringLiteral("Title"), QStringLiteral("Gamma")));
    EXPECT_EQ(list.chosenArticleId(), 10);
}

// A dossier of 3,000 articles, more than a list reads to show its first rows:
// whatever the order, the list gives every article once, in the order of the
// whole statement (the key settling ties), and counts them without reading
// them all: on the embedded engine, opening it and showing a screenful reads
// far fewer rows than the dossier holds, and in title, date, magazine or
// publisher order no statement on the articles sorts them (an index gives the
// first ones). Articles without a magazine, of a missing magazine or of one
// without a title come first in magazine order (the same for publishers);
// two magazines or publishers of the same title share their place.
TEST_F(BrowseListTest, ALargeListOpensOnItsFirstKeysAndGivesEveryArticleInOrder)
{
    const int articles = 3000;
    db.exec(QStringLiteral("INSERT INTO PUBLISHER (Id, Id_File, Title) VALUES (4, -1, NULL), "
                           "(5, -1, 'Editions A')"));
    db.exec(QStringLiteral("INSERT INTO MAGAZINE (Id, Id_File, Id_Publisher, Title) VALUES (4, -1, 5, NULL), "
                           "(5, -1, 4, 'Atlas'), (6, -1, 2, 'atlas'), (7, -1, 3, 'Éclair')"));
    db.exec(
        QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<%1) "
            "INSERT INTO ARTICLE (Id, Id_File, Id_Magazine, Title, Code, PressDate) "
            "SELECT 100 + i, 3, CASE WHEN i % 11 = 0 THEN NULL WHEN i % 9 = 0 THEN -1 WHEN i % 9 = 8 THEN 99 "
            "ELSE i % 9 END, 'Titre ' || ((i * 37) % 3001), "
            "'C' || (i % 7), CASE WHEN i % 5 = 0 THEN NULL ELSE '2024-01-' || (10 + i % 9) END "
            "FROM n")
            .arg(articles));
    // Two authors for some: the joined rows repeat them.
    db.exec(QStringLiteral("INSERT INTO L_AUTHOR (Id_File, Id_Author, Id_Ref) SELECT 3, 1, Id FROM ARTICLE "
                           "WHERE Id_File=3 AND Id % 3 = 0"));
    db.exec(QStringLiteral("INSERT INTO L_AUTHOR (Id_File, Id_Author, Id_Ref) SELECT 3, 2, Id FROM ARTICLE "
                           "WHERE Id_File=3 AND Id % 3 = 0"));
    sqlite3 *raw = db.rawSqlite();
    struct Reads
    {
        int rows = 0;
        QStringList sorted; // statements on the articles that sorted them
    } reads;
    const auto trace = [](unsigned type, void *context, void *p, void *) {
        auto *r = static_cast<Reads *>(context);
        if (type == SQLITE_TRACE_ROW) {
            ++r->rows;
        } else if (type == SQLITE_TRACE_PROFILE) {
            auto *stmt = static_cast<sqlite3_stmt *>(p);
            const QString sql = QString::fromUtf8(sqlite3_sql(stmt));
            if (sql.contains(QLatin1String("FROM ARTICLE"), Qt::CaseInsensitive) &&
                sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_SORT, 0) > 0)
                r->sorted << sql;
        }
        return 0;
    };
    for (const char *sortColumn : {"Title", "Code", "Magazine", "PressDate", "Publisher"}) {
        SCOPED_TRACE(sortColumn);
        // The order expected: the whole statement's, each article at its first place.
        const QString orderBy = ArticleListOrderBy(QLatin1String(sortColumn));
        QSqlQuery q =
            db.select(QStringLiteral("SELECT DISTINCT ARTICLE.Id, %1 FROM %2 WHERE ARTICLE.Id_File=3 %3, "
                                     "ARTICLE.Id")
                          .arg(orderBy.mid(9), ArticleListSql().at(2), orderBy));
        QStringList expected;
        while (q.next())
            if (!expected.contains(q.value(0).toString()))
                expected << q.value(0).toString();
        ASSERT_EQ(expected.size(), articles);

        BrowseListQueries queries(db);
        BrowseList list(queries, BrowseListKind::Article, 3);
        // Counted: opening (by title) or sorting by another column, then a screenful.
        const bool byTitle = QLatin1String(sortColumn) == QLatin1String("Title");
        if (!byTitle)
            list.open();
        reads = Reads();
        if (raw)
            sqlite3_trace_v2(raw, SQLITE_TRACE_ROW | SQLITE_TRACE_PROFILE, trace, &reads);
        if (byTitle)
            list.open();
        else
            list.sortLower(QLatin1String(sortColumn));
        EXPECT_EQ(list.lower().recordCount(), articles);
        for (int i = 0; i < 40; ++i)
            list.lower().valueAt(i, 0);
        if (raw) {
            sqlite3_trace_v2(raw, 0, nullptr, nullptr);
            EXPECT_LT(reads.rows, articles) << "rows read to show the first ones";
            if (QLatin1String(sortColumn) != QLatin1String("Code")) {
                EXPECT_EQ(reads.sorted, QStringList());
            }
        }
        EXPECT_EQ(column(list.lower(), QStringLiteral("Id")), expected);
        EXPECT_EQ(list.lower().recordCount(), articles);
        // Moving to the last article reaches it.
        list.lower().last();
        EXPECT_EQ(QString::number(list.lower().currentKey()), expected.last());
    }
}
