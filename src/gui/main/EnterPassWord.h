#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class EnterPassWord;
}

// Asks for the password of the dossier being opened.
class TEnterPassWord : public QDialog
{
    Q_OBJECT

public:
    explicit TEnterPassWord(QWidget *parent = nullptr);
    ~TEnterPassWord() override;

    QString passWord() const;

private:
    void Ed_PassWordChange();

    std::unique_ptr<Ui::EnterPassWord> m_ui;
};
