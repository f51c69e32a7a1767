#pragma once

#include "reference/SelectTree.h"

// "Sélection d'une catégorie".
class TSelectTreeCategory : public TSelectTree
{
    Q_OBJECT

public:
    // path: the article's or magazine's current category (may be empty).
    explicit TSelectTreeCategory(AppContext &context, const QString &path = QString(),
                                 QWidget *parent = nullptr);
};
