/*
 * Tests the article import from delimited text files, from the line-level helpers up to whole
 * imports and the command line. The first group calls SplitImportLine, CountSeparators,
 * RepairLines, GuessImportSeparator, ParseAuthorList and AutomaticLinks directly on strings. The
 * ImportTest fixture writes a file, derives links from its header when none are set, and runs
 * ImportArticlesFromFile against a scratch database. Its tests then check the ARTICLE, MAGAZINE,
 * PUBLISHER, AUTHOR, L_AUTHOR and COMBOITEMS rows with SQL. Two further tests repeat an import
 * through the embedded engine and through its ODBC driver, and through the command-line tool.
 */
#include "CliSupport.h"
#include "TestSupport.h"

#include "app/Startup.h"
#include "exchange/TextExport.h"
#include "exchange/TextImport.h"
#include "main/ArticleEditing.h"
#include "storage/DataModule1.h"
#include "storage/TextHelpers.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>

namespace {

// One table row for the split tests: a raw line, the separator to split it on, and the fields
// expected back.
struct SplitCase
{
    const char *line;
    const char *separator;
    // Expected fields after quotes are removed, in order; an empty line still gives one empty
    // field.
    QStringList fields;
};

} // namespace

TEST(ImportLines, SplitKeepsEmptyFieldsButNotAFinalSeparator)
{
    // Cases cover empty middle fields, a dropped final separator and a multi-character separator.
    // "a--b---c" split on "--" takes the separators left to right, so "---" yields a separator and
    // then "-c".
    const SplitCase cases[] = {
        {"a;b;c", ";", {"a", "b", "c"}},
        {"a;;c", ";", {"a", "", "c"}},
        {"a;b;", ";", {"a", "b"}},
        {"a;;", ";", {"a", ""}},
        {"", ";", {""}},
        {"\"a\";b", ";", {"a", "b"}},
        {"a--b---c", "--", {"a", "b", "-c"}},
        {"un deux", " ", {"un", "deux"}},
    };
    for (const SplitCase &c : cases) {
        const QString line = QString::fromUtf8(c.line);
        const QString sep = QString::fromUtf8(c.separator);
        EXPECT_EQ(SplitImportLine(line, sep), c.fields) << c.line;
        // The repair counts separators as the split finds them.
        const int finalSeparator = line.endsWith(sep) && !line.isEmpty() ? 1 : 0;
        EXPECT_EQ(CountSeparators(line, sep), c.fields.size() - 1 + finalSeparator) << c.line;
    }
}

TEST(ImportLines, RepairJoinsARecordBrokenInTwoAndKeepsItsFileLine)
{
    // Header: 2 separators. "x;mid" + "dle;z" make 2 together: one record.
    // "short" + "a;b" make 1 and "a;b" + "p;q;r" make 3: left alone. "p;q;r"
    // is whole and "end" has no separator: the end of its last field.
    const QStringList lines{"A;B;C", "x;mid", "dle;z", "short", "a;b", "p;q;r", "end", "s;t;u"};
    // Header "A;B;C" has 2 separators, so a record needs 2. "x;mid" (1) and "dle;z" (1) make 2 and
    // are glued with nothing between them. "p;q;r" (2) and "end" (0) also make 2, so "end" ends
    // its last field.
    const QList<ImportLine> records = RepairLines(lines, QStringLiteral(";"));
    QStringList texts;
    QList<int> fileLines;
    for (const ImportLine &r : records) {
        texts << r.text;
        fileLines << r.fileLine;
    }
    EXPECT_EQ(texts, (QStringList{"A;B;C", "x;middle;z", "short", "a;b", "p;q;rend", "s;t;u"}));
    // Each record keeps the file line of its first piece, so numbering skips 3 and 7, the lines
    // absorbed into the records above.
    EXPECT_EQ(fileLines, (QList<int>{1, 2, 4, 5, 6, 8}));

    // A header without separator repairs nothing.
    EXPECT_EQ(RepairLines(QStringList{"A", "x", ""}, QStringLiteral(";")).size(), 3);
}

TEST(ImportLines, QuotedFieldsHoldSeparatorsQuotesAndLineBreaks)
{
    // A field is unquoted only when its quotes enclose it whole; a doubled quote inside stands for
    // one quote. Quotes that open or close in mid-field are kept as written, like "5\"".
    const SplitCase cases[] = {
        {"\"a;b\";c", ";", {"a;b", "c"}},
        {"\"dit \"\"oui\"\"\";x", ";", {"dit \"oui\"", "x"}},
        {"\"deux\r\nlignes\";x", ";", {"deux\r\nlignes", "x"}},
        {"a;\"\";\"\"", ";", {"a", "", ""}},
        {"\"\"\"\"", ";", {"\""}},
        // Quotes that do not enclose the field: kept as they stand.
        {"5\";x", ";", {"5\"", "x"}},
        {"\"ouvert;x", ";", {"\"ouvert", "x"}},
        {"\"a\"b\";c", ";", {"a\"b", "c"}},
        {"x\"y\";z", ";", {"x\"y\"", "z"}},
        {"\"a--b\"--c", "--", {"a--b", "c"}},
    };
    for (const SplitCase &c : cases) {
        const QString line = QString::fromUtf8(c.line);
        const QString sep = QString::fromUtf8(c.separator);
        EXPECT_EQ(SplitImportLine(line, sep), c.fields) << c.line;
        // Unlike the split cases above, none of these lines ends with a separator, so the count is
        // the number of fields minus one.
        EXPECT_EQ(CountSeparators(line, sep), c.fields.size() - 1) << c.line;
    }
    // The optional third argument reports whether a quote is still open at the end of the line.
    bool open = false;
    // With the quote never closed, both semicolons count (2), yet open is true. RepairLines can
    // therefore tell the record may go on to the next line.
    EXPECT_EQ(CountSeparators(QStringLiteral("a;\"b;c"), QStringLiteral(";"), &open), 2);
    EXPECT_TRUE(open);
    CountSeparators(QStringLiteral("a;\"b;c\""), QStringLiteral(";"), &open);
    EXPECT_FALSE(open);
}

