/*
 * Turns a QFileDevice error code into a short French phrase for messages shown to the user.
 * NoError gives an empty string, so a caller can test the result for emptiness. Every other named
 * code has its own phrase, and the rest end in the generic fallback.
 */
#include "app/FileErrorText.h"

QString FileErrorText(QFileDevice::FileError error)
{
    switch (error) {
    case QFileDevice::NoError:
        // Empty rather than a phrase, so "no error" adds nothing to a message.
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
        // Shares the fallback below with any value the switch does not name.
        break;
    }
    return QStringLiteral("erreur inconnue");
}
