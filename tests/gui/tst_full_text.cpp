#include "support/MainFormFixture.h"

#include "main/Documents.h"
#include "main/EnterDocument.h"
#include "main/FullTextProgress.h"
#include "main/Jpeg.h"
#include "main/Picture.h"
#include "main/PreviewImage.h"
#include "main/TextExtraction.h"
#include "main/UnreadPages.h"
#include "storage/Dataset.h"
#include "toolkit/ScriptedDialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

using Kind = Dialogs::Kind;
using Choice = Dialogs::Choice;

Q_DECLARE_METATYPE(Dialogs::Choice)

namespace {

// What DOCUMENTTEXT holds for one document.
struct StoredText
{
    int state = -1;
    QString content;
};

StoredText storedText(MainFormFixture &f, qint64 picture)
{
    QSqlQuery q = f.db().exec(
        QStringLiteral("SELECT State, Content FROM DOCUMENTTEXT WHERE Kind=0 AND Id_Doc=?"), {picture});
    if (!q.next())
        return {};
    return {q.value(0).toInt(), q.value(1).toString()};
}

} // namespace

class TestFullText : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void statusLineShowsProgressAtMostEveryRedraw();
    void statusLineFollowsTheQueue();
    void suspendAndResumeToggleTheQueue();
    void storedPictureWakesTheIdleQueue();
    void unreadPagesListTheDossierFailuresAndGoToTheArticle();
    void unreadPageIsQueuedAgain();
    void textTabShowsAndSavesACorrection();
    void typedTextIsNeverLostSilently_data();
    void typedTextIsNeverLostSilently();

private:
    // A dossier, an article and a picture of it (a real JPEG file), with a
    // DOCUMENTTEXT row in the given state.
    qint64 addPicture(MainFormFixture &f, int article, int dossier, const QString &title, int state,
                      const QString &content, const QString &reason = QString());
};

qint64 TestFullText::addPicture(MainFormFixture &f, int article, int dossier, const QString &title, int state,
                                const QString &content, const QString &reason)
{
    QImage picture(60, 40, QImage::Format_RGB888);
    picture.fill(Qt::white);
    f.db().exec(
        QStringLiteral("INSERT INTO DOCUMENTIMG (Id_Ref, DoType, Title, ImgMini) VALUES (?, 0, ?, ?)"),
        {article, title, PictureToBlob(picture)});
    const qint64 id = f.db().scalar(QStringLiteral("SELECT MAX(Id) FROM DOCUMENTIMG")).toLongLong();
    WriteJpeg(picture, DocumentImagePath(f.context, id), 90);
    f.db().exec(
        QStringLiteral("INSERT INTO DOCUMENTTEXT (Kind, Id_Doc, Id_Ref, Id_File, State, Content, Reason, "
                       "Pages, Stamp) VALUES (0, ?, ?, ?, ?, ?, ?, 1, '2026-03-14 09:26:53')"),
        {id, article, dossier, state, state == 0 ? QVariant() : QVariant(content),
         reason.isEmpty() ? QVariant() : QVariant(reason)});
    return id;
}

void TestFullText::initTestCase()
{
    // The document dialog looks for scanners: only SANE's test backend, which answers at once.
    qputenv("SANE_CONFIG_DIR", GAZETA_FIXTURES_DIR "/sane");
}

