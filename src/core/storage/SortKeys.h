#pragma once

#include <QString>

class Database;

// Stored French sort keys. The French order is a comparison function that no
// index can serve, so sorting a large table by it reads and compares every
// row before the first one shows. A column that is sorted on large tables
// keeps, beside its text, the text's FRENCH_SORT_KEY (a blob whose byte order
// is the French order) under a plain index. Other SQLite tools still read and
// write the file: the text keeps its NOCASE collation, a row they insert has
// no key and a trigger clears the key of a text they change; such keys are
// computed again before an order is read from them and when a file opens.
// Only the embedded engine uses the keys; other engines sort as before.

// The version of FrenchSortKey: a file whose keys another version wrote (its
// PRAGMA user_version's low byte differs) has them all computed again when
// it opens. Raise it whenever the key function changes.
inline constexpr int kFrenchSortKeyVersion = 1;

// The ORDER BY clause reading the French order of `orderBy` ("ORDER BY
// TITLE DESC") over `table` from the stored keys, once they are complete, the
// dossier and the row's key last (in the direction of the sort) to settle ties
// between texts that differ by case alone; empty
// when no key serves it (another column, several terms, an explicit
// collation, another engine, a file without the key column, or keys that
// cannot be completed, as in a read-only file). On the PostgreSQL server,
// whose French collation has its own indexes on the column, `orderBy` itself
// with the same tie-breakers.
QString SortKeyOrderBy(Database &db, const QString &table, const QString &orderBy);

// Computes the keys missing in every keyed column, or every key (in one
// transaction) when another version of the key function wrote them; returns
// how many rows were given a key, 0 when none was missing or the file has no
// key column. Throws DbError when the engine refuses the update.
int RepairSortKeys(Database &db);
