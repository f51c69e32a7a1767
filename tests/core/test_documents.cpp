/*
 * Checks the document layer end to end against a scratch database: pictures stored as JPEG files
 * with a thumbnail blob in their row, record photos, attached files packed into cabinet archives,
 * copies saved elsewhere, and the files extracted so they can be opened. The DocumentsTest fixture
 * creates one article in dossier 1 and gives every test the same data module, so datasets such as
 * MainDocumentImg and MainDocumentFile are shared within a test. Later tests force database
 * refusals, leave interrupted ".part" files, or kill a child writer mid-change. Each of these then
 * checks that RecoverDocumentFiles or the start-up jobs leave every row with its file and no file
 * without its row. The last tests cover start-up clean-up and the removal of per-run extraction
 * folders.
 */
#include "PictureTestSupport.h"
#include "TestSupport.h"

#include "app/Feedback.h"
#include "app/Startup.h"
#include "main/Cabinet.h"
#include "main/Documents.h"
#include "main/Jpeg.h"
#include "main/Picture.h"
#include "maintenance/StandardStartupJobs.h"
#include "storage/DataModule1.h"
#include "storage/Dataset.h"
#include "storage/FileHelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

namespace {

// Returns an empty array when the file cannot be opened, so a missing file compares equal to empty
// content rather than failing the test here.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE only returns from this helper, so a failed open ends the current test only if gtest
// is set to stop on failures; the caller carries on otherwise.
void WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

} // namespace

// Each test gets a fresh ScratchDatabase; `module` is built from its context in SetUp and
// `article` is the key of the one article row every test attaches documents to.
class DocumentsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The dossier must be set before the data module is built; the article below is inserted
        // with Id_File 1 to match it, which AttachFile's Id_File check relies on later.
        scratch.context.CurrentDossierId = 1;
        module = std::make_unique<TDataModule1>(scratch.context);
        ASSERT_TRUE(scratch.context.database->isOpen());
        QSqlQuery q =
            db().exec(QStringLiteral("INSERT INTO ARTICLE (Id_File, Title) VALUES (1, 'Un article')"), {});
        // The key is read back through the Database helper so that the same code works with SQLite
        // and with the server engine.
        article = db().lastInsertId(q, QStringLiteral("ARTICLE"));
    }
    Database &db() { return *scratch.context.database; }
    const AppContext &context() const { return scratch.context; }
    QString source(const QString &name) const { return scratch.root() + name; }
    // A new picture row of the article, posted, as the windows make one.
    qint64 newImageRow(Dataset &images)
    {
        // Closing first lets the filter change; the dataset is then reopened on the article's
        // pictures only, appended to, and posted, so the returned key is the new row's.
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
        // The thumbnail blob is converted to 24-bit so that pixel comparisons against qRgb values
        // and the IsWhiteRow/IsWhiteColumn helpers do not depend on the stored format.
        return To24Bit(
            PictureFromBlob(db().scalar(QStringLiteral("SELECT ImgMini FROM DOCUMENTIMG WHERE Id=%1").arg(id))
                                .toByteArray()));
    }

    // The ".part" files of both stored-file folders.
    QStringList PartFiles() const
    {
        // Collects "Folder/name" for every leftover ".part" file, hidden ones included; tests
        // expect this list to be empty after each store, failure or recovery.
        QStringList found;
        for (const char *folder : {"Images", "Files"})
            for (const QString &name : QDir(scratch.dbDir + QLatin1String(folder))
                                           .entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden))
                found << QLatin1String(folder) + QLatin1Char('/') + name;
        return found;
    }
    int Count(const char *table)
    {
        // The table name is pasted into the SQL as it stands, so callers pass only fixed table
        // names.
        return db().scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
    }

    // Declared before `module` so that it is constructed first and destroyed last; the data module
    // uses its context and database.
    ScratchDatabase scratch;
    std::unique_ptr<TDataModule1> module;
    qint64 article = -1;
};

// A 6000x3000 bitmap with MaxWidth 5000 is scaled by 5000/6000 to 5000x2500. Its 90x90 thumbnail
// keeps the 2:1 ratio at 90x45, centred with 22 white rows above (rows 0 to 21), picture rows 22
// to 66, and 23 white rows below.
TEST_F(DocumentsTest, LargeBitmapIsReducedToMaxWidthWithAThumbnailOnWhite)
{
    {
        // Built in its own block so the 54 MB image is freed before storing.
        QImage big(6000, 3000, QImage::Format_RGB888);
        big.fill(qRgb(200, 30, 30));
        ASSERT_TRUE(big.save(source(QStringLiteral("big.bmp")), "BMP"));
    }
    Dataset &images = module->MainDocumentImg();
    const qint64 id = newImageRow(images);
    scratch.context.settings.MaxWidth = 5000;
    // The two 90s are the thumbnail's width and height; the row stays the current row of `images`
    // through the store.
    StorePicture(images, QStringLiteral("IMGMINI"), DocumentImagePath(context(), id),
                 source(QStringLiteral("big.bmp")), 90, 90, scratch.context.settings);

    // The file is checked first, then that the dataset was posted back to Browse on the same key.
    EXPECT_EQ(JpegSize(DocumentImagePath(context(), id)), QSize(5000, 2500));
    EXPECT_EQ(images.state(), Dataset::State::Browse);
    EXPECT_EQ(images.currentKey(), id);
    const QImage thumb = storedThumbnail(id);
    ASSERT_EQ(thumb.size(), QSize(90, 90));
    // Each row must be white exactly outside the 45-row picture band worked out above.
    for (int y = 0; y < 90; ++y)
        EXPECT_EQ(IsWhiteRow(thumb, y), y < 22 || y >= 67) << "row " << y;
}

TEST_F(DocumentsTest, SmallBitmapKeepsItsSizeAndJpegSourcesAreCopiedUnchanged)
{
    // An 80x40 picture is below MaxWidth and keeps its size; in the 90x90 thumbnail it is centred
    // unscaled, so (90-80)/2 = 5 white columns (0 to 4) and (90-40)/2 = 25 white rows (0 to 24)
    // surround it.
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
    // The upper-case ".JPEG" name is still taken as a JPEG source, so the file is copied byte for
    // byte instead of being reduced to MaxWidth.
    wide.fill(qRgb(0, 90, 0));
    WriteJpeg(wide, source(QStringLiteral("wide.JPEG")), 75);
    const qint64 second = newImageRow(images);
    StorePicture(images, QStringLiteral("IMGMINI"), DocumentImagePath(context(), second),
                 source(QStringLiteral("wide.JPEG")), 90, 90, scratch.context.settings);
    // Byte equality proves no re-encoding took place; the thumbnail is still made from the decoded
    // picture.
    EXPECT_EQ(ReadAll(DocumentImagePath(context(), second)), ReadAll(source(QStringLiteral("wide.JPEG"))));
    EXPECT_EQ(storedThumbnail(second).size(), QSize(90, 90));
}

