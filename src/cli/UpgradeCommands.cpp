/*
 * Runs an upgrade script from the command line. It reads the script path and the --sauvegarde
 * flag, starts the program's context without windows, and passes the database and folders to
 * RunUpgradeScript. Warnings are printed but leave the exit code at 0. An upgrade or database
 * failure returns through CommandFailure. On success it prints the script name and the schema
 * version, which is read back from the database.
 */
#include "UpgradeCommands.h"

#include "CliFeedback.h"
#include "DossierOption.h"

#include "app/AppConstants.h"
#include "app/AppContext.h"
#include "app/SchemaVersion.h"
#include "maintenance/Upgrade.h"
#include "storage/Database.h"
#include "storage/DbError.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

int RunUpgradeCommand(const QStringList &args)
{
    QString script;
    bool backup = false;
    // A second positional argument, or any "--" option other than --sauvegarde, sets script to
    // "--". The check below turns that marker into the usage message. For example, "a.maj b.maj"
    // ends with script "--".
    for (const QString &arg : args) {
        if (arg == QLatin1String("--sauvegarde"))
            backup = true;
        else if (script.isEmpty() && !arg.startsWith(QLatin1String("--")))
            script = arg;
        else
            script = QStringLiteral("--"); // anything else is a usage error
    }
    if (script.isEmpty() || script == QLatin1String("--")) {
        std::fprintf(stderr, "Utilisation : gazeta-cli upgrade SCRIPT.maj [--sauvegarde]\n");
        return 2;
    }
    const QFileInfo file(script);
    if (!file.isFile())
        return CommandFailure(QStringLiteral("Le script de mise à jour %1 est introuvable.")
                                  .arg(QDir::toNativeSeparators(script)));

    AppContext context;
    if (!StartWithoutWindows(context))
        return 1;
    CliFeedback feedback;
    // The feedback's answer to the backup offer is the same value as options.offerBackup, so the
    // offer and its answer agree.
    feedback.answer = backup;
    UpgradeOptions options;
    options.offerBackup = backup;
    options.storeVersion = AppConstants::Version;
    const AppPaths &p = context.paths;
    const UpgradeTarget target{context.database.get(), p.dbDir, p.dataDir, p.programDir};
    try {
        const UpgradeResult result =
            RunUpgradeScript(target, feedback, file.absolutePath(), file.fileName(), options);
        // CommandFailure's return value is dropped here, so a warning is printed without failing
        // the command.
        for (const QString &warning : result.warnings)
            CommandFailure(warning);
        if (!result.backupFile.isEmpty())
            std::printf("backup: %s\n", result.backupFile.toUtf8().constData());
    } catch (const UpgradeFailure &e) {
        return CommandFailure(e.message());
    } catch (const DbError &e) {
        return CommandFailure(e.message());
    }
    std::printf("upgraded %s\n", file.fileName().toUtf8().constData());
    // The version is read after the script has run, so it shows the stored result of the upgrade.
    std::printf("schema_version: %s\n", GetSchemaVersion(*context.database).toUtf8().constData());
    return 0;
}
