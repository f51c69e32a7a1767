/*
 * Exercises report preview, printing and the template designer, both from the main window's report
 * actions and on viewers built directly over a ReportDocument. Output is checked mostly through
 * pdfPages, which reads back, page by page, the PDF files that the viewer's export or print
 * writes. fivePages gives a five-page document for page-range printing, and ReportData opens a
 * two-article dossier with report folders set to the shipped forms. OnNextDialog callbacks act
 * inside the viewer or designer while it is open, store what they see in locals, and close it, so
 * each check runs after the triggering call returns.
 */
#include "support/MainFormFixture.h"

#include "output/DataModuleReport.h"
#include "output/FreeReportPrintViewer.h"
#include "output/ReportDesigner.h"
#include "output/ReportDocument.h"
#include "output/ReportForms.h"
#include "search/SelectionCriteria.h"
#include "toolkit/ScriptedDialogs.h"

#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QToolButton>
#include <QtTest>

namespace {

// The text of each page of a PDF file, as pdftotext reads it.
QStringList pdfPages(const QString &path)
{
    // Without pdftotext no PDF can be read, so the whole run stops rather than one test failing.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty())
        qFatal("pdftotext (poppler-utils) is needed to read the PDF files");
    QProcess process;
    // "-" as output makes pdftotext write the text to standard output.
    process.start(tool, {path, QStringLiteral("-")});
    // A timeout or a failing exit gives an empty list, which the callers' page counts then reject.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    // pdftotext ends each page with a form feed, so "A\fB\f" splits into "A", "B" and "", and the
    // empty last piece is dropped: two pages.
    QStringList pages = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// A report of five pages, one line on each.
std::unique_ptr<ReportDocument> fivePages()
{
    // No content: the form below has no placeholders to fill.
    auto report = std::make_unique<ReportDocument>(QStringLiteral("Cinq pages"), ReportContent());
    QString form;
    for (int page = 1; page <= 5; ++page)
        form += QStringLiteral("<p%1>Corps %2</p>")
                    .arg(page < 5 ? QStringLiteral(" style=\"page-break-after: always\"") : QString())
                    .arg(page);
    report->setFormText(form);
    return report;
}

// A dossier with two articles, opened by the main window, and the shipped report files.
struct ReportData
{
    MainFormFixture f;
    int dossier = -1;

    ReportData()
    {
        // GAZETA_PROGRAM_DIR is a string macro pasted onto the literal, pointing at the shipped
        // program files and their Reports folder.
        f.context.paths.programDir = QStringLiteral(GAZETA_PROGRAM_DIR "/");
        f.context.paths.reportsDir = QStringLiteral(GAZETA_PROGRAM_DIR "/Reports/");
        dossier = f.addDossier(QStringLiteral("Revue"));
        f.addArticle(dossier, QStringLiteral("Alpha"));
        f.addArticle(dossier, QStringLiteral("Bravo"));
        // Set before the form is created, so it opens on this dossier.
        f.context.CurrentDossierId = dossier;
    }

    TMainForm &showForm()
    {
        TMainForm &form = f.createForm();
        form.show();
        if (!QTest::qWaitForWindowExposed(&form))
            qFatal("the main window was not shown");
        return form;
    }
};

} // namespace

class TestReports : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sheetOpensThePreviewWithItsControls();
    void emptySelectionShowsTheMessageAndNoPreview();
    void printDialogChoicesPrintTheirPages();
    void designerKeyOpensTheTemplateEditor();
    void editedFormIsKeptInTheDataFolderUntilRestored();
};

