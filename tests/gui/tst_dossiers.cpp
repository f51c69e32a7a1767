/*
 * Drives the dossier workflow of the main window through Qt Test: listing dossiers, creating one,
 * opening a password-protected one, editing, deleting with a safety copy, duplicate names, and
 * saving an article another program deleted. Each slot builds its own MainFormFixture, seeds rows
 * with its helpers, then triggers the window's actions. ScriptedDialogs records the questions and
 * messages that are shown and answers them from the queued confirmAnswers and conflictAnswers.
 * OnNextDialog registers a script that runs inside the next modal dialog of the given type, so it
 * must be registered before the action that opens that dialog is triggered. Slots ending in _data
 * supply rows that the slot of the same name reads with QFETCH.
 */
#include "support/MainFormFixture.h"

#include "main/Dossiers.h"
#include "main/EnterFile.h"
#include "main/EnterPassWord.h"
#include "main/FileList.h"
#include "toolkit/ScriptedDialogs.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTreeWidget>
#include <QtTest>

using Kind = Dialogs::Kind;

// Each private slot is one test case run by QTEST_MAIN, and each _data slot feeds one row per run
// to its partner.
class TestDossiers : public QObject
{
    Q_OBJECT

private slots:
    void fileListOffersEveryDossier();
    void createOpensTheNewDossier();
    void openAsksForPassword_data();
    void openAsksForPassword();
    void editKeepsChangesOrRemovesPassword_data();
    void editKeepsChangesOrRemovesPassword();
    void deleteRemovesWhatTheDossierOwns();
    void namesAreTrimmedAndDuplicatesConfirmed();
    void deleteWithoutSafetyCopyAsksFirst_data();
    void deleteWithoutSafetyCopyAsksFirst();
    void savingAnArticleDeletedElsewhereKeepsTheTyping();
};

void TestDossiers::fileListOffersEveryDossier()
{
    // The first list is built on an empty fixture, so the inner block checks the no-dossier state
    // and destroys that list before any dossier is added.
    MainFormFixture f;
    {
        TFileList list(f.context);
        QCOMPARE(list.windowTitle(), QStringLiteral("Liste des dossiers"));
        // With no rows, OK stays disabled and the result is the key -1 with an empty text, which
        // callers read as nothing chosen.
        QVERIFY(!DialogChild(&list, "Btn_Ok")->isEnabled());
        QCOMPARE(list.resultKey(), -1);
        QCOMPARE(list.resultText(), QString());
    }
    const int first = f.addDossier(QStringLiteral("Premier"));
    const int second = f.addDossier(QStringLiteral("Second"), QStringLiteral("pw"));
    TFileList list(f.context);
    auto *tree = DialogChild<QTreeWidget>(&list, "Tree_Global");
    QCOMPARE(tree->topLevelItemCount(), 2);
    // The first row is made current on opening, so OK is enabled, yet resultKey stays -1 until a
    // choice is actually made.
    QCOMPARE(tree->currentItem()->text(0), QStringLiteral("Premier"));
    QVERIFY(DialogChild(&list, "Btn_Ok")->isEnabled());
    QCOMPARE(list.resultKey(), -1);

    // A double-click chooses like OK.
    QTreeWidgetItem *item = tree->topLevelItem(1);
    // Emitting the signal reaches the same handler a real double-click would, without synthesising
    // mouse events on the tree viewport.
    Q_EMIT tree->itemDoubleClicked(item, 0);
    QCOMPARE(list.result(), int(QDialog::Accepted));
    QCOMPARE(list.resultKey(), second);
    QCOMPARE(list.resultText(), QStringLiteral("Second"));
    // The two keys differ, so matching `second` above proves the second row was taken rather than
    // the current first one.
    QVERIFY(first != second);
}

