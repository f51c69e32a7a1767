/*
 * Edits SQL statement texts line by line, one clause per line, and writes the literals such texts
 * hold. Splitting goes through SplitLines, and the Find...Line functions share one plain substring
 * search over upper-cased lines, so a keyword inside a column name or a value also counts.
 * BuildStatementFromTemplate reads and decodes a template file, then replaces clause lines in the
 * fixed order FROM, WHERE, HAVING, ORDER BY, marking each written line so later searches pass over
 * it. Every result is rejoined with CR LF, whatever line ends the input used.
 */
#include "storage/SqlHelpers.h"

#include "storage/InputLimits.h"

#include "storage/DbError.h"
#include "storage/FileErrorText.h"
#include "storage/TextHelpers.h"

#include <QDate>
#include <QFile>
#include <QList>
#include <algorithm>

QStringList SplitStatementLines(const QString &text)
{
    return SplitLines(text);
}

QString ReplaceStatementLine(const QString &text, int index, const QString &newLine)
{
    // The index counts lines as SplitLines returns them, so a trailing line break adds no line,
    // and the rejoined result ends without it.
    QStringList lines = SplitStatementLines(text);
    if (index < 0 || index >= lines.size())
        throw DbError(QStringLiteral("La ligne %1 n'existe pas dans la requête.").arg(index));
    lines[index] = newLine;
    return lines.join(QStringLiteral("\r\n"));
}

// Lines marked in `skip` are left out of the search (see BuildStatementFromTemplate).
static int findLine(const QStringList &lines, const QString &keyword, const QList<bool> &skip = {})
{
    for (int i = 0; i < lines.size(); ++i) {
        // A skip list shorter than the lines leaves the remaining lines searchable, so the default
        // empty list searches them all.
        if (i < skip.size() && skip.at(i))
            continue;
        // Substring test: "FROM" also matches a line holding "DATEFROM" or "FROMAGE"; the first
        // hit wins.
        if (lines.at(i).toUpper().contains(keyword))
            return i;
    }
    return -1;
}

static int findInText(const QString &text, const QString &keyword)
{
    // The empty check comes before splitting, so a text made only of line breaks passes it and
    // gives -1 instead.
    if (text.isEmpty())
        throw DbError(QStringLiteral("Le texte de la requête est vide."));
    return findLine(SplitStatementLines(text), keyword);
}

int FindFromLine(const QString &text)
{
    return findInText(text, QStringLiteral("FROM"));
}

int FindWhereLine(const QString &text)
{
    return findInText(text, QStringLiteral("WHERE"));
}

int FindHavingLine(const QString &text)
{
    return findInText(text, QStringLiteral("HAVING"));
}

int FindOrderByLine(const QString &text)
{
    return findInText(text, QStringLiteral("ORDER BY"));
}

// Templates ship as UTF-8 or in the Windows code page of older installations.
static QString decodeTemplate(const QByteArray &bytes)
{
    // A UTF-8 byte-order mark forces UTF-8 and is dropped; without one, the bytes are tested as
    // UTF-8 before falling back to Windows-1252.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    return DecodeUtf8OrWindows1252(bytes);
}

QString BuildStatementFromTemplate(const QString &templatePath, bool skipFirstLine, const QString &from,
                                   const QString &where, const QString &having, const QString &orderBy)
{
    QFile file(templatePath);
    QString refusal;
    // The read is bounded by InputLimits::DefinitionBytes; when OpenInputFile refuses, its reason
    // text goes into the error.
    if (!OpenInputFile(file, InputLimits::DefinitionBytes, refusal))
        throw DbError(
            QStringLiteral("Impossible de lire le modèle de requête %1 : %2").arg(templatePath, refusal));
    QStringList lines = SplitStatementLines(decodeTemplate(file.readAll()));
    // The first line is removed before any search, so a keyword on it is never replaced.
    if (skipFirstLine && !lines.isEmpty())
        lines.removeFirst();

    // The clause texts carry the user's values: a title holding "having" or "order by"
    // must not make a later search take the line just written for another clause.
    QList<bool> written(lines.size(), false);

    // An empty clause leaves the template's line as it is; a non-empty one needs a keyword line,
    // else the whole build fails.
    const auto replaceClause = [&](const QString &keyword, const QString &clause) {
        if (clause.isEmpty())
            return;
        const int index = findLine(lines, keyword, written);
        if (index < 0)
            throw DbError(QStringLiteral("Le modèle de requête %1 ne contient pas de ligne %2.")
                              .arg(templatePath, keyword));
        // The whole line is replaced, so anything else the template had on it is lost: clause
        // "a.id=3" gives "WHERE a.id=3".
        lines[index] = keyword + u' ' + clause;
        written[index] = true;
    };

    replaceClause(QStringLiteral("FROM"), from);
    replaceClause(QStringLiteral("WHERE"), where);
    // Unlike the other clauses, a missing HAVING line is not an error: it is inserted or appended.
    if (!having.isEmpty()) {
        const QString line = QStringLiteral("HAVING ") + having;
        const int index = findLine(lines, QStringLiteral("HAVING"), written);
        if (index >= 0) {
            lines[index] = line;
            written[index] = true;
        } else if (!lines.isEmpty() && !written.last() &&
                   lines.last().toUpper().contains(QStringLiteral("ORDER BY"))) {
            // Reached only when the last line, not written by this build, contains ORDER BY: the
            // new line goes just before it, and `written` grows at the same spot so both lists
            // stay index-aligned.
            lines.insert(lines.size() - 1, line);
            written.insert(written.size() - 1, true);
        } else {
            lines.append(line);
            written.append(true);
        }
    }
    // ORDER BY comes last, after any HAVING insertion, so its search sees the shifted indexes and
    // skips the HAVING line.
    replaceClause(QStringLiteral("ORDER BY"), orderBy);
    return lines.join(QStringLiteral("\r\n"));
}

QString SqlKeyList(const QList<qint64> &ids, qsizetype from, qsizetype count)
{
    // A negative count takes everything from `from` to the end; otherwise the end is capped at the
    // list size: 5 ids, from 3, count 10 gives ids[3] and ids[4].
    const qsizetype end = count < 0 ? ids.size() : std::min(ids.size(), from + count);
    QString out;
    for (qsizetype i = from; i < end; ++i) {
        if (!out.isEmpty())
            out += QLatin1Char(',');
        out += QString::number(ids.at(i));
    }
    return out;
}

QString QuoteSqlText(const QString &text)
{
    QString result = text;
    // Only apostrophes change: "l'été" becomes "l''été"; the caller adds the surrounding
    // apostrophes.
    result.replace(u'\'', QStringLiteral("''"));
    return result;
}

QString SqlDateText(const QString &dateText)
{
    // DisplayToDate reads the day first, so "07/03/2008" is 7 March; the output puts the month
    // first, with no leading zeros.
    const QDate date = DisplayToDate(dateText);
    if (!date.isValid())
        throw DbError(QStringLiteral("« %1 » n'est pas une date valide.").arg(dateText));
    return QStringLiteral("%1/%2/%3").arg(date.month()).arg(date.day()).arg(date.year());
}
