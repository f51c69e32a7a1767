/*
 * Tells, before any reading, why a path cannot be read as a file, or gives an empty string. A
 * dangling link fails exists() but passes isSymLink(), so it skips the "introuvable" message and
 * reaches the link message.
 */
#include "storage/InputFiles.h"

#include <QDir>
#include <QFileInfo>

QString InputFileProblem(const QString &path)
{
    const QFileInfo info(path);
    const QString shown = QDir::toNativeSeparators(path);
    if (info.isFile())
        return QString();
    if (!info.exists() && !info.isSymLink())
        return QStringLiteral("Le fichier \"%1\" est introuvable.").arg(shown);
    if (info.isDir())
        return QStringLiteral("\"%1\" est un dossier, pas un fichier : il ne peut pas être lu.").arg(shown);
    if (!info.exists())
        return QStringLiteral("\"%1\" est un lien vers un fichier introuvable.").arg(shown);
    return QStringLiteral(
               "\"%1\" n'est pas un fichier ordinaire (périphérique, tube ou prise) : il ne peut pas "
               "être lu.")
        .arg(shown);
}
