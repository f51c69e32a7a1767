/*
 * Tests how text is taken from stored documents: pictures are recognised, PDFs are read from their
 * text layer with picture-only pages recognised, and plain text files are decoded, each giving a
 * state, a page count, a content and a reason. A fixture on a scratch database checks that adding,
 * replacing, duplicating and deleting documents keep matching DOCUMENTTEXT rows. It also checks
 * that storing a reading never overwrites a correction or brings back a removed document. Queue
 * tests stop the queue half-way, suspend it or hold a transaction open on its connection, and
 * check that no row is left half-written. Command tests drive the program's attach and ocr
 * commands, one of them killing the reading process part-way.
 */
#include "CliSupport.h"
#include "OcrTestSupport.h"
#include "PictureTestSupport.h"
#include "TestSupport.h"

#include "exchange/Duplication.h"
#include "main/Cabinet.h"
#include "main/Documents.h"
#include "main/Dossiers.h"
#include "main/Jpeg.h"
#include "main/Ocr.h"
#include "main/PdfText.h"
#include "main/TextExtraction.h"
#include "search/FullTextIndex.h"
#include "storage/DataModule1.h"
#include "storage/Dataset.h"
#include "storage/FileHelpers.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPdfWriter>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Converts to 24 bits before encoding at quality 100, so recognition reads the picture with the
// encoder's least loss of detail.
QByteArray jpegOf(const QImage &picture)
{
    return EncodeJpeg(To24Bit(picture), 100);
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // ASSERT_TRUE in a void helper returns only from this helper, so the calling test goes on
    // after a failed open and fails later on what it reads.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// A PDF of one A4 page: the text written as text, or only a picture of it.
QByteArray pdfOf(const QString &text, bool asPicture)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // Writer and painter live only in this block: the painter, declared last, is destroyed
        // first and ends the painting, then the writer completes the PDF in the buffer before its
        // data is taken.
        QPdfWriter pdf(&buffer);
        // At 300 dots per inch an A4 page is about 2480 x 3508 device units, so the text box
        // below, from 150 to 150 + 2180 = 2330 across, stays inside the page width.
        pdf.setResolution(300);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter(&pdf);
        if (asPicture) {
            const QImage picture = DrawTextPicture(text);
            // The picture is drawn at its own pixel size from the page's top left, so nothing on
            // the page is text and only recognition can find the words.
            painter.drawImage(QRect(QPoint(0, 0), picture.size()), picture);
        } else {
            QFont font(QStringLiteral("DejaVu Sans"));
            font.setPointSize(12);
            painter.setFont(font);
            // Word wrap inside a 2180 x 3000 box keeps longer texts on the single page this helper
            // promises.
            painter.drawText(QRect(150, 100, 2180, 3000), Qt::TextWordWrap, text);
        }
    }
    return buffer.data();
}

// An attached file as the program stores it (a cabinet archive) and the job that reads it.
ExtractionJob fileJob(const QString &folder, const QString &fileName, const QByteArray &bytes)
{
    // The counter is static, so it is shared by every test in the process and never reset; each
    // call gets distinct source and archive names, and jobs made in one folder never overwrite
    // each other.
    static int counter = 0;
    const QString source = folder + QStringLiteral("/source-%1").arg(++counter);
    writeBytes(source, bytes);
    ExtractionJob job;
    job.kind = DocumentKind::File;
    // The tests below expect the reading to go by this name rather than by the stored path, which
    // always ends in ".f".
    job.fileName = fileName;
    job.storedPath = folder + QStringLiteral("/File%1.f").arg(counter);
    // The job's stored path is the archive built from the source copy, which is how the queue
    // finds attached files.
    WriteCabinet(job.storedPath, source);
    return job;
}

ExtractionJob pictureJob(const QString &path)
{
    // A picture job points straight at the picture file; unlike fileJob, no archive is made.
    ExtractionJob job;
    job.kind = DocumentKind::Picture;
    job.storedPath = path;
    return job;
}

} // namespace

// --- Reading, away from any database

TEST(TextReading, DrawnFrenchPictureGivesItsWords)
{
    QTemporaryDir folder;
    const QString stored = folder.path() + QStringLiteral("/Doc1.jpg");
    // The picture is encoded to JPEG first, so the reading goes through decoding as it does for
    // pictures the program stores.
    writeBytes(stored, jpegOf(DrawTextPicture(kDrawnFrenchText)));
    const ExtractionResult read = ExtractDocumentText(pictureJob(stored));
    ASSERT_EQ(read.state, TextRead) << read.reason.toStdString();
    EXPECT_EQ(read.pages, 1);
    // The share is compared rather than the exact text, since recognition may miss a few letters;
    // 0.95 still rejects a page read badly.
    EXPECT_GE(RecognisedShare(kDrawnFrenchText, read.content), 0.95) << read.content.toStdString();
}

