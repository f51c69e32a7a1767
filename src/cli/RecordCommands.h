#pragma once

#include <QStringList>

// gazeta-cli delete-record KIND ID: deletes a magazine, publisher or author
// as its list window does (links detached in every dossier, its pictures,
// files and photo removed), all or nothing. KIND: magazine, publisher or
// author. Returns the exit code: 0 done, 1 failure, 2 usage error.
int RunDeleteRecordCommand(const QStringList &args);
