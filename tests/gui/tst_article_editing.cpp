/*
 * Drives the article page of the main window: drop lists opened by buttons or by Enter beside
 * fields, the date picker popup, the magazine choice, the value-list and label editors, the
 * location selector and the web-link buttons, checking both what the fields show and what is
 * written to the ARTICLE, COMBOITEMS and CUSTOMLAB rows. Most tests build an EditingData, whose
 * shown form opens on the article Alpha with values for its country, date, year, category, format
 * and location. Drop lists and the date picker are popups found through the active popup widget,
 * while editors and selectors are modal dialogs answered by OnNextDialog handlers queued before
 * the click that opens them. A save is a click on Btn_Record, after which stored() reads the
 * column straight from the database.
 */
#include "support/MainFormFixture.h"

#include "main/ArticleEditing.h"
#include "main/ComboList.h"
#include "main/EnterStr.h"
#include "main/SelectDate.h"
#include "main/StrList.h"
#include "reference/SelectTreeLocation.h"
#include "storage/Dataset.h"
#include "toolkit/DataBinding.h"
#include "toolkit/ElidedLabel.h"
#include "toolkit/ScriptedDialogs.h"

#include <QCalendarWidget>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTabBar>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

using Kind = Dialogs::Kind;

// Receives the addresses the program asks the desktop to open.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Every address handed to open, in order; the tests read the last one.
    QList<QUrl> urls;
public slots:
    // Registered below as the QDesktopServices handler for http and https, so the program's
    // opening of a link lands here instead of starting a browser.
    void open(const QUrl &url) { urls << url; }
};

namespace {

// A dossier with two articles, value lists, magazines and a location tree.
struct EditingData
{
    MainFormFixture f;
    int dossier = -1;
    // Id of Alpha, the article the form shows and stored() reads.
    int a = -1;

    EditingData()
    {
        dossier = f.addDossier(QStringLiteral("Revue"));
        Database &db = f.db();
        // These values are where the tests start: 2024-01-31 shows as 31/01/2024, and France marks
        // row 2 of the country list.
        db.exec(
            QStringLiteral("INSERT INTO ARTICLE (Id_File, Title, Country, PressDate, PressYear, Category, "
                           "Format, Location) VALUES (?, 'Alpha', 'France', '2024-01-31', 1999, 'Sport', "
                           "'A3', 'Paris')"),
            {dossier});
        a = db.scalar(QStringLiteral("SELECT MAX(Id) FROM ARTICLE")).toInt();
        f.addArticle(dossier, QStringLiteral("Beta"));
        // COMBOITEMS columns hold CR LF separated lists; this row gives two countries and one
        // mark.
        db.exec(QStringLiteral("INSERT INTO COMBOITEMS (Country, Article_Mark) VALUES ('France\r\nBelgique', "
                               "'Or')"));
        db.exec(QStringLiteral("INSERT INTO PUBLISHER (Id_File, Title) VALUES (-1, 'Editions')"));
        // Id_Publisher 1 expects the publisher just inserted to have Id 1, which the tests check
        // through the text "Le Journal (Editions)".
        db.exec(QStringLiteral(
            "INSERT INTO MAGAZINE (Id_File, Title, Id_Publisher, Category, Format, PressNumber) "
            "VALUES (-1, 'Le Journal', 1, 'Presse/Quotidien', 'A4', 15000)"));
        // A magazine without a publisher, listed as "Zeste ()".
        db.exec(QStringLiteral("INSERT INTO MAGAZINE (Id_File, Title) VALUES (-1, 'Zeste')"));
        // A magazine of one dossier only is not offered.
        db.exec(QStringLiteral("INSERT INTO MAGAZINE (Id_File, Title) VALUES (?, 'Local')"), {dossier});
        // Two top-level location nodes; Paris matches Alpha's Location, so the selector opens on
        // it.
        db.exec(QStringLiteral("INSERT INTO TREE_LOCATION (Id_File, NodeTitle, NodeLevel, NodePos) VALUES "
                               "(-1, 'Paris', 0, 0)"));
        db.exec(QStringLiteral("INSERT INTO TREE_LOCATION (Id_File, NodeTitle, NodeLevel, NodePos) VALUES "
                               "(-1, 'Lyon', 0, 1)"));
    }

