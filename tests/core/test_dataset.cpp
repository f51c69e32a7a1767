/*
 * Checks the Dataset cursor against a scratch database. The statements are held as a list of lines
 * and opened into rows, and navigation is checked with its bof and eof flags. Large and DISTINCT
 * statements are read in pages and checked against the engine's own result. Editing states and
 * their event hooks are covered, as are writes through aliases and through rows without a key, the
 * grid model while a row is being inserted, detached controls, RequeryKeepPosition and the
 * statement helpers. A parameterised fixture repeats the keyless-row and deleted-row cases over
 * the ODBC driver as well as the embedded engine.
 */
#include "TestSupport.h"

#include "app/Startup.h"
#include "storage/Dataset.h"

#include <QSet>
#include <QSignalSpy>
#include <QSqlQuery>

class DatasetTest : public ::testing::Test
{
protected:
    // Opens db on the scratch file before each test; every dataset here shares that one
    // connection.
    void SetUp() override { scratch.open(db); }

    // Inserts one article per title into the dossier in list order; keys come from the engine.
    void addArticles(int dossier, const QStringList &titles)
    {
        for (const QString &t : titles)
            db.exec(QStringLiteral("INSERT INTO ARTICLE (Id_File, Title) VALUES (?, ?)"), {dossier, t});
    }
    // Walks from the first row until eof. Since eof turns on when next() is called on the last
    // row, each row is read once, and an empty dataset, with eof already on, yields nothing.
    QStringList titles(Dataset &d)
    {
        QStringList out;
        for (d.first(); !d.eof(); d.next())
            out << d.asString(QStringLiteral("Title"));
        return out;
    }

    ScratchDatabase scratch;
    Database db;
};

TEST_F(DatasetTest, OpensOnItsWhereLineAndSortsWithoutRegardToCase)
{
    addArticles(1, {QStringLiteral("zèbre"), QStringLiteral("Alpha"), QStringLiteral("beta")});
    addArticles(2, {QStringLiteral("Autre dossier")});
    Dataset d(db, QStringLiteral("Article"));
    d.setSql(QStringList{QStringLiteral("SELECT * FROM ARTICLE"), QStringLiteral("WHERE ID_FILE=-1"),
                         QStringLiteral("ORDER BY TITLE")});
    d.open();
    // ID_FILE=-1 matches nothing, and an empty dataset has both bof and eof on.
    EXPECT_TRUE(d.isEmpty());
    EXPECT_TRUE(d.bof() && d.eof());
    d.setWhere(QStringLiteral("WHERE Id_File=1"));
    EXPECT_FALSE(d.isOpen()); // replacing a line closes the dataset
    d.open();
    EXPECT_EQ(d.recordCount(), 3);
    // Alpha, beta, zèbre: lower-case beta sorts after Alpha, so case is ignored.
    EXPECT_EQ(titles(d),
              (QStringList{QStringLiteral("Alpha"), QStringLiteral("beta"), QStringLiteral("zèbre")}));
    EXPECT_EQ(d.sql().at(1), QStringLiteral("WHERE Id_File=1"));
}

TEST_F(DatasetTest, NavigationFlagsFollowTheRows)
{
    addArticles(1, {QStringLiteral("A"), QStringLiteral("B")});
    Dataset d(db, QStringLiteral("Article"));
    d.setSql(QStringLiteral("SELECT * FROM ARTICLE\nWHERE Id_File=1\nORDER BY TITLE"));
    d.open();
    EXPECT_TRUE(d.bof());
    EXPECT_FALSE(d.eof());
    d.next();
    EXPECT_EQ(d.asString(QStringLiteral("title")), QStringLiteral("B"));
    d.next(); // past the end: stays on the last row
    EXPECT_TRUE(d.eof());
    // recNo is zero-based, so 1 is the second row.
    EXPECT_EQ(d.recNo(), 1);
    d.first();
    d.prior();
    EXPECT_TRUE(d.bof());
    EXPECT_EQ(d.recNo(), 0);
    // last() turns eof on at once while standing on B.
    d.last();
    EXPECT_TRUE(d.eof());
    EXPECT_EQ(d.asString(QStringLiteral("Title")), QStringLiteral("B"));
}

