#pragma once

#include <QWidget>

#include <memory>

class AppContext;

namespace Ui {
class MainForm;
}

// The program's main window; closing it ends the program.
class TMainForm : public QWidget
{
    Q_OBJECT

public:
    explicit TMainForm(AppContext &context, QWidget *parent = nullptr);
    ~TMainForm() override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void FormCreate();
    void FormShow();
    // False when the window must stay open (the article could not be saved).
    bool FormClose();
    void writeSettings();

    std::unique_ptr<Ui::MainForm> m_ui;
    AppContext &m_context;
    bool m_shown = false;
};
