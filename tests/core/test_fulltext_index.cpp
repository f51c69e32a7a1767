// The full-text index of the articles: what it holds, the same words found
// on both engines, its upkeep by every change of what it holds, and the
// check that compares it with the rows.
#include "TestSupport.h"

#include "exchange/Duplication.h"
#include "exchange/TextImport.h"
#include "main/ArticleAuthors.h"
#include "main/ReferenceRecords.h"
#include "maintenance/Backup.h"
#include "maintenance/Restore.h"
#include "reference/NodePaths.h"
#include "reference/NodeTree.h"
#include "search/FullTextIndex.h"
#include "search/FullTextQuery.h"
#include "search/FullTextSearch.h"
#include "storage/DataModule1.h"
#include "storage/Dataset.h"
#include "storage/DbError.h"
#include "storage/FrenchWords.h"

#include "app/Feedback.h"

#include <QSqlQuery>

#include <algorithm>

namespace {

// Each test gets a scratch database with dossier 1 current and a TDataModule1 built on the same
// context, so saves made through the module's datasets keep the index up to date.
class FullTextIndexTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before the data module is made from this context.
        scratch.context.CurrentDossierId = 1;
        scratch.context.dataModule = std::make_unique<TDataModule1>(scratch.context);
        ASSERT_TRUE(db().isOpen());
        // Every test writes to and reads the full-text tables, so without them it stops here
        // rather than failing later for no clear reason.
        ASSERT_TRUE(FullTextAvailable(db()));
    }
    Database &db() { return *scratch.context.database; }
    TDataModule1 &module() { return *scratch.context.dataModule; }
    // Returns the key of the row just written; the table name goes to lastInsertId for it to find
    // that key.
    qint64 insert(const QString &sql, const QVariantList &values, const char *table)
    {
        QSqlQuery q = db().exec(sql, values);
        return db().lastInsertId(q, QLatin1String(table));
    }
    // The column list and the placeholders grow with the extra values: more ", Comment" with one
    // value gives "INSERT INTO ARTICLE (Id_File, Title, Comment) VALUES (1, ?, ?)", the title
    // bound first. Every article goes to dossier 1.
    qint64 addArticle(const QString &title, const QString &more = QString(), const QVariantList &values = {})
    {
        return insert(QStringLiteral("INSERT INTO ARTICLE (Id_File, Title%1) VALUES (1, ?%2)")
                          .arg(more, QString(QStringLiteral(", ?")).repeated(values.size())),
                      QVariantList{title} + values, "ARTICLE");
    }
    // The article is the text's Id_Ref. As the calls below use State, 1 is a text read, 0 one
    // still to read, 2 one that failed and 3 one corrected by hand.
    void addText(qint64 article, int kind, qint64 doc, int state, const QVariant &content)
    {
        db().exec(QStringLiteral("INSERT INTO DOCUMENTTEXT (Kind, Id_Doc, Id_Ref, Id_File, State, Content) "
                                 "VALUES (?, ?, ?, 1, ?, ?)"),
                  {kind, doc, article, state, content});
    }
    // The articles whose index holds every word of the text (or the words
    // one after the other, for a phrase), asked of the engine itself.
    QList<qint64> found(const QString &text, bool phrase = false)
    {
        // Asked as the search asks it.
        const FullTextQuery parsed =
            ParseFullTextQuery(phrase ? QLatin1Char('"') + text + QLatin1Char('"') : text);
        // The server engine matches the Words column against a tsquery and keys its rows by Id;
        // the file engine's table answers MATCH and keys them by rowid.
        const QString sql =
            OnServerEngine() ? QStringLiteral("SELECT Id FROM ARTICLE_FTS WHERE Words @@ CAST(? AS tsquery)")
                             : QStringLiteral("SELECT rowid FROM ARTICLE_FTS WHERE ARTICLE_FTS MATCH ?");
        const QString query = OnServerEngine() ? parsed.tsQuery() : parsed.ftsMatch();
        QList<qint64> ids;
        // A query with nothing to search answers with no IDs, without asking the engine.
        if (!parsed.isValid())
            return ids;
        QSqlQuery q = db().exec(sql, {query});
        while (q.next())
            ids << q.value(0).toLongLong();
        // Sorted, so that the lists compared with Ids do not depend on the order an engine
        // returns.
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // Nothing wrong: nothing missing, stale or left over.
    static std::string problems(const FullTextCheck &check)
    {
        auto list = [](const QList<qint64> &ids) {
            QStringList out;
            for (qint64 id : ids)
                out << QString::number(id);
            return out.join(QLatin1Char(',')).toStdString();
        };
        // Example: "missing [4] stale [] orphans []".
        return "missing [" + list(check.missing) + "] stale [" + list(check.stale) + "] orphans [" +
               list(check.orphans) + "]";
    }
    void expectConsistent(const char *when)
    {
        const FullTextCheck check = CheckFullTextIndex(db());
        EXPECT_TRUE(check.ok()) << when << ": " << problems(check);
    }
    // Goes through the module's own Article dataset, limited to dossier 1, so that its posts and
    // deletes take the module's path that updates the index.
    Dataset &openArticles()
    {
        Dataset &articles = module().Article();
        articles.setWhere(QStringLiteral("WHERE ARTICLE.Id_File=1"));
        articles.open();
        return articles;
    }

    ScratchDatabase scratch;
    RecordingFeedback feedback;
};