TEST_F(DatasetTest, LargeTableIsReadInPagesAndLocatesAnyRow)
{
    // Builds 500 titles T0001 to T0500: '000' || i is cut to its last four characters, so i=7
    // gives '0007', and i=123 gives '000123', cut to '0123'.
    db.exec(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<500) "
        "INSERT INTO ARTICLE (Id_File, Title) SELECT 1, 'T' || substr('000' || i, length('000' || i) - 3, 4) "
        "FROM n"));
    Dataset d(db, QStringLiteral("Article"));
    // Descending order puts T0500 at row 0, so row n holds T(500-n); for example, row 250 holds
    // T0250.
    d.setSql(QStringLiteral("SELECT * FROM ARTICLE\nWHERE Id_File=1\nORDER BY TITLE DESC"));
    d.open();
    ASSERT_EQ(d.recordCount(), 500);
    EXPECT_EQ(d.asString(QStringLiteral("Title")), QStringLiteral("T0500"));
    d.last();
    EXPECT_EQ(d.asString(QStringLiteral("Title")), QStringLiteral("T0001"));
    d.moveTo(250);
    EXPECT_EQ(d.asString(QStringLiteral("Title")), QStringLiteral("T0250"));
    // Every row read once, in order, across page boundaries.
    int seen = 0;
    for (d.first(); !d.eof(); d.next()) {
        EXPECT_EQ(d.asString(QStringLiteral("Title")),
                  QStringLiteral("T%1").arg(500 - seen, 4, 10, QLatin1Char('0')));
        ++seen;
    }
    EXPECT_EQ(seen, 500);
    // The lookup ignores case: t0123 finds T0123 at row 500-123=377.
    ASSERT_TRUE(d.locate(QStringLiteral("Title"), QStringLiteral("t0123")));
    EXPECT_EQ(d.recNo(), 500 - 123);
    // A key reached by value is then found again starting from the first row.
    const qint64 key = d.currentKey();
    d.first();
    ASSERT_TRUE(d.locateKey(key));
    EXPECT_EQ(d.asString(QStringLiteral("Title")), QStringLiteral("T0123"));
    EXPECT_FALSE(d.locate(QStringLiteral("Title"), QStringLiteral("absent")));
    EXPECT_EQ(d.asString(QStringLiteral("Title")), QStringLiteral("T0123")); // a failed locate does not move
}

TEST_F(DatasetTest, InsertPostEditCancelAndDeleteRunTheirEvents)
{
    Dataset d(db, QStringLiteral("Article"));
    d.setSql(QStringLiteral("SELECT * FROM ARTICLE\nWHERE Id_File=3\nORDER BY TITLE"));
    d.open();
    QStringList events;
    // onNewRecord fills Id_File so the new row matches the WHERE line.
    d.onNewRecord = [&](Dataset &ds) {
        events << QStringLiteral("new");
        ds.setValue(QStringLiteral("Id_File"), 3);
    };
    d.afterPost = [&](Dataset &) { events << QStringLiteral("afterPost"); };
    d.beforeDelete = [&](Dataset &ds) {
        events << QStringLiteral("delete %1").arg(ds.asString(QStringLiteral("Title")));
    };

    d.append();
    EXPECT_EQ(d.state(), Dataset::State::Insert);
    d.setValue(QStringLiteral("Title"), QStringLiteral("Premier"));
    d.setValue(QStringLiteral("PressDate"), QDate(2008, 3, 7));
    // Posting the insert gives the row its engine key and stores the date as the text 2008-03-07.
    d.post();
    EXPECT_EQ(d.state(), Dataset::State::Browse);
    const qint64 key = d.currentKey();
    EXPECT_GT(key, 0);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT PressDate FROM ARTICLE WHERE Id=%1").arg(key)).toString(),
              QStringLiteral("2008-03-07"));
    EXPECT_EQ(d.asDateTime(QStringLiteral("PressDate")).date(), QDate(2008, 3, 7));

    // Setting a field of a browsing row starts editing; cancel restores it.
    d.setValue(QStringLiteral("Title"), QStringLiteral("Changé"));
    EXPECT_EQ(d.state(), Dataset::State::Edit);
    d.cancel();
    EXPECT_EQ(d.asString(QStringLiteral("Title")), QStringLiteral("Premier"));

    d.edit();
    d.setValue(QStringLiteral("Title"), QStringLiteral("Modifié"));
    d.next(); // moving posts the pending edit
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT Title FROM ARTICLE WHERE Id=%1").arg(key)).toString(),
              QStringLiteral("Modifié"));

    // Removing the only row leaves an empty dataset; beforeDelete still saw the posted title.
    d.remove();
    EXPECT_TRUE(d.isEmpty());
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM ARTICLE")).toInt(), 0);
    // afterPost appears twice: once for the insert and once for the post that next() forced.
    EXPECT_EQ(events, (QStringList{QStringLiteral("new"), QStringLiteral("afterPost"),
                                   QStringLiteral("afterPost"), QStringLiteral("delete Modifié")}));
}

