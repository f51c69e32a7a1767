/*
 * Qt Test cases for the properties dialog opened by the main form's Popup_File_Properties action,
 * checking what it writes to the settings INI file. Code numbering is stored per dossier under
 * AutoCalc, with keys ending in "#" and the dossier id, while scanner limits go under Scan for all
 * dossiers. Most tests register an OnNextDialog callback that fills in and closes the dialog
 * before triggering the action, then read the file back with IniFile or check the article code the
 * form generates. SetText replaces a line edit's content through keystrokes, so the edits' input
 * filtering applies as it would for a user.
 */
#include "support/MainFormFixture.h"

#include "app/EnterProperties.h"
#include "app/IniFile.h"
#include "app/Settings.h"
#include "storage/TextHelpers.h"
#include "toolkit/NumberEdit.h"
#include "toolkit/ScriptedDialogs.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

class TestProperties : public QObject
{
    Q_OBJECT

private slots:
    void codeTextSetsCounterAndWidth_data();
    void codeTextSetsCounterAndWidth();
    void withoutDossierTheNumberingIsDisabled();
    void counterAtItsLimitStopsTheNewArticle();
    void scannerLimits_data();
    void scannerLimits();
    void cancelKeepsEverything();
    void sourceListShowsInstalledScanners();
};

namespace {

// Selects all and deletes before typing, so an empty text leaves the field empty.
void SetText(QWidget *dialog, const char *name, const QString &text)
{
    auto *edit = DialogChild<QLineEdit>(dialog, name);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

} // namespace

void TestProperties::codeTextSetsCounterAndWidth_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("counter"); // stored after OK
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("nextCode");
    // The width is the length of the typed code, leading zeros included; for example, "0042" gives
    // counter 42 and width 4.
    QTest::newRow("007") << QStringLiteral("007") << 7 << 3 << QStringLiteral("ART-007/B");
    QTest::newRow("0042") << QStringLiteral("0042") << 42 << 4 << QStringLiteral("ART-0042/B");
    QTest::newRow("12") << QStringLiteral("12") << 12 << 2 << QStringLiteral("ART-12/B");
    // Empty: the counter stays as stored (5) and no zeros are added.
    QTest::newRow("empty") << QString() << 5 << 0 << QStringLiteral("ART-5/B");
}

