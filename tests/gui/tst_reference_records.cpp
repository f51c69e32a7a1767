/*
 * GUI tests for the magazine, publisher and author records: the list window, the record window it
 * opens, and the pickers and caption dialog reached from that window. Each test builds a
 * MainFormFixture, makes a dossier current and inserts rows with plain SQL. It then drives the
 * windows, and OnNextDialog callbacks act inside modal windows opened by a later click.
 * ScriptedDialogs supplies confirm answers and file names in queue order and records every message
 * shown. The insert helper returns new keys, and editWindow opens a record window on an existing
 * row without going through the list. Outcomes are checked through SQL counts and values, file
 * existence and widget state.
 */
#include "support/MainFormFixture.h"

#include "main/EnterStr.h"
#include "main/ReferenceRecords.h"
#include "main/StrList.h"
#include "reference/EnterReference.h"
#include "reference/ListReference.h"
#include "storage/Dataset.h"
#include "toolkit/ElidedLabel.h"
#include "toolkit/ScriptedDialogs.h"

#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

class TestReferenceRecords : public QObject
{
    Q_OBJECT

private slots:
    void deletingAMagazineDetachesItInEveryDossier();
    void cancellingANewRecordAfterAPhotoLeavesNothing_data();
    void cancellingANewRecordAfterAPhotoLeavesNothing();
    void okNeedsTheTitleOrName_data();
    void okNeedsTheTitleOrName();
    void editsTakeNoMoreThanTheirColumnsHold();
    void renamingALabelChangesOnlyTheOpenDossier();
    void blankPublisherLineDetachesThePublisher();
    void keyboardOpensListsAndEscapeCancels();
    void columnTitleSortsTheList();
    void enterConfirmsAndTheListKeepsItsOrder_data();
    void enterConfirmsAndTheListKeepsItsOrder();
    void aNameTakenAlreadyAsksFirst();
    void customCaptionsShowAsTypedAndLongOnesAreCut();

private:
    // Runs an INSERT and returns the newest Id of its table. The table name is the third
    // space-separated word, e.g. "INSERT INTO MAGAZINE (…)" gives "MAGAZINE", so the statement
    // must begin with "INSERT INTO <table> " and single spaces.
    static qint64 insert(MainFormFixture &f, const QString &sql)
    {
        f.db().exec(sql);
        return f.db()
            .scalar(QStringLiteral("SELECT MAX(Id) FROM ") + sql.section(QLatin1Char(' '), 2, 2))
            .toLongLong();
    }
    // The record window on an existing row, in edit state, as "Modifier" opens it.
    static std::unique_ptr<TEnterReference> editWindow(MainFormFixture &f, RecordKind kind, qint64 key)
    {
        // The kind's dataset is opened, moved to the key and put into edit before
        // CreateRecordWindow, so the window opens on that row in edit state. A missing key aborts
        // the run instead of editing some other row.
        Dataset &list = RecordDataset(f.context, kind);
        list.open();
        if (!list.locateKey(key))
            qFatal("record not found");
        list.edit();
        auto window = CreateRecordWindow(f.context, kind, false, nullptr);
        window->show();
        // The caller owns the window, which is destroyed when the pointer goes out of scope, after
        // the test has rejected or accepted it.
        return window;
    }
};

