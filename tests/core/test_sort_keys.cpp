// The French order read from stored sort keys: the keys order texts exactly
// as the collation does, a dataset gives the same rows in the same order
// whichever way the engine served them, the first page shows before the
// whole key list and an edit made meanwhile is found at its new place, and
// rows written by another SQLite tool get their keys on open, as do all rows
// of a file whose keys an older key function wrote.
#include "TestSupport.h"

#include "storage/Dataset.h"
#include "storage/FrenchCollation.h"
#include "storage/SortKeys.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace {

// Accents, case, ligatures, equal texts, prefixes, empty and non-Latin texts,
// and texts whose levels agree but whose characters differ.
const QStringList kTitles = {
    QStringLiteral("eloge"),    QStringLiteral("Eloge"),    QStringLiteral("Éloge"),
    QStringLiteral("éloge"),    QStringLiteral("élan"),     QStringLiteral("Elan"),
    QStringLiteral("été"),      QStringLiteral("Etre"),     QStringLiteral("être"),
    QStringLiteral("oeil"),     QStringLiteral("Œil"),      QStringLiteral("Œuvre"),
    QStringLiteral("cæsium"),   QStringLiteral("caesium"),  QStringLiteral("Zoo"),
    QStringLiteral("zoo"),      QStringLiteral("zoo"),      QStringLiteral("Zoologie"),
    QStringLiteral(""),         QStringLiteral("a"),        QStringLiteral("A"),
    QStringLiteral("à"),        QStringLiteral("À"),        QStringLiteral("ab"),
    QStringLiteral("Straße"),   QStringLiteral("strasse"),  QStringLiteral("Ørsted"),
    QStringLiteral("Orsted"),   QStringLiteral("İstanbul"), QStringLiteral("Istanbul"),
    QStringLiteral("Ωmega"),    QStringLiteral("ωmega"),    QStringLiteral("L'Équipe"),
    QStringLiteral("l'equipe"), QStringLiteral("1984"),     QStringLiteral("Ça"),
    QStringLiteral("ca"),       QStringLiteral("Cote"),     QStringLiteral("côte"),
    QStringLiteral("coté"),     QStringLiteral("côté"),     QStringLiteral("cote"),
    QStringLiteral("Noël"),     QStringLiteral("noel"),     QStringLiteral("Kelvin \u212A"),
    QStringLiteral("Kelvin K"),
};

int sign(int v)
{
    return (v > 0) - (v < 0);
}

int compareFrench(const QString &a, const QString &b)
{
    const QByteArray x = a.toUtf8(), y = b.toUtf8();
    return sign(CompareFrench(x.constData(), int(x.size()), y.constData(), int(y.size())));
}

// Sorted as the lists sort: texts that differ by case alone keep their
// order (the rows' keys); a descending list is the ascending one reversed.
QStringList frenchSorted(QStringList titles, bool descending = false)
{
    std::stable_sort(titles.begin(), titles.end(),
                     [&](const QString &a, const QString &b) { return compareFrench(a, b) < 0; });
    if (descending)
        std::reverse(titles.begin(), titles.end());
    return titles;
}

} // namespace

TEST(FrenchSortKey, OrdersEveryPairAsTheCollation)
{
    for (const QString &a : kTitles) {
        const QByteArray x = a.toUtf8();
        const QByteArray keyA = FrenchSortKey(x.constData(), int(x.size()));
        for (const QString &b : kTitles) {
            const QByteArray y = b.toUtf8();
            const QByteArray keyB = FrenchSortKey(y.constData(), int(y.size()));
            const int byKeys = keyA < keyB ? -1 : (keyB < keyA ? 1 : 0);
            EXPECT_EQ(byKeys, compareFrench(a, b)) << qPrintable(a) << " / " << qPrintable(b);
        }
    }
}

class SortKeyTest : public ::testing::Test
{
protected:
    void SetUp() override { db.openFile(scratch.file); }