// A store that fails, either on writing the JPEG or on reading the source, must throw and leave
// the row unedited, with no thumbnail and no file.
TEST_F(DocumentsTest, AFailedStoreLeavesTheRowAsItWas)
{
    TestPicture(30, 30, 1).save(source(QStringLiteral("p.bmp")), "BMP");
    Dataset &images = module->MainDocumentImg();
    const qint64 id = newImageRow(images);
    const QString unwritable = scratch.root() + QStringLiteral("no/such/folder/Doc.jpg");
    // The folder path does not exist, so writing the JPEG fails after the source has been read.
    try {
        StorePicture(images, QStringLiteral("IMGMINI"), unwritable, source(QStringLiteral("p.bmp")), 90, 90,
                     scratch.context.settings);
        FAIL() << "no error";
    } catch (const std::runtime_error &e) {
        // The JPEG error, naming the file it could not write.
        const QString text = QString::fromUtf8(e.what());
        // Only the message's first part, all but its last character, is compared, and the file
        // name must appear somewhere in it.
        EXPECT_TRUE(text.startsWith(kJpegWriteError.chopped(1)) && text.contains(QStringLiteral("Doc.jpg")))
            << e.what();
    }
    // The edit the store opened has been cancelled, and the thumbnail column was never written.
    EXPECT_FALSE(images.isEditing());
    EXPECT_TRUE(db().scalar(QStringLiteral("SELECT ImgMini FROM DOCUMENTIMG WHERE Id=%1").arg(id)).isNull());

    // A source that is not a picture.
    WriteAll(source(QStringLiteral("notes.bmp")), "text");
    // Same row, valid target path, but a source whose bytes are not a picture: the throw must come
    // before any file is created.
    EXPECT_THROW(StorePicture(images, QStringLiteral("IMGMINI"), DocumentImagePath(context(), id),
                              source(QStringLiteral("notes.bmp")), 90, 90, scratch.context.settings),
                 std::runtime_error);
    EXPECT_FALSE(QFileInfo::exists(DocumentImagePath(context(), id)));
}

// Covers the list-level API the windows use: add, list by owner type and key, retitle, replace the
// picture, and delete, with the stored file following each change.
TEST_F(DocumentsTest, DocumentImagesAreAddedListedRetitledAndDeletedWithTheirFiles)
{
    Dataset &images = module->MainDocumentImg();
    // AddDocumentImage leaves the dataset closed and no ".part" file behind, returning the key,
    // title and 90x90 thumbnail in the item.
    const DocumentImageItem added = AddDocumentImage(images, context(), DoArticle, article,
                                                     QStringLiteral("Une"), TestPicture(120, 60, 8));
    EXPECT_FALSE(images.isOpen());
    EXPECT_TRUE(PartFiles().isEmpty());
    const QString jpeg = DocumentImagePath(context(), added.id);
    EXPECT_EQ(JpegSize(jpeg), QSize(120, 60));
    EXPECT_EQ(added.title, QStringLiteral("Une"));
    EXPECT_EQ(added.thumbnail.size(), QSize(90, 90));

    AddDocumentImage(images, context(), DoArticle, article, QStringLiteral("Deux"), TestPicture(10, 10, 9));
    // A magazine's picture with the same owner key is not the article's.
    AddDocumentImage(images, context(), DoMagazine, article, QStringLiteral("Autre"), TestPicture(10, 10, 9));
    // Only the two DoArticle rows come back, in the order they were added; the DoMagazine row with
    // the same Id_Ref is excluded by the owner type.
    QList<DocumentImageItem> items = LoadDocumentImages(images, DoArticle, article);
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].title, QStringLiteral("Une"));
    EXPECT_EQ(items[1].title, QStringLiteral("Deux"));
    // A key of -1 matches no row and yields an empty list rather than an error.
    EXPECT_TRUE(LoadDocumentImages(images, DoArticle, -1).isEmpty());

    // Changing only the title keeps the stored picture and thumbnail.
    const QByteArray jpegBefore = ReadAll(jpeg);
    const QByteArray thumbBefore = PictureToBlob(added.thumbnail);
    // A null picture pointer means title only: the JPEG bytes and the thumbnail blob must both be
    // unchanged.
    DocumentImageItem changed =
        UpdateDocumentImage(images, context(), DoArticle, added.id, QStringLiteral("Titre"), nullptr);
    EXPECT_EQ(changed.title, QStringLiteral("Titre"));
    EXPECT_EQ(ReadAll(jpeg), jpegBefore);
    EXPECT_EQ(PictureToBlob(changed.thumbnail), thumbBefore);
    // A new picture replaces both.
    const QImage replacement = TestPicture(40, 80, 10);
    // With a picture the file is rewritten at the new 40x80 size and the thumbnail changes with
    // it.
    changed =
        UpdateDocumentImage(images, context(), DoArticle, added.id, QStringLiteral("Titre"), &replacement);
    EXPECT_EQ(JpegSize(jpeg), QSize(40, 80));
    EXPECT_NE(PictureToBlob(changed.thumbnail), thumbBefore);
    EXPECT_FALSE(LoadDocumentImage(context(), added.id).isNull());

    // Deleting removes the stored JPEG with the row; updating the deleted key afterwards throws.
    DeleteDocumentImage(images, context(), DoArticle, added.id);
    EXPECT_FALSE(QFileInfo::exists(jpeg));
    EXPECT_EQ(LoadDocumentImages(images, DoArticle, article).size(), 1);
    EXPECT_THROW(UpdateDocumentImage(images, context(), DoArticle, added.id, QStringLiteral("x"), nullptr),
                 std::runtime_error);
}

// A record photo is stored for a magazine row that is still being appended. StorePhoto posts the
// row first and only then asks the callback for the path, passing the new key.
TEST_F(DocumentsTest, RecordPhotosAreStoredFromFilesOrScansAndDeleted)
{
    Dataset &magazines = module->MagazineList();
    magazines.open();
    magazines.append();
    magazines.setValue(QStringLiteral("Title"), QStringLiteral("Le Monde"));
    // Not posted yet: the photo routine posts first, so the target is known by key only then.
    TestPicture(300, 150, 2).save(source(QStringLiteral("cover.bmp")), "BMP");
    qint64 keySeen = -1;
    // The lambda records the key it is given so the test can check that it is the posted row's key
    // and that the photo lies at Images/Magazine<key>.jpg.
    StorePhoto(
        magazines, QStringLiteral("ImgMini1"),
        [&](qint64 key) {
            keySeen = key;
            return RecordPhotoPath(context(), DoMagazine, key);
        },
        source(QStringLiteral("cover.bmp")), 105, 105, scratch.context.settings);
    // A positive key shows the callback ran after the row was posted; before posting there is no
    // key to build the path from.
    ASSERT_GT(keySeen, 0);
    EXPECT_EQ(magazines.currentKey(), keySeen);
    const QString photo = RecordPhotoPath(context(), DoMagazine, keySeen);
    EXPECT_TRUE(photo.endsWith(QStringLiteral("Images/Magazine%1.jpg").arg(keySeen)));
    EXPECT_EQ(JpegSize(photo), QSize(300, 150));
    EXPECT_EQ(PictureFromBlob(magazines.value(QStringLiteral("ImgMini1")).toByteArray()).size(),
              QSize(105, 105));

    // A scan larger than MaxWidth is reduced.
    scratch.context.settings.MaxWidth = 100;
    // With MaxWidth 100 a 400x100 scan is scaled by 100/400 to 100x25 and replaces the photo at
    // the same path.
    StoreScannedPhoto(magazines, 105, 105, QStringLiteral("ImgMini1"), photo, TestPicture(400, 100, 4),
                      scratch.context.settings);
    EXPECT_EQ(JpegSize(photo), QSize(100, 25));

    // Img1 is set so that DeletePhoto is seen to clear it along with the thumbnail column and the
    // file.
    magazines.edit();
    magazines.setValue(QStringLiteral("Img1"), QByteArray("x"));
    // Deletes the file and nulls both named columns of the current row.
    DeletePhoto(magazines, QStringLiteral("Img1"), photo, QStringLiteral("ImgMini1"));
    EXPECT_FALSE(QFileInfo::exists(photo));
    EXPECT_TRUE(magazines.isNull(QStringLiteral("Img1")));
    EXPECT_TRUE(magazines.isNull(QStringLiteral("ImgMini1")));
    // A photo already gone is no error.
    DeletePhoto(magazines, QStringLiteral("Img1"), photo, QStringLiteral("ImgMini1"));
    // Clean-up only; the photo is already gone by here.
    DeleteFileIfAny(photo);
}