void TestFullText::statusLineShowsProgressAtMostEveryRedraw()
{
    QWidget window;
    auto *line = new FullTextProgress(&window);
    window.show();
    auto *label = line->findChild<QLabel *>(QStringLiteral("Lab_FullText"));
    auto *bar = line->findChild<QProgressBar *>(QStringLiteral("Progress_FullText"));
    QVERIFY(label && bar);
    QVERIFY(!line->isVisible());

    // The first report shows at once.
    line->setProgress(12, 240, QStringLiteral("Reconnaissance du texte"));
    QVERIFY(line->isVisible());
    QCOMPARE(label->text(), QStringLiteral("Reconnaissance du texte : 12 / 240"));
    QCOMPARE(bar->maximum(), 240);
    QCOMPARE(bar->value(), 12);

    // A burst of reports is drawn once, with the last of them.
    for (int done = 13; done <= 100; ++done)
        line->setProgress(done, 240, QStringLiteral("Reconnaissance du texte"));
    QCOMPARE(label->text(), QStringLiteral("Reconnaissance du texte : 12 / 240"));
    QTRY_COMPARE(label->text(), QStringLiteral("Reconnaissance du texte : 100 / 240"));
    QCOMPARE(bar->value(), 100);

    line->setSuspended(true);
    QCOMPARE(label->text(), QStringLiteral("Reconnaissance du texte : 100 / 240 (suspendu)"));
    line->setSuspended(false);

    line->setIdle();
    QVERIFY(!line->isVisible());
    // Indexing speaks its own words; a report with nothing left shows nothing.
    line->setProgress(3, 7, QStringLiteral("Indexation du texte intégral"));
    QCOMPARE(label->text(), QStringLiteral("Indexation du texte intégral : 3 / 7"));
    line->setIdle();
    line->setProgress(7, 7, QStringLiteral("Indexation du texte intégral"));
    QVERIFY(!line->isVisible());
}

void TestFullText::statusLineFollowsTheQueue()
{
    ScriptedDialogs dialogs;
    MainFormFixture f;
    const int dossier = f.addDossier(QStringLiteral("Revue"));
    const int article = f.addArticle(dossier, QStringLiteral("Le port"));
    // Two pictures to read whose files are not pictures: each fails quickly.
    QList<qint64> pictures;
    for (const char *title : {"un", "deux"}) {
        f.db().exec(QStringLiteral("INSERT INTO DOCUMENTIMG (Id_Ref, DoType, Title) VALUES (?, 0, ?)"),
                    {article, QString::fromLatin1(title)});
        const qint64 id = f.db().scalar(QStringLiteral("SELECT MAX(Id) FROM DOCUMENTIMG")).toLongLong();
        QFile file(DocumentImagePath(f.context, id));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("ceci n'est pas une image");
        file.close();
        f.db().exec(QStringLiteral("BEGIN"));
        QueueDocumentText(f.db(), DocumentKind::Picture, id, article, dossier);
        f.db().exec(QStringLiteral("COMMIT"));
        pictures << id;
    }

    TMainForm &form = f.createForm();
    form.enableTextWork();
    QVERIFY(form.textQueue() == nullptr); // not before the window shows
    auto *line = f.child<FullTextProgress>("FullTextProgress");
    auto *label = f.child<QLabel>("Lab_FullText");
    // What the line said after each report of the queue with work left.
    QStringList seen;
    bool hiddenWithWorkLeft = false;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(form.textQueue() != nullptr);
    connect(form.textQueue(), &TextExtractionQueue::progress, this,
            [&](int done, int total, const QString &what) {
                if (done < total && what == QStringLiteral("Reconnaissance du texte")) {
                    seen << label->text();
                    hiddenWithWorkLeft |= !line->isVisible();
                }
            });

    QTRY_VERIFY_WITH_TIMEOUT(
        storedText(f, pictures.at(0)).state == 2 && storedText(f, pictures.at(1)).state == 2, 20000);
    QTRY_VERIFY(!line->isVisible());
    QVERIFY(!seen.isEmpty());
    QVERIFY(!hiddenWithWorkLeft);
    for (const QString &text : std::as_const(seen))
        QVERIFY2(text.startsWith(QStringLiteral("Reconnaissance du texte : ")) &&
                     text.endsWith(QStringLiteral(" / 2")),
                 qPrintable(text));
}

