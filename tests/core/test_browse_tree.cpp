/*
 * Checks the browse tree model against a scratch database that SetUp fills with two dossiers,
 * publishers, magazines, authors, a category tree, a location tree and four articles, and then
 * opens on dossier A. The tests build the tree, list articles under chosen nodes on demand with
 * ListArticles, and follow saves, deletes and group refreshes into the article nodes already
 * listed. A QAbstractItemModelTester watches the model for the fixture's whole life, so every
 * insert, remove or rename must keep Qt's model rules. The helpers find nodes by their shown text
 * or '/' path and walk the whole tree.
 */
#include "TestSupport.h"

#include "main/BrowseTree.h"
#include "main/Dossiers.h"
#include "reference/LocationIcons.h"
#include "storage/DataModule1.h"

#include <QAbstractItemModelTester>
#include <QSqlQuery>

namespace {

// What the main window does with the data module's calls.
class TreeFollower : public DataModuleObserver
{
public:
    explicit TreeFollower(BrowseTreeModel &tree)
        : m_tree(tree)
    {}
    void ShowCurrentArticle() override {}
    void UpdateControls() override {}
    // A save passes the new caption and the article id, and every node already listed for that
    // article is updated.
    void ArticleSaved(qint64 id, const QString &caption) override { m_tree.RenameArticleNodes(caption, id); }
    // A null parent text removes the article under every node; a named parent text limits the
    // removal to nodes under that parent, as the test on removal under one parent text shows.
    void ArticleAboutToBeDeleted(qint64 id) override { m_tree.RemoveArticleNodes(QString(), id); }

private:
    // Held by reference, so the model must outlive the follower; the test that installs one clears
    // the data module's observer before the follower leaves scope.
    BrowseTreeModel &m_tree;
};

} // namespace

class BrowseTreeTest : public ::testing::Test
{
protected:
    // CurrentDossierId is set to -1 before the data module is made, so it starts with no dossier
    // open. OpenDossierData runs last, after every row it must load is in place. Shared records
    // use Id_File -1 and still show once dossier A is open, while articles carry their dossier's
    // id.
    void SetUp() override
    {
        scratch.context.CurrentDossierId = -1;
        scratch.context.dataModule = std::make_unique<TDataModule1>(scratch.context);
        dossierA = insert(QStringLiteral("INSERT INTO PROFILES (LoginName) VALUES ('A')"));
        dossierB = insert(QStringLiteral("INSERT INTO PROFILES (LoginName) VALUES ('B')"));
        hachette = insert(QStringLiteral("INSERT INTO PUBLISHER (Id_File, Title) VALUES (-1, 'Hachette')"));
        insert(QStringLiteral("INSERT INTO PUBLISHER (Id_File, Title) VALUES (-1, 'Bayard')"));
        monde = insert(
            QStringLiteral("INSERT INTO MAGAZINE (Id_File, Title, Id_Publisher) VALUES (-1, 'Le Monde', ?)"),
            {hachette});
        zebra = insert(
            QStringLiteral("INSERT INTO MAGAZINE (Id_File, Title, Id_Publisher) VALUES (-1, 'Zébra', -1)"));
        zola = insert(QStringLiteral("INSERT INTO AUTHOR (Id_File, Name) VALUES (-1, 'Zola')"));
        hugo = insert(QStringLiteral("INSERT INTO AUTHOR (Id_File, Name) VALUES (-1, 'Hugo')"));
        sport = insert(QStringLiteral("INSERT INTO TREE_CATEGORY (Id_File, NodeTitle, NodeLevel, NodePos) "
                                      "VALUES (-1, 'Sport', 0, 0)"));
        // Level 1 at position 1, right after the level-0 Sport at position 0, makes Football a
        // child of Sport; the path "Sport/Football" below depends on this placement.
        football = insert(QStringLiteral("INSERT INTO TREE_CATEGORY (Id_File, NodeTitle, NodeLevel, NodePos) "
                                         "VALUES (-1, 'Football', 1, 1)"));
        // The doubled apostrophe is SQL quoting for a single one, so the stored title is Côte
        // d'Ivoire.
        ivory = insert(QStringLiteral("INSERT INTO TREE_CATEGORY (Id_File, NodeTitle, NodeLevel, NodePos) "
                                      "VALUES (-1, 'Côte d''Ivoire', 0, 2)"));
        // Only Paris gets a stored picture, a solid 16 by 16 blue one, so its decoration can be
        // checked by pixel; Louvre, its child, has none.
        QImage icon(16, 16, QImage::Format_ARGB32);
        icon.fill(Qt::blue);
        paris = insert(
            QStringLiteral("INSERT INTO TREE_LOCATION (Id_File, NodeTitle, NodeLevel, NodePos, NodeImg) "
                           "VALUES (-1, 'Paris', 0, 0, ?)"),
            {NodeImageBytes(icon)});
        insert(QStringLiteral("INSERT INTO TREE_LOCATION (Id_File, NodeTitle, NodeLevel, NodePos) "
                              "VALUES (-1, 'Louvre', 1, 1)"));

        // The first article has two authors, so a join on authors returns it twice; the second has
        // a NULL title and is shown as "Pas de titre"; the third is on the magazine with no
        // publisher; the fourth is in dossier B and must never show while A is open.
        match = addArticle(dossierA, QStringLiteral("Match"), monde, QStringLiteral("Sport/Football"),
                           QStringLiteral("Paris"), {zola, hugo});
        untitled = addArticle(dossierA, QString(), monde, QStringLiteral("Sport"), QString(), {zola});
        abidjan = addArticle(dossierA, QStringLiteral("Abidjan"), zebra, QStringLiteral("Côte d'Ivoire"),
                             QString(), {});
        elsewhere = addArticle(dossierB, QStringLiteral("Autre dossier"), monde,
                               QStringLiteral("Sport/Football"), QStringLiteral("Paris"), {zola});
        OpenDossierData(scratch.context, dossierA);
    }

