#pragma once

#include <QByteArray>

struct sqlite3;

// Orders texts as the server's French collation sorts them: the order of
// CompareFrenchIgnoringCase (blanks and punctuation, then digits, then
// letters by their base letter, then accents; case ignored, so that texts
// that differ by case alone sort together and the statement's tie-breaker
// decides between them on both engines). Registered on the embedded
// engine's connection as the collation FRENCH.
int CompareFrench(const char *a, int lengthA, const char *b, int lengthB);
// A byte string whose order (as memcmp, shorter first) is the order of
// CompareFrench (equal for texts that differ by case alone): stored beside a
// text so that a plain index serves the French order, readable and writable
// by any SQLite tool. Files record which version of this function wrote
// their keys (kFrenchSortKeyVersion, SortKeys.h).
QByteArray FrenchSortKey(const char *text, int length);
// Compares texts as the server's French collation does for equality and
// for < and >: case ignored for every letter (é = É), accents significant,
// blanks and punctuation before digits, digits before letters. Registered as
// the collation FRENCH_CI; 0 for texts that differ by case alone.
int CompareFrenchIgnoringCase(const char *a, int lengthA, const char *b, int lengthB);
// LIKE with % and _ as wildcards, case ignored for every letter, accents
// significant; a backslash is an ordinary character. `escape` (0 for none)
// makes the next character literal.
bool FrenchLike(const char *pattern, int patternLength, const char *text, int textLength, char32_t escape);
// The number a text holds: blanks around, an optional sign, digits with a
// point or a comma as decimal separator ("12", "+7", "12,5", ".5"); false
// for anything else (an empty text, "12a", "1e3").
bool TextNumberValue(const char *text, int length, double &value);
// Registers on the connection: the collations FRENCH (the sort order) and
// FRENCH_CI (comparisons), FRENCH_SORT_KEY(text) (the key as a blob, an
// empty blob for NULL), like() as FrenchLike (2 and 3 arguments) and
// TEXTNUMBER(x): the number x holds, NULL when it holds none.
bool RegisterFrenchCollation(sqlite3 *db);
