#pragma once

#include "storage/WriteGuard.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Microsoft Cabinet archives through libgcab. Attached files are kept as
// archives of one member compressed with MSZIP, which cabextract and the
// Windows tools open as well.

// The name an attached file takes inside its archive. It carries no meaning:
// extraction always takes the first member and names the result itself.
inline const QString kCabinetMemberName = QStringLiteral("File.Tmp");

// The largest file one MSZIP member can hold: a folder counts its data
// blocks (32 KB each) in 16 bits.
constexpr qint64 kMaxCabinetMemberSize = qint64(65535) * 32768;

// Writes an archive holding the one file, MSZIP-compressed, under memberName.
// The archive is replaced only once the new one is complete. A source larger
// than kMaxCabinetMemberSize is refused before anything is written.
// Throws std::runtime_error (French message).
// The archive passes the write guard for `purpose` (an attached file's
// archive is the program's own file).
void WriteCabinet(const QString &archivePath, const QString &sourceFile,
                  const QString &memberName = kCabinetMemberName,
                  WritePurpose purpose = WritePurpose::OwnFile);

// The stored names of the members, in archive order. Throws std::runtime_error.
QStringList CabinetMembers(const QString &archivePath);

// Extracts the first member to targetPath (a full file path, replaced when
// it exists), whatever the member's stored name. The target is replaced
// only once the member is completely extracted. The size the member
// declares is checked before a byte is unpacked, against maxBytes and the
// free space of the target's folder (InputLimitError, French message naming
// the limit); the unpacked file must then have that size. Throws
// std::runtime_error.
void ExtractCabinet(const QString &archivePath, const QString &targetPath,
                    qint64 maxBytes = kMaxCabinetMemberSize, WritePurpose purpose = WritePurpose::OwnFile);

// One member of a many-member archive: its stored name and the file it is read from.
struct CabinetEntry
{
    QString name;
    QString sourceFile;
};

// Writes an archive of many members, MSZIP-compressed. Files are read in
// blocks as they are compressed, never whole. A new folder is started before
// one would outgrow the format's block count. onEntry is told each member's
// name as its turn comes. Written under a temporary name beside the archive
// and renamed over it when complete, so a failure leaves no partial archive
// under archivePath. The archive is an output of the user's (the write
// guard's refusals, checked before anything is read). Throws
// std::runtime_error (French message).
void WriteCabinetEntries(const QString &archivePath, const QList<CabinetEntry> &entries,
                         const std::function<void(const QString &name)> &onEntry = {},
                         WritePurpose purpose = WritePurpose::Output);

// Extracts the members for which plainName(name) gives a name, under that
// name, into folder; the others are skipped. onEntry is told each member
// extracted. The stored names are never used as paths. Before anything is
// unpacked, each chosen member's declared size is checked against
// maxBytes(name) (no bound of its own when not given or negative) and their
// sum against the free space of the folder: InputLimitError (French, naming
// the limit). Throws std::runtime_error.
void ExtractCabinetEntries(const QString &archivePath, const QString &folder,
                           const std::function<QString(const QString &name)> &plainName,
                           const std::function<void(const QString &name)> &onEntry = {},
                           const std::function<qint64(const QString &name)> &maxBytes = {});
// The refusal of a member larger than its bound, or than the free space.
QString CabinetMemberTooLargeText(const QString &name, qint64 declared, qint64 limit);
QString CabinetNoRoomText(const QString &folder, qint64 needed, qint64 available);
