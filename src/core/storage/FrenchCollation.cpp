#include "storage/FrenchCollation.h"

#include <QChar>
#include <QString>

#include <sqlite3.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Base letter (lower case) of every character up to U+024F, from the
// Unicode decompositions; 0 for characters without one.
const std::array<char16_t, 0x250> &baseLetters()
{
    static const std::array<char16_t, 0x250> table = [] {
        std::array<char16_t, 0x250> t{};
        for (char16_t c = 0xC0; c < 0x250; ++c) {
            const QChar ch(c);
            const QString d = ch.decomposition();
            if (ch.decompositionTag() == QChar::Canonical && !d.isEmpty() && d.at(0).unicode() < 0x80)
                t[c] = QChar::toLower(d.at(0).unicode());
        }
        // Letters with a stroke have no decomposition but read as their letter.
        const std::pair<char16_t, char16_t> strokes[] = {
            {0xD0, 'd'},  {0xF0, 'd'},  {0xD8, 'o'},  {0xF8, 'o'},  {0x110, 'd'}, {0x111, 'd'}, {0x126, 'h'},
            {0x127, 'h'}, {0x131, 'i'}, {0x141, 'l'}, {0x142, 'l'}, {0x166, 't'}, {0x167, 't'}};
        for (const auto &[c, base] : strokes)
            t[c] = base;
        return t;
    }();
    return table;
}

char32_t decode(const unsigned char *&p, const unsigned char *end)
{
    const unsigned char c = *p++;
    if (c < 0x80)
        return c;
    int extra = 0;
    char32_t cp = 0;
    if ((c & 0xE0) == 0xC0) {
        extra = 1;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3;
        cp = c & 0x07;
    } else {
        return 0xFFFD;
    }
    for (int i = 0; i < extra; ++i) {
        if (p >= end || (*p & 0xC0) != 0x80)
            return 0xFFFD;
        cp = (cp << 6) | (*p++ & 0x3F);
    }
    return cp;
}

char32_t lower(char32_t c)
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    return QChar::toLower(c);
}

int collate(void *, int lengthA, const void *a, int lengthB, const void *b)
{
    return CompareFrench(static_cast<const char *>(a), lengthA, static_cast<const char *>(b), lengthB);
}

void sortKeyFunction(sqlite3_context *context, int, sqlite3_value **args)
{
    if (sqlite3_value_type(args[0]) == SQLITE_NULL) {
        // Before every text, as the collation puts a missing value.
        sqlite3_result_zeroblob(context, 0);
        return;
    }
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(args[0]));
    const int length = sqlite3_value_bytes(args[0]);
    const QByteArray key = FrenchSortKey(text, length);
    sqlite3_result_blob(context, key.constData(), int(key.size()), SQLITE_TRANSIENT);
}

// The weight of a letter's accent, in the order the server's collation
// gives them (acute, grave, breve, circumflex, caron, ring, diaeresis...);
// 0 without one.
char32_t computeAccentWeight(char32_t lowerLetter)
{
    if (lowerLetter < 0x80)
        return 0;
    switch (lowerLetter) {
    case 0xE6:  // æ
    case 0x153: // œ
        return 0x300;
    case 0xDF: // ß reads as ss
        return 0;
    default:
        break;
    }
    const QString d = lowerLetter <= 0xFFFF ? QChar(char16_t(lowerLetter)).decomposition() : QString();
    if (d.size() < 2 || QChar(char16_t(lowerLetter)).decompositionTag() != QChar::Canonical) {
        if (lowerLetter < 0x250 && baseLetters()[lowerLetter] != 0)
            return 0x200; // a letter with a stroke
        return 0;
    }
    switch (d.at(1).unicode()) {
    case 0x301:
        return 1;
    case 0x300:
        return 2;
    case 0x306:
        return 3;
    case 0x302:
        return 4;
    case 0x30C:
        return 5;
    case 0x30A:
        return 6;
    case 0x308:
        return 7;
    case 0x30B:
        return 8;
    case 0x303:
        return 9;
    case 0x307:
        return 10;
    case 0x327:
        return 11;
    case 0x328:
        return 12;
    case 0x304:
        return 13;
    default:
        return 0x100 + d.at(1).unicode();
    }
}

// The same, read from a table for the letters up to U+024F (every text of
// the program is mostly made of them).
char32_t accentWeight(char32_t lowerLetter)
{
    static const std::array<std::uint16_t, 0x250> table = [] {
        std::array<std::uint16_t, 0x250> t{};
        for (char32_t c = 0; c < 0x250; ++c)
            t[c] = std::uint16_t(computeAccentWeight(c));
        return t;
    }();
    return lowerLetter < 0x250 ? table[lowerLetter] : computeAccentWeight(lowerLetter);
}