// RepairLines joins the lines of a quoted value that spans several file lines. It puts back the
// line break that followed each piece in the file.
TEST(ImportLines, AQuotedValueSpansLinesWithItsOwnLineBreaks)
{
    struct Case
    {
        QStringList lines;
        // Break found after each line of the file, given index for index with lines; empty after
        // the last line.
        QStringList breaks;
        QStringList records;
        QList<int> fileLines;
    };
    // In the first case, "\"un" is followed by LF and "deux" by CR LF, so the record reads
    // "\"un\ndeux\r\ntrois\";x". Its quotes are kept, and the file lines of its pieces, 2 to 4,
    // collapse to 2.
    const Case cases[] = {
        // The value keeps the file's line breaks, whichever they are.
        {{"A;B", "\"un", "deux", "trois\";x", "y;z"},
         {"\r\n", "\n", "\r\n", "\r\n", ""},
         {"A;B", "\"un\ndeux\r\ntrois\";x", "y;z"},
         {1, 2, 5}},
        // A stray quote never closed: every line read on its own.
        {{"A;B", "\"perdu;x", "y;z", "w;v"},
         {"\r\n", "\r\n", "\r\n", ""},
         {"A;B", "\"perdu;x", "y;z", "w;v"},
         {1, 2, 3, 4}},
        // A quote closed on something else than a separator is no quoted value either.
        {{"A;B", "\"perdu;x", "y\"z;w"}, {"\r\n", "\r\n", ""}, {"A;B", "\"perdu;x", "y\"z;w"}, {1, 2, 3}},
    };
    for (const Case &c : cases) {
        // The breaks are passed by pointer; the tests of RepairLines above pass none and only
        // count separators.
        const QList<ImportLine> records = RepairLines(c.lines, QStringLiteral(";"), &c.breaks);
        QStringList texts;
        QList<int> fileLines;
        for (const ImportLine &r : records) {
            texts << r.text;
            fileLines << r.fileLine;
        }
        EXPECT_EQ(texts, c.records) << c.lines.join(u'|').toStdString();
        EXPECT_EQ(fileLines, c.fileLines) << c.lines.join(u'|').toStdString();
    }
}

// Tab wins over one semicolon in the same header. Between ";" and "," the more frequent one wins,
// "|" is recognised, and a header with none of these falls back to tab.
TEST(ImportLines, TheSeparatorIsGuessedFromTheHeader)
{
    const struct
    {
        const char *header;
        const char *separator;
    } cases[] = {
        {"Titre\tCode;x", "\t"},
        {"Titre;Code", ";"},
        {"Titre,Code", ","},
        {"Titre;Code,Sujet;Page", ";"},
        {"Titre,Code;Sujet,Page", ","},
        {"Titre|Code", "|"},
        {"Titre", "\t"},
    };
    // Each case is reported by its header so a failing row can be found.
    for (const auto &c : cases)
        EXPECT_EQ(GuessImportSeparator(QString::fromUtf8(c.header)), QString::fromUtf8(c.separator))
            << c.header;
}

TEST(ImportLines, AuthorListsAreReadAsTheExportWritesThem)
{
    // These names stress the format: a comma inside a name, quotes and parentheses in a name, an
    // empty quality, and a quality holding a comma. One name also has blanks around it.
    const QList<std::pair<QString, QString>> authors{{"Dupont", "Journaliste"},
                                                     {"Martin, Léa", ""},
                                                     {"Jean \"Le Grand\"", "Photographe (pigiste)"},
                                                     {"Zoé", ""},
                                                     {" X (Y) ", "a, b"}};
    QStringList entries;
    for (const auto &[name, quality] : authors)
        entries << ExportAuthorEntry(name, quality);
    const QString text = entries.join(QStringLiteral(", "));
    // An empty quality writes no parentheses, and a name holding a comma is quoted so the list can
    // still be split on ", ".
    EXPECT_TRUE(text.startsWith(QStringLiteral("Dupont (Journaliste), \"Martin, Léa\", ")));
    // Reading back must restore every name and quality exactly, blanks included, so export and
    // import stay inverse.
    const QList<ImportAuthor> read = ParseAuthorList(text);
    ASSERT_EQ(read.size(), authors.size()) << text.toStdString();
    for (int i = 0; i < authors.size(); ++i) {
        EXPECT_EQ(read.at(i).name, authors.at(i).first);
        EXPECT_EQ(read.at(i).quality, authors.at(i).second);
    }
    // Written by hand: blanks around the commas, an empty entry.
    const QList<ImportAuthor> typed = ParseAuthorList(QStringLiteral("Un (a),  Deux ,, Trois"));
    // The empty entry between the two commas is dropped, and blanks around "Deux" are trimmed.
    // This gives three authors, not four.
    ASSERT_EQ(typed.size(), 3);
    EXPECT_EQ(typed.at(1).name, QStringLiteral("Deux"));
    EXPECT_EQ(typed.at(2).name, QStringLiteral("Trois"));
}

TEST(ImportLines, AutomaticLinksUpperCaseOnlyTheLettersAToZ)
{
    // Twelve empty labels for the free fields give the default caption list used by every
    // automatic link in this file.
    const QStringList captions = ImportFieldCaptions(QStringList(12, QString()));
    // Only "titre", "RéFéRENCE" and "mots clés" link, because matching upper-cases a to z alone.
    // "Référence" becomes "RéFéRENCE", so "REFERENCE" and "RÉFÉRENCE" do not match. "TITRE" adds
    // no second link once "Titre" is taken.
    const QList<ImportLink> links = AutomaticLinks(
        {"titre", "reference", "REFERENCE", "RÉFÉRENCE", "RéFéRENCE", "TITRE", "mots clés", "Inconnu"},
        captions);
    QStringList texts;
    for (const ImportLink &l : links)
        texts << ImportLinkText(l);
    // ImportLinkText writes a link as "caption = header column".
    EXPECT_EQ(texts, (QStringList{"Titre = titre", "Référence = RéFéRENCE", "Mots clés = mots clés"}));
}

