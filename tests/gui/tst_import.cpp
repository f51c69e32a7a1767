/*
 * GUI tests of the text import wizard opened from the Tools menu. The first test writes a
 * semicolon-separated file with a header line and two records and gives the dossier a label for
 * its first custom field. It then walks the wizard's two steps: the separator and preview grid,
 * then the links between file columns and article fields, with automatic codes. Finally it reads
 * the imported rows back from the database. ScriptedDialogs supplies the file name and the Yes/No
 * answers in queue order; with no file name queued the wizard never opens and nothing is imported.
 */
#include "support/MainFormFixture.h"

#include "exchange/ImportFile.h"
#include "storage/Dataset.h"
#include "toolkit/ScriptedDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

namespace {

// Returns the text of every item of the list, top to bottom.
QStringList texts(QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// Makes the item with exactly this text current; a missing item stops the run, since QVERIFY would
// only leave this helper.
void select(QListWidget *list, const QString &text)
{
    const QList<QListWidgetItem *> found = list->findItems(text, Qt::MatchExactly);
    if (found.isEmpty())
        qFatal("no item %s", qPrintable(text));
    list->setCurrentItem(found.first());
}

} // namespace

class TestImport : public QObject
{
    Q_OBJECT

private slots:
    void wizardLinksColumnsAndImportsIntoTheOpenDossier();
    void noFileChosenOpensNoWizard();
};

void TestImport::wizardLinksColumnsAndImportsIntoTheOpenDossier()
{
    ScriptedDialogs dialogs;
    MainFormFixture f;
    const int dossier = f.addDossier(QStringLiteral("Presse"));
    // The label names the dossier's first custom field, shown in the wizard as "Champ paramètrable
    // n°1 (Lieu)".
    f.db().exec(QStringLiteral("INSERT INTO CUSTOMLAB (Id_File, Article_Misc01) VALUES (?, 'Lieu')"),
                {dossier});
    const QString file = f.path(QStringLiteral("articles.csv"));
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    // A header and two records with CRLF endings; the second magazine is quoted, and both must
    // land on the same magazine.
    out.write("Titre;Magazine;Lieu;Divers\r\nUn;Le Monde;Paris;x\r\nDeux;\"Le Monde\";Lyon;y\r\n");
    out.close();

    TMainForm &form = f.createForm();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.OpenDossier(dossier, QStringLiteral("Presse"));
    // Answers the open-file dialog that the import action shows first.
    dialogs.openFileNames.enqueue(file);

    bool seen = false;
    // The wizard is modal; the handler drives it to the end while trigger waits.
    OnNextDialog<TImportFile>([&](TImportFile *w) {
        seen = true;
        QCOMPARE(w->windowTitle(), QStringLiteral("Importation d'un fichier texte"));
        QCOMPARE(DialogChild<QLabel>(w, "Lab_Step")->text(), QStringLiteral("1."));
        auto *next = DialogChild<QPushButton>(w, "Btn_Next");
        auto *previous = DialogChild<QPushButton>(w, "Btn_Previous");
        auto *ok = DialogChild<QPushButton>(w, "Btn_Ok");
        QVERIFY(next->isEnabled());
        QVERIFY(!previous->isEnabled());
        QVERIFY(!ok->isEnabled());
        QCOMPARE(DialogChild<QLabel>(w, "Lab_Preview_File")->text(),
                 QStringLiteral("Aperçu du fichier texte (articles.csv)"));
        // Two records: the header line is not counted.
        QCOMPARE(
            DialogChild<QLabel>(w, "Lab_Preview")->text(),
            QStringLiteral("Aperçu du fichier formaté avec le séparateur sélectionné (2 Enregistrements)"));

        // The separator of line 1 is chosen beforehand; tabulation would give
        // one field per line.
        auto *grid = DialogChild<QTableView>(w, "Grid_Preview");
        auto *combo = DialogChild<QComboBox>(w, "Combo_Separator");
        QCOMPARE(combo->currentText(), QStringLiteral("Point virgule"));
        QCOMPARE(w->separator(), QStringLiteral(";"));
        // Index 0 is tabulation, which finds no separator in these lines, so there is the index
        // column and one field.
        combo->setCurrentIndex(0);
        QCOMPARE(grid->model()->columnCount(), 2);
        combo->setCurrentIndex(1);
        QAbstractItemModel *model = grid->model();
        // Three rows, the header and the two records, and five columns, the index plus four
        // fields.
        QCOMPARE(model->rowCount(), 3);
        QCOMPARE(model->columnCount(), 5);
        QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral(" 0000"));
        QCOMPARE(model->index(2, 0).data().toString(), QStringLiteral(" 0002"));
        // The quotes around "Le Monde" are removed.
        QCOMPARE(model->index(2, 2).data().toString(), QStringLiteral("Le Monde"));
        // The header row and the index column share one shade; data cells have another.
        QCOMPARE(model->index(0, 3).data(Qt::BackgroundRole).value<QColor>(), QColor(0xF5, 0xF5, 0xE8));
        QCOMPARE(model->index(1, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(0xF5, 0xF5, 0xE8));
        QCOMPARE(model->index(1, 1).data(Qt::BackgroundRole).value<QColor>(), QColor(0xFF, 0xFF, 0xF2));
        // The index column holds " 0000" whole in the window's font.
        QVERIFY(grid->columnWidth(0) >=
                qMax(35, grid->fontMetrics().horizontalAdvance(QStringLiteral(" 0000"))));
        QCOMPARE(grid->columnWidth(1), 100);

        // Step 2: Titre and Magazine linked by their names.
        QTest::mouseClick(next, Qt::LeftButton);
        QCOMPARE(DialogChild<QLabel>(w, "Lab_Step")->text(), QStringLiteral("2."));
        QVERIFY(previous->isEnabled());
        QVERIFY(!next->isEnabled());
        QVERIFY(ok->isEnabled());
        auto *columns = DialogChild<QListWidget>(w, "List_Columns");
        auto *fields = DialogChild<QListWidget>(w, "List_Fields");
        auto *links = DialogChild<QListWidget>(w, "List_Links");
        auto *link = DialogChild<QPushButton>(w, "Btn_Link");
        auto *remove = DialogChild<QPushButton>(w, "Btn_Delete");
        // Links read "field = column"; both were made because a field has the same name as the
        // column.
        QCOMPARE(texts(links), (QStringList{"Titre = Titre", "Magazine = Magazine"}));
        // The columns left, in the file's order.
        QCOMPARE(texts(columns), (QStringList{"Lieu", "Divers"}));
        QVERIFY(
            !fields->findItems(QStringLiteral("Champ paramètrable n°1 (Lieu)"), Qt::MatchExactly).isEmpty());
        QVERIFY(!link->isEnabled());
        QVERIFY(!remove->isEnabled());

        // Removing a link gives both names back, the field at its place.
        select(links, QStringLiteral("Magazine = Magazine"));
        QVERIFY(remove->isEnabled());
        QTest::mouseClick(remove, Qt::LeftButton);
        QCOMPARE(texts(links), QStringList{"Titre = Titre"});
        QCOMPARE(texts(columns), (QStringList{"Magazine", "Lieu", "Divers"}));
        // The freed field goes back to its own place in the field list, the third, rather than to
        // the end.
        QCOMPARE(fields->item(2)->text(), QStringLiteral("Magazine"));

        // Links "Magazine" again and "Lieu" to the first custom field; Btn_Link is on only once a
        // column and a field are both chosen.
        for (const auto &[column, field] :
             {std::pair{"Magazine", "Magazine"}, std::pair{"Lieu", "Champ paramètrable n°1 (Lieu)"}}) {
            select(columns, QString::fromUtf8(column));
            select(fields, QString::fromUtf8(field));
            QVERIFY(link->isEnabled());
            QTest::mouseClick(link, Qt::LeftButton);
        }
        QCOMPARE(texts(links), (QStringList{"Titre = Titre", "Magazine = Magazine",
                                            "Champ paramètrable n°1 (Lieu) = Lieu"}));
        QCOMPARE(texts(columns), QStringList{"Divers"});

        // "Effacer" asks first; No keeps the links.
        dialogs.confirmAnswers.enqueue(false);
        QTest::mouseClick(DialogChild<QPushButton>(w, "Btn_Clear"), Qt::LeftButton);
        QCOMPARE(dialogs.lastText(),
                 QStringLiteral("Confirmez-vous la suppression de l'ensemble des liaisons ?"));
        QCOMPARE(links->count(), 3);

        // With prefix "I-" and start 41 the imported rows get the codes I-41 and I-42, in file
        // order.
        DialogChild<QCheckBox>(w, "Check_AutoCode")->setChecked(true);
        DialogChild<QLineEdit>(w, "Ed_Prefix")->setText(QStringLiteral("I-"));
        auto *start = DialogChild<QLineEdit>(w, "Ed_Start");
        start->clear();
        QTest::keyClicks(start, QStringLiteral("41"));
        // Yes answers "Confirmez-vous l'importation ?".
        dialogs.confirmAnswers.enqueue(true);
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    f.action("Popup_Tools_Import")->trigger();
    QVERIFY(seen);

    const QStringList shown = dialogs.texts(Dialogs::Kind::Information);
    // The message breaks its line with a lone carriage return.
    QCOMPARE(shown, QStringList{QStringLiteral("Importation terminée.\r2 enregistrements importés.")});
    QCOMPARE(dialogs.texts(Dialogs::Kind::Confirm).last(), QStringLiteral("Confirmez-vous l'importation ?"));
    // The join on MAGAZINE also proves both rows got a magazine.
    QSqlQuery q = f.db().select(
        QStringLiteral("SELECT A.Title || '|' || A.Code || '|' || A.Misc01 || '|' || M.Title FROM ARTICLE A "
                       "JOIN MAGAZINE M ON M.Id = A.Id_Magazine WHERE A.Id_File=%1 ORDER BY A.Id")
            .arg(dossier));
    QStringList rows;
    while (q.next())
        rows << q.value(0).toString();
    QCOMPARE(rows, (QStringList{"Un|I-41|Paris|Le Monde", "Deux|I-42|Lyon|Le Monde"}));
    // The main window reads its articles again.
    QCOMPARE(f.context.dataModule->Article().recordCount(), 2);
    QCOMPARE(dialogs.count(Dialogs::Kind::Error), 0);
}

void TestImport::noFileChosenOpensNoWizard()
{
    ScriptedDialogs dialogs;
    MainFormFixture f;
    const int dossier = f.addDossier(QStringLiteral("Presse"));
    TMainForm &form = f.createForm();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.OpenDossier(dossier, QStringLiteral("Presse"));
    // No file name is queued, so the open-file dialog is answered with no file.
    f.action("Popup_Tools_Import")->trigger();
    QCOMPARE(dialogs.count(Dialogs::Kind::OpenFile), 1);
    // The only dialog shown was the open-file dialog, with this prompt.
    QCOMPARE(dialogs.entries.first().text,
             QStringLiteral("Sélectionnez le fichier texte contenant les adresses à importer"));
    QCOMPARE(f.count(QStringLiteral("ARTICLE")), 0);
    QVERIFY(form.findChild<TImportFile *>() == nullptr);
}

QTEST_MAIN(TestImport)
#include "tst_import.moc"
