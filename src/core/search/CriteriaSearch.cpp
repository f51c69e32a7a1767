/*
 * Drives the search result query and the value picker. OpenSearchQuery closes the result query,
 * sets its WHERE text and reopens it, and SearchResultRows then reads it by column position.
 * CriterionValues lists the distinct values offered for one criterion caption.
 */
#include "search/CriteriaSearch.h"

#include "search/Criteria.h"
#include "storage/Dataset.h"
#include "storage/TextHelpers.h"

void OpenSearchQuery(Dataset &searchQuery, const QString &where)
{
    // Closed before the WHERE text changes. Controls stay disabled while it reopens and are
    // re-enabled on both the success and the exception path, so a failed open never leaves them
    // held.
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
    // Column 0 is read as the id and column 1 as the title; any further column is ignored.
    for (int i = 0; i < searchQuery.recordCount(); ++i)
        rows.append({searchQuery.valueAt(i, 0).toLongLong(), searchQuery.valueAt(i, 1).toString()});
    return rows;
}

QStringList CriterionValues(Dataset &query, const QString &caption, int dossierId)
{
    ValueListColumn list;
    if (!LookupValueList(caption, list))
        return {};
    QStringList values = SplitLines(
        DistinctValues(query, list.column, list.table, list.restricted ? dossierId : -1, QString()));
    // Date values are rewritten for display only when they parse; a value that is not a valid date
    // stays as read.
    if (caption == QLatin1String("Date"))
        for (QString &value : values)
            if (const QDate date = IsoToDate(value); date.isValid())
                value = DateToDisplay(date);
    return values;
}