// A BEFORE UPDATE trigger refuses the change. post() throws and the row stays in Edit with the
// typed value, so it can be posted again or cancelled.
TEST_F(DatasetTest, EngineErrorOnPostKeepsTheRowInEditState)
{
    addArticles(1, {QStringLiteral("A")});
    Dataset d(db, QStringLiteral("Article"));
    d.setSql(QStringLiteral("SELECT * FROM ARTICLE\nWHERE Id_File=1"));
    d.open();
    d.setValue(QStringLiteral("Title"), QStringLiteral("B"));
    RefuseChanges(db, QStringLiteral("refuse"), QStringLiteral("BEFORE UPDATE ON ARTICLE"), QString(),
                  QStringLiteral("refusé"));
    EXPECT_THROW(d.post(), DbError);
    EXPECT_EQ(d.state(), Dataset::State::Edit);
    EXPECT_EQ(d.asString(QStringLiteral("Title")), QStringLiteral("B"));
}

TEST_F(DatasetTest, AliasedColumnsAreWrittenToTheirTableColumn)
{
    // The select list renames Comment to Color and Custom00144243 to Size, and the key field is
    // named explicitly.
    Dataset d(db, QStringLiteral("MainFile"));
    d.setSql(QStringLiteral("SELECT ID, FullName, LoginName, LoginPassword, Administrator, Image, Comment as "
                            "[Color], Custom00144243 as [Size] FROM PROFILES"));
    d.setKeyField(QStringLiteral("ID"));
    d.open();
    d.append();
    d.setValue(QStringLiteral("LoginName"), QStringLiteral("Revue de presse"));
    // Set under its alias, the value is written to PROFILES.Comment.
    d.setValue(QStringLiteral("Color"), QStringLiteral("observations"));
    d.post();
    EXPECT_EQ(d.asString(QStringLiteral("Color")), QStringLiteral("observations"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT Comment FROM PROFILES")).toString(),
              QStringLiteral("observations"));
    // The statement was one line; the appended WHERE line narrows the reopened dataset to the new
    // profile alone.
    d.appendSqlLine(QStringLiteral("WHERE Id=%1").arg(d.currentKey()));
    d.open();
    EXPECT_EQ(d.recordCount(), 1);
}

TEST_F(DatasetTest, RowsWithoutKeyAreFoundByTheirValues)
{
    // Two Id_Ref=7 rows and an Id_Ref=8 row with the same date and description as the second.
    // Editing that second row must leave the Id_Ref=8 row alone, and removing the first must leave
    // two rows with the cursor on the edited one.
    db.exec(QStringLiteral("INSERT INTO EVENT (Date_Event, Description, Id_Ref, Id_File) VALUES "
                           "('2008-01-02', 'Sortie', 7, 1), ('2008-05-06', 'Reprise', 7, 1), "
                           "('2008-05-06', 'Reprise', 8, 1)"));
    Dataset d(db, QStringLiteral("Event"));
    d.setSql(QStringLiteral("SELECT * FROM EVENT\nWHERE ID_REF=7\nORDER BY DATE_EVENT"));
    d.open();
    ASSERT_EQ(d.recordCount(), 2);
    d.last();
    d.setValue(QStringLiteral("Description"), QStringLiteral("Reprise en poche"));
    d.post();
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT Description FROM EVENT WHERE Id_Ref=8")).toString(),
              QStringLiteral("Reprise"));
    d.first();
    d.remove();
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM EVENT")).toInt(), 2);
    EXPECT_EQ(d.asString(QStringLiteral("Description")), QStringLiteral("Reprise en poche"));
}