    // Values are bound in order to the '?' marks, and the id of the row just inserted is returned.
    qint64 insert(const QString &sql, const QVariantList &values = {})
    {
        QSqlQuery q = db().exec(sql, values);
        return db().lastInsertId(q, QString());
    }
    qint64 addArticle(int dossier, const QString &title, qint64 magazine, const QString &category,
                      const QString &location, const QList<qint64> &authors)
    {
        // A null QString becomes SQL NULL rather than an empty text, which is what gives the
        // untitled article its NULL Title.
        const qint64 id =
            insert(QStringLiteral("INSERT INTO ARTICLE (Id_File, Title, Id_Magazine, Category, Location) "
                                  "VALUES (?, ?, ?, ?, ?)"),
                   {dossier, title.isNull() ? QVariant() : QVariant(title), magazine, category,
                    location.isNull() ? QVariant() : QVariant(location)});
        // One link row per author, stored in the article's own dossier.
        for (qint64 author : authors)
            insert(QStringLiteral("INSERT INTO L_AUTHOR (Id_File, Id_Author, Id_Ref) VALUES (?, ?, ?)"),
                   {dossier, author, id});
        return id;
    }
    Database &db() { return *scratch.context.database; }
    TDataModule1 &dm() { return *scratch.context.dataModule; }

    // Returns the display text of every child in row order, so the comparisons check order as well
    // as content.
    QStringList childTexts(const QModelIndex &parent)
    {
        QStringList out;
        for (int r = 0; r < model.rowCount(parent); ++r)
            out << model.data(model.index(r, 0, parent)).toString();
        return out;
    }
    // Walks down from the Categories group, matching one '/'-separated title per level with the
    // model's text. When several children share a title the last one wins, and an unmatched final
    // title gives an invalid index.
    QModelIndex categoryNode(const QString &path)
    {
        QModelIndex at = model.groupIndex(BrowseKind::Categories);
        for (const QString &title : path.split(QLatin1Char('/'))) {
            QModelIndex next;
            for (int r = 0; r < model.rowCount(at); ++r)
                if (model.text(model.index(r, 0, at)) == title)
                    next = model.index(r, 0, at);
            at = next;
        }
        return at;
    }
    // Collects every node in depth-first order, parents before their children. Only nodes already
    // in the model are seen, so comparing counts before and after shows whether listing added
    // anything.
    QModelIndexList allNodes(const QModelIndex &parent = QModelIndex())
    {
        QModelIndexList out;
        for (int r = 0; r < model.rowCount(parent); ++r) {
            out << model.index(r, 0, parent);
            out << allNodes(model.index(r, 0, parent));
        }
        return out;
    }