    // The window is shown and exposed because the popups are placed from the fields' screen
    // positions, which the geometry checks compare.
    TMainForm &showForm()
    {
        TMainForm &form = f.createForm();
        form.show();
        if (!QTest::qWaitForWindowExposed(&form))
            qFatal("the main window was not shown");
        return form;
    }
    Dataset &article() { return f.context.dataModule->Article(); }
    TMainForm &form() { return *f.form; }
    // A NULL column reads as an empty string, the same as an empty value.
    QString stored(const QString &column)
    {
        return f.db()
            .scalar(QStringLiteral("SELECT %1 FROM ARTICLE WHERE Id=%2").arg(column).arg(a))
            .toString();
    }
    void save() { QTest::mouseClick(f.child<QPushButton>("Btn_Record"), Qt::LeftButton); }
    void clickButton(const char *name) { QTest::mouseClick(f.child<QToolButton>(name), Qt::LeftButton); }
};

TStrList *openDropList()
{
    return qobject_cast<TStrList *>(QApplication::activePopupWidget());
}

// Chooses an item of the open drop list as the user does with the keys.
void chooseItem(int row)
{
    TStrList *popup = openDropList();
    // QVERIFY returns from chooseItem alone, so a failure here is recorded while the calling test
    // goes on.
    QVERIFY(popup != nullptr);
    popup->list()->setCurrentRow(row);
    QTest::keyClick(popup->list(), Qt::Key_Return);
    // The list must close itself once the item is chosen.
    QVERIFY(openDropList() == nullptr);
}

} // namespace

class TestArticleEditing : public QObject
{
    Q_OBJECT

private slots:
    void dropListChoosesAndTheEmptyLineEmpties();
    void weekAndMonthLists();
    void textsStopAtTheirColumnsSize();
    void dropListSizeAndSide_data();
    void dropListSizeAndSide();
    void datePickerStepsAndWritesTheField();
    void enterInTypedFields();
    void magazineChoiceAsksThenCopies();
    void valueListEditors();
    void freeFieldAndWebLinkLabels();
    void locationButtons();
    void webLinksOpenWithTheirScheme();
    void emptyDossierButtonsDoNothing();
};

void TestArticleEditing::dropListChoosesAndTheEmptyLineEmpties()
{
    ScriptedDialogs dialogs;
    EditingData d;
    d.showForm();
    auto *country = d.f.child<QLineEdit>("Ed_Country");

    d.clickButton("Btn_Country");
    TStrList *popup = openDropList();
    QVERIFY(popup != nullptr);
    // Opening the list already puts the article into edit mode, before anything is chosen.
    QVERIFY(d.article().isEditing());
    // An empty line comes first, then Belgique before France although stored after it.
    QCOMPARE(popup->items(), QStringList({QString(), QStringLiteral("Belgique"), QStringLiteral("France")}));
    // The list opens on the field's value, under the field.
    QCOMPARE(popup->list()->currentRow(), 2);
    // The list's top is the first screen row below the field.
    QCOMPARE(popup->geometry().top(), country->mapToGlobal(QPoint(0, country->height())).y());
    chooseItem(1);
    QCOMPARE(country->text(), QStringLiteral("Belgique"));
    // The field's tag keeps the index of the chosen row, 1 for Belgique.
    QCOMPARE(country->property("tag").toInt(), 1);
    d.save();
    QCOMPARE(d.stored(QStringLiteral("Country")), QStringLiteral("Belgique"));

    // Escape leaves the field as it was.
    country->setFocus();
    QTest::keyClick(country, Qt::Key_Return); // Enter in the field opens its list
    QVERIFY(openDropList() != nullptr);
    QTest::keyClick(openDropList()->list(), Qt::Key_Escape);
    QVERIFY(openDropList() == nullptr);
    QCOMPARE(country->text(), QStringLiteral("Belgique"));

    // A click on the empty line empties the field.
    d.clickButton("Btn_Country");
    QListWidget *list = openDropList()->list();
    // A mouse click on a row chooses it without Return; row 0 is the empty line.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    QVERIFY(openDropList() == nullptr);
    QCOMPARE(country->text(), QString());
    d.save();
    QCOMPARE(d.stored(QStringLiteral("Country")), QString());
    QCOMPARE(dialogs.count(Kind::Error), 0);
}