void TestDossiers::createOpensTheNewDossier()
{
    ScriptedDialogs dialogs;
    MainFormFixture f;
    TMainForm &form = f.createForm();
    QVERIFY(f.action("Popup_File_Add")->isEnabled());

    // The lambda runs while the dialog is modal inside `trigger()`, so every check in it happens
    // before the action returns.
    OnNextDialog<TEnterFile>([](TEnterFile *d) {
        auto *ok = DialogChild(d, "Btn_Ok");
        // OK is enabled only once the name field holds text.
        QVERIFY(!ok->isEnabled());
        // Nothing stored to remove on a new dossier.
        QVERIFY(!DialogChild(d, "Check_RemovePassword")->isEnabled());
        QTest::keyClicks(DialogChild(d, "Ed_File"), QStringLiteral("Revue de presse"));
        QVERIFY(ok->isEnabled());
        auto *password = DialogChild<QLineEdit>(d, "Ed_PassWord");
        QTest::keyClicks(password, QStringLiteral("Secret"));
        // Masked while typed, one "*" per character.
        QCOMPARE(password->displayText(), QStringLiteral("******"));
        QTest::keyClicks(DialogChild(d, "Ed_Name"), QStringLiteral("Marie"));
        QTest::keyClicks(DialogChild(d, "Memo_Observation"), QStringLiteral("Notes"));
        QTest::mouseClick(DialogChild<QPushButton>(d, "Btn_Ok"), Qt::LeftButton);
    });
    f.action("Popup_File_Add")->trigger();

    // Exactly one PROFILES row must exist, and the final `!q.next()` fails if the create wrote
    // more than one.
    QSqlQuery q =
        f.db().select(QStringLiteral("SELECT ID, LoginName, LoginPassword, FullName, Comment FROM PROFILES"));
    QVERIFY(q.next());
    const int id = q.value(0).toInt();
    QCOMPARE(q.value(1).toString(), QStringLiteral("Revue de presse"));
    // Kept as a salted hash, never as typed.
    const QString stored = q.value(2).toString();
    QVERIFY(!stored.contains(QStringLiteral("Secret")));
    // The stored value must verify against the typed password while not containing it.
    QVERIFY(IsPasswordHash(stored));
    QVERIFY(VerifyPassword(QStringLiteral("Secret"), stored));
    QCOMPARE(q.value(3).toString(), QStringLiteral("Marie"));
    QCOMPARE(q.value(4).toString(), QStringLiteral("Notes"));
    QVERIFY(!q.next());

    QCOMPARE(f.context.CurrentDossierId, id);
    // While a dossier is open, the title gets " - " and the dossier name appended.
    QCOMPARE(form.windowTitle(), QStringLiteral("Brightfen Gazeta 1.36 - Revue de presse"));
    // An open dossier disables Add and enables Close, and the create leaves MainFile closed.
    QVERIFY(!f.action("Popup_File_Add")->isEnabled());
    QVERIFY(f.action("Popup_File_Close")->isEnabled());
    QVERIFY(!f.context.dataModule->MainFile().isOpen());

    // Adding an article now files it in the new dossier.
    QTest::mouseClick(f.child<QPushButton>("Btn_Add"), Qt::LeftButton);
    QTest::keyClicks(f.child<QLineEdit>("Ed_Title"), QStringLiteral("Premier article"));
    QTest::mouseClick(f.child<QPushButton>("Btn_Record"), Qt::LeftButton);
    QCOMPARE(
        f.count(QStringLiteral("ARTICLE WHERE Title='Premier article' AND Id_File=") + QString::number(id)),
        1);

    // Closing leaves no dossier open; creating is possible again.
    f.action("Popup_File_Close")->trigger();
    // Closing resets the current key to -1, drops the name from the title, re-enables Add and
    // Open, and disables the notebook.
    QCOMPARE(f.context.CurrentDossierId, -1);
    QCOMPARE(form.windowTitle(), QStringLiteral("Brightfen Gazeta 1.36"));
    QVERIFY(f.action("Popup_File_Add")->isEnabled());
    QVERIFY(f.action("Popup_File_Open")->isEnabled());
    QVERIFY(!f.child("AANotebook1")->isEnabled());

    // A cancelled creation stores nothing.
    OnNextDialog<TEnterFile>([](TEnterFile *d) {
        QTest::keyClicks(DialogChild(d, "Ed_File"), QStringLiteral("Abandon"));
        QTest::mouseClick(DialogChild<QPushButton>(d, "Btn_Cancel"), Qt::LeftButton);
    });
    f.action("Popup_File_Add")->trigger();
    // The single row is the one created earlier, so the cancelled dialog added nothing.
    QCOMPARE(f.count(QStringLiteral("PROFILES")), 1);
    QCOMPARE(f.context.CurrentDossierId, -1);
    // No message or question was shown at any point in this test.
    QVERIFY(dialogs.entries.isEmpty());
}

