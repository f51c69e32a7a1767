/*
 * Qt Test cases for the picture windows: entering a document picture, scanning, previewing with
 * navigation, zoom and print, holding an object file, viewing a picture and saving a copy. Most
 * tests create a ScriptedDialogs that records messages and answers file and print dialogs, and
 * OnNextDialog callbacks act on modal windows while the calling code waits. Database tests use
 * MainFormFixture, and addPictures inserts DOCUMENTIMG rows for article 7 and writes their JPEGs
 * where DocumentImagePath points. init gives every test a fresh temporary folder and default
 * Settings, and initTestCase points SANE at the fixture configuration so scans really run.
 */
#include "support/MainFormFixture.h"

#include "app/Settings.h"
#include "main/Documents.h"
#include "main/EnterDocument.h"
#include "main/EnterObjectFile.h"
#include "main/Jpeg.h"
#include "main/Picture.h"
#include "main/PreviewImage.h"
#include "main/TwainScan.h"
#include "main/ViewImage.h"
#include "storage/Dataset.h"
#include "toolkit/ScriptedDialogs.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using Kind = Dialogs::Kind;

namespace {

// A picture whose pixels all differ, so that a turn shows in every one of them.
QImage patterned(int width, int height)
{
    // 24-bit RGB with red from x, green from y and blue mixing both; for example, pixel (10, 20)
    // gets (10, 20, 130), since 10*7 + 20*3 = 130.
    QImage picture(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixelColor(x, y, QColor(x % 256, y % 256, (x * 7 + y * 3) % 256));
    return picture;
}

// The pages of a PDF file, each as wide ("L") or high ("P") as its media box says.
QString pageShapes(const QString &pdf)
{
    QFile file(pdf);
    // An unreadable file yields "missing", so the comparison fails with a visible word instead of
    // an empty shape list.
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("missing");
    // Latin-1 maps each byte to one character, so binary streams in the PDF cannot break the text
    // that the expression searches.
    const QString text = QString::fromLatin1(file.readAll());
    QString shapes;
    // Matches a page dictionary ("/Page" not followed by "s", which skips the page tree), then
    // lazily reaches its MediaBox without crossing a ">", and captures the box's third and fourth
    // numbers, the upper-right x and y. It is static, so it is compiled once.
    static const QRegularExpression page(
        QStringLiteral(
            "/Type /Page\\b(?!s)[^>]*?/MediaBox \\[\\s*[\\d.]+\\s+[\\d.]+\\s+([\\d.]+)\\s+([\\d.]+)"),
        QRegularExpression::DotMatchesEverythingOption);
    for (auto it = page.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Wider than high gives 'L', otherwise 'P', so a square page counts as 'P'; for example,
        // [0 0 842 595] gives 'L'.
        shapes += m.captured(1).toDouble() > m.captured(2).toDouble() ? QLatin1Char('L') : QLatin1Char('P');
    }
    return shapes;
}

} // namespace

// Holds the picture window tests; m_dir and m_settings are rebuilt before every test by init.
class TestPictureWindows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void enterDocumentPlacesAndRotatesThePicture();
    void scanFillsTheDocumentPicture();
    void scanShowsTheDeviceSettingsWhenAsked();
    void twainScanScansWhenShown();
    void scanPhotoStoresThePicture();
    void previewNavigates();
    void previewZoomsAndScrolls();
    void previewWithoutPictures();
    void printWritesOnePagePerPicture_data();
    void printWritesOnePagePerPicture();
    void printDialogOffersPageNumbersFromTwoPictures();
    void objectFileShowsTheFile_data();
    void objectFileShowsTheFile();
    void viewPictureFitsTheWindow();
    void savePictureAsAsksForTheName();

private:
    QString writeJpeg(const QString &name, const QImage &picture);
    // Rows of DOCUMENTIMG for one article, with their JPEG files (a null
    // picture leaves the file out).
    QList<qint64> addPictures(MainFormFixture &f, const QList<QPair<QString, QImage>> &pictures);

    // Receives every file a test writes; replacing it in init drops the previous test's folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Reset per test, so a change such as ShowTwainUI in one test does not reach the next.
    Settings m_settings;
};

