/*
 * Runs full-text searches against a scratch database that the fixture fills with dossiers, a
 * magazine, nine articles and the read texts of one article's picture and file, then indexes. Each
 * test parses a query with ParseFullTextQuery and passes it, with a list of dossiers, to
 * FullTextArticleIds or SearchFullText, comparing the ids, pages, hits and snippets returned.
 * Refusals arrive as a DbError carrying the same text as the query's error. Other tests cover the
 * query bound, the indexed-text bound, the selection WHERE clause, an ODBC connection to the file,
 * and how DescribeFullTextHit chooses a snippet window.
 */
#include "TestSupport.h"

#include "app/Startup.h"
#include "search/FullTextIndex.h"
#include "search/FullTextQuery.h"
#include "search/FullTextSearch.h"
#include "search/FullTextSelection.h"
#include "storage/Database.h"
#include "storage/InputLimits.h"

#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Two dossiers ("Presse" 1, "Archives" 2 with a password), one magazine, and
// articles whose texts the query table needs; article 8 has two pictures
// (the first without text) and an attached file whose texts were read.
class FullTextSearchTest : public ::testing::Test
{
protected:
    // The order matters: the database is opened before any insert, key counters are caught up
    // after the rows with explicit ids are in, and IndexArticles runs last so it sees every text.
    // A later change to a text needs another IndexArticles call, as the long-document test shows.
    void SetUp() override
    {
        scratch.open(db);
        db.exec(QStringLiteral("INSERT INTO PROFILES (ID, LoginName) VALUES (1, 'Presse'), (2, 'Archives')"));
        db.exec(QStringLiteral("INSERT INTO PUBLISHER (Id, Id_File, Title) VALUES (3, -1, 'Editions A')"));
        db.exec(QStringLiteral(
            "INSERT INTO MAGAZINE (Id, Id_File, Id_Publisher, Title) VALUES (5, -1, 3, 'Le Quotidien')"));
        const struct
        {
            int id, dossier;
            // Only article 1 has a press date; the others store NULL, and the hit test expects it
            // shown as "15/03/2024".
            const char *title, *comment, *keywords, *date;
        } articles[] = {
            {1, 1, "Les élections municipales à Paris", "Le maire sortant l'emporte.", "politique",
             "2024-03-15"},
            {2, 1, "Été caniculaire", "Une œuvre d'art dans la chaleur de l'ÉTÉ", "météo", nullptr},
            {3, 1, "Le porte-monnaie perdu", "Retrouvé sous un banc", "faits divers", nullptr},
            {4, 1, "Football : la coupe du monde", "Le sport roi", "sport; football", nullptr},
            {5, 1, "Rugby", "La coupe du monde de rugby, un sport de combat", "sport", nullptr},
            {6, 1, "Chevaux de course", "Un cheval gagne au galop", "hippisme", nullptr},
            {7, 1, "Jument primée", "Une jument au concours agricole", "hippisme", nullptr},
            {8, 1, "Rapport annuel", "Les comptes", "finances", nullptr},
            {9, 2, "Élection en Corse", "Le scrutin régional", "politique", nullptr},
        };
        // The dossier goes into ARTICLE.Id_File, and every article belongs to magazine 5.
        for (const auto &a : articles)
            db.exec(QStringLiteral("INSERT INTO ARTICLE (Id, Id_File, Id_Magazine, Title, Comment, Keyword, "
                                   "PressDate) VALUES (?, ?, 5, ?, ?, ?, ?)"),
                    {a.id, a.dossier, QString::fromUtf8(a.title), QString::fromUtf8(a.comment),
                     QString::fromUtf8(a.keywords),
                     a.date ? QVariant(QString::fromUtf8(a.date)) : QVariant()});
        // Article 8 has pictures 20 and 21, but DOCUMENTTEXT holds text for picture 21 only (Kind
        // 0), so a match there is reported as the second picture. The Kind 1 row is file 30's
        // text. The picture text keeps a blank line and raw <b> tags, which the snippet tests rely
        // on.
        db.exec(QStringLiteral("INSERT INTO DOCUMENTIMG (Id, Id_File, Id_Ref, DoType, Title) VALUES "
                               "(20, 1, 8, 0, 'Couverture'), (21, 1, 8, 0, 'Page 2')"));
        db.exec(QStringLiteral("INSERT INTO DOCUMENTFILE (Id, Id_File, Id_Ref, DoType, FileName) VALUES "
                               "(30, 1, 8, 0, 'rapport.pdf')"));
        db.exec(
            QStringLiteral("INSERT INTO DOCUMENTTEXT (Kind, Id_Doc, Id_Ref, Id_File, State, Content, Pages) "
                           "VALUES (0, 21, 8, 1, 1, ?, 1), (1, 30, 8, 1, 1, ?, 3)"),
            {QStringLiteral("Page deux.\n\nL'élection du président du conseil <b>d'administration</b>"),
             QStringLiteral("Rapport financier confidentiel")});
        CatchUpKeyCounters(db);
        IndexArticles(db, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    }

    // Searches dossier 1 unless told otherwise and sorts the ids, so the cases compare sets rather
    // than rank order.
    QList<qint64> found(const QString &typed, const QList<int> &dossiers = {1})
    {
        const FullTextQuery query = ParseFullTextQuery(typed);
        EXPECT_TRUE(query.isValid()) << typed.toStdString() << ": " << query.error.toStdString();
        QList<qint64> ids = FullTextArticleIds(db, query, dossiers);
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // Declared before db, so the scratch database outlives the connection when the fixture is
    // destroyed.
    ScratchDatabase scratch;
    Database db;
};

} // namespace

// One table for both engines: the same query finds the same articles on the
// file and on the server.
TEST_F(FullTextSearchTest, QueryTableFindsTheSameArticlesOnEveryEngine)
{
    // Expected ids are listed in ascending order to match found(). For example, "election" finds 1
    // by its title and 8 by picture 21's text, but not 9, which is in dossier 2. "titre:rapport"
    // finds 8 by its title, while "image:rapport" finds nothing because picture 21's text lacks
    // the word. "coupe -\"du monde de rugby\"" keeps 4 and drops 5, whose comment holds that
    // phrase.
    const struct
    {
        const char *typed;
        QList<qint64> expected;
    } cases[] = {
        // accents and case folded, plurals and elisions
        {"election", {1, 8}},
        {"ÉLECTION", {1, 8}},
        {"élections", {1, 8}},
        {"l'élection", {1, 8}},
        {"ete", {2}},
        {"oeuvre", {2}},
        {"œuvre ÉTÉ", {2}},
        {"chevaux", {6}},
        // phrases, hyphens, prefixes
        {"\"coupe du monde\"", {4, 5}},
        {"\"monde du coupe\"", {}},
        {"porte-monnaie", {3}},
        {"\"porte monnaie\"", {3}},
        {"monnaie-porte", {}},
        {"spor*", {4, 5}},
        {"foot*", {4}},
        {"confid*", {8}},
        // exclusion and alternatives
        {"sport -rugby", {4}},
        {"coupe -\"du monde de rugby\"", {4}},
        {"cheval OU jument", {6, 7}},
        {"jument OU cheval agricole", {7}},
        // restriction to a source
        {"titre:election", {1}},
        {"image:election", {8}},
        {"image:rapport", {}},
        {"fichier:rapport", {8}},
        {"titre:rapport", {8}},
        {"fichier:\"rapport financier\"", {8}},
        {"titre:foot*", {4}},
        {"titre:spor*", {}},
        // the magazine is part of the article's text
        {"quotidien municipales", {1}},
        // hostile input is searched as words, never as the engine's syntax
        {"NEAR(élection", {}},
        {"Title:élection", {}},
        {"coupe) OR (rugby", {}},
        {"'; DROP TABLE ARTICLE; --", {}},
        {"\"rugby", {5}},
        {"rugby\"", {5}},
        {"{Title}: rugby", {}},
        {"rugby ^ * + :", {5}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(found(QString::fromUtf8(c.typed)), c.expected) << c.typed;
    // Nine articles remain after the hostile inputs, so none of them ran as SQL.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM ARTICLE")).toInt(), 9);
}

// An empty dossier list, or a dossier with no articles, finds nothing rather than everything.
TEST_F(FullTextSearchTest, SearchesOnlyTheDossiersGiven)
{
    EXPECT_EQ(found(QStringLiteral("election"), {1, 2}), (QList<qint64>{1, 8, 9}));
    EXPECT_EQ(found(QStringLiteral("election"), {2}), QList<qint64>{9});
    EXPECT_EQ(found(QStringLiteral("election"), {}), QList<qint64>{});
    EXPECT_EQ(found(QStringLiteral("election"), {7}), QList<qint64>{});
}

// Articles 4, 5, 6 and 7 match. Pages of 3 at offsets 0 and 3 return 3 hits and then 1, each
// reporting the total of 4. Joined together, they must equal the single 50-wide page, so the
// ranking is stable between calls.
TEST_F(FullTextSearchTest, PagesComeInRankOrderWithTheirTotal)
{
    const FullTextQuery query = ParseFullTextQuery(QStringLiteral("sport OU cheval OU jument OU coupe"));
    const FullTextPage all = SearchFullText(db, query, {1}, 50, 0);
    ASSERT_EQ(all.total, 4);
    ASSERT_EQ(all.hits.size(), 4);
    QList<qint64> paged;
    for (int offset = 0; offset < 5; offset += 3) {
        const FullTextPage page = SearchFullText(db, query, {1}, 3, offset);
        EXPECT_EQ(page.total, 4);
        for (const FullTextHit &hit : page.hits)
            paged.append(hit.id);
    }
    QList<qint64> ranked;
    for (const FullTextHit &hit : all.hits)
        ranked.append(hit.id);
    EXPECT_EQ(paged, ranked);
    // A word of the title weighs more than the same word in a comment, on both engines.
    const FullTextPage coupe = SearchFullText(db, ParseFullTextQuery(QStringLiteral("coupe")), {1}, 50, 0);
    ASSERT_EQ(coupe.hits.size(), 2);
    EXPECT_EQ(coupe.hits.at(0).id, 4);
    EXPECT_EQ(coupe.hits.at(1).id, 5);
    // A page past the end is empty but still says how many there are.
    const FullTextPage past = SearchFullText(db, ParseFullTextQuery(QStringLiteral("coupe")), {1}, 10, 10);
    EXPECT_TRUE(past.hits.isEmpty());
    EXPECT_EQ(past.total, 2);
}

// Only article 8 holds both words, in picture 21's text. With default marks, matches are
// bracketed, the blank line collapses to one space and the text's own <b> stays raw. With Html
// marks, the text's own tags are escaped, and the match alone is wrapped in <b>.
TEST_F(FullTextSearchTest, HitsSayWhereTheWordsAreWithASnippet)
{
    const FullTextPage page =
        SearchFullText(db, ParseFullTextQuery(QStringLiteral("élection président")), {1}, 10, 0);
    ASSERT_EQ(page.hits.size(), 1);
    const FullTextHit &hit = page.hits.first();
    EXPECT_EQ(hit.id, 8);
    EXPECT_EQ(hit.dossier, 1);
    EXPECT_EQ(hit.title, QStringLiteral("Rapport annuel"));
    EXPECT_EQ(hit.magazine, QStringLiteral("Le Quotidien"));
    EXPECT_EQ(hit.foundIn, QStringList{QStringLiteral("image n° 2")});
    EXPECT_EQ(hit.pictureId, 21);
    EXPECT_EQ(hit.pictureNumber, 2);
    EXPECT_EQ(hit.snippet,
              QStringLiteral("Page deux. L'[élection] du [président] du conseil <b>d'administration</b>"));

    const FullTextPage html = SearchFullText(db, ParseFullTextQuery(QStringLiteral("administration")), {1},
                                             10, 0, SnippetMarks::Html());
    ASSERT_EQ(html.hits.size(), 1);
    EXPECT_EQ(
        html.hits.first().snippet,
        QStringLiteral(
            "Page deux. L'élection du président du conseil &lt;b&gt;d'<b>administration</b>&lt;/b&gt;"));

    // Article 1 has "municipales" and "paris" in its title and "maire" in its comment, so both
    // sources are listed in that order. A pictureId of -1 means no picture matched.
    const FullTextPage title =
        SearchFullText(db, ParseFullTextQuery(QStringLiteral("municipales paris maire")), {1}, 10, 0);
    ASSERT_EQ(title.hits.size(), 1);
    EXPECT_EQ(title.hits.first().foundIn,
              (QStringList{QStringLiteral("titre"), QStringLiteral("commentaire")}));
    EXPECT_EQ(title.hits.first().date, QStringLiteral("15/03/2024"));
    EXPECT_EQ(title.hits.first().pictureId, -1);
}

// SearchFullText refuses by throwing, not by returning an empty page, so reaching FAIL means the
// query ran.
TEST_F(FullTextSearchTest, RefusesAQueryWithNothingToFind)
{
    try {
        SearchFullText(db, ParseFullTextQuery(QStringLiteral("-rugby")), {1}, 10, 0);
        FAIL() << "une recherche de seuls mots exclus a été exécutée";
    } catch (const DbError &e) {
        EXPECT_EQ(e.message(), FullTextOnlyExclusionsText());
    }
}

// A query is bounded in words, phrases and exclusions included: refused
// before any statement reaches the engine, on both engines alike.
TEST_F(FullTextSearchTest, RefusesAQueryOfTooManyWords)
{
    // Exactly InputLimits::QueryTerms distinct words are accepted. Each case adds one more word,
    // whether free, inside a phrase or inside an excluded phrase, and the error counts QueryTerms
    // + 1. The message is expected to name 64.
    QStringList words;
    for (qint64 i = 0; i < InputLimits::QueryTerms; ++i)
        words << QStringLiteral("mot%1").arg(i);
    EXPECT_TRUE(ParseFullTextQuery(words.join(QLatin1Char(' '))).isValid());
    const struct
    {
        QString typed;
        qint64 words;
    } cases[] = {
        {words.join(QLatin1Char(' ')) + QStringLiteral(" rugby"), InputLimits::QueryTerms + 1},
        {QLatin1Char('"') + words.join(QLatin1Char(' ')) + QStringLiteral(" un\""),
         InputLimits::QueryTerms + 1},
        {QStringLiteral("rugby -\"") + words.join(QLatin1Char(' ')) + QLatin1Char('"'),
         InputLimits::QueryTerms + 1},
    };
    for (const auto &c : cases) {
        const FullTextQuery query = ParseFullTextQuery(c.typed);
        EXPECT_EQ(query.error, FullTextTooManyWordsText(c.words));
        EXPECT_TRUE(query.error.contains(QStringLiteral("au-delà de la limite de 64 mots")))
            << query.error.toStdString();
        // The refusal must come from SearchFullText itself, before any statement runs, with the
        // same text as the parser's error.
        try {
            SearchFullText(db, query, {1}, 10, 0);
            ADD_FAILURE() << "une recherche de trop de mots a été exécutée";
        } catch (const DbError &e) {
            EXPECT_EQ(e.message(), FullTextTooManyWordsText(c.words));
        }
    }
}

// A long read text is indexed and shown from its start only: the words past
// the bound are not found, those before it are, with their snippet.
TEST_F(FullTextSearchTest, IndexesTheStartOfALongDocumentOnly)
{
    // The text starts with 20 characters holding "rarissime", followed by IndexedTextChars
    // characters of "x ", so "lointaine" begins past the bound and is not indexed.
    QString text = QStringLiteral("ouverture rarissime ");
    text += QStringLiteral("x ").repeated(InputLimits::IndexedTextChars / 2);
    text += QStringLiteral(" lointaine");
    // Kind 1 with Id_Doc 30 is the attached file's text; article 8 is re-indexed so the new text
    // is seen.
    db.exec(QStringLiteral("UPDATE DOCUMENTTEXT SET Content=? WHERE Kind=1 AND Id_Doc=30"), {text});
    IndexArticles(db, {8});
    EXPECT_EQ(found(QStringLiteral("rarissime")), (QList<qint64>{8}));
    EXPECT_TRUE(found(QStringLiteral("lointaine")).isEmpty());
    const FullTextPage page = SearchFullText(db, ParseFullTextQuery(QStringLiteral("rarissime")), {1}, 10, 0);
    ASSERT_EQ(page.hits.size(), 1);
    EXPECT_TRUE(page.hits.first().snippet.contains(QStringLiteral("[rarissime]")))
        << page.hits.first().snippet.toStdString();
    // The snippet stays short even though the stored text is long.
    EXPECT_LT(page.hits.first().snippet.size(), 400);
}

// The full-text result as the selection the exports and lists apply: the
// articles of the dossier the query finds, nothing else.
TEST_F(FullTextSearchTest, SelectionWhereListsTheArticlesFound)
{
    // The clause restricts to the dossier and the ids found. A query with no hits gives the list
    // (-1), which matches none of the fixture's ids. HasCurrentSelection follows whether
    // fullTextSelection is empty.
    AppContext &context = scratch.context;
    context.fullTextSelection = QStringLiteral("election");
    EXPECT_EQ(FullTextSelectionWhere(db, context.fullTextSelection, 1),
              QStringLiteral("WHERE ARTICLE.Id_File=1 AND ARTICLE.Id IN (1,8)"));
    EXPECT_EQ(FullTextSelectionWhere(db, QStringLiteral("introuvable"), 1),
              QStringLiteral("WHERE ARTICLE.Id_File=1 AND ARTICLE.Id IN (-1)"));
    EXPECT_TRUE(HasCurrentSelection(context, 1));
    context.fullTextSelection.clear();
    EXPECT_FALSE(HasCurrentSelection(context, 1));
}

// The SQLite file reached through its ODBC driver has no French tokenizer:
// the search says so instead of failing on the engine's error.
TEST(FullTextEngines, OdbcToTheFileIsRefusedWithAMessage)
{
    // The scratch file is registered as an ODBC data source and opened through it, giving the
    // OdbcSQLite engine. Both the availability check and SearchFullText report
    // FullTextUnavailableText.
    SKIP_ON_SERVER_ENGINE("the file through its ODBC driver");
    TempHome env;
    ScratchDatabase scratch;
    ASSERT_TRUE(Startup::AddOdbcDataSource(QStringLiteral("GAZETA_FTS"), scratch.file));
    Database db;
    db.openDataSource(QStringLiteral("GAZETA_FTS"));
    ASSERT_EQ(db.engine(), Database::Engine::OdbcSQLite);
    QString reason;
    EXPECT_FALSE(FullTextSearchAvailable(db, &reason));
    EXPECT_EQ(reason, FullTextUnavailableText());
    try {
        SearchFullText(db, ParseFullTextQuery(QStringLiteral("rugby")), {1}, 10, 0);
        FAIL() << "la recherche a été lancée";
    } catch (const DbError &e) {
        EXPECT_EQ(e.message(), FullTextUnavailableText());
    }
}

// The comment has "Alpha" near its start, then 480 characters of filler before "alpha et bêta".
// With a width of 60, the window holding both words wins over the earlier one holding only alpha.
// "beta" typed without an accent still marks "bêta". The window is cut on both sides, hence an
// ellipsis at each end and a size of at most 64.
TEST(FullTextSnippet, ChoosesTheWindowWithTheMostDifferentWords)
{
    FullTextDocument document;
    QString filler;
    for (int i = 0; i < 40; ++i)
        filler += QStringLiteral("remplissage ");
    document.comment =
        QStringLiteral("Alpha au début. ") + filler + QStringLiteral("Ici alpha et bêta ensemble. ") + filler;
    FullTextHit hit;
    DescribeFullTextHit(ParseFullTextQuery(QStringLiteral("alpha beta")), document, SnippetMarks(), hit, 60);
    EXPECT_EQ(hit.foundIn, QStringList{QStringLiteral("commentaire")});
    EXPECT_TRUE(hit.snippet.startsWith(QChar(0x2026))) << hit.snippet.toStdString();
    EXPECT_TRUE(hit.snippet.endsWith(QChar(0x2026))) << hit.snippet.toStdString();
    EXPECT_TRUE(hit.snippet.contains(QStringLiteral("Ici [alpha] et [bêta] ensemble.")))
        << hit.snippet.toStdString();
    EXPECT_LE(hit.snippet.size(), 64);

    // A phrase marks its words only where they follow each other.
    document.comment = QStringLiteral("coupe de France, puis la coupe du monde");
    DescribeFullTextHit(ParseFullTextQuery(QStringLiteral("\"coupe du monde\"")), document, SnippetMarks(),
                        hit);
    EXPECT_EQ(hit.snippet, QStringLiteral("coupe de France, puis la [coupe du monde]"));
}
