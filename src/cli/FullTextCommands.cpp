/*
 * Runs the fulltext command in one of two modes: a check of the full-text index against the
 * articles, or a search inside one dossier. A search prints each hit as one line holding the id,
 * the title and the snippet, separated by tabs. RunFullTextCommand picks the mode by whether
 * --check is present, then strips --limit and passes the remaining arguments to the shared dossier
 * option parser, which must leave exactly one positional argument to serve as the query. The query
 * is parsed and validated before any context is started, so a malformed query fails without the
 * database being opened.
 */
#include "FullTextCommands.h"

#include "DossierOption.h"

#include "app/AppContext.h"
#include "search/FullTextIndex.h"
#include "search/FullTextQuery.h"
#include "search/FullTextSearch.h"
#include "storage/Database.h"
#include "storage/DbError.h"

#include <cstdio>
#include <exception>

namespace {

// Number of hits printed when --limit is not given.
constexpr int kDefaultLimit = 50;

// Exit code 2 marks wrong arguments, apart from 1, which the runtime failures return through
// CommandFailure.
int usage(const QString &error = QString())
{
    if (!error.isEmpty())
        std::fprintf(stderr, "%s\n", error.toUtf8().constData());
    std::fprintf(stderr,
                 "Utilisation : gazeta-cli fulltext \"RECHERCHE\" --dossier D [--password P] [--limit N]\n"
                 "              gazeta-cli fulltext --check\n");
    return 2;
}

// Joins the article keys for the report, e.g. {3, 17} gives "3, 17"; an empty list gives an empty
// string.
QString keyList(const QList<qint64> &keys)
{
    QStringList texts;
    for (qint64 key : keys)
        texts.append(QString::number(key));
    return texts.join(QStringLiteral(", "));
}

// Opens no dossier, because the check covers the whole index. Search availability is tested first,
// so a database without full-text support gets its own reason instead of a report of mismatches.
int runCheck()
{
    AppContext context;
    if (!StartWithoutWindows(context))
        return 1;
    QString reason;
    if (!FullTextSearchAvailable(*context.database, &reason))
        return CommandFailure(reason);
    FullTextCheck check;
    try {
        check = CheckFullTextIndex(*context.database);
    } catch (const DbError &e) {
        return CommandFailure(e.message());
    }
    if (check.ok()) {
        std::printf("Index du texte intégral conforme aux articles.\n");
        return 0;
    }
    // One report line per kind of mismatch that was found, each with its count and keys; the exit
    // code is 1 even when only the outdated form was detected.
    QString report = QStringLiteral("L'index du texte intégral ne correspond pas aux articles :");
    if (check.outdatedForm)
        report +=
            QStringLiteral("\n  index écrit par une version antérieure du programme : il sera reconstruit "
                           "(gazeta-cli ocr --all, ou à l'ouverture dans le programme)");
    if (!check.missing.isEmpty())
        report += QStringLiteral("\n  articles absents de l'index (%1) : %2")
                      .arg(check.missing.size())
                      .arg(keyList(check.missing));
    if (!check.stale.isEmpty())
        report += QStringLiteral("\n  articles dont l'index n'est plus à jour (%1) : %2")
                      .arg(check.stale.size())
                      .arg(keyList(check.stale));
    if (!check.orphans.isEmpty())
        report += QStringLiteral("\n  lignes de l'index sans article (%1) : %2")
                      .arg(check.orphans.size())
                      .arg(keyList(check.orphans));
    return CommandFailure(report);
}

// A title on one line, so that each hit stays one line of three columns.
QString oneLine(QString text)
{
    for (QChar &c : text)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    return text;
}

} // namespace

int RunFullTextCommand(const QStringList &args)
{
    QStringList rest = args;
    // removeAll drops every --check, so a repeated --check is accepted, but any other argument
    // left beside it is refused.
    if (rest.removeAll(QStringLiteral("--check")) > 0) {
        if (!rest.isEmpty())
            return usage(QStringLiteral("--check ne prend pas d'autre argument."));
        return runCheck();
    }
    QString limitText;
    // TakeOptionValue fails when the option has no value; an absent option leaves limitText empty
    // and keeps the default.
    if (!TakeOptionValue(rest, QStringLiteral("--limit"), limitText))
        return usage(QStringLiteral("L'option --limit attend un nombre."));
    int limit = kDefaultLimit;
    if (!limitText.isEmpty()) {
        bool ok = false;
        limit = limitText.toInt(&ok);
        // toInt fails on non-digits and on overflow, so "abc", "0", "-5" and a number beyond int
        // are all refused.
        if (!ok || limit < 1)
            return usage(QStringLiteral("--limit attend un nombre entier positif : %1").arg(limitText));
    }
    DossierOption option;
    QString error;
    // When the parser succeeded but the positional count is wrong, error is empty and only the
    // usage text is printed.
    if (!ParseDossierOptions(rest, option, error) || option.rest.size() != 1)
        return usage(error);
    const FullTextQuery query = ParseFullTextQuery(option.rest.first());
    if (!query.isValid())
        return CommandFailure(query.error);
    AppContext context;
    const int dossier = StartInDossier(context, option);
    if (dossier < 0)
        return 1;
    try {
        // Searches only the chosen dossier and asks for the first page (offset 0) of at most limit
        // hits.
        const FullTextPage page = SearchFullText(*context.database, query, {dossier}, limit, 0);
        // Only the title is flattened by oneLine; the snippet is printed as SearchFullText
        // returned it.
        for (const FullTextHit &hit : page.hits)
            std::printf("%lld\t%s\t%s\n", static_cast<long long>(hit.id),
                        oneLine(hit.title).toUtf8().constData(), hit.snippet.toUtf8().constData());
    } catch (const DbError &e) {
        return CommandFailure(e.message());
    } catch (const std::exception &e) {
        return CommandFailure(QString::fromUtf8(e.what()));
    }
    return 0;
}