    // The titles in a scrambled order, each several times over so that the
    // list is longer than a page of keys, in dossier 1; one more article in dossier 2.
    void addTitles()
    {
        db.exec(QStringLiteral("BEGIN"));
        for (int copy = 0; copy < 3; ++copy)
            for (int i = 0; i < kTitles.size(); ++i)
                db.exec(QStringLiteral("INSERT INTO ARTICLE (Id_File, Title) VALUES (1, ?)"),
                        {kTitles[(i * 7 + copy) % kTitles.size()]});
        db.exec(QStringLiteral("INSERT INTO ARTICLE (Id_File, Title) VALUES (2, 'Autre dossier')"));
        db.exec(QStringLiteral("COMMIT"));
    }
    // The French order; texts that differ by case alone (equal keys) stay
    // in key order, the order of insertion.
    QStringList expected(int dossier, bool descending = false) const
    {
        QStringList titles;
        for (int copy = 0; copy < 3; ++copy)
            for (int i = 0; i < kTitles.size(); ++i)
                titles << kTitles[(i * 7 + copy) % kTitles.size()];
        if (dossier < 0)
            titles << QStringLiteral("Autre dossier");
        return frenchSorted(titles, descending);
    }
    static QStringList titles(Dataset &d)
    {
        QStringList out;
        for (d.first(); !d.eof(); d.next())
            out << d.asString(QStringLiteral("Title"));
        return out;
    }
    int missingKeys()
    {
        return db.scalar(QStringLiteral("SELECT COUNT(*) FROM ARTICLE WHERE TitleSortKey IS NULL")).toInt();
    }

    ScratchDatabase scratch;
    Database db;
};

TEST_F(SortKeyTest, RowsComeInTheFrenchOrderWhicheverWayTheyAreServed)
{
    addTitles();
    struct Case
    {
        const char *where;
        const char *orderBy;
        int dossier;
        bool descending;
    };
    const Case cases[] = {
        {"WHERE ID_FILE=1", "ORDER BY TITLE", 1, false},    // dossier index
        {"WHERE Id_File>=-1", "ORDER BY Title", -1, false}, // whole-table index
        {"WHERE Id_File>=-1", "ORDER BY ARTICLE.[Title] DESC", -1, true},
        {"WHERE Id_File=1", "ORDER BY Title COLLATE FRENCH", 1, false}, // the collation itself
        {"WHERE Id_File>=-1", "ORDER BY Title COLLATE FRENCH DESC", -1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.orderBy);
        Dataset d(db, QStringLiteral("Article"));
        d.setSql(QStringList{QStringLiteral("SELECT * FROM ARTICLE"), QString::fromLatin1(c.where),
                             QString::fromLatin1(c.orderBy)});
        d.open();
        const QStringList want = expected(c.dossier, c.descending);
        EXPECT_EQ(d.asString(QStringLiteral("Title")), want.first());
        EXPECT_EQ(titles(d), want);
        EXPECT_EQ(d.recordCount(), want.size());
        d.last();
        EXPECT_EQ(d.asString(QStringLiteral("Title")), want.last());
    }
}

TEST_F(SortKeyTest, AnEditMadeBeforeTheKeyListIsCompleteLandsAtItsPlace)
{
    addTitles();
    Dataset d(db, QStringLiteral("Article"));
    d.setSql(QStringLiteral("SELECT * FROM ARTICLE\nWHERE Id_File=1\nORDER BY TITLE"));
    d.open();
    // Only the first page is known; the first row goes to the middle of the order.
    const qint64 key = d.currentKey();
    d.edit();
    d.setValue(QStringLiteral("Title"), QStringLiteral("Mémoires"));
    d.post();
    EXPECT_EQ(d.currentKey(), key);
    EXPECT_EQ(d.asString(QStringLiteral("Title")), QStringLiteral("Mémoires"));
    QStringList want = expected(1);
    want.removeFirst();
    want << QStringLiteral("Mémoires");
    want = frenchSorted(want);
    EXPECT_EQ(d.recNo(), want.indexOf(QStringLiteral("Mémoires")));
    EXPECT_EQ(titles(d), want);
    // Reopened, the order comes from the key the edit left to compute again.
    ASSERT_TRUE(d.locateKey(key));
    d.requery();
    EXPECT_EQ(d.currentKey(), key);
    EXPECT_EQ(titles(d), want);
    EXPECT_EQ(missingKeys(), 0);

    // Deleting from the first page and inserting keep the list whole and in order.
    d.first();
    d.remove();
    want.removeFirst();
    d.append();
    d.setValue(QStringLiteral("Id_File"), 1);
    d.setValue(QStringLiteral("Title"), QStringLiteral("Abécédaire"));
    d.post();
    d.requery();
    want = frenchSorted(want << QStringLiteral("Abécédaire"));
    EXPECT_EQ(titles(d), want);
}

