#include "support/MainFormFixture.h"

#include "exchange/ExportFile.h"
#include "search/SelectionCriteria.h"
#include "toolkit/ScriptedDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

namespace {

// Dossier "Revue" with two articles, one by two authors; the selection
// finds the one titled "Zèbre". An article of another dossier never shows.
struct ExportData
{
    MainFormFixture f;
    int dossier = -1;

    ExportData()
    {
        dossier = f.addDossier(QStringLiteral("Revue"));
        const int other = f.addDossier(QStringLiteral("Autre"));
        f.db().exec(QStringLiteral("INSERT INTO CUSTOMLAB (Id_File, Article_Misc01) VALUES (?, 'Rubrique')"),
                    {dossier});
        const int zebra = f.addArticle(dossier, QStringLiteral("Zèbre"));
        f.addArticle(dossier, QStringLiteral("Autruche"));
        f.addArticle(other, QStringLiteral("Zèbre ailleurs"));
        f.db().exec(QStringLiteral("UPDATE ARTICLE SET Code='Z-1' WHERE Id=?"), {zebra});
        f.context.CurrentDossierId = dossier;
        QDir().mkpath(f.context.paths.dataDir + QStringLiteral("Export"));
        f.context.selection.setRow(0, QStringLiteral("Titre"), QStringLiteral("Z%"), QStringLiteral("="),
                                   QString(), false);
    }
};

QListWidgetItem *itemNamed(QListWidget *list, const QString &caption)
{
    const QList<QListWidgetItem *> found = list->findItems(caption, Qt::MatchExactly);
    if (found.size() != 1)
        qFatal("no single entry %s", qPrintable(caption));
    return found.first();
}

void doubleClick(QListWidget *list, const QString &caption)
{
    QListWidgetItem *item = itemNamed(list, caption);
    list->scrollToItem(item);
    const QPoint at = list->visualItemRect(item).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no file>");
}

bool isSorted(const QStringList &captions)
{
    QStringList sorted = captions;
    SortExportCaptions(sorted);
    return sorted == captions;
}

} // namespace

class TestExport : public QObject
{
    Q_OBJECT

private slots:
    void listsScriptAndExportOfTheSelection();
    void scriptWithRepeatedAndUnknownCaptions();
    void menuOpensTheWindowAndACancelledFileExportsNothing();
};

void TestExport::listsScriptAndExportOfTheSelection()
{
    ExportData data;
    ScriptedDialogs dialogs;
    TExportFile window(data.f.context);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.windowTitle(), QStringLiteral("Exportation au format texte"));

    auto *available = DialogChild<QListWidget>(&window, "List_Available");
    auto *exported = DialogChild<QListWidget>(&window, "List_Export");
    auto *add = DialogChild<QPushButton>(&window, "Btn_Add");
    auto *ok = DialogChild<QPushButton>(&window, "Btn_Ok");
    auto *save = DialogChild<QPushButton>(&window, "Btn_Save");
    QVERIFY(window.availableCaptions().contains(QStringLiteral("Champ paramètrable n°1 (Rubrique)")));
    QVERIFY(isSorted(window.availableCaptions()));
    QVERIFY(!ok->isEnabled());
    QVERIFY(!save->isEnabled());

    // "Titre" by double-click, then "Code" by the button: the list sorts what arrives.
    doubleClick(available, QStringLiteral("Titre"));
    available->setCurrentItem(itemNamed(available, QStringLiteral("Code")));
    QVERIFY(add->isEnabled());
    QTest::mouseClick(add, Qt::LeftButton);
    QCOMPARE(window.exportCaptions(), (QStringList{QStringLiteral("Code"), QStringLiteral("Titre")}));
    QVERIFY(!window.availableCaptions().contains(QStringLiteral("Titre")));
    QVERIFY(ok->isEnabled() && save->isEnabled());

    // Moved down, "Code" comes after "Titre"; the script keeps that order.
    exported->setCurrentItem(itemNamed(exported, QStringLiteral("Code")));
    QTest::mouseClick(DialogChild<QPushButton>(&window, "Btn_Down"), Qt::LeftButton);
    QCOMPARE(window.exportCaptions(), (QStringList{QStringLiteral("Titre"), QStringLiteral("Code")}));
    const QString script = data.f.context.paths.dataDir + QStringLiteral("ordre.xpt");
    dialogs.saveFileNames.enqueue(script);
    QTest::mouseClick(save, Qt::LeftButton);
    QCOMPARE(readAll(script), QByteArray("Titre\r\nCode\r\n"));
    QCOMPARE(dialogs.entries.last().text, QStringLiteral("Sauvegarder le script d'exportation"));

    // Loaded again, the script's captions keep the order the user gave them
    // and leave the available list; "Année", added before, goes back there.
    doubleClick(available, QStringLiteral("Année"));
    dialogs.openFileNames.enqueue(script);
    QTest::mouseClick(DialogChild<QPushButton>(&window, "Btn_Load"), Qt::LeftButton);
    QCOMPARE(window.exportCaptions(), (QStringList{QStringLiteral("Titre"), QStringLiteral("Code")}));
    QCOMPARE(dialogs.count(Dialogs::Kind::Warning), 0);
    QCOMPARE(exported->currentRow(), 0);
    QVERIFY(window.availableCaptions().contains(QStringLiteral("Année")));
    QVERIFY(!window.availableCaptions().contains(QStringLiteral("Code")));
    QCOMPARE(window.availableCaptions().size() + 2, 29 + 12);

    // The other separator box shows only for "Autre caractère".
    auto *separator = DialogChild<QComboBox>(&window, "Combo_Separator");
    auto *other = DialogChild<QLineEdit>(&window, "Ed_Separator");
    QCOMPARE(separator->currentText(), QStringLiteral("Tabulation"));
    QVERIFY(!other->isVisible());
    separator->setCurrentText(QStringLiteral("Autre caractère"));
    QVERIFY(other->isVisible());
    QTest::keyClicks(other, QStringLiteral(" | "));

    auto *selection = DialogChild<QCheckBox>(&window, "Check_Selection");
    QVERIFY(selection->isEnabled());
    selection->setChecked(true);
    DialogChild<QCheckBox>(&window, "Check_Utf8")->setChecked(true);

    const QString out = data.f.context.paths.dataDir + QStringLiteral("Export/articles.txt");
    dialogs.saveFileNames.enqueue(out);
    QTest::mouseClick(ok, Qt::LeftButton);
    QCOMPARE(readAll(out), QStringLiteral("Titre | Code\r\nZèbre | Z-1\r\n").toUtf8());
    QCOMPARE(dialogs.texts(Dialogs::Kind::Information),
             QStringList{QStringLiteral("Exportation terminée.\r1 enregistrements exportés.")});
    QCOMPARE(window.result(), int(QDialog::Accepted));
}

