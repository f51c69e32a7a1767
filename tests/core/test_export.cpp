/*
 * Tests the export of a dossier's articles to a delimited text file, and what surrounds it: field
 * captions and their SQL expressions, export scripts that list captions, and the command-line
 * export. ExportTest seeds two dossiers in a scratch database and runs ExportArticles with a
 * caption list, a separator and a WHERE line. It then compares the file's bytes with the expected
 * text encoded as Windows-1252 or UTF-8. A round trip through the import functions checks that
 * quoting keeps every value. A child process runs the command-line tool against a newly
 * initialised database.
 */
#include "TestSupport.h"

#include "exchange/ExportScript.h"
#include "exchange/TextExport.h"
#include "exchange/TextImport.h"
#include "search/CriteriaFile.h"
#include "search/SelectionCriteria.h"
#include "storage/Database.h"
#include "storage/TextHelpers.h"

#include <QFile>
#include <QProcess>
#include <QSqlQuery>

#include <gtest/gtest.h>

namespace {

// Returns a marker when the file is absent, so an unwritten file can never pass as empty output.
QByteArray ReadBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no file>");
}

// Builds the expected bytes with the Windows-1252 encoder, so each test compares exact bytes.
QByteArray Cp1252(const QString &text)
{
    QByteArray bytes;
    EncodeWindows1252(text, bytes);
    return bytes;
}

// Dossier 7: article 10 with two authors (the photographer linked second),
// a comment on two lines and a date; article 11 with no author, no magazine.
// Dossier 8 holds an article of the same author that must never show.
class ExportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        scratch.open(db);
        // Only the statement containing '?' gets the two-line comment bound; the others run
        // without parameters. Article 20 of dossier 8 shares author 5 with article 10.
        for (const char *sql :
             {"INSERT INTO PUBLISHER (Id, Id_File, Title) VALUES (1, -1, 'Presse Sud')",
              "INSERT INTO MAGAZINE (Id, Id_File, Id_Publisher, Title) VALUES (3, -1, 1, 'Le Midi')",
              "INSERT INTO AUTHOR (Id, Id_File, Name) VALUES (5, -1, 'Dupont'), (6, -1, 'Léa Martin')",
              "INSERT INTO ARTICLE (Id, Id_File, Id_Magazine, Title, Code, PressDate, PressYear, Comment) "
              "VALUES (10, 7, 3, 'Été chaud', 'A-1', '2008-03-07', 2008, ?), (11, 7, -1, 'Sans auteur', "
              "'A-2', "
              "NULL, NULL, NULL), "
              "(20, 8, 3, 'Autre dossier', 'B-1', NULL, NULL, NULL)",
              "INSERT INTO L_AUTHOR (Id, Id_File, Id_Author, Id_Ref, Category) VALUES "
              "(1, 7, 5, 10, 'Journaliste'), (2, 7, 6, 10, 'Photographe'), (3, 8, 5, 20, 'Journaliste')"})
            db.exec(QString::fromUtf8(sql), QString::fromUtf8(sql).contains(u'?')
                                                ? QVariantList{QStringLiteral("Première ligne\r\nseconde")}
                                                : QVariantList{});
        CatchUpKeyCounters(db);
    }

    QString out() const { return scratch.root() + QStringLiteral("out.txt"); }

    // Wraps ExportArticles with a single request; utf8 false means the file is written in
    // Windows-1252.
    ExportOutcome run(const QStringList &captions, const QString &separator, const QString &where,
                      bool utf8 = false)
    {
        ExportRequest request;
        request.captions = captions;
        request.separator = separator;
        request.whereLine = where;
        request.utf8 = utf8;
        return ExportArticles(db, request, out());
    }

    ScratchDatabase scratch;
    Database db;
    ReplaceOutputs replace; // the tests write out.txt again and again
};

} // namespace

