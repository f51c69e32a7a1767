#include "TestSupport.h"

#include "reference/BrowseLists.h"
#include "storage/Dataset.h"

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
