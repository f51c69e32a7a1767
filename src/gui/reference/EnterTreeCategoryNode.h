#pragma once

#include "reference/EnterTreeNode.h"

// The node dialog of the category tree: a title only.
class TEnterTreeCategoryNode : public TEnterTreeNode
{
    Q_OBJECT

public:
    explicit TEnterTreeCategoryNode(QWidget *parent = nullptr);
};