void TestReferenceRecords::deletingAMagazineDetachesItInEveryDossier()
{
    MainFormFixture f;
    ScriptedDialogs dialogs;
    const int first = f.addDossier(QStringLiteral("Presse"));
    const int second = f.addDossier(QStringLiteral("Archives"));
    const qint64 magazine =
        insert(f, QStringLiteral("INSERT INTO MAGAZINE (Id_File, Title) VALUES (-1, 'Le Canard')"));
    const int article = f.addArticle(first, QStringLiteral("Un article"));
    f.addArticle(second, QStringLiteral("Un autre"));
    // Both articles, one in each dossier, now point to the magazine, so the delete must reach
    // beyond the open dossier.
    f.db().exec(QStringLiteral("UPDATE ARTICLE SET Id_Magazine=%1").arg(magazine));
    const QString photo = f.path(QStringLiteral("Images/Magazine%1.jpg").arg(magazine));
    // A photo file named after the magazine's key, which the delete is expected to remove along
    // with the row.
    QImage(20, 20, QImage::Format_RGB888).save(photo, "JPG");

    TMainForm &form = f.createForm();
    form.show();
    form.OpenDossier(first, QStringLiteral("Presse"));
    // startsWith is used because the field may show more than the title.
    QCOMPARE(f.child<QLineEdit>("Ed_Magazine")->text().startsWith(QStringLiteral("Le Canard")), true);

    bool listed = false;
    OnNextDialog<TListReference>([&](TListReference *list) {
        // Delete being enabled shows that the list opened with the magazine row available.
        listed = DialogChild<QPushButton>(list, "Btn_Delete")->isEnabled();
        // The answers are queued inside the callback, before the clicks, because Btn_Delete asks
        // for confirmation as soon as it is clicked.
        dialogs.confirmAnswers << false << true;
        DialogChild<QPushButton>(list, "Btn_Delete")->click(); // "Non" changes nothing
        QCOMPARE(f.count(QStringLiteral("MAGAZINE")), 1);
        DialogChild<QPushButton>(list, "Btn_Delete")->click();
        // With the only row gone, Edit has nothing to act on and is disabled.
        QVERIFY(!DialogChild<QPushButton>(list, "Btn_Edit")->isEnabled());
        DialogChild<QPushButton>(list, "Btn_Close")->click();
    });
    f.action("Popup_Param_Magazine")->trigger();
    QVERIFY(listed);
    // Only the last prompt is checked; it is the one the "yes" answer went to.
    QCOMPARE(dialogs.entries.last().text, QStringLiteral("Désirez-vous supprimer ce magazine ?"));
    QCOMPARE(f.count(QStringLiteral("MAGAZINE")), 0);
    // Both articles, in either dossier, now carry -1 as their magazine.
    QCOMPARE(f.count(QStringLiteral("ARTICLE WHERE Id_Magazine=-1")), 2);
    QVERIFY(!QFile::exists(photo));
    // The main window shows the article again, without its magazine.
    QCOMPARE(f.context.dataModule->Article().currentKey(), qint64(article));
    QCOMPARE(f.child<QLineEdit>("Ed_Magazine")->text(), QString());
    // The magazine list dataset is closed again once the list window is gone.
    QVERIFY(!f.context.dataModule->MagazineList().isOpen());
}

void TestReferenceRecords::cancellingANewRecordAfterAPhotoLeavesNothing_data()
{
    QTest::addColumn<int>("kind");
    // Only authors and magazines are covered here.
    QTest::newRow("author") << int(RecordKind::Author);
    QTest::newRow("magazine") << int(RecordKind::Magazine);
}

void TestReferenceRecords::cancellingANewRecordAfterAPhotoLeavesNothing()
{
    QFETCH(int, kind);
    MainFormFixture f;
    ScriptedDialogs dialogs;
    f.context.CurrentDossierId = f.addDossier(QStringLiteral("Presse"));
    const RecordKindInfo &info = RecordKindInfoOf(RecordKind(kind));
    const QString picture = f.path(QStringLiteral("portrait.bmp"));
    QImage(60, 80, QImage::Format_RGB888).save(picture, "BMP");
    // The picture path is queued as the answer to the open-file dialog that Btn_Photo_Select
    // shows.
    dialogs.openFileNames << picture;

    TListReference list(f.context, RecordKind(kind));
    list.show();
    QString storedPhoto;
    OnNextDialog<TEnterReference>([&](TEnterReference *window) {
        QTest::keyClicks(
            DialogChild<QLineEdit>(window, info.kind == RecordKind::Author ? "Ed_Name" : "Ed_Title"),
            QStringLiteral("Nouveau"));
        DialogChild<QPushButton>(window, "Btn_Photo_Select")->click();
        // The key comes from the kind's dataset, which is on the new record. The count check below
        // shows that selecting the photo has already written the row to the table.
        const qint64 key = RecordDataset(f.context, RecordKind(kind)).currentKey();
        storedPhoto = RecordPhotoFile(f.context, RecordKind(kind), key);
        QVERIFY(QFile::exists(storedPhoto));
        QCOMPARE(f.count(info.table), 1);
        QVERIFY(DialogChild<QPushButton>(window, "Btn_Photo_Delete")->isEnabled());
        // Escape cancels the new record after the row and its photo file already exist; both must
        // be gone afterwards.
        QTest::keyClick(window, Qt::Key_Escape);
    });
    DialogChild<QPushButton>(&list, "Btn_Add")->click();
    // A non-empty path proves that the callback ran and reached the photo step.
    QVERIFY(!storedPhoto.isEmpty());
    QCOMPARE(f.count(info.table), 0);
    QVERIFY(!QFile::exists(storedPhoto));
    // Edit is disabled because the list is empty again.
    QVERIFY(!DialogChild<QPushButton>(&list, "Btn_Edit")->isEnabled());
}

