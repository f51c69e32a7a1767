/*
 * Connects NodeTree to the TREE_CATEGORY and TREE_LOCATION tables: it rebuilds a tree from stored
 * rows that carry a level, writes an edited tree back, and prepares the stored-path changes that
 * renames and deletions need. SaveTree claims the loaded version, applies the queued path changes,
 * rewrites every node with a fresh NodePos and then deletes the rows the tree no longer holds, all
 * in one batch that is rolled back on any exception. RenameTreeNode and DeleteTreeNode record
 * their TreePathChange from the tree as it is before they edit it. NodeTitleProblem checks a title
 * before it is applied.
 */
#include "reference/Trees.h"

#include "app/AppContext.h"
#include "reference/NodePaths.h"
#include "storage/DataModule1.h"
#include "storage/Database.h"
#include "storage/TreeVersion.h"

#include <QSet>

#include <algorithm>

// Rows come in display order with their level, and each one is placed by comparing its level with
// the previous row's. depth holds the depth actually given, which differs from the stored level
// when the levels skip.
TreeShape PlaceRowsByLevel(const QVector<int> &levels)
{
    const int n = int(levels.size());
    TreeShape s;
    s.parent.fill(-1, n);
    s.children.resize(n);
    QVector<int> depth(n, 0);
    auto siblings = [&](int parent) -> QVector<int> & { return parent < 0 ? s.roots : s.children[parent]; };
    // A negative at appends the row to its parent's children; any other value inserts it at that
    // position.
    auto place = [&](int row, int parent, qsizetype at) {
        s.parent[row] = parent;
        depth[row] = parent < 0 ? 0 : depth[parent] + 1;
        QVector<int> &list = siblings(parent);
        list.insert(at < 0 ? list.size() : at, row);
    };
    auto placeAfter = [&](int row, int sibling) {
        const int parent = s.parent[sibling];
        place(row, parent, siblings(parent).indexOf(sibling) + 1);
    };
    // The node before this one in display order: the deepest last descendant
    // of its previous sibling, else its parent.
    auto before = [&](int node) {
        const int parent = s.parent[node];
        const QVector<int> &list = siblings(parent);
        const qsizetype pos = list.indexOf(node);
        if (pos <= 0)
            return parent;
        int x = list[pos - 1];
        while (!s.children[x].isEmpty())
            x = s.children[x].last();
        return x;
    };

    int previous = -1;
    int previousLevel = 0;
    for (int row = 0; row < n; ++row) {
        const int level = levels[row];
        // At the same level as the previous row, the row becomes its next sibling. The very first
        // row, at level 0, goes to the top level.
        if (level == previousLevel) {
            if (previous < 0)
                place(row, -1, -1);
            else
                placeAfter(row, previous);
        } else if (level > previousLevel) {
            // Any rise in level, even by more than one, makes the row a child of the previous row:
            // levels 0, 2 give the second row depth 1. A first row above level 0 goes to the top
            // level, since previous is still -1.
            place(row, previous, -1);
        } else {
            // A fall in level walks back through display order to the nearest node whose depth
            // equals the level and places the row after it. With levels 0, 1, 2, 1, before(row 2)
            // gives row 1, at depth 1, so row 3 follows row 1 under row 0. When no node is found,
            // the row goes to the top level.
            int x = previous;
            while (x >= 0 && depth[x] != level)
                x = before(x);
            if (x < 0)
                place(row, -1, -1);
            else
                placeAfter(row, x);
        }
        previous = row;
        previousLevel = level;
    }
    return s;
}

QString TreeTableName(TreeKind kind)
{
    return kind == TreeKind::Category ? QStringLiteral("TREE_CATEGORY") : QStringLiteral("TREE_LOCATION");
}

Dataset &TreeDataset(AppContext &context, TreeKind kind)
{
    TDataModule1 &dm = *context.dataModule;
    return kind == TreeKind::Category ? dm.TreeCategory() : dm.TreeLocation();
}

