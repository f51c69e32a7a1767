/*
 * Drives the main form through a fixture that builds a database, adds dossiers and articles and
 * then creates the form, and checks enabled states, stored rows, labels and boxes. Each test
 * builds a ScriptedDialogs before its MainFormFixture, so boxes raised by the form are recorded in
 * its entries and confirm boxes are answered from its confirmAnswers queue. The fixture's db()
 * gives direct SQL access for setting up rows and triggers and for checking what the form stored,
 * and count() takes a table name with an optional WHERE tail. A few tests call static helpers of
 * TMainForm or use an ElidedLabel alone, with no form.
 */
#include "support/MainFormFixture.h"

#include "main/About.h"
#include "main/ArticleEditing.h"
#include "storage/Dataset.h"
#include "storage/FileHelpers.h"
#include "toolkit/DataBinding.h"
#include "toolkit/ElidedLabel.h"
#include "toolkit/ScriptedDialogs.h"

#include <QCalendarWidget>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <QTime>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QtTest>

using Kind = Dialogs::Kind;

// Each private slot is one QtTest case; a slot with a _data twin runs once per row that twin adds
// and reads that row's columns with QFETCH.
class TestMainForm : public QObject
{
    Q_OBJECT

private slots:
    void emptyDatabaseOffersOnlyCreation();
    void startupOpensFirstDossierWithoutPassword_data();
    void startupOpensFirstDossierWithoutPassword();
    void emptyDossierAllowsOnlyAdding();
    void addTypeAndSaveStoresArticleInDossier();
    void numberAndDateFieldsRefuseBadText();
    void refusedSaveKeepsTheTyping();
    void navigationFollowsFirstAndLast();
    void longTitleKeepsTheWindowSize_data();
    void longTitleKeepsTheWindowSize();
    void cutCaptionTipShowsTheTextAsTyped();
    void deleteAsksThenRemovesArticleWithItsRows();
    void tabsOpenAndCloseTheirDatasets();
    void deletedMagazineIsUnlinked();
    void helpMenu();
    void menuBarWorksFromTheKeyboard();
    void boxOfAWindowNotShownIsCentredOnTheScreen();
    void clockText_data();
    void clockText();
    void currencySymbol_data();
    void currencySymbol();
};

// With no dossier in the base, no dossier is current and the only useful step offered is creating
// one.
void TestMainForm::emptyDatabaseOffersOnlyCreation()
{
    ScriptedDialogs dialogs;
    MainFormFixture f;
    TMainForm &form = f.createForm();

    // -1 is the value meaning that no dossier is open.
    QCOMPARE(f.context.CurrentDossierId, -1);
    // Open is off because there is no dossier to open.
    QVERIFY(!f.action("Popup_File_Open")->isEnabled());
    QVERIFY(f.action("Popup_File_Add")->isEnabled());
    for (const char *name : {"Popup_File_Close", "Popup_File_Edit", "Popup_File_Delete", "Popup_Tools_Sort",
                             "Popup_Tools_Import", "Popup_Tools_Export", "Popup_Tools_Copy"})
        QVERIFY2(!f.action(name)->isEnabled(), name);
    // Always there: properties, the database tools and the help.
    for (const char *name :
         {"Popup_File_Properties", "Popup_Tools_DataBase_Backup", "Popup_Help_Doc", "Apropos1"})
        QVERIFY2(f.action(name)->isEnabled(), name);
    // Widgets are reached by object name through the fixture, so renaming one in the form breaks
    // these lists.
    for (const char *name : {"AANotebook1", "TabNoteBook", "Tree_Global", "Btn_List", "Btn_Add", "Btn_Delete",
                             "Btn_First", "Btn_Magazine"})
        QVERIFY2(!f.child(name)->isEnabled(), name);
    for (const char *name : {"Menu_List", "Menu_Search", "Menu_Stat", "Menu_Param"})
        QVERIFY2(!f.action(name)->isEnabled(), name);
    QVERIFY(f.action("Menu_File")->isEnabled());
    // isVisibleTo is used because the form is never shown here: plain isVisible would be false
    // whatever the lending state.
    QVERIFY(!f.child("Btn_Lend")->isVisibleTo(&form));
    QVERIFY(!f.action("Menu_Lend")->isVisible());
    QCOMPARE(form.windowTitle(), QStringLiteral("Brightfen Gazeta 1.36"));
    // Start-up on an empty base must raise no box at all.
    QVERIFY(dialogs.entries.isEmpty());
}

// The first dossier gets either no password or one; the second never has one.
void TestMainForm::startupOpensFirstDossierWithoutPassword_data()
{
    QTest::addColumn<QString>("firstPassword");
    QTest::addColumn<bool>("opened");
    QTest::newRow("no password") << QString() << true;
    QTest::newRow("password") << QStringLiteral("clé") << false;
}

