// The tools menu's database entries: "&Sauvegarde", "&Restauration",
// "&Historique" and "&Compacter/Réparer".

#include "main/MainForm.h"

#include "app/AppContext.h"
#include "app/Startup.h"
#include "app/Wait.h"
#include "maintenance/Backup.h"
#include "maintenance/BackupList.h"
#include "maintenance/Restore.h"
#include "maintenance/Upgrade.h"
#include "storage/DataModule1.h"
#include "storage/Dataset.h"
#include "storage/DbError.h"
#include "toolkit/Dialogs.h"
#include "toolkit/GuiFeedback.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QTabWidget>

namespace {

const QString kBackupFilter = QStringLiteral("Sauvegarde base de donnée (*.bkp)");

// The main window disabled, the hourglass shown, for the length of a command.
class BusyWindow
{
public:
    explicit BusyWindow(QWidget *window)
        : m_window(window)
    {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        m_window->setEnabled(false);
    }
    ~BusyWindow()
    {
        m_window->setEnabled(true);
        QGuiApplication::restoreOverrideCursor();
    }
    BusyWindow(const BusyWindow &) = delete;
    BusyWindow &operator=(const BusyWindow &) = delete;

private:
    QWidget *m_window;
};

} // namespace

void TMainForm::connectBackupCommands()
{
    connect(action("Popup_Tools_DataBase_Backup"), &QAction::triggered, this,
            &TMainForm::Popup_Tools_DataBase_BackupClick);
    connect(action("Popup_Tools_DataBase_restore"), &QAction::triggered, this,
            &TMainForm::Popup_Tools_DataBase_restoreClick);
    connect(action("Popup_Tools_DataBase_History"), &QAction::triggered, this,
            &TMainForm::Popup_Tools_DataBase_HistoryClick);
    connect(action("Popup_Tools_DataBase_Compact"), &QAction::triggered, this,
            &TMainForm::Popup_Tools_DataBase_CompactClick);
}

void TMainForm::Popup_Tools_DataBase_BackupClick()
{
    if (!m_context.dataModule)
        return;
    const QString folder = m_context.paths.dataDir + QStringLiteral("Backup/");
    QDir().mkpath(folder);
    // The proposed name is the day's: a second backup of the day asks before replacing the first.
    const QString path = Dialogs::instance().saveFileNameWithSuffix(
        this, QStringLiteral("Localisation de la sauvegarde"), ProposedBackupPath(m_context), kBackupFilter,
        QStringLiteral("bkp"), false);
    if (path.isEmpty())
        return;
    // A file of the database is refused outright; another existing file is the user's to replace.
    if (!runCommand([&] { CheckBackupTarget(m_context, path); }))
        return;
    if (QFileInfo::exists(path)) {
        if (!Dialogs::instance().confirm(this, Dialogs::OverwriteQuestion(path)))
            return;
        Dialogs::ApproveReplace(path);
    }
    // The article's pending change belongs in the backup.
    if (!runCommand([this] { PostIfEditing(m_context.dataModule->Article()); }))
        return;
    if (auto *pages = findChild<QTabWidget *>(QStringLiteral("TabNoteBook")))
        pages->setCurrentIndex(0);
    bool done = false;
    {
        // The backup closes the connection: no document is written meanwhile.
        stopTextWork();
        const auto restart = qScopeGuard([this] { startTextWork(); });
        BusyWindow busy(this);
        GuiFeedback feedback(this, true);
        done = runCommand([&] { BackupDatabase(m_context, feedback, path); });
    }
    UpdateControls();
    if (done)
        Dialogs::instance().information(this, QStringLiteral("Sauvegarde effectuée."));
}

void TMainForm::Popup_Tools_DataBase_restoreClick()
{
    if (!m_context.dataModule)
        return;
    const QString path =
        Dialogs::instance().openFileName(this, QStringLiteral("Sélectionnez la base de données à restaurer"),
                                         m_context.paths.dataDir + QStringLiteral("Backup/"), kBackupFilter);
    if (path.isEmpty())
        return;
    const QString question =
        DatabaseIsOnServer(m_context)
            ? QStringLiteral(
                  "Les données du serveur (tous les dossiers, pour tous les utilisateurs), les images et "
                  "les fichiers joints vont être remplacés par ceux de la sauvegarde \"%1\".\r"
                  "Confirmez-vous la restauration ?")
            : QStringLiteral("La base de données, ses images et ses fichiers joints vont être remplacés par "
                             "ceux de la sauvegarde \"%1\".\rConfirmez-vous la restauration ?");
    if (!Dialogs::instance().confirm(this, question.arg(QDir::toNativeSeparators(path))))
        return;
    // The restored database may not hold the open dossier: it is left first.
    if (m_context.CurrentDossierId >= 0) {
        CloseDossier();
        if (m_context.CurrentDossierId >= 0)
            return;
    }
    bool done = false;
    {
        // The database is replaced: its queue is read again by a new queue,
        // started when a dossier of the restored database opens.
        stopTextWork();
        BusyWindow busy(this);
        GuiFeedback feedback(this, true);
        // An older database is brought up to the program's version by its shipped script.
        const RestoreUpgrade upgrade = [&](const QString &) { RunVersionUpgrade(m_context, feedback); };
        done = runCommand([&] { RestoreDatabase(m_context, feedback, path, upgrade); });
    }
    openFirstDossier();
    UpdateControls();
    if (done)
        Dialogs::instance().information(this, QStringLiteral("Sauvegarde restaurée."));
}

void TMainForm::Popup_Tools_DataBase_HistoryClick()
{
    if (!m_context.dataModule)
        return;
    runCommand([this] {
        TBackupList list(m_context, this);
        list.exec();
    });
}

void TMainForm::Popup_Tools_DataBase_CompactClick()
{
    if (!m_context.dataModule)
        return;
    // A server compacts itself: nothing to ask, nothing to do.
    if (DatabaseIsOnServer(m_context)) {
        Dialogs::instance().information(this, kServerCompactionText);
        return;
    }
    if (!Dialogs::instance().confirm(this,
                                     QStringLiteral("Confirmez-vous le compactage de la base de données ?")))
        return;
    if (!runCommand([this] { PostIfEditing(m_context.dataModule->Article()); }))
        return;
    bool done = false;
    {
        // The compaction closes and replaces the file.
        stopTextWork();
        const auto restart = qScopeGuard([this] { startTextWork(); });
        BusyWindow busy(this);
        GuiFeedback feedback(this, true);
        done = runCommand([&] { CompactDatabaseFile(m_context, feedback); });
    }
    UpdateControls();
    if (done)
        Dialogs::instance().information(this, QStringLiteral("Compactage effectué."));
}
