#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// How core code talks to the person in front of the program without knowing
// whether it runs under windows or in a terminal. The windows answer through
// message boxes and the wait window; the command-line tool prints; tests record.
class Feedback
{
public:
    enum class Kind { Information, Warning, Error, Plain };

    virtual ~Feedback() = default;

    virtual void message(Kind kind, const QString &text) = 0;
    // A Yes/No question; true for Yes.
    virtual bool confirm(const QString &text) = 0;

    // The wait window: a task title, a message and a step gauge.
    // visible=false keeps it hidden while the steps still run.
    virtual void beginWait(const QString &task, const QString &msg, int steps, bool visible) = 0;
    virtual void waitStep(const QString &msg) = 0;
    virtual void setWaitTask(const QString &task) = 0;
    // Sets the gauge's number of steps and goes back to step 0.
    virtual void setWaitSteps(int steps) { Q_UNUSED(steps); }
    // Takes a step told in the title rather than the message.
    virtual void waitTaskStep(const QString &task) { setWaitTask(task); }
    virtual void endWait() = 0;

    // Lets the interface breathe during long work.
    virtual void processEvents() {}

    // The splash window of the start-up: created (and shown when visible),
    // its gauge advanced (maximum 8) with an information text, then closed.
    virtual void showSplash(bool visible) { Q_UNUSED(visible); }
    virtual void splashProgress(int position, const QString &info)
    {
        Q_UNUSED(position);
        Q_UNUSED(info);
    }
    virtual void closeSplash() {}
};

// Feedback that answers every question with a fixed reply and keeps the messages;
// used by headless runs and tests.
class RecordingFeedback : public Feedback
{
public:
    struct Entry
    {
        Kind kind;
        QString text;
    };
    bool answer = true;
    QList<Entry> messages;
    QStringList waitSteps;
    bool waitShown = false;

    void message(Kind kind, const QString &text) override { messages.append({kind, text}); }
    bool confirm(const QString &text) override
    {
        messages.append({Kind::Plain, text});
        return answer;
    }
    void beginWait(const QString &task, const QString &, int, bool visible) override
    {
        waitSteps << task;
        waitShown = waitShown || visible;
    }
    void waitStep(const QString &msg) override { waitSteps << msg; }
    void setWaitTask(const QString &task) override { waitSteps << task; }
    void waitTaskStep(const QString &task) override { waitSteps << task; }
    void endWait() override {}
};
