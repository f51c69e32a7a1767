#include "PictureTestSupport.h"
#include "TestSupport.h"

#include "app/Feedback.h"
#include "main/Cabinet.h"
#include "main/Documents.h"
#include "main/Jpeg.h"
#include "main/Picture.h"
#include "storage/DataModule1.h"
#include "storage/Dataset.h"
#include "storage/FileHelpers.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

} // namespace

class DocumentsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        scratch.context.CurrentDossierId = 1;
        module = std::make_unique<TDataModule1>(scratch.context);
        ASSERT_TRUE(scratch.context.database->isOpen());
        QSqlQuery q =
            db().exec(QStringLiteral("INSERT INTO ARTICLE (Id_File, Title) VALUES (1, 'Un article')"), {});
        article = db().lastInsertId(q, QStringLiteral("ARTICLE"));
    }
    Database &db() { return *scratch.context.database; }
    const AppContext &context() const { return scratch.context; }
    QString source(const QString &name) const { return scratch.root() + name; }
    // A new picture row of the article, posted, as the windows make one.
    qint64 newImageRow(Dataset &images)
    {
        images.close();
        images.setWhere(DocumentImagesWhere(DoArticle, article));
        images.open();
        images.append();
        images.setValue(QStringLiteral("Id_Ref"), article);
        images.setValue(QStringLiteral("DoType"), 0);
        images.setValue(QStringLiteral("Title"), QStringLiteral("Page 1"));
        images.post();
        return images.currentKey();
    }
    QImage storedThumbnail(qint64 id)
    {
        return To24Bit(
            PictureFromBlob(db().scalar(QStringLiteral("SELECT ImgMini FROM DOCUMENTIMG WHERE Id=%1").arg(id))
                                .toByteArray()));
    }

    ScratchDatabase scratch;
    std::unique_ptr<TDataModule1> module;
    qint64 article = -1;
};

TEST_F(DocumentsTest, LargeBitmapIsReducedToMaxWidthWithAThumbnailOnWhite)
{
    {
        QImage big(6000, 3000, QImage::Format_RGB888);
        big.fill(qRgb(200, 30, 30));
        ASSERT_TRUE(big.save(source(QStringLiteral("big.bmp")), "BMP"));
    }
    Dataset &images = module->MainDocumentImg();
    const qint64 id = newImageRow(images);
    scratch.context.settings.MaxWidth = 5000;
    StorePicture(images, QStringLiteral("IMGMINI"), DocumentImagePath(context(), id),
                 source(QStringLiteral("big.bmp")), 90, 90, scratch.context.settings);

    EXPECT_EQ(JpegSize(DocumentImagePath(context(), id)), QSize(5000, 2500));
    EXPECT_EQ(images.state(), Dataset::State::Browse);
    EXPECT_EQ(images.currentKey(), id);
    const QImage thumb = storedThumbnail(id);
    ASSERT_EQ(thumb.size(), QSize(90, 90));
    for (int y = 0; y < 90; ++y)
        EXPECT_EQ(IsWhiteRow(thumb, y), y < 22 || y >= 67) << "row " << y;
}

TEST_F(DocumentsTest, SmallBitmapKeepsItsSizeAndJpegSourcesAreCopiedUnchanged)
{
    const QImage small = TestPicture(80, 40, 3);
    ASSERT_TRUE(small.save(source(QStringLiteral("small.bmp")), "BMP"));
    Dataset &images = module->MainDocumentImg();
    const qint64 first = newImageRow(images);
    StorePicture(images, QStringLiteral("IMGMINI"), DocumentImagePath(context(), first),
                 source(QStringLiteral("small.bmp")), 90, 90, scratch.context.settings);
    EXPECT_EQ(JpegSize(DocumentImagePath(context(), first)), QSize(80, 40));
    const QImage thumb = storedThumbnail(first);
    EXPECT_TRUE(IsWhiteColumn(thumb, 4));
    EXPECT_FALSE(IsWhiteColumn(thumb, 5));
    EXPECT_TRUE(IsWhiteRow(thumb, 24));
    EXPECT_FALSE(IsWhiteRow(thumb, 25));

    // A JPEG wider than MaxWidth is kept byte for byte; its thumbnail is read from it.
    QImage wide(7000, 8, QImage::Format_RGB888);
    wide.fill(qRgb(0, 90, 0));
    WriteJpeg(wide, source(QStringLiteral("wide.JPEG")), 75);
    const qint64 second = newImageRow(images);
    StorePicture(images, QStringLiteral("IMGMINI"), DocumentImagePath(context(), second),
                 source(QStringLiteral("wide.JPEG")), 90, 90, scratch.context.settings);
    EXPECT_EQ(ReadAll(DocumentImagePath(context(), second)), ReadAll(source(QStringLiteral("wide.JPEG"))));
    EXPECT_EQ(storedThumbnail(second).size(), QSize(90, 90));
}

