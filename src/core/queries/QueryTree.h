#pragma once

#include <QList>
#include <QString>

class Database;

// The trees of saved queries (SQL_TREE, SQL_QUERY) and statistics
// (STAT_TREE, STAT_QUERY): folders and definitions shared by all dossiers
// (Id_File -1), stored flattened in NodePos order with each node's level.

enum class QueryTreeKind { Queries, Statistics };

enum QueryNodeType { QueryFolderNode = 1, QueryItemNode = 2 };

struct QueryTreeNode
{
    qint64 id = -1; // -1: not stored yet
    QString title;
    int level = 0;
    int type = QueryFolderNode;
};

// The nodes in NodePos order. Throws DbError.
QList<QueryTreeNode> ReadQueryTree(Database &db, QueryTreeKind kind);

// The key of the first query (or statistic) node titled `title` in tree
// order, letter case aside; -1 when there is none. Throws DbError.
qint64 FindQueryByTitle(Database &db, QueryTreeKind kind, const QString &title);

// The definition text of a node; empty when it has none. Throws DbError.
QString ReadQueryDefinition(Database &db, QueryTreeKind kind, qint64 treeKey);

// Stores the definition of a node: updates its row, or adds one when it
// has none. Throws DbError.
void WriteQueryDefinition(Database &db, QueryTreeKind kind, qint64 treeKey, const QString &definition);

// Adds a query (or statistic) node titled `title` at depth `level` with
// its definition, both in one transaction, and returns the node's key; its
// place in the tree is written when the tree is saved. Throws DbError, with
// nothing kept.
qint64 AddQueryDefinition(Database &db, QueryTreeKind kind, const QString &title, int level,
                          const QString &definition);

// Writes the whole tree in one transaction: each node's row gets NodePos
// (its index), NodeLevel, NodeType and NodeTitle; a node with key -1 gets a
// new row and its key; the rows of the tree that are no longer among the
// nodes are deleted with their definitions. Every update must reach its
// row: otherwise nothing is kept and DbError is thrown.
void SaveQueryTree(Database &db, QueryTreeKind kind, QList<QueryTreeNode> &nodes);