// An attached file is described, archived under its row's key, extracted twice into the program's
// own run folder as a read-only copy, and finally missing once its row is removed.
TEST_F(DocumentsTest, AttachedFilesAreArchivedExtractedForRunningAndDeleted)
{
    // 300 repeats of 9 bytes is 2,700 bytes, which FileSizeText turns into "2 Ko" by whole
    // thousands.
    const QByteArray content = QByteArray("Bonjour\r\n").repeated(300); // 2,700 bytes
    WriteAll(source(QStringLiteral("lettre.txt")), content);
    // DescribeFile fills name, size text and type name; for a type the system knows, the type is
    // not the "<EXT> file" fallback that FileTypeName uses for unknown extensions.
    const AttachedFileInfo info = DescribeFile(source(QStringLiteral("lettre.txt")));
    EXPECT_EQ(info.fileName, QStringLiteral("lettre.txt"));
    EXPECT_EQ(info.fileSize, QStringLiteral("2 Ko"));
    EXPECT_FALSE(info.fileType.isEmpty());
    EXPECT_NE(info.fileType, QStringLiteral("TXT file"));

    Dataset &files = module->MainDocumentFile();
    OpenDocumentFiles(files, DoArticle, article);
    QImage icon(32, 32, QImage::Format_RGB888);
    icon.fill(Qt::blue);
    // AttachFile posts the row and leaves it current, with Id_File from the dossier, Id_Ref from
    // the article and the icon stored as a blob.
    const qint64 id = AttachFile(files, context(), DoArticle, article, info, QStringLiteral("reçu"), icon);
    EXPECT_EQ(files.currentKey(), id);
    EXPECT_EQ(files.asInteger(QStringLiteral("Id_File")), 1);
    EXPECT_EQ(files.asInteger(QStringLiteral("Id_Ref")), article);
    EXPECT_EQ(files.asString(QStringLiteral("FileName")), QStringLiteral("lettre.txt"));
    EXPECT_EQ(files.asString(QStringLiteral("FileSize")), QStringLiteral("2 Ko"));
    EXPECT_EQ(files.asString(QStringLiteral("Remark")), QStringLiteral("reçu"));
    EXPECT_EQ(PictureFromBlob(files.value(QStringLiteral("FileIcon")).toByteArray()).size(), QSize(32, 32));
    const QString archive = DocumentFilePath(context(), id);
    // The archive holds exactly one member under the fixed member name, whatever the original file
    // name was.
    EXPECT_EQ(CabinetMembers(archive), QStringList{kCabinetMemberName});

    // A file of the same name in the shared temporary folder belongs to someone else.
    const QString shared = TempFolder() + QStringLiteral("lettre.txt");
    // If the test created the shared file it removes it again at the end; an existing one is only
    // compared, never changed.
    const bool sharedWasThere = QFileInfo::exists(shared);
    // The shared file exists only to show that extraction does not write into the shared temporary
    // folder.
    if (!sharedWasThere)
        WriteAll(shared, "not ours");
    const QByteArray sharedBefore = ReadAll(shared);

    // Run twice: the read-only copy of the first run is replaced, in the program's private folder.
    RecordingFeedback feedback;
    // The second run has to replace the first run's read-only copy, which a plain overwrite could
    // not do.
    for (int run = 0; run < 2; ++run) {
        const QString opened =
            ExtractForRunning(archive, files.asString(QStringLiteral("FileName")), feedback);
        EXPECT_EQ(opened, RunFolder() + QStringLiteral("lettre.txt"));
        EXPECT_EQ(ReadAll(opened), content);
        // The User bits are masked out so that only owner, group and other bits are compared; the
        // copy must be read-only for its owner and closed to everyone else.
        EXPECT_EQ(QFileInfo(opened).permissions() &
                      ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
                  QFileDevice::ReadOwner);
    }
    // Neither run reported anything to the user.
    EXPECT_TRUE(feedback.messages.isEmpty());
    // The run folder is a folder of its own, not a file name built from the shared temporary
    // folder plus the extracted name.
    EXPECT_FALSE(RunFolder().startsWith(TempFolder() + QStringLiteral("lettre")));
    // The run folder itself gives its owner full access and nobody else any.
    EXPECT_EQ(QFileInfo(RunFolder()).permissions() &
                  ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(ReadAll(shared), sharedBefore);
    if (!sharedWasThere)
        QFile::remove(shared);

    // Removing the row through the dataset deletes its archive, after which extraction returns an
    // empty path and reports one error naming the archive.
    files.remove();
    EXPECT_FALSE(QFileInfo::exists(archive));
    EXPECT_TRUE(ExtractForRunning(archive, QStringLiteral("lettre.txt"), feedback).isEmpty());
    ASSERT_EQ(feedback.messages.size(), 1);
    EXPECT_EQ(feedback.messages[0].kind, Feedback::Kind::Error);
    EXPECT_EQ(feedback.messages[0].text,
              QStringLiteral("IMPOSSIBLE D'EXECUTER CE FICHIER !\r\rLe fichier \"") + archive +
                  QStringLiteral("\" a sans doute été supprimé manuellement et n'est plus accessible."));
}

// Names stored in rows may carry directories, drive letters or names the file system cannot take;
// extraction must reduce them to a plain name inside the run folder.
TEST_F(DocumentsTest, NamesFromRowsAreReducedToPlainNamesBeforeExtraction)
{
    WriteAll(source(QStringLiteral("a.txt")), "A");
    const QString archive = DocumentFilePath(context(), 99);
    StoreAttachedFile(source(QStringLiteral("a.txt")), archive);
    RecordingFeedback feedback;
    // The mixed "../", backslash and "/../" parts are all dropped, leaving only the last name,
    // x.txt.
    const QString opened = ExtractForRunning(archive, QStringLiteral("../../etc\\evil/../x.txt"), feedback);
    EXPECT_EQ(opened, RunFolder() + QStringLiteral("x.txt"));

    // Each case pairs a stored name with the plain name expected: both kinds of separator and a
    // drive prefix are stripped, and a name that reduces to nothing, to ".." or to a folder
    // becomes "Fichier".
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
    // The stored name is streamed on failure so the failing case is identified.
    for (const auto &c : cases)
        EXPECT_EQ(PlainFileName(QString::fromUtf8(c.stored)), QString::fromUtf8(c.plain)) << c.stored;

    // A name the file system cannot take as it is (a 255-character name
    // from another system is up to twice as many bytes here; a NUL cuts a
    // path) is still extracted, under a name that keeps its type.
    const QString accents = QString(250, QChar(0xE9)) + QStringLiteral(".pdf");
    // 250 "é" take 500 bytes in UTF-8 and 125 four-byte emoji also take 500, both over the
    // 255-byte name limit; the third name holds a NUL.
    const QString emoji = QStringLiteral("\U0001F4F0").repeated(125) + QStringLiteral(".txt");
    // For each name the plain form must fit in 255 encoded bytes, hold no NUL, keep the original
    // suffix and not split a surrogate pair, and extraction must still work under it.
    for (const QString &name : {accents, emoji, QStringLiteral("a") + QChar(0) + QStringLiteral("b.txt")}) {
        const QString plain = PlainFileName(name);
        EXPECT_LE(QFile::encodeName(plain).size(), 255);
        EXPECT_FALSE(plain.contains(QChar(0)));
        EXPECT_EQ(QFileInfo(plain).suffix(), QFileInfo(name).suffix());
        EXPECT_TRUE(plain.isValidUtf16());
        QString copy;
        EXPECT_NO_THROW(copy = ExtractForRunning(archive, name, feedback));
        EXPECT_EQ(ReadAll(copy), QByteArray("A"));
    }
}

// When the archive cannot be written the row that AttachFile posted must be taken back, leaving
// DOCUMENTFILE empty.
TEST_F(DocumentsTest, FailingArchiveTakesItsRowBack)
{
    WriteAll(source(QStringLiteral("a.txt")), "A");
    const AttachedFileInfo info = DescribeFile(source(QStringLiteral("a.txt")));
    // The Files folder is missing: the archive cannot be written.
    QDir(scratch.dbDir + QStringLiteral("Files")).removeRecursively();
    // The dataset is not opened with OpenDocumentFiles here; AttachFile is called on it as it
    // stands.
    Dataset &files = module->MainDocumentFile();
    // An empty remark and a null icon are accepted; the throw comes from the missing Files folder.
    EXPECT_THROW(AttachFile(files, context(), DoArticle, article, info, QString(), QImage()),
                 std::runtime_error);
    // The row count is read from the database, not the dataset, so a row still held in memory
    // would not hide a stray insert.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM DOCUMENTFILE")).toInt(), 0);
    // Describing a file that does not exist throws instead of returning empty fields.
    EXPECT_THROW(DescribeFile(source(QStringLiteral("none.txt"))), std::runtime_error);
}

// Saving a copy of an attached file asks before replacing an existing target; saving a picture
// replaces without asking; both report a missing source instead of throwing.
TEST_F(DocumentsTest, SavingCopiesAsksBeforeReplacingAndReportsMissingFiles)
{
    WriteAll(source(QStringLiteral("data.csv")), "1;2;3");
    const QString archive = DocumentFilePath(context(), 5);
    StoreAttachedFile(source(QStringLiteral("data.csv")), archive);
    const QString target = scratch.root() + QStringLiteral("copie.csv");
    WriteAll(target, "old");

    RecordingFeedback feedback;
    SaveAsRequest asked;
    // The chooser stands for the save dialog: it records the request it is given and always picks
    // `target`.
    auto chooser = [&](const SaveAsRequest &request) {
        asked = request;
        return target;
    };
    // The recorded answer to the replace question is "no", so the old target must survive and the
    // call returns false.
    feedback.answer = false;
    EXPECT_FALSE(
        SaveAttachedFileAs(archive, QStringLiteral("data.csv"), QStringLiteral("CSV"), feedback, chooser));
    EXPECT_EQ(ReadAll(target), QByteArray("old"));
    // The default suffix comes from the stored name's extension and the filter is built as "<type>
    // (*.<suffix>)".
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
    // With no extension the suffix is empty and the filter matches everything with "(*)".
    EXPECT_EQ(asked.defaultSuffix, QString());
    EXPECT_EQ(asked.filter, QStringLiteral("Texte (*)"));

    // Pictures: the suggested name is made safe and an existing file is replaced without asking.
    const QString jpeg = DocumentImagePath(context(), 3);
    WriteJpeg(TestPicture(8, 8, 1), jpeg, 90);
    // Cleared so that the later check of no messages covers only the picture save.
    feedback.messages.clear();
    // A file of the user's beside the chosen one (a download in progress) is not ours to touch.
    WriteAll(target + QStringLiteral(".part"), "download in progress");
    // The suggested name has "/", ":", both double quotes and "?" each replaced by "_", giving
    // "Une_deux_ _trois__.jpg"; the existing target is overwritten with the JPEG's bytes.
    EXPECT_TRUE(SavePictureAs(jpeg, QStringLiteral("Une/deux: \"trois\"?.jpg"), feedback, chooser));
    EXPECT_EQ(ReadAll(target + QStringLiteral(".part")), QByteArray("download in progress"));
    // The target's ".part" neighbour is left as it was, so the save does not use that name for
    // itself.
    EXPECT_EQ(asked.fileName, QStringLiteral("Une_deux_ _trois__.jpg"));
    EXPECT_EQ(asked.defaultSuffix, QStringLiteral("jpg"));
    EXPECT_EQ(ReadAll(target), ReadAll(jpeg));
    EXPECT_TRUE(feedback.messages.isEmpty());

    QFile::remove(jpeg);
    QFile::remove(archive);
    // With both sources deleted each save returns false and adds its own missing-file message,
    // picture first, then attached file.
    EXPECT_FALSE(SavePictureAs(jpeg, QStringLiteral("x"), feedback, chooser));
    EXPECT_FALSE(SaveAttachedFileAs(archive, QStringLiteral("x"), QStringLiteral("X"), feedback, chooser));
    ASSERT_EQ(feedback.messages.size(), 2);
    EXPECT_EQ(feedback.messages[0].text, SavePictureMissingText(jpeg));
    EXPECT_EQ(feedback.messages[1].text, SaveFileMissingText(archive));
}

// FileSizeText divides by 1000 and truncates: 999 gives 0, 1999 gives 1 and 2,500,000 gives 2500.
// An unknown extension falls back to "<EXT> file", while a known one such as .jpg gets a system
// description.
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

// Removing the article through its dataset must also delete its DOCUMENTIMG and DOCUMENTFILE rows
// and their stored files.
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
    // Closed so that the files dataset holds no open row while the article is deleted.
    files.close();
    ASSERT_TRUE(QFileInfo::exists(DocumentImagePath(context(), imageId)));
    ASSERT_TRUE(QFileInfo::exists(DocumentFilePath(context(), fileId)));

    // The article dataset is filtered to dossier 1 so that locateKey can find the fixture's
    // article.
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

namespace {

// Makes every DELETE (or INSERT) of a table fail, as a database locked by
// another program or a read-only file would.
void FailOn(Database &db, const char *statement, const char *table)
{
    // The name built here, refuse_<statement>_<table>, is the one AllowChanges takes later to lift
    // the refusal.
    RefuseChanges(db, QStringLiteral("refuse_%1_%2").arg(QLatin1String(statement), QLatin1String(table)),
                  QStringLiteral("BEFORE %1 ON %2").arg(QLatin1String(statement), QLatin1String(table)),
                  QString(), QStringLiteral("base de données verrouillée"));
}

} // namespace

// With DELETE refused on both tables, each way of deleting must throw and keep both the stored
// file and its row, leaving no ".part" file behind.
TEST_F(DocumentsTest, AFailedDeleteKeepsTheStoredFileAndItsRow)
{
    WriteAll(source(QStringLiteral("a.txt")), "A");
    const qint64 imageId = AddDocumentImage(module->MainDocumentImg(), context(), DoArticle, article,
                                            QStringLiteral("Une"), TestPicture(20, 20, 1))
                               .id;
    Dataset &files = module->MainDocumentFile();
    const qint64 fileId = AttachFile(files, context(), DoArticle, article,
                                     DescribeFile(source(QStringLiteral("a.txt"))), QString(), QImage());
    FailOn(db(), "DELETE", "DOCUMENTIMG");
    FailOn(db(), "DELETE", "DOCUMENTFILE");

    // Each case gives the table counted afterwards, the stored file that must survive and the
    // delete to try; the attached file is tried twice, through the helper and through the dataset.
    const struct
    {
        const char *table;
        QString stored;
        std::function<void()> remove;
    } cases[] = {
        {"DOCUMENTIMG", DocumentImagePath(context(), imageId),
         [&] { DeleteDocumentImage(module->MainDocumentImg(), context(), DoArticle, imageId); }},
        {"DOCUMENTFILE", DocumentFilePath(context(), fileId), [&] { DeleteAttachedFile(files, context()); }},
        // Straight through the dataset: its handler waits for the row to go.
        {"DOCUMENTFILE", DocumentFilePath(context(), fileId), [&] { files.remove(); }},
    };
    // The same file row is tried twice, so the second attempt also shows the first one left the
    // dataset usable and the file in place.
    for (const auto &c : cases) {
        EXPECT_ANY_THROW(c.remove()) << c.table;
        EXPECT_TRUE(QFileInfo::exists(c.stored)) << c.table;
        EXPECT_EQ(Count(c.table), 1) << c.table;
        // A failed delete must not leave the stored file moved aside under a ".part" name.
        EXPECT_TRUE(PartFiles().isEmpty()) << PartFiles().join(u' ').toStdString();
    }
    // Once the database takes the DELETE again, the rows and their files go together.
    AllowChanges(db(), QStringLiteral("refuse_DELETE_DOCUMENTIMG"), QStringLiteral("DOCUMENTIMG"));
    // With both refusals lifted, the dataset is reopened on the article's files before the real
    // deletes, which must take rows and files together.
    AllowChanges(db(), QStringLiteral("refuse_DELETE_DOCUMENTFILE"), QStringLiteral("DOCUMENTFILE"));
    OpenDocumentFiles(files, DoArticle, article);
    DeleteAttachedFile(files, context());
    DeleteDocumentImage(module->MainDocumentImg(), context(), DoArticle, imageId);
    EXPECT_EQ(Count("DOCUMENTIMG") + Count("DOCUMENTFILE"), 0);
    EXPECT_FALSE(QFileInfo::exists(DocumentImagePath(context(), imageId)));
    EXPECT_FALSE(QFileInfo::exists(DocumentFilePath(context(), fileId)));
    EXPECT_TRUE(PartFiles().isEmpty());
}

// With INSERT refused, adding a picture or attaching a file must throw and leave no row, no stored
// file and no ".part" in either folder.
TEST_F(DocumentsTest, AFailedInsertLeavesNeitherRowNorFile)
{
    WriteAll(source(QStringLiteral("a.txt")), "A");
    FailOn(db(), "INSERT", "DOCUMENTIMG");
    FailOn(db(), "INSERT", "DOCUMENTFILE");
    // The picture has already been encoded when the insert is refused, so the empty Images folder
    // checked below shows that the written file was removed.
    EXPECT_ANY_THROW(AddDocumentImage(module->MainDocumentImg(), context(), DoArticle, article,
                                      QStringLiteral("Une"), TestPicture(20, 20, 1)));
    Dataset &files = module->MainDocumentFile();
    EXPECT_ANY_THROW(AttachFile(files, context(), DoArticle, article,
                                DescribeFile(source(QStringLiteral("a.txt"))), QString(), QImage()));
    EXPECT_EQ(Count("DOCUMENTIMG") + Count("DOCUMENTFILE"), 0);
    EXPECT_TRUE(files.isEmpty());
    // Both stored-file folders are checked for emptiness directly, which covers final names as
    // well as ".part" files.
    EXPECT_TRUE(QDir(scratch.dbDir + QStringLiteral("Images")).isEmpty());
    EXPECT_TRUE(QDir(scratch.dbDir + QStringLiteral("Files")).isEmpty());
}

// Sets up every leftover kind by hand and checks what RecoverDocumentFiles does with each one,
// judged against the rows present.
TEST_F(DocumentsTest, StartUpRecoveryFinishesCommittedFilesAndReportsMissingOnes)
{
    // Rows 1 to 3 are pictures and row 4 is an attached file; none of them has a thumbnail.
    db().exec(QStringLiteral("INSERT INTO DOCUMENTIMG (Id, Id_Ref, Title) VALUES (1, %1, 'a')").arg(article));
    db().exec(QStringLiteral("INSERT INTO DOCUMENTIMG (Id, Id_Ref, Title) VALUES (2, %1, 'b')").arg(article));
    db().exec(QStringLiteral("INSERT INTO DOCUMENTIMG (Id, Id_Ref, Title) VALUES (3, %1, 'c')").arg(article));
    db().exec(
        QStringLiteral("INSERT INTO DOCUMENTFILE (Id, Id_Ref, FileName) VALUES (4, %1, 'x')").arg(article));
    const QString images = scratch.dbDir + QStringLiteral("Images/");
    const QString files = scratch.dbDir + QStringLiteral("Files/");
    // Doc1 has a row and no final file, so its ".part" is renamed into place. Doc2 already has its
    // file, so both of its ".part" files are removed. Doc9 has no row, and the "-new-" files
    // belong to no row, so they are removed too. File4's ".part" becomes File4.f.
    WriteAll(images + QStringLiteral("Doc1.jpg.part"), "committed, not yet renamed");
    WriteAll(images + QStringLiteral("Doc2.jpg"), "stored");
    WriteAll(images + QStringLiteral("Doc2.jpg.part"), "a replacement never committed");
    WriteAll(images + QStringLiteral("Doc2.jpg.0123456789abcdef.part"), "another one never committed");
    WriteAll(images + QStringLiteral("Doc9.jpg.part"), "row rolled back");
    WriteAll(images + QStringLiteral("Doc-new-0123.part"), "written before the row");
    WriteAll(images + QStringLiteral("Magazine5.jpg"), "a record photo, not ours to judge");
    WriteAll(files + QStringLiteral("File4.f.part"), "committed archive");
    WriteAll(files + QStringLiteral("File-new-77.part.part"), "half an archive");

    // Five removals: the two Doc2 leftovers, Doc9's, Doc-new-0123's and File-new-77's. Two
    // restorations, Doc1 and File4. One row with no file at all, Doc3.
    const DocumentFilesCheck check = RecoverDocumentFiles(db(), scratch.dbDir);
    EXPECT_EQ(check.restored,
              (QStringList{QStringLiteral("Images/Doc1.jpg"), QStringLiteral("Files/File4.f")}));
    EXPECT_EQ(check.removed.size(), 5) << check.removed.join(u' ').toStdString();
    EXPECT_EQ(check.missing, QStringList{QStringLiteral("Images/Doc3.jpg")});
    EXPECT_EQ(ReadAll(images + QStringLiteral("Doc1.jpg")), QByteArray("committed, not yet renamed"));
    EXPECT_EQ(ReadAll(images + QStringLiteral("Doc2.jpg")), QByteArray("stored"));
    // Files whose names are not document names, such as a record photo, are left alone.
    EXPECT_TRUE(QFileInfo::exists(images + QStringLiteral("Magazine5.jpg")));
    EXPECT_TRUE(PartFiles().isEmpty());
    // No row is deleted: the one without its file is reported.
    EXPECT_EQ(Count("DOCUMENTIMG"), 3);
    const QString warning = MissingDocumentFilesText(check.missing);
    EXPECT_TRUE(warning.contains(QDir::toNativeSeparators(QStringLiteral("Images/Doc3.jpg"))))
        << warning.toStdString();
    // The warning counts the rows without files and lists their paths with native separators.
    EXPECT_TRUE(warning.startsWith(QStringLiteral("Les fichiers de 1 document(s)")));
}

// A replacement picture whose row change committed but whose rename failed must take the stored
// name at the next start-up.
TEST_F(DocumentsTest, AReplacedPictureCommittedButNotYetRenamedTakesItsNameAtStartUp)
{
    Dataset &images = module->MainDocumentImg();
    const DocumentImageItem added = AddDocumentImage(images, context(), DoArticle, article,
                                                     QStringLiteral("Une"), TestPicture(60, 30, 1));
    const QString jpeg = DocumentImagePath(context(), added.id);
    const QByteArray old = ReadAll(jpeg);
    // A folder in the way makes the rename after the commit fail.
    ASSERT_TRUE(QFile::remove(jpeg));
    // A folder at the stored path makes the rename after the commit fail, so UpdateDocumentImage
    // throws after its row change has committed.
    ASSERT_TRUE(QDir().mkpath(jpeg + QStringLiteral("/in-the-way")));
    const QImage replacement = TestPicture(30, 60, 2);
    EXPECT_ANY_THROW(
        UpdateDocumentImage(images, context(), DoArticle, added.id, QStringLiteral("Deux"), &replacement));
    // The row kept the new title, proving the commit happened before the failure.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT Title FROM DOCUMENTIMG")).toString(),
              QStringLiteral("Deux"));
    // What a kill between the commit and the rename leaves: the old file
    // under the stored name, the new one beside it.
    ASSERT_TRUE(QDir(jpeg).removeRecursively());
    // The old bytes are put back under the stored name, leaving the committed picture only in its
    // ".part" file beside it.
    WriteAll(jpeg, old);

    // Unlike Doc2 in the previous test, this ".part" carries the committed change, and recovery
    // must move it over the old file.
    const DocumentFilesCheck check = RecoverDocumentFiles(db(), scratch.dbDir);
    EXPECT_EQ(check.restored, QStringList{QStringLiteral("Images/Doc%1.jpg").arg(added.id)});
    EXPECT_TRUE(check.missing.isEmpty());
    EXPECT_TRUE(PartFiles().isEmpty()) << PartFiles().join(u' ').toStdString();
    // The expected 30x60 is the replacement's size, not the original 60x30.
    EXPECT_EQ(JpegSize(jpeg), QSize(30, 60)); // the picture of the committed thumbnail
}

