// "Fichier > Actualiser" (F5) and the main window's following of what other
// programs change on a server archive: the article shown, the dossier's list
// of articles, the browse tree, the dossier itself.
//
// The server logs every change by trigger (CHANGE_LOG) and the window polls
// that log every two seconds (ChangeWatch): psqlODBC gives no way to receive
// LISTEN/NOTIFY notifications, and one indexed query costs well under a
// millisecond. On the embedded file one program holds the archive: no timer
// runs, and F5 reads everything again all the same.

#include "main/MainForm.h"

#include "app/AppContext.h"
#include "main/BrowseTree.h"
#include "main/Dossiers.h"
#include "storage/DataModule1.h"
#include "storage/Database.h"
#include "storage/Dataset.h"
#include "storage/DbError.h"
#include "toolkit/Dialogs.h"
#include "ui_MainForm.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>

namespace {

// Within five seconds of a change, at one cheap query per poll.
constexpr int kPollMilliseconds = 2000;

const QString kDossierDeletedText = QStringLiteral("Ce dossier a été supprimé par un autre utilisateur.");

// One step of the way from the tree's top to a node: its kind, its record
// key (tree nodes and groups have none) and its text.
struct TreeStep
{
    QString kind;
    qint64 key = -1;
    QString text;
};
using TreePath = QVector<TreeStep>;

TreePath treePath(const BrowseTreeModel &model, QModelIndex index)
{
    TreePath path;
    while (index.isValid()) {
        const DataTree data = model.dataTree(index);
        path.prepend({data.kind, data.key, model.text(index)});
        index = index.parent();
    }
    return path;
}

// The node at the end of the path in the tree as it is now: a record by its
// key, a group or a tree node by its text; invalid once a step is gone.
QModelIndex findPath(const BrowseTreeModel &model, const TreePath &path)
{
    QModelIndex parent;
    for (const TreeStep &step : path) {
        QModelIndex found;
        const int rows = model.rowCount(parent);
        for (int row = 0; row < rows && !found.isValid(); ++row) {
            const QModelIndex child = model.index(row, 0, parent);
            const DataTree data = model.dataTree(child);
            if (data.kind != step.kind)
                continue;
            if (step.key >= 0 ? data.key == step.key : model.text(child) == step.text)
                found = child;
        }
        if (!found.isValid())
            return {};
        parent = found;
    }
    return parent;
}

bool listsArticles(const BrowseTreeModel &model, const QModelIndex &index)
{
    const int rows = model.rowCount(index);
    for (int row = 0; row < rows; ++row)
        if (model.dataTree(model.index(row, 0, index)).kind == BrowseKind::Article)
            return true;
    return false;
}

} // namespace

void TMainForm::connectRefreshCommands()
{
    QAction *refresh = action("Popup_File_Refresh");
    refresh->setShortcut(QKeySequence(Qt::Key_F5));
    // F5 works wherever the focus is in the window, menus closed.
    QWidget::addAction(refresh);
    connect(refresh, &QAction::triggered, this, &TMainForm::Popup_File_RefreshClick);

    m_changeTimer = new QTimer(this);
    m_changeTimer->setObjectName(QStringLiteral("ChangeTimer"));
    m_changeTimer->setInterval(kPollMilliseconds);
    connect(m_changeTimer, &QTimer::timeout, this, &TMainForm::ChangeTimerTimer);
    if (!m_context.dataModule || !m_context.database)
        return;
    m_changeWatch = std::make_unique<ChangeWatch>(*m_context.database);
    if (m_changeWatch->isActive()) {
        m_changeWatch->skipToNow();
        m_changeTimer->start();
    }
    // An article left in peace again takes what others changed meanwhile.
    connect(&m_context.dataModule->Article(), &Dataset::stateChanged, this, [this] {
        if (m_pendingChanges.any() && !m_context.dataModule->Article().isEditing())
            QTimer::singleShot(0, this, &TMainForm::applyPendingChanges);
    });
}

void TMainForm::ChangeTimerTimer()
{
    if (!m_changeWatch || m_applyingChanges)
        return;
    qint64 shown = -1;
    if (m_context.dataModule && m_context.dataModule->Article().isOpen())
        shown = m_context.dataModule->Article().currentKey();
    ShowOtherChanges(m_changeWatch->poll(m_context.CurrentDossierId, shown));
}

void TMainForm::ShowOtherChanges(const WatchedChanges &changes)
{
    m_pendingChanges |= changes;
    applyPendingChanges();
}

void TMainForm::applyPendingChanges()
{
    if (!m_pendingChanges.any() || m_applyingChanges || !m_context.dataModule)
        return;
    if (m_context.CurrentDossierId < 0) {
        m_pendingChanges = WatchedChanges();
        return;
    }
    // Not under a window the user works in, nor inside the program's own
    // transaction: once they are done.
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget() ||
        (m_context.database && m_context.database->inTransaction()))
        return;
    m_applyingChanges = true;
    const WatchedChanges changes = m_pendingChanges;
    if (changes.dossierDeleted) {
        m_pendingChanges = WatchedChanges();
        dossierDeletedElsewhere();
        m_applyingChanges = false;
        return;
    }
    // The article being edited, or typed into, is left as it is: it takes
    // the changes after its save or its cancel (a save that meets another
    // user's change of the same field asks first).
    // (A keystroke in a field puts the article into edit at once.)
    const bool typing = m_context.dataModule->Article().isEditing();
    m_pendingChanges = WatchedChanges();
    if (typing) {
        m_pendingChanges.article = changes.article;
        m_pendingChanges.list = changes.list;
    }
    if (changes.dossier)
        rereadDossierName();
    if (changes.labels)
        LoadCustomLabels();
    if (changes.tree)
        rebuildBrowseTreeKeepingPosition();
    if (!typing && (changes.list || changes.article))
        requeryArticleList();
    UpdateControls();
    m_applyingChanges = false;
}