TEST_F(ExportTest, OneLinePerArticleWithItsAuthorsJoined)
{
    QList<int> steps;
    ExportRequest request;
    request.captions = {QStringLiteral("Auteur(s)"), QStringLiteral("Commentaires"), QStringLiteral("Date"),
                        QStringLiteral("Editeur"), QStringLiteral("Titre")};
    request.separator = QStringLiteral(";");
    // Restricts the export to dossier 7, so article 20 of dossier 8 never appears, even though it
    // shares an author.
    request.whereLine = ExportWhereLine(7);
    // The callback receives the total and the position: 2,0 then 2,1 then 2,2, so it is called
    // once before the first article and once after each one.
    const ExportOutcome outcome =
        ExportArticles(db, request, out(), [&steps](int count, int position) { steps << count << position; });

    EXPECT_EQ(outcome.articles, 2);
    EXPECT_EQ(outcome.replacedValues, 0);
    // The header holds the captions in the order given, and each line ends in CRLF. Authors are
    // joined by ", " with their quality in parentheses, in link order. The comment that holds a
    // CRLF is quoted and kept whole. The date is written day/month/year. An article with no author
    // or magazine gives empty fields.
    EXPECT_EQ(
        ReadBytes(out()),
        Cp1252(QStringLiteral("Auteur(s);Commentaires;Date;Editeur;Titre\r\n"
                              "Dupont (Journaliste), Léa Martin (Photographe);\"Première ligne\r\nseconde\";"
                              "07/03/2008;Presse Sud;Été chaud\r\n"
                              ";;;;Sans auteur\r\n")));
    EXPECT_EQ(steps, (QList<int>{2, 0, 2, 1, 2, 2}));
}

// An author linked without a quality keeps the name; one linked twice is written once.
TEST_F(ExportTest, AuthorWithoutQualityKeepsItsName)
{
    // Link 4 (author 6, NULL category), link 5 (author 5, empty category) and link 6 (author 6
    // again). Both NULL and empty give the bare name, the repeat is dropped, and order follows the
    // first link of each author.
    db.exec(QStringLiteral("INSERT INTO L_AUTHOR (Id, Id_File, Id_Author, Id_Ref, Category) VALUES "
                           "(4, 7, 6, 11, NULL), (5, 7, 5, 11, ''), (6, 7, 6, 11, NULL)"));
    EXPECT_EQ(run({QStringLiteral("Titre"), QStringLiteral("Auteur(s)")}, QStringLiteral("|"),
                  ExportWhereLine(7) + QStringLiteral(" AND Article.Id=11"))
                  .articles,
              1);
    // The literal is split after the hex escape so that the next letter is not read as part of it.
    EXPECT_EQ(ReadBytes(out()), QByteArray("Titre|Auteur(s)\r\nSans auteur|L\xe9"
                                           "a Martin, Dupont\r\n"));
}

TEST_F(ExportTest, CharactersOutsideTheCodePageAreCountedOrKeptInUtf8)
{
    // "Œ" and "€" exist in Windows-1252; the snowman and the clef (beyond
    // 16 bits) do not, and each becomes one "?".
    db.exec(QStringLiteral("UPDATE ARTICLE SET Title='Œuvre ☃ à 5 €', Code='𝄞' WHERE Id=10"));
    const QStringList captions{QStringLiteral("Code"), QStringLiteral("Titre")};
    const QString where = ExportWhereLine(7) + QStringLiteral(" AND Article.Id=10");

    // Two replaced values here, one for each character outside the code page, one in each field.
    EXPECT_EQ(run(captions, QStringLiteral("\t"), where).replacedValues, 2);
    EXPECT_EQ(ReadBytes(out()), QByteArray("Code\tTitre\r\n?\t\x8cuvre ? \xe0 5 \x80\r\n"));

    // In UTF-8 every character can be written, so nothing is counted as replaced.
    EXPECT_EQ(run(captions, QStringLiteral("\t"), where, true).replacedValues, 0);
    EXPECT_EQ(QString::fromUtf8(ReadBytes(out())), QStringLiteral("Code\tTitre\r\n𝄞\tŒuvre ☃ à 5 €\r\n"));
}

TEST_F(ExportTest, SelectionRestrictsArticlesButKeepsTheirOtherAuthors)
{
    SelectionStore selection;
    // A single selection row on the author's name. It matches article 10 only, yet the output
    // lists both of its authors: the selection chooses articles but does not narrow the authors
    // column.
    selection.setRow(0, QStringLiteral("Nom de l'auteur"), QStringLiteral("Dupont"), QStringLiteral("="),
                     QString(), false);
    EXPECT_EQ(run({QStringLiteral("Auteur(s)"), QStringLiteral("Code")}, QStringLiteral(","),
                  ExportWhereLine(selection, 7))
                  .articles,
              1);
    // The value contains the comma separator, so it is quoted.
    EXPECT_EQ(ReadBytes(out()),
              Cp1252(QStringLiteral(
                  "Auteur(s),Code\r\n\"Dupont (Journaliste), Léa Martin (Photographe)\",A-1\r\n")));
}

