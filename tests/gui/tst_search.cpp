/*
 * GUI tests of the fast search window and the multi-criteria search window, both opened from main
 * window actions. SearchData seeds a current dossier with three articles and a second dossier
 * whose article shares the title Beta, and gives both Beta rows week 12. Each window is driven by
 * an OnNextDialog handler registered before the action that opens it. Handlers for the result
 * window are registered inside the search window's handler, because that window opens the result.
 * ScriptedDialogs supplies file names and confirmations from queues and counts error messages.
 * Afterwards the tests check what the search left in the shared context: stored criteria rows, the
 * current article, the selection and the enabled state of actions.
 */
#include "support/MainFormFixture.h"

#include "main/StrList.h"
#include "search/FastSearchEngine.h"
#include "search/SearchEngine.h"
#include "search/SearchResult.h"
#include "storage/Dataset.h"
#include "toolkit/ScriptedDialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

namespace {

// A dossier with three articles (opened first by the main window) and
// another dossier whose article shares a title with the first one.
struct SearchData
{
    MainFormFixture f;
    int dossier = -1;
    int alpha = -1;
    int beta = -1;

    SearchData()
    {
        dossier = f.addDossier(QStringLiteral("Revue"));
        const int other = f.addDossier(QStringLiteral("Autre"));
        alpha = f.addArticle(dossier, QStringLiteral("Alpha"));
        beta = f.addArticle(dossier, QStringLiteral("Beta"));
        f.addArticle(dossier, QStringLiteral("Gamma"));
        f.addArticle(other, QStringLiteral("Beta"));
        // Both Beta rows get week 12, including the one in the other dossier, so a search on that
        // field can test dossier scoping.
        f.db().exec(QStringLiteral("UPDATE ARTICLE SET PressWeek=12 WHERE Title='Beta'"));
        // Set before showForm() creates the window, so the window opens on this dossier.
        f.context.CurrentDossierId = dossier;
    }

    TMainForm &showForm()
    {
        TMainForm &form = f.createForm();
        form.show();
        if (!QTest::qWaitForWindowExposed(&form))
            qFatal("the main window was not shown");
        return form;
    }
};

// Reads column 0 of each model row; an empty model gives an empty list.
QStringList gridTitles(QTableView *grid)
{
    QStringList out;
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        out << grid->model()->index(r, 0).data().toString();
    return out;
}

QStringList lines(QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// Returns null when no popup is open or the popup is not a TStrList, which is why callers test the
// result before using it.
TStrList *openDropList()
{
    return qobject_cast<TStrList *>(QApplication::activePopupWidget());
}

} // namespace

class TestSearch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fastSearchOkRuleAndChosenResult();
    void multiCriteriaRowsFilesAndSelection();
};