// A grid keeps showing every stored row while a new one is typed: the new
// row is a row of its own where it will be inserted, not a mask over the
// current one.
TEST_F(DatasetTest, GridShowsTheRowBeingInsertedBesideTheStoredOnes)
{
    addArticles(1, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    Dataset d(db, QStringLiteral("Article"));
    d.setSql(QStringLiteral("SELECT * FROM ARTICLE\nWHERE Id_File=1\nORDER BY TITLE"));
    d.open();
    // The model shows only the Title column: one row per stored row, plus the row being typed.
    DatasetTableModel model(&d);
    model.setColumns({QStringLiteral("Title")});
    auto shown = [&] {
        QStringList out;
        for (int r = 0; r < model.rowCount(); ++r)
            out << model.data(model.index(r, 0)).toString();
        return out;
    };
    const struct
    {
        bool atEnd;
        QStringList expected;
        int row;
    } cases[] = {
        {false, {QStringLiteral("A"), QStringLiteral("new"), QStringLiteral("B"), QStringLiteral("C")}, 1},
        {true, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("new")}, 3}};
    // Each case starts from B at row 1. insert() puts the new row at display row 1, before B, and
    // append() puts it at row 3, after C. After cancel, the grid shows the three stored rows and
    // displayRow equals recNo again.
    for (const auto &c : cases) {
        d.moveTo(1);
        c.atEnd ? d.append() : d.insert();
        d.setValue(QStringLiteral("Title"), QStringLiteral("new"));
        EXPECT_EQ(shown(), c.expected);
        EXPECT_EQ(d.displayRow(), c.row);
        d.cancel();
        EXPECT_EQ(shown(), (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
        EXPECT_EQ(d.displayRow(), d.recNo());
    }
}

TEST_F(DatasetTest, ControlsDetachedSendNoChangeUntilReattached)
{
    addArticles(1, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    Dataset d(db, QStringLiteral("Article"));
    d.setSql(QStringLiteral("SELECT * FROM ARTICLE\nWHERE Id_File=1\nORDER BY TITLE"));
    d.open();
    // Two moves while detached emit no dataChanged; reattaching emits exactly one.
    QSignalSpy spy(&d, &Dataset::dataChanged);
    d.disableControls();
    d.next();
    d.next();
    EXPECT_EQ(spy.count(), 0);
    d.enableControls();
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(DatasetTest, RequeryKeepPositionReturnsToTheSameArticle)
{
    addArticles(1, {QStringLiteral("B"), QStringLiteral("C")});
    Dataset d(db, QStringLiteral("Article"));
    d.setSql(QStringLiteral("SELECT * FROM ARTICLE\nWHERE Id_File=1\nORDER BY TITLE"));
    d.open();
    // C is row 1; adding A before it moves C to row 2, so the requery must follow C's key rather
    // than its old index.
    d.last();
    const qint64 key = d.currentKey();
    addArticles(1, {QStringLiteral("A")}); // sorts before: the row's index changes
    RequeryKeepPosition(d);
    EXPECT_EQ(d.recordCount(), 3);
    EXPECT_EQ(d.currentKey(), key);
    EXPECT_EQ(d.recNo(), 2);
}

TEST_F(DatasetTest, StatementUtilities)
{
    addArticles(1, {QStringLiteral("A")});
    db.exec(QStringLiteral("UPDATE ARTICLE SET Country='France'"));
    addArticles(2, {QStringLiteral("B")});
    db.exec(QStringLiteral("UPDATE ARTICLE SET Country='Suisse' WHERE Id_File=2"));
    Dataset q(db, QStringLiteral("Query"));
    // QueryInteger gives the first column of the first row as an int, and -1 when there is no row,
    // as for title Z.
    EXPECT_EQ(QueryInteger(QStringLiteral("SELECT Id_File FROM ARTICLE WHERE Title='B'"), db), 2);
    EXPECT_EQ(QueryInteger(QStringLiteral("SELECT Id_File FROM ARTICLE WHERE Title='Z'"), db), -1);
    // DistinctValues takes the field, the table, a dossier and an extra condition; dossier 1 gives
    // France.
    EXPECT_EQ(DistinctValues(q, QStringLiteral("Country"), QStringLiteral("ARTICLE"), 1, QString()),
              QStringLiteral("France"));
    // Suisse, from dossier 2, is still found with -1 as the dossier.
    EXPECT_EQ(DistinctValues(q, QStringLiteral("Country"), QStringLiteral("ARTICLE"), -1,
                             QStringLiteral("Country LIKE 'S%'")),
              QStringLiteral("Suisse"));
    // Dossier 9 has no articles, so the result is an empty string.
    EXPECT_EQ(DistinctValues(q, QStringLiteral("Country"), QStringLiteral("ARTICLE"), 9, QString()),
              QString());
    // ExecStatement runs a non-select through the query dataset, leaving one article.
    ExecStatement(q, QStringLiteral("DELETE FROM ARTICLE WHERE Id_File=2"));
    EXPECT_EQ(QueryInteger(QStringLiteral("SELECT COUNT(*) FROM ARTICLE"), db), 1);
}

// Articles with two authors each and a magazine, over more rows than one page.
class DistinctDatasetTest : public DatasetTest
{
protected:
    void SetUp() override
    {
        DatasetTest::SetUp();
        // Magazines 1 to 3 are shared, with Id_File -1.
        db.exec(QStringLiteral("INSERT INTO MAGAZINE (Id, Id_File, Title) VALUES (1, -1, 'Zoom'), "
                               "(2, -1, 'Atlas'), (3, -1, 'Marine')"));
        // Articles 1 to 250 are in dossier 1 and 251 to 300 in dossier 2. Multiples of 7 have no
        // magazine (-1), the rest have magazine 1 + i % 3. Titles are T plus (i*37) % 1009 on four
        // digits: i=30 gives 1110 % 1009 = 101, so T0101. As 1009 is prime and i < 1009, no title
        // repeats.
        db.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<300) "
                               "INSERT INTO ARTICLE (Id, Id_File, Id_Magazine, Title) SELECT i, CASE WHEN i "
                               "> 250 THEN 2 ELSE 1 END, "
                               "CASE WHEN i % 7 = 0 THEN -1 ELSE 1 + (i % 3) END, 'T' || substr('000' || ((i "
                               "* 37) % 1009), length('000' || ((i * 37) % 1009)) - 3, 4) FROM n"));
        // Each article gets two links, 1 + Id % 5 as Auteur and 1 + (Id + 2) % 5 as Photographe,
        // which always name different authors. The L_AUTHOR join therefore doubles every article,
        // and only DISTINCT brings it back to one row.
        db.exec(QStringLiteral("INSERT INTO L_AUTHOR (Id_File, Id_Author, Id_Ref, Category) "
                               "SELECT Id_File, 1 + (Id % 5), Id, 'Auteur' FROM ARTICLE"));
        db.exec(QStringLiteral("INSERT INTO L_AUTHOR (Id_File, Id_Author, Id_Ref, Category) "
                               "SELECT Id_File, 1 + ((Id + 2) % 5), Id, 'Photographe' FROM ARTICLE"));
    }
    // Four lines: the DISTINCT select list, the FROM line (the two default LEFT JOINs unless from
    // is given), the WHERE line and the ORDER BY line.
    static QStringList statement(const QString &where, const QString &orderBy, const QString &from = {})
    {
        return {QStringLiteral("SELECT Distinct ARTICLE.Id, ARTICLE.Title, MAGAZINE.Title as [Magazine]"),
                QStringLiteral("FROM ") + (from.isEmpty()
                                               ? QStringLiteral("(ARTICLE LEFT JOIN MAGAZINE ON "
                                                                "ARTICLE.Id_Magazine = MAGAZINE.Id) "
                                                                "LEFT JOIN L_AUTHOR ON ARTICLE.Id = "
                                                                "L_AUTHOR.Id_Ref")
                                               : from),
                where, orderBy};
    }
    // Every row as "Id|Title|Magazine", through the dataset and straight from the engine.
    static QStringList rows(Dataset &d)
    {
        QStringList out;
        // Reads by row index and column position, in the dataset's order.
        for (int i = 0; i < d.recordCount(); ++i)
            out << QStringList{d.valueAt(i, 0).toString(), d.valueAt(i, 1).toString(),
                               d.valueAt(i, 2).toString()}
                       .join(QLatin1Char('|'));
        return out;
    }
    QStringList engineRows(const QStringList &sql)
    {
        // The same lines joined by newlines and run straight on the engine give the reference rows
        // and their order.
        QSqlQuery q = db.select(sql.join(QLatin1Char('\n')));
        QStringList out;
        while (q.next())
            out << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString()}.join(
                QLatin1Char('|'));
        return out;
    }
};

