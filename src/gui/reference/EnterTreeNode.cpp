#include "reference/EnterTreeNode.h"

#include "toolkit/Dialogs.h"
#include "ui_EnterTreeNode.h"

TEnterTreeNode::TEnterTreeNode(bool withIcon, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::EnterTreeNode>())
{
    m_ui->setupUi(this);
    // Room for a good part of the 128 characters a title may have.
    m_ui->Ed_Title->setMinimumWidth(m_ui->Ed_Title->fontMetrics().averageCharWidth() * 50);
    m_ui->Lab_Icon->setVisible(withIcon);
    m_ui->Img_Icon->setVisible(withIcon);
    m_ui->Btn_Image->setVisible(withIcon);
    if (!withIcon)
        adjustSize();
    connect(m_ui->Ed_Title, &QLineEdit::textChanged, this, &TEnterTreeNode::Ed_TitleChange);
    connect(m_ui->Btn_Ok, &QPushButton::clicked, this, &TEnterTreeNode::Btn_OkClick);
    connect(m_ui->Btn_Cancel, &QPushButton::clicked, this, &TEnterTreeNode::reject);
    Ed_TitleChange();
}

TEnterTreeNode::~TEnterTreeNode() = default;

void TEnterTreeNode::setNodeTitle(const QString &title)
{
    m_ui->Ed_Title->setText(title);
    m_ui->Ed_Title->selectAll();
}

QString TEnterTreeNode::nodeTitle() const
{
    // Blanks around a title cannot be seen in the tree: "Lyon " beside "Lyon"
    // would look like one node, and a title of blanks like none.
    return m_ui->Ed_Title->text().trimmed();
}

void TEnterTreeNode::Ed_TitleChange()
{
    m_ui->Btn_Ok->setEnabled(!nodeTitle().isEmpty());
}

void TEnterTreeNode::Btn_OkClick()
{
    // Enter in the title field comes here too, even with "Ok" disabled.
    const QString title = nodeTitle();
    if (title.isEmpty())
        return;
    if (m_check) {
        const QString problem = m_check(title);
        if (!problem.isEmpty()) {
            Dialogs::instance().warning(this, problem);
            m_ui->Ed_Title->setFocus();
            m_ui->Ed_Title->selectAll();
            return;
        }
    }
    accept();
}
