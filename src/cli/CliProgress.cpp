/*
 * Draws the one-line progress indicator on the error output. show rewrites the line in place using
 * a carriage return and an erase-to-end-of-line escape, and clear erases it. The file-level state
 * remembers whether a line is on screen, the text it shows and when it was drawn. Nothing is drawn
 * when quiet is set or when the error output is not a terminal.
 */
#include "CliProgress.h"

#include <QElapsedTimer>

#include <cstdio>

#ifdef Q_OS_WIN
#include <io.h>
#define GAZETA_ISATTY _isatty
#define GAZETA_FILENO _fileno
#else
#include <unistd.h>
#define GAZETA_ISATTY isatty
#define GAZETA_FILENO fileno
#endif

namespace {

bool g_quiet = false;
bool g_lineShown = false;
QString g_lastText;
QElapsedTimer g_sinceDrawn;

bool stderrIsTerminal()
{
    // The terminal test runs once, on the first call, and its answer is kept for the whole
    // process.
    static const bool terminal = GAZETA_ISATTY(GAZETA_FILENO(stderr)) != 0;
    return terminal;
}

} // namespace

namespace CliProgress {

void setQuiet(bool quiet)
{
    g_quiet = quiet;
}

bool quiet()
{
    return g_quiet;
}

bool enabled()
{
    return !g_quiet && stderrIsTerminal();
}

void show(const QString &task, qint64 position, qint64 count)
{
    if (!enabled())
        return;
    QString text = task;
    // With count 1000 and position 450, this appends " : 45 % (450/1000)". The position is first
    // clamped to 0..count, so 1200 of 1000 shows 100 %.
    if (count > 0) {
        position = qBound<qint64>(0, position, count);
        text += QStringLiteral(" : %1 % (%2/%3)").arg(position * 100 / count).arg(position).arg(count);
    }
    // A terminal is slow next to the work: redraw at most ten times a second
    // unless the task itself changed or the work is finished.
    const bool finished = count > 0 && position == count;
    // The redraw is skipped when the text is unchanged. It is also skipped when a line was drawn
    // less than 100 ms ago, the work is not finished and the part before the first colon is the
    // same.
    if (text == g_lastText ||
        (g_lineShown && !finished && g_sinceDrawn.isValid() && g_sinceDrawn.elapsed() < 100 &&
         text.section(QLatin1Char(':'), 0, 0) == g_lastText.section(QLatin1Char(':'), 0, 0)))
        return;
    std::fprintf(stderr, "\r\033[K%s", text.toUtf8().constData());
    std::fflush(stderr);
    g_lastText = text;
    g_lineShown = true;
    g_sinceDrawn.start();
}

void clear()
{
    if (!g_lineShown)
        return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    g_lineShown = false;
    // Clearing the remembered text makes sure the next show call draws, even if its text is the
    // same as before.
    g_lastText.clear();
}

} // namespace CliProgress