// The punctuation and symbols of texts (ASCII, Latin-1, typographic quotes,
// dashes and the euro), in the order of the server's French collation: the
// dashes, then , ; : ! ? . then the quotes, brackets, other marks, symbols
// and currencies.
constexpr char16_t kPunctuationOrder[] = {
    0x005F, 0x2017, 0x002D, 0x2010, 0x2011, 0x2012, 0x2013, 0x2014, 0x2015, 0x002C, 0x003B, 0x003A,
    0x0021, 0x00A1, 0x003F, 0x00BF, 0x002E, 0x2026, 0x00B7, 0x0027, 0x2018, 0x2019, 0x201A, 0x201B,
    0x2039, 0x203A, 0x0022, 0x201C, 0x201D, 0x201E, 0x201F, 0x00AB, 0x00BB, 0x0028, 0x0029, 0x005B,
    0x005D, 0x007B, 0x007D, 0x2016, 0x00A7, 0x00B6, 0x0040, 0x002A, 0x002F, 0x005C, 0x0026, 0x0023,
    0x0025, 0x2030, 0x2020, 0x2021, 0x2022, 0x2032, 0x2033, 0x0060, 0x00B4, 0x005E, 0x00AF, 0x00A8,
    0x00B8, 0x00B0, 0x00A9, 0x00AE, 0x002B, 0x00B1, 0x00F7, 0x00D7, 0x003C, 0x003D, 0x003E, 0x00AC,
    0x007C, 0x00A6, 0x007E, 0x2212, 0x00A4, 0x00A2, 0x0024, 0x00A3, 0x00A5, 0x20AC};

// The rank (from 1) of a character of kPunctuationOrder, 0 for the others.
int punctuationRank(char32_t c)
{
    static const std::array<std::uint8_t, 0x2220> ranks = [] {
        std::array<std::uint8_t, 0x2220> r{};
        int rank = 0;
        for (const char16_t p : kPunctuationOrder)
            r[p] = std::uint8_t(++rank);
        return r;
    }();
    return c < ranks.size() ? ranks[c] : 0;
}

// The primary weight of a base letter or other character: blanks first,
// then punctuation and symbols, then digits, then letters. Punctuation and
// symbols follow the server's order (kPunctuationOrder first, the rest
// after them by code point), the other groups code point order.
char32_t primaryWeight(char32_t c)
{
    unsigned group = 4;
    if (c < 0x80) {
        if (c == ' ' || (c >= '\t' && c <= '\r'))
            group = 1;
        else if (c >= '0' && c <= '9')
            group = 3;
        else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
            group = 4;
        else
            group = 2;
    } else {
        switch (QChar::category(c)) {
        case QChar::Separator_Space:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            group = 1;
            break;
        case QChar::Number_DecimalDigit:
            group = 3;
            break;
        case QChar::Punctuation_Connector:
        case QChar::Punctuation_Dash:
        case QChar::Punctuation_Open:
        case QChar::Punctuation_Close:
        case QChar::Punctuation_InitialQuote:
        case QChar::Punctuation_FinalQuote:
        case QChar::Punctuation_Other:
        case QChar::Symbol_Math:
        case QChar::Symbol_Currency:
        case QChar::Symbol_Modifier:
        case QChar::Symbol_Other:
            group = 2;
            break;
        default:
            break;
        }
    }
    if (group == 2) {
        // Every punctuation or symbol below U+0100 has a rank: the others
        // (U+0100 and beyond) cannot meet a rank.
        if (const int rank = punctuationRank(c))
            return (char32_t(2) << 21) | char32_t(rank);
    }
    return (char32_t(group) << 21) | c;
}

// Characters that count for nothing in a comparison: control characters
// other than the blanks, and invisible formatting (soft hyphen...).
bool ignorable(char32_t c)
{
    if (c < 0x20)
        return c < '\t' || c > '\r';
    if (c < 0x7F)
        return false;
    const QChar::Category category = QChar::category(c);
    return category == QChar::Other_Control || category == QChar::Other_Format;
}

// One comparison unit of the case-blind comparison.
struct CiUnit
{
    char32_t primary;
    char32_t secondary;
};