void TestSearch::fastSearchOkRuleAndChosenResult()
{
    SearchData d;
    ScriptedDialogs dialogs;
    d.showForm();
    Dataset &article = d.f.context.dataModule->Article();

    QList<bool> okStates;
    QStringList found;
    QString foundText;
    bool resultOkEnabled = false;
    OnNextDialog<TFastSearchEngine>([&](TFastSearchEngine *window) {
        auto *ok = DialogChild<QPushButton>(window, "Btn_Ok");
        // The four states, in order: nothing typed gives false. Text in box 7 with "%a" in box 0
        // still gives false. "12" in box 7 gives true. An empty box 7 gives true. So an empty box
        // is ignored, but any invalid one blocks Ok.
        okStates << ok->isEnabled();                           // nothing typed
        window->valueBox(7)->setText(QStringLiteral("douze")); // Semaine: not a number
        window->valueBox(0)->setText(QStringLiteral("%a"));
        okStates << ok->isEnabled();
        window->valueBox(7)->setText(QStringLiteral("12"));
        okStates << ok->isEnabled();
        window->valueBox(7)->clear();
        okStates << ok->isEnabled();
        OnNextDialog<TSearchResult>([&](TSearchResult *result) {
            auto *grid = DialogChild<QTableView>(result, "Grid_Result");
            found = gridTitles(grid);
            foundText = DialogChild<QLabel>(result, "Lab_Found")->text();
            resultOkEnabled = DialogChild<QPushButton>(result, "Btn_Ok")->isEnabled();
            // The row is looked up by title because the grid order is not fixed; the list is
            // sorted only afterwards for comparison.
            grid->setCurrentIndex(grid->model()->index(found.indexOf(QStringLiteral("Beta")), 0));
            QTest::mouseClick(DialogChild<QPushButton>(result, "Btn_Ok"), Qt::LeftButton);
        });
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    d.f.action("Popup_Search_Fast")->trigger();
    QCOMPARE(okStates, (QList<bool>{false, false, true, true}));
    found.sort();
    // Only the three articles of the current dossier are found; the other dossier's Beta is not in
    // the result.
    QCOMPARE(found, (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")}));
    QCOMPARE(foundText, QStringLiteral("3 articles trouvés"));
    QVERIFY(resultOkEnabled);
    // Confirming the result moves the main dataset to the chosen article.
    QCOMPARE(article.currentKey(), qint64(d.beta));
    // The criteria typed in the window remain stored in the context after it closes, with their
    // captions.
    QCOMPARE(d.f.context.fastSearch.row(0).value, QStringLiteral("%a"));
    QCOMPARE(d.f.context.fastSearch.row(14).caption, QStringLiteral("Nom de l'auteur"));
    QVERIFY(!d.f.context.dataModule->SearchQuery().isOpen());

    // The result again from the stored rows; Escape leaves the article alone.
    article.locateKey(d.alpha);
    OnNextDialog<TSearchResult>([&](TSearchResult *result) {
        found = gridTitles(DialogChild<QTableView>(result, "Grid_Result"));
        QTest::keyClick(result, Qt::Key_Escape);
    });
    // This action reopens the result from the stored criteria rows without showing the search
    // window.
    d.f.action("Popup_Search_Fast_Result")->trigger();
    QCOMPARE(found.size(), 3);
    QCOMPARE(article.currentKey(), qint64(d.alpha));

    // Nothing found: Ok stays disabled. Enter in the field box offers the field list.
    QStringList offered;
    OnNextDialog<TFastSearchEngine>([&](TFastSearchEngine *window) {
        window->fieldBox(0)->setFocus();
        // The popup is only read if it opened; otherwise offered stays empty and the size check
        // below fails.
        QTest::keyClick(window->fieldBox(0), Qt::Key_Return); // Enter in a box opens its picker
        if (TStrList *popup = openDropList()) {
            offered = popup->items();
            popup->list()->setCurrentRow(int(offered.indexOf(QStringLiteral("Semaine"))));
            QTest::keyClick(popup->list(), Qt::Key_Return);
        }
        // No article has week 99, so the result is empty and its Ok button must be disabled.
        window->valueBox(0)->setText(QStringLiteral("99"));
        OnNextDialog<TSearchResult>([&](TSearchResult *result) {
            resultOkEnabled = DialogChild<QPushButton>(result, "Btn_Ok")->isEnabled();
            foundText = DialogChild<QLabel>(result, "Lab_Found")->text();
            result->reject();
        });
        QTest::mouseClick(DialogChild<QPushButton>(window, "Btn_Ok"), Qt::LeftButton);
    });
    d.f.action("Popup_Search_Fast")->trigger();
    QCOMPARE(offered.size(), 35);
    // The field picked in the popup becomes the caption of criteria row 0.
    QCOMPARE(d.f.context.fastSearch.row(0).caption, QStringLiteral("Semaine"));
    QVERIFY(!resultOkEnabled);
    QCOMPARE(foundText, QStringLiteral("Aucun article trouvé"));
    QCOMPARE(dialogs.count(Dialogs::Kind::Error), 0);
}

void TestSearch::multiCriteriaRowsFilesAndSelection()
{
    SearchData d;
    ScriptedDialogs dialogs;
    d.showForm();
    // The directory and the saved criteria file are removed when the test returns.
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/rows.req");
    // The partial list report needs a kept selection, and there is none yet.
    QVERIFY(!d.f.action("Popup_Report_List_Partial")->isEnabled());

    QStringList operators, shown, afterDelete, reopened;
    bool addAt31 = true, linkWhenEmpty = true;
    int keptOnCancel = 0;
    OnNextDialog<TSearchEngine>([&](TSearchEngine *window) {
        auto *value = DialogChild<QLineEdit>(window, "Ed_Value");
        auto *link = DialogChild<QLineEdit>(window, "Ed_Link");
        auto *add = DialogChild<QPushButton>(window, "Btn_Add");
        auto *list = DialogChild<QListWidget>(window, "Selec");
        // The link word is disabled while the list has no row to link to.
        linkWhenEmpty = link->isEnabled();
        // Only "=" while the value is empty.
        QTest::mouseClick(DialogChild<QToolButton>(window, "Btn_Operator"), Qt::LeftButton);
        if (TStrList *popup = openDropList()) {
            operators = popup->items();
            popup->close();
        }
        value->setText(QStringLiteral("Alpha"));
        // The first row has no link word and is shown indented by six spaces in its place, as the
        // later comparisons show.
        QTest::mouseClick(add, Qt::LeftButton);
        link->setText(QStringLiteral("OU"));
        value->setText(QStringLiteral("Beta"));
        QTest::mouseClick(add, Qt::LeftButton);
        shown = lines(list);

        // Deleting the first row: the former second one comes first, without its link word.
        list->setCurrentRow(0);
        QTest::mouseClick(DialogChild<QPushButton>(window, "Btn_Delete"), Qt::LeftButton);
        afterDelete = lines(list);

        // Thirty more rows after the deletion make 31. At that count Add is disabled and the Gamma
        // click adds nothing.
        for (int i = 1; i < 31; ++i) {
            value->setText(QStringLiteral("Zzz"));
            QTest::mouseClick(add, Qt::LeftButton);
        }
        value->setText(QStringLiteral("Gamma"));
        addAt31 = add->isEnabled();
        QTest::mouseClick(add, Qt::LeftButton); // refused

        // Cancelling the open dialog keeps the rows being edited.
        QTest::mouseClick(DialogChild<QPushButton>(window, "Btn_Open"), Qt::LeftButton);
        keptOnCancel = list->count();
        // The save file name must be queued before the click, since the dialog asks for it during
        // the click.
        dialogs.saveFileNames.enqueue(file);
        QTest::mouseClick(DialogChild<QPushButton>(window, "Btn_Save"), Qt::LeftButton);
        // Delete all asks for confirmation, and the queued true lets it clear the list.
        dialogs.confirmAnswers.enqueue(true);
        QTest::mouseClick(DialogChild<QPushButton>(window, "Btn_DeleteAll"), Qt::LeftButton);
        QCOMPARE(list->count(), 0);
        dialogs.openFileNames.enqueue(file);
        // Reopening the saved file restores all 31 rows in order: Beta first without a link word,
        // then the Zzz rows linked with OU.
        QTest::mouseClick(DialogChild<QPushButton>(window, "Btn_Open"), Qt::LeftButton);
        reopened = lines(list);
        // Keep only the first row before running the search.
        for (int i = 1; i < 31; ++i) {
            list->setCurrentRow(1);
            QTest::mouseClick(DialogChild<QPushButton>(window, "Btn_Delete"), Qt::LeftButton);
        }
        // Return in the grid confirms the current result row, as the Ok button does.
        OnNextDialog<TSearchResult>([](TSearchResult *result) {
            QTest::keyClick(DialogChild<QTableView>(result, "Grid_Result"), Qt::Key_Return);
        });
        QTest::mouseClick(DialogChild<QPushButton>(window, "Btn_Ok"), Qt::LeftButton);
    });
    d.f.action("Popup_Search_Research")->trigger();

    QVERIFY(!linkWhenEmpty);
    QCOMPARE(operators, QStringList{QStringLiteral("=")});
    QCOMPARE(shown, (QStringList{QStringLiteral("      Titre = Alpha"), QStringLiteral("OU Titre = Beta")}));
    QCOMPARE(afterDelete, QStringList{QStringLiteral("      Titre = Beta")});
    QVERIFY(!addAt31);
    QCOMPARE(keptOnCancel, 31);
    QCOMPARE(reopened.size(), 31);
    QCOMPARE(reopened.first(), QStringLiteral("      Titre = Beta"));
    QCOMPARE(reopened.last(), QStringLiteral("OU Titre = Zzz"));
    // An exact byte count for 31 rows, so any change to the file format breaks this check.
    QCOMPARE(QFileInfo(file).size(), qint64(2945));

    // The kept selection: only this dossier's Beta, chosen in the result;
    // the selection entries of the menus are now enabled.
    QCOMPARE(d.f.context.dataModule->Article().currentKey(), qint64(d.beta));
    // The search on Beta kept a selection of one row; the other dossier's Beta is not counted.
    QCOMPARE(d.f.context.selection.usedRowCount(), 1);
    QVERIFY(d.f.action("Popup_Report_List_Partial")->isEnabled());
    QVERIFY(d.f.action("Popup_Search_Research_Result")->isEnabled());

    // Annuler leaves the store as it was; Ok with an empty list runs no search.
    OnNextDialog<TSearchEngine>([&](TSearchEngine *window) {
        dialogs.confirmAnswers.enqueue(true);
        QTest::mouseClick(DialogChild<QPushButton>(window, "Btn_DeleteAll"), Qt::LeftButton);
        QTest::mouseClick(DialogChild<QPushButton>(window, "Btn_Cancel"), Qt::LeftButton);
    });
    d.f.action("Popup_Search_Research")->trigger();
    QCOMPARE(d.f.context.selection.usedRowCount(), 1);
    // Ok with an empty list runs no search but clears the kept selection, which disables the
    // partial report again.
    OnNextDialog<TSearchEngine>([&](TSearchEngine *window) {
        dialogs.confirmAnswers.enqueue(true);
        QTest::mouseClick(DialogChild<QPushButton>(window, "Btn_DeleteAll"), Qt::LeftButton);
        QTest::mouseClick(DialogChild<QPushButton>(window, "Btn_Ok"), Qt::LeftButton);
    });
    d.f.action("Popup_Search_Research")->trigger();
    QCOMPARE(d.f.context.selection.usedRowCount(), 0);
    QVERIFY(!d.f.action("Popup_Report_List_Partial")->isEnabled());
    QCOMPARE(dialogs.count(Dialogs::Kind::Error), 0);
}

QTEST_MAIN(TestSearch)
#include "tst_search.moc"
