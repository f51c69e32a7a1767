/*
 * Runs the import command, which adds the lines of a delimited text file as articles of one
 * dossier. RunImportCommand reads its own options from what the shared dossier parser leaves,
 * opens the dossier, then opens the file and reads its header line. That line sets the separator
 * when --sep is absent, and its column names are what the links map to article fields.
 * ImportArticlesFromFile does the import with a progress callback. The count of imported lines and
 * each skipped line are printed on standard output, and an error that stopped the import still
 * turns the exit code to 1 after that output.
 */
#include "ImportCommands.h"

#include "CliProgress.h"
#include "DossierOption.h"

#include "app/AppContext.h"
#include "app/Settings.h"
#include "exchange/TextImport.h"
#include "storage/Database.h"
#include "storage/DbError.h"

#include <cstdio>

namespace {

// Exit code 2 for wrong arguments; runtime failures return 1 through CommandFailure.
int importUsage(const QString &error = QString())
{
    if (!error.isEmpty())
        std::fprintf(stderr, "%s\n", error.toUtf8().constData());
    std::fprintf(stderr, "Utilisation : gazeta-cli import FICHIER --dossier D [--password P] [--sep SEP]\n"
                         "       [--link \"Champ=Colonne\" ...] [--autocode PRÉFIXE DÉBUT SUFFIXE]\n");
    return 2;
}

// "tab" and "space" by name; any other text is the separator itself.
QString separatorFromOption(const QString &value)
{
    if (value == QLatin1String("tab"))
        return QStringLiteral("\t");
    if (value == QLatin1String("space"))
        return QStringLiteral(" ");
    return value;
}

} // namespace

