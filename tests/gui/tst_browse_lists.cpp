/*
 * Exercises the two-grid browse windows (publishers, magazines, authors, articles): an upper grid
 * of reference records, a lower grid of the current dossier's articles for the selected record,
 * and an Ok that hands the chosen article to the main window. ListData seeds one database shared
 * by all the tests. The helpers read grid columns and click headers and rows the way a user would.
 * Windows opened from the main window are driven inside OnNextDialog callbacks, and the test then
 * checks where the Article dataset ended up.
 */
#include "support/MainFormFixture.h"

#include "reference/BrowseListWindow.h"
#include "storage/Dataset.h"
#include "toolkit/ScriptedDialogs.h"
#include "toolkit/SortedGrid.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

namespace {

// One dossier (opened first by the main window) and another; two publishers,
// the second without magazines; "Gamma" has two authors.
struct ListData
{
    // Owns the database and context, so it must outlive every window built on d.f.context.
    MainFormFixture f;
    int dossier = -1;
    int gamma = -1;

    ListData()
    {
        // Delta is filed under the other dossier, so it must never appear in any lower grid. The
        // remaining codes (Gamma K1, Beta K2, Alpha K3) give a code order that differs from the
        // title order.
        dossier = f.addDossier(QStringLiteral("Revue"));
        const int other = f.addDossier(QStringLiteral("Autre"));
        Database &db = f.db();
        db.exec(QStringLiteral("INSERT INTO PUBLISHER (Id, Id_File, Title) VALUES (1, -1, 'Editions A'), "
                               "(2, -1, 'Editions B')"));
        db.exec(QStringLiteral("INSERT INTO MAGAZINE (Id, Id_File, Id_Publisher, Title, MagType) VALUES "
                               "(1, -1, 1, 'Zoom', 'Annuel'), (2, -1, 1, 'Atlas', 'Mensuel'), "
                               "(3, -1, 1, 'Marine', 'Hebdo')"));
        db.exec(QStringLiteral("INSERT INTO AUTHOR (Id, Id_File, Name) VALUES (1, -1, 'Durand'), "
                               "(2, -1, 'Aubert')"));
        db.exec(QStringLiteral("INSERT INTO ARTICLE (Id_File, Id_Magazine, Title, Code) VALUES "
                               "(?, 1, 'Gamma', 'K1'), (?, 2, 'Alpha', 'K3'), (?, 1, 'Beta', 'K2'), "
                               "(?, 1, 'Delta', 'K0')"),
                {dossier, dossier, dossier, other});
        // Gamma's id is kept so tests can check the Article dataset's key after navigation.
        gamma = db.scalar(QStringLiteral("SELECT Id FROM ARTICLE WHERE Title='Gamma'")).toInt();
        // Gamma is linked to both authors, so a join on L_AUTHOR would list it twice unless the
        // article list removes duplicates.
        db.exec(
            QStringLiteral("INSERT INTO L_AUTHOR (Id_File, Id_Author, Id_Ref) VALUES (?, 1, ?), (?, 2, ?)"),
            {dossier, gamma, dossier, gamma});
        // The lower grids filter on this dossier, which is also the one the main window opens
        // first.
        f.context.CurrentDossierId = dossier;
    }

    TMainForm &showForm()
    {
        TMainForm &form = f.createForm();
        form.show();
        // Mouse and key simulation needs an exposed window, so the test stops at once if it never
        // appears.
        if (!QTest::qWaitForWindowExposed(&form))
            qFatal("the main window was not shown");
        return form;
    }
};

// Reads the display text of one column, row by row, in the grid's current order.
QStringList column(QTableView *grid, int col)
{
    QStringList out;
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        out << grid->model()->index(r, col).data().toString();
    return out;
}

// Finds a column by its header caption, so tests do not depend on column positions. An unknown
// caption aborts the test through qFatal, which does not return.
int columnTitled(QTableView *grid, const QString &caption)
{
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        if (grid->model()->headerData(c, Qt::Horizontal).toString() == caption)
            return c;
    qFatal("no column %s", qPrintable(caption));
}

void clickHeader(QTableView *grid, const QString &caption)
{
    const int c = columnTitled(grid, caption);
    QHeaderView *header = grid->horizontalHeader();
    // Scrolling the column into view makes its header section visible, so the click lands on it.
    grid->scrollTo(grid->model()->index(0, c));
    // Clicks 5 pixels inside the section's left edge at half the header height, so the click hits
    // the section itself and not a neighbouring divider.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(c) + 5, header->height() / 2));
}

void clickRow(QTableView *grid, int row)
{
    // Clicks the centre of the row's first cell.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(row, 0)).center());
}

} // namespace

