#include "PictureCommands.h"

#include "CliFeedback.h"
#include "DossierOption.h"

#include "app/AppConstants.h"
#include "app/AppContext.h"
#include "app/IniFile.h"
#include "app/Settings.h"
#include "app/Startup.h"
#include "main/Jpeg.h"
#include "main/Picture.h"
#include "maintenance/StandardStartupJobs.h"
#include "storage/FileHelpers.h"
#include "storage/TextHelpers.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <exception>

namespace {

int usage()
{
    std::fprintf(stderr,
                 "Utilisation : gazeta-cli picture <commande>\n"
                 "  resample SRC L H DEST    redimensionne l'image SRC en L x H et l'écrit en BMP 24 bits\n"
                 "  thumbnail SRC L H DEST   écrit en BMP la vignette de SRC sur un fond blanc de L x H\n"
                 "  store SRC CIBLE.jpg      enregistre SRC comme une image stockée (JPEG), avec la\n"
                 "                           largeur maximale et la qualité JPEG des paramètres\n");
    return 2;
}

int failure(const QString &text)
{
    return CommandFailure(text);
}

bool readSize(const QString &text, int &value)
{
    bool ok = false;
    value = text.toInt(&ok);
    return ok && value > 0;
}

// The user's data folder, found as the start-up finds it but without
// creating anything; empty when there is none yet.
QString existingDataFolder()
{
    const QString programDir =
        WithTrailingBackslash(Startup::LocateProgramFolder(QCoreApplication::applicationDirPath()));
    const IniFile directories(programDir + QStringLiteral("directories.ini"));
    const QString appDataDir = directories.readString(QStringLiteral("Path"), QStringLiteral("AppDataDir"));
    QString dataDir;
    if (appDataDir == QLatin1String("appexe") ||
        QFileInfo::exists(programDir + AppConstants::ExeName + QStringLiteral(".dpr"))) {
        dataDir = programDir;
    } else {
        const QString base = appDataDir.isEmpty()
                                 ? DocumentsFolder() + AppConstants::CompanyFolder + QLatin1Char('/')
                                 : appDataDir;
        dataDir = base + FoldAccents(AppConstants::Title) + QLatin1Char('/');
    }
    return QFileInfo(dataDir).isDir() ? dataDir : QString();
}

// The settings file of the user's data folder; empty when there is none yet.
QString existingSettingsFile()
{
    const QString dataDir = existingDataFolder();
    const QString file = dataDir + AppConstants::SettingsFileName();
    return !dataDir.isEmpty() && QFileInfo::exists(file) ? file : QString();
}

int writeBmp(const QImage &picture, const QString &target)
{
    if (picture.isNull())
        return failure(QStringLiteral("L'image obtenue est vide."));
    WriteGuardedImage(To24Bit(picture), QFileInfo(target).absoluteFilePath(), "BMP", WritePurpose::Output);
    return 0;
}

// The program's folders, found as the start-up finds them but without
// creating anything nor taking the database: the write guard needs them to
// refuse the database, the settings and the stored pictures. Nothing is
// known when there is no data folder yet.
void knowFolders(AppContext &context)
{
    CliFeedback quiet;
    Startup startup(context, quiet, StandardStartupJobs());
    startup.setProgramFolder(Startup::LocateProgramFolder(QCoreApplication::applicationDirPath()));
    const QString dataDir = existingDataFolder();
    if (dataDir.isEmpty())
        return;
    context.paths.dataDir = dataDir;
    if (QFileInfo::exists(context.paths.dataDir + QStringLiteral("db.ini")))
        startup.ReadDatabaseConfig();
}

} // namespace

int RunPictureCommand(const QStringList &args)
{
    if (args.isEmpty())
        return usage();
    const QString command = args.first();
    AppContext context;
    try {
        knowFolders(context);
        if (command == QLatin1String("resample") || command == QLatin1String("thumbnail")) {
            int width = 0;
            int height = 0;
            if (args.size() != 5 || !readSize(args.at(2), width) || !readSize(args.at(3), height))
                return usage();
            // The size asked for first: nothing is read for a picture that cannot be made.
            CheckRequestedPictureSize(width, height);
            // The target is checked before the picture is read.
            WriteGuard::Check(QFileInfo(args.at(4)).absoluteFilePath(), WritePurpose::Output);
            if (command == QLatin1String("resample"))
                return writeBmp(Resampled(LoadPicture(args.at(1)), width, height), args.at(4));
            return writeBmp(PictureFileThumbnail(args.at(1), width, height), args.at(4));
        }
        if (command == QLatin1String("store")) {
            if (args.size() != 3)
                return usage();
            Settings settings;
            const QString settingsFile = existingSettingsFile();
            if (!settingsFile.isEmpty())
                ReadSettings(settings, settingsFile, -1);
            StorePictureFile(args.at(1), QFileInfo(args.at(2)).absoluteFilePath(), settings.MaxWidth,
                             settings.JpegQuality, WritePurpose::Output);
            return 0;
        }
    } catch (const std::exception &e) {
        return failure(QString::fromUtf8(e.what()));
    }
    return usage();
}
