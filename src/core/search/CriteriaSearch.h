#pragma once

#include <QList>
#include <QString>

class Dataset;

// Puts the WHERE text into the result query and opens it, its controls
// held while it reads. Throws DbError as the engine reports it.
void OpenSearchQuery(Dataset &searchQuery, const QString &where);

struct SearchResultRow
{
    qint64 id = 0;
    QString title;
};

// The article Id and title of every row of the open result query, in the
// order the result window shows them.
QList<SearchResultRow> SearchResultRows(Dataset &searchQuery);
