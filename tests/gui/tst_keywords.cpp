/*
 * GUI tests of the keyword search: the dialog that takes a line of keywords, the single non-modal
 * result window it fills, and going from a result row to its article. KeywordData builds the open
 * "Sport" dossier with three articles and an article of another dossier that must never be found.
 * search() registers a handler for the modal keyword dialog before triggering the menu action; the
 * handler types the line and clicks Ok. The found rows are then read from the window's model with
 * titles().
 */
#include "support/MainFormFixture.h"

#include "search/KeyWordResult.h"
#include "search/KeywordResultModel.h"
#include "search/SearchKeyWordEngine.h"
#include "storage/Dataset.h"
#include "toolkit/ScriptedDialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

namespace {

// One open dossier with articles whose keyword texts the searches pick
// from, and an article of another dossier that must never be found.
struct KeywordData
{
    MainFormFixture f;
    int dossier = -1;
    qint64 football = -1, rugby = -1;

    KeywordData()
    {
        dossier = f.addDossier(QStringLiteral("Sport"));
        const int other = f.addDossier(QStringLiteral("Autre"));
        // Matches "foot" without regard to case, and "COUPE DU MONDE" when that line is rerun.
        football = add(dossier, "Football", "FOOTBALL; Coupe du Monde 1998");
        add(dossier, "Tennis", "tennis");
        rugby = add(dossier, "Rugby", "rugby à XV");
        // Same keyword as above but in another dossier; no search may find it.
        add(other, "Ailleurs", "football");
        // Set before the form is created, so the form opens on "Sport".
        f.context.CurrentDossierId = dossier;
    }

    qint64 add(int file, const char *title, const char *keywords)
    {
        f.db().exec(QStringLiteral("INSERT INTO ARTICLE (Id_File, Title, Keyword) VALUES (?, ?, ?)"),
                    {file, QString::fromUtf8(title), QString::fromUtf8(keywords)});
        return f.db().scalar(QStringLiteral("SELECT MAX(Id) FROM ARTICLE")).toLongLong();
    }

    void showForm()
    {
        TMainForm &form = f.createForm();
        form.show();
        if (!QTest::qWaitForWindowExposed(&form))
            qFatal("the main window was not shown");
    }

    // Runs "&Mots-Clés" with the line typed and Ok clicked.
    void search(const QString &line)
    {
        bool seen = false;
        // The dialog is modal, so the handler must exist before trigger opens it.
        OnNextDialog<TSearchKeyWordEngine>([&](TSearchKeyWordEngine *engine) {
            seen = true;
            auto *edit = DialogChild<QLineEdit>(engine, "Ed_KeyWord");
            edit->setFocus();
            QTest::keyClicks(edit, line);
            QTest::mouseClick(DialogChild<QPushButton>(engine, "Btn_Ok"), Qt::LeftButton);
        });
        f.action("Popup_Search_KeyWord")->trigger();
        // QVERIFY would only return from this helper, so a dialog that never opened stops the run.
        if (!seen)
            qFatal("the keyword window did not open");
    }

    TKeyWordResult *result() const { return f.form->findChild<TKeyWordResult *>(); }
};

// Titles of the result rows, in the window's order, from column 0 of its model.
QStringList titles(const TKeyWordResult *window)
{
    QStringList out;
    const KeywordResultModel &model = window->model();
    for (int r = 0; r < model.rowCount(); ++r)
        out << model.index(r, 0).data().toString();
    return out;
}

} // namespace

class TestKeywords : public QObject
{
    Q_OBJECT

private slots:
    void okFollowsTheBoxAndCancelShowsNothing();
    void resultIsNotModalAndThereIsOnlyOne();
    void okAndDoubleClickShowTheArticle();
};

void TestKeywords::okFollowsTheBoxAndCancelShowsNothing()
{
    ScriptedDialogs dialogs;
    KeywordData d;
    d.showForm();
    bool seen = false;
    OnNextDialog<TSearchKeyWordEngine>([&](TSearchKeyWordEngine *engine) {
        seen = true;
        QCOMPARE(engine->windowTitle(), QStringLiteral("Recherche sur les mots clés"));
        auto *edit = DialogChild<QLineEdit>(engine, "Ed_KeyWord");
        auto *ok = DialogChild<QPushButton>(engine, "Btn_Ok");
        // Ok is off while the line is empty and comes on with any character, even a space.
        QVERIFY(!ok->isEnabled());
        QTest::keyClicks(edit, QStringLiteral(" "));
        QVERIFY(ok->isEnabled());
        QTest::keyClick(edit, Qt::Key_Backspace);
        QVERIFY(!ok->isEnabled());
        QTest::keyClicks(edit, QStringLiteral("foot"));
        // Cancel leaves no result window and no remembered line.
        QTest::mouseClick(DialogChild<QPushButton>(engine, "Btn_Cancel"), Qt::LeftButton);
    });
    d.f.action("Popup_Search_KeyWord")->trigger();
    QVERIFY(seen);
    QVERIFY(d.result() == nullptr);
    QVERIFY(d.f.context.lastKeywordLine.isEmpty());
    QCOMPARE(dialogs.count(Dialogs::Kind::Error), 0);
}

