/*
 * Drives the main window against a database that a second connection changes behind its back, and
 * checks what the refresh action and ShowOtherChanges make of those changes. RefreshData builds
 * one dossier, one category and three articles through the fixture, then opens `other` on the same
 * file; each test writes through `other` and reads the outcome back through the form's article
 * dataset, its fields and the browse tree. Most tests pass WatchedChanges flags to
 * ShowOtherChanges directly, since nothing polls a file. Only the last test runs on a server,
 * where the ChangeTimer is expected to pick up changes by itself within five seconds.
 */
#include "support/BrowseTreeProbe.h"
#include "support/MainFormFixture.h"

#include "app/AppConstants.h"
#include "main/BrowseTree.h"
#include "storage/Dataset.h"
#include "toolkit/ScriptedDialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTreeView>
#include <QtTest>

using Kind = Dialogs::Kind;

namespace {

// A dossier of three articles under one category, the window on the second,
// and another program's connection to the same file.
struct RefreshData
{
    // Declared before `other`, so it is destroyed after it: the second connection closes while the
    // fixture's file still exists.
    MainFormFixture f;
    // Writes as another program would, through its own connection to the fixture's database file.
    Database other;
    // Each id stays -1 until the constructor fills it in.
    int dossier = -1;
    int alpha = -1;
    int beta = -1;
    int gamma = -1;

    RefreshData()
    {
        dossier = f.addDossier(QStringLiteral("Revue"));
        // Level 0, position 0: the category's node in the tree, under which the articles below are
        // listed.
        f.db().exec(
            QStringLiteral("INSERT INTO TREE_CATEGORY (Id_File, NodeTitle, NodeLevel, NodePos) VALUES "
                           "(?, 'Sport', 0, 0)"),
            {dossier});
        // Returns the new row's id as the largest Id in ARTICLE, which holds as long as nothing
        // else inserts between the two statements.
        auto article = [&](const QString &title) {
            f.db().exec(
                QStringLiteral("INSERT INTO ARTICLE (Id_File, Title, Category) VALUES (?, ?, 'Sport')"),
                {dossier, title});
            return f.db().scalar(QStringLiteral("SELECT MAX(Id) FROM ARTICLE")).toInt();
        };
        // Inserted in this order, so the ids run alpha < beta < gamma.
        alpha = article(QStringLiteral("Alpha"));
        beta = article(QStringLiteral("Beta"));
        gamma = article(QStringLiteral("Gamma"));
        // Opened last, once every row above is in the file.
        other.openFile(f.databaseFile);
    }

    // Waits for the window to be active, not just shown, since a key shortcut such as F5 only
    // reaches an active window; qFatal ends the run, because no test can go on without it.
    TMainForm &showForm()
    {
        TMainForm &form = f.createForm();
        form.show();
        form.activateWindow();
        if (!QTest::qWaitForWindowActive(&form))
            qFatal("the main window was not shown");
        return form;
    }
    // The form's article dataset, whose current key, row and editing state the tests compare.
    Dataset &article() { return f.context.dataModule->Article(); }
    // Looked up by object name on each call, since the form only exists after showForm.
    QTreeView *view() const { return f.child<QTreeView>("Tree_Global"); }
    BrowseTreeModel *model() const { return BrowseTreeProbe::Model(view()); }
    // Finds a tree node by its displayed text under `parent`; an invalid index if none matches.
    QModelIndex node(const QString &text, const QModelIndex &parent = QModelIndex()) const
    {
        return BrowseTreeProbe::Node(view(), text, parent);
    }
    QStringList children(const QModelIndex &parent) const
    {
        return BrowseTreeProbe::Children(view(), parent);
    }
    // A real mouse click, so the form reacts as it does to the user, loading whatever the node
    // stands for.
    void click(const QModelIndex &index) const { BrowseTreeProbe::Click(view(), index); }
    // The "Sport" category, opened with its articles listed, and Beta chosen there.
    void openSportOnBeta()
    {
        // Catégories must be expanded for its Sport child to be clicked; the Sport click lists its
        // articles, and Beta is then found under Sport and clicked, making it the current article.
        const QModelIndex categories = node(QStringLiteral("Catégories"));
        view()->expand(categories);
        click(node(QStringLiteral("Sport"), categories));
        click(node(QStringLiteral("Beta"), node(QStringLiteral("Sport"), categories)));
    }
    // Resolved by name on each call, so it finds the node again after a refresh has rebuilt the
    // tree.
    QModelIndex sport() const { return node(QStringLiteral("Sport"), node(QStringLiteral("Catégories"))); }
};

} // namespace