void TestReferenceRecords::okNeedsTheTitleOrName_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("edit");
    QTest::newRow("magazine") << int(RecordKind::Magazine) << QStringLiteral("Ed_Title");
    QTest::newRow("publisher") << int(RecordKind::Publisher) << QStringLiteral("Ed_Title");
    // The author's required field is Ed_Name, while the other kinds use Ed_Title.
    QTest::newRow("author") << int(RecordKind::Author) << QStringLiteral("Ed_Name");
}

void TestReferenceRecords::okNeedsTheTitleOrName()
{
    QFETCH(int, kind);
    QFETCH(QString, edit);
    MainFormFixture f;
    ScriptedDialogs dialogs;
    f.context.CurrentDossierId = f.addDossier(QStringLiteral("Presse"));
    const RecordKindInfo &info = RecordKindInfoOf(RecordKind(kind));
    TListReference list(f.context, RecordKind(kind));
    list.show();
    OnNextDialog<TEnterReference>([&](TEnterReference *window) {
        auto *ok = DialogChild<QPushButton>(window, "Btn_Ok");
        // findChild is used here because the edit's name comes from the data row as a QString.
        auto *name = window->findChild<QLineEdit *>(edit);
        // Ok follows the field's content: disabled when empty, enabled after "X", disabled again
        // once Backspace empties the field.
        QVERIFY(!ok->isEnabled());
        QTest::keyClicks(name, QStringLiteral("X"));
        QVERIFY(ok->isEnabled());
        QTest::keyClick(name, Qt::Key_Backspace);
        QVERIFY(!ok->isEnabled());
        QTest::keyClicks(name, QStringLiteral("Geo"));
        ok->click();
    });
    DialogChild<QPushButton>(&list, "Btn_Add")->click();
    // Shared by every dossier, whatever the kind.
    QCOMPARE(f.count(info.table + QStringLiteral(" WHERE Id_File=-1 AND %1='Geo'").arg(info.requiredField)),
             1);
    // The list now has a row to edit, so Edit becomes enabled.
    QVERIFY(DialogChild<QPushButton>(&list, "Btn_Edit")->isEnabled());
}

// The edits stop at the sizes of their columns (Title 128, an author's Phone 30).
void TestReferenceRecords::editsTakeNoMoreThanTheirColumnsHold()
{
    MainFormFixture f;
    ScriptedDialogs dialogs;
    f.context.CurrentDossierId = f.addDossier(QStringLiteral("Presse"));
    const qint64 magazine =
        insert(f, QStringLiteral("INSERT INTO MAGAZINE (Id_File, Title) VALUES (-1, 'Le Point')"));
    const qint64 author =
        insert(f, QStringLiteral("INSERT INTO AUTHOR (Id_File, Name) VALUES (-1, 'Durand')"));
    {
        // The scope rejects and destroys the magazine window before the author window opens on the
        // same fixture.
        auto window = editWindow(f, RecordKind::Magazine, magazine);
        QCOMPARE(window->findChild<QLineEdit *>(QStringLiteral("Ed_Title"))->maxLength(), 128);
        window->reject();
    }
    auto window = editWindow(f, RecordKind::Author, author);
    QCOMPARE(window->findChild<QLineEdit *>(QStringLiteral("Ed_Name"))->maxLength(), 128);
    QCOMPARE(window->findChild<QLineEdit *>(QStringLiteral("Ed_Phone"))->maxLength(), 30);
    window->reject();
}

