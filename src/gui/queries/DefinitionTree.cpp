/*
 * Shows a stored tree of folders and definitions as a one-column tree widget. Each item carries
 * its stored key and its node type in two item data roles. load turns the stored flat list, where
 * each node gives its level, into items by looking up each node's parent index. save walks the
 * items in display order and writes the same flat list back with each item's depth. Drag and drop
 * stays inside the widget and goes through moveNode, which does the move itself, and the Delete
 * key becomes a request signal instead of removing anything here.
 */
#include "queries/DefinitionTree.h"

#include "queries/DefinitionFiles.h"

#include <QDropEvent>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QStyle>

namespace {
// Data roles in column 0 that hold the stored key and the node type.
constexpr int KeyRole = Qt::UserRole;
constexpr int TypeRole = Qt::UserRole + 1;
} // namespace

TDefinitionTree::TDefinitionTree(QWidget *parent)
    : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::InternalMove);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setContextMenuPolicy(Qt::CustomContextMenu);
}

qint64 TDefinitionTree::nodeKey(const QTreeWidgetItem *item)
{
    // A null item reads as key -1; nodeType gives 0 for it.
    return item ? item->data(0, KeyRole).toLongLong() : -1;
}

int TDefinitionTree::nodeType(const QTreeWidgetItem *item)
{
    return item ? item->data(0, TypeRole).toInt() : 0;
}

void TDefinitionTree::setNode(QTreeWidgetItem *item, qint64 key, int type)
{
    item->setData(0, KeyRole, key);
    item->setData(0, TypeRole, type);
}

int TDefinitionTree::depth(const QTreeWidgetItem *item)
{
    // Counts ancestors, so a top-level item is 0 and its child is 1; this is the level that save
    // writes.
    int d = 0;
    for (const QTreeWidgetItem *p = item->parent(); p; p = p->parent())
        ++d;
    return d;
}

QTreeWidgetItem *TDefinitionTree::addNode(QTreeWidgetItem *parent, const QString &title, qint64 key, int type)
{
    auto *item = new QTreeWidgetItem(QStringList{title});
    setNode(item, key, type);
    item->setIcon(0,
                  style()->standardIcon(type == QueryFolderNode ? QStyle::SP_DirIcon : QStyle::SP_FileIcon));
    if (parent)
        parent->addChild(item);
    else
        addTopLevelItem(item);
    return item;
}

bool TDefinitionTree::moveNode(QTreeWidgetItem *dragged, QTreeWidgetItem *target)
{
    if (!dragged || !target || dragged == target)
        return false;
    // Walking up from the target refuses a drop on one of the dragged node's own descendants,
    // which would cut the subtree off from the tree.
    for (QTreeWidgetItem *p = target->parent(); p; p = p->parent())
        if (p == dragged)
            return false;
    // Taking an item out of the tree loses its expanded state, so the state is read first and set
    // again after the insert.
    const bool expanded = dragged->isExpanded();
    QTreeWidgetItem *oldParent = dragged->parent();
    if (oldParent)
        oldParent->removeChild(dragged);
    else
        takeTopLevelItem(indexOfTopLevelItem(dragged));
    // Only a definition dropped on a folder goes inside it. A folder dropped on a folder, or
    // anything dropped on a definition, lands just before the target. The target's index is read
    // after the removal, so it stays right when both nodes shared a parent.
    if (!isFolder(dragged) && isFolder(target)) {
        target->addChild(dragged);
        target->setExpanded(true);
    } else if (QTreeWidgetItem *parent = target->parent()) {
        parent->insertChild(parent->indexOfChild(target), dragged);
    } else {
        insertTopLevelItem(indexOfTopLevelItem(target), dragged);
    }
    dragged->setExpanded(expanded);
    setCurrentItem(dragged);
    return true;
}

void TDefinitionTree::dropEvent(QDropEvent *event)
{
    QTreeWidgetItem *target = itemAt(event->position().toPoint());
    // Drops from other widgets, drops on empty space (itemAt returns null) and refused moves are
    // ignored. The dragged node is taken to be the current item.
    if (event->source() != this || !moveNode(currentItem(), target)) {
        event->ignore();
        return;
    }
    // The move is done here: the view must not move the row again.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
}

void TDefinitionTree::keyPressEvent(QKeyEvent *event)
{
    // Delete only emits deleteRequested and never reaches the base class; the owner decides what
    // to remove.
    if (event->key() == Qt::Key_Delete && currentItem()) {
        emit deleteRequested();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void TDefinitionTree::keyReleaseEvent(QKeyEvent *event)
{
    QTreeWidget::keyReleaseEvent(event);
    // Auto-repeated releases and the Delete key emit nothing, so holding an arrow key signals
    // once, on the real release.
    if (!event->isAutoRepeat() && event->key() != Qt::Key_Delete)
        emit keyReleased();
}

void TDefinitionTree::load(Database &db, QueryTreeKind kind)
{
    clear();
    const QList<QueryTreeNode> nodes = ReadQueryTree(db, kind);
    QList<int> depths;
    for (const QueryTreeNode &node : nodes)
        depths << node.level;
    // Each entry is the list index of the node's parent, or negative for top level. Because items
    // grows in the same order, items.value finds a parent listed earlier; otherwise it yields
    // null, and the node goes to the top level.
    const QList<int> parents = TreeParents(depths);
    QList<QTreeWidgetItem *> items;
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        QTreeWidgetItem *parent = parents.value(i, -1) >= 0 ? items.value(parents.at(i)) : nullptr;
        items << addNode(parent, nodes.at(i).title, nodes.at(i).id, nodes.at(i).type);
    }
    expandAll();
    if (topLevelItemCount() > 0)
        setCurrentItem(topLevelItem(0));
}

void TDefinitionTree::save(Database &db, QueryTreeKind kind)
{
    QList<QueryTreeNode> nodes;
    QList<QTreeWidgetItem *> items;
    // The iterator visits parents before their children, in display order, which gives the level
    // sequence that load reads back.
    for (QTreeWidgetItemIterator it(this); *it; ++it) {
        QueryTreeNode node;
        node.id = nodeKey(*it);
        node.title = (*it)->text(0);
        node.level = depth(*it);
        node.type = nodeType(*it);
        nodes << node;
        items << *it;
    }
    SaveQueryTree(db, kind, nodes);
    // After the write, the ids and types in nodes go back onto the items, so an item that held -1
    // carries whatever key the save left in the list.
    for (qsizetype i = 0; i < items.size(); ++i)
        setNode(items.at(i), nodes.at(i).id, nodes.at(i).type);
}