void TestReports::sheetOpensThePreviewWithItsControls()
{
    ReportData d;
    ScriptedDialogs dialogs;
    TMainForm &form = d.showForm();
    // Queued as the answer to the save-file dialog that Btn_Export_Pdf asks.
    const QString pdf = d.f.context.paths.dataDir + QStringLiteral("fiche.pdf");
    dialogs.saveFileNames.enqueue(pdf);

    QString title;
    QString focused; // the name: the viewer and its widgets are gone once it closes
    QList<QPrintPreviewWidget::ZoomMode> zooms;
    qreal fullZoom = 0;
    QStringList hints;
    // Runs while the viewer is open, then closes it with Btn_Close so the trigger below can
    // return.
    OnNextDialog<TFreeReportPrintViewer>([&](TFreeReportPrintViewer *viewer) {
        title = viewer->windowTitle();
        focused = viewer->focusWidget() ? viewer->focusWidget()->objectName() : QString();
        QPrintPreviewWidget *preview = viewer->preview();
        // Zoom mode at opening, then after One page and after Full size: FitToWidth, FitInView,
        // then CustomZoom at factor 1.0.
        zooms << preview->zoomMode();
        QTest::mouseClick(DialogChild<QToolButton>(viewer, "Btn_Size_OnePage"), Qt::LeftButton);
        zooms << preview->zoomMode();
        QTest::mouseClick(DialogChild<QToolButton>(viewer, "Btn_Size_Full"), Qt::LeftButton);
        zooms << preview->zoomMode();
        fullZoom = preview->zoomFactor();
        auto *maxi = DialogChild<QToolButton>(viewer, "SysMaxiBtn");
        // The tooltip swaps between Agrandir and Réduire with each click on the maximize button.
        hints << maxi->toolTip();
        viewer->SysMaxiBtnClick();
        hints << maxi->toolTip();
        viewer->SysMaxiBtnClick();
        hints << maxi->toolTip();
        QTest::mouseClick(DialogChild<QToolButton>(viewer, "Btn_Export_Pdf"), Qt::LeftButton);
        QTest::mouseClick(DialogChild<QToolButton>(viewer, "Btn_Close"), Qt::LeftButton);
    });
    // The first article, Alpha, is the one the sheet prints.
    d.f.context.dataModule->Article().first();
    form.findChild<QAction *>(QStringLiteral("Popup_Report_Fich"))->trigger();

    QCOMPARE(title, QStringLiteral("Prévisualisation du rapport"));
    // The key field has the focus when the viewer opens.
    QCOMPARE(focused, QStringLiteral("Ed_Key"));
    QCOMPARE(zooms, (QList<QPrintPreviewWidget::ZoomMode>{QPrintPreviewWidget::FitToWidth,
                                                          QPrintPreviewWidget::FitInView,
                                                          QPrintPreviewWidget::CustomZoom}));
    QCOMPARE(fullZoom, 1.0);
    QCOMPARE(hints, (QStringList{QStringLiteral("Agrandir"), QStringLiteral("Réduire"),
                                 QStringLiteral("Agrandir")}));
    const QStringList pages = pdfPages(pdf);
    // The exported sheet is a single page with its heading and the article's title.
    QCOMPARE(pages.size(), 1);
    QVERIFY(pages.first().contains(QStringLiteral("Fiche d'un article")));
    QVERIFY(pages.first().contains(QStringLiteral("Alpha")));
    QCOMPARE(dialogs.count(ScriptedDialogs::Kind::Error), 0);
}

void TestReports::emptySelectionShowsTheMessageAndNoPreview()
{
    ReportData d;
    ScriptedDialogs dialogs;
    // A criterion on the title that matches neither Alpha nor Bravo, so the partial list is empty.
    d.f.context.selection.setRow(0, QStringLiteral("Titre"), QStringLiteral("Z%"), QStringLiteral("="),
                                 QString(), false);
    TMainForm &form = d.showForm();
    bool previewed = false;
    OnNextDialog<TFreeReportPrintViewer>([&](TFreeReportPrintViewer *viewer) {
        previewed = true;
        viewer->reject();
    });
    QAction *partial = form.findChild<QAction *>(QStringLiteral("Popup_Report_List_Light_Partial"));
    QVERIFY(partial->isEnabled());
    partial->trigger();
    // A short wait lets any queued viewer open before the check that none did.
    QTest::qWait(50);
    QVERIFY(!previewed);
    // Instead of a preview, a single information message says the list is empty.
    QCOMPARE(dialogs.texts(ScriptedDialogs::Kind::Information),
             QStringList{QStringLiteral("Il n'y a pas d'enregistrements dans cette liste.")});

    // The whole dossier has rows: its list is shown.
    form.findChild<QAction *>(QStringLiteral("Popup_Report_List_Light_Full"))->trigger();
    QVERIFY(previewed);
}

