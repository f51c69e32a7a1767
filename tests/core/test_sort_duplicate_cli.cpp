/*
 * Runs the command-line program in a throwaway home to check the "sort" and "duplicate" commands
 * from start to finish. Each test first runs "init" and reads from its output the folder and file
 * paths it prints as "name: value" lines. The sort test then checks the sort list file in the data
 * folder. The duplicate test fills the database directly, runs the command, and checks the new
 * rows and copied picture files. A refused call must exit with 1, print a French message and leave
 * the file as it was.
 */
#include "CliSupport.h"
#include "TestSupport.h"

#include "storage/Database.h"
#include "storage/FileHelpers.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

QString valueOf(const QString &out, const QString &name)
{
    // Takes the text after the first "name: " up to the end of that line, trimmed, so
    // "data_folder: /tmp/h/\n" gives "/tmp/h/"; if the name is not printed, the result is empty.
    return out.section(name + QStringLiteral(": "), 1).section(QLatin1Char('\n'), 0, 0).trimmed();
}

} // namespace

TEST(SortAndDuplicateCommands, SortMarksTheNamedFieldsOfTheDataFoldersFile)
{
    TempHome env;
    CliRun run = RunCli({QStringLiteral("init")});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // Appending the file name directly only works if the printed folder already ends with its
    // separator.
    const QString sortFile = valueOf(run.out, QStringLiteral("data_folder")) + QStringLiteral("SortList.def");

    // By caption and by column; the file puts Titre before Code.
    run = RunCli({QStringLiteral("sort"), QStringLiteral("code, Titre")});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // The output lists bracketed column names in the file's order, not the argument order; "code"
    // matches the Code column despite its case, and "Titre" matches a caption.
    EXPECT_EQ(run.out, QStringLiteral("[Title], [Code]\n"));
    QFile file(sortFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    file.close();
    // Marked lines start with "*", and the other lines keep a leading space in that place.
    EXPECT_TRUE(written.startsWith("*Titre=Title\r\n*Code=Code\r\n Sujet=Subject\r\n"));
    // Exactly two stars, so no other line of the file is left marked.
    EXPECT_EQ(written.count('*'), 2);

    run = RunCli({QStringLiteral("sort"), QStringLiteral("Titre,Couleur")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errors, QStringLiteral("Le champ \"Couleur\" ne fait pas partie des champs de tri.\n"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The refused call rewrote nothing, so the file still holds the same bytes.
    EXPECT_EQ(file.readAll(), written);
}

TEST(SortAndDuplicateCommands, DuplicatePrintsTheNewIdsAndCopiesThePicture)
{
    TempHome env;
    CliRun run = RunCli({QStringLiteral("init")});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    const QString dbDir = valueOf(run.out, QStringLiteral("database_folder"));
    {
        Database db;
        db.openFile(valueOf(run.out, QStringLiteral("database_file")));
        // Profile 7 ("Presse") is the dossier holding article 30; article 31 belongs to profile 8.
        db.exec(QStringLiteral("INSERT INTO PROFILES (ID, LoginName) VALUES (7, 'Presse'), (8, 'Autre')"));
        db.exec(QStringLiteral("INSERT INTO ARTICLE (Id, Id_File, Title, Code) VALUES (30, 7, 'Une', 'X'), "
                               "(31, 8, 'Ailleurs', 'Y')"));
        db.exec(QStringLiteral("INSERT INTO DOCUMENTIMG (Id, Id_File, Id_Ref, DoType, Title) VALUES "
                               "(50, 7, 30, 0, 'Photo')"));
        db.close();
    }
    // The picture file is named after its document id, 50, in the Images folder under the database
    // folder.
    SaveBytesFile(dbDir + QStringLiteral("Images/Doc50.jpg"), "picture 50", WritePurpose::OwnFile);

    // Two copies with code prefix "P-" and number 009 should get the codes P-009 and P-010, as
    // checked below.
    run = RunCli({QStringLiteral("duplicate"), QStringLiteral("30"), QStringLiteral("--dossier"),
                  QStringLiteral("Presse"), QStringLiteral("--count"), QStringLiteral("2"),
                  QStringLiteral("--documents"), QStringLiteral("--code"), QStringLiteral("P-"),
                  QStringLiteral("009"), QString()});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // The command prints one new article id per line.
    const QStringList ids = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(ids.size(), 2);
    Database db;
    // Runs "init" again in the same home only to read back the database file path.
    db.openFile(valueOf(RunCli({QStringLiteral("init")}).out, QStringLiteral("database_file")));
    QStringList codes;
    for (const QString &id : ids) {
        codes << db.scalar(QStringLiteral("SELECT Code FROM ARTICLE WHERE Id=") + id).toString();
        const QString image =
            db.scalar(QStringLiteral("SELECT Id FROM DOCUMENTIMG WHERE DoType=0 AND Id_Ref=") + id)
                .toString();
        ASSERT_FALSE(image.isEmpty());
        // Each copy has its own picture document and file, holding the original picture's bytes.
        QFile copy(dbDir + QStringLiteral("Images/Doc") + image + QStringLiteral(".jpg"));
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly)) << copy.fileName().toStdString();
        EXPECT_EQ(copy.readAll(), QByteArray("picture 50"));
    }
    EXPECT_EQ(codes, (QStringList{QStringLiteral("P-009"), QStringLiteral("P-010")}));
    db.close();

    // An article of another dossier is not reached through this one.
    run = RunCli({QStringLiteral("duplicate"), QStringLiteral("31"), QStringLiteral("--dossier"),
                  QStringLiteral("Presse")});
    // Article 31 exists, but the dossier given is not its own, so the command refuses it with exit
    // code 1.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errors, QStringLiteral("L'article 31 n'existe pas dans ce dossier.\n"));
}
