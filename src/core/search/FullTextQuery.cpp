#include "search/FullTextQuery.h"

#include "storage/InputLimits.h"

#include "storage/FrenchWords.h"

namespace {

bool isOpeningQuote(QChar c)
{
    return c == QLatin1Char('"') || c == QChar(0x00AB) || c == QChar(0x201C) || c == QChar(0x201E);
}

bool isClosingQuote(QChar c)
{
    return c == QLatin1Char('"') || c == QChar(0x00BB) || c == QChar(0x201D) || c == QChar(0x201C);
}

// The source a "titre:" prefix names, or Any when the text does not start with one.
FullTextField takeField(QStringView text, qsizetype &pos)
{
    static const struct
    {
        const char *name;
        FullTextField field;
    } prefixes[] = {{"titre:", FullTextField::Title},
                    {"image:", FullTextField::Pictures},
                    {"fichier:", FullTextField::Files}};
    for (const auto &prefix : prefixes) {
        const QLatin1StringView name(prefix.name);
        if (text.mid(pos).startsWith(name, Qt::CaseInsensitive)) {
            pos += name.size();
            return prefix.field;
        }
    }
    return FullTextField::Any;
}

// One item of the typed text, before the words are looked at.
struct Item
{
    FullTextTerm term;
    bool excluded = false;
    bool orOperator = false;
    QString joined; // a compound's words as one, its alternative
};

QList<Item> scan(const QString &text)
{
    QList<Item> items;
    const QStringView all(text);
    qsizetype pos = 0;
    const qsizetype size = all.size();
    while (pos < size) {
        if (all[pos].isSpace()) {
            ++pos;
            continue;
        }
        const qsizetype start = pos;
        Item item;
        if (all[pos] == QLatin1Char('-') && pos + 1 < size && !all[pos + 1].isSpace()) {
            item.excluded = true;
            ++pos;
        }
        item.term.field = takeField(all, pos);
        QStringView raw;
        const bool quoted = pos < size && isOpeningQuote(all[pos]);
        if (quoted) {
            const qsizetype open = ++pos;
            while (pos < size && !isClosingQuote(all[pos]))
                ++pos;
            raw = all.mid(open, pos - open);
            if (pos < size)
                ++pos; // the closing quote; a missing one closes at the end
            while (pos < size && all[pos] == QLatin1Char('*')) {
                item.term.prefix = true;
                ++pos;
            }
        } else {
            const qsizetype begin = pos;
            while (pos < size && !all[pos].isSpace() && !isOpeningQuote(all[pos]))
                ++pos;
            raw = all.mid(begin, pos - begin);
            if (!item.excluded && item.term.field == FullTextField::Any && raw == QLatin1String("OU")) {
                item.orOperator = true;
                items.append(item);
                continue;
            }
            while (raw.endsWith(QLatin1Char('*'))) {
                item.term.prefix = true;
                raw.chop(1);
            }
        }
        const QList<FrenchWord> words = FrenchWords(raw, false);
        bool compound = !quoted && words.size() > 1;
        for (const FrenchWord &word : words) {
            item.term.words.append(word.lower);
            if (&word != &words.last() && word.link == FrenchWord::Link::None)
                compound = false;
        }
        // A compound typed whole ("Saint-Étienne") is also the one word the
        // index holds for it, written whole or cut at a line end.
        if (compound)
            item.joined = item.term.words.join(QString());
        // A star inside the word ("ab*cd") cut it: the star only counts at its end.
        if (item.term.words.isEmpty()) {
            // Nothing to search in this item (punctuation, an elided article alone).
            if (pos == start)
                ++pos;
            continue;
        }
        items.append(item);
    }
    return items;
}

QString quotedFts(const FullTextTerm &term)
{
    QString phrase = term.words.join(QLatin1Char(' '));
    phrase.replace(QLatin1Char('"'), QLatin1String("\"\""));
    QString out = QLatin1Char('"') + (term.unaccented ? QString(kUnaccentedStemMark) : QString()) + phrase +
                  QLatin1Char('"');
    if (term.prefix)
        out += QLatin1String(" *");
    switch (term.field) {
    case FullTextField::Any:
        return out;
    case FullTextField::Title:
        return QLatin1String("Title : (") + out + QLatin1Char(')');
    case FullTextField::Pictures:
        return QLatin1String("Pictures : (") + out + QLatin1Char(')');
    case FullTextField::Files:
        return QLatin1String("Files : (") + out + QLatin1Char(')');
    }
    return out;
}

QString tsTerm(const FullTextTerm &term)
{
    QString weight;
    switch (term.field) {
    case FullTextField::Any:
        break;
    case FullTextField::Title:
        weight = QStringLiteral("A");
        break;
    case FullTextField::Pictures:
        weight = QStringLiteral("B");
        break;
    case FullTextField::Files:
        weight = QStringLiteral("C");
        break;
    }
    QStringList parts;
    for (qsizetype i = 0; i < term.words.size(); ++i) {
        const bool last = i == term.words.size() - 1;
        // The index terms: stems, and the written word for a prefix.
        QString word = term.unaccented       ? UnaccentedFrenchTerm(FoldFrenchWord(term.words.at(i)))
                       : last && term.prefix ? WrittenFrenchTerm(FoldFrenchWord(term.words.at(i)))
                                             : StemFrenchWord(term.words.at(i));
        // The words hold only letters and digits; quoting them keeps it so
        // whatever the tokenizer lets through.
        word.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
            .replace(QLatin1Char('\''), QLatin1String("''"));
        QString part = QLatin1Char('\'') + word + QLatin1Char('\'');
        if ((last && term.prefix) || !weight.isEmpty())
            part += QLatin1Char(':') + QLatin1String(last && term.prefix ? "*" : "") + weight;
        parts.append(part);
    }
    if (parts.size() == 1)
        return parts.first();
    return QLatin1Char('(') + parts.join(QLatin1String(" <-> ")) + QLatin1Char(')');
}

template <typename Format>
QString group(const QList<FullTextTerm> &terms, const QString &separator, Format format)
{
    QStringList parts;
    for (const FullTextTerm &term : terms)
        parts.append(format(term));
    if (parts.size() == 1)
        return parts.first();
    return QLatin1Char('(') + parts.join(separator) + QLatin1Char(')');
}

} // namespace

