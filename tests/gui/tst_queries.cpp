/*
 * GUI tests for the query and statistic viewers, run against a MainFormFixture database. QueryData
 * seeds two dossiers and three articles, points the program, query and stat folders of the context
 * at the program directory, and makes the two-article dossier current. Each test stores its tree
 * rows with addNode before it builds a viewer. A node added later shows only after tree()->load.
 * Modal dialogs are driven by ScriptedDialogs queues and by OnNextDialog callbacks, which must be
 * registered before the call that opens the dialog. Stored results are read back through
 * ReadQueryTree and table counts, some of them only after the viewer has closed.
 */
#include "support/MainFormFixture.h"

#include "queries/DefinitionTree.h"
#include "queries/QueryBuilder.h"
#include "queries/QueryFilter.h"
#include "queries/QueryMainForm.h"
#include "queries/QueryTree.h"
#include "queries/StatBuilder.h"
#include "queries/StatChart.h"
#include "queries/StatMainForm.h"
#include "toolkit/ScriptedDialogs.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QtTest>

namespace {

// A dossier with two articles, another dossier with one, and the
// definition files of the program folder.
struct QueryData
{
    // Owns the database and the context that every viewer in these tests is built from.
    MainFormFixture f;
    // Id of the "Revue" dossier, which the constructor makes current; it stays -1 only until the
    // constructor runs.
    int dossier = -1;

    QueryData()
    {
        // The trailing slash lets the query and stat folders be formed by plain concatenation,
        // giving the program folder followed by "Query/" or "Stat/".
        f.context.paths.programDir = QStringLiteral(GAZETA_PROGRAM_DIR "/");
        f.context.paths.queryDir = f.context.paths.programDir + QStringLiteral("Query/");
        f.context.paths.statDir = f.context.paths.programDir + QStringLiteral("Stat/");
        // Revue gets Alpha and Beta and Autre gets Omega, so a result that contains Omega shows
        // that a query did not keep to the current dossier.
        dossier = f.addDossier(QStringLiteral("Revue"));
        const int other = f.addDossier(QStringLiteral("Autre"));
        f.addArticle(dossier, QStringLiteral("Alpha"));
        f.addArticle(dossier, QStringLiteral("Beta"));
        f.addArticle(other, QStringLiteral("Omega"));
        // The query and statistic results below cover only this dossier's articles, so Omega never
        // appears in them.
        f.context.CurrentDossierId = dossier;
    }

    // A stored node with its definition (none for a folder).
    qint64 addNode(const QString &title, int level, int type, const QString &definition = QString())
    {
        // NodePos is the row count before the insert, so the nodes are numbered 0, 1, 2… in the
        // order the test adds them, the same order storedTree reads back.
        const int pos = f.count(QStringLiteral("SQL_TREE"));
        f.db().exec(QStringLiteral("INSERT INTO SQL_TREE (Id_File, NodeTitle, NodeLevel, NodePos, NodeType) "
                                   "VALUES (-1, ?, ?, ?, ?)"),
                    {title, level, pos, type});
        // Taking MAX(Id) right after the insert returns the new row's key, because nothing else
        // writes SQL_TREE between the two statements.
        const qint64 key = f.db().scalar(QStringLiteral("SELECT MAX(Id) FROM SQL_TREE")).toLongLong();
        // Folders pass no definition and so get no SQL_QUERY row; a test's SQL_QUERY count equals
        // the number of queries it gave a definition.
        if (!definition.isEmpty())
            WriteQueryDefinition(f.db(), QueryTreeKind::Queries, key, definition);
        return key;
    }