// Start-up opens the first dossier only when it has no password, and does not fall back to the
// second one: with a password, the current id stays -1 and the header and fields stay empty.
void TestMainForm::startupOpensFirstDossierWithoutPassword()
{
    QFETCH(QString, firstPassword);
    QFETCH(bool, opened);
    ScriptedDialogs dialogs;
    MainFormFixture f;
    // Only the first dossier gets an article, so the header text also shows which dossier was
    // opened.
    const int first = f.addDossier(QStringLiteral("Presse locale"), firstPassword);
    f.addDossier(QStringLiteral("Sans mot de passe"));
    f.addArticle(first, QStringLiteral("Le marché couvert"));
    TMainForm &form = f.createForm();

    QCOMPARE(f.context.CurrentDossierId, opened ? first : -1);
    QCOMPARE(form.windowTitle(), opened ? QStringLiteral("Brightfen Gazeta 1.36 - Presse locale")
                                        : QStringLiteral("Brightfen Gazeta 1.36"));
    QCOMPARE(f.child<QLabel>("Lab_ItemInfo")->text(),
             opened ? QStringLiteral("Le marché couvert") : QString());
    QCOMPARE(f.child<QLineEdit>("Ed_Title")->text(),
             opened ? QStringLiteral("Le marché couvert") : QString());
    QCOMPARE(f.child("AANotebook1")->isEnabled(), opened);
    // Creating a dossier is offered here only while none is open.
    QCOMPARE(f.action("Popup_File_Add")->isEnabled(), !opened);
    // With dossiers in the base, there is something to open in either case.
    QVERIFY(f.action("Popup_File_Open")->isEnabled());
    QVERIFY(dialogs.entries.isEmpty());
}

// An open dossier with no article enables the notebook and the Add button but every button that
// moves between, saves, deletes or fills an article.
void TestMainForm::emptyDossierAllowsOnlyAdding()
{
    ScriptedDialogs dialogs;
    MainFormFixture f;
    f.addDossier(QStringLiteral("Vide"));
    f.createForm();

    QVERIFY(f.child("Btn_Add")->isEnabled());
    QVERIFY(f.child("AANotebook1")->isEnabled());
    for (const char *name :
         {"Btn_First", "Btn_Prior", "Btn_Next", "Btn_Last", "Btn_Delete", "Btn_Record", "Btn_People_Add",
          "Btn_Event_Add", "Btn_Document_Img_Add", "Btn_Document_File_Add", "Ed_WebLink1", "Btn_WebLink1_Exe",
          "Lab_Article_WebLink02",
          // The field buttons write into an article: there is none.
          "Btn_Country", "Btn_Magazine", "Btn_PressDate", "Btn_PressWeek", "Btn_Select_Location",
          "Btn_Select_Category", "Btn_Misc01", "Btn_Misc10"})
        QVERIFY2(!f.child(name)->isEnabled(), name);
    QVERIFY(!f.action("Popup_Tools_Copy")->isEnabled());
    QCOMPARE(f.child<QLabel>("Lab_ItemInfo")->text(), QString());
}

