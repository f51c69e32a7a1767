#include "storage/FrenchWords.h"

#include <QChar>
#include <QHash>

#include <libstemmer.h>

#include <array>
#include <memory>

namespace {

// The folded form of every character up to U+024F (most French text is
// made of them), worked out once: compatibility decomposition, marks
// dropped, lower case, and the letters Unicode does not decompose read as
// their letters.
struct FoldTable
{
    std::array<QString, 0x250> folded;
};

QString foldByUnicode(char32_t c)
{
    switch (c) {
    case 0xC6: // Æ
    case 0xE6:
        return QStringLiteral("ae");
    case 0x152: // Œ
    case 0x153:
        return QStringLiteral("oe");
    case 0xDF:   // ß
    case 0x1E9E: // ẞ
        return QStringLiteral("ss");
    case 0xD0:
    case 0xF0:
    case 0x110:
    case 0x111:
        return QStringLiteral("d");
    case 0xD8:
    case 0xF8:
        return QStringLiteral("o");
    case 0x126:
    case 0x127:
        return QStringLiteral("h");
    case 0x131:
        return QStringLiteral("i");
    case 0x141:
    case 0x142:
        return QStringLiteral("l");
    case 0x166:
    case 0x167:
        return QStringLiteral("t");
    default:
        break;
    }
    const QString decomposed = QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(decomposed.size());
    for (qsizetype i = 0; i < decomposed.size(); ++i) {
        char32_t u = decomposed.at(i).unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < decomposed.size()) {
            u = QChar::surrogateToUcs4(decomposed.at(i).unicode(), decomposed.at(i + 1).unicode());
            ++i;
        }
        // Only letters and digits stay: what a compatibility form adds
        // (the slash of ½, a blank) would split the word on the server.
        if (!QChar::isLetterOrNumber(u))
            continue;
        u = QChar::toLower(u);
        if (u > 0xFFFF) {
            out += QChar(QChar::highSurrogate(u));
            out += QChar(QChar::lowSurrogate(u));
        } else {
            out += QChar(char16_t(u));
        }
    }
    return out;
}

const FoldTable &foldTable()
{
    static const FoldTable table = [] {
        FoldTable t;
        for (char32_t c = 0; c < 0x250; ++c)
            t.folded[c] = foldByUnicode(c);
        return t;
    }();
    return table;
}

void appendFolded(QString &out, char32_t c)
{
    if (c < 0x80) {
        out += QChar(char16_t(c >= 'A' && c <= 'Z' ? c + 32 : c));
        return;
    }
    if (c < 0x250) {
        out += foldTable().folded[c];
        return;
    }
    out += foldByUnicode(c);
}

bool isApostrophe(char32_t c)
{
    // ' and ’, and the modifier letter apostrophe that some keyboards type
    // for them (a letter to Unicode, so it would glue the two words).
    return c == 0x27 || c == 0x2019 || c == 0x2BC;
}

bool isMark(char32_t c)
{
    const QChar::Category category = QChar::category(c);
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
           category == QChar::Mark_Enclosing;
}

bool isElided(const QString &folded)
{
    static const QString elided[] = {
        QStringLiteral("l"),     QStringLiteral("d"),     QStringLiteral("j"),      QStringLiteral("m"),
        QStringLiteral("n"),     QStringLiteral("s"),     QStringLiteral("t"),      QStringLiteral("c"),
        QStringLiteral("qu"),    QStringLiteral("jusqu"), QStringLiteral("lorsqu"), QStringLiteral("puisqu"),
        QStringLiteral("quoiqu")};
    if (folded.size() > 6)
        return false;
    for (const QString &e : elided)
        if (folded == e)
            return true;
    return false;
}

struct StemmerDeleter
{
    void operator()(sb_stemmer *s) const { sb_stemmer_delete(s); }
};

// One stemmer per thread: a Snowball stemmer keeps its work in itself.
sb_stemmer *threadStemmer()
{
    thread_local std::unique_ptr<sb_stemmer, StemmerDeleter> stemmer(sb_stemmer_new("french", "UTF_8"));
    return stemmer.get();
}

// The Snowball stem of a lower-case word, folded. Snowball reads a final
// "-ais" as the imperfect ending (parlais) and cuts nouns and adjectives
// there: "français" would meet "France", "palais" "pal", "japonais" "japon".
// Such a word is stemmed as its feminine, which keeps the "ais" ("français"
// meets "française"); only the rare first and second persons of the
// imperfect lose their stem.
QString snowballTerm(const QString &lower)
{
    sb_stemmer *stemmer = threadStemmer();
    QByteArray utf8 = lower.toUtf8();
    if (utf8.endsWith("ais"))
        utf8 += 'e';
    const sb_symbol *stem =
        stemmer ? sb_stemmer_stem(stemmer, reinterpret_cast<const sb_symbol *>(utf8.constData()),
                                  int(utf8.size()))
                : nullptr;
    if (!stem)
        return FoldFrenchWord(lower);
    return FoldFrenchWord(
        QString::fromUtf8(reinterpret_cast<const char *>(stem), qsizetype(sb_stemmer_length(stemmer))));
}

