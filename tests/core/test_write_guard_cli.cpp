/*
 * Checks that every file-writing command of the command line refuses to write over the program's
 * own data or over anything that is not a plain new file, and that an ordinary existing output
 * needs --replace. GuardedHome builds a fresh data folder through the "init" command and seeds it
 * with a dossier, an article, a saved query and a saved statistic, so each command has something
 * to produce. outputs() maps each command to a lambda that builds its arguments for a given
 * target, and both tests loop over that table. The first test crosses the table with protected
 * targets and compares each target's kind and bytes before and after every run. The second walks a
 * fresh name through three runs: create it, be refused, then replace it.
 */
#include "CliSupport.h"
#include "TestSupport.h"

#include "queries/QueryTree.h"
#include "storage/Database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// A file that cannot be opened, including a missing one, reads as an empty array, so callers
// cannot tell it from an empty file.
QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The parent folders are made first so targets deep in the data folder (Reports/, Export/,
// Images/) can be seeded; the ASSERT_TRUE only returns from this helper, and the caller carries
// on.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

// What stands at a path, the link itself and not what it points to.
QString kindAt(const QString &path)
{
    struct stat st;
    // Any lstat failure, a missing path included, gives "none". Links are tested first, since
    // lstat reports the link rather than its target.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("none");
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("link");
    if (S_ISFIFO(st.st_mode))
        return QStringLiteral("fifo");
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("folder");
    return S_ISREG(st.st_mode) ? QStringLiteral("file") : QStringLiteral("other");
}

// The data folder of a first start, with a dossier, an article, a stored
// picture, a user's report form and export script, a saved query and a
// saved statistic.
struct GuardedHome
{
    // path() is the temporary root that holds the picture, link, FIFO and folder targets; home
    // holds ~/.odbc.ini.
    TempHome env;
    QString dataDir;
    QString database;
    QString picture; // a picture to read, outside the data folder

    GuardedHome()
    {
        const CliRun init = RunCli({QStringLiteral("init")});
        EXPECT_EQ(init.exitCode, 0) << init.errors.toStdString();
        // section(sep, 1) keeps everything after the label to the end of the output, so this
        // relies on database_file being the last line that init prints.
        database = init.out.section(QStringLiteral("database_file: "), 1).trimmed();
        // Unlike the database, this value is cut at the first newline. It is later joined to names
        // such as "Reports/..." with no separator, so it is expected to end in a slash.
        dataDir =
            init.out.section(QStringLiteral("data_folder: "), 1).section(QLatin1Char('\n'), 0, 0).trimmed();
        Database db;
        db.openFile(database);
        // Profile 7, "Presse", is the dossier every --dossier argument names; article 30 points to
        // it through Id_File and to magazine 1, and report --article 30 selects it.
        db.exec(QStringLiteral("INSERT INTO PROFILES (ID, LoginName) VALUES (7, 'Presse')"));
        db.exec(QStringLiteral("INSERT INTO MAGAZINE (Id, Title) VALUES (1, 'Le Matin')"));
        db.exec(QStringLiteral("INSERT INTO ARTICLE (Id, Id_File, Id_Magazine, Title, PressNumber) VALUES "
                               "(30, 7, 1, 'Alpha', 10)"));
        // queries[0].id is read after the save, when the definition is stored under it.
        QList<QueryTreeNode> queries{{-1, QStringLiteral("Tirages"), 0, QueryItemNode}};
        SaveQueryTree(db, QueryTreeKind::Queries, queries);
        // "Titre" is the same field name that the export command later asks for with --fields.
        WriteQueryDefinition(db, QueryTreeKind::Queries, queries[0].id,
                             QStringLiteral("[FIELDS]\r\nTitre[ARTICLE.Title-STR]{}\r\n[FILTERS]\r\n"));
        QList<QueryTreeNode> stats{{-1, QStringLiteral("Par magazine"), 0, QueryItemNode}};
        SaveQueryTree(db, QueryTreeKind::Statistics, stats);
        WriteQueryDefinition(
            db, QueryTreeKind::Statistics, stats[0].id,
            QStringLiteral("[STATFIELD]\r\nMagazine[MAGAZINE.Title-STR]{ARTICLE.PressNumber}\r\n"
                           "[FIELDS]\r\n[FILTERS]\r\n"));
        db.close();
        // The source picture sits outside the data folder, so the picture commands read from a
        // path that is not itself protected.
        picture = env.path() + QStringLiteral("/source.png");
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::red);
        EXPECT_TRUE(image.save(picture, "PNG"));
    }
};

// Every output option of the command line, aimed at a target.
struct Output
{
    // The name appears in every failure message. The second test also turns it into the output
    // file name.
    const char *name;
    std::function<QStringList(const GuardedHome &, const QString &target)> args;
};