// Adds an article with the button, types into three fields and saves, then checks the row in the
// database and the header.
void TestMainForm::addTypeAndSaveStoresArticleInDossier()
{
    ScriptedDialogs dialogs;
    MainFormFixture f;
    f.addDossier(QStringLiteral("Autre"), QStringLiteral("x"));
    const int dossier = f.addDossier(QStringLiteral("Revue"));
    // The first dossier has a password: open the second one by hand.
    TMainForm &form = f.createForm();
    // The first dossier is skipped at start-up because of its password, so the form is told to
    // open the second by id and name.
    form.OpenDossier(dossier, QStringLiteral("Revue"));
    // The form is shown and exposed so that the simulated clicks and key presses reach its
    // widgets.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    QTest::mouseClick(f.child<QPushButton>("Btn_Add"), Qt::LeftButton);
    // The new row is stored at once, and the user types into it.
    QCOMPARE(f.count(QStringLiteral("ARTICLE WHERE Id_File=") + QString::number(dossier)), 1);
    QCOMPARE(f.child<QTabBar>("TabNoteBook")->currentIndex(), 0);
    QVERIFY(f.child("Btn_Record")->isEnabled());
    auto *title = f.child<QLineEdit>("Ed_Title");
    QTest::keyClicks(title, QStringLiteral("Les kiosques ferment"));
    QTest::keyClicks(f.child<QLineEdit>("Ed_PressYear"), QStringLiteral("2024"));
    // The date is typed day first with single digits; Return makes the field reformat it, so
    // "5/3/2024" becomes "05/03/2024", stored below as 2024-03-05.
    QTest::keyClicks(f.child<QLineEdit>("Ed_PressDate"), QStringLiteral("5/3/2024"));
    QTest::keyClick(f.child<QLineEdit>("Ed_PressDate"), Qt::Key_Return);
    QCOMPARE(f.child<QLineEdit>("Ed_PressDate")->text(), QStringLiteral("05/03/2024"));

    QTest::mouseClick(f.child<QPushButton>("Btn_Record"), Qt::LeftButton);
    // A successful save ends the edit, which turns Btn_Record off again.
    QVERIFY(!f.context.dataModule->Article().isEditing());
    QVERIFY(!f.child("Btn_Record")->isEnabled());
    QSqlQuery q = f.db().select(QStringLiteral("SELECT Title, PressYear, PressDate, Id_File FROM ARTICLE"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("Les kiosques ferment"));
    QCOMPARE(q.value(1).toInt(), 2024);
    // Only the first ten characters are compared, so any time part after the date in the stored
    // text does not matter.
    QCOMPARE(q.value(2).toString().left(10), QStringLiteral("2024-03-05"));
    QCOMPARE(q.value(3).toInt(), dossier);
    QCOMPARE(f.child<QLabel>("Lab_ItemInfo")->text(), QStringLiteral("Les kiosques ferment"));
    QVERIFY(f.child("Btn_Delete")->isEnabled());
    QVERIFY(f.action("Popup_Tools_Copy")->isEnabled());

    // An article without a title is shown as such.
    QTest::mouseClick(f.child<QPushButton>("Btn_Add"), Qt::LeftButton);
    QTest::mouseClick(f.child<QPushButton>("Btn_Record"), Qt::LeftButton);
    QCOMPARE(f.child<QLabel>("Lab_ItemInfo")->text(), QStringLiteral("Pas de titre"));
    QVERIFY(dialogs.entries.isEmpty());
}

// Types bad text into number and date fields, checks the error box and that the field goes back to
// the stored value, then checks the accepted forms.
void TestMainForm::numberAndDateFieldsRefuseBadText()
{
    ScriptedDialogs dialogs;
    MainFormFixture f;
    const int dossier = f.addDossier(QStringLiteral("Revue"));
    // The row is inserted by SQL with a year and a date, so each refused edit has a stored value
    // to fall back to.
    f.db().exec(
        QStringLiteral("INSERT INTO ARTICLE (Id_File, Title, PressYear, PressDate) VALUES (?, 'A', 1999, "
                       "'1999-12-31')"),
        {dossier});
    TMainForm &form = f.createForm();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    Dataset &article = f.context.dataModule->Article();

    // One refused input: the field's object name, the text typed over its selection, the exact
    // error text expected and what the field shows after the refusal.
    struct Case
    {
        const char *edit;
        QString typed;
        QString message;
        QString shown;
    };
    // The press-number case expects an empty field because the inserted row has no PressNumber.
    const Case cases[] = {
        {"Ed_PressYear", QStringLiteral("20x4"),
         InvalidIntegerMessage(QStringLiteral("Année"), QStringLiteral("20x4")), QStringLiteral("1999")},
        // Beyond the integer column: refused, not wrapped or cut.
        {"Ed_PressYear", QStringLiteral("9999999999"),
         InvalidIntegerMessage(QStringLiteral("Année"), QStringLiteral("9999999999")),
         QStringLiteral("1999")},
        {"Ed_PressNumber", QStringLiteral("15 00"),
         InvalidIntegerMessage(QStringLiteral("Tirage (ex)"), QStringLiteral("15 00")), QString()},
        {"Ed_PressDate", QStringLiteral("31/02/2024"),
         InvalidDateMessage(QStringLiteral("Date"), QStringLiteral("31/02/2024")),
         QStringLiteral("31/12/1999")},
        // Outside the years the program takes.
        {"Ed_PressDate", QStringLiteral("01/01/1899"),
         InvalidDateMessage(QStringLiteral("Date"), QStringLiteral("01/01/1899")),
         QStringLiteral("31/12/1999")},
    };
    // Focus and selectAll make the typing replace the whole field; Return is what makes the field
    // check its text.
    for (const Case &c : cases) {
        auto *edit = f.child<QLineEdit>(c.edit);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, c.typed);
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(dialogs.lastText(), c.message);
        QCOMPARE(dialogs.entries.last().kind, Kind::Error);
        // The text typed on the way ("20" of "20x4") does not stay either.
        QCOMPARE(edit->text(), c.shown);
    }
    // Digits in groups of three are a number.
    auto *pressNumber = f.child<QLineEdit>("Ed_PressNumber");
    pressNumber->setFocus();
    pressNumber->selectAll();
    QTest::keyClicks(pressNumber, QStringLiteral("15 000"));
    // The box count is taken before Return so the comparison after it proves that no box was
    // raised.
    const int messages = dialogs.entries.size();
    QTest::keyClick(pressNumber, Qt::Key_Return);
    QCOMPARE(dialogs.entries.size(), messages);
    QCOMPARE(pressNumber->text(), QStringLiteral("15000"));
    QTest::mouseClick(f.child<QPushButton>("Btn_Record"), Qt::LeftButton);
    QVERIFY(!article.isEditing());
    // The refused edits above left the stored year and date as they were; only the press number
    // changed.
    QCOMPARE(f.db().scalar(QStringLiteral("SELECT PressNumber FROM ARTICLE")).toInt(), 15000);
    QCOMPARE(f.db().scalar(QStringLiteral("SELECT PressYear FROM ARTICLE")).toInt(), 1999);
    QCOMPARE(f.db().scalar(QStringLiteral("SELECT PressDate FROM ARTICLE")).toString().left(10),
             QStringLiteral("1999-12-31"));

    // Emptying a number field clears it.
    auto *year = f.child<QLineEdit>("Ed_PressYear");
    // Selecting all and pressing Delete leaves the field empty, and saving then stores NULL, not
    // 0.
    year->selectAll();
    QTest::keyClick(year, Qt::Key_Delete);
    QTest::mouseClick(f.child<QPushButton>("Btn_Record"), Qt::LeftButton);
    QVERIFY(f.db().scalar(QStringLiteral("SELECT PressYear FROM ARTICLE")).isNull());
}

