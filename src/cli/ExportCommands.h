#pragma once

#include <QStringList>

// gazeta-cli export --dossier D (--script FILE.xpt | --fields "Titre,Code,...")
// [--sep SEP] [--where-file CRITERIA.req] [--utf8] --out FILE: the text
// export of the window, the columns in the order the window shows them
// (alphabetical); prints "exported: N".
int RunExportCommand(const QStringList &args);
