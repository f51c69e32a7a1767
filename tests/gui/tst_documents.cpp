/*
 * Checks the Documents page of the main window, which holds pictures and attached files. A picture
 * is stored as a DOCUMENTIMG row with a thumbnail, plus a JPEG named after its id; a file is
 * stored as a DOCUMENTFILE row plus a cabinet archive. Before each slot, init creates scratch
 * folders, points TMPDIR at one of them and puts a fake xdg-mime first on PATH. It also sends file
 * URLs to OpenRecorder instead of the desktop, and cleanup undoes all of this. Helpers set up a
 * dossier with one article on the Documents tab, add pictures through the real dialog, and insert
 * file rows directly. After a direct insert a test must switch tabs or reload so that the grid
 * shows the new row. ScriptedDialogs answers the file choices and questions from queues and
 * records every request.
 */
#include "support/MainFormFixture.h"

#include "main/Cabinet.h"
#include "main/Documents.h"
#include "main/EnterDocument.h"
#include "main/Jpeg.h"
#include "main/Picture.h"
#include "main/PreviewImage.h"
#include "storage/Dataset.h"
#include "storage/FileHelpers.h"
#include "toolkit/ScriptedDialogs.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <QtTest>

using Kind = Dialogs::Kind;

// Stands in for the desktop: records what would have been opened.
class OpenRecorder : public QObject
{
    Q_OBJECT
public:
    // Every URL handed to the desktop, in the order it arrived.
    QList<QUrl> urls;
public slots:
    // Registered by its name "open" in init, so the slot must keep that name and signature.
    void open(const QUrl &url) { urls << url; }
};

class TestDocuments : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // QtTest calls this before each slot, and cleanup after each, so every test starts from fresh
    // folders and environment.
    void init();
    void cleanup();
    void addPictureStoresRowJpegAndThumbnail();
    void documentDialogNeedsTitleAndPicture();
    void editingOnlyTheTitleKeepsThePicture();
    void deletePictureAsksThenRemovesRowAndFile();
    void previewOpensOnTheSelectedPicture();
    void attachFileStoresRowAndArchive();
    void runExtractsUnderPlainNameAndOpensIt();
    void runWithoutProgramForTheTypeSaysSo();
    void runMissingArchiveIsReported();
    void saveFileAsksBeforeReplacing();
    void saveDialogKeepsEveryCharacterOfTheName();
    void deleteKeyInGridRemovesFile();
    void popupEntriesFollowTheButtons();

private:
    // A dossier with one article, the main window on it showing the Documents page.
    TMainForm &documentsPage(MainFormFixture &f);
    // Creates or overwrites name inside the per-test folder and returns its full path; a short
    // write stops the run.
    QString writeFile(const QString &name, const QByteArray &content);
    // Writes a BMP of the given size whatever the name's extension.
    QString writeBitmap(const QString &name, int width, int height);
    // Queues file for the dialog's picture button and confirms with title; the page must already
    // be shown.
    void addPicture(MainFormFixture &f, ScriptedDialogs &dialogs, const QString &title, const QString &file);
    // Inserts a DOCUMENTFILE row and its archive directly, bypassing the UI; m_dossier and
    // m_article must be set first.
    qint64 addFileRow(MainFormFixture &f, const QString &fileName, const QByteArray &content);
    // The answer of the desktop's "xdg-mime query default" (empty: no program).
    void fakeDesktopDefault(const QString &program);

    // Per-test scratch folder; it also holds the bin folder with the fake xdg-mime.
    std::unique_ptr<QTemporaryDir> m_files;
    // Becomes TMPDIR for one test, so every extracted copy lands here.
    std::unique_ptr<QTemporaryDir> m_temp;
    // Null when TMPDIR was unset, which cleanup tells apart from an empty value.
    QByteArray m_oldTemp;
    // PATH as it was before the fake bin folder was put in front.
    QByteArray m_oldPath;
    // Set by documentsPage and read by addFileRow.
    int m_article = -1;
    int m_dossier = -1;
    OpenRecorder m_opened;
};

void TestDocuments::initTestCase()
{
    // The document dialog looks for scanners: only SANE's test backend, which answers at once.
    qputenv("SANE_CONFIG_DIR", GAZETA_FIXTURES_DIR "/sane");
}

void TestDocuments::init()
{
    // A new folder for each test; the previous one was dropped in cleanup.
    m_files = std::make_unique<QTemporaryDir>();
    // Running a file extracts it to the temporary folder: keep that in a scratch folder.
    m_temp = std::make_unique<QTemporaryDir>();
    m_oldTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", m_temp->path().toLocal8Bit());
    m_oldPath = qgetenv("PATH");
    // By default the desktop reports a program for every type, so running a file reaches the URL
    // handler.
    fakeDesktopDefault(QStringLiteral("editeur.desktop"));
    m_opened.urls.clear();
    // From here on, file URLs reach the recorder rather than the desktop.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_opened, "open");
}

