// Upgrade scripts: the line language, guards, the all-or-nothing run, the
// backup question, the shipped script on a database of the older layout, the
// start-up and the command line.
#include "CliSupport.h"
#include "OlderLayout.h"
#include "TestSupport.h"

#include "app/AppConstants.h"
#include "app/Feedback.h"
#include "app/SchemaVersion.h"
#include "app/Startup.h"
#include "main/Picture.h"
#include "maintenance/Upgrade.h"
#include "maintenance/UpgradeScript.h"
#include "storage/Database.h"
#include "storage/FileHelpers.h"
#include "storage/SortKeys.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>

#include <gtest/gtest.h>

namespace {

// Creates the parent folders first, so scripts and statistics files can go into folders that do
// not exist yet. A failed ASSERT here only leaves this helper; the calling test goes on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened gives empty bytes. A missing log or image then compares unequal
    // instead of throwing.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList logLines(const QString &dataDir)
{
    // Tests count lines with filter, so blank pieces from the split never affect the results.
    return QString::fromUtf8(readFile(UpgradeLogPath(dataDir))).split(QLatin1Char('\n'));
}

QByteArray smallJpeg()
{
    // The 8 x 6 shape matters later: fitted into a 20 x 20 box, it leaves white bands.
    QImage picture(8, 6, QImage::Format_RGB888);
    picture.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPG");
    return bytes;
}

// A scratch database with the program's current layout and a script folder.
class UpgradeTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        scratch.open(db);
        // The target holds the database, its folder, the data folder (the scratch root) and a
        // program folder inside that root.
        target =
            UpgradeTarget{&db, scratch.dbDir, scratch.root(), scratch.root() + QStringLiteral("program/")};
    }
    // Writes the lines as a script of the data folder and runs it.
    UpgradeResult run(const QString &text, const UpgradeOptions &options = {})
    {
        // Each call overwrites the same test.maj file in the data folder, so every run sees only
        // its own lines.
        writeFile(scratch.root() + QStringLiteral("test.maj"), text.toUtf8());
        return RunUpgradeScript(target, feedback, scratch.root(), QStringLiteral("test.maj"), options);
    }
    QStringList backupDescriptions()
    {
        QStringList values;
        // Ordering by row id gives the descriptions in the order the script inserted them.
        QSqlQuery q =
            db.select(QStringLiteral("SELECT Description FROM BACKUP ORDER BY ") + db.rowIdColumn());
        while (q.next())
            values << q.value(0).toString();
        return values;
    }

    ScratchDatabase scratch;
    Database db;
    UpgradeTarget target;
    RecordingFeedback feedback;
};

} // namespace

TEST(UpgradeScriptLines, KindsAndArgumentsByPosition)
{
    struct Case
    {
        QString line;
        UpgradeLineKind kind;
        QString table, field, text;
    };
    // Each case gives a line and the kind, table, field and text it must parse to. EngineIs
    // upper-cases its engine name. A comment keeps everything after "//", including a leading
    // blank. Command names are case-sensitive, which is why the lower-case "sqlexe" is ignored.
    const QList<Case> cases = {
        {"//Ajout des mots clés", UpgradeLineKind::Comment, {}, {}, "Ajout des mots clés"},
        {"NotFieldExists(ARTICLE.Keyword)", UpgradeLineKind::NotFieldExists, "ARTICLE", "Keyword", {}},
        {"FieldExists(ARTICLE.Keyword)", UpgradeLineKind::FieldExists, "ARTICLE", "Keyword", {}},
        {"NotTableExists(SQL_TREE)", UpgradeLineKind::NotTableExists, "SQL_TREE", {}, {}},
        {"TableExists(SQL_TREE)", UpgradeLineKind::TableExists, "SQL_TREE", {}, {}},
        {"TableEmpty(BACKUP)", UpgradeLineKind::TableEmpty, "BACKUP", {}, {}},
        {"EngineIs(PostgreSQL)", UpgradeLineKind::EngineIs, "POSTGRESQL", {}, {}},
        {"NotFieldType(ARTICLE.Keyword,ftWideMemo)", UpgradeLineKind::NotFieldType, "ARTICLE", "Keyword", {}},
        // The statement ends at the first closing brace, even inside a quoted text.
        {"SqlExe{UPDATE ARTICLE SET Title='a}b'}",
         UpgradeLineKind::SqlExe,
         {},
         {},
         "UPDATE ARTICLE SET Title='a"},
        {"CompactDataBase(GAZETA.MDB)", UpgradeLineKind::CompactDataBase, {}, {}, "GAZETA.MDB"},
        {"ConvertStatScript{ARTICLE.Id}", UpgradeLineKind::ConvertStatScript, {}, {}, "ARTICLE.Id"},
        // A comment mentioning a command is still a comment; END and anything else are ignored.
        {"// SqlExe{DROP TABLE ARTICLE}", UpgradeLineKind::Comment, {}, {}, " SqlExe{DROP TABLE ARTICLE}"},
        {"END", UpgradeLineKind::Ignored, {}, {}, {}},
        {"sqlexe{DROP TABLE ARTICLE}", UpgradeLineKind::Ignored, {}, {}, {}},
    };
    // The line is streamed with each check, so a failure names the case.
    for (const Case &c : cases) {
        const UpgradeCommand command = ParseUpgradeLine(c.line);
        EXPECT_EQ(command.kind, c.kind) << c.line.toStdString();
        EXPECT_EQ(command.table, c.table) << c.line.toStdString();
        EXPECT_EQ(command.field, c.field) << c.line.toStdString();
        EXPECT_EQ(command.text, c.text) << c.line.toStdString();
    }

    // The quotes around each argument are stripped, whether they are single or double.
    const UpgradeCommand replace =
        ParseUpgradeLine(QStringLiteral("ReplaceStringInQueryScript('OLD.x',\"NEW\")"));
    EXPECT_EQ(replace.oldText, QStringLiteral("OLD.x"));
    EXPECT_EQ(replace.newText, QStringLiteral("NEW"));
    // The four quoted arguments give table, field, width and height as numbers. The
    // ResizeBitmapDataBaseInWhiteRect word after them sets whiteBox.
    const UpgradeCommand resize = ParseUpgradeLine(QStringLiteral(
        "ResizeBitmapInDataBase('AUTHOR','ImgMini1','90','120') ResizeBitmapDataBaseInWhiteRect"));
    EXPECT_EQ(resize.table, QStringLiteral("AUTHOR"));
    EXPECT_EQ(resize.width, 90);
    EXPECT_EQ(resize.height, 120);
    EXPECT_TRUE(resize.whiteBox);
    EXPECT_EQ(ParseUpgradeLine(QStringLiteral("ExtractJpegImage('DOCUMENTIMG','Img','Doc')")).prefix,
              QStringLiteral("Doc"));

    // Each of these throws: an SqlExe with no closing brace, a field guard with no field part, an
    // extraction missing its third argument, an unknown engine, and a width that is not a number.
    for (const QString &bad :
         {QStringLiteral("SqlExe{DELETE FROM ARTICLE"), QStringLiteral("FieldExists(ARTICLE)"),
          QStringLiteral("ExtractJpegImage('DOCUMENTIMG','Img')"), QStringLiteral("EngineIs(ORACLE)"),
          QStringLiteral("ResizeBitmapInDataBase('A','B','large','10')")})
        EXPECT_THROW(ParseUpgradeLine(bad), std::runtime_error) << bad.toStdString();

    // A block ends at a line that starts with "end" in any case. A leading blank stops " END" from
    // counting.
    EXPECT_TRUE(IsUpgradeBlockEnd(QStringLiteral("end of block")));
    EXPECT_FALSE(IsUpgradeBlockEnd(QStringLiteral(" END")));
}