    // Members are built in declaration order, so the context exists before the model reads it and
    // the tester is attached only after the model is complete; Fatal mode stops the test on the
    // first rule the model breaks.
    ScratchDatabase scratch;
    BrowseTreeModel model{scratch.context};
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
    int dossierA = -1, dossierB = -1;
    qint64 hachette = -1, monde = -1, zebra = -1, zola = -1, hugo = -1;
    qint64 sport = -1, football = -1, ivory = -1, paris = -1;
    qint64 match = -1, untitled = -1, abidjan = -1, elsewhere = -1;
};

TEST_F(BrowseTreeTest, BuildsTheGroupsWithTheRecordsAndBothTrees)
{
    // Only the magazines image is filled, so the decoration returned for that group must be that
    // exact image.
    QList<QImage> fixed;
    for (int i = 0; i < BrowseFixedImageCount; ++i)
        fixed << QImage(16, 16, QImage::Format_RGB32);
    fixed[ImgMagazines].fill(Qt::green);
    model.setFixedImages(fixed);
    model.BuildBrowseTree();

    // The groups keep a fixed order, while their records are sorted by title: publishers and
    // authors were inserted out of alphabetical order but are listed sorted.
    EXPECT_EQ(childTexts({}), QStringList({"Magazines", "Editeurs", "Auteurs", "Catégories", "Localisations",
                                           "Tout les articles"}));
    const struct
    {
        QLatin1StringView kind;
        int image;
    } groups[] = {{BrowseKind::Magazines, 9},  {BrowseKind::Publishers, 5}, {BrowseKind::Authors, 3},
                  {BrowseKind::Categories, 8}, {BrowseKind::Locations, 7},  {BrowseKind::All, 11}};
    for (const auto &g : groups) {
        const QModelIndex i = model.groupIndex(g.kind);
        ASSERT_TRUE(i.isValid());
        // A group node carries key -1, unlike record nodes, which carry their row id.
        EXPECT_EQ(model.dataTree(i).key, -1);
        EXPECT_EQ(model.data(i, BrowseTreeModel::ImageIndexRole).toInt(), g.image);
    }
    EXPECT_EQ(childTexts(model.groupIndex(BrowseKind::Magazines)), QStringList({"Le Monde", "Zébra"}));
    EXPECT_EQ(childTexts(model.groupIndex(BrowseKind::Publishers)), QStringList({"Bayard", "Hachette"}));
    EXPECT_EQ(childTexts(model.groupIndex(BrowseKind::Authors)), QStringList({"Hugo", "Zola"}));
    EXPECT_EQ(model.dataTree(model.findNode(BrowseKind::Magazine, monde)).kind, QStringLiteral("magazine"));
    EXPECT_EQ(model.data(model.groupIndex(BrowseKind::Magazines), Qt::DecorationRole).value<QImage>(),
              fixed[ImgMagazines]);

    const QModelIndex footballNode = categoryNode(QStringLiteral("Sport/Football"));
    ASSERT_TRUE(footballNode.isValid());
    // The path joins the titles from the root with '/', the same form stored in an article's
    // Category.
    EXPECT_EQ(model.nodePath(footballNode), QStringLiteral("Sport/Football"));
    EXPECT_EQ(model.dataTree(footballNode).key, football);
    const QModelIndex parisNode = model.findNode(BrowseKind::Location, paris);
    // Pixel (3, 3) is inside the stored blue picture, so the test shows that the stored bytes
    // reach the decoration.
    EXPECT_EQ(model.data(parisNode, Qt::DecorationRole).value<QImage>().pixelColor(3, 3), QColor(Qt::blue));
    EXPECT_EQ(childTexts(parisNode), QStringList{"Louvre"});
    // Category nodes and a location without a picture show a blank one: the
    // picture's room stays, and what is listed under them stays indented.
    for (const QModelIndex &blank : {footballNode, model.index(0, 0, parisNode)}) {
        const QImage picture = model.data(blank, Qt::DecorationRole).value<QImage>();
        EXPECT_EQ(picture.size(), QSize(16, 16)) << model.text(blank).toStdString();
        EXPECT_EQ(picture.pixelColor(8, 8).alpha(), 0);
    }
}

