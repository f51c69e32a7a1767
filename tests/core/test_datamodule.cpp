/*
 * Drives the data module through its datasets and checks what reaches the tables, the document
 * folders and the observer. The fixture builds a module on the scratch context with dossier 1
 * current and a recording observer attached. Helpers seed articles with an author link, an event,
 * a picture and a file, and touch each file on disk at the path the module gives it. Tests then
 * locate, remove or insert a row and compare row counts, folder listings and the observer's call
 * log. They cover the article and dossier cascades, automatic codes, browse notices, shared owner
 * keys and the rollback of a failed cascade.
 */
#include "TestSupport.h"

#include "app/CodeCounter.h"
#include "app/Settings.h"
#include "storage/DataModule1.h"

#include <QFile>
#include <QFileInfo>

#include <limits>
#include <stdexcept>

namespace {

// Logs every callback as a short string in call order, so a test can compare the exact sequence or
// search for one entry; tests clear calls first to see only what one action sent.
class RecordingObserver : public DataModuleObserver
{
public:
    QStringList calls;
    void ShowCurrentArticle() override { calls << QStringLiteral("show"); }
    void UpdateControls() override { calls << QStringLiteral("update"); }
    // Logged as "saved <id> <caption>", for example "saved 12 Pas de titre" for a new untitled
    // article; tests build the same string to search for it.
    void ArticleSaved(qint64 id, const QString &caption) override
    {
        calls << QStringLiteral("saved %1 %2").arg(id).arg(caption);
    }
    void ArticleAboutToBeDeleted(qint64 id) override { calls << QStringLiteral("deleting %1").arg(id); }
};

// Writes a one-byte file so a later check can tell whether a delete also removed it from disk.
// Being an ASSERT in a void helper, a failed open ends only this helper, not the calling test.
void touch(const QString &path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write("x");
}

} // namespace

// Each test gets a fresh scratch database and module. Members are destroyed in reverse order, so
// the module goes before the observer it points to and before the scratch database whose context
// it uses.
class DataModuleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The module is built from this context, so dossier 1 is current from its first use.
        scratch.context.CurrentDossierId = 1;
        module = std::make_unique<TDataModule1>(scratch.context);
        module->setObserver(&observer);
        // Stops here if the scratch context's database is not open, since every helper below goes
        // through it.
        ASSERT_TRUE(scratch.context.database->isOpen());
    }
    Database &db() { return *scratch.context.database; }
    // Reads the first column of a one-value query as an int; used for COUNT(*) and also to read
    // Id_File itself, where -1 means a shared record.
    int count(const QString &sql) { return db().scalar(sql).toInt(); }
    // Runs an INSERT and returns the key the engine assigned, so tests never number rows by hand.
    qint64 insertId(const QString &sql, const QVariantList &values = {})
    {
        QSqlQuery q = db().exec(sql, values);
        return db().lastInsertId(q, QString());
    }
    // An article of a dossier with an author link, an event, a picture and a file.
    qint64 articleWithSatellites(int dossier, const QString &title)
    {
        const qint64 id =
            insertId(QStringLiteral("INSERT INTO ARTICLE (Id_File, Title) VALUES (?, ?)"), {dossier, title});
        // Author 1 is fixed; every satellite points back to the article through Id_Ref and carries
        // the dossier in Id_File.
        db().exec(QStringLiteral("INSERT INTO L_AUTHOR (Id_File, Id_Author, Id_Ref) VALUES (?, 1, ?)"),
                  {dossier, id});
        db().exec(QStringLiteral("INSERT INTO EVENT (Id_File, Id_Ref, Description) VALUES (?, ?, 'x')"),
                  {dossier, id});
        // DoType 0 marks a document owned by the article; the first test contrasts it with DoType
        // 3 rows under Id_File -1.
        const qint64 img =
            insertId(QStringLiteral("INSERT INTO DOCUMENTIMG (Id_File, Id_Ref, DoType) VALUES (?, ?, 0)"),
                     {dossier, id});
        const qint64 file =
            insertId(QStringLiteral("INSERT INTO DOCUMENTFILE (Id_File, Id_Ref, DoType) VALUES (?, ?, 0)"),
                     {dossier, id});
        // Real files at the module's own paths let a test count what a delete leaves in the Images
        // and Files folders.
        touch(module->documentImagePath(img));
        touch(module->documentFilePath(file));
        return id;
    }
    // Makes the dossier current and reopens Article on it; setting the WHERE line closes the
    // dataset, so open() must come after it.
    void openDossier(int id)
    {
        scratch.context.CurrentDossierId = id;
        module->Article().setWhere(QStringLiteral("WHERE Id_File=%1").arg(id));
        module->Article().open();
    }

    ScratchDatabase scratch;
    RecordingObserver observer;
    std::unique_ptr<TDataModule1> module;
};

