#pragma once

#include "reference/NodeTree.h"

#include <QString>
#include <QStringList>

class AppContext;

// Articles and magazines do not keep a node's key but its path, the titles
// from the top-level node down to it joined by "/" ("Economie/Industrie"),
// in ARTICLE.Category, ARTICLE.Location and MAGAZINE.Category. These
// functions keep those texts in step with the trees.

constexpr int kNodePathMaxLength = 255;

QString JoinNodePath(const QStringList &titles);
// The column of ARTICLE holding the paths of a tree: "Category" or "Location".
QString NodePathColumn(TreeKind kind);

// True when a stored path names the node or one of its descendants: equal to
// the node's path, or beginning with it followed by "/". Letters compare
// without regard to case, as the database compares texts; a path that merely
// begins with the same characters ("Sportifs" for "Sport") is another node.
bool PathIsWithin(const QString &stored, const QString &nodePath);
// The stored path once the node's path changed from oldPath to newPath,
// cut to 255 characters.
QString RewritePath(const QString &stored, const QString &oldPath, const QString &newPath);

// True when a stored path within the change's old path belongs to the
// changed branch: the deepest of the nodes it lies within is the changed node
// or one of its descendants, and no other node of the same depth of path
// (a twin title) claims it as much.
bool PathBelongsToChange(const QString &stored, const TreePathChange &change);

// Rewrites (or, for a deletion, clears) the stored paths that belong to the
// changed branch: categories in MAGAZINE (the open dossier's and the shared
// ones, Id_File -1) then in the open dossier's articles; locations in the
// articles of every dossier. Returns the number of rows changed. Runs in one
// transaction, or in the caller's. Throws DbError (the changes are then undone).
int ApplyPathChange(AppContext &context, TreeKind kind, const TreePathChange &change);