TEST_F(DocumentsTest, AFailedStoreLeavesTheRowAsItWas)
{
    TestPicture(30, 30, 1).save(source(QStringLiteral("p.bmp")), "BMP");
    Dataset &images = module->MainDocumentImg();
    const qint64 id = newImageRow(images);
    const QString unwritable = scratch.root() + QStringLiteral("no/such/folder/Doc.jpg");
    try {
        StorePicture(images, QStringLiteral("IMGMINI"), unwritable, source(QStringLiteral("p.bmp")), 90, 90,
                     scratch.context.settings);
        FAIL() << "no error";
    } catch (const std::runtime_error &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), kJpegWriteError);
    }
    EXPECT_FALSE(images.isEditing());
    EXPECT_TRUE(db().scalar(QStringLiteral("SELECT ImgMini FROM DOCUMENTIMG WHERE Id=%1").arg(id)).isNull());

    // A source that is not a picture.
    WriteAll(source(QStringLiteral("notes.bmp")), "text");
    EXPECT_THROW(StorePicture(images, QStringLiteral("IMGMINI"), DocumentImagePath(context(), id),
                              source(QStringLiteral("notes.bmp")), 90, 90, scratch.context.settings),
                 std::runtime_error);
    EXPECT_FALSE(QFileInfo::exists(DocumentImagePath(context(), id)));
}

TEST_F(DocumentsTest, DocumentImagesAreAddedListedRetitledAndDeletedWithTheirFiles)
{
    Dataset &images = module->MainDocumentImg();
    const DocumentImageItem added = AddDocumentImage(images, context(), DoArticle, article,
                                                     QStringLiteral("Une"), TestPicture(120, 60, 8));
    EXPECT_FALSE(images.isOpen());
    EXPECT_FALSE(QFileInfo::exists(DocumentImageTempPath(context())));
    const QString jpeg = DocumentImagePath(context(), added.id);
    EXPECT_EQ(JpegSize(jpeg), QSize(120, 60));
    EXPECT_EQ(added.title, QStringLiteral("Une"));
    EXPECT_EQ(added.thumbnail.size(), QSize(90, 90));

    AddDocumentImage(images, context(), DoArticle, article, QStringLiteral("Deux"), TestPicture(10, 10, 9));
    // A magazine's picture with the same owner key is not the article's.
    AddDocumentImage(images, context(), DoMagazine, article, QStringLiteral("Autre"), TestPicture(10, 10, 9));
    QList<DocumentImageItem> items = LoadDocumentImages(images, DoArticle, article);
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].title, QStringLiteral("Une"));
    EXPECT_EQ(items[1].title, QStringLiteral("Deux"));
    EXPECT_TRUE(LoadDocumentImages(images, DoArticle, -1).isEmpty());

    // Changing only the title keeps the stored picture and thumbnail.
    const QByteArray jpegBefore = ReadAll(jpeg);
    const QByteArray thumbBefore = PictureToBlob(added.thumbnail);
    DocumentImageItem changed =
        UpdateDocumentImage(images, context(), DoArticle, added.id, QStringLiteral("Titre"), nullptr);
    EXPECT_EQ(changed.title, QStringLiteral("Titre"));
    EXPECT_EQ(ReadAll(jpeg), jpegBefore);
    EXPECT_EQ(PictureToBlob(changed.thumbnail), thumbBefore);
    // A new picture replaces both.
    const QImage replacement = TestPicture(40, 80, 10);
    changed =
        UpdateDocumentImage(images, context(), DoArticle, added.id, QStringLiteral("Titre"), &replacement);
    EXPECT_EQ(JpegSize(jpeg), QSize(40, 80));
    EXPECT_NE(PictureToBlob(changed.thumbnail), thumbBefore);
    EXPECT_FALSE(LoadDocumentImage(context(), added.id).isNull());

    DeleteDocumentImage(images, DoArticle, added.id);
    EXPECT_FALSE(QFileInfo::exists(jpeg));
    EXPECT_EQ(LoadDocumentImages(images, DoArticle, article).size(), 1);
    EXPECT_THROW(UpdateDocumentImage(images, context(), DoArticle, added.id, QStringLiteral("x"), nullptr),
                 std::runtime_error);
}