void TestProperties::codeTextSetsCounterAndWidth()
{
    QFETCH(QString, code);
    QFETCH(int, counter);
    QFETCH(int, width);
    QFETCH(QString, nextCode);
    ScriptedDialogs dialogs;
    MainFormFixture f;
    const int dossier = f.addDossier(QStringLiteral("Revue"));
    const QString ini = f.context.settingsFile();
    f.createForm();
    QCOMPARE(f.context.CurrentDossierId, dossier);
    // The stored counter starts at 5, which the empty row keeps.
    WriteCodeCounter(ini, dossier, 5);

    OnNextDialog<TEnterProperties>([=](TEnterProperties *d) {
        QCOMPARE(d->windowTitle(), QStringLiteral("Propriétés"));
        // The stored counter, padded to the stored width (1 by default).
        QCOMPARE(DialogChild<QLineEdit>(d, "Ed_Code")->text(), QStringLiteral("5"));
        QVERIFY(!DialogChild<QCheckBox>(d, "Check_Code")->isChecked());
        QTest::mouseClick(DialogChild<QCheckBox>(d, "Check_Code"), Qt::LeftButton);
        SetText(d, "Ed_Prefix", QStringLiteral("ART-"));
        SetText(d, "Ed_Code", code);
        SetText(d, "Ed_Sufix", QStringLiteral("/B"));
        QTest::mouseClick(DialogChild<QPushButton>(d, "Btn_Ok"), Qt::LeftButton);
    });
    // The action runs the dialog modally, and the callback above fills it in from inside that
    // loop.
    f.action("Popup_File_Properties")->trigger();

    const QString key = QString::number(dossier);
    const QString autoCalc = QStringLiteral("AutoCalc");
    {
        const IniFile file(ini);
        // A default of -1 makes a missing key fail the comparison.
        QCOMPARE(file.readInteger(autoCalc, QStringLiteral("CodeCount#") + key, -1), counter);
        QCOMPARE(file.readInteger(autoCalc, QStringLiteral("FormatCodeCount#") + key, -1), width);
        QCOMPARE(file.readString(autoCalc, QStringLiteral("AutoCalcCode#") + key), QStringLiteral("1"));
        QCOMPARE(file.readString(autoCalc, QStringLiteral("CodePrefix#") + key), QStringLiteral("ART-"));
        QCOMPARE(file.readString(autoCalc, QStringLiteral("CodeSufix#") + key), QStringLiteral("/B"));
    }

    // The next new article takes the code, and the counter moves on.
    QTest::mouseClick(f.child<QPushButton>("Btn_Add"), Qt::LeftButton);
    QCOMPARE(f.child<QLineEdit>("Ed_Code")->text(), nextCode);
    QTest::mouseClick(f.child<QPushButton>("Btn_Record"), Qt::LeftButton);
    QCOMPARE(f.db().scalar(QStringLiteral("SELECT Code FROM ARTICLE")).toString(), nextCode);
    QCOMPARE(ReadCodeCounter(ini, dossier), counter + 1);

    // Opened again, the dialog shows the next counter at the chosen width.
    OnNextDialog<TEnterProperties>([=](TEnterProperties *d) {
        // For example, the "007" row expects counter 8 padded to width 3, "008".
        QCOMPARE(DialogChild<QLineEdit>(d, "Ed_Code")->text(), ZeroPad(counter + 1, width));
        QVERIFY(DialogChild<QCheckBox>(d, "Check_Code")->isChecked());
        d->reject();
    });
    f.action("Popup_File_Properties")->trigger();
    QVERIFY(dialogs.entries.isEmpty());
}

// Without an open dossier the numbering controls are disabled and explained, nothing is written
// under a "#-1" key, and the scanner values are still saved.
void TestProperties::withoutDossierTheNumberingIsDisabled()
{
    ScriptedDialogs dialogs;
    MainFormFixture f;
    f.createForm();
    QCOMPARE(f.context.CurrentDossierId, -1);
    const Settings before = f.context.settings;

    OnNextDialog<TEnterProperties>([](TEnterProperties *d) {
        for (const char *name : {"Check_Code", "Ed_Prefix", "Ed_Code", "Ed_Sufix"}) {
            auto *control = DialogChild<QWidget>(d, name);
            QVERIFY2(!control->isEnabled(), name);
            QVERIFY2(control->toolTip().startsWith(QStringLiteral("Aucun dossier n'est ouvert")), name);
        }
        QCOMPARE(DialogChild<QLineEdit>(d, "Ed_Code")->text(), QString());
        // Typing is refused rather than dropped on OK.
        QTest::keyClicks(DialogChild<QLineEdit>(d, "Ed_Prefix"), QStringLiteral("X"));
        QCOMPARE(DialogChild<QLineEdit>(d, "Ed_Prefix")->text(), QString());
        // The scanner values belong to no dossier and stay editable.
        QVERIFY(DialogChild<QLineEdit>(d, "Ed_ScanMaxWidth")->isEnabled());
        SetText(d, "Ed_ScanMaxWidth", QStringLiteral("1200"));
        QTest::mouseClick(DialogChild<QPushButton>(d, "Btn_Ok"), Qt::LeftButton);
    });
    f.action("Popup_File_Properties")->trigger();

    const IniFile file(f.context.settingsFile());
    // No AutoCalc key may carry the id -1 of the missing dossier.
    QVERIFY(!file.keys(QStringLiteral("AutoCalc")).join(QLatin1Char(' ')).contains(QLatin1String("#-1")));
    QCOMPARE(file.readInteger(QStringLiteral("Scan"), QStringLiteral("MaxWidth"), -1), 1200);
    // The in-memory numbering settings are unchanged as well.
    QCOMPARE(f.context.settings.AutoCalcCode, before.AutoCalcCode);
    QCOMPARE(f.context.settings.CodePrefix, before.CodePrefix);
    QCOMPARE(f.context.settings.FormatCodeCount, before.FormatCodeCount);

    // With a dossier open they are editable again, without the explanation.
    const int dossier = f.addDossier(QStringLiteral("Revue"));
    f.form->OpenDossier(dossier, QStringLiteral("Revue"));
    OnNextDialog<TEnterProperties>([](TEnterProperties *d) {
        QVERIFY(DialogChild<QLineEdit>(d, "Ed_Code")->isEnabled());
        QVERIFY(DialogChild<QLineEdit>(d, "Ed_Code")->toolTip().isEmpty());
        d->reject();
    });
    f.action("Popup_File_Properties")->trigger();
}