void TestReports::printDialogChoicesPrintTheirPages()
{
    MainFormFixture f;
    ScriptedDialogs dialogs;
    const QString dir = f.context.paths.dataDir;
    struct Case
    {
        int pageShown;
        ScriptedDialogs::PrintAnswer answer;
        QStringList pages; // each printed page's number line, in order
    };
    // Builds the print dialog's scripted answer, printing to a PDF file in the data folder.
    const auto answer = [&](QPrinter::PrintRange range, int from, int to, int copies, const char *file) {
        ScriptedDialogs::PrintAnswer a;
        a.range = range;
        a.fromPage = from;
        a.toPage = to;
        a.copies = copies;
        a.outputFile = dir + QLatin1String(file);
        return a;
    };
    // Page range 2–3 from page 1; Selection from page 4 prints only the page shown; page 5 twice
    // gives two copies.
    const Case cases[] = {
        {1, answer(QPrinter::PageRange, 2, 3, 1, "range.pdf"), {"Page 2 / 5", "Page 3 / 5"}},
        {4, answer(QPrinter::Selection, 0, 0, 1, "shown.pdf"), {"Page 4 / 5"}},
        {1, answer(QPrinter::PageRange, 5, 5, 2, "copies.pdf"), {"Page 5 / 5", "Page 5 / 5"}},
    };
    for (const Case &c : cases) {
        std::unique_ptr<ReportDocument> report = fivePages();
        TFreeReportPrintViewer viewer(f.context, *report);
        viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        QCOMPARE(viewer.pageCount(), 5);
        // pageShown - 1 clicks on Next: for page 4, three clicks.
        for (int page = 1; page < c.pageShown; ++page)
            QTest::mouseClick(DialogChild<QToolButton>(&viewer, "spbPreviewNext"), Qt::LeftButton);
        QCOMPARE(viewer.currentPage(), c.pageShown);
        dialogs.printAnswers.enqueue(c.answer);
        QTest::mouseClick(DialogChild<QToolButton>(&viewer, "spbPreviewPrint"), Qt::LeftButton);
        // The print dialog's recorded entry holds the number of pages offered.
        QCOMPARE(dialogs.entries.last().text, QStringLiteral("5")); // pages offered
        QVERIFY(!viewer.isVisible());                               // printed: the window closes
        const QStringList pages = pdfPages(c.answer.outputFile);
        QCOMPARE(pages.size(), c.pages.size());
        // Each page need only contain its number line, since it carries the body text too.
        for (int i = 0; i < pages.size(); ++i)
            QVERIFY2(pages.at(i).contains(c.pages.at(i)), qPrintable(pages.at(i)));
    }

    // Cancelled: nothing printed, the preview stays.
    std::unique_ptr<ReportDocument> report = fivePages();
    TFreeReportPrintViewer viewer(f.context, *report);
    viewer.show();
    QTest::mouseClick(DialogChild<QToolButton>(&viewer, "spbPreviewLast"), Qt::LeftButton);
    QCOMPARE(viewer.currentPage(), 5);
    viewer.spbPreviewPrintClick();
    QVERIFY(viewer.isVisible());
}