using Ids = QList<qint64>;

} // namespace

// The same French words find the same articles on the file and on the
// server: every source of an article's text, read as the index reads it.
TEST_F(FullTextIndexTest, TheSameWordsFindTheSameArticlesOnBothEngines)
{
    // The publisher, magazine and author reach the article named "party" only through links; the
    // index must still hold their names.
    const qint64 publisher = insert(
        QStringLiteral("INSERT INTO PUBLISHER (Id_File, Title) VALUES (-1, 'Groupe Ebra')"), {}, "PUBLISHER");
    const qint64 magazine = insert(
        QStringLiteral("INSERT INTO MAGAZINE (Id_File, Title, Id_Publisher) VALUES (-1, 'Le Progrès', ?)"),
        {publisher}, "MAGAZINE");
    const qint64 author = insert(
        QStringLiteral("INSERT INTO AUTHOR (Id_File, Name, RealName) VALUES (-1, 'Zola', 'Émile Zola')"), {},
        "AUTHOR");
    // This article's words sit in four columns besides the title; "2024" also appears in the
    // budget's title.
    const qint64 summer = addArticle(
        QStringLiteral("L'été des élections"), QStringLiteral(", Keyword, Comment, Subject, Misc11"),
        {QStringLiteral("Politique ; Régionales"), QStringLiteral("Une œuvre collective"),
         QStringLiteral("Vie locale"), QStringLiteral("Saint-Étienne 2024")});
    const qint64 party =
        addArticle(QStringLiteral("Aujourd’hui la FÊTE"), QStringLiteral(", Comment, Category, Id_Magazine"),
                   {QStringLiteral("jusqu'où ira-t-il"), QStringLiteral("Sport/Football"), magazine});
    db().exec(QStringLiteral("INSERT INTO L_AUTHOR (Id_File, Id_Ref, Id_Author) VALUES (1, ?, ?)"),
              {party, author});
    // The budget's words come from its document texts; only the read and corrected ones are
    // expected to be found.
    const qint64 budget = addArticle(QStringLiteral("Budget 2024"));
    addText(budget, 0, 11, 1, QStringLiteral("Les cœurs vaillants"));
    addText(budget, 0, 12, 0, QVariant());                        // still to read
    addText(budget, 0, 13, 2, QStringLiteral("invisible"));       // failed: not indexed
    addText(budget, 1, 14, 3, QStringLiteral("Rapport corrigé")); // corrected by hand
    // The rows were written with plain SQL, so the three articles are indexed here explicitly.
    IndexArticles(db(), {summer, party, budget});

    struct Case
    {
        const char *query;
        Ids expected;
        bool phrase = false;
    };
    // "l" alone, an elision, finds nothing. "rapports corriges" finds the budget only through its
    // hand-corrected text, by the stems of both words.
    const Case cases[] = {
        {"ete", {summer}},
        {"ÉTÉ", {summer}},
        {"l'élection", {summer}},
        {"ELECTIONS", {summer}},
        {"oeuvres", {summer}},
        {"saint etienne", {summer}},
        {"Saint-Étienne", {summer}, true},
        {"vie locale", {summer}, true},
        {"2024", {summer, budget}},
        {"aujourd'hui", {party}},
        {"fete", {party}},
        {"jusqu’où", {party}},
        {"football", {party}},
        {"progres", {party}},
        {"ebra", {party}},
        {"emile zola", {party}},
        {"coeur", {budget}},
        {"rapports corriges", {budget}},
        {"invisible", {}},
        {"l", {}},
        // A phrase never runs from one column into the next.
        {"elections politique", {}, true},
        {"elections politique", {summer}},
    };
    // Each query is asked in the search's own syntax, a phrase in quotes.
    for (const Case &c : cases)
        EXPECT_EQ(found(QString::fromUtf8(c.query), c.phrase), c.expected)
            << c.query << (c.phrase ? " (phrase)" : "");
    expectConsistent("after indexing");
    // All three articles indexed, so none is left for the background pass.
    EXPECT_EQ(CountUnindexedArticles(db()), 0);
}

