#pragma once

#include <QByteArray>

struct sqlite3;

// Orders texts as a French reader expects: letters first by their base letter
// (é, è, ê and e together, œ as oe), then accents, then case. Registered on
// the embedded engine's connection as the collation FRENCH.
int CompareFrench(const char *a, int lengthA, const char *b, int lengthB);
// A byte string whose order (as memcmp, shorter first) is the order of
// CompareFrench: stored beside a text so that a plain index serves the
// French order, readable and writable by any SQLite tool.
QByteArray FrenchSortKey(const char *text, int length);
// Also registers FRENCH_SORT_KEY(text): the key as a blob, an empty blob for NULL.
bool RegisterFrenchCollation(sqlite3 *db);