TEST_F(DistinctDatasetTest, PagesGiveTheSameRowsInTheSameOrderAsTheWholeStatement)
{
    // Authors 1 to 3 exist for the Name condition; links to authors 4 and 5 find no author row.
    db.exec(
        QStringLiteral("INSERT INTO AUTHOR (Id, Name) VALUES (1, 'Aubert'), (2, 'Durand'), (3, 'Martin')"));
    // The keys are read without the joins the WHERE and ORDER BY lines do not need.
    const QString chain =
        QStringLiteral("((ARTICLE LEFT JOIN MAGAZINE ON ARTICLE.Id_Magazine = MAGAZINE.Id) LEFT JOIN "
                       "L_AUTHOR ON ARTICLE.Id = "
                       "L_AUTHOR.Id_Ref) LEFT JOIN AUTHOR ON L_AUTHOR.Id_Author = AUTHOR.Id");
    const struct
    {
        const char *where;
        const char *orderBy;
        QString from;
    } cases[] = {
        {"WHERE ARTICLE.Id_File=1", "ORDER BY ARTICLE.Title", {}},
        {"WHERE ARTICLE.Id_File=1", "ORDER BY MAGAZINE.Title DESC, ARTICLE.Title", {}},
        // An alias of the select list, unknown to a statement on the keys alone.
        {"WHERE ARTICLE.Id_File=1", "ORDER BY [Magazine], ARTICLE.Title DESC", {}},
        {"WHERE ARTICLE.Id_File=1 AND L_AUTHOR.Id_Author=3", "ORDER BY ARTICLE.Title", {}},
        {"WHERE ARTICLE.Id_File=2", "ORDER BY ARTICLE.Id DESC", {}},
        // AUTHOR needs L_AUTHOR, which it joins through.
        {"WHERE ARTICLE.Id_File=1 AND AUTHOR.Name='Durand'", "ORDER BY ARTICLE.Title", chain},
        // An inner join drops the articles without a magazine: it stays.
        {"WHERE ARTICLE.Id_File=1", "ORDER BY ARTICLE.Title",
         QStringLiteral("ARTICLE INNER JOIN MAGAZINE ON ARTICLE.Id_Magazine = MAGAZINE.Id")},
        // A column without its table still finds it.
        {"WHERE ARTICLE.Id_File=1 AND Id_Author=2", "ORDER BY ARTICLE.Title", chain},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.where) + " " + c.orderBy);
        const QStringList sql = statement(QString::fromUtf8(c.where), QString::fromUtf8(c.orderBy), c.from);
        Dataset d(db, QStringLiteral("ArticleList"));
        d.setSql(sql);
        d.open();
        const QStringList expected = engineRows(sql);
        // Keeps a case from passing by comparing two empty lists.
        ASSERT_FALSE(expected.isEmpty());
        // Dataset and engine must give the same rows in the same order.
        EXPECT_EQ(rows(d), expected);
        // Each article once although it has two authors.
        EXPECT_EQ(QSet<QString>(expected.cbegin(), expected.cend()).size(), d.recordCount());
    }
}