// A cursor over the case-blind units of a UTF-8 text.
class CiUnits
{
public:
    CiUnits(const char *text, int length)
        : m_p(reinterpret_cast<const unsigned char *>(text))
        , m_end(m_p + length)
    {}
    bool next(CiUnit &u)
    {
        if (m_pending > 0) {
            u = m_second;
            m_pending = 0;
            return true;
        }
        for (;;) {
            if (m_p >= m_end)
                return false;
            if (*m_p < 0x80) {
                // Plain ASCII: no accent, no expansion.
                const char32_t c = *m_p++;
                if ((c < 0x20 || c == 0x7F) && ignorable(c))
                    continue;
                u = {primaryWeight(lower(c)), 0};
                return true;
            }
            const char32_t c = decode(m_p, m_end);
            if (ignorable(c))
                continue;
            const char32_t l = lower(c);
            const char32_t accent = accentWeight(l);
            switch (l) {
            case 0xE6:  // æ
            case 0x153: // œ
                u = {primaryWeight(l == 0xE6 ? U'a' : U'o'), accent};
                m_second = {primaryWeight(U'e'), accent};
                m_pending = 1;
                return true;
            case 0xDF: // ß
                u = {primaryWeight(U's'), 0};
                m_second = u;
                m_pending = 1;
                return true;
            default:
                break;
            }
            char32_t base = l;
            if (l < 0x250 && baseLetters()[l] != 0)
                base = baseLetters()[l];
            u = {primaryWeight(base), accent};
            return true;
        }
    }

private:
    const unsigned char *m_p;
    const unsigned char *m_end;
    CiUnit m_second{};
    int m_pending = 0;
};

int collateIgnoringCase(void *, int lengthA, const void *a, int lengthB, const void *b)
{
    return CompareFrenchIgnoringCase(static_cast<const char *>(a), lengthA, static_cast<const char *>(b),
                                     lengthB);
}

// A text as lower-case code points, for LIKE.
void foldedCodePoints(const char *text, int length, std::vector<char32_t> &out)
{
    out.clear();
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    const auto *end = p + length;
    while (p < end)
        out.push_back(lower(decode(p, end)));
}

void likeFunction(sqlite3_context *context, int argc, sqlite3_value **args)
{
    if (sqlite3_value_type(args[0]) == SQLITE_NULL || sqlite3_value_type(args[1]) == SQLITE_NULL)
        return; // NULL
    char32_t escape = 0;
    if (argc == 3) {
        if (sqlite3_value_type(args[2]) == SQLITE_NULL)
            return;
        const auto *e = reinterpret_cast<const unsigned char *>(sqlite3_value_text(args[2]));
        const int length = sqlite3_value_bytes(args[2]);
        const unsigned char *p = e;
        escape = length > 0 ? decode(p, e + length) : 0;
        if (length == 0 || p != e + length) {
            sqlite3_result_error(context, "ESCAPE expression must be a single character", -1);
            return;
        }
    }
    const auto *pattern = reinterpret_cast<const char *>(sqlite3_value_text(args[0]));
    const int patternLength = sqlite3_value_bytes(args[0]);
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(args[1]));
    const int textLength = sqlite3_value_bytes(args[1]);
    sqlite3_result_int(context, FrenchLike(pattern, patternLength, text, textLength, escape) ? 1 : 0);
}

void textNumberFunction(sqlite3_context *context, int, sqlite3_value **args)
{
    switch (sqlite3_value_type(args[0])) {
    case SQLITE_NULL:
        return;
    case SQLITE_INTEGER:
        sqlite3_result_int64(context, sqlite3_value_int64(args[0]));
        return;
    case SQLITE_FLOAT:
        sqlite3_result_double(context, sqlite3_value_double(args[0]));
        return;
    default:
        break;
    }
    double value = 0;
    if (TextNumberValue(reinterpret_cast<const char *>(sqlite3_value_text(args[0])),
                        sqlite3_value_bytes(args[0]), value))
        sqlite3_result_double(context, value);
}

} // namespace

int CompareFrenchIgnoringCase(const char *a, int lengthA, const char *b, int lengthB)
{
    // Base letters decide first; the first accent difference breaks ties.
    CiUnits ua(a, lengthA), ub(b, lengthB);
    int secondary = 0;
    for (;;) {
        CiUnit x, y;
        const bool hasX = ua.next(x);
        const bool hasY = ub.next(y);
        if (!hasX || !hasY) {
            if (hasX != hasY)
                return hasX ? 1 : -1;
            return secondary;
        }
        if (x.primary != y.primary)
            return x.primary < y.primary ? -1 : 1;
        if (secondary == 0 && x.secondary != y.secondary)
            secondary = x.secondary < y.secondary ? -1 : 1;
    }
}

