/*
 * Location-tree editor: it names the window and the add entries, and implements editNode with the
 * location node dialog. That dialog receives the context's icon folder, the current title and
 * icon, and the title check.
 */
#include "reference/TreeLocation.h"

#include "reference/EnterTreeLocationNode.h"
#include "reference/LocationIcons.h"

TTreeLocation::TTreeLocation(AppContext &context, const QString &initialPath, QWidget *parent)
    : TTreeEditor(context, TreeKind::Location, initialPath, parent)
{
    setObjectName(QStringLiteral("TreeLocation"));
    setTexts(QStringLiteral("Organisation des localisations"), QStringLiteral("Ajouter une localisation"),
             QStringLiteral("Ajouter une sous-localisation"));
}

bool TTreeLocation::editNode(QString &title, QByteArray &icon, const TitleCheck &check)
{
    TEnterTreeLocationNode dialog(LocationIconFolder(context()), this);
    dialog.setNodeTitle(title);
    dialog.setTitleCheck(check);
    dialog.setIcon(icon);
    // Title and icon are written back only on acceptance, so a cancelled dialog leaves the
    // caller's values as they were.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    title = dialog.nodeTitle();
    icon = dialog.icon();
    return true;
}
