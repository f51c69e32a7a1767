/*
 * Runs the command-line program end to end on a fresh home. init creates a database, and its path
 * is read from the output. Rows, one saved query and one saved statistic are written straight into
 * that file, then the query and stat commands run against it. The checks cover what is printed,
 * the TXT, HTML and PNG files written on request, and the exit codes and messages of failing runs.
 * Later runs reuse files that earlier runs left, so the steps must stay in order.
 */
#include "CliSupport.h"
#include "TestSupport.h"

#include "queries/QueryTree.h"
#include "storage/Database.h"

#include <QFile>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// Reads a whole file as UTF-8. A file that cannot be opened reads as an empty string, so a missing
// output fails the content checks.
QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// A saved query and a saved statistic over two dossiers, run by title and
// from definition files, with their files and their failures.
TEST(QueryCommands, QueryAndStatRunSavedDefinitionsInOneDossier)
{
    TempHome env;
    CliRun run = RunCli({QStringLiteral("init")});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // The path is the text after the "database_file: " label; trimming drops the line end.
    const QString file = run.out.section(QStringLiteral("database_file: "), 1).trimmed();
    {
        Database db;
        db.openFile(file);
        // Dossiers 7 and 8 are told apart by Id_File, so the dossier 8 article with 1000 must
        // never reach dossier 7's results.
        db.exec(QStringLiteral("INSERT INTO PROFILES (ID, LoginName) VALUES (7, 'Presse'), (8, 'Autre')"));
        db.exec(QStringLiteral("INSERT INTO MAGAZINE (Id, Title) VALUES (1, 'Le Matin'), (2, 'Le Soir')"));
        db.exec(QStringLiteral("INSERT INTO ARTICLE (Id_File, Id_Magazine, Title, PressNumber) VALUES "
                               "(7, 1, 'Alpha', 10), (7, 1, '</td><script>', 20), (7, 2, 'Gamma', 5), "
                               "(8, 2, 'Alpha', 1000)"));
        QList<QueryTreeNode> queries{{-1, QStringLiteral("Tirages"), 0, QueryItemNode}};
        SaveQueryTree(db, QueryTreeKind::Queries, queries);
        // For dossier 7 the filters keep Alpha (10) and '</td><script>' (20) by press number, and
        // keep Gamma (5) only through the OU branch on its title.
        WriteQueryDefinition(db, QueryTreeKind::Queries, queries[0].id,
                             QStringLiteral("[FIELDS]\r\nTitre[ARTICLE.Title-STR]{Croissant}\r\n"
                                            "Tirage[ARTICLE.PressNumber-NUM]{}\r\n[FILTERS]\r\n"
                                            "Tirage[ARTICLE.PressNumber-NUM]>=10\r\nOU\r\n"
                                            "Titre[ARTICLE.Title-STR]=Gamma"));
        QList<QueryTreeNode> stats{{-1, QStringLiteral("Par magazine"), 0, QueryItemNode}};
        SaveQueryTree(db, QueryTreeKind::Statistics, stats);
        WriteQueryDefinition(
            db, QueryTreeKind::Statistics, stats[0].id,
            QStringLiteral("[STATFIELD]\r\nMagazine[MAGAZINE.Title-STR]{ARTICLE.PressNumber}\r\n"
                           "[FIELDS]\r\n[FILTERS]\r\n"));
        db.close();
    }
    const QString dossier = QStringLiteral("--dossier");

    // The lower-case title and the login name still resolve to the saved query and to dossier 7.
    // The rows come in ascending title order, because '<' sorts before 'A'.
    run = RunCli({QStringLiteral("query"), QStringLiteral("tirages"), dossier, QStringLiteral("Presse")});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("Titre\tTirage\n</td><script>\t20\nAlpha\t10\nGamma\t5\n"));

    const QString txt = env.path() + QStringLiteral("/out.txt");
    const QString html = env.path() + QStringLiteral("/out.html");
    // With output files named, nothing is printed, the text file uses CRLF line ends and the HTML
    // escapes the title that holds markup.
    run = RunCli({QStringLiteral("query"), QStringLiteral("Tirages"), dossier, QStringLiteral("7"),
                  QStringLiteral("--txt"), txt, QStringLiteral("--html"), html});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_EQ(readAll(txt),
              QStringLiteral("Titre\tTirage\r\n</td><script>\t20\r\nAlpha\t10\r\nGamma\t5\r\n"));
    EXPECT_TRUE(readAll(html).contains(QStringLiteral("&lt;/td&gt;&lt;script&gt;")));
    EXPECT_FALSE(readAll(html).contains(QStringLiteral("<script>")));

    // Summed per magazine over dossier 7 only: Le Matin 10 + 20 = 30, Le Soir 5, total 35. The
    // HTML file from the query run already exists when --replace is passed.
    run = RunCli({QStringLiteral("stat"), QStringLiteral("Par magazine"), dossier, QStringLiteral("Presse"),
                  QStringLiteral("--html"), html, QStringLiteral("--replace")});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("Le Matin\t30\nLe Soir\t5\nTOTAL\t35\n"));
    EXPECT_TRUE(readAll(html).contains(QStringLiteral("<b>35</b></font></td>")));
    const QString png = env.path() + QStringLiteral("/pie.png");
    run = RunCli({QStringLiteral("stat"), QStringLiteral("Par magazine"), dossier, QStringLiteral("Presse"),
                  QStringLiteral("--png"), png});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(QImage(png).size(), QSize(800, 600));
    // A PNG path inside a directory that does not exist makes the run fail with exit code 1.
    run = RunCli({QStringLiteral("stat"), QStringLiteral("Par magazine"), dossier, QStringLiteral("Presse"),
                  QStringLiteral("--png"), env.path() + QStringLiteral("/nowhere/pie.png")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.startsWith(QStringLiteral("Impossible d'écrire le fichier ")))
        << run.errors.toStdString();

    const QString def = env.path() + QStringLiteral("/compte.txt");
    QFile defFile(def);
    ASSERT_TRUE(defFile.open(QIODevice::WriteOnly));
    // A definition file may use bare LF line ends. The expected figure is 1 for Le Soir, the
    // single article of dossier 8.
    defFile.write(
        "[STATFIELD]\nMagazine[MAGAZINE.Title-STR]\n[FIELDS]\n[FILTERS]\nTitre[ARTICLE.Title-STR]=%ph%\n");
    defFile.close();
    run = RunCli({QStringLiteral("stat"), QStringLiteral("--definition"), def, dossier, QStringLiteral("8")});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("Le Soir\t1\nTOTAL\t1\n"));

    // Failures: an unknown title, a value that is not a number, no title at all.
    run = RunCli({QStringLiteral("query"), QStringLiteral("Inconnue"), dossier, QStringLiteral("7")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errors, QStringLiteral("Requête introuvable : Inconnue\n"));
    ASSERT_TRUE(defFile.open(QIODevice::WriteOnly));
    // A numeric filter value with extra SQL text makes the query fail to run. The error names the
    // definition by its file's base name, compte.
    defFile.write(
        "[FIELDS]\nTirage[ARTICLE.PressNumber-NUM]{}\n[FILTERS]\nTirage[ARTICLE.PressNumber-NUM]=1 OR 1=1\n");
    defFile.close();
    run =
        RunCli({QStringLiteral("query"), QStringLiteral("--definition"), def, dossier, QStringLiteral("7")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(run.errors.startsWith(QStringLiteral("EXECUTION IMPOSSIBLE DE LA REQUETE : \"compte\"")));
    // Giving neither a title nor --definition is a usage error with exit code 2, unlike the exit
    // code 1 of the failures above.
    run = RunCli({QStringLiteral("stat"), dossier, QStringLiteral("7")});
    EXPECT_EQ(run.exitCode, 2);
}