TEST(UpgradeVersions, TheFirstPointIsDroppedBeforeComparing)
{
    // "1.34" becomes 134 once its first point is dropped.
    EXPECT_EQ(VersionNumber(QStringLiteral("1.34")), 134);
    // Versions always carry two digits after the point: 1.4 is older than 1.34.
    EXPECT_EQ(VersionNumber(QStringLiteral("1.4")), 14);
    EXPECT_LT(VersionNumber(QStringLiteral("1.4")), VersionNumber(QStringLiteral("1.34")));
    EXPECT_EQ(VersionNumber(QStringLiteral("0")), 0);
    // Text with no number gives 0.
    EXPECT_EQ(VersionNumber(QStringLiteral("bêta")), 0);
}

TEST_F(UpgradeTest, GuardsSkipTheirBlockWhenTheChangeIsMadeAndLogOnce)
{
    // Each block records its name when it runs (names without a command's
    // name in them: a line is read as the first command it contains). The current layout has
    // ARTICLE.Keyword (a memo) and BACKUP, no table NOPE, and BACKUP is empty.
    run(QStringLiteral("// Essai des conditions\n"
                       "NotFieldExists(ARTICLE.Keyword)\n"
                       "SqlExe{INSERT INTO BACKUP (Description) VALUES ('sans colonne')}\n"
                       "SqlExe{INSERT INTO BACKUP (Description) VALUES ('sans colonne 2')}\n"
                       "END\n"
                       "FieldExists(ARTICLE.Keyword)\n"
                       "SqlExe{INSERT INTO BACKUP (Description) VALUES ('avec colonne')}\n"
                       "END\n"
                       "NotTableExists(NOPE)\n"
                       "SqlExe{INSERT INTO BACKUP (Description) VALUES ('sans table')}\n"
                       "END\n"
                       "TableExists(NOPE)\n"
                       "SqlExe{INSERT INTO BACKUP (Description) VALUES ('avec table')}\n"
                       "end\n"
                       "TableEmpty(BACKUP)\n"
                       "SqlExe{INSERT INTO BACKUP (Description) VALUES ('table vide')}\n"
                       "END\n"
                       "NotFieldType(ARTICLE.Keyword,ftWideMemo)\n"
                       "SqlExe{INSERT INTO BACKUP (Description) VALUES ('autre que mémo')}\n"
                       "END\n"
                       "NotFieldType(ARTICLE.Title,ftWideMemo)\n"
                       "SqlExe{INSERT INTO BACKUP (Description) VALUES ('autre que texte')}\n"
                       "END\n"));
    // Trace with ARTICLE.Keyword present as a memo. The NotFieldExists block is skipped, along
    // with both of its inserts. FieldExists runs. NotTableExists(NOPE) runs and TableExists(NOPE)
    // is skipped. By the time TableEmpty is checked, BACKUP holds two rows, so it is skipped.
    // NotFieldType on the memo Keyword is skipped, and on Title it runs. That is four skipped
    // blocks, matching the four "déjà effectuée" lines below.
    EXPECT_EQ(backupDescriptions(), (QStringList{QStringLiteral("avec colonne"), QStringLiteral("sans table"),
                                                 QStringLiteral("autre que texte")}));

    const QStringList log = logLines(scratch.root());
    EXPECT_EQ(log.filter(QStringLiteral("*** Mise à jour déjà effectuée ***")).size(), 4);
    // The text after "//", its blank included, behind the date and time.
    static const QRegularExpression stamped(
        QStringLiteral("^\\d\\d/\\d\\d/\\d{4}-\\d\\d:\\d\\d:\\d\\d :  Essai des conditions$"));
    // The log's first line is the script's comment. The double blank comes from the separator plus
    // the blank kept after "//".
    EXPECT_TRUE(stamped.match(log.first()).hasMatch()) << log.first().toStdString();
    // Each statement that runs is logged once as "SQL:" plus its text and "(Ok)".
    EXPECT_EQ(log.filter(QStringLiteral("SQL:INSERT INTO BACKUP (Description) VALUES ('avec colonne') (Ok)"))
                  .size(),
              1);
    EXPECT_EQ(log.filter(QStringLiteral("MISE A JOUR TERMINE")).size(), 1);
}

