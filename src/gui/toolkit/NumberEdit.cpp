/*
 * A digit-only line edit that keeps its text as typed; value(), setValue() and leaving the field
 * bring the number within m_minimum and m_maximum.
 */
#include "toolkit/NumberEdit.h"

#include <QRegularExpressionValidator>

#include <algorithm>

NumberEdit::NumberEdit(QWidget *parent)
    : QLineEdit(parent)
{
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
}

void NumberEdit::setRange(int minimum, int maximum)
{
    m_minimum = minimum;
    // A maximum below the minimum is raised to it, so std::clamp always gets a low bound no
    // greater than the high one.
    m_maximum = std::max(minimum, maximum);
}

int NumberEdit::value() const
{
    bool ok = false;
    // Parsed as 64 bits, so digits past int range still clamp to the maximum. With range 0 to 99,
    // "0042" gives 42.
    const qint64 n = text().toLongLong(&ok);
    if (!ok)
        return m_minimum;
    return int(std::clamp<qint64>(n, m_minimum, m_maximum));
}

void NumberEdit::setValue(int value)
{
    setText(QString::number(std::clamp(value, m_minimum, m_maximum)));
}

void NumberEdit::focusOutEvent(QFocusEvent *event)
{
    // A number past the maximum is shown as the maximum it stands for.
    bool ok = false;
    const qint64 n = text().toLongLong(&ok);
    if (ok && n > m_maximum)
        setValue(m_maximum);
    QLineEdit::focusOutEvent(event);
}
