/*
 * Runs the command-line program through RunCli inside a TempHome. "init" creates a database, and
 * its path is read from the program's output. Each test then fills that file with SQL, closes it,
 * and calls the "html" subcommands. The first test checks the pages written, the files kept in the
 * output folder, a criteria file and the failures. Refused requests end with exit code 1 and usage
 * errors with 2. The second test checks that an article's sheet is reachable only through its own
 * dossier and password.
 */
#include "CliSupport.h"
#include "TestSupport.h"

#include "search/CriteriaFile.h"
#include "search/SelectionCriteria.h"
#include "storage/Database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// Reads the bytes as Latin-1, so the ASCII pages compare directly with literals. An unreadable
// file gives an empty string, which then fails every contains check.
QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

} // namespace

// gazeta-cli html writes each page set into the folder given, keeps the
// user's own files there, follows a criteria file, and fails as it should.
TEST(HtmlCommand, WritesPageSetsIntoTheGivenFolder)
{
    TempHome env;
    CliRun run = RunCli({QStringLiteral("init")});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // The database path is the rest of init's output after the first "database_file: ", trimmed.
    const QString file = run.out.section(QStringLiteral("database_file: "), 1).trimmed();
    {
        // The block closes this connection before the CLI opens the same file in its own process.
        Database db;
        db.openFile(file);
        // Three dossiers: 7 holds two articles, 8 holds one and 9 holds none, for the empty-list
        // failure further down.
        db.exec(QStringLiteral(
            "INSERT INTO PROFILES (ID, LoginName) VALUES (7, 'Presse'), (8, 'Autre'), (9, 'Vide')"));
        db.exec(QStringLiteral("INSERT INTO ARTICLE (Id, Id_File, Title) VALUES (11, 7, 'Alpha'), (12, 7, "
                               "'<script>x</script>'), (13, 8, 'Omega')"));
        db.exec(QStringLiteral("INSERT INTO MAGAZINE (Id, Title) VALUES (5, 'Le Matin')"));
        db.close();
    }
    const QString out = env.path() + QStringLiteral("/pages");
    QDir().mkpath(out);
    {
        // A file of the user's own in the output folder, which no page set may delete.
        QFile mine(out + QStringLiteral("/mine.htm"));
        ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    }
    // Each set replaces the one before in the same folder.
    const QStringList dossier{QStringLiteral("--dossier"), QStringLiteral("Presse"), QStringLiteral("--out"),
                              out, QStringLiteral("--replace")};

    // The dossier is given by name here and by its id 7 with --where-file, so both forms are
    // exercised.
    run = RunCli(QStringList{QStringLiteral("html"), QStringLiteral("list")} + dossier);
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // On success the command prints only the path of the page it wrote.
    EXPECT_EQ(run.out.trimmed(), out + QStringLiteral("/index.htm"));
    const QString list = readAll(out + QStringLiteral("/index.htm"));
    EXPECT_TRUE(list.contains(QStringLiteral("fich11.htm")) && list.contains(QStringLiteral("fich12.htm")));
    EXPECT_FALSE(list.contains(QStringLiteral("fich13.htm")));
    // The script title reaches the list escaped, not as markup.
    EXPECT_TRUE(list.contains(QStringLiteral("&lt;script&gt;x&lt;/script&gt;")));
    EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/fich12.htm")));
    EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/mine.htm")));
    // Nothing of the writing is left behind.
    EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 4);

    // One criteria row matching the title Alpha, saved in the file format that --where-file reads.
    SelectionStore store;
    store.setRow(0, QStringLiteral("Titre"), QStringLiteral("Alpha"), QStringLiteral("="), QString(), false);
    const QString criteria = env.path() + QStringLiteral("/alpha.req");
    WriteCriteriaFile(criteria, store);
    const QString selected = env.path() + QStringLiteral("/selection");
    run = RunCli({QStringLiteral("html"), QStringLiteral("list"), QStringLiteral("--dossier"),
                  QStringLiteral("7"), QStringLiteral("--where-file"), criteria, QStringLiteral("--out"),
                  selected});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_TRUE(QFileInfo::exists(selected + QStringLiteral("/fich11.htm")));
    EXPECT_FALSE(QFileInfo::exists(selected + QStringLiteral("/fich12.htm")));

    // The sheet of one article replaces the list as index.htm in the same folder, under the
    // sheet's own title.
    run = RunCli(QStringList{QStringLiteral("html"), QStringLiteral("sheet"), QStringLiteral("--article"),
                             QStringLiteral("12")} +
                 dossier);
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_TRUE(readAll(out + QStringLiteral("/index.htm")).contains(QStringLiteral("Fiche d'un document")));

    run = RunCli(QStringList{QStringLiteral("html"), QStringLiteral("magazines")} + dossier);
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_TRUE(readAll(out + QStringLiteral("/index.htm")).contains(QStringLiteral("Le Matin")));
    // magazine_img5.jpg is written even though magazine 5 was given no thumbnail.
    EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/magazine_img5.jpg")));

    // Failures: an empty list, an unknown article, missing or wrong arguments.
    const QString untouched = env.path() + QStringLiteral("/untouched");
    // Dossier 9 has no articles. The run must exit 1 with the message and leave the --out folder
    // empty or absent.
    run = RunCli({QStringLiteral("html"), QStringLiteral("list"), QStringLiteral("--dossier"),
                  QStringLiteral("Vide"), QStringLiteral("--out"), untouched});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.contains(QStringLiteral("Il n'y a pas d'enregistrements dans cette liste.")));
    EXPECT_TRUE(QDir(untouched).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    // Article 99 does not exist: exit 1, and the error names the id.
    run = RunCli(QStringList{QStringLiteral("html"), QStringLiteral("sheet"), QStringLiteral("--article"),
                             QStringLiteral("99")} +
                 dossier);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.contains(QStringLiteral("99"))) << run.errors.toStdString();
    // Usage errors: the list without --out, the sheet without --article, and an unknown
    // subcommand. Each must exit 2 and print the usage text.
    for (const QStringList &wrong :
         {QStringList{QStringLiteral("html"), QStringLiteral("list"), QStringLiteral("--dossier"),
                      QStringLiteral("Presse")},
          QStringList{QStringLiteral("html"), QStringLiteral("sheet")} + dossier,
          QStringList{QStringLiteral("html"), QStringLiteral("pages")} + dossier}) {
        run = RunCli(wrong);
        EXPECT_EQ(run.exitCode, 2) << wrong.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(run.errors.contains(QStringLiteral("Utilisation")));
    }
}