void TestReferenceRecords::renamingALabelChangesOnlyTheOpenDossier()
{
    MainFormFixture f;
    ScriptedDialogs dialogs;
    const int first = f.addDossier(QStringLiteral("Presse"));
    const int second = f.addDossier(QStringLiteral("Archives"));
    // Emptying CUSTOMLAB first leaves only the rows this test creates, so the count below starts
    // from zero for the first dossier.
    f.db().exec(QStringLiteral("DELETE FROM CUSTOMLAB"));
    f.db().exec(QStringLiteral("INSERT INTO CUSTOMLAB (Id_File, Publisher_Misc04) VALUES (%1, 'Ancien')")
                    .arg(second));
    f.context.CurrentDossierId = first;
    const qint64 publisher =
        insert(f, QStringLiteral("INSERT INTO PUBLISHER (Id_File, Title) VALUES (-1, 'Gallimard')"));

    auto window = editWindow(f, RecordKind::Publisher, publisher);
    // The dossier had no labels yet: its row is made on opening.
    QCOMPARE(f.count(QStringLiteral("CUSTOMLAB WHERE Id_File=%1").arg(first)), 1);
    auto *label = DialogChild<QLabel>(window.get(), "Lab_Publisher_Misc04");
    OnNextDialog<TEnterStr>([](TEnterStr *dialog) {
        auto *text = DialogChild<QLineEdit>(dialog, "Ed_Str");
        text->clear();
        QTest::keyClicks(text, QStringLiteral("Diffuseur"));
        DialogChild<QPushButton>(dialog, "Btn_Ok")->click();
    });
    // Double-clicking the caption label opens the text dialog that the callback above fills in and
    // accepts.
    QTest::mouseDClick(label, Qt::LeftButton);
    QCOMPARE(label->text(), QStringLiteral("Diffuseur"));
    QCOMPARE(
        f.db().scalar(QStringLiteral("SELECT Publisher_Misc04 FROM CUSTOMLAB WHERE Id_File=%1").arg(first)),
        QVariant(QStringLiteral("Diffuseur")));
    // The second dossier's caption keeps its own value.
    QCOMPARE(
        f.db().scalar(QStringLiteral("SELECT Publisher_Misc04 FROM CUSTOMLAB WHERE Id_File=%1").arg(second)),
        QVariant(QStringLiteral("Ancien")));
    window->reject();
}

void TestReferenceRecords::blankPublisherLineDetachesThePublisher()
{
    MainFormFixture f;
    ScriptedDialogs dialogs;
    f.context.CurrentDossierId = f.addDossier(QStringLiteral("Presse"));
    const qint64 publisher =
        insert(f, QStringLiteral("INSERT INTO PUBLISHER (Id_File, Title) VALUES (-1, 'Bayard')"));
    // A second publisher, so that the picker offers a real alternative besides the blank entry.
    insert(f, QStringLiteral("INSERT INTO PUBLISHER (Id_File, Title) VALUES (-1, 'Arthaud')"));
    const qint64 magazine = insert(
        f, QStringLiteral("INSERT INTO MAGAZINE (Id_File, Title, Id_Publisher) VALUES (-1, 'Pèlerin', %1)")
               .arg(publisher));
    auto window = editWindow(f, RecordKind::Magazine, magazine);
    auto *edit = DialogChild<QLineEdit>(window.get(), "Ed_Publisher");
    QCOMPARE(edit->text(), QStringLiteral("Bayard"));

    // Btn_Publisher opens a TStrList popup as a child of the edit. Its items read blank, Arthaud,
    // Bayard: the blank entry comes first and the titles follow in sorted order. The chosen row is
    // confirmed with Return.
    const auto pick = [&](int row) {
        DialogChild<QPushButton>(window.get(), "Btn_Publisher")->click();
        auto *popup = edit->findChild<TStrList *>();
        QVERIFY(popup);
        QCOMPARE(popup->items(),
                 (QStringList{QString(), QStringLiteral("Arthaud"), QStringLiteral("Bayard")}));
        popup->list()->setCurrentRow(row);
        QTest::keyClick(popup->list(), Qt::Key_Return);
        // QTRY keeps processing events until the popup is deleted or hidden, so the popup may
        // close after the key event has returned.
        QTRY_VERIFY(edit->findChild<TStrList *>() == nullptr || !popup->isVisible());
    };
    pick(0);
    QCOMPARE(edit->text(), QString());
    // The database is read while the window is still open: choosing the blank entry has already
    // stored -1 as the publisher.
    QCOMPARE(
        f.db().scalar(QStringLiteral("SELECT Id_Publisher FROM MAGAZINE WHERE Id=%1").arg(magazine)).toInt(),
        -1);
    pick(1);
    QCOMPARE(edit->text(), QStringLiteral("Arthaud"));
    window->reject();
}