// A file larger than one cabinet member can hold is refused by size alone, before any row or
// archive exists.
TEST_F(DocumentsTest, FilesAboveWhatOneArchiveMemberHoldsAreRefusedBeforeAnythingIsWritten)
{
    // Sparse files: the size is what is checked, nothing is read.
    const QString atLimit = source(QStringLiteral("limite.bin"));
    // resize() extends each file to its size without writing data, so even the largest is created
    // quickly.
    const QString above = source(QStringLiteral("trop.bin"));
    for (const auto &[path, size] :
         {std::pair{atLimit, kMaxCabinetMemberSize}, std::pair{above, kMaxCabinetMemberSize + 1}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(size));
    }
    // Exactly kMaxCabinetMemberSize bytes is still accepted; one more byte is refused.
    EXPECT_NO_THROW(CheckAttachableSize(atLimit));
    Dataset &files = module->MainDocumentFile();
    try {
        // The message names the file by its plain name and begins with the "too large" text.
        AttachFile(files, context(), DoArticle, article, DescribeFile(above), QString(), QImage());
        FAIL() << "accepted";
    } catch (const std::runtime_error &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(
            QStringLiteral("Le fichier \"trop.bin\" est trop volumineux")))
            << e.what();
    }
    // WriteCabinet refuses on its own too, without going through AttachFile.
    EXPECT_THROW(WriteCabinet(DocumentFilePath(context(), 1), above), std::runtime_error);
    EXPECT_EQ(Count("DOCUMENTFILE"), 0);
    EXPECT_TRUE(QDir(scratch.dbDir + QStringLiteral("Files")).isEmpty());
}