// Article b and two DoType 3 rows that share a's Id_Ref must survive the delete of a, together
// with their files: the cascade does not match on Id_Ref alone.
TEST_F(DataModuleTest, DeletingAnArticleTakesItsSatellitesAndTheirFilesOnly)
{
    const qint64 a = articleWithSatellites(1, QStringLiteral("A"));
    const qint64 b = articleWithSatellites(1, QStringLiteral("B"));
    // A magazine picture and file that happen to carry the same owner key.
    const qint64 otherImg =
        insertId(QStringLiteral("INSERT INTO DOCUMENTIMG (Id_File, Id_Ref, DoType) VALUES (-1, ?, 3)"), {a});
    const qint64 otherFile =
        insertId(QStringLiteral("INSERT INTO DOCUMENTFILE (Id_File, Id_Ref, DoType) VALUES (-1, ?, 3)"), {a});
    touch(module->documentImagePath(otherImg));
    touch(module->documentFilePath(otherFile));

    openDossier(1);
    ASSERT_TRUE(module->Article().locateKey(a));
    // Cleared so the search below sees only what remove() sent.
    observer.calls.clear();
    module->Article().remove();

    EXPECT_TRUE(observer.calls.contains(QStringLiteral("deleting %1").arg(a)));
    for (const char *table : {"L_AUTHOR", "EVENT"})
        EXPECT_EQ(
            count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE Id_Ref=%2").arg(QLatin1String(table)).arg(a)),
            0)
            << table;
    for (const char *table : {"DOCUMENTIMG", "DOCUMENTFILE"}) {
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE Id_Ref=%2 AND DoType=0")
                            .arg(QLatin1String(table))
                            .arg(a)),
                  0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE Id_Ref=%2 AND DoType=3")
                            .arg(QLatin1String(table))
                            .arg(a)),
                  1);
    }
    // B's author link is untouched: only the current article is cascaded.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM L_AUTHOR WHERE Id_Ref=%1").arg(b)), 1);
    EXPECT_TRUE(QFileInfo::exists(module->documentImagePath(otherImg)));
    EXPECT_TRUE(QFileInfo::exists(module->documentFilePath(otherFile)));
    // Only article b's files remain among the article-owned ones.
    EXPECT_EQ(QDir(scratch.dbDir + QStringLiteral("Images")).entryList(QDir::Files).size(), 2);
    EXPECT_EQ(QDir(scratch.dbDir + QStringLiteral("Files")).entryList(QDir::Files).size(), 2);
}

// Removing the first dossier's profile row through MainFile must take its two articles, its
// labels, combo items and attribute values. It must leave the other dossier's article, the shared
// magazine and author, the saved queries and the tree nodes under Id_File -1.
TEST_F(DataModuleTest, DeletingADossierRemovesWhatItOwnsAndKeepsSharedRecords)
{
    // Dossier keys are PROFILES row keys.
    const int dossier = int(insertId(QStringLiteral("INSERT INTO PROFILES (LoginName) VALUES ('Sport')")));
    const int other = int(insertId(QStringLiteral("INSERT INTO PROFILES (LoginName) VALUES ('Cinéma')")));
    articleWithSatellites(dossier, QStringLiteral("A"));
    articleWithSatellites(dossier, QStringLiteral("B"));
    const qint64 kept = articleWithSatellites(other, QStringLiteral("C"));
    db().exec(QStringLiteral("INSERT INTO MAGAZINE (Id_File, Title) VALUES (-1, 'L''Equipe')"));
    db().exec(QStringLiteral("INSERT INTO AUTHOR (Id_File, Name) VALUES (-1, 'Blondin')"));
    // One row per table owned by the dossier; the checks below show which of these the delete
    // removes and which it keeps.
    for (const char *table : {"CUSTOMLAB", "COMBOITEMS", "TREE_LOCATION", "TREE_CATEGORY", "SQL_TREE"})
        db().exec(
            QStringLiteral("INSERT INTO %1 (Id_File) VALUES (%2)").arg(QLatin1String(table)).arg(dossier));
    // Attribute values name their dossier in USERID, not Id_File.
    for (const char *table : {"OBJECT_VAL_BIT", "OBJECT_VAL_INT", "OBJECT_VAL_MEMO", "OBJECT_VAL_OLE",
                              "OBJECT_VAL_REAL", "OBJECT_VAL_STR"})
        db().exec(QStringLiteral("INSERT INTO %1 (ID_CLASS, ID_ATTRIBUTE, USERID) VALUES (1, 1, %2)")
                      .arg(QLatin1String(table))
                      .arg(dossier));

    // Article is opened on the dossier first; MainFile is then moved onto the dossier's profile
    // row and removed.
    openDossier(dossier);
    Dataset &mainFile = module->MainFile();
    mainFile.open();
    ASSERT_TRUE(mainFile.locateKey(dossier));
    mainFile.remove();

    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PROFILES")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ARTICLE")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM L_AUTHOR WHERE Id_Ref=%1").arg(kept)), 1);
    for (const char *table : {"CUSTOMLAB", "COMBOITEMS"})
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))), 0) << table;
    // The trees are shown by every dossier: their nodes stay, shared.
    for (const char *table : {"TREE_LOCATION", "TREE_CATEGORY"})
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE Id_File=-1").arg(QLatin1String(table))),
                  1)
            << table;
    for (const char *table : {"OBJECT_VAL_BIT", "OBJECT_VAL_INT", "OBJECT_VAL_MEMO", "OBJECT_VAL_OLE",
                              "OBJECT_VAL_REAL", "OBJECT_VAL_STR"})
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE USERID=%2")
                            .arg(QLatin1String(table))
                            .arg(dossier)),
                  0)
            << table;
    // Saved queries, shared records and the schema version stay.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SQL_TREE")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MAGAZINE")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM AUTHOR")), 1);
    // This row was not added by the test; a value under another USERID must survive the dossier's
    // delete.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM OBJECT_VAL_STR WHERE USERID=-99")), 1);
    // Only article C's picture is left in Images.
    EXPECT_EQ(QDir(scratch.dbDir + QStringLiteral("Images")).entryList(QDir::Files).size(), 1);
}