// The twelve labels name the free fields in their captions: label 1 "Lieu", label 10 "Dixième",
// label 12 "Notes".
TEST(ImportLines, FreeFieldCaptionsAreToldApartByTheirNumber)
{
    const QStringList captions =
        ImportFieldCaptions({"Lieu", "", "", "", "", "", "", "", "", "Dixième", "", "Notes"});
    // The fields of the text export are all offered: the tree paths and the author list too.
    ASSERT_EQ(captions.size(), 29 + 10 + 12);
    EXPECT_EQ(captions.at(3), QStringLiteral("Magazine"));
    EXPECT_EQ(captions.mid(15, 3), (QStringList{"Marque", "Catégorie", "Localisation"}));
    EXPECT_EQ(captions.at(28), QStringLiteral("Auteur(s)"));
    // The "Auteur(s)" caption takes a whole author list, read as ParseAuthorList reads it, rather
    // than one column.
    EXPECT_EQ(ImportTargetForCaption(captions.at(28))->kind, ImportTarget::Kind::AuthorList);
    EXPECT_EQ(captions.at(39), QStringLiteral("Champ paramètrable n°1 (Lieu)"));
    EXPECT_EQ(ImportTargetForCaption(captions.at(39))->column, QStringLiteral("Misc01"));
    // Free field n°10 maps to column Misc10 and to the value list of the same name prefixed with
    // "Article_".
    EXPECT_EQ(ImportTargetForCaption(captions.at(48))->column, QStringLiteral("Misc10"));
    EXPECT_EQ(ImportTargetForCaption(captions.at(48))->valueList, QStringLiteral("Article_Misc10"));
    // Index 50 is free field n°12, the only one whose type is Memo among those checked.
    EXPECT_EQ(ImportTargetForCaption(captions.at(50))->type, ImportTarget::Type::Memo);
    // A free field written under another label links to the same free field.
    const QList<ImportLink> links = AutomaticLinks(
        {QStringLiteral("Champ paramètrable n°10 (Ailleurs)"), QStringLiteral("Champ paramètrable n°1")},
        captions);
    ASSERT_EQ(links.size(), 2);
    // Links go by the free field's number: the label written in the file, or its absence, is
    // replaced by the caption's own.
    EXPECT_EQ(links.at(0).caption, QStringLiteral("Champ paramètrable n°10 (Dixième)"));
    EXPECT_EQ(links.at(1).caption, QStringLiteral("Champ paramètrable n°1 (Lieu)"));
    // There are only twelve free fields, so n°13 has no target.
    EXPECT_EQ(ImportTargetForCaption(QStringLiteral("Champ paramètrable n°13 ()")), std::nullopt);
    EXPECT_EQ(ImportTargetForCaption(QStringLiteral("Catégorie"))->column, QStringLiteral("Category"));
    // A numbered author caption carries its number in the target, here 3.
    EXPECT_EQ(ImportTargetForCaption(QStringLiteral("Auteur n°3 (Qualité)"))->author, 3);
}

// Runs each test against a fresh scratch database, whose profile rows 7 and 8 serve as the
// dossiers the import writes into.
class ImportTest : public ::testing::Test
{
protected:
    // The data module needs the context's database, so it is built here, before any test touches
    // value lists.
    void SetUp() override
    {
        scratch.context.CurrentDossierId = -1;
        scratch.context.dataModule = std::make_unique<TDataModule1>(scratch.context);
        // Dossiers 7 and 8 must exist as PROFILES rows. Tests import into 7 unless they change
        // options.dossierId.
        db().exec(QStringLiteral("INSERT INTO PROFILES (ID, LoginName) VALUES (7, 'A'), (8, 'B')"));
        options.dossierId = 7;
        options.separator = QStringLiteral(";");
    }
    Database &db() { return *scratch.context.database; }

