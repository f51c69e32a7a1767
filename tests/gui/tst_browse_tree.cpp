/*
 * Checks the main window's browse tree, the view named Tree_Global, against a small database.
 * BrowseData fills a fixture with two dossiers, shared magazines, a publisher, authors and
 * locations, one dossier's categories and four articles, and its helpers find nodes by their text
 * and click them through BrowseTreeProbe. Each slot builds fresh data, shows the form, then
 * expands or clicks nodes and compares the children they list. It also follows the tree through
 * title edits, deletion, category changes and refreshes. ScriptedDialogs is created before the
 * data in every slot, so it answers any dialog and records each request.
 */
#include "support/BrowseTreeProbe.h"
#include "support/MainFormFixture.h"

#include "main/BrowseTree.h"
#include "reference/EnterTreeNode.h"
#include "reference/LocationIcons.h"
#include "reference/SelectTreeCategory.h"
#include "reference/TreeCategory.h"
#include "storage/Dataset.h"
#include "toolkit/ScriptedDialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

using Kind = Dialogs::Kind;

namespace {

// A dossier with magazines, a publisher, authors, both trees and articles.
struct BrowseData
{
    // Owns the context and the database; every id below is a value its calls returned.
    MainFormFixture f;
    int dossier = -1;
    int a = -1;     // "Alpha": magazine Le Journal, two authors, category Sport, location Paris
    int b = -1;     // "Beta": category Sport/Football
    int c = -1;     // no title: category with an apostrophe
    int other = -1; // another dossier's article of the same magazine

    // The program folder is set before anything reads the context, including LocationIconFolder
    // below.
    BrowseData()
    {
        f.context.paths.programDir = QStringLiteral(GAZETA_PROGRAM_DIR "/");
        dossier = f.addDossier(QStringLiteral("Revue"));
        const int otherDossier = f.addDossier(QStringLiteral("Autre"));
        Database &db = f.db();
        // Shared records carry Id_File -1, while categories and articles carry a dossier id. Le
        // Journal refers to publisher 1, which holds only because this is the first PUBLISHER row.
        db.exec(QStringLiteral("INSERT INTO PUBLISHER (Id_File, Title) VALUES (-1, 'Editions du Nord')"));
        db.exec(QStringLiteral(
            "INSERT INTO MAGAZINE (Id_File, Title, Id_Publisher) VALUES (-1, 'Le Journal', 1)"));
        db.exec(QStringLiteral("INSERT INTO MAGAZINE (Id_File, Title) VALUES (-1, 'Zeste')"));
        db.exec(QStringLiteral("INSERT INTO AUTHOR (Id_File, Name) VALUES (-1, 'Dupont')"));
        db.exec(QStringLiteral("INSERT INTO AUTHOR (Id_File, Name) VALUES (-1, 'Martin')"));
        // Each row gives a title and a level. Football at level 1 follows Sport at level 0 and so
        // becomes Sport's child. NodePos counts 0, 1, 2 in insertion order.
        const QString categories[][2] = {{QStringLiteral("Sport"), QStringLiteral("0")},
                                         {QStringLiteral("Football"), QStringLiteral("1")},
                                         {QStringLiteral("Côte d'Azur"), QStringLiteral("0")}};
        int pos = 0;
        for (const auto &row : categories)
            db.exec(QStringLiteral("INSERT INTO TREE_CATEGORY (Id_File, NodeTitle, NodeLevel, NodePos) "
                                   "VALUES (?, ?, ?, ?)"),
                    {dossier, row[0], row[1].toInt(), pos++});
        // Only Paris gets this icon; Lyon is stored without NodeImg so that the blank-icon case
        // can be checked.
        const QByteArray icon =
            ReadLocationIconFile(LocationIconFolder(f.context) + QStringLiteral("ville.ico"));
        db.exec(QStringLiteral("INSERT INTO TREE_LOCATION (Id_File, NodeTitle, NodeLevel, NodePos, NodeImg) "
                               "VALUES (-1, 'Paris', 0, 0, ?)"),
                {icon});
        db.exec(QStringLiteral("INSERT INTO TREE_LOCATION (Id_File, NodeTitle, NodeLevel, NodePos) "
                               "VALUES (-1, 'Lyon', 0, 1)"));
        // Inserts one article and returns its id as the largest Id. That is only right because
        // rows are inserted one at a time. A category is stored as a slash path such as
        // "Sport/Football", and magazine -1 means none.
        auto article = [&](int file, const QString &title, int magazine, const QString &category,
                           const QString &location) {
            db.exec(QStringLiteral("INSERT INTO ARTICLE (Id_File, Title, Id_Magazine, Category, Location) "
                                   "VALUES (?, ?, ?, ?, ?)"),
                    {file, title, magazine, category, location});
            return db.scalar(QStringLiteral("SELECT MAX(Id) FROM ARTICLE")).toInt();
        };
        a = article(dossier, QStringLiteral("Alpha"), 1, QStringLiteral("Sport"), QStringLiteral("Paris"));
        b = article(dossier, QStringLiteral("Beta"), -1, QStringLiteral("Sport/Football"), QString());
        c = article(dossier, QString(), -1, QStringLiteral("Côte d'Azur"), QString());
        // Same magazine as Alpha but another dossier, so the magazine and publisher branches must
        // leave it out.
        other = article(otherDossier, QStringLiteral("Ailleurs"), 1, QStringLiteral("Sport"), QString());
        // Authors 1 and 2 are Dupont and Martin by insertion order, so Alpha is listed under both.
        for (int author : {1, 2})
            db.exec(QStringLiteral("INSERT INTO L_AUTHOR (Id_File, Id_Author, Id_Ref) VALUES (?, ?, ?)"),
                    {dossier, author, a});
    }

