#pragma once

#include <QStringList>

// gazeta-cli where FILE.req --dossier D [--password P]: prints the WHERE
// text the multi-criteria search builds from the criteria file, as built
// (before the engine's translation).
int RunWhereCommand(const QStringList &args);
// gazeta-cli search FILE.req --dossier D [--password P]: prints the
// articles found, one per line: Id, a tab, the title, in the order of the
// result window.
int RunSearchCommand(const QStringList &args);
