/*
 * Runs the command-line "fulltext" command and the export's "--fulltext" option end to end against
 * a data folder made by "init". PrepareArchive runs "init", reads the database path from its
 * output, writes two profiles and four articles through Database, and indexes them. Each test then
 * calls RunCli and checks the exit code, standard output and error text. In these tests 0 is a run
 * that succeeded, 1 a search or check that was refused or found problems, and 2 a command line
 * that could not be read.
 */
#include "CliSupport.h"
#include "TestSupport.h"

#include "main/Passwords.h"
#include "search/FullTextIndex.h"
#include "storage/Database.h"

#include <gtest/gtest.h>

namespace {

// A data folder made by "init", with "Presse" (7) and "Secret" (8, password
// "clef"), indexed articles, and the database file's path.
QString PrepareArchive(const TempHome &env)
{
    Q_UNUSED(env);
    CliRun run = RunCli({QStringLiteral("init")});
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // section(..., 1) keeps everything after the first "database_file: ", and section('\n', 0, 0)
    // cuts that at the next line end, so "database_file: a.db\nnext" gives "a.db".
    const QString file =
        run.out.section(QStringLiteral("database_file: "), 1).section(QLatin1Char('\n'), 0, 0);
    Database db;
    db.openFile(file);
    // Profile 8 stores the hash of "clef", not the word itself; profile 7 has NULL there and needs
    // no password.
    db.exec(QStringLiteral("INSERT INTO PROFILES (ID, LoginName, LoginPassword) VALUES (7, 'Presse', NULL), "
                           "(8, 'Secret', ?)"),
            {HashPassword(QStringLiteral("clef"))});
    // The tabs inside a title and a comment test the output's columns. Article 40 belongs to
    // profile 8, so only a run given that dossier and its password can find it.
    db.exec(QStringLiteral("INSERT INTO ARTICLE (Id, Id_File, Title, Comment) VALUES "
                           "(30, 7, 'Les élections', 'Le vote des électeurs\tà la mairie'), "
                           "(31, 7, 'Municipales\tde mars', 'Une élection disputée, dit le maire'), "
                           "(32, 7, 'Sport', 'Rien à voir'), (40, 8, 'Élection secrète', 'Huis clos')"),
            {});
    // The rows were written with plain SQL, so their index rows are written here; the first
    // "--check" of the last test expects all four indexed.
    IndexArticles(db, {30, 31, 32, 40});
    return file;
}

} // namespace

TEST(FullTextCommand, PrintsIdTitleAndMarkedSnippetInRankOrder)
{
    TempHome env;
    PrepareArchive(env);
    // Article 32 holds no form of the word and is left out; 30 and 31 both match through the
    // shared stem of "élections" and "élection".
    CliRun run = RunCli({QStringLiteral("fulltext"), QStringLiteral("élection"), QStringLiteral("--dossier"),
                         QStringLiteral("Presse")});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // The word of the title ranks first; tabs of the texts never split a line.
    EXPECT_EQ(run.out, QStringLiteral("30\tLes élections\tLes [élections]\n"
                                      "31\tMunicipales de mars\tUne [élection] disputée, dit le maire\n"));

    // The dossier is named here by its ID rather than its login name, and "--limit 1" keeps only
    // the best-ranked line.
    run = RunCli({QStringLiteral("fulltext"), QStringLiteral("élection"), QStringLiteral("--dossier"),
                  QStringLiteral("7"), QStringLiteral("--limit"), QStringLiteral("1")});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(run.out.count(QLatin1Char('\n')), 1);

    // The password dossier only with its password.
    run = RunCli({QStringLiteral("fulltext"), QStringLiteral("élection"), QStringLiteral("--dossier"),
                  QStringLiteral("Secret")});
    // Without "--password" nothing reaches standard output; only the message is printed on the
    // error stream.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_EQ(run.errors.trimmed(), QStringLiteral("Mot de passe incorrect !"));
    run = RunCli({QStringLiteral("fulltext"), QStringLiteral("élection"), QStringLiteral("--dossier"),
                  QStringLiteral("Secret"), QStringLiteral("--password"), QStringLiteral("clef")});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // The snippet comes from the title, since the comment "Huis clos" holds no match.
    EXPECT_EQ(run.out, QStringLiteral("40\tÉlection secrète\t[Élection] secrète\n"));
}

// The export takes the articles a full-text search finds as its selection.
TEST(FullTextCommand, ExportTakesTheArticlesTheSearchFinds)
{
    TempHome env;
    PrepareArchive(env);
    const QString out = env.path() + QStringLiteral("/export.txt");
    // "-disputée" leaves out article 31, whose comment holds that word, so only article 30 is
    // exported.
    CliRun run = RunCli({QStringLiteral("export"), QStringLiteral("--dossier"), QStringLiteral("Presse"),
                         QStringLiteral("--fields"), QStringLiteral("Titre"), QStringLiteral("--fulltext"),
                         QStringLiteral("élection -disputée"), QStringLiteral("--utf8"),
                         QStringLiteral("--out"), out});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("exported: 1\n"));
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("Les élections"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Municipales"))) << text.toStdString();
}

TEST(FullTextCommand, RefusesBadQueriesAndOptions)
{
    TempHome env;
    PrepareArchive(env);
    // An empty phrase and an empty group hold no word, so the query is refused before any search.
    CliRun run = RunCli({QStringLiteral("fulltext"), QStringLiteral("\"\" ()"), QStringLiteral("--dossier"),
                         QStringLiteral("Presse")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errors.trimmed(), QStringLiteral("La recherche ne contient aucun mot à chercher."));
    // "zéro" is no number for "--limit", and the next run lacks "--dossier"; both are command-line
    // errors, exit 2.
    run = RunCli({QStringLiteral("fulltext"), QStringLiteral("élection"), QStringLiteral("--dossier"),
                  QStringLiteral("Presse"), QStringLiteral("--limit"), QStringLiteral("zéro")});
    EXPECT_EQ(run.exitCode, 2);
    run = RunCli({QStringLiteral("fulltext"), QStringLiteral("élection")});
    EXPECT_EQ(run.exitCode, 2);
}

TEST(FullTextCommand, CheckReportsArticlesTheIndexMisses)
{
    TempHome env;
    const QString file = PrepareArchive(env);
    // Right after PrepareArchive every article has an up-to-date index row.
    CliRun run = RunCli({QStringLiteral("fulltext"), QStringLiteral("--check")});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    {
        Database db;
        db.openFile(file);
        // Written behind the index's back, as another program would.
        db.exec(QStringLiteral("INSERT INTO ARTICLE (Id, Id_File, Title) VALUES (33, 7, 'Oublié')"));
        db.exec(QStringLiteral("UPDATE ARTICLE SET Title = 'Changé' WHERE Id = 32"));
    }
    run = RunCli({QStringLiteral("fulltext"), QStringLiteral("--check")});
    // The report names each kind of problem with its count in parentheses, then the article IDs.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.contains(QStringLiteral("articles absents de l'index (1) : 33")))
        << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(QStringLiteral("articles dont l'index n'est plus à jour (1) : 32")))
        << run.errors.toStdString();
}
