#include "search/CriteriaSearch.h"

#include "storage/Dataset.h"

void OpenSearchQuery(Dataset &searchQuery, const QString &where)
{
    searchQuery.close();
    searchQuery.disableControls();
    try {
        searchQuery.setWhere(where);
        searchQuery.open();
    } catch (...) {
        searchQuery.enableControls();
        throw;
    }
    searchQuery.enableControls();
}

QList<SearchResultRow> SearchResultRows(Dataset &searchQuery)
{
    // By position: the query selects three columns called Title.
    QList<SearchResultRow> rows;
    for (int i = 0; i < searchQuery.recordCount(); ++i)
        rows.append({searchQuery.valueAt(i, 0).toLongLong(), searchQuery.valueAt(i, 1).toString()});
    return rows;
}