    // Writes the lines (UTF-8, CR LF) and imports them with the options.
    ImportResult import(const QStringList &lines, const QByteArray &raw = QByteArray(),
                        const ImportProgress &progress = {})
    {
        // Every call rewrites the same file, so a second import in one test reads only its own
        // lines.
        const QString path = scratch.root() + QStringLiteral("import.txt");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // raw, when given, replaces the lines on disk. The lines are then used only to derive the
        // automatic links from their first entry.
        f.write(raw.isEmpty() ? (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8() : raw);
        f.close();
        // Links set by a test, or derived by an earlier call, are kept. A second import in one
        // test therefore reuses the first one's links unless they are cleared.
        if (options.links.isEmpty()) {
            QStringList columns = SplitImportLine(lines.value(0), options.separator);
            options.links = AutomaticLinks(columns, ImportFieldCaptions(QStringList(12, QString())));
        }
        ImportResult result;
        QString error;
        EXPECT_TRUE(ImportArticlesFromFile(db(), path, options, result, error, progress))
            << error.toStdString();
        return result;
    }
    // Returns the first column of every row as text, in query order.
    QStringList column(const QString &sql)
    {
        QStringList out;
        QSqlQuery q = db().select(sql);
        while (q.next())
            out << q.value(0).toString();
        return out;
    }
    // Takes the rest of a COUNT(*) query, a table name optionally followed by WHERE.
    int count(const QString &fromWhere)
    {
        return db().scalar(QStringLiteral("SELECT COUNT(*) FROM ") + fromWhere).toInt();
    }

    ScratchDatabase scratch;
    // Kept across calls within a test; each test changes only the fields it needs.
    ImportOptions options;
};

TEST_F(ImportTest, HeaderOnlyImportsNothing)
{
    // With only a header line, no article is written and no line is skipped.
    const ImportResult result = import({"Titre;Magazine"});
    EXPECT_EQ(result.imported, 0);
    EXPECT_TRUE(result.skipped.isEmpty());
    EXPECT_EQ(count(QStringLiteral("ARTICLE")), 0);
    // Lines of the message are separated by a lone CR.
    EXPECT_EQ(ImportDoneMessage(result),
              QStringLiteral("Importation terminée.\r0 enregistrements importés."));
}

TEST_F(ImportTest, MagazineAndPublisherAreFoundOrCreatedAndShared)
{
    db().exec(QStringLiteral("INSERT INTO PUBLISHER (Id, Title) VALUES (50, 'Ancien')"));
    db().exec(QStringLiteral("INSERT INTO MAGAZINE (Id, Title, Id_Publisher) VALUES (60, 'Existant', 50)"));
    // Called after rows with explicit Ids 50 and 60. The ORDER BY Id checks below need the
    // import's new rows to come after them.
    CatchUpKeyCounters(db());
    const ImportResult result =
        import({"Titre;Magazine;Editeur", "\"Le retour\";Le Monde;Groupe X", "Suite;LE MONDE;Groupe X",
                "Autre;Existant;Groupe Y", "Seul;\"L'Écho\";"});
    // "Le Monde" and "LE MONDE" are one magazine. "Existant" keeps its publisher "Ancien" although
    // its line names "Groupe Y", and "Groupe Y" is still created as a publisher. An empty
    // publisher leaves the magazine without one.
    EXPECT_EQ(result.imported, 4);
    // Publishers and magazines are written with Id_File -1, while every article carries dossier 7.
    EXPECT_EQ(column(QStringLiteral("SELECT Title || '|' || Id_File FROM PUBLISHER ORDER BY Id")),
              (QStringList{"Ancien|-1", "Groupe X|-1", "Groupe Y|-1"}));
    EXPECT_EQ(column(QStringLiteral(
                  "SELECT M.Title || '|' || M.Id_File || '|' || COALESCE(P.Title, '-') FROM MAGAZINE M "
                  "LEFT JOIN PUBLISHER P ON P.Id = M.Id_Publisher ORDER BY M.Id")),
              (QStringList{"Existant|-1|Ancien", "Le Monde|-1|Groupe X", "L'Écho|-1|-"}));
    EXPECT_EQ(column(QStringLiteral("SELECT A.Title || '|' || A.Id_File || '|' || M.Title FROM ARTICLE A "
                                    "JOIN MAGAZINE M ON M.Id = A.Id_Magazine ORDER BY A.Id")),
              (QStringList{"Le retour|7|Le Monde", "Suite|7|Le Monde", "Autre|7|Existant", "Seul|7|L'Écho"}));
}

// Names are the same record when they differ by case alone, whatever the
// letter, and different records when an accent differs: on both engines.
TEST_F(ImportTest, NamesDifferingByCaseAloneAreOneRecord)
{
    // Two quotes inside the SQL literal stand for one apostrophe.
    db().exec(QStringLiteral("INSERT INTO MAGAZINE (Id, Title) VALUES (60, 'L''Équipe')"));
    db().exec(QStringLiteral("INSERT INTO AUTHOR (Id, Name) VALUES (70, 'Émile Zola')"));
    CatchUpKeyCounters(db());
    options.links = {{"Titre", "T"}, {"Magazine", "M"}, {"Auteur n°1 (Nom)", "A"}};
    const ImportResult result = import({"T;M;A", "Un;l'équipe;ÉMILE ZOLA", "Deux;L'ÉQUIPE;émile zola",
                                        "Trois;L'Equipe;Emile Zola", "Quatre;L'EQUIPE;EMILE ZOLA"});
    ASSERT_EQ(result.imported, 4) << result.error.toStdString();
    EXPECT_EQ(column(QStringLiteral("SELECT Title FROM MAGAZINE ORDER BY Id")),
              (QStringList{"L'Équipe", "L'Equipe"}));
    EXPECT_EQ(column(QStringLiteral("SELECT Name FROM AUTHOR ORDER BY Id")),
              (QStringList{"Émile Zola", "Emile Zola"}));
    EXPECT_EQ(
        column(QStringLiteral("SELECT A.Title || '|' || M.Title || '|' || U.Name FROM ARTICLE A "
                              "JOIN MAGAZINE M ON M.Id = A.Id_Magazine JOIN L_AUTHOR L ON L.Id_Ref = A.Id "
                              "JOIN AUTHOR U ON U.Id = L.Id_Author ORDER BY A.Id")),
        (QStringList{"Un|L'Équipe|Émile Zola", "Deux|L'Équipe|Émile Zola", "Trois|L'Equipe|Emile Zola",
                     "Quatre|L'Equipe|Emile Zola"}));
}

TEST_F(ImportTest, AuthorsAreCreatedOnceAndLinkedWithTheirQuality)
{
    options.links = {{"Titre", "T"},
                     {"Auteur n°1 (Nom)", "A1"},
                     {"Auteur n°1 (Qualité)", "Q1"},
                     {"Auteur n°2 (Nom)", "A2"}};
    const ImportResult result = import({"T;A1;Q1;A2", "Un;Nouvel Auteur;Journaliste;Autre",
                                        "Deux;Nouvel Auteur;photographe;", "Trois;;x;Autre"});
    EXPECT_EQ(result.imported, 3);
    // AUTHOR.Category keeps the quality of the author's first line. Later qualities, such as
    // "photographe", go only on that article's L_AUTHOR row.
    EXPECT_EQ(column(QStringLiteral("SELECT Name || '|' || COALESCE(Category, '-') FROM AUTHOR ORDER BY Id")),
              (QStringList{"Nouvel Auteur|Journaliste", "Autre|-"}));
    EXPECT_EQ(
        column(QStringLiteral("SELECT R.Title || '|' || U.Name || '|' || COALESCE(L.Category, '-') || '|' || "
                              "L.Id_File FROM L_AUTHOR L JOIN ARTICLE R ON R.Id = L.Id_Ref JOIN AUTHOR U "
                              "ON U.Id = L.Id_Author ORDER BY L.Id")),
        (QStringList{"Un|Nouvel Auteur|Journaliste|7", "Un|Autre|-|7", "Deux|Nouvel Auteur|photographe|7",
                     "Trois|Autre|-|7"}));
    // The qualities join the authors' value list once each.
    scratch.context.CurrentDossierId = 7;
    // The value list is read with the current dossier set to 7, the one the import wrote to. It
    // holds each quality once, with "x" absent since its line had no author.
    EXPECT_EQ(ReadValueList(scratch.context.dataModule->ComboItems(), QStringLiteral("Author_Category")),
              (QStringList{"Journaliste", "photographe"}));
}

TEST_F(ImportTest, AutomaticCodesStartAtTheStartNumberAndIgnoreSkippedLines)
{
    options.autoCode = true;
    options.prefix = QStringLiteral("A-");
    options.suffix = QStringLiteral("-X");
    // With start 5 and width 4, the first code is prefix + "0005" + suffix, that is "A-0005-X".
    options.start = 5;
    options.codeWidth = 4;
    const ImportResult result = import({"Titre;Année", "Un;2001", "Faux;deux mille", "Deux;2002", "Trois;"});
    EXPECT_EQ(result.imported, 3);
    // "Faux" is skipped for its year, and the count does not advance on a skipped line, so "Deux"
    // gets 0006. An empty year is accepted.
    EXPECT_EQ(column(QStringLiteral("SELECT Title || '|' || Code FROM ARTICLE ORDER BY Id")),
              (QStringList{"Un|A-0005-X", "Deux|A-0006-X", "Trois|A-0007-X"}));
}

TEST_F(ImportTest, ADuplicateCodeIsSkippedInItsDossierOnly)
{
    db().exec(QStringLiteral("INSERT INTO ARTICLE (Id_File, Title, Code) VALUES (7, 'Déjà là', 'C1')"));
    // "\"c1\"" is unquoted, then clashes with "C1" of dossier 7 despite the case. "Répété" clashes
    // with "Second" from the same file.
    const QStringList lines{"Titre;Code", "Premier;\"c1\"", "Second;C2", "Répété;C2"};
    ImportResult result = import(lines);
    EXPECT_EQ(result.imported, 1);
    ASSERT_EQ(result.skipped.size(), 2);
    EXPECT_EQ(result.skipped.at(0).line, 2);
    // The reason quotes the code as it appears in the file, "c1", not as stored.
    EXPECT_EQ(result.skipped.at(0).reason, QStringLiteral("le code « c1 » existe déjà dans le dossier"));
    EXPECT_EQ(result.skipped.at(1).line, 4);

    // Dossier 8 has neither code, so only "Répété" is skipped. The links derived by the first call
    // are reused.
    options.dossierId = 8;
    result = import(lines);
    EXPECT_EQ(result.imported, 2);
    EXPECT_EQ(column(QStringLiteral("SELECT Title FROM ARTICLE WHERE Id_File=8 ORDER BY Id")),
              (QStringList{"Premier", "Second"}));
}

TEST_F(ImportTest, ABadValueSkipsItsWholeLineAndTheOthersAreImported)
{
    const ImportResult result =
        import({"Titre;Magazine;Auteur n°1 (Nom);Année;Date;Sujet", "Un;Mag A;Auteur A;2001;03/07/2008;Sport",
                "Deux;Mag A;Auteur A;2002;2008-07-04;sport", "Trois;Mag B;Auteur B;19x8;;Politique",
                "Quatre;Mag A;;2004;31/02/2008;", "Cinq;;;\"2005\";5/7/2008;"});
    EXPECT_EQ(result.imported, 3);
    ASSERT_EQ(result.skipped.size(), 2);
    EXPECT_EQ(result.skipped.at(0).line, 4);
    EXPECT_EQ(result.skipped.at(0).reason,
              QStringLiteral("le champ « Année » n'accepte pas « 19x8 » : nombre entier attendu"));
    EXPECT_EQ(result.skipped.at(1).line, 5);
    EXPECT_TRUE(result.skipped.at(1).reason.contains(QStringLiteral("31/02/2008")));
    EXPECT_EQ(column(QStringLiteral(
                  "SELECT Title || '|' || PressYear || '|' || PressDate FROM ARTICLE ORDER BY Id")),
              (QStringList{"Un|2001|2008-07-03", "Deux|2002|2008-07-04", "Cinq|2005|2008-07-05"}));
    // Nothing of the skipped lines: no magazine, author or value of theirs.
    EXPECT_EQ(column(QStringLiteral("SELECT Title FROM MAGAZINE")), QStringList{"Mag A"});
    EXPECT_EQ(column(QStringLiteral("SELECT Name FROM AUTHOR")), QStringList{"Auteur A"});
    // "Sport" and "sport" make one entry. "Politique" from the skipped line is not added.
    EXPECT_EQ(ReadValueList(scratch.context.dataModule->ComboItems(), QStringLiteral("Article_Subject")),
              QStringList{"Sport"});

    const QString message = ImportDoneMessage(result);
    // Two CRs separate the count from the list of skipped lines; each is listed as "Ligne n :
    // reason".
    EXPECT_TRUE(message.startsWith(QStringLiteral("Importation terminée.\r3 enregistrements importés.\r\r")));
    EXPECT_TRUE(message.contains(QStringLiteral("\rLigne 4 : le champ « Année »")));
}

TEST_F(ImportTest, ARecordBrokenOverTwoLinesIsImportedWhole)
{
    // Header column "Note" feeds the caption "Commentaires", stored in ARTICLE.Comment.
    options.links = {{"Titre", "Titre"}, {"Commentaires", "Note"}, {"Code", "Code"}};
    const ImportResult result =
        import({"Titre;Note;Code", "Un;première ligne", "seconde ligne;C1", "Deux;x;C2"});
    EXPECT_EQ(result.imported, 2);
    EXPECT_EQ(column(QStringLiteral("SELECT Comment || '|' || Code FROM ARTICLE ORDER BY Id")),
              (QStringList{"première ligneseconde ligne|C1", "x|C2"}));
}

TEST_F(ImportTest, Utf8WithOrWithoutMarkAndWindows1252AreRead)
{
    options.separator = QStringLiteral("\t");
    // The dash and the euro sign are coded differently in Windows-1252 and UTF-8, so a wrong
    // decoding shows up in the stored title.
    const QString title = QStringLiteral("Été à Noël – 5 €");
    QByteArray cp1252;
    ASSERT_TRUE(EncodeWindows1252(
        QStringLiteral("Titre\tRéférence\r\n") + title + QStringLiteral("\tréf\r\n"), cp1252));
    const QByteArray utf8 =
        (QStringLiteral("Titre\tRéférence\n") + title + QStringLiteral("\tréf\n")).toUtf8();
    // Covers Windows-1252 with CR LF, UTF-8 with LF, and UTF-8 after a byte-order mark. The header
    // is passed separately so links come from the same columns each time.
    for (const QByteArray &raw : {cp1252, utf8, QByteArray("\xEF\xBB\xBF") + utf8}) {
        // Rows from the previous encoding are deleted, and the links cleared, so each pass checks
        // one fresh article.
        db().exec(QStringLiteral("DELETE FROM ARTICLE"));
        options.links.clear();
        ASSERT_EQ(import({"Titre\tRéférence"}, raw).imported, 1);
        EXPECT_EQ(column(QStringLiteral("SELECT Title || '|' || Reference FROM ARTICLE")),
                  QStringList{title + QStringLiteral("|réf")});
    }
    // The wizard's reading gives the same lines; a lone CR ends a line too.
    const QString path = scratch.root() + QStringLiteral("cr.txt");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("a\rb\r\nc\n\nd");
    f.close();
    QStringList lines;
    QString error;
    ASSERT_TRUE(LoadImportFile(path, lines, error));
    // The empty line between LF and LF is kept. The final "d" with no break after it is still a
    // line.
    EXPECT_EQ(lines, (QStringList{"a", "b", "c", "", "d"}));
    // A missing file fails, and the error names the path.
    EXPECT_FALSE(LoadImportFile(scratch.root() + QStringLiteral("absent.txt"), lines, error));
    EXPECT_TRUE(error.contains(QStringLiteral("absent.txt")));
}

TEST_F(ImportTest, ValueListsGrowWithNewValuesOnly)
{
    // COMBOITEMS holds each value list as CR LF-separated text in its own column of a single row.
    db().exec(QStringLiteral("INSERT INTO COMBOITEMS (Article_Subject) VALUES ('Sport\r\nCulture\r\n')"));
    const ImportResult result = import({"Titre;Sujet;Format;Langue", "a;SPORT;A4;Français", "b;Économie;A4;",
                                        "c;économie;Tabloïd;français"});
    EXPECT_EQ(result.imported, 3);
    Dataset &lists = scratch.context.dataModule->ComboItems();
    // "SPORT" matches the existing "Sport", and "économie" matches the "Économie" added by the
    // line before it, so each adds nothing.
    EXPECT_EQ(ReadValueList(lists, QStringLiteral("Article_Subject")),
              (QStringList{"Sport", "Culture", "Économie"}));
    EXPECT_EQ(ReadValueList(lists, QStringLiteral("Magazine_Format")), (QStringList{"A4", "Tabloïd"}));
    EXPECT_EQ(ReadValueList(lists, QStringLiteral("Language")), QStringList{"Français"});
    // New values extend the existing row instead of adding a second one.
    EXPECT_EQ(count(QStringLiteral("COMBOITEMS")), 1);
}

TEST_F(ImportTest, CancellingKeepsWhatWasCommitted)
{
    options.linesPerTransaction = 2;
    QStringList lines{"Titre"};
    for (int i = 1; i <= 6; ++i)
        lines << QStringLiteral("Article %1").arg(i);
    QList<int> seen;
    // The callback receives the file line being read and the file's line count, header included
    // (7). Returning false from it cancels the import.
    const ImportResult result = import(lines, QByteArray(), [&seen](int fileLine, int lineCount) {
        seen << fileLine;
        EXPECT_EQ(lineCount, 7);
        return fileLine < 4;
    });
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.imported, 3);
    EXPECT_EQ(count(QStringLiteral("ARTICLE")), 3);
    EXPECT_EQ(seen, (QList<int>{2, 3, 4}));
    EXPECT_TRUE(ImportDoneMessage(result).contains(QStringLiteral("interrompue")));
}

