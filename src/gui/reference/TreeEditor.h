#pragma once

#include "reference/NodeTree.h"

#include <QByteArray>
#include <QDialog>
#include <QString>

#include <functional>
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
// their siblings. Editing is all or nothing: the tree is held in memory, and
// "Fermer" stores it together with the paths of articles and magazines that
// renamed and deleted nodes call for, in one transaction. Leaving otherwise
// (close box, Escape) with changes pending asks whether to store them; "Non"
// leaves the database as it was.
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

    // The close box and Escape: with changes pending, "Enregistrer les
    // modifications ?" (Oui stores them as "Fermer" does, Non leaves them,
    // Annuler keeps the window open).
    void reject() override;

protected:
    TTreeEditor(AppContext &context, TreeKind kind, const QString &initialPath, QWidget *parent);

    // Why a title cannot be taken (empty when it can); the node dialog shows
    // it and stays open.
    using TitleCheck = std::function<QString(const QString &)>;
    // The node dialog on a title (and icon); true when accepted, with the
    // entered values in place.
    virtual bool editNode(QString &title, QByteArray &icon, const TitleCheck &check) = 0;

    void setTexts(const QString &caption, const QString &addBase, const QString &addChild);
    AppContext &context() { return m_context; }

    void showEvent(QShowEvent *event) override;

private:
    void updateCommands();
    void showError(const QString &message);
    // Stores the tree and the paths; false (after saying why) when the
    // database refused. When another user stored the tree meanwhile, the
    // window reloads it after the message, giving up the changes made here.
    bool save();
    // Reads the tree again, keeping the selected node when its path remains.
    void reload();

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
