/*
 * Checks input files against a size bound and writes the French messages that refuse them.
 * InputFileRefusal judges a path by its metadata alone. OpenInputFile applies that judgement,
 * opens the file, then checks the open file again for being sequential or too large. ReadInputFile
 * builds on OpenInputFile and turns its reason into exceptions, InputLimitError only for size.
 * ByteSizeText gives sizes in powers of 1024 for these messages.
 */
#include "storage/InputLimits.h"

#include "storage/FileErrorText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString BeyondLimitText(const QString &what, qint64 limit, const QString &unit)
{
    return QStringLiteral("%1 : au-delà de la limite de %2 %3.").arg(what).arg(limit).arg(unit);
}

QString ByteSizeText(qint64 bytes)
{
    struct Unit
    {
        qint64 size;
        const char *name;
    };
    for (const Unit unit :
         {Unit{qint64(1) << 30, "Go"}, Unit{qint64(1) << 20, "Mo"}, Unit{qint64(1) << 10, "Ko"}}) {
        if (bytes >= unit.size) {
            const double value = double(bytes) / double(unit.size);
            // An exact multiple is shown whole; otherwise two decimals below 10 and one above. For
            // example, 1536 bytes gives "1,50 Ko" and 16252928 bytes (15.5 × 2^20) gives "15,5
            // Mo".
            QString number = bytes % unit.size == 0 ? QString::number(bytes / unit.size)
                                                    : QString::number(value, 'f', value < 10 ? 2 : 1);
            number.replace(QLatin1Char('.'), QLatin1Char(','));
            return number + QLatin1Char(' ') + QLatin1String(unit.name);
        }
    }
    // Below 1024 bytes no unit applies, so 512 gives "512 octets".
    return QStringLiteral("%1 octets").arg(bytes);
}

InputLimitError::InputLimitError(const QString &message)
    : std::runtime_error(message.toStdString())
{}

namespace {

QString nativeName(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QString tooLargeText(const QString &path, qint64 size, qint64 maxBytes)
{
    return QStringLiteral("Le fichier « %1 » fait %2 : au-delà de la limite de %3.")
        .arg(nativeName(path), ByteSizeText(size), ByteSizeText(maxBytes));
}

} // namespace

QString InputFileRefusal(const QString &path, qint64 maxBytes)
{
    const QFileInfo info(path);
    // The dangling link is tested before the plain missing case, so that it is named as a link
    // rather than as absent.
    if (!info.exists() && info.isSymLink())
        return QStringLiteral("« %1 » est un lien vers un fichier introuvable.").arg(nativeName(path));
    if (!info.exists())
        return QStringLiteral("Le fichier « %1 » est introuvable.").arg(nativeName(path));
    if (info.isDir())
        return QStringLiteral("« %1 » est un dossier, pas un fichier.").arg(nativeName(path));
    // QFileInfo follows links: a link to a regular file is read as that
    // file; a FIFO, a socket or a device is not a regular file.
    if (!info.isFile())
        return QStringLiteral("« %1 » n'est pas un fichier ordinaire (tube, périphérique ou socket) : il "
                              "n'est pas lu.")
            .arg(nativeName(path));
    // A negative maxBytes means no size bound.
    if (maxBytes >= 0 && info.size() > maxBytes)
        return tooLargeText(path, info.size(), maxBytes);
    return {};
}

bool OpenInputFile(QFile &file, qint64 maxBytes, QString &error)
{
    error = InputFileRefusal(file.fileName(), maxBytes);
    if (!error.isEmpty())
        return false;
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Impossible de lire le fichier « %1 » : %2.")
                    .arg(nativeName(file.fileName()), FileErrorText(file));
        return false;
    }
    // Checked again on the open file: the name may have been replaced
    // between the look and the open.
    if (file.isSequential()) {
        file.close();
        error = InputFileRefusal(file.fileName(), maxBytes);
        if (error.isEmpty())
            error = QStringLiteral("« %1 » n'est pas un fichier ordinaire : il n'est pas lu.")
                        .arg(nativeName(file.fileName()));
        return false;
    }
    if (maxBytes >= 0 && file.size() > maxBytes) {
        error = tooLargeText(file.fileName(), file.size(), maxBytes);
        file.close();
        return false;
    }
    return true;
}

QByteArray ReadInputFile(const QString &path, qint64 maxBytes)
{
    QFile file(path);
    QString error;
    if (!OpenInputFile(file, maxBytes, error)) {
        // The path is examined again so that only an oversized regular file raises
        // InputLimitError, while every other refusal stays a plain runtime_error.
        if (QFileInfo(path).isFile() && maxBytes >= 0 && QFileInfo(path).size() > maxBytes)
            throw InputLimitError(error);
        throw std::runtime_error(error.toStdString());
    }
    // Never more than the bound, even when the file grows meanwhile.
    QByteArray bytes = maxBytes >= 0 ? file.read(maxBytes + 1) : file.readAll();
    if (maxBytes >= 0 && bytes.size() > maxBytes)
        throw InputLimitError(tooLargeText(path, bytes.size(), maxBytes));
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error(QStringLiteral("Impossible de lire le fichier « %1 » : %2.")
                                     .arg(nativeName(path), FileErrorText(file))
                                     .toStdString());
    return bytes;
}
