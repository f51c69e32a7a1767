#pragma once

#include <QString>
#include <QStringList>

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
void WriteCabinet(const QString &archivePath, const QString &sourceFile,
                  const QString &memberName = kCabinetMemberName);

// The stored names of the members, in archive order. Throws std::runtime_error.
QStringList CabinetMembers(const QString &archivePath);

// Extracts the first member to targetPath (a full file path, replaced when
// it exists), whatever the member's stored name. The target is replaced
// only once the member is completely extracted. Throws std::runtime_error.
void ExtractCabinet(const QString &archivePath, const QString &targetPath);
