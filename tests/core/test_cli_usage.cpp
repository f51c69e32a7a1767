// gazeta-cli's own surface: help, version, and how a wrong command line is
// refused (exit code 2, one French line on the error output, nothing on the
// standard output) before any data folder is touched.
#include "CliSupport.h"
#include "TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

// One row of the table below: the words passed to gazeta-cli, the exit code expected, and a text
// each output stream must contain, or null when that stream must stay empty.
struct UsageCase
{
    QStringList args;
    // 0 for help and version requests, 2 for every refused command line.
    int exitCode;
    const char *outContains; // nullptr: nothing on the standard output
    const char *errContains; // nullptr: nothing on the error output
};

} // namespace

TEST(CliUsage, HelpVersionAndRefusalsGoToTheRightStreamWithTheRightExitCode)
{
    // Every case runs against this fresh home, so the emptiness check after the loop covers help
    // and version runs as well as refusals.
    TempHome env;
    // Kept in a variable because the import case reuses the same option word.
    const QString dossier = QStringLiteral("--dossier");
    const UsageCase cases[] = {
        {{QStringLiteral("--version")}, 0, "Brightfen Gazeta 1.36\n", nullptr},
        {{QStringLiteral("--help")}, 0, "Commandes :", nullptr},
        {{QStringLiteral("-h")}, 0, "Commandes :", nullptr},
        {{QStringLiteral("help")}, 0, "Commandes :", nullptr},
        {{QStringLiteral("help"), QStringLiteral("import")}, 0, "--autocode PRÉFIXE DÉBUT SUFFIXE", nullptr},
        {{QStringLiteral("export"), QStringLiteral("--help")}, 0, "--where-file CRITERES.req", nullptr},
        {{}, 2, nullptr, "gazeta-cli --help"},
        {{QStringLiteral("frobnicate")}, 2, nullptr, "Commande inconnue : frobnicate"},
        {{QStringLiteral("help"), QStringLiteral("frobnicate")},
         2,
         nullptr,
         "Commande inconnue : frobnicate"},
        {{QStringLiteral("--frob")}, 2, nullptr, "Option inconnue : --frob"},
        {{QStringLiteral("export"), QStringLiteral("--frob")}, 2, nullptr, "Option inconnue : --frob"},
        {{QStringLiteral("import"), QStringLiteral("a.txt"), dossier, QStringLiteral("1"),
          QStringLiteral("-x")},
         2,
         nullptr,
         "Option inconnue : -x"},
        {{QStringLiteral("export"), QStringLiteral("--out")}, 2, nullptr, "L'option --out attend une valeur"},
        {{QStringLiteral("backup"), QStringLiteral("--utf8")}, 2, nullptr, "Option inconnue : --utf8"},
        {{QStringLiteral("export"), QStringLiteral("--utf8=oui")}, 2, nullptr, "ne prend pas de valeur"},
    };
    // The cases are independent runs of the program, so their order does not matter.
    for (const UsageCase &c : cases) {
        const QString line = c.args.join(QLatin1Char(' '));
        // Labels any failure with the command line that caused it; the case with no arguments gets
        // an empty label.
        SCOPED_TRACE(line.toStdString());
        const CliRun run = RunCli(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        // A substring match lets the help text grow without breaking this test; the version text
        // includes its newline, so nothing may follow the version on that line.
        if (c.outContains)
            EXPECT_TRUE(run.out.contains(QString::fromUtf8(c.outContains))) << run.out.toStdString();
        else
            EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
        if (c.errContains) {
            EXPECT_TRUE(run.errors.contains(QString::fromUtf8(c.errContains))) << run.errors.toStdString();
            // A refusal is exactly one line, for example "Option inconnue : --frob\n" counts one
            // newline; a usage hint on a second line would fail here.
            EXPECT_EQ(run.errors.count(QLatin1Char('\n')), 1) << run.errors.toStdString();
        } else {
            EXPECT_TRUE(run.errors.isEmpty()) << run.errors.toStdString();
        }
    }
    // Refused command lines never start the program: no data folder appears.
    EXPECT_TRUE(QDir(env.home).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

TEST(CliUsage, TheHelpNamesEveryCommandAndEveryOptionItsHandlerReads)
{
    const CliRun help = RunCli({QStringLiteral("--help")});
    ASSERT_EQ(help.exitCode, 0);
    for (const char *command :
         {"init",   "info",      "delete-record", "where",   "search",  "keywords", "query",   "stat",
          "sort",   "duplicate", "export",        "backup",  "restore", "compact",  "history", "upgrade",
          "import", "report",    "html",          "picture", "ocr",     "attach"}) {
        // The newline and two-space prefix require each command to start an indented line of the
        // command list, so a command named only inside another's description does not pass.
        EXPECT_TRUE(help.out.contains(QStringLiteral("\n  %1").arg(QLatin1String(command)))) << command;
        // Each listed command must also have its own help page that exits with 0.
        EXPECT_EQ(RunCli({QStringLiteral("help"), QLatin1String(command)}).exitCode, 0) << command;
    }
}

TEST(CliUsage, QuietJoinedValuesAndSeveralValueOptionsReachTheCommandAsItReadsThem)
{
    TempHome env;
    // --quiet anywhere is taken out; a several-value option keeps its values,
    // even one that looks like an option.
    const QString data = env.path() + QStringLiteral("/lines.txt");
    QFile file(data);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Titre\tCode\nPremier\tA\n");
    file.close();
    // The autocode values -P, 1 and -S follow --autocode, so the parser must keep them as that
    // option's values, not read them as options.
    const CliRun run =
        RunCli({QStringLiteral("--quiet"), QStringLiteral("import"), data, QStringLiteral("--dossier"),
                QStringLiteral("Inconnu"), QStringLiteral("-q"), QStringLiteral("--autocode"),
                QStringLiteral("-P"), QStringLiteral("1"), QStringLiteral("-S")});
    // The command itself ran and refused the unknown dossier.
    EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
    // Exit code 1 rather than 2, together with the dossier named in the error, shows the parser
    // accepted every word and the import command itself rejected the dossier.
    EXPECT_TRUE(run.errors.contains(QStringLiteral("Inconnu"))) << run.errors.toStdString();

    // "--name=value" reaches every command as "--name value".
    const CliRun joined = RunCli({QStringLiteral("export"), QStringLiteral("--dossier=Inconnu"),
                                  QStringLiteral("--fields=Titre"), QStringLiteral("--out=") + data});
    // Again 1, not 2: each joined form was split before the export command read it.
    EXPECT_EQ(joined.exitCode, 1) << joined.errors.toStdString();
    EXPECT_TRUE(joined.errors.contains(QStringLiteral("Inconnu"))) << joined.errors.toStdString();
}