TEST_F(UpgradeTest, EngineGuardsRunTheirBlockOnTheirEngineOnly)
{
    run(QStringLiteral("EngineIs(SQLITE)\n"
                       "SqlExe{INSERT INTO BACKUP (Description) VALUES ('sqlite')}\n"
                       "END\n"
                       "EngineIs(EMBEDDED)\n"
                       "SqlExe{INSERT INTO BACKUP (Description) VALUES ('fichier')}\n"
                       "END\n"
                       "EngineIs(POSTGRESQL)\n"
                       "SqlExe{INSERT INTO BACKUP (Description) VALUES ('serveur')}\n"
                       "END\n"
                       "SqlExe{INSERT INTO BACKUP (Description) VALUES ('tous')}\n"));
    // On the server, only the POSTGRESQL block and the unguarded line run. On the embedded engine,
    // both the SQLITE and EMBEDDED blocks run. That is why the server logs two skipped engine
    // blocks and the embedded engine logs one.
    EXPECT_EQ(backupDescriptions(), OnServerEngine()
                                        ? (QStringList{QStringLiteral("serveur"), QStringLiteral("tous")})
                                        : (QStringList{QStringLiteral("sqlite"), QStringLiteral("fichier"),
                                                       QStringLiteral("tous")}));
    EXPECT_EQ(logLines(scratch.root()).filter(QStringLiteral("Sans objet pour ce moteur")).size(),
              OnServerEngine() ? 2 : 1);
}

// A database of the previous version (the same tables, without those of the
// full-text index) gets them from the shipped script, on either engine.
TEST_F(UpgradeTest, TheShippedScriptGivesADatabaseOfThePreviousVersionTheFullTextTables)
{
    // Removes the full-text tables and, on the server, the text-search configuration, dictionary
    // and extension. With the stored version set to 1.34, this gives the previous version's
    // layout.
    db.exec(QStringLiteral("DROP TABLE ARTICLE_FTS"));
    db.exec(QStringLiteral("DROP TABLE DOCUMENTTEXT"));
    if (OnServerEngine()) {
        db.exec(QStringLiteral("DROP TEXT SEARCH CONFIGURATION gazeta_fr"));
        db.exec(QStringLiteral("DROP TEXT SEARCH DICTIONARY gazeta_fr_stem"));
        db.exec(QStringLiteral("DROP EXTENSION unaccent"));
    }
    SetSchemaVersion(db, QStringLiteral("OBJECT_VAL_STR"), QStringLiteral("VALUE"), QStringLiteral("1.34"));
    // Article 7 gives the index check below a row to find.
    db.exec(QStringLiteral("INSERT INTO ARTICLE (Id, Id_File, Title) VALUES (7, 1, 'Les élections')"));

    UpgradeOptions options;
    // With storeVersion set, a complete run writes the program's version into the database.
    options.storeVersion = AppConstants::Version;
    RunUpgradeScript(target, feedback, QStringLiteral(GAZETA_PROGRAM_DIR "/Maj/"),
                     AppConstants::UpgradeScriptName(), options);
    EXPECT_EQ(GetSchemaVersion(db), AppConstants::Version);
    EXPECT_TRUE(db.hasTable(QStringLiteral("DOCUMENTTEXT")));
    EXPECT_TRUE(db.hasTable(QStringLiteral("ARTICLE_FTS")));
    // The tables work as a new database's do: the queue takes a row, the index finds a word.
    db.exec(QStringLiteral("INSERT INTO DOCUMENTTEXT (Kind, Id_Doc, Id_Ref, Id_File) VALUES (0, 3, 7, 1)"));
    // A new queue row that gives no State gets 0.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT State FROM DOCUMENTTEXT WHERE Id_Doc=3")).toInt(), 0);
    if (OnServerEngine()) {
        // The row's words go through the gazeta_fr configuration, and the query for the singular
        // "election" still finds article 7.
        db.exec(QStringLiteral("INSERT INTO ARTICLE_FTS (Id, Title, Words) VALUES (7, 'Les élections', "
                               "to_tsvector('gazeta_fr', 'les elections'))"));
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT Id FROM ARTICLE_FTS WHERE Words @@ "
                                           "to_tsquery('gazeta_fr', 'election')"))
                      .toInt(),
                  7);
    } else {
        // On the embedded engine, the index rowid carries the article id, so the match must return
        // 7.
        db.exec(QStringLiteral("INSERT INTO ARTICLE_FTS (rowid, Title) VALUES (7, 'Les élections')"));
        EXPECT_EQ(
            db.scalar(QStringLiteral("SELECT rowid FROM ARTICLE_FTS WHERE ARTICLE_FTS MATCH 'élection'"))
                .toInt(),
            7);
    }
    // Run again, the script changes nothing more.
    RunUpgradeScript(target, feedback, QStringLiteral(GAZETA_PROGRAM_DIR "/Maj/"),
                     AppConstants::UpgradeScriptName());
    // The queue still holds its one row, so the second run did not replace DOCUMENTTEXT.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM DOCUMENTTEXT")).toInt(), 1);
}