TEST_F(DocumentsTest, RecordPhotosAreStoredFromFilesOrScansAndDeleted)
{
    Dataset &magazines = module->MagazineList();
    magazines.open();
    magazines.append();
    magazines.setValue(QStringLiteral("Title"), QStringLiteral("Le Monde"));
    // Not posted yet: the photo routine posts first, so the target is known by key only then.
    TestPicture(300, 150, 2).save(source(QStringLiteral("cover.bmp")), "BMP");
    qint64 keySeen = -1;
    StorePhoto(
        magazines, QStringLiteral("ImgMini1"),
        [&](qint64 key) {
            keySeen = key;
            return RecordPhotoPath(context(), DoMagazine, key);
        },
        source(QStringLiteral("cover.bmp")), 105, 105, scratch.context.settings);
    ASSERT_GT(keySeen, 0);
    EXPECT_EQ(magazines.currentKey(), keySeen);
    const QString photo = RecordPhotoPath(context(), DoMagazine, keySeen);
    EXPECT_TRUE(photo.endsWith(QStringLiteral("Images/Magazine%1.jpg").arg(keySeen)));
    EXPECT_EQ(JpegSize(photo), QSize(300, 150));
    EXPECT_EQ(PictureFromBlob(magazines.value(QStringLiteral("ImgMini1")).toByteArray()).size(),
              QSize(105, 105));

    // A scan larger than MaxWidth is reduced.
    scratch.context.settings.MaxWidth = 100;
    StoreScannedPhoto(magazines, 105, 105, QStringLiteral("ImgMini1"), photo, TestPicture(400, 100, 4),
                      scratch.context.settings);
    EXPECT_EQ(JpegSize(photo), QSize(100, 25));

    magazines.edit();
    magazines.setValue(QStringLiteral("Img1"), QByteArray("x"));
    DeletePhoto(magazines, QStringLiteral("Img1"), photo, QStringLiteral("ImgMini1"));
    EXPECT_FALSE(QFileInfo::exists(photo));
    EXPECT_TRUE(magazines.isNull(QStringLiteral("Img1")));
    EXPECT_TRUE(magazines.isNull(QStringLiteral("ImgMini1")));
    // A photo already gone is no error.
    DeletePhoto(magazines, QStringLiteral("Img1"), photo, QStringLiteral("ImgMini1"));
    DeleteFileIfAny(photo);
}

TEST_F(DocumentsTest, AttachedFilesAreArchivedExtractedForRunningAndDeleted)
{
    const QByteArray content = QByteArray("Bonjour\r\n").repeated(300); // 2,700 bytes
    WriteAll(source(QStringLiteral("lettre.txt")), content);
    const AttachedFileInfo info = DescribeFile(source(QStringLiteral("lettre.txt")));
    EXPECT_EQ(info.fileName, QStringLiteral("lettre.txt"));
    EXPECT_EQ(info.fileSize, QStringLiteral("2 Ko"));
    EXPECT_FALSE(info.fileType.isEmpty());
    EXPECT_NE(info.fileType, QStringLiteral("TXT file"));

    Dataset &files = module->MainDocumentFile();
    OpenDocumentFiles(files, DoArticle, article);
    QImage icon(32, 32, QImage::Format_RGB888);
    icon.fill(Qt::blue);
    const qint64 id = AttachFile(files, context(), DoArticle, article, info, QStringLiteral("reçu"), icon);
    EXPECT_EQ(files.currentKey(), id);
    EXPECT_EQ(files.asInteger(QStringLiteral("Id_File")), 1);
    EXPECT_EQ(files.asInteger(QStringLiteral("Id_Ref")), article);
    EXPECT_EQ(files.asString(QStringLiteral("FileName")), QStringLiteral("lettre.txt"));
    EXPECT_EQ(files.asString(QStringLiteral("FileSize")), QStringLiteral("2 Ko"));
    EXPECT_EQ(files.asString(QStringLiteral("Remark")), QStringLiteral("reçu"));
    EXPECT_EQ(PictureFromBlob(files.value(QStringLiteral("FileIcon")).toByteArray()).size(), QSize(32, 32));
    const QString archive = DocumentFilePath(context(), id);
    EXPECT_EQ(CabinetMembers(archive), QStringList{kCabinetMemberName});

    // Run twice: the read-only copy of the first run is replaced.
    RecordingFeedback feedback;
    for (int run = 0; run < 2; ++run) {
        const QString opened =
            ExtractForRunning(archive, files.asString(QStringLiteral("FileName")), feedback);
        EXPECT_EQ(opened, TempFolder() + QStringLiteral("lettre.txt"));
        EXPECT_EQ(ReadAll(opened), content);
        EXPECT_FALSE(QFileInfo(opened).permissions() & QFileDevice::WriteOwner);
    }
    EXPECT_TRUE(feedback.messages.isEmpty());
    QFile(TempFolder() + QStringLiteral("lettre.txt"))
        .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile::remove(TempFolder() + QStringLiteral("lettre.txt"));

    files.remove();
    EXPECT_FALSE(QFileInfo::exists(archive));
    EXPECT_TRUE(ExtractForRunning(archive, QStringLiteral("lettre.txt"), feedback).isEmpty());
    ASSERT_EQ(feedback.messages.size(), 1);
    EXPECT_EQ(feedback.messages[0].kind, Feedback::Kind::Error);
    EXPECT_EQ(feedback.messages[0].text,
              QStringLiteral("IMPOSSIBLE D'EXECUTER CE FICHIER !\r\rLe fichier \"") + archive +
                  QStringLiteral("\" a sans doute été supprimé manuellement et n'est plus accessible."));
}