    // "title@level" per stored node, in NodePos order.
    QStringList storedTree()
    {
        QStringList out;
        // Example: a folder at level 0 holding one query reads back as {"Presse@0", "Q1@1"}.
        for (const QueryTreeNode &node : ReadQueryTree(f.db(), QueryTreeKind::Queries))
            out << node.title + QLatin1Char('@') + QString::number(node.level);
        return out;
    }
};

// Searches every level for an exact title and takes the first match. A missing title aborts the
// run through qFatal instead of returning null, so callers can dereference the result directly.
QTreeWidgetItem *findNode(QTreeWidget *tree, const QString &title)
{
    const QList<QTreeWidgetItem *> found = tree->findItems(title, Qt::MatchExactly | Qt::MatchRecursive);
    if (found.isEmpty())
        qFatal("no node %s", qPrintable(title));
    return found.first();
}

// Lists only the direct children, in their displayed order; grandchildren are not included.
QStringList childTitles(QTreeWidgetItem *item)
{
    QStringList out;
    for (int i = 0; i < item->childCount(); ++i)
        out << item->child(i)->text(0);
    return out;
}

// A one-field definition (Titre, read from ARTICLE.Title as STR) with an empty [FILTERS] section.
// Sections and lines are separated by \r\n, and the text is stored as written.
const QString titleOnly = QStringLiteral("[FIELDS]\r\nTitre[ARTICLE.Title-STR]{Croissant}\r\n[FILTERS]");

} // namespace

class TestQueries : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dropRulesAndSaveOnClose();
    void deleteAsksFirst();
    void treeMenuFollowsTheNodeUnderTheCursor();
    void builderCreatesQueryAndShowsResult();
    void failingDefinitionShowsMessage();
    void statisticShowsSlicesAndTotal();
    void mainWindowOpensBothViewers();
};

// Trace: the stored tree starts as Presse@0, Q1@1, Q2@0, Archives@0. Q2 dropped on Presse becomes
// its last child, and Archives dropped on Q2 takes Q2's level 1 just before it. The rows stored at
// close therefore read Presse@0, Q1@1, Archives@1, Q2@1.
void TestQueries::dropRulesAndSaveOnClose()
{
    QueryData d;
    d.addNode(QStringLiteral("Presse"), 0, QueryFolderNode);
    d.addNode(QStringLiteral("Q1"), 1, QueryItemNode, titleOnly);
    d.addNode(QStringLiteral("Q2"), 0, QueryItemNode, titleOnly);
    d.addNode(QStringLiteral("Archives"), 0, QueryFolderNode);
    {
        TQueryMainForm viewer(d.f.context);
        TDefinitionTree *tree = viewer.tree();
        // A query dropped on a folder becomes its last child.
        QVERIFY(
            tree->moveNode(findNode(tree, QStringLiteral("Q2")), findNode(tree, QStringLiteral("Presse"))));
        QCOMPARE(childTitles(findNode(tree, QStringLiteral("Presse"))), QStringList({"Q1", "Q2"}));
        // A folder dropped on a query goes before it, at the query's level.
        QVERIFY(
            tree->moveNode(findNode(tree, QStringLiteral("Archives")), findNode(tree, QStringLiteral("Q2"))));
        QCOMPARE(childTitles(findNode(tree, QStringLiteral("Presse"))),
                 QStringList({"Q1", "Archives", "Q2"}));
        // A folder cannot go inside itself.
        QVERIFY(
            !tree->moveNode(findNode(tree, QStringLiteral("Presse")), findNode(tree, QStringLiteral("Q1"))));
        // Nothing is stored until the window closes.
        QCOMPARE(d.storedTree(), QStringList({"Presse@0", "Q1@1", "Q2@0", "Archives@0"}));
        // Clicking Btn_Close is what writes the moved tree; the check just above shows that the
        // moves alone stored nothing.
        viewer.findChild<QPushButton *>(QStringLiteral("Btn_Close"))->click();
    }
    QCOMPARE(d.storedTree(), QStringList({"Presse@0", "Q1@1", "Archives@1", "Q2@1"}));
    // Moves keep definitions: both queries still have their SQL_QUERY row.
    QCOMPARE(d.f.count(QStringLiteral("SQL_QUERY")), 2);
}

