/*
 * Tests of the HTML viewer THtmlView: which javascript window links ParseWindowLink accepts, the
 * article sheet from the HTML menu with its picture popup and saving the page set, and the article
 * list following a sheet link. The viewers are modal, so each test registers OnNextDialog handlers
 * before triggering the menu action. A handler for the popup is registered inside the viewer's
 * handler, before the link is clicked. anchors and linkTo find a link in the displayed document,
 * and solid builds the pictures stored for the sheet.
 */
#include "support/MainFormFixture.h"

#include "main/Jpeg.h"
#include "main/Picture.h"
#include "output/HtmlPages.h"
#include "output/HtmlView.h"
#include "toolkit/ScriptedDialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTextBlock>
#include <QTextBrowser>
#include <QtTest>

namespace {

// The hrefs of a document's links, in reading order.
QStringList anchors(const QTextDocument *document)
{
    // Consecutive fragments of one link share its href, so a repeat of the last href is skipped; a
    // link that appears again further on is listed again.
    QStringList out;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QString href = it.fragment().charFormat().anchorHref();
            if (!href.isEmpty() && (out.isEmpty() || out.constLast() != href))
                out << href;
        }
    return out;
}

// Returns the first href naming file between double quotes, as in centerwindow("fich12.htm"; an
// empty string when none does.
QString linkTo(const QStringList &hrefs, const QString &file)
{
    for (const QString &href : hrefs)
        if (href.contains(QLatin1Char('"') + file + QLatin1Char('"')))
            return href;
    return QString();
}

// A picture of one flat colour in RGB888, used both as thumbnail and as full-size JPEG.
QImage solid(int width, int height, QColor colour)
{
    QImage picture(width, height, QImage::Format_RGB888);
    picture.fill(colour);
    return picture;
}

} // namespace

class TestHtmlView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void windowLinksNameOnlyPagesOfTheSet_data();
    void windowLinksNameOnlyPagesOfTheSet();
    void sheetOpensPicturePageAndSavesTheSet();
    void listFollowsItsLinksAndEmptyListShowsNoViewer();
};

void TestHtmlView::windowLinksNameOnlyPagesOfTheSet_data()
{
    QTest::addColumn<QString>("href");
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    // The options and the closing parenthesis of the centerwindow call, shared by every javascript
    // row that should open a window.
    const QString options = QStringLiteral(",\"toolbar=no,location=no,directories=no,status=no,menubar=no,"
                                           "scrollbars=yes,resizable=yes\")");
    QTest::newRow("sheet") << QStringLiteral("javascript:centerwindow(\"fich12.htm\",700,500") + options
                           << QStringLiteral("fich12.htm") << 700 << 500;
    // The %20 is expected to come back decoded as a space in fileName.
    QTest::newRow("encoded name") << QStringLiteral("javascript:centerwindow(\"doc%201.htm\",600,500") +
                                         options
                                  << QStringLiteral("doc 1.htm") << 600 << 500;
    // A relative path out of the page set is refused, whether the slash is written plainly or
    // encoded as %2F.
    QTest::newRow("parent folder") << QStringLiteral("javascript:centerwindow(\"../secret.htm\",600,500") +
                                          options
                                   << QString() << 0 << 0;
    QTest::newRow("encoded slash") << QStringLiteral("javascript:centerwindow(\"..%2Fsecret.htm\",600,500") +
                                          options
                                   << QString() << 0 << 0;
    // Any other script or any web address is refused; width and height are unused in these rows.
    QTest::newRow("other script") << QStringLiteral("javascript:alert(1)") << QString() << 0 << 0;
    QTest::newRow("web") << QStringLiteral("https://example.org/") << QString() << 0 << 0;
}

// Only a plain page name of the same set opens a window, at the size the
// link asks for.
void TestHtmlView::windowLinksNameOnlyPagesOfTheSet()
{
    QFETCH(QString, href);
    QFETCH(QString, file);
    QFETCH(int, width);
    QFETCH(int, height);
    THtmlView::WindowRequest request;
    // Accepts exactly the rows that name a file.
    QCOMPARE(THtmlView::ParseWindowLink(QUrl(href), request), !file.isEmpty());
    // The request is only filled in when the link was accepted.
    if (!file.isEmpty()) {
        QCOMPARE(request.fileName, file);
        QCOMPARE(request.width, width);
        QCOMPARE(request.height, height);
    }
}

