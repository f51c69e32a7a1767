/*
 * GUI tests of the main window's full-text search: the toolbar box and Ctrl+F, the non-modal
 * result window, its scope combo, going to a matched article or picture, refused queries and
 * paging. FullTextData fills the database through MainFormFixture with two dossiers, articles and
 * a picture with read text, and indexes them before any form exists. Each test then calls
 * showForm, and searchFromBox types a query and waits until the window stops searching. Only after
 * that does column() read the grid, so rows are never read mid-search. ScriptedDialogs answers or
 * records every dialog, and most tests end by checking that no error was shown.
 */
#include "support/MainFormFixture.h"

#include "main/PreviewImage.h"
#include "search/FullTextIndex.h"
#include "search/FullTextResult.h"
#include "storage/Dataset.h"
#include "toolkit/ScriptedDialogs.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

namespace {

// "Presse" (opened at start, no password) and "Secret" (password "clef"),
// indexed articles, and a picture of one article whose text was read.
struct FullTextData
{
    // Holds the database and, once showForm has run, the main form; every id below stays -1 until
    // the constructor sets it.
    MainFormFixture f;
    // Dossier ids from addDossier; only "Secret" needs its password to be opened.
    int presse = -1, secret = -1;
    // Article ids of the three articles that the tests look for by id.
    qint64 vote = -1, mairie = -1, cachee = -1;
    // Id of the DOCUMENTIMG row whose read text holds "scrutin".
    qint64 picture = -1;

    // Order matters here: dossiers, then articles, then the picture and its text, then the index
    // over all of them.
    FullTextData()
    {
        presse = f.addDossier(QStringLiteral("Presse"));
        secret = f.addDossier(QStringLiteral("Secret"), QStringLiteral("clef"));
        // Its id is not kept; the list indexed below names id 1 next to the three kept ones.
        f.addArticle(presse, QStringLiteral("Sport"));
        // The angle brackets let the snippet test check escaping, and "mairie" in this comment is
        // the only hit of the second search.
        vote = add(presse, "Le vote", "Les électeurs <votent> à la mairie pour l'élection");
        // Matches "élection" by its title only, so its column 3 reads "titre" while "Le vote"
        // reads "commentaire".
        mairie = add(presse, "Élection municipale", "Résultats");
        // Lives in "Secret", so it is out of reach until the scope is every opened dossier.
        cachee = add(secret, "Élection cachée", "Huis clos");
        // Attaches the picture to the article "Le vote" of "Presse"; the ids are bound to the two
        // placeholders in order.
        f.db().exec(QStringLiteral(
                        "INSERT INTO DOCUMENTIMG (Id_File, Id_Ref, DoType, Title) VALUES (?, ?, 0, 'Scan')"),
                    {presse, vote});
        // The row just inserted has the highest id.
        picture = f.db().scalar(QStringLiteral("SELECT MAX(Id) FROM DOCUMENTIMG")).toLongLong();
        // Text read from the picture, with State 1; "scrutin" appears nowhere else, so that search
        // can only hit through the picture.
        f.db().exec(
            QStringLiteral("INSERT INTO DOCUMENTTEXT (Kind, Id_Doc, Id_Ref, Id_File, State, Content) VALUES "
                           "(0, ?, ?, ?, 1, 'Proclamation du scrutin')"),
            {picture, vote, presse});
        // Articles added after this point are not in the index until IndexArticles runs again, as
        // manyHitsComeAPageAtATime does for its tides.
        const QList<qint64> all{1, vote, mairie, cachee};
        IndexArticles(f.db(), all);
    }

    // Inserts an article with UTF-8 title and comment and returns its id as the largest id of
    // ARTICLE.
    qint64 add(int dossier, const char *title, const char *comment)
    {
        f.db().exec(QStringLiteral("INSERT INTO ARTICLE (Id_File, Title, Comment) VALUES (?, ?, ?)"),
                    {dossier, QString::fromUtf8(title), QString::fromUtf8(comment)});
        return f.db().scalar(QStringLiteral("SELECT MAX(Id) FROM ARTICLE")).toLongLong();
    }

    void showForm()
    {
        TMainForm &form = f.createForm();
        form.show();
        // QVERIFY would only return from this helper, so a window that never shows stops the whole
        // run instead.
        if (!QTest::qWaitForWindowExposed(&form))
            qFatal("the main window was not shown");
    }

    // Null until a search has opened the result window, which is a child of the main form.
    TFullTextResult *result() const { return f.form->findChild<TFullTextResult *>(); }

    // The query typed into the toolbar's box, Enter; waits for the rows.
    TFullTextResult *searchFromBox(const QString &query)
    {
        auto *box = f.child<QLineEdit>("Ed_FullText");
        box->setFocus();
        box->clear();
        box->insert(query); // keyClicks types ASCII only
        QTest::keyClick(box, Qt::Key_Return);
        // May be null when no window opened; the caller checks.
        TFullTextResult *window = result();
        if (window)
            waitForSearch(window);
        return window;
    }