// The index term of a lower-case word: its stem worked out on the word with
// its accents ("français" and "france" stay apart), then folded.
const QString &indexTerm(const QString &lower)
{
    // Stemming is most of the cost of indexing, and a text repeats its words:
    // the terms already worked out on this thread are kept, up to a bound.
    thread_local QHash<QString, QString> known;
    if (const auto found = known.constFind(lower); found != known.cend())
        return *found;
    constexpr qsizetype kKnownTerms = 50000;
    if (known.size() >= kKnownTerms)
        known.clear();
    return *known.insert(lower, snowballTerm(lower));
}

// Lower case with the accents kept, as the stemmer wants it: composed
// (NFKC: ligatures and compatibility forms read as their letters), œ æ ß
// written out, and only letters, digits and accents left.
QString lowerWord(QStringView word)
{
    bool ascii = true;
    for (QChar c : word)
        ascii = ascii && c.unicode() < 0x80;
    QString lower;
    lower.reserve(word.size());
    if (ascii) {
        for (QChar c : word)
            lower += c.toLower();
        return lower;
    }
    const QString composed = word.toString().normalized(QString::NormalizationForm_KC);
    for (qsizetype i = 0; i < composed.size(); ++i) {
        char32_t c = composed.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < composed.size() && composed.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(composed.at(i).unicode(), composed.at(i + 1).unicode());
            ++i;
        }
        if (!(QChar::isLetterOrNumber(c) || isMark(c)))
            continue;
        c = QChar::toLower(c);
        if (c == 0xE6)
            lower += QLatin1String("ae");
        else if (c == 0x153)
            lower += QLatin1String("oe");
        else if (c == 0xDF)
            lower += QLatin1String("ss");
        else if (c > 0xFFFF) {
            lower += QChar(QChar::highSurrogate(c));
            lower += QChar(QChar::lowSurrogate(c));
        } else
            lower += QChar(char16_t(c));
    }
    return lower;
}

bool isHyphen(char32_t c)
{
    return c == 0x2D || c == 0x2010 || c == 0x2011;
}

bool isLineBreak(char32_t c)
{
    return c == 0x0A || c == 0x0D || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool startsWord(QStringView text, qsizetype at)
{
    if (at >= text.size())
        return false;
    char32_t c = text.at(at).unicode();
    if (QChar::isHighSurrogate(c) && at + 1 < text.size() && text.at(at + 1).isLowSurrogate())
        c = QChar::surrogateToUcs4(text.at(at).unicode(), text.at(at + 1).unicode());
    return QChar::isLetterOrNumber(c) && !isApostrophe(c);
}

// How the word ending at `end` is tied to the next one.
FrenchWord::Link linkAfter(QStringView text, qsizetype end)
{
    const qsizetype n = text.size();
    if (end >= n)
        return FrenchWord::Link::None;
    const char32_t c = text.at(end).unicode();
    // A soft hyphen is where a word may be cut: the word goes on after it.
    if (c == 0xAD)
        return startsWord(text, end + 1) ? FrenchWord::Link::Cut : FrenchWord::Link::None;
    if (!isHyphen(c))
        return FrenchWord::Link::None;
    if (startsWord(text, end + 1))
        return FrenchWord::Link::Hyphen;
    // A hyphen at the end of a line: the recognition (or the typesetter)
    // cut the word there, and it goes on at the start of the next line.
    qsizetype at = end + 1;
    while (at < n && (text.at(at) == QLatin1Char(' ') || text.at(at) == QLatin1Char('\t')))
        ++at;
    if (at >= n || !isLineBreak(text.at(at).unicode()))
        return FrenchWord::Link::None;
    while (at < n && text.at(at).isSpace())
        ++at;
    return startsWord(text, at) ? FrenchWord::Link::Cut : FrenchWord::Link::None;
}

// Walks the words of a text, handing each word (folded, and in lower case
// with its accents) with its place and its tie to the next word.
template <typename Emit> void scanWords(QStringView text, Emit &&wordFound)
{
    const qsizetype n = text.size();
    QString folded;
    qsizetype i = 0;
    while (i < n) {
        // Skip to the start of a word: a letter or a digit.
        char32_t c = text.at(i).unicode();
        qsizetype width = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i).unicode(), text.at(i + 1).unicode());
            width = 2;
        }
        if (!QChar::isLetterOrNumber(c) || isApostrophe(c)) {
            i += width;
            continue;
        }
        const qsizetype start = i;
        folded.clear();
        bool tooLong = false;
        qsizetype characters = 0;
        while (i < n) {
            c = text.at(i).unicode();
            width = 1;
            if (QChar::isHighSurrogate(c) && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
                c = QChar::surrogateToUcs4(text.at(i).unicode(), text.at(i + 1).unicode());
                width = 2;
            }
            if (isApostrophe(c) || !(QChar::isLetterOrNumber(c) || isMark(c)))
                break;
            if (++characters > kFrenchWordMaxLength)
                tooLong = true;
            if (!tooLong)
                appendFolded(folded, c);
            i += width;
        }
        const qsizetype end = i;
        const bool beforeApostrophe = end < n && isApostrophe(text.at(end).unicode());
        if (tooLong || folded.isEmpty() || (beforeApostrophe && isElided(folded))) {
            wordFound(QString(), QString(), start, end - start, FrenchWord::Link::None);
            continue;
        }
        wordFound(folded, lowerWord(text.mid(start, end - start)), start, end - start, linkAfter(text, end));
    }
}

} // namespace

