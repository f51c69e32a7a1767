#pragma once

#include <QStringList>

// gazeta-cli upgrade SCRIPT.maj [--sauvegarde]: runs an upgrade script on the
// database as the start-up does, all or nothing, and stores the program
// version with its changes. --sauvegarde first makes the compacted copy the
// start-up offers (data folder's Backup/Maj/). The script file is left in
// place. Returns the exit code: 0 done, 1 failure, 2 usage error.
int RunUpgradeCommand(const QStringList &args);
