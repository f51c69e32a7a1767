/*
 * Drives the main window's sort-order window and its article duplication window with scripted
 * clicks, then checks what each leaves in the database, in SortList.def and in the article list.
 * Each test builds a fresh SortData, writes or removes the sort file, installs ScriptedDialogs to
 * record messages, and only then shows the form, since the file's order is applied when the window
 * is created. A handler is queued with OnNextDialog before the menu action is triggered. It runs
 * while the dialog is open and stores what it saw in locals, which the test checks after trigger()
 * returns.
 */
#include "support/MainFormFixture.h"

#include "exchange/EnterDuplicate.h"
#include "exchange/SortListWindow.h"
#include "storage/Dataset.h"
#include "storage/FileHelpers.h"
#include "toolkit/ScriptedDialogs.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSqlQuery>
#include <QToolButton>
#include <QtTest>

using Kind = Dialogs::Kind;

namespace {

// Twelve sortable fields of ARTICLE, Code the one marked.
const QByteArray kTwelveFields = " Titre=Title\r\n*Code=Code\r\n Sujet=Subject\r\n R\xE9"
                                 "f\xE9"
                                 "rence=Reference\r\n"
                                 " Langue=Language\r\n Pays=Country\r\n Appr\xE9"
                                 "ciation=Appreciation\r\n"
                                 " Public=Public\r\n Format=Format\r\n Etat=Quality\r\n Num\xE9"
                                 "ro=Number\r\n"
                                 " Marque=Mark\r\n";

// One dossier, opened first by the main window, with three articles whose
// codes run the other way from their titles.
struct SortData
{
    // Keys returned by the fixture's insert helpers, with -1 meaning not yet set; tests compare
    // them with Dataset::currentKey() and use them to locate rows.
    MainFormFixture f;
    int dossier = -1;
    int alpha = -1;
    int beta = -1;
    int gamma = -1;

    SortData()
    {
        dossier = f.addDossier(QStringLiteral("Revue"));
        alpha = f.addArticle(dossier, QStringLiteral("Alpha"));
        beta = f.addArticle(dossier, QStringLiteral("Beta"));
        gamma = f.addArticle(dossier, QStringLiteral("Gamma"));
        // Codes are set after insertion, so key and title order is Alpha, Beta, Gamma while Code
        // order is Beta 1, Gamma 2, Alpha 3; a sort by Code therefore lists Beta, Gamma, Alpha.
        f.db().exec(QStringLiteral("UPDATE ARTICLE SET Code='3' WHERE Title='Alpha'"));
        f.db().exec(QStringLiteral("UPDATE ARTICLE SET Code='1' WHERE Title='Beta'"));
        f.db().exec(QStringLiteral("UPDATE ARTICLE SET Code='2' WHERE Title='Gamma'"));
        f.context.CurrentDossierId = dossier;
    }

    // The file sits directly in the data folder; dataDir is joined without a separator, so it must
    // already end in one.
    QString sortFile() const { return f.context.paths.dataDir + QStringLiteral("SortList.def"); }
    // Writes raw bytes, so tests control line ends and non-ASCII bytes exactly.
    void writeSortFile(const QByteArray &bytes) { SaveBytesFile(sortFile(), bytes, WritePurpose::OwnFile); }
    QByteArray sortFileBytes() const
    {
        QFile file(sortFile());
        // A missing or unreadable file reads as an empty array instead of failing, so a byte
        // comparison against it simply does not match.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    TMainForm &showForm()
    {
        TMainForm &form = f.createForm();
        form.show();
        // qFatal ends the whole test run, not just the current test, when the window is never
        // exposed.
        if (!QTest::qWaitForWindowExposed(&form))
            qFatal("the main window was not shown");
        return form;
    }

    // Walks the article dataset in its current order and reads Title from each row, then returns
    // to the record that was current on entry, so checks of currentKey() after this call still see
    // the test's own position; with no rows it returns an empty list.
    QStringList articleTitles()
    {
        Dataset &article = f.context.dataModule->Article();
        const qint64 current = article.currentKey();
        QStringList titles;
        for (int i = 0; i < article.recordCount(); ++i) {
            article.moveTo(i);
            titles << article.asString(QStringLiteral("Title"));
        }
        article.locateKey(current);
        return titles;
    }
};

} // namespace

// Each slot builds its own SortData, so no database, form or file state carries from one test to
// the next.
class TestSortDuplicate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sortWindowRefusesAnEleventhFieldAndKeepsTheArticle();
    void cancelLeavesTheFileAsItWasAndAMissingFileIsReported();
    void aFileNamingAnUnknownColumnGivesTheKeyOrderAndAWarning();
    void duplicationCopiesThePictureUnderTheNewKey();
};

