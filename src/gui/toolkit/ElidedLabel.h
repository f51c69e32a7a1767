#pragma once

#include <QLabel>

// A one-line label that never asks for more room than it is given: a text
// too long for its width ends with "…", and its tip then shows the whole
// text (followed by the label's own tip, if any). text() stays the whole
// text, so the label reads and writes like any other.
class ElidedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget *parent = nullptr);

    // The text as drawn at the present width.
    QString shownText() const;
    bool isElided() const { return shownText() != text(); }
    // The tip shown on hovering.
    QString tipText() const;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    QRect textRect() const;
};
