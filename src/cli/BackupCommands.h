#pragma once

#include <QStringList>

// gazeta-cli backup FILE.bkp | restore FILE.bkp | compact | history: the
// database tools of the menu, on the data folder, with the program closed
// (the single-instance lock is held for the whole command). Each returns the
// exit code: 0 done, 1 failure, 2 usage error.
int RunBackupCommand(const QStringList &args);
int RunRestoreCommand(const QStringList &args);
int RunCompactCommand(const QStringList &args);
int RunHistoryCommand(const QStringList &args);