int RunImportCommand(const QStringList &args)
{
    DossierOption option;
    QString error;
    if (!ParseDossierOptions(args, option, error))
        return importUsage(error);

    ImportOptions import;
    QString file;
    QList<ImportLink> links;
    bool linksGiven = false;
    bool separatorGiven = false;
    const QStringList &rest = option.rest;
    // A hand-written loop because options take one or three values: i is moved past the values
    // each one consumes.
    for (int i = 0; i < rest.size(); ++i) {
        const QString &arg = rest.at(i);
        if (arg == QLatin1String("--sep")) {
            // An empty value is refused, so a given separator is never empty.
            if (i + 1 >= rest.size() || rest.at(i + 1).isEmpty())
                return importUsage(QStringLiteral("L'option --sep attend un séparateur."));
            import.separator = separatorFromOption(rest.at(++i));
            separatorGiven = true;
        } else if (arg == QLatin1String("--link")) {
            if (i + 1 >= rest.size())
                return importUsage(QStringLiteral("L'option --link attend \"Champ=Colonne\"."));
            const QString link = rest.at(++i);
            const qsizetype equals = link.indexOf(QLatin1Char('='));
            // indexOf gives -1 when there is no '=' and 0 for "=Column", so both a missing sign
            // and an empty field name are refused; an empty column part is accepted.
            if (equals <= 0)
                return importUsage(QStringLiteral("Liaison « %1 » : écrivez \"Champ=Colonne\".").arg(link));
            const QString caption = link.left(equals).trimmed();
            // The field name is trimmed before lookup, e.g. "Titre = Col A" gives the field
            // "Titre" and the column "Col A".
            if (!ImportTargetForCaption(caption))
                return importUsage(QStringLiteral("Le champ « %1 » n'existe pas.").arg(caption));
            links.append({caption, link.mid(equals + 1).trimmed()});
            // Once any --link is given, only the listed links are used and no automatic link is
            // added.
            linksGiven = true;
        } else if (arg == QLatin1String("--autocode")) {
            // The three values must all exist after the option, at i+1 to i+3.
            if (i + 3 >= rest.size())
                return importUsage(QStringLiteral("L'option --autocode attend PRÉFIXE DÉBUT SUFFIXE."));
            bool ok = false;
            const int start = rest.at(i + 2).toInt(&ok);
            // The start number must lie in 0 to 999999; the prefix and the suffix can be any text,
            // empty included.
            if (!ok || start < 0 || start > 999999)
                return importUsage(
                    QStringLiteral("Le numéro de départ « %1 » doit être un nombre de 0 à 999999.")
                        .arg(rest.at(i + 2)));
            import.autoCode = true;
            import.prefix = rest.at(i + 1);
            import.start = start;
            import.suffix = rest.at(i + 3);
            i += 3;
        } else if (arg.startsWith(QLatin1String("--")) || !file.isEmpty()) {
            return importUsage(QStringLiteral("Argument inattendu : %1").arg(arg));
        } else {
            file = arg;
        }
    }
    if (file.isEmpty())
        return importUsage(QStringLiteral("Indiquez le fichier à importer."));

    // The dossier and its password first: nothing of the file is read for
    // someone who may not import into it.
    AppContext context;
    const int dossier = StartInDossier(context, option);
    if (dossier < 0)
        return 1;

    // Then the file: an unreadable one is told before anything is written.
    ImportTextReader reader;
    // The reader is used here only for the header line; ImportArticlesFromFile receives the path,
    // not this reader.
    if (!reader.open(file, error))
        return CommandFailure(error);
    QString header;
    // A file with no first line cannot name its columns, so it is refused.
    if (!reader.next(header))
        return CommandFailure(
            QStringLiteral("Le fichier « %1 » est vide : sa première ligne doit nommer les colonnes.")
                .arg(file));

    // Without --sep, the separator line 1 uses, as the wizard guesses it.
    if (!separatorGiven)
        import.separator = GuessImportSeparator(header);

    // The header is judged with the separator that will be used, whether it was given or guessed.
    if (const QString refusal = ImportHeaderRefusal(header, import.separator); !refusal.isEmpty())
        return CommandFailure(refusal);
    import.dossierId = dossier;
    // Loads this dossier's settings, whose FormatCodeCount sets the width of the automatic codes.
    ReadSettings(context.settings, context.settingsFile(), dossier);
    import.codeWidth = context.settings.FormatCodeCount;

    // Column names are split with the same separator the import will use, so links compare against
    // the same texts.
    const QStringList columns = SplitImportLine(header, import.separator);
    try {
        import.links = linksGiven ? links : AutomaticLinks(columns, ImportFieldCaptions(context));
    } catch (const DbError &e) {
        return CommandFailure(e.message());
    }
    // A link to a column missing from the header only produces a warning; the import goes on with
    // that field left empty.
    for (const ImportLink &link : std::as_const(import.links))
        if (!columns.contains(link.column))
            std::fprintf(
                stderr, "%s\n",
                QStringLiteral(
                    "La colonne « %1 » n'est pas dans la première ligne du fichier : le champ « %2 » "
                    "ne sera pas rempli.")
                    .arg(link.column, link.caption)
                    .toUtf8()
                    .constData());

    ImportResult result;
    try {
        // The callback always returns true, so progress reporting never cancels the import.
        const bool read = ImportArticlesFromFile(
            *context.database, file, import, result, error, [](int fileLine, int lineCount) {
                CliProgress::show(QStringLiteral("Importation"), fileLine, lineCount);
                return true;
            });
        // Clears the progress line before any result or error message is printed.
        CliProgress::clear();
        if (!read)
            return CommandFailure(error);
    } catch (const DbError &e) {
        return CommandFailure(e.message());
    }
    std::printf("imported: %d\n", result.imported);
    // Each skipped line is printed with its line number in the file and the reason.
    for (const SkippedLine &skipped : std::as_const(result.skipped))
        std::printf("skipped: %d: %s\n", skipped.line, skipped.reason.toUtf8().constData());
    // The counts above are already printed when a stopping error turns the exit code to 1.
    if (!result.error.isEmpty())
        return CommandFailure(QStringLiteral("L'importation s'est arrêtée sur une erreur : ") + result.error);
    return 0;
}