TEST(TextReading, PicturesLargerThanA3At300DpiAreReducedBeforeReading)
{
    // Each row gives a picture size in pixels and the factor expected before recognition.
    const struct
    {
        int width, height;
        double factor;
    } sizes[] = {
        {2480, 3508, 1.0},           {3508, 4961, 1.0}, {4961, 3508, 1.0},
        {7016, 9922, 0.5},           {9922, 7016, 0.5}, {12000, 1000, 4961.0 / 12000},
        {4000, 4000, 3508.0 / 4000},
    };
    for (const auto &s : sizes)
        EXPECT_NEAR(OcrReductionFactor(s.width, s.height), s.factor, 1e-3) << s.width << " x " << s.height;

    // A long strip scanned at a high resolution: decoded reduced, then read.
    const QString line = QStringLiteral("Le théâtre municipal rouvre ses portes à l'automne");
    // By the rule above this strip's factor is about 0.413, so its 200-pixel letters come down to
    // roughly 83 pixels, still large enough to read.
    QImage strip(12000, 700, QImage::Format_RGB888);
    strip.fill(Qt::white);
    {
        QPainter painter(&strip);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(200);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QRect(300, 150, 11400, 400), Qt::AlignLeft | Qt::AlignVCenter, line);
    }
    // The engine is obtained for the calling thread, and the encoded bytes are passed so decoding
    // and reduction happen inside the reading.
    const OcrResult read = OcrEngine::ForThisThread().readEncoded(jpegOf(strip));
    ASSERT_TRUE(read.ok) << read.reason.toStdString();
    EXPECT_GE(RecognisedShare(line, read.text), 0.95) << read.text.toStdString();
}

TEST(TextReading, TruncatedJpegIsReadAsFarAsItGoes)
{
    // The first lines of a scan whose file was cut short.
    QByteArray cut = jpegOf(DrawTextPicture(kDrawnFrenchText));
    // Keeping three quarters of the bytes leaves the upper rows of the picture decodable, so only
    // the opening words are expected, with a lower bar of 0.8.
    cut.truncate(cut.size() * 3 / 4);
    const OcrResult read = OcrEngine::ForThisThread().readEncoded(cut);
    ASSERT_TRUE(read.ok) << read.reason.toStdString();
    EXPECT_GE(RecognisedShare(QStringLiteral("L'été dernier, les élèves de l'école"), read.text), 0.8)
        << read.text.toStdString();
}

TEST(TextReading, DamagedOrMissingDocumentsFailWithTheirReason)
{
    QTemporaryDir folder;
    const QString garbage = folder.path() + QStringLiteral("/Doc2.jpg");
    // A file named as a JPEG picture whose bytes the reader cannot decode, to get the
    // unreadable-picture reason.
    writeBytes(garbage, QByteArray("\xFF\xD8\xFF\xE0 ceci n'est pas une image", 30));
    QByteArray halfPdf = pdfOf(QStringLiteral("texte"), false);
    // Cut to 40 bytes, the PDF keeps its start but loses the body, so opening it fails rather than
    // yielding an empty document.
    halfPdf.truncate(40);
    const struct
    {
        const char *name;
        ExtractionJob job;
        const char *reason;
    } cases[] = {
        {"corrupt picture", pictureJob(garbage), "Image illisible"},
        {"missing picture", pictureJob(folder.path() + QStringLiteral("/Doc3.jpg")), "introuvable"},
        {"damaged pdf", fileJob(folder.path(), QStringLiteral("a.pdf"), halfPdf), "PDF illisible"},
        {"missing archive",
         [&] {
             ExtractionJob job = pictureJob(folder.path() + QStringLiteral("/File9.f"));
             job.kind = DocumentKind::File;
             return job;
         }(),
         "introuvable"},
    };
    // Every failure must give TextFailed, a reason holding the expected phrase, and no content,
    // whatever the cause.
    for (const auto &c : cases) {
        const ExtractionResult read = ExtractDocumentText(c.job);
        EXPECT_EQ(read.state, TextFailed) << c.name;
        EXPECT_TRUE(read.reason.contains(QLatin1String(c.reason)))
            << c.name << ": " << read.reason.toStdString();
        EXPECT_TRUE(read.content.isEmpty()) << c.name;
    }
}

TEST(TextReading, PdfTextLayerIsReadAndPagesWithoutTextAreRecognised)
{
    QTemporaryDir folder;
    // With a text layer: no recognition at all.
    int recognised = 0;
    // ReadPdfText takes the PDF bytes and a callback that recognises one page's picture; counting
    // its calls proves the text layer alone supplied the text.
    const PdfText layer = ReadPdfText(pdfOf(kDrawnFrenchText, false), [&](const QImage &, int) {
        ++recognised;
        return OcrResult();
    });
    ASSERT_TRUE(layer.ok) << layer.reason.toStdString();
    EXPECT_EQ(recognised, 0);
    EXPECT_EQ(layer.pages, 1);
    EXPECT_GE(RecognisedShare(kDrawnFrenchText, layer.text), 0.95) << layer.text.toStdString();

    // A scanned page (a picture only), through the stored archive as the queue reads it.
    const ExtractionResult scan = ExtractDocumentText(
        fileJob(folder.path(), QStringLiteral("scan.pdf"), pdfOf(kDrawnFrenchText, true)));
    ASSERT_EQ(scan.state, TextRead) << scan.reason.toStdString();
    EXPECT_EQ(scan.pages, 1);
    // A full success leaves the reason empty; reasons are kept for failures and for pages that
    // could not be read.
    EXPECT_TRUE(scan.reason.isEmpty());
    EXPECT_GE(RecognisedShare(kDrawnFrenchText, scan.content), 0.95) << scan.content.toStdString();

    // A page whose recognition fails is recorded; the other pages stay.
    QBuffer two;
    two.open(QIODevice::WriteOnly);
    {
        QPdfWriter pdf(&two);
        QPainter painter(&pdf);
        painter.drawText(QPointF(100, 100), QStringLiteral("Première page"));
        pdf.newPage();
        painter.fillRect(QRect(100, 100, 50, 50), Qt::black);
    }
    const PdfText partly = ReadPdfText(two.data(), [](const QImage &, int) {
        OcrResult failed;
        failed.reason = QStringLiteral("échec");
        return failed;
    });
    // A failed page does not fail the PDF: it stays ok, counts one page of text and records the
    // failure as "page 2 : échec".
    ASSERT_TRUE(partly.ok);
    EXPECT_EQ(partly.pages, 1);
    EXPECT_EQ(partly.text, QStringLiteral("Première page"));
    EXPECT_EQ(partly.failures, QStringList{QStringLiteral("page 2 : échec")});
}