// A script naming a field twice, a field unknown and a free field under
// another label: each field once, in the dossier's wording, the unknown named.
void TestExport::scriptWithRepeatedAndUnknownCaptions()
{
    ExportData data;
    ScriptedDialogs dialogs;
    TExportFile window(data.f.context);
    const QString script = data.f.context.paths.dataDir + QStringLiteral("Export/vieux.xpt");
    QFile file(script);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("Code\r\nR\xe9"
               "daction\r\nTitre\r\nCode\r\nChamp param\xe8trable n\xb0"
               "1 (Ancien)\r\n");
    file.close();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    dialogs.openFileNames.enqueue(script);
    QTest::mouseClick(DialogChild<QPushButton>(&window, "Btn_Load"), Qt::LeftButton);
    QCOMPARE(window.exportCaptions(), (QStringList{QStringLiteral("Code"), QStringLiteral("Titre"),
                                                   QStringLiteral("Champ paramètrable n°1 (Rubrique)")}));
    QCOMPARE(window.availableCaptions().size() + 3, 29 + 12);
    QCOMPARE(
        dialogs.texts(Dialogs::Kind::Warning),
        QStringList{QStringLiteral("Le script « vieux.xpt » nomme des champs inconnus, laissés de côté : "
                                   "« Rédaction ».")});
}

void TestExport::menuOpensTheWindowAndACancelledFileExportsNothing()
{
    ExportData data;
    // Only the dossier's condition: nothing to take into account.
    data.f.context.selection.clear();
    ScriptedDialogs dialogs;
    TMainForm &form = data.f.createForm();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    bool seen = false;
    OnNextDialog<TExportFile>([&](TExportFile *window) {
        seen = true;
        QVERIFY(!DialogChild<QCheckBox>(window, "Check_Selection")->isEnabled());
        doubleClick(DialogChild<QListWidget>(window, "List_Available"), QStringLiteral("Titre"));
        // The output dialog cancelled: the window stays open, nothing is written.
        QTest::mouseClick(DialogChild<QPushButton>(window, "Btn_Ok"), Qt::LeftButton);
        QVERIFY(window->isVisible());
        QCOMPARE(dialogs.count(Dialogs::Kind::SaveFile), 1);
        QCOMPARE(dialogs.count(Dialogs::Kind::Information), 0);
        QTest::mouseClick(DialogChild<QPushButton>(window, "Btn_Cancel"), Qt::LeftButton);
    });
    QVERIFY(data.f.action("Popup_Tools_Export")->isEnabled());
    data.f.action("Popup_Tools_Export")->trigger();
    QVERIFY(seen);
    QVERIFY(QDir(data.f.context.paths.dataDir + QStringLiteral("Export")).entryList(QDir::Files).isEmpty());
}

QTEST_MAIN(TestExport)
#include "tst_export.moc"