// A database of version 1.35 gets the tree versions, the dossiers' code
// counters and, on a server, the change log with its triggers.
TEST_F(UpgradeTest, TheShippedScriptGivesADatabaseOfThePreviousVersionTheTeamTables)
{
    // Drops the tree versions, the dossiers' CodeCount column and, on the server, the change log
    // with its functions. The stored version is set to 1.35.
    db.exec(QStringLiteral("DROP TABLE TREE_VERSION"));
    db.exec(QStringLiteral("ALTER TABLE PROFILES DROP COLUMN CodeCount"));
    if (OnServerEngine()) {
        db.exec(QStringLiteral("DROP TABLE CHANGE_LOG"));
        db.exec(QStringLiteral("DROP FUNCTION gazeta_watch_table(text, text, text)"));
        db.exec(QStringLiteral("DROP FUNCTION gazeta_log_changes() CASCADE"));
    }
    SetSchemaVersion(db, QStringLiteral("OBJECT_VAL_STR"), QStringLiteral("VALUE"), QStringLiteral("1.35"));

    UpgradeOptions options;
    options.storeVersion = AppConstants::Version;
    for (int run = 0; run < 2; ++run) // the second run changes nothing more
        RunUpgradeScript(target, feedback, QStringLiteral(GAZETA_PROGRAM_DIR "/Maj/"),
                         AppConstants::UpgradeScriptName(), options);
    EXPECT_EQ(GetSchemaVersion(db), AppConstants::Version);
    // After the upgrade, three trees each have a version row at 0.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM TREE_VERSION WHERE Version=0")).toInt(), 3);
    EXPECT_TRUE(
        db.columns(QStringLiteral("PROFILES")).contains(QStringLiteral("CodeCount"), Qt::CaseInsensitive));
    // These writes go through the triggers that the script installs on the server.
    db.exec(QStringLiteral("INSERT INTO PROFILES (FullName, CodeCount) VALUES ('Presse', 12)"));
    db.exec(QStringLiteral("INSERT INTO ARTICLE (Id_File, Title) VALUES (1, 'Un'), (1, 'Deux')"));
    db.exec(QStringLiteral("UPDATE TREE_VERSION SET Version=Version+1 WHERE TreeName='TREE_CATEGORY'"));
    if (OnServerEngine()) {
        // One row per statement and dossier; the key when one row was reached.
        QSqlQuery q =
            db.select(QStringLiteral("SELECT TableName, Id_File, RowKey FROM CHANGE_LOG ORDER BY Id"));
        // For example: the PROFILES insert logs the new dossier's id as both Id_File and RowKey.
        // The two-row ARTICLE insert logs dossier 1 with no key. The TREE_VERSION update logs
        // neither.
        QStringList rows;
        // NULL prints as "-", so a missing dossier or key shows up in the compared text.
        auto text = [&q](int column) {
            return q.isNull(column) ? QStringLiteral("-") : q.value(column).toString();
        };
        while (q.next())
            rows << QStringLiteral("%1 %2 %3").arg(text(0), text(1), text(2));
        const QString dossier = db.scalar(QStringLiteral("SELECT MAX(ID) FROM PROFILES")).toString();
        EXPECT_EQ(rows, (QStringList{QStringLiteral("PROFILES %1 %1").arg(dossier),
                                     QStringLiteral("ARTICLE 1 -"), QStringLiteral("TREE_VERSION - -")}));
    }
}

TEST_F(UpgradeTest, TheKeywordGuardSkipsItsWholeBlockOnADatabaseThatHasTheColumn)
{
    run(QStringLiteral("NotFieldExists(ARTICLE.Keyword)\n"
                       "SqlExe{ALTER TABLE ARTICLE ADD COLUMN Keyword TEXT}\n"
                       "SqlExe{DROP TABLE BACKUP}\n"
                       "END\n"));
    // The guard skipped every line up to END, so the DROP TABLE in the block never ran.
    EXPECT_TRUE(db.hasTable(QStringLiteral("BACKUP")));
    const QStringList log = logLines(scratch.root());
    EXPECT_EQ(log.filter(QStringLiteral("déjà effectuée")).size(), 1);
    // No statement was logged, because nothing in the skipped block ran.
    EXPECT_TRUE(log.filter(QStringLiteral("SQL:")).isEmpty());
}

