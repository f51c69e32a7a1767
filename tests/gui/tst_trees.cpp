/*
 * Drives the category and location tree editors and the tree selectors end to end, against a
 * database seeded afresh for each test. makeData builds two dossiers and a category tree owned by
 * the first. It also adds a location tree and a magazine stored with Id_File -1, and articles
 * whose Category and Location columns hold node paths joined with "/". An editor keeps its changes
 * in its NodeTree model until "Fermer", or a Yes to the save question, writes the tree and
 * rewrites the matching paths. ScriptedDialogs records and answers message boxes, while
 * OnNextDialog scripts the node title dialog before the action that opens it.
 */
#include "support/MainFormFixture.h"

#include "reference/EnterTreeNode.h"
#include "reference/LocationIcons.h"
#include "reference/SelectTreeCategory.h"
#include "reference/SelectTreeLocation.h"
#include "reference/TreeCategory.h"
#include "reference/TreeLocation.h"
#include "toolkit/ScriptedDialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSqlQuery>
#include <QTreeView>
#include <QtTest>

#include <memory>

using Kind = Dialogs::Kind;

namespace {

// "a(b c) d": the node titles, children in parentheses.
QString treeText(const QAbstractItemModel &tree, const QModelIndex &parent = QModelIndex())
{
    QStringList parts;
    // Walks the model depth-first: for Sport with child Football, followed by Economie, it returns
    // "Sport(Football) Economie".
    for (int r = 0; r < tree.rowCount(parent); ++r) {
        const QModelIndex i = tree.index(r, 0, parent);
        QString part = tree.data(i).toString();
        // Parentheses are added only when a node has children, so a leaf never shows "()".
        if (tree.rowCount(i) > 0)
            part += QLatin1Char('(') + treeText(tree, i) + QLatin1Char(')');
        parts << part;
    }
    return parts.join(QLatin1Char(' '));
}

// The stored rows, in NodePos order, in the same form as treeText.
QString storedTreeText(Database &db, const QString &table)
{
    // Rows are flat, with a NodeLevel each, so ordering by NodePos is what restores parents before
    // their children.
    QSqlQuery q = db.select(QStringLiteral("SELECT NodeTitle, NodeLevel FROM ") + table +
                            QStringLiteral(" ORDER BY NodePos"));
    QString text;
    // -1 means no row has been read yet, so the first title gets no separator in front of it.
    int previous = -1;
    while (q.next()) {
        const int level = q.value(1).toInt();
        if (previous >= 0) {
            // A deeper row opens one parenthesis. A shallower or equal row closes the level
            // difference, then adds a space: tracing levels 0, 1, 0 for Sport, Football, Economie
            // gives "Sport", "(Football", then ") Economie".
            if (level > previous)
                text += QLatin1Char('(');
            else
                text += QString(previous - level, QLatin1Char(')')) + QLatin1Char(' ');
        }
        text += q.value(0).toString();
        previous = level;
    }
    // Closes whatever is still open after the last row; ending on Louvre at level 1 adds one ")".
    if (previous > 0)
        text += QString(previous, QLatin1Char(')'));
    return text;
}

// Depth-first search that checks a node before its children and returns the first exact title
// match, or an invalid index when nothing matches.
QModelIndex findTitle(const QAbstractItemModel &tree, const QString &title,
                      const QModelIndex &parent = QModelIndex())
{
    for (int r = 0; r < tree.rowCount(parent); ++r) {
        const QModelIndex i = tree.index(r, 0, parent);
        if (tree.data(i).toString() == title)
            return i;
        const QModelIndex below = findTitle(tree, title, i);
        if (below.isValid())
            return below;
    }
    return {};
}

// Answers the next node dialog with a title (and, for a location, an icon file).
void AnswerNodeDialog(const QString &title, QString *shownTitle = nullptr)
{
    // Only registers the answer, so the caller must trigger the action that opens the node dialog
    // right after. The lambda copies title and the shownTitle pointer, so the string that pointer
    // targets must still exist when the dialog opens.
    OnNextDialog<TEnterTreeNode>([=](TEnterTreeNode *d) {
        auto *edit = DialogChild<QLineEdit>(d, "Ed_Title");
        // Keeps the title the dialog opened with, so a rename can be checked to start from the
        // node's current title.
        if (shownTitle)
            *shownTitle = edit->text();
        edit->clear();
        // Each answer also checks that OK is disabled while the field is empty and enabled once it
        // holds a title.
        QVERIFY(!DialogChild(d, "Btn_Ok")->isEnabled());
        edit->insert(title);
        QVERIFY(DialogChild(d, "Btn_Ok")->isEnabled());
        QTest::mouseClick(DialogChild<QPushButton>(d, "Btn_Ok"), Qt::LeftButton);
    });
}

} // namespace