    // qFatal stops the whole run rather than the one test, since every later click and visual
    // rectangle needs a mapped window.
    TMainForm &showForm()
    {
        TMainForm &form = f.createForm();
        form.show();
        if (!QTest::qWaitForWindowExposed(&form))
            qFatal("the main window was not shown");
        return form;
    }
    // Looked up by object name on each call, so it follows whatever form the fixture currently
    // holds.
    QTreeView *view() const { return f.child<QTreeView>("Tree_Global"); }
    BrowseTreeModel *model() const { return BrowseTreeProbe::Model(view()); }

    // Searches only the direct children of parent, which defaults to the root groups.
    QModelIndex node(const QString &text, const QModelIndex &parent = QModelIndex()) const
    {
        return BrowseTreeProbe::Node(view(), text, parent);
    }
    QStringList children(const QModelIndex &parent) const
    {
        return BrowseTreeProbe::Children(view(), parent);
    }
    void click(const QModelIndex &index) const { BrowseTreeProbe::Click(view(), index); }
};

} // namespace

class TestBrowseTree : public QObject
{
    Q_OBJECT

private slots:
    void showsTheGroupsWithTheirPictures();
    void clicksListArticlesOnceAndChooseThem();
    void collapsingListsNothing();
    void anotherCategoryTakesTheArticleAway();
    void refreshAndTreeWindowsRebuildTheTree();
};

void TestBrowseTree::showsTheGroupsWithTheirPictures()
{
    ScriptedDialogs dialogs;
    BrowseData d;
    d.showForm();
    BrowseTreeModel *m = d.model();
    // The six root groups, in this exact order.
    QCOMPARE(d.children(QModelIndex()),
             QStringList({QStringLiteral("Magazines"), QStringLiteral("Editeurs"), QStringLiteral("Auteurs"),
                          QStringLiteral("Catégories"), QStringLiteral("Localisations"),
                          QStringLiteral("Tout les articles")}));
    QCOMPARE(d.children(d.node(QStringLiteral("Magazines"))),
             QStringList({QStringLiteral("Le Journal"), QStringLiteral("Zeste")}));
    QCOMPARE(d.children(d.node(QStringLiteral("Editeurs"))),
             QStringList({QStringLiteral("Editions du Nord")}));
    QCOMPARE(d.children(d.node(QStringLiteral("Auteurs"))),
             QStringList({QStringLiteral("Dupont"), QStringLiteral("Martin")}));
    const QModelIndex categories = d.node(QStringLiteral("Catégories"));
    // Only level-0 categories appear at the top; Football is nested under Sport.
    QCOMPARE(d.children(categories), QStringList({QStringLiteral("Sport"), QStringLiteral("Côte d'Azur")}));
    QCOMPARE(d.children(d.node(QStringLiteral("Sport"), categories)),
             QStringList({QStringLiteral("Football")}));

    // Every group and record has its picture; a location shows its own icon, if any.
    for (const QString &group : d.children(QModelIndex())) {
        // Each root group must have a non-null picture; the group's name is the failure message.
        const QImage picture = m->data(d.node(group), Qt::DecorationRole).value<QImage>();
        QVERIFY2(!picture.isNull(), qPrintable(group));
    }
    const QModelIndex locations = d.node(QStringLiteral("Localisations"));
    QCOMPARE(m->data(d.node(QStringLiteral("Paris"), locations), Qt::DecorationRole).value<QImage>().size(),
             QSize(16, 16));
    // Without an icon, a blank one keeps the room, so that children stay indented.
    const QImage blank =
        m->data(d.node(QStringLiteral("Lyon"), locations), Qt::DecorationRole).value<QImage>();
    QCOMPARE(blank.size(), QSize(16, 16));
    // The centre pixel of the blank icon is fully transparent.
    QCOMPARE(blank.pixelColor(8, 8).alpha(), 0);
    QVERIFY(dialogs.entries.isEmpty());

    // Closing the dossier empties the tree.
    d.f.action("Popup_File_Close")->trigger();
    // rowCount() without a parent counts the root rows, so zero means even the groups are gone.
    QCOMPARE(m->rowCount(), 0);
}

