/*
 * Runs the command-line tool end to end: "init" prepares a data folder in a temporary home and
 * prints the database path, and the test seeds profiles, articles and an author straight into that
 * database. It then runs "report" variants that each write one PDF file, which pdftotext turns
 * back into text for the checks. The runs cover the sheet, a list filtered by a criteria file, a
 * dossier named by its number, the authors report and a user-edited form taking precedence. A
 * final table of bad calls checks their exit codes and messages, and that none leaves a PDF.
 */
#include "CliSupport.h"
#include "TestSupport.h"

#include "search/CriteriaFile.h"
#include "search/SelectionCriteria.h"
#include "storage/Database.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// Writes the text to standard output ("-") so it is read without a second file; a missing tool
// records a failure but still returns, and the empty text then fails the callers' checks too.
QString pdfText(const QString &path)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    EXPECT_FALSE(tool.isEmpty()) << "pdftotext (poppler-utils) is needed to read the PDF files";
    QProcess process;
    process.start(tool, {path, QStringLiteral("-")});
    // Waits at most sixty seconds; output read after a timeout may be partial.
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

// The report command on the data folder of a first start: each report as a
// PDF file, the selection of a criteria file, and the failures.
TEST(ReportCommand, WritesReportsAsPdfInOneDossier)
{
    TempHome env;
    CliRun run = RunCli({QStringLiteral("init")});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // section() keeps everything after the marker, so the path is only clean if nothing follows it
    // but blank space.
    const QString file = run.out.section(QStringLiteral("database_file: "), 1).trimmed();
    {
        Database db;
        db.openFile(file);
        // Dossier 7 is "Presse" and dossier 8 is "Autre"; article 40 sits in dossier 8, which the
        // failure table relies on.
        db.exec(QStringLiteral("INSERT INTO PROFILES (ID, LoginName) VALUES (7, 'Presse'), (8, 'Autre')"));
        // The markup title is bound as a parameter and must print as plain text on the sheet.
        db.exec(
            QStringLiteral("INSERT INTO ARTICLE (Id, Id_File, Title) VALUES (30, 7, ?), (31, 7, 'Zèbre'), "
                           "(40, 8, 'Ailleurs')"),
            {QStringLiteral("<script>alert(1)</script> & Cie")});
        db.exec(QStringLiteral("INSERT INTO AUTHOR (Id, Name) VALUES (2, 'Colette')"));
        db.close();
    }
    const QString out = env.path() + QStringLiteral("/sortie.pdf");
    const QString dossier = QStringLiteral("--dossier");
    const QString pdf = QStringLiteral("--pdf");

    run = RunCli({QStringLiteral("report"), QStringLiteral("sheet"), dossier, QStringLiteral("Presse"),
                  QStringLiteral("--article"), QStringLiteral("30"), pdf, out, QStringLiteral("--replace")});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // The exact standard output is checked: the PDF path and a page count of 1.
    EXPECT_EQ(run.out, QStringLiteral("pdf: %1\npages: 1\n").arg(out));
    QString text = pdfText(out);
    EXPECT_TRUE(text.contains(QStringLiteral("<script>alert(1)</script> & Cie"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("PAS D'AUTEUR")));
    EXPECT_TRUE(text.contains(QStringLiteral("Page 1 / 1")));

    // The criteria file keeps the list to "Zèbre"; the other dossier's articles never show.
    SelectionStore store;
    // "Z%" selects only "Zèbre", so the markup title of article 30, holding "script", must not
    // appear.
    store.setRow(0, QStringLiteral("Titre"), QStringLiteral("Z%"), QStringLiteral("="), QString(), false);
    const QString req = env.path() + QStringLiteral("/z.req");
    WriteCriteriaFile(req, store);
    run = RunCli({QStringLiteral("report"), QStringLiteral("list"), dossier, QStringLiteral("Presse"),
                  QStringLiteral("--where-file"), req, pdf, out, QStringLiteral("--replace")});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    text = pdfText(out);
    EXPECT_TRUE(text.contains(QStringLiteral("Zèbre")));
    EXPECT_FALSE(text.contains(QStringLiteral("script")));
    // The dossier is given by its number here, not its login name.
    run = RunCli({QStringLiteral("report"), QStringLiteral("detailed-list"), dossier, QStringLiteral("7"),
                  pdf, out, QStringLiteral("--replace")});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    text = pdfText(out);
    EXPECT_TRUE(text.contains(QStringLiteral("Zèbre")));
    EXPECT_FALSE(text.contains(QStringLiteral("Ailleurs")));
    run = RunCli({QStringLiteral("report"), QStringLiteral("authors"), dossier, QStringLiteral("Presse"), pdf,
                  out, QStringLiteral("--replace")});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_TRUE(pdfText(out).contains(QStringLiteral("Colette")));

    // A form the user edited, in the data folder's Reports, comes first.
    {
        const CliRun init = RunCli({QStringLiteral("init")});
        // Unlike the database path, the folder is cut at the first line break.
        const QString folder =
            init.out.section(QStringLiteral("data_folder: "), 1).section(QLatin1Char('\n'), 0, 0).trimmed();
        ASSERT_FALSE(folder.isEmpty()) << init.out.toStdString();
        // The folder is joined without a separator, so it is expected to end with one.
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("Reports")));
        QFile form(folder + QStringLiteral("Reports/AuthorList.html"));
        ASSERT_TRUE(form.open(QIODevice::WriteOnly));
        // The QFile closes at the end of this scope, so the form is on disk before the next run
        // reads it.
        form.write("<p>Auteurs de la maison : {{#ReportQuery}}{{Name}}{{/ReportQuery}}</p>");
    }
    run = RunCli({QStringLiteral("report"), QStringLiteral("authors"), dossier, QStringLiteral("Presse"), pdf,
                  out, QStringLiteral("--replace")});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_TRUE(pdfText(out).contains(QStringLiteral("Auteurs de la maison : Colette")))
        << pdfText(out).toStdString();

    struct Failure
    {
        QStringList args;
        int exitCode;
        QString message;
    };
    // Exit code 1 marks failures found while running (nothing to list, article outside the
    // dossier, unknown dossier); 2 marks bad arguments (a non-numeric --article, no --pdf, an
    // unknown report).
    const Failure failures[] = {
        {{QStringLiteral("magazines"), dossier, QStringLiteral("Presse"), pdf, out,
          QStringLiteral("--replace")},
         1,
         QStringLiteral("Il n'y a pas d'enregistrements dans cette liste.")},
        {{QStringLiteral("sheet"), dossier, QStringLiteral("Presse"), QStringLiteral("--article"),
          QStringLiteral("40"), pdf, out, QStringLiteral("--replace")},
         1,
         QStringLiteral("L'article 40 n'existe pas dans ce dossier.")},
        {{QStringLiteral("sheet"), dossier, QStringLiteral("Presse"), QStringLiteral("--article"),
          QStringLiteral("30 OR 1=1"), pdf, out, QStringLiteral("--replace")},
         2,
         QStringLiteral("Indiquez l'article de la fiche avec --article")},
        {{QStringLiteral("list"), dossier, QStringLiteral("Presse")}, 2, QStringLiteral("--pdf")},
        {{QStringLiteral("inventaire"), dossier, QStringLiteral("Presse"), pdf, out,
          QStringLiteral("--replace")},
         2,
         QStringLiteral("Rapport inconnu")},
        {{QStringLiteral("list"), dossier, QStringLiteral("Inconnu"), pdf, out, QStringLiteral("--replace")},
         1,
         QString()},
    };
    for (const Failure &f : failures) {
        // Earlier successful runs left a PDF at this path; removing it makes the existence check
        // reflect this run alone.
        QFile::remove(out);
        run = RunCli(QStringList{QStringLiteral("report")} + f.args);
        EXPECT_EQ(run.exitCode, f.exitCode) << f.args.join(u' ').toStdString();
        EXPECT_TRUE(run.errors.contains(f.message)) << run.errors.toStdString();
        EXPECT_FALSE(QFile::exists(out)) << f.args.join(u' ').toStdString();
    }
}