class TestTrees : public QObject
{
    Q_OBJECT

private slots:
    void categoryWindowEditsAndSavesOnClose();
    void locationWindowStoresIconsAndSharedRows();
    void leavingWithoutFermer_data();
    void leavingWithoutFermer();
    void leavingUnchangedAsksNothing();
    void aTreeStoredMeanwhileIsReloaded();
    void nodeDialogRefusesAmbiguousTitles_data();
    void nodeDialogRefusesAmbiguousTitles();
    void nodeTitlesLoseTheirBlanks();
    void selectorsStartOnTheStoredPath_data();
    void selectorsStartOnTheStoredPath();
    void selectorGivesTheClickedNode();

private:
    // Everything one test needs: the fixture and the ids of both dossiers. The unique_ptr lets
    // makeData return Data by value while the fixture itself is never moved.
    struct Data
    {
        std::unique_ptr<MainFormFixture> f;
        // Both ids stay -1 until makeData stores the ids returned by addDossier.
        int dossier = -1;
        int other = -1;
    };
    static Data makeData();
};

TestTrees::Data TestTrees::makeData()
{
    Data d;
    d.f = std::make_unique<MainFormFixture>();
    MainFormFixture &f = *d.f;
    // Points the context's program directory at the folder given by GAZETA_PROGRAM_DIR, with a
    // trailing slash.
    f.context.paths.programDir = QStringLiteral(GAZETA_PROGRAM_DIR "/");
    d.dossier = f.addDossier(QStringLiteral("Revue"));
    d.other = f.addDossier(QStringLiteral("Autre"));
    // Windows opened on this context work on the first dossier, "Revue".
    f.context.CurrentDossierId = d.dossier;
    // Rows are listed in NodePos order with their level, so Football at level 1 sits under Sport.
    const char *const categories[][2] = {{"Sport", "0"}, {"Football", "1"}, {"Economie", "0"}};
    int pos = 0;
    for (const auto &row : categories)
        f.db().exec(QStringLiteral("INSERT INTO TREE_CATEGORY (Id_File, NodeTitle, NodeLevel, NodePos) "
                                   "VALUES (?, ?, ?, ?)"),
                    {d.dossier, QString::fromUtf8(row[0]), QString::fromLatin1(row[1]).toInt(), pos++});
    // The location rows are inserted with Id_File -1, so this tree is shared by every dossier
    // rather than owned by one.
    const char *const locations[][2] = {{"Paris", "0"}, {"Louvre", "1"}, {"Côte d'Ivoire", "0"}};
    pos = 0;
    for (const auto &row : locations)
        f.db().exec(QStringLiteral("INSERT INTO TREE_LOCATION (Id_File, NodeTitle, NodeLevel, NodePos) "
                                   "VALUES (-1, ?, ?, ?)"),
                    {QString::fromUtf8(row[0]), QString::fromLatin1(row[1]).toInt(), pos++});
    // Articles store paths with levels joined by "/", such as "Sport/Football".
    auto article = [&](int dossier, const QString &title, const QString &category, const QString &location) {
        f.db().exec(
            QStringLiteral("INSERT INTO ARTICLE (Id_File, Title, Category, Location) VALUES (?, ?, ?, ?)"),
            {dossier, title, category, location});
    };
    article(d.dossier, QStringLiteral("A"), QStringLiteral("Sport/Football"), QStringLiteral("Paris/Louvre"));
    article(d.dossier, QStringLiteral("B"), QStringLiteral("Economie"), QStringLiteral("Côte d'Ivoire"));
    // C belongs to the other dossier; its category path is expected never to change when this
    // dossier's tree is saved.
    article(d.other, QStringLiteral("C"), QStringLiteral("Sport/Football"), QStringLiteral("Paris"));
    // The magazine is stored with Id_File -1 under 'Sport', so renames are checked to reach shared
    // rows as well.
    f.db().exec(
        QStringLiteral("INSERT INTO MAGAZINE (Id_File, Title, Category) VALUES (-1, 'Hebdo', 'Sport')"));
    return d;
}

