#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <functional>

// The words of a French text as the full-text index sees them, the same on
// both engines: the embedded engine's tokenizer (FullTextTokenizer.h) and the
// word vectors written on the server (FullTextRows.h) both come from here.
//
// Each place of a text holds two terms: the word's stem (Snowball French on
// the word with its accents, then folded: "Françaises" and "français" meet,
// "France" stays apart) for whole words, and the word as written, folded and
// marked with kWrittenWordMark, for prefixes ("chevau*" finds "chevaux").
// A word cut by a hyphen at a line end ("restau-\nration") is indexed whole,
// with its parts at the same place; a compound ("Saint-Étienne") is indexed
// as its parts, one place each, and as one word at the place of the first.

// One word of a text.
struct FrenchWord
{
    // How a word is tied to the next one.
    enum class Link {
        None,
        Hyphen, // a compound: "Jean-Paul"
        Cut,    // one word cut at a line end, or at a soft hyphen: "restau-\nration"
    };
    QString term;        // folded, or the index term (stem) when asked for
    QString lower;       // lower case, accents kept (LowerFrenchWord)
    qsizetype start = 0; // where the word starts in the text (QString index)
    qsizetype length = 0;
    Link link = Link::None;
};

// One term of the index and the place (word number) it stands at.
struct FrenchIndexTerm
{
    QString term;
    qsizetype start = 0;
    qsizetype length = 0;
    qsizetype place = 0;
};

// The first character of the written-word terms: never the start of a stem.
inline constexpr QChar kWrittenWordMark = QLatin1Char('_');
// The first character of the stem of an accented word worked out without
// its accents, where it differs from its stem: a word typed without
// accents ("progres", "maree") is looked for there too.
inline constexpr QChar kUnaccentedStemMark = QLatin1Char('~');

// Lower case, accents removed, ligatures unfolded (œ→oe, æ→ae, ﬁ→fi, ﬂ→fl, ß→ss).
QString FoldFrenchWord(QStringView word);
// Lower case with the accents kept, ligatures unfolded: what the stemmer reads.
QString LowerFrenchWord(QStringView word);
// The index term of a word: its Snowball French stem, worked out with its
// accents, then folded. Safe from any thread.
QString StemFrenchWord(QStringView word);
// The index term of a folded written word (for prefixes).
QString WrittenFrenchTerm(QStringView folded);
// The index term of a word typed without accents, among the stems of
// accented words read without them.
QString UnaccentedFrenchTerm(QStringView folded);
// The words of a text in order: runs of letters and digits; apostrophes ' and ’ end a word;
// an elided word (l d j m n s t c qu jusqu lorsqu puisqu quoiqu before an apostrophe) is
// dropped; hyphens split words. Terms are folded, or the index terms when `stem`.
// A word longer than kFrenchWordMaxLength characters is left out: the
// server does not index such words either.
QList<FrenchWord> FrenchWords(QStringView text, bool stem = true);
// Every term the index holds for a text, in the order of their places.
void ForEachFrenchIndexTerm(QStringView text, const std::function<void(const FrenchIndexTerm &)> &term);

inline constexpr qsizetype kFrenchWordMaxLength = 200;