TEST(TextReading, PlainTextFilesAreReadAsTheyAreAndOtherTypesGiveNoText)
{
    QTemporaryDir folder;
    const struct
    {
        const char *fileName;
        QByteArray bytes;
        QString text;
        int pages;
    } cases[] = {
        {"note.txt",
         QByteArray("L'\xE9t\xE9 \x9C"
                    "uvre \x80 10"),
         QStringLiteral("L'été œuvre € 10"), 1},
        {"note.txt", QByteArray("\xEF\xBB\xBFL'été œuvre"), QStringLiteral("L'été œuvre"), 1},
        {"LISEZMOI", QByteArray("Crèche à Noël\n"), QStringLiteral("Crèche à Noël\n"), 1},
        {"liste.csv", QByteArray("Titre;Page\nÉté;3\n"), QStringLiteral("Titre;Page\nÉté;3\n"), 1},
        {"page.html", QByteArray("<p>été</p>"), QString(), 0},
        {"photo.zip", QByteArray("PK\x03\x04\x00\x01\x02", 7), QString(), 0},
    };
    for (const auto &c : cases) {
        const ExtractionResult read =
            ExtractDocumentText(fileJob(folder.path(), QLatin1String(c.fileName), c.bytes));
        EXPECT_EQ(read.state, TextRead) << c.fileName << ": " << read.reason.toStdString();
        EXPECT_EQ(read.content, c.text) << c.fileName;
        EXPECT_EQ(read.pages, c.pages) << c.fileName;
    }
}

TEST(TextReading, DocumentKeysOfTheCommandLine)
{
    DocumentKind kind = DocumentKind::Picture;
    qint64 id = 0;
    // Keys are a kind word and the document id, so the commands can name either kind of document.
    EXPECT_EQ(DocumentTextKey(DocumentKind::Picture, 12), QStringLiteral("image:12"));
    EXPECT_EQ(DocumentTextKey(DocumentKind::File, 7), QStringLiteral("fichier:7"));
    ASSERT_TRUE(ParseDocumentTextKey(QStringLiteral("fichier:7"), kind, id));
    EXPECT_EQ(kind, DocumentKind::File);
    EXPECT_EQ(id, 7);
    // Refused: no kind, no number, a negative, an unknown kind, a second part, an explicit plus
    // sign and zero, so only a positive unsigned id parses.
    for (const char *bad : {"12", "image:", "image:-3", "photo:4", "image:4:5", "image:+4", "image:0"})
        EXPECT_FALSE(ParseDocumentTextKey(QLatin1String(bad), kind, id)) << bad;
}

// --- Rows and hooks, on both engines

class DocumentTextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The data module is built on the scratch context before any insert, so document hooks run
        // for the rows the tests add.
        scratch.context.dataModule = std::make_unique<TDataModule1>(scratch.context);
        // PROFILES rows serve as the dossiers: articles name one in Id_File, and text rows carry
        // it as their dossier.
        dossier = int(insert(QStringLiteral("INSERT INTO PROFILES (LoginName) VALUES ('A')")));
        other = int(insert(QStringLiteral("INSERT INTO PROFILES (LoginName) VALUES ('B')")));
        article = insert(QStringLiteral("INSERT INTO ARTICLE (Id_File, Title) VALUES (?, 'Un article')"),
                         {dossier});
        // Opening the fixture's dossier makes its data current, which the document datasets used
        // below work within.
        OpenDossierData(scratch.context, dossier);
    }
    qint64 insert(const QString &sql, const QVariantList &values = {})
    {
        QSqlQuery q = db().exec(sql, values);
        // Returns the new row's id from the same query, so callers use it as article, magazine or
        // picture id.
        return db().lastInsertId(q, QString());
    }
    Database &db() { return *scratch.context.database; }
    TDataModule1 &dm() { return *scratch.context.dataModule; }
    const AppContext &context() const { return scratch.context; }

    // Each text row as "kind:doc article dossier state [content]".
    QStringList rows()
    {
        QStringList found;
        // Sorted by kind then document id, so expected lists put picture rows (kind 0) before file
        // rows.
        QSqlQuery q = db().select(QStringLiteral(
            "SELECT Kind, Id_Doc, Id_Ref, Id_File, State, Content FROM DOCUMENTTEXT ORDER BY Kind, Id_Doc"));
        while (q.next())
            found << QStringLiteral("%1 %2 %3 %4%5")
                         .arg(DocumentTextKey(DocumentKind(q.value(0).toInt()), q.value(1).toLongLong()))
                         .arg(q.value(2).toLongLong())
                         .arg(q.value(3).toInt())
                         .arg(q.value(4).toInt())
                         .arg(q.value(5).isNull() ? QString() : QStringLiteral(" ") + q.value(5).toString());
        return found;
    }
    // Builds the line rows() gives for one row, always with the fixture's dossier, to compare
    // whole lists.
    QString row(DocumentKind kind, qint64 doc, qint64 ofArticle, int state,
                const QString &content = QString())
    {
        return QStringLiteral("%1 %2 %3 %4%5")
            .arg(DocumentTextKey(kind, doc))
            .arg(ofArticle)
            .arg(dossier)
            .arg(state)
            .arg(content.isNull() ? QString() : QStringLiteral(" ") + content);
    }
    // A negative owner stands for the fixture's article; adding through AddDocumentImage fires the
    // hook that queues the picture's text row.
    qint64 addPicture(qint64 owner = -1, int ownerKind = DoArticle)
    {
        return AddDocumentImage(dm().MainDocumentImg(), context(), ownerKind, owner < 0 ? article : owner,
                                QStringLiteral("Page"), TestPicture(40, 30, 1))
            .id;
    }
    qint64 attach(const QByteArray &bytes, const QString &name = QStringLiteral("note.txt"))
    {
        // scratch.root() is used as a prefix with the name appended directly, so it ends with a
        // separator.
        const QString path = scratch.root() + name;
        writeBytes(path, bytes);
        Dataset &files = dm().MainDocumentFile();
        OpenDocumentFiles(files, DoArticle, article);
        const qint64 id =
            AttachFile(files, context(), DoArticle, article, DescribeFile(path), QString(), QImage());
        // The files dataset is closed after attaching so later steps reopen it on the article and
        // see the new row.
        files.close();
        return id;
    }
    // Reads what the queue holds now and stores it, as the queue does.
    void readQueue()
    {
        // Takes up to 100 waiting jobs and reads and stores each on this thread, without the queue
        // object, so results are ready when the call returns.
        for (const ExtractionJob &job : NextDocumentTextJobs(db(), scratch.dbDir, 100, 0))
            StoreDocumentText(db(), job, ExtractDocumentText(job));
    }

    ScratchDatabase scratch;
    int dossier = -1;
    int other = -1;
    qint64 article = -1;
};

TEST_F(DocumentTextTest, StoringReplacingAndDeletingDocumentsKeepTheirTextRows)
{
    const qint64 picture = addPicture();
    const qint64 file = attach("Crèche à Noël");
    // A magazine's picture has no text.
    const qint64 magazine = insert(QStringLiteral("INSERT INTO MAGAZINE (Title) VALUES ('Revue')"));
    // A magazine's picture gets no text row, which the two-row list below shows.
    addPicture(magazine, DoMagazine);
    EXPECT_EQ(rows(), (QStringList{row(DocumentKind::Picture, picture, article, TextToRead),
                                   row(DocumentKind::File, file, article, TextToRead)}));

    // Correcting before the first reading sets TextCorrected, which the queue's later reading must
    // leave untouched.
    SetCorrectedDocumentText(db(), DocumentKind::Picture, picture, QStringLiteral("Texte corrigé"));
    readQueue();
    EXPECT_EQ(rows(), (QStringList{row(DocumentKind::Picture, picture, article, TextCorrected,
                                       QStringLiteral("Texte corrigé")),
                                   row(DocumentKind::File, file, article, TextRead,
                                       QStringLiteral("Crèche à Noël"))}));

    // A new title alone changes nothing; a new picture keeps a corrected text.
    Dataset &images = dm().MainDocumentImg();
    const QImage replacement = TestPicture(50, 20, 2);
    // A null picture changes only the title; the second call also replaces the picture, and
    // neither touches a corrected text.
    UpdateDocumentImage(images, context(), DoArticle, picture, QStringLiteral("Titre"), nullptr);
    UpdateDocumentImage(images, context(), DoArticle, picture, QStringLiteral("Titre"), &replacement);
    EXPECT_EQ(ReadDocumentText(db(), DocumentKind::Picture, picture).state, TextCorrected);

    // A picture read by the recogniser is read again once replaced.
    const qint64 second = addPicture();
    readQueue();
    ASSERT_EQ(ReadDocumentText(db(), DocumentKind::Picture, second).state, TextRead);
    // For a recognised text, a title change keeps it read, while a new picture sends it back to
    // waiting with no content.
    UpdateDocumentImage(images, context(), DoArticle, second, QStringLiteral("Titre"), nullptr);
    EXPECT_EQ(ReadDocumentText(db(), DocumentKind::Picture, second).state, TextRead);
    UpdateDocumentImage(images, context(), DoArticle, second, QStringLiteral("Titre"), &replacement);
    // Index 1 is this picture: rows list pictures first, by id, so it follows the corrected one
    // and precedes the file.
    EXPECT_EQ(rows().at(1), row(DocumentKind::Picture, second, article, TextToRead));

    DeleteDocumentImage(images, context(), DoArticle, picture);
    Dataset &files = dm().MainDocumentFile();
    OpenDocumentFiles(files, DoArticle, article);
    ASSERT_TRUE(files.locateKey(file));
    DeleteAttachedFile(files, context());
    files.close();
    EXPECT_EQ(rows(), QStringList{row(DocumentKind::Picture, second, article, TextToRead)});
    // Deleting a picture and a file removes their text rows, and the full-text index still agrees
    // with the database.
    EXPECT_TRUE(CheckFullTextIndex(db()).ok());
}

