/*
 * A tool-window notice built from its form. Its close button accepts the dialog, and the caller
 * then reads hideNextTime() to learn whether the box was ticked.
 */
#include "app/GrandePolicesMsg.h"

#include "storage/TextHelpers.h"
#include "ui_GrandePolicesMsg.h"

#include <QPushButton>

TGrandePolicesMsg::TGrandePolicesMsg(QWidget *parent)
    : QDialog(parent, Qt::Tool)
    , m_ui(std::make_unique<Ui::GrandePolicesMsg>())
{
    m_ui->setupUi(this);
    setWindowTitle(CaptionFromTitle(QStringLiteral(" Détection de grandes polices")));
    connect(m_ui->Btn_Close, &QPushButton::clicked, this, &QDialog::accept);
}

TGrandePolicesMsg::~TGrandePolicesMsg() = default;

bool TGrandePolicesMsg::hideNextTime() const
{
    return m_ui->Check_Hide->isChecked();
}
