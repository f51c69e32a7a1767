// The "Aide" menu of the main window: the manual, the web site, "A propos".
#include "main/MainForm.h"

#include "app/AppConstants.h"
#include "app/AppContext.h"
#include "app/ConnectionInfo.h"
#include "main/About.h"
#include "storage/FileHelpers.h"
#include "toolkit/Dialogs.h"

#include <QDir>
#include <QFileInfo>

void TMainForm::Popup_Help_DocClick()
{
    if (!QFileInfo(m_context.paths.helpFile).isFile())
        Dialogs::instance().information(this, kHelpFileMissingText);
    else if (!OpenHelp(m_context.paths.helpFile))
        // The manual is there but no browser took it: say so rather than "missing".
        Dialogs::instance().warning(
            this, QStringLiteral("Le manuel %1 n'a pas pu être ouvert : aucun navigateur n'a pu être lancé.")
                      .arg(QDir::toNativeSeparators(m_context.paths.helpFile)));
}

void TMainForm::MenuItem13Click()
{
    if (!OpenUrl(AppConstants::WebSite))
        Dialogs::instance().warning(this, WebSiteNotOpenedText());
}

QString TMainForm::WebSiteNotOpenedText()
{
    return QStringLiteral("Le site web %1 n'a pas pu être ouvert : aucun navigateur n'a pu être lancé.")
        .arg(AppConstants::WebSite);
}

void TMainForm::Apropos1Click()
{
    TAbout about(this);
    const ConnectionInfo connection = DescribeConnection(m_context);
    about.setConnection(connection.source, connection.connection);
    about.centreOn(this);
    about.exec();
}