// A save the database refuses must report the engine's message and keep the edit open with the
// typed text, so the same typing can be saved later.
void TestMainForm::refusedSaveKeepsTheTyping()
{
    ScriptedDialogs dialogs;
    MainFormFixture f;
    const int dossier = f.addDossier(QStringLiteral("Revue"));
    f.addArticle(dossier, QStringLiteral("Avant"));
    // The engine refuses the change, as a database locked or changed by
    // another program does.
    f.db().exec(QStringLiteral("CREATE TRIGGER Refus BEFORE UPDATE ON ARTICLE "
                               "BEGIN SELECT RAISE(ABORT, 'base verrouillée'); END"));
    TMainForm &form = f.createForm();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    Dataset &article = f.context.dataModule->Article();

    auto *title = f.child<QLineEdit>("Ed_Title");
    title->setFocus();
    title->selectAll();
    QTest::keyClicks(title, QStringLiteral("Apres"));
    QTest::mouseClick(f.child<QPushButton>("Btn_Record"), Qt::LeftButton);
    // Exactly one error box, so the failed save is not reported twice.
    QCOMPARE(dialogs.count(Kind::Error), 1);
    QVERIFY2(dialogs.lastText().contains(QStringLiteral("base verrouillée")), qPrintable(dialogs.lastText()));
    // The article is still in edit mode, the typing is still in the field and the stored title is
    // unchanged.
    QVERIFY(article.isEditing());
    QCOMPARE(title->text(), QStringLiteral("Apres"));
    QVERIFY(f.child("Btn_Record")->isEnabled());
    QCOMPARE(f.db().scalar(QStringLiteral("SELECT Title FROM ARTICLE")).toString(), QStringLiteral("Avant"));

    // Once the engine takes it, the same typing is saved.
    f.db().exec(QStringLiteral("DROP TRIGGER Refus"));
    QTest::mouseClick(f.child<QPushButton>("Btn_Record"), Qt::LeftButton);
    QVERIFY(!article.isEditing());
    QCOMPARE(f.db().scalar(QStringLiteral("SELECT Title FROM ARTICLE")).toString(), QStringLiteral("Apres"));
    QCOMPARE(dialogs.count(Kind::Error), 1);
}

// Checks the order of the articles, the enabled state of the four move buttons at each position,
// and that a move saves pending typing.
void TestMainForm::navigationFollowsFirstAndLast()
{
    ScriptedDialogs dialogs;
    MainFormFixture f;
    const int dossier = f.addDossier(QStringLiteral("Revue"));
    // Listed by title.
    f.addArticle(dossier, QStringLiteral("Charlie"));
    f.addArticle(dossier, QStringLiteral("Alpha"));
    f.addArticle(dossier, QStringLiteral("Bravo"));
    // This article belongs to another dossier id and must never show up among the three.
    f.addArticle(dossier + 100, QStringLiteral("Ailleurs"));
    f.createForm();
    auto *header = f.child<QLabel>("Lab_ItemInfo");
    // Builds the header text followed by one digit per move button, 1 when enabled, in the order
    // First, Prior, Next, Last.
    auto state = [&] {
        QString s;
        for (const char *name : {"Btn_First", "Btn_Prior", "Btn_Next", "Btn_Last"})
            s += f.child(name)->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        return header->text() + QLatin1Char(' ') + s;
    };

    // "Alpha 0011": on the first article First and Prior are off and Next and Last are on, even
    // though Alpha was added second.
    QCOMPARE(state(), QStringLiteral("Alpha 0011"));
    QTest::mouseClick(f.child<QToolButton>("Btn_Next"), Qt::LeftButton);
    QCOMPARE(state(), QStringLiteral("Bravo 1111"));
    QTest::mouseClick(f.child<QToolButton>("Btn_Last"), Qt::LeftButton);
    QCOMPARE(state(), QStringLiteral("Charlie 1100"));
    QTest::mouseClick(f.child<QToolButton>("Btn_Prior"), Qt::LeftButton);
    QCOMPARE(state(), QStringLiteral("Bravo 1111"));
    QTest::mouseClick(f.child<QToolButton>("Btn_First"), Qt::LeftButton);
    QCOMPARE(state(), QStringLiteral("Alpha 0011"));

    // A move saves the article being edited.
    QTest::keyClicks(f.child<QLineEdit>("Ed_Code"), QStringLiteral("A-1"));
    QTest::mouseClick(f.child<QToolButton>("Btn_Next"), Qt::LeftButton);
    QCOMPARE(f.db().scalar(QStringLiteral("SELECT Code FROM ARTICLE WHERE Title='Alpha'")).toString(),
             QStringLiteral("A-1"));
    QCOMPARE(state(), QStringLiteral("Bravo 1111"));
    QVERIFY(dialogs.entries.isEmpty());
}

// Checks an ElidedLabel alone: the tip of a cut caption shows the exact text, and a right-to-left
// caption is cut on its left side.
void TestMainForm::cutCaptionTipShowsTheTextAsTyped()
{
    // Titles and captions are plain text, also when they look like markup:
    // the tip of a cut one shows every character, tags included.
    ElidedLabel label;
    const QString title = QStringLiteral("La balise <b> et le retour <br> du HTML dans la presse");
    label.setText(title);
    // 120 pixels is too narrow for this title, so the label must cut it.
    label.resize(120, label.sizeHint().height());
    label.show();
    QVERIFY(QTest::qWaitForWindowExposed(&label));
    QVERIFY(label.isElided());
    // The tooltip help event is sent straight to the label rather than waiting for a hover.
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), label.mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(&label, &help);
    const QString shown = QToolTip::text();
    QVERIFY(!shown.isEmpty());
    // What the tip window draws: markup is interpreted when it looks like some.
    const QString drawn =
        Qt::mightBeRichText(shown) ? QTextDocumentFragment::fromHtml(shown).toPlainText() : shown;
    QCOMPARE(drawn, title);
    QToolTip::hideText();

    // A right-to-left title reads from the right: its "…" marks the cut on
    // the left, after its last shown word, never beside its first one.
    const auto inkColumns = [](QWidget &w) {
        const QImage image = w.grab().toImage();
        const QRgb background = image.pixel(0, 0);
        int first = image.width();
        int last = -1;
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                if (image.pixel(x, y) != background) {
                    first = qMin(first, x);
                    last = qMax(last, x);
                }
        return std::pair<int, int>(first, last);
    };
    label.setText(QStringLiteral("שלום עולם זהו כותרת ארוכה מאוד של מאמר בעיתון"));
    label.resize(160, label.height());
    QVERIFY(label.isElided());
    ElidedLabel cut;
    // shownText ends with the "…" character; chopping it gives the same visible words, which fit
    // without cutting in a label of the same size.
    cut.setText(label.shownText().chopped(1)); // the same words without their "…"
    cut.resize(label.size());
    QVERIFY(!cut.isElided());
    const auto [elidedFirst, elidedLast] = inkColumns(label);
    const auto [cutFirst, cutLast] = inkColumns(cut);
    // Both labels end their text at the same right edge, and the cut one reaches further left,
    // where its "…" is drawn.
    QCOMPARE(elidedLast, cutLast);
    QVERIFY2(elidedFirst < cutFirst, qPrintable(QStringLiteral("%1 >= %2").arg(elidedFirst).arg(cutFirst)));
}