void TestTrees::categoryWindowEditsAndSavesOnClose()
{
    // Created before anything else, so every message box raised during the test is recorded and
    // answered by the script.
    ScriptedDialogs dialogs;
    Data d = makeData();
    MainFormFixture &f = *d.f;
    auto column = [&](const char *sql) { return f.db().scalar(QString::fromLatin1(sql)).toString(); };

    TTreeCategory window(f.context);
    window.show();
    QCOMPARE(window.windowTitle(), QStringLiteral("Organisation des catégories"));
    NodeTree &tree = window.tree();
    QTreeView *view = window.treeView();
    QCOMPARE(treeText(tree), QStringLiteral("Sport(Football) Economie"));
    // Nothing selected: only the top-level entry can be used.
    auto *addChild = window.findChild<QAction *>(QStringLiteral("Popup_Tree_AddChild"));
    // With no current node, adding a child, editing and deleting are all disabled.
    QVERIFY(!addChild->isEnabled());
    QVERIFY(!DialogChild(&window, "Btn_Edit")->isEnabled());
    QVERIFY(!DialogChild(&window, "Btn_Delete")->isEnabled());

    // "Ajouter" opens the add menu with the two entries.
    QTest::mouseClick(DialogChild<QPushButton>(&window, "Btn_Add"), Qt::LeftButton);
    // The menu opened by the button is found as the active popup; closing it lets the test trigger
    // its actions directly.
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QVERIFY(menu != nullptr);
    QCOMPARE(menu->actions().size(), 2);
    QCOMPARE(menu->actions().at(0)->text(), QStringLiteral("Ajouter une catégorie"));
    QCOMPARE(menu->actions().at(1)->text(), QStringLiteral("Ajouter une sous-catégorie"));
    menu->close();

    AnswerNodeDialog(QStringLiteral("Culture"));
    // AddBase adds a top-level node and selects it, which is why AddChild then becomes usable and
    // puts Cinéma under Culture.
    window.findChild<QAction *>(QStringLiteral("Popup_Tree_AddBase"))->trigger();
    QVERIFY(addChild->isEnabled()); // the new node is selected
    AnswerNodeDialog(QStringLiteral("Cinéma"));
    addChild->trigger();
    QCOMPARE(treeText(tree), QStringLiteral("Sport(Football) Economie Culture(Cinéma)"));

    view->setCurrentIndex(findTitle(tree, QStringLiteral("Sport")));
    QString shown;
    AnswerNodeDialog(QStringLiteral("Sports et loisirs"), &shown);
    QTest::mouseClick(DialogChild<QPushButton>(&window, "Btn_Edit"), Qt::LeftButton);
    // The edit dialog opened with the node's current title.
    QCOMPARE(shown, QStringLiteral("Sport"));

    // Deleting asks first.
    view->setCurrentIndex(findTitle(tree, QStringLiteral("Economie")));
    // Two answers for two clicks: the first refusal leaves Economie in place, and the second click
    // deletes it.
    dialogs.confirmAnswers.enqueue(false);
    dialogs.confirmAnswers.enqueue(true);
    QTest::mouseClick(DialogChild<QPushButton>(&window, "Btn_Delete"), Qt::LeftButton);
    QCOMPARE(dialogs.lastText(), QStringLiteral("Désirez-vous supprimer cette branche ?"));
    QCOMPARE(treeText(tree), QStringLiteral("Sports et loisirs(Football) Economie Culture(Cinéma)"));
    QTest::mouseClick(DialogChild<QPushButton>(&window, "Btn_Delete"), Qt::LeftButton);
    QCOMPARE(treeText(tree), QStringLiteral("Sports et loisirs(Football) Culture(Cinéma)"));

    // A node dropped on another parent's node is refused; onto a sibling it goes before it.
    const QModelIndex cinema = findTitle(tree, QStringLiteral("Cinéma"));
    // The caller owns the object returned by mimeData, so the unique_ptr frees each one.
    std::unique_ptr<QMimeData> mime(tree.mimeData({cinema}));
    // Cinéma, whose parent is Culture, may not be dropped onto Football, which has another parent.
    QVERIFY(!tree.canDropMimeData(mime.get(), Qt::MoveAction, -1, -1,
                                  findTitle(tree, QStringLiteral("Football"))));
    const QModelIndex culture = findTitle(tree, QStringLiteral("Culture"));
    mime.reset(tree.mimeData({culture}));
    // Culture and Sports et loisirs share the root, so the drop moves Culture in front of its
    // target.
    QVERIFY(tree.dropMimeData(mime.get(), Qt::MoveAction, -1, -1,
                              findTitle(tree, QStringLiteral("Sports et loisirs"))));
    QCOMPARE(treeText(tree), QStringLiteral("Culture(Cinéma) Sports et loisirs(Football)"));

    // Nothing is stored before "Fermer", neither the tree nor the paths.
    QCOMPARE(storedTreeText(f.db(), QStringLiteral("TREE_CATEGORY")),
             QStringLiteral("Sport(Football) Economie"));
    QCOMPARE(column("SELECT Category FROM ARTICLE WHERE Title='A'"), QStringLiteral("Sport/Football"));
    QCOMPARE(column("SELECT Category FROM ARTICLE WHERE Title='B'"), QStringLiteral("Economie"));
    QTest::mouseClick(DialogChild<QPushButton>(&window, "Btn_Close"), Qt::LeftButton);
    // "Fermer" accepts the window once the store has succeeded.
    QCOMPARE(window.result(), int(QDialog::Accepted));
    QCOMPARE(storedTreeText(f.db(), QStringLiteral("TREE_CATEGORY")),
             QStringLiteral("Culture(Cinéma) Sports et loisirs(Football)"));
    // Then this dossier's articles and the shared magazines follow, not the
    // other dossier's articles.
    QCOMPARE(column("SELECT Category FROM ARTICLE WHERE Title='A'"),
             QStringLiteral("Sports et loisirs/Football"));
    QCOMPARE(column("SELECT Category FROM ARTICLE WHERE Title='C'"), QStringLiteral("Sport/Football"));
    QCOMPARE(column("SELECT Category FROM MAGAZINE"), QStringLiteral("Sports et loisirs"));
    // Economie was deleted, so B's category becomes empty rather than pointing at a branch that no
    // longer exists.
    QCOMPARE(column("SELECT Category FROM ARTICLE WHERE Title='B'"), QString());
    // Four rows belong to the dossier: Culture, Cinéma, Sports et loisirs and Football.
    QCOMPARE(f.count(QStringLiteral("TREE_CATEGORY WHERE Id_File=") + QString::number(d.dossier)), 4);
    QCOMPARE(dialogs.count(Kind::Error), 0);
}

