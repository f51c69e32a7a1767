#pragma once

#include "reference/NodeTree.h"

#include <QDialog>
#include <QString>

#include <memory>

class AppContext;
class QMenu;
class QTreeView;

namespace Ui {
class SelectTree;
}

// A window that lets the user pick a node of the category or location tree
// (TSelectTreeCategory, TSelectTreeLocation). It opens on the given path
// when that path still names a node, and gives back the path of the node
// selected at "Ok". Nothing is ever written.
class TSelectTree : public QDialog
{
    Q_OBJECT

public:
    ~TSelectTree() override;

    // The chosen node's path once the window is accepted.
    QString resultPath() const { return m_resultPath; }

    NodeTree &tree() { return *m_tree; }
    QTreeView *treeView() const;
    QModelIndex selectedNode() const;

    void Btn_OkClick();

protected:
    TSelectTree(AppContext &context, TreeKind kind, const QString &path, QWidget *parent);
    void showEvent(QShowEvent *event) override;

private:
    void Tree_NodeClick(const QModelIndex &index);
    void Popup_Tree_DeleteClick();
    void updateCommands();

    std::unique_ptr<Ui::SelectTree> m_ui;
    NodeTree *m_tree = nullptr;
    QString m_path;
    QString m_resultPath;
    bool m_shown = false;
    QMenu *Popup_Tree = nullptr;
};
