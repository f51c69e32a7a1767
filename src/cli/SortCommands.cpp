/*
 * Two article commands. sort stores a field order and prints the resulting sort text; it needs no
 * dossier and starts without windows. duplicate makes copies of one article in a dossier and
 * prints their Ids. It parses its own options from the arguments the dossier parser leaves, checks
 * that the article belongs to the dossier, then calls DuplicateArticle.
 */
#include "SortCommands.h"

#include "DossierOption.h"

#include "app/AppContext.h"
#include "exchange/Duplication.h"
#include "main/SortList.h"
#include "storage/Database.h"
#include "storage/DbError.h"

#include <cstdio>
#include <exception>

int RunSortCommand(const QStringList &args)
{
    if (args.size() != 1) {
        std::fprintf(stderr, "Utilisation : gazeta-cli sort \"CHAMP1,CHAMP2,...\"\n");
        return 2;
    }
    AppContext context;
    if (!StartWithoutWindows(context))
        return 1;
    try {
        // The single argument is split on commas without trimming: "Titre,Date" gives two fields,
        // "Titre, Date" keeps the leading space, and an empty part stays in the list.
        const QString order = StoreSortFields(context, args.first().split(QLatin1Char(',')));
        std::printf("%s\n", order.toUtf8().constData());
    } catch (const std::exception &e) {
        return CommandFailure(QString::fromUtf8(e.what()));
    }
    return 0;
}

namespace {

int duplicateUsage(const QString &error = QString())
{
    if (!error.isEmpty())
        std::fprintf(stderr, "%s\n", error.toUtf8().constData());
    std::fprintf(stderr,
                 "Utilisation : gazeta-cli duplicate ID --dossier D [--password P] [--count N] [--authors]\n"
                 "              [--documents] [--events] [--code PRÉFIXE DÉBUT SUFFIXE]\n");
    return 2;
}

} // namespace

int RunDuplicateCommand(const QStringList &args)
{
    DossierOption option;
    QString error;
    if (!ParseDossierOptions(args, option, error))
        return duplicateUsage(error);
    DuplicateOptions options;
    QStringList positional;
    const QStringList &rest = option.rest;
    // Flags may come in any order; options taking values advance i past them, and any other word
    // not starting with "--" is positional.
    for (int i = 0; i < rest.size(); ++i) {
        const QString &arg = rest.at(i);
        if (arg == QLatin1String("--authors")) {
            options.authors = true;
        } else if (arg == QLatin1String("--documents")) {
            options.documents = true;
        } else if (arg == QLatin1String("--events")) {
            options.events = true;
        } else if (arg == QLatin1String("--count")) {
            bool ok = false;
            // rest.value gives an empty string past the end, so --count without a number fails
            // toInt and prints the range message.
            options.count = rest.value(++i).toInt(&ok);
            if (!ok || options.count < 1 || options.count > kMaxDuplicateCount)
                return duplicateUsage(
                    QStringLiteral("Le nombre de copies va de 1 à %1.").arg(kMaxDuplicateCount));
        } else if (arg == QLatin1String("--code")) {
            // Three values must follow --code, so i + 3 must be a valid index; with --code at i =
            // 2 the list needs at least 6 entries.
            if (i + 3 >= rest.size())
                return duplicateUsage(QStringLiteral("--code attend un préfixe, un numéro et un suffixe."));
            options.newCodes = true;
            options.prefix = rest.at(++i);
            options.counterText = rest.at(++i);
            options.suffix = rest.at(++i);
            bool ok = false;
            const int start = options.counterText.toInt(&ok);
            // The start number is kept as text: at most six characters, 0 to 999999, no leading
            // plus. "000042" passes; "1000000" and "+5" fail.
            if (!ok || start < 0 || start > 999999 || options.counterText.size() > 6 ||
                options.counterText.startsWith(QLatin1Char('+')))
                return duplicateUsage(QStringLiteral("Le numéro du premier code va de 0 à 999999."));
        } else if (arg.startsWith(QLatin1String("--"))) {
            return duplicateUsage(QStringLiteral("Option inconnue : %1").arg(arg));
        } else {
            positional << arg;
        }
    }
    bool numeric = false;
    const qint64 articleId = positional.value(0).toLongLong(&numeric);
    // Exactly one positional word, a number, is the article Id.
    if (positional.size() != 1 || !numeric)
        return duplicateUsage();

    AppContext context;
    const int dossier = StartInDossier(context, option);
    if (dossier < 0)
        return 1;
    try {
        if (!RequireArticleInDossier(context, articleId, dossier))
            return 1;
        // The new Ids are printed only after DuplicateArticle returns, so an error prints none of
        // them.
        const QList<qint64> created = DuplicateArticle(context, articleId, options);
        for (qint64 id : created)
            std::printf("%lld\n", static_cast<long long>(id));
    } catch (const DbError &e) {
        return CommandFailure(e.message());
    } catch (const std::exception &e) {
        return CommandFailure(QString::fromUtf8(e.what()));
    }
    return 0;
}
