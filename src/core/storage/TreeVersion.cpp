/*
 * Keeps one version counter per tree in the TREE_VERSION table, one row per TreeName.
 * ReadTreeVersion creates a missing row at 0 and reads again. ClaimTreeVersion increments only
 * while the caller's expected version is still current, so of several programs holding the same
 * version, only one succeeds. BumpTreeVersion increments unconditionally and creates the row at 1
 * when it is absent.
 */
#include "storage/TreeVersion.h"

#include "storage/Database.h"
#include "storage/DbError.h"

#include <QSqlQuery>

namespace {

// Makes the tree's row with the version given, unless another program made
// it first.
void insertVersionRow(Database &db, const QString &table, int version)
{
    db.exec(
        QStringLiteral("INSERT INTO TREE_VERSION (TreeName, Version) VALUES (?, ?) ON CONFLICT DO NOTHING"),
        {table, version});
}

} // namespace

int ReadTreeVersion(Database &db, const QString &table)
{
    // Two passes: read, insert a 0 row when absent, read again; with ON CONFLICT DO NOTHING, a row
    // made meanwhile by another program stands and is read.
    for (int attempt = 0; attempt < 2; ++attempt) {
        QSqlQuery q = db.exec(QStringLiteral("SELECT Version FROM TREE_VERSION WHERE TreeName=?"), {table});
        if (q.next())
            return q.value(0).toInt();
        // Closes the SELECT's result before the INSERT runs on the same connection.
        q.finish();
        insertVersionRow(db, table, 0);
    }
    throw DbError(
        QStringLiteral("La version de l'arborescence %1 ne peut pas être lue dans la table TREE_VERSION.")
            .arg(table));
}

bool ClaimTreeVersion(Database &db, const QString &table, int expected)
{
    QSqlQuery q =
        db.exec(QStringLiteral("UPDATE TREE_VERSION SET Version=Version+1 WHERE TreeName=? AND Version=?"),
                {table, expected});
    // Exactly one row changes only when the row exists and still holds `expected`; when another
    // program moved it, or it is absent, false is returned.
    return q.numRowsAffected() == 1;
}

void BumpTreeVersion(Database &db, const QString &table)
{
    QSqlQuery q =
        db.exec(QStringLiteral("UPDATE TREE_VERSION SET Version=Version+1 WHERE TreeName=?"), {table});
    // No row was updated because the tree had none, so it starts at 1, as if it had been at 0 and
    // bumped.
    if (q.numRowsAffected() < 1)
        insertVersionRow(db, table, 1);
}
