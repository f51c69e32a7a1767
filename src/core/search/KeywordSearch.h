#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <functional>

class Database;

// The keyword search: a line of keywords is cut into keywords, and every
// article of a dossier whose keyword text holds at least one of them is
// listed. The search runs here, not in the engine, so that it behaves the
// same on every database.

// True when the character cuts the keyword line. The set is given by
// Windows-1252 code point (the keyword line was typed in that code page):
// controls, ASCII punctuation except the blank and the apostrophe, 127-223
// and the accented small letters that French does not use. Characters that
// Windows-1252 cannot hold (Greek, CJK...) are letters of their own script
// and never cut.
bool IsKeywordSeparator(QChar c);

// The keywords of a line: cut at every separator, blanks trimmed at both
// ends, empty keywords dropped, in the order typed.
QStringList SplitKeywords(const QString &line);

// Simple one-to-one upper-casing (é -> É, ß stays ß), the length kept so
// that positions in the text stay valid.
void KeywordUpper(QStringView text, QString &out);

// Finds the first of a set of keywords in keyword texts, ignoring case by
// upper-casing both sides (é equals É but not e), anywhere in the text, also
// inside a word, over the whole text however long it is.
class KeywordMatcher
{
public:
    explicit KeywordMatcher(const QStringList &keywords);
    bool isEmpty() const { return m_keywords.isEmpty(); }
    // Index of the first keyword found in the text, -1 when none is.
    int find(QStringView keywordText);
    // The same for a text in UTF-8, as the engine hands it: French texts
    // (ASCII and the Latin-1 letters) are upper-cased and searched as bytes,
    // with the same result; any other text is decoded and searched as above.
    int findUtf8(QByteArrayView keywordText);

private:
    QStringList m_keywords;           // upper-cased once
    QList<QByteArray> m_utf8Keywords; // the same in UTF-8, when each has a byte form
    bool m_bytes = false;             // every keyword can be searched as bytes
    QString m_buffer;                 // the upper-cased text, reused from row to row
    QByteArray m_byteBuffer;          // the same for the byte search
};

// Columns of a result row, in the order the result grid shows them.
enum class KeywordColumn {
    Title,
    Code,
    Subject,
    Magazine,
    Publisher,
    Reference,
    PressNumber,
    Number,
    PressDate,
    PressWeek,
    PressMonth,
    PressYear,
    Page,
    Paragraph,
    Line,
    Mark,
    Category,
    Location,
    Language,
    Country,
    Appreciation,
    Public,
    Format,
    Quality,
    Count
};
constexpr int KeywordColumnCount = int(KeywordColumn::Count);

// The grid column labels, in column order.
const QStringList &KeywordColumnCaptions();

// One matching article: its Id and the values the result grid shows.
struct KeywordResultRow
{
    qint64 Id = 0;
    std::array<QVariant, KeywordColumnCount> values;
    const QVariant &value(KeywordColumn column) const { return values[size_t(column)]; }
};

// Told the number of rows before the first one (position 0), then after
// every row (position 1..count), so that a window can show progress.
using KeywordProgress = std::function<void(int count, int position)>;

// The statement the scan reads: every article of the dossier with its
// keyword text, magazine and publisher, in the order of their keys.
QString KeywordScanStatement(int dossierId);

// Scans the keyword texts of every article of the dossier for the keywords
// of the line and returns the keys of the matching articles in the order
// the statement lists them. Only the keys and keyword texts are read: the
// other columns are read for the rows a grid shows (LoadKeywordRows). A
// line without keywords finds nothing and reads nothing. Throws DbError.
QList<qint64> ScanKeywordIds(Database &db, int dossierId, const QString &line,
                             const KeywordProgress &progress = {});

// The result rows of these articles, by the scan statement, in the order
// of the keys given; keys of articles that are gone are left out. Throws
// DbError.
QList<KeywordResultRow> LoadKeywordRows(Database &db, int dossierId, const QList<qint64> &ids);

// Both: every result row of the scan.
QList<KeywordResultRow> ScanKeywords(Database &db, int dossierId, const QString &line,
                                     const KeywordProgress &progress = {});