TEST_F(ImportTest, AnEngineErrorKeepsTheWholeLinesBeforeItAndNothingOfItsLine)
{
    RefuseChanges(db(), QStringLiteral("refuse"), QStringLiteral("BEFORE INSERT ON ARTICLE"),
                  QStringLiteral("NEW.Title = 'Refus'"), QStringLiteral("titre refusé"));
    options.linesPerTransaction = 2;
    const ImportResult result =
        import({"Titre;Magazine", "Un;Mag A", "Deux;Mag B", "Trois;Mag C", "Refus;Mag D", "Cinq;Mag E"});
    EXPECT_EQ(result.imported, 3);
    // The engine's message is prefixed with "ligne n : ", n being the file line that failed.
    EXPECT_TRUE(result.error.startsWith(QStringLiteral("ligne 5 : "))) << result.error.toStdString();
    EXPECT_TRUE(result.error.contains(QStringLiteral("titre refusé")));
    EXPECT_EQ(column(QStringLiteral("SELECT Title FROM MAGAZINE ORDER BY Id")),
              (QStringList{"Mag A", "Mag B", "Mag C"}));
    EXPECT_EQ(count(QStringLiteral("ARTICLE")), 3);
}

TEST_F(ImportTest, AFullDiskIsSaidInFrench)
{
    SKIP_ON_SERVER_ENGINE("Le fichier de la base intégrée est borné pour simuler un disque plein.");
    // The file may not grow any more: the engine answers as on a full disk.
    const int pages = db().scalar(QStringLiteral("PRAGMA page_count")).toInt();
    // The database file may grow by only two pages. The 400 lines of 300-character subjects then
    // run out of room during the import.
    db().exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages + 2));
    QStringList lines{QStringLiteral("Titre;Sujet")};
    for (int i = 0; i < 400; ++i)
        lines << QStringLiteral("Titre %1;%2").arg(i).arg(QString(300, QLatin1Char('s')));
    const ImportResult result = import(lines);
    EXPECT_TRUE(result.error.contains(QStringLiteral("Disque plein"))) << result.error.toStdString();
}