// A dossier with no articles still gets all six groups, and ListArticles on any node, groups
// included, finds no rows. Counting the nodes again shows that nothing was added anywhere.
TEST_F(BrowseTreeTest, AnEmptyDossierListsNothingAnywhere)
{
    const qint64 empty = insert(QStringLiteral("INSERT INTO PROFILES (LoginName) VALUES ('Vide')"));
    OpenDossierData(scratch.context, int(empty));
    model.BuildBrowseTree();
    EXPECT_EQ(model.rowCount(), 6);
    const QModelIndexList nodes = allNodes();
    for (const QModelIndex &i : nodes) {
        const BrowseTreeModel::ListResult r = model.ListArticles(i);
        EXPECT_EQ(r.rows, 0) << model.text(i).toStdString();
    }
    EXPECT_EQ(allNodes().size(), nodes.size());
}

TEST_F(BrowseTreeTest, EachArticleIsListedOnceUnderEachOfItsNodes)
{
    model.BuildBrowseTree();
    const QModelIndex zolaNode = model.findNode(BrowseKind::Author, zola);
    const QModelIndex mondeNode = model.findNode(BrowseKind::Magazine, monde);

    // rows counts the rows the query returned, and added counts the new child nodes; the repeated
    // article is merged by id, so three rows give two nodes.
    BrowseTreeModel::ListResult r = model.ListArticles(mondeNode);
    EXPECT_EQ(r.rows, 3); // Match comes once per author
    EXPECT_EQ(r.added, 2);
    EXPECT_EQ(childTexts(mondeNode), QStringList({"Pas de titre", "Match"}));
    EXPECT_EQ(model.dataTree(model.index(1, 0, mondeNode)).kind, QStringLiteral("article"));
    EXPECT_EQ(model.dataTree(model.index(1, 0, mondeNode)).key, match);
    EXPECT_EQ(model.data(model.index(1, 0, mondeNode), BrowseTreeModel::ImageIndexRole).toInt(), ImgArticle);

    // Clicking again adds nothing.
    r = model.ListArticles(mondeNode);
    EXPECT_EQ(r.rows, 3);
    EXPECT_EQ(r.added, 0);
    // The second call's rows were all present already, so no node is duplicated.
    EXPECT_EQ(model.rowCount(mondeNode), 2);

    model.ListArticles(zolaNode);
    model.ListArticles(model.findNode(BrowseKind::Author, hugo));
    EXPECT_EQ(childTexts(zolaNode), QStringList({"Pas de titre", "Match"}));
    EXPECT_EQ(childTexts(model.findNode(BrowseKind::Author, hugo)), QStringList{"Match"});
    // One node each under the magazine and under both of its authors.
    EXPECT_EQ(model.articleNodes(match).size(), 3);

    const struct
    {
        QModelIndex node;
        QStringList articles;
    } cases[] = {
        {model.findNode(BrowseKind::Publisher, hachette), {"Pas de titre", "Match"}},
        {model.groupIndex(BrowseKind::All), {"Pas de titre", "Abidjan", "Match"}}, // not the other dossier's
        {categoryNode(QStringLiteral("Sport")), {"Football", "Pas de titre"}},     // not the sub-node's
        {categoryNode(QStringLiteral("Sport/Football")), {"Match"}},
        {categoryNode(QStringLiteral("Côte d'Ivoire")), {"Abidjan"}},
        {model.findNode(BrowseKind::Location, paris), {"Louvre", "Match"}}, // after its sub-node
        {model.groupIndex(BrowseKind::Magazines), {"Le Monde", "Zébra"}},   // a group lists nothing
    };
    for (const auto &c : cases) {
        model.ListArticles(c.node);
        EXPECT_EQ(childTexts(c.node), c.articles) << model.text(c.node).toStdString();
    }
    // Nothing is listed under an article.
    EXPECT_EQ(model.ListArticles(model.index(0, 0, mondeNode)).rows, 0);
}

