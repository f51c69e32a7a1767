#pragma once

#include <QHash>
#include <QString>

class Database;

// The number of characters each sized text column of a table holds
// (VARCHAR(128) gives 128), read from the database's own column definitions,
// keyed by the column name in lower case. Memo columns and columns of other
// types have no entry. Throws DbError.
QHash<QString, int> TextColumnSizes(Database &db, const QString &table);

// The size of one column from such a table; 0 when the column is not sized.
int ColumnSize(const QHash<QString, int> &sizes, const QString &column);

// The text cut to the column's size (unchanged for an unsized column).
QString FitColumnText(const QString &text, int size);