// What a French reader expects each query to find in a text, through the
// index of either engine and the snippet's matcher alike.
TEST_F(FullTextIndexTest, WordsStemsPrefixesAndCutWordsFindWhatAReaderExpects)
{
    struct Case
    {
        const char *text;
        const char *query;
        bool found;
    };
    // Each case gets its own article; a case marked false must not find it.
    const Case cases[] = {
        // A word cut at a line end is found whole, in phrases too, and by its parts.
        {"la restau-\nration du château", "restauration", true},
        {"la restau-\r\n  ration du château", "\"la restauration du château\"", true},
        {"la restau-\nration du château", "restau*", true},
        {"la restau-\nration du château", "restaura*", true},
        {"la restau\u00ADration", "restauration", true},
        // A compound is found whole and by its parts, cut at a line end or not.
        {"à Saint-Étienne hier", "Saint-Étienne", true},
        {"à Saint-Étienne hier", "\"à saint étienne hier\"", true},
        {"à Saint-Étienne hier", "étienne", true},
        {"à Saint-\nÉtienne hier", "Saint-Étienne", true},
        {"à Saint-\nÉtienne hier", "saint", true},
        {"à Saint-\nÉtienne hier", "étienne", true},
        {"Jean-Paul Sartre", "jean-paul", true},
        {"Jean-\nPaul Sartre", "Jean-Paul", true},
        {"Jean Paul Sartre", "Jean-Paul", true},
        // A hyphen that does not end a line, or ends a line before no word, joins nothing.
        {"la restau- ration", "restauration", false},
        {"le mot -\nsuite", "motsuite", false},
        // A prefix is the start of a word as written, case and accents folded.
        {"Les chevaux du roi", "chevau*", true},
        {"Les journaux du soir", "journau*", true},
        {"Trois hôpitaux", "hôpitau*", true},
        {"Trois hôpitaux", "HOPITAU*", true},
        {"Les électeurs", "électi*", false},
        {"Les élections", "électi*", true},
        {"La France", "françai*", false},
        {"Les Français", "françai*", true},
        {"Les chevaux du roi", "\"les chev\"*", true},
        // Stems are worked out with the accents: "français" is not "France".
        {"Les Françaises", "français", true},
        {"la Comédie-Française", "français", true},
        {"Les Français", "français", true},
        {"La France", "français", false},
        {"La France", "france", true},
        {"Les Français", "france", false},
        {"la Comédie-Française", "france", false},
        {"Les Françaises", "francais", true},
        {"Le Palais", "palais", true},
        {"Le Palais", "pal", false},
        // A word typed without its accents still finds the accented one.
        {"Le Progrès", "progres", true},
        {"Marée noire", "maree", true},
        {"Les élections", "elections", true},
        {"Les élections", "election", true},
    };
    for (const Case &c : cases) {
        const qint64 id =
            addArticle(QStringLiteral("x"), QStringLiteral(", Comment"), {QString::fromUtf8(c.text)});
        // The article is indexed alone, so the found() below can only match this case's text.
        IndexArticles(db(), {id});
        const FullTextQuery query = ParseFullTextQuery(QString::fromUtf8(c.query));
        EXPECT_EQ(found(QString::fromUtf8(c.query)).contains(id), c.found) << c.text << " / " << c.query;
        // The snippet finds the words where the index does.
        FullTextDocument document;
        document.comment = QString::fromUtf8(c.text);
        FullTextHit hit;
        // The snippet is built from the text alone, with "[" and "]" as marks and 200 as the width
        // passed; only the cases that find something are checked for a mark.
        DescribeFullTextHit(query, document, SnippetMarks{QStringLiteral("["), QStringLiteral("]"), false},
                            hit, 200);
        if (c.found) {
            EXPECT_TRUE(hit.snippet.contains(QLatin1Char('['))) << c.text << " / " << c.query;
        }
        // The row is deleted with plain SQL, so its index row is removed by hand; without that it
        // would be left over, and expectConsistent at the end would report it as an orphan.
        db().exec(QStringLiteral("DELETE FROM ARTICLE WHERE Id = ?"), {id});
        UnindexArticles(db(), {id});
    }
    // What is stored is the text as read.
    const qint64 cut = addArticle(QStringLiteral("restau-\nration"));
    IndexArticles(db(), {cut});
    QSqlQuery stored = db().exec(QStringLiteral("SELECT Title FROM ARTICLE_FTS WHERE %1 = ?")
                                     .arg(OnServerEngine() ? QStringLiteral("Id") : QStringLiteral("rowid")),
                                 {cut});
    ASSERT_TRUE(stored.next());
    // The hyphen and line end are kept as written; the joining happens only in the words the index
    // takes from the text.
    EXPECT_EQ(stored.value(0).toString(), QStringLiteral("restau-\nration"));
    expectConsistent("after the cases");
}

