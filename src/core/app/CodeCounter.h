#pragma once

#include <QString>

class Database;

// The counter of a dossier's automatic article codes, wherever it lives. On
// a server several programs number the same dossier's articles: the counter
// is the dossier's PROFILES.CodeCount, taken with one atomic statement so
// that two machines never hand out the same code; the settings file's
// CodeCount# value is moved there the first time it is needed (NULL: not
// moved yet). On the embedded file one program holds the database, and the
// counter stays in the settings file as it always was.
//
// `db` is the open connection (nullptr or closed: the settings file). Every
// routine does nothing and returns 0 when no dossier is open (dossierId < 0).
// On a server a dossier deleted meanwhile throws DbError (French message):
// no code is ever made up for it.

// True when the counter of this connection's dossiers lives in the database.
bool CodeCounterInDatabase(const Database *db);

// The dossier's next counter, as the properties and duplication windows show
// it (default 1). Throws DbError.
int ReadDossierCodeCounter(Database *db, const QString &iniPath, int dossierId);
// Sets the dossier's next counter (the properties dialog). Throws DbError, or
// std::runtime_error when the settings file cannot be written.
void WriteDossierCodeCounter(Database *db, const QString &iniPath, int dossierId, int value);
// Hands out the dossier's counter for a new article's code and moves it on at
// once. Throws DbError on a server, std::runtime_error for the settings file;
// a counter that cannot go one further refuses with a reason rather than
// wrapping round.
int TakeDossierCodeCounter(Database *db, const QString &iniPath, int dossierId);
