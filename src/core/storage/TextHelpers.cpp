/*
 * Text, number, date and encoding conversions, as free functions with no state beyond a few
 * function-local statics built once (the regular expressions and the accent table). The date
 * functions come in two families, the displayed "dd/MM/yyyy" form and the stored ISO text, and the
 * QVariant readers route string columns through the ISO parser. The encoding functions pair a
 * strict UTF-8 check with a Windows-1252 codec over all 256 bytes, so DecodeUtf8OrWindows1252 can
 * choose between them on validity alone.
 */
#include "storage/TextHelpers.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringDecoder>

QStringList SplitLines(const QString &text)
{
    QStringList lines;
    QString current;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            lines.append(current);
            current.clear();
            // CR LF is one break: the LF is skipped so it does not close a second, empty line;
            // "a\r\rb" still gives "a", "" and "b".
            if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
                ++i;
        } else {
            current.append(c);
        }
    }
    // Only a non-empty last piece is kept, so "a\n" gives one line; empty lines between breaks are
    // kept.
    if (!current.isEmpty())
        lines.append(current);
    return lines;
}

QString FoldAccents(const QString &text)
{
    // Only the lower-case letters: capitals keep their accents.
    static const struct
    {
        char16_t from;
        char16_t to;
    } folds[] = {
        {u'é', u'e'}, {u'è', u'e'}, {u'ê', u'e'}, {u'ë', u'e'}, {u'à', u'a'},
        {u'â', u'a'}, {u'ä', u'a'}, {u'ù', u'u'}, {u'û', u'u'}, {u'ü', u'u'},
        {u'ô', u'o'}, {u'ö', u'o'}, {u'î', u'i'}, {u'ï', u'i'}, {u'ç', u'c'},
    };
    QString result = text;
    // Only the listed precomposed code points change; a letter written as base plus combining
    // accent is left as it is.
    for (const auto &f : folds)
        result.replace(QChar(f.from), QChar(f.to));
    return result;
}

QString SafeFileName(const QString &text)
{
    QString result = text;
    // Changed in place through the reference; the length never changes, as each forbidden
    // character becomes exactly one "_".
    for (QChar &c : result) {
        switch (c.unicode()) {
        case u'/':
        case u'\\':
        case u':':
        case u'*':
        case u'?':
        case u'"':
        case u'<':
        case u'>':
        case u'|':
            c = u'_';
            break;
        default:
            break;
        }
    }
    return result;
}

static qsizetype leadingSpaces(const QString &text)
{
    qsizetype i = 0;
    // Only U+0020 counts; tabs and other blanks stay.
    while (i < text.size() && text.at(i) == u' ')
        ++i;
    return i;
}

static qsizetype trailingSpaces(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(text.size() - 1 - i) == u' ')
        ++i;
    return i;
}

QString TrimSpaces(const QString &text)
{
    const qsizetype lead = leadingSpaces(text);
    // The all-space case is tested first because trimming would give an empty text; the empty text
    // itself stays empty.
    if (!text.isEmpty() && lead == text.size())
        return QStringLiteral(" ");
    return text.mid(lead, text.size() - lead - trailingSpaces(text));
}

QString TrimLeadingSpaces(const QString &text)
{
    const qsizetype lead = leadingSpaces(text);
    if (!text.isEmpty() && lead == text.size())
        return QStringLiteral(" ");
    return text.mid(lead);
}

QString TrimTrailingSpaces(const QString &text)
{
    const qsizetype trail = trailingSpaces(text);
    if (!text.isEmpty() && trail == text.size())
        return QStringLiteral(" ");
    return text.left(text.size() - trail);
}

QString TrimLeadingZeros(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == u'0')
        ++i;
    // "007" gives "7", "000" gives "0", and "" stays "".
    if (!text.isEmpty() && i == text.size())
        return QStringLiteral("0");
    return text.mid(i);
}

QString CaptionFromTitle(const QString &title)
{
    QString result = title.mid(leadingSpaces(title));
    // Reverses QuoteSqlText's doubling: "l''été" gives "l'été".
    result.replace(QStringLiteral("''"), QStringLiteral("'"));
    return result;
}

QString DoubleAmpersands(const QString &text)
{
    QString result = text;
    result.replace(u'&', QStringLiteral("&&"));
    return result;
}

QString RemoveLineBreaks(const QString &text)
{
    if (text.size() <= 5)
        return text;
    QString result = text;
    result.remove(u'\r');
    result.remove(u'\n');
    return result;
}

QString StripQuotes(const QString &text)
{
    // A pair only: a value that merely ends with a quote (5", a quotation
    // cut short) keeps it.
    if (text.size() >= 2 && text.startsWith(u'"') && text.endsWith(u'"'))
        return text.mid(1, text.size() - 2);
    return text;
}

