#pragma once

#include <QString>

// Why a file the user named cannot be read as one, told before any reading:
// empty for a regular file (or a link to one); "Le fichier "X" est
// introuvable." when nothing has that name; for a folder, a device
// (/dev/zero) or a pipe, that it is not a regular file, never that it is
// missing.
QString InputFileProblem(const QString &path);