void TestArticleEditing::textsStopAtTheirColumnsSize()
{
    ScriptedDialogs dialogs;
    EditingData d;
    // 200 characters, longer than the 128 that Ed_Mark takes.
    const QString longLine(200, QLatin1Char('m'));
    d.f.db().exec(QStringLiteral("UPDATE COMBOITEMS SET Article_Mark=?"),
                  {QStringLiteral("Or\r\n") + longLine});
    d.showForm();
    // Each edit takes what its column holds, as the database declares it.
    QCOMPARE(d.f.child<QLineEdit>("Ed_Title")->maxLength(), 128);
    QCOMPARE(d.f.child<QLineEdit>("Ed_Location")->maxLength(), 255);
    QCOMPARE(d.f.child<QLineEdit>("Ed_Misc04")->maxLength(), 128);

    // A list line longer than the field is cut to it, on screen and in the row.
    d.clickButton("Btn_Mark");
    // The long line is listed between the empty line and Or.
    QCOMPARE(openDropList()->items(), QStringList({QString(), longLine, QStringLiteral("Or")}));
    chooseItem(1);
    // Only the first 128 of the 200 characters are kept.
    QCOMPARE(d.f.child<QLineEdit>("Ed_Mark")->text(), longLine.left(128));
    d.save();
    QCOMPARE(d.stored(QStringLiteral("Mark")), longLine.left(128));

    // Typing stops at the column's size too.
    auto *title = d.f.child<QLineEdit>("Ed_Title");
    title->setFocus();
    title->selectAll();
    // Of the 130 typed characters, only 128 get into the field.
    QTest::keyClicks(title, QString(130, QLatin1Char('t')));
    d.save();
    QCOMPARE(d.stored(QStringLiteral("Title")), QString(128, QLatin1Char('t')));
    QCOMPARE(dialogs.count(Kind::Error), 0);
}

void TestArticleEditing::weekAndMonthLists()
{
    ScriptedDialogs dialogs;
    EditingData d;
    d.showForm();

    d.clickButton("Btn_PressWeek");
    QStringList items = openDropList()->items();
    // 53 items: the empty line followed by weeks 1 to 52.
    QCOMPARE(items.size(), 53);
    QCOMPARE(items.first(), QString());
    QCOMPARE(items.last(), QStringLiteral("52"));
    // Row 12 is week 12, since row 0 is the empty line.
    chooseItem(12);
    d.clickButton("Btn_PressMonth");
    items = openDropList()->items();
    // The month list has no empty line, so row 2 is the third month, Mars.
    QCOMPARE(items.size(), 12);
    QCOMPARE(items.first(), QStringLiteral("Janvier"));
    chooseItem(2);
    d.save();
    QCOMPARE(d.stored(QStringLiteral("PressWeek")), QStringLiteral("12"));
    QCOMPARE(d.stored(QStringLiteral("PressMonth")), QStringLiteral("Mars"));
}

void TestArticleEditing::dropListSizeAndSide_data()
{
    QTest::addColumn<int>("items");
    QTest::addColumn<bool>("nearBottom");
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("above");

    // Columns: number of items, whether the field sits near the screen's bottom, rows expected on
    // screen, and whether the list opens above the field. Twenty items show 8 rows and scroll; no
    // item still gives the list one row's height.
    QTest::newRow("3 items") << 3 << false << 3 << false;
    QTest::newRow("20 items scroll") << 20 << false << 8 << false;
    QTest::newRow("no item") << 0 << false << 1 << false;
    QTest::newRow("near the bottom") << 20 << true << 8 << true;
    QTest::newRow("short list near the bottom") << 2 << true << 2 << true;
}

void TestArticleEditing::dropListSizeAndSide()
{
    QFETCH(int, items);
    QFETCH(bool, nearBottom);
    QFETCH(int, rows);
    QFETCH(bool, above);

    QLineEdit edit;
    edit.resize(150, 22);
    const QRect screen = edit.screen()->geometry();
    edit.move(40, nearBottom ? screen.bottom() - 40 : 40);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    QStringList texts;
    for (int i = 0; i < items; ++i)
        texts << QStringLiteral("Valeur %1").arg(i);
    TStrList *popup = ShowDropList(&edit, false, texts);
    const QRect control(edit.mapToGlobal(QPoint(0, 0)), edit.size());
    // An empty list has no row to measure, so the expected height of a row falls back to the font
    // height plus 2.
    const int rowHeight =
        items > 0 ? popup->list()->sizeHintForRow(0) : popup->list()->fontMetrics().height() + 2;
    // Height is rows times the row height plus 3; 3 rows of 20 pixels give 63.
    QCOMPARE(popup->height(), rows * rowHeight + 3);
    QCOMPARE(popup->width(), edit.width());
    QCOMPARE(popup->geometry().left(), control.left());
    // QRect::bottom is the last pixel row: below, the list starts on the row under the field;
    // above, it ends one row short of the field's top. A field at y 100, 22 high, gives top 122 or
    // bottom 98.
    if (above)
        QCOMPARE(popup->geometry().bottom(), control.top() - 2);
    else
        QCOMPARE(popup->geometry().top(), control.bottom() + 1);
    // The list scrolls only when it holds more than it shows.
    QCoreApplication::processEvents();
    // Twenty items in 8 rows scroll; 3 items in 3 rows do not.
    QCOMPARE(popup->list()->verticalScrollBar()->maximum() > 0, items > rows);
    popup->close();
}

