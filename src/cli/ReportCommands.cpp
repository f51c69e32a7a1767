/*
 * Builds a printed report from command-line options and writes it to a PDF file through the report
 * module. RunReportCommand validates every option before opening the dossier, reads an optional
 * criteria file, then lets the write guard check the PDF path before any layout. The module hands
 * its result to PdfReportPresenter. ShowReport writes the PDF and records the page count;
 * ShowEmptyList records the message instead. After the module returns, those two fields decide
 * between the success lines and a failure.
 */
#include "ReportCommands.h"

#include "CliProgress.h"
#include "DossierOption.h"

#include "app/AppContext.h"
#include "output/DataModuleReport.h"
#include "search/CriteriaFile.h"
#include "search/SelectionCriteria.h"
#include "storage/CurrencySymbol.h"
#include "storage/Database.h"
#include "storage/DbError.h"
#include "storage/WriteGuard.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSqlQuery>

#include <cstdio>
#include <exception>

namespace {

// The command line's side of the report module: the report into the PDF file.
class PdfReportPresenter : public ReportPresenter
{
public:
    explicit PdfReportPresenter(const QString &path)
        : m_path(path)
    {}

    // Called by the report module when there is something to print; pages is set only after the
    // file has been written.
    void ShowReport(ReportDocument &report) override
    {
        CliProgress::show(QStringLiteral("Écriture du fichier PDF"));
        WriteReportPdf(report, m_path);
        pages = report.pageCount();
    }
    // A non-empty message marks the report as empty; RunReportCommand turns it into a failure
    // after the module returns.
    void ShowEmptyList(const QString &message) override { empty = message; }

    int pages = 0;
    QString empty;

private:
    QString m_path;
};

int usage(const QString &error = QString())
{
    if (!error.isEmpty())
        std::fprintf(stderr, "%s\n", error.toUtf8().constData());
    std::fprintf(stderr,
                 "Utilisation : gazeta-cli report sheet|list|detailed-list|magazines|publishers|authors\n"
                 "       --dossier D [--password P] [--article ID] [--where-file CRITERES.req] "
                 "--pdf SORTIE.pdf\n");
    return 2;
}

// Takes "--name value" out of the arguments; false when the value is missing.
} // namespace

int RunReportCommand(const QStringList &args)
{
    DossierOption option;
    QString error;
    if (!ParseDossierOptions(args, option, error))
        return usage(error);
    QStringList rest = option.rest;
    QString articleText;
    QString whereFile;
    QString pdf;
    // Each option is removed from rest with its value; an option given without a value stops here,
    // leaving only the report kind to check.
    if (!TakeOptionValue(rest, QStringLiteral("--article"), articleText) ||
        !TakeOptionValue(rest, QStringLiteral("--where-file"), whereFile) ||
        !TakeOptionValue(rest, QStringLiteral("--pdf"), pdf))
        return usage(QStringLiteral("Une option attend une valeur."));
    // Exactly one word must remain, the report kind; stray words print the usage.
    if (rest.size() != 1)
        return usage();
    const QString kind = rest.first();
    const QStringList kinds{QStringLiteral("sheet"),         QStringLiteral("list"),
                            QStringLiteral("detailed-list"), QStringLiteral("magazines"),
                            QStringLiteral("publishers"),    QStringLiteral("authors")};
    if (!kinds.contains(kind))
        return usage(QStringLiteral("Rapport inconnu : %1").arg(kind));
    if (pdf.isEmpty())
        return usage(QStringLiteral("Indiquez le fichier PDF à écrire avec --pdf."));
    // --where-file only narrows the two article lists, while --article is required for sheet and
    // refused for every other kind.
    const bool articleList = kind == QLatin1String("list") || kind == QLatin1String("detailed-list");
    if (!whereFile.isEmpty() && !articleList)
        return usage(QStringLiteral("L'option --where-file ne vaut que pour les listes d'articles."));
    qint64 article = -1;
    if (kind == QLatin1String("sheet")) {
        bool ok = false;
        article = articleText.toLongLong(&ok);
        // toLongLong fails on empty text, so a sheet without --article lands here too, as does a
        // negative number.
        if (!ok || article < 0)
            return usage(QStringLiteral("Indiquez l'article de la fiche avec --article (son numéro)."));
    } else if (!articleText.isEmpty()) {
        return usage(QStringLiteral("L'option --article ne vaut que pour la fiche d'un article."));
    }

    // The criteria file is read before the dossier opens, so a bad file fails without touching the
    // database.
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
    // The PDF file is checked by the write guard before the report is laid out.
    try {
        WriteGuard::Check(QFileInfo(pdf).absoluteFilePath(), WritePurpose::Output);
    } catch (const std::exception &e) {
        return CommandFailure(QString::fromUtf8(e.what()));
    }

    CliProgress::show(QStringLiteral("Préparation du rapport"));
    PdfReportPresenter presenter(pdf);
    TDataModuleReport module(context, presenter);
    module.CurrencySymbol = EuroCurrencySymbol(QLocale::system().currencySymbol());
    try {
        if (kind == QLatin1String("sheet")) {
            // The article must belong to the chosen dossier; otherwise the command exits with 1
            // before any layout.
            if (!RequireArticleInDossier(context, article, dossier))
                return 1;
            module.PrintArticleSheet(article, TDataModuleReport::ArticleFich);
        } else if (articleList) {
            QString criteria;
            if (!whereFile.isEmpty()) {
                context.selection = store;
                criteria = BuildSelectionWhere(context.selection, dossier);
                // The module takes the criteria without its keyword, matched case-insensitively:
                // "where A" becomes "A" by removing six characters. Without a criteria file an
                // empty text is passed.
                if (criteria.startsWith(QLatin1String("WHERE "), Qt::CaseInsensitive))
                    criteria.remove(0, 6);
            }
            module.PrintArticleList(criteria, kind == QLatin1String("list")
                                                  ? TDataModuleReport::ArticleLightList
                                                  : TDataModuleReport::ArticleList);
        } else if (kind == QLatin1String("magazines")) {
            module.PrintMagazineList();
        } else if (kind == QLatin1String("publishers")) {
            module.PrintPublisherList();
        } else {
            module.PrintAuthorList();
        }
    } catch (const DbError &e) {
        return CommandFailure(e.message());
    } catch (const std::exception &e) {
        return CommandFailure(QString::fromUtf8(e.what()));
    }
    // An empty list still reaches this point and fails just after, with the presenter's message.
    CliProgress::clear();
    if (!presenter.empty.isEmpty())
        return CommandFailure(presenter.empty);
    std::printf("pdf: %s\npages: %d\n", QDir::toNativeSeparators(pdf).toUtf8().constData(), presenter.pages);
    return 0;
}
