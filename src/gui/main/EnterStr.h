#pragma once

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class EnterStr;
}

// "Saisie d'une chaine de caractère": one line of text under a prompt set by
// the caller. " &Ok" is enabled exactly when the text is not empty.
class TEnterStr : public QDialog
{
    Q_OBJECT

public:
    explicit TEnterStr(QWidget *parent = nullptr);
    ~TEnterStr() override;

    void setPrompt(const QString &prompt);
    void setText(const QString &text);
    // The characters the entry takes (the column it fills); 0 leaves it free.
    void setMaxLength(int length);
    QString text() const;

private:
    void Ed_StrChange();
    void Btn_OkClick();

    std::unique_ptr<Ui::EnterStr> m_ui;
};