// Rows cover a right password, a case difference, a trailing blank, Return on an empty field, and
// Cancel. Only the exact string opens the dossier, so neither case nor blanks are ignored.
void TestDossiers::openAsksForPassword_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("pressEnter");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<bool>("opened");
    QTest::newRow("right") << QStringLiteral("Secret") << false << false << true;
    QTest::newRow("other case") << QStringLiteral("secret") << false << false << false;
    QTest::newRow("wrong") << QStringLiteral("Secret ") << false << false << false;
    QTest::newRow("enter on empty") << QString() << true << false << false;
    QTest::newRow("cancel") << QStringLiteral("Secret") << false << true << false;
}

void TestDossiers::openAsksForPassword()
{
    QFETCH(QString, typed);
    QFETCH(bool, pressEnter);
    QFETCH(bool, cancel);
    QFETCH(bool, opened);
    ScriptedDialogs dialogs;
    MainFormFixture f;
    // The form opens the first dossier on start, so "Ouvert" is current before the list is used.
    const int open = f.addDossier(QStringLiteral("Ouvert"));
    const int locked = f.addDossier(QStringLiteral("Verrouillé"), QStringLiteral("Secret"));
    f.addArticle(locked, QStringLiteral("Secret défense"));
    TMainForm &form = f.createForm();
    QCOMPARE(f.context.CurrentDossierId, open);

    // Captures are by value because the scripts run later inside modal loops. The password script
    // is registered inside the list script, so it waits for the dialog that OK on the list opens.
    OnNextDialog<TFileList>([=](TFileList *list) {
        auto *tree = DialogChild<QTreeWidget>(list, "Tree_Global");
        // The second row is the locked dossier.
        tree->setCurrentItem(tree->topLevelItem(1));
        OnNextDialog<TEnterPassWord>([=](TEnterPassWord *d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("Identification"));
            auto *edit = DialogChild<QLineEdit>(d, "Ed_PassWord");
            QCOMPARE(edit->echoMode(), QLineEdit::Password);
            QVERIFY(!DialogChild(d, "Btn_Ok")->isEnabled());
            QTest::keyClicks(edit, typed);
            // One '*' per typed character, so "Secret " shows seven and the empty row shows none.
            QCOMPARE(edit->displayText(), QString(typed.size(), QLatin1Char('*')));
            // OK is enabled only for non-empty input, which is why the empty row presses Return
            // instead of clicking.
            QCOMPARE(DialogChild(d, "Btn_Ok")->isEnabled(), !typed.isEmpty());
            if (cancel)
                QTest::mouseClick(DialogChild<QPushButton>(d, "Btn_Cancel"), Qt::LeftButton);
            else if (pressEnter)
                QTest::keyClick(edit, Qt::Key_Return);
            else
                QTest::mouseClick(DialogChild<QPushButton>(d, "Btn_Ok"), Qt::LeftButton);
        });
        QTest::mouseClick(DialogChild<QPushButton>(list, "Btn_Ok"), Qt::LeftButton);
    });
    f.action("Popup_File_Open")->trigger();

    // The open dossier was closed first, whatever the password.
    QCOMPARE(f.context.CurrentDossierId, opened ? locked : -1);
    QCOMPARE(form.windowTitle(), opened ? QStringLiteral("Brightfen Gazeta 1.36 - Verrouillé")
                                        : QStringLiteral("Brightfen Gazeta 1.36"));
    QCOMPARE(f.child<QLineEdit>("Ed_Title")->text(), opened ? QStringLiteral("Secret défense") : QString());
    // Example: "other case" gives opened=false and cancel=false, so one "incorrect password"
    // message is expected. "enter on empty" is refused the same way, while "cancel" shows no
    // message.
    const bool refused = !opened && !cancel;
    QCOMPARE(dialogs.texts(Kind::Information),
             refused ? QStringList{QStringLiteral("Mot de passe incorrect !")} : QStringList());
    // The Article dataset holds the locked dossier's one article only after a successful open, and
    // otherwise nothing from either dossier.
    QCOMPARE(f.context.dataModule->Article().recordCount(), opened ? 1 : 0);
}