TEST_F(DistinctDatasetTest, IsReadOnlyAndMovesByKey)
{
    Dataset d(db, QStringLiteral("ArticleList"));
    d.setSql(statement(QStringLiteral("WHERE ARTICLE.Id_File=1"), QStringLiteral("ORDER BY ARTICLE.Title")));
    d.open();
    // 250 dossier-1 articles. The last key is found again at row 249, and the title of row 100,
    // unique by construction, leads back to row 100.
    ASSERT_EQ(d.recordCount(), 250);
    d.last();
    const qint64 lastKey = d.currentKey();
    d.first();
    ASSERT_TRUE(d.locateKey(lastKey));
    EXPECT_EQ(d.recNo(), 249);
    EXPECT_TRUE(d.locate(QStringLiteral("Title"), d.valueAt(100, 1)));
    EXPECT_EQ(d.recNo(), 100);
    // A DISTINCT statement refuses both edit and remove with DbError.
    EXPECT_THROW(d.edit(), DbError);
    EXPECT_THROW(d.remove(), DbError);
}

// A column of the joined table is tied to the key only under the WHERE line:
// the rows of a page must be read under it as well.
TEST_F(DistinctDatasetTest, PagesKeepTheWhereLine)
{
    // Each article has one link of each role. Running both roles means a page read without the
    // filter would show the other role on some row.
    for (const QString &role : {QStringLiteral("Auteur"), QStringLiteral("Photographe")}) {
        Dataset d(db, QStringLiteral("ArticleList"));
        d.setSql(
            QStringList{QStringLiteral("SELECT Distinct ARTICLE.Id, L_AUTHOR.Category as [Role]"),
                        QStringLiteral("FROM ARTICLE LEFT JOIN L_AUTHOR ON ARTICLE.Id = L_AUTHOR.Id_Ref"),
                        QStringLiteral("WHERE ARTICLE.Id_File=1 AND L_AUTHOR.Category='%1'").arg(role),
                        QStringLiteral("ORDER BY ARTICLE.Id")});
        d.open();
        ASSERT_EQ(d.recordCount(), 250);
        for (int i = 0; i < d.recordCount(); ++i)
            ASSERT_EQ(d.valueAt(i, 1).toString(), role) << i;
    }
}