void TestArticleEditing::datePickerStepsAndWritesTheField()
{
    ScriptedDialogs dialogs;
    EditingData d;
    d.showForm();
    auto *date = d.f.child<QLineEdit>("Ed_PressDate");
    QCOMPARE(date->text(), QStringLiteral("31/01/2024"));

    d.clickButton("Btn_PressDate");
    auto *picker = qobject_cast<TSelectDate *>(QApplication::activePopupWidget());
    QVERIFY(picker != nullptr);
    QVERIFY(d.article().isEditing());
    auto header = [&] {
        return DialogChild<QLabel>(picker, "ShedMonth_")->text() + QLatin1Char(' ') +
               DialogChild<QLabel>(picker, "ShedYear_")->text();
    };
    // The picker opens on the field's date, with the month shown in upper case.
    QCOMPARE(picker->calendarDate(), QDate(2024, 1, 31));
    QCOMPARE(header(), QStringLiteral("JANVIER 2024"));
    // Its buttons hold their texts with room to spare.
    for (const char *name : {"Btn_Clear", "Btn_Ok", "Btn_Cancel"}) {
        auto *button = DialogChild<QPushButton>(picker, name);
        const QFontMetrics fm(button->font());
        // Each button must be at least as wide as its text without the & marker, plus two average
        // characters.
        QVERIFY2(button->width() >= fm.horizontalAdvance(button->text().remove(QLatin1Char('&')).trimmed()) +
                                        2 * fm.averageCharWidth(),
                 name);
    }
    struct Step
    {
        const char *button;
        QDate date;
        QString header;
    };
    // From 31 January 2024, a month up clamps to 29 February in the leap year and a year up to 28
    // February 2025; going back keeps day 28 instead of returning to 31.
    const Step steps[] = {
        {"IncShedMonth_", QDate(2024, 2, 29), QStringLiteral("FÉVRIER 2024")},
        {"IncShedYear_", QDate(2025, 2, 28), QStringLiteral("FÉVRIER 2025")},
        {"DecShedMonth_", QDate(2025, 1, 28), QStringLiteral("JANVIER 2025")},
        {"DecShedYear_", QDate(2024, 1, 28), QStringLiteral("JANVIER 2024")},
    };
    for (const Step &step : steps) {
        QTest::mouseClick(DialogChild<QToolButton>(picker, step.button), Qt::LeftButton);
        QCOMPARE(picker->calendarDate(), step.date);
        QCOMPARE(header(), step.header);
    }
    QTest::mouseClick(DialogChild<QPushButton>(picker, "Btn_Ok"), Qt::LeftButton);
    QVERIFY(QApplication::activePopupWidget() == nullptr);
    QCOMPARE(date->text(), QStringLiteral("28/01/2024"));
    d.save();
    // Only the first ten characters are compared, the date part of the stored value.
    QCOMPARE(d.stored(QStringLiteral("PressDate")).left(10), QStringLiteral("2024-01-28"));

    // Escape leaves the date; "Effacer la date" clears it.
    d.clickButton("Btn_PressDate");
    picker = qobject_cast<TSelectDate *>(QApplication::activePopupWidget());
    QTest::mouseClick(DialogChild<QToolButton>(picker, "IncShedYear_"), Qt::LeftButton);
    // The year was changed before Escape, so the unchanged field shows that Escape discarded it.
    QTest::keyClick(picker->calendar(), Qt::Key_Escape);
    QVERIFY(QApplication::activePopupWidget() == nullptr);
    QCOMPARE(date->text(), QStringLiteral("28/01/2024"));
    d.clickButton("Btn_PressDate");
    picker = qobject_cast<TSelectDate *>(QApplication::activePopupWidget());
    QTest::mouseClick(DialogChild<QPushButton>(picker, "Btn_Clear"), Qt::LeftButton);
    QCOMPARE(date->text(), QString());
    d.save();
    QCOMPARE(d.stored(QStringLiteral("PressDate")), QString());

    // An empty field opens the picker on today.
    d.clickButton("Btn_PressDate");
    picker = qobject_cast<TSelectDate *>(QApplication::activePopupWidget());
    QCOMPARE(picker->calendarDate(), QDate::currentDate());
    // The slot is called directly to close the picker without a click.
    picker->Btn_CancelClick();
    QCOMPARE(dialogs.count(Kind::Error), 0);
}