// A hand-edited SortList.def marking a column ARTICLE does not have: the
// list opens in key order, one French warning names the line, no error.
void TestSortDuplicate::aFileNamingAnUnknownColumnGivesTheKeyOrderAndAWarning()
{
    SortData d;
    d.writeSortFile(" Titre=Title\r\n*Couleur=Colour\r\n");
    ScriptedDialogs dialogs;
    d.showForm();
    // Alpha, Beta, Gamma is SortData's insertion order, which is also key order; it is neither the
    // unknown column's order nor the Code order.
    QCOMPARE(d.articleTitles(),
             (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")}));
    QCOMPARE(dialogs.count(Kind::Error), 0);
    const QStringList warnings = dialogs.texts(Kind::Warning);
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings.first().startsWith(
                 QStringLiteral("La ligne 2 du fichier \"SortList.Def\" (« *Couleur=Colour »)")),
             qPrintable(warnings.first()));
}

// Code starts as the only marked field; the handler tries to raise the marked count to eleven and
// confirms with OK, and the test then checks the rewritten file and the new order.
void TestSortDuplicate::sortWindowRefusesAnEleventhFieldAndKeepsTheArticle()
{
    SortData d;
    d.writeSortFile(kTwelveFields);
    ScriptedDialogs dialogs;
    d.showForm();
    Dataset &article = d.f.context.dataModule->Article();
    // The order of the file is applied when the window is created.
    QCOMPARE(d.articleTitles(),
             (QStringList{QStringLiteral("Beta"), QStringLiteral("Gamma"), QStringLiteral("Alpha")}));
    // Gamma is made current before the sort window runs, so the end of the test can show that the
    // reorder kept it current.
    QVERIFY(article.locateKey(d.gamma));

    // Stays -1 unless the handler runs, so a handler that never fires fails the comparison with
    // 10.
    int checkedAtRefusal = -1;
    QStringList captions;
    // Queued before the action is triggered; the lambda only fills the locals captured by
    // reference, and they are compared after trigger() returns.
    OnNextDialog<TSortList>([&](TSortList *window) {
        auto *list = DialogChild<QListWidget>(window, "CheckList_Sort");
        for (int i = 0; i < list->count(); ++i)
            captions << list->item(i)->text();
        // Titre and the nine fields after Sujet: with Code, eleven.
        for (int i : {0, 2, 3, 4, 5, 6, 7, 8, 9, 10})
            list->item(i)->setCheckState(Qt::Checked);
        // Counted after all the attempts, so the result is what the list actually accepted: Code
        // plus nine of the ten items tried, which is 10.
        int checked = 0;
        for (int i = 0; i < list->count(); ++i)
            checked += list->item(i)->checkState() == Qt::Checked ? 1 : 0;
        checkedAtRefusal = checked;
        // Item 10 is the last one tried, the check that would have made eleven, so it is the one
        // left unchecked.
        QCOMPARE(list->item(10)->checkState(), Qt::Unchecked);
        QTest::mouseClick(DialogChild<QPushButton>(window, "Btn_Ok"), Qt::LeftButton);
    });
    d.f.action("Popup_Tools_Sort")->trigger();

    // Captions are read before any check changes; index 3 is the file's fourth line, whose name
    // holds non-ASCII bytes and must come out as this accented caption.
    QCOMPARE(captions.value(3), QStringLiteral("Référence"));
    QCOMPARE(checkedAtRefusal, 10);
    // Exactly one information message: the refusal of the eleventh check.
    QCOMPARE(dialogs.texts(Kind::Information),
             QStringList{QStringLiteral("Vous ne pouvez pas sélectionner plus de 10 champs.")});
    const QByteArray written = d.sortFileBytes();
    // Ten '*' marks after OK: the limit holds in the written file as well as in the list.
    QCOMPARE(written.count('*'), 10);
    // Titre is written first and now marked, ahead of Code, while the last two fields, never
    // tried, keep their leading space.
    QVERIFY(written.startsWith("*Titre=Title\r\n*Code=Code\r\n"));
    QVERIFY(written.endsWith(" Num\xE9ro=Number\r\n Marque=Mark\r\n"));
    // Titre now leads; the current article stays current.
    QCOMPARE(d.articleTitles(),
             (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")}));
    QCOMPARE(article.currentKey(), qint64(d.gamma));
}

// Cancel must write nothing even after checks were changed; then, with the file gone, the same
// action must report it missing without creating it.
void TestSortDuplicate::cancelLeavesTheFileAsItWasAndAMissingFileIsReported()
{
    SortData d;
    // Unusual but readable: a bare LF, an "x" mark, no final line end.
    const QByteArray bytes = " Titre=Title\nxCode=Code\r\n*Sujet=Subject";
    // The exact bytes are kept for a byte-for-byte comparison after Cancel, so any rewrite, even
    // one that only normalizes line ends, fails the test.
    d.writeSortFile(bytes);
    ScriptedDialogs dialogs;
    d.showForm();

    bool shown = false;
    OnNextDialog<TSortList>([&](TSortList *window) {
        shown = true;
        auto *list = DialogChild<QListWidget>(window, "CheckList_Sort");
        // Marks Titre and unmarks Sujet, so OK would have produced a different file.
        list->item(0)->setCheckState(Qt::Checked);
        list->item(2)->setCheckState(Qt::Unchecked);
        QTest::mouseClick(DialogChild<QPushButton>(window, "Btn_Cancel"), Qt::LeftButton);
    });
    d.f.action("Popup_Tools_Sort")->trigger();
    // Proves the window opened, so the odd line end and the "x" mark were read without blocking
    // it.
    QVERIFY(shown);
    QCOMPARE(d.sortFileBytes(), bytes);

    QFile::remove(d.sortFile());
    // No handler is queued for this trigger; only the error message is expected.
    d.f.action("Popup_Tools_Sort")->trigger();
    QCOMPARE(dialogs.texts(Kind::Error),
             QStringList{QStringLiteral("Fichier \"SortList.Def\" introuvable.")});
    QVERIFY(!QFile::exists(d.sortFile()));
}

// Beta gets one picture row and its image file; two copies are then made with the count field, and
// one more with the field emptied.
void TestSortDuplicate::duplicationCopiesThePictureUnderTheNewKey()
{
    SortData d;
    // The row uses DoType 0, the same value the copy query below filters on; Id_File and Id_Ref
    // tie it to the dossier and to Beta.
    d.f.db().exec(
        QStringLiteral("INSERT INTO DOCUMENTIMG (Id_File, Id_Ref, DoType, Title) VALUES (?, ?, 0, 'Une')"),
        {d.dossier, d.beta});
    // The new row's key is taken as the highest Id; it names the image file Images/Doc<Id>.jpg,
    // which the copies must reproduce under their own keys.
    const qint64 picture = d.f.db().scalar(QStringLiteral("SELECT MAX(Id) FROM DOCUMENTIMG")).toLongLong();
    SaveBytesFile(d.f.path(QStringLiteral("Images/Doc%1.jpg").arg(picture)), "the picture",
                  WritePurpose::OwnFile);
    ScriptedDialogs dialogs;
    d.showForm();
    Dataset &article = d.f.context.dataModule->Article();
    // Beta is made current before the duplicate window opens; the queries below look for copies
    // carrying its title.
    QVERIFY(article.locateKey(d.beta));
    QVERIFY(d.f.action("Popup_Tools_Copy")->isEnabled());

    // Holds the count field's text after each step: as opened, after up at 999, after down at 1,
    // and after up from 1.
    QStringList counts;
    OnNextDialog<TEnterDuplicate>([&](TEnterDuplicate *window) {
        auto *number = DialogChild<QLineEdit>(window, "Ed_Nb");
        auto *up = DialogChild<QToolButton>(window, "DebutBtnH");
        auto *down = DialogChild<QToolButton>(window, "DebutBtnB");
        counts << number->text();
        // 999 stays 999 after up and 1 stays 1 after down, showing both bounds; the last up turns
        // 1 into 2, so two copies are asked for.
        number->setText(QStringLiteral("999"));
        QTest::mouseClick(up, Qt::LeftButton);
        counts << number->text();
        number->setText(QStringLiteral("1"));
        QTest::mouseClick(down, Qt::LeftButton);
        counts << number->text();
        QTest::mouseClick(up, Qt::LeftButton);
        counts << number->text();
        auto *list = DialogChild<QListWidget>(window, "CheckList");
        // Checks every item through the list's popup action, then unchecks item 0; pictures are
        // still copied below with item 0 unchecked.
        window->findChild<QAction *>(QStringLiteral("Popup_CheckList_All"))->trigger();
        list->item(0)->setCheckState(Qt::Unchecked);
        QTest::mouseClick(DialogChild<QPushButton>(window, "Btn_Ok"), Qt::LeftButton);
    });
    d.f.action("Popup_Tools_Copy")->trigger();
    QCOMPARE(counts, (QStringList{QStringLiteral("1"), QStringLiteral("999"), QStringLiteral("1"),
                                  QStringLiteral("2")}));
    // No message of any kind may appear; on failure the last recorded text is printed.
    QVERIFY2(dialogs.entries.isEmpty(), qPrintable(dialogs.lastText()));

    // Copies keep the title Beta under new keys; each picture row found must have an image file,
    // named from its own Id, holding the source bytes.
    QSqlQuery copies =
        d.f.db().select(QStringLiteral("SELECT i.Id FROM DOCUMENTIMG i JOIN ARTICLE a ON a.Id=i.Id_Ref "
                                       "WHERE a.Title='Beta' AND a.Id<>%1 AND i.DoType=0")
                            .arg(d.beta));
    int copied = 0;
    while (copies.next()) {
        ++copied;
        QFile file(d.f.path(QStringLiteral("Images/Doc%1.jpg").arg(copies.value(0).toLongLong())));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("the picture"));
    }
    // Two matching picture rows, in line with the count of 2.
    QCOMPARE(copied, 2);
    // The list shows the copies; the source stays current.
    QCOMPARE(article.recordCount(), 5);
    QCOMPARE(article.currentKey(), qint64(d.beta));

    // An emptied count makes one copy.
    OnNextDialog<TEnterDuplicate>([&](TEnterDuplicate *window) {
        DialogChild<QLineEdit>(window, "Ed_Nb")->clear();
        QTest::mouseClick(DialogChild<QPushButton>(window, "Btn_Ok"), Qt::LeftButton);
    });
    d.f.action("Popup_Tools_Copy")->trigger();
    // 1 original plus 2 earlier copies plus 1 new copy gives 4 Beta rows.
    QCOMPARE(d.f.count(QStringLiteral("ARTICLE WHERE Title='Beta'")), 4);
    // Still 3, the source picture plus two: with the check list left as it opens, the new copy
    // gets no picture row.
    QCOMPARE(d.f.count(QStringLiteral("DOCUMENTIMG")), 3);
}

QTEST_MAIN(TestSortDuplicate)
#include "tst_sort_duplicate.moc"
