/*
 * Takes one line of text under a prompt the caller sets. OK is disabled while the edit is empty.
 * Btn_OkClick checks the text again before accepting, so accepting through OK needs a non-empty
 * text().
 */
#include "main/EnterStr.h"

#include "storage/TextHelpers.h"
#include "ui_EnterStr.h"

TEnterStr::TEnterStr(QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::EnterStr>())
{
    m_ui->setupUi(this);
    setWindowTitle(CaptionFromTitle(QStringLiteral("  Saisie d'une chaine de caractère")));
    connect(m_ui->Ed_Str, &QLineEdit::textChanged, this, &TEnterStr::Ed_StrChange);
    connect(m_ui->Btn_Ok, &QPushButton::clicked, this, &TEnterStr::Btn_OkClick);
    connect(m_ui->Btn_Cancel, &QPushButton::clicked, this, &TEnterStr::reject);
    Ed_StrChange();
}

TEnterStr::~TEnterStr() = default;

void TEnterStr::setPrompt(const QString &prompt)
{
    m_ui->Lab_Title->setText(prompt);
}

void TEnterStr::setText(const QString &text)
{
    m_ui->Ed_Str->setText(text);
    // With the text selected, the first key the user types replaces the given text.
    m_ui->Ed_Str->selectAll();
}

void TEnterStr::setMaxLength(int length)
{
    // Zero or a negative length leaves the edit's current limit unchanged.
    if (length > 0)
        m_ui->Ed_Str->setMaxLength(length);
}

QString TEnterStr::text() const
{
    return m_ui->Ed_Str->text();
}

void TEnterStr::Ed_StrChange()
{
    m_ui->Btn_Ok->setEnabled(!m_ui->Ed_Str->text().isEmpty());
}

void TEnterStr::Btn_OkClick()
{
    if (m_ui->Ed_Str->text().isEmpty())
        return;
    accept();
}