void TestQueries::deleteAsksFirst()
{
    QueryData d;
    d.addNode(QStringLiteral("Presse"), 0, QueryFolderNode);
    d.addNode(QStringLiteral("Q1"), 1, QueryItemNode, titleOnly);
    d.addNode(QStringLiteral("Q2"), 0, QueryItemNode, titleOnly);
    ScriptedDialogs dialogs;
    // Answers are used in order: the first Delete gets "no" and the second gets "yes".
    dialogs.confirmAnswers << false << true;
    {
        TQueryMainForm viewer(d.f.context);
        viewer.show();
        TDefinitionTree *tree = viewer.tree();
        tree->setCurrentItem(findNode(tree, QStringLiteral("Presse")));
        // Delete acts on the current item, so Presse is made current and the tree gets focus
        // before the key presses.
        tree->setFocus();
        QTest::keyClick(tree, Qt::Key_Delete);
        // After "no", both top-level nodes (Presse and Q2) are still there.
        QCOMPARE(tree->topLevelItemCount(), 2);
        QTest::keyClick(tree, Qt::Key_Delete);
        // After "yes", Presse goes with its child Q1, leaving only Q2 at the top level.
        QCOMPARE(tree->topLevelItemCount(), 1);
        QCOMPARE(dialogs.texts(Dialogs::Kind::Confirm),
                 QStringList(2, QStringLiteral("Confirmez-vous la suppression ?")));
        // Closing stores the tree, as Btn_Close did in the previous test.
        viewer.close();
    }
    // The folder went with its query and that query's definition.
    QCOMPARE(d.storedTree(), QStringList({"Q2@0"}));
    // Only Q2's definition is left.
    QCOMPARE(d.f.count(QStringLiteral("SQL_QUERY")), 1);
}

void TestQueries::treeMenuFollowsTheNodeUnderTheCursor()
{
    QueryData d;
    d.addNode(QStringLiteral("Presse"), 0, QueryFolderNode);
    d.addNode(QStringLiteral("Q1"), 0, QueryItemNode, titleOnly);
    TQueryMainForm viewer(d.f.context);
    viewer.show();
    // Waiting for exposure gives visualItemRect and the viewport height real geometry, which the
    // click positions depend on.
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    TDefinitionTree *tree = viewer.tree();
    auto *menu = viewer.findChild<QMenu *>(QStringLiteral("Popup_Tree"));
    // Enabled (+), disabled (-) or hidden (h) per entry: add folder, add
    // subfolder, add query, duplicate, edit, delete.
    const struct
    {
        const char *node;
        const char *states;
    } cases[] = {{"Presse", "+++h++"}, {"Q1", "---+++"}, {nullptr, "+--h--"}};
    for (const auto &c : cases) {
        // In the empty case the point is 5 px from the viewport's bottom-left corner, meant to
        // fall below both rows so that no node is under it.
        const QPoint pos = c.node ? tree->visualItemRect(findNode(tree, QString::fromLatin1(c.node))).center()
                                  : QPoint(5, tree->viewport()->height() - 5);
        // Emitting the signal runs the viewer's menu handler just as a right-click would, without
        // a real mouse event.
        emit tree->customContextMenuRequested(pos);
        QString states;
        for (const char *name : {"Popup_Tree_AddFolder", "Popup_Tree_AddSubFolder", "Popup_Tree_AddRequest",
                                 "Popup_Tree_Copy", "Popup_Tree_Edit", "Popup_Tree_Delete"}) {
            QAction *a = menu->findChild<QAction *>(QLatin1String(name));
            // Visibility is tested first, so a hidden action reads 'h' whatever its enabled state.
            states += !a->isVisible()  ? QLatin1Char('h')
                      : a->isEnabled() ? QLatin1Char('+')
                                       : QLatin1Char('-');
        }
        // The menu is hidden before the comparison so that each case starts with it closed.
        menu->hide();
        QCOMPARE(states, QString::fromLatin1(c.states));
    }
}