void TestArticleEditing::enterInTypedFields()
{
    ScriptedDialogs dialogs;
    EditingData d;
    d.showForm();
    auto *year = d.f.child<QLineEdit>("Ed_PressYear");
    year->setFocus();
    year->selectAll();
    // A year with a letter in it, not an integer.
    QTest::keyClicks(year, QStringLiteral("19a9"));
    // Enter checks the year; it opens no list there.
    QTest::keyClick(year, Qt::Key_Return);
    QVERIFY(QApplication::activePopupWidget() == nullptr);
    // The message names the field label and the typed text, and the field goes back to the stored
    // 1999.
    QCOMPARE(dialogs.lastText(), InvalidIntegerMessage(QStringLiteral("Année"), QStringLiteral("19a9")));
    QCOMPARE(year->text(), QStringLiteral("1999"));

    // In the date field, Enter confirms a typed date, and otherwise opens the picker.
    auto *date = d.f.child<QLineEdit>("Ed_PressDate");
    date->setFocus();
    date->selectAll();
    // Read day first: 1 February 2020, written back as 01/02/2020.
    QTest::keyClicks(date, QStringLiteral("1/2/2020"));
    QTest::keyClick(date, Qt::Key_Return);
    QVERIFY(QApplication::activePopupWidget() == nullptr);
    QCOMPARE(date->text(), QStringLiteral("01/02/2020"));
    // The first Enter only confirmed the typed date; a second Enter on the confirmed date opens
    // the picker on it.
    QTest::keyClick(date, Qt::Key_Return);
    auto *picker = qobject_cast<TSelectDate *>(QApplication::activePopupWidget());
    QVERIFY(picker != nullptr);
    QCOMPARE(picker->calendarDate(), QDate(2020, 2, 1));
    picker->Btn_CancelClick();
    // Again with a date typed exactly as the field shows it.
    date->setFocus();
    date->selectAll();
    QTest::keyClicks(date, QStringLiteral("03/02/2020"));
    // Typed in the exact shown form, the first Enter still confirms rather than opening the
    // picker.
    QTest::keyClick(date, Qt::Key_Return);
    QVERIFY(QApplication::activePopupWidget() == nullptr);
    QTest::keyClick(date, Qt::Key_Return);
    picker = qobject_cast<TSelectDate *>(QApplication::activePopupWidget());
    QVERIFY(picker != nullptr);
    QCOMPARE(picker->calendarDate(), QDate(2020, 2, 3));
    picker->Btn_CancelClick();

    d.save();
    QCOMPARE(d.stored(QStringLiteral("PressYear")), QStringLiteral("1999"));
    QCOMPARE(d.stored(QStringLiteral("PressDate")).left(10), QStringLiteral("2020-02-03"));
}

void TestArticleEditing::magazineChoiceAsksThenCopies()
{
    ScriptedDialogs dialogs;
    EditingData d;
    d.showForm();
    auto *magazine = d.f.child<QLineEdit>("Ed_Magazine");
    QCOMPARE(magazine->text(), QString());

    d.clickButton("Btn_Magazine");
    // Only magazines with Id_File -1 are listed, each as title and publisher in parentheses;
    // Local, tied to the dossier, is left out.
    QCOMPARE(openDropList()->items(),
             QStringList({QString(), QStringLiteral("Le Journal (Editions)"), QStringLiteral("Zeste ()")}));
    // The Yes answers the question asked on choosing, so the magazine's values are copied into the
    // article.
    dialogs.confirmAnswers.enqueue(true);
    chooseItem(1);
    QCOMPARE(dialogs.lastText(),
             QStringLiteral("Souhaitez-vous mettre à jour le tirage, la catégorie et le format  ?"));
    // Posted at once, with what the magazine gives.
    QVERIFY(!d.article().isEditing());
    // Category, Format and PressNumber now hold the magazine's values, replacing Alpha's Sport and
    // A3.
    QCOMPARE(d.stored(QStringLiteral("Id_Magazine")), QStringLiteral("1"));
    QCOMPARE(d.stored(QStringLiteral("Category")), QStringLiteral("Presse/Quotidien"));
    QCOMPARE(d.stored(QStringLiteral("Format")), QStringLiteral("A4"));
    QCOMPARE(d.stored(QStringLiteral("PressNumber")), QStringLiteral("15000"));
    QCOMPARE(magazine->text(), QStringLiteral("Le Journal (Editions)"));
    QCOMPARE(d.f.child<QLineEdit>("Ed_PressNumber")->text(), QStringLiteral("15000"));

    // The empty line takes the magazine away; a No keeps the rest.
    d.clickButton("Btn_Magazine");
    // The list opens on row 1, the magazine now set.
    QCOMPARE(openDropList()->list()->currentRow(), 1);
    dialogs.confirmAnswers.enqueue(false);
    // Row 0 is the empty line; with No answered, Id_Magazine goes to -1 while the copied category
    // stays.
    chooseItem(0);
    QCOMPARE(d.stored(QStringLiteral("Id_Magazine")), QStringLiteral("-1"));
    QCOMPARE(d.stored(QStringLiteral("Category")), QStringLiteral("Presse/Quotidien"));
    QCOMPARE(magazine->text(), QString());

    QCOMPARE(dialogs.count(Kind::Error), 0);
}

