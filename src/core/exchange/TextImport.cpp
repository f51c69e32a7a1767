/*
 * Reads a delimited text file and turns its lines into articles of a dossier. ImportTextReader
 * makes a first pass over the file to settle its encoding (UTF-16 by byte order mark, UTF-8, or
 * line-by-line mixed) and to count its lines, then yields physical lines with their breaks.
 * RepairedLines rebuilds records from those lines, joining a quoted value that spans line breaks
 * and gluing two lines whose separator counts add up to the header's. Importer resolves the
 * caption-to-column links against the header, then checks each record and writes it, finding or
 * creating magazines, publishers and authors by name and extending the value lists of COMBOITEMS,
 * committing every linesPerTransaction lines. On a database error it rolls back, writes the
 * transaction's earlier lines again, commits them and stops.
 */
#include "exchange/TextImport.h"

#include "storage/InputLimits.h"

#include "storage/FileErrorText.h"

#include "main/ArticleEditing.h"
#include "search/FullTextIndex.h"
#include "storage/ColumnSizes.h"
#include "storage/Database.h"
#include "storage/DbError.h"
#include "storage/EngineErrors.h"
#include "storage/FrenchCollation.h"
#include "storage/TextHelpers.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <memory>
#include <utility>

// --- Separators and lines

namespace {

// Reads a record field by field. Quoted fields are unquoted; any other field
// is kept as it stands (through StripQuotes when `fields` is wanted).
struct LineScan
{
    // Separators that end a field; a separator inside a well-closed quoted field is not counted. A
    // quote left open does not protect what follows it, so those separators are counted.
    int separators = 0;
    bool open = false;     // the text ends inside a quoted field
    bool rawBreak = false; // a field read as it stands holds a line break
};

// A field starting with a quote is quoted only if its closing quote is last in the text or
// directly followed by the separator. For example, with ";", `"a;b";c` gives "a;b" and "c" with
// one separator. `"a"b;c` is read raw from the quote, giving `"a"b` (through StripQuotes) and "c".
LineScan ScanRecord(const QString &line, const QString &separator, QStringList *fields)
{
    LineScan scan;
    const qsizetype n = line.size();
    qsizetype pos = 0;
    // Reads one unquoted field from `from` up to the next separator, or to the end when there is
    // none or the separator is empty. It returns the separator's position, or -1 for the last
    // field. Once a line break has been seen in a raw field, rawBreak stays set and later fields
    // are not searched again.
    auto rawField = [&](qsizetype from) {
        const qsizetype at = separator.isEmpty() ? -1 : line.indexOf(separator, from);
        const qsizetype end = at < 0 ? n : at;
        if (!scan.rawBreak) {
            for (qsizetype i = from; i < end; ++i)
                if (line.at(i) == u'\n' || line.at(i) == u'\r') {
                    scan.rawBreak = true;
                    break;
                }
        }
        if (fields)
            *fields << StripQuotes(line.mid(from, end - from));
        return at;
    };
    for (;;) {
        if (pos < n && line.at(pos) == u'"') {
            QString value;
            qsizetype i = pos + 1;
            qsizetype end = -1; // past the closing quote, when it closes well
            bool open = true;
            // indexOf from n finds nothing, so the loop ends on `break` when no further quote
            // exists; `i <= n` only keeps the start in range.
            while (i <= n) {
                const qsizetype q = line.indexOf(u'"', i);
                if (q < 0)
                    break;
                if (fields)
                    value += QStringView(line).mid(i, q - i);
                // Two quotes in a row inside a quoted field stand for one quote and do not close
                // it; the scan resumes after both.
                if (q + 1 < n && line.at(q + 1) == u'"') {
                    if (fields)
                        value += u'"';
                    i = q + 2;
                    continue;
                }
                open = false;
                if (q + 1 == n ||
                    (!separator.isEmpty() && QStringView(line).mid(q + 1).startsWith(separator)))
                    end = q + 1;
                break;
            }
            if (end >= 0) {
                if (fields)
                    *fields << value;
                // The quoted field was the last one; nothing follows its closing quote.
                if (end == n)
                    return scan;
                ++scan.separators;
                pos = end + separator.size();
                // A separator last in the text adds no empty field after it, as in
                // SplitImportLine: `"a";` gives the single field "a" and one separator.
                if (pos == n)
                    return scan;
                continue;
            }
            // Never closed: the next line of the file may close it. Closed
            // before something else than a separator: not a quoted field.
            if (open)
                scan.open = true;
        }
        // Reached for an unquoted field and for a quote that does not open a proper field; an
        // unclosed quote makes the rest up to the next separator one raw field.
        const qsizetype at = rawField(pos);
        if (at < 0)
            return scan;
        ++scan.separators;
        pos = at + separator.size();
        if (pos == n)
            return scan;
    }
}

} // namespace

// Without a quote the count is a plain occurrence count. With one, ScanRecord skips separators
// inside closed quoted fields and reports through `open` whether a quote is still unclosed at the
// end.
int CountSeparators(const QString &line, const QString &separator, bool *open)
{
    // Cleared first so that both fast paths report a closed record.
    if (open)
        *open = false;
    // This also keeps an empty separator out of the plain count below, where indexOf of an empty
    // text would never advance past the end.
    if (separator.isEmpty() && !line.startsWith(u'"'))
        return 0;
    if (!line.contains(u'"')) {
        int count = 0;
        qsizetype from = 0;
        while ((from = line.indexOf(separator, from)) >= 0) {
            ++count;
            from += separator.size();
        }
        return count;
    }
    const LineScan scan = ScanRecord(line, separator, nullptr);
    if (open)
        *open = scan.open;
    return scan.separators;
}

// Splits a record into its fields. For example, with ";": "a;;b" gives "a", "", "b"; "a;b;" gives
// "a", "b"; an empty line gives one empty field. Quoted fields are unquoted only when the line
// holds a quote at all.
QStringList SplitImportLine(const QString &line, const QString &separator)
{
    QStringList fields;
    if (!line.contains(u'"')) {
        if (separator.isEmpty())
            return {line};
        qsizetype start = 0;
        qsizetype at;
        while ((at = line.indexOf(separator, start)) >= 0) {
            fields << line.mid(start, at - start);
            start = at + separator.size();
        }
        // A separator at the very end leaves nothing: no extra empty field. An
        // empty line still gives its one empty field.
        if (start < line.size() || fields.isEmpty())
            fields << line.mid(start);
        return fields;
    }
    ScanRecord(line, separator, &fields);
    return fields;
}

// Guesses the separator from the header: a tab anywhere wins. Otherwise the more frequent of ";"
// and "," wins, and ";" wins a tie ("Titre;Date,Page" gives ";"). Then comes "|", and finally the
// tab as default. Separators inside quoted captions are not counted.
QString GuessImportSeparator(const QString &header)
{
    if (header.contains(u'\t'))
        return QStringLiteral("\t");
    const int semicolons = CountSeparators(header, QStringLiteral(";"));
    const int commas = CountSeparators(header, QStringLiteral(","));
    if (semicolons > 0 || commas > 0)
        return semicolons >= commas ? QStringLiteral(";") : QStringLiteral(",");
    if (CountSeparators(header, QStringLiteral("|")) > 0)
        return QStringLiteral("|");
    return QStringLiteral("\t");
}

namespace {

// Lines a quoted value may span before its quote is taken as a stray one.
constexpr int kMaxQuotedLines = 1000;

} // namespace

RepairedLines::RepairedLines(ImportLineSource next, QString separator)
    : m_next(std::move(next))
    , m_separator(std::move(separator))
{}

// Adapts a source that yields lines without their breaks. Every line is taken as ended by CR LF,
// so a quoted value joined across lines gets CR LF between its parts.
RepairedLines::RepairedLines(const std::function<bool(QString &)> &next, QString separator)
    : m_next([next](QString &line, QString &lineBreak) {
        lineBreak = QStringLiteral("\r\n");
        return next(line);
    })
    , m_separator(std::move(separator))
{}

// Lines handed back by read() come out first, in file order, before the source is asked for more.
bool RepairedLines::pull(Physical &line)
{
    if (!m_ahead.isEmpty()) {
        line = m_ahead.takeFirst();
        return true;
    }
    return m_next(line.text, line.lineBreak);
}

