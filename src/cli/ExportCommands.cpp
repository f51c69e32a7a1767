/*
 * Runs the export command. It parses the dossier options, reads the remaining options and checks
 * them, builds the caption list from a script or from typed field names, then opens the dossier
 * and writes the selected articles to a file. Usage errors exit with 2, failures with 1, and
 * success prints the count of exported articles.
 */
#include "ExportCommands.h"

#include "CliProgress.h"
#include "DossierOption.h"

#include "app/AppContext.h"
#include "exchange/ExportScript.h"
#include "exchange/TextExport.h"
#include "search/CriteriaFile.h"
#include "search/FullTextSelection.h"
#include "search/SelectionCriteria.h"
#include "storage/DbError.h"

#include <QFileInfo>

#include <cstdio>
#include <exception>

namespace {

// Writes the optional reason and then the usage line, and returns the usage-error exit code 2.
int usage(const QString &error = QString())
{
    if (!error.isEmpty())
        std::fprintf(stderr, "%s\n", error.toUtf8().constData());
    std::fprintf(stderr, "Utilisation : gazeta-cli export --dossier D [--password P] (--script FICHIER.xpt | "
                         "--fields \"Titre,Code,...\") [--sep SEP] [--where-file CRITERES.req] [--utf8] "
                         "--out FICHIER\n");
    return 2;
}

} // namespace

int RunExportCommand(const QStringList &args)
{
    DossierOption option;
    QString error;
    if (!ParseDossierOptions(args, option, error))
        return usage(error);

    QString script, fields, whereFile, fullText, out;
    QString separator = QStringLiteral("\t");
    bool utf8 = false;
    const QStringList &rest = option.rest;
    // Every option here except --utf8 takes the next argument as its value. --sep has no target:
    // its value goes through ExportSeparatorOption.
    for (int i = 0; i < rest.size(); ++i) {
        const QString &arg = rest.at(i);
        if (arg == QLatin1String("--utf8")) {
            utf8 = true;
            continue;
        }
        QString *target = nullptr;
        if (arg == QLatin1String("--script"))
            target = &script;
        else if (arg == QLatin1String("--fields"))
            target = &fields;
        else if (arg == QLatin1String("--where-file"))
            target = &whereFile;
        else if (arg == QLatin1String("--fulltext"))
            target = &fullText;
        else if (arg == QLatin1String("--out"))
            target = &out;
        else if (arg != QLatin1String("--sep"))
            return usage(QStringLiteral("Argument inconnu : %1").arg(arg));
        if (i + 1 >= rest.size())
            return usage(QStringLiteral("L'option %1 attend une valeur.").arg(arg));
        const QString value = rest.at(++i);
        if (target)
            *target = value;
        else
            separator = ExportSeparatorOption(value);
    }
    // True when both --script and --fields are given or when neither is.
    if (script.isEmpty() == fields.isEmpty())
        return usage(QStringLiteral("Indiquez les champs avec --script ou avec --fields (l'un des deux)."));
    if (out.isEmpty())
        return usage(QStringLiteral("Indiquez le fichier à écrire avec --out."));
    // --where-file and --fulltext are exclusive, since each sets the selection the export uses.
    if (!whereFile.isEmpty() && !fullText.isEmpty())
        return usage(
            QStringLiteral("--where-file et --fulltext choisissent chacun la sélection : l'un des deux."));
    // The separator is checked after ExportSeparatorOption has converted it, so an option that
    // converts to nothing is refused.
    if (separator.isEmpty())
        return usage(QStringLiteral("Le séparateur ne peut pas être vide."));
    // This check runs before start-up, so a directory passed to --out fails without opening the
    // database.
    if (QFileInfo(out).isDir())
        return CommandFailure(
            QStringLiteral("« %1 » est un dossier : indiquez avec --out le nom du fichier à écrire.")
                .arg(out));

    try {
        QStringList captions;
        // The script and the criteria file are read before start-up, so if either throws, the
        // catch below ends the command before any dossier opens.
        if (!script.isEmpty())
            captions = ReadExportScript(script);
        SelectionStore selection;
        if (!whereFile.isEmpty())
            ReadCriteriaFile(whereFile, selection);

        AppContext context;
        const int dossier = StartInDossier(context, option);
        if (dossier < 0)
            return 1;

        if (!fields.isEmpty()) {
            // Typed captions take the dossier's own wording (the label of a free field).
            const QStringList offered = ExportCaptions(ExportFreeFieldLabels(*context.database, dossier));
            // Each typed name must first be a known field, either as typed or with " ()" added.
            // Otherwise the command fails on the first unknown one.
            for (const QString &typed : fields.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                const QString caption = typed.trimmed();
                ExportField field;
                // "Champ paramètrable n°2" alone names the free field as well.
                if (!LookupExportField(caption, field) &&
                    !LookupExportField(caption + QStringLiteral(" ()"), field))
                    return CommandFailure(QStringLiteral("Champ inconnu : \"%1\".").arg(caption));
                // A typed caption adds every offered caption equal to it. A free-field caption
                // also matches an offered caption whose first 23 characters equal those of the
                // typed caption followed by a space.
                for (const QString &o : offered)
                    if (o == caption || (caption.startsWith(ExportFreeFieldPrefix()) &&
                                         o.left(23) == (caption + QLatin1Char(' ')).left(23)))
                        captions << o;
            }
        }
        // The fields in the order given, each once; a caption of the script
        // that names no field is told, not exported.
        QStringList unknown;
        captions = ExportedCaptions(captions, &unknown);
        if (!unknown.isEmpty())
            std::fprintf(stderr, "%s\n", ExportUnknownCaptionsText(unknown).toUtf8().constData());
        // This also covers typed fields that matched no offered caption of this dossier.
        if (captions.isEmpty())
            return CommandFailure(QStringLiteral("Aucun champ à exporter."));

        ExportRequest request;
        request.captions = captions;
        request.separator = separator;
        request.utf8 = utf8;
        // The selection and the full-text query must be stored in the context before
        // CurrentSelectionWhere reads them. Without either option, the export covers the whole
        // dossier.
        context.selection = selection;
        context.fullTextSelection = fullText;
        request.whereLine = whereFile.isEmpty() && fullText.isEmpty()
                                ? ExportWhereLine(dossier)
                                : ExportWhereLine(CurrentSelectionWhere(context, dossier));
        const ExportOutcome outcome =
            ExportArticles(*context.database, request, out, [](int count, int position) {
                CliProgress::show(QStringLiteral("Exportation"), position, count);
            });
        // Clears the progress line before the exported count is printed on standard output.
        CliProgress::clear();
        std::printf("exported: %d\n", outcome.articles);
        if (outcome.replacedValues > 0)
            std::fprintf(stderr, "%s\n", ExportReplacedText(outcome.replacedValues).toUtf8().constData());
    } catch (const DbError &e) {
        return CommandFailure(e.message());
    } catch (const std::exception &e) {
        return CommandFailure(QString::fromUtf8(e.what()));
    }
    return 0;
}
