/*
 * Covers the category and location trees. It checks how rows with levels are placed into a tree
 * and how NodeTree loads from and saves to TREE_CATEGORY and TREE_LOCATION. It also checks how
 * renaming or deleting a node rewrites or clears, at save time, the paths stored on articles and
 * magazines. The TreeTest fixture opens a scratch database holding dossiers A and B, opens A, and
 * gives helpers that write rows with plain SQL and read columns back. TreeVersionTest adds a
 * second context on the same database to show that a save built on a stale tree version is refused
 * whole. The remaining tests use in-memory trees or icon files.
 */
#include "TestSupport.h"

#include "app/Feedback.h"

#include "main/Dossiers.h"
#include "reference/LocationIcons.h"
#include "reference/NodePaths.h"
#include "reference/Trees.h"
#include "storage/DataModule1.h"
#include "storage/TreeVersion.h"

#include <QAbstractItemModelTester>
#include <QMimeData>
#include <QSqlQuery>

#include <functional>

namespace {

// "a(b(c) d) e": each row named by a letter, children in parentheses.
QString shapeText(const TreeShape &shape)
{
    // The lambda is held in a std::function so it can call itself for each child list. Rows are
    // indices into shape.children, printed as letters, so row 2 prints as c.
    std::function<QString(const QVector<int> &)> list = [&](const QVector<int> &rows) {
        QStringList parts;
        for (int r : rows) {
            QString part(QChar(u'a' + r));
            if (!shape.children[r].isEmpty())
                part += QLatin1Char('(') + list(shape.children[r]) + QLatin1Char(')');
            parts << part;
        }
        return parts.join(QLatin1Char(' '));
    };
    return list(shape.roots);
}

// The same form with the node titles.
QString treeText(const NodeTree &tree, const QModelIndex &parent = QModelIndex())
{
    QStringList parts;
    // Walks the model depth-first and prints titles in the same form as shapeText, so loaded trees
    // and placed shapes are checked against strings that read alike.
    for (int r = 0; r < tree.rowCount(parent); ++r) {
        const QModelIndex i = tree.index(r, 0, parent);
        QString part = tree.data(i).toString();
        if (tree.rowCount(i) > 0)
            part += QLatin1Char('(') + treeText(tree, i) + QLatin1Char(')');
        parts << part;
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace

// PlaceRowsByLevel takes the levels of rows in display order and returns which rows are roots and
// which are children of which. In {0, 1, 2, 1, 0}: row 0 is a root, row 1 goes under it, row 2
// goes under row 1, row 3 returns to level 1 under row 0, and row 4 is a new root.
TEST(TreePlacement, RowsGoWhereTheirLevelsSay)
{
    const struct
    {
        QVector<int> levels;
        const char *shape;
    } cases[] = {
        {{0, 1, 2, 1, 0}, "a(b(c) d) e"},
        {{0, 1, 2, 0, 1, 2, 3, 1}, "a(b(c)) d(e(f(g)) h)"},
        // Odd sequences still give a tree.
        {{2, 2}, "a b"},       // a first row deeper than 0 starts at the top
        {{0, 2, 1}, "a(b c)"}, // the walk back meets b itself at depth 1
        {{0, 1, 3, 2}, "a(b(c d))"},
        {{1, 0}, "a b"},
        {{0, -1}, "a b"}, // no node of that depth: top level
        // The walk goes back in display order, and a shallower row becomes the
        // next sibling of the node it finds, before any later one.
        {{0, 1, 5, 3, 1, 0}, "a(b(c) e) f d"},
        {{}, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(shapeText(PlaceRowsByLevel(c.levels)), QString::fromLatin1(c.shape)) << c.shape;
}

class TreeTest : public ::testing::Test
{
protected:
    // CurrentDossierId is set before the data module is built from the context. A and B are
    // PROFILES rows, and A is opened so that saves act for it. Dossier B lets tests check what
    // other dossiers keep.
    void SetUp() override
    {
        scratch.context.CurrentDossierId = -1;
        scratch.context.dataModule = std::make_unique<TDataModule1>(scratch.context);
        dossierA = addDossier(QStringLiteral("A"));
        dossierB = addDossier(QStringLiteral("B"));
        OpenDossierData(scratch.context, dossierA);
    }
    Database &db() { return *scratch.context.database; }
    TDataModule1 &dm() { return *scratch.context.dataModule; }
    AppContext &ctx() { return scratch.context; }
    // The id of the new PROFILES row serves as the dossier id stored in Id_File.
    int addDossier(const QString &name)
    {
        QSqlQuery q = db().exec(QStringLiteral("INSERT INTO PROFILES (LoginName) VALUES (?)"), {name});
        return int(db().lastInsertId(q, QString()));
    }
    // Writes straight into the table, bypassing NodeTree, so a test can set any NodePos and level,
    // even out of order. Only the location table has an icon column; an empty icon is stored as
    // NULL. The default dossier -1 is read by the load like the rows of A and B.
    qint64 addNode(TreeKind kind, const QString &title, int level, int pos, int dossier = -1,
                   const QByteArray &icon = {})
    {
        QSqlQuery q =
            kind == TreeKind::Category
                ? db().exec(
                      QStringLiteral("INSERT INTO TREE_CATEGORY (Id_File, NodeTitle, NodeLevel, NodePos) "
                                     "VALUES (?, ?, ?, ?)"),
                      {dossier, title, level, pos})
                : db().exec(
                      QStringLiteral("INSERT INTO TREE_LOCATION (Id_File, NodeTitle, NodeLevel, NodePos, "
                                     "NodeImg) VALUES (?, ?, ?, ?, ?)"),
                      {dossier, title, level, pos, icon.isEmpty() ? QVariant() : QVariant(icon)});
        return db().lastInsertId(q, QString());
    }
    // Category and location hold the stored path of a node, its titles joined by "/".
    qint64 addArticle(int dossier, const QString &category, const QString &location = QString())
    {
        QSqlQuery q = db().exec(
            QStringLiteral("INSERT INTO ARTICLE (Id_File, Title, Category, Location) VALUES (?, 't', ?, ?)"),
            {dossier, category, location});
        return db().lastInsertId(q, QString());
    }
    // The magazine gets Id_File -1. The rename and delete tests expect its category path to follow
    // changes made from dossier A.
    qint64 addMagazine(const QString &category)
    {
        QSqlQuery q =
            db().exec(QStringLiteral("INSERT INTO MAGAZINE (Id_File, Title, Category) VALUES (-1, 'm', ?)"),
                      {category});
        return db().lastInsertId(q, QString());
    }
    // The SQL is built by text substitution, so this helper only takes table names, column names
    // and ids chosen by the tests.
    QVariant column(const QString &table, const QString &column, qint64 id)
    {
        return db().scalar(QStringLiteral("SELECT %1 FROM %2 WHERE Id=%3").arg(column, table).arg(id));
    }
    // NodePathColumn gives the ARTICLE column that holds paths of the given tree, so one test body
    // can serve both kinds.
    QString articlePath(TreeKind kind, qint64 id)
    {
        return column(QStringLiteral("ARTICLE"), NodePathColumn(kind), id).toString();
    }
    // Rows of a tree table in NodePos order: "pos:title/level".
    QStringList storedRows(TreeKind kind)
    {
        QStringList out;
        QSqlQuery q =
            db().select(QStringLiteral("SELECT NodePos, NodeTitle, NodeLevel FROM %1 ORDER BY NodePos")
                            .arg(TreeTableName(kind)));
        while (q.next())
            out << QStringLiteral("%1:%2/%3")
                       .arg(q.value(0).toInt())
                       .arg(q.value(1).toString())
                       .arg(q.value(2).toInt());
        return out;
    }

    ScratchDatabase scratch;
    int dossierA = -1;
    int dossierB = -1;
};

// Rows are inserted in shuffled NodePos order and belong to A, B or no dossier. The load orders
// them by NodePos and nests them by level, so the result is the same whatever the insertion order
// and dossier.
TEST_F(TreeTest, LoadingReadsEveryDossiersRowsInPositionOrder)
{
    for (TreeKind kind : {TreeKind::Category, TreeKind::Location}) {
        // Inserted out of order, from several dossiers.
        addNode(kind, QStringLiteral("Europe"), 0, 0, dossierA);
        addNode(kind, QStringLiteral("Asie"), 0, 4, dossierB);
        addNode(kind, QStringLiteral("Paris"), 2, 2, -1,
                kind == TreeKind::Location ? QByteArray("png") : QByteArray());
        addNode(kind, QStringLiteral("France"), 1, 1, dossierA);
        addNode(kind, QStringLiteral("Belgique"), 1, 3, dossierB);
        NodeTree tree(kind);
        // The tester checks the model's signals and indexes throughout the load and stops the test
        // at the first broken rule.
        QAbstractItemModelTester tester(&tree, QAbstractItemModelTester::FailureReportingMode::Fatal);
        LoadTree(ctx(), tree);
        EXPECT_EQ(treeText(tree), QStringLiteral("Europe(France(Paris) Belgique) Asie"));
        const QModelIndex paris = tree.findPath(QStringLiteral("Europe/France/Paris"));
        ASSERT_TRUE(paris.isValid());
        EXPECT_EQ(tree.data(paris, NodeTree::LevelRole).toInt(), 2);
        // A loaded node carries the database Id of its row, which is at least 1.
        EXPECT_GE(tree.data(paris, NodeTree::RowIdRole).toLongLong(), 1);
        EXPECT_EQ(tree.data(paris, NodeTree::IconRole).toByteArray(),
                  kind == TreeKind::Location ? QByteArray("png") : QByteArray());
    }
}

// Positions 5, 10, 40 and 7 sort to A, D, B, C with levels 0, 1, 1, 0, so the tree loads as A(D B)
// C. The test adds E under C, removes D and moves C before A. It then checks that the save numbers
// NodePos from 0 in display order and deletes D's row.
TEST_F(TreeTest, SavingRenumbersInDisplayOrderAndDropsRemovedRows)
{
    const QByteArray icon = NodeImageBytes(QImage(16, 16, QImage::Format_ARGB32));
    for (TreeKind kind : {TreeKind::Category, TreeKind::Location}) {
        SCOPED_TRACE(TreeTableName(kind).toStdString());
        addNode(kind, QStringLiteral("A"), 0, 5);
        addNode(kind, QStringLiteral("B"), 1, 10);
        addNode(kind, QStringLiteral("C"), 0, 40);
        addNode(kind, QStringLiteral("D"), 1, 7);
        NodeTree tree(kind);
        QAbstractItemModelTester tester(&tree, QAbstractItemModelTester::FailureReportingMode::Fatal);
        LoadTree(ctx(), tree);
        ASSERT_EQ(treeText(tree), QStringLiteral("A(D B) C"));

        const QModelIndex a = tree.findPath(QStringLiteral("A"));
        const QModelIndex c = tree.findPath(QStringLiteral("C"));
        const QModelIndex e = tree.addNode(c, QStringLiteral("E"), icon);
        tree.removeNode(tree.findPath(QStringLiteral("A/D")));
        ASSERT_TRUE(tree.moveBefore(c, a));
        // A node made in the tree has RowId -1 until a save inserts its row.
        EXPECT_EQ(tree.data(e, NodeTree::RowIdRole).toLongLong(), -1);
        SaveTree(ctx(), tree);

        EXPECT_EQ(storedRows(kind), QStringList({"0:C/0", "1:E/1", "2:A/0", "3:B/1"}));
        // After the save E is found by its path and carries the Id of its new row.
        const qint64 eId = tree.data(tree.findPath(QStringLiteral("C/E")), NodeTree::RowIdRole).toLongLong();
        ASSERT_GE(eId, 1);
        const QString table = TreeTableName(kind);
        // A new category belongs to the dossier it was made in; a location is shared.
        EXPECT_EQ(column(table, QStringLiteral("Id_File"), eId).toInt(),
                  kind == TreeKind::Category ? dossierA : -1);
        if (kind == TreeKind::Location) {
            EXPECT_EQ(column(table, QStringLiteral("NodeImg"), eId).toByteArray(), icon);
        }
        // The second line of the category query filters on Id_File>=-1, so rows of every dossier
        // and rows of no dossier are read alike.
        EXPECT_EQ(dm().TreeCategory().sql().at(1), QStringLiteral("WHERE Id_File>=-1"));

        // Saving again changes nothing; reloading gives the same tree.
        SaveTree(ctx(), tree);
        EXPECT_EQ(storedRows(kind).size(), 4);
        NodeTree again(kind);
        LoadTree(ctx(), again);
        EXPECT_EQ(treeText(again), QStringLiteral("C(E) A(B)"));
    }
}

// Articles of A whose category is the renamed path, or starts with it followed by "/", are
// rewritten. The shared magazine is rewritten too. "Sportifs" is not, since the match stops at a
// title boundary, and dossier B keeps its paths.
TEST_F(TreeTest, RenamingACategoryRewritesThisDossiersPathsAndTheSharedMagazines)
{
    addNode(TreeKind::Category, QStringLiteral("Sport"), 0, 0);
    addNode(TreeKind::Category, QStringLiteral("Football"), 1, 1);
    addNode(TreeKind::Category, QStringLiteral("Sportifs"), 0, 2);
    const qint64 football = addArticle(dossierA, QStringLiteral("Sport/Football"));
    const qint64 sport = addArticle(dossierA, QStringLiteral("Sport"));
    const qint64 lower = addArticle(dossierA, QStringLiteral("sport/football"));
    const qint64 sportifs = addArticle(dossierA, QStringLiteral("Sportifs/Tennis"));
    const qint64 other = addArticle(dossierB, QStringLiteral("Sport/Football"));
    const qint64 magazine = addMagazine(QStringLiteral("Sport/Football"));

    NodeTree tree(TreeKind::Category);
    LoadTree(ctx(), tree);
    RenameTreeNode(tree, tree.findPath(QStringLiteral("Sport")), QStringLiteral("Sports et loisirs"));
    // Nothing is written before the save.
    EXPECT_EQ(articlePath(TreeKind::Category, football), QStringLiteral("Sport/Football"));

    // The count is the rows rewritten: three articles of A and the magazine.
    EXPECT_EQ(SaveTree(ctx(), tree), 4);
    EXPECT_EQ(articlePath(TreeKind::Category, football), QStringLiteral("Sports et loisirs/Football"));
    EXPECT_EQ(articlePath(TreeKind::Category, sport), QStringLiteral("Sports et loisirs"));
    // The match ignores case ("sport/football" is rewritten), but only the matched part takes the
    // new title; the rest keeps its stored letters.
    EXPECT_EQ(articlePath(TreeKind::Category, lower), QStringLiteral("Sports et loisirs/football"));
    // Another node whose title merely starts the same, and another dossier, keep theirs.
    EXPECT_EQ(articlePath(TreeKind::Category, sportifs), QStringLiteral("Sportifs/Tennis"));
    EXPECT_EQ(articlePath(TreeKind::Category, other), QStringLiteral("Sport/Football"));
    EXPECT_EQ(column(QStringLiteral("MAGAZINE"), QStringLiteral("Category"), magazine).toString(),
              QStringLiteral("Sports et loisirs/Football"));
    EXPECT_TRUE(tree.findPath(QStringLiteral("Sports et loisirs/Football")).isValid());

    // Renaming a child rewrites only its own branch.
    RenameTreeNode(tree, tree.findPath(QStringLiteral("Sports et loisirs/Football")),
                   QStringLiteral("Rugby"));
    // Only the Football branch moves. The article filed at "Sports et loisirs" itself keeps its
    // path.
    EXPECT_EQ(SaveTree(ctx(), tree), 3); // two articles and the magazine
    EXPECT_EQ(articlePath(TreeKind::Category, football), QStringLiteral("Sports et loisirs/Rugby"));
    EXPECT_EQ(articlePath(TreeKind::Category, sport), QStringLiteral("Sports et loisirs"));
}

// Location paths are rewritten in every dossier: 2 counts the articles of A and B. "Parisis" only
// shares letters with "Paris" and keeps its path. An icon given with the rename replaces the
// node's icon.
TEST_F(TreeTest, RenamingALocationReachesEveryDossier)
{
    addNode(TreeKind::Location, QStringLiteral("Paris"), 0, 0);
    addNode(TreeKind::Location, QStringLiteral("Louvre"), 1, 1);
    const qint64 a = addArticle(dossierA, QString(), QStringLiteral("Paris/Louvre"));
    const qint64 b = addArticle(dossierB, QString(), QStringLiteral("Paris/Louvre"));
    const qint64 parisis = addArticle(dossierB, QString(), QStringLiteral("Parisis"));
    NodeTree tree(TreeKind::Location);
    LoadTree(ctx(), tree);
    const QByteArray icon("icon");
    RenameTreeNode(tree, tree.findPath(QStringLiteral("Paris")), QStringLiteral("Lyon"), icon);
    EXPECT_EQ(SaveTree(ctx(), tree), 2);
    EXPECT_EQ(articlePath(TreeKind::Location, a), QStringLiteral("Lyon/Louvre"));
    EXPECT_EQ(articlePath(TreeKind::Location, b), QStringLiteral("Lyon/Louvre"));
    EXPECT_EQ(articlePath(TreeKind::Location, parisis), QStringLiteral("Parisis"));
    EXPECT_EQ(tree.data(tree.findPath(QStringLiteral("Lyon")), NodeTree::IconRole).toByteArray(), icon);
}

TEST_F(TreeTest, TitlesWithApostrophesAndWildcardsAreTakenLiterally)
{
    for (TreeKind kind : {TreeKind::Category, TreeKind::Location}) {
        SCOPED_TRACE(TreeTableName(kind).toStdString());
        // Each kind's table starts empty so that the three nodes below are the only ones.
        db().exec(QStringLiteral("DELETE FROM ") + TreeTableName(kind));
        addNode(kind, QStringLiteral("Côte d'Ivoire"), 0, 0);
        addNode(kind, QStringLiteral("Abidjan"), 1, 1);
        addNode(kind, QStringLiteral("S_rt%"), 0, 2);
        // Files the article under the category or the location of the kind being tested.
        auto add = [&](const QString &path) {
            return kind == TreeKind::Category ? addArticle(dossierA, path)
                                              : addArticle(dossierA, QString(), path);
        };
        const qint64 ivory = add(QStringLiteral("Côte d'Ivoire/Abidjan"));
        const qint64 wildcard = add(QStringLiteral("S_rt%/x"));
        const qint64 lookalike = add(QStringLiteral("Sport/x"));
        NodeTree tree(kind);
        LoadTree(ctx(), tree);

        RenameTreeNode(tree, tree.findPath(QStringLiteral("Côte d'Ivoire")),
                       QStringLiteral("L'Afrique' OR '1'='1"));
        // _ and % are taken literally: renaming "S_rt%" must not touch "Sport/x".
        RenameTreeNode(tree, tree.findPath(QStringLiteral("S_rt%")), QStringLiteral("Jeux"));
        SaveTree(ctx(), tree);
        EXPECT_EQ(articlePath(kind, ivory), QStringLiteral("L'Afrique' OR '1'='1/Abidjan"));
        EXPECT_EQ(articlePath(kind, wildcard), QStringLiteral("Jeux/x"));
        EXPECT_EQ(articlePath(kind, lookalike), QStringLiteral("Sport/x"));

        DeleteTreeNode(tree, tree.findPath(QStringLiteral("L'Afrique' OR '1'='1")));
        // One article is cleared: the one filed under the deleted branch.
        EXPECT_EQ(SaveTree(ctx(), tree), 1);
        EXPECT_TRUE(column(QStringLiteral("ARTICLE"), NodePathColumn(kind), ivory).isNull());
        EXPECT_EQ(articlePath(kind, lookalike), QStringLiteral("Sport/x"));
        EXPECT_EQ(treeText(tree), QStringLiteral("Jeux"));
    }
}

// Deleting Sport clears, at the save, the paths of A's articles under it and of the shared
// magazine. Articles of B and of other nodes keep theirs, and the rows of Sport and its child
// Football are removed.
TEST_F(TreeTest, DeletingACategoryClearsThisDossiersPathsWithItsRowsAtTheSave)
{
    addNode(TreeKind::Category, QStringLiteral("Sport"), 0, 0);
    addNode(TreeKind::Category, QStringLiteral("Football"), 1, 1);
    addNode(TreeKind::Category, QStringLiteral("Culture"), 0, 2);
    const qint64 mine = addArticle(dossierA, QStringLiteral("Sport/Football"));
    const qint64 kept = addArticle(dossierA, QStringLiteral("Culture"));
    const qint64 other = addArticle(dossierB, QStringLiteral("Sport"));
    const qint64 magazine = addMagazine(QStringLiteral("Sport"));
    NodeTree tree(TreeKind::Category);
    LoadTree(ctx(), tree);

    DeleteTreeNode(tree, tree.findPath(QStringLiteral("Sport")));
    // Paths and rows stay until the tree is saved.
    EXPECT_EQ(articlePath(TreeKind::Category, mine), QStringLiteral("Sport/Football"));
    EXPECT_EQ(storedRows(TreeKind::Category).size(), 3);
    // The count 2 is A's article and the magazine.
    EXPECT_EQ(SaveTree(ctx(), tree), 2);
    EXPECT_TRUE(column(QStringLiteral("ARTICLE"), QStringLiteral("Category"), mine).isNull());
    EXPECT_TRUE(column(QStringLiteral("MAGAZINE"), QStringLiteral("Category"), magazine).isNull());
    EXPECT_EQ(articlePath(TreeKind::Category, kept), QStringLiteral("Culture"));
    EXPECT_EQ(articlePath(TreeKind::Category, other), QStringLiteral("Sport"));
    // The one row left is renumbered from 0.
    EXPECT_EQ(storedRows(TreeKind::Category), QStringList{"0:Culture/0"});
}

// Before the rename the stored path is "A", "/" and 250 x, 252 characters. With "Amsterdam" it
// would be 260, so the first 255 characters are stored.
TEST_F(TreeTest, ARewrittenPathIsCutTo255Characters)
{
    addNode(TreeKind::Location, QStringLiteral("A"), 0, 0);
    const QString tail = QStringLiteral("/") + QString(250, QLatin1Char('x'));
    const qint64 id = addArticle(dossierA, QString(), QStringLiteral("A") + tail);
    NodeTree tree(TreeKind::Location);
    LoadTree(ctx(), tree);
    RenameTreeNode(tree, tree.findPath(QStringLiteral("A")), QStringLiteral("Amsterdam"));
    SaveTree(ctx(), tree);
    const QString stored = articlePath(TreeKind::Location, id);
    EXPECT_EQ(stored.size(), 255);
    EXPECT_EQ(stored, (QStringLiteral("Amsterdam") + tail).left(255));
}

// Two renames, a deletion and a new node are all made before a single save, which must write them
// together or not at all.
TEST_F(TreeTest, ASaveStoresPathsAndNodesTogetherOrNothing)
{
    addNode(TreeKind::Category, QStringLiteral("Sport"), 0, 0);
    addNode(TreeKind::Category, QStringLiteral("Football"), 1, 1);
    addNode(TreeKind::Category, QStringLiteral("Tennis"), 1, 2);
    addNode(TreeKind::Category, QStringLiteral("Culture"), 0, 3);
    const qint64 football = addArticle(dossierA, QStringLiteral("Sport/Football"));
    const qint64 tennis = addArticle(dossierA, QStringLiteral("Sport/Tennis"));
    const qint64 culture = addArticle(dossierA, QStringLiteral("Culture"));
    const qint64 magazine = addMagazine(QStringLiteral("Sport/Football"));
    const QStringList rowsBefore = storedRows(TreeKind::Category);

    NodeTree tree(TreeKind::Category);
    LoadTree(ctx(), tree);
    EXPECT_FALSE(tree.isModified());
    // Each change works on the paths the previous ones produced.
    RenameTreeNode(tree, tree.findPath(QStringLiteral("Sport")), QStringLiteral("Sports et loisirs"));
    RenameTreeNode(tree, tree.findPath(QStringLiteral("Sports et loisirs/Football")),
                   QStringLiteral("Rugby"));
    DeleteTreeNode(tree, tree.findPath(QStringLiteral("Sports et loisirs/Tennis")));
    tree.addNode(tree.findPath(QStringLiteral("Culture")), QStringLiteral("Refusé"));
    EXPECT_TRUE(tree.isModified());

    // The database refuses one node: neither the paths nor the nodes change,
    // and the tree keeps everything pending.
    RefuseChanges(db(), QStringLiteral("refuse"), QStringLiteral("BEFORE INSERT ON TREE_CATEGORY"),
                  QStringLiteral("NEW.NodeTitle='Refusé'"), QStringLiteral("refusé"));
    EXPECT_THROW(SaveTree(ctx(), tree), DbError);
    EXPECT_EQ(storedRows(TreeKind::Category), rowsBefore);
    EXPECT_EQ(articlePath(TreeKind::Category, football), QStringLiteral("Sport/Football"));
    EXPECT_EQ(articlePath(TreeKind::Category, tennis), QStringLiteral("Sport/Tennis"));
    EXPECT_EQ(column(QStringLiteral("MAGAZINE"), QStringLiteral("Category"), magazine).toString(),
              QStringLiteral("Sport/Football"));
    EXPECT_TRUE(tree.isModified());
    // The three pending path changes are the two renames and the deletion. They stay queued so a
    // later save can redo them.
    EXPECT_EQ(tree.pathChanges().size(), 3);
    // After the failure no batch is left open on the data module.
    EXPECT_FALSE(dm().inBatch());

    AllowChanges(db(), QStringLiteral("refuse"), QStringLiteral("TREE_CATEGORY"));
    EXPECT_EQ(SaveTree(ctx(), tree), 6); // 3 + 2 rewritten, 1 cleared
    EXPECT_EQ(storedRows(TreeKind::Category),
              QStringList({"0:Sports et loisirs/0", "1:Rugby/1", "2:Culture/0", "3:Refusé/1"}));
    EXPECT_EQ(articlePath(TreeKind::Category, football), QStringLiteral("Sports et loisirs/Rugby"));
    EXPECT_TRUE(column(QStringLiteral("ARTICLE"), QStringLiteral("Category"), tennis).isNull());
    EXPECT_EQ(articlePath(TreeKind::Category, culture), QStringLiteral("Culture"));
    // The magazine follows both renames in one save.
    EXPECT_EQ(column(QStringLiteral("MAGAZINE"), QStringLiteral("Category"), magazine).toString(),
              QStringLiteral("Sports et loisirs/Rugby"));
    EXPECT_FALSE(tree.isModified());
    EXPECT_TRUE(tree.pathChanges().isEmpty());
}

// Every dossier shows the trees: a node made in one dossier may hold another
// dossier's nodes and classify its articles.
TEST_F(TreeTest, DeletingADossierKeepsTheSharedTreeWhole)
{
    for (TreeKind kind : {TreeKind::Category, TreeKind::Location}) {
        addNode(kind, QStringLiteral("Sport"), 0, 0, dossierA);
        addNode(kind, QStringLiteral("Football"), 1, 1, dossierB);
        addNode(kind, QStringLiteral("Culture"), 0, 2, dossierA);
        addNode(kind, QStringLiteral("Cinéma"), 1, 3, dossierB);
    }
    RecordingFeedback feedback;
    // A server database has no safety copy: the deletion goes on without it there.
    ASSERT_TRUE(DeleteOpenDossier(ctx(), feedback, [](const QString &) { return OnServerEngine(); }));
    // A was deleted, so B is opened to read the trees.
    OpenDossierData(ctx(), dossierB);
    for (TreeKind kind : {TreeKind::Category, TreeKind::Location}) {
        NodeTree tree(kind);
        LoadTree(ctx(), tree);
        EXPECT_EQ(treeText(tree), QStringLiteral("Sport(Football) Culture(Cinéma)"))
            << TreeTableName(kind).toStdString();
    }
}

// Two programs on one database: each has its own context and connection on
// the same file or data source.
class TreeVersionTest : public TreeTest
{
protected:
    // The second context copies the paths and database settings and gets its own data module.
    // Opening dossier A then gives it its own connection on the same database.
    void SetUp() override
    {
        TreeTest::SetUp();
        other.paths = ctx().paths;
        other.dbConfig = ctx().dbConfig;
        other.CurrentDossierId = -1;
        other.dataModule = std::make_unique<TDataModule1>(other);
        OpenDossierData(other, dossierA);
    }
    void TearDown() override
    {
        // The data module is dropped before the database it was built on.
        other.dataModule.reset();
        other.database.reset();
    }
    // Reads the version row of one tree. A missing row gives a null value, which toInt reads as 0.
    int storedVersion(TreeKind kind)
    {
        return db()
            .scalar(QStringLiteral("SELECT Version FROM TREE_VERSION WHERE TreeName='%1'")
                        .arg(TreeTableName(kind)))
            .toInt();
    }
    AppContext other;
};

TEST_F(TreeVersionTest, OnlyTheFirstOfTwoCopiesIsStoredAndTheOtherAfterAReload)
{
    // Either program may be the first to store its copy.
    for (TreeKind kind : {TreeKind::Category, TreeKind::Location}) {
        for (const bool mineFirst : {true, false}) {
            SCOPED_TRACE((TreeTableName(kind) + (mineFirst ? " mine first" : " theirs first")).toStdString());
            // The fixture stays the same over all four runs of the loop, so each run clears the
            // tree table and the stored paths first.
            db().exec(QStringLiteral("DELETE FROM ") + TreeTableName(kind));
            db().exec(QStringLiteral("UPDATE ARTICLE SET Category=NULL, Location=NULL"));
            addNode(kind, QStringLiteral("Sport"), 0, 0);
            addNode(kind, QStringLiteral("Football"), 1, 1);
            addNode(kind, QStringLiteral("Culture"), 0, 2);
            const qint64 football =
                addArticle(dossierA, QStringLiteral("Sport/Football"), QStringLiteral("Sport/Football"));
            const qint64 culture = addArticle(dossierA, QStringLiteral("Culture"), QStringLiteral("Culture"));

            // Swapping the two pointers lets one body test either context saving first.
            AppContext *first = mineFirst ? &ctx() : &other;
            AppContext *second = mineFirst ? &other : &ctx();
            NodeTree a(kind);
            NodeTree b(kind);
            LoadTree(*first, a);
            LoadTree(*second, b);
            // Both copies are loaded at the same stored version.
            const int loaded = storedVersion(kind);
            EXPECT_EQ(a.version(), loaded);
            EXPECT_EQ(b.version(), loaded);

            // One renames a node and adds one; the other deletes another node.
            RenameTreeNode(a, a.findPath(QStringLiteral("Sport")), QStringLiteral("Sports"));
            a.addNode({}, QStringLiteral("Économie"));
            DeleteTreeNode(b, b.findPath(QStringLiteral("Culture")));
            b.addNode({}, QStringLiteral("Jeux"));
            SaveTree(*first, a);
            // A successful save raises the stored version by one.
            EXPECT_EQ(storedVersion(kind), loaded + 1);
            const QStringList afterFirst = storedRows(kind);
            // The new node takes the last position, after the nodes already stored.
            EXPECT_EQ(afterFirst, QStringList({"0:Sports/0", "1:Football/1", "2:Culture/0", "3:Économie/0"}));

            // The second copy is refused whole: no node, no path, no version.
            EXPECT_THROW(SaveTree(*second, b), TreeChangedError);
            EXPECT_EQ(storedRows(kind), afterFirst);
            EXPECT_EQ(articlePath(kind, culture), QStringLiteral("Culture"));
            EXPECT_EQ(articlePath(kind, football), QStringLiteral("Sports/Football"));
            EXPECT_EQ(storedVersion(kind), loaded + 1);
            EXPECT_FALSE(second->dataModule->inBatch());
            EXPECT_TRUE(b.isModified());

            // Read again, the same change goes through, on top of the first one's.
            LoadTree(*second, b);
            EXPECT_EQ(b.version(), loaded + 1);
            DeleteTreeNode(b, b.findPath(QStringLiteral("Culture")));
            b.addNode({}, QStringLiteral("Jeux"));
            SaveTree(*second, b);
            EXPECT_EQ(storedRows(kind),
                      QStringList({"0:Sports/0", "1:Football/1", "2:Économie/0", "3:Jeux/0"}));
            EXPECT_TRUE(column(QStringLiteral("ARTICLE"), NodePathColumn(kind), culture).isNull());
            EXPECT_EQ(articlePath(kind, football), QStringLiteral("Sports/Football"));

            // The first copy is now the stale one; with nothing pending it
            // stores nothing and is not refused.
            EXPECT_EQ(SaveTree(*first, a), 0);
            a.addNode({}, QStringLiteral("Tard"));
            EXPECT_THROW(SaveTree(*first, a), TreeChangedError);
            EXPECT_EQ(storedVersion(kind), loaded + 2);
        }
    }
}

// A load that finds no version row makes one at 0, and a save raises it to 1. The category row is
// not made by the location save, and ReadTreeVersion reads it as 0.
TEST_F(TreeVersionTest, AMissingVersionRowIsMadeAgain)
{
    addNode(TreeKind::Location, QStringLiteral("Paris"), 0, 0);
    db().exec(QStringLiteral("DELETE FROM TREE_VERSION"));
    NodeTree tree(TreeKind::Location);
    LoadTree(ctx(), tree);
    EXPECT_EQ(tree.version(), 0);
    EXPECT_EQ(storedVersion(TreeKind::Location), 0);
    tree.addNode({}, QStringLiteral("Lyon"));
    SaveTree(ctx(), tree);
    EXPECT_EQ(storedVersion(TreeKind::Location), 1);
    EXPECT_EQ(ReadTreeVersion(db(), TreeTableName(TreeKind::Category)), 0);

    // A row that went away after the load does not let the copy through.
    tree.addNode({}, QStringLiteral("Nantes"));
    // The row is deleted after the load, so the stored version no longer matches the copy and the
    // save is refused.
    db().exec(QStringLiteral("DELETE FROM TREE_VERSION"));
    EXPECT_THROW(SaveTree(ctx(), tree), TreeChangedError);
    EXPECT_EQ(storedRows(TreeKind::Location), QStringList({"0:Paris/0", "1:Lyon/0"}));

    // Moving a tree on whose row is missing makes it.
    BumpTreeVersion(db(), TreeTableName(TreeKind::Category));
    EXPECT_EQ(storedVersion(TreeKind::Category), 1);
}

// Deleting dossier A changes the hands of its category rows and raises the category version. No
// location row belonged to A, so the location version is unchanged. The other context's category
// copy is then refused while its location copy saves.
TEST_F(TreeVersionTest, DeletingADossierMovesTheTreesItOwnedRowsIn)
{
    addNode(TreeKind::Category, QStringLiteral("Sport"), 0, 0, dossierA);
    addNode(TreeKind::Category, QStringLiteral("Culture"), 0, 1, dossierB);
    addNode(TreeKind::Location, QStringLiteral("Paris"), 0, 0, -1);
    NodeTree categories(TreeKind::Category);
    NodeTree locations(TreeKind::Location);
    LoadTree(other, categories);
    LoadTree(other, locations);
    const int categoryVersion = storedVersion(TreeKind::Category);
    const int locationVersion = storedVersion(TreeKind::Location);

    RecordingFeedback feedback;
    ASSERT_TRUE(DeleteOpenDossier(ctx(), feedback, [](const QString &) { return OnServerEngine(); }));
    // The category rows changed hands; no location row belonged to the dossier.
    EXPECT_EQ(storedVersion(TreeKind::Category), categoryVersion + 1);
    EXPECT_EQ(storedVersion(TreeKind::Location), locationVersion);

    categories.addNode({}, QStringLiteral("Jeux"));
    EXPECT_THROW(SaveTree(other, categories), TreeChangedError);
    locations.addNode({}, QStringLiteral("Lyon"));
    EXPECT_NO_THROW(SaveTree(other, locations));
    EXPECT_EQ(storedRows(TreeKind::Location), QStringList({"0:Paris/0", "1:Lyon/0"}));
}

// Each of the five edits is applied to a fresh tree.
TEST(TreeEditing, EveryKindOfChangeMarksTheTreeModified)
{
    const std::function<void(NodeTree &)> edits[] = {
        [](NodeTree &t) { t.addNode({}, QStringLiteral("Asie")); },
        [](NodeTree &t) {
            RenameTreeNode(t, t.findPath(QStringLiteral("Europe")), QStringLiteral("Europa"));
        },
        [](NodeTree &t) {
            RenameTreeNode(t, t.findPath(QStringLiteral("Europe")), QStringLiteral("Europe"),
                           QByteArray("i"));
        },
        [](NodeTree &t) { DeleteTreeNode(t, t.findPath(QStringLiteral("Europe/France"))); },
        [](NodeTree &t) {
            t.moveBefore(t.findPath(QStringLiteral("Europe/Belgique")),
                         t.findPath(QStringLiteral("Europe/France")));
        },
    };
    for (const auto &edit : edits) {
        NodeTree tree(TreeKind::Location);
        // Each row is an id, a title, a level and an empty icon.
        tree.setRows({{1, QStringLiteral("Europe"), 0, {}},
                      {2, QStringLiteral("France"), 1, {}},
                      {3, QStringLiteral("Belgique"), 1, {}}});
        // What changes nothing does not count.
        RenameTreeNode(tree, tree.findPath(QStringLiteral("Europe")), QStringLiteral("Europe"));
        tree.moveBefore(tree.findPath(QStringLiteral("Europe/France")),
                        tree.findPath(QStringLiteral("Europe/Belgique")));
        EXPECT_FALSE(tree.isModified());
        edit(tree);
        EXPECT_TRUE(tree.isModified());
    }
}

// Older versions let a title hold "/" and siblings share a title: renaming or
// deleting one node then leaves the articles of the other where they are.
TEST_F(TreeTest, StoredPathsOfAnotherNodeWithTheSamePathStayPut)
{
    // "A" and "A/B" both have the stored path "A/B" (node C under A and node "A/B"). Renaming A
    // rewrites "A/C" and "A/Z", a path with no node, but not the paths of the other node "A/B".
    // "Lyon" and "lyon" match without case, so deleting the first Lyon leaves "Lyon" articles with
    // the twin. "Lyon/Gare" has no twin branch and is cleared.
    addNode(TreeKind::Location, QStringLiteral("A"), 0, 0);
    addNode(TreeKind::Location, QStringLiteral("C"), 1, 1);
    addNode(TreeKind::Location, QStringLiteral("A/B"), 0, 2);
    addNode(TreeKind::Location, QStringLiteral("Lyon"), 0, 3);
    addNode(TreeKind::Location, QStringLiteral("Gare"), 1, 4);
    addNode(TreeKind::Location, QStringLiteral("lyon"), 0, 5);
    const qint64 ofA = addArticle(dossierA, QString(), QStringLiteral("A/C"));
    const qint64 ofAOrphan = addArticle(dossierA, QString(), QStringLiteral("A/Z"));
    const qint64 ofAB = addArticle(dossierA, QString(), QStringLiteral("A/B"));
    const qint64 ofABChild = addArticle(dossierA, QString(), QStringLiteral("A/B/x"));
    const qint64 ofLyon = addArticle(dossierA, QString(), QStringLiteral("Lyon"));
    const qint64 ofGare = addArticle(dossierA, QString(), QStringLiteral("Lyon/Gare"));

    NodeTree tree(TreeKind::Location);
    LoadTree(ctx(), tree);
    RenameTreeNode(tree, tree.findPath(QStringLiteral("A")), QStringLiteral("B"));
    // The first Lyon goes; the articles filed under "Lyon" stay with the twin.
    DeleteTreeNode(tree, tree.findPath(QStringLiteral("Lyon")));
    SaveTree(ctx(), tree);

    EXPECT_EQ(articlePath(TreeKind::Location, ofA), QStringLiteral("B/C"));
    EXPECT_EQ(articlePath(TreeKind::Location, ofAOrphan), QStringLiteral("B/Z"));
    EXPECT_EQ(articlePath(TreeKind::Location, ofAB), QStringLiteral("A/B"));
    EXPECT_EQ(articlePath(TreeKind::Location, ofABChild), QStringLiteral("A/B/x"));
    EXPECT_EQ(articlePath(TreeKind::Location, ofLyon), QStringLiteral("Lyon"));
    EXPECT_TRUE(column(QStringLiteral("ARTICLE"), QStringLiteral("Location"), ofGare).isNull());
}

TEST(TreeTitles, TitlesThatWouldShareOrSplitAPathAreRefused)
{
    NodeTree tree(TreeKind::Location);
    tree.setRows({{1, QStringLiteral("France"), 0, {}},
                  {2, QStringLiteral("Lyon"), 1, {}},
                  {3, QStringLiteral("Paris"), 1, {}},
                  {4, QStringLiteral("Ancien/Nom"), 1, {}},
                  {5, QStringLiteral("Italie"), 0, {}}});
    // NodeTitleProblem returns an empty string when a title is accepted, or the message to show.
    const QString slash = QStringLiteral("Le titre d'une branche ne peut pas contenir le caractère \"/\" : "
                                         "il sépare les branches dans les chemins enregistrés.");
    // Sibling titles compare without case, and the message quotes the title of the existing
    // sibling as stored, so "LYON" reports "Lyon".
    auto sibling = [](const char *title) {
        return QStringLiteral(
                   "Une branche de même niveau porte déjà le titre \"%1\".\rChoisissez un autre titre.")
            .arg(QString::fromUtf8(title));
    };
    const struct
    {
        const char *parent; // empty: top level
        const char *self;   // the node retitled, empty: a new node
        const char *title;
        QString problem;
    } cases[] = {
        {"France", "", "Lyon", sibling("Lyon")},
        {"France", "", "LYON", sibling("Lyon")},
        {"France", "France/Paris", "lyon", sibling("Lyon")},
        {"", "", "italie", sibling("Italie")},
        {"France", "", "Lyon/Gare", slash},
        {"", "Italie", "/", slash},
        {"France", "France/Paris", "Ancien/Nom", slash},
        // Accepted:
        {"France", "", "Lyonnais", QString()},
        {"Italie", "", "Lyon", QString()},                        // a cousin, not a sibling
        {"France", "France/Lyon", "LYON", QString()},             // itself in other letters
        {"France", "France/Ancien/Nom", "Ancien/Nom", QString()}, // an old title kept as it is
    };
    for (const auto &c : cases) {
        // findPath of an empty path gives an invalid index, which stands for the top level as
        // parent and for a new node as self.
        const QModelIndex parent = tree.findPath(QString::fromUtf8(c.parent));
        const QModelIndex self = tree.findPath(QString::fromUtf8(c.self));
        EXPECT_EQ(NodeTitleProblem(tree, parent, QString::fromUtf8(c.title), self), c.problem) << c.title;
    }
}

// An article keeps 255 characters of a path: a node whose path, or whose
// descendant's path, would be longer could not be filed into.
TEST(TreeTitles, TitlesThatWouldMakeAPathTooLongAreRefused)
{
    // The deepest path is "Italie", "/", 120 r, "/" and 100 v: 228 characters. With the "/" before
    // a new title that is 229, so 26 more characters make 255 and 27 make 256. Retitling Italie
    // changes those 228 to 222 plus the title: 33 characters make 255 and 34 make 256.
    const QString r(120, QLatin1Char('r'));
    const QString v(100, QLatin1Char('v'));
    NodeTree tree(TreeKind::Category);
    tree.setRows({{1, QStringLiteral("Italie"), 0, {}}, {2, r, 1, {}}, {3, v, 2, {}}});
    const QModelIndex italie = tree.findPath(QStringLiteral("Italie"));
    const QModelIndex deepest = tree.findPath(QStringLiteral("Italie/") + r + QLatin1Char('/') + v);
    ASSERT_TRUE(deepest.isValid());
    auto tooLong = [](int length) {
        return QStringLiteral("Avec ce titre, le chemin d'une branche compterait %1 caractères : un article "
                              "n'en garde que 255.\rChoisissez un titre plus court.")
            .arg(length);
    };
    const struct
    {
        QModelIndex parent;
        QModelIndex self;
        QString title;
        QString problem;
    } cases[] = {
        // A new node under the deepest one: 229 characters before its title.
        {deepest, {}, QString(26, QLatin1Char('n')), QString()},
        {deepest, {}, QString(27, QLatin1Char('n')), tooLong(256)},
        // Retitling the top node lengthens every path below it.
        {{}, italie, QString(33, QLatin1Char('i')), QString()},
        {{}, italie, QString(34, QLatin1Char('i')), tooLong(256)},
        {{}, italie, QStringLiteral("It"), QString()},
        // A top-level title alone is never too long (128 characters at most).
        {{}, {}, QString(128, QLatin1Char('t')), QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NodeTitleProblem(tree, c.parent, c.title, c.self), c.problem) << c.title.size();
}

// The stored path must match the tree exactly, case included; "europe/france" and an unknown
// branch select nothing. A node with children is expanded itself. For a leaf the parent is
// expanded, and a top-level leaf has nothing to expand. path() of an invalid index is empty, which
// is what the empty expectations compare with.
TEST(TreeSelection, AStoredPathSelectsItsNodeAndAVanishedOneNothing)
{
    NodeTree tree(TreeKind::Category);
    tree.setRows({{1, QStringLiteral("Europe"), 0, {}},
                  {2, QStringLiteral("France"), 1, {}},
                  {3, QStringLiteral("Paris"), 2, {}},
                  {4, QStringLiteral("Belgique"), 1, {}},
                  {5, QStringLiteral("Asie"), 0, {}}});
    const struct
    {
        const char *path;
        const char *selected; // path of the selected node, empty: none
        const char *expanded;
    } cases[] = {
        {"Europe/France", "Europe/France", "Europe/France"}, // has children: itself
        {"Europe/Belgique", "Europe/Belgique", "Europe"},    // a leaf: its parent
        {"Europe/France/Paris", "Europe/France/Paris", "Europe/France"},
        {"Asie", "Asie", ""}, // top level without children: nothing
        {"Europe/Espagne", "", ""},
        {"europe/france", "", ""},
        {"", "", ""},
    };
    for (const auto &c : cases) {
        const TreeSelection s = InitialTreeSelection(tree, QString::fromUtf8(c.path));
        EXPECT_EQ(tree.path(s.selected), QString::fromUtf8(c.selected)) << c.path;
        EXPECT_EQ(tree.path(s.expanded), QString::fromUtf8(c.expanded)) << c.path;
    }
    NodeTree empty(TreeKind::Location);
    // An empty tree selects nothing whatever path it is given.
    EXPECT_FALSE(InitialTreeSelection(empty, QStringLiteral("Europe")).selected.isValid());
}

// Each drop targets a node itself, with row -1, column 0 and the node as parent. The move is
// accepted only between siblings, and the dragged node goes before the target.
TEST(TreeDragAndDrop, ANodeOnlyMovesBeforeASibling)
{
    NodeTree tree(TreeKind::Location);
    QAbstractItemModelTester tester(&tree, QAbstractItemModelTester::FailureReportingMode::Fatal);
    tree.setRows({{1, QStringLiteral("Europe"), 0, {}},
                  {2, QStringLiteral("France"), 1, {}},
                  {3, QStringLiteral("Paris"), 2, {}},
                  {4, QStringLiteral("Belgique"), 1, {}},
                  {5, QStringLiteral("Asie"), 0, {}}});
    auto drag = [&](const char *from) {
        // mimeData returns a new object; the unique_ptr owns and deletes it.
        return std::unique_ptr<QMimeData>(tree.mimeData({tree.findPath(QString::fromUtf8(from))}));
    };
    const QModelIndex france = tree.findPath(QStringLiteral("Europe/France"));

    // Onto another parent's node, onto a node of another level: refused.
    EXPECT_FALSE(tree.canDropMimeData(drag("Europe/France/Paris").get(), Qt::MoveAction, -1, 0,
                                      tree.findPath(QStringLiteral("Europe/Belgique"))));
    EXPECT_FALSE(tree.canDropMimeData(drag("Asie").get(), Qt::MoveAction, -1, 0, france));
    EXPECT_FALSE(tree.dropMimeData(drag("Asie").get(), Qt::MoveAction, -1, 0, france));
    // From another tree: refused.
    NodeTree other(TreeKind::Location);
    other.setRows({{9, QStringLiteral("Belgique"), 0, {}}});
    std::unique_ptr<QMimeData> foreign(other.mimeData({other.index(0, 0)}));
    EXPECT_FALSE(tree.canDropMimeData(foreign.get(), Qt::MoveAction, -1, 0, france));
    EXPECT_EQ(treeText(tree), QStringLiteral("Europe(France(Paris) Belgique) Asie"));

    // Onto a sibling: goes before it.
    EXPECT_TRUE(tree.dropMimeData(drag("Europe/Belgique").get(), Qt::MoveAction, -1, 0, france));
    EXPECT_TRUE(tree.dropMimeData(drag("Asie").get(), Qt::MoveAction, -1, 0,
                                  tree.findPath(QStringLiteral("Europe"))));
    EXPECT_EQ(treeText(tree), QStringLiteral("Asie Europe(Belgique France(Paris))"));
}

// Only .ico and .bmp files are listed, in any letter case and sorted without regard to case; the
// PNG is left out. A listed file may still be unreadable, as the broken "casse.ico" shows. Larger
// images are scaled down to 16 by 16, while smaller ones keep their size.
TEST(LocationIcons, FolderListingAndScalingTo16Pixels)
{
    QTemporaryDir dir;
    auto save = [&](const QString &name, int size, const char *format) {
        QImage image(size, size, QImage::Format_ARGB32);
        image.fill(Qt::red);
        EXPECT_TRUE(image.save(dir.filePath(name), format)) << name.toStdString();
    };
    save(QStringLiteral("ville.ico"), 32, "ICO");
    save(QStringLiteral("Pays.BMP"), 16, "BMP");
    save(QStringLiteral("petit.bmp"), 8, "BMP");
    save(QStringLiteral("large.bmp"), 48, "BMP");
    save(QStringLiteral("photo.png"), 16, "PNG");
    QFile bad(dir.filePath(QStringLiteral("casse.ico")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not an icon");
    bad.close();

    QStringList names;
    for (const QString &f : ListLocationIcons(dir.path()))
        names << QFileInfo(f).fileName();
    EXPECT_EQ(names, QStringList({"casse.ico", "large.bmp", "Pays.BMP", "petit.bmp", "ville.ico"}));

    EXPECT_EQ(LoadLocationIcon(dir.filePath(QStringLiteral("ville.ico"))).size(), QSize(16, 16));
    EXPECT_EQ(LoadLocationIcon(dir.filePath(QStringLiteral("large.bmp"))).size(), QSize(16, 16));
    EXPECT_EQ(LoadLocationIcon(dir.filePath(QStringLiteral("Pays.BMP"))).size(), QSize(16, 16));
    EXPECT_EQ(LoadLocationIcon(dir.filePath(QStringLiteral("petit.bmp"))).size(), QSize(8, 8));
    // An unreadable icon file gives empty bytes.
    EXPECT_TRUE(ReadLocationIconFile(dir.filePath(QStringLiteral("casse.ico"))).isEmpty());

    // What is stored reads back, and so does the BMP of an older database.
    const QImage stored = DecodeNodeImage(ReadLocationIconFile(dir.filePath(QStringLiteral("ville.ico"))));
    EXPECT_EQ(stored.size(), QSize(16, 16));
    EXPECT_EQ(stored.pixelColor(8, 8), QColor(Qt::red));
    QFile bmp(dir.filePath(QStringLiteral("Pays.BMP")));
    ASSERT_TRUE(bmp.open(QIODevice::ReadOnly));
    // Raw BMP bytes, as kept in older databases, decode as well, and empty bytes give a null
    // image.
    EXPECT_EQ(DecodeNodeImage(bmp.readAll()).size(), QSize(16, 16));
    EXPECT_TRUE(DecodeNodeImage(QByteArray()).isNull());
}

TEST(LocationIcons, TheInstalledIconsLoad)
{
    AppContext context;
    // The program directory comes from a build-time macro and ends with "/", and
    // LocationIconFolder is derived from it.
    context.paths.programDir = QStringLiteral(GAZETA_PROGRAM_DIR "/");
    const QStringList files = ListLocationIcons(LocationIconFolder(context));
    // At least six icons are installed, and every one of them must load at 16 by 16.
    EXPECT_GE(files.size(), 6);
    for (const QString &f : files) {
        const QImage image = LoadLocationIcon(f);
        EXPECT_EQ(image.size(), QSize(16, 16)) << f.toStdString();
    }
}
