#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class AppContext;
class Database;
class LanguageTexts;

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
// Checked as CheckedSortOrder does.
QString SortOrderText(const AppContext &context);

struct SortOrder
{
    QString text;
    QString warning; // French, naming the line; empty when every column exists
};
// The sort text of the data folder's file, its marked columns checked
// against those of ARTICLE when the database is open: a hand-edited line
// naming a column the table does not have gives the key order
// ("Article.Id") and a warning naming the line, rather than an engine error
// on every opening of the list and every printed list.
SortOrder CheckedSortOrder(const AppContext &context);
// The same check on lines (fileLines: the file line of each, 1 first; the
// index + 1 when not given). Throws DbError when the columns cannot be read.
SortOrder CheckSortLines(const QStringList &lines, Database &db, const QList<int> &fileLines = {});

// Shown when the data folder has no sort definition file.
QString SortListMissingText();

// The caption a line shows in the sort window. A "#String..." token (up to
// the end of the caption, trailing blanks aside) becomes the language text of
// section "SortField" named by the token without its "#" (default "Empty").
// A caption that then holds "SELECT " marks a free field: the statement
// written there is never run (the file lives in the data folder); the
// caption is the free field's label of the open dossier for the line's
// column (MiscNN of ARTICLE), read by the program's own statement (empty
// without a row). Throws DbError (French) when the column is no free field
// or the statement fails.
QString SortFieldCaption(const QString &line, const LanguageTexts &texts, Database &db, int dossierId);
// The same without running statements: a "SELECT " caption gives an empty text.
QString SortFieldPlainCaption(const QString &line, const LanguageTexts &texts);

// The sort order takes at most this many fields.
inline constexpr int kMaxSortFields = 10;
// "Vous ne pouvez pas sélectionner plus de 10 champs."
QString TooManySortFieldsText();
int MarkedSortLineCount(const QStringList &lines);
// Marks or unmarks line `index` (its first character becomes "*" or a blank).
// Marking is refused, the lines left as they were, when kMaxSortFields lines
// are marked already; unmarking is always allowed, so that a file holding
// more marks than that can come down to the limit. True when done.
bool SetSortLineMark(QStringList &lines, int index, bool marked);

// The lines with exactly the named fields marked: a name is a line's column
// or its caption (SortFieldPlainCaption), without regard to case or to
// blanks around it. The order of the lines, not of the names, gives the
// priority. Throws std::runtime_error (French message) for a name that no
// line has, or for more than kMaxSortFields fields.
QStringList MarkSortFields(const QStringList &lines, const QStringList &names, const LanguageTexts &texts);
// Marks the named fields in the data folder's file and writes it; returns
// the new sort text. Throws std::runtime_error (French message) when the
// file is missing or cannot be written, or for the reasons of MarkSortFields.
QString StoreSortFields(const AppContext &context, const QStringList &names);