// Runs once before any test, so the variable is set before SANE first reads its configuration.
void TestPictureWindows::initTestCase()
{
    // SANE's test backend, with two virtual scanners: a scan really runs.
    qputenv("SANE_CONFIG_DIR", GAZETA_FIXTURES_DIR "/sane");
}

void TestPictureWindows::init()
{
    // Each test gets its own empty folder, so file names such as "absent.jpg" never collide with
    // earlier runs.
    m_dir = std::make_unique<QTemporaryDir>();
    m_settings = Settings();
}

// Writes the picture at JPEG quality 90 inside the test folder and returns its full path for the
// loading calls.
QString TestPictureWindows::writeJpeg(const QString &name, const QImage &picture)
{
    const QString path = m_dir->filePath(name);
    WriteJpeg(picture, path, 90);
    return path;
}

QList<qint64> TestPictureWindows::addPictures(MainFormFixture &f,
                                              const QList<QPair<QString, QImage>> &pictures)
{
    QList<qint64> ids;
    for (const auto &[title, picture] : pictures) {
        // Id_Ref 7 and DoType 0 are the values that DocumentImagesPreviewSql(0, 7) selects in the
        // preview tests.
        f.db().exec(QStringLiteral("INSERT INTO DOCUMENTIMG (Id_Ref, DoType, Title) VALUES (7, 0, ?)"),
                    {title});
        // The largest Id is taken as the row just inserted, which holds because rows are added one
        // at a time.
        const qint64 id = f.db().scalar(QStringLiteral("SELECT MAX(Id) FROM DOCUMENTIMG")).toLongLong();
        // A null picture leaves a row without a file, which the preview and scan tests use for the
        // missing-file paths.
        if (!picture.isNull())
            WriteJpeg(picture, DocumentImagePath(f.context, id), 90);
        ids << id;
    }
    return ids;
}

void TestPictureWindows::enterDocumentPlacesAndRotatesThePicture()
{
    ScriptedDialogs dialogs;
    TEnterDocument dialog(m_settings);
    dialog.resize(700, 520);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *frame = DialogChild<QFrame>(&dialog, "Pan_Img_Cadre");
    auto *image = DialogChild<QLabel>(&dialog, "Img_Document");
    auto *label = DialogChild<QLabel>(&dialog, "Lab_Image");
    // Read after the window is exposed, so the frame has its final layout; each expected geometry
    // is FitPicture's rectangle moved into this box.
    const QRect box = frame->contentsRect();
    QCOMPARE(label->text(), QStringLiteral("Image"));

    // A small picture keeps its size, centred.
    QVERIFY(dialog.LoadPictureFile(writeJpeg(QStringLiteral("petit.jpg"), patterned(40, 30))));
    QCOMPARE(image->geometry(),
             FitPicture(box.width(), box.height(), 40, 30).rect().translated(box.topLeft()));
    // At natural size the label is not stretched; only a reduced picture uses scaled contents.
    QVERIFY(!image->hasScaledContents());

    // A large one is reduced to the frame, keeping its proportions.
    const QImage wide = patterned(1200, 300);
    QVERIFY(dialog.LoadPictureFile(writeJpeg(QStringLiteral("large.jpg"), wide)));
    QCOMPARE(label->text(), QStringLiteral("Image (1200 x 300)"));
    QCOMPARE(image->geometry(),
             FitPicture(box.width(), box.height(), 1200, 300).rect().translated(box.topLeft()));
    // With a 700-pixel-wide dialog, a 1200-pixel-wide picture is limited by the frame width.
    QCOMPARE(image->width(), box.width());
    QVERIFY(image->hasScaledContents());
    QVERIFY(dialog.pictureChanged());

    const QImage before = dialog.picture();
    QTest::mouseClick(DialogChild<QPushButton>(&dialog, "Btn_Rotation_Right"), Qt::LeftButton);
    // The expectation comes from RotatePicture on a copy, so the button must give exactly the same
    // pixels, and the label shows the swapped size.
    QImage expected = before;
    RotatePicture(expected, 90);
    QCOMPARE(dialog.picture(), expected);
    QCOMPARE(label->text(), QStringLiteral("Image (300 x 1200)"));
    QCOMPARE(image->geometry(),
             FitPicture(box.width(), box.height(), 300, 1200).rect().translated(box.topLeft()));
    QTest::mouseClick(DialogChild<QPushButton>(&dialog, "Btn_Rotation_Left"), Qt::LeftButton);
    // A left turn after a right one restores the original, compared in its 24-bit form.
    QCOMPARE(dialog.picture(), To24Bit(before));

    // A file that is not a picture changes nothing.
    QFile bad(m_dir->filePath(QStringLiteral("faux.bmp")));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("pas une image");
    bad.close();
    // The failed load returns false, raises one error message and leaves the label showing the
    // previous picture's size.
    QVERIFY(!dialog.LoadPictureFile(bad.fileName()));
    QCOMPARE(dialogs.count(Kind::Error), 1);
    QCOMPARE(label->text(), QStringLiteral("Image (1200 x 300)"));
}