// The sheet of an article is written only through the dossier that holds
// it, once its password is given, and under that dossier's own captions.
TEST(HtmlCommand, ArticleSheetOnlyThroughItsOwnDossier)
{
    TempHome env;
    CliRun run = RunCli({QStringLiteral("init")});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    const QString file = run.out.section(QStringLiteral("database_file: "), 1).trimmed();
    {
        Database db;
        db.openFile(file);
        // Dossier 7 has an empty password and dossier 8 a password with an accented letter.
        db.exec(
            QStringLiteral("INSERT INTO PROFILES (ID, LoginName, LoginPassword) VALUES (7, 'Presse', ''), "
                           "(8, 'Secret', 'sésame')"));
        db.exec(QStringLiteral("INSERT INTO ARTICLE (Id, Id_File, Title, Misc01) VALUES (11, 7, 'Public', "
                               "'valeur publique'), (13, 8, 'Confidentiel', 'valeur secrète')"));
        // Each dossier has its own caption for the Misc01 field, so the sheet shows which dossier
        // it was written under.
        db.exec(QStringLiteral("INSERT INTO CUSTOMLAB (Id_File, Article_Misc01) VALUES (7, 'Champ de la "
                               "presse'), (8, 'Champ du secret')"));
        db.close();
    }
    const QString out = env.path() + QStringLiteral("/pages");
    const QString index = out + QStringLiteral("/index.htm");
    struct Case
    {
        QStringList options;
        int exitCode;
        QString message;
    };
    // Article 13 belongs to dossier 8. It is refused through dossier 7, refused through 8 without
    // a password, and refused with a password that differs only in its first letter's case. Each
    // refusal must exit 1 and write no index.htm.
    const Case refused[] = {
        {{QStringLiteral("--dossier"), QStringLiteral("Presse")},
         1,
         QStringLiteral("L'article 13 n'existe pas dans ce dossier.")},
        {{QStringLiteral("--dossier"), QStringLiteral("Secret")},
         1,
         QStringLiteral("Mot de passe incorrect !")},
        {{QStringLiteral("--dossier"), QStringLiteral("Secret"), QStringLiteral("--password"),
          QStringLiteral("Sésame")},
         1,
         QStringLiteral("Mot de passe incorrect !")},
    };
    for (const Case &c : refused) {
        run = RunCli(QStringList{QStringLiteral("html"), QStringLiteral("sheet"), QStringLiteral("--article"),
                                 QStringLiteral("13"), QStringLiteral("--out"), out} +
                     c.options);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.options.join(u' ').toStdString();
        EXPECT_TRUE(run.errors.contains(c.message)) << run.errors.toStdString();
        EXPECT_FALSE(QFileInfo::exists(index)) << c.options.join(u' ').toStdString();
    }

    // With the exact password the sheet is written under dossier 8's caption, and dossier 7's
    // caption is absent.
    run = RunCli({QStringLiteral("html"), QStringLiteral("sheet"), QStringLiteral("--article"),
                  QStringLiteral("13"), QStringLiteral("--out"), out, QStringLiteral("--dossier"),
                  QStringLiteral("Secret"), QStringLiteral("--password"), QStringLiteral("sésame")});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    const QString page = readAll(index);
    EXPECT_TRUE(page.contains(QStringLiteral("Champ du secret"))) << page.toStdString();
    EXPECT_FALSE(page.contains(QStringLiteral("Champ de la presse")));
    EXPECT_TRUE(page.contains(QStringLiteral("Confidentiel")));
}
