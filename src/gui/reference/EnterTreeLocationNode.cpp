/*
 * Builds the location node dialog: the shared title dialog with its icon row shown, plus the icon
 * kept as stored bytes in m_icon. The image button asks for a file in the given icon folder and
 * reads it through ReadLocationIconFile. When bytes come back, they are stored and displayed. Each
 * change of m_icon goes through setIcon, so the preview always follows the stored value.
 */
#include "reference/EnterTreeLocationNode.h"

#include "reference/LocationIcons.h"
#include "toolkit/Dialogs.h"
#include "ui_EnterTreeNode.h"

#include <QDir>
#include <QPixmap>

TEnterTreeLocationNode::TEnterTreeLocationNode(const QString &iconFolder, QWidget *parent)
    : TEnterTreeNode(true, parent)
    , m_iconFolder(iconFolder)
{
    setObjectName(QStringLiteral("EnterTreeLocationNode"));
    connect(ui().Btn_Image, &QPushButton::clicked, this, &TEnterTreeLocationNode::Btn_ImageClick);
    showIcon();
}

void TEnterTreeLocationNode::setIcon(const QByteArray &stored)
{
    m_icon = stored;
    showIcon();
}

void TEnterTreeLocationNode::showIcon()
{
    const QImage image = DecodeNodeImage(m_icon);
    // A store that does not decode to an image clears the preview rather than keeping the previous
    // picture.
    ui().Img_Icon->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
}

void TEnterTreeLocationNode::Btn_ImageClick()
{
    const QString file = Dialogs::instance().openFileName(this, QStringLiteral("Sélection d'une image"),
                                                          m_iconFolder, LocationIconFilter());
    if (file.isEmpty())
        return;
    if (!loadIconFile(file))
        Dialogs::instance().warning(this, QStringLiteral("L'image \"") + QDir::toNativeSeparators(file) +
                                              QStringLiteral("\" ne peut pas être lue."));
}

bool TEnterTreeLocationNode::loadIconFile(const QString &filePath)
{
    const QByteArray bytes = ReadLocationIconFile(filePath);
    // An unreadable file gives no bytes, and the icon stays as it was.
    if (bytes.isEmpty())
        return false;
    setIcon(bytes);
    return true;
}
