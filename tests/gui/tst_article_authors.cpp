/*
 * Drives the main window's article-authors grid and events grid through real clicks and key
 * presses, and checks both what the window shows and what lands in the AUTHOR, L_AUTHOR and EVENT
 * tables. Each test builds an AuthorsData with a scratch database holding one dossier and two
 * articles, inserts its other rows with plain SQL, and only then creates the form so that the form
 * loads them. Handlers for the add and edit dialogs are queued with OnNextDialog before the click
 * that opens the dialog, because their results are read as soon as that click returns.
 * ScriptedDialogs is created first in each test: its texts and counts record the messages shown,
 * and its confirmAnswers queue answers confirmation questions in order.
 */
#include "support/MainFormFixture.h"

#include "main/ArticleAuthors.h"
#include "main/EnterArticleAuthor.h"
#include "main/EnterEvents.h"
#include "main/StrList.h"
#include "storage/Dataset.h"
#include "storage/TextHelpers.h"
#include "toolkit/ScriptedDialogs.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

namespace {

// The drop list is a popup widget rather than a modal dialog, so it is found as the active popup;
// the result is null when no popup is open or the popup is of another class.
TStrList *openDropList()
{
    return qobject_cast<TStrList *>(QApplication::activePopupWidget());
}

// A dossier with two articles and the main window on the first one.
struct AuthorsData
{
    MainFormFixture f;
    // Ids are read back with MAX(Id) after each insert; -1 only before the constructor has run.
    int dossier = -1;
    int article = -1;
    // A second article of the same dossier, used to show that a link on one article is left alone
    // by changes to the other's.
    int other = -1;

    // Only rows are written here; the form is created later by each test, after its own rows, so
    // that it loads them all.
    AuthorsData()
    {
        dossier = f.addDossier(QStringLiteral("Revue"));
        article = f.addArticle(dossier, QStringLiteral("Le port"));
        other = f.addArticle(dossier, QStringLiteral("Une autre"));
    }
    // Returns the new row's Id as the largest Id in AUTHOR, which holds only while no other insert
    // comes between the two statements.
    qint64 addAuthor(const QString &name, const QString &category = QString())
    {
        f.db().exec(QStringLiteral("INSERT INTO AUTHOR (Id_File, Name, Category) VALUES (-1, ?, ?)"),
                    {name, category});
        return f.db().scalar(QStringLiteral("SELECT MAX(Id) FROM AUTHOR")).toLongLong();
    }
    // The link carries the dossier in Id_File and the article in Id_Ref; the role goes into the
    // link's own Category column, apart from the author's Category.
    qint64 addLink(int articleId, qint64 authorId, const QString &role)
    {
        f.db().exec(
            QStringLiteral("INSERT INTO L_AUTHOR (Id_File, Id_Ref, Id_Author, Category) VALUES (?, ?, ?, ?)"),
            {dossier, articleId, authorId, role});
        return f.db().scalar(QStringLiteral("SELECT MAX(Id) FROM L_AUTHOR")).toLongLong();
    }
    QTableWidget *grid() { return f.child<QTableWidget>("Grid_AuthorList"); }
    // Names come from the form's articleAuthors() entries rather than from the widget cells; the
    // tests compare the grid's current row with entry indexes, so the entries are expected in grid
    // order.
    QStringList gridNames()
    {
        QStringList names;
        for (const ArticleAuthorEntry &e : f.form->articleAuthors())
            names << e.name;
        return names;
    }
    // Tab 3 is the page whose Btn_Event_* buttons and Grid_Event the event tests use.
    void showEventsPage() { f.child<QTabBar>("TabNoteBook")->setCurrentIndex(3); }
    QTableView *eventGrid() { return f.child<QTableView>("Grid_Event"); }
};

} // namespace

class TestArticleAuthors : public QObject
{
    Q_OBJECT

private slots:
    void addedLinkTakesTheAuthorsCategoryAndIsSelected();
    void withoutAuthorsTheListIsEmptyAndOkStaysDisabled();
    void editingAndDeletingTouchOnlyTheCurrentLink();
    void anAuthorGoneOrAlreadyLinkedIsRefused();
    void eventWithoutDateGetsToday();
    void identicalEventsAreEditedAndDeletedOneAtATime();
};