void TestBrowseTree::clicksListArticlesOnceAndChooseThem()
{
    ScriptedDialogs dialogs;
    BrowseData d;
    d.showForm();
    QTreeView *tree = d.view();
    Dataset &article = d.f.context.dataModule->Article();

    // An article with two authors is listed once under each, however often the author is clicked.
    const QModelIndex authors = d.node(QStringLiteral("Auteurs"));
    tree->expand(authors);
    const QModelIndex dupont = d.node(QStringLiteral("Dupont"), authors);
    // A second click on the same author must not list Alpha a second time.
    d.click(dupont);
    d.click(dupont);
    QCOMPARE(d.children(dupont), QStringList({QStringLiteral("Alpha")}));
    QVERIFY(tree->isExpanded(dupont));
    d.click(d.node(QStringLiteral("Martin"), authors));
    QCOMPARE(d.children(d.node(QStringLiteral("Martin"), authors)), QStringList({QStringLiteral("Alpha")}));

    // Another dossier's article of the same magazine is not listed; nor under its publisher.
    const QModelIndex magazines = d.node(QStringLiteral("Magazines"));
    tree->expand(magazines);
    // The magazine holds Alpha and the other dossier's Ailleurs, but only Alpha is listed.
    d.click(d.node(QStringLiteral("Le Journal"), magazines));
    QCOMPARE(d.children(d.node(QStringLiteral("Le Journal"), magazines)),
             QStringList({QStringLiteral("Alpha")}));
    const QModelIndex publishers = d.node(QStringLiteral("Editeurs"));
    tree->expand(publishers);
    d.click(d.node(QStringLiteral("Editions du Nord"), publishers));
    QCOMPARE(d.children(d.node(QStringLiteral("Editions du Nord"), publishers)),
             QStringList({QStringLiteral("Alpha")}));

    // Only the articles filed exactly under a category; a title with an apostrophe is queried safely.
    const QModelIndex categories = d.node(QStringLiteral("Catégories"));
    tree->expand(categories);
    const QModelIndex azur = d.node(QStringLiteral("Côte d'Azur"), categories);
    d.click(azur);
    // Article c has an empty title and is listed as "Pas de titre". Its category contains an
    // apostrophe, which is used in the query.
    QCOMPARE(d.children(azur), QStringList({QStringLiteral("Pas de titre")}));
    const QModelIndex all = d.node(QStringLiteral("Tout les articles"));
    d.click(all);
    // Only this dossier's three articles, in this order; Ailleurs is absent.
    QCOMPARE(d.children(all),
             QStringList({QStringLiteral("Pas de titre"), QStringLiteral("Alpha"), QStringLiteral("Beta")}));
    // No error dialog came from any of these queries, including the apostrophe one.
    QCOMPARE(dialogs.count(Kind::Error), 0);

    // Choosing an article node makes it the current article.
    const QModelIndex beta = d.node(QStringLiteral("Beta"), all);
    d.click(beta);
    // Clicking an article node moves the Article dataset to that article's key and shows its title
    // in the info label.
    QCOMPARE(article.currentKey(), qint64(d.b));
    QCOMPARE(d.f.child<QLabel>("Lab_ItemInfo")->text(), QStringLiteral("Beta"));
    // And with the keys.
    tree->setFocus();
    // Up moves from Beta (row 2 under "Tout les articles") to Alpha (row 1), so Alpha becomes
    // current.
    QTest::keyClick(tree, Qt::Key_Up);
    QCOMPARE(article.currentKey(), qint64(d.a));

    // A saved title is shown everywhere; a deleted article leaves every branch.
    auto *title = d.f.child<QLineEdit>("Ed_Title");
    // Selecting everything first makes the typed text replace the old title.
    title->selectAll();
    QTest::keyClicks(title, QStringLiteral("Alpha 2"));
    QTest::mouseClick(d.f.child<QPushButton>("Btn_Record"), Qt::LeftButton);
    // The Dupont branch, listed earlier, shows the new title without another click.
    QCOMPARE(d.children(dupont), QStringList({QStringLiteral("Alpha 2")}));
    QCOMPARE(d.children(all).at(1), QStringLiteral("Alpha 2"));
    // Answers yes to the deletion question that the Delete button asks.
    dialogs.confirmAnswers.enqueue(true);
    QTest::mouseClick(d.f.child<QPushButton>("Btn_Delete"), Qt::LeftButton);
    // Alpha is current after the Up key, so it is the one deleted, and no node in any branch still
    // refers to it.
    QCOMPARE(d.model()->articleNodes(d.a).size(), 0);
    QCOMPARE(d.children(all), QStringList({QStringLiteral("Pas de titre"), QStringLiteral("Beta")}));
}