// The writer a child process runs (tests/core/main.cpp) until it is killed:
// pictures and attached files added and deleted at random, one line on
// stdout after each change.
int RunDocumentWriter(const QString &dbDir, quint32 seed)
{
    // The context is built by hand from the directory the parent passes, with the same database
    // file name and dossier 1 as the fixture.
    AppContext context;
    context.paths.dataDir = dbDir;
    context.paths.dbDir = dbDir;
    context.paths.databaseFileName = QStringLiteral("Access/GAZETA.MDB");
    context.CurrentDossierId = 1;
    // On the server run, the test's own server database.
    if (qEnvironmentVariableIsSet("GAZETA_DOCUMENT_WRITER_ODBC")) {
        // On the server run the writer connects through the ODBC name the parent passes instead of
        // opening the file database.
        context.dbConfig.Provider = QStringLiteral("ODBC");
        context.dbConfig.OdbcName = qEnvironmentVariable("GAZETA_DOCUMENT_WRITER_ODBC");
    }
    try {
        TDataModule1 module(context);
        Database &db = *context.database;
        // The fixture's article is the only one, so MIN(Id) finds it.
        const qint64 article = db.scalar(QStringLiteral("SELECT MIN(Id) FROM ARTICLE")).toLongLong();
        const QImage picture = TestPicture(320, 240, seed);
        // `turned` is the same picture rotated a quarter turn, 240x320 against picture's 320x240,
        // so its thumbnail has white bands left and right instead of above and below.
        QImage turned = picture;
        RotatePicture(turned, 90);
        // The source file is written by the parent test before the child starts.
        const AttachedFileInfo source = DescribeFile(dbDir + QStringLiteral("../source.bin"));
        std::mt19937 random(seed);
        // "ready" is flushed at once so that the parent's waitForReadyRead returns only after
        // setup; every "done" is flushed the same way so the parent can count finished changes
        // after the kill.
        std::puts("ready");
        std::fflush(stdout);
        for (;;) {
            // Five choices: add a picture, delete the oldest picture, attach the file, flip the
            // newest picture's orientation, or delete the current attached file of the article.
            switch (random() % 5) {
            case 0:
                AddDocumentImage(module.MainDocumentImg(), context, DoArticle, article, QStringLiteral("p"),
                                 picture);
                break;
            case 1: {
                const QVariant id = db.scalar(QStringLiteral("SELECT MIN(Id) FROM DOCUMENTIMG"));
                if (!id.isNull())
                    DeleteDocumentImage(module.MainDocumentImg(), context, DoArticle, id.toLongLong());
                break;
            }
            case 2:
                AttachFile(module.MainDocumentFile(), context, DoArticle, article, source, QString(),
                           QImage());
                break;
            case 3: {
                // The newest picture turns a quarter: its file and thumbnail must change together.
                const QVariant id = db.scalar(QStringLiteral("SELECT MAX(Id) FROM DOCUMENTIMG"));
                if (!id.isNull()) {
                    // A width below 320 means the stored file is the turned one, so it is replaced
                    // by the upright picture, and the other way round; each update changes both
                    // the file and the thumbnail.
                    const bool upright = JpegSize(DocumentImagePath(context, id.toLongLong())).width() < 320;
                    UpdateDocumentImage(module.MainDocumentImg(), context, DoArticle, id.toLongLong(),
                                        QStringLiteral("q"), upright ? &picture : &turned);
                }
                break;
            }
            default:
                OpenDocumentFiles(module.MainDocumentFile(), DoArticle, article);
                if (!module.MainDocumentFile().isEmpty())
                    DeleteAttachedFile(module.MainDocumentFile(), context);
            }
            // Printed after each change returns, so "done" counts only completed changes.
            std::puts("done");
            std::fflush(stdout);
        }
    } catch (const std::exception &e) {
        // The loop never ends by itself; it is left only through an exception, whose text goes to
        // stderr for the parent's failure message.
        std::fprintf(stderr, "%s\n", e.what());
    }
    // The non-zero code marks an exit by error, since a normal run ends by being killed.
    return 3;
}