// Runs the size checks with and without the mini calendar shown.
void TestMainForm::longTitleKeepsTheWindowSize_data()
{
    QTest::addColumn<bool>("calendar");
    QTest::newRow("without calendar") << false;
    QTest::newRow("with calendar") << true;
}

void TestMainForm::longTitleKeepsTheWindowSize()
{
    QFETCH(bool, calendar);
    ScriptedDialogs dialogs;
    MainFormFixture f;
    if (calendar) {
        // The settings file is written before the form is created, so ShowCalendar=1 is read at
        // start-up.
        QFile ini(f.context.settingsFile());
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[Properties]\r\nShowCalendar=1\r\n");
    }
    const int dossier = f.addDossier(QStringLiteral("Revue"));
    // The phrase repeated six times and cut to 200 characters is far wider than the header.
    const QString title = QStringLiteral("Le conseil municipal vote le budget ").repeated(6).left(200);
    f.addArticle(dossier, title);
    // The date is set so the date field's width can be checked below.
    f.db().exec(QStringLiteral("UPDATE ARTICLE SET PressDate='2024-12-28'"));
    TMainForm &form = f.createForm();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Processing pending events lets the layout settle before widths are read.
    QCoreApplication::processEvents();

    // The title is cut in the header, whole in its tip; the window keeps its size.
    auto *header = f.child<ElidedLabel>("Lab_ItemInfo");
    QCOMPARE(header->text(), title);
    QVERIFY(header->isElided());
    QCOMPARE(header->tipText(), title);
    // The window stays at its 800-pixel width, and its minimum width below that proves the title
    // does not push it wider.
    QCOMPARE(form.width(), 800);
    QVERIFY(form.minimumWidth() < 800);
    // The tree's pane, narrower beside the calendar, still shows its buttons' texts whole.
    for (const char *name : {"Btn_Record", "Btn_Add", "Btn_Delete"}) {
        auto *button = f.child<QPushButton>(name);
        // A button narrower than its size hint would have its text cut.
        QVERIFY2(button->width() >= button->sizeHint().width(),
                 qPrintable(QStringLiteral("%1: %2 < %3")
                                .arg(name)
                                .arg(button->width())
                                .arg(button->sizeHint().width())));
    }

    // The size grip and the frame stop at 640 x 480.
    form.resize(300, 200);
    QCOMPARE(form.size(), QSize(640, 480).expandedTo(form.minimumSize()));
    QVERIFY(form.minimumSize().width() >= 640 && form.minimumSize().height() >= 480);
    form.resize(800, 600);
    QCoreApplication::processEvents();

    // A whole date shows in its field.
    auto *date = f.child<QLineEdit>("Ed_PressDate");
    QCOMPARE(date->text(), QStringLiteral("28/12/2024"));
    // The 8 pixels leave room for the field's frame and margins around the text.
    QVERIFY2(date->fontMetrics().horizontalAdvance(date->text()) + 8 <= date->width(),
             qPrintable(QString::number(date->width())));

    auto *miniCalendar = f.child<QCalendarWidget>("MiniCalendar");
    QCOMPARE(miniCalendar->isVisible(), calendar);
    if (calendar) {
        // Every day column is in view.
        auto *days = miniCalendar->findChild<QTableView *>();
        QVERIFY(days != nullptr);
        QVERIFY2(days->horizontalHeader()->length() <= days->viewport()->width(),
                 qPrintable(QStringLiteral("%1 > %2")
                                .arg(days->horizontalHeader()->length())
                                .arg(days->viewport()->width())));
        QCOMPARE(days->horizontalHeader()->count(), 7);
        for (int column = 0; column < 7; ++column)
            QVERIFY(days->columnViewportPosition(column) >= 0);
    }
}