void TestBrowseTree::collapsingListsNothing()
{
    ScriptedDialogs dialogs;
    BrowseData d;
    d.showForm();
    QTreeView *tree = d.view();
    const QModelIndex categories = d.node(QStringLiteral("Catégories"));
    tree->expand(categories);
    const QModelIndex sport = d.node(QStringLiteral("Sport"), categories);
    tree->expand(sport);

    // A click on the branch sign folds the node without listing its article.
    const QRect rect = tree->visualRect(sport);
    // Half an indentation left of the item's rectangle lies in the branch-sign column, so this
    // click folds rather than selects.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      QPoint(rect.left() - tree->indentation() / 2, rect.center().y()));
    QVERIFY(!tree->isExpanded(sport));
    // Folding loaded nothing: Sport still holds only its subcategory.
    QCOMPARE(d.children(sport), QStringList({QStringLiteral("Football")}));

    // The next click on the node lists it.
    d.click(sport);
    // Articles are appended after the subcategories. Only Alpha is listed because Beta's category
    // is Sport/Football, not Sport.
    QCOMPARE(d.children(sport), QStringList({QStringLiteral("Football"), QStringLiteral("Alpha")}));
    QVERIFY(tree->isExpanded(sport));
}

void TestBrowseTree::anotherCategoryTakesTheArticleAway()
{
    ScriptedDialogs dialogs;
    BrowseData d;
    d.showForm();
    QTreeView *tree = d.view();
    const QModelIndex categories = d.node(QStringLiteral("Catégories"));
    tree->expand(categories);
    const QModelIndex sport = d.node(QStringLiteral("Sport"), categories);
    d.click(sport);
    // Selects Alpha so that it becomes the article whose category is changed.
    d.click(d.node(QStringLiteral("Alpha"), sport));
    QCOMPARE(d.f.context.dataModule->Article().currentKey(), qint64(d.a));
    QCOMPARE(d.f.child<QLineEdit>("Ed_Category")->text(), QStringLiteral("Sport"));

    // The handler runs when the selector opens. The selector must open on the current category,
    // and then the handler picks Côte d'Azur and confirms.
    OnNextDialog<TSelectTreeCategory>([](TSelectTreeCategory *selector) {
        QCOMPARE(selector->windowTitle(), QStringLiteral("Sélection d'une catégorie"));
        QCOMPARE(selector->resultPath(), QStringLiteral("Sport"));
        QTreeView *view = selector->treeView();
        const QModelIndex target = selector->tree().findPath(QStringLiteral("Côte d'Azur"));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(target).center());
        QTest::mouseClick(DialogChild<QPushButton>(selector, "Btn_Ok"), Qt::LeftButton);
    });
    QTest::mouseClick(d.f.child<QToolButton>("Btn_Select_Category"), Qt::LeftButton);

    // Saved at once: the old branch lets the article go, the new one lists it when clicked.
    QCOMPARE(d.f.db()
                 .scalar(QStringLiteral("SELECT Category FROM ARTICLE WHERE Id=") + QString::number(d.a))
                 .toString(),
             QStringLiteral("Côte d'Azur"));
    QCOMPARE(d.f.child<QLineEdit>("Ed_Category")->text(), QStringLiteral("Côte d'Azur"));
    // The Sport branch has dropped Alpha and keeps only Football.
    QCOMPARE(d.children(sport), QStringList({QStringLiteral("Football")}));
    const QModelIndex azur = d.node(QStringLiteral("Côte d'Azur"), categories);
    d.click(azur);
    // After a click the new branch holds c, listed earlier, and then Alpha.
    QCOMPARE(d.children(azur), QStringList({QStringLiteral("Pas de titre"), QStringLiteral("Alpha")}));
    QCOMPARE(dialogs.count(Kind::Error), 0);

    // Emptying the category asks first.
    dialogs.confirmAnswers.enqueue(true);
    QTest::mouseClick(d.f.child<QToolButton>("Btn_Delete_Category"), Qt::LeftButton);
    QCOMPARE(dialogs.lastText(), QStringLiteral("Désirez-vous supprimer la catégorie sélectionnée ?"));
    QCOMPARE(d.f.child<QLineEdit>("Ed_Category")->text(), QString());
    // Clearing the category also removes Alpha from the Côte d'Azur branch.
    QCOMPARE(d.children(azur), QStringList({QStringLiteral("Pas de titre")}));
}