// Links that reach no column of line 1: refused before any row is written.
TEST_F(ImportTest, AnImportWithoutUsableLinkIsRefusedBeforeWriting)
{
    // All four cases write to this path in turn, each truncating it first.
    const QString path = scratch.root() + QStringLiteral("refus.txt");
    QByteArray binary;
    for (int i = 0; i < 3000; ++i)
        binary += char((i * 37 + 11) % 256);
    const struct
    {
        const char *name;
        QByteArray bytes;
        const char *separator;
        QList<ImportLink> links; // empty: the automatic links of line 1
        const char *named;       // a link the message names, if any
    } cases[] = {
        {"wrong separator", "Titre;Code\r\nUn;C1\r\nDeux;C2\r\n", "\t", {}, nullptr},
        {"no such column", "Titre;Code\r\nUn;C1\r\n", ";", {{"Titre", "Nope"}}, "« Titre = Nope »"},
        {"publisher alone", "Titre;Editeur\r\nUn;X\r\n", ";", {{"Editeur", "Editeur"}}, nullptr},
        {"binary file", binary, ";", {}, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        f.close();
        options.separator = QString::fromUtf8(c.separator);
        options.links = c.links;
        if (options.links.isEmpty()) {
            QStringList lines;
            QString error;
            ASSERT_TRUE(LoadImportFile(path, lines, error));
            options.links = AutomaticLinks(SplitImportLine(lines.value(0), options.separator),
                                           ImportFieldCaptions(QStringList(12, QString())));
        }
        ImportResult result;
        QString error;
        try {
            // A refusal comes as a DbError thrown before anything is written. A normal return is
            // itself a failure.
            ImportArticlesFromFile(db(), path, options, result, error);
            ADD_FAILURE() << "imported " << result.imported;
        } catch (const DbError &e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Aucune colonne de la première ligne")))
                << e.what();
            if (c.named) {
                EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.named))) << e.what();
            }
        }
        // Nothing is written in any case, not even a publisher.
        EXPECT_EQ(count(QStringLiteral("ARTICLE")), 0);
        EXPECT_EQ(count(QStringLiteral("PUBLISHER")), 0);
    }
}

TEST_F(ImportTest, Utf16AndFilesMixingUtf8AndWindows1252AreDecoded)
{
    options.separator = QStringLiteral(";");
    const QString text = QStringLiteral("Titre;Référence\r\nÉté à Noël;réf €\r\nŒuvre;ç\r\n");
    // Each UTF-16 file starts with its byte-order mark, then every UTF-16 unit as two bytes, low
    // first for LE and high first for BE.
    QByteArray le("\xFF\xFE", 2), be("\xFE\xFF", 2);
    for (QChar c : text) {
        le += char(c.unicode() & 0xFF);
        le += char(c.unicode() >> 8);
        be += char(c.unicode() >> 8);
        be += char(c.unicode() & 0xFF);
    }
    // Line 2 in UTF-8, line 3 in Windows-1252: each line is read in its own code page.
    QByteArray mixed = QStringLiteral("Titre;Référence\r\nÉté à Noël;réf €\r\n").toUtf8();
    // The Windows-1252 line is appended after the UTF-8 bytes. Import is still expected to decode
    // both lines correctly.
    ASSERT_TRUE(EncodeWindows1252(QStringLiteral("Œuvre;ç\r\n"), mixed));
    for (const auto &[name, raw] :
         {std::pair{"UTF-16LE", le}, std::pair{"UTF-16BE", be}, std::pair{"UTF-8 + Windows-1252", mixed}}) {
        SCOPED_TRACE(name);
        db().exec(QStringLiteral("DELETE FROM ARTICLE"));
        options.links.clear();
        ASSERT_EQ(import({"Titre;Référence"}, raw).imported, 2);
        EXPECT_EQ(column(QStringLiteral("SELECT Title || '|' || Reference FROM ARTICLE ORDER BY Id")),
                  (QStringList{"Été à Noël|réf €", "Œuvre|ç"}));
    }
}