TEST_F(UpgradeTest, AScriptThatFailsPartWayChangesNothingAndNamesTheLine)
{
    // The version is preset to 1.20 so the test can check that the 1.34 passed as storeVersion is
    // never written when a run fails.
    SetSchemaVersion(db, QStringLiteral("OBJECT_VAL_STR"), QStringLiteral("VALUE"), QStringLiteral("1.20"));
    struct Case
    {
        QString failingLine;
        QString reason;
    };
    const QList<Case> cases = {
        {QStringLiteral("SqlExe{INSERT INTO NOSUCH VALUES (1)}"), QStringLiteral("NOSUCH")},
        {QStringLiteral("NotFieldExists(NOSUCH.Id)"), QStringLiteral("La table NOSUCH n'existe pas.")},
        {QStringLiteral("TableEmpty(NOSUCH)"), QStringLiteral("La table NOSUCH n'existe pas.")},
        {QStringLiteral("NotTableExists(BACKUP)"), QStringLiteral("END")},
    };
    for (const Case &c : cases) {
        // The log is cleared for each case, so the counts below reflect only that case's run.
        QFile::remove(UpgradeLogPath(scratch.root()));
        UpgradeOptions options;
        options.deleteScript = true;
        options.storeVersion = QStringLiteral("1.34");
        try {
            run(QStringLiteral("SqlExe{INSERT INTO BACKUP (Description) VALUES ('avant')}\n"
                               "SqlExe{CREATE TABLE NOUVELLE (Id INTEGER)}\n") +
                    c.failingLine +
                    QStringLiteral("\nSqlExe{INSERT INTO BACKUP (Description) VALUES ('après')}\n"),
                options);
            // Reached only when the script ran to its end without throwing.
            ADD_FAILURE() << "no failure for " << c.failingLine.toStdString();
        } catch (const UpgradeFailure &e) {
            EXPECT_EQ(e.lineNumber, 3) << c.failingLine.toStdString();
            EXPECT_EQ(e.line, c.failingLine);
            EXPECT_TRUE(e.message().contains(QStringLiteral("ligne 3"))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(c.reason)) << e.message().toStdString();
        }
        EXPECT_TRUE(backupDescriptions().isEmpty()) << c.failingLine.toStdString();
        EXPECT_FALSE(db.hasTable(QStringLiteral("NOUVELLE")));
        EXPECT_EQ(GetSchemaVersion(db), QStringLiteral("1.20"));
        // Kept for the next start, and the log says where it stopped, not that it ended.
        EXPECT_TRUE(QFile::exists(scratch.root() + QStringLiteral("test.maj")));
        const QStringList log = logLines(scratch.root());
        EXPECT_EQ(log.filter(QStringLiteral("interrompue à la ligne 3")).size(), 1);
        EXPECT_TRUE(log.filter(QStringLiteral("MISE A JOUR TERMINE")).isEmpty());
    }
}

TEST_F(UpgradeTest, ACompleteRunStoresTheVersionAndRemovesTheDataFolderScript)
{
    UpgradeOptions options;
    options.deleteScript = true;
    options.storeVersion = QStringLiteral("1.35");
    // Both options apply here because the single line succeeds.
    run(QStringLiteral("SqlExe{INSERT INTO BACKUP (Description) VALUES ('fait')}\n"), options);
    EXPECT_EQ(GetSchemaVersion(db), QStringLiteral("1.35"));
    EXPECT_EQ(backupDescriptions(), QStringList{QStringLiteral("fait")});
    EXPECT_FALSE(QFile::exists(scratch.root() + QStringLiteral("test.maj")));
}

TEST_F(UpgradeTest, TheBackupQuestionMakesACompactedCopyOnlyOnYes)
{
    // Only the embedded engine makes this backup, because the copy is of the database file itself.
    SKIP_ON_SERVER_ENGINE(
        "La copie de sauvegarde d'une mise à jour est une copie compactée du fichier de la base intégrée.");
    db.exec(QStringLiteral("INSERT INTO BACKUP (Description) VALUES ('avant la mise à jour')"));
    const QString folder = scratch.root() + QStringLiteral("Backup/Maj/");
    UpgradeOptions options;
    options.offerBackup = true;

    // Answering no makes no file, but the question is still asked, as the first message.
    feedback.answer = false;
    UpgradeResult result = run(QStringLiteral("SqlExe{DELETE FROM BACKUP}\n"), options);
    EXPECT_TRUE(result.backupFile.isEmpty());
    EXPECT_TRUE(ListFiles(folder, QStringLiteral("*.bkp")).isEmpty());
    EXPECT_TRUE(
        feedback.messages.first().text.contains(QStringLiteral("Souhaitez-vous effectuer une sauvegarde")));

    db.exec(QStringLiteral("INSERT INTO BACKUP (Description) VALUES ('avant la mise à jour')"));
    feedback.answer = true;
    result = run(QStringLiteral("SqlExe{DELETE FROM BACKUP}\n"), options);
    // The copy goes to Backup/Maj under the data folder, named with fourteen digits and the .bkp
    // extension.
    static const QRegularExpression name(
        QStringLiteral("/Backup/Maj/GAZETA_ACCESS_BACKUP_MAJ_\\d{14}\\.bkp$"));
    EXPECT_TRUE(name.match(result.backupFile).hasMatch()) << result.backupFile.toStdString();
    // The copy holds the rows from before the run; the live database went on with the script.
    Database copy;
    // Opened on its own, the copy still shows the row that the script then deleted from the live
    // database.
    copy.openFile(result.backupFile);
    EXPECT_EQ(copy.scalar(QStringLiteral("SELECT COUNT(*) FROM BACKUP")).toInt(), 1);
    EXPECT_TRUE(backupDescriptions().isEmpty());
}