TEST_F(DocumentTextTest, DuplicationCopiesTheTextsAndDeletionTakesThemAway)
{
    const qint64 picture = addPicture();
    const qint64 file = attach("Crèche à Noël");
    readQueue();
    SetCorrectedDocumentText(db(), DocumentKind::Picture, picture, QStringLiteral("Corrigé"));

    DuplicateOptions options;
    options.documents = true;
    const QList<qint64> copies = DuplicateArticle(scratch.context, article, options);
    ASSERT_EQ(copies.size(), 1);
    const qint64 copy = copies.first();
    const qint64 copyPicture =
        db().scalar(QStringLiteral("SELECT Id FROM DOCUMENTIMG WHERE DoType=0 AND Id_Ref=%1").arg(copy))
            .toLongLong();
    const qint64 copyFile =
        db().scalar(QStringLiteral("SELECT Id FROM DOCUMENTFILE WHERE DoType=0 AND Id_Ref=%1").arg(copy))
            .toLongLong();
    // Duplication copies each text row with its state and content, corrected or read, onto the
    // copy's document and article.
    EXPECT_EQ(
        rows(),
        (QStringList{row(DocumentKind::Picture, picture, article, TextCorrected, QStringLiteral("Corrigé")),
                     row(DocumentKind::Picture, copyPicture, copy, TextCorrected, QStringLiteral("Corrigé")),
                     row(DocumentKind::File, file, article, TextRead, QStringLiteral("Crèche à Noël")),
                     row(DocumentKind::File, copyFile, copy, TextRead, QStringLiteral("Crèche à Noël"))}));

    Dataset &articles = dm().Article();
    ASSERT_TRUE(articles.locateKey(article));
    // Deleting the source article takes away its documents' text rows and leaves the copy's rows
    // as they were.
    dm().DeleteCurrentArticle();
    EXPECT_EQ(
        rows(),
        (QStringList{row(DocumentKind::Picture, copyPicture, copy, TextCorrected, QStringLiteral("Corrigé")),
                     row(DocumentKind::File, copyFile, copy, TextRead, QStringLiteral("Crèche à Noël"))}));
}

TEST_F(DocumentTextTest, AReadingNeverOverwritesACorrectionNorRevivesADeletedOrReplacedDocument)
{
    const qint64 corrected = attach("un");
    const qint64 deleted = attach("deux");
    const qint64 replaced = attach("trois");
    // The three jobs are taken before the changes below, as a reading under way would hold them.
    const QList<ExtractionJob> jobs = NextDocumentTextJobs(db(), scratch.dbDir, 10, 0);
    ASSERT_EQ(jobs.size(), 3);

    // While they were read: one corrected, one deleted, one replaced.
    SetCorrectedDocumentText(db(), DocumentKind::File, corrected, QStringLiteral("corrigé"));
    Dataset &files = dm().MainDocumentFile();
    OpenDocumentFiles(files, DoArticle, article);
    ASSERT_TRUE(files.locateKey(deleted));
    DeleteAttachedFile(files, context());
    files.close();
    writeBytes(scratch.root() + QStringLiteral("other.txt"), "quatre, plus long");
    StoreAttachedFile(scratch.root() + QStringLiteral("other.txt"), DocumentFilePath(context(), replaced));

    for (const ExtractionJob &job : jobs)
        EXPECT_FALSE(StoreDocumentText(db(), job, ExtractDocumentText(job))) << job.docId;
    EXPECT_EQ(rows(), (QStringList{row(DocumentKind::File, corrected, article, TextCorrected,
                                       QStringLiteral("corrigé")),
                                   row(DocumentKind::File, replaced, article, TextToRead)}));
    // A text row left without its document goes when the queue reaches it.
    db().exec(QStringLiteral(
                  "INSERT INTO DOCUMENTTEXT (Kind, Id_Doc, Id_Ref, Id_File, State) VALUES (1, 999, ?, ?, 0)"),
              {article, dossier});
    // The queue drops the orphan row and reads the replaced file's new content, giving two rows.
    readQueue();
    EXPECT_EQ(rows(), (QStringList{row(DocumentKind::File, corrected, article, TextCorrected,
                                       QStringLiteral("corrigé")),
                                   row(DocumentKind::File, replaced, article, TextRead,
                                       QStringLiteral("quatre, plus long"))}));
}

