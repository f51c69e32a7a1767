#pragma once

#include "app/Feedback.h"

#include <memory>

class QWidget;
class TSplash;
class TWait;

// Feedback for the windows: message boxes through Dialogs, the wait window
// and the splash window.
class GuiFeedback : public Feedback
{
public:
    // parent: the window the message boxes belong to (none at start-up).
    // With waitOnParent the wait window sits in the middle of the parent
    // rather than of the screen.
    explicit GuiFeedback(QWidget *parent = nullptr, bool waitOnParent = false);
    ~GuiFeedback() override;

    void message(Kind kind, const QString &text) override;
    bool confirm(const QString &text) override;

    void beginWait(const QString &task, const QString &msg, int steps, bool visible) override;
    void waitStep(const QString &msg) override;
    void setWaitTask(const QString &task) override;
    void setWaitSteps(int steps) override;
    void waitTaskStep(const QString &task) override;
    void endWait() override;

    void processEvents() override;

    void showSplash(bool visible) override;
    void splashProgress(int position, const QString &info) override;
    void closeSplash() override;

    // The windows while they exist, for whoever needs to look at them.
    TWait *waitWindow() const { return m_wait.get(); }
    TSplash *splash() const { return m_splash.get(); }

private:
    QWidget *m_parent;
    bool m_waitOnParent;
    std::unique_ptr<TWait> m_wait;
    std::unique_ptr<TSplash> m_splash;
};
