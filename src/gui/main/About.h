#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class About;
}

// The About window: title, version, maker and addresses. A mouse press
// anywhere on it closes it.
class TAbout : public QDialog
{
    Q_OBJECT

public:
    explicit TAbout(QWidget *parent = nullptr);
    ~TAbout() override;

    // Places the window in the middle of another window.
    void centreOn(const QWidget *owner);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    static QPixmap sidePicture(const QSize &size, qreal devicePixelRatio);

    std::unique_ptr<Ui::About> m_ui;
};