void TestQueries::builderCreatesQueryAndShowsResult()
{
    QueryData d;
    ScriptedDialogs dialogs;
    TQueryMainForm viewer(d.f.context);
    viewer.show();
    // Registered before Popup_Tree_AddRequestClick, which opens the builder modally; the callback
    // does all the work inside it.
    OnNextDialog<TQueryBuilder>([](TQueryBuilder *builder) {
        auto *ok = DialogChild<QPushButton>(builder, "btn_Ok");
        DialogChild<QLineEdit>(builder, "Ed_Title")->setText(QStringLiteral("Titres"));
        auto *fields = DialogChild<QTreeWidget>(builder, "tree_Fields");
        fields->setCurrentItem(findNode(fields, QStringLiteral("Titre")));
        QVERIFY(!ok->isEnabled()); // no field yet
        DialogChild<QPushButton>(builder, "Btn_AddField")->click();
        // The second click on the same field adds nothing: the list still holds one entry.
        DialogChild<QPushButton>(builder, "Btn_AddField")->click();
        auto *list = DialogChild<QListWidget>(builder, "lst_Fields");
        QCOMPARE(list->count(), 1);
        QVERIFY(ok->isEnabled());
        // A nested callback for the filter dialog that Btn_AddFilter opens. Its Ok stays disabled
        // until an operator and a value are chosen.
        OnNextDialog<TQueryFilter>([](TQueryFilter *filter) {
            QCOMPARE(DialogChild<QLabel>(filter, "Ed_Field")->text(), QStringLiteral("Titre"));
            auto *okFilter = DialogChild<QPushButton>(filter, "Btn_Ok");
            QVERIFY(!okFilter->isEnabled());
            DialogChild<QComboBox>(filter, "Ed_Operator")->setCurrentText(QStringLiteral("<>"));
            DialogChild<QComboBox>(filter, "Ed_Value")->setCurrentText(QStringLiteral("Beta"));
            okFilter->click();
        });
        DialogChild<QPushButton>(builder, "Btn_AddFilter")->click();
        // The filter shows as "field operator value".
        QCOMPARE(DialogChild<QListWidget>(builder, "lst_Filters")->item(0)->text(),
                 QStringLiteral("Titre <> Beta"));
        ok->click();
    });
    viewer.Popup_Tree_AddRequestClick();

    TDefinitionTree *tree = viewer.tree();
    QCOMPARE(tree->topLevelItemCount(), 1);
    QCOMPARE(tree->currentItem()->text(0), QStringLiteral("Titres"));
    QCOMPARE(viewer.findChild<QLabel *>(QStringLiteral("Panel_Result_Title"))->text(),
             QStringLiteral("Titres"));
    // Only the dossier's article that passes the condition.
    QCOMPARE(viewer.exportText(), QStringLiteral("Titre\r\nAlpha\r\n"));
    QCOMPARE(viewer.findChild<QLabel *>(QStringLiteral("Lab_Found"))->text(),
             QStringLiteral("1 article trouvé"));
    const QString page = viewer.findChild<QTextBrowser *>(QStringLiteral("WebBrowser"))->toPlainText();
    QVERIFY2(page.contains(QStringLiteral("Alpha")) && !page.contains(QStringLiteral("Omega")),
             qPrintable(page));
    // The stored definition has an empty {} after the field and one filter line in the same
    // field[table.column-type] form as the field.
    QCOMPARE(
        ReadQueryDefinition(d.f.db(), QueryTreeKind::Queries, TDefinitionTree::nodeKey(tree->currentItem())),
        QStringLiteral(
            "[FIELDS]\r\nTitre[ARTICLE.Title-STR]{}\r\n[FILTERS]\r\nTitre[ARTICLE.Title-STR]<>Beta"));
    // No message box was shown during the whole build and run.
    QVERIFY(dialogs.entries.isEmpty());

    // The text export writes the last result.
    QTemporaryDir out;
    // The export takes its target path from the queued save-file names instead of opening a file
    // dialog.
    dialogs.saveFileNames.enqueue(out.filePath(QStringLiteral("r.txt")));
    viewer.Popup_Export_TextClick();
    QFile file(out.filePath(QStringLiteral("r.txt")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file holds exactly what exportText returned: a header line, then one line per row, each
    // ending with \r\n.
    QCOMPARE(QString::fromUtf8(file.readAll()), QStringLiteral("Titre\r\nAlpha\r\n"));
}

void TestQueries::failingDefinitionShowsMessage()
{
    QueryData d;
    // A definition that the query cannot execute, stored like any other.
    d.addNode(QStringLiteral("Cassée"), 0, QueryItemNode,
              QStringLiteral("[FIELDS]\r\nX[NOWHERE.Col-STR]{}\r\n[FILTERS]"));
    ScriptedDialogs dialogs;
    TQueryMainForm viewer(d.f.context);
    viewer.show();
    TDefinitionTree *tree = viewer.tree();
    QTreeWidgetItem *item = findNode(tree, QStringLiteral("Cassée"));
    // Clicking the node selects it and runs it. Exactly one plain message must appear, and the
    // viewer and tree must stay enabled with the placeholder result title.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
    const QStringList shown = dialogs.texts(Dialogs::Kind::Plain);
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.first().startsWith(QStringLiteral(
                 "EXECUTION IMPOSSIBLE DE LA REQUETE : \"Cassée\" \r\r## MESSAGE D'ERREUR ##\r")),
             qPrintable(shown.first()));
    QVERIFY(viewer.isEnabled());
    QVERIFY(tree->isEnabled());
    QCOMPARE(viewer.findChild<QLabel *>(QStringLiteral("Panel_Result_Title"))->text(),
             QStringLiteral("Sélectionnez une requête"));

    // Moving to a sound query with the keyboard runs it, once.
    d.addNode(QStringLiteral("Titres"), 0, QueryItemNode, titleOnly);
    // load re-reads the stored tree so that the node added after construction appears; without it
    // findNode would abort.
    viewer.tree()->load(d.f.db(), QueryTreeKind::Queries);
    tree->setFocus();
    tree->setCurrentItem(findNode(tree, QStringLiteral("Cassée")));
    // Titres was added after Cassée, so Down moves onto it and runs it.
    QTest::keyClick(tree, Qt::Key_Down);
    QCOMPARE(viewer.findChild<QLabel *>(QStringLiteral("Panel_Result_Title"))->text(),
             QStringLiteral("Titres"));
    QCOMPARE(viewer.exportText(), QStringLiteral("Titre\r\nAlpha\r\nBeta\r\n"));
    // The count staying at 1 shows that putting Cassée back as the current item did not bring up
    // its error again.
    QCOMPARE(dialogs.texts(Dialogs::Kind::Plain).size(), 1);
}

void TestQueries::statisticShowsSlicesAndTotal()
{
    QueryData d;
    // Sets all three existing articles, Omega in the other dossier included, to Français. Gamma
    // and Delta are added afterwards and are set separately below.
    d.f.db().exec(QStringLiteral("UPDATE ARTICLE SET Language='Français'"));
    d.f.addArticle(d.dossier, QStringLiteral("Gamma"));
    d.f.addArticle(d.dossier, QStringLiteral("Delta")); // no language: left out
    d.f.db().exec(QStringLiteral("UPDATE ARTICLE SET Language='Anglais' WHERE Title='Gamma'"));
    // Revue now holds Alpha and Beta (Français), Gamma (Anglais) and Delta (empty language), so
    // the expected slices are Anglais=1 and Français=2 for a total of 3.
    d.f.db().exec(QStringLiteral("UPDATE ARTICLE SET Language='' WHERE Title='Delta'"));
    ScriptedDialogs dialogs;
    TStatMainForm viewer(d.f.context);
    viewer.show();
    OnNextDialog<TStatBuilder>([](TStatBuilder *builder) {
        auto *ok = DialogChild<QPushButton>(builder, "btn_Ok");
        DialogChild<QLineEdit>(builder, "Ed_Title")->setText(QStringLiteral("Langues"));
        // Ok waits for a reference field, but not for the extra fields.
        QVERIFY(!ok->isEnabled()); // no reference field yet
        auto *fields = DialogChild<QTreeWidget>(builder, "tree_Fields");
        fields->setCurrentItem(findNode(fields, QStringLiteral("Langue")));
        DialogChild<QPushButton>(builder, "Btn_StatField")->click();
        QCOMPARE(DialogChild<QLineEdit>(builder, "Ed_StatField")->text(), QStringLiteral("  Langue"));
        QCOMPARE(DialogChild<QComboBox>(builder, "Ed_TypeStat")->currentText(),
                 QStringLiteral("Compteur (Id)"));
        QVERIFY(ok->isEnabled()); // extra fields are optional
        ok->click();
    });
    viewer.Popup_Tree_AddRequestClick();
    QVERIFY(dialogs.entries.isEmpty());

    // One slice per language of the dossier, counted.
    QStringList slices;
    for (const StatisticChartSlice &slice : viewer.chart()->slices())
        slices << slice.label + QLatin1Char('=') + QString::number(slice.value);
    // Delta's empty language gives no slice, and Omega is outside the current dossier.
    QCOMPARE(slices.size(), 2);
    QVERIFY2(slices.at(0).startsWith(QStringLiteral("Anglais")) &&
                 slices.at(0).endsWith(QStringLiteral("=1")),
             qPrintable(slices.join(QLatin1Char(' '))));
    QVERIFY2(slices.at(1).startsWith(QStringLiteral("Français")) &&
                 slices.at(1).endsWith(QStringLiteral("=2")),
             qPrintable(slices.join(QLatin1Char(' '))));

    auto *tabs = viewer.findChild<QTabWidget *>(QStringLiteral("TabNoteBook"));
    auto *exportButton = viewer.findChild<QPushButton *>(QStringLiteral("Btn_Export"));
    // Tab 0 holds the chart and tab 1 the table; Btn_Export is shown only on the table page.
    QVERIFY(exportButton->isHidden()); // the chart page prints, it does not export
    tabs->setCurrentIndex(1);
    QVERIFY(!exportButton->isHidden());
    const QString table = viewer.findChild<QTextBrowser *>(QStringLiteral("WebBrowser_Stat"))->toPlainText();
    QVERIFY2(table.contains(QStringLiteral("TOTAL")) && table.contains(QStringLiteral("3")),
             qPrintable(table));
    // The table export is tab-separated, with a header row and one row per slice.
    QCOMPARE(viewer.exportText(), QStringLiteral("Langue\tNombre\r\nAnglais\t1\r\nFrançais\t2\r\n"));
    auto *found = viewer.findChild<QLabel *>(QStringLiteral("Lab_Found"));
    QCOMPARE(found->text(), QStringLiteral("3 articles trouvés"));
    QCOMPARE(viewer.chart()->emptyText(), QString());

    // The same statistic in a dossier without articles: the chart says so.
    d.f.context.CurrentDossierId = d.f.addDossier(QStringLiteral("Vide"));
    TDefinitionTree *tree = viewer.tree();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      tree->visualItemRect(findNode(tree, QStringLiteral("Langues"))).center());
    QVERIFY(viewer.chart()->slices().isEmpty());
    QCOMPARE(viewer.chart()->emptyText(), QStringLiteral("Aucune donnée"));
    QCOMPARE(found->text(), QStringLiteral("Aucun article trouvé"));
    QVERIFY(dialogs.entries.isEmpty());
    viewer.close();
    // After the viewer closes, STAT_TREE holds the statistic node exactly once.
    QCOMPARE(d.f.count(QStringLiteral("STAT_TREE WHERE NodeTitle='Langues'")), 1);
}

void TestQueries::mainWindowOpensBothViewers()
{
    QueryData d;
    d.addNode(QStringLiteral("Presse"), 0, QueryFolderNode);
    TMainForm &form = d.f.createForm();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QString seen;
    // The callback records what the viewer shows, then rejects it so that the trigger returns.
    OnNextDialog<TQueryMainForm>([&seen](TQueryMainForm *viewer) {
        seen = viewer->windowTitle() + QLatin1Char('|') + viewer->tree()->topLevelItem(0)->text(0);
        viewer->reject();
    });
    d.f.action("Popup_Search_Queries")->trigger();
    // The viewer opens with the stored tree already loaded, so its first top-level item is the
    // Presse folder added before the main form was built.
    QCOMPARE(seen, QStringLiteral("  Visualiseur de requêtes|Presse"));
    OnNextDialog<TStatMainForm>([&seen](TStatMainForm *viewer) {
        seen = viewer->windowTitle();
        viewer->reject();
    });
    d.f.child<QAbstractButton>("Btn_Stat")->click();
    QCOMPARE(seen, QStringLiteral("  Visualiseur de statistiques"));
}

QTEST_MAIN(TestQueries)
#include "tst_queries.moc"
