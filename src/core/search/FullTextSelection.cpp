/*
 * Turns the current selection into a WHERE text for one dossier. When
 * AppContext::fullTextSelection is not empty, it takes precedence: the full-text query is run now
 * and the keys it finds become an IN list. Otherwise the multi-criteria selection is built from
 * the context.
 */
#include "search/FullTextSelection.h"

#include "app/AppContext.h"
#include "search/Criteria.h"
#include "search/FullTextQuery.h"
#include "search/FullTextSearch.h"
#include "search/SelectionCriteria.h"
#include "storage/Database.h"
#include "storage/DbError.h"

#include <QStringList>

#include <algorithm>

QString FullTextSelectionWhere(Database &db, const QString &query, int dossierId)
{
    // The text is parsed here and searched in this one dossier only. A query that cannot run
    // surfaces as DbError from the search.
    QList<qint64> ids = FullTextArticleIds(db, ParseFullTextQuery(query), {dossierId});
    // In key order: the same statement whatever order the engine found them in.
    std::sort(ids.begin(), ids.end());
    QStringList keys;
    keys.reserve(ids.size());
    for (qint64 id : ids)
        keys.append(QString::number(id));
    if (keys.isEmpty())
        keys.append(QStringLiteral("-1")); // no article has this key: an empty selection
    return DossierCondition(dossierId) + QStringLiteral(" AND ARTICLE.Id IN (") +
           keys.join(QLatin1Char(',')) + QLatin1Char(')');
}

QString CurrentSelectionWhere(AppContext &context, int dossierId)
{
    if (!context.fullTextSelection.isEmpty()) {
        if (!context.database)
            throw DbError(QStringLiteral("La base de données n'est pas ouverte."));
        return FullTextSelectionWhere(*context.database, context.fullTextSelection, dossierId);
    }
    return BuildSelectionWhere(context.selection, dossierId);
}

bool HasCurrentSelection(const AppContext &context, int dossierId)
{
    // Only the query's validity is checked, and the query is not run. A valid query that finds
    // nothing therefore still counts as a selection.
    if (!context.fullTextSelection.isEmpty())
        return ParseFullTextQuery(context.fullTextSelection).isValid();
    return HasSelectionCriteria(context.selection, dossierId);
}
