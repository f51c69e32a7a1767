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

// What a text is written for: a value typed or imported now, or a row an
// archive already holds, moved by a copy between engines or a restore.
enum class StoredTextUse { NewValue, ExistingRow };

// The one check of a text before it is written into a column, by a save, an
// import, a copy between engines or a restore: a control character (NUL,
// escape, the C1 codes...) is refused, since a NUL ends the text for every
// reader and a server cannot hold it. A tab is text (exports carry it both
// ways). Line breaks are kept in a memo column (size 0), whose controls show
// several lines; a new value of a sized column may not hold one, while a row
// already stored keeps it (both engines hold it, and a backup of it must
// restore). Empty when the text may be stored, else the reason, naming the
// field as given ("le champ « ARTICLE.Title » contient un caractère nul, que
// ce champ n'accepte pas").
QString StoredTextProblem(const QString &field, const QString &text, int size,
                          StoredTextUse use = StoredTextUse::NewValue);

// The text as the column TABLE.COLUMN of that size stores it: checked as
// above for a new value (DbError with the reason), then cut to the size
// (FitColumnText).
QString StoredColumnText(const QString &table, const QString &column, const QString &text, int size);