class TestRefresh : public QObject
{
    Q_OBJECT

private slots:
    void f5RereadsWhatChangedAndKeepsThePosition();
    void anArticleDeletedMeanwhileGivesWayToTheNextOne();
    void theTypingIsSavedBeforeTheRefresh();
    void aDossierDeletedMeanwhileIsClosedWithAMessage();
    void anArticleBeingEditedTakesTheChangesAfterItsCancel();
    void aDossierDeletedUnderAnEditIsClosedAllTheSame();
    void theFileIsNotPolled();
    void theWindowFollowsAnotherProgramOnAServer();
};

void TestRefresh::f5RereadsWhatChangedAndKeepsThePosition()
{
    // Built first, so any message box the form shows is recorded in `entries` rather than shown;
    // the last check expects none.
    ScriptedDialogs dialogs;
    RefreshData d;
    TMainForm &form = d.showForm();
    d.openSportOnBeta();
    QCOMPARE(d.article().currentKey(), qint64(d.beta));
    // Refresh is offered only while a dossier is open; see the closed-dossier test below.
    QVERIFY(d.f.action("Popup_File_Refresh")->isEnabled());

    // Another program retitles the article shown, adds one to the category
    // and renames the dossier.
    d.other.exec(QStringLiteral("UPDATE ARTICLE SET Title='Beta revu' WHERE Id=?"), {d.beta});
    d.other.exec(
        QStringLiteral("INSERT INTO ARTICLE (Id_File, Title, Category) VALUES (?, 'Delta', 'Sport')"),
        {d.dossier});
    d.other.exec(QStringLiteral("UPDATE PROFILES SET LoginName='Revue de presse' WHERE ID=?"), {d.dossier});
    // The field still shows the old title: nothing is reread until the refresh.
    QCOMPARE(d.f.child<QLineEdit>("Ed_Title")->text(), QStringLiteral("Beta"));

    // F5 sent to the active window triggers the refresh action through its shortcut.
    QTest::keyClick(&form, Qt::Key_F5);

    // The same article, read again, in a list that now has four.
    QCOMPARE(d.article().currentKey(), qint64(d.beta));
    // The three articles of the constructor plus Delta.
    QCOMPARE(d.article().recordCount(), 4);
    QCOMPARE(d.f.child<QLineEdit>("Ed_Title")->text(), QStringLiteral("Beta revu"));
    QVERIFY(d.f.child<QLabel>("Lab_ItemInfo")->text().contains(QStringLiteral("Beta revu")));
    // The window title carries the dossier's name after " - ", here the one `other` wrote.
    QVERIFY(form.windowTitle().endsWith(QStringLiteral(" - Revue de presse")));
    // The tree as it was: the category open with its articles listed, the
    // article current in it.
    const QModelIndex sport = d.sport();
    QVERIFY(sport.isValid());
    QVERIFY(d.view()->isExpanded(d.node(QStringLiteral("Catégories"))));
    QVERIFY(d.view()->isExpanded(sport));
    QCOMPARE(d.children(sport).size(), 4);
    QVERIFY(d.children(sport).contains(QStringLiteral("Beta revu")));
    QVERIFY(d.children(sport).contains(QStringLiteral("Delta")));
    const QModelIndex current = d.view()->currentIndex();
    // The tree's current node is found again by kind and key, not by text, since the title shown
    // changed from Beta to Beta revu.
    QCOMPARE(d.model()->dataTree(current).kind, QString(BrowseKind::Article));
    QCOMPARE(d.model()->dataTree(current).key, qint64(d.beta));
    QVERIFY(dialogs.entries.isEmpty());
}