// The HTML menu's sheet: shown with its title, values as typed; a picture
// link opens the picture page on 600 x 500 pixels; saving copies the set.
void TestHtmlView::sheetOpensPicturePageAndSavesTheSet()
{
    MainFormFixture f;
    ScriptedDialogs dialogs;
    const int dossier = f.addDossier(QStringLiteral("Revue"));
    // A title with markup characters checks that the sheet shows it as typed.
    const int article = f.addArticle(dossier, QStringLiteral("<b>&"));
    // Picture 30 of the article, with a 90 x 60 thumbnail stored in ImgMini.
    f.db().exec(QStringLiteral("INSERT INTO DOCUMENTIMG (Id, Id_File, Id_Ref, DoType, Title, ImgMini) VALUES "
                               "(30, ?, ?, 0, 'Une', ?)"),
                {dossier, article, PictureToBlob(solid(90, 60, Qt::red))});
    // The full-size picture that the saved set copies as docfullsize30.jpg.
    WriteJpeg(solid(300, 200, Qt::red), f.path(QStringLiteral("Images/Doc30.jpg")), 90);
    TMainForm &form = f.createForm();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(f.context.CurrentDossierId, dossier);

    // A picture of the set is already in the chosen folder: replacing it is
    // asked first; "Non" saves nothing, "Oui" saves the whole set.
    const QString saved = f.context.paths.dataDir + QStringLiteral("Export/fiche.htm");
    const QString older = f.context.paths.dataDir + QStringLiteral("Export/doc30.jpg");
    // Eight bytes in doc30.jpg stand for an older picture already in the chosen folder.
    QVERIFY(QDir().mkpath(f.context.paths.dataDir + QStringLiteral("Export")));
    {
        QFile old(older);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("ancienne");
    }
    // One file name for each click on HtmlBtn.
    dialogs.saveFileNames.enqueue(saved);
    dialogs.saveFileNames.enqueue(saved);
    // The first save answers No to replacing the picture, the second answers Yes.
    dialogs.confirmAnswers.enqueue(false);
    dialogs.confirmAnswers.enqueue(true);
    bool keptOnNo = false;
    QString title, caption, shown, source, popupSource;
    QSize popupSize;
    OnNextDialog<THtmlView>([&](THtmlView *viewer) {
        auto *browser = DialogChild<QTextBrowser>(viewer, "WebBrowser_Html");
        title = DialogChild<QLabel>(viewer, "Lab_Title")->text();
        caption = viewer->windowTitle();
        shown = browser->toPlainText();
        source = browser->source().toLocalFile();
        // The popup is modal and opens inside anchorClicked, so its handler must be registered
        // first.
        OnNextDialog<THtmlView>([&](THtmlView *popup) {
            popupSource = DialogChild<QTextBrowser>(popup, "WebBrowser_Html")->source().toLocalFile();
            popupSize = DialogChild<QTextBrowser>(popup, "WebBrowser_Html")->size();
            QVERIFY(!DialogChild<QPushButton>(popup, "HtmlBtn")->isVisible());
            DialogChild<QPushButton>(popup, "Btn_Close")->click();
        });
        // Acts as a click on the link naming doc30.htm.
        Q_EMIT browser->anchorClicked(
            QUrl(linkTo(anchors(browser->document()), QStringLiteral("doc30.htm"))));
        DialogChild<QPushButton>(viewer, "HtmlBtn")->click();
        QFile old(older);
        // After No, fiche.htm must not exist and the old picture must still hold its eight bytes.
        keptOnNo = !QFileInfo::exists(saved) && old.open(QIODevice::ReadOnly) && old.readAll() == "ancienne";
        DialogChild<QPushButton>(viewer, "HtmlBtn")->click();
        DialogChild<QPushButton>(viewer, "Btn_Close")->click();
    });
    // Returns only once the handler has closed the viewer.
    f.action("Popup_Html_Fich")->trigger();
    QVERIFY(keptOnNo);
    const QStringList questions = dialogs.texts(ScriptedDialogs::Kind::Confirm);
    // One question for each save, the first naming the picture already there.
    QCOMPARE(questions.size(), 2);
    QVERIFY2(questions.first().contains(QStringLiteral("doc30.jpg")) &&
                 questions.first().contains(QStringLiteral("Voulez-vous les remplacer ?")),
             qPrintable(questions.first()));

    // The folder the pages are generated in before any save.
    const QString working = HtmlPages::WorkingFolder(f.context);
    QCOMPARE(title, QStringLiteral("Fiche d'un article"));
    QCOMPARE(caption, QStringLiteral("Fiche d'un article"));
    QCOMPARE(source, working + QStringLiteral("index.htm"));
    // The plain text shows "<b>&" literally, so the title was escaped.
    QVERIFY2(shown.contains(QStringLiteral("<b>&")), qPrintable(shown));
    // The article was given no author.
    QVERIFY(shown.contains(QStringLiteral("PAS D'AUTEUR")));
    QCOMPARE(popupSource, working + QStringLiteral("doc30.htm"));
    // The browser of the popup takes the 600 x 500 pixels asked for by the link.
    QCOMPARE(popupSize, QSize(600, 500));
    QCOMPARE(dialogs.count(ScriptedDialogs::Kind::SaveFile), 2);
    QVERIFY(QFileInfo::exists(saved));
    // More than the eight bytes written above, so the old picture was replaced.
    QVERIFY(QFileInfo(older).size() > 8);
    // Saving copies the picture's page and both picture sizes next to fiche.htm.
    for (const char *name : {"doc30.jpg", "doc30.htm", "docfullsize30.jpg"})
        QVERIFY2(QFileInfo::exists(f.context.paths.dataDir + QStringLiteral("Export/") + QLatin1String(name)),
                 name);
    QVERIFY(dialogs.texts(ScriptedDialogs::Kind::Error).isEmpty());
}