void TestTrees::locationWindowStoresIconsAndSharedRows()
{
    ScriptedDialogs dialogs;
    Data d = makeData();
    MainFormFixture &f = *d.f;
    const QString iconFolder = LocationIconFolder(f.context);

    TTreeLocation window(f.context);
    window.show();
    QCOMPARE(window.windowTitle(), QStringLiteral("Organisation des localisations"));
    NodeTree &tree = window.tree();

    // A large icon file is brought down to 16 x 16; the file dialog opens in the icon folder.
    dialogs.openFileNames.enqueue(iconFolder + QStringLiteral("ville.ico"));
    OnNextDialog<TEnterTreeNode>([](TEnterTreeNode *dialog) {
        // Only the location dialog is expected to offer an icon button.
        QVERIFY(DialogChild(dialog, "Btn_Image")->isVisible());
        QTest::keyClicks(DialogChild<QLineEdit>(dialog, "Ed_Title"), QStringLiteral("Lyon"));
        QTest::mouseClick(DialogChild<QPushButton>(dialog, "Btn_Image"), Qt::LeftButton);
        const QPixmap shown = DialogChild<QLabel>(dialog, "Img_Icon")->pixmap();
        QCOMPARE(shown.size(), QSize(16, 16));
        QTest::mouseClick(DialogChild<QPushButton>(dialog, "Btn_Ok"), Qt::LeftButton);
    });
    window.findChild<QAction *>(QStringLiteral("Popup_Tree_AddBase"))->trigger();
    // The first recorded dialog is the file dialog, opened in the icon folder.
    QCOMPARE(dialogs.entries.first().kind, Kind::OpenFile);
    QCOMPARE(dialogs.entries.first().dir, iconFolder);
    QCOMPARE(treeText(tree), QStringLiteral("Paris(Louvre) Côte d'Ivoire Lyon"));

    // A title with an apostrophe is renamed with its paths, in every dossier.
    window.treeView()->setCurrentIndex(findTitle(tree, QStringLiteral("Côte d'Ivoire")));
    // A renamed title containing an apostrophe must still reach every stored path that uses it.
    AnswerNodeDialog(QStringLiteral("Côte d'Azur"));
    QTest::mouseClick(DialogChild<QPushButton>(&window, "Btn_Edit"), Qt::LeftButton);

    QTest::mouseClick(DialogChild<QPushButton>(&window, "Btn_Close"), Qt::LeftButton);
    QCOMPARE(window.result(), int(QDialog::Accepted));
    QCOMPARE(f.db().scalar(QStringLiteral("SELECT Location FROM ARTICLE WHERE Title='B'")).toString(),
             QStringLiteral("Côte d'Azur"));
    QCOMPARE(storedTreeText(f.db(), QStringLiteral("TREE_LOCATION")),
             QStringLiteral("Paris(Louvre) Côte d'Azur Lyon"));
    // Location rows are shared by every dossier, like the tree.
    QSqlQuery q =
        f.db().select(QStringLiteral("SELECT Id_File, NodeImg FROM TREE_LOCATION WHERE NodeTitle='Lyon'"));
    // The new row must exist before its columns are read.
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), -1);
    // NodeImg keeps an encoded image that decodes back to the 16 x 16 icon.
    QCOMPARE(DecodeNodeImage(q.value(1).toByteArray()).size(), QSize(16, 16));
    QCOMPARE(dialogs.count(Kind::Error), 0);
}

