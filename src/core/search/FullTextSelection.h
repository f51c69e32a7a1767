#pragma once

#include <QString>

class AppContext;
class Database;

// The current selection that the text export, the article-list reports and
// the HTML list apply: the rows of the last multi-criteria search, or the
// last full-text search when that came after them (AppContext::fullTextSelection).

// "WHERE ARTICLE.Id_File=<dossier> AND ARTICLE.Id IN (...)": the articles of
// the dossier that the full-text query finds now. Throws DbError (also for a
// query that cannot run).
QString FullTextSelectionWhere(Database &db, const QString &query, int dossierId);

// The WHERE text of the current selection for a dossier. Throws DbError.
QString CurrentSelectionWhere(AppContext &context, int dossierId);
// Whether the current selection says more than the dossier condition.
bool HasCurrentSelection(const AppContext &context, int dossierId);
