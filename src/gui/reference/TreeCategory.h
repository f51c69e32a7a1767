#pragma once

#include "reference/TreeEditor.h"

// "Organisation des catégories".
class TTreeCategory : public TTreeEditor
{
    Q_OBJECT

public:
    // initialPath: the node to select when the window shows (empty: none).
    explicit TTreeCategory(AppContext &context, const QString &initialPath = QString(),
                           QWidget *parent = nullptr);

protected:
    bool editNode(QString &title, QByteArray &icon, const TitleCheck &check) override;
};