void TestReports::designerKeyOpensTheTemplateEditor()
{
    MainFormFixture f;
    ScriptedDialogs dialogs;
    const QString formFile = f.context.paths.dataDir + QStringLiteral("Essai.html");
    {
        QFile file(formFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<p>{{TITLE}}</p>");
    }
    ReportContent content;
    // TITLE's value fills {{TITLE}} in the form.
    content.root.setText(QStringLiteral("TITLE"), QStringLiteral("Essai"));
    ReportDocument report(QStringLiteral("Essai"), std::move(content));
    report.loadForm(formFile);
    TFreeReportPrintViewer viewer(f.context, report);
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    QCOMPARE(viewer.pageCount(), 1);

    bool opened = false;
    int refusedPages = 0;
    QString live;
    QString error;
    // In order: an unclosed section is reported in the status label; a section nested in itself is
    // refused by Apply, leaving one page; a valid two-page form is previewed, applied and saved.
    OnNextDialog<TReportDesigner>([&](TReportDesigner *designer) {
        opened = true;
        auto *memo = DialogChild<QPlainTextEdit>(designer, "Memo_Form");
        QCOMPARE(memo->toPlainText(), QStringLiteral("<p>{{TITLE}}</p>"));
        memo->setPlainText(QStringLiteral("{{#TITLE}}"));
        designer->refreshPreview();
        error = DialogChild<QLabel>(designer, "Lab_Status")->text();
        // A form that would take the machine is refused by "Appliquer" too.
        memo->setPlainText(QStringLiteral("{{#TITLE}}{{#TITLE}}x{{/TITLE}}{{/TITLE}}"));
        QTest::mouseClick(DialogChild<QPushButton>(designer, "Btn_Apply"), Qt::LeftButton);
        refusedPages = viewer.pageCount();
        memo->setPlainText(
            QStringLiteral("<p>{{TITLE}} revu</p><p style=\"page-break-before: always\">2</p>"));
        designer->refreshPreview();
        live = DialogChild<QTextBrowser>(designer, "Preview")->toPlainText();
        QTest::mouseClick(DialogChild<QPushButton>(designer, "Btn_Apply"), Qt::LeftButton);
        QTest::mouseClick(DialogChild<QPushButton>(designer, "Btn_Save"), Qt::LeftButton);
        QTest::mouseClick(DialogChild<QPushButton>(designer, "Btn_Close"), Qt::LeftButton);
    });
    // The designer opens only for the right key: "autre" leaves it closed, "vuko" opens it.
    auto *key = DialogChild<QLineEdit>(&viewer, "Ed_Key");
    key->setText(QStringLiteral("autre"));
    QTest::mouseClick(DialogChild<QToolButton>(&viewer, "BitBtn1"), Qt::LeftButton);
    QVERIFY(!opened);
    key->setText(QStringLiteral("vuko"));
    QTest::mouseClick(DialogChild<QToolButton>(&viewer, "BitBtn1"), Qt::LeftButton);
    QVERIFY(opened);

    QCOMPARE(error,
             QStringLiteral("Le modèle du rapport contient une erreur : la section « TITLE » n'est pas "
                            "fermée (ligne 1)."));
    // The refused form left the viewer on its single page.
    QCOMPARE(refusedPages, 1);
    QCOMPARE(dialogs.texts(ScriptedDialogs::Kind::Error),
             QStringList{QStringLiteral("Le modèle du rapport contient une erreur : la section « TITLE » est "
                                        "placée dans elle-même (ligne 1).")});
    QVERIFY2(live.contains(QStringLiteral("Essai revu")), qPrintable(live));
    // The applied form's page break gives two pages.
    QCOMPARE(viewer.pageCount(), 2);
    QVERIFY(report.document().toPlainText().contains(QStringLiteral("Essai revu")));
    // Saved as the user's copy; the form it was read from stays as it was.
    QFile saved(f.context.paths.dataDir + QStringLiteral("Reports/Essai.html"));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY(saved.readAll().startsWith("<p>{{TITLE}} revu</p>"));
    QFile original(formFile);
    QVERIFY(original.open(QIODevice::ReadOnly));
    QCOMPARE(original.readAll(), QByteArray("<p>{{TITLE}}</p>"));
}

namespace {

// Every file of a folder with its bytes and permissions.
QMap<QString, QByteArray> folderSnapshot(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        QByteArray bytes = QByteArray::number(int(file.permissions())) + ':';
        if (file.open(QIODevice::ReadOnly))
            bytes += file.readAll();
        files.insert(path, bytes);
    }
    return files;
}

// Files get read for all and, unless readOnly, owner write; the folder gets the same plus execute
// for all so it can still be listed. Only files directly inside are changed, and `folder` must end
// with a slash, since names are appended to it.
void setReadOnly(const QString &folder, bool readOnly)
{
    const QFileDevice::Permissions files =
        QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther |
        (readOnly ? QFileDevice::Permissions() : QFileDevice::Permissions(QFileDevice::WriteOwner));
    const QFileDevice::Permissions folders =
        files | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    for (const QString &name : QDir(folder).entryList(QDir::Files))
        QFile::setPermissions(folder + name, files);
    QFile::setPermissions(folder, folders);
}

} // namespace

