#pragma once

#include "queries/QueryTree.h"

#include <QTreeWidget>

class Database;

// The tree of saved queries or statistics: folders and definitions, each
// node carrying its stored key (-1 until saved) and its kind. A definition
// dropped on a folder becomes its last child; any other drop puts the
// dragged node before the target.
class TDefinitionTree : public QTreeWidget
{
    Q_OBJECT
public:
    explicit TDefinitionTree(QWidget *parent = nullptr);

    static qint64 nodeKey(const QTreeWidgetItem *item);
    static int nodeType(const QTreeWidgetItem *item);
    static void setNode(QTreeWidgetItem *item, qint64 key, int type);
    bool isFolder(const QTreeWidgetItem *item) const { return item && nodeType(item) == QueryFolderNode; }

    // Adds a node as last child of `parent` (top level for nullptr).
    QTreeWidgetItem *addNode(QTreeWidgetItem *parent, const QString &title, qint64 key, int type);
    // Moves `dragged` as a drop on `target` would; false when the move is
    // refused (no target, or a target inside the dragged subtree).
    bool moveNode(QTreeWidgetItem *dragged, QTreeWidgetItem *target);

    // Reads the stored tree and selects its first node. Throws DbError.
    void load(Database &db, QueryTreeKind kind);
    // Writes the whole tree back (nodes removed here lose their rows).
    // Throws DbError; nothing is kept then.
    void save(Database &db, QueryTreeKind kind);

    static int depth(const QTreeWidgetItem *item);

signals:
    void deleteRequested();
    // A key was released on the tree (moving with the arrows selects a node).
    void keyReleased();

protected:
    void dropEvent(QDropEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
};
