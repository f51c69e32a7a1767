#include "app/AppConstants.h"
#include "app/AppContext.h"
#include "app/Startup.h"
#include "main/MainForm.h"
#include "toolkit/GuiFeedback.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QStyleFactory>
#include <QTranslator>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(AppConstants::Title);
    QApplication::setApplicationVersion(AppConstants::Version);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // Dates are shown dd/mm/yyyy with French month and day names everywhere.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));

    // Qt's own dialogs (file dialogs, standard buttons) speak French like the rest.
    QTranslator qtTranslator;
    if (qtTranslator.load(QStringLiteral("qtbase_fr"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);

    AppContext context;
    GuiFeedback feedback;
    // Holds the single-instance lock until the event loop has ended.
    Startup startup(context, feedback);
    startup.setProgramFolder(Startup::LocateProgramFolder(QCoreApplication::applicationDirPath()));
    if (!startup.Run())
        return 1;

    TMainForm mainForm(context);
    feedback.splashProgress(8, QStringLiteral("Chargement du logiciel ..."));
    feedback.closeSplash();
    mainForm.show();
    return QApplication::exec();
}