void TestDocuments::cleanup()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    qputenv("PATH", m_oldPath);
    // Restores the earlier TMPDIR exactly, including the case where it was unset.
    if (m_oldTemp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", m_oldTemp);
    // Extracted copies are read-only.
    for (const QFileInfo &file : QDir(m_temp->path()).entryInfoList(QDir::Files))
        QFile(file.filePath()).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Both scratch folders are deleted here, so nothing carries over to the next test.
    m_temp.reset();
    m_files.reset();
}

// Writes a shell script named xdg-mime that prints program, or prints nothing when program is
// empty.
void TestDocuments::fakeDesktopDefault(const QString &program)
{
    const QString bin = m_files->path() + QStringLiteral("/bin");
    QDir().mkpath(bin);
    QFile script(bin + QStringLiteral("/xdg-mime"));
    // QVERIFY returns from this void helper on failure, leaving the test marked failed.
    QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
    script.write("#!/bin/sh\n");
    if (!program.isEmpty())
        script.write("echo " + program.toUtf8() + "\n");
    script.close();
    // Without the execute bit the script would not be found as a command on PATH.
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Built from m_oldPath rather than the current PATH, so repeated calls replace the fake folder
    // instead of stacking it.
    qputenv("PATH", bin.toLocal8Bit() + ':' + m_oldPath);
}

TMainForm &TestDocuments::documentsPage(MainFormFixture &f)
{
    m_dossier = f.addDossier(QStringLiteral("Revue"));
    m_article = f.addArticle(m_dossier, QStringLiteral("Le port"));
    TMainForm &form = f.createForm();
    // Index 1 is the Documents page; switching to it loads that page's lists for the current
    // article.
    f.child<QTabBar>("TabNoteBook")->setCurrentIndex(1);
    return form;
}

