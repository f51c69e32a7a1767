#pragma once

#include "main/BrowseTree.h"

#include <QModelIndex>
#include <QStringList>
#include <QTreeView>
#include <QtTest>

// The main window's browse tree as the window tests read and click it.
namespace BrowseTreeProbe {

inline BrowseTreeModel *Model(QTreeView *view)
{
    return static_cast<BrowseTreeModel *>(view->model());
}

// The child of parent showing that text, or an invalid index.
inline QModelIndex Node(QTreeView *view, const QString &text, const QModelIndex &parent = QModelIndex())
{
    const BrowseTreeModel *m = Model(view);
    for (int r = 0; r < m->rowCount(parent); ++r) {
        const QModelIndex i = m->index(r, 0, parent);
        if (m->text(i) == text)
            return i;
    }
    return {};
}

// The texts of a node's children.
inline QStringList Children(QTreeView *view, const QModelIndex &parent)
{
    const BrowseTreeModel *m = Model(view);
    QStringList texts;
    for (int r = 0; r < m->rowCount(parent); ++r)
        texts << m->text(m->index(r, 0, parent));
    return texts;
}

// A mouse click on the node, scrolled into view first.
inline void Click(QTreeView *view, const QModelIndex &index)
{
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
}

} // namespace BrowseTreeProbe
