/*
 * Tests the command-line program end to end by starting it as a separate process. `init` creates
 * the data file. The test then fills that file directly through `Database` with two dossiers, one
 * of them password-protected, and writes a criteria file from a `SelectionStore`. It checks that
 * `where` prints the expected WHERE text and that `search` prints only the articles of the chosen
 * dossier. It also checks that password, operator and truncation problems end with an error on
 * stderr and nothing on stdout.
 */
#include "TestSupport.h"

#include "main/Passwords.h"
#include "search/CriteriaFile.h"
#include "search/SelectionCriteria.h"
#include "storage/Database.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

// Exit status and decoded output of one run of the program; `exitCode` stays -1 when the run does
// not finish in time.
struct CliRun
{
    int exitCode = -1;
    QString out;
    QString errors;
};

// Starts the program with `args` and waits up to 60 seconds. `GAZETA_PASSWORD` is removed from the
// inherited environment first, so a value set on the machine running the tests cannot change the
// outcome; it is set again only when a non-empty password is passed. On timeout the default
// `CliRun` is returned, so the caller's exit-code check fails instead of reading partial output.
CliRun RunCli(const QStringList &args, const QByteArray &password = QByteArray())
{
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("GAZETA_PASSWORD"));
    if (!password.isEmpty())
        env.insert(QStringLiteral("GAZETA_PASSWORD"), QString::fromUtf8(password));
    cli.setProcessEnvironment(env);
    cli.start(QStringLiteral(GAZETA_CLI), args);
    CliRun run;
    if (!cli.waitForFinished(60000))
        return run;
    run.exitCode = cli.exitCode();
    run.out = QString::fromUtf8(cli.readAllStandardOutput());
    run.errors = QString::fromUtf8(cli.readAllStandardError());
    return run;
}

} // namespace

// Two dossiers ("Presse" and "Secret" with a password) in the data folder
// the program makes on first start; a criteria file with an OU row.
TEST(SearchCommands, WhereAndSearchRunTheCriteriaFileInOneDossier)
{
    TempHome env;
    CliRun run = RunCli({QStringLiteral("init")});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // `init` prints the path of the data file it made after `database_file: `; the text past that
    // marker, trimmed, is the path.
    const QString file = run.out.section(QStringLiteral("database_file: "), 1).trimmed();
    {
        Database db;
        db.openFile(file);
        // Dossier 7 has no password; dossier 8 stores the hash of 'clef', which the later
        // `--password` run must supply.
        db.exec(
            QStringLiteral("INSERT INTO PROFILES (ID, LoginName, LoginPassword) VALUES (7, 'Presse', NULL), "
                           "(8, 'Secret', ?)"),
            {HashPassword(QStringLiteral("clef"))});
        // The titles 'Autre' and 'Zèbre' exist in both dossiers, so a dossier 8 article leaking
        // into a dossier 7 search would show up as an extra line.
        db.exec(QStringLiteral(
                    "INSERT INTO ARTICLE (Id, Id_File, Title) VALUES (30, 7, 'Zèbre'), (31, 7, 'Autre'), "
                    "(32, 7, 'Ailleurs'), (40, 8, 'Autre'), (41, 8, 'Zèbre')"),
                {});
        db.close();
    }
    SelectionStore store;
    // Row 0's value holds %, so although its operator is '=' the WHERE text uses LIKE; row 1 is
    // joined by OU, which becomes OR inside the parentheses.
    store.setRow(0, QStringLiteral("Titre"), QStringLiteral("Z%"), QStringLiteral("="), QString(), false);
    store.setRow(1, QStringLiteral("Titre"), QStringLiteral("Autre"), QStringLiteral("="),
                 QStringLiteral("OU"), false);
    const QString req = env.path() + QStringLiteral("/rows.req");
    WriteCriteriaFile(req, store);

    // The dossier is given by name here and by number in the search below; both must resolve to
    // `Id_File=7`.
    run = RunCli({QStringLiteral("where"), req, QStringLiteral("--dossier"), QStringLiteral("Presse")});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("WHERE ARTICLE.Id_File=7 AND (Article.Title LIKE 'Z%' OR "
                                      "Article.Title='Autre')\n"));

    run = RunCli({QStringLiteral("search"), req, QStringLiteral("--dossier"), QStringLiteral("7")});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // The order of `search` output is not checked, so lines are sorted before comparing.
    QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    lines.sort();
    EXPECT_EQ(lines, (QStringList{QStringLiteral("30\tZèbre"), QStringLiteral("31\tAutre")}));

    // The password dossier: refused without it or with a wrong one.
    for (const QByteArray &wrong : {QByteArray(), QByteArray("faux")}) {
        run = RunCli({QStringLiteral("search"), req, QStringLiteral("--dossier"), QStringLiteral("Secret")},
                     wrong);
        EXPECT_NE(run.exitCode, 0);
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_EQ(run.errors.trimmed(), QStringLiteral("Mot de passe incorrect !"));
    }
    run = RunCli({QStringLiteral("search"), req, QStringLiteral("--dossier"), QStringLiteral("Secret"),
                  QStringLiteral("--password"), QStringLiteral("clef")});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    lines.sort();
    EXPECT_EQ(lines, (QStringList{QStringLiteral("40\tAutre"), QStringLiteral("41\tZèbre")}));

    // An operator that would widen the condition to every dossier: the file
    // is refused, nothing is searched or written out.
    QByteArray hostile = store.bytes();
    // Rewrites row 1's operator slot, the second 6-byte slot after `OperatorOffset`: a length byte
    // of 4 followed by ')OR(', a value the window could never save.
    hostile[SelectionStore::OperatorOffset + 6] = char(4);
    hostile.replace(SelectionStore::OperatorOffset + 7, 4, ")OR(");
    const QString bad = env.path() + QStringLiteral("/hostile.req");
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(hostile);
    }
    // Both commands must reject the file with exit code 1 before printing anything.
    for (const char *command : {"where", "search"}) {
        run = RunCli(
            {QString::fromLatin1(command), bad, QStringLiteral("--dossier"), QStringLiteral("Presse")});
        EXPECT_EQ(run.exitCode, 1) << command;
        EXPECT_TRUE(run.errors.contains(QStringLiteral("opérateur inconnu (« )OR( »)")))
            << run.errors.toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    }

    // A criteria file cut short is refused with its reason.
    QFile cut(req);
    // Cutting the saved file to 100 bytes leaves it far shorter than the fixed layout, so reading
    // must fail with 'incomplet'.
    ASSERT_TRUE(cut.resize(100));
    run = RunCli({QStringLiteral("where"), req, QStringLiteral("--dossier"), QStringLiteral("Presse")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.contains(QStringLiteral("incomplet"))) << run.errors.toStdString();
    EXPECT_TRUE(run.out.isEmpty());
}