void TestFullText::suspendAndResumeToggleTheQueue()
{
    ScriptedDialogs dialogs;
    MainFormFixture f;
    f.addDossier(QStringLiteral("Revue"));
    TMainForm &form = f.createForm();
    QAction *suspend = f.action("Popup_Tools_FullText_Suspend");
    QAction *resume = f.action("Popup_Tools_FullText_Resume");
    // Without background work there is nothing to suspend.
    QVERIFY(!suspend->isEnabled() && !resume->isEnabled());

    form.enableTextWork();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    TextExtractionQueue *queue = form.textQueue();
    QVERIFY(queue != nullptr);
    QVERIFY(!queue->isSuspended());
    QVERIFY(suspend->isEnabled() && !resume->isEnabled());

    suspend->trigger();
    QVERIFY(queue->isSuspended());
    QVERIFY(!suspend->isEnabled() && resume->isEnabled());

    // The compaction closes the database: the queue that follows it stays suspended.
    dialogs.confirmAnswers << true;
    f.action("Popup_Tools_DataBase_Compact")->trigger();
    QCOMPARE(dialogs.texts(Kind::Information), QStringList{QStringLiteral("Compactage effectué.")});
    QVERIFY(form.textQueue() != nullptr);
    QVERIFY(form.textQueue()->isSuspended());

    resume->trigger();
    QVERIFY(!form.textQueue()->isSuspended());
    QVERIFY(suspend->isEnabled() && !resume->isEnabled());
}

void TestFullText::storedPictureWakesTheIdleQueue()
{
    ScriptedDialogs dialogs;
    MainFormFixture f;
    const int dossier = f.addDossier(QStringLiteral("Revue"));
    f.addArticle(dossier, QStringLiteral("Le port"));
    TMainForm &form = f.createForm();
    form.enableTextWork();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(form.textQueue() != nullptr);
    // Nothing to read: the pass ends.
    QTRY_VERIFY(!form.textQueue()->isRunning());

    QTemporaryDir files;
    const QString source = files.filePath(QStringLiteral("une.bmp"));
    QImage picture(180, 120, QImage::Format_RGB888);
    picture.fill(Qt::white);
    QVERIFY(picture.save(source, "BMP"));
    f.child<QTabBar>("TabNoteBook")->setCurrentIndex(1);
    dialogs.openFileNames << source;
    OnNextDialog<TEnterDocument>([](TEnterDocument *d) {
        QTest::keyClicks(DialogChild<QLineEdit>(d, "Ed_Title"), QStringLiteral("Une"));
        QTest::mouseClick(DialogChild<QPushButton>(d, "Btn_Img"), Qt::LeftButton);
        QTest::mouseClick(DialogChild<QPushButton>(d, "Btn_Ok"), Qt::LeftButton);
    });
    QTest::mouseClick(f.child<QPushButton>("Btn_Document_Img_Add"), Qt::LeftButton);
    const qint64 stored = f.db().scalar(QStringLiteral("SELECT MAX(Id) FROM DOCUMENTIMG")).toLongLong();
    QVERIFY(stored > 0);

    // The new picture is read without waiting for the next start of the program.
    QTRY_COMPARE_WITH_TIMEOUT(storedText(f, stored).state, int(TextRead), 20000);
}

void TestFullText::unreadPagesListTheDossierFailuresAndGoToTheArticle()
{
    ScriptedDialogs dialogs;
    MainFormFixture f;
    const int dossier = f.addDossier(QStringLiteral("Revue"));
    const int other = f.addDossier(QStringLiteral("Secret"), QStringLiteral("motdepasse"));
    const int first = f.addArticle(dossier, QStringLiteral("Le marché"));
    const int damaged = f.addArticle(dossier, QStringLiteral("La crue"));
    const int hidden = f.addArticle(other, QStringLiteral("Confidentiel"));
    addPicture(f, damaged, dossier, QStringLiteral("Une"), 2, QString(), QStringLiteral("Image illisible"));
    addPicture(f, damaged, dossier, QStringLiteral("Deux"), 1, QStringLiteral("lu"));
    addPicture(f, hidden, other, QStringLiteral("Secret"), 2, QString(), QStringLiteral("Image illisible"));

    TMainForm &form = f.createForm();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    Dataset &article = f.context.dataModule->Article();
    QVERIFY(article.locateKey(first));

    QStringList row;
    int rows = -1;
    OnNextDialog<TUnreadPages>([&](TUnreadPages *window) {
        rows = window->rowCount();
        auto *grid = DialogChild<QTreeWidget>(window, "Grid_Pages");
        QTreeWidgetItem *item = grid->topLevelItem(0);
        for (int column = 0; item && column < 4; ++column)
            row << item->text(column);
        if (item) {
            grid->doItemsLayout();
            const QPoint place = grid->visualItemRect(item).center();
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, place);
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, place);
        }
    });
    f.action("Popup_Tools_FullText_Unread")->trigger();
    QCOMPARE(rows, 1);
    QCOMPARE(row, (QStringList{QStringLiteral("La crue"), QStringLiteral("Image : Une"),
                               QStringLiteral("Image illisible"), QStringLiteral("14/03/2026 09:26")}));
    QCOMPARE(article.currentKey(), qint64(damaged));
    QCOMPARE(f.child<QTabBar>("TabNoteBook")->currentIndex(), 1);
    QVERIFY(dialogs.entries.isEmpty());
}