TEST_F(DatasetTest, PlainJoinsAreReadWholeAndRefuseEditing)
{
    addArticles(1, {QStringLiteral("A"), QStringLiteral("B")});
    Dataset d(db, QStringLiteral("MagazineQuery"));
    d.setSql(
        QStringLiteral("SELECT ARTICLE.Id, ARTICLE.Title, MAGAZINE.Title as [Magazine]\nFROM ARTICLE LEFT "
                       "JOIN MAGAZINE ON ARTICLE.Id_Magazine = MAGAZINE.Id\nWHERE ARTICLE.Id_File=1\n"
                       "ORDER BY ARTICLE.Title DESC"));
    // A join without DISTINCT is read whole, in descending title order. Its key comes from
    // ARTICLE.Id, so locateKey works, but editing throws DbError.
    d.open();
    EXPECT_EQ(titles(d), (QStringList{QStringLiteral("B"), QStringLiteral("A")}));
    d.last();
    const qint64 key = d.currentKey();
    EXPECT_GT(key, 0);
    d.first();
    EXPECT_TRUE(d.locateKey(key));
    EXPECT_EQ(d.recNo(), 1);
    EXPECT_THROW(d.edit(), DbError);
}

// The same rules hold on the embedded engine and through the ODBC driver,
// which hands dates back as date values while they are stored as text.
class DatasetRowTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        // When the parameter is true, a data source named GAZETA_ROWS is registered on the scratch
        // file and opened through ODBC, and the engine must report OdbcSQLite; otherwise the file
        // is opened directly.
        if (GetParam()) {
            ASSERT_TRUE(Startup::AddOdbcDataSource(QStringLiteral("GAZETA_ROWS"), scratch.file));
            db.openDataSource(QStringLiteral("GAZETA_ROWS"));
            ASSERT_EQ(db.engine(), Database::Engine::OdbcSQLite);
        } else {
            scratch.open(db);
        }
    }
    int count(const QString &where)
    {
        return db.scalar(QStringLiteral("SELECT COUNT(*) FROM EVENT WHERE ") + where).toInt();
    }

    // Declared first, env is built before scratch and db and destroyed after them.
    TempHome env;
    ScratchDatabase scratch;
    Database db;
};