TEST_F(ImportTest, TextsAreCutToTheSizesOfTheirColumns)
{
    // Each length exceeds the 128 characters the title, magazine and author columns keep, apart
    // from the comment, which is stored whole.
    const QString title(202, QLatin1Char('t'));
    const QString magazine(150, QLatin1Char('m'));
    const QString comment(3000, QLatin1Char('c'));
    options.links = {{"Titre", "T"}, {"Magazine", "M"}, {"Commentaires", "C"}, {"Auteur(s)", "A"}};
    const ImportResult result =
        import({"T;M;C;A", title + u';' + magazine + u';' + comment + u';' + QString(140, QLatin1Char('a')) +
                               QStringLiteral(" (") + QString(140, QLatin1Char('q')) + u')'});
    ASSERT_EQ(result.imported, 1) << result.error.toStdString();
    EXPECT_EQ(column(QStringLiteral("SELECT Title FROM ARTICLE")), QStringList{title.left(128)});
    EXPECT_EQ(column(QStringLiteral("SELECT Comment FROM ARTICLE")), QStringList{comment});
    EXPECT_EQ(column(QStringLiteral("SELECT Title FROM MAGAZINE")), QStringList{magazine.left(128)});
    // Both the 140-character name and the 140-character quality are cut to 128.
    EXPECT_EQ(column(QStringLiteral("SELECT Name || '|' || Category FROM AUTHOR")),
              QStringList{QString(128, QLatin1Char('a')) + u'|' + QString(128, QLatin1Char('q'))});
    // Read again, the cut title is the same magazine, the same author.
    options.links = {{"Magazine", "M"}, {"Auteur(s)", "A"}};
    // The full 150-character magazine and 140-character name again match the records cut to 128,
    // so neither table grows.
    ASSERT_EQ(import({"M;A", magazine + u';' + QString(140, QLatin1Char('a'))}).imported, 1);
    EXPECT_EQ(count(QStringLiteral("MAGAZINE")), 1);
    EXPECT_EQ(count(QStringLiteral("AUTHOR")), 1);
}

// The embedded engine runs the import on its own handle, a data source goes
// through the Qt SQL layer: both must write the same rows, keys, nulls,
// numbers and dates, and stop alike on an engine error.
TEST(ImportEngines, EmbeddedAndOdbcWriteTheSameRows)
{
    SKIP_ON_SERVER_ENGINE("Compare la base intégrée avec elle-même vue par son pilote ODBC.");
    // Each pass gets its own scratch database. With odbc true, that file is registered as a data
    // source and opened through the driver.
    TempHome env;
    for (const bool odbc : {false, true}) {
        SCOPED_TRACE(odbc ? "ODBC" : "embedded");
        ScratchDatabase scratch;
        Database db;
        if (odbc) {
            ASSERT_TRUE(Startup::AddOdbcDataSource(QStringLiteral("GAZETA_IMPORT"), scratch.file));
            db.openDataSource(QStringLiteral("GAZETA_IMPORT"));
            ASSERT_EQ(db.engine(), Database::Engine::OdbcSQLite);
        } else {
            scratch.open(db);
        }
        db.exec(QStringLiteral("INSERT INTO PROFILES (ID, LoginName) VALUES (7, 'A')"));
        RefuseChanges(db, QStringLiteral("refuse"), QStringLiteral("BEFORE INSERT ON ARTICLE"),
                      QStringLiteral("NEW.Title = 'Refus'"), QStringLiteral("titre refusé"));
        const QString path = scratch.dbDir + QStringLiteral("import.txt");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QString header =
            QStringLiteral("Titre;Magazine;Editeur;Auteur n°1 (Nom);Auteur n°1 (Qualité);Date;Tirage (ex)");
        f.write(header.toUtf8() + "\r\n"
                                  "Un;Mag A;Groupe;Dupont;Journaliste;03/02/2001;1 500\r\n"
                                  "Deux;Mag A;;Durand;;2002-12-31;\r\n"
                                  "Trois;;;Dupont;;;7\r\n"
                                  "Refus;Mag B;;Martin;;;\r\n");
        f.close();
        ImportOptions options;
        options.dossierId = 7;
        options.separator = QStringLiteral(";");
        options.links = AutomaticLinks(SplitImportLine(header, options.separator),
                                       ImportFieldCaptions(QStringList(12, QString())));
        options.linesPerTransaction = 2;
        ImportResult result;
        QString error;
        ASSERT_TRUE(ImportArticlesFromFile(db, path, options, result, error)) << error.toStdString();
        EXPECT_EQ(result.imported, 3);
        EXPECT_TRUE(result.error.startsWith(QStringLiteral("ligne 5 : "))) << result.error.toStdString();
        EXPECT_TRUE(result.error.contains(QStringLiteral("titre refusé"))) << result.error.toStdString();

        QStringList rows;
        // typeof is joined to PressNumber so that an integer stored as text would differ from
        // "integer1500". IFNULL turns each null into a visible token.
        QSqlQuery q = db.select(QStringLiteral(
            "SELECT A.Title || '|' || IFNULL(M.Title, A.Id_Magazine) || '|' || IFNULL(P.Title, '-') "
            "|| '|' || IFNULL(A.PressDate, 'null') || '|' || IFNULL(typeof(A.PressNumber) || A.PressNumber, "
            "'null') || '|' || IFNULL(U.Name, '-') || '|' || IFNULL(L.Category, 'null') || '|' || L.Id_File "
            "FROM ARTICLE A LEFT JOIN MAGAZINE M ON M.Id = A.Id_Magazine "
            "LEFT JOIN PUBLISHER P ON P.Id = M.Id_Publisher LEFT JOIN L_AUTHOR L ON L.Id_Ref = A.Id "
            "LEFT JOIN AUTHOR U ON U.Id = L.Id_Author ORDER BY A.Id"));
        while (q.next())
            rows << q.value(0).toString();
        EXPECT_EQ(rows, (QStringList{"Un|Mag A|Groupe|2001-02-03|integer1500|Dupont|Journaliste|7",
                                     "Deux|Mag A|Groupe|2002-12-31|null|Durand|null|7",
                                     "Trois|-1|-|null|integer7|Dupont|null|7"}));
        // "Mag B" and "Martin" belong to the refused line, so one magazine and two authors remain.
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM MAGAZINE")).toInt(), 1);
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM AUTHOR")).toInt(), 2);
        // The embedded engine writes each title's French sort key with it; through a
        // driver the keys are left to the next opening of the file.
        EXPECT_EQ(
            db.scalar(QStringLiteral("SELECT COUNT(*) FROM ARTICLE WHERE TitleSortKey IS NULL")).toInt(),
            odbc ? 3 : 0);
    }
}