void TestArticleAuthors::addedLinkTakesTheAuthorsCategoryAndIsSelected()
{
    ScriptedDialogs dialogs;
    AuthorsData d;
    // Durand carries the category that a new link must copy as its role; Aubert is linked already,
    // so the grid opens on one row with Edit enabled.
    const qint64 durand = d.addAuthor(QStringLiteral("Durand"), QStringLiteral("Journaliste"));
    const qint64 aubert = d.addAuthor(QStringLiteral("Aubert"));
    d.addLink(d.article, aubert, QStringLiteral("Photographe"));
    d.f.createForm();
    QCOMPARE(d.gridNames(), QStringList({QStringLiteral("Aubert")}));
    QVERIFY(d.f.child("Btn_People_Edit")->isEnabled());

    QStringList offered;
    QString roleShown;
    // Seeded with the opposite of the expected value, so a handler that returns early or never
    // runs fails the checks below.
    bool okBeforeChoice = true;
    OnNextDialog<TEnterArticleAuthor>([&](TEnterArticleAuthor *dialog) {
        auto *name = DialogChild<QLineEdit>(dialog, "Ed_Name");
        okBeforeChoice = DialogChild<QPushButton>(dialog, "Btn_Ok")->isEnabled();
        name->setFocus();
        QTest::keyClick(name, Qt::Key_Return); // Enter in the name opens the author list
        TStrList *popup = openDropList();
        // Without a popup the dialog is left open; OnNextDialog rejects it after two seconds and
        // the checks on offered and roleShown fail.
        if (popup == nullptr)
            return;
        offered = popup->items();
        // The row is found by text; indexOf gives -1 when Durand is missing, which leaves the list
        // with no current row.
        popup->list()->setCurrentRow(int(offered.indexOf(QStringLiteral("Durand"))));
        QTest::keyClick(popup->list(), Qt::Key_Return);
        roleShown = DialogChild<QLineEdit>(dialog, "Ed_Category")->text();
        QTest::mouseClick(DialogChild<QPushButton>(dialog, "Btn_Ok"), Qt::LeftButton);
    });
    // The handler queued above runs during this click, once its dialog is the active modal widget.
    QTest::mouseClick(d.f.child<QToolButton>("Btn_People_Add"), Qt::LeftButton);

    QVERIFY(!okBeforeChoice);
    // Aubert comes before Durand although inserted after him, and is offered even though already
    // linked; a second link is refused only at Ok, as the duplicate test shows.
    QCOMPARE(offered, QStringList({QStringLiteral("Aubert"), QStringLiteral("Durand")}));
    QCOMPARE(roleShown, QStringLiteral("Journaliste"));
    // The new link is the largest Id, since Aubert's link was the only earlier one.
    const qint64 added = d.f.db().scalar(QStringLiteral("SELECT MAX(Id) FROM L_AUTHOR")).toLongLong();
    QSqlQuery q = d.f.db().select(
        QStringLiteral("SELECT Id_File, Id_Ref, Id_Author, Category FROM L_AUTHOR WHERE Id=") +
        QString::number(added));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), d.dossier);
    QCOMPARE(q.value(1).toInt(), d.article);
    QCOMPARE(q.value(2).toLongLong(), durand);
    QCOMPARE(q.value(3).toString(), QStringLiteral("Journaliste"));
    // Aubert first; the new link is the current row.
    QCOMPARE(d.gridNames(), QStringList({QStringLiteral("Aubert"), QStringLiteral("Durand")}));
    // The current row follows the added link, which sits at row 1 after Aubert.
    QCOMPARE(d.grid()->currentRow(), 1);
    QCOMPARE(d.f.form->articleAuthors().at(1).linkKey, added);
    // A 30 by 30 thumbnail is present even though no image was stored for Durand.
    QCOMPARE(d.f.form->articleAuthors().at(1).thumbnail.size(), QSize(30, 30));
    // The link dataset is only open while a link changes.
    QVERIFY(!d.f.context.dataModule->ArticleAuthor().isOpen());
    QVERIFY(d.f.context.dataModule->FollowArticle);
    QCOMPARE(dialogs.count(Dialogs::Kind::Error), 0);
}