TEST_F(ExportTest, NothingFoundWritesNoFile)
{
    QFile former(out());
    ASSERT_TRUE(former.open(QIODevice::WriteOnly));
    former.write("ancien");
    former.close();
    // Dossier 99 has no articles: nothing is exported, and the earlier file is left byte for byte
    // instead of being emptied or replaced.
    EXPECT_EQ(run({QStringLiteral("Titre")}, QStringLiteral(";"), ExportWhereLine(99)).articles, 0);
    EXPECT_EQ(ReadBytes(out()), QByteArray("ancien"));
}

// Hostile values exported, then imported into an empty dossier: every field
// comes back as it was, separators, quotes and line breaks included.
TEST_F(ExportTest, ExportThenImportGivesBackEveryField)
{
    // Article columns paired by position with the values below; they are both inserted and
    // compared after the round trip.
    const QStringList columns{
        "Title",     "Code",       "Subject",   "Reference", "PressNumber",  "Number", "PressDate",
        "PressWeek", "PressMonth", "PressYear", "Page",      "Paragraph",    "Line",   "Mark",
        "Category",  "Location",   "Language",  "Country",   "Appreciation", "Public", "Format",
        "Quality",   "WebLink1",   "WebLink2",  "Comment",   "Keyword",      "Misc01", "Misc02",
        "Misc03",    "Misc04",     "Misc05",    "Misc06",    "Misc07",       "Misc08", "Misc09",
        "Misc10",    "Misc11",     "Misc12"};
    // Values holding separators, quotes, tabs, pipes, line breaks of each kind (CRLF, LF and a
    // lone CR), outer spaces and characters specific to the code page, plus numbers for the
    // numeric columns.
    const QVariantList hostile{QStringLiteral("Le \"vrai\" titre; suite"),
                               QStringLiteral("C;1"),
                               QStringLiteral("  espaces  "),
                               QStringLiteral("\"entre guillemets\""),
                               1500,
                               QStringLiteral("5\""),
                               QStringLiteral("2008-03-07"),
                               10,
                               QStringLiteral("Mars"),
                               2008,
                               QStringLiteral("12\t13"),
                               QStringLiteral("a,b"),
                               QStringLiteral("x|y"),
                               QStringLiteral("Marque (a)"),
                               QStringLiteral("Presse/Régionale"),
                               QStringLiteral("Sud;Ouest"),
                               QStringLiteral("Français"),
                               QStringLiteral("France"),
                               QStringLiteral("Bon"),
                               QStringLiteral("Tous"),
                               QStringLiteral("A4"),
                               QStringLiteral("Neuf"),
                               QStringLiteral("http://a.fr/?a=1;b=2"),
                               QStringLiteral("https://b.fr/\"x\""),
                               QStringLiteral("ligne 1\r\nligne 2\n\"trois\";4\r"),
                               QStringLiteral("mot1; mot2"),
                               QStringLiteral("Libre 1"),
                               QStringLiteral(";"),
                               QStringLiteral("\"\""),
                               QStringLiteral("'apostrophe'"),
                               QStringLiteral("\""),
                               QStringLiteral("Œuvre"),
                               QStringLiteral("€"),
                               QStringLiteral(" "),
                               QStringLiteral("«»"),
                               QStringLiteral("dix"),
                               QStringLiteral("a\nb"),
                               QStringLiteral("fin\r\nde ligne")};
    // One placeholder per column, so the hostile values are bound rather than written into the
    // SQL.
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    // A magazine title and author names holding quotes, separators or a comma, so their names must
    // survive quoting in order to be found again on import.
    db.exec(QStringLiteral("INSERT INTO MAGAZINE (Id, Id_File, Title) VALUES (40, -1, ?)"),
            {QStringLiteral("Le \"Petit\" Journal; édition")});
    db.exec(
        QStringLiteral("INSERT INTO AUTHOR (Id, Id_File, Name) VALUES (41, -1, ?), (42, -1, ?), (43, -1, ?)"),
        {QStringLiteral("Martin, Léa"), QStringLiteral("Jean \"Le Grand\""), QStringLiteral("Zoé")});
    // Column names are bracketed and the values bound by position.
    db.exec(QStringLiteral("INSERT INTO ARTICLE (Id, Id_File, Id_Magazine, [%1]) VALUES (50, 30, 40, %2)")
                .arg(columns.join(QStringLiteral("], [")), marks.join(QStringLiteral(", "))),
            hostile);
    // Article 51 has only a title and a last free field that ends in a line break, so its record
    // ends inside a quoted value.
    db.exec(QStringLiteral("INSERT INTO ARTICLE (Id, Id_File, Title, Misc12) VALUES (51, 30, 'Seul', ?)"),
            {QStringLiteral("dernier\r\nchamp")});
    db.exec(QStringLiteral("INSERT INTO L_AUTHOR (Id, Id_File, Id_Author, Id_Ref, Category) VALUES "
                           "(60, 30, 41, 50, 'Journaliste'), (61, 30, 42, 50, 'Photo (pigiste)'), "
                           "(62, 30, 43, 50, NULL)"));
    // The first free field's label for dossier 30 holds a separator and quotes, and it ends up in
    // the header caption.
    db.exec(QStringLiteral("INSERT INTO CUSTOMLAB (Id_File, Article_Misc01) VALUES (30, ?)"),
            {QStringLiteral("Rubrique; ou \"pas\"")});
    CatchUpKeyCounters(db);

    ExportRequest request;
    // Every offered caption, with dossier 30's free-field labels in parentheses.
    request.captions = ExportCaptions(ExportFreeFieldLabels(db, 30));
    request.separator = QStringLiteral(";");
    request.whereLine = ExportWhereLine(30);
    ASSERT_EQ(ExportArticles(db, request, out()).articles, 2);

    QStringList lines;
    QString error;
    // Reads the exported file as lines; the first line is the header used to link columns to
    // fields.
    ASSERT_TRUE(LoadImportFile(out(), lines, error)) << error.toStdString();
    ImportOptions options;
    options.dossierId = 31;
    options.separator = QStringLiteral(";");
    // The import captions are built with twelve empty labels while the header carries dossier 30's
    // label, yet every column is expected to link.
    options.links = AutomaticLinks(SplitImportLine(lines.first(), options.separator),
                                   ImportFieldCaptions(QStringList(12, QString())));
    // Every exported column links back to its field.
    EXPECT_EQ(options.links.size(), request.captions.size());
    ImportResult result;
    // Imports into dossier 31, which is empty, so every row found there comes from this file.
    ASSERT_TRUE(ImportArticlesFromFile(db, out(), options, result, error)) << error.toStdString();
    ASSERT_EQ(result.imported, 2) << result.error.toStdString();

    // Lists every column of each article plus its magazine title as name=value, then each author
    // link as name and category, in key order, so two dossiers can be compared field by field.
    auto rows = [this, &columns](int dossier) {
        QStringList out;
        QSqlQuery q =
            db.exec(QStringLiteral(
                        "SELECT A.[%1], M.Title FROM ARTICLE A LEFT JOIN MAGAZINE M ON M.Id = A.Id_Magazine "
                        "WHERE A.Id_File=? ORDER BY A.Id")
                        .arg(columns.join(QStringLiteral("], A.["))),
                    {dossier});
        // i goes one past the last column: that extra index is the joined magazine title.
        while (q.next())
            for (int i = 0; i <= columns.size(); ++i)
                out << QStringLiteral("%1=%2").arg(
                    i < columns.size() ? columns.at(i) : QStringLiteral("Magazine"), q.value(i).toString());
        QSqlQuery a =
            db.exec(QStringLiteral("SELECT U.Name, L.Category FROM L_AUTHOR L JOIN AUTHOR U ON U.Id = "
                                   "L.Id_Author WHERE L.Id_File=? ORDER BY L.Id"),
                    {dossier});
        while (a.next())
            out << QStringLiteral("auteur=%1 (%2)").arg(a.value(0).toString(), a.value(1).toString());
        return out;
    };
    // The imported dossier matches the exported one field for field, authors and magazine
    // included.
    EXPECT_EQ(rows(31), rows(30));
    // Nothing new beside the articles: the magazine and the authors were found by name.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM MAGAZINE")).toInt(), 2);
    // Still two magazines (3 and 40) and five authors (5, 6 and 41 to 43): the import found them
    // by name and created none.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM AUTHOR")).toInt(), 5);
}