void TestBrowseTree::refreshAndTreeWindowsRebuildTheTree()
{
    ScriptedDialogs dialogs;
    BrowseData d;
    d.showForm();
    Dataset &article = d.f.context.dataModule->Article();
    // Beta is made current so that each rebuild below can be checked to keep it.
    article.locateKey(d.b);

    // Records added meanwhile appear after "Rafraîchissement"; the article stays the same.
    d.f.db().exec(QStringLiteral("INSERT INTO MAGAZINE (Id_File, Title) VALUES (-1, 'Aube')"));
    d.f.action("Popup_Tree_Refresh")->trigger();
    QCOMPARE(d.children(d.node(QStringLiteral("Magazines"))),
             QStringList({QStringLiteral("Aube"), QStringLiteral("Le Journal"), QStringLiteral("Zeste")}));
    QCOMPARE(article.currentKey(), qint64(d.b));

    // A renamed or deleted record follows when its list window closes.
    d.f.db().exec(QStringLiteral("UPDATE MAGAZINE SET Title='Le Quotidien' WHERE Title='Le Journal'"));
    d.f.db().exec(QStringLiteral("DELETE FROM MAGAZINE WHERE Title='Zeste'"));
    // Called directly, without opening the magazine list window, to rebuild just the magazines
    // group.
    d.f.form->RefreshTreeGroup(QStringLiteral("magazines"));
    QCOMPARE(d.children(d.node(QStringLiteral("Magazines"))),
             QStringList({QStringLiteral("Aube"), QStringLiteral("Le Quotidien")}));

    // The category window, from the tree's menu, opens on nothing; the tree follows what it stored.
    OnNextDialog<TTreeCategory>([](TTreeCategory *window) {
        QVERIFY(!window->selectedNode().isValid());
        OnNextDialog<TEnterTreeNode>([](TEnterTreeNode *node) {
            DialogChild<QLineEdit>(node, "Ed_Title")->setText(QStringLiteral("Culture"));
            QTest::mouseClick(DialogChild<QPushButton>(node, "Btn_Ok"), Qt::LeftButton);
        });
        window->AddNode(false);
        QTest::mouseClick(DialogChild<QPushButton>(window, "Btn_Close"), Qt::LeftButton);
    });
    d.f.action("Popup_Tree_Category")->trigger();
    // The category stored in the window appears after the two existing top-level ones.
    QCOMPARE(
        d.children(d.node(QStringLiteral("Catégories"))),
        QStringList({QStringLiteral("Sport"), QStringLiteral("Côte d'Azur"), QStringLiteral("Culture")}));
    QCOMPARE(article.currentKey(), qint64(d.b));

    // A double-click on the article's category opens the window on that category.
    OnNextDialog<TTreeCategory>([](TTreeCategory *window) {
        // Beta is still current and its category is Sport/Football, so the window must select that
        // nested node.
        QCOMPARE(window->tree().path(window->selectedNode()), QStringLiteral("Sport/Football"));
        window->reject();
    });
    QTest::mouseDClick(d.f.child<QLineEdit>("Ed_Category"), Qt::LeftButton);
    QCOMPARE(dialogs.count(Kind::Error), 0);
}

// Creates the application and runs every private slot in order; the moc include is needed because
// the test classes declare Q_OBJECT in this source.
QTEST_MAIN(TestBrowseTree)
#include "tst_browse_tree.moc"