void TestPictureWindows::scanFillsTheDocumentPicture()
{
    ScriptedDialogs dialogs;
    TEnterDocument dialog(m_settings);
    dialog.show();
    auto *scan = DialogChild<QPushButton>(&dialog, "Btn_Scan");
    // Scanners are listed without blocking, so the test waits for the list before expecting the
    // scan button to be enabled.
    QTRY_VERIFY(dialog.scannersListed());
    QVERIFY(scan->isEnabled());
    QVERIFY(!dialog.pictureChanged());

    // The click scans and returns with the picture in place, which is then read right away.
    QTest::mouseClick(scan, Qt::LeftButton);
    const QImage picture = dialog.picture();
    QVERIFY(picture.width() > 100 && picture.height() > 100);
    QCOMPARE(picture.format(), QImage::Format_RGB888);
    QVERIFY(dialog.pictureChanged());
    QCOMPARE(DialogChild<QLabel>(&dialog, "Lab_Image")->text(), PictureLabelText(picture));
    // No settings window without the option, and no message.
    QVERIFY(dialogs.entries.isEmpty());
}

// Compares a scan without device settings with one made through the ScannerOptions window at twice
// the resolution, then checks that cancelling that window returns no picture.
void TestPictureWindows::scanShowsTheDeviceSettingsWhenAsked()
{
    ScriptedDialogs dialogs;
    QWidget owner;
    const QSize plain = AcquirePicture(m_settings, &owner).size();
    // The test backend's page at its default 50 dpi.
    QVERIFY2(plain.width() > 100 && plain.height() > 100,
             qPrintable(QStringLiteral("%1x%2").arg(plain.width()).arg(plain.height())));

    // With this option, AcquirePicture first opens the device settings window that the next
    // callback handles.
    m_settings.ShowTwainUI = true;
    QString seen;
    OnNextDialog<QDialog>([&seen](QDialog *window) {
        seen = window->objectName();
        // Twice the default resolution: the picture doubles.
        auto *resolution = DialogChild<QDoubleSpinBox>(window, "Opt_resolution");
        const double doubled = resolution->value() * 2;
        resolution->setValue(doubled);
        // The settings are shown again as the device took them.
        QTRY_VERIFY(window->findChild<QDoubleSpinBox *>(QStringLiteral("Opt_resolution")) != resolution);
        QCOMPARE(DialogChild<QDoubleSpinBox>(window, "Opt_resolution")->value(), doubled);
        QTest::mouseClick(DialogChild<QPushButton>(window, "Btn_Ok"), Qt::LeftButton);
    });
    const QSize fine = AcquirePicture(m_settings, &owner).size();
    QCOMPARE(seen, QStringLiteral("ScannerOptions"));
    // Two pixels of slack allow for rounding at the doubled resolution; for example, 157 pixels
    // wide must become at least 312.
    QVERIFY2(fine.width() >= plain.width() * 2 - 2 && fine.height() >= plain.height() * 2 - 2,
             qPrintable(QStringLiteral("%1x%2").arg(fine.width()).arg(fine.height())));

    // Giving up there scans nothing.
    OnNextDialog<QDialog>([](QDialog *window) { window->reject(); });
    QVERIFY(AcquirePicture(m_settings, &owner).isNull());
    QVERIFY(dialogs.entries.isEmpty());
}