// With prefix PR-, suffix /08 and width 3, a counter of 7 gives "PR-007/08", and the counter then
// reads 8.
TEST_F(DataModuleTest, NewArticleIsStoredAtOnceWithTheNextCode)
{
    Settings &s = scratch.context.settings;
    s.AutoCalcCode = true;
    s.CodePrefix = QStringLiteral("PR-");
    s.CodeSufix = QStringLiteral("/08");
    s.FormatCodeCount = 3;
    const int dossier = int(insertId(QStringLiteral("INSERT INTO PROFILES (LoginName) VALUES ('Sport')")));
    const QString ini = scratch.context.settingsFile();
    // The settings file's counter (on a server, moved into the database at the first code).
    WriteCodeCounter(ini, dossier, 7);
    openDossier(dossier);
    observer.calls.clear();

    // insert() stores the row at once, so it has a key and a code before anything is typed, and
    // the observer hears of it with the caption "Pas de titre".
    module->Article().insert();
    Dataset &article = module->Article();
    EXPECT_EQ(article.state(), Dataset::State::Edit); // stored, then editing again
    const qint64 id = article.currentKey();
    EXPECT_GT(id, 0);
    EXPECT_EQ(count(QStringLiteral("SELECT Id_File FROM ARTICLE WHERE Id=%1").arg(id)), 1);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT Code FROM ARTICLE WHERE Id=%1").arg(id)).toString(),
              QStringLiteral("PR-007/08"));
    EXPECT_EQ(ReadDossierCodeCounter(&db(), ini, dossier), 8);
    EXPECT_TRUE(observer.calls.contains(QStringLiteral("saved %1 Pas de titre").arg(id)));

    // A later post keeps the same key and reports the new title as the caption.
    article.setValue(QStringLiteral("Title"), QStringLiteral("Le Tour"));
    article.post();
    EXPECT_EQ(article.currentKey(), id);
    EXPECT_TRUE(observer.calls.contains(QStringLiteral("saved %1 Le Tour").arg(id)));

    // Numbering off: no code, no counter consumed.
    s.AutoCalcCode = false;
    // With numbering off, the counter stays at 8 and the Code field is empty.
    article.insert();
    EXPECT_TRUE(article.asString(QStringLiteral("Code")).isEmpty());
    EXPECT_EQ(ReadDossierCodeCounter(&db(), ini, dossier), 8);
    article.post();

    // A counter at its limit stops the new article instead of wrapping round.
    s.AutoCalcCode = true;
    // At the counter's limit insert() throws, the dataset returns to Browse, no row is stored and
    // the counter is left where it was.
    WriteDossierCodeCounter(&db(), ini, dossier, std::numeric_limits<int>::max());
    const int rows = count(QStringLiteral("SELECT COUNT(*) FROM ARTICLE"));
    EXPECT_THROW(article.insert(), std::runtime_error);
    EXPECT_EQ(article.state(), Dataset::State::Browse);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ARTICLE")), rows);
    EXPECT_EQ(ReadDossierCodeCounter(&db(), ini, dossier), std::numeric_limits<int>::max());
}

