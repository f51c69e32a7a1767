#pragma once

#include <QStringList>

// gazeta-cli fulltext "QUERY" --dossier D [--password P] [--limit N]
// gazeta-cli fulltext --check
int RunFullTextCommand(const QStringList &args);