QVector<TreeRow> ReadTreeRows(Dataset &ds, TreeKind kind)
{
    QVector<TreeRow> rows;
    ds.close();
    // Id_File>=-1 takes the shared rows (Id_File -1) as well as those of every dossier. The rows
    // are used in the order the dataset yields them, as display order.
    ds.setWhere(QStringLiteral("WHERE Id_File>=-1"));
    ds.open();
    // A table without a NodeImg column still loads; its location nodes simply have no picture.
    const bool icons = kind == TreeKind::Location && ds.hasField(QStringLiteral("NodeImg"));
    rows.reserve(ds.recordCount());
    for (ds.first(); !ds.eof(); ds.next()) {
        TreeRow r;
        r.id = ds.value(QStringLiteral("Id")).toLongLong();
        r.title = ds.asString(QStringLiteral("NodeTitle"));
        r.level = ds.value(QStringLiteral("NodeLevel")).toInt();
        if (icons)
            r.icon = ds.value(QStringLiteral("NodeImg")).toByteArray();
        rows.append(r);
    }
    ds.close();
    return rows;
}

TreeChangedError::TreeChangedError()
    : DbError(QStringLiteral("L'arborescence a été modifiée par un autre utilisateur depuis que vous l'avez "
                             "ouverte : vos modifications n'ont pas été enregistrées et sont abandonnées.\r"
                             "Elle va être relue telle qu'elle est enregistrée maintenant ; refaites-y vos "
                             "modifications."))
{}

void LoadTree(AppContext &context, NodeTree &tree)
{
    // The version is read before the rows, so a change landing between the two reads leaves the
    // kept version behind the stored one rather than ahead of it.
    const int version = ReadTreeVersion(*context.database, TreeTableName(tree.kind()));
    tree.setRows(ReadTreeRows(TreeDataset(context, tree.kind()), tree.kind()));
    tree.setVersion(version);
}

