/*
 * Asks for a password in a single line edit; passWord() returns what was typed, and the caller
 * makes the comparison. OK is enabled only while the field holds text. The constructor calls
 * Ed_PassWordChange once so that the dialog opens with the empty field and OK disabled.
 */
#include "main/EnterPassWord.h"

#include "storage/TextHelpers.h"
#include "ui_EnterPassWord.h"

#include <QPushButton>

TEnterPassWord::TEnterPassWord(QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::EnterPassWord>())
{
    m_ui->setupUi(this);
    setWindowTitle(CaptionFromTitle(QStringLiteral("  Identification")));

    connect(m_ui->Ed_PassWord, &QLineEdit::textChanged, this, &TEnterPassWord::Ed_PassWordChange);
    // Enter answers even when the field is empty; an empty text then simply
    // fails the comparison.
    connect(m_ui->Ed_PassWord, &QLineEdit::returnPressed, this, &QDialog::accept);
    connect(m_ui->Btn_Ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    Ed_PassWordChange();
}

TEnterPassWord::~TEnterPassWord() = default;

QString TEnterPassWord::passWord() const
{
    return m_ui->Ed_PassWord->text();
}

void TEnterPassWord::Ed_PassWordChange()
{
    m_ui->Btn_Ok->setEnabled(!m_ui->Ed_PassWord->text().isEmpty());
}