TEST_F(DocumentsTest, NamesFromRowsAreReducedToPlainNamesBeforeExtraction)
{
    WriteAll(source(QStringLiteral("a.txt")), "A");
    const QString archive = DocumentFilePath(context(), 99);
    StoreAttachedFile(source(QStringLiteral("a.txt")), archive);
    RecordingFeedback feedback;
    const QString opened = ExtractForRunning(archive, QStringLiteral("../../etc\\evil/../x.txt"), feedback);
    EXPECT_EQ(opened, TempFolder() + QStringLiteral("x.txt"));
    QFile(opened).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile::remove(opened);

    const struct
    {
        const char *stored, *plain;
    } cases[] = {{"report.pdf", "report.pdf"},
                 {"../../.bashrc", ".bashrc"},
                 {"C:\\Docs\\a.doc", "a.doc"},
                 {"C:a.doc", "a.doc"},
                 {"dir/", "Fichier"},
                 {"..", "Fichier"},
                 {"", "Fichier"}};
    for (const auto &c : cases)
        EXPECT_EQ(PlainFileName(QString::fromUtf8(c.stored)), QString::fromUtf8(c.plain)) << c.stored;
}

TEST_F(DocumentsTest, FailingArchiveTakesItsRowBack)
{
    WriteAll(source(QStringLiteral("a.txt")), "A");
    const AttachedFileInfo info = DescribeFile(source(QStringLiteral("a.txt")));
    // The Files folder is missing: the archive cannot be written.
    QDir(scratch.dbDir + QStringLiteral("Files")).removeRecursively();
    Dataset &files = module->MainDocumentFile();
    EXPECT_THROW(AttachFile(files, context(), DoArticle, article, info, QString(), QImage()),
                 std::runtime_error);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM DOCUMENTFILE")).toInt(), 0);
    EXPECT_THROW(DescribeFile(source(QStringLiteral("none.txt"))), std::runtime_error);
}

