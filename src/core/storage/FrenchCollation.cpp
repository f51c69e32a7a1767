#include "storage/FrenchCollation.h"

#include <QChar>
#include <QString>

#include <sqlite3.h>

#include <array>
#include <cstdint>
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

struct Unit
{
    char32_t primary;   // base letter, lower case
    char32_t secondary; // the letter with its accent, lower case
    bool upper;
};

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

// Expands one code point into one or two comparison units.
int units(char32_t c, Unit out[2])
{
    const char32_t l = lower(c);
    const bool upper = l != c;
    if (c < 0x80) {
        out[0] = {l, l, upper};
        return 1;
    }
    switch (l) {
    case 0xE6: // æ
        out[0] = {U'a', 0xE6, upper};
        out[1] = {U'e', 0xE6, upper};
        return 2;
    case 0x153: // œ
        out[0] = {U'o', 0x153, upper};
        out[1] = {U'e', 0x153, upper};
        return 2;
    case 0xDF: // ß
        out[0] = {U's', 0xDF, false};
        out[1] = {U's', 0xDF, false};
        return 2;
    default:
        break;
    }
    if (l < 0x250) {
        const char16_t base = baseLetters()[l];
        if (base != 0) {
            out[0] = {char32_t(base), l, upper};
            return 1;
        }
    }
    out[0] = {l, l, upper};
    return 1;
}

// A cursor over the comparison units of a UTF-8 text.
class Units
{
public:
    Units(const char *text, int length)
        : m_p(reinterpret_cast<const unsigned char *>(text))
        , m_end(m_p + length)
    {}
    bool next(Unit &u)
    {
        if (m_pending < m_count) {
            u = m_buffer[m_pending++];
            return true;
        }
        if (m_p >= m_end)
            return false;
        m_count = units(decode(m_p, m_end), m_buffer);
        m_pending = 1;
        u = m_buffer[0];
        return true;
    }

private:
    const unsigned char *m_p;
    const unsigned char *m_end;
    Unit m_buffer[2];
    int m_count = 0;
    int m_pending = 0;
};

int collate(void *, int lengthA, const void *a, int lengthB, const void *b)
{
    return CompareFrench(static_cast<const char *>(a), lengthA, static_cast<const char *>(b), lengthB);
}

void appendUtf8(QByteArray &out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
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
char32_t accentWeight(char32_t lowerLetter)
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

// The primary weight of a base letter or other character: blanks first,
// then punctuation and symbols, then digits, then letters, each group in
// code point order.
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
    // Primary differences decide at once; the first accent and case
    // differences are remembered for ties.
    Units ua(a, lengthA), ub(b, lengthB);
    int secondary = 0;
    int tertiary = 0;
    for (;;) {
        Unit x, y;
        const bool hasX = ua.next(x);
        const bool hasY = ub.next(y);
        if (!hasX || !hasY) {
            if (hasX != hasY)
                return hasX ? 1 : -1;
            break;
        }
        if (x.primary != y.primary)
            return x.primary < y.primary ? -1 : 1;
        if (secondary == 0 && x.secondary != y.secondary)
            secondary = x.secondary < y.secondary ? -1 : 1;
        if (tertiary == 0 && x.upper != y.upper)
            tertiary = x.upper ? 1 : -1; // lower case first
    }
    if (secondary != 0)
        return secondary;
    if (tertiary != 0)
        return tertiary;
    // Keep the order total: fall back on the bytes.
    const int common = lengthA < lengthB ? lengthA : lengthB;
    for (int i = 0; i < common; ++i)
        if (a[i] != b[i])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
    return lengthA == lengthB ? 0 : (lengthA < lengthB ? -1 : 1);
}

QByteArray FrenchSortKey(const char *text, int length)
{
    // Three levels, each closed by a 0 byte that sorts before any unit:
    // base letters (UTF-8 keeps code point order under a byte comparison),
    // then the accents, then the case; a unit that adds nothing at a level
    // is written 1 and those at the end are left out. A text holding other
    // than printable ASCII ends with its own bytes, which break the ties
    // between texts the levels cannot tell apart, as the collation does.
    QByteArray primary, secondary, tertiary;
    primary.reserve(length + 1);
    qsizetype secondaryUsed = 0, tertiaryUsed = 0;
    Units units(text, length);
    Unit u;
    while (units.next(u)) {
        if (u.primary < 2)
            primary += char(1);
        else
            appendUtf8(primary, u.primary);
        if (u.secondary != u.primary) {
            appendUtf8(secondary, u.secondary);
            secondaryUsed = secondary.size();
        } else {
            secondary += char(1);
        }
        tertiary += char(u.upper ? 2 : 1);
        if (u.upper)
            tertiaryUsed = tertiary.size();
    }
    bool plain = true;
    for (int i = 0; i < length && plain; ++i)
        plain = static_cast<unsigned char>(text[i]) >= 2 && static_cast<unsigned char>(text[i]) < 0x80;
    QByteArray key = primary;
    key += char(0);
    key += secondary.left(secondaryUsed);
    key += char(0);
    key += tertiary.left(tertiaryUsed);
    key += char(0);
    if (!plain)
        key.append(text, length);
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
