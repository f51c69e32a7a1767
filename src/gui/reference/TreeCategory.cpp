/*
 * Sets up the category tree editor, whose node editing opens the title-only node dialog with the
 * tree's title check.
 */
#include "reference/TreeCategory.h"

#include "reference/EnterTreeCategoryNode.h"

TTreeCategory::TTreeCategory(AppContext &context, const QString &initialPath, QWidget *parent)
    : TTreeEditor(context, TreeKind::Category, initialPath, parent)
{
    setObjectName(QStringLiteral("TreeCategory"));
    setTexts(QStringLiteral("Organisation des catégories"), QStringLiteral("Ajouter une catégorie"),
             QStringLiteral("Ajouter une sous-catégorie"));
}

bool TTreeCategory::editNode(QString &title, QByteArray &icon, const TitleCheck &check)
{
    // Category nodes have no icon, so the icon is left untouched.
    Q_UNUSED(icon);
    TEnterTreeCategoryNode dialog(this);
    dialog.setNodeTitle(title);
    dialog.setTitleCheck(check);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Only an accepted dialog changes the title, which comes back trimmed and already passed the
    // check.
    title = dialog.nodeTitle();
    return true;
}