// A counter at 2147483647, the largest int, stops Add with one error naming the key and its value.
void TestProperties::counterAtItsLimitStopsTheNewArticle()
{
    ScriptedDialogs dialogs;
    MainFormFixture f;
    const int dossier = f.addDossier(QStringLiteral("Revue"));
    const QString ini = f.context.settingsFile();
    // Writes the dossier's full settings first; the two keys below then turn numbering on at the
    // limit.
    WriteSettings(f.context.settings, ini, dossier);
    IniFile file(ini);
    file.writeBool(QStringLiteral("AutoCalc"), QStringLiteral("AutoCalcCode#") + QString::number(dossier),
                   true);
    file.writeString(QStringLiteral("AutoCalc"), QStringLiteral("CodeCount#") + QString::number(dossier),
                     QStringLiteral("2147483647"));
    file.save();
    f.createForm();
    f.form->OpenDossier(dossier, QStringLiteral("Revue"));

    QTest::mouseClick(f.child<QPushButton>("Btn_Add"), Qt::LeftButton);
    QCOMPARE(dialogs.count(Dialogs::Kind::Error), 1);
    QVERIFY2(dialogs.lastText().contains(QStringLiteral("CodeCount#%1=2147483647").arg(dossier)),
             qPrintable(dialogs.lastText()));
    // No article row is created and the dataset is not left in edit mode.
    QCOMPARE(f.count(QStringLiteral("ARTICLE")), 0);
    QVERIFY(!f.context.dataModule->Article().isEditing());
}

void TestProperties::scannerLimits_data()
{
    // Limits kept on OK: width between 500 and 5000 and quality between 10 and 100, so 300 becomes
    // 500 and 150 becomes 100.
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("quality");
    QTest::addColumn<int>("storedWidth");
    QTest::addColumn<int>("storedQuality");
    QTest::newRow("raised") << QStringLiteral("300") << QStringLiteral("5") << 500 << 10;
    QTest::newRow("kept") << QStringLiteral("1200") << QStringLiteral("75") << 1200 << 75;
    QTest::newRow("capped") << QStringLiteral("9999") << QStringLiteral("150") << 5000 << 100;
    QTest::newRow("empty") << QString() << QString() << 500 << 10;
    // Letters cannot be typed into the number edits.
    QTest::newRow("letters") << QStringLiteral("8a0") << QStringLiteral("x9") << 500 << 10;
}

