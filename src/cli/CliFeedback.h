#pragma once

#include "app/Feedback.h"

#include <cstdio>

// The terminal's side of the core feedback: messages go to the error stream,
// questions get the answer given on the command line (no by default).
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
        std::fprintf(stderr, "%s\n", shown.toUtf8().constData());
    }
    bool confirm(const QString &text) override
    {
        std::fprintf(stderr, "%s %s\n", text.toUtf8().constData(), answer ? "Oui" : "Non");
        return answer;
    }
    void beginWait(const QString &task, const QString &, int, bool visible) override
    {
        if (visible)
            std::fprintf(stderr, "%s\n", task.toUtf8().constData());
    }
    void waitStep(const QString &) override {}
    void setWaitTask(const QString &) override {}
    void endWait() override {}
};