void TestTrees::leavingWithoutFermer_data()
{
    QTest::addColumn<bool>("escape");        // else the close box
    QTest::addColumn<QList<int>>("answers"); // Dialogs::Choice, in order
    QTest::addColumn<bool>("stored");

    // The answers are stored as int in the data table and cast back to Dialogs::Choice when
    // queued.
    const int yes = int(Dialogs::Choice::Yes), no = int(Dialogs::Choice::No),
              cancel = int(Dialogs::Choice::Cancel);
    // A Cancel keeps the window open, so the next answer in the list is used by the next leave
    // attempt.
    QTest::newRow("close box, Non") << false << QList<int>{no} << false;
    QTest::newRow("Escape, Non") << true << QList<int>{no} << false;
    QTest::newRow("close box, Oui") << false << QList<int>{yes} << true;
    QTest::newRow("Escape, Annuler then Oui") << true << QList<int>{cancel, yes} << true;
    QTest::newRow("close box, Annuler then Non") << false << QList<int>{cancel, no} << false;
}

void TestTrees::leavingWithoutFermer()
{
    QFETCH(bool, escape);
    QFETCH(QList<int>, answers);
    QFETCH(bool, stored);
    ScriptedDialogs dialogs;
    Data d = makeData();
    MainFormFixture &f = *d.f;
    auto column = [&](const char *sql) { return f.db().scalar(QString::fromLatin1(sql)).toString(); };
    // The stored tree before any edit, to check that refusing to save leaves it exactly as it was.
    const QString before = storedTreeText(f.db(), QStringLiteral("TREE_CATEGORY"));

    TTreeCategory window(f.context);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    NodeTree &tree = window.tree();
    // Makes one rename, one deletion and one addition, so saving or discarding covers every kind
    // of change.
    window.treeView()->setCurrentIndex(findTitle(tree, QStringLiteral("Sport")));
    AnswerNodeDialog(QStringLiteral("Sports et loisirs"));
    QTest::mouseClick(DialogChild<QPushButton>(&window, "Btn_Edit"), Qt::LeftButton);
    window.treeView()->setCurrentIndex(findTitle(tree, QStringLiteral("Economie")));
    QTest::mouseClick(DialogChild<QPushButton>(&window, "Btn_Delete"), Qt::LeftButton);
    AnswerNodeDialog(QStringLiteral("Nouvelle"));
    window.findChild<QAction *>(QStringLiteral("Popup_Tree_AddBase"))->trigger();
    QCOMPARE(treeText(tree), QStringLiteral("Sports et loisirs(Football) Nouvelle"));
    // Drops the records of the edits, so only the save questions asked on leaving are counted.
    dialogs.clear();

    // Escape in the tree view and the window's close box must both ask before leaving.
    auto leave = [&] {
        if (escape)
            QTest::keyClick(window.treeView(), Qt::Key_Escape);
        else
            window.close();
    };
    // Each answer is queued just before one leave attempt, so the question raised by that attempt
    // takes it.
    for (int answer : answers) {
        dialogs.choiceAnswers.enqueue(Dialogs::Choice(answer));
        leave();
        if (answer == int(Dialogs::Choice::Cancel)) {
            // The window stays, with everything pending.
            QVERIFY(window.isVisible());
            QCOMPARE(treeText(tree), QStringLiteral("Sports et loisirs(Football) Nouvelle"));
            QCOMPARE(column("SELECT Category FROM ARTICLE WHERE Title='A'"),
                     QStringLiteral("Sport/Football"));
        }
    }
    // One identical save question per attempt: {cancel, yes} yields two.
    QCOMPARE(dialogs.texts(Kind::Confirm),
             QStringList(answers.size(), QStringLiteral("Enregistrer les modifications ?")));
    QVERIFY(!window.isVisible());
    // Yes stores and accepts; No discards and rejects.
    QCOMPARE(window.result(), int(stored ? QDialog::Accepted : QDialog::Rejected));

    // The tree, this dossier's articles and the shared magazine change
    // together, or not at all.
    if (stored) {
        QCOMPARE(storedTreeText(f.db(), QStringLiteral("TREE_CATEGORY")),
                 QStringLiteral("Sports et loisirs(Football) Nouvelle"));
        QCOMPARE(column("SELECT Category FROM ARTICLE WHERE Title='A'"),
                 QStringLiteral("Sports et loisirs/Football"));
        QCOMPARE(column("SELECT Category FROM ARTICLE WHERE Title='B'"), QString());
        QCOMPARE(column("SELECT Category FROM MAGAZINE"), QStringLiteral("Sports et loisirs"));
    } else {
        QCOMPARE(storedTreeText(f.db(), QStringLiteral("TREE_CATEGORY")), before);
        QCOMPARE(column("SELECT Category FROM ARTICLE WHERE Title='A'"), QStringLiteral("Sport/Football"));
        QCOMPARE(column("SELECT Category FROM ARTICLE WHERE Title='B'"), QStringLiteral("Economie"));
        QCOMPARE(column("SELECT Category FROM MAGAZINE"), QStringLiteral("Sport"));
    }
    // Article C belongs to the other dossier, so it keeps its path whatever the answer.
    QCOMPARE(column("SELECT Category FROM ARTICLE WHERE Title='C'"), QStringLiteral("Sport/Football"));
    QCOMPARE(dialogs.count(Kind::Error), 0);
}