// An index written in an older form is refused by the search, reported by
// the check, and emptied then written again by the indexing pass.
TEST_F(FullTextIndexTest, AnIndexOfAnOlderFormIsRebuiltNotUsed)
{
    const qint64 id = addArticle(QStringLiteral("Les chevaux"));
    IndexArticles(db(), {id});
    EXPECT_FALSE(FullTextIndexOutdated(db()));
    // Removing this row is enough for the index to read as written in an older form.
    db().exec(
        QStringLiteral("DELETE FROM OBJECT_VAL_STR WHERE ID_CLASS=-98 AND ID_ATTRIBUTE=-98 AND USERID=-98"));
    EXPECT_TRUE(FullTextIndexOutdated(db()));
    // The search must refuse the outdated index and throw, not answer from it.
    try {
        SearchFullText(db(), ParseFullTextQuery(QStringLiteral("chevaux")), {1}, 10, 0);
        ADD_FAILURE() << "an index of an older form answered";
    } catch (const DbError &e) {
        EXPECT_EQ(e.message(), FullTextIndexOutdatedText());
    }
    const FullTextCheck check = CheckFullTextIndex(db());
    EXPECT_TRUE(check.outdatedForm);
    EXPECT_FALSE(check.ok());
    // Every indexed article counts as stale while the form is outdated.
    EXPECT_EQ(check.stale, Ids{id});

    // The first call empties the index and renews its form; the second finds nothing left to do.
    EXPECT_TRUE(RenewOutdatedFullTextIndex(db()));
    EXPECT_FALSE(RenewOutdatedFullTextIndex(db()));
    EXPECT_FALSE(FullTextIndexOutdated(db()));
    // After renewal the index is empty, so its one article waits for the indexing pass.
    EXPECT_EQ(CountUnindexedArticles(db()), 1);
    IndexArticles(db(), NextUnindexedArticles(db(), 100));
    EXPECT_TRUE(CheckFullTextIndex(db()).ok());
    // The prefix "chevau*" finds "chevaux" in the rewritten index.
    EXPECT_EQ(SearchFullText(db(), ParseFullTextQuery(QStringLiteral("chevau*")), {1}, 10, 0).total, 1);
}