TEST(ImportCommand, ImportsIntoTheDossierAndListsTheSkippedLines)
{
    TempHome env;
    CliRun run = RunCli({QStringLiteral("init")});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // init prints the database path after "database_file: ", and the import commands below reuse
    // it.
    const QString file = run.out.section(QStringLiteral("database_file: "), 1).trimmed();
    {
        Database db;
        db.openFile(file);
        // The profile gives dossier 7 the name "Presse", so --dossier accepts a name as well as a
        // number.
        db.exec(QStringLiteral("INSERT INTO PROFILES (ID, LoginName) VALUES (7, 'Presse')"));
        db.close();
    }
    const QString data = env.path() + QStringLiteral("/articles.csv");
    QFile f(data);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Nom;Revue;An\r\nUn;Le Monde;2001\r\nDeux;Le Monde;deux\r\nTrois;;2003\r\n");
    f.close();

    // --autocode takes a prefix, a start and a suffix, here "P", 9 and empty. The codes come out
    // as P9 and P10 with no padding.
    run = RunCli({QStringLiteral("import"), data, QStringLiteral("--dossier"), QStringLiteral("Presse"),
                  QStringLiteral("--sep"), QStringLiteral(";"), QStringLiteral("--link"),
                  QStringLiteral("Titre=Nom"), QStringLiteral("--link"), QStringLiteral("Magazine=Revue"),
                  QStringLiteral("--link"), QStringLiteral("Année=An"), QStringLiteral("--autocode"),
                  QStringLiteral("P"), QStringLiteral("9"), QString()});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(run.out,
              QStringLiteral("imported: 2\nskipped: 3: le champ « Année » n'accepte pas « deux » : nombre "
                             "entier attendu\n"));
    {
        Database db;
        db.openFile(file);
        QSqlQuery q =
            db.select(QStringLiteral("SELECT Title || '|' || Code || '|' || PressYear || '|' || Id_Magazine "
                                     "FROM ARTICLE WHERE Id_File=7 ORDER BY Id"));
        QStringList rows;
        while (q.next())
            rows << q.value(0).toString();
        const QString magazine = db.scalar(QStringLiteral("SELECT Id FROM MAGAZINE")).toString();
        EXPECT_EQ(rows, (QStringList{"Un|P9|2001|" + magazine, "Trois|P10|2003|-1"}));
        db.close();
    }

    // Unreadable file, unknown field: failures with their reason.
    run = RunCli({QStringLiteral("import"), env.path() + QStringLiteral("/absent.csv"),
                  QStringLiteral("--dossier"), QStringLiteral("7")});
    // An unreadable file exits with status 1, prints nothing on stdout, and names the file on
    // stderr.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(run.errors.contains(QStringLiteral("absent.csv"))) << run.errors.toStdString();
    // Without --sep the separator of line 1 is taken; a file of another kind
    // is refused with nothing inserted.
    const QString guessed = env.path() + QStringLiteral("/virgules.csv");
    QFile g(guessed);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    // Without --sep, the comma separator is taken from "Titre,Code". The quoted comma in the title
    // does not split the field.
    g.write("Titre,Code\r\n\"Virgule, point\",V1\r\n");
    g.close();
    run = RunCli({QStringLiteral("import"), guessed, QStringLiteral("--dossier"), QStringLiteral("7")});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("imported: 1\n"));
    const QString binary = env.path() + QStringLiteral("/image.bin");
    QFile b(binary);
    ASSERT_TRUE(b.open(QIODevice::WriteOnly));
    for (int i = 0; i < 5000; ++i)
        b.putChar(char((i * 73 + 5) % 256));
    b.close();
    run = RunCli({QStringLiteral("import"), binary, QStringLiteral("--dossier"), QStringLiteral("7")});
    EXPECT_EQ(run.exitCode, 1);
    // The binary file is refused with the same "Aucune colonne" message as ImportArticlesFromFile.
    EXPECT_TRUE(run.errors.contains(QStringLiteral("Aucune colonne"))) << run.errors.toStdString();
    {
        Database db;
        db.openFile(file);
        // Three articles in dossier 7: two from the first import and one from the comma file; the
        // refused file added none.
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM ARTICLE WHERE Id_File=7")).toInt(), 3);
        EXPECT_EQ(
            db.scalar(QStringLiteral("SELECT Code FROM ARTICLE WHERE Title='Virgule, point'")).toString(),
            QStringLiteral("V1"));
        db.close();
    }

    run = RunCli({QStringLiteral("import"), data, QStringLiteral("--dossier"), QStringLiteral("7"),
                  QStringLiteral("--link"), QStringLiteral("Titr=Nom")});
    EXPECT_NE(run.exitCode, 0);
    // A --link naming an unknown caption fails, and the message quotes the caption as typed.
    EXPECT_TRUE(run.errors.contains(QStringLiteral("« Titr »"))) << run.errors.toStdString();
}

// A CR last in the file, after a line read from the same buffer: read where
// it stands (the reader once measured it in a buffer it had just moved).
TEST(ImportLines, ACarriageReturnLastInTheFileEndsItsLine)
{
    TempHome env;
    // Files ending in a lone CR after other lines: one starting with CR with two CRs at the end,
    // one a single line, one after a CR LF line.
    for (const QByteArray &bytes : {QByteArray("\rL\r\r"), QByteArray("A\r"), QByteArray("A\r\nB\r")}) {
        const QString path = env.path() + QStringLiteral("/cr.txt");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        ImportTextReader reader;
        QString error;
        ASSERT_TRUE(reader.open(path, error)) << error.toStdString();
        QStringList lines;
        QString line;
        while (reader.next(line))
            lines << line;
        // The expected lines split the same bytes on CR LF or lone CR. For "\rL\r\r" this gives
        // "", "L", "", "".
        QStringList expected =
            QString::fromLatin1(bytes).split(QRegularExpression(QStringLiteral("\r\n|\r")));
        // A final break leaves an empty piece after it, so "\rL\r\r" expects "", "L", "".
        expected.removeLast(); // nothing after the last break
        EXPECT_EQ(lines, expected) << bytes.toStdString();
    }
}