// Deleting an article asks first, then removes its linked rows of four tables and its image and
// attached files on disk, while the shared author and the other article stay.
void TestMainForm::deleteAsksThenRemovesArticleWithItsRows()
{
    ScriptedDialogs dialogs;
    MainFormFixture f;
    const int dossier = f.addDossier(QStringLiteral("Revue"));
    const int gone = f.addArticle(dossier, QStringLiteral("A supprimer"));
    const int kept = f.addArticle(dossier, QStringLiteral("B garder"));
    // An author with Id_File -1 is shared, so deleting an article must only remove the links to
    // it.
    f.db().exec(QStringLiteral("INSERT INTO AUTHOR (Id_File, Name) VALUES (-1, 'Durand')"));
    // The loop runs for the article to delete first, so on empty tables its image and file get id
    // 1 and those of the kept article get id 2, the names checked after the delete.
    for (int article : {gone, kept}) {
        // Bound in order to the Id_File and Id_Ref placeholders.
        const QVariantList ids{dossier, article};
        f.db().exec(QStringLiteral("INSERT INTO L_AUTHOR (Id_File, Id_Ref, Id_Author) VALUES (?, ?, 1)"),
                    ids);
        f.db().exec(QStringLiteral("INSERT INTO EVENT (Id_File, Id_Ref, Description) VALUES (?, ?, 'vu')"),
                    ids);
        f.db().exec(QStringLiteral("INSERT INTO DOCUMENTIMG (Id_Ref, DoType, Title) VALUES (?, 0, 'scan')"),
                    {article});
        // MAX(Id) reads back the id of the row just inserted, which names its file on disk.
        const int img = f.db().scalar(QStringLiteral("SELECT MAX(Id) FROM DOCUMENTIMG")).toInt();
        f.db().exec(
            QStringLiteral("INSERT INTO DOCUMENTFILE (Id_File, Id_Ref, DoType, FileName) VALUES (?, ?, 0, "
                           "'a.pdf')"),
            ids);
        const int file = f.db().scalar(QStringLiteral("SELECT MAX(Id) FROM DOCUMENTFILE")).toInt();
        // Opening for writing creates an empty file; its content does not matter, only its name.
        QFile jpg(f.path(QStringLiteral("Images/Doc%1.jpg").arg(img)));
        QVERIFY(jpg.open(QIODevice::WriteOnly));
        QFile cab(f.path(QStringLiteral("Files/File%1.f").arg(file)));
        QVERIFY(cab.open(QIODevice::WriteOnly));
    }
    f.createForm();
    QCOMPARE(f.child<QLabel>("Lab_ItemInfo")->text(), QStringLiteral("A supprimer"));

    // No: nothing moves.
    dialogs.confirmAnswers << false;
    QTest::mouseClick(f.child<QPushButton>("Btn_Delete"), Qt::LeftButton);
    // The confirm text must match exactly, spaces included.
    QCOMPARE(dialogs.texts(Kind::Confirm),
             QStringList{QStringLiteral("Confirmez-vous la suppression de cet article  ?")});
    QCOMPARE(f.count(QStringLiteral("ARTICLE")), 2);

    dialogs.confirmAnswers << true;
    QTest::mouseClick(f.child<QPushButton>("Btn_Delete"), Qt::LeftButton);
    const QString key = QString::number(gone);
    QCOMPARE(f.count(QStringLiteral("ARTICLE WHERE Id=") + key), 0);
    for (const char *table : {"L_AUTHOR", "EVENT", "DOCUMENTIMG", "DOCUMENTFILE"}) {
        QCOMPARE(f.count(QLatin1String(table) + QStringLiteral(" WHERE Id_Ref=") + key), 0);
        QCOMPARE(f.count(QLatin1String(table) + QStringLiteral(" WHERE Id_Ref=") + QString::number(kept)), 1);
    }
    QCOMPARE(QDir(f.path(QStringLiteral("Images"))).entryList(QDir::Files),
             QStringList{QStringLiteral("Doc2.jpg")});
    QCOMPARE(QDir(f.path(QStringLiteral("Files"))).entryList(QDir::Files),
             QStringList{QStringLiteral("File2.f")});
    // The shared author row stays after its link is removed.
    QCOMPARE(f.count(QStringLiteral("AUTHOR")), 1);
    // After the delete, the header moves to the remaining article.
    QCOMPARE(f.child<QLabel>("Lab_ItemInfo")->text(), QStringLiteral("B garder"));

    // The last one goes too: the dossier is empty again.
    dialogs.confirmAnswers << true;
    QTest::mouseClick(f.child<QPushButton>("Btn_Delete"), Qt::LeftButton);
    QCOMPARE(f.count(QStringLiteral("ARTICLE")), 0);
    // With no article left, Delete turns off and the header empties.
    QVERIFY(!f.child("Btn_Delete")->isEnabled());
    QCOMPARE(f.child<QLabel>("Lab_ItemInfo")->text(), QString());
}

// Changing the notebook tab opens the dataset of the new page and closes the one of the page left.
void TestMainForm::tabsOpenAndCloseTheirDatasets()
{
    ScriptedDialogs dialogs;
    MainFormFixture f;
    const int dossier = f.addDossier(QStringLiteral("Revue"));
    const int article = f.addArticle(dossier, QStringLiteral("Avec événement"));
    f.db().exec(QStringLiteral("INSERT INTO EVENT (Id_File, Id_Ref, Description) VALUES (?, ?, 'vu')"),
                {dossier, article});
    f.createForm();
    TDataModule1 &dm = *f.context.dataModule;
    auto *tabs = f.child<QTabBar>("TabNoteBook");
    auto *book = f.child<QStackedWidget>("AANotebook1");
    // Tab 3 carries the events, and its page is found by its object name below.
    QCOMPARE(tabs->tabText(3), QStringLiteral("Evénements"));

    tabs->setCurrentIndex(3);
    QCOMPARE(book->currentWidget()->objectName(), QStringLiteral("Evènements"));
    QVERIFY(dm.Event().isOpen());
    QCOMPARE(dm.Event().recordCount(), 1);
    QVERIFY(f.child("Btn_Event_Edit")->isEnabled());

    tabs->setCurrentIndex(1);
    QCOMPARE(book->currentWidget()->objectName(), QStringLiteral("Documents"));
    // Leaving the events tab closes its dataset.
    QVERIFY(!dm.Event().isOpen());
    QVERIFY(dm.MainDocumentFile().isOpen());
    // The article has no attached file: adding is offered, deleting is not.
    QVERIFY(!f.child("Btn_Document_File_Delete")->isEnabled());
    QVERIFY(f.child("Btn_Document_File_Add")->isEnabled());

    tabs->setCurrentIndex(2);
    QCOMPARE(book->currentWidget()->objectName(), QStringLiteral("Personnalisé"));
    QVERIFY(!dm.MainDocumentFile().isOpen());
    // Opening the dossier gave it its row of free-field labels.
    QCOMPARE(f.count(QStringLiteral("CUSTOMLAB WHERE Id_File=") + QString::number(dossier)), 1);
}

