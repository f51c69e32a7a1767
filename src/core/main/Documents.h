#pragma once

#include "main/Picture.h"

#include <QImage>
#include <QList>
#include <QString>

class AppContext;
class Database;
class Dataset;
class Feedback;

// The documents of a record: pictures (DOCUMENTIMG rows, each with a JPEG
// file "Images/Doc<Id>.jpg" and a 90 x 90 thumbnail in ImgMini) and attached
// files (DOCUMENTFILE rows, each with a cabinet archive "Files/File<Id>.f").
// The owner is a kind (DoType: DoArticle, DoAuthor, DoPublisher, DoMagazine
// of DataModule1.h) and a key. The routines work on the dataset the window
// hands them (MainDocumentImg / MainDocumentFile for articles, DocumentImg /
// DocumentFile for the record windows).
//
// A row and its stored file change together: a new file is complete under a
// ".part" name before its row is committed and takes its stored name after
// the commit; a deleted row's file goes only after the DELETE is committed.
// RecoverDocumentFiles finishes or undoes, at start-up, what a crash left.

// The thumbnail box of document pictures.
constexpr int kDocumentThumbnailSize = 90;

// --- Paths beside the database (database folder of the context)
QString DocumentImagePath(const AppContext &context, qint64 imageId); // Images/Doc<Id>.jpg
QString DocumentFilePath(const AppContext &context, qint64 fileId);   // Files/File<Id>.f
// The photo of a magazine, publisher or author: Images/Magazine<Id>.jpg,
// Images/Publisher<Id>.jpg, Images/Author<Id>.jpg. Empty for another kind.
QString RecordPhotoPath(const AppContext &context, int ownerKind, qint64 key);

// --- Pictures

// One item of the picture list: the row's key, title and thumbnail.
struct DocumentImageItem
{
    qint64 id = -1;
    QString title;
    QImage thumbnail; // null when ImgMini holds no picture
};

// "WHERE DocumentImg.DoType=<kind> and DocumentImg.Id_Ref=<key>", or
// "WHERE DocumentImg.Id_Ref=-1" for no owner (key < 0).
QString DocumentImagesWhere(int ownerKind, qint64 ownerKey);
// The row query of the preview window over an owner's pictures.
QString DocumentImagesPreviewSql(int ownerKind, qint64 ownerKey);

// The owner's pictures in row order (the list is rebuilt from this); rows
// whose thumbnail cannot be decoded are left out. Opens and closes `images`.
QList<DocumentImageItem> LoadDocumentImages(Dataset &images, int ownerKind, qint64 ownerKey);

// Adds a picture: writes it (reduced to MaxWidth, at JpegQuality) and its
// 90 x 90 thumbnail, inserts the row (Id_Ref, DoType, Title, ImgMini) and
// names the file Images/Doc<Id>.jpg, all or nothing. The dataset is closed
// at the end. Throws (std::runtime_error or DbError) with nothing left
// behind; pictures above kMaxPicturePixels are refused.
DocumentImageItem AddDocumentImage(Dataset &images, const AppContext &context, int ownerKind, qint64 ownerKey,
                                   const QString &title, const QImage &picture);

// Changes the title of a picture and, when newPicture is not null, stores
// that picture in place of the old one (the old file stays until the row is
// committed; a kill in between is finished by RecoverDocumentFiles). The
// JPEG and thumbnail are left untouched otherwise. Returns the item as it
// now is. Throws DbError when the row is gone.
DocumentImageItem UpdateDocumentImage(Dataset &images, const AppContext &context, int ownerKind,
                                      qint64 imageId, const QString &title, const QImage *newPicture);

// The stored picture of a row, for the edit dialog (null when the file is missing).
QImage LoadDocumentImage(const AppContext &context, qint64 imageId);

// Deletes a picture row, then its JPEG file once the deletion is committed.
// When the DELETE fails (database locked, read-only) the file stays.
void DeleteDocumentImage(Dataset &images, const AppContext &context, int ownerKind, qint64 imageId);

// --- Attached files

// What the file holder shows of a chosen file and what its row records.
struct AttachedFileInfo
{
    QString path;     // the chosen file
    QString fileName; // without folder
    QString fileType; // the type name (see FileTypeName)
    QString fileSize; // "<bytes / 1000> Ko"
    QString iconName; // freedesktop icon name of its type, for QIcon::fromTheme
};

// The holder's description of an existing file; throws std::runtime_error
// with AttachedFileMissingText when it does not exist.
AttachedFileInfo DescribeFile(const QString &path);
// The type name of the file's extension from the MIME database (the
// database's comment, in the user's language); for an unknown extension,
// the extension without the point in capitals followed by " file".
QString FileTypeName(const QString &path);
// The size in bytes divided by 1000, fraction dropped, followed by " Ko".
QString FileSizeText(qint64 bytes);
// "Fichier \"name\" introuvable."
QString AttachedFileMissingText(const QString &fileName);