void TMainForm::Popup_File_RefreshClick()
{
    if (!m_context.dataModule || m_context.CurrentDossierId < 0 || m_applyingChanges)
        return;
    // Reading again would throw the typing away: it is saved first (a
    // refused save keeps it, and the refresh waits).
    if (!runCommand([this] { PostIfEditing(m_context.dataModule->Article()); }))
        return;
    if (m_changeWatch)
        m_changeWatch->skipToNow();
    m_pendingChanges = WatchedChanges();
    std::optional<QString> name;
    if (!runCommand([&] { name = StoredDossierName(*m_context.database, m_context.CurrentDossierId); }))
        return;
    m_applyingChanges = true;
    if (!name) {
        dossierDeletedElsewhere();
    } else {
        showDossierName(*name);
        LoadCustomLabels();
        rebuildBrowseTreeKeepingPosition();
        requeryArticleList();
        UpdateControls();
    }
    m_applyingChanges = false;
}

void TMainForm::requeryArticleList()
{
    Dataset &article = m_context.dataModule->Article();
    if (!article.isOpen() || article.isEditing())
        return;
    const qint64 key = article.currentKey();
    const int row = article.recNo();
    runCommand([&] {
        article.disableControls();
        try {
            article.close();
            article.open();
            // The same article; when it is gone, the one now in its row.
            if (!(key >= 0 && article.locateKey(key)) && row > 0 && article.recordCount() > 0)
                article.moveTo(qMin(row, article.recordCount() - 1));
        } catch (...) {
            article.enableControls();
            throw;
        }
        // The page of the article (authors, events, pictures, files) is
        // shown again by the notification this sends.
        article.enableControls();
    });
}

void TMainForm::rebuildBrowseTreeKeepingPosition()
{
    if (!m_browseTree || m_context.CurrentDossierId < 0)
        return;
    QTreeView *tree = m_ui->Tree_Global;
    const BrowseTreeModel &model = *m_browseTree;
    // The nodes open and those whose articles were listed, parents first.
    QVector<std::pair<TreePath, bool>> opened; // path, articles listed
    QVector<TreePath> listedClosed;
    std::function<void(const QModelIndex &)> visit = [&](const QModelIndex &parent) {
        const int rows = model.rowCount(parent);
        for (int row = 0; row < rows; ++row) {
            const QModelIndex child = model.index(row, 0, parent);
            const bool listed = listsArticles(model, child);
            if (tree->isExpanded(child)) {
                opened.append({treePath(model, child), listed});
                visit(child);
            } else if (listed) {
                listedClosed.append(treePath(model, child));
            }
        }
    };
    visit(QModelIndex());
    const TreePath current = treePath(model, tree->currentIndex());
    const int scroll = tree->verticalScrollBar()->value();

    clearBrowseTree();
    BuildBrowseTree();
    QString error;
    auto relist = [&](const QModelIndex &index) {
        if (!error.isEmpty())
            return;
        try {
            m_browseTree->ListArticles(index);
        } catch (const DbError &e) {
            error = e.message();
        }
    };
    for (const auto &[path, listed] : opened) {
        const QModelIndex index = findPath(model, path);
        if (!index.isValid())
            continue;
        if (listed)
            relist(index);
        tree->expand(index);
    }
    for (const TreePath &path : listedClosed) {
        const QModelIndex index = findPath(model, path);
        if (index.isValid())
            relist(index);
    }
    const QModelIndex again = findPath(model, current);
    if (again.isValid())
        tree->selectionModel()->setCurrentIndex(again, QItemSelectionModel::ClearAndSelect);
    tree->verticalScrollBar()->setValue(scroll);
    if (!error.isEmpty())
        Dialogs::instance().error(this, error);
}

void TMainForm::rereadDossierName()
{
    std::optional<QString> name;
    try {
        name = StoredDossierName(*m_context.database, m_context.CurrentDossierId);
    } catch (const DbError &) {
        return; // the title keeps the name it had
    }
    if (name)
        showDossierName(*name);
}

void TMainForm::dossierDeletedElsewhere()
{
    Dataset &article = m_context.dataModule->Article();
    QString text = kDossierDeletedText;
    if (article.isEditing())
        text +=
            QStringLiteral("\rLes modifications de l'article en cours ne peuvent plus être enregistrées.");
    text += QStringLiteral("\rIl va être fermé.");
    Dialogs::instance().warning(this, text);
    // Nowhere to save the article to: the dossier is closed as it stands.
    try {
        if (article.isEditing())
            article.cancel();
    } catch (const DbError &) {
    }
    leaveDossier();
}
