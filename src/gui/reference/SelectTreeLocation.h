#pragma once

#include "reference/SelectTree.h"

// The location selector; its caller usually gives it a title of its own
// ("Sélectionnez une localisation" for an article).
class TSelectTreeLocation : public TSelectTree
{
    Q_OBJECT

public:
    // path: the article's current location (may be empty).
    explicit TSelectTreeLocation(AppContext &context, const QString &path = QString(),
                                 QWidget *parent = nullptr);
};
