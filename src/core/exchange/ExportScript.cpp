#include "exchange/ExportScript.h"

#include "app/FileErrorText.h"
#include "storage/FileHelpers.h"
#include "storage/TextHelpers.h"

#include <QFile>

#include <stdexcept>

QStringList ReadExportScript(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Impossible de lire le script d'exportation %1 : %2")
                                     .arg(path, FileErrorText(file.error()))
                                     .toStdString());
    QStringList captions;
    for (const QString &line : SplitLines(DecodeUtf8OrWindows1252(file.readAll())))
        if (!line.trimmed().isEmpty())
            captions << line;
    return captions;
}

void WriteExportScript(const QString &path, const QStringList &captions)
{
    QByteArray bytes;
    for (const QString &caption : captions) {
        EncodeWindows1252(caption, bytes);
        bytes += "\r\n";
    }
    SaveBytesFile(path, bytes);
}