void TestRefresh::anArticleDeletedMeanwhileGivesWayToTheNextOne()
{
    ScriptedDialogs dialogs;
    RefreshData d;
    d.showForm();
    // Beta, the middle article of three, is made current and its row noted.
    QVERIFY(d.article().locateKey(d.beta));
    const int row = d.article().recNo();
    d.other.exec(QStringLiteral("DELETE FROM ARTICLE WHERE Id=?"), {d.beta});
    // Triggered directly: the same path as F5 without the keyboard.
    d.f.action("Popup_File_Refresh")->trigger();
    // Three articles less the deleted one.
    QCOMPARE(d.article().recordCount(), 2);
    // The row the article had, now the next one's.
    QCOMPARE(d.article().recNo(), row);
    // Beta is gone, so the record now at its old row becomes current.
    QVERIFY(d.article().currentKey() != d.beta);
    // The title field follows the new current record.
    QCOMPARE(d.f.child<QLineEdit>("Ed_Title")->text(), d.article().asString(QStringLiteral("Title")));
    QVERIFY(dialogs.entries.isEmpty());
}

void TestRefresh::theTypingIsSavedBeforeTheRefresh()
{
    ScriptedDialogs dialogs;
    RefreshData d;
    d.showForm();
    // Gamma made current first, then `other` changes a column the user does not type into.
    QVERIFY(d.article().locateKey(d.gamma));
    d.other.exec(QStringLiteral("UPDATE ARTICLE SET Comment='Vu ailleurs' WHERE Id=?"), {d.gamma});
    QLineEdit *title = d.f.child<QLineEdit>("Ed_Title");
    title->setFocus();
    title->selectAll();
    // Replaces the selected title, which puts the dataset into edit mode.
    QTest::keyClicks(title, QStringLiteral("Gamma relu"));
    QVERIFY(d.article().isEditing());
    d.f.action("Popup_File_Refresh")->trigger();
    // The refresh posts the pending edit before rereading, so it is no longer in edit mode
    // afterwards.
    QVERIFY(!d.article().isEditing());
    // The typed title reached the file, under Gamma's id.
    QCOMPARE(d.f.count(QStringLiteral("ARTICLE WHERE Title='Gamma relu' AND Id=") + QString::number(d.gamma)),
             1);
    QCOMPARE(d.article().currentKey(), qint64(d.gamma));
    QCOMPARE(title->text(), QStringLiteral("Gamma relu"));
    // Comment, written by `other`, shows that the record was reread after the post and not merely
    // kept.
    QCOMPARE(d.article().asString(QStringLiteral("Comment")), QStringLiteral("Vu ailleurs"));
}

void TestRefresh::aDossierDeletedMeanwhileIsClosedWithAMessage()
{
    ScriptedDialogs dialogs;
    RefreshData d;
    TMainForm &form = d.showForm();
    // The fixture's form opens on the dossier built in RefreshData.
    QCOMPARE(d.f.context.CurrentDossierId, d.dossier);
    // Leaves the file with neither the dossier nor any of its articles.
    d.other.exec(QStringLiteral("DELETE FROM ARTICLE WHERE Id_File=?"), {d.dossier});
    d.other.exec(QStringLiteral("DELETE FROM PROFILES WHERE ID=?"), {d.dossier});

    d.f.action("Popup_File_Refresh")->trigger();

    // Exactly one warning, its text starting with the deleted-dossier sentence.
    const QStringList warnings = dialogs.texts(Kind::Warning);
    QCOMPARE(warnings.size(), 1);
    QVERIFY(
        warnings.first().startsWith(QStringLiteral("Ce dossier a été supprimé par un autre utilisateur.")));
    // Closed as "Fermer ce dossier" closes it.
    QCOMPARE(d.f.context.CurrentDossierId, -1);
    // The title falls back to the bare application name and version, with no " - dossier" suffix.
    QCOMPARE(form.windowTitle(), QStringLiteral("Brightfen Gazeta ") + AppConstants::Version);
    // The browse tree is emptied.
    QCOMPARE(d.model()->rowCount(), 0);
    // Close, refresh and add are all disabled once no dossier is open.
    QVERIFY(!d.f.action("Popup_File_Close")->isEnabled());
    QVERIFY(!d.f.action("Popup_File_Refresh")->isEnabled());
    QVERIFY(!d.f.child<QPushButton>("Btn_Add")->isEnabled());
}

