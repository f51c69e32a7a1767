#pragma once

#include <QLineEdit>

// An edit that takes digits only, with a range: what is typed keeps its
// leading zeros (the properties dialog reads the counter's width from them),
// while value() gives the number brought within the range.
class NumberEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit NumberEdit(QWidget *parent = nullptr);

    void setRange(int minimum, int maximum);
    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }

    // The typed number within the range; an empty edit gives the minimum.
    int value() const;
    void setValue(int value);

protected:
    void focusOutEvent(QFocusEvent *event) override;

private:
    int m_minimum = 0;
    int m_maximum = 999999;
};
