#include "reference/NodePaths.h"

#include "app/AppContext.h"
#include "storage/DataModule1.h"
#include "storage/Database.h"
#include "storage/FullTextRows.h"

#include <QHash>
#include <QSqlQuery>

#include <algorithm>
#include <functional>

namespace {

constexpr qsizetype kIdsPerStatement = 500;

struct PathTable
{
    QString table;
    QString dossierCondition; // empty: every dossier
};

QList<PathTable> pathTables(const AppContext &context, TreeKind kind)
{
    const QString dossier = QString::number(context.CurrentDossierId);
    if (kind == TreeKind::Location)
        return {{QStringLiteral("ARTICLE"), QString()}};
    // Magazines are shared (Id_File -1): their categories follow the tree too.
    const QString magazines = context.CurrentDossierId == -1
                                  ? QStringLiteral("Id_File=-1")
                                  : QStringLiteral("(Id_File=%1 OR Id_File=-1)").arg(dossier);
    return {{QStringLiteral("MAGAZINE"), magazines},
            {QStringLiteral("ARTICLE"), QStringLiteral("Id_File=") + dossier}};
}

// Gives every stored path of the changed branch the value computed from it, in one transaction.
int updateStoredPaths(AppContext &context, TreeKind kind, const TreePathChange &change,
                      const std::function<QString(const QString &)> &newValue)
{
    const QString &oldPath = change.oldPath;
    // An empty path would reach every row.
    if (oldPath.isEmpty())
        return 0;
    Database &db = *context.database;
    TDataModule1 *dm = context.dataModule.get();
    const QString column = QLatin1Char('[') + NodePathColumn(kind) + QLatin1Char(']');
    if (dm)
        dm->beginBatch();
    else
        db.exec(QStringLiteral("BEGIN"));
    int changed = 0;
    try {
        for (const PathTable &t : pathTables(context, kind)) {
            // LIKE narrows the rows; the exact rule is applied here, so wildcard
            // characters in a title ("_", "%") cannot widen the change.
            QString sql = QStringLiteral("SELECT Id, %1 FROM %2 WHERE ").arg(column, t.table);
            if (!t.dossierCondition.isEmpty())
                sql += t.dossierCondition + QStringLiteral(" AND ");
            sql += column + QStringLiteral(" LIKE ?");
            QSqlQuery q = db.exec(sql, {oldPath + QLatin1Char('%')});
            // Rows sharing a new value are updated together: renaming a top
            // node of a large dossier stays a handful of statements.
            QHash<QString, QStringList> idsByValue;
            QStringList order;
            QList<qint64> articles; // the articles changed: their category or location is indexed
            int found = 0;
            while (q.next()) {
                const QString stored = q.value(1).toString();
                if (!PathIsWithin(stored, oldPath) || !PathBelongsToChange(stored, change))
                    continue;
                const QString value = newValue(stored);
                auto it = idsByValue.find(value);
                if (it == idsByValue.end()) {
                    order << value;
                    it = idsByValue.insert(value, {});
                }
                it->append(QString::number(q.value(0).toLongLong()));
                if (t.table == QLatin1String("ARTICLE"))
                    articles << q.value(0).toLongLong();
                ++found;
            }
            q.finish();
            for (const QString &value : order) {
                const QStringList &ids = idsByValue[value];
                for (qsizetype at = 0; at < ids.size(); at += kIdsPerStatement) {
                    const QString update =
                        QStringLiteral("UPDATE %1 SET %2=? WHERE Id IN (%3)")
                            .arg(t.table, column, ids.mid(at, kIdsPerStatement).join(u','));
                    db.exec(update, {value.isNull() ? QVariant() : QVariant(value)});
                }
            }
            IndexArticles(db, articles);
            changed += found;
        }
    } catch (...) {
        if (dm)
            dm->rollbackBatch();
        else
            db.exec(QStringLiteral("ROLLBACK"));
        throw;
    }
    if (dm)
        dm->commitBatch();
    else
        db.exec(QStringLiteral("COMMIT"));
    return changed;
}

} // namespace

QString JoinNodePath(const QStringList &titles)
{
    return titles.join(QLatin1Char('/'));
}

QString NodePathColumn(TreeKind kind)
{
    return kind == TreeKind::Category ? QStringLiteral("Category") : QStringLiteral("Location");
}

bool PathIsWithin(const QString &stored, const QString &nodePath)
{
    if (nodePath.isEmpty() || stored.size() < nodePath.size())
        return false;
    if (!stored.startsWith(nodePath, Qt::CaseInsensitive))
        return false;
    return stored.size() == nodePath.size() || stored.at(nodePath.size()) == QLatin1Char('/');
}

QString RewritePath(const QString &stored, const QString &oldPath, const QString &newPath)
{
    return (newPath + stored.mid(oldPath.size())).left(kNodePathMaxLength);
}

namespace {

// The length of the longest of the paths that the stored path lies within, -1 for none.
qsizetype deepestOwner(const QString &stored, const QStringList &paths)
{
    qsizetype deepest = -1;
    for (const QString &p : paths)
        if (p.size() > deepest && PathIsWithin(stored, p))
            deepest = p.size();
    return deepest;
}

} // namespace

bool PathBelongsToChange(const QString &stored, const TreePathChange &change)
{
    if (!PathIsWithin(stored, change.oldPath))
        return false;
    const qsizetype own = std::max(deepestOwner(stored, change.ownPaths), change.oldPath.size());
    return own > deepestOwner(stored, change.otherPaths);
}

int ApplyPathChange(AppContext &context, TreeKind kind, const TreePathChange &change)
{
    if (change.newPath.isNull())
        // A null text: the field is emptied as an edit emptied by the user is.
        return updateStoredPaths(context, kind, change, [](const QString &) { return QString(); });
    if (change.oldPath == change.newPath)
        return 0;
    return updateStoredPaths(context, kind, change, [&](const QString &stored) {
        return RewritePath(stored, change.oldPath, change.newPath);
    });
}