// In "keep", an empty field leaves the old password. In "remove", the checkbox clears it. In
// "cancel", typing and ticking are both discarded, so "Ancien" still verifies.
void TestDossiers::editKeepsChangesOrRemovesPassword_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("remove");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QString>("acceptedPassword"); // empty: none any more
    QTest::newRow("keep") << QString() << false << false << QStringLiteral("Ancien");
    QTest::newRow("change") << QStringLiteral("Nouveau") << false << false << QStringLiteral("Nouveau");
    QTest::newRow("remove") << QString() << true << false << QString();
    QTest::newRow("cancel") << QStringLiteral("Nouveau") << true << true << QStringLiteral("Ancien");
}

void TestDossiers::editKeepsChangesOrRemovesPassword()
{
    QFETCH(QString, typed);
    QFETCH(bool, remove);
    QFETCH(bool, cancel);
    QFETCH(QString, acceptedPassword);
    ScriptedDialogs dialogs;
    MainFormFixture f;
    const int id = f.addDossier(QStringLiteral("Archives"), QStringLiteral("Ancien"));
    TMainForm &form = f.createForm();
    // Opening through OpenDossier skips the list and password dialogs.
    form.OpenDossier(id, QStringLiteral("Archives"));

    OnNextDialog<TEnterFile>([=](TEnterFile *d) {
        auto *name = DialogChild<QLineEdit>(d, "Ed_File");
        auto *password = DialogChild<QLineEdit>(d, "Ed_PassWord");
        QCOMPARE(name->text(), QStringLiteral("Archives"));
        // The stored password is never shown.
        QCOMPARE(password->text(), QString());
        QVERIFY(DialogChild(d, "Check_RemovePassword")->isEnabled());
        // Selecting all makes the typed name replace "Archives" instead of appending to it.
        name->selectAll();
        QTest::keyClicks(name, QStringLiteral("Archives 2024"));
        QTest::keyClicks(password, typed);
        if (remove)
            QTest::mouseClick(DialogChild<QCheckBox>(d, "Check_RemovePassword"), Qt::LeftButton);
        QTest::mouseClick(DialogChild<QPushButton>(d, cancel ? "Btn_Cancel" : "Btn_Ok"), Qt::LeftButton);
    });
    f.action("Popup_File_Edit")->trigger();

    QSqlQuery q = f.db().select(QStringLiteral("SELECT LoginName, LoginPassword FROM PROFILES"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), cancel ? QStringLiteral("Archives") : QStringLiteral("Archives 2024"));
    const QString stored = q.value(1).toString();
    // A removed password is stored as an empty string. Otherwise the stored value must verify
    // against the expected password without holding it as text.
    if (acceptedPassword.isEmpty()) {
        QCOMPARE(stored, QString());
    } else {
        QVERIFY(VerifyPassword(acceptedPassword, stored));
        QVERIFY(!stored.contains(acceptedPassword));
    }
    // The window keeps the name the dossier was opened with.
    QCOMPARE(form.windowTitle(), QStringLiteral("Brightfen Gazeta 1.36 - Archives"));
    QVERIFY(!f.context.dataModule->MainFile().isOpen());
    QCOMPARE(f.context.CurrentDossierId, id);
}

