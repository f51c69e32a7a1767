/*
 * Turns file errors into short French phrases for the user. The overload taking an error code maps
 * each Qt error code to its phrase, giving an empty text for no error and "erreur inconnue" for
 * anything unmatched. SystemErrorText does the same for std::error_code values by comparing them
 * with portable errc conditions. The overload taking a device first looks in Qt's English error
 * text for the system's own words for a full disk or an oversized file, then falls back to the
 * code alone.
 */
#include "storage/FileErrorText.h"

#include <cerrno>
#include <cstring>

QString FileErrorText(QFileDevice::FileError error)
{
    // Each case returns at once; UnspecifiedError, and any value outside the listed cases, leaves
    // the switch and gets the generic phrase below.
    switch (error) {
    case QFileDevice::NoError:
        return QString();
    case QFileDevice::ReadError:
        return QStringLiteral("erreur de lecture");
    case QFileDevice::WriteError:
        return QStringLiteral("erreur d'écriture (disque plein ?)");
    case QFileDevice::FatalError:
        return QStringLiteral("erreur grave du système de fichiers");
    case QFileDevice::ResourceError:
        return QStringLiteral("ressources insuffisantes (disque plein ?)");
    case QFileDevice::OpenError:
        return QStringLiteral("le fichier ne peut pas être ouvert");
    case QFileDevice::AbortError:
        return QStringLiteral("opération interrompue");
    case QFileDevice::TimeOutError:
        return QStringLiteral("délai dépassé");
    case QFileDevice::RemoveError:
        return QStringLiteral("le fichier ne peut pas être supprimé");
    case QFileDevice::RenameError:
        return QStringLiteral("le fichier ne peut pas être renommé");
    case QFileDevice::PositionError:
        return QStringLiteral("erreur de positionnement dans le fichier");
    case QFileDevice::ResizeError:
        return QStringLiteral("le fichier ne peut pas être redimensionné");
    case QFileDevice::PermissionsError:
        return QStringLiteral("accès refusé");
    case QFileDevice::CopyError:
        return QStringLiteral("la copie a échoué");
    case QFileDevice::UnspecifiedError:
        break;
    }
    return QStringLiteral("erreur inconnue");
}

QString SystemErrorText(const std::error_code &error)
{
    if (!error)
        return QString();
    // Comparing the generic condition rather than the raw code lets a system-category code match
    // errc: an error_code(ENOSPC, system_category()) compares equal to errc::no_space_on_device
    // and yields "disque plein".
    const std::error_condition condition = error.default_error_condition();
    if (condition == std::errc::no_space_on_device)
        return QStringLiteral("disque plein");
    if (condition == std::errc::permission_denied || condition == std::errc::operation_not_permitted)
        return QStringLiteral("accès refusé");
    if (condition == std::errc::read_only_file_system)
        return QStringLiteral("le disque est en lecture seule");
    if (condition == std::errc::no_such_file_or_directory)
        return QStringLiteral("fichier ou dossier introuvable");
    if (condition == std::errc::file_exists)
        return QStringLiteral("le fichier existe déjà");
    if (condition == std::errc::is_a_directory)
        return QStringLiteral("un dossier porte ce nom");
    if (condition == std::errc::not_a_directory)
        return QStringLiteral("un élément du chemin n'est pas un dossier");
    if (condition == std::errc::cross_device_link)
        return QStringLiteral("la source et la destination sont sur des disques différents");
    if (condition == std::errc::file_too_large)
        return QStringLiteral("fichier trop grand");
    if (condition == std::errc::device_or_resource_busy || condition == std::errc::text_file_busy)
        return QStringLiteral("le fichier est utilisé par un autre programme");
    if (condition == std::errc::too_many_symbolic_link_levels)
        return QStringLiteral("un lien symbolique occupe sa place");
    if (condition == std::errc::io_error)
        return QStringLiteral("erreur d'entrée-sortie du disque");
    // Unmatched conditions keep the raw number for diagnosis, so a value of 42 reads "erreur
    // système 42".
    return QStringLiteral("erreur système %1").arg(error.value());
}

QString FileErrorText(const QFileDevice &file)
{
    // Qt words a system error with the system's own text.
    static const QString noSpace = QString::fromLocal8Bit(std::strerror(ENOSPC));
    // Both texts are built once, in the locale's encoding that strerror uses, so that they can
    // match Qt's message.
    static const QString tooLarge = QString::fromLocal8Bit(std::strerror(EFBIG));
    const QString text = file.errorString();
    // The emptiness test matters because an empty text is contained in every string and would turn
    // any error into "disque plein".
    if (!noSpace.isEmpty() && text.contains(noSpace))
        return QStringLiteral("disque plein");
    if (!tooLarge.isEmpty() && text.contains(tooLarge))
        return QStringLiteral("fichier trop grand");
    // Without a recognised system phrase, only the coarse Qt code is left, so a full disk shows
    // only as the write or resource phrase.
    return FileErrorText(file.error());
}