TEST_F(FullTextIndexTest, SavingAnArticleAndItsAuthorsKeepsItsRowAndDeletingRemovesIt)
{
    // Saving through the dataset adds the row first, then on each edit replaces its words: "maree"
    // no longer finds the article once the title is "Naufrage".
    Dataset &articles = openArticles();
    articles.append();
    articles.setValue(QStringLiteral("Title"), QStringLiteral("Marée noire"));
    articles.post();
    const qint64 key = articles.currentKey();
    EXPECT_EQ(found(QStringLiteral("maree")), Ids{key});
    expectConsistent("after the first save");

    articles.edit();
    articles.setValue(QStringLiteral("Title"), QStringLiteral("Naufrage"));
    articles.setValue(QStringLiteral("Keyword"), QStringLiteral("pétrole"));
    articles.post();
    EXPECT_EQ(found(QStringLiteral("petrole naufrage")), Ids{key});
    EXPECT_TRUE(found(QStringLiteral("maree")).isEmpty());

    // Authors linked and unlinked through the article's author list.
    const qint64 author = insert(
        QStringLiteral("INSERT INTO AUTHOR (Id_File, Name) VALUES (-1, 'Albert Londres')"), {}, "AUTHOR");
    Dataset &links = module().ArticleAuthor();
    links.setWhere(QStringLiteral("WHERE Id_Ref=") + QString::number(key));
    links.open();
    links.append();
    links.setValue(QStringLiteral("Id_File"), 1);
    links.setValue(QStringLiteral("Id_Ref"), key);
    // Linking the author adds its name to the article's row, and deleting the link takes it out
    // again.
    SaveAuthorLink(links, author);
    EXPECT_EQ(found(QStringLiteral("londres")), Ids{key});
    expectConsistent("after linking an author");
    ASSERT_TRUE(DeleteAuthorLink(links, links.currentKey()));
    EXPECT_TRUE(found(QStringLiteral("londres")).isEmpty());
    expectConsistent("after unlinking the author");

    // A change the index cannot follow is not made: the row stays as it was being edited.
    RefuseChanges(db(), QStringLiteral("refuse_index"),
                  OnServerEngine() ? QStringLiteral("BEFORE INSERT ON ARTICLE_FTS")
                                   : QStringLiteral("BEFORE INSERT ON ARTICLE_FTS_content"),
                  QString(), QStringLiteral("index plein"));
    articles.edit();
    articles.setValue(QStringLiteral("Title"), QStringLiteral("Tempête"));
    EXPECT_THROW(articles.post(), DbError);
    // The article's write and its index write fail together: the dataset stays in Edit, and the
    // stored title stays "Naufrage".
    EXPECT_EQ(articles.state(), Dataset::State::Edit);
    EXPECT_EQ(
        db().scalar(QStringLiteral("SELECT Title FROM ARTICLE WHERE Id=") + QString::number(key)).toString(),
        QStringLiteral("Naufrage"));
    AllowChanges(db(), QStringLiteral("refuse_index"),
                 OnServerEngine() ? QStringLiteral("ARTICLE_FTS") : QStringLiteral("ARTICLE_FTS_content"));
    // With the trigger gone, the same pending edit posts, and its index row follows.
    articles.post();
    EXPECT_EQ(found(QStringLiteral("tempete")), Ids{key});

    // Deleted, the article leaves the index with the text read from its documents.
    addText(key, 0, 5, 1, QStringLiteral("lu sur l'image"));
    // The document's text is indexed explicitly, since it was inserted with plain SQL.
    IndexArticles(db(), {key});
    EXPECT_EQ(found(QStringLiteral("image")), Ids{key});
    ASSERT_TRUE(articles.locateKey(key));
    // The deletion removes both the article's index row and its document texts.
    module().DeleteCurrentArticle();
    EXPECT_TRUE(found(QStringLiteral("tempete")).isEmpty());
    EXPECT_TRUE(found(QStringLiteral("image")).isEmpty());
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM DOCUMENTTEXT")).toInt(), 0);
    expectConsistent("after the deletion");
}

