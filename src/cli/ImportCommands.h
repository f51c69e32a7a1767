#pragma once

#include <QStringList>

// gazeta-cli import FILE --dossier D [--password P] [--sep SEP]
// [--link "Caption=Column" ...] [--autocode PREFIX START SUFFIX]: imports the
// lines of a delimited text file as new articles of the dossier, as the
// import window does. Prints "imported: N", then "skipped: LINE: reason" for
// each line left out. Exit code 0 once the file was read, even with skipped
// lines; 1 when it cannot be read or the import stops on an error.
int RunImportCommand(const QStringList &args);