TEST_F(UpgradeTest, PictureCommandsWorkOnTheBlobsAndWriteFilesOnlyWithTheCommit)
{
    const QByteArray jpeg = smallJpeg();
    // Row 5 has a NULL blob, so it shows that no file is written when there is no picture.
    db.exec(QStringLiteral("INSERT INTO DOCUMENTIMG (Id, Img) VALUES (4, ?), (5, NULL)"), {jpeg});
    db.exec(QStringLiteral("INSERT INTO AUTHOR (Id, Img1) VALUES (2, ?)"), {jpeg});
    // The extraction writes Images/Doc plus the row id plus .jpg in the database folder and clears
    // the blob. The resize fits each picture into a white 20 x 20 box.
    run(QStringLiteral(
        "ExtractJpegImage('DOCUMENTIMG','Img','Doc')\n"
        "ResizeBitmapInDataBase('AUTHOR','Img1','20','20') ResizeBitmapDataBaseInWhiteRect\n"));
    EXPECT_EQ(readFile(scratch.dbDir + QStringLiteral("Images/Doc4.jpg")), jpeg);
    EXPECT_FALSE(QFile::exists(scratch.dbDir + QStringLiteral("Images/Doc5.jpg")));
    EXPECT_TRUE(db.scalar(QStringLiteral("SELECT Img FROM DOCUMENTIMG WHERE Id=4")).isNull());
    const QImage boxed =
        QImage::fromData(db.scalar(QStringLiteral("SELECT Img1 FROM AUTHOR WHERE Id=2")).toByteArray());
    // 8 x 6 scaled to a width of 20 is 20 x 15. That leaves 5 white rows above and below the
    // picture, and (10, 0) falls in the top band.
    EXPECT_EQ(boxed.size(), QSize(20, 20));
    // 8 x 6 fitted into 20 x 20 leaves white bands above and below.
    EXPECT_EQ(boxed.pixelColor(10, 0), QColor(Qt::white));

    // Thumbnails are bitmaps in the blobs: converted in place to JPEG; a
    // copy-extraction writes the file and keeps the blob.
    QImage thumbnail(30, 20, QImage::Format_RGB888);
    // PictureToBlob stores the thumbnail as the bitmap blob that the conversion works on.
    thumbnail.fill(Qt::blue);
    db.exec(QStringLiteral("INSERT INTO MAGAZINE (Id, ImgMini1) VALUES (7, ?)"), {PictureToBlob(thumbnail)});
    run(QStringLiteral("ConvertBitmapToJpegInDataBase('MAGAZINE','ImgMini1')\n"
                       "ExtractImageToJpeg('MAGAZINE','ImgMini1','Magazine') ExtractImageToJpegCopy\n"));
    const QByteArray converted =
        db.scalar(QStringLiteral("SELECT ImgMini1 FROM MAGAZINE WHERE Id=7")).toByteArray();
    // JPEG data begins with the bytes FF D8, so this shows that the blob was rewritten as JPEG.
    EXPECT_TRUE(converted.startsWith("\xFF\xD8")) << converted.left(4).toHex().toStdString();
    EXPECT_EQ(QImage::fromData(converted).size(), QSize(30, 20));
    // The copy-extraction wrote Magazine7.jpg from the converted blob at the same size.
    EXPECT_EQ(QImage(scratch.dbDir + QStringLiteral("Images/Magazine7.jpg")).size(), QSize(30, 20));

    // A failure after an extraction leaves neither the file nor the cleared blob.
    db.exec(QStringLiteral("INSERT INTO DOCUMENTIMG (Id, Img) VALUES (6, ?)"), {jpeg});
    EXPECT_THROW(run(QStringLiteral("ExtractJpegImage('DOCUMENTIMG','Img','Doc')\nSqlExe{BAD SQL}\n")),
                 UpgradeFailure);
    EXPECT_FALSE(QFile::exists(scratch.dbDir + QStringLiteral("Images/Doc6.jpg")));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT Img FROM DOCUMENTIMG WHERE Id=6")).toByteArray(), jpeg);
    // No staged .maj-part file is left in Images after the failure.
    EXPECT_TRUE(ListFiles(scratch.dbDir + QStringLiteral("Images/"), QStringLiteral("*.maj-part")).isEmpty());

    // A prefix that would leave the Images folder is refused.
    EXPECT_THROW(run(QStringLiteral("ExtractJpegImage('DOCUMENTIMG','Img','../Doc')\n")), UpgradeFailure);
    // The refused "../" prefix wrote nothing into the database folder.
    EXPECT_FALSE(QFile::exists(scratch.dbDir + QStringLiteral("Doc6.jpg")));
}

