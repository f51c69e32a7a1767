#pragma once

#include <QString>

// The progress line of the long commands (import, export, backup, restore,
// html, report): one line on the error output, redrawn in place, shown only
// when that output is a terminal and --quiet was not given, so that scripts
// and pipes read the same text as before.
namespace CliProgress {

void setQuiet(bool quiet);
bool quiet();
// True when a progress line is drawn at all.
bool enabled();
// "TASK : 45 % (450/1000)"; with count <= 0 only the task.
void show(const QString &task, qint64 position = 0, qint64 count = 0);
// Clears the line: before a message, and when the work is done.
void clear();

} // namespace CliProgress