void TestTrees::leavingUnchangedAsksNothing()
{
    ScriptedDialogs dialogs;
    Data d = makeData();
    TTreeLocation window(d.f->context);
    window.show();
    // Opening the node dialog and cancelling it changes nothing.
    OnNextDialog<TEnterTreeNode>([](TEnterTreeNode *node) {
        QTest::mouseClick(DialogChild<QPushButton>(node, "Btn_Cancel"), Qt::LeftButton);
    });
    window.findChild<QAction *>(QStringLiteral("Popup_Tree_AddBase"))->trigger();
    // With nothing pending, Escape closes at once: not a single dialog is recorded.
    QTest::keyClick(window.treeView(), Qt::Key_Escape);
    QVERIFY(!window.isVisible());
    QCOMPARE(window.result(), int(QDialog::Rejected));
    QVERIFY(dialogs.entries.isEmpty());
}

void TestTrees::aTreeStoredMeanwhileIsReloaded()
{
    ScriptedDialogs dialogs;
    Data d = makeData();
    MainFormFixture &f = *d.f;
    auto column = [&](const char *sql) { return f.db().scalar(QString::fromLatin1(sql)).toString(); };

    TTreeCategory window(f.context);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    NodeTree &tree = window.tree();
    window.treeView()->setCurrentIndex(findTitle(tree, QStringLiteral("Economie")));
    QTest::mouseClick(DialogChild<QPushButton>(&window, "Btn_Delete"), Qt::LeftButton);
    AnswerNodeDialog(QStringLiteral("Culture"));
    window.findChild<QAction *>(QStringLiteral("Popup_Tree_AddBase"))->trigger();
    // Football is left selected, to see what happens to the selection once the tree is reloaded.
    window.treeView()->setCurrentIndex(findTitle(tree, QStringLiteral("Football")));
    dialogs.clear();

    // Meanwhile another program stores its own version of the tree.
    f.db().exec(QStringLiteral("UPDATE TREE_CATEGORY SET NodeTitle='Sports' WHERE NodeTitle='Sport'"));
    f.db().exec(
        QStringLiteral("UPDATE ARTICLE SET Category='Sports/Football' WHERE Category='Sport/Football'"));
    // Raising the version number stored for TREE_CATEGORY marks the stored tree as newer than the
    // one the window loaded.
    f.db().exec(QStringLiteral("UPDATE TREE_VERSION SET Version=Version+1 WHERE TreeName='TREE_CATEGORY'"));

    // "Fermer" says why nothing was stored and shows the tree as stored now.
    QTest::mouseClick(DialogChild<QPushButton>(&window, "Btn_Close"), Qt::LeftButton);
    QCOMPARE(
        dialogs.texts(Kind::Error),
        QStringList{QStringLiteral("L'arborescence a été modifiée par un autre utilisateur depuis que vous "
                                   "l'avez ouverte : vos modifications n'ont pas été enregistrées et sont "
                                   "abandonnées.\rElle va être relue telle qu'elle est enregistrée "
                                   "maintenant ; refaites-y vos modifications.")});
    // The window stays open so the user can redo the changes on the reloaded tree.
    QVERIFY(window.isVisible());
    QCOMPARE(treeText(tree), QStringLiteral("Sports(Football) Economie"));
    // The reload discards the pending deletion and addition, so the model no longer counts as
    // modified.
    QVERIFY(!tree.isModified());
    QCOMPARE(storedTreeText(f.db(), QStringLiteral("TREE_CATEGORY")),
             QStringLiteral("Sports(Football) Economie"));
    // B still has Economie: none of the window's changes reached the articles.
    QCOMPARE(column("SELECT Category FROM ARTICLE WHERE Title='B'"), QStringLiteral("Economie"));
    // The node selected before is under another path now: nothing is selected.
    QVERIFY(!window.selectedNode().isValid());

    // The change made again on the new tree is stored.
    window.treeView()->setCurrentIndex(findTitle(tree, QStringLiteral("Economie")));
    QTest::mouseClick(DialogChild<QPushButton>(&window, "Btn_Delete"), Qt::LeftButton);
    QTest::mouseClick(DialogChild<QPushButton>(&window, "Btn_Close"), Qt::LeftButton);
    QVERIFY(!window.isVisible());
    QCOMPARE(window.result(), int(QDialog::Accepted));
    // Against the current version the store goes through, and Economie's deletion clears B's
    // category.
    QCOMPARE(storedTreeText(f.db(), QStringLiteral("TREE_CATEGORY")), QStringLiteral("Sports(Football)"));
    QCOMPARE(column("SELECT Category FROM ARTICLE WHERE Title='B'"), QString());
    // The only error is the one from the first "Fermer".
    QCOMPARE(dialogs.count(Kind::Error), 1);
}

