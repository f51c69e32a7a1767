#include "main/Documents.h"

#include "storage/InputLimits.h"

#include "app/AppContext.h"
#include "app/Feedback.h"
#include "main/Cabinet.h"
#include "main/Jpeg.h"
#include "main/TextExtraction.h"
#include "storage/DataModule1.h"
#include "storage/Database.h"
#include "storage/Dataset.h"
#include "storage/DbError.h"
#include "storage/FileHelpers.h"
#include "storage/WaitCursor.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QLockFile>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

const QString kThumbnailField = QStringLiteral("IMGMINI");

QString missingText(const char *head, const QString &path)
{
    return QString::fromUtf8(head) + QStringLiteral("\r\rLe fichier \"") + path +
           QStringLiteral("\" a sans doute été supprimé manuellement et n'est plus accessible.");
}

DocumentImageItem currentImageItem(const Dataset &images)
{
    DocumentImageItem item;
    item.id = images.currentKey();
    item.title = images.asString(QStringLiteral("Title"));
    item.thumbnail = PictureFromBlob(images.value(kThumbnailField).toByteArray());
    return item;
}

const QString kPartSuffix = QStringLiteral(".part");

// A new stored file is written under a name of its own ending in ".part",
// renamed to "<stored name>.part" once its row is inserted, and to the stored
// name after the commit. A crash leaves only ".part" files, which the
// start-up recovery sorts out by whether their row was committed.
QString newPartPath(const QString &folder, const char *prefix)
{
    return folder + QLatin1String(prefix) + QStringLiteral("-new-") +
           QUuid::createUuid().toString(QUuid::Id128).left(12) + kPartSuffix;
}

// Renames over an existing target in one step: a kill never leaves the
// stored name without a file.
void renameOrThrow(const QString &from, const QString &to)
{
    std::error_code error;
    if (!ReplaceFile(from, to, error, WritePurpose::OwnFile))
        throw std::runtime_error(QStringLiteral("Impossible d'écrire le fichier \"%1\".")
                                     .arg(QDir::toNativeSeparators(to))
                                     .toStdString());
}

// One transaction around a row change and the file it goes with: the row is
// committed with its file already in place under "<stored>.part", and the
// file takes its stored name only after the commit. Without commit() the
// destructor rolls back and removes the files it was given.
class StoredFileChange
{
public:
    explicit StoredFileChange(Database &db)
        : m_db(db)
    {
        m_db.exec(QStringLiteral("BEGIN"));
    }
    ~StoredFileChange()
    {
        if (m_done)
            return;
        try {
            m_db.exec(QStringLiteral("ROLLBACK"));
        } catch (const DbError &) {
            // The engine already ended the transaction.
        }
        for (const QString &path : std::as_const(m_discard))
            QFile::remove(path);
        for (const auto &[aside, stored] : std::as_const(m_restore)) {
            std::error_code error;
            try {
                ReplaceFile(aside, stored, error, WritePurpose::OwnFile);
            } catch (const std::exception &) {
                // Left aside under its own name: the start-up check reports it.
            }
        }
    }
    StoredFileChange(const StoredFileChange &) = delete;
    StoredFileChange &operator=(const StoredFileChange &) = delete;

    // A file written for the change, removed when the change fails.
    void discardOnFailure(const QString &path) { m_discard << path; }
    // A stored file set aside (renamed to `aside`), put back when the change fails.
    void restoreOnFailure(const QString &aside, const QString &stored) { m_restore.append({aside, stored}); }

    // Commits; then each (part, stored) pair is renamed into place and each
    // file of `remove` goes.
    void commit(const QList<std::pair<QString, QString>> &renames, const QStringList &remove = {})
    {
        m_db.exec(QStringLiteral("COMMIT"));
        m_done = true;
        for (const auto &[part, stored] : renames)
            renameOrThrow(part, stored);
        for (const QString &path : remove)
            QFile::remove(path);
    }

private:
    Database &m_db;
    bool m_done = false;
    QStringList m_discard;
    QList<std::pair<QString, QString>> m_restore;
};

