#include "main/Documents.h"

#include "app/AppContext.h"
#include "app/Feedback.h"
#include "main/Cabinet.h"
#include "main/Jpeg.h"
#include "storage/DataModule1.h"
#include "storage/Dataset.h"
#include "storage/FileHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

#include <algorithm>
#include <stdexcept>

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

// Stores the picture of the current row through the temporary bitmap file.
void storeDocumentPicture(Dataset &images, const AppContext &context, const QImage &picture)
{
    const QString temporary = DocumentImageTempPath(context);
    if (!To24Bit(picture).save(temporary, "BMP")) {
        QFile::remove(temporary);
        throw std::runtime_error(QStringLiteral("Impossible d'écrire le fichier \"%1\".")
                                     .arg(QDir::toNativeSeparators(temporary))
                                     .toStdString());
    }
    try {
        StorePicture(images, kThumbnailField, DocumentImagePath(context, images.currentKey()), temporary,
                     kDocumentThumbnailSize, kDocumentThumbnailSize, context.settings);
    } catch (...) {
        QFile::remove(temporary);
        throw;
    }
    QFile::remove(temporary);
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

QString DocumentImageTempPath(const AppContext &context)
{
    return context.paths.dbDir + QStringLiteral("Images/tmp.bmp");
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
    images.close();
    images.setWhere(DocumentImagesWhere(ownerKind, ownerKey));
    images.open();
    images.append();
    images.setValue(QStringLiteral("Id_Ref"), ownerKey);
    images.setValue(QStringLiteral("DoType"), ownerKind);
    images.setValue(QStringLiteral("Title"), title);
    images.post();
    const qint64 id = images.currentKey();
    try {
        storeDocumentPicture(images, context, picture);
    } catch (...) {
        // No row without its picture: the half-made row goes, with any file written.
        if (images.isEditing())
            images.cancel();
        if (images.locateKey(id))
            images.remove();
        images.close();
        throw;
    }
    const DocumentImageItem item = currentImageItem(images);
    images.close();
    return item;
}

DocumentImageItem UpdateDocumentImage(Dataset &images, const AppContext &context, int ownerKind,
                                      qint64 imageId, const QString &title, const QImage *newPicture)
{
    openOnImage(images, ownerKind, imageId);
    DocumentImageItem item;
    try {
        images.edit();
        images.setValue(QStringLiteral("Title"), title);
        if (newPicture && !newPicture->isNull())
            storeDocumentPicture(images, context, *newPicture);
        else
            images.post();
        item = currentImageItem(images);
    } catch (...) {
        if (images.isEditing())
            images.cancel();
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

void DeleteDocumentImage(Dataset &images, int ownerKind, qint64 imageId)
{
    openOnImage(images, ownerKind, imageId);
    try {
        images.remove();
    } catch (...) {
        images.close();
        throw;
    }
    images.close();
}

AttachedFileInfo DescribeFile(const QString &path)
{
    const QFileInfo file(path);
    if (!file.isFile())
        throw std::runtime_error(AttachedFileMissingText(file.fileName()).toStdString());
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
    if (!files.isOpen())
        OpenDocumentFiles(files, ownerKind, ownerKey);
    files.append();
    files.setValue(QStringLiteral("Id_File"), context.CurrentDossierId);
    files.setValue(QStringLiteral("Id_Ref"), ownerKey);
    files.setValue(QStringLiteral("DoType"), ownerKind);
    files.setValue(QStringLiteral("FileName"), info.fileName);
    files.setValue(QStringLiteral("FileType"), info.fileType);
    files.setValue(QStringLiteral("FileSize"), info.fileSize);
    files.setValue(QStringLiteral("Remark"), remark.left(255));
    files.setValue(QStringLiteral("FileIcon"), icon.isNull() ? QVariant() : QVariant(PictureToBlob(icon)));
    files.post();
    const qint64 id = files.currentKey();
    try {
        StoreAttachedFile(info.path, DocumentFilePath(context, id));
    } catch (...) {
        // A row whose file could not be stored would only fail when opened.
        if (files.locateKey(id))
            files.remove();
        throw;
    }
    return id;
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
    if (plain.isEmpty() || plain == QLatin1String(".") || plain == QLatin1String(".."))
        plain = QStringLiteral("Fichier");
    return plain;
}

QString ExtractForRunning(const QString &archivePath, const QString &fileName, Feedback &feedback)
{
    if (!QFileInfo::exists(archivePath)) {
        feedback.message(Feedback::Kind::Error, RunFileMissingText(archivePath));
        return {};
    }
    const QString target = TempFolder() + PlainFileName(fileName);
    if (QFileInfo::exists(target)) {
        // The copy of an earlier run is read-only; one that cannot go is overwritten below.
        QFile(target).setPermissions(QFile(target).permissions() | QFileDevice::WriteOwner);
        QFile::remove(target);
    }
    ExtractCabinet(archivePath, target);
    QFile(target).setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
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
    if (QFileInfo::exists(chosen) &&
        !feedback.confirm(QStringLiteral("Souhaitez-vous remplacer le fichier ") + chosen +
                          QStringLiteral(" existant.")))
        return false;
    ExtractCabinet(archivePath, chosen);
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