void TestPictureWindows::twainScanScansWhenShown()
{
    ScriptedDialogs dialogs;
    // The window starts scanning only once shown, so OK stays disabled until a picture has
    // arrived.
    TTwainScan window(m_settings);
    auto *ok = DialogChild<QPushButton>(&window, "Btn_Ok");
    QVERIFY(!ok->isEnabled());
    QCOMPARE(window.windowTitle(), QStringLiteral("Numérisation d'une image"));
    window.show();
    QTRY_VERIFY(ok->isEnabled());
    const QSize scanned = window.picture().size();
    QCOMPARE(DialogChild<QLabel>(&window, "Lab_Image")->text(), PictureLabelText(window.picture()));
    QTest::mouseClick(DialogChild<QPushButton>(&window, "Btn_Rotation_Left"), Qt::LeftButton);
    // A left turn swaps width and height; for example, 400x600 becomes 600x400.
    QCOMPARE(window.picture().size(), scanned.transposed());
    QVERIFY(dialogs.entries.isEmpty());
}

// Runs ScanPhoto twice on one DOCUMENTIMG row: a cancelled scan stores nothing, and a completed
// one writes the JPEG to target and a 90x90 thumbnail into ImgMini.
void TestPictureWindows::scanPhotoStoresThePicture()
{
    ScriptedDialogs dialogs;
    MainFormFixture f;
    const qint64 id = addPictures(f, {{QStringLiteral("scan"), QImage()}}).first();
    Dataset &images = f.context.dataModule->DocumentImg();
    // The dataset is narrowed to the single row, so ScanPhoto acts on that row only.
    images.setWhere(QStringLiteral("WHERE DocumentImg.Id=") + QString::number(id));
    images.open();
    const QString target = DocumentImagePath(f.context, id);

    // Cancelled: nothing stored.
    OnNextDialog<TTwainScan>([](TTwainScan *window) { window->reject(); });
    // The lambda supplies the file path for the row's id, so the JPEG goes to the path the test
    // checks.
    QVERIFY(!ScanPhoto(
        images, 90, 90, QStringLiteral("ImgMini"), [&](qint64) { return target; }, m_settings, nullptr));
    QVERIFY(!QFileInfo::exists(target));

    // Polled from the event loop rather than waited for inside it: the window
    // may look active while its scan's progress loop starts, and waiting there
    // would keep that loop from returning the picture.
    QSize scanned;
    QTimer poll;
    poll.setInterval(20);
    QElapsedTimer waited;
    waited.start();
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *window = qobject_cast<TTwainScan *>(QApplication::activeModalWidget());
        if (window == nullptr)
            return;
        auto *ok = DialogChild<QPushButton>(window, "Btn_Ok");
        if (ok->isEnabled()) {
            poll.stop();
            scanned = window->picture().size();
            QTest::mouseClick(ok, Qt::LeftButton);
        } else if (waited.elapsed() > 60000) {
            poll.stop();
            window->reject();
        }
    });
    poll.start();
    QVERIFY(ScanPhoto(
        images, 90, 90, QStringLiteral("ImgMini"), [&](qint64) { return target; }, m_settings, nullptr));
    // The stored file has the dimensions of the picture the window showed when OK was clicked.
    QCOMPARE(JpegSize(target), scanned);
    QCOMPARE(PictureFromBlob(f.db().scalar(QStringLiteral("SELECT ImgMini FROM DOCUMENTIMG")).toByteArray())
                 .size(),
             QSize(90, 90));
    QVERIFY(dialogs.entries.isEmpty());
}