TEST_F(BrowseTreeTest, NodeTextsAreBoundNotWrittenIntoTheStatement)
{
    // Any character may reach a title: an apostrophe, a NUL (not on the server,
    // whose texts cannot hold one), a quote.
    const QString odd = OnServerEngine() ? QStringLiteral("Nul'\"x") : QStringLiteral("Nul\u0000'\"x");
    const qint64 node =
        insert(QStringLiteral("INSERT INTO TREE_CATEGORY (Id_File, NodeTitle, NodeLevel, NodePos) "
                              "VALUES (-1, ?, 1, 3)"),
               {odd});
    const qint64 article = addArticle(dossierA, QStringLiteral("Bizarre"), monde,
                                      QStringLiteral("Côte d'Ivoire/") + odd, QString(), {});
    model.BuildBrowseTree();
    const QModelIndex oddNode = model.findNode(BrowseKind::Category, node);
    ASSERT_EQ(model.nodePath(oddNode), QStringLiteral("Côte d'Ivoire/") + odd);

    QVariantList values;
    // The node's path is returned as a bound value, while the dossier id is written into the text
    // as a number.
    const QString statement = model.articleListStatement(oddNode, &values);
    EXPECT_TRUE(
        statement.contains(QStringLiteral("WHERE Article.Category=? AND Article.Id_File=%1").arg(dossierA)))
        << statement.toStdString();
    EXPECT_FALSE(statement.contains(QStringLiteral("Nul")));
    EXPECT_EQ(values, QVariantList{QStringLiteral("Côte d'Ivoire/") + odd});
    EXPECT_TRUE(statement.endsWith(QStringLiteral("\r\nORDER BY Article.Title")));
    // A group node gives no statement.
    EXPECT_TRUE(model.articleListStatement(model.groupIndex(BrowseKind::Authors)).isEmpty());

    EXPECT_EQ(model.ListArticles(oddNode).added, 1);
    EXPECT_EQ(model.dataTree(model.index(0, 0, oddNode)).key, article);
    // Côte d'Ivoire is listed after its odd child node already exists, so that child stays first
    // and the article follows.
    model.ListArticles(categoryNode(QStringLiteral("Côte d'Ivoire")));
    EXPECT_EQ(childTexts(categoryNode(QStringLiteral("Côte d'Ivoire"))),
              QStringList({odd, QStringLiteral("Abidjan")}));
}

TEST_F(BrowseTreeTest, SavedArticlesFollowTheirCaptionAndCategory)
{
    // The observer is installed before anything is posted, so every save and delete below reaches
    // the model.
    TreeFollower follower(model);
    dm().setObserver(&follower);
    model.BuildBrowseTree();
    const QModelIndex footballNode = categoryNode(QStringLiteral("Sport/Football"));
    const QModelIndex sportNode = categoryNode(QStringLiteral("Sport"));
    const QModelIndex mondeNode = model.findNode(BrowseKind::Magazine, monde);
    const QModelIndex parisNode = model.findNode(BrowseKind::Location, paris);
    for (const QModelIndex &i : {footballNode, mondeNode, parisNode, sportNode})
        model.ListArticles(i);
    ASSERT_EQ(model.articleNodes(match).size(), 3);

    // Moved to "Sport" and retitled: gone from Football only, renamed elsewhere.
    Dataset &article = dm().Article();
    ASSERT_TRUE(article.locateKey(match));
    article.setValue(QStringLiteral("Category"), QStringLiteral("Sport"));
    article.setValue(QStringLiteral("Title"), QString());
    // After the post the article leaves Football, whose path no longer matches its Category, and
    // is renamed under the magazine and under Paris.
    article.post();
    EXPECT_TRUE(childTexts(footballNode).isEmpty());
    EXPECT_EQ(childTexts(parisNode), QStringList({"Louvre", "Pas de titre"}));
    EXPECT_EQ(model.articleNodes(match).size(), 2);
    model.ListArticles(sportNode);
    // Sport now shows two "Pas de titre" nodes: the untitled article and the retitled one.
    EXPECT_EQ(childTexts(sportNode), QStringList({"Football", "Pas de titre", "Pas de titre"}));

    // A path written in other letter case is still the same node.
    ASSERT_TRUE(article.locateKey(untitled));
    article.setValue(QStringLiteral("Category"), QStringLiteral("SPORT"));
    article.post();
    // The upper-case path still names Sport: the untitled article already listed there is neither
    // duplicated nor removed, and the count stays 3.
    EXPECT_EQ(model.rowCount(sportNode), 3);

    // Deleted: gone from every node.
    ASSERT_TRUE(article.locateKey(match));
    // Deleting reaches the model through ArticleAboutToBeDeleted, which removes the article under
    // every node.
    article.remove();
    EXPECT_TRUE(model.articleNodes(match).isEmpty());
    EXPECT_EQ(childTexts(mondeNode), QStringList{"Pas de titre"});
    // Cleared before the follower goes out of scope, so the data module holds no dangling
    // observer.
    dm().setObserver(nullptr);
}

