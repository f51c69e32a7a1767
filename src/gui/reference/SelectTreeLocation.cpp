/*
 * Sets up the location selector over the location tree; callers may replace the window title set
 * here.
 */
#include "reference/SelectTreeLocation.h"

TSelectTreeLocation::TSelectTreeLocation(AppContext &context, const QString &path, QWidget *parent)
    : TSelectTree(context, TreeKind::Location, path, parent)
{
    setObjectName(QStringLiteral("SelectTreeLocation"));
    setWindowTitle(QStringLiteral("Organisation de vos familles et implantations"));
}
