/*
 * Scans SQL text one character at a time, the way the engine reads it: quoted text, bracketed
 * names and parenthesised groups are stepped over, so keywords and commas count only at top level.
 * FindTopLevelClauses tests each word start at depth 0 against the keyword list, in list order,
 * and records where each keyword and its body begin. SplitTopLevel cuts a list at top-level
 * commas. Both keep the parenthesis depth as a plain counter, with no check that the text
 * balances.
 */
#include "storage/SqlScan.h"

namespace {

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Length of the keyword matched at position i of the upper-cased text, 0 when none.
qsizetype matchKeyword(QStringView upper, qsizetype i, QStringView keyword)
{
    // Multi-word keywords are matched one word at a time: "ORDER BY" against "ORDER  BY x" matches
    // ORDER, skips the two blanks, matches BY and returns 9.
    qsizetype pos = i;
    while (true) {
        const qsizetype space = keyword.indexOf(QLatin1Char(' '));
        const QStringView word = space < 0 ? keyword : keyword.left(space);
        if (!upper.mid(pos).startsWith(word))
            return 0;
        pos += word.size();
        // Each word must end at a word boundary, so "FROM" does not match "FROMAGE".
        if (pos < upper.size() && isWordChar(upper[pos]))
            return 0;
        if (space < 0)
            return pos - i;
        keyword = keyword.mid(space + 1);
        const qsizetype blanks = pos;
        while (pos < upper.size() && upper[pos].isSpace())
            ++pos;
        // Words must be separated by at least one blank: "ORDER,BY" or "ORDER(BY" gives 0.
        if (pos == blanks)
            return 0;
    }
}

} // namespace

QList<SqlClause> FindTopLevelClauses(const QString &sql, const QStringList &keywords)
{
    QList<SqlClause> clauses;
    const QString upperText = sql.toUpper();
    const QStringView upper(upperText);
    int depth = 0;
    qsizetype i = 0;
    while (i < sql.size()) {
        const QChar c = sql[i];
        // Both quote kinds skip to the matching closing quote; an unterminated quote runs to the
        // end of the text.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // A doubled quote stays inside the text.
            for (++i; i < sql.size(); ++i) {
                if (sql[i] != c)
                    continue;
                if (i + 1 < sql.size() && sql[i + 1] == c)
                    ++i;
                else
                    break;
            }
            // Steps past the closing quote, or past the end when none was found.
            ++i;
            continue;
        }
        if (c == QLatin1Char('[')) {
            // Bracketed names have no escape: the first ']' closes them, and a missing one runs to
            // the end.
            const qsizetype end = sql.indexOf(QLatin1Char(']'), i);
            i = end < 0 ? sql.size() : end + 1;
            continue;
        }
        if (c == QLatin1Char('(') || c == QLatin1Char(')')) {
            depth += c == QLatin1Char('(') ? 1 : -1;
            ++i;
            continue;
        }
        // Only the first character of a word is tested, so a keyword inside a longer word such as
        // "XFROM" is never found.
        if (!isWordChar(c) || (i > 0 && isWordChar(sql[i - 1]))) {
            ++i;
            continue;
        }
        if (depth == 0) {
            bool matched = false;
            for (const QString &keyword : keywords) {
                // Keywords are tried in list order and the first match wins; bodyStart is right
                // after the keyword's last character, before any blanks.
                if (const qsizetype length = matchKeyword(upper, i, keyword)) {
                    clauses.append({keyword, i, i + length});
                    i += length;
                    matched = true;
                    break;
                }
            }
            if (matched)
                continue;
        }
        // A word that matches nothing, or any word inside parentheses, is skipped whole, so its
        // inner letters are never tested.
        while (i < sql.size() && isWordChar(sql[i]))
            ++i;
    }
    return clauses;
}

QStringList SplitTopLevel(const QString &text)
{
    QStringList items;
    int depth = 0;
    QString current;
    QChar quote;
    for (const QChar c : text) {
        // Inside a quote or bracket every character is copied until the closing one; a doubled
        // quote closes and reopens, so 'it''s' stays in one piece.
        if (!quote.isNull()) {
            current += c;
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"'))
            quote = c;
        else if (c == QLatin1Char('['))
            quote = QLatin1Char(']');
        else if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;
        else if (c == QLatin1Char(',') && depth == 0) {
            items << current;
            current.clear();
            continue;
        }
        current += c;
    }
    // The last piece is always appended: an empty text gives one empty item, and "a," gives "a"
    // and "".
    items << current;
    return items;
}
