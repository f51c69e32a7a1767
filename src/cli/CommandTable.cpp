/*
 * Holds gazeta-cli's table of commands and builds its help texts from the same entries. buildTable
 * lists each command with its synopsis, its help, its options and the function that runs it, and
 * some entries also name the kind of application they need. CliCommands builds that list once,
 * marks the one command that takes free text, and keeps it for the life of the process.
 * FindCliCommand looks commands up by name in that list. The general usage text and each command's
 * help text are read from the same entries, so an entry added here is both found by name and shown
 * in the help.
 */
#include "CommandTable.h"

#include "BackupCommands.h"
#include "DatabaseCommands.h"
#include "ExportCommands.h"
#include "FullTextCommands.h"
#include "HtmlCommands.h"
#include "ImportCommands.h"
#include "KeywordCommands.h"
#include "OcrCommands.h"
#include "PictureCommands.h"
#include "QueryCommands.h"
#include "RecordCommands.h"
#include "ReportCommands.h"
#include "SearchCommands.h"
#include "SortCommands.h"
#include "StartupCommands.h"
#include "UpgradeCommands.h"

#include "app/AppConstants.h"

namespace {

// The --dossier option shared by every command that works inside one dossier; its value D is
// either the dossier's Id or its name.
CliOption dossier()
{
    return {
        {QStringLiteral("dossier")}, QStringLiteral("D"), QStringLiteral("le dossier : son Id ou son nom")};
}

// The --password option; every entry that takes --dossier lists it right after, and the synopses
// show the pair through dossierLine.
CliOption password()
{
    return {{QStringLiteral("password")},
            QStringLiteral("P"),
            QStringLiteral("le mot de passe du dossier (sinon la variable GAZETA_PASSWORD)")};
}

// The --where-file option, whose help text ends with a suffix naming the kinds it applies to. For
// example, html passes " (list)" and report passes " (list, detailed-list)", while export passes
// an empty string because the option applies to everything it writes.
CliOption whereFile(const QString &what)
{
    return {{QStringLiteral("where-file")},
            QStringLiteral("CRITERES.req"),
            QStringLiteral("seulement les articles que trouve ce fichier de critères") + what};
}

// Shorthand for an option with one long name. extra stays 0 except for --code and --autocode,
// which pass 2; those are the two options whose value, PRÉFIXE DÉBUT SUFFIXE, is three words.
CliOption option(const QString &name, const QString &value, const QString &help, int extra = 0)
{
    return {{name}, value, help, extra};
}

// The order of the entries is the order of the "Commandes" section of the usage text. Help texts
// may hold line breaks, which indented lays out under the command. Commands with an empty option
// list take only positional arguments plus the common options.
QList<CliCommand> buildTable()
{
    // Appended to the synopsis of every command that works inside one dossier, so that all of them
    // spell the dossier and password part the same way.
    const QString dossierLine = QStringLiteral("--dossier D [--password P]");
    // Six entries, upgrade, report, html, ocr, attach and picture, ask for CliApp::Gui. stat is
    // the only entry that names CliApp::Core explicitly, and it does so to fill a seventh field,
    // "png", which is the name of one of its own options. Every other entry stops at its run
    // function and takes the defaults for what follows.
    return {
        {QStringLiteral("init"),
         QString(),
         QStringLiteral("prépare le dossier de données et la base, puis affiche leurs chemins"),
         {},
         RunInitCommand},
        {QStringLiteral("info"),
         QString(),
         QStringLiteral("comme init, avec la version du schéma et le nombre de lignes de chaque table"),
         {},
         RunInfoCommand},
        {QStringLiteral("delete-record"),
         QStringLiteral("magazine|publisher|author ID"),
         QStringLiteral("supprime un magazine, un éditeur ou un auteur et ce qui s'y rattache"),
         {},
         RunDeleteRecordCommand},
        {QStringLiteral("where"),
         QStringLiteral("FICHIER.req ") + dossierLine,
         QStringLiteral("affiche la clause WHERE de la recherche multicritères du fichier de requêtes"),
         {dossier(), password()},
         RunWhereCommand},
        {QStringLiteral("search"),
         QStringLiteral("FICHIER.req ") + dossierLine,
         QStringLiteral("affiche les articles trouvés par ce fichier de requêtes : Id, tabulation, titre"),
         {dossier(), password()},
         RunSearchCommand},
        {QStringLiteral("keywords"),
         QStringLiteral("\"MOTS CLÉS\" ") + dossierLine,
         QStringLiteral("les articles du dossier dont les mots clés contiennent l'un des mots de la ligne\n"
                        "(séparés par ; , . etc.) : Id, tabulation, titre"),
         {dossier(), password()},
         RunKeywordsCommand},
        {QStringLiteral("fulltext"),
         QStringLiteral("\"RECHERCHE\" ") + dossierLine + QStringLiteral(" [--limit N] | --check"),
         QStringLiteral("recherche dans le texte intégral des articles du dossier (titres, champs, texte\n"
                        "reconnu des images, texte des fichiers joints), les meilleurs d'abord : Id,\n"
                        "tabulation, titre, tabulation, extrait où les mots trouvés sont entre [ ].\n"
                        "Mots tous exigés, \"phrase exacte\", début*, -exclu, mot OU mot,\n"
                        "titre:mot, image:mot, fichier:mot. --check compare l'index aux articles"),
         {dossier(), password(),
          option(QStringLiteral("limit"), QStringLiteral("N"),
                 QStringLiteral("les N premiers articles trouvés (50 par défaut)")),
          option(QStringLiteral("check"), QString(),
                 QStringLiteral("vérifie que l'index du texte intégral correspond aux articles ; un écart\n"
                                "est un échec, détaillé sur la sortie d'erreur"))},
         RunFullTextCommand},
        {QStringLiteral("query"),
         QStringLiteral("\"TITRE\" | --definition FICHIER ") + dossierLine +
             QStringLiteral(" [--txt SORTIE] [--html SORTIE]"),
         QStringLiteral("exécute une requête enregistrée (par son titre) ou la définition d'un fichier :\n"
                        "une ligne d'en-tête puis une ligne par résultat, valeurs séparées par des\n"
                        "tabulations"),
         {option(QStringLiteral("definition"), QStringLiteral("FICHIER"),
                 QStringLiteral("la définition de la requête, lue dans ce fichier")),
          dossier(), password(),
          option(QStringLiteral("txt"), QStringLiteral("SORTIE"),
                 QStringLiteral("écrit le résultat dans SORTIE")),
          option(QStringLiteral("html"), QStringLiteral("SORTIE"),
                 QStringLiteral("écrit la page du résultat"))},
         RunQueryCommand},
        {QStringLiteral("stat"),
         QStringLiteral("\"TITRE\" | --definition FICHIER ") + dossierLine +
             QStringLiteral(" [--html SORTIE] [--png SORTIE]"),
         QStringLiteral("exécute une statistique : une ligne par valeur (valeur, tabulation, nombre ou\n"
                        "somme), puis TOTAL"),
         {option(QStringLiteral("definition"), QStringLiteral("FICHIER"),
                 QStringLiteral("la définition de la statistique, lue dans ce fichier")),
          dossier(), password(),
          option(QStringLiteral("html"), QStringLiteral("SORTIE"),
                 QStringLiteral("écrit le tableau de la statistique")),
          option(QStringLiteral("png"), QStringLiteral("SORTIE"),
                 QStringLiteral("écrit son graphique en secteurs (image PNG)"))},
         RunStatCommand,
         CliApp::Core,
         QStringLiteral("png")},
        {QStringLiteral("sort"),
         QStringLiteral("\"CHAMP1,CHAMP2,...\""),
         QStringLiteral("choisit les champs de tri des articles (colonne ou libellé, 10 au plus ; l'ordre\n"
                        "des lignes de SortList.def décide) et affiche le tri obtenu"),
         {},
         RunSortCommand},
        {QStringLiteral("duplicate"),
         QStringLiteral("ID ") + dossierLine +
             QStringLiteral(" [--count N] [--authors] [--documents] [--events]\n"
                            "[--code PRÉFIXE DÉBUT SUFFIXE]"),
         QStringLiteral("duplique l'article ID et affiche l'Id de chaque copie"),
         {dossier(), password(),
          option(QStringLiteral("count"), QStringLiteral("N"),
                 QStringLiteral("le nombre de copies (1 à 999)")),
          option(QStringLiteral("authors"), QString(), QStringLiteral("copie aussi les auteurs")),
          option(QStringLiteral("documents"), QString(),
                 QStringLiteral("copie aussi les images et fichiers joints")),
          option(QStringLiteral("events"), QString(), QStringLiteral("copie aussi les événements")),
          option(QStringLiteral("code"), QStringLiteral("PRÉFIXE DÉBUT SUFFIXE"),
                 QStringLiteral("donne aux copies de nouveaux codes, numérotés à partir de DÉBUT"), 2)},
         RunDuplicateCommand},
        {QStringLiteral("export"),
         dossierLine +
             QStringLiteral(" (--script FICHIER.xpt | --fields \"Titre,Code,...\")\n"
                            "[--sep SEP] [--where-file CRITERES.req | --fulltext \"RECHERCHE\"] [--utf8]\n"
                            "--out FICHIER"),
         QStringLiteral("exporte les articles du dossier au format texte : une ligne d'en-tête puis une\n"
                        "ligne par article ; affiche exported: N"),
         {dossier(), password(),
          option(QStringLiteral("script"), QStringLiteral("FICHIER.xpt"),
                 QStringLiteral("les champs du script d'exportation")),
          option(QStringLiteral("fields"), QStringLiteral("CHAMPS"),
                 QStringLiteral("les champs, séparés par des virgules")),
          option(QStringLiteral("sep"), QStringLiteral("SEP"),
                 QStringLiteral("séparateur : tab (par défaut), space ou le texte donné")),
          whereFile(QString()),
          option(QStringLiteral("fulltext"), QStringLiteral("RECHERCHE"),
                 QStringLiteral("seulement les articles que trouve cette recherche dans le texte intégral")),
          option(QStringLiteral("utf8"), QString(),
                 QStringLiteral("écrit en UTF-8 (sinon Windows-1252, « ? » pour un caractère absent)")),
          option(QStringLiteral("out"), QStringLiteral("FICHIER"), QStringLiteral("le fichier à écrire"))},
         RunExportCommand},
        {QStringLiteral("backup"),
         QStringLiteral("[--replace] FICHIER.bkp"),
         QStringLiteral("sauvegarde la base de données, ses images et ses fichiers joints dans une\n"
                        "archive (format Cabinet) ; affiche le chemin de l'archive (programme fermé).\n"
                        "Jamais dans le dossier de la base de données ; un fichier existant seulement\n"
                        "avec --replace"),
         {},
         RunBackupCommand},
        {QStringLiteral("restore"),
         QStringLiteral("FICHIER.bkp"),
         QStringLiteral("vérifie l'archive puis remplace la base, les images et les fichiers joints\n"
                        "par son contenu ; une archive refusée ne change rien (programme fermé).\n"
                        "Sur un serveur, toutes ses lignes en une transaction : un échec n'y change rien"),
         {},
         RunRestoreCommand},
        {QStringLiteral("compact"),
         QString(),
         QStringLiteral("compacte le fichier de la base de données ; un échec le laisse intact\n"
                        "(programme fermé). Un serveur s'entretient lui-même : rien à faire"),
         {},
         RunCompactCommand},
        {QStringLiteral("history"),
         QString(),
         QStringLiteral("l'historique des sauvegardes : date, heure, description et fichier,\n"
                        "séparés par des tabulations"),
         {},
         RunHistoryCommand},
        {QStringLiteral("copy-database"),
         QStringLiteral("--to-odbc SOURCE | --from-odbc SOURCE"),
         QStringLiteral("copie toutes les tables de la base dans la base vide d'une source de données ODBC\n"
                        "(ou l'inverse), en une transaction ; affiche rows TABLE: N par table"),
         {option(QStringLiteral("to-odbc"), QStringLiteral("SOURCE"),
                 QStringLiteral("la source de données ODBC où copier la base du programme")),
          option(QStringLiteral("from-odbc"), QStringLiteral("SOURCE"),
                 QStringLiteral("la source de données ODBC d'où copier, dans la base du programme"))},
         RunCopyDatabaseCommand},
        {QStringLiteral("upgrade"),
         QStringLiteral("SCRIPT.maj [--sauvegarde]"),
         QStringLiteral("exécute un script de mise à jour de la base (programme fermé) : tout ou rien,\n"
                        "puis enregistre la version du programme"),
         {option(QStringLiteral("sauvegarde"), QString(),
                 QStringLiteral("fait d'abord une copie compactée de la base dans Backup/Maj"))},
         RunUpgradeCommand,
         CliApp::Gui},
        {QStringLiteral("import"),
         QStringLiteral("FICHIER ") + dossierLine +
             QStringLiteral(
                 " [--sep SEP] [--link \"Champ=Colonne\" ...]\n[--autocode PRÉFIXE DÉBUT SUFFIXE]"),
         QStringLiteral("importe les lignes d'un fichier texte délimité (la première nomme les colonnes)\n"
                        "comme nouveaux articles du dossier ; affiche imported: N puis\n"
                        "skipped: LIGNE: raison pour chaque ligne écartée"),
         {dossier(), password(),
          option(QStringLiteral("sep"), QStringLiteral("SEP"),
                 QStringLiteral("séparateur : tab, space, ; , ou tout autre texte (par défaut, celui\n"
                                "de la première ligne : tabulation, ; , ou |)")),
          option(QStringLiteral("link"), QStringLiteral("Champ=Colonne"),
                 QStringLiteral("lie un champ à une colonne (répétable ; sans --link, chaque colonne\n"
                                "va au champ de même nom)")),
          option(QStringLiteral("autocode"), QStringLiteral("PRÉFIXE DÉBUT SUFFIXE"),
                 QStringLiteral("numérote les codes à partir de DÉBUT"), 2)},
         RunImportCommand},
        {QStringLiteral("report"),
         QStringLiteral("sheet|list|detailed-list|magazines|publishers|authors ") + dossierLine +
             QStringLiteral("\n[--article ID] [--where-file CRITERES.req] --pdf SORTIE.pdf"),
         QStringLiteral("écrit un rapport imprimé en PDF et affiche le fichier et son nombre de pages\n"
                        "(une liste vide est un échec)"),
         {dossier(), password(),
          option(QStringLiteral("article"), QStringLiteral("ID"),
                 QStringLiteral("l'article de la fiche (sheet)")),
          whereFile(QStringLiteral(" (list, detailed-list)")),
          option(QStringLiteral("pdf"), QStringLiteral("SORTIE.pdf"),
                 QStringLiteral("le fichier PDF à écrire"))},
         RunReportCommand,
         CliApp::Gui},
        {QStringLiteral("html"),
         QStringLiteral("sheet|list|magazines|publishers|authors ") + dossierLine +
             QStringLiteral("\n[--article ID] [--where-file CRITERES.req] --out DOSSIER"),
         QStringLiteral("écrit dans DOSSIER les pages html de la fiche d'un article, de la liste des\n"
                        "articles, des magazines, des éditeurs ou des auteurs, avec leurs images, puis\n"
                        "affiche le chemin de la page index.htm"),
         {dossier(), password(),
          option(QStringLiteral("article"), QStringLiteral("ID"),
                 QStringLiteral("l'article de la fiche (sheet)")),
          whereFile(QStringLiteral(" (list)")),
          option(QStringLiteral("out"), QStringLiteral("DOSSIER"), QStringLiteral("le dossier des pages"))},
         RunHtmlCommand,
         CliApp::Gui},
        {QStringLiteral("ocr"),
         dossierLine + QStringLiteral(" | --all\n| --show image:N|fichier:N ") + dossierLine,
         QStringLiteral("lit le texte des images (reconnaissance du texte) et des fichiers joints en\n"
                        "attente, puis indexe les articles qui ne le sont pas encore ; affiche read: N\n"
                        "puis failed: DOCUMENT: raison pour chaque document illisible.\n"
                        "--show affiche le texte enregistré d'une image (image:N) ou d'un fichier\n"
                        "joint (fichier:N)"),
         {dossier(), password(),
          option(QStringLiteral("all"), QString(), QStringLiteral("les documents de tous les dossiers")),
          option(QStringLiteral("show"), QStringLiteral("DOCUMENT"),
                 QStringLiteral("image:N ou fichier:N, le document dont afficher le texte"))},
         RunOcrCommand,
         CliApp::Gui},
        {QStringLiteral("attach"),
         QStringLiteral("picture|file FICHIER --article ID ") + dossierLine +
             QStringLiteral("\n[--caption TEXTE]"),
         QStringLiteral("enregistre une image comme document de l'article (picture) ou lui joint un\n"
                        "fichier (file), met son texte en attente de lecture et affiche sa clé\n"
                        "(image:N ou fichier:N, celle que prend ocr --show)"),
         {option(QStringLiteral("article"), QStringLiteral("ID"), QStringLiteral("l'article du document")),
          dossier(), password(),
          option(QStringLiteral("caption"), QStringLiteral("TEXTE"),
                 QStringLiteral("le titre de l'image (par défaut, le nom du fichier), ou le commentaire\n"
                                "du fichier joint"))},
         RunAttachCommand,
         CliApp::Gui},
        {QStringLiteral("picture"),
         QStringLiteral("resample SRC L H DEST | thumbnail SRC L H DEST | store SRC CIBLE.jpg"),
         QStringLiteral("resample : redimensionne l'image SRC en L x H et l'écrit en BMP 24 bits\n"
                        "thumbnail : écrit en BMP la vignette de SRC sur un fond blanc de L x H\n"
                        "store : enregistre SRC comme une image stockée (JPEG), avec la largeur\n"
                        "maximale et la qualité JPEG des paramètres"),
         {},
         RunPictureCommand,
         CliApp::Gui},
    };
}

// Prefixes every line of text with width spaces and ends the result with a newline. For example,
// "a\nb" with width 6 becomes "      a\n      b\n". An empty text still yields one line of spaces.
QString indented(const QString &text, int width)
{
    const QString pad(width, QLatin1Char(' '));
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines)
        line.prepend(pad);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// Formats each option as a two-space-indented line of names, followed by its help indented six
// spaces. A one-letter name gets a single dash and a longer name gets two. For example,
// {"q","quiet"} gives "  -q, --quiet", and limit with value N gives "  --limit N".
QString optionLines(const QList<CliOption> &options)
{
    QString text;
    for (const CliOption &o : options) {
        QStringList names;
        for (const QString &n : o.names)
            names << (n.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + n;
        QString left = names.join(QStringLiteral(", "));
        if (!o.valueName.isEmpty())
            left += QLatin1Char(' ') + o.valueName;
        // The help goes through indented, so each line of a multi-line help, such as the one for
        // fulltext --check, keeps the same six-space margin.
        text += QStringLiteral("  ") + left + QLatin1Char('\n') + indented(o.help, 6);
    }
    return text;
}

// Builds "gazeta-cli NAME SYNOPSIS". Each line break in the synopsis is followed by four spaces,
// so that continuation lines, like the second line of duplicate or export, sit indented under the
// command.
QString usageLine(const CliCommand &command)
{
    QString line = QStringLiteral("gazeta-cli ") + command.name;
    if (!command.synopsis.isEmpty())
        line +=
            QLatin1Char(' ') + QString(command.synopsis).replace(QLatin1Char('\n'), QStringLiteral("\n    "));
    return line;
}

} // namespace

// Built on the first call inside a function-local static, which C++ initialises exactly once. The
// list is never changed afterwards, so references and pointers into it stay valid for the whole
// run.
const QList<CliCommand> &CliCommands()
{
    static const QList<CliCommand> table = [] {
        QList<CliCommand> commands = buildTable();
        for (CliCommand &command : commands)
            command.takesFreeText = command.name == QLatin1String("fulltext");
        return commands;
    }();
    return table;
}

// A linear search over the table that returns the first command whose name matches exactly. An
// unknown name yields nullptr, so callers must check before using the result.
const CliCommand *FindCliCommand(const QString &name)
{
    for (const CliCommand &command : CliCommands())
        if (command.name == name)
            return &command;
    return nullptr;
}

// The options every command accepts. They are listed after a command's own options in its help and
// at the top of the general usage text.
QList<CliOption> CommonCliOptions()
{
    return {{{QStringLiteral("h"), QStringLiteral("help")}, QString(), QStringLiteral("affiche l'aide")},
            {{QStringLiteral("q"), QStringLiteral("quiet")},
             QString(),
             QStringLiteral("sans ligne de progression pendant les longs travaux")},
            {{QStringLiteral("replace")},
             QString(),
             QStringLiteral("remplace un fichier de sortie qui existe déjà (jamais la base, les\n"
                            "réglages, les images stockées ni les modèles et scripts de l'utilisateur)")}};
}

// The general usage text: a header with the program's title, version and exit codes, then the
// global options, then one short block per command.
QString CliUsageText()
{
    QString text = QStringLiteral("Utilisation : gazeta-cli [options] <commande> [arguments]\n\n") +
                   AppConstants::Title + QStringLiteral(" ") + AppConstants::Version +
                   QStringLiteral(" : les travaux du programme sans fenêtre, sur le même dossier de "
                                  "données.\nRésultats sur la sortie standard, messages sur la sortie "
                                  "d'erreur ; code de sortie 0 réussi,\n1 échec, 2 commande ou option "
                                  "incorrecte.\n\nOptions :\n");
    QList<CliOption> global = CommonCliOptions();
    // --version is inserted at index 1, so it appears between help and quiet. It belongs only to
    // the general usage text, and CliCommandHelpText never lists it.
    global.insert(
        1, {{QStringLiteral("version")}, QString(), QStringLiteral("affiche la version du programme")});
    text += optionLines(global);
    text += QStringLiteral("\nCommandes :\n");
    for (const CliCommand &command : CliCommands())
        text +=
            QStringLiteral("  ") + usageLine(command).mid(11) + QLatin1Char('\n') + indented(command.help, 6);
    text += QStringLiteral("\n« gazeta-cli help COMMANDE » détaille les options d'une commande.\n");
    return text;
}

// A single command's help: its full usage line, its help text, then its own options followed by
// the common ones.
QString CliCommandHelpText(const CliCommand &command)
{
    QString text = QStringLiteral("Utilisation : ") + usageLine(command) + QStringLiteral("\n\n") +
                   command.help + QStringLiteral("\n\nOptions :\n");
    // The command's options come first, so they appear above help, quiet and replace.
    return text + optionLines(command.options + CommonCliOptions());
}
