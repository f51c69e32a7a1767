#pragma once

#include <QStringList>

// gazeta-cli query "TITLE" | --definition FILE --dossier D [--password P]
// [--txt OUT] [--html OUT]: runs a saved query (by its title) or a
// definition text read from a file in the dossier; prints the text export
// (a header line, then one tab-separated line per row), or writes it to
// OUT with --txt; --html writes the result page.
int RunQueryCommand(const QStringList &args);
// gazeta-cli stat "TITLE" | --definition FILE --dossier D [--password P]
// [--html OUT]: prints one line per value (the value, a tab, its count or
// sum), then "TOTAL", a tab and the total; --html writes the statistic page.
int RunStatCommand(const QStringList &args);
