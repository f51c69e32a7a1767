// gazeta-manual-shots: draws the program's real windows offscreen, on a small
// demonstration database, into PNG files for the user manual. Run through
// scripts/manual-screenshots, which gives it an empty home of its own.
//   gazeta-manual-shots OUT_DIR WINDOW
// One window per run, so that a window that needs more than the
// demonstration data costs only its own picture.
#include "app/AppConstants.h"
#include "app/AppContext.h"
#include "app/EnterProperties.h"
#include "app/Feedback.h"
#include "app/FrenchLocale.h"
#include "app/Startup.h"
#include "exchange/EnterDuplicate.h"
#include "exchange/ExportFile.h"
#include "exchange/ImportFile.h"
#include "exchange/SortListWindow.h"
#include "main/About.h"
#include "main/MainForm.h"
#include "maintenance/StandardStartupJobs.h"
#include "queries/QueryMainForm.h"
#include "queries/StatMainForm.h"
#include "reference/BrowseListWindow.h"
#include "reference/ListReference.h"
#include "reference/TreeCategory.h"
#include "search/FastSearchEngine.h"
#include "search/SearchEngine.h"
#include "search/SearchKeyWordEngine.h"
#include "storage/BackupList.h"
#include "storage/Database.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QStyleFactory>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>

namespace {

// A few magazines, authors and articles, enough to fill the windows.
int addDemonstrationData(Database &db)
{
    // The demonstration dossier is a PROFILES row, and its Id is read back as the highest ID right
    // after the insert.
    db.exec(QStringLiteral("INSERT INTO PROFILES (LoginName) VALUES ('Revue de presse')"));
    const int dossier = db.scalar(QStringLiteral("SELECT MAX(ID) FROM PROFILES")).toInt();
    db.exec(QStringLiteral("INSERT INTO PUBLISHER (Title, City) VALUES ('Éditions du Rivage', 'Lyon')"));
    // Every magazine below belongs to this one publisher, which is found the same way as the
    // dossier.
    const int publisher = db.scalar(QStringLiteral("SELECT MAX(Id) FROM PUBLISHER")).toInt();
    // The articles below refer to these magazines by Id 1, 2 and 3. That relies on these being the
    // first three magazines, numbered in this order.
    const QStringList magazines{QStringLiteral("Le Courrier du Rhône"), QStringLiteral("Sciences & Nature"),
                                QStringLiteral("L'Écho des régions")};
    for (const QString &title : magazines)
        db.exec(
            QStringLiteral("INSERT INTO MAGAZINE (Title, Id_Publisher, MagType) VALUES (?, ?, 'Mensuel')"),
            {title, publisher});
    // Only the first of these authors, Id 1, is linked to articles, by the insert-select at the
    // end.
    for (const char *name : {"Claire Dumas", "Paul Renaud", "Inès Morel"})
        db.exec(QStringLiteral("INSERT INTO AUTHOR (Name) VALUES (?)"), {QString::fromUtf8(name)});
    // One article as UTF-8 literals plus the Id of its magazine. category is a "Parent/Child" path
    // that matches the nodes of the category tree below.
    struct Row
    {
        const char *title, *code, *subject, *date, *category, *keywords;
        int magazine;
    };
    // Five articles spread over 2023 and 2024, with their dates in year-month-day form so that the
    // year can be cut from the start of the date.
    const Row rows[] = {
        {"La vigne face à la sécheresse", "ART-0001", "Agriculture", "2024-06-12", "Environnement/Climat",
         "vigne; sécheresse; climat", 1},
        {"Un nouveau pont sur la Saône", "ART-0002", "Urbanisme", "2024-03-02", "Société/Villes",
         "pont; Lyon; travaux", 1},
        {"Les abeilles reviennent en ville", "ART-0003", "Nature", "2023-05-20", "Environnement/Faune",
         "abeilles; ville", 2},
        {"Trains de nuit : le retour", "ART-0004", "Transports", "2023-11-08", "Société/Transports",
         "train; voyage", 3},
        {"Festival des lumières : bilan", "ART-0005", "Culture", "2023-12-11", "Culture/Fêtes",
         "festival; Lyon", 3},
    };
    // Each literal is converted from UTF-8 when it is bound. PressYear is the first four
    // characters of the date as a number, so "2023-11-08" gives 2023. Language, country and page
    // are the same for every article.
    for (const Row &r : rows)
        db.exec(QStringLiteral("INSERT INTO ARTICLE (Id_File, Title, Code, Subject, PressDate, PressYear, "
                               "Category, Keyword, Id_Magazine, Language, Country, Page) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 'Français', 'France', '12')"),
                {dossier, QString::fromUtf8(r.title), QString::fromUtf8(r.code), QString::fromUtf8(r.subject),
                 QString::fromUtf8(r.date), QString::fromUtf8(r.date).left(4).toInt(),
                 QString::fromUtf8(r.category), QString::fromUtf8(r.keywords), r.magazine});
    // Level 0 marks the three roots and level 1 the nodes listed under each. The titles match the
    // two halves of the articles' Category paths, so each article falls under an existing node.
    const QList<QPair<const char *, int>> categories{{"Environnement", 0}, {"Climat", 1}, {"Faune", 1},
                                                     {"Société", 0},       {"Villes", 1}, {"Transports", 1},
                                                     {"Culture", 0},       {"Fêtes", 1}};
    // NodePos records the list order, 0 to 7. The post-increment binds the current value before it
    // is raised.
    int position = 0;
    for (const auto &[title, level] : categories)
        db.exec(QStringLiteral("INSERT INTO TREE_CATEGORY (Id_File, NodeTitle, NodeLevel, NodePos) "
                               "VALUES (-1, ?, ?, ?)"),
                {QString::fromUtf8(title), level, position++});
    // One insert-select gives every article author 1, with the role 'Journaliste', in the
    // article's own dossier.
    db.exec(QStringLiteral("INSERT INTO L_AUTHOR (Id_File, Id_Author, Id_Ref, Category) "
                           "SELECT Id_File, 1, Id, 'Journaliste' FROM ARTICLE"));
    // The new dossier's Id, which main opens.
    return dossier;
}

// Shows the window and lets the event loop run five passes, so that layout and deferred painting
// are done before the grab. Returns false when the PNG cannot be written.
bool save(QWidget &window, const QString &path)
{
    window.show();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    return window.grab().save(path);
}

} // namespace