void TestRefresh::anArticleBeingEditedTakesTheChangesAfterItsCancel()
{
    ScriptedDialogs dialogs;
    RefreshData d;
    TMainForm &form = d.showForm();
    QVERIFY(d.article().locateKey(d.gamma));
    QLineEdit *title = d.f.child<QLineEdit>("Ed_Title");
    title->setFocus();
    title->selectAll();
    QTest::keyClicks(title, QStringLiteral("Gamma en cours"));
    // The typing has put Gamma into edit mode before `other` writes.
    QVERIFY(d.article().isEditing());

    // Another program changes the article; the window is told so.
    d.other.exec(QStringLiteral("UPDATE ARTICLE SET Comment='Vu ailleurs' WHERE Id=?"), {d.gamma});
    // Flags set by hand for an article and list change, as a watcher would report them.
    WatchedChanges changes;
    changes.article = true;
    changes.list = true;
    form.ShowOtherChanges(changes);
    // Nothing moves under the typing.
    QVERIFY(d.article().isEditing());
    QCOMPARE(title->text(), QStringLiteral("Gamma en cours"));
    QCOMPARE(d.article().asString(QStringLiteral("Title")), QStringLiteral("Gamma en cours"));

    // Once the edit is given up, the article shows what the other program wrote.
    d.article().cancel();
    // QTRY_COMPARE spins the event loop until the comment appears, up to its default timeout,
    // since the reread may arrive after cancel returns.
    QTRY_COMPARE(d.article().asString(QStringLiteral("Comment")), QStringLiteral("Vu ailleurs"));
    QCOMPARE(d.article().currentKey(), qint64(d.gamma));
    // The typing is dropped and the file's title, unchanged by `other`, shows again.
    QCOMPARE(title->text(), QStringLiteral("Gamma"));
    QVERIFY(dialogs.entries.isEmpty());
}

void TestRefresh::aDossierDeletedUnderAnEditIsClosedAllTheSame()
{
    ScriptedDialogs dialogs;
    RefreshData d;
    TMainForm &form = d.showForm();
    // Typing into the title field puts the dataset into edit mode.
    QTest::keyClicks(d.f.child<QLineEdit>("Ed_Title"), QStringLiteral(" perdu"));
    QVERIFY(d.article().isEditing());
    d.other.exec(QStringLiteral("DELETE FROM ARTICLE WHERE Id_File=?"), {d.dossier});
    d.other.exec(QStringLiteral("DELETE FROM PROFILES WHERE ID=?"), {d.dossier});
    WatchedChanges changes;
    // Only the deleted dossier is reported; the edit must give way all the same.
    changes.dossierDeleted = true;
    form.ShowOtherChanges(changes);
    // There is nowhere left to save it: the user is told, and the dossier closes.
    const QStringList warnings = dialogs.texts(Kind::Warning);
    QCOMPARE(warnings.size(), 1);
    QVERIFY(warnings.first().contains(QStringLiteral("supprimé par un autre utilisateur")));
    // The warning also says the pending changes can no longer be saved.
    QVERIFY(warnings.first().contains(QStringLiteral("ne peuvent plus être enregistrées")));
    QCOMPARE(d.f.context.CurrentDossierId, -1);
    QVERIFY(!d.article().isEditing());
    // No article is left: the edit was not written back after the delete.
    QCOMPARE(d.f.count(QStringLiteral("ARTICLE")), 0);
}

void TestRefresh::theFileIsNotPolled()
{
    // One program holds the file: nothing to follow, no timer at work.
    ScriptedDialogs dialogs;
    RefreshData d;
    d.showForm();
    // On a file, the window's change timer never starts.
    QVERIFY(!d.f.child<QTimer>("ChangeTimer")->isActive());
}

