#include "toolkit/ElidedLabel.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QTextDocument>
#include <QToolTip>

ElidedLabel::ElidedLabel(QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

QRect ElidedLabel::textRect() const
{
    const int m = margin();
    QRect r = contentsRect().adjusted(m, m, -m, -m);
    const int i = indent() > 0 ? indent() : 0;
    if (alignment() & Qt::AlignRight)
        r.setRight(r.right() - i);
    else
        r.setLeft(r.left() + i);
    return r;
}

QString ElidedLabel::shownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, qMax(0, textRect().width()));
}

QString ElidedLabel::tipText() const
{
    if (!isElided())
        return toolTip();
    return toolTip().isEmpty() ? text() : text() + QLatin1Char('\n') + toolTip();
}

QSize ElidedLabel::minimumSizeHint() const
{
    // Room for the ellipsis and a letter or two; the rest is given as it comes.
    QSize size = QLabel::minimumSizeHint();
    const QMargins m = contentsMargins();
    const int least = fontMetrics().horizontalAdvance(QStringLiteral("Mm…")) + m.left() + m.right() +
                      2 * margin() + qMax(0, indent());
    size.setWidth(qMin(size.width(), least));
    return size;
}

void ElidedLabel::paintEvent(QPaintEvent *event)
{
    // The frame and the style sheet's border first, then the text, cut.
    QFrame::paintEvent(event);
    QPainter painter(this);
    // A right-to-left text (Hebrew, Arabic) is laid out from the right, as a
    // plain label does: its "…" then ends it on the left, where it was cut,
    // rather than standing beside its first word.
    const QString shown = shownText();
    const Qt::LayoutDirection direction = shown.isRightToLeft() ? Qt::RightToLeft : layoutDirection();
    painter.setLayoutDirection(direction);
    style()->drawItemText(&painter, textRect(), int(QStyle::visualAlignment(direction, alignment())),
                          palette(), isEnabled(), shown, foregroundRole());
}

bool ElidedLabel::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const QString tip = tipText();
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            // A tip that looks like markup would be drawn as markup: a title
            // such as "La balise <b> ..." is shown as it was typed.
            QToolTip::showText(
                static_cast<QHelpEvent *>(event)->globalPos(),
                Qt::mightBeRichText(tip) ? Qt::convertFromPlainText(tip, Qt::WhiteSpaceNormal) : tip, this);
        return true;
    }
    return QLabel::event(event);
}