// A field named many times is exported once; a caption naming no field is told.
TEST_F(ExportTest, RepeatedCaptionsOnceUnknownOnesNamed)
{
    // Two thousand copies of one caption plus repeats, an unknown caption, and two captions for
    // the second free field that differ only in their label.
    QStringList captions(2000, QStringLiteral("Auteur(s)"));
    captions << QStringLiteral("Titre") << QStringLiteral("Rédaction") << QStringLiteral("Titre")
             << QStringLiteral("Champ paramètrable n°2 (a)") << QStringLiteral("Champ paramètrable n°2 (b)");
    // Each field is written once, where it first appears. The second caption of free field 2 is
    // dropped, so the label in parentheses does not tell fields apart.
    const ExportOutcome outcome = run(captions, QStringLiteral("|"), ExportWhereLine(7));
    EXPECT_EQ(outcome.articles, 2);
    EXPECT_EQ(outcome.unknownCaptions, QStringList{QStringLiteral("Rédaction")});
    // Only the header is compared: the bytes before the first carriage return.
    EXPECT_EQ(ReadBytes(out()).left(ReadBytes(out()).indexOf('\r')),
              Cp1252(QStringLiteral("Auteur(s)|Titre|Champ paramètrable n°2 (a)")));
    // The summary ends with a line naming the unknown caption, after a carriage return.
    EXPECT_TRUE(
        ExportDoneText(outcome).endsWith(QStringLiteral("\rChamps inconnus, non exportés : « Rédaction ».")))
        << ExportDoneText(outcome).toStdString();

    // Only unknown captions, or a folder named as the file: refused in French.
    EXPECT_THROW(run({QStringLiteral("Rédaction")}, QStringLiteral(";"), ExportWhereLine(7)),
                 std::runtime_error);
    ExportRequest request;
    request.captions = {QStringLiteral("Titre")};
    request.whereLine = ExportWhereLine(7);
    try {
        // The scratch root is a folder, and using it as the output must raise an error whose text
        // says so.
        ExportArticles(db, request, scratch.root());
        ADD_FAILURE() << "a folder was written as a file";
    } catch (const std::runtime_error &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("est un dossier"))) << e.what();
    }
}

