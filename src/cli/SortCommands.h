#pragma once

#include <QStringList>

// gazeta-cli sort "FIELD1,FIELD2,...": marks those fields (by column or by
// caption) in the data folder's sort definition file, as the sort window
// does, and prints the sort text that now orders the article list.
int RunSortCommand(const QStringList &args);

// gazeta-cli duplicate ID --dossier D [--password P] [--count N] [--authors]
// [--documents] [--events] [--code PREFIX START SUFFIX]: copies of an article
// of the dossier, as the duplication window makes them; prints the new Ids,
// one per line.
int RunDuplicateCommand(const QStringList &args);
