/*
 * Runs the backup, restore, compact and history commands of gazeta-cli. Each checks its arguments,
 * then starts the program through HeldStart as the windowed program starts, then does its work
 * inside runGuarded, which turns a thrown DbError or other exception into the exit code from
 * CommandFailure. HeldStart lives until the command returns, so whatever the start-up holds stays
 * held throughout the command. On success, backup, restore and compact print the file they worked
 * on to standard output, and history prints one line per backup.
 */
#include "BackupCommands.h"

#include "CliFeedback.h"
#include "DossierOption.h"

#include "app/AppContext.h"
#include "app/Startup.h"
#include "maintenance/Backup.h"
#include "maintenance/Restore.h"
#include "maintenance/StandardStartupJobs.h"
#include "maintenance/Upgrade.h"
#include "storage/Database.h"
#include "storage/DbError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>

namespace {

// The start-up as the program runs it, kept alive (with its instance lock)
// for the whole command.
class HeldStart
{
public:
    AppContext context;
    CliFeedback feedback;
    // Held in a pointer so that the start-up object outlives run() and lasts as long as this
    // HeldStart.
    std::unique_ptr<Startup> startup;

    bool run()
    {
        startup = std::make_unique<Startup>(context, feedback, StandardStartupJobs());
        startup->setProgramFolder(Startup::LocateProgramFolder(QCoreApplication::applicationDirPath()));
        if (!startup->Run())
            return false;
        // Start-up can report success without an open database, so this check lets every command
        // use context.database directly afterwards.
        if (!context.dataModule || !context.database || !context.database->isOpen()) {
            CommandFailure(QStringLiteral("La base de données n'est pas ouverte."));
            return false;
        }
        return true;
    }
};

// DbError is caught before std::exception so that its own message() is reported. Returns 0 only
// when work returns normally.
int runGuarded(const std::function<void()> &work)
{
    try {
        work();
    } catch (const DbError &e) {
        return CommandFailure(e.message());
    } catch (const std::exception &e) {
        return CommandFailure(QString::fromUtf8(e.what()));
    }
    return 0;
}

} // namespace

int RunBackupCommand(const QStringList &args)
{
    const QStringList rest = args;
    // Exactly one path is expected. --replace does not count here because it is one of the common
    // options of the command table.
    if (rest.size() != 1) {
        std::fprintf(stderr, "Utilisation : gazeta-cli backup [--replace] FICHIER.bkp\n");
        return 2;
    }
    // Resolved to an absolute path before start-up, against the current directory. This is also
    // the path printed on success.
    const QString path = QFileInfo(rest.first()).absoluteFilePath();
    HeldStart start;
    if (!start.run())
        return 1;
    const int code = runGuarded([&] {
        // The write guard refuses the live files and, without --replace, an existing one.
        BackupDatabase(start.context, start.feedback, path);
    });
    if (code == 0)
        std::printf("%s\n", path.toUtf8().constData());
    return code;
}

int RunRestoreCommand(const QStringList &args)
{
    if (args.size() != 1) {
        std::fprintf(stderr, "Utilisation : gazeta-cli restore FICHIER.bkp\n");
        return 2;
    }
    const QString path = QFileInfo(args.first()).absoluteFilePath();
    HeldStart start;
    if (!start.run())
        return 1;
    // Test runs stop the process at one step of the swap, as a crash would.
    RestoreStepHook stop;
    // Unset or non-numeric values give 0, so no hook is installed. A value of 3, for example, ends
    // the process with code 70 when the swap reaches step 3. std::_Exit skips destructors and exit
    // handlers, just as a crash would.
    const int stopAt = qEnvironmentVariableIntValue("GAZETA_TEST_RESTORE_STOP_AT");
    if (stopAt > 0)
        stop = [stopAt](int step) {
            if (step == stopAt)
                std::_Exit(70);
        };
    // An older database is brought up to the program's version by its shipped script.
    const RestoreUpgrade upgrade = [&](const QString &) { RunVersionUpgrade(start.context, start.feedback); };
    const int code = runGuarded([&] { RestoreDatabase(start.context, start.feedback, path, upgrade, stop); });
    if (code == 0)
        std::printf("%s\n", path.toUtf8().constData());
    return code;
}

int RunCompactCommand(const QStringList &args)
{
    if (!args.isEmpty()) {
        std::fprintf(stderr, "Utilisation : gazeta-cli compact\n");
        return 2;
    }
    HeldStart start;
    if (!start.run())
        return 1;
    // A server compacts itself: said on the error stream, and not a failure.
    if (DatabaseIsOnServer(start.context)) {
        std::fprintf(stderr, "%s\n", kServerCompactionText.toUtf8().constData());
        return 0;
    }
    QString file;
    const int code = runGuarded([&] {
        // Read inside the guard, so failing to find the file is reported like a failed compaction.
        // The name is read before compacting so that it can be printed afterwards.
        file = DatabaseFileForCopy(start.context);
        CompactDatabaseFile(start.context, start.feedback);
    });
    if (code == 0)
        std::printf("%s\n", file.toUtf8().constData());
    return code;
}

int RunHistoryCommand(const QStringList &args)
{
    if (!args.isEmpty()) {
        std::fprintf(stderr, "Utilisation : gazeta-cli history\n");
        return 2;
    }
    HeldStart start;
    if (!start.run())
        return 1;
    // One tab-separated line per backup, in the order ReadBackupHistory returns them. A failure
    // while reading becomes exit code 1.
    return runGuarded([&] {
        for (const BackupHistoryRow &row : ReadBackupHistory(*start.context.database))
            std::printf("%s\t%s\t%s\t%s\n", row.date.toUtf8().constData(), row.time.toUtf8().constData(),
                        row.description.toUtf8().constData(), row.path.toUtf8().constData());
    });
}