// Kills a child writer six times at random moments, then checks after each recovery that nothing
// is missing, that no ".part" remains, and that every stored file has its row and agrees with its
// thumbnail.
TEST_F(DocumentsTest, KilledWritesLeaveEveryRowWithItsFileAndNoFileWithoutItsRow)
{
    {
        // 300,000 bytes drawn from values 0 to 6, so the archive step has real compression work.
        QByteArray bytes(300 * 1000, '\0');
        std::mt19937 fill(7);
        for (char &b : bytes)
            b = char(fill() % 7); // compressible, but not to nothing
        WriteAll(scratch.root() + QStringLiteral("Data/../source.bin"), bytes);
    }
    // Only Doc<id>.jpg and File<id>.f are allowed in the folders after recovery; any other file
    // fails the run.
    const QRegularExpression storedName(QStringLiteral("^(Doc|File)(\\d+)\\.(jpg|f)$"));
    std::mt19937 random(20261213);
    int changes = 0;
    // Each run passes a different seed, so each child takes a different sequence of changes.
    for (quint32 run = 0; run < 6; ++run) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child is this same test executable; the environment variable tells it to run the
        // writer on this scratch database instead of the tests.
        env.insert(QStringLiteral("GAZETA_DOCUMENT_WRITER"), scratch.dbDir);
        env.insert(QStringLiteral("GAZETA_DOCUMENT_WRITER_SEED"), QString::number(run + 1));
        if (OnServerEngine())
            env.insert(QStringLiteral("GAZETA_DOCUMENT_WRITER_ODBC"), scratch.context.dbConfig.OdbcName);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        // The first output is "ready", so this waits until setup is finished before the random
        // delay starts.
        ASSERT_TRUE(child.waitForReadyRead(20000)) << child.readAllStandardError().toStdString();
        // A delay of 40 to 439 ms lets the kill fall at varying points inside a change.
        QThread::msleep(40 + random() % 400);
        ASSERT_EQ(child.state(), QProcess::Running) << child.readAllStandardError().toStdString();
        child.kill(); // SIGKILL: no clean-up of any kind
        ASSERT_TRUE(child.waitForFinished(10000));
        // Finished changes are summed over all runs for the final check that the loop was reached.
        changes += int(child.readAllStandardOutput().count("done"));

        // Recovery runs in the parent on the same database and folders the killed child left
        // behind.
        const DocumentFilesCheck check = RecoverDocumentFiles(db(), scratch.dbDir);
        EXPECT_TRUE(check.missing.isEmpty())
            << "run " << run << ": " << check.missing.join(u' ').toStdString();
        EXPECT_TRUE(PartFiles().isEmpty()) << "run " << run;
        if (!OnServerEngine()) {
            EXPECT_EQ(db().scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        }
        // Only regular files are listed, so a folder left in the way would not count as a stray
        // file.
        for (const char *folder : {"Images", "Files"}) {
            const QDir dir(scratch.dbDir + QLatin1String(folder));
            for (const QString &name : dir.entryList(QDir::Files)) {
                const QRegularExpressionMatch match = storedName.match(name);
                // A name outside the pattern is a stray file with no row to own it.
                ASSERT_TRUE(match.hasMatch()) << "run " << run << ": stray file " << name.toStdString();
                const QString table = match.captured(1) == QLatin1String("Doc")
                                          ? QStringLiteral("DOCUMENTIMG")
                                          : QStringLiteral("DOCUMENTFILE");
                EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE Id=%2")
                                          .arg(table, match.captured(2)))
                              .toInt(),
                          1)
                    << "run " << run << ": no row for " << name.toStdString();
                if (table == QLatin1String("DOCUMENTIMG")) {
                    // The thumbnail has white bands above and below a picture lying
                    // flat, left and right of an upright one: it agrees with the file.
                    const QSize size = JpegSize(dir.filePath(name));
                    EXPECT_TRUE(size.isValid()) << name.toStdString();
                    const QImage thumbnail = storedThumbnail(match.captured(2).toLongLong());
                    ASSERT_EQ(thumbnail.size(), QSize(90, 90)) << name.toStdString();
                    // The 320x240 picture lies flat, so its thumbnail is about 90x67 and row 2
                    // lies in the white band above it. The turned picture stands upright and fills
                    // the thumbnail's height, so pixel (45, 2) is a picture pixel.
                    EXPECT_EQ(thumbnail.pixel(45, 2) == qRgb(255, 255, 255), size.width() > size.height())
                        << "run " << run << ": " << name.toStdString() << " does not match its thumbnail";
                } else
                    EXPECT_EQ(CabinetMembers(dir.filePath(name)).size(), 1) << name.toStdString();
            }
        }
    }
    // A run killed before any "done" would check nothing, so at least one change must have been
    // completed in total.
    EXPECT_GT(changes, 0); // the writer did reach its loop
}

