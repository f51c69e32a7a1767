#include "toolkit/GuiFeedback.h"

#include "app/Splash.h"
#include "app/Wait.h"
#include "toolkit/Dialogs.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>

// Without a parent there is nothing to centre on, so the flag is kept false and beginWait never
// passes a null parent to centreOn.
GuiFeedback::GuiFeedback(QWidget *parent, bool waitOnParent)
    : m_parent(parent)
    , m_waitOnParent(waitOnParent && parent)
{}

GuiFeedback::~GuiFeedback() = default;

void GuiFeedback::message(Kind kind, const QString &text)
{
    Dialogs &dialogs = Dialogs::instance();
    switch (kind) {
    case Kind::Information:
        dialogs.information(m_parent, text);
        break;
    case Kind::Warning:
        dialogs.warning(m_parent, text);
        break;
    case Kind::Error:
        dialogs.error(m_parent, text);
        break;
    case Kind::Plain:
        dialogs.plain(m_parent, text);
        break;
    }
}

bool GuiFeedback::confirm(const QString &text)
{
    return Dialogs::instance().confirm(m_parent, text);
}

void GuiFeedback::beginWait(const QString &task, const QString &msg, int steps, bool visible)
{
    // A second beginWait replaces, and so destroys, the wait window already open.
    m_wait = std::make_unique<TWait>(m_parent);
    m_wait->centreInWorkArea();
    m_wait->setTask(task);
    m_wait->setMessage(msg);
    m_wait->setSteps(steps);
    m_wait->showGauge(true);
    if (visible) {
        m_wait->show();
        m_wait->raise();
        m_wait->repaint();
    }
    // Centring on the parent comes after the work-area centring and overrides it; pending events
    // are then processed before the caller's work begins.
    if (m_waitOnParent) {
        m_wait->centreOn(m_parent);
        processEvents();
    }
}

void GuiFeedback::waitStep(const QString &msg)
{
    if (!m_wait)
        return;
    m_wait->step(msg);
    if (m_wait->isVisible())
        m_wait->repaint();
}

void GuiFeedback::setWaitTask(const QString &task)
{
    if (!m_wait)
        return;
    m_wait->setTask(task);
    if (m_wait->isVisible())
        m_wait->repaint();
}

void GuiFeedback::setWaitSteps(int steps)
{
    if (m_wait)
        m_wait->setSteps(steps);
}

void GuiFeedback::waitTaskStep(const QString &task)
{
    if (!m_wait)
        return;
    m_wait->stepTask(task);
    if (m_wait->isVisible())
        m_wait->repaint();
}

void GuiFeedback::endWait()
{
    m_wait.reset();
}

void GuiFeedback::processEvents()
{
    QCoreApplication::processEvents();
}

void GuiFeedback::showSplash(bool visible)
{
    m_splash = std::make_unique<TSplash>();
    // The bar runs from 0 to 8, so splashProgress positions are steps out of eight.
    m_splash->barre()->setMaximum(8);
    if (visible) {
        m_splash->show();
        m_splash->repaint();
    }
}

void GuiFeedback::splashProgress(int position, const QString &info)
{
    if (!m_splash)
        return;
    m_splash->barre()->setValue(position);
    m_splash->info()->setText(info);
    // Start-up work runs between these calls without an event loop.
    if (m_splash->isVisible())
        m_splash->repaint();
}

void GuiFeedback::closeSplash()
{
    m_splash.reset();
}