// Article A links an existing magazine, B a magazine id with no row; B shows an empty field and
// saving it stores -1 in place of the dead id.
void TestMainForm::deletedMagazineIsUnlinked()
{
    ScriptedDialogs dialogs;
    MainFormFixture f;
    const int dossier = f.addDossier(QStringLiteral("Revue"));
    f.db().exec(QStringLiteral("INSERT INTO PUBLISHER (Id_File, Title) VALUES (-1, 'Editions')"));
    f.db().exec(
        QStringLiteral("INSERT INTO MAGAZINE (Id_File, Title, Id_Publisher) VALUES (-1, 'Le Journal', 1)"));
    f.db().exec(QStringLiteral("INSERT INTO ARTICLE (Id_File, Title, Id_Magazine) VALUES (?, 'A', 1)"),
                {dossier});
    f.db().exec(QStringLiteral("INSERT INTO ARTICLE (Id_File, Title, Id_Magazine) VALUES (?, 'B', 42)"),
                {dossier});
    f.createForm();
    auto *magazine = f.child<QLineEdit>("Ed_Magazine");
    // The field shows the magazine title followed by its publisher's title in brackets.
    QCOMPARE(magazine->text(), QStringLiteral("Le Journal (Editions)"));

    // Articles are listed by title, so Next goes from A to B.
    QTest::mouseClick(f.child<QToolButton>("Btn_Next"), Qt::LeftButton);
    QCOMPARE(magazine->text(), QString());
    QTest::mouseClick(f.child<QPushButton>("Btn_Record"), Qt::LeftButton);
    QCOMPARE(f.db().scalar(QStringLiteral("SELECT Id_Magazine FROM ARTICLE WHERE Title='B'")).toInt(), -1);
}

