#pragma once

#include "CliProgress.h"

#include "app/Feedback.h"

#include <cstdio>

// The terminal's side of the core feedback: messages go to the error stream,
// questions get the answer given on the command line (no by default). The
// wait window becomes the progress line on a terminal; elsewhere its title
// is one line of the error output, unless --quiet was given.
class CliFeedback : public Feedback
{
public:
    bool answer = false;
    int failures = 0;

    void message(Kind kind, const QString &text) override
    {
        if (kind == Kind::Error || kind == Kind::Plain || kind == Kind::Warning)
            ++failures;
        QString shown = text;
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
            .replace(QLatin1Char('\r'), QLatin1Char('\n'));
        CliProgress::clear();
        std::fprintf(stderr, "%s\n", shown.toUtf8().constData());
    }
    bool confirm(const QString &text) override
    {
        CliProgress::clear();
        std::fprintf(stderr, "%s %s\n", text.toUtf8().constData(), answer ? "Oui" : "Non");
        return answer;
    }
    void beginWait(const QString &task, const QString &, int steps, bool visible) override
    {
        m_task = task;
        m_steps = steps;
        m_step = 0;
        if (CliProgress::enabled())
            CliProgress::show(m_task, m_step, m_steps);
        else if (visible && !CliProgress::quiet())
            std::fprintf(stderr, "%s\n", task.toUtf8().constData());
    }
    void waitStep(const QString &) override { advance(); }
    void setWaitTask(const QString &task) override
    {
        m_task = task;
        CliProgress::show(m_task, m_step, m_steps);
    }
    void setWaitSteps(int steps) override
    {
        m_steps = steps;
        m_step = 0;
        CliProgress::show(m_task, m_step, m_steps);
    }
    void waitTaskStep(const QString &task) override
    {
        m_task = task;
        advance();
    }
    void endWait() override { CliProgress::clear(); }

private:
    void advance()
    {
        ++m_step;
        CliProgress::show(m_task, m_step, m_steps);
    }

    QString m_task;
    int m_steps = 0;
    int m_step = 0;
};