void TestTrees::nodeDialogRefusesAmbiguousTitles_data()
{
    QTest::addColumn<bool>("rename"); // retitle Economie, else add a node under Sport
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message"); // empty: accepted

    // The slash is refused because it separates levels in the stored paths.
    const QString slash = QStringLiteral("Le titre d'une branche ne peut pas contenir le caractère \"/\" : "
                                         "il sépare les branches dans les chemins enregistrés.");
    const QString sibling =
        QStringLiteral("Une branche de même niveau porte déjà le titre \"%1\".\rChoisissez un autre titre.");
    QTest::newRow("slash in a new title") << false << "Football/Rugby" << slash;
    // Titles are compared without regard to letter case, and the message names the sibling as it
    // is spelled in the tree.
    QTest::newRow("sibling, other letter case") << false << "FOOTBALL" << sibling.arg("Football");
    QTest::newRow("renamed onto a sibling") << true << "sport" << sibling.arg("Sport");
    QTest::newRow("renamed with a slash") << true << "Eco/Finance" << slash;
    // Blanks are trimmed before the comparison, so "  Football " clashes with Football.
    QTest::newRow("a sibling's title between blanks") << false << "  Football " << sibling.arg("Football");
    // Economie is only a cousin of a new child of Sport, so the title is accepted.
    QTest::newRow("a cousin's title") << false << "Economie" << QString();
    // A node renamed to its own title in capitals does not clash with itself.
    QTest::newRow("its own title in capitals") << true << "ECONOMIE" << QString();
}

void TestTrees::nodeDialogRefusesAmbiguousTitles()
{
    QFETCH(bool, rename);
    QFETCH(QString, title);
    QFETCH(QString, message);
    ScriptedDialogs dialogs;
    Data d = makeData();
    TTreeCategory window(d.f->context);
    window.show();
    NodeTree &tree = window.tree();
    const QString before = treeText(tree);
    window.treeView()->setCurrentIndex(
        findTitle(tree, rename ? QStringLiteral("Economie") : QStringLiteral("Sport")));

    // The dialog refuses a title by staying open; the test then cancels it so the triggering
    // action can return.
    bool stayedOpen = false;
    OnNextDialog<TEnterTreeNode>([&](TEnterTreeNode *node) {
        auto *edit = DialogChild<QLineEdit>(node, "Ed_Title");
        // A title of 128 characters has room: the field is not a narrow strip.
        QVERIFY(edit->width() >= edit->fontMetrics().averageCharWidth() * 40);
        edit->setText(title);
        QTest::mouseClick(DialogChild<QPushButton>(node, "Btn_Ok"), Qt::LeftButton);
        stayedOpen = node->isVisible();
        if (stayedOpen)
            QTest::mouseClick(DialogChild<QPushButton>(node, "Btn_Cancel"), Qt::LeftButton);
    });
    if (rename)
        QTest::mouseClick(DialogChild<QPushButton>(&window, "Btn_Edit"), Qt::LeftButton);
    else
        window.findChild<QAction *>(QStringLiteral("Popup_Tree_AddChild"))->trigger();

    // Accepted: no message, and the tree has changed.
    if (message.isEmpty()) {
        QVERIFY(!stayedOpen);
        QVERIFY(dialogs.entries.isEmpty());
        QVERIFY(treeText(tree) != before);
    } else {
        QVERIFY(stayedOpen);
        QCOMPARE(dialogs.texts(Kind::Warning), QStringList{message});
        QCOMPARE(treeText(tree), before);
        // Refused: the model is both unchanged and not marked as modified.
        QVERIFY(!tree.isModified());
    }
}