// Checks the help menu: a missing help file is reported, the About box shows its details and
// closes on a press, and a failed browser start is reported.
void TestMainForm::helpMenu()
{
    ScriptedDialogs dialogs;
    MainFormFixture f;
    // The help file is pointed at a folder that does not exist, so the help action must report it.
    f.context.paths.helpFile = f.path(QStringLiteral("absent/doc.chm"));
    TMainForm &form = f.createForm();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    f.action("Popup_Help_Doc")->trigger();
    QCOMPARE(dialogs.texts(Kind::Information), QStringList{kHelpFileMissingText});

    bool shown = false;
    // The callback runs while the next TAbout is shown; its checks and the closing press happen
    // inside the modal loop, before trigger returns.
    OnNextDialog<TAbout>([&](TAbout *about) {
        shown = true;
        QCOMPARE(about->size(), QSize(510, 210));
        // Where the data is, and this program's own connection to it.
        QCOMPARE(DialogChild<QLabel>(about, "Lab_DataSource")->toolTip(),
                 QStringLiteral("Fichier : ") + f.databaseFile);
        QCOMPARE(DialogChild<QLabel>(about, "Lab_Connection")->toolTip(),
                 QStringLiteral("Connexion : fichier ") + f.databaseFile);
        QVERIFY(!DialogChild<QLabel>(about, "Lab_Connection")->text().isEmpty());
        QVERIFY(about->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(DialogChild<QLabel>(about, "Lab_Version")->text(), QStringLiteral("Version 1.36"));
        QCOMPARE(DialogChild<QLabel>(about, "Lab_Maker")->text(),
                 QStringLiteral("Halbrook Software Developpement, ") +
                     QString::number(QDate::currentDate().year()));
        // A press anywhere closes it.
        QTest::mousePress(DialogChild(about, "Lab_Contact"), Qt::LeftButton);
    });
    f.action("Apropos1")->trigger();
    QVERIFY(shown);
    // No modal box stays open once the About box has closed.
    QVERIFY(!QApplication::activeModalWidget());

    // Without any browser to start, "Site web" says so.
    QTemporaryDir emptyPath;
    const QByteArray path = qgetenv("PATH");
    const QByteArray browser = qgetenv("BROWSER");
    const QByteArray defaultBrowser = qgetenv("DEFAULT_BROWSER");
    qputenv("PATH", emptyPath.path().toLocal8Bit());
    qunsetenv("BROWSER");
    qunsetenv("DEFAULT_BROWSER");
    f.action("MenuItem13")->trigger();
    qputenv("PATH", path);
    // qgetenv gives a null array for an unset variable, so only variables that were set are put
    // back.
    if (!browser.isNull())
        qputenv("BROWSER", browser);
    if (!defaultBrowser.isNull())
        qputenv("DEFAULT_BROWSER", defaultBrowser);
    // The warning text comes from the form's own helper, so the check follows any change to it.
    QCOMPARE(dialogs.texts(Kind::Warning), QStringList{TMainForm::WebSiteNotOpenedText()});
}

void TestMainForm::menuBarWorksFromTheKeyboard()
{
    // Alt+F opens the file menu, Right goes on to the next menu (the
    // parameters), A chooses "&Auteurs".
    ScriptedDialogs dialogs;
    MainFormFixture f;
    f.addDossier(QStringLiteral("Presse"));
    TMainForm &form = f.createForm();
    form.show();
    form.activateWindow();
    // Keyboard shortcuts only reach an active window, so the test waits for activation.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QVERIFY(f.context.CurrentDossierId >= 0);

    QTest::keyClick(&form, Qt::Key_F, Qt::AltModifier);
    auto *fileMenu = f.child<QMenu>("Popup_File");
    // QTRY_VERIFY polls while the event loop runs, since the menu opens through events.
    QTRY_VERIFY(fileMenu->isVisible());
    QTest::keyClick(fileMenu, Qt::Key_Right);
    auto *paramMenu = f.child<QMenu>("Popup_Param");
    QTRY_VERIFY(paramMenu->isVisible());
    QVERIFY(!fileMenu->isVisible());
    QString opened;
    // The dialog chosen from the menu records its title and is rejected, so the modal loop
    // returns.
    OnNextDialog<QDialog>([&](QDialog *window) {
        opened = window->windowTitle();
        window->reject();
    });
    QTest::keyClick(paramMenu, Qt::Key_A);
    QCOMPARE(opened, QStringLiteral("Liste des auteurs"));
    QVERIFY(!paramMenu->isVisible());

    // Every menu of the bar has a letter of its own, so Alt+P goes straight
    // to the parameters.
    QSet<QChar> letters;
    for (QAction *entry : f.child<QMenuBar>("MenuBar")->actions()) {
        if (!entry->isVisible())
            continue;
        const qsizetype amp = entry->text().indexOf(u'&');
        QVERIFY2(amp >= 0 && amp + 1 < entry->text().size(), qPrintable(entry->text()));
        const QChar letter = entry->text().at(amp + 1).toLower();
        QVERIFY2(!letters.contains(letter), qPrintable(entry->text()));
        letters.insert(letter);
    }
    // The window is activated again because the dialog took the focus away.
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(&form, Qt::Key_P, Qt::AltModifier);
    QTRY_VERIFY(paramMenu->isVisible());
    QTest::keyClick(paramMenu, Qt::Key_Escape);
    QTRY_VERIFY(!paramMenu->isVisible());
    QVERIFY(dialogs.entries.isEmpty());
}

// No ScriptedDialogs here, so the box shown is a real modal one and must be centred on the screen
// when its parent was never shown.
void TestMainForm::boxOfAWindowNotShownIsCentredOnTheScreen()
{
    // The real message boxes: the start-up warning comes before the main
    // window is shown.
    QWidget notShown;
    notShown.resize(800, 600);
    QRect placed;
    // The zero timer fires inside the box's modal loop, records the box's frame and closes it so
    // warning returns.
    QTimer::singleShot(0, [&] {
        QWidget *box = QApplication::activeModalWidget();
        QVERIFY(box != nullptr);
        placed = box->frameGeometry();
        box->close();
    });
    Dialogs::instance().warning(&notShown, QStringLiteral("INSTABILITE DETECTEE !!"));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY(!placed.isNull());
    // The box centre must be within 20 pixels, counted as x plus y distance, of the centre of the
    // primary screen's free area.
    QVERIFY2((placed.center() - screen.center()).manhattanLength() <= 20,
             qPrintable(QStringLiteral("box centred at %1,%2, screen at %3,%4")
                            .arg(placed.center().x())
                            .arg(placed.center().y())
                            .arg(screen.center().x())
                            .arg(screen.center().y())));
}

// Seconds are dropped and hours get two digits; blink swaps the colon for a space, as in 14:05:00
// giving "14 05".
void TestMainForm::clockText_data()
{
    QTest::addColumn<QTime>("time");
    QTest::addColumn<bool>("blink");
    QTest::addColumn<QString>("text");
    QTest::newRow("colon") << QTime(14, 5, 59) << false << QStringLiteral("14:05");
    QTest::newRow("blank") << QTime(14, 5, 0) << true << QStringLiteral("14 05");
    QTest::newRow("morning") << QTime(7, 30) << false << QStringLiteral("07:30");
}

void TestMainForm::clockText()
{
    QFETCH(QTime, time);
    QFETCH(bool, blink);
    QFETCH(QString, text);
    QCOMPARE(TMainForm::ClockText(time, blink), text);
}

// "F", "FF" and "fr" become "€"; any other symbol, "FRF" and "EUR" included, is used as given.
void TestMainForm::currencySymbol_data()
{
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("used");
    QTest::newRow("F") << QStringLiteral("F") << QStringLiteral("€");
    QTest::newRow("FF") << QStringLiteral("FF") << QStringLiteral("€");
    QTest::newRow("fr") << QStringLiteral("fr") << QStringLiteral("€");
    QTest::newRow("EUR") << QStringLiteral("EUR") << QStringLiteral("EUR");
    QTest::newRow("dollar") << QStringLiteral("$") << QStringLiteral("$");
    QTest::newRow("FRF") << QStringLiteral("FRF") << QStringLiteral("FRF");
}

void TestMainForm::currencySymbol()
{
    QFETCH(QString, symbol);
    QFETCH(QString, used);
    QCOMPARE(TMainForm::EuroCurrencySymbol(symbol), used);
}

// The class is declared in this file, so its moc output must be included here for Q_OBJECT to
// link.
QTEST_MAIN(TestMainForm)
#include "tst_main_form.moc"
