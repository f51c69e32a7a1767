/*
 * Reads and writes the trees of saved queries and of statistics, each kind in its own pair of
 * tables picked by the two helpers below: one table for the nodes, one for the definition texts
 * keyed by Id_Tree. Nodes are read in NodePos order, and title lookups run over that list; a
 * node's definition lives in its lowest-Id row. AddQueryDefinition and SaveQueryTree each work
 * between BEGIN and COMMIT, and on any exception they roll back and rethrow, so a failing call
 * keeps none of its writes. SaveQueryTree also hands new nodes their keys and deletes the stored
 * nodes missing from the list, together with their definitions.
 */
#include "queries/QueryTree.h"

#include "storage/ColumnSizes.h"
#include "storage/Database.h"
#include "storage/DbError.h"

#include <QSet>
#include <QSqlQuery>
#include <QVariant>

namespace {

QString treeTable(QueryTreeKind kind)
{
    return kind == QueryTreeKind::Queries ? QStringLiteral("SQL_TREE") : QStringLiteral("STAT_TREE");
}

QString definitionTable(QueryTreeKind kind)
{
    return kind == QueryTreeKind::Queries ? QStringLiteral("SQL_QUERY") : QStringLiteral("STAT_QUERY");
}

} // namespace

QList<QueryTreeNode> ReadQueryTree(Database &db, QueryTreeKind kind)
{
    // Only rows with Id_File -1 are read. Ordering by Id after NodePos keeps nodes that share a
    // position in a fixed order, for example the nodes added by AddQueryDefinition, which all get
    // NodePos 0.
    QSqlQuery q =
        db.select(QStringLiteral("SELECT Id, NodeTitle, NodeLevel, NodeType FROM %1 WHERE Id_File=-1 "
                                 "ORDER BY NodePos, Id")
                      .arg(treeTable(kind)));
    QList<QueryTreeNode> nodes;
    while (q.next())
        nodes.append(
            {q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toInt(), q.value(3).toInt()});
    return nodes;
}

qint64 FindQueryByTitle(Database &db, QueryTreeKind kind, const QString &title)
{
    // The whole tree is read on each call, and the search stops at the first item node whose
    // trimmed title matches. Folders are skipped, so a folder with the same title never matches.
    for (const QueryTreeNode &node : ReadQueryTree(db, kind)) {
        if (node.type == QueryItemNode &&
            node.title.trimmed().compare(title.trimmed(), Qt::CaseInsensitive) == 0)
            return node.id;
    }
    return -1;
}

QString ReadQueryDefinition(Database &db, QueryTreeKind kind, qint64 treeKey)
{
    // When a node has several definition rows, the one with the lowest Id is returned, which is
    // the same row WriteQueryDefinition updates.
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT [Query] FROM %1 WHERE Id_Tree=? ORDER BY Id").arg(definitionTable(kind)),
        {treeKey});
    return q.next() ? q.value(0).toString() : QString();
}

void WriteQueryDefinition(Database &db, QueryTreeKind kind, qint64 treeKey, const QString &definition)
{
    const QString table = definitionTable(kind);
    // MIN(Id) returns one row holding NULL when the node has no definition, so the null test, not
    // q.next(), chooses between insert and update.
    QSqlQuery q = db.exec(QStringLiteral("SELECT MIN(Id) FROM %1 WHERE Id_Tree=?").arg(table), {treeKey});
    const QVariant id = q.next() ? q.value(0) : QVariant();
    if (id.isNull()) {
        db.exec(QStringLiteral("INSERT INTO %1 (Id_Tree, [Query]) VALUES (?, ?)").arg(table),
                {treeKey, definition});
        return;
    }
    QSqlQuery u = db.exec(QStringLiteral("UPDATE %1 SET [Query]=? WHERE Id=?").arg(table), {definition, id});
    // An update that reaches no row is reported as a failure instead of passing silently.
    if (u.numRowsAffected() != 1)
        throw DbError(QStringLiteral("La définition n'a pas pu être enregistrée."));
}

