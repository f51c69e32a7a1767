#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class About;
}

// The About window: title, version, maker and addresses, then the data
// source and the program's connection to it. A mouse press anywhere on it
// closes it.
class TAbout : public QDialog
{
    Q_OBJECT

public:
    explicit TAbout(QWidget *parent = nullptr);
    ~TAbout() override;

    // The two lines under the addresses: where the data comes from and this
    // program's own connection (see DescribeConnection). A line too long for
    // the window is cut in its middle; the tip shows it whole.
    void setConnection(const QString &source, const QString &connection);

    // Places the window in the middle of another window.
    void centreOn(const QWidget *owner);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    static QPixmap sidePicture(const QSize &size, qreal devicePixelRatio);

    std::unique_ptr<Ui::About> m_ui;
};