// Builds one record. A line whose quote stays open pulls more lines, joined with each line's own
// break, until ScanRecord finds the quote closed. The pulling also stops at kMaxQuotedLines extra
// lines or when a line has no break, which means it is the last one of the file.
bool RepairedLines::read(Record &record)
{
    Physical first;
    if (!pull(first))
        return false;
    bool open = false;
    record.count = CountSeparators(first.text, m_separator, &open);
    record.lines = 1;
    if (!open) {
        record.text = std::move(first.text);
        return true;
    }
    // A quoted value with line breaks: the lines up to its closing quote.
    QString joined = first.text;
    QString lineBreak = first.lineBreak;
    QList<Physical> taken;
    Physical more;
    // An empty lineBreak marks the file's last line: no later line can close the quote.
    while (taken.size() < kMaxQuotedLines && !lineBreak.isEmpty() && pull(more)) {
        joined += lineBreak + more.text;
        lineBreak = more.lineBreak;
        taken.append(std::move(more));
        const LineScan scan = ScanRecord(joined, m_separator, nullptr);
        if (scan.open)
            continue;
        // The joined text now has a raw field holding a line break. Its quote closed on something
        // other than a separator, so the quote is taken as a stray one.
        if (scan.rawBreak)
            break; // the quote closed on something else: a stray quote
        record.text = std::move(joined);
        record.count = scan.separators;
        record.lines = int(1 + taken.size());
        return true;
    }
    // No closing quote: the line stands alone, the others are read again.
    m_ahead = taken + m_ahead;
    record.text = std::move(first.text);
    return true;
}

// Returns the header first and keeps its separator count as the count each record should have.
// After that it works one record ahead of the caller, so that a record can be glued to the one
// after it. Each record carries the file line number of its first physical line.
bool RepairedLines::next(ImportLine &record)
{
    if (m_wanted < 0) {
        Record header;
        if (!read(header))
            return false;
        // The header's separator count is what a complete record has. For example,
        // "Titre;Date;Page" wants 2.
        m_wanted = header.count;
        record = {std::move(header.text), 1};
        // m_fileLine is the file line of the pending record: the header may itself span several
        // lines.
        m_fileLine = 1 + header.lines;
        m_hasPending = read(m_pending);
        return true;
    }
    if (!m_hasPending)
        return false;
    Record current = std::move(m_pending);
    const int line = m_fileLine;
    Record following;
    if (!read(following)) {
        m_hasPending = false;
        m_fileLine += current.lines;
    } else if (m_wanted > 0 &&
               ((current.count < m_wanted && current.count + following.count == m_wanted) ||
                (current.count == m_wanted && following.count == 0 && !following.text.isEmpty() &&
                 !current.text.endsWith(u'"') && !following.text.startsWith(u'"')))) {
        // The glued record is not glued again: a fresh record is read to be the next pending one.
        current.text += following.text;
        m_fileLine += current.lines + following.lines;
        m_hasPending = read(m_pending);
    } else {
        m_fileLine += current.lines;
        m_pending = std::move(following);
    }
    record = {std::move(current.text), line};
    return true;
}

// Does the same as ImportArticlesFromFile's reading, over lines already in memory. A line with no
// matching entry in `lineBreaks`, or every line when the list is not given, is taken as ended by
// CR LF.
QList<ImportLine> RepairLines(const QStringList &lines, const QString &separator,
                              const QStringList *lineBreaks)
{
    QList<ImportLine> records;
    records.reserve(lines.size());
    qsizetype index = 0;
    RepairedLines repaired(ImportLineSource([&](QString &line, QString &lineBreak) {
                               if (index >= lines.size())
                                   return false;
                               lineBreak = lineBreaks && index < lineBreaks->size() ? lineBreaks->at(index)
                                                                                    : QStringLiteral("\r\n");
                               line = lines.at(index++);
                               return true;
                           }),
                           separator);
    ImportLine record;
    while (repaired.next(record))
        records.append(std::move(record));
    return records;
}

// --- Reading the file

namespace {

// The size of each read from the file, in bytes: 1 MiB.
constexpr qint64 kChunk = 1 << 20;

QString CannotReadMessage(const QString &path, const QString &reason)
{
    return QStringLiteral("Impossible de lire le fichier « %1 » : %2").arg(path, reason);
}

// One line's bytes: UTF-8 when they are valid UTF-8, Windows-1252 otherwise.
QString DecodeLine(QByteArrayView bytes)
{
    // Bytes all below 0x80 decode the same under Latin-1, UTF-8 and Windows-1252, so the cheap
    // Latin-1 path is taken for them.
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; }))
        return QString::fromLatin1(bytes);
    // A stateless decoder reports an error for a line that is not valid UTF-8, including one cut
    // inside a character; such a line falls back to Windows-1252.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    return DecodeWindows1252(bytes.toByteArray());
}

} // namespace

bool ImportTextReader::open(const QString &path, QString &error)
{
    m_file.setFileName(path);
    // A directory gets its own message rather than the engine's open error.
    if (QFileInfo(path).isDir()) {
        error = CannotReadMessage(path, QStringLiteral("c'est un dossier, pas un fichier."));
        return false;
    }
    // A FIFO or a device is refused before it is opened (it would never end).
    if (!QFileInfo::exists(path)) {
        error = CannotReadMessage(path, FileErrorText(QFileDevice::OpenError));
        return false;
    }
    if (!OpenInputFile(m_file, -1, error))
        return false;
    // peek leaves the byte order mark in the file, where the second pass's decoder drops it.
    const QByteArray mark = m_file.peek(2);
    const bool utf16le = mark == QByteArray("\xFF\xFE", 2);
    const bool utf16be = mark == QByteArray("\xFE\xFF", 2);
    // First pass: is the whole file valid UTF-8, and how many lines has it.
    // The decoders keep a character cut between two chunks for the next one.
    QStringDecoder probe(QStringDecoder::Utf8);
    QStringDecoder wide(utf16be ? QStringDecoder::Utf16BE : QStringDecoder::Utf16LE);
    // CR, LF and CR LF each count as one break: an LF counts only when the character before it is
    // not a CR. For example, "a\r\nb" has one break and, not ending on one, counts 2 lines.
    qint64 lineBreaks = 0;
    bool lastWasBreak = true;
    char16_t previous = 0;
    // The length of the line being read: a line beyond the bound stops the
    // reading at once, before it is ever held whole.
    qint64 lineBytes = 0;
    // Closes the file and returns false, so open() fails with the message naming the line;
    // lineBreaks + 1 is the number of that line.
    const auto tooLong = [&] {
        error = BeyondLimitText(QStringLiteral("La ligne %1 du fichier « %2 » est trop longue")
                                    .arg(lineBreaks + 1)
                                    .arg(QDir::toNativeSeparators(path)),
                                InputLimits::ImportLineBytes, QStringLiteral("octets par ligne"));
        m_file.close();
        return false;
    };
    for (;;) {
        const QByteArray chunk = m_file.read(kChunk);
        if (chunk.isEmpty())
            break;
        if (utf16le || utf16be) {
            const QString text = wide(chunk);
            for (QChar c : text) {
                if (c == u'\n' ? previous != u'\r' : c == u'\r')
                    ++lineBreaks;
                // Each UTF-16 code unit counts as two bytes against the limit; a break resets the
                // count.
                lineBytes = c == u'\n' || c == u'\r' ? 0 : lineBytes + 2;
                if (lineBytes > InputLimits::ImportLineBytes)
                    return tooLong();
                previous = c.unicode();
            }
            // A chunk that decodes to nothing, such as half a character, leaves the previous
            // verdict unchanged.
            if (!text.isEmpty())
                lastWasBreak = previous == u'\n' || previous == u'\r';
            continue;
        }
        // Only the probe's error state matters: its text is thrown away, and once it has failed it
        // is fed no more.
        if (!probe.hasError())
            (void)QString(probe(chunk));
        for (char c : chunk) {
            // The same counting over bytes, so a multi-byte UTF-8 character counts as several
            // bytes against the limit.
            if (c == '\n' ? previous != u'\r' : c == '\r')
                ++lineBreaks;
            lineBytes = c == '\n' || c == '\r' ? 0 : lineBytes + 1;
            if (lineBytes > InputLimits::ImportLineBytes)
                return tooLong();
            previous = char16_t(uchar(c));
        }
        lastWasBreak = previous == u'\n' || previous == u'\r';
    }
    if (m_file.error() != QFileDevice::NoError) {
        error = CannotReadMessage(path, FileErrorText(m_file.error()));
        return false;
    }
    // The file is Mixed when any part of it is not valid UTF-8. In that case each line is later
    // decoded on its own.
    m_encoding = utf16le || utf16be ? Encoding::Utf16 : probe.hasError() ? Encoding::Mixed : Encoding::Utf8;
    // A final break does not start another line, so an empty file counts 0 lines. The count is
    // kept within int.
    m_lineCount = int(qMin<qint64>(lineBreaks + (lastWasBreak ? 0 : 1), std::numeric_limits<int>::max()));
    // The second pass, done through next(), reads the file again from the start.
    if (!m_file.seek(0)) {
        error = CannotReadMessage(path, FileErrorText(m_file.error()));
        return false;
    }
    // The decoders drop the byte order mark.
    if (m_encoding == Encoding::Utf16)
        m_decoder = QStringDecoder(utf16be ? QStringDecoder::Utf16BE : QStringDecoder::Utf16LE);
    else if (m_encoding == Encoding::Utf8)
        m_decoder = QStringDecoder(QStringDecoder::Utf8);
    // Clears the state that decodeLines, fill and next share, so the second pass starts empty.
    m_raw.clear();
    m_start = true;
    m_buffer.clear();
    m_pos = 0;
    m_eof = false;
    return true;
}

