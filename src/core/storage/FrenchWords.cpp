#include "storage/FrenchWords.h"

#include <QChar>

#include <libstemmer.h>

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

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

// The stem of a folded word, in UTF-8, valid until the next call on this thread.
std::string_view stemUtf8(const QString &folded)
{
    thread_local std::string buffer;
    buffer.clear();
    bool ascii = true;
    for (QChar c : folded)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii) {
        buffer.reserve(folded.size());
        for (QChar c : folded)
            buffer.push_back(char(c.unicode()));
    } else {
        const QByteArray utf8 = folded.toUtf8();
        buffer.assign(utf8.constData(), size_t(utf8.size()));
    }
    // Stemming is most of the cost of indexing, and a text repeats its words:
    // the stems already worked out on this thread are kept, up to a bound.
    thread_local std::unordered_map<std::string, std::string> known;
    if (const auto found = known.find(buffer); found != known.end())
        return found->second;
    sb_stemmer *stemmer = threadStemmer();
    if (!stemmer)
        return buffer;
    const sb_symbol *stem =
        sb_stemmer_stem(stemmer, reinterpret_cast<const sb_symbol *>(buffer.data()), int(buffer.size()));
    if (!stem)
        return buffer;
    constexpr size_t kKnownStems = 50000;
    if (known.size() >= kKnownStems)
        known.clear();
    const auto added = known.emplace(
        buffer, std::string(reinterpret_cast<const char *>(stem), size_t(sb_stemmer_length(stemmer))));
    return added.first->second;
}

// Walks the words of a text, handing each folded word with its place.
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
        if (tooLong || folded.isEmpty() || (beforeApostrophe && isElided(folded)))
            continue;
        wordFound(folded, start, end - start);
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

QString StemFrenchWord(const QString &folded)
{
    if (folded.isEmpty())
        return folded;
    const std::string_view stem = stemUtf8(folded);
    return QString::fromUtf8(stem.data(), qsizetype(stem.size()));
}

QList<FrenchWord> FrenchWords(QStringView text, bool stem)
{
    QList<FrenchWord> words;
    scanWords(text, [&](const QString &folded, qsizetype start, qsizetype length) {
        words.append(FrenchWord{stem ? StemFrenchWord(folded) : folded, start, length});
    });
    return words;
}

QString FrenchSearchText(QStringView text)
{
    QString out;
    out.reserve(text.size());
    scanWords(text, [&](const QString &folded, qsizetype, qsizetype) {
        if (!out.isEmpty())
            out += QLatin1Char(' ');
        out += folded;
    });
    return out;
}

void ForEachFrenchTermUtf8(QStringView text, bool stem, void *context,
                           void (*word)(void *context, const char *term, int termLength, qsizetype start,
                                        qsizetype length))
{
    scanWords(text, [&](const QString &folded, qsizetype start, qsizetype length) {
        if (stem) {
            const std::string_view term = stemUtf8(folded);
            word(context, term.data(), int(term.size()), start, length);
        } else {
            const QByteArray term = folded.toUtf8();
            word(context, term.constData(), int(term.size()), start, length);
        }
    });
}