int LeadingTabCount(const QString &line)
{
    int count = 0;
    while (count < line.size() && line.at(count) == u'\t')
        ++count;
    return count;
}

QString StripLeadingTabs(const QString &line)
{
    return line.mid(LeadingTabCount(line));
}

int CountChar(const QString &text, QChar c)
{
    return int(text.count(c));
}

QString ZeroPad(qint64 number, int width)
{
    const QString digits = QString::number(number);
    if (number < 0)
        return digits;
    QString zeros;
    qint64 power = 1;
    // Worked numbers: 42 with width 5 gets zeros at k = 2, 3 and 4 (42 < 100, 1000, 10000 and 5 >
    // k), giving "00042"; 0 with width 3 gets zeros at k = 1 and 2, giving "000"; 123456 with
    // width 3 gets none.
    for (int k = 1; k <= 7; ++k) {
        power *= 10;
        if (number < power && width > k)
            zeros.append(u'0');
    }
    return zeros + digits;
}

bool IsNumberText(const QString &text)
{
    // What the system's float conversion accepts: blanks around, a sign, digits with
    // one decimal point, an exponent. No thousands separators, no "inf" or "nan".
    static const QRegularExpression number(
        QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?\\s*$"));
    QString t = text;
    // Only the first comma becomes a point, so "1,5" passes while "1,234,5" and "1.2,3" fail.
    const qsizetype comma = t.indexOf(u',');
    if (comma >= 0)
        t[comma] = u'.';
    return number.match(t).hasMatch();
}

QString ToLocalDecimal(const QString &text)
{
    qsizetype pos = text.indexOf(u',');
    if (pos < 0)
        pos = text.indexOf(u'.');
    if (pos < 0)
        return text;
    QString result = text;
    // Exactly one character is replaced; a second separator in the text is left alone.
    result.replace(pos, 1, QLocale::system().decimalPoint());
    return result;
}

QString CommaToPoint(const QString &text)
{
    QString result = text;
    result.replace(u',', u'.');
    return result;
}

bool IsValidDateText(const QString &text)
{
    // The shape is checked before any toInt, so "1/2/2000" or letters in digit places are rejected
    // outright; QDate then rejects days such as 31/02.
    if (text.size() != 10 || text.at(2) != u'/' || text.at(5) != u'/')
        return false;
    for (int i : {0, 1, 3, 4, 6, 7, 8, 9}) {
        if (text.at(i) < u'0' || text.at(i) > u'9')
            return false;
    }
    const QDate date(text.mid(6, 4).toInt(), text.mid(3, 2).toInt(), text.left(2).toInt());
    return date.isValid() && date.year() >= 1900 && date.year() <= 2099;
}

int CurrentYear()
{
    return QDate::currentDate().year();
}

QString DateToDisplay(const QDate &date)
{
    return date.isValid() ? date.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

QDate DisplayToDate(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^\\s*(\\d{1,2})/(\\d{1,2})/(\\d{4})\\s*$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return QDate();
    // Day, month and year come from captures 1, 2 and 3; "31/02/2020" matches the pattern but
    // QDate makes it invalid, which callers test with isValid.
    return QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
}

QString DateToIso(const QDate &date)
{
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

QString DateTimeToIso(const QDateTime &dateTime)
{
    return dateTime.isValid() ? dateTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : QString();
}

// Reads the stored forms; a text without a time gives midnight.
static bool parseIso(const QString &text, QDate *date, QTime *time)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^\\s*(\\d{4})-(\\d{2})-(\\d{2})(?:[ T](\\d{2}):(\\d{2})(?::(\\d{2})(?:\\.(\\d{1,9}))?)?)?\\s*$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return false;
    *date = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    *time = QTime(0, 0);
    // Seconds may be absent: captured(6) is then empty and toInt gives 0.
    if (m.hasCaptured(4)) {
        // Only the first three fraction digits are kept, and short ones are right-padded: ".5"
        // gives 500 ms, ".123456" gives 123.
        const int msec = m.hasCaptured(7) ? m.captured(7).left(3).leftJustified(3, u'0').toInt() : 0;
        *time = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), msec);
    }
    return date->isValid() && time->isValid();
}

QDateTime IsoToDateTime(const QString &text)
{
    QDate date;
    QTime time;
    // With no zone given, QDateTime takes the date and time as local time.
    return parseIso(text, &date, &time) ? QDateTime(date, time) : QDateTime();
}

QDate IsoToDate(const QString &text)
{
    QDate date;
    QTime time;
    return parseIso(text, &date, &time) ? date : QDate();
}