// Used only for Mixed files. It strips a UTF-8 byte order mark at the very start of the file, then
// decodes each line through DecodeLine. Break bytes stay in the buffer as characters, so next()
// finds them as with the other encodings.
void ImportTextReader::decodeLines(QByteArrayView bytes)
{
    if (m_start) {
        if (bytes.startsWith(QByteArrayView("\xEF\xBB\xBF")))
            bytes = bytes.sliced(3);
        m_start = false;
    }
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c != '\n' && c != '\r')
            continue;
        m_buffer += DecodeLine(bytes.sliced(start, i - start));
        m_buffer += QLatin1Char(c);
        start = i + 1;
    }
    m_buffer += DecodeLine(bytes.sliced(start));
}

// Appends the next chunk to the buffer and returns true, or returns false at the end of the file.
// Before appending, it drops the part of the buffer already handed out.
bool ImportTextReader::fill()
{
    if (m_eof)
        return false;
    const QByteArray chunk = m_file.read(kChunk);
    if (chunk.isEmpty()) {
        // Nothing more, and the buffer stays as the caller measured it: a
        // CR last in the file is taken where it was found.
        m_eof = true;
        if (m_encoding != Encoding::Mixed || m_raw.isEmpty())
            return false;
        // The last line, without a line break.
        decodeLines(m_raw);
        m_raw.clear();
        return true;
    }
    if (m_pos > 0) {
        m_buffer.remove(0, m_pos);
        m_pos = 0;
    }
    if (m_encoding != Encoding::Mixed) {
        // The streaming decoder keeps a character cut between two chunks for the next chunk.
        m_buffer += m_decoder(chunk);
        return true;
    }
    // Whole lines are decoded each on its own; the end of an unfinished one waits.
    m_raw += chunk;
    // Only bytes up to the last break are decoded now. For example, a chunk ending in "abc\r\nde"
    // decodes through "\r\n", and "de" waits for the next chunk or the end of the file.
    qsizetype cut = m_raw.size();
    while (cut > 0 && m_raw.at(cut - 1) != '\n' && m_raw.at(cut - 1) != '\r')
        --cut;
    if (cut > 0) {
        decodeLines(QByteArrayView(m_raw).first(cut));
        m_raw.remove(0, cut);
    }
    return true;
}

bool ImportTextReader::next(QString &line)
{
    QString lineBreak;
    return next(line, lineBreak);
}

// Hands out the next line from the buffer and sets `lineBreak` to "\r\n", "\r" or "\n". The last
// line of a file that ends without a break gets an empty `lineBreak`, which is how RepairedLines
// knows the file has ended.
bool ImportTextReader::next(QString &line, QString &lineBreak)
{
    for (;;) {
        qsizetype at = m_pos;
        const qsizetype size = m_buffer.size();
        const QChar *data = m_buffer.constData();
        while (at < size && data[at] != u'\n' && data[at] != u'\r')
            ++at;
        if (at < size) {
            // A CR last in the buffer may be the first half of CR LF.
            if (data[at] == u'\r' && at + 1 == size && fill())
                continue;
            line = m_buffer.mid(m_pos, at - m_pos);
            const QChar *again = m_buffer.constData();
            m_pos = at + 1;
            if (again[at] == u'\r' && m_pos < m_buffer.size() && again[m_pos] == u'\n') {
                ++m_pos;
                lineBreak = QStringLiteral("\r\n");
            } else {
                lineBreak = again[at] == u'\r' ? QStringLiteral("\r") : QStringLiteral("\n");
            }
            return true;
        }
        if (fill())
            continue;
        // Text left after the last break is the final line.
        if (m_pos < m_buffer.size()) {
            line = m_buffer.mid(m_pos);
            lineBreak.clear();
            m_pos = m_buffer.size();
            return true;
        }
        return false;
    }
}

// Holds the whole file in memory: all lines and, when wanted, each line's break, in parallel
// lists. It returns false with the message when the file cannot be opened or read.
bool LoadImportFile(const QString &path, QStringList &lines, QString &error, QStringList *lineBreaks)
{
    ImportTextReader reader;
    if (!reader.open(path, error))
        return false;
    lines.clear();
    lines.reserve(reader.lineCount());
    if (lineBreaks) {
        lineBreaks->clear();
        lineBreaks->reserve(reader.lineCount());
    }
    QString line;
    QString lineBreak;
    while (reader.next(line, lineBreak)) {
        lines << line;
        if (lineBreaks)
            *lineBreaks << lineBreak;
    }
    return true;
}

// --- Destination fields and links

namespace {

const QString kMiscCaption = QStringLiteral("Champ paramètrable n°");
const QString kAuthorList = QStringLiteral("Auteur(s)");

// A caption of the field list, the ARTICLE column it writes, the COMBOITEMS column whose value
// list it extends (empty for none), and how its text is converted.
struct FixedTarget
{
    const char *caption;
    const char *column;
    const char *valueList;
    ImportTarget::Type type;
};

// The captions of the field list that write one article column. Imported
// formats go to the list the article's Format picker offers.
const std::array<FixedTarget, 24> &FixedTargets()
{
    using T = ImportTarget::Type;
    static const std::array<FixedTarget, 24> targets{{
        {"Titre", "Title", "", T::Text},
        {"Code", "Code", "", T::Text},
        {"Sujet", "Subject", "Article_Subject", T::Text},
        {"Référence", "Reference", "", T::Text},
        {"Tirage (ex)", "PressNumber", "", T::Integer},
        {"Numéro", "Number", "", T::Text},
        {"Date", "PressDate", "", T::Date},
        {"Semaine", "PressWeek", "", T::Integer},
        {"Mois", "PressMonth", "", T::Text},
        {"Année", "PressYear", "", T::Integer},
        {"Page", "Page", "", T::Text},
        {"Paragraphe", "Paragraph", "", T::Text},
        {"Ligne", "Line", "", T::Text},
        {"Marque", "Mark", "Article_Mark", T::Text},
        {"Langue", "Language", "Language", T::Text},
        {"Pays", "Country", "Country", T::Text},
        {"Appréciation", "Appreciation", "Article_Appreciation", T::Text},
        {"Public", "Public", "Article_Public", T::Text},
        {"Format", "Format", "Magazine_Format", T::Text},
        {"Etat", "Quality", "Article_Condition", T::Text},
        {"Lien internet n°1", "WebLink1", "", T::Text},
        {"Lien internet n°2", "WebLink2", "", T::Text},
        {"Commentaires", "Comment", "", T::Memo},
        {"Mots clés", "Keyword", "", T::Memo},
    }};
    return targets;
}

// For example, AuthorCaption(3, true) is "Auteur n°3 (Qualité)".
QString AuthorCaption(int number, bool quality)
{
    return QStringLiteral("Auteur n°%1 (%2)")
        .arg(number)
        .arg(quality ? QStringLiteral("Qualité") : QStringLiteral("Nom"));
}

} // namespace

// The fixed captions in table order, with "Magazine" and "Editeur" after "Sujet" and "Catégorie"
// and "Localisation" after "Marque". Then come the author list, five numbered name/quality pairs
// and twelve free fields: 51 captions. A free field without a label in `miscLabels` is shown with
// empty parentheses.
QStringList ImportFieldCaptions(const QStringList &miscLabels)
{
    QStringList captions;
    const auto &fixed = FixedTargets();
    // "Magazine" and "Editeur" come after "Sujet", the two tree paths after
    // "Marque", the export's author list before the numbered authors.
    for (int i = 0; i < 3; ++i)
        captions << QString::fromUtf8(fixed[i].caption);
    captions << QStringLiteral("Magazine") << QStringLiteral("Editeur");
    for (std::size_t i = 3; i < fixed.size(); ++i) {
        captions << QString::fromUtf8(fixed[i].caption);
        if (captions.last() == QLatin1String("Marque"))
            captions << QStringLiteral("Catégorie") << QStringLiteral("Localisation");
    }
    captions << kAuthorList;
    for (int k = 1; k <= 5; ++k)
        captions << AuthorCaption(k, false) << AuthorCaption(k, true);
    for (int n = 1; n <= 12; ++n)
        captions << kMiscCaption + QString::number(n) + QStringLiteral(" (") + miscLabels.value(n - 1) +
                        QLatin1Char(')');
    return captions;
}