TEST_F(DocumentTextTest, UnreadPagesListFailuresAndPdfsWithFailedPagesByDossier)
{
    const qint64 otherArticle =
        insert(QStringLiteral("INSERT INTO ARTICLE (Id_File, Title) VALUES (?, 'Ailleurs')"), {other});
    // Inserts text rows directly with a fixed stamp, so states and reasons are set without any
    // reading.
    const auto add = [&](int kind, int doc, qint64 ofArticle, int inDossier, int state,
                         const QVariant &reason) {
        db().exec(
            QStringLiteral("INSERT INTO DOCUMENTTEXT (Kind, Id_Doc, Id_Ref, Id_File, State, Reason, Stamp) "
                           "VALUES (?, ?, ?, ?, ?, ?, '2026-12-01 10:00:00')"),
            {kind, doc, ofArticle, inDossier, state, reason});
    };
    // Expected for this dossier: the failed picture, and the file read with a failed page's
    // reason; the file read without a reason, the waiting picture and the other dossier's row are
    // left out.
    add(0, 1, article, dossier, TextFailed, QStringLiteral("Image illisible"));
    add(1, 2, article, dossier, TextRead, QStringLiteral("page 2 : échec"));
    add(1, 3, article, dossier, TextRead, QVariant());
    add(0, 4, otherArticle, other, TextFailed, QStringLiteral("Image illisible"));
    add(0, 5, article, dossier, TextToRead, QVariant());

    const QList<UnreadPage> pages = UnreadPages(db(), dossier);
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(pages.at(0).kind, DocumentKind::Picture);
    EXPECT_EQ(pages.at(0).docId, 1);
    EXPECT_EQ(pages.at(0).articleId, article);
    EXPECT_EQ(pages.at(0).title, QStringLiteral("Un article"));
    EXPECT_EQ(pages.at(0).reason, QStringLiteral("Image illisible"));
    EXPECT_EQ(pages.at(0).stamp, QStringLiteral("2026-12-01 10:00:00"));
    EXPECT_EQ(pages.at(1).kind, DocumentKind::File);
    EXPECT_EQ(pages.at(1).reason, QStringLiteral("page 2 : échec"));
    // Without a dossier every dossier counts, which adds the other dossier's failed picture: 3.
    EXPECT_EQ(UnreadPages(db()).size(), 3);
}

