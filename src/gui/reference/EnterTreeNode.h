#pragma once

#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class EnterTreeNode;
}

// "Saisie d'une branche": the title of a category or location node, and for
// a location its icon. The title is taken without blanks around it. "Ok" is
// enabled only while the title is not empty; a
// title that the tree cannot take (see setTitleCheck) is refused with the
// reason, and the dialog stays open.
class TEnterTreeNode : public QDialog
{
    Q_OBJECT

public:
    ~TEnterTreeNode() override;

    void setNodeTitle(const QString &title);
    QString nodeTitle() const;
    // Why a title cannot be taken, empty when it can.
    void setTitleCheck(std::function<QString(const QString &)> check) { m_check = std::move(check); }

protected:
    // withIcon: the icon row is shown (location nodes).
    TEnterTreeNode(bool withIcon, QWidget *parent);
    Ui::EnterTreeNode &ui() { return *m_ui; }

private:
    void Ed_TitleChange();
    void Btn_OkClick();

    std::unique_ptr<Ui::EnterTreeNode> m_ui;
    std::function<QString(const QString &)> m_check;
};