void TestArticleAuthors::withoutAuthorsTheListIsEmptyAndOkStaysDisabled()
{
    ScriptedDialogs dialogs;
    AuthorsData d;
    d.f.createForm();
    QVERIFY(d.gridNames().isEmpty());
    QVERIFY(d.f.child("Btn_People_Add")->isEnabled());
    QVERIFY(!d.f.child("Btn_People_Edit")->isEnabled());
    QVERIFY(!d.f.child("Btn_People_Delete")->isEnabled());

    // A double-click on the name asks for the author list of the parameter
    // menu (its window is not wanted here: only the request is seen).
    QAction *authorList = d.f.action("Popup_Param_Author");
    QObject::disconnect(authorList, &QAction::triggered, nullptr, nullptr);
    // With every receiver of triggered disconnected above, the action opens no window, and the spy
    // still counts each emission.
    QSignalSpy listRequests(authorList, &QAction::triggered);

    bool listOpened = false;
    QStringList offered{QStringLiteral("?")};
    bool okEnabled = true;
    OnNextDialog<TEnterArticleAuthor>([&](TEnterArticleAuthor *dialog) {
        QTest::mouseDClick(DialogChild<QLineEdit>(dialog, "Ed_Name"), Qt::LeftButton);
        // Btn_Name opens the author drop list, which must open even with no author rows.
        QTest::mouseClick(DialogChild<QToolButton>(dialog, "Btn_Name"), Qt::LeftButton);
        if (TStrList *popup = openDropList()) {
            listOpened = true;
            offered = popup->items();
            QTest::keyClick(popup->list(), Qt::Key_Escape);
        }
        okEnabled = DialogChild<QPushButton>(dialog, "Btn_Ok")->isEnabled();
        // Escape cancels the dialog, so no link may be written.
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    QTest::mouseClick(d.f.child<QToolButton>("Btn_People_Add"), Qt::LeftButton);

    // One emission in all: the Btn_Name click opened the drop list and did not trigger the action.
    QCOMPARE(listRequests.count(), 1);
    QVERIFY(listOpened);
    QVERIFY(offered.isEmpty());
    QVERIFY(!okEnabled);
    QCOMPARE(d.f.count(QStringLiteral("L_AUTHOR")), 0);
    QVERIFY(d.gridNames().isEmpty());
    QVERIFY(!d.f.context.dataModule->ArticleAuthor().isOpen());
}

void TestArticleAuthors::editingAndDeletingTouchOnlyTheCurrentLink()
{
    ScriptedDialogs dialogs;
    AuthorsData d;
    const qint64 durand = d.addAuthor(QStringLiteral("Durand"), QStringLiteral("Journaliste"));
    const qint64 aubert = d.addAuthor(QStringLiteral("Aubert"));
    const qint64 aubertLink = d.addLink(d.article, aubert, QStringLiteral("Photographe"));
    const qint64 durandLink = d.addLink(d.article, durand, QStringLiteral("Critique"));
    // Durand linked to the other article with the same role; editing and deleting the current
    // article's Durand link must leave this row as it is.
    const qint64 elsewhere = d.addLink(d.other, durand, QStringLiteral("Critique"));
    // COMBOITEMS is emptied and given one row, so the role list comes from a single
    // Author_Category value whose CR LF separated lines become two roles.
    d.f.db().exec(QStringLiteral("DELETE FROM COMBOITEMS"));
    d.f.db().exec(QStringLiteral("INSERT INTO COMBOITEMS (Author_Category) VALUES (?)"),
                  {QStringLiteral("Pigiste\r\nEnvoyé spécial")});
    d.f.createForm();
    QCOMPARE(d.gridNames(), QStringList({QStringLiteral("Aubert"), QStringLiteral("Durand")}));

    // A double-click edits the row: the role is chosen from the role list.
    QString nameShown;
    OnNextDialog<TEnterArticleAuthor>([&](TEnterArticleAuthor *dialog) {
        nameShown = DialogChild<QLineEdit>(dialog, "Ed_Name")->text();
        QTest::mouseClick(DialogChild<QToolButton>(dialog, "Btn_Category"), Qt::LeftButton);
        if (TStrList *popup = openDropList()) {
            popup->list()->setCurrentRow(int(popup->items().indexOf(QStringLiteral("Envoyé spécial"))));
            QTest::keyClick(popup->list(), Qt::Key_Return);
        }
        QTest::mouseClick(DialogChild<QPushButton>(dialog, "Btn_Ok"), Qt::LeftButton);
    });
    QTableWidget *grid = d.grid();
    // The click makes row 1 current before the double-click, as both the edit and the later delete
    // act on the current row.
    const QRect second = grid->visualRect(grid->model()->index(1, 0));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, second.center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, second.center());
    QCOMPARE(nameShown, QStringLiteral("Durand"));
    // Reads one link's stored role straight from L_AUTHOR.
    auto role = [&](qint64 link) {
        return d.f.db()
            .scalar(QStringLiteral("SELECT Category FROM L_AUTHOR WHERE Id=") + QString::number(link))
            .toString();
    };
    QCOMPARE(role(durandLink), QStringLiteral("Envoyé spécial"));
    QCOMPARE(role(elsewhere), QStringLiteral("Critique"));
    QCOMPARE(role(aubertLink), QStringLiteral("Photographe"));
    QCOMPARE(grid->currentRow(), 1);
    QCOMPARE(d.f.form->articleAuthors().at(1).role, QStringLiteral("Envoyé spécial"));

    // No: nothing goes.
    dialogs.confirmAnswers << false << true;
    QTest::mouseClick(d.f.child<QToolButton>("Btn_People_Delete"), Qt::LeftButton);
    QCOMPARE(d.f.count(QStringLiteral("L_AUTHOR")), 3);
    QTest::mouseClick(d.f.child<QToolButton>("Btn_People_Delete"), Qt::LeftButton);
    // The same question was asked both times, so the first click really was refused at the prompt.
    QCOMPARE(dialogs.texts(Dialogs::Kind::Confirm),
             QStringList(2, QStringLiteral("Désirez-vous supprimer cet auteur ?")));
    QCOMPARE(d.f.count(QStringLiteral("L_AUTHOR WHERE Id=") + QString::number(durandLink)), 0);
    QCOMPARE(d.f.count(QStringLiteral("L_AUTHOR WHERE Id IN (%1, %2)").arg(aubertLink).arg(elsewhere)), 2);
    // Only the link goes: both AUTHOR rows remain.
    QCOMPARE(d.f.count(QStringLiteral("AUTHOR")), 2);
    QCOMPARE(d.gridNames(), QStringList({QStringLiteral("Aubert")}));
    // With row 1 gone, the current row moves to the remaining row 0.
    QCOMPARE(grid->currentRow(), 0);
}

void TestArticleAuthors::anAuthorGoneOrAlreadyLinkedIsRefused()
{
    ScriptedDialogs dialogs;
    AuthorsData d;
    const qint64 durand = d.addAuthor(QStringLiteral("Durand"));
    const qint64 zola = d.addAuthor(QStringLiteral("Zola"));
    d.addLink(d.article, durand, QStringLiteral("Journaliste"));
    d.f.createForm();

    // QVERIFY inside this lambda returns from the lambda only, so a missing popup records a
    // failure while the handler goes on.
    const auto choose = [](TEnterArticleAuthor *dialog, const QString &name) {
        QTest::mouseClick(DialogChild<QToolButton>(dialog, "Btn_Name"), Qt::LeftButton);
        TStrList *popup = openDropList();
        QVERIFY(popup);
        popup->list()->setCurrentRow(int(popup->items().indexOf(name)));
        QTest::keyClick(popup->list(), Qt::Key_Return);
    };
    QStringList errors;
    bool okAfterGone = true;
    QString nameAfterGone = QStringLiteral("?");
    OnNextDialog<TEnterArticleAuthor>([&](TEnterArticleAuthor *dialog) {
        auto *ok = DialogChild<QPushButton>(dialog, "Btn_Ok");
        // Durand is already an author of the article.
        choose(dialog, QStringLiteral("Durand"));
        // Durand already has a link to this article, so Ok must show an error and keep the dialog
        // open for the next choice.
        ok->click();
        // Zola, chosen from the list, is deleted before "Ok".
        choose(dialog, QStringLiteral("Zola"));
        // Zola is removed after being chosen, so only the check made at Ok can notice it.
        d.f.db().exec(QStringLiteral("DELETE FROM AUTHOR WHERE Id=") + QString::number(zola));
        ok->click();
        errors = dialogs.texts(Dialogs::Kind::Error);
        okAfterGone = ok->isEnabled();
        nameAfterGone = DialogChild<QLineEdit>(dialog, "Ed_Name")->text();
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    QTest::mouseClick(d.f.child<QToolButton>("Btn_People_Add"), Qt::LeftButton);

    // The errors come in the order of the two Ok clicks; their texts come from the program's own
    // functions, so the wording is not repeated here.
    QCOMPARE(errors, (QStringList{AuthorLinkedTwiceText(), AuthorGoneText()}));
    // The name is cleared: "Ok" waits for another author.
    QVERIFY(!okAfterGone);
    QCOMPARE(nameAfterGone, QString());
    // Still only the link made before the form was created.
    QCOMPARE(d.f.count(QStringLiteral("L_AUTHOR")), 1);
    QCOMPARE(d.gridNames(), QStringList({QStringLiteral("Durand")}));
}

void TestArticleAuthors::eventWithoutDateGetsToday()
{
    ScriptedDialogs dialogs;
    AuthorsData d;
    d.f.createForm();
    d.showEventsPage();
    QVERIFY(d.f.child("Btn_Event_Add")->isEnabled());
    // Edit starts disabled because the article has no event yet.
    QVERIFY(!d.f.child("Btn_Event_Edit")->isEnabled());

    QString dateShown;
    OnNextDialog<TEnterEvents>([&](TEnterEvents *dialog) {
        auto *date = DialogChild<QLineEdit>(dialog, "Ed_Event_Date");
        dateShown = date->text();
        date->setFocus();
        // Selecting and deleting the date leaves the field empty when Ok is clicked.
        date->selectAll();
        QTest::keyClick(date, Qt::Key_Delete);
        QTest::keyClicks(DialogChild<QPlainTextEdit>(dialog, "Ed_Description"), QStringLiteral("Parution"));
        QTest::mouseClick(DialogChild<QPushButton>(dialog, "Btn_Ok"), Qt::LeftButton);
    });
    QTest::mouseClick(d.f.child<QPushButton>("Btn_Event_Add"), Qt::LeftButton);

    // The new event starts today.
    QCOMPARE(dateShown, DateToDisplay(QDate::currentDate()));
    // The single EVENT row is tied to the shown article and to its dossier.
    QSqlQuery q =
        d.f.db().select(QStringLiteral("SELECT Date_Event, Description, Id_Ref, Id_File FROM EVENT"));
    QVERIFY(q.next());
    QCOMPARE(VariantToDate(q.value(0)), QDate::currentDate());
    QCOMPARE(q.value(1).toString(), QStringLiteral("Parution"));
    QCOMPARE(q.value(2).toInt(), d.article);
    QCOMPARE(q.value(3).toInt(), d.dossier);
    QVERIFY(!q.next());
    // The events grid shows the new row, and Edit is enabled once a row exists.
    QCOMPARE(d.eventGrid()->model()->rowCount(), 1);
    QCOMPARE(d.eventGrid()->model()->index(0, 0).data().toString().isEmpty(), false);
    QVERIFY(d.f.child("Btn_Event_Edit")->isEnabled());
    QCOMPARE(dialogs.count(Dialogs::Kind::Error), 0);
}

void TestArticleAuthors::identicalEventsAreEditedAndDeletedOneAtATime()
{
    ScriptedDialogs dialogs;
    AuthorsData d;
    // Three rows identical in every column but Id, so an edit or delete that found its row by
    // values instead of by key would touch more than one.
    for (int i = 0; i < 3; ++i)
        d.f.db().exec(QStringLiteral("INSERT INTO EVENT (Date_Event, Description, Id_Ref, Id_File) VALUES "
                                     "('2024-05-01', 'Parution', ?, ?)"),
                      {d.article, d.dossier});
    d.f.createForm();
    d.showEventsPage();
    QTableView *grid = d.eventGrid();
    QCOMPARE(grid->model()->rowCount(), 3);

    // A double-click edits the row under it, and that row alone.
    OnNextDialog<TEnterEvents>([](TEnterEvents *dialog) {
        auto *description = DialogChild<QPlainTextEdit>(dialog, "Ed_Description");
        description->selectAll();
        QTest::keyClicks(description, QStringLiteral("Retirage"));
        QTest::mouseClick(DialogChild<QPushButton>(dialog, "Btn_Ok"), Qt::LeftButton);
    });
    // Column 1 of row 1, inside the second of the identical rows.
    const QRect second = grid->visualRect(grid->model()->index(1, 1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, second.center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, second.center());
    // Exactly one row changed, and its date was kept.
    QCOMPARE(d.f.count(QStringLiteral("EVENT WHERE Description='Retirage' AND Date_Event='2024-05-01'")), 1);
    QCOMPARE(d.f.count(QStringLiteral("EVENT WHERE Description='Parution'")), 2);

    // Row 0 is made current, and the single Yes queued next answers the delete question.
    grid->selectRow(0);
    dialogs.confirmAnswers << true;
    QTest::mouseClick(d.f.child<QPushButton>("Btn_Event_Delete"), Qt::LeftButton);
    QCOMPARE(dialogs.lastText(), QStringLiteral("Désirez-vous supprimer cet événement ?"));
    // One Parution row goes while the Retirage row stays, leaving two events in the table and in
    // the grid.
    QCOMPARE(d.f.count(QStringLiteral("EVENT WHERE Description='Parution'")), 1);
    QCOMPARE(d.f.count(QStringLiteral("EVENT")), 2);
    QCOMPARE(grid->model()->rowCount(), 2);
    QCOMPARE(dialogs.count(Dialogs::Kind::Error), 0);
}

QTEST_MAIN(TestArticleAuthors)
#include "tst_article_authors.moc"