QString FoldFrenchWord(QStringView word)
{
    QString out;
    out.reserve(word.size());
    for (qsizetype i = 0; i < word.size(); ++i) {
        char32_t c = word.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < word.size() && word.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(word.at(i).unicode(), word.at(i + 1).unicode());
            ++i;
        }
        if (isMark(c))
            continue;
        appendFolded(out, c);
    }
    return out;
}

QString LowerFrenchWord(QStringView word)
{
    return lowerWord(word);
}

QString StemFrenchWord(QStringView lower)
{
    if (lower.isEmpty())
        return QString();
    return indexTerm(lowerWord(lower));
}

QString WrittenFrenchTerm(QStringView folded)
{
    return kWrittenWordMark + folded.toString();
}

QString UnaccentedFrenchTerm(QStringView folded)
{
    return kUnaccentedStemMark + indexTerm(folded.toString());
}

QList<FrenchWord> FrenchWords(QStringView text, bool stem)
{
    QList<FrenchWord> words;
    scanWords(text, [&](const QString &folded, const QString &lower, qsizetype start, qsizetype length,
                        FrenchWord::Link link) {
        if (folded.isEmpty()) {
            // A word left out ties nothing together.
            if (!words.isEmpty())
                words.last().link = FrenchWord::Link::None;
            return;
        }
        words.append(FrenchWord{stem ? indexTerm(lower) : folded, lower, start, length, link});
    });
    return words;
}

void ForEachFrenchIndexTerm(QStringView text, const std::function<void(const FrenchIndexTerm &)> &term)
{
    const QList<FrenchWord> words = FrenchWords(text, false);
    qsizetype place = -1;
    const auto addWord = [&](const QString &lower, const QString &folded, qsizetype start, qsizetype length,
                             bool samePlace) {
        if (lower.isEmpty() || folded.size() > kFrenchWordMaxLength)
            return;
        if (!samePlace)
            ++place;
        const QString &stem = indexTerm(lower);
        term(FrenchIndexTerm{stem, start, length, place});
        term(FrenchIndexTerm{WrittenFrenchTerm(folded), start, length, place});
        // An accented word whose stem differs once its accents are gone
        // ("Progrès": progres, progr) is also found by a word typed without them.
        if (lower != folded) {
            const QString &unaccented = indexTerm(folded);
            if (unaccented != stem)
                term(FrenchIndexTerm{kUnaccentedStemMark + unaccented, start, length, place});
        }
    };
    for (qsizetype i = 0; i < words.size();) {
        // A chain of words tied by hyphens; the parts cut at a line end make one word.
        qsizetype last = i;
        while (last + 1 < words.size() && words.at(last).link != FrenchWord::Link::None)
            ++last;
        struct Joined
        {
            qsizetype first, last;
        };
        QList<Joined> joined;
        for (qsizetype k = i; k <= last; ++k) {
            if (k > i && words.at(k - 1).link == FrenchWord::Link::Cut)
                joined.last().last = k;
            else
                joined.append({k, k});
        }
        QString chainLower, chainFolded;
        for (qsizetype k = i; k <= last && joined.size() > 1; ++k) {
            chainLower += words.at(k).lower;
            chainFolded += words.at(k).term;
        }
        bool first = true;
        for (const Joined &j : joined) {
            const FrenchWord &a = words.at(j.first);
            const FrenchWord &b = words.at(j.last);
            if (j.first == j.last) {
                addWord(a.lower, a.term, a.start, a.length, false);
            } else {
                // The word as it was before the cut, then each of its parts,
                // in case the hyphen was a compound's ("Jean-\nPaul").
                QString lower, folded;
                for (qsizetype k = j.first; k <= j.last; ++k) {
                    lower += words.at(k).lower;
                    folded += words.at(k).term;
                }
                addWord(lower, folded, a.start, b.start + b.length - a.start, false);
                for (qsizetype k = j.first; k <= j.last; ++k)
                    addWord(words.at(k).lower, words.at(k).term, words.at(k).start, words.at(k).length, true);
            }
            // A compound is found as one word too ("Saint-Étienne" as saintetienne).
            if (first && joined.size() > 1) {
                const FrenchWord &end = words.at(last);
                addWord(chainLower, chainFolded, a.start, end.start + end.length - a.start, true);
            }
            first = false;
        }
        i = last + 1;
    }
}