// A replacement picture waits under "<stored>.<mark>.part", the mark being
// drawn from the thumbnail committed with it: the row keeps its key and its
// old file meanwhile, so only the row's thumbnail tells the start-up
// recovery whether the replacement was committed.
QString replacementMark(const QByteArray &thumbnail)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(thumbnail, QCryptographicHash::Sha1).toHex().left(16));
}

void openOnImage(Dataset &images, int ownerKind, qint64 imageId)
{
    images.close();
    images.setWhere(
        QStringLiteral("WHERE DocumentImg.DoType=%1 and DocumentImg.Id=%2").arg(ownerKind).arg(imageId));
    images.open();
    if (images.isEmpty()) {
        images.close();
        throw std::runtime_error("Ce document n'existe plus dans la base de données.");
    }
}

} // namespace

QString DocumentImagePath(const AppContext &context, qint64 imageId)
{
    return context.paths.dbDir + QStringLiteral("Images/Doc") + QString::number(imageId) +
           QStringLiteral(".jpg");
}

QString DocumentFilePath(const AppContext &context, qint64 fileId)
{
    return context.paths.dbDir + QStringLiteral("Files/File") + QString::number(fileId) +
           QStringLiteral(".f");
}

QString RecordPhotoPath(const AppContext &context, int ownerKind, qint64 key)
{
    const char *prefix = nullptr;
    switch (ownerKind) {
    case DoAuthor:
        prefix = "Author";
        break;
    case DoPublisher:
        prefix = "Publisher";
        break;
    case DoMagazine:
        prefix = "Magazine";
        break;
    default:
        return {};
    }
    return context.paths.dbDir + QStringLiteral("Images/") + QLatin1String(prefix) + QString::number(key) +
           QStringLiteral(".jpg");
}

QString DocumentImagesWhere(int ownerKind, qint64 ownerKey)
{
    if (ownerKey < 0)
        return QStringLiteral("WHERE DocumentImg.Id_Ref=-1");
    return QStringLiteral("WHERE DocumentImg.DoType=%1 and DocumentImg.Id_Ref=%2")
        .arg(ownerKind)
        .arg(ownerKey);
}

QString DocumentImagesPreviewSql(int ownerKind, qint64 ownerKey)
{
    return QStringLiteral(
               "SELECT DOCUMENTIMG.Id as [Id], DOCUMENTIMG.Title as [Title] FROM DOCUMENTIMG WHERE "
               "DOCUMENTIMG.DoType=%1 AND DOCUMENTIMG.Id_Ref=%2")
        .arg(ownerKind)
        .arg(ownerKey);
}

QList<DocumentImageItem> LoadDocumentImages(Dataset &images, int ownerKind, qint64 ownerKey)
{
    QList<DocumentImageItem> items;
    images.close();
    images.setWhere(DocumentImagesWhere(ownerKind, ownerKey));
    images.open();
    for (images.first(); !images.eof(); images.next()) {
        DocumentImageItem item = currentImageItem(images);
        if (!item.thumbnail.isNull())
            items << item;
    }
    images.close();
    return items;
}

DocumentImageItem AddDocumentImage(Dataset &images, const AppContext &context, int ownerKind, qint64 ownerKey,
                                   const QString &title, const QImage &picture)
{
    if (picture.isNull())
        throw std::runtime_error(kJpegWriteError.toStdString());
    CheckPictureSize(QString(), picture.width(), picture.height());
    WaitCursor wait;
    // The picture goes straight from memory to its JPEG: no intermediate
    // file, and no second full-size copy unless MaxWidth reduces it.
    const QString folder = context.paths.dbDir + QStringLiteral("Images/");
    const QString written = newPartPath(folder, "Doc");
    QByteArray thumbnail;
    {
        const QImage picture24 = To24Bit(picture);
        thumbnail =
            PictureToBlob(ThumbnailOnWhite(picture24, kDocumentThumbnailSize, kDocumentThumbnailSize));
        WriteJpeg(PictureForStorage(picture24, context.settings.MaxWidth), written,
                  context.settings.JpegQuality);
    }
    images.close();
    DocumentImageItem item;
    {
        StoredFileChange change(images.database());
        change.discardOnFailure(written);
        try {
            images.setWhere(DocumentImagesWhere(ownerKind, ownerKey));
            images.open();
            images.append();
            images.setValue(QStringLiteral("Id_Ref"), ownerKey);
            images.setValue(QStringLiteral("DoType"), ownerKind);
            images.setValue(QStringLiteral("Title"), title);
            images.setValue(kThumbnailField, thumbnail);
            images.post();
            item = currentImageItem(images);
            // The picture's text is read in the background; only articles' pictures have one.
            if (ownerKind == DoArticle)
                QueueDocumentText(images.database(), DocumentKind::Picture, item.id, ownerKey,
                                  ArticleDossier(images.database(), ownerKey));
            const QString stored = DocumentImagePath(context, item.id);
            change.discardOnFailure(stored + kPartSuffix);
            renameOrThrow(written, stored + kPartSuffix);
            change.commit({{stored + kPartSuffix, stored}});
        } catch (...) {
            if (images.isEditing())
                images.cancel();
            images.close();
            throw;
        }
    }
    images.close();
    return item;
}