void TestArticleEditing::valueListEditors()
{
    ScriptedDialogs dialogs;
    EditingData d;
    // A CUSTOMLAB row for the dossier gives the Misc02 field the label Couleur.
    d.f.db().exec(QStringLiteral("INSERT INTO CUSTOMLAB (Id_File, Article_Misc02) VALUES (?, 'Couleur')"),
                  {d.dossier});
    d.showForm();

    OnNextDialog<TComboList>([](TComboList *editor) {
        QCOMPARE(editor->windowTitle(), QStringLiteral("Marques"));
        auto *memo = DialogChild<QPlainTextEdit>(editor, "Memo_List");
        QCOMPARE(memo->toPlainText(), QStringLiteral("Or"));
        memo->setPlainText(QStringLiteral("Or\nArgent"));
        QTest::mouseClick(DialogChild<QPushButton>(editor, "Btn_Ok"), Qt::LeftButton);
    });
    // A double-click in the field opens the editor for its value list.
    QTest::mouseDClick(d.f.child<QLineEdit>("Ed_Mark"), Qt::LeftButton);
    // The lines typed with LF are stored joined by CR LF, with one after the last line too.
    QCOMPARE(d.f.db().scalar(QStringLiteral("SELECT Article_Mark FROM COMBOITEMS")).toString(),
             QStringLiteral("Or\r\nArgent\r\n"));

    // A free field's list is titled by the field's label; cancelling keeps the list.
    d.f.child<QTabBar>("TabNoteBook")->setCurrentIndex(2);
    OnNextDialog<TComboList>([](TComboList *editor) {
        QCOMPARE(DialogChild<QLabel>(editor, "Lab_Title")->text(), QStringLiteral(" Couleur"));
        DialogChild<QPlainTextEdit>(editor, "Memo_List")->setPlainText(QStringLiteral("Rouge"));
        QTest::mouseClick(DialogChild<QPushButton>(editor, "Btn_Cancel"), Qt::LeftButton);
    });
    QTest::mouseDClick(d.f.child<QLineEdit>("Ed_Misc02"), Qt::LeftButton);
    // After Cancel the Misc02 list stays NULL in COMBOITEMS.
    QVERIFY(d.f.db().scalar(QStringLiteral("SELECT Article_Misc02 FROM COMBOITEMS")).isNull());
    QCOMPARE(dialogs.count(Kind::Error), 0);
}

