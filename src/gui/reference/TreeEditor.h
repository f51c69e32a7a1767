#pragma once

#include "reference/NodeTree.h"

#include <QByteArray>
#include <QDialog>
#include <QString>

#include <memory>

class AppContext;
class QAction;
class QMenu;
class QTreeView;

namespace Ui {
class TreeEditor;
}

// The window that organises a category or location tree (TTreeCategory,
// TTreeLocation): add, add a child, rename, delete and drag nodes among
// their siblings. The tree is held in memory and stored by "Fermer"; the
// close box leaves without storing it. Renaming and deleting a node rewrite
// or clear the stored paths of articles (and magazines) at once.
class TTreeEditor : public QDialog
{
    Q_OBJECT

public:
    ~TTreeEditor() override;

    NodeTree &tree() { return *m_tree; }
    QTreeView *treeView() const;
    QModelIndex selectedNode() const;

    // --- Commands
    void Btn_AddClick(); // the add menu, above the button
    void AddNode(bool asChild);
    void Btn_EditClick();
    void Btn_DeleteClick();
    void Btn_CloseClick();

protected:
    TTreeEditor(AppContext &context, TreeKind kind, const QString &initialPath, QWidget *parent);

    // The node dialog on a title (and icon); true when accepted, with the
    // entered values in place.
    virtual bool editNode(QString &title, QByteArray &icon) = 0;

    void setTexts(const QString &caption, const QString &addBase, const QString &addChild);
    AppContext &context() { return m_context; }

    void showEvent(QShowEvent *event) override;

private:
    void updateCommands();
    void showError(const QString &message);

    std::unique_ptr<Ui::TreeEditor> m_ui;
    AppContext &m_context;
    NodeTree *m_tree = nullptr;
    QString m_initialPath;
    bool m_shown = false;

    QMenu *Popup_Tree = nullptr;
    QMenu *Popup_Add = nullptr;
    QAction *m_addBase = nullptr;
    QAction *m_addChild = nullptr;
    QAction *m_edit = nullptr;
    QAction *m_delete = nullptr;
};