void TestProperties::scannerLimits()
{
    QFETCH(QString, width);
    QFETCH(QString, quality);
    QFETCH(int, storedWidth);
    QFETCH(int, storedQuality);
    ScriptedDialogs dialogs;
    MainFormFixture f;
    f.createForm();

    OnNextDialog<TEnterProperties>([=](TEnterProperties *d) {
        // Before editing, the dialog shows 5000 and 100.
        QCOMPARE(DialogChild<QLineEdit>(d, "Ed_ScanMaxWidth")->text(), QStringLiteral("5000"));
        QCOMPARE(DialogChild<QLineEdit>(d, "Ed_ScanJpegQuality")->text(), QStringLiteral("100"));
        SetText(d, "Ed_ScanMaxWidth", width);
        SetText(d, "Ed_ScanJpegQuality", quality);
        // Clicking the check box from its starting state stores ShowTwainUI as "1".
        QTest::mouseClick(DialogChild<QCheckBox>(d, "Check_ShowTwainUI"), Qt::LeftButton);
        QTest::mouseClick(DialogChild<QPushButton>(d, "Btn_Ok"), Qt::LeftButton);
    });
    f.action("Popup_File_Properties")->trigger();

    const IniFile file(f.context.settingsFile());
    QCOMPARE(file.readInteger(QStringLiteral("Scan"), QStringLiteral("MaxWidth"), -1), storedWidth);
    QCOMPARE(file.readInteger(QStringLiteral("Scan"), QStringLiteral("JpegQuality"), -1), storedQuality);
    QCOMPARE(file.readString(QStringLiteral("Scan"), QStringLiteral("ShowTwainUI")), QStringLiteral("1"));
}

void TestProperties::cancelKeepsEverything()
{
    ScriptedDialogs dialogs;
    MainFormFixture f;
    const int dossier = f.addDossier(QStringLiteral("Revue"));
    f.createForm();
    const Settings before = f.context.settings;

    // Cancelling after changing numbering, code and width must leave the settings and the counter
    // as they were.
    OnNextDialog<TEnterProperties>([](TEnterProperties *d) {
        QTest::mouseClick(DialogChild<QCheckBox>(d, "Check_Code"), Qt::LeftButton);
        SetText(d, "Ed_Code", QStringLiteral("77"));
        SetText(d, "Ed_ScanMaxWidth", QStringLiteral("100"));
        QTest::mouseClick(DialogChild<QPushButton>(d, "Btn_Cancel"), Qt::LeftButton);
    });
    f.action("Popup_File_Properties")->trigger();

    QCOMPARE(f.context.settings.AutoCalcCode, before.AutoCalcCode);
    QCOMPARE(f.context.settings.FormatCodeCount, before.FormatCodeCount);
    QCOMPARE(f.context.settings.MaxWidth, before.MaxWidth);
    // A new dossier's counter reads 1 and stays 1 after Cancel.
    QCOMPARE(ReadCodeCounter(f.context.settingsFile(), dossier), 1);
}

void TestProperties::sourceListShowsInstalledScanners()
{
    // The project's SANE configuration enables only the "test" backend, with
    // two devices. SANE reads its configuration folder once per process.
    const QByteArray old = qgetenv("SANE_CONFIG_DIR");
    qputenv("SANE_CONFIG_DIR", GAZETA_FIXTURES_DIR "/sane");

    TEnterProperties dialog;
    Settings settings;
    // A source name that no device has, so the list shows only the installed devices.
    settings.TwainSource = QStringLiteral("ancien");
    dialog.LoadSettings(settings, 1);
    dialog.show();
    auto *source = DialogChild<QLineEdit>(&dialog, "Ed_TwainSource");
    QVERIFY(source->isReadOnly());
    // Enter in the field opens the list instead of confirming the dialog.
    source->setFocus();
    // Return in the read-only field opens the device list while the dialog stays open.
    QTest::keyClick(source, Qt::Key_Return);
    QVERIFY(dialog.isVisible());
    QListWidget *list = dialog.sourceList();
    QVERIFY(list != nullptr);
    QStringList shown;
    for (int i = 0; i < list->count(); ++i)
        shown << list->item(i)->text();
    QCOMPARE(shown, (QStringList{QStringLiteral("test:0"), QStringLiteral("test:1")}));

    // Clicking the second item puts its name in the field and closes the list.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    QCOMPARE(source->text(), QStringLiteral("test:1"));
    QVERIFY(dialog.sourceList() == nullptr || !dialog.sourceList()->isVisible());
    // An empty previous value means the variable was unset, so it is removed again.
    if (old.isEmpty())
        qunsetenv("SANE_CONFIG_DIR");
    else
        qputenv("SANE_CONFIG_DIR", old);
}

QTEST_MAIN(TestProperties)
#include "tst_properties.moc"