TEST_F(DocumentTextTest, QueueStoppedHalfWayLosesNothingAndTheNextOneFinishes)
{
    QList<qint64> files;
    for (int i = 0; i < 6; ++i)
        files << attach(QStringLiteral("Texte numéro %1").arg(i).toUtf8());
    // A damaged picture, and one stored by an older program without its text row.
    const qint64 damaged = addPicture();
    writeBytes(DocumentImagePath(context(), damaged), "pas une image");
    // Inserted by SQL, so no hook gives it a text row; the 8 rows counted below show the queue
    // adds one.
    const qint64 older =
        insert(QStringLiteral("INSERT INTO DOCUMENTIMG (Id_Ref, DoType, Title) VALUES (?, 0, 'Ancienne')"),
               {article});
    writeBytes(DocumentImagePath(context(), older), "pas une image non plus");
    // An article written without the program: not indexed yet.
    insert(QStringLiteral("INSERT INTO ARTICLE (Id_File, Title) VALUES (?, 'Sans index')"), {dossier});
    ASSERT_EQ(CountUnindexedArticles(db()), 1);

    {
        // The queue is destroyed at the end of this block while readings may still run, which must
        // leave every row whole.
        TextExtractionQueue queue(db(), scratch.dbDir);
        int done = 0;
        QObject::connect(&queue, &TextExtractionQueue::progress,
                         [&done](int d, int, const QString &) { done = d; });
        queue.start();
        QElapsedTimer clock;
        clock.start();
        // Events are processed so the progress signal reaches this thread; waiting is capped at 60
        // seconds.
        while (done < 1 && clock.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        ASSERT_GE(done, 1);
        // Destroyed with readings under way.
    }
    const int read = db().scalar(QStringLiteral("SELECT COUNT(*) FROM DOCUMENTTEXT WHERE State<>0")).toInt();
    EXPECT_GE(read, 1);
    // Six files, the damaged picture and the one without a row give 8 rows, the last added by the
    // queue.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM DOCUMENTTEXT")).toInt(), 8);
    // Nothing half-written: a row is read with its text, or still waiting without one.
    EXPECT_EQ(
        db().scalar(QStringLiteral("SELECT COUNT(*) FROM DOCUMENTTEXT WHERE State=0 AND Content IS NOT NULL"))
            .toInt(),
        0);

    TextExtractionQueue queue(db(), scratch.dbDir);
    int lastDone = -1, lastTotal = -1;
    // runToEnd reads what is left before returning; the callback keeps the last progress counts.
    queue.runToEnd([&](int done, int total) {
        lastDone = done;
        lastTotal = total;
    });
    EXPECT_TRUE(queue.errors().isEmpty()) << queue.errors().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM DOCUMENTTEXT WHERE State=0")).toInt(), 0);
    for (int i = 0; i < files.size(); ++i)
        EXPECT_EQ(ReadDocumentText(db(), DocumentKind::File, files.at(i)).content,
                  QStringLiteral("Texte numéro %1").arg(i));
    const QList<UnreadPage> unread = UnreadPages(db());
    // Both pictures fail, listed by document id; the damaged one's reason holds the
    // unreadable-picture phrase.
    ASSERT_EQ(unread.size(), 2);
    EXPECT_EQ(unread.at(0).docId, damaged);
    EXPECT_EQ(unread.at(1).docId, older);
    EXPECT_TRUE(unread.at(0).reason.contains(QStringLiteral("Image illisible")));
    EXPECT_LE(lastDone, lastTotal);
    // After the reading, the articles not indexed yet (the fixture's, written without the program).
    EXPECT_EQ(CountUnindexedArticles(db()), 0);
    // Each text written re-indexed its article.
    const FullTextCheck check = CheckFullTextIndex(db());
    EXPECT_TRUE(check.ok()) << check.missing.size() << " " << check.stale.size() << " "
                            << check.orphans.size();
}

TEST_F(DocumentTextTest, SuspendedOrBusyQueueWritesNothingUntilItMayGoOn)
{
    for (int i = 0; i < 3; ++i)
        attach(QByteArray("Texte"));
    const auto waiting = [this] {
        return db().scalar(QStringLiteral("SELECT COUNT(*) FROM DOCUMENTTEXT WHERE State=0")).toInt();
    };
    const auto wait = [](int ms, const std::function<bool()> &until = {}) {
        QElapsedTimer clock;
        clock.start();
        // Processes events until the time is up or the condition, when given, holds.
        while (clock.elapsed() < ms && !(until && until()))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    TextExtractionQueue queue(db(), scratch.dbDir);
    bool idle = false;
    QObject::connect(&queue, &TextExtractionQueue::idle, [&idle] { idle = true; });
    queue.start();
    // Suspended at once, the queue must write nothing and not report idle within 300 ms.
    queue.suspend();
    wait(300);
    EXPECT_EQ(waiting(), 3);
    EXPECT_FALSE(idle);

    // A change of the program's own is under way on the connection: the
    // queue's writes wait for its end rather than join it.
    db().exec(QStringLiteral("BEGIN"));
    queue.resume();
    wait(500);
    db().exec(QStringLiteral("COMMIT"));
    EXPECT_EQ(waiting(), 3);
    // Once the transaction ends, the queue must finish and report idle within 30 seconds, with all
    // three rows read.
    wait(30000, [&idle] { return idle; });
    EXPECT_TRUE(idle);
    EXPECT_EQ(waiting(), 0);
    EXPECT_TRUE(queue.errors().isEmpty()) << queue.errors().join(QLatin1Char('\n')).toStdString();
    // Run to its end, it waits for a busy connection as well.
    attach(QByteArray("Encore"));
    db().exec(QStringLiteral("BEGIN"));
    // The timer fires only when this thread processes events, so runToEnd must let them run while
    // it waits, or the COMMIT never comes.
    QTimer::singleShot(300, [this] { db().exec(QStringLiteral("COMMIT")); });
    TextExtractionQueue blocking(db(), scratch.dbDir);
    blocking.runToEnd({});
    EXPECT_EQ(waiting(), 0);
}

// --- The commands

namespace {

QString valueOf(const QString &out, const QString &name)
{
    // Takes the text after "name: " up to the end of its line, as the commands print their
    // settings.
    return out.section(name + QStringLiteral(": "), 1).section(QLatin1Char('\n'), 0, 0).trimmed();
}

// A data folder with the dossier "Presse" (7, article 30) and "Autre" (8, article 31).
QString prepareDataFolder()
{
    // init creates the data folder and prints its settings, including the database file.
    CliRun run = RunCli({QStringLiteral("init")});
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    Database db;
    db.openFile(valueOf(run.out, QStringLiteral("database_file")));
    // Fixed ids so commands can name dossier 7 and articles 30 and 31.
    db.exec(QStringLiteral("INSERT INTO PROFILES (ID, LoginName) VALUES (7, 'Presse'), (8, 'Autre')"));
    db.exec(QStringLiteral(
        "INSERT INTO ARTICLE (Id, Id_File, Title) VALUES (30, 7, 'Une'), (31, 8, 'Ailleurs')"));
    db.close();
    return valueOf(run.out, QStringLiteral("database_file"));
}

QStringList in(const QStringList &args)
{
    // Adds the dossier option the commands need, naming the dossier "Presse".
    return args + QStringList{QStringLiteral("--dossier"), QStringLiteral("Presse")};
}

} // namespace

TEST(OcrCommands, AttachQueuesReadsAndShowsTheTextOfPicturesAndFiles)
{
    TempHome env;
    prepareDataFolder();
    const QString scan = env.path() + QStringLiteral("/scan.png");
    ASSERT_TRUE(DrawTextPicture(kDrawnFrenchText).save(scan));
    const QString note = env.path() + QStringLiteral("/note.txt");
    // The literal is split so the letters that follow are not taken into the hex escape; these
    // bytes are not UTF-8.
    writeBytes(note, "Cr\xE8"
                     "che \xE0 No\xEBl");

    CliRun run =
        RunCli(in({QStringLiteral("attach"), QStringLiteral("picture"), scan, QStringLiteral("--article"),
                   QStringLiteral("30"), QStringLiteral("--caption"), QStringLiteral("Page 1")}));
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // The attach command prints the new document's key, which the ocr commands take back.
    const QString pictureKey = run.out.trimmed();
    EXPECT_TRUE(pictureKey.startsWith(QStringLiteral("image:"))) << pictureKey.toStdString();
    run = RunCli(in({QStringLiteral("attach"), QStringLiteral("file"), note, QStringLiteral("--article"),
                     QStringLiteral("30")}));
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    const QString fileKey = run.out.trimmed();
    EXPECT_TRUE(fileKey.startsWith(QStringLiteral("fichier:"))) << fileKey.toStdString();

    run = RunCli(in({QStringLiteral("ocr"), QStringLiteral("--show"), fileKey}));
    // Before any reading, showing a text fails with exit code 1 and says it has not been read yet.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.contains(QStringLiteral("pas encore été lu"))) << run.errors.toStdString();

    run = RunCli(in({QStringLiteral("ocr")}));
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // The ocr command reads the dossier's waiting documents and prints how many it read.
    EXPECT_EQ(run.out, QStringLiteral("read: 2\n"));

    run = RunCli(in({QStringLiteral("ocr"), QStringLiteral("--show"), fileKey}));
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("Crèche à Noël\n"));
    run = RunCli(in({QStringLiteral("ocr"), QStringLiteral("--show"), pictureKey}));
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_GE(RecognisedShare(kDrawnFrenchText, run.out), 0.95) << run.out.toStdString();

    // Another dossier's article or document is not reached through this one.
    const struct
    {
        QStringList args;
        int exitCode;
        const char *message;
    } refused[] = {
        {in({QStringLiteral("attach"), QStringLiteral("file"), note, QStringLiteral("--article"),
             QStringLiteral("31")}),
         1, "n'existe pas dans ce dossier"},
        // Said as of a document that does not exist: the other dossier's article is not named.
        {{QStringLiteral("ocr"), QStringLiteral("--show"), fileKey, QStringLiteral("--dossier"),
          QStringLiteral("Autre")},
         1,
         "Aucun document fichier:"},
        {in({QStringLiteral("ocr"), QStringLiteral("--show"), QStringLiteral("12")}), 2,
         "image:N ou fichier:N"},
        {in({QStringLiteral("ocr"), QStringLiteral("--show"), QStringLiteral("image:999")}), 1,
         "Aucun document image:999 dans ce dossier."},
        {in({QStringLiteral("attach"), QStringLiteral("picture"), note, QStringLiteral("--article"),
             QStringLiteral("30")}),
         1, ""},
        {{QStringLiteral("ocr")}, 2, "--dossier"},
    };
    for (const auto &c : refused) {
        run = RunCli(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(run.errors.contains(QString::fromUtf8(c.message))) << run.errors.toStdString();
        // A refused command prints nothing on standard output, so scripts reading it never take an
        // error for a result.
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
        if (c.args.contains(QStringLiteral("Autre"))) {
            // The other dossier's attempt must not name article 30, so nothing of the other
            // dossier's article is shown.
            EXPECT_FALSE(run.errors.contains(QStringLiteral("30"))) << run.errors.toStdString();
        }
    }
}

TEST(OcrCommands, KilledReadingLosesNothingAndTheNextRunFinishes)
{
    TempHome env;
    const QString databaseFile = prepareDataFolder();
    const QString scan = env.path() + QStringLiteral("/scan.png");
    ASSERT_TRUE(DrawTextPicture(kDrawnFrenchText).save(scan));
    for (int i = 0; i < 2; ++i) {
        const CliRun run = RunCli(in({QStringLiteral("attach"), QStringLiteral("picture"), scan,
                                      QStringLiteral("--article"), QStringLiteral("30")}));
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    }

    QProcess reading;
    reading.setProcessEnvironment(CliEnvironment());
    // --all reads every dossier, so no dossier option is given.
    reading.start(QStringLiteral(GAZETA_CLI), {QStringLiteral("ocr"), QStringLiteral("--all")});
    ASSERT_TRUE(reading.waitForStarted());
    // Killed while the recogniser works (or after the end on a fast machine).
    QThread::msleep(1500);
    // kill ends the process at once, giving it no chance to finish or undo a write.
    reading.kill();
    reading.waitForFinished();

    {
        Database db;
        db.openFile(databaseFile);
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM DOCUMENTTEXT")).toInt(), 2);
        // The comparison counts rows where waiting and having no content disagree, so 0 means
        // every row is waiting without text or read with text.
        EXPECT_EQ(db.scalar(QStringLiteral(
                                "SELECT COUNT(*) FROM DOCUMENTTEXT WHERE (State=0) <> (Content IS NULL)"))
                      .toInt(),
                  0);
        db.close();
    }
    const CliRun run = RunCli({QStringLiteral("ocr"), QStringLiteral("--all")});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    Database db;
    db.openFile(databaseFile);
    // The next run reads both pictures, whatever the killed run had finished.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM DOCUMENTTEXT WHERE State=1")).toInt(), 2);
}