// "WHERE DOCUMENTFILE.DoType=<kind> AND DOCUMENTFILE.Id_Ref=<key>" (key -1 for no owner).
QString DocumentFilesWhere(int ownerKind, qint64 ownerKey);
// Closes `files`, sets its WHERE line for the owner and reopens it: the
// dataset the grid shows.
void OpenDocumentFiles(Dataset &files, int ownerKind, qint64 ownerKey);

// Attaches a file to an owner: archives it, appends a row to `files`
// (Id_File = the open dossier, Id_Ref, DoType, FileName, FileType,
// FileSize, Remark and FileIcon as a bitmap of the icon) and names the
// archive Files/File<Id>.f, all or nothing. A file larger than one archive
// member can hold is refused before anything is written. Errors propagate
// (std::runtime_error, or DbError) with nothing left behind.
// Returns the new row's key; `files` stays on that row.
qint64 AttachFile(Dataset &files, const AppContext &context, int ownerKind, qint64 ownerKey,
                  const AttachedFileInfo &info, const QString &remark, const QImage &icon);

// Throws std::runtime_error (French message) when the file is larger than
// kMaxCabinetMemberSize.
void CheckAttachableSize(const QString &path);

// Deletes the current row of `files`, then its archive once the deletion is
// committed; `files` stays open on the remaining rows.
void DeleteAttachedFile(Dataset &files, const AppContext &context);

// The archive step alone: stores `source` as the one-member archive `archivePath`.
void StoreAttachedFile(const QString &source, const QString &archivePath);

// A stored file name reduced to a plain name: anything up to the last "/"
// or "\" goes, a NUL becomes "_", a name longer than 255 bytes loses the
// end of its base name (its extension stays), and a name left empty, "."
// or ".." becomes "Fichier". Names taken from rows or archives never choose
// the folder they are written to.
QString PlainFileName(const QString &name);

// The program's own folder for files opened by other programs: created on
// first use in the temporary folder, readable by the user alone (mode 700),
// and removed with its content when the program ends. Ends with "/".
// While it exists the program holds a lock file beside it; creating it also
// removes the folders that programs killed before their end left behind.
QString RunFolder();

// Removes, from tempFolder, the user's run folders ("gazeta-" + 6 characters)
// whose lock beside them is held by no running program. Folders without such
// a lock, of another user, or reached through a link are left alone.
// Returns how many were removed.
int RemoveAbandonedRunFolders(const QString &tempFolder);

// Running an attached file: when its archive is missing, RunFileMissingText
// goes to feedback (error) and an empty path is returned. Otherwise the
// member is extracted into RunFolder under the row's file name (reduced by
// PlainFileName), replacing an earlier copy there, and made read-only for
// its owner; the returned path is for the window to open. Nothing outside
// RunFolder is touched. Throws std::runtime_error when extraction fails.
QString ExtractForRunning(const QString &archivePath, const QString &fileName, Feedback &feedback);

// Saving a copy of an attached file: when its archive is missing,
// SaveFileMissingText goes to feedback (error). Otherwise the chooser gets
// the title "Enregistrer sous ...", the file name, its extension as default
// suffix and the filter "<fileType> (*<.ext>)"; a chosen file that exists is
// replaced only when feedback confirms "Souhaitez-vous remplacer le fichier
// <name> existant." True when a copy was written.
bool SaveAttachedFileAs(const QString &archivePath, const QString &fileName, const QString &fileType,
                        Feedback &feedback, const SaveAsChooser &choose);

// "IMPOSSIBLE D'EXECUTER CE FICHIER !\r\rLe fichier \"<path>\" a sans doute été supprimé ..."
QString RunFileMissingText(const QString &archivePath);
// "IMPOSSIBLE DE TROUVER CE FICHIER !\r\rLe fichier \"<path>\" a sans doute été supprimé ..."
QString SaveFileMissingText(const QString &archivePath);

// What RecoverDocumentFiles found; paths relative to the database folder
// ("Images/Doc12.jpg").
struct DocumentFilesCheck
{
    QStringList restored; // committed files that took their stored name now
    QStringList removed;  // ".part" leftovers of changes never committed
    QStringList missing;  // rows whose stored file does not exist
};

// The start-up check of the stored files of pictures and attached files:
// each ".part" file of Images/ and Files/ becomes its row's file when the
// row exists and has none, and is removed otherwise. A replacement picture
// ("Doc<Id>.jpg.<mark>.part", the mark drawn from its thumbnail) replaces
// the stored file when the row holds the thumbnail committed with it. Rows
// are never deleted: those without their file are listed in `missing`.
DocumentFilesCheck RecoverDocumentFiles(Database &db, const QString &dbDir);
// The warning that lists rows without their file.
QString MissingDocumentFilesText(const QStringList &missing);
