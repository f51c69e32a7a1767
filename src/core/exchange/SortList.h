#pragma once

#include <QString>
#include <QStringList>

class AppContext;

// The sort definition file of the data folder: one line per sortable field,
// "*Caption=Column" for a field of the sort order, " Caption=Column" for one
// that is not. The order of the lines is the priority of the marked fields.

// "SortList.def" in the data folder.
QString SortListPath(const AppContext &context);

// The lines of a sort definition file (UTF-8 or Windows-1252), each cut to 255
// characters; empty lines are dropped. An empty list when the file cannot be read.
QStringList ReadSortLines(const QString &path);
// Writes the lines in Windows-1252, each followed by CR LF, through a temporary
// file; throws a French message when the file cannot be written.
void WriteSortLines(const QString &path, const QStringList &lines);

// True when the line's first character is the "*" mark.
bool IsSortLineMarked(const QString &line);
// Characters 2 up to the one before the first "=".
QString SortLineCaption(const QString &line);
// The column after the first "=" (empty without one).
QString SortLineColumn(const QString &line);

// "[Col1], [Col2]" for the marked lines in their order, "Article.Id" when none
// is marked, cut to 255 characters.
QString SortOrderTextFromLines(const QStringList &lines);
// The sort text of the data folder's file; empty when the file does not exist.
QString SortOrderText(const AppContext &context);