void TestArticleEditing::freeFieldAndWebLinkLabels()
{
    ScriptedDialogs dialogs;
    EditingData d;
    d.showForm();
    d.f.child<QTabBar>("TabNoteBook")->setCurrentIndex(2);
    auto *label = d.f.child<QLabel>("Lab_Misc03");
    // No label is stored for Misc03 yet, so its caption is empty.
    QCOMPARE(label->text(), QString());

    OnNextDialog<TEnterStr>([](TEnterStr *dialog) {
        QCOMPARE(DialogChild<QLabel>(dialog, "Lab_Title")->text(), QStringLiteral("Modifiez le libellé"));
        // Ok stays disabled until some text is typed.
        QVERIFY(!DialogChild(dialog, "Btn_Ok")->isEnabled());
        QTest::keyClicks(DialogChild<QLineEdit>(dialog, "Ed_Str"), QStringLiteral("Provenance"));
        QTest::mouseClick(DialogChild<QPushButton>(dialog, "Btn_Ok"), Qt::LeftButton);
    });
    QTest::mouseDClick(label, Qt::LeftButton);
    QCOMPARE(label->text(), QStringLiteral("Provenance"));
    // The dossier's CUSTOMLAB row, where the labels are stored.
    const QString row = QStringLiteral(" FROM CUSTOMLAB WHERE Id_File=") + QString::number(d.dossier);
    QCOMPARE(d.f.db().scalar(QStringLiteral("SELECT Article_Misc03") + row).toString(),
             QStringLiteral("Provenance"));

    // A web-link label starts from the stored label, not from its caption.
    d.f.child<QTabBar>("TabNoteBook")->setCurrentIndex(0);
    auto *link = d.f.child<QLabel>("Lab_Article_WebLink01");
    QCOMPARE(link->text(), QStringLiteral("Lien internet n°1"));
    OnNextDialog<TEnterStr>([](TEnterStr *dialog) {
        // The editor opens empty, not on the caption shown.
        QCOMPARE(DialogChild<QLineEdit>(dialog, "Ed_Str")->text(), QString());
        QTest::keyClicks(DialogChild<QLineEdit>(dialog, "Ed_Str"), QStringLiteral("Site"));
        QTest::mouseClick(DialogChild<QPushButton>(dialog, "Btn_Ok"), Qt::LeftButton);
    });
    QTest::mouseDClick(link, Qt::LeftButton);
    // The caption is the fixed text followed by the stored label in parentheses.
    QCOMPARE(link->text(), QStringLiteral("Lien internet n°1 (Site)"));
    QCOMPARE(d.f.db().scalar(QStringLiteral("SELECT Article_WebLink01") + row).toString(),
             QStringLiteral("Site"));
    OnNextDialog<TEnterStr>([](TEnterStr *dialog) {
        // Reopened, the editor starts from the stored label; rejecting changes nothing.
        QCOMPARE(DialogChild<QLineEdit>(dialog, "Ed_Str")->text(), QStringLiteral("Site"));
        dialog->reject();
    });
    QTest::mouseDClick(link, Qt::LeftButton);

    // Long captions keep their column: cut with "…", whole in their tip, and
    // the edits beside them keep their width.
    const QString caption = QStringLiteral("Numéro de dossier administratif de la préfecture régionale");
    d.f.db().exec(
        QStringLiteral("UPDATE CUSTOMLAB SET Article_Misc01=?, Article_WebLink02=? WHERE Id_File=?"),
        {caption, caption, d.dossier});
    // Labels are reloaded after the direct update, and pending events run so the labels are laid
    // out before their widths are read.
    d.form().LoadCustomLabels();
    QCoreApplication::processEvents();
    auto *link2 = d.f.child<ElidedLabel>("Lab_Article_WebLink02");
    QCOMPARE(link2->text(), QStringLiteral("Lien internet n°2 (") + caption + QLatin1Char(')'));
    QVERIFY(link2->isElided());
    // U+2026 is the single-character ellipsis.
    QVERIFY(link2->shownText().endsWith(QChar(0x2026)));
    // The tip holds the full caption, then a line saying how to change the label.
    QCOMPARE(link2->tipText(), link2->text() + QStringLiteral("\nDouble-cliquez pour modifier le libellé"));
    QCOMPARE(link2->width(), d.f.child<QLabel>("Lab_Article_WebLink01")->width());
    QCOMPARE(d.f.child<QLineEdit>("Ed_WebLink2")->width(), d.f.child<QLineEdit>("Ed_WebLink1")->width());
    QVERIFY(!d.f.child<ElidedLabel>("Lab_Article_WebLink01")->isElided());

    d.f.child<QTabBar>("TabNoteBook")->setCurrentIndex(2);
    QCoreApplication::processEvents();
    auto *misc1 = d.f.child<ElidedLabel>("Lab_Misc01");
    QCOMPARE(misc1->text(), caption);
    QVERIFY(misc1->isElided());
    QVERIFY(misc1->tipText().startsWith(caption + QLatin1Char('\n')));
    QCOMPARE(misc1->width(), d.f.child<QLabel>("Lab_Misc02")->width());
    QCOMPARE(d.f.child<QLineEdit>("Ed_Misc01")->width(), d.f.child<QLineEdit>("Ed_Misc02")->width());
    // The edit keeps at least 60 pixels beside a long caption.
    QVERIFY(d.f.child<QLineEdit>("Ed_Misc01")->width() >= 60);
    QCOMPARE(dialogs.count(Kind::Error), 0);
}