DocumentImageItem UpdateDocumentImage(Dataset &images, const AppContext &context, int ownerKind,
                                      qint64 imageId, const QString &title, const QImage *newPicture)
{
    const bool replace = newPicture && !newPicture->isNull();
    QByteArray thumbnail;
    const QString stored = DocumentImagePath(context, imageId);
    QString part;
    if (replace) {
        CheckPictureSize(QString(), newPicture->width(), newPicture->height());
        WaitCursor wait;
        const QImage picture24 = To24Bit(*newPicture);
        thumbnail =
            PictureToBlob(ThumbnailOnWhite(picture24, kDocumentThumbnailSize, kDocumentThumbnailSize));
        part = stored + QLatin1Char('.') + replacementMark(thumbnail) + kPartSuffix;
        WriteJpeg(PictureForStorage(picture24, context.settings.MaxWidth), part,
                  context.settings.JpegQuality);
    }
    DocumentImageItem item;
    bool committed = false;
    try {
        openOnImage(images, ownerKind, imageId);
        StoredFileChange change(images.database());
        if (replace)
            change.discardOnFailure(part);
        try {
            images.edit();
            images.setValue(QStringLiteral("Title"), title);
            if (replace)
                images.setValue(kThumbnailField, thumbnail);
            images.post();
            item = currentImageItem(images);
            // A new picture is read again (a text corrected by hand stays).
            if (replace && ownerKind == DoArticle) {
                const qint64 article = images.value(QStringLiteral("Id_Ref")).toLongLong();
                QueueDocumentText(images.database(), DocumentKind::Picture, imageId, article,
                                  ArticleDossier(images.database(), article));
            }
            // The old picture stays until the new row is committed.
            change.commit({});
            committed = true;
            if (replace)
                renameOrThrow(part, stored);
        } catch (...) {
            if (images.isEditing())
                images.cancel();
            throw;
        }
    } catch (...) {
        // A committed picture that could not take its name stays for the
        // start-up recovery.
        if (replace && !committed)
            QFile::remove(part);
        images.close();
        throw;
    }
    images.close();
    return item;
}

QImage LoadDocumentImage(const AppContext &context, qint64 imageId)
{
    QImage picture;
    ReadJpeg(picture, DocumentImagePath(context, imageId));
    return picture;
}

namespace {

// Deletes the current row of `dataset` and its stored file: the file is set
// aside as "<stored>.part" inside the transaction (so that the dataset's own
// handler finds nothing to remove) and goes only once the DELETE is
// committed; a failed DELETE puts it back.
// An article's document takes its text along, in the same transaction.
void deleteRowWithFile(Dataset &dataset, const QString &stored, DocumentKind kind)
{
    const QString aside = stored + kPartSuffix;
    const qint64 id = dataset.currentKey();
    const bool ofArticle = dataset.value(QStringLiteral("DoType")).toInt() == DoArticle;
    StoredFileChange change(dataset.database());
    if (QFileInfo::exists(stored)) {
        renameOrThrow(stored, aside);
        change.restoreOnFailure(aside, stored);
    }
    dataset.remove();
    if (ofArticle)
        RemoveDocumentText(dataset.database(), kind, id);
    change.commit({}, {aside});
}

} // namespace