namespace {

// Two dossiers, each with articles and everything that hangs on them, plus
// reference records shared by all dossiers. Returns the first dossier's key.
int FillTwoDossiers(MainFormFixture &f, int *other)
{
    Database &db = f.db();
    // The dossier added first is the one the form opens on start, which the delete tests rely on.
    const int doomed = f.addDossier(QStringLiteral("A supprimer"));
    *other = f.addDossier(QStringLiteral("A garder"));
    // Rows with Id_File -1 are reference data shared by every dossier, and a delete must leave
    // them in place.
    db.exec(QStringLiteral("INSERT INTO PUBLISHER (Id_File, Title) VALUES (-1, 'Editions')"));
    db.exec(QStringLiteral("INSERT INTO MAGAZINE (Id_File, Title, Id_Publisher) VALUES (-1, 'Journal', 1)"));
    db.exec(QStringLiteral("INSERT INTO AUTHOR (Id_File, Name) VALUES (-1, 'Durand')"));
    // Each dossier gets two articles, each with one author link, one event, one image and one file
    // row, so OwnedRows can compare like with like.
    for (int dossier : {doomed, *other}) {
        for (int n = 0; n < 2; ++n) {
            const int article = f.addArticle(dossier, QStringLiteral("Article %1").arg(n));
            const QVariantList ids{dossier, article};
            db.exec(QStringLiteral("INSERT INTO L_AUTHOR (Id_File, Id_Ref, Id_Author) VALUES (?, ?, 1)"),
                    ids);
            db.exec(QStringLiteral("INSERT INTO EVENT (Id_File, Id_Ref, Description) VALUES (?, ?, 'vu')"),
                    ids);
            // DOCUMENTIMG has no dossier column and reaches its dossier only through the article
            // in Id_Ref.
            db.exec(QStringLiteral("INSERT INTO DOCUMENTIMG (Id_Ref, DoType, Title) VALUES (?, 0, 'scan')"),
                    {article});
            // An empty file is created on disk under the new row's Id, read back with MAX(Id).
            // Example: the deleted dossier's images become Doc1 and Doc2, and the kept dossier's
            // become Doc3 and Doc4. The temporary QFile closes when destroyed.
            QFile(f.path(QStringLiteral("Images/Doc%1.jpg")
                             .arg(db.scalar(QStringLiteral("SELECT MAX(Id) FROM DOCUMENTIMG")).toInt())))
                .open(QIODevice::WriteOnly);
            db.exec(QStringLiteral("INSERT INTO DOCUMENTFILE (Id_File, Id_Ref, DoType) VALUES (?, ?, 0)"),
                    ids);
            QFile(f.path(QStringLiteral("Files/File%1.f")
                             .arg(db.scalar(QStringLiteral("SELECT MAX(Id) FROM DOCUMENTFILE")).toInt())))
                .open(QIODevice::WriteOnly);
        }
        const QVariantList key{dossier};
        db.exec(QStringLiteral("INSERT INTO CUSTOMLAB (Id_File) VALUES (?)"), key);
        db.exec(QStringLiteral("INSERT INTO COMBOITEMS (Id_File) VALUES (?)"), key);
        db.exec(QStringLiteral("INSERT INTO TREE_CATEGORY (Id_File, NodeTitle) VALUES (?, 'Presse')"), key);
        db.exec(QStringLiteral("INSERT INTO TREE_LOCATION (Id_File, NodeTitle) VALUES (?, 'Bureau')"), key);
        // These value tables hold the dossier key in USERID instead of Id_File.
        for (const char *table : {"OBJECT_VAL_BIT", "OBJECT_VAL_INT", "OBJECT_VAL_MEMO", "OBJECT_VAL_OLE",
                                  "OBJECT_VAL_REAL", "OBJECT_VAL_STR"})
            db.exec(QStringLiteral("INSERT INTO %1 (USERID) VALUES (?)").arg(QLatin1String(table)), key);
    }
    return doomed;
}

// What a dossier owns, row by row: the count of each kind of row carrying its key.
QList<int> OwnedRows(MainFormFixture &f, int dossier)
{
    const QString key = QString::number(dossier);
    QList<int> counts;
    // The list order is fixed (articles, seven Id_File tables, images, six USERID tables), giving
    // 15 counts, so two lists compare entry by entry.
    counts << f.count(QStringLiteral("ARTICLE WHERE Id_File=") + key);
    for (const char *table :
         {"L_AUTHOR", "EVENT", "DOCUMENTFILE", "CUSTOMLAB", "COMBOITEMS", "TREE_CATEGORY", "TREE_LOCATION"})
        counts << f.count(QLatin1String(table) + QStringLiteral(" WHERE Id_File=") + key);
    // Images are counted through the dossier's articles because their table has no dossier column.
    counts << f.count(QStringLiteral("DOCUMENTIMG WHERE Id_Ref IN (SELECT Id FROM ARTICLE WHERE Id_File=") +
                      key + QLatin1Char(')'));
    for (const char *table : {"OBJECT_VAL_BIT", "OBJECT_VAL_INT", "OBJECT_VAL_MEMO", "OBJECT_VAL_OLE",
                              "OBJECT_VAL_REAL", "OBJECT_VAL_STR"})
        counts << f.count(QLatin1String(table) + QStringLiteral(" WHERE USERID=") + key);
    return counts;
}

} // namespace