QList<Output> outputs()
{
    // The lambdas capture these strings by value because they outlive this function; capturing
    // them by reference would leave them dangling.
    const QString dossier = QStringLiteral("--dossier");
    const QString presse = QStringLiteral("Presse");
    return {
        {"export --out",
         [=](const GuardedHome &, const QString &t) {
             return QStringList{QStringLiteral("export"),
                                dossier,
                                presse,
                                QStringLiteral("--fields"),
                                QStringLiteral("Titre"),
                                QStringLiteral("--out"),
                                t};
         }},
        {"report --pdf",
         [=](const GuardedHome &, const QString &t) {
             return QStringList{QStringLiteral("report"),
                                QStringLiteral("sheet"),
                                dossier,
                                presse,
                                QStringLiteral("--article"),
                                QStringLiteral("30"),
                                QStringLiteral("--pdf"),
                                t};
         }},
        {"query --txt",
         [=](const GuardedHome &, const QString &t) {
             return QStringList{QStringLiteral("query"),
                                QStringLiteral("Tirages"),
                                dossier,
                                presse,
                                QStringLiteral("--txt"),
                                t};
         }},
        {"query --html",
         [=](const GuardedHome &, const QString &t) {
             return QStringList{QStringLiteral("query"),
                                QStringLiteral("Tirages"),
                                dossier,
                                presse,
                                QStringLiteral("--html"),
                                t};
         }},
        {"stat --html",
         [=](const GuardedHome &, const QString &t) {
             return QStringList{QStringLiteral("stat"),
                                QStringLiteral("Par magazine"),
                                dossier,
                                presse,
                                QStringLiteral("--html"),
                                t};
         }},
        {"stat --png",
         [=](const GuardedHome &, const QString &t) {
             return QStringList{QStringLiteral("stat"),
                                QStringLiteral("Par magazine"),
                                dossier,
                                presse,
                                QStringLiteral("--png"),
                                t};
         }},
        {"picture resample",
         [](const GuardedHome &h, const QString &t) {
             return QStringList{QStringLiteral("picture"), QStringLiteral("resample"), h.picture,
                                QStringLiteral("20"),      QStringLiteral("10"),       t};
         }},
        {"picture thumbnail",
         [](const GuardedHome &h, const QString &t) {
             return QStringList{QStringLiteral("picture"), QStringLiteral("thumbnail"), h.picture,
                                QStringLiteral("20"),      QStringLiteral("10"),        t};
         }},
        {"picture store",
         [](const GuardedHome &h, const QString &t) {
             return QStringList{QStringLiteral("picture"), QStringLiteral("store"), h.picture, t};
         }},
        {"backup",
         [](const GuardedHome &, const QString &t) {
             // This is the only entry whose own arguments contain --replace; the second test
             // strips it with removeAll so that backup, too, first runs without it.
             return QStringList{QStringLiteral("backup"), QStringLiteral("--replace"), t};
         }},
    };
}

} // namespace

