#pragma once

#include <QByteArray>

struct sqlite3;

// Orders texts as a French reader expects: letters first by their base letter
// (é, è, ê and e together, œ as oe), then accents, then case. Registered on
// the embedded engine's connection as the collation FRENCH.
int CompareFrench(const char *a, int lengthA, const char *b, int lengthB);
bool RegisterFrenchCollation(sqlite3 *db);
