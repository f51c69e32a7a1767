#pragma once

#include <QString>
#include <QStringList>

// Export scripts (.xpt): the captions of the export list, one per line, in
// Windows-1252, every line ending with CR LF (the last one too), nothing else.

// The captions of a script, in file order. A script saved by a UTF-8 editor
// is read as well (detected); blank lines name no field and are skipped.
// Throws std::runtime_error with a French message when the file cannot be read.
QStringList ReadExportScript(const QString &path);
// Writes the captions through a temporary file renamed over the target; a
// character Windows-1252 cannot hold becomes "?". Throws std::runtime_error
// with a French message on failure, leaving a former file as it was.
void WriteExportScript(const QString &path, const QStringList &captions);