void TestDossiers::deleteRemovesWhatTheDossierOwns()
{
    ScriptedDialogs dialogs;
    MainFormFixture f;
    int other = -1;
    const int doomed = FillTwoDossiers(f, &other);
    const QList<int> before = OwnedRows(f, doomed);
    const QList<int> otherBefore = OwnedRows(f, other);
    // Two articles, matching what FillTwoDossiers inserts per dossier.
    QCOMPARE(before.first(), 2);
    TMainForm &form = f.createForm();
    QCOMPARE(f.context.CurrentDossierId, doomed);
    // Four image files, two for each dossier.
    QCOMPARE(QDir(f.path(QStringLiteral("Images"))).entryList(QDir::Files).size(), 4);

    // No: nothing happens.
    dialogs.confirmAnswers << false;
    f.action("Popup_File_Delete")->trigger();
    QCOMPARE(dialogs.texts(Kind::Confirm),
             QStringList{QStringLiteral("Confirmez-vous la suppression de ce dossier ?")});
    QCOMPARE(OwnedRows(f, doomed), before);
    QCOMPARE(f.context.CurrentDossierId, doomed);
    QVERIFY(!QFile::exists(SafetyCopyPath(f.context)));

    // With "Yes", the profile row and every owned row of the doomed dossier go, while the other
    // dossier's counts are unchanged.
    dialogs.confirmAnswers << true;
    f.action("Popup_File_Delete")->trigger();
    QCOMPARE(f.count(QStringLiteral("PROFILES WHERE ID=") + QString::number(doomed)), 0);
    for (int n : OwnedRows(f, doomed))
        QCOMPARE(n, 0);
    QCOMPARE(OwnedRows(f, other), otherBefore);
    // The shared reference rows keyed -1 survive the delete.
    QCOMPARE(f.count(QStringLiteral("MAGAZINE")), 1);
    QCOMPARE(f.count(QStringLiteral("PUBLISHER")), 1);
    QCOMPARE(f.count(QStringLiteral("AUTHOR")), 1);
    // The stored files of the deleted articles went with them; the others stay.
    QCOMPARE(QDir(f.path(QStringLiteral("Images"))).entryList(QDir::Files),
             (QStringList{"Doc3.jpg", "Doc4.jpg"}));
    QCOMPARE(QDir(f.path(QStringLiteral("Files"))).entryList(QDir::Files),
             (QStringList{"File3.f", "File4.f"}));

    // No dossier is open afterwards, and the window says so.
    QCOMPARE(f.context.CurrentDossierId, -1);
    QCOMPARE(form.windowTitle(), QStringLiteral("Brightfen Gazeta 1.36"));
    // The form is enabled again after the delete, and no warning or error was shown.
    QVERIFY(form.isEnabled());
    QVERIFY(f.action("Popup_File_Add")->isEnabled());
    QCOMPARE(dialogs.count(Kind::Warning) + dialogs.count(Kind::Error), 0);

    // The safety copy holds the database as it was just before.
    {
        // A named connection keeps the copy apart from the default one. The inner block destroys
        // `copy` and `q` before removeDatabase, which Qt requires for a clean removal.
        QSqlDatabase copy =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("del_backup"));
        copy.setDatabaseName(SafetyCopyPath(f.context));
        QVERIFY(copy.open());
        QSqlQuery q(copy);
        QVERIFY(
            q.exec(QStringLiteral("SELECT COUNT(*) FROM ARTICLE WHERE Id_File=") + QString::number(doomed)));
        QVERIFY(q.next());
        // The copy still holds the two articles of the deleted dossier, and its first profile is
        // that dossier.
        QCOMPARE(q.value(0).toInt(), 2);
        QVERIFY(q.exec(QStringLiteral("SELECT LoginName FROM PROFILES ORDER BY ID")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("A supprimer"));
        q.finish();
        copy.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("del_backup"));
}