TEST(ExportFields, CaptionsExpressionsAndOrder)
{
    const QStringList offered = ExportCaptions({QStringLiteral("Rubrique")});
    // 29 fixed captions followed by the 12 free fields. Each free field carries its label in
    // parentheses, and empty parentheses when no label is given.
    ASSERT_EQ(offered.size(), 29 + 12);
    EXPECT_EQ(offered.at(29), QStringLiteral("Champ paramètrable n°1 (Rubrique)"));
    EXPECT_EQ(offered.last(), QStringLiteral("Champ paramètrable n°12 ()"));

    // Each case gives a caption and the expression expected for it. The label in parentheses is
    // ignored, and a caption with no parentheses is also accepted. Field 13 does not exist, and
    // the lookup is case-sensitive, so "titre" is unknown. The aliases are ArticleMisc01 for field
    // 1 but ArticleMisc010 and ArticleMisc012 for fields 10 and 12.
    const struct
    {
        const char *caption;
        const char *expression; // empty: not a field of the export
    } cases[] = {
        {"Langue", "Article.[Language] as [Language]"},
        {"Champ paramètrable n°1 (autre libellé)", "Article.[Misc01] as [ArticleMisc01]"},
        {"Champ paramètrable n°10 (Rubrique)", "Article.[Misc10] as [ArticleMisc010]"},
        {"Champ paramètrable n°12", "Article.[Misc12] as [ArticleMisc012]"},
        {"Champ paramètrable n°13", ""},
        {"titre", ""},
    };
    for (const auto &c : cases) {
        ExportField field;
        const bool known = LookupExportField(QString::fromUtf8(c.caption), field);
        EXPECT_EQ(known, *c.expression != 0) << c.caption;
        if (known) {
            EXPECT_EQ(field.expression(), QString::fromUtf8(c.expression)) << c.caption;
        }
    }

    QStringList captions{QStringLiteral("Titre"),     QStringLiteral("Etat"),
                         QStringLiteral("Auteur(s)"), QStringLiteral("Champ paramètrable n°2 ()"),
                         QStringLiteral("Année"),     QStringLiteral("Champ paramètrable n°10 ()"),
                         QStringLiteral("Code")};
    // Plain text order: "n°10" sorts before "n°2" because '1' comes before '2'.
    SortExportCaptions(captions);
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Année"), QStringLiteral("Auteur(s)"),
                                     QStringLiteral("Champ paramètrable n°10 ()"),
                                     QStringLiteral("Champ paramètrable n°2 ()"), QStringLiteral("Code"),
                                     QStringLiteral("Etat"), QStringLiteral("Titre")}));
}