// Walks a three-row preview whose third row has no file, checking the title and the enabled state
// of each button after every move.
void TestPictureWindows::previewNavigates()
{
    ScriptedDialogs dialogs;
    MainFormFixture f;
    const QList<qint64> ids = addPictures(f, {{QStringLiteral("un"), patterned(160, 120)},
                                              {QStringLiteral("deux"), patterned(120, 160)},
                                              {QStringLiteral("trois"), QImage()}});
    TPreviewImage preview(f.db(), QStringLiteral("Images"), TPreviewImage::ZoomMode::FitWindow,
                          QStringLiteral("Doc"), f.path(QStringLiteral("Images/")),
                          DocumentImagesPreviewSql(0, 7), ids.at(1), TPreviewImage::Placement::Centred);
    // Builds the title, then one flag per button in the order First, Prior, Next, Last, Print,
    // Save; "111111" means all six are enabled.
    auto state = [&] {
        QString s = preview.windowTitle() + QLatin1Char(' ');
        for (const char *name : {"Btn_First", "Btn_Prior", "Btn_Next", "Btn_Last", "Btn_Print", "Btn_Save"})
            s += DialogChild(&preview, name)->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        return s;
    };
    auto click = [&](const char *name) {
        QTest::mouseClick(DialogChild<QToolButton>(&preview, name), Qt::LeftButton);
    };

    QCOMPARE(preview.rowCount(), 3);
    // Opening at ids[1] selects the middle row, 1, from which every move is possible.
    QCOMPARE(preview.currentRow(), 1);
    QCOMPARE(state(), QStringLiteral("Images (deux) 111111"));
    QCOMPARE(preview.picture().size(), QSize(120, 160));

    click("Btn_Next");
    // On the last row Next and Last are off, and with no file Print and Save are off too, giving
    // "110000".
    QCOMPARE(state(), QStringLiteral("Images (trois) 110000"));
    QVERIFY(preview.picture().isNull());
    // The missing file is reported once, naming the path that DocumentImagePath gives for that
    // row's id.
    QCOMPARE(dialogs.texts(Kind::Error),
             QStringList{PrintPictureMissingText(DocumentImagePath(f.context, ids.at(2)))});

    click("Btn_First");
    QCOMPARE(state(), QStringLiteral("Images (un) 001111"));
    QCOMPARE(preview.picture().size(), QSize(160, 120));
    click("Btn_Last");
    QCOMPARE(preview.currentRow(), 2);
    click("Btn_Prior");
    QCOMPARE(state(), QStringLiteral("Images (deux) 111111"));

    // Starting without a row chosen shows the first; a single row offers no moves.
    TPreviewImage single(f.db(), QStringLiteral("Images"), TPreviewImage::ZoomMode::FitWindow,
                         QStringLiteral("Doc"), f.path(QStringLiteral("Images/")),
                         DocumentImagesPreviewSql(0, 7) + QStringLiteral(" AND DOCUMENTIMG.Title='un'"), -1,
                         TPreviewImage::Placement::Centred);
    // An id of -1 selects row 0, and with one row the four movement buttons stay disabled.
    QCOMPARE(single.currentRow(), 0);
    for (const char *name : {"Btn_First", "Btn_Prior", "Btn_Next", "Btn_Last"})
        QVERIFY2(!DialogChild(&single, name)->isEnabled(), name);
}

