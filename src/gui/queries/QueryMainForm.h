#pragma once

#include "queries/QueryTree.h"

#include <QDialog>

#include <memory>

class AppContext;
class QLabel;
class QMenu;
class QPushButton;
class QTextBrowser;
class QTreeWidgetItem;
class TDefinitionTree;
class TQueryBuilder;

namespace Ui {
class QueryMainForm;
}

// "  Visualiseur de requêtes": the tree of saved queries and the result page
// of the selected one. The tree is written back when the window closes.
class TQueryMainForm : public QDialog
{
    Q_OBJECT
public:
    explicit TQueryMainForm(AppContext &context, QWidget *parent = nullptr);
    ~TQueryMainForm() override;

    TDefinitionTree *tree() const { return m_tree; }
    // The text export of the last run (labels, then rows, tab separated).
    QString exportText() const { return m_exportText; }

    // Tree menu entries, also reached by the tests.
    void Popup_Tree_AddFolderClick();
    void Popup_Tree_AddSubFolderClick();
    void Popup_Tree_AddRequestClick();
    void Popup_Tree_CopyClick();
    void Popup_Tree_EditClick();
    void Popup_Tree_DeleteClick();
    void Popup_Export_TextClick();
    void Popup_Export_HtmlClick();

protected:
    TQueryMainForm(AppContext &context, QueryTreeKind kind, QWidget *parent);
    // Lays out the window around the result area given by the subclass. The
    // area is made first, so that it keeps its place in the tab order.
    void build(QWidget *resultArea, const QString &addEntry);

    virtual std::unique_ptr<TQueryBuilder> createBuilder();
    // Runs the definition of a node and shows its result.
    virtual void runNode(qint64 key, const QString &title);
    virtual void clearResult();
    virtual QString temporaryPage() const;
    virtual QString exportTextTitle() const;
    virtual QString exportHtmlTitle() const;
    virtual QString noSelectionTitle() const;
    virtual void UpdateButtons();

    void closeEvent(QCloseEvent *event) override;
    void done(int result) override;

    bool isQuery(const QTreeWidgetItem *item) const;
    QString textSection() const;
    // Shows the failure of a run in the French message of the program.
    void showRunFailure(const QString &title, const QString &message);

    std::unique_ptr<Ui::QueryMainForm> m_ui;
    AppContext &m_context;
    QueryTreeKind m_kind;
    // Shortcuts into m_ui, shared with the statistics viewer.
    TDefinitionTree *m_tree = nullptr;
    QLabel *m_resultTitle = nullptr;
    // How many articles the last run found, under the title.
    QLabel *m_found = nullptr;
    QTextBrowser *m_browser = nullptr;
    QMenu *m_treeMenu = nullptr;
    QMenu *m_exportMenu = nullptr;
    QString m_exportText;
    bool m_saved = false;

private:
    void tree_QueryClick();
    void showTreeMenu(const QPoint &pos, bool fromAddButton);
    QString askName(const QString &label, const QString &text);
    void addFolder(QTreeWidgetItem *parent, const QString &label);
    void addDefinition(QTreeWidgetItem *parent, const QStringList &definition);
    void saveTree();
};
