#pragma once

#include <QStringList>

// gazeta-cli copy-database --to-odbc DSN | --from-odbc DSN: copies every
// table of the program's database into the (empty) database of an ODBC data
// source, or the other way, in one transaction; prints "rows TABLE: N" for
// every table once the counts are checked. Pictures and attached files stay
// in the data folder. Returns the exit code: 0 done, 1 failure, 2 usage error.
int RunCopyDatabaseCommand(const QStringList &args);