TEST(ExportScript, ReadAndWrittenAgainByteForByte)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/liste.xpt");
    // A script in Windows-1252 with CRLF after every caption, the last one included. The literal
    // is split after the hex escapes so that the next characters stay separate.
    const QByteArray bytes("Ann\xe9"
                           "e\r\nAuteur(s)\r\nChamp param\xe8trable n\xb0"
                           "1 (R\xe9"
                           "f.)\r\nTitre\r\n");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // The captions come back decoded from Windows-1252, one per line.
    const QStringList captions = ReadExportScript(path);
    EXPECT_EQ(captions,
              (QStringList{QStringLiteral("Année"), QStringLiteral("Auteur(s)"),
                           QStringLiteral("Champ paramètrable n°1 (Réf.)"), QStringLiteral("Titre")}));
    const QString copy = dir.path() + QStringLiteral("/copie.xpt");
    WriteExportScript(copy, captions);
    // Writing the captions back gives exactly the same bytes, the final CRLF included.
    EXPECT_EQ(ReadBytes(copy), bytes);

    // Missing, a folder, or not text at all: a French message naming the file.
    const QString binary = dir.path() + QStringLiteral("/image.xpt");
    {
        QFile file(binary);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Binary bytes with zeros inside; the length is given so all 16 are written.
        file.write(QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    }
    // A missing file, the folder itself and a binary file must each raise an error that names the
    // path and the export script.
    for (const QString &path : {dir.path() + QStringLiteral("/absent.xpt"), dir.path(), binary}) {
        try {
            ReadExportScript(path);
            ADD_FAILURE() << "read " << path.toStdString();
        } catch (const std::runtime_error &e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(path)) << e.what();
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("script d'exportation")))
                << e.what();
        }
    }
}

