// gazeta-cli: the program's work without windows, on the same data folder.
#include "BackupCommands.h"
#include "CliFeedback.h"
#include "DatabaseCommands.h"
#include "ExportCommands.h"
#include "HtmlCommands.h"
#include "ImportCommands.h"
#include "KeywordCommands.h"
#include "PictureCommands.h"
#include "QueryCommands.h"
#include "RecordCommands.h"
#include "ReportCommands.h"
#include "SearchCommands.h"
#include "SortCommands.h"
#include "UpgradeCommands.h"

#include "app/AppConstants.h"
#include "app/AppContext.h"
#include "app/SchemaVersion.h"
#include "app/Startup.h"
#include "storage/Database.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QStringList>

#include <cstdio>
#include <memory>

namespace {

void printLine(const QString &name, const QString &value)
{
    std::printf("%s: %s\n", name.toUtf8().constData(), value.toUtf8().constData());
}

// The list of commands; on the output for --help, on the error output otherwise.
int usage(FILE *out = stderr)
{
    std::fprintf(
        out, "Utilisation : gazeta-cli <commande>\n"
             "  init   prépare le dossier de données et la base, puis affiche leurs chemins\n"
             "  info   comme init, avec la version du schéma et le nombre de lignes de chaque table\n"
             "  delete-record magazine|publisher|author ID\n"
             "         supprime un magazine, un éditeur ou un auteur et ce qui s'y rattache\n"
             "  where FICHIER.req --dossier D [--password P]\n"
             "         affiche la clause WHERE de la recherche multicritères du fichier de requêtes\n"
             "  search FICHIER.req --dossier D [--password P]\n"
             "         affiche les articles trouvés par ce fichier de requêtes : Id, tabulation, titre\n"
             "  keywords \"MOTS CLÉS\" --dossier D [--password P]\n"
             "         les articles du dossier D (nom ou Id) dont les mots clés contiennent l'un des\n"
             "         mots de la ligne (séparés par ; , . etc.) : Id, tabulation, titre\n"
             "         (mot de passe aussi par la variable GAZETA_PASSWORD)\n"
             "  query \"TITRE\" | --definition FICHIER --dossier D [--password P] [--txt SORTIE]\n"
             "        [--html SORTIE]\n"
             "         exécute une requête enregistrée (par son titre) ou la définition d'un fichier :\n"
             "         une ligne d'en-tête puis une ligne par résultat, valeurs séparées par des\n"
             "         tabulations (ou dans SORTIE avec --txt) ; --html écrit la page du résultat\n"
             "  stat \"TITRE\" | --definition FICHIER --dossier D [--password P] [--html SORTIE]\n"
             "         exécute une statistique : une ligne par valeur (valeur, tabulation, nombre ou\n"
             "         somme), puis TOTAL ; --html écrit le tableau de la statistique, --png son\n"
             "         graphique en secteurs\n"
             "  sort \"CHAMP1,CHAMP2,...\"\n"
             "         choisit les champs de tri des articles (colonne ou libellé, 10 au plus ; l'ordre\n"
             "         des lignes de SortList.def décide) et affiche le tri obtenu\n"
             "  duplicate ID --dossier D [--password P] [--count N] [--authors] [--documents]\n"
             "        [--events] [--code PRÉFIXE DÉBUT SUFFIXE]\n"
             "         duplique l'article ID (1 à 999 copies, avec ses auteurs, documents,\n"
             "         événements, de nouveaux codes) et affiche l'Id de chaque copie\n"
             "  export --dossier D [--password P] (--script FICHIER.xpt | --fields \"Titre,Code,...\")\n"
             "        [--sep SEP] [--where-file CRITERES.req] [--utf8] --out FICHIER\n"
             "         exporte les articles du dossier (ou ceux que trouvent les critères) au format\n"
             "         texte : une ligne d'en-tête puis une ligne par article, colonnes dans l'ordre\n"
             "         alphabétique de la fenêtre ; séparateur tab (défaut), space ou le texte donné ;\n"
             "         Windows-1252 (\"?\" pour un caractère absent) ou UTF-8 ; affiche exported: N\n"
             "  backup FICHIER.bkp\n"
             "         sauvegarde la base de données, ses images et ses fichiers joints dans une\n"
             "         archive (format Cabinet) ; affiche le chemin de l'archive\n"
             "  restore FICHIER.bkp\n"
             "         vérifie l'archive puis remplace la base, les images et les fichiers joints\n"
             "         par son contenu ; une archive refusée ne change rien\n"
             "  compact\n"
             "         compacte le fichier de la base de données ; un échec le laisse intact\n"
             "  history\n"
             "         l'historique des sauvegardes : date, heure, description et fichier,\n"
             "         séparés par des tabulations\n"
             "  (le programme doit être fermé pendant ces quatre commandes)\n"
             "  copy-database --to-odbc SOURCE | --from-odbc SOURCE\n"
             "         copie toutes les tables de la base dans la base vide d'une source de données ODBC\n"
             "         (ou l'inverse), en une transaction ; affiche rows TABLE: N par table\n"
             "  upgrade SCRIPT.maj [--sauvegarde]\n"
             "         exécute un script de mise à jour de la base (programme fermé) : tout ou rien,\n"
             "         puis enregistre la version du programme ; --sauvegarde fait d'abord une\n"
             "         copie compactée de la base dans Backup/Maj du dossier de données\n"
             "  import FICHIER --dossier D [--password P] [--sep SEP] [--link \"Champ=Colonne\" ...]\n"
             "        [--autocode PRÉFIXE DÉBUT SUFFIXE]\n"
             "         importe les lignes d'un fichier texte délimité (la première nomme les colonnes)\n"
             "         comme nouveaux articles du dossier ; SEP : tab (par défaut), space, ; , ou tout\n"
             "         autre texte ; sans --link, chaque colonne est liée au champ de même nom ;\n"
             "         --autocode numérote les codes à partir de DÉBUT. Affiche imported: N puis\n"
             "         skipped: LIGNE: raison pour chaque ligne écartée\n"
             "  report sheet|list|detailed-list|magazines|publishers|authors --dossier D\n"
             "        [--password P] [--article ID] [--where-file CRITERES.req] --pdf SORTIE.pdf\n"
             "         écrit un rapport imprimé en PDF : la fiche de l'article ID, la liste simple ou\n"
             "         détaillée des articles du dossier (ou de la sélection du fichier de critères),\n"
             "         la liste des magazines, des éditeurs ou des auteurs ; affiche le fichier et son\n"
             "         nombre de pages (une liste vide est un échec)\n"
             "  html sheet|list|magazines|publishers|authors --dossier D [--password P] [--article ID]\n"
             "       [--where-file CRITERES.req] --out DOSSIER\n"
             "         écrit dans DOSSIER les pages html de la fiche d'un article (--article), de la liste\n"
             "         des articles du dossier (ou de la sélection d'un fichier de requêtes), des\n"
             "         magazines, des éditeurs ou des auteurs, avec leurs images, puis affiche le chemin\n"
             "         de la page index.htm ; les autres fichiers de DOSSIER restent tels quels\n");
    return 2;
}

int runStartup(const QString &command)
{
    AppContext context;
    CliFeedback feedback;
    Startup startup(context, feedback);
    startup.setProgramFolder(Startup::LocateProgramFolder(QCoreApplication::applicationDirPath()));
    if (!startup.Run())
        return 1;
    printLine(QStringLiteral("data_folder"), context.paths.dataDir);
    printLine(QStringLiteral("database_folder"), context.paths.dbDir);
    printLine(QStringLiteral("database_file"), context.paths.dbDir + context.paths.databaseFileName);
    if (command == QLatin1String("info")) {
        Database &db = *context.database;
        if (!db.isOpen()) {
            std::fprintf(stderr, "La base de données n'est pas ouverte.\n");
            return 1;
        }
        printLine(QStringLiteral("schema_version"), GetSchemaVersion(db));
        QStringList tables = db.tables();
        tables.sort(Qt::CaseInsensitive);
        try {
            for (const QString &table : tables)
                printLine(QStringLiteral("rows ") + table,
                          db.scalar(QStringLiteral("SELECT COUNT(*) FROM [%1]").arg(table)).toString());
        } catch (const DbError &e) {
            std::fprintf(stderr, "%s\n", e.message().toUtf8().constData());
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Pictures need Qt's image classes, which need a Gui application; no
    // window is shown. The other commands start none: its display set-up
    // writes Qt's own English warnings to the error output (with no runtime
    // folder, for one), where this tool speaks French.
    std::unique_ptr<QCoreApplication> app;
    bool pie = false; // a statistic drawn as a pie needs the chart widgets
    for (int i = 2; argc > 1 && qstrcmp(argv[1], "stat") == 0 && i < argc; ++i)
        pie = pie || qstrcmp(argv[i], "--png") == 0;
    // Picture commands, upgrade scripts (their picture commands), reports (text
    // and picture layout) and HTML pages (their pictures) need the Gui application.
    const bool gui = argc > 1 && (qstrcmp(argv[1], "picture") == 0 || qstrcmp(argv[1], "upgrade") == 0 ||
                                  qstrcmp(argv[1], "report") == 0 || qstrcmp(argv[1], "html") == 0);
    if (pie || gui) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        if (pie)
            app = std::make_unique<QApplication>(argc, argv);
        else
            app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(AppConstants::Title);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString command = args.first();
    if (command == QLatin1String("--help") || command == QLatin1String("-h")) {
        usage(stdout);
        return 0;
    }
    if (command == QLatin1String("init") || command == QLatin1String("info"))
        return runStartup(command);
    if (command == QLatin1String("picture"))
        return RunPictureCommand(args.mid(1));
    if (command == QLatin1String("delete-record"))
        return RunDeleteRecordCommand(args.mid(1));
    if (command == QLatin1String("where"))
        return RunWhereCommand(args.mid(1));
    if (command == QLatin1String("search"))
        return RunSearchCommand(args.mid(1));
    if (command == QLatin1String("keywords"))
        return RunKeywordsCommand(args.mid(1));
    if (command == QLatin1String("query"))
        return RunQueryCommand(args.mid(1));
    if (command == QLatin1String("stat"))
        return RunStatCommand(args.mid(1));
    if (command == QLatin1String("sort"))
        return RunSortCommand(args.mid(1));
    if (command == QLatin1String("duplicate"))
        return RunDuplicateCommand(args.mid(1));
    if (command == QLatin1String("export"))
        return RunExportCommand(args.mid(1));
    if (command == QLatin1String("backup"))
        return RunBackupCommand(args.mid(1));
    if (command == QLatin1String("restore"))
        return RunRestoreCommand(args.mid(1));
    if (command == QLatin1String("compact"))
        return RunCompactCommand(args.mid(1));
    if (command == QLatin1String("history"))
        return RunHistoryCommand(args.mid(1));
    if (command == QLatin1String("copy-database"))
        return RunCopyDatabaseCommand(args.mid(1));
    if (command == QLatin1String("upgrade"))
        return RunUpgradeCommand(args.mid(1));
    if (command == QLatin1String("import"))
        return RunImportCommand(args.mid(1));
    if (command == QLatin1String("report"))
        return RunReportCommand(args.mid(1));
    if (command == QLatin1String("html"))
        return RunHtmlCommand(args.mid(1));
    return usage();
}