int SaveTree(AppContext &context, NodeTree &tree)
{
    TDataModule1 &dm = *context.dataModule;
    Database &db = *context.database;
    Dataset &ds = TreeDataset(context, tree.kind());
    const bool location = tree.kind() == TreeKind::Location;
    const QString allRows = QStringLiteral("WHERE Id_File>=-1");
    // Row Ids reach the nodes only after the commit, through persistent indexes, so a rolled-back
    // save leaves new nodes at -1.
    QList<std::pair<QPersistentModelIndex, qint64>> stored;
    // Ids written in this save; every row of the table outside this set is deleted afterwards.
    QSet<qint64> kept;
    int rewritten = 0;
    // Nothing to store: another program's later version of the tree stays.
    if (!tree.isModified() && tree.pathChanges().isEmpty())
        return 0;

    // Path rewrites, node writes and deletions share this batch; ApplyPathChange runs inside it
    // rather than opening a transaction of its own.
    dm.beginBatch();
    try {
        // First of all, the tree must still be the one loaded: otherwise its
        // rows would be written over another user's work.
        if (!ClaimTreeVersion(db, TreeTableName(tree.kind()), tree.version()))
            throw TreeChangedError();
        // The paths first, as the user changed them: a later change may
        // concern a path that an earlier one produced.
        for (const TreePathChange &change : tree.pathChanges())
            rewritten += ApplyPathChange(context, tree.kind(), change);
        // NodePos is numbered 0, 1, 2 and so on in display order at each save, and every node is
        // rewritten, because its position or level may have shifted.
        int position = 0;
        for (const QModelIndex &index : tree.depthFirst()) {
            const TreeNode *n = tree.node(index);
            ds.close();
            // A new node is appended through a filter that matches no row (Id=-1).
            if (n->rowId < 0) {
                ds.setWhere(QStringLiteral("WHERE Id=-1"));
                ds.open();
                ds.append();
                // Categories carry the dossier they were made in; location rows
                // are shared like the tree that shows them.
                ds.setValue(QStringLiteral("Id_File"), location ? -1 : context.CurrentDossierId);
            } else {
                ds.setWhere(QStringLiteral("WHERE Id=") + QString::number(n->rowId));
                ds.open();
                ds.edit(); // a row removed meanwhile is stored anew
                if (ds.state() == Dataset::State::Insert)
                    ds.setValue(QStringLiteral("Id_File"), location ? -1 : context.CurrentDossierId);
            }
            ds.setValue(QStringLiteral("NodePos"), position++);
            ds.setValue(QStringLiteral("NodeTitle"), n->title);
            ds.setValue(QStringLiteral("NodeLevel"), n->depth());
            // An empty picture is stored as NULL rather than as zero bytes.
            if (location)
                ds.setValue(QStringLiteral("NodeImg"), n->icon.isEmpty() ? QVariant() : QVariant(n->icon));
            ds.post();
            // currentKey gives the Id of the row just posted, including the Id a new row has just
            // been given.
            const qint64 id = ds.currentKey();
            kept.insert(id);
            stored.append({QPersistentModelIndex(index), id});
            ds.close();
        }
        ds.setWhere(allRows);

        // Whatever the tree no longer holds leaves the table.
        const QString table = TreeTableName(tree.kind());
        QList<qint64> gone;
        // No Id_File filter here: every row not written in this save is deleted, whatever its
        // dossier.
        QSqlQuery q = db.select(QStringLiteral("SELECT Id FROM ") + table);
        while (q.next())
            if (!kept.contains(q.value(0).toLongLong()))
                gone << q.value(0).toLongLong();
        // The Ids are gathered and the select finished before any DELETE runs.
        q.finish();
        for (qint64 id : gone)
            db.exec(QStringLiteral("DELETE FROM %1 WHERE Id=?").arg(table), {id});
        dm.commitBatch();
    } catch (...) {
        // The dataset's filter is put back to every row before the rollback, and the tree keeps
        // its pending changes and version.
        ds.close();
        ds.setWhere(allRows);
        dm.rollbackBatch();
        throw;
    }
    // Reached only after the commit, so a failed save leaves the version, the row Ids and the
    // pending changes as they were.
    for (const auto &[index, id] : stored)
        tree.setRowId(index, id);
    tree.setVersion(tree.version() + 1);
    tree.markSaved();
    return rewritten;
}

QString DeleteBranchQuestion()
{
    return QStringLiteral("Désirez-vous supprimer cette branche ?");
}

QString SaveTreeChangesQuestion()
{
    return QStringLiteral("Enregistrer les modifications ?");
}

QString NodeTitleProblem(const NodeTree &tree, const QModelIndex &parent, const QString &title,
                         const QModelIndex &self)
{
    // A node keeping its own title is always accepted, even if that title now breaks a rule below.
    if (const TreeNode *n = tree.node(self); n && n->title == title)
        return {};
    // A "/" would split the title into two levels in every stored path.
    if (title.contains(QLatin1Char('/')))
        return QStringLiteral("Le titre d'une branche ne peut pas contenir le caractère \"/\" : "
                              "il sépare les branches dans les chemins enregistrés.");
    for (int row = 0; row < tree.rowCount(parent); ++row) {
        const QModelIndex sibling = tree.index(row, 0, parent);
        if (sibling == self)
            continue;
        const QString existing = tree.node(sibling)->title;
        // Compared without regard to case, as PathIsWithin compares, so "Sport" and "sport" cannot
        // be siblings.
        if (existing.compare(title, Qt::CaseInsensitive) == 0)
            return QStringLiteral("Une branche de même niveau porte déjà le titre \"%1\".\r"
                                  "Choisissez un autre titre.")
                .arg(existing);
    }
    // Articles keep at most kNodePathMaxLength characters of a path: a longer
    // one would be cut when filed, and the article would then belong to no
    // node. The node's descendants take the new title into their paths too.
    const QString parentPath = tree.path(parent);
    // The length of the path with the new title: the parent's path, a "/" unless the node is at
    // top level, then the title. Parent "Economie" and title "Industrie" give 8 + 1 + 9 = 18.
    const qsizetype own = (parentPath.isEmpty() ? 0 : parentPath.size() + 1) + title.size();
    qsizetype longest = own;
    // For an existing node, each descendant is measured with the new prefix: its current length,
    // minus the node's current path length, plus own. Renaming "A/B" (3) to "A/Bxx" gives own 5,
    // so "A/B/C" (5) becomes 5 + 5 - 3 = 7, the length of "A/Bxx/C".
    if (tree.node(self)) {
        const qsizetype selfLength = tree.path(self).size();
        for (const QModelIndex &i : tree.depthFirst()) {
            bool below = false;
            // The walk starts at i's parent, so the node itself is not counted; only its
            // descendants are.
            for (QModelIndex up = i.parent(); up.isValid() && !below; up = up.parent())
                below = up == self;
            if (below)
                longest = std::max(longest, own + tree.path(i).size() - selfLength);
        }
    }
    if (longest > kNodePathMaxLength)
        return QStringLiteral("Avec ce titre, le chemin d'une branche compterait %1 caractères : un "
                              "article n'en garde que %2.\rChoisissez un titre plus court.")
            .arg(longest)
            .arg(kNodePathMaxLength);
    return {};
}