void TestReferenceRecords::keyboardOpensListsAndEscapeCancels()
{
    MainFormFixture f;
    ScriptedDialogs dialogs;
    f.context.CurrentDossierId = f.addDossier(QStringLiteral("Presse"));
    // COMBOITEMS is emptied so that the single row inserted next is the only source of
    // nationalities; its value holds two lines, "Suisse" and "Belge".
    f.db().exec(QStringLiteral("DELETE FROM COMBOITEMS"));
    f.db().exec(QStringLiteral("INSERT INTO COMBOITEMS (Nationality) VALUES (?)"),
                {QStringLiteral("Suisse\r\nBelge")});
    const qint64 author =
        insert(f, QStringLiteral("INSERT INTO AUTHOR (Id_File, Name) VALUES (-1, 'Aubert')"));

    TListAuthor list(f.context);
    list.show();
    auto *grid = DialogChild<QTableView>(&list, "Grid_List");
    grid->setFocus();
    bool opened = false;
    OnNextDialog<TEnterReference>([&](TEnterReference *window) {
        opened = true;
        auto *nationality = DialogChild<QLineEdit>(window, "Ed_Nationality");
        nationality->setFocus();
        // Return in the nationality field opens its picker. The picker lists a blank entry first,
        // then the lines of the stored value sorted, with Belge before Suisse.
        QTest::keyClick(nationality, Qt::Key_Return);
        auto *popup = nationality->findChild<TStrList *>();
        QVERIFY(popup);
        QCOMPARE(popup->items(), (QStringList{QString(), QStringLiteral("Belge"), QStringLiteral("Suisse")}));
        popup->list()->setCurrentRow(1);
        QTest::keyClick(popup->list(), Qt::Key_Return);
        QCOMPARE(nationality->text(), QStringLiteral("Belge"));
        // Escape throws the change away and closes the window.
        QTest::keyClick(window, Qt::Key_Escape);
    });
    // Return on the focused grid opens the record window for the current row, the same way
    // "Modifier" does.
    QTest::keyClick(grid, Qt::Key_Return);
    QVERIFY(opened);
    // Escape discarded Belge: the stored nationality reads back empty and no row was added.
    QCOMPARE(
        f.db().scalar(QStringLiteral("SELECT Nationality FROM AUTHOR WHERE Id=%1").arg(author)).toString(),
        QString());
    QCOMPARE(f.count(QStringLiteral("AUTHOR")), 1);
}

void TestReferenceRecords::columnTitleSortsTheList()
{
    MainFormFixture f;
    ScriptedDialogs dialogs;
    f.context.CurrentDossierId = f.addDossier(QStringLiteral("Presse"));
    f.db().exec(QStringLiteral("INSERT INTO AUTHOR (Id_File, Name, RealName) VALUES (-1, 'Aubert', 'Zola')"));
    f.db().exec(
        QStringLiteral("INSERT INTO AUTHOR (Id_File, Name, RealName) VALUES (-1, 'Durand', 'Martin')"));
    TListAuthor list(f.context);
    list.show();
    auto *grid = DialogChild<QTableView>(&list, "Grid_List");
    // The list starts sorted by Name, so Aubert comes before Durand.
    QCOMPARE(list.sortField(), QStringLiteral("Name"));
    QCOMPARE(grid->model()->index(0, 0).data().toString(), QStringLiteral("Aubert"));
    QCOMPARE(grid->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Nom civil"));
    // The click lands 5 px inside the header of column 1, in header-viewport coordinates.
    QTest::mouseClick(grid->horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(grid->horizontalHeader()->sectionViewportPosition(1) + 5, 5));
    // The sort now follows RealName, and Martin puts Durand first.
    QCOMPARE(list.sortField(), QStringLiteral("RealName"));
    QCOMPARE(grid->model()->index(0, 0).data().toString(), QStringLiteral("Durand"));
    // "Modifier" edits the row the grid shows selected.
    grid->setCurrentIndex(grid->model()->index(1, 0));
    OnNextDialog<TEnterReference>([](TEnterReference *window) {
        QCOMPARE(DialogChild<QLineEdit>(window, "Ed_Name")->text(), QStringLiteral("Aubert"));
        window->reject();
    });
    DialogChild<QPushButton>(&list, "Btn_Edit")->click();
}

void TestReferenceRecords::enterConfirmsAndTheListKeepsItsOrder_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("magazine") << int(RecordKind::Magazine);
    QTest::newRow("publisher") << int(RecordKind::Publisher);
    QTest::newRow("author") << int(RecordKind::Author);
}

