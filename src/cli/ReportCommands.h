#pragma once

#include <QStringList>

// gazeta-cli report sheet|list|detailed-list|magazines|publishers|authors
//   --dossier D [--password P] [--article ID] [--where-file CRITERIA.req] --pdf OUT.pdf
// Prepares the printed report as the report menu does and writes it as a PDF
// file: the record sheet of article ID, the simple or detailed article list of
// the dossier (or of the criteria file's selection), the magazine, publisher
// or author list. Prints the file and its page count. Returns the process
// exit code: 0 on success, 1 on failure (an empty list included), 2 on a
// usage error.
int RunReportCommand(const QStringList &args);