void TestKeywords::resultIsNotModalAndThereIsOnlyOne()
{
    ScriptedDialogs dialogs;
    KeywordData d;
    d.showForm();
    // Both keywords are looked for; "foot" finds "Football" and "Rugby" is found whatever its
    // case.
    d.search(QStringLiteral("foot;Rugby"));
    TKeyWordResult *window = d.result();
    QVERIFY(window != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(window->windowTitle(), QStringLiteral("Résultat des documents répondant aux mots clés"));
    QVERIFY(!window->isModal());
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QCOMPARE(titles(window), (QStringList{QStringLiteral("Football"), QStringLiteral("Rugby")}));
    QCOMPARE(d.f.context.lastKeywordLine, QStringLiteral("foot;Rugby"));
    // The window keeps a usable minimum size of at least 400 x 200.
    QVERIFY(window->minimumSize().width() >= 400 && window->minimumSize().height() >= 200);
    auto *ok = DialogChild<QPushButton>(window, "Btn_Ok");
    QVERIFY(ok->isEnabled());
    auto *found = DialogChild<QLabel>(window, "Lab_Found");
    QCOMPARE(found->text(), QStringLiteral("2 articles trouvés"));

    // A new search fills the same window; a line of separators finds nothing.
    d.search(QStringLiteral("tennis"));
    QCOMPARE(d.f.form->findChildren<TKeyWordResult *>().size(), 1);
    QCOMPARE(d.result(), window);
    QCOMPARE(titles(window), QStringList{QStringLiteral("Tennis")});
    // A line made only of separators holds no keyword, so nothing is found and Ok goes off.
    d.search(QStringLiteral(";,.;"));
    QCOMPARE(d.result(), window);
    QCOMPARE(titles(window), QStringList());
    QVERIFY(!ok->isEnabled());
    QCOMPARE(found->text(), QStringLiteral("Aucun article trouvé"));

    // Escape closes the window; "Résultat de la recherche" scans the
    // remembered line again and opens a new one.
    window->activateWindow();
    QTest::keyClick(window, Qt::Key_Escape);
    // findChild returns null only once the window object is gone, which may happen after the key
    // press returns, hence the polling.
    QTRY_VERIFY(d.result() == nullptr);
    // The remembered line is set directly; the action scans it without opening the keyword dialog.
    d.f.context.lastKeywordLine = QStringLiteral("COUPE DU MONDE");
    d.f.action("Popup_Search_KeyWord_Result")->trigger();
    window = d.result();
    QVERIFY(window != nullptr && window->isVisible());
    QCOMPARE(titles(window), QStringList{QStringLiteral("Football")});
    QCOMPARE(dialogs.count(Dialogs::Kind::Error), 0);
}

void TestKeywords::okAndDoubleClickShowTheArticle()
{
    ScriptedDialogs dialogs;
    KeywordData d;
    d.showForm();
    Dataset &article = d.f.context.dataModule->Article();
    // Football is the first article, so a move to Rugby is visible.
    article.first();
    QCOMPARE(article.currentKey(), d.football);

    // A comma separates keywords as a semicolon does.
    d.search(QStringLiteral("foot, rugby"));
    TKeyWordResult *window = d.result();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    auto *grid = DialogChild<QTableView>(window, "Grid_Result");
    // A double-click shows the article and keeps the window open.
    const QPoint at = grid->visualRect(grid->model()->index(1, 0)).center();
    // The press makes row 1, Rugby, current before the double-click.
    QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(article.currentKey(), d.rugby);
    QCOMPARE(d.f.child<QLineEdit>("Ed_Title")->text(), QStringLiteral("Rugby"));
    QVERIFY(window->isVisible());

    // "Ok" shows the current row's article and closes.
    grid->selectRow(0);
    QTest::mouseClick(DialogChild<QPushButton>(window, "Btn_Ok"), Qt::LeftButton);
    QCOMPARE(article.currentKey(), d.football);
    QCOMPARE(d.f.child<QLineEdit>("Ed_Title")->text(), QStringLiteral("Football"));
    QTRY_VERIFY(d.result() == nullptr);
    QCOMPARE(dialogs.count(Dialogs::Kind::Error), 0);
}

QTEST_MAIN(TestKeywords)
#include "tst_keywords.moc"
