#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// The words of a French text as the full-text index sees them, the same on
// both engines: the embedded engine's tokenizer (FullTextTokenizer.h) and the
// text handed to the server's text-search configuration both come from here.

// One word of a text as the full-text index sees it.
struct FrenchWord
{
    QString term;        // folded, then stemmed unless asked not to
    qsizetype start = 0; // where the word starts in the text (QString index)
    qsizetype length = 0;
};

// Lower case, accents removed, ligatures unfolded (œ→oe, æ→ae, ﬁ→fi, ﬂ→fl, ß→ss).
QString FoldFrenchWord(QStringView word);
// The Snowball French stem (libstemmer) of a folded word. Safe from any thread.
QString StemFrenchWord(const QString &folded);
// The words of a text in order: runs of letters and digits; apostrophes ' and ’ end a word;
// an elided word (l d j m n s t c qu jusqu lorsqu puisqu quoiqu before an apostrophe) is
// dropped; hyphens split words. Terms are folded, and stemmed when `stem`.
// A word longer than kFrenchWordMaxLength characters is left out: the
// server does not index such words either.
QList<FrenchWord> FrenchWords(QStringView text, bool stem = true);
// What the server's text-search configuration receives for a text: the folded (not stemmed)
// words of FrenchWords separated by single spaces, so that both engines see the same words.
QString FrenchSearchText(QStringView text);

inline constexpr qsizetype kFrenchWordMaxLength = 200;

// The words of FrenchWords one by one, each term in UTF-8 (valid during the
// call only): for the embedded engine's tokenizer, which runs on every row
// written and every query.
void ForEachFrenchTermUtf8(QStringView text, bool stem, void *context,
                           void (*word)(void *context, const char *term, int termLength, qsizetype start,
                                        qsizetype length));