// Magazines, publishers, authors and tree nodes lend their names to the
// articles' index rows: renaming or deleting them rewrites those rows.
TEST_F(FullTextIndexTest, RenamesAndDeletionsOfRecordsRewriteTheRowsOfTheirArticles)
{
    const qint64 publisher = insert(
        QStringLiteral("INSERT INTO PUBLISHER (Id_File, Title) VALUES (-1, 'Hachette')"), {}, "PUBLISHER");
    const qint64 magazine = insert(
        QStringLiteral("INSERT INTO MAGAZINE (Id_File, Title, Id_Publisher) VALUES (-1, 'Le Matin', ?)"),
        {publisher}, "MAGAZINE");
    const qint64 author =
        insert(QStringLiteral("INSERT INTO AUTHOR (Id_File, Name) VALUES (-1, 'Colette')"), {}, "AUTHOR");
    // Only this article uses the magazine, the author and the category; "other" must never be
    // found by their names.
    const qint64 article = addArticle(QStringLiteral("Chronique"), QStringLiteral(", Id_Magazine, Category"),
                                      {magazine, QStringLiteral("Arts/Théâtre")});
    const qint64 other = addArticle(QStringLiteral("Autre"));
    db().exec(QStringLiteral("INSERT INTO L_AUTHOR (Id_File, Id_Ref, Id_Author) VALUES (1, ?, ?)"),
              {article, author});
    IndexArticles(db(), {article, other});

    // Opens the list if needed, moves to the record and posts the new name through the module's
    // dataset, the path whose save rewrites the rows of that record's articles.
    auto rename = [&](Dataset &list, qint64 key, const char *field, const char *name) {
        if (!list.isOpen())
            list.open();
        ASSERT_TRUE(list.locateKey(key));
        list.edit();
        list.setValue(QLatin1String(field), QString::fromUtf8(name));
        list.post();
    };
    rename(module().MagazineList(), magazine, "Title", "Le Soir");
    EXPECT_EQ(found(QStringLiteral("soir")), Ids{article});
    EXPECT_TRUE(found(QStringLiteral("matin")).isEmpty());
    // The publisher reaches the article only through its magazine, yet its new name reaches the
    // article's row too.
    rename(module().PublisherList(), publisher, "Title", "Larousse");
    EXPECT_EQ(found(QStringLiteral("larousse")), Ids{article});
    rename(module().AuthorList(), author, "Name", "Sido");
    EXPECT_EQ(found(QStringLiteral("sido")), Ids{article});
    expectConsistent("after the renames");

    // A category node renamed: its articles' paths change, and their rows with them.
    TreePathChange change;
    change.oldPath = QStringLiteral("Arts");
    change.newPath = QStringLiteral("Spectacles");
    // Both the renamed node and its child are listed, so the article's path "Arts/Théâtre" becomes
    // "Spectacles/Théâtre".
    change.ownPaths = {QStringLiteral("Arts"), QStringLiteral("Arts/Théâtre")};
    ApplyPathChange(scratch.context, TreeKind::Category, change);
    EXPECT_EQ(found(QStringLiteral("spectacles theatre")), Ids{article});
    EXPECT_TRUE(found(QStringLiteral("arts")).isEmpty());

    ASSERT_TRUE(module().MagazineList().locateKey(magazine));
    // Deleting the magazine takes both its name and its publisher's out of the row, since the
    // article reached the publisher through it; the article's own title stays.
    DeleteRecord(scratch.context, RecordKind::Magazine);
    EXPECT_TRUE(found(QStringLiteral("soir")).isEmpty());
    EXPECT_TRUE(found(QStringLiteral("larousse")).isEmpty());
    ASSERT_TRUE(module().AuthorList().locateKey(author));
    DeleteRecord(scratch.context, RecordKind::Author);
    EXPECT_TRUE(found(QStringLiteral("sido")).isEmpty());
    EXPECT_EQ(found(QStringLiteral("chronique")), Ids{article});
    expectConsistent("after the deletions");
}