void DeleteDocumentImage(Dataset &images, const AppContext &context, int ownerKind, qint64 imageId)
{
    openOnImage(images, ownerKind, imageId);
    try {
        deleteRowWithFile(images, DocumentImagePath(context, imageId), DocumentKind::Picture);
    } catch (...) {
        images.close();
        throw;
    }
    images.close();
}

void DeleteAttachedFile(Dataset &files, const AppContext &context)
{
    if (!files.isOpen() || files.isEmpty())
        throw std::runtime_error("Aucun fichier à supprimer.");
    const qint64 id = files.currentKey();
    try {
        deleteRowWithFile(files, DocumentFilePath(context, id), DocumentKind::File);
    } catch (...) {
        // The dataset's rows may no longer match the table: read them again.
        files.requery();
        throw;
    }
}

AttachedFileInfo DescribeFile(const QString &path)
{
    const QFileInfo file(path);
    if (!file.exists())
        throw std::runtime_error(AttachedFileMissingText(file.fileName()).toStdString());
    // A FIFO or a device would hold the packing forever.
    if (const QString refusal = InputFileRefusal(path); !refusal.isEmpty())
        throw std::runtime_error(refusal.toStdString());
    AttachedFileInfo info;
    info.path = file.absoluteFilePath();
    info.fileName = file.fileName();
    info.fileType = FileTypeName(path);
    info.fileSize = FileSizeText(file.size());
    const QMimeDatabase mimes;
    const QMimeType type = mimes.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    info.iconName = type.iconName();
    return info;
}

QString FileTypeName(const QString &path)
{
    // The type follows the extension alone, as the desktop's file managers show it.
    const QMimeDatabase mimes;
    const QMimeType type = mimes.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    if (type.isValid() && !type.isDefault() && !type.comment().isEmpty())
        return type.comment();
    return QFileInfo(path).suffix().toUpper() + QStringLiteral(" file");
}

QString FileSizeText(qint64 bytes)
{
    return QString::number(bytes / 1000) + QStringLiteral(" Ko");
}

QString AttachedFileMissingText(const QString &fileName)
{
    return QStringLiteral("Fichier \"") + fileName + QStringLiteral("\" introuvable.");
}

QString DocumentFilesWhere(int ownerKind, qint64 ownerKey)
{
    return QStringLiteral("WHERE DOCUMENTFILE.DoType=%1 AND DOCUMENTFILE.Id_Ref=%2")
        .arg(ownerKind)
        .arg(ownerKey < 0 ? -1 : ownerKey);
}

void OpenDocumentFiles(Dataset &files, int ownerKind, qint64 ownerKey)
{
    files.close();
    files.setWhere(DocumentFilesWhere(ownerKind, ownerKey));
    files.open();
}

qint64 AttachFile(Dataset &files, const AppContext &context, int ownerKind, qint64 ownerKey,
                  const AttachedFileInfo &info, const QString &remark, const QImage &icon)
{
    if (!QFileInfo(info.path).isFile())
        throw std::runtime_error(AttachedFileMissingText(info.fileName).toStdString());
    CheckAttachableSize(info.path);
    WaitCursor wait;
    // The archive is complete before the row exists (see StoredFileChange).
    const QString written = newPartPath(context.paths.dbDir + QStringLiteral("Files/"), "File");
    StoreAttachedFile(info.path, written);
    if (!files.isOpen())
        OpenDocumentFiles(files, ownerKind, ownerKey);
    qint64 id = -1;
    try {
        StoredFileChange change(files.database());
        change.discardOnFailure(written);
        files.append();
        files.setValue(QStringLiteral("Id_File"), context.CurrentDossierId);
        files.setValue(QStringLiteral("Id_Ref"), ownerKey);
        files.setValue(QStringLiteral("DoType"), ownerKind);
        files.setValue(QStringLiteral("FileName"), info.fileName);
        files.setValue(QStringLiteral("FileType"), info.fileType);
        files.setValue(QStringLiteral("FileSize"), info.fileSize);
        files.setValue(QStringLiteral("Remark"), remark.left(255));
        files.setValue(QStringLiteral("FileIcon"),
                       icon.isNull() ? QVariant() : QVariant(PictureToBlob(icon)));
        files.post();
        id = files.currentKey();
        if (ownerKind == DoArticle)
            QueueDocumentText(files.database(), DocumentKind::File, id, ownerKey,
                              ArticleDossier(files.database(), ownerKey));
        const QString stored = DocumentFilePath(context, id);
        change.discardOnFailure(stored + kPartSuffix);
        renameOrThrow(written, stored + kPartSuffix);
        change.commit({{stored + kPartSuffix, stored}});
    } catch (...) {
        if (files.isEditing())
            files.cancel();
        // The rolled-back row may still be among the dataset's rows.
        files.requery();
        throw;
    }
    return id;
}

