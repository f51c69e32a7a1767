/*
 * Builds the category node dialog, which is the shared node dialog with its icon row hidden.
 */
#include "reference/EnterTreeCategoryNode.h"

TEnterTreeCategoryNode::TEnterTreeCategoryNode(QWidget *parent)
    : TEnterTreeNode(false, parent)
{
    setObjectName(QStringLiteral("EnterTreeCategoryNode"));
}
