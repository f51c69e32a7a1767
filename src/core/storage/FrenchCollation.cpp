#include "storage/FrenchCollation.h"

#include <QChar>
#include <QString>

#include <sqlite3.h>

#include <array>
#include <cstdint>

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

} // namespace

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
    return sqlite3_create_collation_v2(db, "FRENCH", SQLITE_UTF8, nullptr, collate, nullptr) == SQLITE_OK &&
           sqlite3_create_function_v2(db, "FRENCH_SORT_KEY", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                      sortKeyFunction, nullptr, nullptr, nullptr) == SQLITE_OK;
}