QStringList ImportFieldCaptions(AppContext &context)
{
    return ImportFieldCaptions(LoadCustomLabels(context).misc);
}

// Fixed captions must match exactly. "Catégorie" and "Localisation" write the Category and
// Location columns, with no value list. The other kinds are told apart by `kind` and, for authors,
// by their number from 1 to 5.
std::optional<ImportTarget> ImportTargetForCaption(const QString &caption)
{
    ImportTarget target;
    for (const FixedTarget &f : FixedTargets())
        if (caption == QString::fromUtf8(f.caption)) {
            target.column = QString::fromLatin1(f.column);
            target.valueList = QString::fromLatin1(f.valueList);
            target.type = f.type;
            return target;
        }
    if (caption == QStringLiteral("Catégorie") || caption == QLatin1String("Localisation")) {
        target.column =
            caption == QStringLiteral("Catégorie") ? QStringLiteral("Category") : QStringLiteral("Location");
        return target;
    }
    if (caption == QLatin1String("Magazine")) {
        target.kind = ImportTarget::Kind::Magazine;
        return target;
    }
    if (caption == QLatin1String("Editeur")) {
        target.kind = ImportTarget::Kind::Publisher;
        return target;
    }
    if (caption == kAuthorList) {
        target.kind = ImportTarget::Kind::AuthorList;
        target.valueList = QStringLiteral("Author_Category");
        return target;
    }
    for (int k = 1; k <= 5; ++k)
        for (bool quality : {false, true})
            if (caption == AuthorCaption(k, quality)) {
                target.kind = quality ? ImportTarget::Kind::AuthorQuality : ImportTarget::Kind::AuthorName;
                target.author = k;
                if (quality)
                    target.valueList = QStringLiteral("Author_Category");
                return target;
            }
    // Digits after the prefix are read whole, so n°1 and n°10 differ. They must give 1 to 12 and
    // be followed by the end or a blank. "Champ paramètrable n°3 (Rubrique)" gives Misc03 with
    // list Article_Misc03; n°11 gives Misc11 as a memo with no list.
    if (caption.startsWith(kMiscCaption)) {
        // The number alone tells the free fields apart, whatever the label.
        qsizetype end = kMiscCaption.size();
        while (end < caption.size() && caption.at(end).isDigit())
            ++end;
        bool ok = false;
        const int n = caption.mid(kMiscCaption.size(), end - kMiscCaption.size()).toInt(&ok);
        if (ok && n >= 1 && n <= 12 && (end == caption.size() || caption.at(end) == u' ')) {
            const QString number = QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
            target.column = QStringLiteral("Misc") + number;
            if (n <= 10)
                target.valueList = QStringLiteral("Article_Misc") + number;
            else
                target.type = ImportTarget::Type::Memo;
            return target;
        }
    }
    return std::nullopt;
}

QString ImportLinkText(const ImportLink &link)
{
    return link.caption + QStringLiteral(" = ") + link.column;
}

// Only a to z are raised, so "Année" becomes "ANNéE" and does not equal "ANNÉE".
QString UpperAsciiLetters(const QString &text)
{
    QString out = text;
    for (QChar &c : out)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - u'a' + u'A');
    return out;
}

// Links each header column to the first caption still unlinked that equals it when ASCII letters
// are raised. Each caption is used at most once, and links follow column order. A free-field
// column not matched this way is linked to a remaining free-field caption with the same number:
// "Champ paramètrable n°3 (Thème)" goes to "… n°3 (Rubrique)".
QList<ImportLink> AutomaticLinks(const QStringList &columns, const QStringList &captions)
{
    QList<ImportLink> links;
    QStringList remaining = captions;
    for (const QString &column : columns) {
        const QString wanted = UpperAsciiLetters(column);
        bool linked = false;
        for (qsizetype i = 0; i < remaining.size() && !linked; ++i)
            if (UpperAsciiLetters(remaining.at(i)) == wanted) {
                links.append({remaining.takeAt(i), column});
                linked = true;
            }
        // A free field exported under another dossier's label.
        if (linked || !column.startsWith(kMiscCaption))
            continue;
        const std::optional<ImportTarget> target = ImportTargetForCaption(column);
        if (!target)
            continue;
        for (qsizetype i = 0; i < remaining.size(); ++i) {
            if (!remaining.at(i).startsWith(kMiscCaption))
                continue;
            const std::optional<ImportTarget> other = ImportTargetForCaption(remaining.at(i));
            if (other && other->column == target->column) {
                links.append({remaining.takeAt(i), column});
                break;
            }
        }
    }
    return links;
}

namespace {

// A name or quality of an author list: a quoted text (inner quotes doubled),
// or the text up to a comma or " (" (a name) or up to ")" (a quality).
QString readAuthorPart(const QString &text, qsizetype &pos, bool quality)
{
    const qsizetype n = text.size();
    // A quoted part ends at the first quote that is not doubled, and pos is left just past it.
    if (pos < n && text.at(pos) == u'"') {
        QString value;
        for (qsizetype i = pos + 1; i < n; ++i) {
            if (text.at(i) != u'"') {
                value += text.at(i);
            } else if (i + 1 < n && text.at(i + 1) == u'"') {
                value += u'"';
                ++i;
            } else {
                pos = i + 1;
                return value;
            }
        }
        // No closing quote: the text as it stands.
    }
    // An unclosed quote comes back here with pos still on the quote, so the quote stays part of
    // the text.
    qsizetype end = pos;
    while (end < n) {
        const QChar c = text.at(end);
        // A name stops at a comma or at " (", where a quality starts; a quality stops at ")".
        if (quality ? c == u')' : (c == u',' || (c == u' ' && end + 1 < n && text.at(end + 1) == u'(')))
            break;
        ++end;
    }
    // Blanks around an unquoted part are the typist's.
    const QString value = text.mid(pos, end - pos).trimmed();
    pos = end;
    return value;
}

} // namespace

// Reads "Name (Quality), Name, …". For example, `Dupont (Auteur), "Martin, J.", Durand` gives
// Dupont with quality Auteur, then "Martin, J." and Durand without one. Empty names are dropped,
// so ", ," gives no author.
QList<ImportAuthor> ParseAuthorList(const QString &text)
{
    QList<ImportAuthor> authors;
    qsizetype pos = 0;
    const qsizetype n = text.size();
    while (pos < n) {
        while (pos < n && text.at(pos) == u' ')
            ++pos;
        if (pos >= n)
            break;
        ImportAuthor author;
        author.name = readAuthorPart(text, pos, false);
        if (pos + 1 < n && text.at(pos) == u' ' && text.at(pos + 1) == u'(') {
            pos += 2;
            author.quality = readAuthorPart(text, pos, true);
            if (pos < n && text.at(pos) == u')')
                ++pos;
        }
        // Anything else up to the next comma belongs to no field.
        while (pos < n && text.at(pos) != u',')
            ++pos;
        if (!author.name.isEmpty())
            authors.append(author);
        // Steps over the comma, or past the end when this was the last author.
        ++pos;
    }
    return authors;
}

// --- Import