void CheckAttachableSize(const QString &path)
{
    const qint64 size = QFileInfo(path).size();
    if (size > kMaxCabinetMemberSize)
        throw std::runtime_error(
            QStringLiteral(
                "Le fichier \"%1\" est trop volumineux (%2) : un fichier joint ne peut pas dépasser "
                "%3 octets.")
                .arg(QFileInfo(path).fileName(), FileSizeText(size),
                     QLocale(QLocale::French).toString(kMaxCabinetMemberSize))
                .toStdString());
}

void StoreAttachedFile(const QString &source, const QString &archivePath)
{
    // The member takes the fixed name; the user's name lives in the row.
    WriteCabinet(archivePath, source, kCabinetMemberName);
}

QString PlainFileName(const QString &name)
{
    QString plain = name;
    const qsizetype cut = std::max(plain.lastIndexOf(QLatin1Char('/')), plain.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0)
        plain = plain.mid(cut + 1);
    // A drive prefix ("C:name") names no folder of ours either.
    if (plain.size() >= 2 && plain.at(1) == QLatin1Char(':'))
        plain = plain.mid(2);
    // A NUL would cut the name where the system reads it.
    plain.replace(QChar(0), QLatin1Char('_'));
    // A name of 255 characters from another system can take twice as many
    // bytes here, beyond what a folder entry holds (255 bytes): the end of
    // the name before its extension goes, whole characters at a time.
    constexpr qsizetype kLongestName = 255;
    if (QFile::encodeName(plain).size() > kLongestName) {
        QString suffix = QFileInfo(plain).suffix();
        suffix =
            suffix.isEmpty() || QFile::encodeName(suffix).size() > 32 ? QString() : QLatin1Char('.') + suffix;
        QString base = plain.chopped(suffix.size());
        const qsizetype room = kLongestName - QFile::encodeName(suffix).size();
        while (!base.isEmpty() && QFile::encodeName(base).size() > room)
            base.chop(base.size() >= 2 && base.back().isLowSurrogate() ? 2 : 1);
        plain = base + suffix;
    }
    if (plain.isEmpty() || plain == QLatin1String(".") || plain == QLatin1String(".."))
        plain = QStringLiteral("Fichier");
    return plain;
}

// The lock of a run folder lies beside it, not in it: a file extracted under
// the lock's name must not replace it.
static QString runFolderLockPath(const QString &folder)
{
    return folder + QStringLiteral(".lock");
}

int RemoveAbandonedRunFolders(const QString &tempFolder)
{
    const QDir temp(tempFolder);
    int removed = 0;
    const QFileInfoList entries = temp.entryInfoList({QStringLiteral("gazeta-??????")},
                                                     QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo &info : entries) {
        if (info.isSymLink())
            continue;
#ifdef Q_OS_UNIX
        if (info.ownerId() != uint(::getuid()))
            continue;
#endif
        const QString path = info.absoluteFilePath();
        const QString lockPath = runFolderLockPath(path);
        if (!QFileInfo(lockPath).isFile())
            continue;
        // Only a lock whose program has ended can be taken.
        QLockFile lock(lockPath);
        if (!TakeFileLock(lock))
            continue;
        if (QDir(path).removeRecursively())
            ++removed;
        lock.unlock();
    }
    return removed;
}