void TestFullText::unreadPageIsQueuedAgain()
{
    ScriptedDialogs dialogs;
    MainFormFixture f;
    const int dossier = f.addDossier(QStringLiteral("Revue"));
    const int article = f.addArticle(dossier, QStringLiteral("La crue"));
    const qint64 picture = addPicture(f, article, dossier, QStringLiteral("Une"), 2, QString(),
                                      QStringLiteral("Image illisible"));

    TUnreadPages window(f.db(), dossier);
    QCOMPARE(window.rowCount(), 1);
    auto *read = DialogChild<QPushButton>(&window, "Btn_Read");
    QVERIFY(read->isEnabled());
    QTest::mouseClick(read, Qt::LeftButton);
    QCOMPARE(storedText(f, picture).state, 0);
    QCOMPARE(window.rowCount(), 0);
    QVERIFY(!read->isEnabled());
    QVERIFY(dialogs.entries.isEmpty());
}

void TestFullText::textTabShowsAndSavesACorrection()
{
    ScriptedDialogs dialogs;
    MainFormFixture f;
    const int dossier = f.addDossier(QStringLiteral("Revue"));
    const int article = f.addArticle(dossier, QStringLiteral("Le port"));
    const qint64 read =
        addPicture(f, article, dossier, QStringLiteral("Une"), 1, QStringLiteral("Le port d'été"));
    addPicture(f, article, dossier, QStringLiteral("Deux"), 2, QString(), QStringLiteral("Image illisible"));
    addPicture(f, article, dossier, QStringLiteral("Trois"), 0, QString());

    TMainForm &form = f.createForm();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    f.child<QTabBar>("TabNoteBook")->setCurrentIndex(1);
    auto *list = f.child<QListWidget>("ListView_Document_Img");
    QCOMPARE(list->count(), 3);
    list->setCurrentRow(0);

    QStringList states;
    int tabs = -1;
    QString shown;
    OnNextDialog<TPreviewImage>([&](TPreviewImage *preview) {
        auto *pages = DialogChild<QTabWidget>(preview, "Tab_Preview");
        auto *memo = DialogChild<QPlainTextEdit>(preview, "Memo_Text");
        auto *state = DialogChild<QLabel>(preview, "Lab_TextState");
        auto *save = DialogChild<QPushButton>(preview, "Btn_SaveText");
        tabs = pages->count();
        pages->setCurrentWidget(DialogChild(preview, "Page_Text"));
        shown = memo->toPlainText();
        states << state->text();
        const bool savedBefore = save->isEnabled();

        // Typed over the whole text (accents put in as an input method would).
        memo->selectAll();
        QTest::keyClick(memo, Qt::Key_Delete);
        QTest::keyClicks(memo, QStringLiteral("Le port d'"));
        memo->insertPlainText(QStringLiteral("été, corrigé"));
        QTest::mouseClick(save, Qt::LeftButton);
        states << state->text()
               << (savedBefore || save->isEnabled() ? QStringLiteral("save enabled")
                                                    : QStringLiteral("save disabled"));
        QTest::mouseClick(DialogChild<QToolButton>(preview, "Btn_Next"), Qt::LeftButton);
        states << state->text();
        QTest::mouseClick(DialogChild<QToolButton>(preview, "Btn_Next"), Qt::LeftButton);
        states << state->text();
        preview->reject();
    });
    f.child<QPushButton>("Btn_Document_Img_Exe")->click();

    QCOMPARE(tabs, 2);
    QCOMPARE(shown, QStringLiteral("Le port d'été"));
    QCOMPARE(states, (QStringList{QStringLiteral("Texte reconnu"), QStringLiteral("Texte corrigé"),
                                  QStringLiteral("save disabled"), QStringLiteral("Échec : Image illisible"),
                                  QStringLiteral("En attente de reconnaissance")}));
    const StoredText stored = storedText(f, read);
    QCOMPARE(stored.state, 3);
    QCOMPARE(stored.content, QStringLiteral("Le port d'été, corrigé"));
    // The article is indexed with the corrected text.
    QVERIFY(f.db()
                .scalar(QStringLiteral("SELECT Pictures FROM ARTICLE_FTS WHERE rowid=%1").arg(article))
                .toString()
                .contains(QStringLiteral("Le port d'été, corrigé")));
    // Nothing was asked: the correction was saved before moving on.
    QVERIFY(dialogs.entries.isEmpty());

    // The pictures of a magazine or an author carry no text: no tab.
    TPreviewImage plain(f.db(), QStringLiteral("Images"), TPreviewImage::ZoomMode::FitWindow,
                        QStringLiteral("Doc"), f.path(QStringLiteral("Images/")),
                        DocumentImagesPreviewSql(0, article), read, TPreviewImage::Placement::Centred);
    QCOMPARE(DialogChild<QTabWidget>(&plain, "Tab_Preview")->count(), 1);
}