// A full-size A4 scan at 600 dpi must store at its own size when MaxWidth is 0, while a picture
// past the size limit is refused on its dimensions alone.
TEST_F(DocumentsTest, AnA4PageScannedAt600DpiIsStoredAndAHugeOneRefused)
{
    // 4960x7016 is A4 at 600 dpi; about 104 MB in RGB888.
    QImage page(4960, 7016, QImage::Format_RGB888);
    page.fill(qRgb(245, 240, 230));
    scratch.context.settings.MaxWidth = 0; // kept at its size
    // With MaxWidth 0 no reduction happens, so the JPEG keeps 4960x7016 and only the thumbnail is
    // scaled.
    const DocumentImageItem item = AddDocumentImage(module->MainDocumentImg(), context(), DoArticle, article,
                                                    QStringLiteral("A4"), page);
    EXPECT_EQ(JpegSize(DocumentImagePath(context(), item.id)), QSize(4960, 7016));
    EXPECT_EQ(item.thumbnail.size(), QSize(90, 90));

    // Refused from its size alone (no pixel is touched before the check).
    try {
        // Format_Mono uses one bit per pixel, so even 15000x10001 allocates only about 19 MB; the
        // refusal must come from the size check, not from memory.
        AddDocumentImage(module->MainDocumentImg(), context(), DoArticle, article, QStringLiteral("Trop"),
                         QImage(15000, 10001, QImage::Format_Mono));
        FAIL() << "accepted";
    } catch (const std::runtime_error &e) {
        // The message text is built with an empty name and the two dimensions.
        EXPECT_EQ(QString::fromUtf8(e.what()), PictureTooLargeText(QString(), 15000, 10001));
    }
    // Only the A4 row exists and the refusal left no ".part" file.
    EXPECT_EQ(Count("DOCUMENTIMG"), 1);
    EXPECT_TRUE(PartFiles().isEmpty());
}

