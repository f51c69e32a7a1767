#pragma once

#include <QWidget>

#include <memory>

class QLabel;
class QProgressBar;

namespace Ui {
class Splash;
}

// The start-up window: the program's banner, maker, version, what is being
// loaded and a thin gauge.
class TSplash : public QWidget
{
    Q_OBJECT

public:
    explicit TSplash(QWidget *parent = nullptr);
    ~TSplash() override;

    QLabel *info() const;
    QProgressBar *barre() const;

    // The banner at the top of the window, drawn rather than shipped so it
    // stays sharp at any scale.
    static QPixmap banner(const QSize &size, qreal devicePixelRatio);

private:
    void centreOnScreen();

    std::unique_ptr<Ui::Splash> m_ui;
};