bool FrenchLike(const char *pattern, int patternLength, const char *text, int textLength, char32_t escape)
{
    thread_local std::vector<char32_t> p, t;
    foldedCodePoints(pattern, patternLength, p);
    foldedCodePoints(text, textLength, t);
    escape = escape ? lower(escape) : 0;
    // Classic wildcard matching: on a mismatch, go back to the last % and
    // let it take one more character.
    size_t pi = 0, ti = 0;
    size_t starP = size_t(-1), starT = 0;
    while (ti < t.size()) {
        if (pi < p.size()) {
            char32_t c = p[pi];
            if (escape != 0 && c == escape && pi + 1 < p.size()) {
                if (p[pi + 1] == t[ti]) {
                    pi += 2;
                    ++ti;
                    continue;
                }
            } else if (c == U'%') {
                starP = pi++;
                starT = ti;
                continue;
            } else if (c == U'_' || c == t[ti]) {
                ++pi;
                ++ti;
                continue;
            }
        }
        if (starP == size_t(-1))
            return false;
        pi = starP + 1;
        ti = ++starT;
    }
    while (pi < p.size() && p[pi] == U'%')
        ++pi;
    return pi == p.size();
}

bool TextNumberValue(const char *text, int length, double &value)
{
    int i = 0;
    while (i < length && text[i] == ' ')
        ++i;
    int end = length;
    while (end > i && text[end - 1] == ' ')
        --end;
    QByteArray number;
    if (i < end && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-')
            number += '-';
        ++i;
    }
    int digits = 0;
    bool separator = false;
    for (; i < end; ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            number += c;
            ++digits;
        } else if ((c == '.' || c == ',') && !separator) {
            number += '.';
            separator = true;
        } else {
            return false;
        }
    }
    if (digits == 0)
        return false;
    bool ok = false;
    value = number.toDouble(&ok);
    return ok;
}

int CompareFrench(const char *a, int lengthA, const char *b, int lengthB)
{
    // The sort order is the comparison order: texts that differ by case alone
    // sort together, as on the server, and the statement's own tie-breaker
    // (the row's key) decides between them on both engines.
    return CompareFrenchIgnoringCase(a, lengthA, b, lengthB);
}

QByteArray FrenchSortKey(const char *text, int length)
{
    // Two levels: the primary weights (3 bytes each, big-endian, never 0 in
    // the first byte) closed by a 0 byte that sorts before any unit, then the
    // accent weights (2 bytes each) without the trailing zeros. Texts with
    // the same primary weights have as many units, so the first accent
    // difference decides, as in CompareFrenchIgnoringCase.
    // A text of n bytes has at most n units (an expansion, æ or ß, takes
    // two bytes); the key is written in place and cut to its length.
    thread_local std::vector<unsigned char> secondary;
    if (secondary.size() < size_t(2 * length))
        secondary.resize(size_t(2 * length));
    QByteArray key(3 * qsizetype(length) + 1 + 2 * qsizetype(length), Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(key.data());
    unsigned char *sec = secondary.data();
    qsizetype secondaryUsed = 0;
    CiUnits units(text, length);
    CiUnit u;
    while (units.next(u)) {
        out[0] = (u.primary >> 16) & 0xFF;
        out[1] = (u.primary >> 8) & 0xFF;
        out[2] = u.primary & 0xFF;
        out += 3;
        sec[0] = (u.secondary >> 8) & 0xFF;
        sec[1] = u.secondary & 0xFF;
        sec += 2;
        if (u.secondary != 0)
            secondaryUsed = sec - secondary.data();
    }
    *out++ = 0;
    std::memcpy(out, secondary.data(), size_t(secondaryUsed));
    out += secondaryUsed;
    key.truncate(out - reinterpret_cast<unsigned char *>(key.data()));
    return key;
}

bool RegisterFrenchCollation(sqlite3 *db)
{
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    return sqlite3_create_collation_v2(db, "FRENCH", SQLITE_UTF8, nullptr, collate, nullptr) == SQLITE_OK &&
           sqlite3_create_collation_v2(db, "FRENCH_CI", SQLITE_UTF8, nullptr, collateIgnoringCase, nullptr) ==
               SQLITE_OK &&
           sqlite3_create_function_v2(db, "FRENCH_SORT_KEY", 1, flags, nullptr, sortKeyFunction, nullptr,
                                      nullptr, nullptr) == SQLITE_OK &&
           sqlite3_create_function_v2(db, "like", 2, flags, nullptr, likeFunction, nullptr, nullptr,
                                      nullptr) == SQLITE_OK &&
           sqlite3_create_function_v2(db, "like", 3, flags, nullptr, likeFunction, nullptr, nullptr,
                                      nullptr) == SQLITE_OK &&
           sqlite3_create_function_v2(db, "TEXTNUMBER", 1, flags, nullptr, textNumberFunction, nullptr,
                                      nullptr, nullptr) == SQLITE_OK;
}