namespace {

// Every table with its columns (name, declared type, not null, default, key)
// and every index with its columns, as the engine reports them.
QStringList layoutOf(Database &db)
{
    QStringList layout;
    QSqlQuery objects = db.select(QStringLiteral(
        "SELECT type, name, tbl_name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY name"));
    QList<QStringList> rows;
    while (objects.next())
        rows << QStringList{objects.value(0).toString(), objects.value(1).toString(),
                            objects.value(2).toString()};
    for (const QStringList &row : rows) {
        const bool table = row.at(0) == QLatin1String("table");
        // table_info gives name, type, not null, default and key in columns 1 to 5. index_info
        // gives the column name in column 2.
        QSqlQuery info = db.select(
            QStringLiteral("PRAGMA %1(%2)")
                .arg(table ? QStringLiteral("table_info") : QStringLiteral("index_info"), row.at(1)));
        QStringList columns;
        while (info.next())
            columns << (table ? QStringLiteral("%1 %2 %3 %4 %5")
                                    .arg(info.value(1).toString(), info.value(2).toString(),
                                         info.value(3).toString(), info.value(4).toString(),
                                         info.value(5).toString())
                              : info.value(2).toString());
        // Each line reads like "table ARTICLE on ARTICLE:" followed by the column entries, so two
        // layouts compare as lists of text.
        layout << row.at(0) + QLatin1Char(' ') + row.at(1) + QStringLiteral(" on ") + row.at(2) +
                      QStringLiteral(": ") + columns.join(QStringLiteral(", "));
    }
    return layout;
}

} // namespace

