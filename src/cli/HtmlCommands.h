#pragma once

#include <QStringList>

// gazeta-cli html sheet|list|magazines|publishers|authors --dossier D
// [--password P] [--article ID] [--where-file CRITERIA.req] --out DIR:
// writes the page set into DIR (the sheet of one article, the article
// list of the dossier or of a criteria file's selection, or a reference
// list) and prints the index page's path. Only the set's own files are
// written into DIR: nothing there is deleted.
int RunHtmlCommand(const QStringList &args);
