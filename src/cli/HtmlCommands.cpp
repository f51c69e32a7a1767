/*
 * Runs the html command, which writes one of five page sets into an output folder: an article
 * sheet, the article list, or the magazine, publisher or author list. The arguments are checked up
 * front: the kind must be one of kKinds, --article is allowed only with sheet, and --where-file
 * only with list. A criteria file is read into a SelectionStore before the dossier is opened, and
 * it then replaces the context's selection. HtmlPages renders into a temporary folder created
 * inside the output folder, PublishHtmlPageSet moves the result in, and the path of index.htm is
 * printed.
 */
#include "HtmlCommands.h"

#include "CliFeedback.h"
#include "DossierOption.h"

#include "app/AppContext.h"
#include "output/HtmlPages.h"
#include "search/CriteriaFile.h"
#include "search/SelectionCriteria.h"
#include "storage/CurrencySymbol.h"
#include "storage/DbError.h"
#include "storage/FileHelpers.h"

#include <QDir>
#include <QLocale>
#include <QTemporaryDir>

#include <cstdio>
#include <exception>

namespace {

// The accepted kinds; the single positional argument must equal one of them exactly.
const QStringList kKinds{QStringLiteral("sheet"), QStringLiteral("list"), QStringLiteral("magazines"),
                         QStringLiteral("publishers"), QStringLiteral("authors")};

// When out is stdout, as for --help, the usage goes to standard output and the exit code is 0;
// otherwise it goes to the error output with 2.
int usage(const QString &error = QString(), FILE *out = stderr)
{
    if (!error.isEmpty())
        std::fprintf(stderr, "%s\n", error.toUtf8().constData());
    std::fprintf(out, "Utilisation : gazeta-cli html sheet|list|magazines|publishers|authors --dossier D "
                      "[--password P] [--article ID] [--where-file CRITERES.req] --out DOSSIER\n");
    return out == stderr ? 2 : 0;
}

} // namespace

int RunHtmlCommand(const QStringList &args)
{
    // --help or -h anywhere wins before any other argument is checked.
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h")))
        return usage(QString(), stdout);
    DossierOption option;
    QString error;
    if (!ParseDossierOptions(args, option, error))
        return usage(error);
    QStringList rest = option.rest;
    QString article, whereFile, out;
    if (!TakeOptionValue(rest, QStringLiteral("--article"), article) ||
        !TakeOptionValue(rest, QStringLiteral("--where-file"), whereFile) ||
        !TakeOptionValue(rest, QStringLiteral("--out"), out) || rest.size() != 1 ||
        !kKinds.contains(rest.first()) || out.isEmpty())
        return usage();
    const QString kind = rest.first();
    bool numeric = false;
    // An empty or non-numeric --article makes numeric false, so sheet without a usable Id is
    // refused; the other kinds ignore articleId.
    const qint64 articleId = article.toLongLong(&numeric);
    if (kind == QLatin1String("sheet") && (!numeric || articleId < 0))
        return usage(QStringLiteral("La fiche d'un article demande --article ID."));
    if (!article.isEmpty() && kind != QLatin1String("sheet"))
        return usage(QStringLiteral("--article ne sert qu'à la fiche d'un article."));
    if (!whereFile.isEmpty() && kind != QLatin1String("list"))
        return usage(QStringLiteral("--where-file ne sert qu'à la liste des articles."));

    // The criteria file is read before the dossier is opened, so an unreadable file fails without
    // a password prompt or a database access.
    SelectionStore store;
    if (!whereFile.isEmpty()) {
        try {
            ReadCriteriaFile(whereFile, store);
        } catch (const std::exception &e) {
            return CommandFailure(QString::fromUtf8(e.what()));
        }
    }
    AppContext context;
    const int dossier = StartInDossier(context, option);
    if (dossier < 0)
        return 1;
    // The criteria become the context's selection, which BuildSelectionWhere reads below.
    context.selection = store;
    // Refuses a sheet for an article that does not belong to the dossier.
    if (kind == QLatin1String("sheet") && !RequireArticleInDossier(context, articleId, dossier))
        return 1;

    // The set is written beside DIR's files first and takes its place only
    // once complete: a failure leaves DIR as it was.
    const QString folder = WithTrailingBackslash(QDir::fromNativeSeparators(QDir(out).absolutePath()));
    // The pages' folder is checked by the write guard before the work.
    try {
        WriteGuard::Check(folder + QStringLiteral("index.htm"), WritePurpose::Output);
    } catch (const std::exception &e) {
        return CommandFailure(QString::fromUtf8(e.what()));
    }
    // mkpath also creates missing parent folders and succeeds when the folder already exists.
    if (!QDir().mkpath(folder))
        return CommandFailure(
            QStringLiteral("Impossible de créer le dossier \"%1\".").arg(QDir::toNativeSeparators(folder)));
    // The XXXXXX part is made unique by QTemporaryDir, and the folder is removed when staging goes
    // out of scope, including on every early return below.
    QTemporaryDir staging(folder + QStringLiteral(".gazeta-html-XXXXXX"));
    if (!staging.isValid())
        return CommandFailure(QStringLiteral("Impossible de créer un dossier temporaire dans \"%1\".")
                                  .arg(QDir::toNativeSeparators(folder)));
    CliFeedback feedback;
    QString index;
    try {
        HtmlPages pages(context, feedback, staging.path());
        // The currency symbol comes from the system locale, passed through EuroCurrencySymbol.
        pages.setCurrencySymbol(EuroCurrencySymbol(QLocale::system().currencySymbol()));
        if (kind == QLatin1String("sheet")) {
            index = pages.WriteArticleSheet(articleId);
        } else if (kind == QLatin1String("list")) {
            // Without criteria the list covers the whole dossier; with criteria,
            // BuildSelectionWhere turns the selection into a condition limited to this dossier.
            index = whereFile.isEmpty()
                        ? pages.WriteArticleList()
                        : pages.WriteArticleList(BuildSelectionWhere(context.selection, dossier));
            if (index.isEmpty())
                return 1; // the empty-list message is on the error output
        } else if (kind == QLatin1String("magazines")) {
            index = pages.WriteMagazineList();
        } else if (kind == QLatin1String("publishers")) {
            index = pages.WritePublisherList();
        } else {
            index = pages.WriteAuthorList();
        }
        // Reached only when the chosen writer returned without throwing, so a failed render never
        // replaces anything in the folder.
        PublishHtmlPageSet(staging.path(), folder);
    } catch (const DbError &e) {
        return CommandFailure(e.message());
    } catch (const std::exception &e) {
        return CommandFailure(QString::fromUtf8(e.what()));
    }
    // The printed path is always the folder's index.htm, whatever the kind.
    std::printf("%s\n", QDir::toNativeSeparators(folder + QStringLiteral("index.htm")).toUtf8().constData());
    return 0;
}
