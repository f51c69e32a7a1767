#pragma once

#include <QString>

class Database;

// The version of a shared tree (a row of TREE_VERSION named after the table
// that holds the tree's rows, TREE_CATEGORY or TREE_LOCATION). Several
// programs may show one tree: a window stores its tree only if the version
// is still the one it read with the rows, and whatever rewrites the rows
// moves the version on, so that an older copy held elsewhere is refused
// instead of written over the newer one.

// The tree's version; a missing row (a database copied from an older one
// by hand) is made with version 0. Throws DbError.
int ReadTreeVersion(Database &db, const QString &table);

// The first statement of a tree's save: moves the version from `expected`
// to expected + 1. False, changing nothing, when the stored version is
// another one (the tree was saved meanwhile) or its row is gone. Throws DbError.
bool ClaimTreeVersion(Database &db, const QString &table, int expected);

// Moves the version on whatever it is, for a change of the tree's rows made
// outside a tree window (its row is made when missing). Throws DbError.
void BumpTreeVersion(Database &db, const QString &table);