// The designer never writes into the program folder: "Enregistrer" keeps
// the edited form in the data folder's Reports, where the next report
// reads it; "Rétablir le modèle d'origine" asks, then deletes that copy.
void TestReports::editedFormIsKeptInTheDataFolderUntilRestored()
{
    ReportData d;
    ScriptedDialogs dialogs;
    // The installed forms in a read-only program folder of the test's own.
    QTemporaryDir program;
    // The shipped forms are copied into a fresh temporary program folder, which is then made
    // read-only.
    const QString installed = program.path() + QStringLiteral("/Reports/");
    QVERIFY(QDir().mkpath(installed));
    const QString shipped = QStringLiteral(GAZETA_PROGRAM_DIR "/Reports/");
    for (const QString &name : QDir(shipped).entryList(QDir::Files))
        QVERIFY(QFile::copy(shipped + name, installed + name));
    d.f.context.paths.reportsDir = installed;
    setReadOnly(installed, true);
    // Taken before any report runs, so the program folder can be checked to be left unchanged.
    const QMap<QString, QByteArray> before = folderSnapshot(program.path());
    const QString userCopy = d.f.context.paths.dataDir + QStringLiteral("Reports/ArticleFich.html");
    const QString mark = QStringLiteral("<p>Fiche revue par la rédaction</p>");

    TMainForm &form = d.showForm();
    d.f.context.dataModule->Article().first();
    QAction *sheet = form.findChild<QAction *>(QStringLiteral("Popup_Report_Fich"));
    int exported = 0;
    // Opens the designer from the shown preview, lets `edit` work in it, then
    // writes the report as it stands into a PDF file; returns its text.
    const auto throughDesigner = [&](const std::function<void(TReportDesigner *)> &edit) {
        // The counter gives each pass its own PDF: fiche1.pdf, fiche2.pdf and so on.
        const QString pdf = d.f.context.paths.dataDir + QStringLiteral("fiche%1.pdf").arg(++exported);
        // The designer's callback is registered inside the viewer's, before the key opens the
        // designer; the export is queued only after the designer has closed.
        OnNextDialog<TFreeReportPrintViewer>([&](TFreeReportPrintViewer *viewer) {
            OnNextDialog<TReportDesigner>([&](TReportDesigner *designer) {
                edit(designer);
                QTest::mouseClick(DialogChild<QPushButton>(designer, "Btn_Close"), Qt::LeftButton);
            });
            DialogChild<QLineEdit>(viewer, "Ed_Key")->setText(QStringLiteral("vuko"));
            QTest::mouseClick(DialogChild<QToolButton>(viewer, "BitBtn1"), Qt::LeftButton);
            dialogs.saveFileNames.enqueue(pdf);
            QTest::mouseClick(DialogChild<QToolButton>(viewer, "Btn_Export_Pdf"), Qt::LeftButton);
            QTest::mouseClick(DialogChild<QToolButton>(viewer, "Btn_Close"), Qt::LeftButton);
        });
        sheet->trigger();
        return pdfPages(pdf).join(QLatin1Char('\n'));
    };

    // Edited and saved: the copy lands in the data folder, nothing else changes.
    bool restoreOffered = true;
    QString text = throughDesigner([&](TReportDesigner *designer) {
        auto *memo = DialogChild<QPlainTextEdit>(designer, "Memo_Form");
        restoreOffered = DialogChild<QPushButton>(designer, "Btn_Restore")->isEnabled();
        memo->setPlainText(mark + memo->toPlainText());
        QTest::mouseClick(DialogChild<QPushButton>(designer, "Btn_Save"), Qt::LeftButton);
    });
    QVERIFY(!restoreOffered); // nothing to restore before the first save
    // Save alone does not change the report shown: the mark is absent from the export.
    QVERIFY(!text.contains(QStringLiteral("revue par la rédaction"))); // saved, not applied
    QVERIFY(QFileInfo::exists(userCopy));
    // Form lookup now finds the user's copy ahead of the installed one.
    QCOMPARE(ReportFormPath(d.f.context.paths, QStringLiteral("ArticleFich")), userCopy);
    // The read-only program folder is byte for byte as before.
    QCOMPARE(folderSnapshot(program.path()), before);

    // The next report is prepared with the user's copy.
    QString formShown;
    QString label;
    text = throughDesigner([&](TReportDesigner *designer) {
        formShown = DialogChild<QPlainTextEdit>(designer, "Memo_Form")->toPlainText();
        label = DialogChild<QLabel>(designer, "Lab_Form")->text();
        restoreOffered = DialogChild<QPushButton>(designer, "Btn_Restore")->isEnabled();
    });
    QVERIFY2(text.contains(QStringLiteral("Fiche revue par la rédaction")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("Alpha")));
    QVERIFY(formShown.startsWith(mark));
    // The designer names the file it read, in the platform's separators.
    QVERIFY2(label.contains(QDir::toNativeSeparators(userCopy)), qPrintable(label));
    QVERIFY(restoreOffered);

    // The restore asks first: No keeps the copy, Yes deletes it and shows
    // the installed form again.
    QString formAfterRestore;
    text = throughDesigner([&](TReportDesigner *designer) {
        auto *memo = DialogChild<QPlainTextEdit>(designer, "Memo_Form");
        auto *restore = DialogChild<QPushButton>(designer, "Btn_Restore");
        // The first confirmation is answered No, and the copy must still be there; the second,
        // Yes.
        dialogs.confirmAnswers.enqueue(false);
        QTest::mouseClick(restore, Qt::LeftButton);
        QVERIFY(QFileInfo::exists(userCopy));
        dialogs.confirmAnswers.enqueue(true);
        QTest::mouseClick(restore, Qt::LeftButton);
        formAfterRestore = memo->toPlainText();
        restoreOffered = restore->isEnabled();
    });
    QVERIFY(!restoreOffered);
    // Both clicks asked, each recorded as a confirmation.
    QCOMPARE(dialogs.texts(ScriptedDialogs::Kind::Confirm).size(), 2);
    QVERIFY(dialogs.texts(ScriptedDialogs::Kind::Confirm)
                .first()
                .startsWith(QStringLiteral("Rétablir le modèle d'origine du rapport « ArticleFich » ?")));
    QVERIFY(!QFileInfo::exists(userCopy));
    // After the restore the designer shows the installed form's text.
    QCOMPARE(formAfterRestore, ReadReportFormText(installed + QStringLiteral("ArticleFich.html")));
    // The shown report went back to the installed form too.
    QVERIFY(!text.contains(QStringLiteral("revue par la rédaction")));
    QVERIFY(text.contains(QStringLiteral("Alpha")));
    QCOMPARE(ReportFormPath(d.f.context.paths, QStringLiteral("ArticleFich")),
             installed + QStringLiteral("ArticleFich.html"));
    // Even after the restore deleted the copy, the program folder is untouched.
    QCOMPARE(folderSnapshot(program.path()), before);
    QCOMPARE(dialogs.count(ScriptedDialogs::Kind::Error), 0);
    // Write access is given back so the temporary folder can be deleted at the end.
    setReadOnly(installed, false);
}

// QTEST_MAIN provides main(); the moc include compiles the Q_OBJECT class declared in this source
// file.
QTEST_MAIN(TestReports)
#include "tst_reports.moc"