TEST(ShippedUpgradeScript, BringsADatabaseOfTheOlderLayoutToTheCurrentSchema)
{
    ScratchDatabase scratch;
    AppContext &context = scratch.context;
    // The scratch file is removed so that CreateOlderDatabase builds the older layout at the same
    // path. An empty result means it succeeded.
    QFile::remove(scratch.file);
    ASSERT_EQ(CreateOlderDatabase(scratch.file), QString());
    // The program folder with the shipped script and statistics saved as files by the older version.
    const QString programDir = scratch.root() + QStringLiteral("program/");
    context.paths.programDir = programDir;
    QDir().mkpath(programDir + QStringLiteral("Maj"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(GAZETA_PROGRAM_DIR "/Maj/") + AppConstants::UpgradeScriptName(),
                            programDir + QStringLiteral("Maj/") + AppConstants::UpgradeScriptName()));
    // A tree of two nodes, the second indented with a tab, and one saved query. The upgrade must
    // load both into STAT_TREE and STAT_QUERY and add {ARTICLE.Id} to the query.
    writeFile(programDir + QStringLiteral("Stat/StatTree.def"), "Presse 0\r\n\tPar magazine 1\r\n");
    writeFile(programDir + QStringLiteral("Stat/Par magazine.stq"),
              "Par magazine\r\nMagazine[MAGAZINE.Title-0]\r\n");

    const QByteArray jpeg = smallJpeg();
    {
        // Opened in its own scope, so this connection closes before the upgrade opens the file.
        Database older;
        older.openFile(scratch.file);
        older.exec(QStringLiteral("INSERT INTO DOCUMENTIMG (Id, Id_Ref, Img) VALUES (3, 1, ?)"), {jpeg});
        older.exec(QStringLiteral("INSERT INTO ARTICLE (Id, Id_File, Title) VALUES (1, 1, 'Ancien')"));
    }

    context.database = std::make_unique<Database>();
    Database &db = *context.database;
    scratch.open(db);
    RecordingFeedback feedback;
    // Returns true when an upgrade was run.
    ASSERT_TRUE(RunVersionUpgrade(context, feedback));

    Database fresh;
    fresh.openFile(TemplateDatabasePath());
    // After the upgrade, the layout must match the template database that new databases come from,
    // table by table and index by index.
    EXPECT_EQ(layoutOf(db), layoutOf(fresh));
    EXPECT_EQ(GetSchemaVersion(db), AppConstants::Version);
    // The added keyword column compares without regard to case, as the others do.
    db.exec(QStringLiteral("UPDATE ARTICLE SET Keyword='Football' WHERE Id=1"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM ARTICLE WHERE Keyword='FOOTBALL'")).toInt(), 1);
    // The article of the older file gets its French sort key (as on the next opening).
    EXPECT_EQ(RepairSortKeys(db), 1);
    // Document 3's picture was moved to Images/Doc3.jpg and its blob cleared, as ExtractJpegImage
    // does.
    EXPECT_EQ(readFile(scratch.dbDir + QStringLiteral("Images/Doc3.jpg")), jpeg);
    EXPECT_TRUE(db.scalar(QStringLiteral("SELECT Img FROM DOCUMENTIMG WHERE Id=3")).isNull());
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM STAT_TREE")).toInt(), 2);
    EXPECT_EQ(
        db.scalar(QStringLiteral("SELECT q.[Query] FROM STAT_QUERY q JOIN STAT_TREE t ON t.Id=q.Id_Tree "
                                 "WHERE t.NodeTitle='Par magazine' AND t.NodeType=2"))
            .toString(),
        QStringLiteral("Par magazine\r\nMagazine[MAGAZINE.Title-0]{ARTICLE.Id}"));

    // At the current version there is nothing more to do.
    EXPECT_FALSE(RunVersionUpgrade(context, feedback));
    // Run again by hand, the guards keep every change from being made twice.
    RunUpgradeScript(UpgradeTarget{&db, scratch.dbDir, scratch.root(), programDir}, feedback,
                     programDir + QStringLiteral("Maj/"), AppConstants::UpgradeScriptName());
    // The guards skipped every block, so the second run left the layout and the two statistics
    // nodes as they were.
    EXPECT_EQ(layoutOf(db), layoutOf(fresh));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM STAT_TREE")).toInt(), 2);
}

TEST(UpgradeStartup, DataFolderScriptsRunAtStartAndAFailureStopsTheProgram)
{
    TempHome env;
    // Every RunCli call runs in the temporary home. init prints the data folder and database file,
    // and these are read from its output.
    CliRun init = RunCli({QStringLiteral("init")});
    ASSERT_EQ(init.exitCode, 0) << init.errors.toStdString();
    const QString dataDir =
        init.out.section(QStringLiteral("data_folder: "), 1).section(QLatin1Char('\n'), 0, 0);
    const QString file = init.out.section(QStringLiteral("database_file: "), 1).trimmed();

    // A failing script stops the start: the program does not go on with a half-changed database.
    writeFile(
        dataDir + QStringLiteral("essai.maj"),
        "SqlExe{INSERT INTO BACKUP (Description) VALUES ('essai')}\nSqlExe{INSERT INTO NOSUCH VALUES (1)}\n");
    // The info command starts the program, and start-up runs the data folder's scripts first.
    CliRun failed = RunCli({QStringLiteral("info")});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_TRUE(failed.errors.contains(QStringLiteral("ligne 2"))) << failed.errors.toStdString();
    EXPECT_TRUE(QFile::exists(dataDir + QStringLiteral("essai.maj")));
    {
        Database db;
        db.openFile(file);
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM BACKUP")).toInt(), 0);
    }

    // Mended, it runs at the next start, is removed and the version is stored.
    writeFile(dataDir + QStringLiteral("essai.maj"),
              "SqlExe{INSERT INTO BACKUP (Description) VALUES ('essai')}\n");
    // The same start now completes the script, removes it and stores the program's version.
    CliRun info = RunCli({QStringLiteral("info")});
    EXPECT_EQ(info.exitCode, 0) << info.errors.toStdString();
    EXPECT_TRUE(info.out.contains(QStringLiteral("rows BACKUP: 1"))) << info.out.toStdString();
    EXPECT_TRUE(info.out.contains(QStringLiteral("schema_version: ") + AppConstants::Version));
    EXPECT_FALSE(QFile::exists(dataDir + QStringLiteral("essai.maj")));
}

TEST(UpgradeCommandLine, RunsTheScriptOnTheDatabaseAndFailsWithTheLine)
{
    TempHome env;
    CliRun init = RunCli({QStringLiteral("init")});
    ASSERT_EQ(init.exitCode, 0) << init.errors.toStdString();
    // The script sits outside the data folder, so the command must leave it in place.
    const QString script = env.path() + QStringLiteral("/ajout.maj");

    writeFile(script, "// Ajout\nNotTableExists(EXTRA)\nSqlExe{CREATE TABLE EXTRA (Id INTEGER)}\nEND\n");
    CliRun done = RunCli({QStringLiteral("upgrade"), script});
    EXPECT_EQ(done.exitCode, 0) << done.errors.toStdString();
    EXPECT_TRUE(done.out.contains(QStringLiteral("schema_version: ") + AppConstants::Version))
        << done.out.toStdString();
    EXPECT_TRUE(QFile::exists(script)); // the user's own file stays

    writeFile(script, "SqlExe{DROP TABLE EXTRA}\nTableEmpty(NOSUCH)\n");
    CliRun failed = RunCli({QStringLiteral("upgrade"), script});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_TRUE(failed.errors.contains(QStringLiteral("ligne 2"))) << failed.errors.toStdString();
    CliRun info = RunCli({QStringLiteral("info")});
    // EXTRA is still there with no rows, which shows the DROP was rolled back.
    EXPECT_TRUE(info.out.contains(QStringLiteral("rows EXTRA: 0"))) << info.out.toStdString();

    // A script that does not exist makes the command fail with a message.
    CliRun missing = RunCli({QStringLiteral("upgrade"), env.path() + QStringLiteral("/absent.maj")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_FALSE(missing.errors.isEmpty());
}

TEST(ShippedUpgradeScript, ADatabaseLeftInTheProgramFolderIsBroughtToTheProgramVersion)
{
    ScratchDatabase scratch;
    AppContext &context = scratch.context;
    const QString programDir = scratch.root() + QStringLiteral("program/");
    context.paths.programDir = programDir;
    // The database file name is taken relative to the program folder's Data folder, which gives
    // the path used below.
    context.dbConfig.OledbFileName = QStringLiteral("Access/GAZETA.MDB");
    QDir().mkpath(programDir + QStringLiteral("Maj"));
    QDir().mkpath(programDir + QStringLiteral("Data/Access"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(GAZETA_PROGRAM_DIR "/Maj/") + AppConstants::UpgradeScriptName(),
                            programDir + QStringLiteral("Maj/") + AppConstants::UpgradeScriptName()));
    const QString left = programDir + QStringLiteral("Data/Access/GAZETA.MDB");
    ASSERT_EQ(CreateOlderDatabase(left), QString());

    RecordingFeedback feedback;
    // Upgrades the database left in the program folder without asking anything or removing the
    // shipped script.
    UpgradeProgramFolderCopy(context, feedback);
    Database db;
    db.openFile(left);
    EXPECT_EQ(GetSchemaVersion(db), AppConstants::Version);
    EXPECT_TRUE(db.hasTable(QStringLiteral("STAT_QUERY")));
    // No question for that copy, and the script stays in the program folder.
    EXPECT_TRUE(feedback.messages.isEmpty());
    EXPECT_TRUE(QFile::exists(programDir + QStringLiteral("Maj/") + AppConstants::UpgradeScriptName()));
}