class TestBrowseLists : public QObject
{
    Q_OBJECT

private slots:
    void aPublisherWithoutMagazinesLeavesNothingToChoose();
    void typeTitleResortsTheMagazinesAndKeepsTheArticleOrder();
    void okShowsTheChosenArticleInTheMainWindow();
    void articleListShowsEachArticleOnceAndEscapeCancels();
};

void TestBrowseLists::aPublisherWithoutMagazinesLeavesNothingToChoose()
{
    ScriptedDialogs dialogs;
    ListData d;
    TPublisherList window(d.f.context);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTableView *upper = window.upperGrid();
    QTableView *lower = window.lowerGrid();
    auto *ok = DialogChild<QPushButton>(&window, "Btn_Ok");
    QCOMPARE(window.findChild<QLabel *>(QStringLiteral("Lab_Upper"))->text(), QStringLiteral("EDITEURS"));
    // Lower grid for Editions A: every article in Zoom, Atlas and Marine for this dossier, by
    // title; Delta is missing because of its dossier.
    QCOMPARE(column(upper, 0), (QStringList{QStringLiteral("Editions A"), QStringLiteral("Editions B")}));
    QCOMPARE(column(lower, 0),
             (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")}));
    QVERIFY(ok->isEnabled());

    // The keyboard moves the lower grid along as the mouse does.
    upper->setFocus();
    QTest::keyClick(upper, Qt::Key_Down);
    // Down moves to Editions B, which has no magazines, so the lower grid empties and Ok is
    // disabled.
    QCOMPARE(lower->model()->rowCount(), 0);
    QVERIFY(!ok->isEnabled());
    QTest::keyClick(upper, Qt::Key_Return); // "Ok" is out of reach
    QVERIFY(window.isVisible());
    // Return therefore neither closes the window nor records a choice; -1 means no article was
    // chosen.
    QCOMPARE(window.chosenArticleId(), qint64(-1));

    clickRow(upper, 0);
    QCOMPARE(lower->model()->rowCount(), 3);
    QVERIFY(ok->isEnabled());
    QCOMPARE(dialogs.count(Dialogs::Kind::Error), 0);
}

void TestBrowseLists::typeTitleResortsTheMagazinesAndKeepsTheArticleOrder()
{
    ScriptedDialogs dialogs;
    ListData d;
    TMagazineList window(d.f.context);
    window.resize(900, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTableView *upper = window.upperGrid();
    QTableView *lower = window.lowerGrid();
    QCOMPARE(column(upper, 0),
             (QStringList{QStringLiteral("Atlas"), QStringLiteral("Marine"), QStringLiteral("Zoom")}));
    clickRow(upper, 2); // Zoom
    // Zoom's articles in this dossier are Beta and Gamma, by title by default.
    QCOMPARE(column(lower, 0), (QStringList{QStringLiteral("Beta"), QStringLiteral("Gamma")}));
    clickHeader(lower, QStringLiteral("Code"));
    // Sorting by code gives K1 Gamma before K2 Beta.
    QCOMPARE(column(lower, 0), (QStringList{QStringLiteral("Gamma"), QStringLiteral("Beta")}));

    clickHeader(upper, QStringLiteral("Type"));
    // The sort is applied by rewriting the upper query's final ORDER BY clause.
    QCOMPARE(window.list().upper()->sql().last(), QStringLiteral("ORDER BY MAGAZINE.MagType"));
    QCOMPARE(column(upper, 0),
             (QStringList{QStringLiteral("Zoom"), QStringLiteral("Marine"), QStringLiteral("Atlas")}));
    // The current row follows Zoom to its new position, row 0, so the lower grid still shows
    // Zoom's articles.
    QCOMPARE(upper->currentIndex().row(), 0);
    auto *upperPaint = qobject_cast<SortedColumnDelegate *>(upper->itemDelegate());
    QVERIFY(upperPaint);
    // The delegate highlights the column the grid is sorted on.
    QCOMPARE(upperPaint->sortColumn(), columnTitled(upper, QStringLiteral("Type")));
    // Zoom's articles, still by code.
    QCOMPARE(column(lower, 0), (QStringList{QStringLiteral("Gamma"), QStringLiteral("Beta")}));
    QCOMPARE(qobject_cast<SortedColumnDelegate *>(lower->itemDelegate())->sortColumn(),
             columnTitled(lower, QStringLiteral("Code")));
    QCOMPARE(dialogs.count(Dialogs::Kind::Error), 0);
}

void TestBrowseLists::okShowsTheChosenArticleInTheMainWindow()
{
    ScriptedDialogs dialogs;
    ListData d;
    d.showForm();
    QCOMPARE(d.f.context.CurrentDossierId, d.dossier);
    Dataset &article = d.f.context.dataModule->Article();
    article.first();
    // The article shown first must not be Gamma, so reaching Gamma later proves the list
    // navigated.
    QVERIFY(article.currentKey() != d.gamma);

    bool seen = false;
    // The callback drives the author list opened by the action below; seen proves it ran.
    OnNextDialog<TAuthorList>([&](TAuthorList *window) {
        seen = true;
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTableView *upper = window->upperGrid();
        QTableView *lower = window->lowerGrid();
        // Authors by name, so row 1 is Durand.
        QCOMPARE(column(upper, 0), (QStringList{QStringLiteral("Aubert"), QStringLiteral("Durand")}));
        clickRow(upper, 1);
        QCOMPARE(column(lower, 0), QStringList{QStringLiteral("Gamma")});
        // The view takes a double-click on the row its press landed on.
        const QPoint at = lower->visualRect(lower->model()->index(0, 0)).center();
        QTest::mousePress(lower->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(lower->viewport(), Qt::LeftButton, {}, at);
    });
    d.f.action("Popup_List_Author")->trigger();
    QVERIFY(seen);
    // The double-click chose Gamma, and the main window's Article dataset and title field now show
    // it.
    QCOMPARE(article.currentKey(), qint64(d.gamma));
    QCOMPARE(d.f.child<QLineEdit>("Ed_Title")->text(), QStringLiteral("Gamma"));
    QCOMPARE(dialogs.count(Dialogs::Kind::Error), 0);
}

void TestBrowseLists::articleListShowsEachArticleOnceAndEscapeCancels()
{
    ScriptedDialogs dialogs;
    ListData d;
    d.showForm();
    Dataset &article = d.f.context.dataModule->Article();
    article.first();
    const qint64 before = article.currentKey();

    bool seen = false;
    OnNextDialog<TArticleList>([&](TArticleList *window) {
        seen = true;
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // The article list uses only the lower grid.
        QVERIFY(!window->upperGrid()->isVisible());
        QTableView *lower = window->lowerGrid();
        QCOMPARE(column(lower, 0),
                 (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")}));
        QTest::keyClick(lower, Qt::Key_End);
        // End moves to another row first, so the test shows that Escape discards a moved
        // selection.
        QTest::keyClick(lower, Qt::Key_Escape);
    });
    d.f.action("Popup_List_Article")->trigger();
    QVERIFY(seen);
    // Escape leaves the main window on the article it already showed.
    QCOMPARE(article.currentKey(), before);

    OnNextDialog<TArticleList>([&](TArticleList *window) {
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTableView *lower = window->lowerGrid();
        lower->setFocus();
        QTest::keyClick(lower, Qt::Key_Down);
        QTest::keyClick(lower, Qt::Key_Down);
        // From Alpha in row 0, two Down presses reach Gamma in row 2; Return accepts it.
        QTest::keyClick(lower, Qt::Key_Return);
    });
    d.f.action("Popup_List_Article")->trigger();
    QCOMPARE(article.currentKey(), qint64(d.gamma));
    QCOMPARE(dialogs.count(Dialogs::Kind::Error), 0);
}

QTEST_MAIN(TestBrowseLists)
#include "tst_browse_lists.moc"