QString RunFolder()
{
    // Made on first use with mode 700 under a name no one else can take, and
    // removed with everything in it when the program ends. Made again should
    // something remove it meanwhile. The lock beside it tells the next
    // program that this one still runs; it goes before the folder does.
    static std::unique_ptr<QTemporaryDir> folder;
    static std::unique_ptr<QLockFile> lock;
    if (!folder || !folder->isValid() || !QFileInfo(folder->path()).isDir()) {
        lock.reset();
        folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/gazeta-XXXXXX"));
        if (!folder->isValid())
            throw std::runtime_error(QStringLiteral("Impossible de créer un dossier dans \"%1\".")
                                         .arg(QDir::toNativeSeparators(QDir::tempPath()))
                                         .toStdString());
        QFile::setPermissions(folder->path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        lock = std::make_unique<QLockFile>(runFolderLockPath(folder->path()));
        TakeFileLock(*lock);
        RemoveAbandonedRunFolders(QDir::tempPath());
    }
    return folder->path() + QLatin1Char('/');
}

QString ExtractForRunning(const QString &archivePath, const QString &fileName, Feedback &feedback)
{
    if (!QFileInfo::exists(archivePath)) {
        feedback.message(Feedback::Kind::Error, RunFileMissingText(archivePath));
        return {};
    }
    // Our own folder: a copy of an earlier run may be replaced, nothing else is touched.
    const QString target = RunFolder() + PlainFileName(fileName);
    ExtractCabinet(archivePath, target, kMaxCabinetMemberSize, WritePurpose::WorkFile);
    QFile(target).setPermissions(QFileDevice::ReadOwner);
    return target;
}

bool SaveAttachedFileAs(const QString &archivePath, const QString &fileName, const QString &fileType,
                        Feedback &feedback, const SaveAsChooser &choose)
{
    if (!QFileInfo::exists(archivePath)) {
        feedback.message(Feedback::Kind::Error, SaveFileMissingText(archivePath));
        return false;
    }
    const QString suffix = QFileInfo(fileName).suffix();
    SaveAsRequest request;
    request.title = QStringLiteral("Enregistrer sous ...");
    request.defaultSuffix = suffix;
    request.filter =
        fileType + (suffix.isEmpty() ? QStringLiteral(" (*)") : QStringLiteral(" (*.%1)").arg(suffix));
    request.fileName = PlainFileName(fileName);
    const QString chosen = choose ? choose(request) : QString();
    if (chosen.isEmpty())
        return false;
    if (QFileInfo::exists(chosen)) {
        if (!feedback.confirm(QStringLiteral("Souhaitez-vous remplacer le fichier ") + chosen +
                              QStringLiteral(" existant.")))
            return false;
        WriteGuard::ApproveReplace(chosen);
    }
    ExtractCabinet(archivePath, chosen, kMaxCabinetMemberSize, WritePurpose::Output);
    return true;
}

QString RunFileMissingText(const QString &archivePath)
{
    return missingText("IMPOSSIBLE D'EXECUTER CE FICHIER !", archivePath);
}

QString SaveFileMissingText(const QString &archivePath)
{
    return missingText("IMPOSSIBLE DE TROUVER CE FICHIER !", archivePath);
}

namespace {

QSet<qint64> keysOf(Database &db, const QString &table)
{
    QSet<qint64> keys;
    QSqlQuery rows = db.select(QStringLiteral("SELECT Id FROM ") + table);
    while (rows.next())
        keys.insert(rows.value(0).toLongLong());
    return keys;
}

// Whether the row's committed thumbnail carries this replacement mark.
using ReplacementCommitted = std::function<bool(qint64 key, const QString &mark)>;

// One folder of stored files: "<prefix><Id><suffix>", rows in `keys`.
void recoverFolder(const QString &dbDir, const QString &folder, const QString &prefix, const QString &suffix,
                   const QSet<qint64> &keys, DocumentFilesCheck &check,
                   const ReplacementCommitted &replacementCommitted = {})
{
    const QDir dir(dbDir + folder);
    const QRegularExpression storedName(QStringLiteral("^") + QRegularExpression::escape(prefix) +
                                        QStringLiteral("(\\d+)") + QRegularExpression::escape(suffix) +
                                        QStringLiteral("$"));
    const QRegularExpression replacementName(QStringLiteral("^") + QRegularExpression::escape(prefix) +
                                             QStringLiteral("(\\d+)") + QRegularExpression::escape(suffix) +
                                             QStringLiteral("\\.([0-9a-f]{16})$"));
    // Links are left as they stand: never followed, never renamed into a stored name.
    const QStringList parts = dir.entryList({QStringLiteral("*") + kPartSuffix},
                                            QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString &name : parts) {
        const QString base = name.chopped(kPartSuffix.size());
        const QRegularExpressionMatch match = storedName.match(base);
        const QString path = dir.filePath(name);
        // A complete file whose row was committed, but which had not taken
        // its name yet: it is the row's file. Anything else was never committed.
        std::error_code renamed;
        if (match.hasMatch() && keys.contains(match.captured(1).toLongLong()) && !dir.exists(base) &&
            ReplaceFile(path, dir.filePath(base), renamed, WritePurpose::OwnFile)) {
            check.restored << folder + base;
            continue;
        }
        // A replacement committed before it could take the stored name
        // replaces the old file now.
        const QRegularExpressionMatch replacement = replacementName.match(base);
        if (replacement.hasMatch() && replacementCommitted) {
            const qint64 key = replacement.captured(1).toLongLong();
            const QString replaced = prefix + replacement.captured(1) + suffix;
            std::error_code error;
            if (keys.contains(key) && replacementCommitted(key, replacement.captured(2)) &&
                ReplaceFile(path, dir.filePath(replaced), error, WritePurpose::OwnFile)) {
                check.restored << folder + replaced;
                continue;
            }
        }
        if (QFile::remove(path))
            check.removed << folder + name;
    }
    // One listing of the folder rather than one look-up per row.
    const QStringList present =
        dir.entryList({prefix + QStringLiteral("*") + suffix}, QDir::Files | QDir::NoSymLinks);
    const QSet<QString> stored(present.begin(), present.end());
    QList<qint64> sorted(keys.begin(), keys.end());
    std::sort(sorted.begin(), sorted.end());
    for (qint64 key : std::as_const(sorted)) {
        const QString name = prefix + QString::number(key) + suffix;
        if (!stored.contains(name))
            check.missing << folder + name;
    }
}

} // namespace

DocumentFilesCheck RecoverDocumentFiles(Database &db, const QString &dbDir)
{
    DocumentFilesCheck check;
    recoverFolder(dbDir, QStringLiteral("Images/"), QStringLiteral("Doc"), QStringLiteral(".jpg"),
                  keysOf(db, QStringLiteral("DOCUMENTIMG")), check, [&db](qint64 key, const QString &mark) {
                      const QVariant thumbnail =
                          db.scalar(QStringLiteral("SELECT IMGMINI FROM DOCUMENTIMG WHERE Id=%1").arg(key));
                      return replacementMark(thumbnail.toByteArray()) == mark;
                  });
    recoverFolder(dbDir, QStringLiteral("Files/"), QStringLiteral("File"), QStringLiteral(".f"),
                  keysOf(db, QStringLiteral("DOCUMENTFILE")), check);
    return check;
}

QString MissingDocumentFilesText(const QStringList &missing)
{
    constexpr int shown = 20;
    QString text =
        QStringLiteral("Les fichiers de %1 document(s) enregistré(s) sont introuvables dans le dossier "
                       "de la base de données :\r")
            .arg(missing.size());
    for (int i = 0; i < std::min<int>(shown, int(missing.size())); ++i)
        text += QStringLiteral("\r") + QDir::toNativeSeparators(missing.at(i));
    if (missing.size() > shown)
        text += QStringLiteral("\r... et %1 autre(s).").arg(missing.size() - shown);
    text += QStringLiteral(
        "\r\rCes documents restent dans la liste ; supprimez-les ou restaurez leurs fichiers.");
    return text;
}