TEST_F(DocumentsTest, SavingCopiesAsksBeforeReplacingAndReportsMissingFiles)
{
    WriteAll(source(QStringLiteral("data.csv")), "1;2;3");
    const QString archive = DocumentFilePath(context(), 5);
    StoreAttachedFile(source(QStringLiteral("data.csv")), archive);
    const QString target = scratch.root() + QStringLiteral("copie.csv");
    WriteAll(target, "old");

    RecordingFeedback feedback;
    SaveAsRequest asked;
    auto chooser = [&](const SaveAsRequest &request) {
        asked = request;
        return target;
    };
    feedback.answer = false;
    EXPECT_FALSE(
        SaveAttachedFileAs(archive, QStringLiteral("data.csv"), QStringLiteral("CSV"), feedback, chooser));
    EXPECT_EQ(ReadAll(target), QByteArray("old"));
    EXPECT_EQ(asked.defaultSuffix, QStringLiteral("csv"));
    EXPECT_EQ(asked.filter, QStringLiteral("CSV (*.csv)"));
    EXPECT_EQ(asked.title, QStringLiteral("Enregistrer sous ..."));
    ASSERT_EQ(feedback.messages.size(), 1);
    EXPECT_EQ(feedback.messages[0].text,
              QStringLiteral("Souhaitez-vous remplacer le fichier ") + target + QStringLiteral(" existant."));
    feedback.answer = true;
    EXPECT_TRUE(
        SaveAttachedFileAs(archive, QStringLiteral("data.csv"), QStringLiteral("CSV"), feedback, chooser));
    EXPECT_EQ(ReadAll(target), QByteArray("1;2;3"));
    // No extension: an empty default suffix.
    SaveAttachedFileAs(archive, QStringLiteral("LISEZMOI"), QStringLiteral("Texte"), feedback, chooser);
    EXPECT_EQ(asked.defaultSuffix, QString());
    EXPECT_EQ(asked.filter, QStringLiteral("Texte (*)"));

    // Pictures: the suggested name is made safe and an existing file is replaced without asking.
    const QString jpeg = DocumentImagePath(context(), 3);
    WriteJpeg(TestPicture(8, 8, 1), jpeg, 90);
    feedback.messages.clear();
    EXPECT_TRUE(SavePictureAs(jpeg, QStringLiteral("Une/deux: \"trois\"?.jpg"), feedback, chooser));
    EXPECT_EQ(asked.fileName, QStringLiteral("Une_deux_ _trois__.jpg"));
    EXPECT_EQ(asked.defaultSuffix, QStringLiteral("jpg"));
    EXPECT_EQ(ReadAll(target), ReadAll(jpeg));
    EXPECT_TRUE(feedback.messages.isEmpty());

    QFile::remove(jpeg);
    QFile::remove(archive);
    EXPECT_FALSE(SavePictureAs(jpeg, QStringLiteral("x"), feedback, chooser));
    EXPECT_FALSE(SaveAttachedFileAs(archive, QStringLiteral("x"), QStringLiteral("X"), feedback, chooser));
    ASSERT_EQ(feedback.messages.size(), 2);
    EXPECT_EQ(feedback.messages[0].text, SavePictureMissingText(jpeg));
    EXPECT_EQ(feedback.messages[1].text, SaveFileMissingText(archive));
}

TEST_F(DocumentsTest, FileTypesAndSizes)
{
    EXPECT_EQ(FileSizeText(999), QStringLiteral("0 Ko"));
    EXPECT_EQ(FileSizeText(1999), QStringLiteral("1 Ko"));
    EXPECT_EQ(FileSizeText(2500000), QStringLiteral("2500 Ko"));
    EXPECT_EQ(FileTypeName(QStringLiteral("/x/archive.zzqq")), QStringLiteral("ZZQQ file"));
    EXPECT_NE(FileTypeName(QStringLiteral("/x/photo.jpg")), QStringLiteral("JPG file"));
    EXPECT_EQ(AttachedFileMissingText(QStringLiteral("a.doc")),
              QStringLiteral("Fichier \"a.doc\" introuvable."));
}

TEST_F(DocumentsTest, DeletingAnArticleTakesItsPicturesAndFiles)
{
    Dataset &images = module->MainDocumentImg();
    const qint64 imageId =
        AddDocumentImage(images, context(), DoArticle, article, QStringLiteral("Une"), TestPicture(20, 20, 1))
            .id;
    WriteAll(source(QStringLiteral("a.txt")), "A");
    Dataset &files = module->MainDocumentFile();
    const qint64 fileId = AttachFile(files, context(), DoArticle, article,
                                     DescribeFile(source(QStringLiteral("a.txt"))), QString(), QImage());
    files.close();
    ASSERT_TRUE(QFileInfo::exists(DocumentImagePath(context(), imageId)));
    ASSERT_TRUE(QFileInfo::exists(DocumentFilePath(context(), fileId)));

    Dataset &articles = module->Article();
    articles.setWhere(QStringLiteral("WHERE Id_File=1"));
    articles.open();
    ASSERT_TRUE(articles.locateKey(article));
    articles.remove();
    EXPECT_FALSE(QFileInfo::exists(DocumentImagePath(context(), imageId)));
    EXPECT_FALSE(QFileInfo::exists(DocumentFilePath(context(), fileId)));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM DOCUMENTIMG")).toInt(), 0);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM DOCUMENTFILE")).toInt(), 0);
}
