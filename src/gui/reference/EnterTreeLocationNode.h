#pragma once

#include "reference/EnterTreeNode.h"

#include <QByteArray>
#include <QString>

// The node dialog of the location tree: a title and a 16 x 16 icon chosen
// among the .ico and .bmp files of the program's "Icon/Location/" folder.
class TEnterTreeLocationNode : public TEnterTreeNode
{
    Q_OBJECT

public:
    explicit TEnterTreeLocationNode(const QString &iconFolder, QWidget *parent = nullptr);

    // The icon as stored in NodeImg; empty for none.
    void setIcon(const QByteArray &stored);
    QByteArray icon() const { return m_icon; }

    // "Sélection d'une image".
    void Btn_ImageClick();
    // Takes the picture of an icon file, scaled to 16 x 16 when larger;
    // false (the icon unchanged) when the file cannot be read.
    bool loadIconFile(const QString &filePath);

private:
    void showIcon();

    QString m_iconFolder;
    QByteArray m_icon;
};