qint64 AddQueryDefinition(Database &db, QueryTreeKind kind, const QString &title, int level,
                          const QString &definition)
{
    const QString table = treeTable(kind);
    // The column size is read from the table on each call, and the title is cut to it before the
    // insert.
    const int titleSize = ColumnSize(TextColumnSizes(db, table), QStringLiteral("NodeTitle"));
    db.exec(QStringLiteral("BEGIN"));
    try {
        // NodePos 0 only holds a place; the node's real position is written by the next
        // SaveQueryTree.
        QSqlQuery insert = db.exec(
            QStringLiteral(
                "INSERT INTO %1 (Id_File, NodeTitle, NodeLevel, NodePos, NodeType) VALUES (-1, ?, ?, 0, %2)")
                .arg(table)
                .arg(int(QueryItemNode)),
            {FitColumnText(title, titleSize), level});
        const qint64 key = db.lastInsertId(insert, table);
        // The definition is written with the new key inside the same transaction, so a failing
        // definition write also takes back the node row.
        WriteQueryDefinition(db, kind, key, definition);
        db.exec(QStringLiteral("COMMIT"));
        return key;
    } catch (...) {
        // A failing ROLLBACK is swallowed so that the original exception, not the rollback's,
        // reaches the caller.
        try {
            db.exec(QStringLiteral("ROLLBACK"));
        } catch (...) {
        }
        throw;
    }
}

void SaveQueryTree(Database &db, QueryTreeKind kind, QList<QueryTreeNode> &nodes)
{
    const QString tree = treeTable(kind);
    // The copy is needed because new nodes get their keys in place during the loop, and those keys
    // name rows that a rollback removes.
    const QList<QueryTreeNode> before = nodes;
    const int titleSize = ColumnSize(TextColumnSizes(db, tree), QStringLiteral("NodeTitle"));
    db.exec(QStringLiteral("BEGIN"));
    try {
        QSet<qint64> kept;
        for (int k = 0; k < nodes.size(); ++k) {
            QueryTreeNode &node = nodes[k];
            // The order of values matches both the INSERT column list and the first four
            // placeholders of the UPDATE. k becomes NodePos, so the third node in the list is
            // stored with NodePos 2.
            const QVariantList values{k, node.type, FitColumnText(node.title, titleSize), node.level};
            if (node.id < 0) {
                QSqlQuery q = db.exec(
                    QStringLiteral("INSERT INTO %1 (Id_File, NodePos, NodeType, NodeTitle, NodeLevel) "
                                   "VALUES (-1, ?, ?, ?, ?)")
                        .arg(tree),
                    values);
                node.id = db.lastInsertId(q, tree);
            } else {
                QSqlQuery q =
                    db.exec(QStringLiteral("UPDATE %1 SET Id_File=-1, NodePos=?, NodeType=?, NodeTitle=?, "
                                           "NodeLevel=? WHERE Id=?")
                                .arg(tree),
                            values + QVariantList{node.id});
                if (q.numRowsAffected() != 1)
                    throw DbError(
                        QStringLiteral("Le nœud « %1 » n'existe plus dans la base.").arg(node.title));
            }
            kept.insert(node.id);
        }
        // The keys to delete are all gathered before the first DELETE runs. A stored node absent
        // from the list counts as gone, whatever its type.
        QList<qint64> gone;
        QSqlQuery q = db.select(QStringLiteral("SELECT Id FROM %1 WHERE Id_File=-1").arg(tree));
        while (q.next()) {
            if (!kept.contains(q.value(0).toLongLong()))
                gone.append(q.value(0).toLongLong());
        }
        for (const qint64 id : gone) {
            // Each node's definition rows are deleted before its tree row, so no definition is
            // left pointing at a missing node.
            db.exec(QStringLiteral("DELETE FROM %1 WHERE Id_Tree=?").arg(definitionTable(kind)), {id});
            QSqlQuery d = db.exec(QStringLiteral("DELETE FROM %1 WHERE Id=?").arg(tree), {id});
            if (d.numRowsAffected() != 1)
                throw DbError(QStringLiteral("Un nœud supprimé n'a pas pu être retiré de la base."));
        }
        db.exec(QStringLiteral("COMMIT"));
    } catch (...) {
        try {
            db.exec(QStringLiteral("ROLLBACK"));
        } catch (...) {
        }
        nodes = before; // the new rows were not kept: their keys are not either
        throw;
    }
}