// Builds the application, runs the program's own start-up and makes sure there is a dossier. It
// then opens the main form and grabs either that form or the single window named on the command
// line.
int main(int argc, char *argv[])
{
    // The locale object is made before the application and installed on it once the application
    // exists.
    FrenchLocale french;
    QApplication app(argc, argv);
    french.install(app);
    QApplication::setApplicationName(AppConstants::Title);
    // Fusion is used so that the pictures have the same Qt style whatever the platform's own style
    // is.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const QStringList args = QApplication::arguments();
    // The arguments must be exactly the program, OUT_DIR and WINDOW. Anything else prints the
    // usage and exits with code 2.
    if (args.size() != 3) {
        std::fprintf(stderr, "Utilisation : gazeta-manual-shots DOSSIER_DE_SORTIE FENETRE\n");
        return 2;
    }
    // OUT_DIR/WINDOW.png; for example, "shots" and "search" give "shots/search.png".
    const QString out = args.at(1) + QLatin1Char('/') + args.at(2) + QStringLiteral(".png");

    AppContext context;
    RecordingFeedback feedback;
    // The same start-up as the program itself. On failure, the messages it recorded go to the
    // error output and the run exits with code 1.
    Startup startup(context, feedback, StandardStartupJobs());
    startup.setProgramFolder(Startup::LocateProgramFolder(QCoreApplication::applicationDirPath()));
    if (!startup.Run()) {
        for (const auto &m : feedback.messages)
            std::fprintf(stderr, "%s\n", m.text.toUtf8().constData());
        return 1;
    }
    Database &db = *context.database;
    // An existing dossier, the one with the lowest Id, is used as it is. The demonstration data is
    // added only when PROFILES is empty, which gives no minimum and so 0 here.
    int dossier = db.scalar(QStringLiteral("SELECT MIN(ID) FROM PROFILES")).toInt();
    if (dossier <= 0)
        dossier = addDemonstrationData(db);

    // The main form is built and its dossier opened on every run, because it is also shown behind
    // any other chosen window.
    TMainForm main(context);
    main.resize(1100, 720);
    main.OpenDossier(dossier, QStringLiteral("Revue de presse"));
    // "main" grabs the main form itself and needs nothing else.
    if (args.at(2) == QLatin1String("main"))
        return save(main, out) ? 0 : 1;

    using Maker = std::function<std::unique_ptr<QWidget>()>;
    // Maps each window name to a maker, so only the chosen window is ever built. The makers
    // capture context by reference, and properties and about are built without it.
    const std::map<QString, Maker> windows{
        {QStringLiteral("properties"), [] { return std::make_unique<TEnterProperties>(); }},
        {QStringLiteral("magazines"), [&] { return std::make_unique<TListMagazine>(context); }},
        {QStringLiteral("articles"), [&] { return std::make_unique<TArticleList>(context); }},
        {QStringLiteral("categories"), [&] { return std::make_unique<TTreeCategory>(context); }},
        {QStringLiteral("fastsearch"), [&] { return std::make_unique<TFastSearchEngine>(context); }},
        {QStringLiteral("search"), [&] { return std::make_unique<TSearchEngine>(context); }},
        {QStringLiteral("keywords"), [&] { return std::make_unique<TSearchKeyWordEngine>(context); }},
        {QStringLiteral("queries"), [&] { return std::make_unique<TQueryMainForm>(context); }},
        {QStringLiteral("statistics"), [&] { return std::make_unique<TStatMainForm>(context); }},
        {QStringLiteral("import"), [&] { return std::make_unique<TImportFile>(context); }},
        {QStringLiteral("export"), [&] { return std::make_unique<TExportFile>(context); }},
        {QStringLiteral("sort"), [&] { return std::make_unique<TSortList>(context); }},
        {QStringLiteral("duplicate"), [&] { return std::make_unique<TEnterDuplicate>(context); }},
        {QStringLiteral("backups"), [&] { return std::make_unique<TBackupList>(context); }},
        {QStringLiteral("about"), [] { return std::make_unique<TAbout>(); }},
    };
    // An unknown window name is a usage error: a message and exit code 2, as for a wrong argument
    // count.
    const auto found = windows.find(args.at(2));
    if (found == windows.end()) {
        std::fprintf(stderr, "Fenêtre inconnue : %s\n", qPrintable(args.at(2)));
        return 2;
    }
    // The main form is shown first, so the chosen window opens over a visible main window.
    main.show();
    // The window is owned here and destroyed only after save has grabbed it.
    std::unique_ptr<QWidget> window = found->second();
    return save(*window, out) ? 0 : 1;
}