// Blanks around a title are not part of it; a title of blanks is no title.
void TestTrees::nodeTitlesLoseTheirBlanks()
{
    ScriptedDialogs dialogs;
    Data d = makeData();
    TTreeCategory window(d.f->context);
    window.show();
    NodeTree &tree = window.tree();
    OnNextDialog<TEnterTreeNode>([&](TEnterTreeNode *node) {
        auto *edit = DialogChild<QLineEdit>(node, "Ed_Title");
        auto *ok = DialogChild<QPushButton>(node, "Btn_Ok");
        // Blanks alone keep OK disabled, and Return must not close the dialog either.
        edit->setText(QStringLiteral("   "));
        QVERIFY(!ok->isEnabled());
        QTest::keyClick(edit, Qt::Key_Return);
        QVERIFY(node->isVisible());
        edit->setText(QStringLiteral("  Rugby  "));
        QVERIFY(ok->isEnabled());
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    window.findChild<QAction *>(QStringLiteral("Popup_Tree_AddBase"))->trigger();
    // The node is found under the trimmed title "Rugby".
    QVERIFY(findTitle(tree, QStringLiteral("Rugby")).isValid());
    QVERIFY(dialogs.entries.isEmpty());
}

void TestTrees::selectorsStartOnTheStoredPath_data()
{
    QTest::addColumn<bool>("location");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("expanded"); // empty: nothing expanded

    // Each row gives the path passed to the selector, the node it should select, and the nodes it
    // should expand.
    QTest::newRow("category with parent") << false << "Sport/Football"
                                          << "Football"
                                          << "Sport";
    // A selected node that has children is itself expanded.
    QTest::newRow("category with children") << false << "Sport"
                                            << "Sport"
                                            << "Sport";
    QTest::newRow("top level without children") << false << "Economie"
                                                << "Economie"
                                                << "";
    // A path that no longer matches any node leaves nothing selected and nothing expanded.
    QTest::newRow("vanished path") << false << "Sport/Rugby"
                                   << ""
                                   << "";
    QTest::newRow("empty path") << false << ""
                                << ""
                                << "";
    QTest::newRow("location with apostrophe") << true << "Côte d'Ivoire"
                                              << "Côte d'Ivoire"
                                              << "";
    QTest::newRow("location child") << true << "Paris/Louvre"
                                    << "Louvre"
                                    << "Paris";
}

void TestTrees::selectorsStartOnTheStoredPath()
{
    QFETCH(bool, location);
    QFETCH(QString, path);
    QFETCH(QString, selected);
    QFETCH(QString, expanded);
    Data d = makeData();
    // Both selectors are handled through the TSelectTree base; the row chooses which one is built.
    std::unique_ptr<TSelectTree> selector;
    if (location)
        selector = std::make_unique<TSelectTreeLocation>(d.f->context, path);
    else
        selector = std::make_unique<TSelectTreeCategory>(d.f->context, path);
    selector->show();
    QVERIFY(QTest::qWaitForWindowExposed(selector.get()));
    NodeTree &tree = selector->tree();
    QTreeView *view = selector->treeView();

    QCOMPARE(tree.data(selector->selectedNode()).toString(), selected);
    // OK is enabled only when the stored path was found.
    QCOMPARE(DialogChild(selector.get(), "Btn_Ok")->isEnabled(), !selected.isEmpty());
    QStringList open;
    // Collects the expanded titles in depth-first order, joined by commas to compare with the row.
    for (const QModelIndex &i : tree.depthFirst())
        if (view->isExpanded(i))
            open << tree.data(i).toString();
    QCOMPARE(open.join(QLatin1Char(',')), expanded);
    if (!location)
        // The category selector takes the stored node as its answer at once.
        QCOMPARE(selector->resultPath(), selected.isEmpty() ? QString() : path);
}

void TestTrees::selectorGivesTheClickedNode()
{
    ScriptedDialogs dialogs;
    Data d = makeData();
    TSelectTreeLocation selector(d.f->context, QStringLiteral("Paris"));
    selector.show();
    QVERIFY(QTest::qWaitForWindowExposed(&selector));
    QTreeView *view = selector.treeView();
    NodeTree &tree = selector.tree();

    // "Supprimer" of the context menu only takes the node off the screen.
    view->setCurrentIndex(findTitle(tree, QStringLiteral("Côte d'Ivoire")));
    selector.findChild<QAction *>(QStringLiteral("Popup_Tree_Delete"))->trigger();
    QCOMPARE(treeText(tree), QStringLiteral("Paris(Louvre)"));
    // The table still holds all three location rows after the context menu's delete.
    QCOMPARE(d.f->count(QStringLiteral("TREE_LOCATION")), 3);
    view->clearSelection();
    // With no selection, OK is disabled.
    QVERIFY(!DialogChild(&selector, "Btn_Ok")->isEnabled());

    const QModelIndex louvre = findTitle(tree, QStringLiteral("Louvre"));
    // Clicking at the centre of the node's rectangle selects it, which enables OK.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(louvre).center());
    QVERIFY(DialogChild(&selector, "Btn_Ok")->isEnabled());
    // A double click accepts the selector and returns the full path, parent included.
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(louvre).center());
    QCOMPARE(selector.result(), int(QDialog::Accepted));
    QCOMPARE(selector.resultPath(), QStringLiteral("Paris/Louvre"));
    QVERIFY(dialogs.entries.isEmpty());
}

QTEST_MAIN(TestTrees)
#include "tst_trees.moc"