TEST_F(SortKeyTest, RowsWrittenByAnotherToolGetTheirKeysOnOpen)
{
    addTitles();
    EXPECT_EQ(RepairSortKeys(db), kTitles.size() * 3 + 1);
    db.close();
    {
        // Another SQLite program: no French collation or key function of ours.
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        other.setDatabaseName(scratch.file);
        ASSERT_TRUE(other.open());
        QSqlQuery q(other);
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO ARTICLE (Id_File, Title) VALUES (1, 'Zénith')")))
            << qPrintable(q.lastError().text());
        ASSERT_TRUE(q.exec(QStringLiteral("UPDATE ARTICLE SET Title='Abbaye' WHERE Title='Zoologie'")))
            << qPrintable(q.lastError().text());
        // The new row has no key and the retitled one lost its own.
        ASSERT_TRUE(
            q.exec(QStringLiteral("SELECT Title FROM ARTICLE WHERE TitleSortKey IS NULL ORDER BY Title")));
        QStringList unkeyed;
        while (q.next())
            unkeyed << q.value(0).toString();
        EXPECT_EQ(unkeyed, (QStringList{QStringLiteral("Abbaye"), QStringLiteral("Abbaye"),
                                        QStringLiteral("Abbaye"), QStringLiteral("Zénith")}));
        q.finish();
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
    QStringList want = expected(1);
    for (QString &t : want)
        if (t == QLatin1String("Zoologie"))
            t = QStringLiteral("Abbaye");
    want = frenchSorted(want << QStringLiteral("Zénith"));

    db.openFile(scratch.file);
    EXPECT_EQ(missingKeys(), 0);
    Dataset d(db, QStringLiteral("Article"));
    d.setSql(QStringLiteral("SELECT * FROM ARTICLE\nWHERE Id_File=1\nORDER BY TITLE"));
    d.open();
    EXPECT_EQ(titles(d), want);
}

TEST_F(SortKeyTest, KeysWrittenByAnOlderKeyFunctionAreComputedAgainOnOpen)
{
    addTitles();
    RepairSortKeys(db);
    db.close();
    {
        // A file of an older version: its keys in another order (here the
        // reverse of the rows' order), the version mark still 0; the other
        // bits of user_version belong to nobody here but are kept.
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old"));
        other.setDatabaseName(scratch.file);
        ASSERT_TRUE(other.open());
        QSqlQuery q(other);
        ASSERT_TRUE(q.exec(
            QStringLiteral("UPDATE ARTICLE SET TitleSortKey = CAST(printf('%08d', 100000 - Id) AS BLOB)")))
            << qPrintable(q.lastError().text());
        ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA user_version = 256")));
        q.finish();
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("old"));

    db.openFile(scratch.file);
    EXPECT_EQ(db.scalar(QStringLiteral("PRAGMA user_version")).toInt(), 256 | kFrenchSortKeyVersion);
    QSqlQuery rows = db.select(QStringLiteral("SELECT Title, TitleSortKey FROM ARTICLE"));
    int count = 0;
    while (rows.next()) {
        const QByteArray title = rows.value(0).toString().toUtf8();
        EXPECT_EQ(rows.value(1).toByteArray(), FrenchSortKey(title.constData(), int(title.size())))
            << qPrintable(rows.value(0).toString());
        ++count;
    }
    EXPECT_EQ(count, kTitles.size() * 3 + 1);
    for (const char *orderBy : {"ORDER BY TITLE", "ORDER BY TITLE DESC"}) {
        Dataset d(db, QStringLiteral("Article"));
        d.setSql(QStringList{QStringLiteral("SELECT * FROM ARTICLE"), QStringLiteral("WHERE Id_File=1"),
                             QString::fromLatin1(orderBy)});
        d.open();
        EXPECT_EQ(titles(d), expected(1, qstrcmp(orderBy, "ORDER BY TITLE DESC") == 0)) << orderBy;
    }
    // Once marked, opening again leaves the keys alone.
    EXPECT_EQ(RepairSortKeys(db), 0);
}
