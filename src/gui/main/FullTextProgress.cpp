/*
 * Status-line widget that shows a label and a progress bar for the background text work.
 * setProgress only stores the counts. redraw turns them into text and bar values; it runs at once
 * while the widget is hidden, otherwise from a single-shot timer at most once every RedrawInterval
 * milliseconds. It hides the widget when the total is zero or when done has reached the total.
 */
#include "main/FullTextProgress.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

FullTextProgress::FullTextProgress(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FullTextProgress"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 6, 0);
    layout->setSpacing(6);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("Lab_FullText"));
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("Progress_FullText"));
    m_bar->setTextVisible(false);
    m_bar->setFixedSize(120, 12);
    layout->addWidget(m_label);
    layout->addWidget(m_bar);

    m_redraw = new QTimer(this);
    m_redraw->setSingleShot(true);
    m_redraw->setInterval(RedrawInterval);
    connect(m_redraw, &QTimer::timeout, this, &FullTextProgress::redraw);
    hide();
}

QString FullTextProgress::ProgressText(int done, int total, const QString &what, bool suspended)
{
    QString text =
        what + QStringLiteral(" : ") + QString::number(done) + QStringLiteral(" / ") + QString::number(total);
    if (suspended)
        text += QStringLiteral(" (suspendu)");
    return text;
}

void FullTextProgress::setProgress(int done, int total, const QString &what)
{
    m_done = done;
    m_total = total;
    m_what = what;
    if (isHidden())
        redraw();
    else if (!m_redraw->isActive())
        m_redraw->start();
}

void FullTextProgress::setIdle()
{
    m_redraw->stop();
    // Zeroed counts make any later redraw hide the widget until setProgress brings new counts.
    m_done = m_total = 0;
    hide();
}

void FullTextProgress::setSuspended(bool suspended)
{
    m_suspended = suspended;
    if (!isHidden())
        redraw();
}

void FullTextProgress::redraw()
{
    // For example, 240 done of 240 hides the line; 12 of 240 shows it with the bar at 12 on a
    // range of 0 to 240.
    if (m_total <= 0 || m_done >= m_total) {
        hide();
        return;
    }
    m_label->setText(ProgressText(m_done, m_total, m_what, m_suspended));
    m_bar->setRange(0, m_total);
    m_bar->setValue(m_done);
    show();
}