TEST_F(FullTextIndexTest, ImportedAndDuplicatedArticlesAreIndexedWithTheirTexts)
{
    ImportOptions options;
    options.dossierId = 1;
    options.separator = QStringLiteral(";");
    // With two lines per transaction the rows are written across more than one transaction.
    options.linesPerTransaction = 2;
    options.links = {{QStringLiteral("Titre"), QStringLiteral("T")},
                     {QStringLiteral("Magazine"), QStringLiteral("M")},
                     {QStringLiteral("Auteur n°1 (Nom)"), QStringLiteral("A")}};
    // The first line is the header whose names "T", "M" and "A" match the links; the second number
    // of each pair is the line's number. The third line has no author, the fourth no magazine.
    const ImportResult result =
        ImportArticles(db(),
                       {{QStringLiteral("T;M;A"), 1},
                        {QStringLiteral("Les vendanges;Terre de vins;Jeanne Dupré"), 2},
                        {QStringLiteral("Récoltes tardives;Terre de vins;"), 3},
                        {QStringLiteral("Gel de printemps;;Paul Gel"), 4}},
                       4, options);
    ASSERT_EQ(result.imported, 3) << result.error.toStdString();
    // "vin" finds both articles of "Terre de vins" through the stem of "vins"; "gel" finds only
    // the fourth, whose title and author both hold it.
    EXPECT_EQ(found(QStringLiteral("vin")).size(), 2);
    EXPECT_EQ(found(QStringLiteral("dupre vendange")).size(), 1);
    EXPECT_EQ(found(QStringLiteral("gel")).size(), 1);
    expectConsistent("after the import");

    // A copy with its documents takes the text read from them.
    const qint64 source = found(QStringLiteral("vendanges")).value(0);
    // The picture belongs to the source, and its text, written as read, is indexed with the source
    // before the copies are made.
    const qint64 picture =
        insert(QStringLiteral("INSERT INTO DOCUMENTIMG (Id_File, Id_Ref, DoType, Title) VALUES "
                              "(1, ?, 0, 'Page 1')"),
               {source}, "DOCUMENTIMG");
    addText(source, 0, picture, 1, QStringLiteral("Grappes dorées"));
    IndexArticles(db(), {source});
    DuplicateOptions copies;
    copies.count = 2;
    copies.authors = true;
    copies.documents = true;
    // Two copies, each with the source's authors and documents.
    const QList<qint64> created = DuplicateArticle(scratch.context, source, copies);
    ASSERT_EQ(created.size(), 2);
    Ids expected = Ids{source} + created;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found(QStringLiteral("grappes dupre")), expected);
    // Each copy's text hangs on a new document, so exactly two read texts point at a document
    // other than the picture.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM DOCUMENTTEXT WHERE State=1 AND Id_Doc<>") +
                          QString::number(picture))
                  .toInt(),
              2);
    expectConsistent("after the duplication");
}

