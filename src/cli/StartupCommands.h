#pragma once

#include <QStringList>

// gazeta-cli init: runs the start-up as the program does (data folder, db.ini,
// first-run database, upgrades) and prints the folders and the database file.
int RunInitCommand(const QStringList &args);
// gazeta-cli info: the same, then the schema version and each table's row count.
int RunInfoCommand(const QStringList &args);