// Checks the three zoom modes on a 1600x1200 picture, and that wheel and drag move the scroll
// bars.
void TestPictureWindows::previewZoomsAndScrolls()
{
    ScriptedDialogs dialogs;
    MainFormFixture f;
    const QList<qint64> ids = addPictures(f, {{QStringLiteral("grand"), patterned(1600, 1200)}});
    TPreviewImage preview(f.db(), QStringLiteral("Images"), TPreviewImage::ZoomMode::FitWindow,
                          QStringLiteral("Doc"), f.path(QStringLiteral("Images/")),
                          DocumentImagesPreviewSql(0, 7), ids.first(), TPreviewImage::Placement::Centred);
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    auto *cadre = DialogChild<QScrollArea>(&preview, "Cadre");
    auto *image = DialogChild<QLabel>(&preview, "Image");
    QScrollBar *horizontal = cadre->horizontalScrollBar();
    QScrollBar *vertical = cadre->verticalScrollBar();
    const int w = cadre->width();
    const int h = cadre->height();

    // In fit-to-window mode the picture fits the scroll area less 25 pixels and sits 10 pixels in,
    // so nothing scrolls vertically.
    QCOMPARE(image->geometry(), FitPicture(w - 25, h - 25, 1600, 1200).rect().translated(10, 10));
    QVERIFY(DialogChild(&preview, "Pan_Preview")->rect().contains(image->geometry()));
    QCOMPARE(vertical->maximum(), 0);

    QTest::mouseClick(DialogChild<QToolButton>(&preview, "spbPreview100Percent"), Qt::LeftButton);
    QCOMPARE(preview.zoomMode(), TPreviewImage::ZoomMode::Actual);
    QCOMPARE(image->geometry(), QRect(10, 10, 1600, 1200));
    // The scrolling goes 10 pixels beyond the picture.
    QCOMPARE(DialogChild(&preview, "Pan_Preview")->size(), QSize(1620, 1220));
    QCOMPARE(vertical->value(), 0);

    // Two notches of the wheel down: 8 pixels.
    const QPoint inside = cadre->viewport()->rect().center();
    // An angle delta of -240 is two wheel notches downward.
    QWheelEvent wheel(inside, cadre->viewport()->mapToGlobal(inside), QPoint(), QPoint(0, -240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(cadre->viewport(), &wheel);
    QCOMPARE(vertical->value(), 8);

    // Dragging the picture up and left moves the view down and right.
    QTest::mousePress(image, Qt::LeftButton, {}, QPoint(300, 300));
    // The move is sent directly with the left button held, so the label sees a drag from (300,
    // 300) to (260, 270).
    QMouseEvent move(QEvent::MouseMove, QPointF(260, 270), image->mapToGlobal(QPointF(260, 270)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(image, &move);
    QTest::mouseRelease(image, Qt::LeftButton, {}, QPoint(260, 270));
    // The picture moved by (-40, -30), so horizontal goes from 0 to 40 and vertical from 8 to 38.
    QCOMPARE(horizontal->value(), 40);
    QCOMPARE(vertical->value(), 38);

    // Fitting to the width starts again from the top.
    QTest::mouseClick(DialogChild<QToolButton>(&preview, "spbPreviewWidth"), Qt::LeftButton);
    // The box height is the picture height scaled to the area width less 20, minus 25; for
    // example, w = 820 gives 1200/1600*800 - 25 = 575.
    const int boxHeight = int(1200.0L / 1600 * (w - 20)) - 25;
    QCOMPARE(image->geometry(), FitPicture(w - 45, boxHeight, 1600, 1200).rect().translated(10, 10));
    QCOMPARE(vertical->value(), 0);
    QCOMPARE(horizontal->value(), 0);
    QVERIFY(dialogs.entries.isEmpty());
}

// With no matching rows, the preview has no picture, disables its navigation, print and save
// buttons, and shows the bare title.
void TestPictureWindows::previewWithoutPictures()
{
    ScriptedDialogs dialogs;
    MainFormFixture f;
    TPreviewImage preview(f.db(), QStringLiteral("Images"), TPreviewImage::ZoomMode::FitWindow,
                          QStringLiteral("Doc"), f.path(QStringLiteral("Images/")),
                          DocumentImagesPreviewSql(0, 7), -1, TPreviewImage::Placement::Centred);
    QCOMPARE(preview.rowCount(), 0);
    QVERIFY(preview.picture().isNull());
    for (const char *name : {"Btn_First", "Btn_Next", "Btn_Print", "Btn_Save"})
        QVERIFY2(!DialogChild(&preview, name)->isEnabled(), name);
    QCOMPARE(preview.windowTitle(), QStringLiteral("Images"));
    QVERIFY(dialogs.entries.isEmpty());
}

void TestPictureWindows::printWritesOnePagePerPicture_data()
{
    // Each row gives the print range, its first and last page (1-based over the rows), the copy
    // count and the expected shapes of the PDF pages.
    QTest::addColumn<int>("range");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("copies");
    QTest::addColumn<QString>("pages");
    // Rows: wide, high, wide; the preview shows the second.
    QTest::newRow("all") << int(QPrinter::AllPages) << 0 << 0 << 1 << QStringLiteral("LPL");
    // Pages 2 to 3 are the high and the second wide picture, giving "PL".
    QTest::newRow("range") << int(QPrinter::PageRange) << 2 << 3 << 1 << QStringLiteral("PL");
    // Selection prints only the current row, the high picture shown by the preview.
    QTest::newRow("selection") << int(QPrinter::Selection) << 0 << 0 << 1 << QStringLiteral("P");
    // Two copies of pages 1 to 2 repeat each page before the next, giving "LLPP".
    QTest::newRow("copies") << int(QPrinter::PageRange) << 1 << 2 << 2 << QStringLiteral("LLPP");
}

void TestPictureWindows::printWritesOnePagePerPicture()
{
    QFETCH(int, range);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, copies);
    QFETCH(QString, pages);
    ScriptedDialogs dialogs;
    MainFormFixture f;
    const QList<qint64> ids = addPictures(f, {{QStringLiteral("large"), patterned(400, 200)},
                                              {QStringLiteral("haute"), patterned(200, 400)},
                                              {QStringLiteral("basse"), patterned(300, 100)}});
    TPreviewImage preview(f.db(), QStringLiteral("Images"), TPreviewImage::ZoomMode::FitWindow,
                          QStringLiteral("Doc"), f.path(QStringLiteral("Images/")),
                          DocumentImagesPreviewSql(0, 7), ids.at(1), TPreviewImage::Placement::Centred);
    const QString pdf = m_dir->filePath(QStringLiteral("images.pdf"));
    // The scripted answer stands in for the print dialog and sends the output to the PDF file.
    dialogs.printAnswers << ScriptedDialogs::PrintAnswer{QPrinter::PrintRange(range), from, to, copies, pdf};

    QTest::mouseClick(DialogChild<QToolButton>(&preview, "Btn_Print"), Qt::LeftButton);
    QCOMPARE(dialogs.entries.first().kind, Kind::Print);
    // The recorded text is the page count offered to the dialog, one per row.
    QCOMPARE(dialogs.entries.first().text, QStringLiteral("3"));
    QCOMPARE(pageShapes(pdf), pages);
    QCOMPARE(dialogs.entries.size(), 1);
}

// Opens the real print dialog with 1 and then 3 pages and checks whether the page range controls
// are shown.
void TestPictureWindows::printDialogOffersPageNumbersFromTwoPictures()
{
    // The real print dialog, looked at and cancelled from a timer.
    for (int pages : {1, 3}) {
        // Both flags start true, so if the timer never inspected the dialog the list check fails
        // instead of passing.
        bool rangeShown = true;
        bool listShown = true;
        // A zero timer fires once the dialog's modal loop runs, which is when activeModalWidget
        // returns it.
        QTimer::singleShot(0, this, [&] {
            auto *dialog = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            auto *range = dialog->findChild<QWidget *>(QStringLiteral("printRange"));
            auto *list = dialog->findChild<QWidget *>(QStringLiteral("pagesRadioButton"));
            rangeShown = range && !range->isHidden();
            listShown = list && !list->isHidden();
            dialog->reject();
        });
        QPrinter printer;
        // The dialog is rejected from the timer, so print returns false.
        QVERIFY(!Dialogs::instance().print(nullptr, printer, pages, true));
        // The range box appears only for two or more pages, while the page list is never offered.
        QCOMPARE(rangeShown, pages >= 2);
        QVERIFY(!listShown);
    }
}

void TestPictureWindows::objectFileShowsTheFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<QString>("size");
    // Sizes are shown in whole thousands of bytes, rounded down: 2500 gives 2, 999 gives 0 and
    // 1000 gives 1.
    QTest::newRow("text") << QStringLiteral("notes.txt") << 2500 << QStringLiteral("2 Ko");
    QTest::newRow("under a thousand") << QStringLiteral("photo.png") << 999 << QStringLiteral("0 Ko");
    QTest::newRow("unknown type") << QStringLiteral("donnees.zzq") << 1000 << QStringLiteral("1 Ko");
}

void TestPictureWindows::objectFileShowsTheFile()
{
    QFETCH(QString, name);
    QFETCH(int, bytes);
    QFETCH(QString, size);
    ScriptedDialogs dialogs;
    const QString path = m_dir->filePath(name);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(bytes, 'a'));
    file.close();

    TEnterObjectFile holder;
    auto *ok = DialogChild<QPushButton>(&holder, "Btn_Ok");
    QVERIFY(!ok->isEnabled());
    // Queued answers: the first file chooser returns a missing file, the second the real one.
    dialogs.openFileNames << m_dir->filePath(QStringLiteral("absent.txt")) << path;
    // A missing file makes ChooseFile fail with a message naming only the file and keeps OK
    // disabled.
    QVERIFY(!holder.ChooseFile());
    QCOMPARE(dialogs.lastText(), QStringLiteral("Fichier \"absent.txt\" introuvable."));
    QVERIFY(!ok->isEnabled());

    QTest::mouseClick(DialogChild<QPushButton>(&holder, "Btn_File"), Qt::LeftButton);
    // The held path is the absolute form of the chosen file.
    QCOMPARE(holder.filePath(), QFileInfo(path).absoluteFilePath());
    QCOMPARE(DialogChild<QLabel>(&holder, "Lab_Name")->text(), name);
    QCOMPARE(DialogChild<QLabel>(&holder, "Lab_Type")->text(), FileTypeName(path));
    QCOMPARE(DialogChild<QLabel>(&holder, "Lab_Size")->text(), size);
    QCOMPARE(holder.iconImage().size(), QSize(32, 32));
    QVERIFY(!DialogChild<QLabel>(&holder, "Img_Icon")->pixmap().isNull());
    QVERIFY(ok->isEnabled());

    // The comment column holds 255 characters.
    QTest::keyClicks(DialogChild<QPlainTextEdit>(&holder, "Memo_Remark"), QString(300, QLatin1Char('c')));
    // Typing 300 characters keeps only 255.
    QCOMPARE(holder.remark().size(), 255);
}

void TestPictureWindows::viewPictureFitsTheWindow()
{
    ScriptedDialogs dialogs;
    const QString missing = m_dir->filePath(QStringLiteral("absent.jpg"));
    // A missing file is reported as an error and no view window opens.
    ViewPicture(missing, nullptr);
    QCOMPARE(dialogs.texts(Kind::Error), QStringList{ViewPictureMissingText(missing)});

    QSize shown;
    // The callback records the size shown by the modal view and closes it, so ViewPicture returns.
    OnNextDialog<TViewImage>([&shown](TViewImage *view) {
        shown = view->picture().size();
        view->accept();
    });
    ViewPicture(writeJpeg(QStringLiteral("vue.jpg"), patterned(800, 400)), nullptr);
    QCOMPARE(shown, QSize(800, 400));

    TViewImage view;
    QCOMPARE(view.windowTitle(), QStringLiteral("Visualisation d'une Image"));
    view.setPicture(patterned(800, 400));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.resize(420, 320);
    // At 420x320 the 800x400 picture shrinks to the 400-pixel width inside 10-pixel margins and is
    // centred vertically: (320 - 200) / 2 = 60.
    QCOMPARE(view.image()->geometry(), QRect(10, 60, 400, 200));
    view.resize(1000, 700);
    // At 1000x700 it keeps its size and is centred: (1000 - 800) / 2 = 100 and (700 - 400) / 2 =
    // 150.
    QCOMPARE(view.image()->geometry(), QRect(10 + 90, 10 + 140, 800, 400));
}

void TestPictureWindows::savePictureAsAsksForTheName()
{
    ScriptedDialogs dialogs;
    const QString missing = m_dir->filePath(QStringLiteral("absent.jpg"));
    // A missing source fails before any file dialog and raises one error.
    QVERIFY(!SavePictureAs(missing, QStringLiteral("x"), nullptr));
    QCOMPARE(dialogs.texts(Kind::Error), QStringList{SavePictureMissingText(missing)});

    const QString stored = writeJpeg(QStringLiteral("Doc3.jpg"), patterned(20, 10));
    const QString target = m_dir->filePath(QStringLiteral("copie.jpg"));
    // The queued answer is the name the save dialog returns.
    dialogs.saveFileNames << target;
    QVERIFY(SavePictureAs(stored, QStringLiteral("Une: 3/5"), nullptr));
    const ScriptedDialogs::Entry &asked = dialogs.entries.last();
    QCOMPARE(asked.text, QStringLiteral("Enregistrer l'image sous ..."));
    // The suggested name is the title with ':' and '/' turned into '_'.
    QCOMPARE(asked.dir, QStringLiteral("Une_ 3_5"));
    QCOMPARE(asked.filter, QStringLiteral("Image Jpeg (*.jpg)"));
    // The copy has the stored picture's dimensions.
    QCOMPARE(JpegSize(target), QSize(20, 10));
}

QTEST_MAIN(TestPictureWindows)
#include "tst_picture_windows.moc"