void TestFullText::typedTextIsNeverLostSilently_data()
{
    QTest::addColumn<Choice>("answer");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("content");

    QTest::newRow("oui") << Choice::Yes << true << 3 << QStringLiteral("texte retape");
    QTest::newRow("non") << Choice::No << true << 1 << QStringLiteral("texte lu");
    QTest::newRow("annuler") << Choice::Cancel << false << 1 << QStringLiteral("texte lu");
}

void TestFullText::typedTextIsNeverLostSilently()
{
    QFETCH(Choice, answer);
    QFETCH(bool, closed);
    QFETCH(int, state);
    QFETCH(QString, content);

    ScriptedDialogs dialogs;
    MainFormFixture f;
    const int dossier = f.addDossier(QStringLiteral("Revue"));
    const int article = f.addArticle(dossier, QStringLiteral("Le port"));
    const qint64 picture =
        addPicture(f, article, dossier, QStringLiteral("Une"), 1, QStringLiteral("texte lu"));
    TPreviewImage preview(f.db(), QStringLiteral("Images"), TPreviewImage::ZoomMode::FitWindow,
                          QStringLiteral("Doc"), f.path(QStringLiteral("Images/")),
                          DocumentImagesPreviewSql(0, article), picture, TPreviewImage::Placement::Centred);
    preview.showDocumentText(DocumentKind::Picture);
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    auto *memo = DialogChild<QPlainTextEdit>(&preview, "Memo_Text");
    memo->selectAll();
    QTest::keyClicks(memo, QStringLiteral("texte retape"));

    dialogs.choiceAnswers << answer;
    preview.reject();
    QCOMPARE(dialogs.count(Kind::Confirm), 1);
    QCOMPARE(preview.isVisible(), !closed);
    const StoredText stored = storedText(f, picture);
    QCOMPARE(stored.state, state);
    QCOMPARE(stored.content, content);
    if (!closed) {
        // The typed text is still there, and the tab shows it.
        QCOMPARE(memo->toPlainText(), QStringLiteral("texte retape"));
        QVERIFY(memo->isVisible());
    }
}

QTEST_MAIN(TestFullText)
#include "tst_full_text.moc"