QDateTime VariantToDateTime(const QVariant &value)
{
    // A null QVariant of any type gives an invalid result before the type switch.
    if (value.isNull())
        return QDateTime();
    switch (value.metaType().id()) {
    case QMetaType::QDateTime:
        return value.toDateTime();
    case QMetaType::QDate: {
        const QDate date = value.toDate();
        return date.isValid() ? QDateTime(date, QTime(0, 0)) : QDateTime();
    }
    case QMetaType::QString:
    case QMetaType::QByteArray:
        // Text columns go through the ISO parser; an empty or non-ISO text gives an invalid
        // QDateTime.
        return IsoToDateTime(value.toString());
    default:
        return QDateTime();
    }
}

QDate VariantToDate(const QVariant &value)
{
    // Not through QDateTime: a day is a day, whatever the local time zone does at midnight.
    if (value.isNull())
        return QDate();
    switch (value.metaType().id()) {
    case QMetaType::QDateTime:
        // The stored date part is taken as it is, with no change of zone.
        return value.toDateTime().date();
    case QMetaType::QDate:
        return value.toDate();
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return IsoToDate(value.toString());
    default:
        return QDate();
    }
}

namespace {

// Bytes 0x80 to 0x9F of Windows-1252; the undefined ones keep their own value.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

bool IsValidUtf8(const QByteArray &bytes)
{
    // Stateless, so the byte array is judged on its own and an incomplete sequence at its end
    // counts as an error.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() is lazy: the conversion, and the error check, happen on assignment.
    const QString text = utf8.decode(bytes);
    return !utf8.hasError();
}

QString DecodeWindows1252(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // Bytes 0x80 to 0x9F go through the table; every other byte maps to the code point of the
        // same value.
        text += (b >= 0x80 && b < 0xA0) ? QChar(kHighControls[b - 0x80]) : QChar(b);
    }
    return text;
}

bool EncodeWindows1252(const QString &text, QByteArray &out)
{
    bool complete = true;
    for (qsizetype at = 0; at < text.size(); ++at) {
        const char16_t u = text.at(at).unicode();
        // A character beyond the 16-bit range is one character: one "?".
        if (QChar::isHighSurrogate(u) && at + 1 < text.size() && text.at(at + 1).isLowSurrogate()) {
            out += '?';
            complete = false;
            ++at;
            continue;
        }
        // ASCII and U+00A0 to U+00FF map to the byte of the same value.
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            out += char(u);
            continue;
        }
        bool found = false;
        // Reverse lookup in the decode table, so decoding then encoding gives back the original
        // bytes for every one of the 256 values.
        for (int i = 0; i < 32; ++i) {
            if (kHighControls[i] == u) {
                out += char(0x80 + i);
                found = true;
                break;
            }
        }
        if (!found) {
            out += '?';
            complete = false;
        }
    }
    return complete;
}

QString DecodeUtf8OrWindows1252(const QByteArray &bytes)
{
    // Valid UTF-8 wins: pure ASCII reads the same either way, and a Windows-1252 text whose bytes
    // happen to form valid UTF-8 is read as UTF-8.
    return IsValidUtf8(bytes) ? QString::fromUtf8(bytes) : DecodeWindows1252(bytes);
}

QString HtmlEscape(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        case '\'':
            out += QLatin1String("&#39;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString HtmlAsciiEntities(const QString &page)
{
    QString out;
    out.reserve(page.size() + 64);
    for (qsizetype i = 0; i < page.size(); ++i) {
        const QChar c = page.at(i);
        if (c.unicode() < 128) {
            out += c;
        } else if (c.isHighSurrogate() && i + 1 < page.size() && page.at(i + 1).isLowSurrogate()) {
            // A pair is written as one entity for the full code point: U+1F600 gives "&#128512;".
            out += QStringLiteral("&#%1;").arg(uint(QChar::surrogateToUcs4(c, page.at(i + 1))));
            ++i;
        } else {
            // "é" gives "&#233;"; a lone surrogate is written as its own code unit.
            out += QStringLiteral("&#%1;").arg(c.unicode());
        }
    }
    return out;
}

qsizetype FirstControlCharacter(const QString &text, bool lineBreaksAllowed)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Other_Control is the Cc category: the C0 codes, DEL and the C1 codes; format characters
        // are not included.
        if (c.category() != QChar::Other_Control)
            continue;
        if (lineBreaksAllowed && (c == u'\t' || c == u'\r' || c == u'\n'))
            continue;
        return i;
    }
    return -1;
}

bool HasControlCharacter(const QString &text)
{
    // Uses the default, so tabs and line breaks count here.
    return FirstControlCharacter(text) >= 0;
}
