/*
 * Reads and writes export scripts as lines of captions. ReadExportScript refuses a folder, a file
 * OpenInputFile rejects under the definition byte limit, a failed read, or bytes holding control
 * characters other than CR, LF and tab; it then decodes the text and keeps each non-blank line.
 * WriteExportScript encodes each caption in Windows-1252, ends it with CR LF and hands the bytes
 * to SaveBytesFile.
 */
#include "exchange/ExportScript.h"

#include "storage/InputLimits.h"

#include "storage/FileErrorText.h"
#include "storage/FileHelpers.h"
#include "storage/TextHelpers.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <stdexcept>

QStringList ReadExportScript(const QString &path)
{
    // Checked first, so a folder gets its own message rather than the open's refusal.
    if (QFileInfo(path).isDir())
        throw std::runtime_error(
            QStringLiteral("Impossible de lire le script d'exportation %1 : c'est un dossier.")
                .arg(path)
                .toStdString());
    QFile file(path);
    QString refusal;
    if (!OpenInputFile(file, InputLimits::DefinitionBytes, refusal))
        throw std::runtime_error(QStringLiteral("Impossible de lire le script d'exportation %1 : %2")
                                     .arg(path, refusal)
                                     .toStdString());
    const QByteArray bytes = file.readAll();
    // readAll reports no failure itself; the device's error is checked after it.
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error(QStringLiteral("Impossible de lire le script d'exportation %1 : %2")
                                     .arg(path, FileErrorText(file.error()))
                                     .toStdString());
    // A script is a few lines of captions: control characters mean another kind of file.
    if (std::any_of(bytes.begin(), bytes.end(),
                    [](char c) { return uchar(c) < 0x20 && c != '\r' && c != '\n' && c != '\t'; }))
        throw std::runtime_error(
            QStringLiteral(
                "Le fichier %1 n'est pas un script d'exportation : il ne contient pas que du texte.")
                .arg(path)
                .toStdString());
    QStringList captions;
    // Lines are kept as they stand, untrimmed; only a line that is blank once trimmed is dropped.
    for (const QString &line : SplitLines(DecodeUtf8OrWindows1252(bytes)))
        if (!line.trimmed().isEmpty())
            captions << line;
    return captions;
}

void WriteExportScript(const QString &path, const QStringList &captions)
{
    QByteArray bytes;
    for (const QString &caption : captions) {
        EncodeWindows1252(caption, bytes);
        // The last caption gets its CR LF too.
        bytes += "\r\n";
    }
    SaveBytesFile(path, bytes, WritePurpose::OwnFile);
}
