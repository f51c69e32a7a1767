#pragma once

#include <QString>
#include <QStringList>

#include "storage/WriteGuard.h"

#include <system_error>

class QObject;

// File, folder and shell conveniences. Folders returned here end with "/".

// Shown by the caller when OpenHelp finds no help file.
inline const QString kHelpFileMissingText = QStringLiteral("Le fichier d'aide est introuvable !");

// Appends "/" unless the text already ends with "/" or "\"; throws std::invalid_argument on an empty text.
QString WithTrailingBackslash(const QString &path);

// Names (without folder) of the plain, visible files of `folder` matching the wildcard
// mask (never a symbolic link: a scan of the data folder leaves links as they stand),
// compared without regard to case as the Windows file system does; "*.*" means
// every file. Sorted by name without regard to case, the order the NTFS file system
// gives, so that scripts run in a stable order.
QStringList ListFiles(const QString &folder, const QString &mask);
// Copies every listed file of `source` into `target` through the write guard
// (replacing for OwnFile); throws std::runtime_error (French message) on the
// first copy that fails.
void CopyFiles(const QString &source, const QString &target, const QString &mask, WritePurpose purpose);
// Deletes every listed file; false when one of them could not be deleted.
bool DeleteFiles(const QString &folder, const QString &mask);
// Size in bytes, 0 when the file does not exist.
qint64 FileSizeOf(const QString &path);
// "dir/Doc17.jpg" + "_s" -> "dir/Doc17_s.jpg": the text goes before the first point
// of the file name (at its end when it has none).
QString InsertBeforeExtension(const QString &path, const QString &text);
// Writes the text as lines, each followed by CR LF, in UTF-8, through the
// write guard; throws std::runtime_error (French message) on failure.
void SaveTextFile(const QString &path, const QString &text, WritePurpose purpose);
// Writes the bytes through the write guard (a temporary file renamed over the
// target); throws std::runtime_error (French message) on failure, leaving the
// target as it was.
void SaveBytesFile(const QString &path, const QByteArray &bytes, WritePurpose purpose);

// Full path of the running executable, in lower case.
QString ExeFileName();
QString TempFolder();
QString DocumentsFolder();
// The system's program folder: "/usr/" here, where installed programs live (the
// portable-use test of the start-up compares the program folder with it).
QString ProgramFilesFolder();
// The system folder: %WINDIR% on Windows, /etc/ elsewhere.
QString WindowsFolder();

// The address OpenUrl opens, without surrounding blanks: kept as it is when
// it starts with "http://", "https://", "ftp://" or "mailto:" (in any letter
// case), otherwise "http://" in front, so that no other scheme ("file:", ...)
// reaches the desktop. A mail address keeps only the header fields of a
// message (to, cc, bcc, subject, body, in-reply-to): never a file to attach.
QString UrlForOpening(const QString &address);
// Opens the address with the desktop's handler; false for an empty address or when nothing could open it.
bool OpenUrl(const QString &address);
// Whether the desktop has a program for this local file's type. On free
// desktops the opener is started detached and fails later without a word,
// so the type's default program is asked of "xdg-mime query default"
// first: false only when it answers with none. True where that cannot be
// told (no xdg-mime, other systems), leaving the answer to the opener.
bool HasProgramToOpen(const QString &filePath);
// The message shown when nothing can open the file.
QString NoProgramToOpenText(const QString &filePath);

// Opens "mailto:" + address.
bool OpenMail(const QString &address);
// Opens the help file; false when it does not exist (the caller shows kHelpFileMissingText).
bool OpenHelp(const QString &helpFilePath);

// The last descendant of `window` whose object name is exactly `name`, or nullptr.
QObject *FindComponentByName(QObject *window, const QString &name);

// Renames from over to in one step, replacing a file already there: a crash
// leaves the old file or the new one, never neither. `to` passes the write
// guard first (WriteRefused). The reason of a failure goes to error.
bool ReplaceFile(const QString &from, const QString &to, std::error_code &error, WritePurpose purpose);
// Removes every symbolic link found in the folder itself (the links, never
// what they point to); also a link standing in place of the folder. False
// when one cannot be removed.
bool RemoveSymbolicLinks(const QString &folder);

class QLockFile;
// Takes a lock file without waiting. A lock is never stale by age: one left
// by a program that died on this machine is taken over (QLockFile's own
// rule), and so is an empty one left by a program ended while creating it.
// False when a running program holds it (or it cannot be written: see
// lock.error()).
bool TakeFileLock(QLockFile &lock);