// next() with FollowArticle on sends "show" then "update"; with it off, prior() sends only
// "update".
TEST_F(DataModuleTest, BrowsingTellsTheMainWindowUnlessFollowingIsOff)
{
    articleWithSatellites(1, QStringLiteral("A"));
    articleWithSatellites(1, QStringLiteral("B"));
    openDossier(1);
    observer.calls.clear();
    module->Article().next();
    EXPECT_EQ(observer.calls, (QStringList{QStringLiteral("show"), QStringLiteral("update")}));
    observer.calls.clear();
    module->FollowArticle = false;
    module->Article().prior();
    EXPECT_EQ(observer.calls, (QStringList{QStringLiteral("update")}));
}

// append() on the author list posts at once for the key and sets Id_File to -1, shared by every
// dossier; the photo file goes with the author's row.
TEST_F(DataModuleTest, OwnerRecordsGetSharedKeysAndAuthorsTakeTheirPhoto)
{
    Dataset &authors = module->AuthorList();
    authors.open();
    authors.append();
    EXPECT_EQ(authors.state(), Dataset::State::Edit); // posted at once for its key
    const qint64 author = authors.currentKey();
    // The scalar here is the Id_File value itself, not a count.
    EXPECT_EQ(count(QStringLiteral("SELECT Id_File FROM AUTHOR WHERE Id=%1").arg(author)), -1);
    touch(module->authorPhotoPath(author));
    // cancel() ends the editing state before remove() deletes the stored row.
    authors.cancel();
    authors.remove();
    EXPECT_FALSE(QFileInfo::exists(module->authorPhotoPath(author)));

    // Publishers get the same -1 owner through an ordinary append and post.
    Dataset &publishers = module->PublisherList();
    publishers.open();
    publishers.append();
    publishers.setValue(QStringLiteral("Title"), QStringLiteral("Hachette"));
    publishers.post();
    EXPECT_EQ(count(QStringLiteral("SELECT Id_File FROM PUBLISHER")), -1);
}

// A key of 40000 is set by hand; deleting the article must still find the event linked to it.
TEST_F(DataModuleTest, LinksHoldKeysAboveTheOldSixteenBitLimit)
{
    db().exec(QStringLiteral("INSERT INTO ARTICLE (Id, Id_File, Title) VALUES (40000, 1, 'Grand numéro')"));
    db().exec(QStringLiteral("INSERT INTO EVENT (Id_File, Id_Ref) VALUES (1, 40000)"));
    openDossier(1);
    ASSERT_TRUE(module->Article().locateKey(40000));
    module->Article().remove();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM EVENT")), 0);
}

// A trigger refuses deletes on EVENT, so DeleteCurrentArticle must throw and leave every link row
// and both files in place.
TEST_F(DataModuleTest, AnArticleGoesWithAllItsLinksOrNotAtAll)
{
    const qint64 a = articleWithSatellites(1, QStringLiteral("A"));
    openDossier(1);
    ASSERT_TRUE(module->Article().locateKey(a));
    // The last step of the cascade fails: the earlier ones must not stay done.
    RefuseChanges(db(), QStringLiteral("keep"), QStringLiteral("BEFORE DELETE ON EVENT"), QString(),
                  QStringLiteral("refusé"));
    EXPECT_THROW(module->DeleteCurrentArticle(), DbError);
    for (const char *table : {"L_AUTHOR", "DOCUMENTIMG", "DOCUMENTFILE", "EVENT"})
        EXPECT_EQ(
            count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE Id_Ref=%2").arg(QLatin1String(table)).arg(a)),
            1)
            << table;
    EXPECT_EQ(QDir(scratch.dbDir + QStringLiteral("Images")).entryList(QDir::Files).size(), 1);
    EXPECT_EQ(QDir(scratch.dbDir + QStringLiteral("Files")).entryList(QDir::Files).size(), 1);

    // Once the trigger is dropped and Article is re-read in place, the same call deletes the
    // article and its picture.
    AllowChanges(db(), QStringLiteral("keep"), QStringLiteral("EVENT"));
    RequeryKeepPosition(module->Article());
    module->DeleteCurrentArticle();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ARTICLE")), 0);
    EXPECT_EQ(QDir(scratch.dbDir + QStringLiteral("Images")).entryList(QDir::Files).size(), 0);
}
