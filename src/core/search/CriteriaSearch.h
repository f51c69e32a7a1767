#pragma once

#include <QList>
#include <QString>
#include <QStringList>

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

// The values the value picker offers for a caption: the distinct values of
// its column (dates as typed, dd/mm/yyyy), through the scratch query; an
// empty list for a caption the value-list table does not know. Throws
// DbError as the engine reports it.
QStringList CriterionValues(Dataset &query, const QString &caption, int dossierId);