namespace {

// The change of stored paths that renaming (or deleting: a null new path)
// the node calls for, with the paths of the tree as it is now.
TreePathChange pathChange(const NodeTree &tree, const QModelIndex &node, const QString &newPath)
{
    TreePathChange change;
    change.oldPath = tree.path(node);
    change.newPath = newPath;
    // Each node whose path lies within the old path is classed as in the changed branch or outside
    // it. When a top-level "Sport" is renamed while a twin "Sport" exists, the twin goes to
    // otherPaths.
    for (const QModelIndex &i : tree.depthFirst()) {
        const QString path = tree.path(i);
        if (!PathIsWithin(path, change.oldPath))
            continue;
        bool inBranch = false;
        // The walk starts at i itself, so the changed node lands in ownPaths.
        for (QModelIndex up = i; up.isValid() && !inBranch; up = up.parent())
            inBranch = up == node;
        (inBranch ? change.ownPaths : change.otherPaths) << path;
    }
    return change;
}

} // namespace

void RenameTreeNode(NodeTree &tree, const QModelIndex &index, const QString &title, const QByteArray &icon)
{
    const TreeNode *n = tree.node(index);
    if (!n)
        return;
    const QString oldPath = n->path();
    const QString parentPath = n->parent ? n->parent->path() : QString();
    // The root's path is empty, so a top-level node's new path is its bare title.
    const QString newPath = parentPath.isEmpty() ? title : parentPath + QLatin1Char('/') + title;
    // The change is recorded before setTitle, because pathChange reads the tree's current paths.
    // An edit of the icon alone records nothing.
    if (newPath != oldPath)
        tree.addPathChange(pathChange(tree, index, newPath));
    tree.setTitle(index, title);
    if (tree.kind() == TreeKind::Location)
        tree.setIcon(index, icon);
}

void DeleteTreeNode(NodeTree &tree, const QModelIndex &index)
{
    if (!tree.node(index))
        return;
    // Built before the removal, while the branch's paths can still be read; the null new path
    // makes the save clear those stored paths.
    tree.addPathChange(pathChange(tree, index, QString()));
    tree.removeNode(index);
}

TreeSelection InitialTreeSelection(const NodeTree &tree, const QString &path)
{
    TreeSelection s;
    if (path.isEmpty())
        return s;
    // findPath matches exactly and with regard to case, so a path differing only in case selects
    // nothing.
    s.selected = tree.findPath(path);
    if (!s.selected.isValid())
        return s;
    // A node with children is expanded itself. A leaf expands its parent so that it shows, and a
    // top-level leaf gets the invalid index.
    s.expanded = tree.rowCount(s.selected) > 0 ? s.selected : s.selected.parent();
    return s;
}