void TestArticleEditing::locationButtons()
{
    ScriptedDialogs dialogs;
    EditingData d;
    d.showForm();
    OnNextDialog<TSelectTreeLocation>([](TSelectTreeLocation *selector) {
        QCOMPARE(selector->windowTitle(), QStringLiteral("Sélectionnez une localisation"));
        // The selector opens on the node matching Alpha's Location, Paris.
        QCOMPARE(selector->tree().path(selector->selectedNode()), QStringLiteral("Paris"));
        selector->treeView()->setCurrentIndex(selector->tree().findPath(QStringLiteral("Lyon")));
        QTest::mouseClick(DialogChild<QPushButton>(selector, "Btn_Ok"), Qt::LeftButton);
    });
    d.clickButton("Btn_Select_Location");
    // The choice is posted at once, so the article is no longer being edited.
    QVERIFY(!d.article().isEditing());
    QCOMPARE(d.stored(QStringLiteral("Location")), QStringLiteral("Lyon"));
    QCOMPARE(d.f.child<QLineEdit>("Ed_Location")->text(), QStringLiteral("Lyon"));

    dialogs.confirmAnswers.enqueue(true);
    d.clickButton("Btn_Delete_Location");
    QCOMPARE(dialogs.lastText(), QStringLiteral("Désirez-vous supprimer la localisation ?"));
    QCOMPARE(d.stored(QStringLiteral("Location")), QString());
    // With the location empty, its delete button is disabled.
    QVERIFY(!d.f.child<QToolButton>("Btn_Delete_Location")->isEnabled());
}

void TestArticleEditing::webLinksOpenWithTheirScheme()
{
    ScriptedDialogs dialogs;
    UrlCatcher catcher;
    for (const char *scheme : {"http", "https"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher, "open");
    EditingData d;
    d.showForm();
    auto *run = d.f.child<QToolButton>("Btn_WebLink1_Exe");
    // The run button stays disabled while the link field is empty.
    QVERIFY(!run->isEnabled());

    // Each pair is the text typed and the address expected; a link without a scheme gets http.
    const QString links[][2] = {
        {QStringLiteral("www.site.fr"), QStringLiteral("http://www.site.fr")},
        {QStringLiteral("https://secure.fr/a"), QStringLiteral("https://secure.fr/a")}};
    for (const auto &link : links) {
        auto *edit = d.f.child<QLineEdit>("Ed_WebLink1");
        // Selecting all first makes each typed link replace the one before.
        edit->selectAll();
        QTest::keyClicks(edit, link[0]);
        QVERIFY(run->isEnabled());
        QTest::mouseClick(run, Qt::LeftButton);
        QVERIFY(!d.article().isEditing()); // saved first
        QCOMPARE(catcher.urls.last(), QUrl(link[1]));
    }
    // The last link is stored as typed.
    QCOMPARE(d.stored(QStringLiteral("WebLink1")), QStringLiteral("https://secure.fr/a"));
    // Handlers are removed so the next click goes to the platform's own opening of links.
    for (const char *scheme : {"http", "https"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));

    // Without any browser to start, the click says so instead of doing nothing.
    QTemporaryDir emptyPath;
    const QByteArray path = qgetenv("PATH");
    const QByteArray browser = qgetenv("BROWSER");
    // PATH points to an empty folder and BROWSER is unset, so no browser can be found; both are
    // set back right after the click, BROWSER only if it existed.
    qputenv("PATH", emptyPath.path().toLocal8Bit());
    qunsetenv("BROWSER");
    QTest::mouseClick(run, Qt::LeftButton);
    qputenv("PATH", path);
    if (!browser.isNull())
        qputenv("BROWSER", browser);
    // A single warning, built for the link the field holds.
    QCOMPARE(dialogs.texts(ScriptedDialogs::Kind::Warning),
             QStringList{TMainForm::WebLinkNotOpenedText(QStringLiteral("https://secure.fr/a"))});
}

void TestArticleEditing::emptyDossierButtonsDoNothing()
{
    ScriptedDialogs dialogs;
    MainFormFixture f;
    // A dossier without any article, built on the fixture alone.
    f.addDossier(QStringLiteral("Vide"));
    f.createForm().show();
    // With no article, the button opens no list and creates no ARTICLE row.
    QTest::mouseClick(f.child<QToolButton>("Btn_Country"), Qt::LeftButton);
    QVERIFY(QApplication::activePopupWidget() == nullptr);
    QCOMPARE(f.count(QStringLiteral("ARTICLE")), 0);
}

// The moc file included below is needed because this file declares Q_OBJECT classes.
QTEST_MAIN(TestArticleEditing)
#include "tst_article_editing.moc"
