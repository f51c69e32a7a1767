#pragma once

#include <QString>

// Values fixed in the build.
namespace AppConstants {
inline const QString Title = QStringLiteral("Brightfen Gazeta");
inline const QString Version = QStringLiteral("1.36");
inline const QString InstanceName = QStringLiteral("BRIGHTFEN_GAZETA");
inline const QString DatabaseFile = QStringLiteral("GAZETA.MDB");
inline const QString DatabaseSubFolder = QStringLiteral("Data/");
inline const QString FileSubFolder = QStringLiteral("Access/");
// The executable's name decides the settings file's name (gazeta.ini).
inline const QString ExeName = QStringLiteral("gazeta");
inline const QString CompanyFolder = QStringLiteral("Halbrook Software Development");
inline const QString Maker = QStringLiteral("Halbrook Software Developpement");
inline const QString ContactEmail = QStringLiteral("contact@halbrook-software.fr");
inline const QString SupportEmail = QStringLiteral("support@halbrook-software.fr");
inline const QString WebSite = QStringLiteral("https://www.halbrook-software.fr");

// "BD_" + the digits of the version + ".maj": BD_136.maj for 1.36.
inline QString UpgradeScriptName()
{
    return QStringLiteral("BD_") + Version.at(0) + Version.at(2) + Version.at(3) + QStringLiteral(".maj");
}
inline QString SettingsFileName()
{
    return ExeName.toLower() + QStringLiteral(".ini");
}
} // namespace AppConstants
