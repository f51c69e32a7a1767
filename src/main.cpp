#include "app/AppConstants.h"
#include "app/AppContext.h"
#include "app/FrenchLocale.h"
#include "app/Startup.h"
#include "main/MainForm.h"
#include "maintenance/StandardStartupJobs.h"
#include "toolkit/ConflictDialog.h"
#include "toolkit/Dialogs.h"
#include "toolkit/GuiFeedback.h"

#include <QApplication>
#include <QIcon>
#include <QStyleFactory>

int main(int argc, char *argv[])
{
    // Qt's own dialogs (file dialogs, standard buttons) speak French like the rest.
    FrenchLocale french;
    QApplication app(argc, argv);
    french.install(app);
    QApplication::setApplicationName(AppConstants::Title);
    QApplication::setApplicationVersion(AppConstants::Version);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // Ties the windows to the installed desktop entry and its icon (task bar,
    // window switcher); without an installed icon theme entry nothing changes.
    QGuiApplication::setDesktopFileName(QStringLiteral("fr.halbrook_software.Gazeta"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("fr.halbrook_software.Gazeta")));

    AppContext context;
    GuiFeedback feedback;
    // A save that meets another user's work asks the user what to keep.
    InstallConflictDialog();
    InstallReplaceQuestion();
    // Holds the single-instance lock until the event loop has ended.
    Startup startup(context, feedback, StandardStartupJobs());
    startup.setProgramFolder(Startup::LocateProgramFolder(QCoreApplication::applicationDirPath()));
    if (!startup.Run())
        return 1;

    TMainForm mainForm(context);
    // Pictures and files are read, and the archive indexed, in the background once the window is up.
    mainForm.enableTextWork();
    feedback.splashProgress(8, QStringLiteral("Chargement du logiciel ..."));
    feedback.closeSplash();
    mainForm.show();
    return QApplication::exec();
}
