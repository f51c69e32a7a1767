/*
 * Sets up the category selector: the shared tree selector over the category tree, with its own
 * object name and title.
 */
#include "reference/SelectTreeCategory.h"

TSelectTreeCategory::TSelectTreeCategory(AppContext &context, const QString &path, QWidget *parent)
    : TSelectTree(context, TreeKind::Category, path, parent)
{
    setObjectName(QStringLiteral("SelectTreeCategory"));
    setWindowTitle(QStringLiteral("Sélection d'une catégorie"));
}