QString TestDocuments::writeFile(const QString &name, const QByteArray &content)
{
    const QString path = m_files->filePath(name);
    QFile file(path);
    // A failed open or a short write stops the whole run.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

QString TestDocuments::writeBitmap(const QString &name, int width, int height)
{
    // Filled blue with a red top row, so the first row differs from the rest.
    QImage picture(width, height, QImage::Format_RGB888);
    picture.fill(QColor(30, 120, 200));
    for (int x = 0; x < width; ++x)
        picture.setPixelColor(x, 0, Qt::red);
    const QString path = m_files->filePath(name);
    if (!picture.save(path, "BMP"))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Adds a picture the way the user does: the button, the dialog, its file choice and OK.
void TestDocuments::addPicture(MainFormFixture &f, ScriptedDialogs &dialogs, const QString &title,
                               const QString &file)
{
    // Consumed when the handler below presses Btn_Img.
    dialogs.openFileNames << file;
    // Registered before the click, because the click opens the dialog modally and returns only
    // after it closes.
    OnNextDialog<TEnterDocument>([title](TEnterDocument *d) {
        QTest::keyClicks(DialogChild<QLineEdit>(d, "Ed_Title"), title);
        QTest::mouseClick(DialogChild<QPushButton>(d, "Btn_Img"), Qt::LeftButton);
        QTest::mouseClick(DialogChild<QPushButton>(d, "Btn_Ok"), Qt::LeftButton);
    });
    QTest::mouseClick(f.child<QPushButton>("Btn_Document_Img_Add"), Qt::LeftButton);
}

// A file row with its archive, as attaching leaves them.
qint64 TestDocuments::addFileRow(MainFormFixture &f, const QString &fileName, const QByteArray &content)
{
    // DoType 0, a fixed type 'Texte' and a fixed size '1 Ko' are stored whatever the content.
    f.db().exec(
        QStringLiteral("INSERT INTO DOCUMENTFILE (Id_File, Id_Ref, DoType, FileName, FileType, FileSize) "
                       "VALUES (?, ?, 0, ?, 'Texte', '1 Ko')"),
        {m_dossier, m_article, fileName});
    // Takes the new row's id as the largest one, which holds while rows are added one at a time.
    const qint64 id = f.db().scalar(QStringLiteral("SELECT MAX(Id) FROM DOCUMENTFILE")).toLongLong();
    // source.bin is overwritten on each call, then packed into the archive at the row's document
    // path.
    WriteCabinet(DocumentFilePath(f.context, id), writeFile(QStringLiteral("source.bin"), content));
    return id;
}

void TestDocuments::addPictureStoresRowJpegAndThumbnail()
{
    ScriptedDialogs dialogs;
    MainFormFixture f;
    documentsPage(f);
    auto *list = f.child<QListWidget>("ListView_Document_Img");
    QCOMPARE(list->count(), 0);

    // A 180 x 120 picture, so the stored JPEG and the thumbnail can be told apart by size.
    addPicture(f, dialogs, QStringLiteral("Une du 3 mai"), writeBitmap(QStringLiteral("une.bmp"), 180, 120));

    QSqlQuery q = f.db().select(QStringLiteral("SELECT Id, Id_Ref, DoType, Title, ImgMini FROM DOCUMENTIMG"));
    QVERIFY(q.next());
    const qint64 id = q.value(0).toLongLong();
    QCOMPARE(q.value(1).toInt(), m_article);
    QCOMPARE(q.value(2).toInt(), 0);
    QCOMPARE(q.value(3).toString(), QStringLiteral("Une du 3 mai"));
    const QImage thumbnail = PictureFromBlob(q.value(4).toByteArray());
    // The thumbnail is 90 x 90 although the source is 3:2.
    QCOMPARE(thumbnail.size(), QSize(90, 90));
    QVERIFY(!q.next());
    // The stored JPEG keeps the full 180 x 120.
    QCOMPARE(JpegSize(DocumentImagePath(f.context, id)), QSize(180, 120));
    // Nothing but the stored picture is left in its folder.
    QCOMPARE(QDir(f.context.paths.dbDir + QStringLiteral("Images")).entryList(QDir::Files),
             QStringList{QStringLiteral("Doc%1.jpg").arg(id)});

    QCOMPARE(list->count(), 1);
    QCOMPARE(list->item(0)->text(), QStringLiteral("Une du 3 mai"));
    // Each list item carries its row id under Qt::UserRole.
    QCOMPARE(list->item(0)->data(Qt::UserRole).toLongLong(), id);
    QVERIFY(!list->item(0)->icon().isNull());
    // Nothing is selected yet: the buttons that act on a picture wait for one.
    QVERIFY(!f.child("Btn_Document_Img_Delete")->isEnabled());
    list->setCurrentRow(0);
    for (const char *name : {"Btn_Document_Img_Edit", "Btn_Document_Img_Delete", "Btn_Document_Img_Exe",
                             "Btn_Document_Img_Save"})
        QVERIFY2(f.child(name)->isEnabled(), name);

    // The list is rebuilt from the rows when the article is shown again.
    f.child<QTabBar>("TabNoteBook")->setCurrentIndex(0);
    QCOMPARE(list->count(), 0);
    f.child<QTabBar>("TabNoteBook")->setCurrentIndex(1);
    QCOMPARE(list->count(), 1);
    QCOMPARE(list->item(0)->text(), QStringLiteral("Une du 3 mai"));
    QCOMPARE(dialogs.count(Kind::Error), 0);
}

void TestDocuments::documentDialogNeedsTitleAndPicture()
{
    ScriptedDialogs dialogs;
    MainFormFixture f;
    documentsPage(f);
    dialogs.openFileNames << writeBitmap(QStringLiteral("a.bmp"), 40, 30);
    QStringList steps;
    OnNextDialog<TEnterDocument>([&steps](TEnterDocument *d) {
        auto *ok = DialogChild<QPushButton>(d, "Btn_Ok");
        auto *title = DialogChild<QLineEdit>(d, "Ed_Title");
        // arg(bool) prints 0 or 1, so each step records whether OK is enabled.
        steps << QStringLiteral("empty %1").arg(ok->isEnabled());
        QTest::keyClicks(title, QStringLiteral("T"));
        steps << QStringLiteral("title %1").arg(ok->isEnabled());
        QTest::mouseClick(DialogChild<QPushButton>(d, "Btn_Img"), Qt::LeftButton);
        steps << QStringLiteral("both %1").arg(ok->isEnabled());
        title->clear();
        steps << QStringLiteral("picture %1").arg(ok->isEnabled());
        // Cancel leaves no row, as the DOCUMENTIMG count shows.
        QTest::mouseClick(DialogChild<QPushButton>(d, "Btn_Cancel"), Qt::LeftButton);
    });
    QTest::mouseClick(f.child<QPushButton>("Btn_Document_Img_Add"), Qt::LeftButton);

    // OK is enabled only with both a title and a picture: 0 empty, 0 title only, 1 both, 0 picture
    // only.
    QCOMPARE(steps, (QStringList{QStringLiteral("empty 0"), QStringLiteral("title 0"),
                                 QStringLiteral("both 1"), QStringLiteral("picture 0")}));
    QCOMPARE(f.count(QStringLiteral("DOCUMENTIMG")), 0);
    // The first request recorded is the open-file choice made by Btn_Img.
    QCOMPARE(dialogs.entries.first().text, QStringLiteral("Sélectionnez une image"));
    QCOMPARE(dialogs.entries.first().filter, PictureFileFilter());
    QVERIFY(PictureFileFilter().startsWith(QStringLiteral("Toutes les images (*.jpg *.jpeg *.png")));
}

void TestDocuments::editingOnlyTheTitleKeepsThePicture()
{
    ScriptedDialogs dialogs;
    MainFormFixture f;
    documentsPage(f);
    addPicture(f, dialogs, QStringLiteral("Avant"), writeBitmap(QStringLiteral("p.bmp"), 64, 48));
    const qint64 id = f.db().scalar(QStringLiteral("SELECT Id FROM DOCUMENTIMG")).toLongLong();
    const QString jpeg = DocumentImagePath(f.context, id);
    QFile stored(jpeg);
    QVERIFY(stored.open(QIODevice::ReadOnly));
    // The stored JPEG bytes, kept to show that a title-only edit does not write the file again.
    const QByteArray bytes = stored.readAll();
    stored.close();
    const QByteArray thumbnail =
        f.db().scalar(QStringLiteral("SELECT ImgMini FROM DOCUMENTIMG")).toByteArray();
    auto *list = f.child<QListWidget>("ListView_Document_Img");
    list->setCurrentRow(0);

    QSize shown;
    OnNextDialog<TEnterDocument>([&shown](TEnterDocument *d) {
        // The dialog must open on the stored 64 x 48 picture.
        shown = d->picture().size();
        auto *title = DialogChild<QLineEdit>(d, "Ed_Title");
        title->setText(QStringLiteral("Après"));
        QTest::mouseClick(DialogChild<QPushButton>(d, "Btn_Ok"), Qt::LeftButton);
    });
    QTest::mouseClick(f.child<QPushButton>("Btn_Document_Img_Edit"), Qt::LeftButton);

    QCOMPARE(shown, QSize(64, 48));
    QCOMPARE(f.db().scalar(QStringLiteral("SELECT Title FROM DOCUMENTIMG")).toString(),
             QStringLiteral("Après"));
    QCOMPARE(list->item(0)->text(), QStringLiteral("Après"));
    QVERIFY(stored.open(QIODevice::ReadOnly));
    // The file and the thumbnail are byte for byte unchanged.
    QCOMPARE(stored.readAll(), bytes);
    QCOMPARE(f.db().scalar(QStringLiteral("SELECT ImgMini FROM DOCUMENTIMG")).toByteArray(), thumbnail);

    // A rotated picture is stored again, with its new thumbnail.
    list->setCurrentRow(0);
    OnNextDialog<TEnterDocument>([](TEnterDocument *d) {
        QTest::mouseClick(DialogChild<QPushButton>(d, "Btn_Rotation_Right"), Qt::LeftButton);
        QTest::mouseClick(DialogChild<QPushButton>(d, "Btn_Ok"), Qt::LeftButton);
    });
    QTest::mouseClick(f.child<QPushButton>("Btn_Document_Img_Edit"), Qt::LeftButton);
    // A right rotation swaps the sides: 64 x 48 becomes 48 x 64.
    QCOMPARE(JpegSize(jpeg), QSize(48, 64));
    QVERIFY(f.db().scalar(QStringLiteral("SELECT ImgMini FROM DOCUMENTIMG")).toByteArray() != thumbnail);
    QCOMPARE(dialogs.count(Kind::Error), 0);
}

void TestDocuments::deletePictureAsksThenRemovesRowAndFile()
{
    ScriptedDialogs dialogs;
    MainFormFixture f;
    documentsPage(f);
    addPicture(f, dialogs, QStringLiteral("Garder"), writeBitmap(QStringLiteral("a.bmp"), 30, 20));
    addPicture(f, dialogs, QStringLiteral("Jeter"), writeBitmap(QStringLiteral("b.bmp"), 30, 20));
    const qint64 gone =
        f.db().scalar(QStringLiteral("SELECT Id FROM DOCUMENTIMG WHERE Title='Jeter'")).toLongLong();
    auto *list = f.child<QListWidget>("ListView_Document_Img");
    QCOMPARE(list->count(), 2);
    list->setCurrentRow(1);

    // A no answer leaves both rows and both list items.
    dialogs.confirmAnswers << false;
    QTest::mouseClick(f.child<QPushButton>("Btn_Document_Img_Delete"), Qt::LeftButton);
    QCOMPARE(dialogs.lastText(), QStringLiteral("Confirmez-vous la suppression de ce document ?"));
    QCOMPARE(f.count(QStringLiteral("DOCUMENTIMG")), 2);
    QCOMPARE(list->count(), 2);

    dialogs.confirmAnswers << true;
    QTest::mouseClick(f.child<QPushButton>("Btn_Document_Img_Delete"), Qt::LeftButton);
    QCOMPARE(f.count(QStringLiteral("DOCUMENTIMG")), 1);
    QCOMPARE(f.count(QStringLiteral("DOCUMENTIMG WHERE Title='Garder'")), 1);
    // The JPEG of the deleted picture is gone as well as its row.
    QVERIFY(!QFileInfo::exists(DocumentImagePath(f.context, gone)));
    QCOMPARE(list->count(), 1);
    QCOMPARE(list->item(0)->text(), QStringLiteral("Garder"));
    // After deletion no picture is current, so Delete is disabled again.
    QVERIFY(!f.child("Btn_Document_Img_Delete")->isEnabled());
}

void TestDocuments::previewOpensOnTheSelectedPicture()
{
    ScriptedDialogs dialogs;
    MainFormFixture f;
    TMainForm &form = documentsPage(f);
    // Shown so that the list viewport has real geometry for the clicks below.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    addPicture(f, dialogs, QStringLiteral("Premier"), writeBitmap(QStringLiteral("a.bmp"), 30, 20));
    addPicture(f, dialogs, QStringLiteral("Second"), writeBitmap(QStringLiteral("b.bmp"), 30, 20));
    auto *list = f.child<QListWidget>("ListView_Document_Img");
    list->setCurrentRow(1);

    QString title;
    int row = -1;
    int rows = -1;
    OnNextDialog<TPreviewImage>([&](TPreviewImage *preview) {
        title = preview->windowTitle();
        row = preview->currentRow();
        rows = preview->rowCount();
        preview->reject();
    });
    // A double-click opens the preview as the button does.
    list->doItemsLayout();
    const QPoint second = list->visualItemRect(list->item(1)).center();
    // A press before the double-click, as a real double-click begins.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, second);
    // The preview is titled after the chosen picture and opens on its row: row 1 of 2.
    QCOMPARE(title, QStringLiteral("Images (Second)"));
    QCOMPARE(row, 1);
    QCOMPARE(rows, 2);
}

void TestDocuments::attachFileStoresRowAndArchive()
{
    ScriptedDialogs dialogs;
    MainFormFixture f;
    documentsPage(f);
    const QByteArray content(2500, 'x');
    const QString source = writeFile(QStringLiteral("notes.txt"), content);

    // A chosen file that has gone meanwhile is reported and nothing is attached.
    dialogs.openFileNames << m_files->filePath(QStringLiteral("parti.txt"));
    QTest::mouseClick(f.child<QPushButton>("Btn_Document_File_Add"), Qt::LeftButton);
    // The error names the file only, not its folder.
    QCOMPARE(dialogs.texts(Kind::Error), QStringList{QStringLiteral("Fichier \"parti.txt\" introuvable.")});
    QCOMPARE(f.count(QStringLiteral("DOCUMENTFILE")), 0);

    dialogs.openFileNames << source;
    QTest::mouseClick(f.child<QPushButton>("Btn_Document_File_Add"), Qt::LeftButton);
    // The last request is the file choice, so attaching asked nothing more.
    QCOMPARE(dialogs.entries.last().text, QStringLiteral("Sélectionnez un fichier"));
    QCOMPARE(dialogs.entries.last().filter, QStringLiteral("Tous (*)"));

    QSqlQuery q = f.db().select(QStringLiteral(
        "SELECT Id, Id_File, Id_Ref, DoType, FileName, FileType, FileSize, FileIcon FROM DOCUMENTFILE"));
    QVERIFY(q.next());
    const qint64 id = q.value(0).toLongLong();
    QCOMPARE(q.value(1).toInt(), m_dossier);
    QCOMPARE(q.value(2).toInt(), m_article);
    QCOMPARE(q.value(3).toInt(), 0);
    QCOMPARE(q.value(4).toString(), QStringLiteral("notes.txt"));
    QCOMPARE(q.value(5).toString(), FileTypeName(source));
    // 2500 bytes are shown as "2 Ko".
    QCOMPARE(q.value(6).toString(), QStringLiteral("2 Ko"));
    QCOMPARE(PictureFromBlob(q.value(7).toByteArray()).size(), QSize(32, 32));
    const QString archive = DocumentFilePath(f.context, id);
    // The archive holds a single member under kCabinetMemberName.
    QCOMPARE(CabinetMembers(archive), QStringList{kCabinetMemberName});

    auto *grid = f.child<QTableView>("Grid_Document_File");
    QCOMPARE(grid->model()->rowCount(), 1);
    // Column 1 is the name and column 3 the size.
    QCOMPARE(grid->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Nom"));
    QCOMPARE(grid->model()->index(0, 1).data().toString(), QStringLiteral("notes.txt"));
    QCOMPARE(grid->model()->index(0, 3).data().toString(), QStringLiteral("2 Ko"));
    for (const char *name : {"Btn_Document_File_Delete", "Btn_Document_File_Exe", "Btn_Document_File_Save"})
        QVERIFY2(f.child(name)->isEnabled(), name);
}

void TestDocuments::runExtractsUnderPlainNameAndOpensIt()
{
    ScriptedDialogs dialogs;
    MainFormFixture f;
    const QByteArray first("première version");
    documentsPage(f);
    // A name carrying folders only names the copy, never where it goes.
    addFileRow(f, QStringLiteral("../../rapport.txt"), first);
    // Switching tabs away and back reloads the grid after the direct insert.
    f.child<QTabBar>("TabNoteBook")->setCurrentIndex(0);
    f.child<QTabBar>("TabNoteBook")->setCurrentIndex(1);
    // Another user's file of the same name in the shared temporary folder stays as it is.
    const QString shared = m_temp->filePath(QStringLiteral("rapport.txt"));
    {
        QFile other(shared);
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("pas à nous");
    }
    const QString copy = RunFolder() + QStringLiteral("rapport.txt");
    // RunFolder() lies inside this test's TMPDIR.
    QVERIFY(copy.startsWith(m_temp->path() + QLatin1Char('/')));

    QTest::mouseClick(f.child<QPushButton>("Btn_Document_File_Exe"), Qt::LeftButton);
    QCOMPARE(m_opened.urls, QList<QUrl>{QUrl::fromLocalFile(copy)});
    QFile extracted(copy);
    QVERIFY(extracted.open(QIODevice::ReadOnly));
    QCOMPARE(extracted.readAll(), first);
    extracted.close();
    // The extracted copy has no owner write permission.
    QVERIFY(!(QFileInfo(copy).permissions() & QFileDevice::WriteOwner));

    // Another file of the same name replaces the read-only copy; a double-click runs it too.
    const QByteArray second("seconde version");
    // A second row with the same plain name, whose copy must replace the first one.
    addFileRow(f, QStringLiteral("rapport.txt"), second);
    f.child<QTabBar>("TabNoteBook")->setCurrentIndex(0);
    f.child<QTabBar>("TabNoteBook")->setCurrentIndex(1);
    auto *grid = f.child<QTableView>("Grid_Document_File");
    QCOMPARE(grid->model()->rowCount(), 2);
    const QRect cell = grid->visualRect(grid->model()->index(1, 1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    // A single click makes row 1 the current record of the document-file dataset.
    QCOMPARE(f.context.dataModule->MainDocumentFile().recNo(), 1);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    // The double-click ran the second file, so two URLs have been opened.
    QCOMPARE(m_opened.urls.size(), 2);
    QVERIFY(extracted.open(QIODevice::ReadOnly));
    // The read-only copy now holds the second row's content.
    QCOMPARE(extracted.readAll(), second);
    QCOMPARE(dialogs.count(Kind::Error), 0);
    QFile other(shared);
    QVERIFY(other.open(QIODevice::ReadOnly));
    QCOMPARE(other.readAll(), QByteArray("pas à nous"));
}

void TestDocuments::runWithoutProgramForTheTypeSaysSo()
{
    ScriptedDialogs dialogs;
    MainFormFixture f;
    documentsPage(f);
    addFileRow(f, QStringLiteral("plan.zzqq"), "inconnu");
    f.child<QTabBar>("TabNoteBook")->setCurrentIndex(0);
    f.child<QTabBar>("TabNoteBook")->setCurrentIndex(1);
    // The desktop knows no program for this type.
    fakeDesktopDefault(QString());
    QTest::mouseClick(f.child<QPushButton>("Btn_Document_File_Exe"), Qt::LeftButton);
    QVERIFY(m_opened.urls.isEmpty());
    // The error names the path the copy would have had in RunFolder().
    QCOMPARE(dialogs.texts(Kind::Error),
             QStringList{NoProgramToOpenText(RunFolder() + QStringLiteral("plan.zzqq"))});
}

void TestDocuments::saveDialogKeepsEveryCharacterOfTheName()
{
    // The real dialogs, answered from timers.
    const QString name = QStringLiteral("Notes d'été \"v2\".txt");
    const QString wanted = m_files->filePath(name);
    QString proposed;
    // A zero timer fires once the modal dialog's event loop is running, so the active modal widget
    // is the file dialog.
    QTimer::singleShot(0, this, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        proposed = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text();
        static_cast<QDialog *>(dialog)->accept();
    });
    // The returned path keeps the apostrophe, the accented letter and the quotes.
    QCOMPARE(Dialogs::instance().saveFileNameWithSuffix(nullptr, QStringLiteral("Enregistrer sous ..."),
                                                        wanted, QStringLiteral("Texte (*.txt)"),
                                                        QStringLiteral("txt"), true),
             wanted);
    QCOMPARE(proposed, name);

    // Once it exists, the question names that very file; No shows the dialog again.
    writeFile(name, "ancien");
    QString asked;
    bool shownAgain = false;
    // Each step queues the next one: accept the file dialog, answer No in the message box, then
    // find the file dialog shown again and reject it.
    QTimer::singleShot(0, this, [&] {
        static_cast<QDialog *>(QApplication::activeModalWidget())->accept();
        QTimer::singleShot(0, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            asked = box->text();
            for (QAbstractButton *button : box->buttons())
                if (button->text() == QStringLiteral("&Non"))
                    button->click();
            QTimer::singleShot(0, this, [&] {
                auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
                shownAgain = dialog != nullptr;
                if (dialog)
                    dialog->reject();
            });
        });
    });
    // Rejecting the second dialog makes the whole call return an empty path.
    QCOMPARE(Dialogs::instance().saveFileNameWithSuffix(nullptr, QStringLiteral("Enregistrer sous ..."),
                                                        wanted, QStringLiteral("Texte (*.txt)"),
                                                        QStringLiteral("txt"), true),
             QString());
    // The question text is OverwriteQuestion for that exact path, with lineBreaks applied.
    QCOMPARE(asked, Dialogs::lineBreaks(Dialogs::OverwriteQuestion(wanted)));
    QVERIFY(shownAgain);
}

void TestDocuments::runMissingArchiveIsReported()
{
    ScriptedDialogs dialogs;
    MainFormFixture f;
    documentsPage(f);
    const qint64 id = addFileRow(f, QStringLiteral("a.txt"), "a");
    // Only the archive is removed; the row stays.
    QFile::remove(DocumentFilePath(f.context, id));
    f.child<QTabBar>("TabNoteBook")->setCurrentIndex(0);
    f.child<QTabBar>("TabNoteBook")->setCurrentIndex(1);

    QTest::mouseClick(f.child<QPushButton>("Btn_Document_File_Exe"), Qt::LeftButton);
    // Running reports the missing archive and opens nothing.
    QCOMPARE(dialogs.texts(Kind::Error), QStringList{RunFileMissingText(DocumentFilePath(f.context, id))});
    QVERIFY(m_opened.urls.isEmpty());
    // Saving reports the missing archive as well and never asks for a destination.
    QTest::mouseClick(f.child<QPushButton>("Btn_Document_File_Save"), Qt::LeftButton);
    QCOMPARE(dialogs.lastText(), SaveFileMissingText(DocumentFilePath(f.context, id)));
    QCOMPARE(dialogs.count(Kind::SaveFile), 0);
    // Neither failure deletes the row.
    QCOMPARE(f.count(QStringLiteral("DOCUMENTFILE")), 1);
}

void TestDocuments::saveFileAsksBeforeReplacing()
{
    ScriptedDialogs dialogs;
    MainFormFixture f;
    documentsPage(f);
    addFileRow(f, QStringLiteral("compte rendu.odt"), "contenu joint");
    f.child<QTabBar>("TabNoteBook")->setCurrentIndex(0);
    f.child<QTabBar>("TabNoteBook")->setCurrentIndex(1);
    const QString target = writeFile(QStringLiteral("existant.odt"), "ancien");
    auto contentOf = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };

    // Picks an existing file as the destination and answers No to the replace question.
    dialogs.saveFileNames << target;
    dialogs.confirmAnswers << false;
    QTest::mouseClick(f.child<QPushButton>("Btn_Document_File_Save"), Qt::LeftButton);
    // The entry before the question is the save dialog request.
    const ScriptedDialogs::Entry asked = dialogs.entries.at(dialogs.entries.size() - 2);
    QCOMPARE(asked.kind, Kind::SaveFile);
    QCOMPARE(asked.text, QStringLiteral("Enregistrer sous ..."));
    // The dialog proposes the attached file's plain name.
    QCOMPARE(asked.dir, QStringLiteral("compte rendu.odt"));
    // The filter is built from the type and the file's extension.
    QCOMPARE(asked.filter, QStringLiteral("Texte (*.odt)"));
    QCOMPARE(dialogs.lastText(),
             QStringLiteral("Souhaitez-vous remplacer le fichier ") + target + QStringLiteral(" existant."));
    // After No, the existing file keeps its content.
    QCOMPARE(contentOf(target), QByteArray("ancien"));

    dialogs.saveFileNames << target;
    dialogs.confirmAnswers << true;
    QTest::mouseClick(f.child<QPushButton>("Btn_Document_File_Save"), Qt::LeftButton);
    // After Yes, the attached content replaces it.
    QCOMPARE(contentOf(target), QByteArray("contenu joint"));

    // A new name is written without a question.
    const int questions = dialogs.count(Kind::Confirm);
    const QString fresh = m_files->filePath(QStringLiteral("nouveau.odt"));
    dialogs.saveFileNames << fresh;
    QTest::mouseClick(f.child<QPushButton>("Btn_Document_File_Save"), Qt::LeftButton);
    QCOMPARE(contentOf(fresh), QByteArray("contenu joint"));
    QCOMPARE(dialogs.count(Kind::Confirm), questions);
}

void TestDocuments::deleteKeyInGridRemovesFile()
{
    ScriptedDialogs dialogs;
    MainFormFixture f;
    TMainForm &form = documentsPage(f);
    const qint64 id = addFileRow(f, QStringLiteral("a.txt"), "a");
    f.child<QTabBar>("TabNoteBook")->setCurrentIndex(0);
    f.child<QTabBar>("TabNoteBook")->setCurrentIndex(1);
    // Shown so that the grid can take keyboard focus.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto *grid = f.child<QTableView>("Grid_Document_File");
    grid->setFocus();

    dialogs.confirmAnswers << false;
    // The grid reacts to the key release, so only the release is sent.
    QTest::keyRelease(grid, Qt::Key_Delete);
    QCOMPARE(dialogs.texts(Kind::Confirm),
             QStringList{QStringLiteral("Confirmez-vous la suppression de ce fichier ?")});
    QCOMPARE(f.count(QStringLiteral("DOCUMENTFILE")), 1);

    dialogs.confirmAnswers << true;
    QTest::keyRelease(grid, Qt::Key_Delete);
    QCOMPARE(f.count(QStringLiteral("DOCUMENTFILE")), 0);
    QVERIFY(!QFileInfo::exists(DocumentFilePath(f.context, id)));
    QCOMPARE(grid->model()->rowCount(), 0);
    // With no row left, Delete is disabled.
    QVERIFY(!f.child("Btn_Document_File_Delete")->isEnabled());

    // With nothing left the key does nothing.
    QTest::keyRelease(grid, Qt::Key_Delete);
    // The third key press asked nothing: there are still only the two earlier questions.
    QCOMPARE(dialogs.count(Kind::Confirm), 2);
}

void TestDocuments::popupEntriesFollowTheButtons()
{
    ScriptedDialogs dialogs;
    MainFormFixture f;
    documentsPage(f);
    auto *images = f.child<QMenu>("Popup_Document_Img");
    auto *files = f.child<QMenu>("Popup_Document_File");
    // One character per visible, non-separator entry: 1 if enabled, 0 if not.
    auto entries = [&](QMenu *menu) {
        QString state;
        for (QAction *a : menu->actions())
            if (!a->isSeparator() && a->isVisible())
                state += a->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        return state;
    };

    // aboutToShow is emitted directly, which updates the entries without opening the menu.
    emit images->aboutToShow();
    // With no picture, only the first entry is enabled.
    QCOMPARE(entries(images), QStringLiteral("10000"));
    emit files->aboutToShow();
    QCOMPARE(entries(files), QStringLiteral("1000"));

    addPicture(f, dialogs, QStringLiteral("Vue"), writeBitmap(QStringLiteral("a.bmp"), 30, 20));
    f.child<QListWidget>("ListView_Document_Img")->setCurrentRow(0);
    addFileRow(f, QStringLiteral("a.txt"), "a");
    // Reloads the grid after the direct insert, so that the file row is current.
    f.form->ReloadFiles();
    emit images->aboutToShow();
    // With a picture selected and a file present, every entry is enabled.
    QCOMPARE(entries(images), QStringLiteral("11111"));
    emit files->aboutToShow();
    QCOMPARE(entries(files), QStringLiteral("1111"));
    // The file menu's edit entry is hidden, which is why that menu counts four entries.
    QVERIFY(!f.action("Popup_Document_File_Edit")->isVisible());
}

// Creates the application and runs every private slot, calling init and cleanup around each one.
QTEST_MAIN(TestDocuments)
#include "tst_documents.moc"