    static void waitForSearch(TFullTextResult *window)
    {
        // Waits up to 10 seconds and only warns on timeout, so the test fails on the rows it
        // compares rather than here.
        if (!QTest::qWaitFor([window] { return !window->isSearching(); }, 10000))
            qWarning("the search did not end");
    }
};

// Collects the display text of column col for every row the grid's model holds now; with paging,
// that is only the pages loaded so far.
QStringList column(const TFullTextResult *window, int col)
{
    // DialogChild takes a non-const parent, hence the cast.
    const QAbstractItemModel *model =
        DialogChild<QTableView>(const_cast<TFullTextResult *>(window), "Grid_Result")->model();
    QStringList out;
    for (int r = 0; r < model->rowCount(); ++r)
        out << model->index(r, col).data().toString();
    return out;
}

} // namespace

class TestFullText : public QObject
{
    Q_OBJECT

private slots:
    void boxSearchesAndTheResultIsTheSelection();
    void scopeAndGoingToAnArticleOfAnotherOpenedDossier();
    void pictureMatchOpensThePicture();
    void queriesWithNothingToFindAreRefused();
    void manyHitsComeAPageAtATime();
};

void TestFullText::boxSearchesAndTheResultIsTheSelection()
{
    ScriptedDialogs dialogs;
    FullTextData d;
    d.showForm();
    QCOMPARE(d.f.context.CurrentDossierId, d.presse);
    auto *box = d.f.child<QLineEdit>("Ed_FullText");
    QCOMPARE(box->placeholderText(), QStringLiteral("Rechercher dans le texte intégral…"));
    // Before any search there is no full-text selection, so the partial list actions are off.
    QVERIFY(!d.f.action("Popup_Html_List_Partial")->isEnabled());
    // Ctrl+F takes the keyboard to the box.
    d.f.child<QLineEdit>("Ed_Title")->setFocus();
    // The focus starts in the title field so that the check proves Ctrl+F moved it.
    QTest::keyClick(d.f.form.get(), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(box->hasFocus());

    TFullTextResult *window = d.searchFromBox(QStringLiteral("élection"));
    QVERIFY(window != nullptr);
    QVERIFY(!window->isModal());
    QCOMPARE(window->windowTitle(), QStringLiteral("Recherche dans le texte intégral"));
    // Both hits are in "Presse"; the title hit comes first.
    QCOMPARE(column(window, 0),
             (QStringList{QStringLiteral("Élection municipale"), QStringLiteral("Le vote")}));
    QCOMPARE(column(window, 3), (QStringList{QStringLiteral("titre"), QStringLiteral("commentaire")}));
    // The snippet is HTML for the delegate: the text escaped, the words in bold.
    QCOMPARE(column(window, 4).at(1),
             QStringLiteral("Les électeurs &lt;votent&gt; à la mairie pour l'<b>élection</b>"));
    // The label counts the two hits of the current dossier only.
    QCOMPARE(DialogChild<QLabel>(window, "Lab_Found")->text(), QStringLiteral("2 articles trouvés"));
    // The other dossier is not searched.
    QVERIFY(!column(window, 0).contains(QStringLiteral("Élection cachée")));

    // The search is the selection of the lists now.
    QCOMPARE(d.f.context.fullTextSelection, QStringLiteral("élection"));
    // Both partial list actions now run over the search's articles.
    QVERIFY(d.f.action("Popup_Html_List_Partial")->isEnabled());
    QVERIFY(d.f.action("Popup_Report_List_Partial")->isEnabled());

    // Another search fills the same window; the menu entry shows it again.
    QCOMPARE(d.searchFromBox(QStringLiteral("mairie")), window);
    QCOMPARE(column(window, 0), QStringList{QStringLiteral("Le vote")});
    // A second search must not create a second result window.
    QCOMPARE(d.f.form->findChildren<TFullTextResult *>().size(), 1);
    d.f.action("Popup_Search_FullText")->trigger();
    QCOMPARE(d.result(), window);
    // ScriptedDialogs counted every dialog shown during the test; none may be an error.
    QCOMPARE(dialogs.count(Dialogs::Kind::Error), 0);
}

void TestFullText::scopeAndGoingToAnArticleOfAnotherOpenedDossier()
{
    ScriptedDialogs dialogs;
    FullTextData d;
    d.showForm();
    // "Secret" opened with its password, then "Presse" again.
    d.f.form->OpenDossier(d.secret, QStringLiteral("Secret"));
    d.f.form->OpenDossier(d.presse, QStringLiteral("Presse"));
    // Opening "Presse" again keeps it first in the list of opened dossiers.
    QCOMPARE(d.f.context.openedDossiers, (QList<int>{d.presse, d.secret}));

    TFullTextResult *window = d.searchFromBox(QStringLiteral("élection"));
    // The default scope is the current dossier only, so the hidden article is missing.
    QCOMPARE(column(window, 0).size(), 2);
    auto *scope = DialogChild<QComboBox>(window, "Combo_Scope");
    QCOMPARE(scope->itemText(1), QStringLiteral("Tous les dossiers ouverts"));
    // Index 1 is every opened dossier; the search has to be run again with Btn_Search.
    scope->setCurrentIndex(1);
    QTest::mouseClick(DialogChild<QPushButton>(window, "Btn_Search"), Qt::LeftButton);
    FullTextData::waitForSearch(window);
    QStringList titles = column(window, 0);
    // Three hits: the two of "Presse" plus "Élection cachée".
    QCOMPARE(titles.size(), 3);
    const int row = int(titles.indexOf(QStringLiteral("Élection cachée")));
    QVERIFY(row >= 0);

    // A double-click goes to the article, in its own dossier.
    auto *grid = DialogChild<QTableView>(window, "Grid_Result");
    const QPoint at = grid->visualRect(grid->model()->index(row, 0)).center();
    // The press makes the row current before the double-click acts on it.
    QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
    // Going to the article switched the current dossier to "Secret".
    QCOMPARE(d.f.context.CurrentDossierId, d.secret);
    QCOMPARE(d.f.context.dataModule->Article().currentKey(), d.cachee);
    QCOMPARE(d.f.child<QLineEdit>("Ed_Title")->text(), QStringLiteral("Élection cachée"));
    QVERIFY(window->isVisible());

    // Enter on the first row goes back to "Presse".
    grid->setFocus();
    // Picks whichever row is not the hidden article, which is an article of "Presse".
    grid->selectRow(row == 0 ? 1 : 0);
    QTest::keyClick(grid, Qt::Key_Return);
    QCOMPARE(d.f.context.CurrentDossierId, d.presse);
    QCOMPARE(dialogs.count(Dialogs::Kind::Error), 0);
}

void TestFullText::pictureMatchOpensThePicture()
{
    ScriptedDialogs dialogs;
    FullTextData d;
    d.showForm();
    TFullTextResult *window = d.searchFromBox(QStringLiteral("scrutin"));
    QCOMPARE(column(window, 0), QStringList{QStringLiteral("Le vote")});
    // A hit found in a picture's read text is labelled with the picture's number instead of a
    // field name.
    QCOMPARE(column(window, 3), QStringList{QStringLiteral("image n° 1")});
    bool opened = false;
    // The preview is modal; the handler checks it and rejects it so that keyClick returns.
    OnNextDialog<TPreviewImage>([&](TPreviewImage *preview) {
        opened = true;
        QCOMPARE(preview->currentRow(), 0);
        preview->reject();
    });
    auto *grid = DialogChild<QTableView>(window, "Grid_Result");
    grid->setFocus();
    grid->selectRow(0);
    QTest::keyClick(grid, Qt::Key_Return);
    QVERIFY(opened);
    // Opening the picture also makes its article the current one.
    QCOMPARE(d.f.context.dataModule->Article().currentKey(), d.vote);
}

void TestFullText::queriesWithNothingToFindAreRefused()
{
    ScriptedDialogs dialogs;
    FullTextData d;
    d.showForm();
    // A query made only of an excluded word still opens the window, but with no rows.
    TFullTextResult *window = d.searchFromBox(QStringLiteral("-mairie"));
    QVERIFY(window != nullptr);
    QCOMPARE(column(window, 0), QStringList());
    QVERIFY(DialogChild<QLabel>(window, "Lab_Found")
                ->text()
                .startsWith(QStringLiteral("La recherche ne contient que des mots exclus")));
    QVERIFY(!DialogChild<QPushButton>(window, "Btn_Ok")->isEnabled());
    // A refused query leaves the list selection unset.
    QVERIFY(d.f.context.fullTextSelection.isEmpty());
}

void TestFullText::manyHitsComeAPageAtATime()
{
    ScriptedDialogs dialogs;
    FullTextData d;
    QList<qint64> tides;
    // Each tide article has "marée" in its title and comment; none of the fixture's own articles
    // do.
    for (int i = 0; i < TFullTextResult::PageSize + 12; ++i)
        tides.append(d.add(d.presse, "Marée", "Grande marée d'équinoxe"));
    // The tides are indexed before the form is shown.
    IndexArticles(d.f.db(), tides);
    d.showForm();
    TFullTextResult *window = d.searchFromBox(QStringLiteral("marée"));
    // The label counts every hit, 62 = PageSize + 12, which this expects to mean a PageSize of 50.
    QCOMPARE(DialogChild<QLabel>(window, "Lab_Found")->text(), QStringLiteral("62 articles trouvés"));
    auto *grid = DialogChild<QTableView>(window, "Grid_Result");
    // Only the first page is loaded at first.
    QCOMPARE(grid->model()->rowCount(), TFullTextResult::PageSize);
    // Reaching the end of the list asks for the next page.
    grid->scrollToBottom();
    // The next page arrives asynchronously, so the count is polled until it reaches every hit.
    QTRY_COMPARE(grid->model()->rowCount(), TFullTextResult::PageSize + 12);
    QCOMPARE(column(window, 0).count(QStringLiteral("Marée")), TFullTextResult::PageSize + 12);
    QCOMPARE(dialogs.count(Dialogs::Kind::Error), 0);
}

QTEST_MAIN(TestFullText)
#include "tst_fulltext.moc"