// The article list's ">>>" opens the sheet on 700 x 500 pixels; a
// dossier without articles shows the message and no viewer.
void TestHtmlView::listFollowsItsLinksAndEmptyListShowsNoViewer()
{
    MainFormFixture f;
    ScriptedDialogs dialogs;
    const int dossier = f.addDossier(QStringLiteral("Revue"));
    f.addArticle(dossier, QStringLiteral("Alpha"));
    const int beta = f.addArticle(dossier, QStringLiteral("Beta"));
    TMainForm &form = f.createForm();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    QString title, popupSource, popupText;
    QSize popupSize;
    OnNextDialog<THtmlView>([&](THtmlView *viewer) {
        auto *browser = DialogChild<QTextBrowser>(viewer, "WebBrowser_Html");
        title = DialogChild<QLabel>(viewer, "Lab_Title")->text();
        OnNextDialog<THtmlView>([&](THtmlView *popup) {
            auto *sheet = DialogChild<QTextBrowser>(popup, "WebBrowser_Html");
            popupSource = sheet->source().toLocalFile();
            popupText = sheet->toPlainText();
            popupSize = sheet->size();
            popup->accept();
        });
        // The list links each article to the sheet named after its id.
        const QString sheet = QStringLiteral("fich%1.htm").arg(beta);
        Q_EMIT browser->anchorClicked(QUrl(linkTo(anchors(browser->document()), sheet)));
        viewer->accept();
    });
    f.action("Popup_Html_List_Full")->trigger();
    // The title keeps its leading space.
    QCOMPARE(title, QStringLiteral(" Liste des articles de gazeta"));
    QCOMPARE(popupSource, HtmlPages::WorkingFolder(f.context) + QStringLiteral("fich%1.htm").arg(beta));
    QVERIFY(popupText.contains(QStringLiteral("Beta")));
    QCOMPARE(popupSize, QSize(700, 500));

    // With every article gone the list has nothing to show.
    f.db().exec(QStringLiteral("DELETE FROM ARTICLE"));
    bool viewerShown = false;
    OnNextDialog<THtmlView>([&](THtmlView *viewer) {
        viewerShown = true;
        viewer->reject();
    });
    f.action("Popup_Html_List_Full")->trigger();
    // The handler never ran: an empty list opens no viewer.
    QVERIFY(!viewerShown);
    // The only information shown is the empty-list message.
    QCOMPARE(dialogs.texts(ScriptedDialogs::Kind::Information),
             QStringList{QStringLiteral("Il n'y a pas d'enregistrements dans cette liste.")});
}

QTEST_MAIN(TestHtmlView)
#include "tst_html_view.moc"