void TestReferenceRecords::enterConfirmsAndTheListKeepsItsOrder()
{
    QFETCH(int, kind);
    MainFormFixture f;
    ScriptedDialogs dialogs;
    f.context.CurrentDossierId = f.addDossier(QStringLiteral("Presse"));
    const RecordKindInfo &info = RecordKindInfoOf(RecordKind(kind));
    const char *nameEdit = info.kind == RecordKind::Author ? "Ed_Name" : "Ed_Title";
    // fromUtf8 keeps the accent of Zénith. Each insert fills only Id_File and the kind's required
    // field, using a bound value.
    for (const char *name : {"Mistral", "Zénith"})
        f.db().exec(
            QStringLiteral("INSERT INTO %1 (Id_File, %2) VALUES (-1, ?)").arg(info.table, info.requiredField),
            {QString::fromUtf8(name)});
    TListReference list(f.context, RecordKind(kind));
    list.show();
    auto *grid = DialogChild<QTableView>(&list, "Grid_List");
    // Reads column 0 of each grid row in display order.
    const auto names = [grid] {
        QStringList out;
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            out << grid->model()->index(r, 0).data().toString();
        return out;
    };

    // Enter in the name field confirms a new record, which takes its place in the order.
    bool closedByEnter = false;
    OnNextDialog<TEnterReference>([&](TEnterReference *window) {
        auto *name = DialogChild<QLineEdit>(window, nameEdit);
        QTest::keyClicks(name, QStringLiteral("Atlas"));
        QTest::keyClick(name, Qt::Key_Return);
        // Read inside the callback while the window still exists: after Return it is hidden and
        // its result is Accepted.
        closedByEnter = !window->isVisible() && window->result() == QDialog::Accepted;
    });
    DialogChild<QPushButton>(&list, "Btn_Add")->click();
    QVERIFY(closedByEnter);
    QCOMPARE(names(),
             (QStringList{QStringLiteral("Atlas"), QStringLiteral("Mistral"), QStringLiteral("Zénith")}));
    // The new record sorts to the top and becomes the grid's current row.
    QCOMPARE(grid->currentIndex().row(), 0);
    QCOMPARE(RecordDataset(f.context, RecordKind(kind)).asString(info.requiredField),
             QStringLiteral("Atlas"));

    // A renamed record moves too, and stays the current one.
    grid->setCurrentIndex(grid->model()->index(2, 0));
    OnNextDialog<TEnterReference>([&](TEnterReference *window) {
        auto *name = DialogChild<QLineEdit>(window, nameEdit);
        // Select-all makes the typed text replace Zénith instead of adding to it.
        name->selectAll();
        QTest::keyClicks(name, QStringLiteral("Boreal"));
        // Key_Enter is the keypad key; like Return, it confirms the window.
        QTest::keyClick(name, Qt::Key_Enter);
    });
    DialogChild<QPushButton>(&list, "Btn_Edit")->click();
    QCOMPARE(names(),
             (QStringList{QStringLiteral("Atlas"), QStringLiteral("Boreal"), QStringLiteral("Mistral")}));
    // Boreal sorts between Atlas and Mistral, and the current row moves with it.
    QCOMPARE(grid->currentIndex().row(), 1);
    QCOMPARE(RecordDataset(f.context, RecordKind(kind)).asString(info.requiredField),
             QStringLiteral("Boreal"));
    QVERIFY(dialogs.entries.isEmpty());
}

