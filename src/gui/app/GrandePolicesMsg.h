#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class GrandePolicesMsg;
}

// The notice shown once at start-up when the screen is set to large fonts.
class TGrandePolicesMsg : public QDialog
{
    Q_OBJECT

public:
    explicit TGrandePolicesMsg(QWidget *parent = nullptr);
    ~TGrandePolicesMsg() override;

    // The user asked not to see the notice again.
    bool hideNextTime() const;

    // Whether the notice applies to a screen of that resolution (dots per inch).
    static bool IsLargeFontScreen(int dotsPerInch) { return dotsPerInch != 96; }

private:
    std::unique_ptr<Ui::GrandePolicesMsg> m_ui;
};