TEST_P(DatasetRowTest, IdenticalRowsWithoutKeyAreChangedAndDeletedOneAtATime)
{
    // Two identical keyless rows; posting an edit on the last must change exactly one of them.
    db.exec(QStringLiteral("INSERT INTO EVENT (Date_Event, Description, Id_Ref, Id_File) VALUES "
                           "('2008-05-06', 'Reprise', 7, 1), ('2008-05-06', 'Reprise', 7, 1)"));
    Dataset d(db, QStringLiteral("Event"));
    d.setSql(QStringLiteral("SELECT * FROM EVENT\nWHERE ID_REF=7\nORDER BY DATE_EVENT"));
    d.open();
    ASSERT_EQ(d.recordCount(), 2);
    EXPECT_EQ(d.fieldNames().size(), 4); // the row id is not a field

    d.last();
    d.setValue(QStringLiteral("Description"), QStringLiteral("Reprise en poche"));
    d.setValue(QStringLiteral("Date_Event"), QDate(2009, 1, 2));
    d.post();
    EXPECT_EQ(count(QStringLiteral("Description='Reprise en poche' AND Date_Event='2009-01-02'")), 1);
    EXPECT_EQ(count(QStringLiteral("Description='Reprise' AND Date_Event='2008-05-06'")), 1);
    // Edited again, the row is still found (its date now reads back as a date).
    d.setValue(QStringLiteral("Description"), QStringLiteral("Réédition"));
    d.post();
    EXPECT_EQ(count(QStringLiteral("Description='Réédition'")), 1);

    // A copy of the untouched row is appended, posted, then removed at once. One Reprise row must
    // remain, so only the new one went.
    d.append();
    d.setValue(QStringLiteral("Id_Ref"), 7);
    d.setValue(QStringLiteral("Date_Event"), QDate(2008, 5, 6));
    d.setValue(QStringLiteral("Description"), QStringLiteral("Reprise"));
    d.post();
    d.remove();
    EXPECT_EQ(count(QStringLiteral("Description='Reprise'")), 1);
    // The first row by date is the 2008 Reprise; removing it leaves only Réédition, dated 2009.
    d.first();
    d.remove();
    EXPECT_EQ(count(QStringLiteral("Id_Ref=7")), 1);
    EXPECT_EQ(d.recordCount(), 1);
    EXPECT_EQ(d.asString(QStringLiteral("Description")), QStringLiteral("Réédition"));
}

TEST_P(DatasetRowTest, ARowDeletedByAnotherProgramIsAnErrorAndTheEditIsKept)
{
    db.exec(QStringLiteral("INSERT INTO ARTICLE (Id_File, Title) VALUES (1, 'A')"));
    db.exec(
        QStringLiteral("INSERT INTO EVENT (Date_Event, Description, Id_Ref) VALUES ('2008-05-06', 'A', 1)"));
    // An article with a key and an event without one; each is edited while another connection
    // deletes its row.
    const QList<std::pair<QString, QString>> cases = {
        {QStringLiteral("SELECT * FROM ARTICLE\nWHERE Id_File=1"), QStringLiteral("Title")},
        {QStringLiteral("SELECT * FROM EVENT\nWHERE Id_Ref=1"), QStringLiteral("Description")}};
    for (const auto &[sql, field] : cases) {
        SCOPED_TRACE(sql.toStdString());
        Dataset d(db, QStringLiteral("Rows"));
        d.setSql(sql);
        d.open();
        ASSERT_EQ(d.recordCount(), 1);
        d.setValue(field, QStringLiteral("saisi"));
        // Another program removes the row meanwhile.
        Database other;
        other.openFile(scratch.file);
        // The first line minus its 14-character "SELECT * FROM " prefix is the table name, ARTICLE
        // or EVENT.
        other.exec(QStringLiteral("DELETE FROM ") + d.sql().first().mid(14));
        other.close();
        try {
            d.post();
            ADD_FAILURE() << "saved into no row";
        } catch (const DbError &e) {
            // A row with a key names the record deleted; one without is not found.
            EXPECT_TRUE(e.message().contains(QStringLiteral("n'existe plus")) ||
                        e.message().contains(QStringLiteral("supprimé par un autre utilisateur")))
                << e.message().toStdString();
        }
        // The failed post keeps the row in Edit with the typed value. After cancel, remove fails
        // too, since the row is gone.
        EXPECT_EQ(d.state(), Dataset::State::Edit);
        EXPECT_EQ(d.asString(field), QStringLiteral("saisi"));
        d.cancel();
        EXPECT_THROW(d.remove(), DbError);
    }
}

// Runs each DatasetRowTest twice, on the embedded engine and through ODBC, named Embedded and
// Odbc.
INSTANTIATE_TEST_SUITE_P(Engines, DatasetRowTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? std::string("Odbc") : std::string("Embedded");
                         });