TEST(ExportCommand, ExportsTheDossierOrItsSelection)
{
    TempHome env;
    // Runs the command-line program with the given arguments and waits up to 60 seconds. It
    // returns the exit code and standard output, and fills in standard error when asked.
    auto cli = [](const QStringList &args, QString *errors = nullptr) {
        QProcess process;
        process.start(QStringLiteral(GAZETA_CLI), args);
        process.waitForFinished(60000);
        if (errors)
            *errors = QString::fromUtf8(process.readAllStandardError());
        return std::make_pair(process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()));
    };
    // init prints the path of the database it created after "database_file: ", and that path is
    // read from the output.
    auto [code, output] = cli({QStringLiteral("init")});
    ASSERT_EQ(code, 0);
    {
        // The connection lives only inside this block, so it is closed before the program runs
        // again.
        Database db;
        db.openFile(output.section(QStringLiteral("database_file: "), 1).trimmed());
        for (const char *sql :
             {"INSERT INTO PROFILES (ID, LoginName) VALUES (7, 'Presse')",
              "INSERT INTO CUSTOMLAB (Id_File, Article_Misc02) VALUES (7, 'Rubrique')",
              "INSERT INTO ARTICLE (Id, Id_File, Title, Code, Misc02) VALUES (10, 7, 'Zèbre', 'Z', 'Faune'), "
              "(11, 7, 'Autre', 'A', NULL)"})
            db.exec(QString::fromUtf8(sql), QString::fromUtf8(sql).contains(u'?')
                                                ? QVariantList{QStringLiteral("Première ligne\r\nseconde")}
                                                : QVariantList{});
        CatchUpKeyCounters(db);
    }
    SelectionStore store;
    // A selection on the title with the pattern "Z%" and "=" matches one article only, as the
    // second export's count shows.
    store.setRow(0, QStringLiteral("Titre"), QStringLiteral("Z%"), QStringLiteral("="), QString(), false);
    const QString req = env.path() + QStringLiteral("/z.req");
    // Saved as a criteria file for --where-file.
    WriteCriteriaFile(req, store);
    const QString out = env.path() + QStringLiteral("/sortie.txt");

    QString errors;
    // The dossier is chosen by name and the fields by a comma list in the order typed. Free field
    // 2 is named without a label, yet the header writes the dossier's label. --replace allows
    // out.txt to be overwritten.
    std::tie(code, output) =
        cli({QStringLiteral("export"), QStringLiteral("--dossier"), QStringLiteral("Presse"),
             QStringLiteral("--fields"), QStringLiteral("Titre,Champ paramètrable n°2,Code"),
             QStringLiteral("--sep"), QStringLiteral(";"), QStringLiteral("--out"), out,
             QStringLiteral("--replace")},
            &errors);
    ASSERT_EQ(code, 0) << errors.toStdString();
    EXPECT_EQ(output, QStringLiteral("exported: 2\n"));
    // The fields in the order typed.
    EXPECT_EQ(ReadBytes(out), Cp1252(QStringLiteral("Titre;Champ paramètrable n°2 (Rubrique);Code\r\n"
                                                    "Zèbre;Faune;Z\r\nAutre;;A\r\n")));

    // The dossier is chosen by its number, and --utf8 writes the file in UTF-8.
    std::tie(code, output) =
        cli({QStringLiteral("export"), QStringLiteral("--dossier"), QStringLiteral("7"),
             QStringLiteral("--fields"), QStringLiteral("Titre"), QStringLiteral("--where-file"), req,
             QStringLiteral("--utf8"), QStringLiteral("--out"), out, QStringLiteral("--replace")});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(output, QStringLiteral("exported: 1\n"));
    EXPECT_EQ(ReadBytes(out), QStringLiteral("Titre\r\nZèbre\r\n").toUtf8());

    // An unknown field typed on the command line is an error with a nonzero exit code.
    std::tie(code, output) = cli({QStringLiteral("export"), QStringLiteral("--dossier"), QStringLiteral("7"),
                                  QStringLiteral("--fields"), QStringLiteral("Titre,Rédaction"),
                                  QStringLiteral("--out"), out, QStringLiteral("--replace")},
                                 &errors);
    EXPECT_NE(code, 0);
    EXPECT_TRUE(errors.contains(QStringLiteral("Champ inconnu : \"Rédaction\""))) << errors.toStdString();

    // A script: its order, each field once, its unknown captions named.
    const QString script = env.path() + QStringLiteral("/ordre.xpt");
    {
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A script with an unknown caption and a repeated title.
        file.write("Titre\r\nInconnu\r\nCode\r\nTitre\r\n");
    }
    std::tie(code, output) =
        cli({QStringLiteral("export"), QStringLiteral("--dossier"), QStringLiteral("7"),
             QStringLiteral("--script"), script, QStringLiteral("--sep"), QStringLiteral(";"),
             QStringLiteral("--out"), out, QStringLiteral("--replace")},
            &errors);
    ASSERT_EQ(code, 0) << errors.toStdString();
    // With a script, the unknown caption is skipped and named on standard error, the repeat is
    // written once, and the run still succeeds.
    EXPECT_EQ(ReadBytes(out), Cp1252(QStringLiteral("Titre;Code\r\nZèbre;Z\r\nAutre;A\r\n")));
    EXPECT_TRUE(errors.contains(QStringLiteral("« Inconnu »"))) << errors.toStdString();

    // The output is a folder and --replace is absent: the run exits with code 1 and the message
    // says the path is a folder.
    std::tie(code, output) =
        cli({QStringLiteral("export"), QStringLiteral("--dossier"), QStringLiteral("7"),
             QStringLiteral("--fields"), QStringLiteral("Titre"), QStringLiteral("--out"), env.path()},
            &errors);
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(errors.contains(QStringLiteral("est un dossier"))) << errors.toStdString();
}