QString FullTextEmptyQueryText()
{
    return QStringLiteral("La recherche ne contient aucun mot à chercher.");
}

QString FullTextOnlyExclusionsText()
{
    return QStringLiteral(
        "La recherche ne contient que des mots exclus : ajoutez au moins un mot que les articles doivent "
        "contenir.");
}

FullTextQuery ParseFullTextQuery(const QString &text)
{
    FullTextQuery query;
    const QList<Item> items = scan(text);
    bool joinNext = false; // an OU came after the last required group
    const auto withJoined = [](const Item &item) {
        QList<FullTextTerm> terms{item.term};
        if (!item.joined.isEmpty())
            terms.append(FullTextTerm{{item.joined}, item.term.prefix, item.term.field});
        // A word typed without accents may be an accented word's: "progres" for "Progrès".
        if (item.term.words.size() == 1 && !item.term.prefix &&
            item.term.words.first() == FoldFrenchWord(item.term.words.first()))
            terms.append(FullTextTerm{item.term.words, false, item.term.field, true});
        return terms;
    };
    for (const Item &item : items) {
        if (item.orOperator) {
            joinNext = !query.required.isEmpty();
            continue;
        }
        if (item.excluded) {
            query.excluded.append(withJoined(item));
            joinNext = false; // an exclusion is never an alternative
            continue;
        }
        if (joinNext)
            query.required.last().append(withJoined(item));
        else
            query.required.append(withJoined(item));
        joinNext = false;
    }
    if (query.required.isEmpty()) {
        query.error = query.excluded.isEmpty() ? FullTextEmptyQueryText() : FullTextOnlyExclusionsText();
        return query;
    }
    // A term given twice is searched once: the engine's work follows the
    // number of different terms, however often they are repeated.
    const auto dedupe = [](auto &list) {
        for (qsizetype i = 0; i < list.size(); ++i)
            for (qsizetype k = list.size() - 1; k > i; --k)
                if (list.at(k) == list.at(i))
                    list.removeAt(k);
    };
    for (QList<FullTextTerm> &alternatives : query.required)
        dedupe(alternatives);
    dedupe(query.required);
    dedupe(query.excluded);
    // Every word of every term, phrases included, costs the engine a pass:
    // a query of thousands of different words runs for minutes and exhausts the server.
    QList<FullTextTerm> typed; // the terms as typed, each once (their alternatives aside)
    for (const Item &item : items)
        if (!item.orOperator && !typed.contains(item.term))
            typed.append(item.term);
    qsizetype words = 0;
    for (const FullTextTerm &term : typed)
        words += term.words.size();
    if (words > InputLimits::QueryTerms)
        query.error = FullTextTooManyWordsText(words);
    return query;
}

QString FullTextTooManyWordsText(qint64 words)
{
    return BeyondLimitText(QStringLiteral("La recherche compte %1 mots").arg(words), InputLimits::QueryTerms,
                           QStringLiteral("mots"));
}

QList<FullTextTerm> FullTextQuery::positiveTerms() const
{
    QList<FullTextTerm> terms;
    for (const QList<FullTextTerm> &alternatives : required)
        terms.append(alternatives);
    return terms;
}

QString FullTextQuery::ftsMatch() const
{
    if (!isValid())
        return QString();
    QStringList groups;
    for (const QList<FullTextTerm> &alternatives : required)
        groups.append(group(alternatives, QStringLiteral(" OR "), quotedFts));
    QString expression = groups.join(QLatin1String(" AND "));
    if (!excluded.isEmpty())
        expression = QLatin1Char('(') + expression + QLatin1String(") NOT ") +
                     group(excluded, QStringLiteral(" OR "), quotedFts);
    return expression;
}

QString FullTextQuery::tsQuery() const
{
    if (!isValid())
        return QString();
    QStringList groups;
    for (const QList<FullTextTerm> &alternatives : required)
        groups.append(group(alternatives, QStringLiteral(" | "), tsTerm));
    for (const FullTextTerm &term : excluded)
        groups.append(QLatin1Char('!') + tsTerm(term));
    return groups.join(QLatin1String(" & "));
}