// Runs the full start-up twice on a fresh home: after the first run a row without a file and an
// interrupted ".part" are planted, and the second run must clear the leftover and warn once about
// the row.
TEST(DocumentStartUp, LeftoversAreClearedAndRowsWithoutTheirFileReported)
{
    // The program folder gets a copy of the template database at the path start-up looks for.
    TempHome env;
    const QString programDir = env.path() + QStringLiteral("/program/");
    QDir().mkpath(programDir + QStringLiteral("Ressources/DB/Data/Access"));
    ASSERT_TRUE(QFile::copy(TemplateDatabasePath(),
                            programDir + QStringLiteral("Ressources/DB/Data/Access/GAZETA.MDB")));
    // Every run uses the standard start-up jobs, treats no drive as removable and points at the
    // prepared program folder, returning whether start-up succeeded.
    auto run = [&](AppContext &context, RecordingFeedback &feedback) {
        Startup startup(context, feedback, StandardStartupJobs());
        startup.isRemovableDrive = [](const QString &) { return false; };
        startup.setProgramFolder(programDir);
        return startup.Run();
    };
    QString dbDir;
    {
        // This first context ends with its block, so the second start-up gets a context of its
        // own.
        AppContext context;
        RecordingFeedback feedback;
        ASSERT_TRUE(run(context, feedback));
        dbDir = context.paths.dbDir;
        // Row 7 has no file, so the next start-up should report Images/Doc7.jpg.
        context.database->exec(
            QStringLiteral("INSERT INTO DOCUMENTIMG (Id, Title) VALUES (7, 'sans fichier')"));
        // A "-new-" leftover belongs to no row and must be removed at start-up.
        WriteAll(dbDir + QStringLiteral("Images/Doc-new-1.part"), "interrupted");
    }
    AppContext context;
    RecordingFeedback feedback;
    // The second start-up must succeed despite the missing file, warn exactly once and keep the
    // row.
    ASSERT_TRUE(run(context, feedback));
    EXPECT_FALSE(QFileInfo::exists(dbDir + QStringLiteral("Images/Doc-new-1.part")));
    ASSERT_EQ(feedback.messages.size(), 1);
    EXPECT_EQ(feedback.messages[0].kind, Feedback::Kind::Warning);
    EXPECT_EQ(feedback.messages[0].text, MissingDocumentFilesText({QStringLiteral("Images/Doc7.jpg")}));
    EXPECT_EQ(context.database->scalar(QStringLiteral("SELECT COUNT(*) FROM DOCUMENTIMG")).toInt(), 1);
}

// A lock file as a program that was killed leaves it: its process is gone.
static void WriteAbandonedLock(const QString &lockPath)
{
    // A live lock is taken first only to obtain QLockFile's own content format, which is then
    // copied with another process id.
    QByteArray content;
    {
        QLockFile live(lockPath);
        ASSERT_TRUE(live.tryLock(0));
        QFile file(lockPath);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        content = file.readAll();
    }
    // "true" is started and waited for so that its process id belongs to a process that has
    // already ended.
    QProcess gone;
    gone.start(QStringLiteral("true"), {});
    ASSERT_TRUE(gone.waitForStarted());
    const qint64 pid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished());
    // The first line of the content is the process id; only that line is swapped for the ended
    // process's id, the rest is kept.
    content = QByteArray::number(pid) + content.mid(content.indexOf('\n'));
    WriteAll(lockPath, content);
}

// RemoveAbandonedRunFolders must remove only a folder whose lock belongs to an ended program, and
// return how many it removed.
TEST(RunFolders, OnlyFoldersOfProgramsThatEndedAreRemoved)
{
    // The folders are made in a private temporary directory, so the real run folders are not
    // touched.
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString root = temp.path() + QLatin1Char('/');
    // Each folder gets a file so that its survival can be checked through that file.
    auto folderWithFile = [&](const QString &name) {
        EXPECT_TRUE(QDir().mkpath(root + name));
        WriteAll(root + name + QStringLiteral("/lettre.txt"), "copie");
    };

    // Dead lock and run-folder name: the one folder expected to go, together with its lock.
    folderWithFile(QStringLiteral("gazeta-mort01"));
    WriteAbandonedLock(root + QStringLiteral("gazeta-mort01.lock"));

    // Locked by this live process, so it must be kept.
    folderWithFile(QStringLiteral("gazeta-vivant"));
    QLockFile running(root + QStringLiteral("gazeta-vivant.lock"));
    ASSERT_TRUE(running.tryLock(0));

    // Without a lock nothing says whose it is.
    folderWithFile(QStringLiteral("gazeta-sansvr"));
    // Not a run folder's name.
    folderWithFile(QStringLiteral("gazeta-autre-dossier"));
    // An abandoned lock does not make a folder removable when the folder's name is not a run
    // folder's.
    WriteAbandonedLock(root + QStringLiteral("gazeta-autre-dossier.lock"));
    // A link is never followed into what it points to.
    folderWithFile(QStringLiteral("ailleurs"));
    // The link has a run-folder name and an abandoned lock, but the file inside its target must
    // survive.
    ASSERT_TRUE(QFile::link(root + QStringLiteral("ailleurs"), root + QStringLiteral("gazeta-lien01")));
    WriteAbandonedLock(root + QStringLiteral("gazeta-lien01.lock"));

    // Only gazeta-mort01 is counted, and its lock file goes with it.
    EXPECT_EQ(RemoveAbandonedRunFolders(root), 1);
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("gazeta-mort01")));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("gazeta-mort01.lock")));
    for (const char *kept : {"gazeta-vivant/lettre.txt", "gazeta-sansvr/lettre.txt",
                             "gazeta-autre-dossier/lettre.txt", "ailleurs/lettre.txt"})
        EXPECT_TRUE(QFileInfo::exists(root + QLatin1String(kept))) << kept;
    // The live lock is still held after the sweep.
    EXPECT_TRUE(running.isLocked());

    // Our own folder has its lock beside it while the program runs.
    EXPECT_TRUE(QFileInfo(RunFolder().chopped(1) + QStringLiteral(".lock")).isFile());
}
