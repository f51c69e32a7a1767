#pragma once

#include <QString>
#include <QStringList>

// Line-oriented editing of SQL statements held as text, one clause per line,
// and the literals written into such text.

// The lines of a statement text (CR LF, LF or CR end a line).
QStringList SplitStatementLines(const QString &text);
// The text with line `index` replaced by `newLine`, lines joined with CR LF;
// throws DbError when there is no such line (for example a -1 from a Find...Line).
QString ReplaceStatementLine(const QString &text, int index, const QString &newLine);

// 0-based index of the first line whose upper-cased text contains "FROM", "WHERE",
// "HAVING" or "ORDER BY" anywhere (a plain substring test), -1 when none does.
// Throws DbError on an empty text.
int FindFromLine(const QString &text);
int FindWhereLine(const QString &text);
int FindHavingLine(const QString &text);
int FindOrderByLine(const QString &text);

// Reads a statement template and puts the given clauses (empty ones are left out)
// in place of its FROM, WHERE, HAVING and ORDER BY lines; a missing HAVING line is
// inserted before a final ORDER BY line or appended. Returns the lines joined with
// CR LF. Throws DbError when the file cannot be read or lacks a needed line.
QString BuildStatementFromTemplate(const QString &templatePath, bool skipFirstLine, const QString &from,
                                   const QString &where, const QString &having, const QString &orderBy);

// The keys ids[from], ids[from + 1], ... (count of them at most, all when
// count < 0) written for an IN list: "12,15,40". Numbers only, never text.
QString SqlKeyList(const QList<qint64> &ids, qsizetype from = 0, qsizetype count = -1);
// Doubles every apostrophe, for a value written between apostrophes.
QString QuoteSqlText(const QString &text);
// "07/03/2008" -> "3/7/2008": the month/day/year form of SQL date literals.
// Throws DbError when the text is not a date.
QString SqlDateText(const QString &dateText);
