#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The query language of the full-text search, as the user types it:
//   mot mot          every word is required
//   "une phrase"     the words in this order, next to each other
//   élect*           words that start with élect
//   -mot, -"phrase"  articles holding it are left out
//   mot OU mot       either one (OU binds tighter than the implicit "and":
//                    cheval OU jument course = (cheval ou jument) et course)
//   titre:mot, image:"phrase", fichier:mot*
//                    only in the title, the text read from the pictures, or
//                    the text of the attached files
// Everything else is text: quotes, parentheses, colons and the engine's own
// operators (NEAR, AND, column names) are never syntax. A word the French
// tokenizer cuts in several ("porte-monnaie", "aujourd'hui") is searched as
// the phrase of its words, and a compound ("Saint-Étienne") also as the one
// word the index holds for it; an elided article ("l'élection") is dropped
// as the index drops it. A word is compared with the stems of the index,
// a prefix with the words as written (case and accents folded). A term
// given twice is searched once.

enum class FullTextField { Any, Title, Pictures, Files };

struct FullTextTerm
{
    QStringList words;   // lower case with accents (LowerFrenchWord), in order: one word or a phrase
    bool prefix = false; // the last word is the start of a word
    FullTextField field = FullTextField::Any;
    // The word, typed without accents, compared with the stems of accented
    // words read without them (an alternative of the word itself).
    bool unaccented = false;

    bool operator==(const FullTextTerm &other) const = default;
};

struct FullTextQuery
{
    // Each group must match; a group is one term, or alternatives joined by OU.
    QList<QList<FullTextTerm>> required;
    QList<FullTextTerm> excluded;
    // Why the query cannot run (French); empty when it can.
    QString error;

    bool isValid() const { return error.isEmpty(); }
    // The MATCH expression of the embedded index: every word double-quoted,
    // so that nothing the user typed is read as the engine's syntax.
    QString ftsMatch() const;
    // The text for to_tsquery('gazeta_fr', ?) on the server, weights A
    // (title), B (pictures), C (files) for the restricted terms.
    QString tsQuery() const;
    // Every term the user looks for (the excluded ones aside).
    QList<FullTextTerm> positiveTerms() const;
};

FullTextQuery ParseFullTextQuery(const QString &text);

// The messages of a query that cannot run.
QString FullTextEmptyQueryText();
QString FullTextOnlyExclusionsText();
// A query of more than InputLimits::QueryTerms words (those of its phrases
// and exclusions included) is refused with this text, before any search.
QString FullTextTooManyWordsText(qint64 words);