void TestReferenceRecords::aNameTakenAlreadyAsksFirst()
{
    MainFormFixture f;
    ScriptedDialogs dialogs;
    f.context.CurrentDossierId = f.addDossier(QStringLiteral("Presse"));
    const qint64 equipe =
        insert(f, QStringLiteral("INSERT INTO MAGAZINE (Id_File, Title) VALUES (-1, 'L''Équipe')"));
    TListMagazine list(f.context);
    list.show();

    bool stillOpen = false;
    OnNextDialog<TEnterReference>([&](TEnterReference *window) {
        // The typed name differs from L'Équipe only in case and accent, and it still counts as
        // taken.
        QTest::keyClicks(DialogChild<QLineEdit>(window, "Ed_Title"), QStringLiteral("l'equipe"));
        auto *ok = DialogChild<QPushButton>(window, "Btn_Ok");
        dialogs.confirmAnswers << false << true;
        // The answers were queued just above: the first click gets "no" and the second "yes".
        ok->click(); // No: the window stays, nothing is stored
        stillOpen = window->isVisible();
        QCOMPARE(f.count(QStringLiteral("MAGAZINE")), 1);
        ok->click(); // Yes: stored as typed
    });
    DialogChild<QPushButton>(&list, "Btn_Add")->click();
    QVERIFY(stillOpen);
    // Both prompts quote the name as it was typed.
    QCOMPARE(dialogs.texts(Dialogs::Kind::Confirm),
             QStringList(2, QStringLiteral("Le magazine « l'equipe » existe déjà. Continuer ?")));
    // After "yes" the record is stored exactly as typed, next to L'Équipe.
    QCOMPARE(f.count(QStringLiteral("MAGAZINE WHERE Title='l''equipe'")), 1);

    // A record that keeps its name is not asked about again.
    dialogs.clear();
    // Editing L'Équipe without renaming it raises no prompt, even though a similar name now
    // exists.
    auto window = editWindow(f, RecordKind::Magazine, equipe);
    QTest::keyClicks(DialogChild<QLineEdit>(window.get(), "Ed_Fax"), QStringLiteral("01 02"));
    DialogChild<QPushButton>(window.get(), "Btn_Ok")->click();
    QVERIFY(!window->isVisible());
    QVERIFY(dialogs.entries.isEmpty());
    QCOMPARE(f.count(QStringLiteral("MAGAZINE WHERE Fax='01 02'")), 1);
}

void TestReferenceRecords::customCaptionsShowAsTypedAndLongOnesAreCut()
{
    MainFormFixture f;
    ScriptedDialogs dialogs;
    const int dossier = f.addDossier(QStringLiteral("Presse"));
    f.context.CurrentDossierId = dossier;
    const QString longCaption = QStringLiteral("Référence interne du service de documentation régionale");
    f.db().exec(QStringLiteral("DELETE FROM CUSTOMLAB"));
    f.db().exec(
        QStringLiteral("INSERT INTO CUSTOMLAB (Id_File, Author_Misc01, Author_Misc02) VALUES (?, ?, ?)"),
        {dossier, QStringLiteral("R&D"), longCaption});
    const qint64 author =
        insert(f, QStringLiteral("INSERT INTO AUTHOR (Id_File, Name) VALUES (-1, 'Aubert')"));
    auto window = editWindow(f, RecordKind::Author, author);
    // The window is exposed and events are processed after the tab switch so that the labels lay
    // out at their real widths before the elision is checked.
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    DialogChild<QTabWidget>(window.get(), "PageControl")
        ->setCurrentWidget(DialogChild(window.get(), "Page_Custom"));
    QCoreApplication::processEvents();
    auto *ampersand = DialogChild<ElidedLabel>(window.get(), "Lab_Author_Misc01");
    auto *cut = DialogChild<ElidedLabel>(window.get(), "Lab_Author_Misc02");
    // The ampersand is shown literally and not taken as a shortcut marker.
    QCOMPARE(ampersand->shownText(), QStringLiteral("R&D"));
    QVERIFY(cut->isElided());
    // A cut caption ends with the ellipsis character U+2026 and keeps its full text in its
    // tooltip.
    QVERIFY(cut->shownText().endsWith(QChar(0x2026)));
    QVERIFY(cut->tipText().startsWith(longCaption));
    // The caption keeps the room of the others: the fields beside them line up.
    QCOMPARE(cut->width(), ampersand->width());
    QCOMPARE(DialogChild<QLineEdit>(window.get(), "Ed_Misc01")->x(),
             DialogChild<QLineEdit>(window.get(), "Ed_Misc02")->x());
    window->reject();
}

QTEST_MAIN(TestReferenceRecords)
#include "tst_reference_records.moc"