namespace {

// One statement prepared once and run many times with bound values. On the
// embedded engine it runs on the engine's own handle: binding through the Qt
// SQL layer (a QVariant per value, its error bookkeeping per run) cost more
// than the inserts themselves. Behind a driver it goes through Qt.
class Statement
{
public:
    // On the embedded engine the statement is prepared persistent, for many runs. A failure reads
    // the engine's message, finalizes the statement and throws DbError. On any other engine a
    // forward-only QSqlQuery is prepared instead.
    Statement(Database &db, const QString &sql)
        : m_db(db)
        , m_raw(db.rawSqlite())
    {
        const QString text = db.translate(sql);
        if (m_raw != nullptr) {
            if (sqlite3_prepare16_v3(m_raw, text.utf16(), int(text.size() * sizeof(char16_t)),
                                     SQLITE_PREPARE_PERSISTENT, &m_statement, nullptr) != SQLITE_OK) {
                const QString message = SqliteErrorText(sqlite3_extended_errcode(m_raw),
                                                        QString::fromUtf8(sqlite3_errmsg(m_raw)));
                sqlite3_finalize(m_statement);
                throw DbError(message);
            }
            return;
        }
        m_query = QSqlQuery(db.handle());
        m_query.setForwardOnly(true);
        if (!m_query.prepare(text))
            throw DbError(OdbcErrorText(m_query.lastError().nativeErrorCode(), m_query.lastError().text()));
    }
    // On the Qt path m_statement stays null, which sqlite3_finalize accepts as a no-op.
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // Runs the statement with `values` bound in order (a null or invalid
    // value, or a null text, binds NULL).
    void run(const QVariantList &values)
    {
        if (m_raw == nullptr) {
            for (int i = 0; i < values.size(); ++i)
                m_query.bindValue(i, values.at(i));
            if (!m_query.exec())
                throw DbError(
                    OdbcErrorText(m_query.lastError().nativeErrorCode(), m_query.lastError().text()));
            return;
        }
        bind(values);
        // SQLITE_ROW is accepted as well: a statement returning rows still counts as run.
        const int status = sqlite3_step(m_statement);
        if (status != SQLITE_DONE && status != SQLITE_ROW)
            fail();
        // The reset returns the statement to the start with no values bound, ready for the next
        // run.
        reset();
    }
    // The same for an INSERT into `table`: the key given to the new row.
    qint64 insert(const QVariantList &values, const QString &table)
    {
        run(values);
        // On the embedded engine the key is the row id of the connection's last insert; elsewhere
        // Database::lastInsertId works it out from the query and table.
        return m_raw != nullptr ? sqlite3_last_insert_rowid(m_raw) : m_db.lastInsertId(m_query, table);
    }
    // The first column of the first row, -1 when there is none or it is empty.
    qint64 integer(const QVariantList &values)
    {
        qint64 result = -1;
        if (m_raw == nullptr) {
            for (int i = 0; i < values.size(); ++i)
                m_query.bindValue(i, values.at(i));
            if (!m_query.exec())
                throw DbError(
                    OdbcErrorText(m_query.lastError().nativeErrorCode(), m_query.lastError().text()));
            // Both a NULL and an empty text in the first column give -1, the same result as no
            // row.
            if (m_query.next() && !m_query.value(0).isNull() && !m_query.value(0).toString().isEmpty())
                result = m_query.value(0).toLongLong();
            m_query.finish();
            return result;
        }
        bind(values);
        const int status = sqlite3_step(m_statement);
        if (status == SQLITE_ROW) {
            if (sqlite3_column_type(m_statement, 0) != SQLITE_NULL &&
                sqlite3_column_bytes(m_statement, 0) > 0)
                result = sqlite3_column_int64(m_statement, 0);
        } else if (status != SQLITE_DONE) {
            fail();
        }
        reset();
        return result;
    }

private:
    // Texts are bound in place (the engine reads them during the step that
    // follows, while `values` is alive) and bindings are cleared after it.
    void bind(const QVariantList &values)
    {
        for (int i = 0; i < values.size(); ++i) {
            const QVariant &value = values.at(i);
            int status;
            switch (value.typeId()) {
            case QMetaType::UnknownType:
            case QMetaType::Nullptr:
                status = sqlite3_bind_null(m_statement, i + 1);
                break;
            case QMetaType::Bool:
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
                // Booleans and every integer type are bound as 64-bit integers; a null one binds
                // NULL.
                status = value.isNull() ? sqlite3_bind_null(m_statement, i + 1)
                                        : sqlite3_bind_int64(m_statement, i + 1, value.toLongLong());
                break;
            case QMetaType::Double:
                status = value.isNull() ? sqlite3_bind_null(m_statement, i + 1)
                                        : sqlite3_bind_double(m_statement, i + 1, value.toDouble());
                break;
            case QMetaType::QString: {
                // SQLITE_STATIC lets the engine read the QString's own characters without a copy.
                // Those characters must stay alive until the step: they belong to `values`, which
                // the caller holds through the run.
                const QString &text = *static_cast<const QString *>(value.constData());
                status = text.isNull()
                             ? sqlite3_bind_null(m_statement, i + 1)
                             : sqlite3_bind_text16(m_statement, i + 1, text.utf16(),
                                                   int(text.size() * sizeof(char16_t)), SQLITE_STATIC);
                break;
            }
            default: {
                // The converted text is a local copy gone after this case, so SQLITE_TRANSIENT
                // makes the engine take its own copy.
                const QString text = value.toString();
                status = text.isNull()
                             ? sqlite3_bind_null(m_statement, i + 1)
                             : sqlite3_bind_text16(m_statement, i + 1, text.utf16(),
                                                   int(text.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
            }
            }
            if (status != SQLITE_OK)
                fail();
        }
    }
    // Clearing the bindings makes a parameter that the next run leaves unbound NULL, rather than a
    // value left from this run.
    void reset()
    {
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
    }
    // Every engine failure throws through here; the statement is reset first so that it can still
    // be run again.
    [[noreturn]] void fail()
    {
        // In French with its cause ("disque plein"), read before the reset clears it.
        const QString message =
            SqliteErrorText(sqlite3_extended_errcode(m_raw), QString::fromUtf8(sqlite3_errmsg(m_raw)));
        reset();
        throw DbError(message);
    }

    Database &m_db;
    // Null when the database is not the embedded engine; the statement then goes through m_query.
    sqlite3 *m_raw = nullptr;
    sqlite3_stmt *m_statement = nullptr;
    QSqlQuery m_query;
};

// A link as the import uses it: its target and the column's position in the header.
struct ResolvedLink
{
    ImportTarget target;
    QString caption;
    // The link's column in the header, -1 when the header has none.
    int position = -1;
    int valueIndex = -1; // the article column's place among the INSERT's values
    int size = 0;        // characters the target column holds (0: unlimited)
};

// A value list of COMBOITEMS as it is being extended.
struct ValueList
{
    // The list's entries in stored order; `folded` holds their case-folded forms so that a value
    // is added once whatever its case; `changed` marks a list that storeValueLists must write
    // back.
    QStringList lines;
    QSet<QString> folded;
    bool changed = false;
};

// Names compared as the searches compare them on both engines: case ignored
// for every letter, accents significant ("l'équipe" is "L'ÉQUIPE", not
// "L'Equipe").
struct FrenchNameLess
{
    // Orders the name map of NameKeys; two names that compare equal here share one key.
    bool operator()(const QByteArray &a, const QByteArray &b) const
    {
        return CompareFrenchIgnoringCase(a.constData(), int(a.size()), b.constData(), int(b.size())) < 0;
    }
};

// Records of MAGAZINE, PUBLISHER or AUTHOR found by their name. The names of
// the table are read once, at the first lookup (the oldest record wins among
// equal names); a name not found is created and kept with its new key. The
// comparison is ours rather than the column's, which on the embedded engine
// ignores the case of A to Z only.
class NameKeys
{
public:
    // The insert statement fills Id_File with -1, the name and any extra columns. For MAGAZINE
    // with Id_Publisher it reads "INSERT INTO MAGAZINE (Id_File, Title, Id_Publisher) VALUES (-1,
    // ?, ?)".
    NameKeys(Database &db, const QString &table, const QString &nameColumn, const QStringList &extraColumns)
        : m_db(db)
        , m_names(QStringLiteral("SELECT Id, %2 FROM %1 ORDER BY Id").arg(table, nameColumn))
        , m_insert(db, QStringLiteral("INSERT INTO %1 (Id_File, %2%3) VALUES (-1, ?%4)")
                           .arg(table, nameColumn,
                                extraColumns.isEmpty() ? QString()
                                                       : QStringLiteral(", ") + extraColumns.join(u','),
                                QStringLiteral(", ?").repeated(extraColumns.size())))
        , m_table(table)
    {}
    // The key of the record with that name, created (new records are shared
    // by every dossier) with the extra values when there is none.
    qint64 find(const QString &name, const std::function<QVariantList()> &extraValues)
    {
        // The table is read at the first lookup, and again after clear().
        if (!m_loaded)
            load();
        const QByteArray utf8 = name.toUtf8();
        const auto known = m_keys.find(utf8);
        if (known != m_keys.end())
            return known->second;
        QVariantList values{name};
        // The extra values are computed only when a record has to be created.
        if (extraValues)
            values += extraValues();
        const qint64 key = m_insert.insert(values, m_table);
        // The new key is kept, so a later line naming the same record reuses it instead of
        // inserting again.
        m_keys.emplace(utf8, key);
        return key;
    }
    // Forgets every name: the rows created meanwhile were rolled back.
    void clear()
    {
        m_keys.clear();
        m_loaded = false;
    }

private:
    void load()
    {
        // Names arrive in key order and emplace keeps an existing entry, so the oldest of equal
        // names keeps the key.
        m_db.forEachKeyAndUtf8Text(
            m_names, [this](qint64 key, QByteArrayView utf8) { m_keys.emplace(utf8.toByteArray(), key); });
        m_loaded = true;
    }

    Database &m_db;
    QString m_names;
    Statement m_insert;
    QString m_table;
    bool m_loaded = false;
    std::map<QByteArray, qint64, FrenchNameLess> m_keys;
};

struct AuthorValue
{
    QString name;
    QVariant quality; // null without a quality link or value
};

class Importer
{
public:
    // Only a reference to `options` is kept: they must outlive the importer.
    Importer(Database &db, const ImportOptions &options)
        : m_db(db)
        , m_options(options)
    {}

    ImportResult run(const std::function<bool(ImportLine &)> &next, int lineCount,
                     const ImportProgress &progress);

private:
    void prepare(const QStringList &header);
    // False with the reason when the record is not to be imported.
    bool check(const QStringList &fields, QString &reason);
    void write(int imported);
    void loadValueLists();
    void storeValueLists();
    void loadSizes();

    Database &m_db;
    const ImportOptions &m_options;
    QList<ResolvedLink> m_links;
    // Each article column appears once; several links to one column share its place.
    QStringList m_articleColumns; // columns of the INSERT after Id_File and Id_Magazine
    // The header position of the first link to Code, which is checked for duplicate codes.
    int m_codePosition = -1;
    int m_codeIndex = -1; // Code among the INSERT's article values
    // The first "Editeur" link's header position, read only together with a magazine.
    int m_publisherPosition = -1;
    // Indexed by author number from 1 to 5, so index 0 stays unused; -1 means no quality link.
    std::array<int, 6> m_qualityPosition{{-1, -1, -1, -1, -1, -1}}; // by author number
    QHash<QString, int> m_articleSizes;
    int m_magazineSize = 0, m_publisherSize = 0, m_authorSize = 0, m_qualitySize = 0;
    // The value lists in use, keyed by COMBOITEMS column.
    QHash<QString, ValueList> m_lists;
    // The articles written in the open transaction: indexed before it commits.
    QList<qint64> m_written;
    QString m_listsKey; // Id of the COMBOITEMS row, empty when the table has none

    std::unique_ptr<Statement> m_insertArticle, m_insertLink, m_findCode;
    std::unique_ptr<NameKeys> m_magazines, m_publishers, m_authors;

    // What the record being checked will write.
    QVariantList m_values;
    QString m_magazine;
    QString m_publisher;
    QList<AuthorValue> m_authorValues;
    QList<std::pair<QString, QString>> m_listValues; // list, value
};

// Values are cut to their columns: a title of 200 characters would not fit
// in the server's column, and a copy of the archive there would fail on it.
void Importer::loadSizes()
{
    // Every text size the import cuts to is read here, once, before any line.
    m_articleSizes = TextColumnSizes(m_db, QStringLiteral("ARTICLE"));
    m_magazineSize = ColumnSize(TextColumnSizes(m_db, QStringLiteral("MAGAZINE")), QStringLiteral("Title"));
    m_publisherSize = ColumnSize(TextColumnSizes(m_db, QStringLiteral("PUBLISHER")), QStringLiteral("Title"));
    const QHash<QString, int> authors = TextColumnSizes(m_db, QStringLiteral("AUTHOR"));
    m_authorSize = ColumnSize(authors, QStringLiteral("Name"));
    // The quality goes to the link and to a new author's default quality.
    const int linkQuality =
        ColumnSize(TextColumnSizes(m_db, QStringLiteral("L_AUTHOR")), QStringLiteral("Category"));
    const int authorQuality = ColumnSize(authors, QStringLiteral("Category"));
    // When both sizes are known the smaller wins, so the quality fits both places: link 50 and
    // author 30 give 30. When one is 0, the other is used.
    m_qualitySize = linkQuality > 0 && authorQuality > 0 ? qMin(linkQuality, authorQuality)
                                                         : qMax(linkQuality, authorQuality);
}

// Resolves each link whose caption the import knows. It finds the link's column in the header, the
// size to cut to and, for article columns, its place in the INSERT. It then prepares the
// statements and name lookups. It throws DbError when no link to an article field found its
// column.
void Importer::prepare(const QStringList &header)
{
    loadSizes();
    using K = ImportTarget::Kind;
    QStringList missing;
    bool usable = false;
    for (const ImportLink &link : m_options.links) {
        const std::optional<ImportTarget> target = ImportTargetForCaption(link.caption);
        if (!target)
            continue;
        // The first header column with exactly that name is used.
        ResolvedLink resolved{*target, link.caption, int(header.indexOf(link.column)), -1, 0};
        if (resolved.position < 0) {
            missing << QStringLiteral("« %1 »").arg(ImportLinkText(link));
            continue; // the header has no such column: nothing to read, on any line
        }
        switch (target->kind) {
        case K::Column:
            resolved.size = ColumnSize(m_articleSizes, target->column);
            break;
        case K::Magazine:
            resolved.size = m_magazineSize;
            break;
        case K::Publisher:
            resolved.size = m_publisherSize;
            break;
        case K::AuthorName:
            resolved.size = m_authorSize;
            break;
        case K::AuthorQuality:
            resolved.size = m_qualitySize;
            break;
        case K::AuthorList:
            break; // cut name by name
        }
        // A publisher or quality alone writes nothing, since each is read only with its magazine
        // or author. So neither makes the import usable.
        usable = usable || (target->kind != K::Publisher && target->kind != K::AuthorQuality);
        if (target->kind == K::Column) {
            if (!m_articleColumns.contains(target->column))
                m_articleColumns << target->column;
            // A second link to the same column gets the same place; the later non-empty value wins
            // in check().
            resolved.valueIndex = int(m_articleColumns.indexOf(target->column));
            if (target->column == QLatin1String("Code") && m_codePosition < 0)
                m_codePosition = resolved.position;
        } else if (target->kind == K::Publisher) {
            if (m_publisherPosition < 0)
                m_publisherPosition = resolved.position;
        } else if (target->kind == K::AuthorQuality) {
            if (m_qualityPosition[target->author] < 0)
                m_qualityPosition[target->author] = resolved.position;
        }
        m_links << resolved;
    }
    if (!usable) {
        // A wrong separator, a file that is not text: every line would give
        // an empty article.
        QString message = QStringLiteral(
            "Aucune colonne de la première ligne du fichier n'est liée à un champ des articles : rien n'a "
            "été importé. Vérifiez le séparateur et les noms des colonnes.");
        if (!missing.isEmpty())
            message += QStringLiteral("\rLiaison(s) sans colonne dans le fichier : %1.")
                           .arg(missing.join(QStringLiteral(", ")));
        throw DbError(message);
    }
    // With automatic codes the Code column is written even when no link names it.
    if (m_options.autoCode && !m_articleColumns.contains(QStringLiteral("Code")))
        m_articleColumns << QStringLiteral("Code");
    m_codeIndex = int(m_articleColumns.indexOf(QStringLiteral("Code")));

    QStringList columns{QStringLiteral("Id_File"), QStringLiteral("Id_Magazine")};
    for (const QString &c : std::as_const(m_articleColumns))
        columns << QLatin1Char('[') + c + QLatin1Char(']');
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    // On the embedded engine each title gets its French sort key as it is
    // written (the title's own parameter, numbered, given to the key
    // function), rather than all of them at the next sorted opening.
    const qsizetype title = m_articleColumns.indexOf(QStringLiteral("Title"));
    if (title >= 0 && m_db.engine() == Database::Engine::SQLite &&
        m_db.columns(QStringLiteral("ARTICLE"))
            .contains(QStringLiteral("TitleSortKey"), Qt::CaseInsensitive)) {
        columns << QStringLiteral("[TitleSortKey]");
        marks << QStringLiteral("FRENCH_SORT_KEY(?%1)").arg(3 + title);
    }
    m_insertArticle = std::make_unique<Statement>(
        m_db,
        QStringLiteral("INSERT INTO ARTICLE (%1) VALUES (%2)").arg(columns.join(u','), marks.join(u',')));
    m_insertLink = std::make_unique<Statement>(
        m_db,
        QStringLiteral("INSERT INTO L_AUTHOR (Id_File, Id_Author, Id_Ref, Category) VALUES (?, ?, ?, ?)"));
    m_findCode = std::make_unique<Statement>(
        m_db, QStringLiteral("SELECT Id FROM ARTICLE WHERE Id_File=? AND Code=?"));
    m_magazines = std::make_unique<NameKeys>(m_db, QStringLiteral("MAGAZINE"), QStringLiteral("Title"),
                                             QStringList{QStringLiteral("Id_Publisher")});
    m_publishers =
        std::make_unique<NameKeys>(m_db, QStringLiteral("PUBLISHER"), QStringLiteral("Title"), QStringList());
    m_authors = std::make_unique<NameKeys>(m_db, QStringLiteral("AUTHOR"), QStringLiteral("Name"),
                                           QStringList{QStringLiteral("Category")});
    loadValueLists();
}

// Reads, from the single COMBOITEMS row, the value lists the links extend, one entry per line.
// With no row, the lists start empty and m_listsKey stays empty, so the first store inserts the
// row.
void Importer::loadValueLists()
{
    QStringList names;
    for (const ResolvedLink &link : std::as_const(m_links))
        if (!link.target.valueList.isEmpty() && !names.contains(link.target.valueList))
            names << link.target.valueList;
    if (names.isEmpty())
        return;
    QStringList columns{QStringLiteral("Id")};
    for (const QString &n : std::as_const(names))
        columns << QLatin1Char('[') + n + QLatin1Char(']');
    QSqlQuery q = m_db.select(QStringLiteral("SELECT %1 FROM COMBOITEMS").arg(columns.join(u',')));
    // Only the first row of COMBOITEMS is read and later written back.
    const bool hasRow = q.next();
    if (hasRow)
        m_listsKey = q.value(0).toString();
    for (int i = 0; i < names.size(); ++i) {
        ValueList list;
        if (hasRow)
            list.lines = SplitLines(q.value(i + 1).toString());
        for (const QString &line : std::as_const(list.lines))
            list.folded.insert(line.toCaseFolded());
        m_lists.insert(names.at(i), list);
    }
}

// Writes back only the lists that changed, each entry followed by CR LF. A first store inserts the
// COMBOITEMS row and keeps its key. Later stores update that row and fail with DbError unless
// exactly one row was changed.
void Importer::storeValueLists()
{
    QStringList columns;
    QVariantList values;
    for (auto it = m_lists.begin(); it != m_lists.end(); ++it) {
        if (!it->changed)
            continue;
        QString text;
        for (const QString &line : std::as_const(it->lines))
            text += line + QStringLiteral("\r\n");
        columns << it.key();
        values << text;
    }
    if (columns.isEmpty())
        return;
    if (m_listsKey.isEmpty()) {
        QStringList marks;
        for (qsizetype i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        QSqlQuery q = m_db.exec(QStringLiteral("INSERT INTO COMBOITEMS ([%1]) VALUES (%2)")
                                    .arg(columns.join(QStringLiteral("],[")), marks.join(u',')),
                                values);
        m_listsKey = QString::number(m_db.lastInsertId(q, QStringLiteral("COMBOITEMS")));
    } else {
        QStringList sets;
        for (const QString &c : std::as_const(columns))
            sets << QLatin1Char('[') + c + QStringLiteral("]=?");
        values << m_listsKey.toLongLong();
        QSqlQuery q =
            m_db.exec(QStringLiteral("UPDATE COMBOITEMS SET %1 WHERE Id=?").arg(sets.join(u',')), values);
        if (q.numRowsAffected() != 1)
            throw DbError(QStringLiteral("Les listes de valeurs n'ont pas pu être enregistrées."));
    }
    for (ValueList &list : m_lists)
        list.changed = false;
}

bool Importer::check(const QStringList &fields, QString &reason)
{
    using K = ImportTarget::Kind;
    using T = ImportTarget::Type;
    // A code is cut to its column before the lookup, as it would be stored. Rows written earlier
    // in the same transaction are visible on the same connection, so a code repeated within the
    // file is refused too.
    if (!m_options.autoCode && m_codePosition >= 0 && m_codePosition < fields.size()) {
        const QString code =
            FitColumnText(fields.at(m_codePosition), ColumnSize(m_articleSizes, QStringLiteral("Code")));
        if (!code.isEmpty() && m_findCode->integer({m_options.dossierId, code}) >= 0) {
            reason = QStringLiteral("le code « %1 » existe déjà dans le dossier").arg(code);
            return false;
        }
    }
    // A value no reader would show whole is refused before the line is written.
    for (const ResolvedLink &link : std::as_const(m_links)) {
        if (link.position >= fields.size())
            continue;
        // StoredTextProblem gives a reason for a field's raw text, given its caption and column
        // size; any non-empty reason refuses the whole line.
        reason = StoredTextProblem(link.caption, fields.at(link.position),
                                   link.target.type == ImportTarget::Type::Memo ? 0 : std::max(link.size, 1));
        if (!reason.isEmpty())
            return false;
    }
    // Per-record state is reset here, so a refused line leaves nothing for the next one.
    m_values.fill(QVariant(), m_articleColumns.size());
    m_magazine.clear();
    m_publisher.clear();
    m_authorValues.clear();
    m_listValues.clear();
    auto valueAt = [&](int position, int size) {
        return position >= 0 && position < fields.size() ? FitColumnText(fields.at(position), size)
                                                         : QString();
    };
    for (const ResolvedLink &link : std::as_const(m_links)) {
        if (link.position >= fields.size())
            continue;
        const QString value = FitColumnText(fields.at(link.position), link.size);
        // An empty value writes nothing: its column stays NULL, and no magazine or author is
        // created for it.
        if (value.isEmpty())
            continue;
        switch (link.target.kind) {
        case K::Column: {
            QVariant stored = value;
            if (link.target.type == T::Integer) {
                const FieldCheck number = CheckIntegerText(link.caption, value);
                if (!number.ok) {
                    reason = QStringLiteral("le champ « %1 » n'accepte pas « %2 » : nombre entier attendu")
                                 .arg(link.caption, value);
                    return false;
                }
                stored = number.value;
            } else if (link.target.type == T::Date) {
                QDate date = DisplayToDate(value);
                if (!date.isValid())
                    date = IsoToDate(value.trimmed());
                if (!date.isValid()) {
                    reason =
                        QStringLiteral("le champ « %1 » n'accepte pas « %2 » : date attendue (jj/mm/aaaa)")
                            .arg(link.caption, value);
                    return false;
                }
                stored = DateToIso(date);
            }
            m_values[link.valueIndex] = stored;
            // The value list receives the text as read, not the converted value.
            if (!link.target.valueList.isEmpty())
                m_listValues.append({link.target.valueList, value});
            break;
        }
        case K::Magazine:
            m_magazine = value;
            // An empty publisher names no publisher: none is created for it.
            m_publisher = valueAt(m_publisherPosition, m_publisherSize);
            break;
        case K::AuthorName: {
            AuthorValue author{value, QVariant()};
            // A name pairs with the quality of the same author number; an empty quality leaves it
            // null.
            const int qualityPosition = m_qualityPosition[link.target.author];
            if (qualityPosition >= 0 && qualityPosition < fields.size()) {
                const QString quality = valueAt(qualityPosition, m_qualitySize);
                if (!quality.isEmpty()) {
                    author.quality = quality;
                    m_listValues.append({QStringLiteral("Author_Category"), quality});
                }
            }
            m_authorValues << author;
            break;
        }
        case K::AuthorList:
            // Each listed author is cut to the name and quality sizes; the list's own value is not
            // cut.
            for (const ImportAuthor &listed : ParseAuthorList(value)) {
                AuthorValue author{FitColumnText(listed.name, m_authorSize), QVariant()};
                const QString quality = FitColumnText(listed.quality, m_qualitySize);
                if (!quality.isEmpty()) {
                    author.quality = quality;
                    m_listValues.append({QStringLiteral("Author_Category"), quality});
                }
                m_authorValues << author;
            }
            break;
        case K::Publisher:
        case K::AuthorQuality:
            break; // read with their magazine or author
        }
    }
    return true;
}

// Writes the record that check() accepted. `imported` is the number of lines written before this
// one in the import, which sets the automatic code's number.
void Importer::write(int imported)
{
    qint64 magazine = -1;
    if (!m_magazine.isEmpty()) {
        qint64 publisher = -1;
        if (!m_publisher.isEmpty())
            publisher = m_publishers->find(m_publisher, {});
        // The publisher's key is given to the magazine only when the magazine is created; an
        // existing magazine keeps its own publisher. With no publisher, -1 is given.
        magazine = m_magazines->find(m_magazine, [publisher] { return QVariantList{publisher}; });
    }
    if (m_options.autoCode)
        m_values[m_codeIndex] = m_options.prefix +
                                ZeroPad(qint64(m_options.start) + imported, m_options.codeWidth) +
                                m_options.suffix;
    QVariantList values{m_options.dossierId, magazine};
    values += m_values;
    const qint64 article = m_insertArticle->insert(values, QStringLiteral("ARTICLE"));
    m_written << article;
    for (const AuthorValue &author : std::as_const(m_authorValues)) {
        // A new author is created with the link's quality as its own; the link row stores the same
        // quality, NULL without one.
        const qint64 key = m_authors->find(author.name, [&author] { return QVariantList{author.quality}; });
        m_insertLink->run({m_options.dossierId, key, article, author.quality});
    }
}

// Reads and refuses or accepts the header, prepares the statements, then imports record by record
// in transactions. A DbError thrown by prepare() is not caught here and leaves run() by exception.
// Errors met later end up in result.error.
ImportResult Importer::run(const std::function<bool(ImportLine &)> &next, int lineCount,
                           const ImportProgress &progress)
{
    ImportResult result;
    ImportLine record;
    // An empty source imports nothing and reports no error.
    if (!next(record))
        return result;
    result.error = ImportHeaderRefusal(record.text, m_options.separator);
    if (!result.error.isEmpty())
        return result;
    prepare(SplitImportLine(record.text, m_options.separator));

    // A count below 1 still gives one line per transaction.
    const int perTransaction = qMax(1, m_options.linesPerTransaction);
    int pending = 0; // imported in the open transaction
    bool open = false;
    // Rolls back and forgets the open transaction's lines. result.imported is left as it was,
    // since its lines were never counted.
    auto abandon = [&] {
        try {
            m_db.exec(QStringLiteral("ROLLBACK"));
        } catch (const DbError &) {
            // The engine already ended the transaction.
        }
        pending = 0;
        open = false;
        m_written.clear();
    };
    // The value lists are stored and the articles indexed inside the transaction, so both are
    // committed with the articles or rolled back with them. result.imported grows only once COMMIT
    // succeeds.
    auto commit = [&] {
        if (!open)
            return;
        try {
            storeValueLists();
            IndexArticles(m_db, m_written);
            m_db.exec(QStringLiteral("COMMIT"));
            m_written.clear();
            result.imported += pending;
            pending = 0;
            open = false;
        } catch (const DbError &e) {
            abandon();
            result.error = e.message();
        }
    };

    // The lines written in the open transaction, kept to write them again
    // when a later line of the same transaction fails, and the value lists
    // as they were when it began.
    struct Written
    {
        QStringList fields;
        int fileLine = 0;
    };
    QList<Written> written;
    QHash<QString, ValueList> listsAtBegin;
    // The value lists are copied as the transaction starts, so they can be restored if it is
    // rolled back.
    auto begin = [&] {
        m_db.exec(QStringLiteral("BEGIN"));
        open = true;
        m_written.clear();
        written.clear();
        listsAtBegin = m_lists;
    };
    // Checks and writes one line; false when it is skipped.
    auto importLine = [&](const QStringList &fields, QString &reason) {
        if (!check(fields, reason))
            return false;
        // result.imported + pending counts every line written before this one, committed or not.
        write(result.imported + pending);
        for (const auto &[name, value] : std::as_const(m_listValues)) {
            ValueList &list = m_lists[name];
            // A value already listed in any case is not added again.
            if (!list.folded.contains(value.toCaseFolded())) {
                list.folded.insert(value.toCaseFolded());
                list.lines << value;
                list.changed = true;
            }
        }
        ++pending;
        return true;
    };

    while (next(record)) {
        QStringList fields = SplitImportLine(record.text, m_options.separator);
        bool blank = true;
        for (const QString &f : std::as_const(fields))
            blank = blank && f.isEmpty();
        // A line whose fields are all empty is neither imported nor reported as skipped; it still
        // counts for progress.
        if (!blank) {
            try {
                if (!open)
                    begin();
                QString reason;
                // Lines are kept for replay only once written; skipped lines are reported with
                // their file line and reason.
                if (importLine(fields, reason))
                    written.append({std::move(fields), record.fileLine});
                else
                    result.skipped.append({record.fileLine, reason});
            } catch (const DbError &e) {
                // Nothing of the failing line may stay, and the complete
                // lines before it are kept: the transaction is rolled back,
                // its earlier lines written again and committed. (A savepoint
                // per line would do the same, at the cost of copying every
                // page each line touches into the statement journal.)
                QString error = QStringLiteral("ligne %1 : %2").arg(record.fileLine).arg(e.message());
                // The lines to write again are copied before abandon() clears the list.
                const QList<Written> again = written;
                abandon();
                m_lists = listsAtBegin;
                // The rolled-back rows of MAGAZINE, PUBLISHER and AUTHOR must not be found again
                // by their cached keys.
                m_magazines->clear();
                m_publishers->clear();
                m_authors->clear();
                try {
                    if (!again.isEmpty()) {
                        begin();
                        for (const Written &w : again) {
                            QString reason;
                            // abandon() set pending back to 0, so each replayed line gets the
                            // automatic code it had before.
                            importLine(w.fields, reason);
                        }
                    }
                } catch (const DbError &replay) {
                    abandon();
                    error += QLatin1Char('\r') + replay.message();
                }
                commit();
                // The failing line's message comes first, followed by any error the final commit
                // added.
                result.error = result.error.isEmpty() ? error : error + QLatin1Char('\r') + result.error;
                return result;
            }
        }
        // Commits each time pending reaches the transaction size, then stops on a commit error.
        if (pending >= perTransaction) {
            commit();
            if (!result.error.isEmpty())
                return result;
        }
        // The progress is called after each record; a false answer stops reading, and the open
        // transaction is still committed below.
        if (progress && !progress(record.fileLine, lineCount)) {
            result.cancelled = true;
            break;
        }
    }
    commit();
    return result;
}

} // namespace

ImportResult ImportArticles(Database &db, const std::function<bool(ImportLine &)> &next, int lineCount,
                            const ImportOptions &options, const ImportProgress &progress)
{
    Importer importer(db, options);
    return importer.run(next, lineCount, progress);
}

// Feeds records held in memory to the streaming import, one at a time in list order.
ImportResult ImportArticles(Database &db, const QList<ImportLine> &records, int lineCount,
                            const ImportOptions &options, const ImportProgress &progress)
{
    qsizetype index = 0;
    return ImportArticles(
        db,
        [&](ImportLine &record) {
            if (index >= records.size())
                return false;
            record = records.at(index++);
            return true;
        },
        lineCount, options, progress);
}

// Returns false only when the file cannot be opened or read in its first pass; import errors come
// back in result.error. The records are repaired as the reader yields lines, with the separator of
// the options.
bool ImportArticlesFromFile(Database &db, const QString &path, const ImportOptions &options,
                            ImportResult &result, QString &error, const ImportProgress &progress)
{
    ImportTextReader reader;
    if (!reader.open(path, error))
        return false;
    // The records are repaired as they are read: the file is never held whole.
    RepairedLines records(ImportLineSource([&reader](QString &line, QString &lineBreak) {
                              return reader.next(line, lineBreak);
                          }),
                          options.separator);
    result = ImportArticles(
        db, [&records](ImportLine &record) { return records.next(record); }, reader.lineCount(), options,
        progress);
    return true;
}

QString ImportHeaderRefusal(const QString &header, const QString &separator)
{
    // Columns are separators plus one, counted in 64 bits; an empty result means the header is
    // accepted.
    const qint64 columns = qint64(CountSeparators(header, separator)) + 1;
    if (columns <= InputLimits::ImportColumns)
        return {};
    return BeyondLimitText(QStringLiteral("La première ligne du fichier compte %1 colonnes").arg(columns),
                           InputLimits::ImportColumns, QStringLiteral("colonnes"));
}

// Lists the first 20 skipped lines with their reasons and counts the rest: with 25 skipped, 20 are
// listed, followed by "... et 5 autre(s).". Cancellation and error notes follow, each after a
// blank line.
QString ImportDoneMessage(const ImportResult &result)
{
    QString text = QStringLiteral("Importation terminée.\r%1 enregistrements importés.").arg(result.imported);
    if (!result.skipped.isEmpty()) {
        text += QStringLiteral("\r\r%1 ligne(s) ignorée(s) :").arg(result.skipped.size());
        constexpr int shown = 20;
        for (qsizetype i = 0; i < result.skipped.size() && i < shown; ++i)
            text += QStringLiteral("\rLigne %1 : %2")
                        .arg(result.skipped.at(i).line)
                        .arg(result.skipped.at(i).reason);
        if (result.skipped.size() > shown)
            text += QStringLiteral("\r... et %1 autre(s).").arg(result.skipped.size() - shown);
    }
    if (result.cancelled)
        text += QStringLiteral("\r\rImportation interrompue : les lignes suivantes n'ont pas été lues.");
    if (!result.error.isEmpty())
        text += QStringLiteral("\r\rL'importation s'est arrêtée sur une erreur : ") + result.error;
    return text;
}