void TestRefresh::theWindowFollowsAnotherProgramOnAServer()
{
    // Run on the throwaway server of the tests (ctest's postgresql label).
    if (qgetenv("GAZETA_TEST_ENGINE") != "postgresql")
        QSKIP("Sur le fichier, un seul programme tient la base.");
    // An ODBC connection string for the PostgreSQL server reached through the socket given in
    // GAZETA_TEST_PG_SOCKET; only the database name varies.
    const auto source = [](const QString &database) {
        return QStringLiteral(
                   "DRIVER={PostgreSQL Unicode};Servername=%1;Port=5432;Database=%2;Username=gazeta")
            .arg(qEnvironmentVariable("GAZETA_TEST_PG_SOCKET"), database);
    };
    // The process id in the name gives each running test process a database of its own.
    const QString name = QStringLiteral("gazeta_gui_%1").arg(QCoreApplication::applicationPid());
    const QString admin = QStringLiteral("gazeta-gui-admin");
    // Runs one statement on the server's postgres maintenance database through a named connection,
    // added once and reused; returns an empty string on success, or the error text so that callers
    // can show it.
    const auto onServer = [&](const QString &sql) {
        QSqlDatabase db = QSqlDatabase::contains(admin)
                              ? QSqlDatabase::database(admin)
                              : QSqlDatabase::addDatabase(QStringLiteral("QODBC"), admin);
        db.setDatabaseName(source(QStringLiteral("postgres")));
        if (!db.isOpen() && !db.open())
            return db.lastError().text();
        QSqlQuery q(db);
        return q.exec(sql) ? QString() : q.lastError().text();
    };
    // The test database is copied from gazeta_template, which must already exist on the server.
    const QString created = onServer(QStringLiteral("CREATE DATABASE %1 TEMPLATE gazeta_template").arg(name));
    QVERIFY2(created.isEmpty(), qPrintable(created));
    // Runs on every exit, early QVERIFY returns included: FORCE drops the database even with
    // connections still open, then the admin connection name is released.
    const auto dropped = qScopeGuard([&] {
        onServer(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
        QSqlDatabase::removeDatabase(admin);
    });

    ScriptedDialogs dialogs;
    MainFormFixture f;
    // The fixture's file-backed data module and database are dropped, the configuration is pointed
    // at the server database, and a new data module is built on it.
    f.context.dataModule.reset();
    f.context.database.reset();
    f.context.dbConfig.Provider = QStringLiteral("ODBC");
    f.context.dbConfig.OdbcName = source(name);
    f.context.dbConfig.OdbcPath.clear();
    f.context.dataModule = std::make_unique<TDataModule1>(f.context);
    // Made after the switch, so the dossier and article rows go to the server.
    const int dossier = f.addDossier(QStringLiteral("Equipe"));
    const int article = f.addArticle(dossier, QStringLiteral("Premier jet"));
    TMainForm &form = f.createForm();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(f.context.CurrentDossierId, dossier);
    // On a server the change timer is running from the start.
    QVERIFY(f.child<QTimer>("ChangeTimer")->isActive());
    QLineEdit *title = f.child<QLineEdit>("Ed_Title");
    QCOMPARE(title->text(), QStringLiteral("Premier jet"));

    // Another program's save shows within five seconds, without F5.
    Database other;
    other.openDataSource(source(name));
    other.exec(QStringLiteral("UPDATE ARTICLE SET Title='Revu ailleurs' WHERE Id=?"), {article});
    // The timeout lets the event loop run for up to five seconds, giving the timer time to fire
    // and reread, with no F5 pressed.
    QTRY_COMPARE_WITH_TIMEOUT(title->text(), QStringLiteral("Revu ailleurs"), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(
        f.child<QLabel>("Lab_ItemInfo")->text().contains(QStringLiteral("Revu ailleurs")), 5000);

    // The dossier deleted by the other program: said, and closed.
    other.exec(QStringLiteral("DELETE FROM ARTICLE WHERE Id_File=?"), {dossier});
    other.exec(QStringLiteral("DELETE FROM PROFILES WHERE ID=?"), {dossier});
    // The timer sees the deleted dossier and closes it, with the same single warning as a refresh.
    QTRY_COMPARE_WITH_TIMEOUT(f.context.CurrentDossierId, -1, 5000);
    QCOMPARE(dialogs.texts(Kind::Warning).size(), 1);
    QVERIFY(dialogs.texts(Kind::Warning)
                .first()
                .startsWith(QStringLiteral("Ce dossier a été supprimé par un autre utilisateur.")));
    // Torn down in order: the other connection, the form, the data module and the database, all
    // before the scope guard drops the database.
    other.close();
    f.form.reset();
    f.context.dataModule.reset();
    f.context.database.reset();
}

// QTEST_MAIN provides main(); the moc include compiles the Q_OBJECT class declared in this source
// file.
QTEST_MAIN(TestRefresh)
#include "tst_refresh.moc"