TEST_F(BrowseTreeTest, RemovingUnderOneParentTextLeavesTheOthers)
{
    model.BuildBrowseTree();
    model.ListArticles(model.findNode(BrowseKind::Author, zola));
    model.ListArticles(model.findNode(BrowseKind::Magazine, monde));
    // The article goes from under the named author only; the magazine keeps it until the call with
    // a null text.
    model.RemoveArticleNodes(QStringLiteral("Zola"), match);
    EXPECT_EQ(childTexts(model.findNode(BrowseKind::Author, zola)), QStringList{"Pas de titre"});
    EXPECT_EQ(childTexts(model.findNode(BrowseKind::Magazine, monde)),
              QStringList({"Pas de titre", "Match"}));
    model.RemoveArticleNodes(QString(), match);
    model.RemoveArticleNodes(QString(), match); // already gone: nothing happens
    EXPECT_EQ(childTexts(model.findNode(BrowseKind::Magazine, monde)), QStringList{"Pas de titre"});
}

TEST_F(BrowseTreeTest, RefreshingAGroupRenamesAndDropsNodes)
{
    model.BuildBrowseTree();
    model.ListArticles(model.findNode(BrowseKind::Magazine, monde));
    model.ListArticles(model.findNode(BrowseKind::Magazine, zebra));
    // Changed, deleted and new magazine rows are written directly, without the data module, so
    // only RefreshTreeGroup can show them in the tree.
    db().exec(QStringLiteral("UPDATE MAGAZINE SET Title='Le Monde diplomatique' WHERE Id=%1").arg(monde));
    db().exec(QStringLiteral("DELETE FROM MAGAZINE WHERE Id=%1").arg(zebra));
    insert(QStringLiteral("INSERT INTO MAGAZINE (Id_File, Title) VALUES (-1, 'Nouveau')"));
    model.RefreshTreeGroup(QStringLiteral("magazines"));
    const QModelIndex magazines = model.groupIndex(BrowseKind::Magazines);
    EXPECT_EQ(childTexts(magazines), QStringList{"Le Monde diplomatique"}); // new records wait for a rebuild
    // The renamed node keeps the article children it already had.
    EXPECT_EQ(model.rowCount(model.findNode(BrowseKind::Magazine, monde)), 2);
    // Dropping the deleted magazine also drops the article listed under it.
    EXPECT_TRUE(model.articleNodes(abidjan).isEmpty());

    db().exec(QStringLiteral("UPDATE TREE_CATEGORY SET NodeTitle='Sports' WHERE Id=%1").arg(sport));
    db().exec(QStringLiteral("DELETE FROM TREE_CATEGORY WHERE Id=%1").arg(football));
    model.RefreshTreeGroup(QStringLiteral("categories"));
    EXPECT_EQ(childTexts(model.groupIndex(BrowseKind::Categories)), QStringList({"Sports", "Côte d'Ivoire"}));
    // Football was deleted and Sport's articles were never listed, so the renamed node is left
    // empty.
    EXPECT_EQ(model.rowCount(categoryNode(QStringLiteral("Sports"))), 0);

    // Clearing empties both the tree and the index of article nodes.
    model.clear();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_TRUE(model.articleNodes(match).isEmpty());
}