void TestDossiers::namesAreTrimmedAndDuplicatesConfirmed()
{
    ScriptedDialogs dialogs;
    MainFormFixture f;
    f.addDossier(QStringLiteral("Revue de presse"));
    // The form opens the existing dossier on start, and it is closed so that Add becomes enabled.
    f.createForm();
    f.action("Popup_File_Close")->trigger();

    // The first duplicate question gets "No" and the second gets "Yes".
    dialogs.confirmAnswers << false << true;
    OnNextDialog<TEnterFile>([&](TEnterFile *d) {
        auto *name = DialogChild<QLineEdit>(d, "Ed_File");
        auto *ok = DialogChild<QPushButton>(d, "Btn_Ok");
        // Blanks alone are no name.
        QTest::keyClicks(name, QStringLiteral("   "));
        QVERIFY(!ok->isEnabled());
        // The field now reads "   revue de presse  ". After trimming, it differs from the existing
        // name only by case and still counts as a duplicate, yet it is stored with its own casing.
        QTest::keyClicks(name, QStringLiteral("revue de presse  "));
        QVERIFY(ok->isEnabled());
        // No: the dialog stays open with the row pending.
        QTest::mouseClick(ok, Qt::LeftButton);
        // Refusing keeps the dialog open with its fields intact, so clicking OK again asks once
        // more.
        QVERIFY(d->isVisible());
        QCOMPARE(dialogs.texts(Kind::Confirm),
                 QStringList{QStringLiteral("Un dossier porte déjà ce nom. Continuer ?")});
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    f.action("Popup_File_Add")->trigger();
    QCOMPARE(dialogs.count(Kind::Confirm), 2);
    QSqlQuery q = f.db().select(QStringLiteral("SELECT LoginName FROM PROFILES ORDER BY ID"));
    QStringList names;
    while (q.next())
        names << q.value(0).toString();
    QCOMPARE(names, (QStringList{QStringLiteral("Revue de presse"), QStringLiteral("revue de presse")}));
    // The created dossier becomes current, and it holds the highest ID.
    QCOMPARE(f.context.CurrentDossierId,
             f.db().scalar(QStringLiteral("SELECT MAX(ID) FROM PROFILES")).toInt());

    // Editing it without renaming asks nothing again; its owner is stored.
    OnNextDialog<TEnterFile>([](TEnterFile *d) {
        QTest::keyClicks(DialogChild(d, "Ed_Name"), QStringLiteral("Marie"));
        QTest::mouseClick(DialogChild<QPushButton>(d, "Btn_Ok"), Qt::LeftButton);
    });
    // The name is unchanged, so no duplicate question is raised and the confirm count stays at
    // two.
    f.action("Popup_File_Edit")->trigger();
    QCOMPARE(dialogs.count(Kind::Confirm), 2);
    QCOMPARE(
        f.db()
            .scalar(
                QStringLiteral("SELECT FullName FROM PROFILES WHERE ID=%1").arg(f.context.CurrentDossierId))
            .toString(),
        QStringLiteral("Marie"));
}

void TestDossiers::deleteWithoutSafetyCopyAsksFirst_data()
{
    QTest::addColumn<bool>("goOn");
    QTest::newRow("no") << false;
    QTest::newRow("yes") << true;
}

void TestDossiers::deleteWithoutSafetyCopyAsksFirst()
{
    QFETCH(bool, goOn);
    ScriptedDialogs dialogs;
    MainFormFixture f;
    int other = -1;
    const int doomed = FillTwoDossiers(f, &other);
    // A folder in the copy's place: the copy cannot be written.
    QVERIFY(QDir().mkpath(SafetyCopyPath(f.context) + QStringLiteral("/occupé")));
    TMainForm &form = f.createForm();

    // The first answer confirms the delete, and the second answers the failed-copy question with
    // `goOn`.
    dialogs.confirmAnswers << true << goOn;
    f.action("Popup_File_Delete")->trigger();
    // Asked before anything is deleted, with No as the default answer.
    QCOMPARE(dialogs.count(Kind::Confirm), 2);
    const ScriptedDialogs::Entry &question = dialogs.entries.last();
    QVERIFY(question.text.startsWith(QStringLiteral("La copie de sécurité n'a pas pu être faite : ")));
    // The error text sits between the fixed prefix and the question, separated by "\r".
    QVERIFY(question.text.endsWith(QStringLiteral("\rSupprimer le dossier quand même ?")));
    // The `dir` field records the default button, which is "Non".
    QCOMPARE(question.dir, QStringLiteral("Non"));
    // Declining leaves the doomed dossier open with both its articles loaded, while the other
    // dossier's articles are never touched.
    QCOMPARE(f.context.CurrentDossierId, goOn ? -1 : doomed);
    QCOMPARE(f.count(QStringLiteral("ARTICLE WHERE Id_File=") + QString::number(doomed)), goOn ? 0 : 2);
    QCOMPARE(f.count(QStringLiteral("ARTICLE WHERE Id_File=") + QString::number(other)), 2);
    QCOMPARE(f.context.dataModule->Article().recordCount(), goOn ? 0 : 2);
    QVERIFY(form.isEnabled());
    QCOMPARE(dialogs.count(Kind::Warning) + dialogs.count(Kind::Error), 0);
}

// Another program deletes the article of the open dossier while it is edited.
void TestDossiers::savingAnArticleDeletedElsewhereKeepsTheTyping()
{
    ScriptedDialogs dialogs;
    MainFormFixture f;
    const int id = f.addDossier(QStringLiteral("A"));
    f.addArticle(id, QStringLiteral("Titre"));
    // The form opens the dossier and shows its only article, whose title is then retyped.
    f.createForm();
    QCOMPARE(f.context.CurrentDossierId, id);
    auto *title = f.child<QLineEdit>("Ed_Title");
    title->selectAll();
    QTest::keyClicks(title, QStringLiteral("Saisie"));
    // The fixture's own connection removes the row behind the form's back.
    f.db().exec(QStringLiteral("DELETE FROM ARTICLE"));
    // The save asks what to do with an article another user deleted; "Annuler" keeps the typing.
    dialogs.conflictAnswers << ConflictChoice::Cancel;
    QTest::mouseClick(f.child<QPushButton>("Btn_Record"), Qt::LeftButton);
    // The save raised exactly one conflict, flagged as a deleted row, and reported no error.
    QCOMPARE(int(dialogs.conflicts.size()), 1);
    QVERIFY(dialogs.conflicts.first().deleted);
    QCOMPARE(dialogs.count(Kind::Error), 0);
    QCOMPARE(title->text(), QStringLiteral("Saisie"));
    // After Cancel, the typed text stays and the article is still being edited, so Record remains
    // available.
    QVERIFY(f.context.dataModule->Article().isEditing());
    QVERIFY(f.child<QPushButton>("Btn_Record")->isEnabled());

    // Nor may the dossier hold the user: closing it asks the same way.
    dialogs.entries.clear();
    dialogs.confirmAnswers << false;
    // Answering "No" keeps the dossier open and the typing in place.
    f.action("Popup_File_Close")->trigger();
    QCOMPARE(f.context.CurrentDossierId, id);
    QCOMPARE(
        dialogs.texts(Kind::Confirm),
        QStringList{QStringLiteral("Fermer le dossier sans enregistrer les modifications de l'article ?")});
    QCOMPARE(dialogs.entries.last().dir, QStringLiteral("Non"));
    QCOMPARE(title->text(), QStringLiteral("Saisie"));
    QVERIFY(f.context.dataModule->Article().isEditing());

    // The row will never come back: closing the window must not hold the user
    // forever. The question defaults to staying; "Oui" leaves without writing.
    for (const bool leave : {false, true}) {
        dialogs.entries.clear();
        dialogs.confirmAnswers << leave;
        // The conflicts seen so far, so each close must add exactly one.
        const int asked = int(dialogs.conflicts.size());
        // `close()` returns whether the window accepted closing, which follows the queued answer.
        QCOMPARE(f.form->close(), leave);
        // The save is offered again (cancelled here), then the question.
        QCOMPARE(int(dialogs.conflicts.size()), asked + 1);
        QCOMPARE(dialogs.count(Kind::Error), 0);
        QCOMPARE(dialogs.texts(Kind::Confirm),
                 QStringList{QStringLiteral("Quitter sans enregistrer les modifications de l'article ?")});
        QCOMPARE(dialogs.entries.last().dir, QStringLiteral("Non"));
        // Leaving drops the edit and staying keeps it.
        QCOMPARE(f.context.dataModule->Article().isEditing(), !leave);
    }
    // No article row was ever written back.
    QCOMPARE(f.count(QStringLiteral("ARTICLE")), 0);
}

// QTEST_MAIN builds the application and runs every slot. The moc include that follows is needed
// because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestDossiers)
#include "tst_dossiers.moc"