TEST_F(FullTextIndexTest, TheCheckNamesMissingStaleAndLeftOverRowsAndTheBackgroundWorkFindsTheMissing)
{
    const qint64 a = addArticle(QStringLiteral("Premier"));
    const qint64 b = addArticle(QStringLiteral("Deuxième"));
    const qint64 c = addArticle(QStringLiteral("Troisième"));
    // Written by another program: no index row yet.
    const qint64 d = addArticle(QStringLiteral("Quatrième"));
    // d is left out on purpose, as an article written by another program would be.
    IndexArticles(db(), {a, b, c});
    const QString key = OnServerEngine() ? QStringLiteral("Id") : QStringLiteral("rowid");
    // b's row now holds a title that is no longer the article's, and c's row outlives its article.
    db().exec(QStringLiteral("UPDATE ARTICLE_FTS SET Title='Autre chose' WHERE %1=%2").arg(key).arg(b));
    db().exec(QStringLiteral("DELETE FROM ARTICLE WHERE Id=") + QString::number(c));
    FullTextCheck check = CheckFullTextIndex(db());
    EXPECT_EQ(check.missing, Ids{d});
    EXPECT_EQ(check.stale, Ids{b});
    EXPECT_EQ(check.orphans, Ids{c});
    EXPECT_FALSE(check.ok());
    // The server also keeps the words to search in Words, so a row can hold the right texts and
    // still be stale.
    if (OnServerEngine()) {
        // The texts are right, the words the server would search are not.
        IndexArticles(db(), {b});
        db().exec(QStringLiteral("UPDATE ARTICLE_FTS SET Words = to_tsvector('simple', 'rien') WHERE Id=") +
                  QString::number(a));
        EXPECT_EQ(CheckFullTextIndex(db()).stale, Ids{a});
        IndexArticles(db(), {a});
    }

    EXPECT_EQ(CountUnindexedArticles(db()), 1);
    // The background pass finds d, the one article without a row.
    EXPECT_EQ(NextUnindexedArticles(db(), 10), Ids{d});
    IndexArticles(db(), NextUnindexedArticles(db(), 10));
    IndexArticles(db(), {b, c}); // c is gone: its row goes
    EXPECT_EQ(CountUnindexedArticles(db()), 0);
    expectConsistent("after mending");
    EXPECT_EQ(found(QStringLiteral("quatrieme")), Ids{d});
}

// A restore brings back the archive's own index; an archive of an older
// version gets the tables, its articles waiting for the background indexing.
TEST_F(FullTextIndexTest, ARestoreBringsBackTheIndexOfItsArchive)
{
    // Backup and restore copy the file of the embedded engine, so this test runs only there.
    SKIP_ON_SERVER_ENGINE("La sauvegarde et la restauration copient le fichier de la base intégrée.");
    // The Backup folder is made before the backup runs.
    QDir().mkpath(scratch.context.paths.dataDir + QStringLiteral("Backup"));
    const qint64 kept = addArticle(QStringLiteral("Archivé"));
    IndexArticles(db(), {kept});
    const QString archive = scratch.root() + QStringLiteral("index.bkp");
    BackupDatabase(scratch.context, feedback, archive);
    // The changed title and the later article are indexed after the backup, so only the archive's
    // index holds the old title.
    db().exec(QStringLiteral("UPDATE ARTICLE SET Title='Changé' WHERE Id=") + QString::number(kept));
    IndexArticles(db(), {kept});
    const qint64 later = addArticle(QStringLiteral("Ajouté"));
    IndexArticles(db(), {later});

    RestoreDatabase(scratch.context, feedback, archive, {});
    // The restored index finds the archived title again, through its folded form "archive".
    EXPECT_EQ(found(QStringLiteral("archive")), Ids{kept});
    EXPECT_TRUE(found(QStringLiteral("change ajoute")).isEmpty());
    expectConsistent("after the restore");
}
