#pragma once

#include <QByteArray>
#include <QChar>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

// Small text, number and date conversions shared by every part of the program.

// Splits a text into lines: CR LF, LF or CR ends a line; a final line break does
// not start an empty last line ("a\r\nb\r\n" gives two lines, "" gives none).
QStringList SplitLines(const QString &text);

// Lower-case accented French letters to their plain letter (é -> e, ç -> c...);
// capitals are left alone.
QString FoldAccents(const QString &text);
// Replaces each character that a file name cannot hold (/ \ : * ? " < > |) by "_".
QString SafeFileName(const QString &text);

// Blanks (spaces only) removed at both ends, the start or the end; a text made
// only of spaces becomes a single space.
QString TrimSpaces(const QString &text);
QString TrimLeadingSpaces(const QString &text);
QString TrimTrailingSpaces(const QString &text);
// Leading "0" removed; a text made only of zeros becomes "0".
QString TrimLeadingZeros(const QString &text);

// The window caption for a title-bar label text: no leading blanks, '' as '.
QString CaptionFromTitle(const QString &title);
// "&" doubled so that a value shown in a control is not read as an accelerator.
QString DoubleAmpersands(const QString &text);
// Removes every CR and LF from texts longer than 5 characters; shorter texts are kept.
QString RemoveLineBreaks(const QString &text);
// Removes a pair of double quotes around the text: one at the start and one
// at the end, both present; a lone quote at either end stays.
QString StripQuotes(const QString &text);
int LeadingTabCount(const QString &line);
QString StripLeadingTabs(const QString &line);
int CountChar(const QString &text, QChar c);

// The number in decimal with zeros in front: one zero for each k in 1..7 such that
// number < 10^k and width > k (so widths above 8 pad like 8). Negative numbers are
// written without padding.
QString ZeroPad(qint64 number, int width);

// True when the text, its first comma read as a point, is a decimal number.
bool IsNumberText(const QString &text);
// The first comma (or, without one, the first point) becomes the system's decimal separator.
QString ToLocalDecimal(const QString &text);
QString CommaToPoint(const QString &text);

// True for a "dd/mm/yyyy" text (exactly 10 characters) naming a real day of 1900 to 2099.
bool IsValidDateText(const QString &text);
int CurrentYear();

// Dates as shown and typed: "dd/MM/yyyy". An invalid date gives an empty text.
QString DateToDisplay(const QDate &date);
// Accepts "dd/mm/yyyy", leading zeros optional; an invalid QDate when the text is not a date.
QDate DisplayToDate(const QString &text);

// Dates as stored in the database: "yyyy-MM-dd" and "yyyy-MM-dd hh:mm:ss".
QString DateToIso(const QDate &date);
QString DateTimeToIso(const QDateTime &dateTime);
// Accepts "yyyy-MM-dd" and "yyyy-MM-dd hh:mm:ss" (space or 'T', optional fraction).
QDate IsoToDate(const QString &text);
QDateTime IsoToDateTime(const QString &text);
// A column value as read from the engine: ISO text, QDate or QDateTime; invalid when null or empty.
QDateTime VariantToDateTime(const QVariant &value);
QDate VariantToDate(const QVariant &value);

// The position of the first control character of the text (NUL, escape, the
// C1 codes...), -1 when none; tabs and line breaks (CR, LF) count only when
// `lineBreaksAllowed` is false.
qsizetype FirstControlCharacter(const QString &text, bool lineBreaksAllowed = false);
// True when the text holds a control character (NUL, line break, tab...).
bool HasControlCharacter(const QString &text);

// Windows-1252 conversions that cover all 256 bytes: the five bytes the code
// page leaves undefined map to the control characters of the same value, as
// Windows does, so any file reads and writes back unchanged.
QString DecodeWindows1252(const QByteArray &bytes);
// False when a character has no Windows-1252 byte (the text is then partly converted).
bool EncodeWindows1252(const QString &text, QByteArray &out);
// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(const QByteArray &bytes);
// Text that may come from an older Windows installation or a UTF-8 editor:
// read as UTF-8 when it is valid UTF-8, else as Windows-1252.
QString DecodeUtf8OrWindows1252(const QByteArray &bytes);

// & < > " ' as entities: a value placed in a page shows as typed and cannot
// close a tag or an attribute.
QString HtmlEscape(const QString &text);
// Every character outside ASCII as a numeric entity, so that a page reads the
// same whatever encoding a browser assumes.
QString HtmlAsciiEntities(const QString &page);
