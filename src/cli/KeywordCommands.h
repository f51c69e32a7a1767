#pragma once

#include <QStringList>

// gazeta-cli keywords "LINE" --dossier D [--password P]: the articles of the
// dossier whose keyword text holds one of the keywords of the line, one per
// line as "Id<TAB>Title", in the order of the result window.
int RunKeywordsCommand(const QStringList &args);
