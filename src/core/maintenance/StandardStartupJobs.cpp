/*
 * Gives the start-up its standard jobs: a StartupJobs whose methods hand the work to the restore,
 * backup history, change log, document and upgrade functions. Restore recovery answers true only
 * when an interrupted restore was completed, not when one was rolled back or none was found. The
 * two upgrade steps catch UpgradeFailure and DbError and turn them into messages: for the scripts
 * an error and a false result, for the program folder copy a warning after which the call returns
 * normally.
 */
#include "maintenance/StandardStartupJobs.h"

#include "app/AppContext.h"
#include "app/Feedback.h"
#include "main/ChangeWatch.h"
#include "main/Documents.h"
#include "maintenance/Backup.h"
#include "maintenance/Restore.h"
#include "maintenance/Upgrade.h"
#include "storage/DbError.h"

namespace {

class Jobs : public StartupJobs
{
public:
    bool RecoverInterruptedRestore(const QString &dbDir, QString *archivePath) override
    {
        // The archive path is filled only for a completed restore whose journal names it; a
        // rollback or no working folder gives false.
        return ::RecoverInterruptedRestore(dbDir, archivePath) == RestoreRecovery::Completed;
    }

    void RemoveInterruptedWorkFiles(const AppContext &context) override
    {
        ::RemoveInterruptedWorkFiles(context);
    }

    void RecordCompletedRestore(Database &db, const QString &archivePath) override
    {
        AddBackupHistory(db, kRestoreDescription, archivePath);
    }

    void RemoveOldChanges(Database &db) override { ChangeWatch::RemoveOldChanges(db); }

    QString RecoverDocumentFiles(Database &db, const QString &dbDir) override
    {
        const DocumentFilesCheck files = ::RecoverDocumentFiles(db, dbDir);
        // Empty when no document file is missing; otherwise the text naming the missing ones.
        return files.missing.isEmpty() ? QString() : MissingDocumentFilesText(files.missing);
    }

    bool RunUpgradeScripts(AppContext &context, Feedback &feedback, const QStringList &scripts,
                           const QString &version) override
    {
        const AppPaths &p = context.paths;
        try {
            const UpgradeTarget target{context.database.get(), p.dbDir, p.dataDir, p.programDir};
            UpgradeOptions options;
            options.offerBackup = true;
            options.deleteScript = true;
            options.progressLabel = [&feedback](const QString &text) { feedback.splashProgress(4, text); };
            for (const QString &script : scripts) {
                // The program version goes in with the last script's changes, in its transaction.
                if (&script == &scripts.constLast())
                    options.storeVersion = version;
                // A throw stops the loop: the later scripts are not run and, since only the last
                // one carries it, the program version is not stored.
                const UpgradeResult result = RunUpgradeScript(target, feedback, p.dataDir, script, options);
                for (const QString &warning : result.warnings)
                    feedback.message(Feedback::Kind::Warning, warning);
            }
        } catch (const UpgradeFailure &e) {
            // The script stays in the data folder and runs again at the next start.
            feedback.message(Feedback::Kind::Error,
                             e.message() +
                                 QStringLiteral("\r\rLe script reste dans le dossier de données : il sera "
                                                "exécuté de nouveau au prochain démarrage."));
            return false;
        } catch (const DbError &e) {
            feedback.message(Feedback::Kind::Error, e.message());
            return false;
        }
        return true;
    }

    void UpgradeProgramFolderCopy(AppContext &context, Feedback &feedback) override
    {
        try {
            ::UpgradeProgramFolderCopy(context, feedback);
        } catch (const UpgradeFailure &e) {
            // Any failure of this step is a warning only; nothing is thrown on to the start-up.
            feedback.message(Feedback::Kind::Warning, e.message());
        } catch (const DbError &e) {
            feedback.message(Feedback::Kind::Warning, e.message());
        }
    }
};

} // namespace

std::unique_ptr<StartupJobs> StandardStartupJobs()
{
    return std::make_unique<Jobs>();
}