// Each output of the command line, aimed at what the program lives on or at
// what is not a plain new file, is refused with a French message naming the
// file, exits non-zero, and leaves the target as it was; --replace never
// opens these.
TEST(WriteGuardCli, EveryOutputRefusesEveryProtectedTarget)
{
    GuardedHome home;
    ASSERT_FALSE(home.dataDir.isEmpty());
    // The folder holding the database file, with a trailing slash; the data root one level up is
    // derived from it.
    const QString dbDir = QFileInfo(home.database).absoluteDir().absolutePath() + QLatin1Char('/');
    // The database folder holds the database (under Access/) and Images/.
    const QString dataBase = QDir::cleanPath(dbDir + QStringLiteral("..")) + QLatin1Char('/');
    const QString storedPicture = dataBase + QStringLiteral("Images/Doc1.jpg");
    writeBytes(storedPicture, "stored picture");
    const QString form = home.dataDir + QStringLiteral("Reports/ArticleFich.html");
    writeBytes(form, "<p>le modèle de l'utilisateur</p>");
    const QString script = home.dataDir + QStringLiteral("Export/mon.xpt");
    writeBytes(script, "Titre\r\n");
    const QString outside = home.env.path() + QStringLiteral("/outside.txt");
    writeBytes(outside, "outside");
    const QString link = home.env.path() + QStringLiteral("/link.txt");
    // On this platform QFile::link makes a symbolic link, so kindAt reports "link" and the bytes
    // of outside.txt are checked separately after the loop.
    ASSERT_TRUE(QFile::link(outside, link));
    const QString fifo = home.env.path() + QStringLiteral("/pipe");
    // Opening a FIFO for writing blocks until a reader appears, so a command that tried to write
    // here would hang instead of being refused.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = home.env.path() + QStringLiteral("/folder");
    ASSERT_TRUE(QDir().mkpath(folder));
    // This file lies in the home folder, not in the data folder, so the guard has to cover it by
    // name.
    const QString odbc = home.env.home + QStringLiteral("/.odbc.ini");
    writeBytes(odbc, "[Source]\nDriver=SQLite3\n");

    // A target that does not exist, such as the journal, has kind "none" before every run; for it
    // the loop checks only that nothing appears at that path.
    const struct
    {
        const char *what;
        QString path;
    } targets[] = {
        {"the database", home.database},
        {"its journal", home.database + QStringLiteral("-journal")},
        {"db.ini", home.dataDir + QStringLiteral("db.ini")},
        {"the settings", home.dataDir + QStringLiteral("gazeta.ini")},
        {"~/.odbc.ini", odbc},
        {"a stored picture", storedPicture},
        {"a report form", form},
        {"an export script", script},
        {"a FIFO", fifo},
        {"a folder", folder},
        {"a link to a file outside", link},
    };
    for (const auto &target : targets) {
        // The kind is taken once, before any command runs, and compared after each run, so a
        // change made by an earlier command cannot become the baseline for a later one.
        const QString kindBefore = kindAt(target.path);
        // The database is the commands' own to write through the engine: it
        // must stay a database, not become their output.
        const bool database = target.path == home.database;
        // Bytes are kept only for regular files; a link, FIFO or folder is judged by its kind
        // alone.
        const QByteArray before = kindBefore == QLatin1String("file") ? bytesOf(target.path) : QByteArray();
        for (const Output &output : outputs()) {
            // --replace is given: even so, none of these is ever replaced.
            const CliRun run = RunCli(output.args(home, target.path) << QStringLiteral("--replace"));
            const std::string context = std::string(output.name) + " -> " + target.what;
            EXPECT_NE(run.exitCode, 0) << context;
            EXPECT_NE(run.exitCode, -1) << context << " (blocked or crashed)";
            // The message must name the target, e.g. "pipe" for the FIFO or "Doc1.jpg" for the
            // stored picture.
            EXPECT_TRUE(run.errors.contains(QFileInfo(target.path).fileName()))
                << context << ": " << run.errors.toStdString();
            // The export names a folder in its own words.
            EXPECT_TRUE(run.errors.contains(QStringLiteral("Rien n'a été écrit")) ||
                        run.errors.contains(QStringLiteral("est un dossier : indiquez")))
                << context << ": " << run.errors.toStdString();
            EXPECT_EQ(kindAt(target.path), kindBefore) << context;
            if (database) {
                // The commands use the database through the engine, so its bytes may differ
                // between runs; only the SQLite header is checked, which shows it is still a
                // database.
                EXPECT_TRUE(bytesOf(target.path).startsWith("SQLite format 3")) << context;
            } else if (kindBefore == QLatin1String("file")) {
                EXPECT_EQ(bytesOf(target.path), before) << context;
            }
        }
    }
    // After every command and target, the file behind the link still holds its first contents and
    // nothing has been written into the folder.
    EXPECT_EQ(bytesOf(outside), QByteArray("outside"));
    EXPECT_TRUE(QDir(folder).isEmpty());

    // The pages of "html --out" never go into the stored pictures' folder.
    const CliRun run = RunCli({QStringLiteral("html"), QStringLiteral("list"), QStringLiteral("--dossier"),
                               QStringLiteral("Presse"), QStringLiteral("--out"),
                               dataBase + QStringLiteral("Images"), QStringLiteral("--replace")});
    // Here the exit code must be exactly 1, a stricter check than the non-zero one in the loop.
    EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(QStringLiteral("une image stockée de la base")))
        << run.errors.toStdString();
    // Hidden entries are listed too, so a hidden file written by the command would also make this
    // fail.
    EXPECT_EQ(QDir(dataBase + QStringLiteral("Images")).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("Doc1.jpg")});
}

// An ordinary existing file is replaced only with --replace; a new name is
// written without it.
TEST(WriteGuardCli, ExistingOutputNeedsReplace)
{
    GuardedHome home;
    for (const Output &output : outputs()) {
        // For "export --out" the target becomes ".../sortie-export_--out", one fresh name for each
        // command.
        const QString target = home.env.path() + QStringLiteral("/sortie-") +
                               QString::fromLatin1(output.name).replace(QLatin1Char(' '), QLatin1Char('_'));
        QStringList args = output.args(home, target);
        args.removeAll(QStringLiteral("--replace"));
        CliRun run = RunCli(args);
        // The steps below depend on this first file existing, so a failure here stops the test.
        ASSERT_EQ(run.exitCode, 0) << output.name << ": " << run.errors.toStdString();
        const QByteArray first = bytesOf(target);
        ASSERT_FALSE(first.isEmpty()) << output.name;
        // The marker contents show whether a later run wrote to the file.
        writeBytes(target, "kept");
        QStringList again = args;
        run = RunCli(again);
        EXPECT_EQ(run.exitCode, 1) << output.name;
        EXPECT_TRUE(run.errors.contains(QStringLiteral("existe déjà : ajoutez --replace pour le remplacer")))
            << output.name << ": " << run.errors.toStdString();
        EXPECT_EQ(bytesOf(target), QByteArray("kept")) << output.name;
        // This appends --replace to again itself and then runs it; the check below asks only that
        // the contents changed, not what they became.
        run = RunCli(again << QStringLiteral("--replace"));
        EXPECT_EQ(run.exitCode, 0) << output.name << ": " << run.errors.toStdString();
        EXPECT_NE(bytesOf(target), QByteArray("kept")) << output.name;
    }
}
