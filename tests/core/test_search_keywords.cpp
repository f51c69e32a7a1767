/*
 * Tests the keyword search end to end. `SplitKeywords` cuts a typed line at a separator set tied
 * to Windows-1252, and `KeywordMatcher` finds any of the resulting keywords, ignoring case, in
 * decoded or UTF-8 text. `ScanKeywords` and `ScanKeywordIds` walk one dossier's articles, and
 * `KeywordResultModel` loads result rows a page at a time through a loader it is given. The
 * fixture builds two dossiers that share one magazine and publisher, then adds articles with
 * chosen keyword texts. The last test runs the command-line `keywords` command against a fresh
 * data file, including a password-protected dossier.
 */
#include "TestSupport.h"

#include "main/Passwords.h"
#include "search/KeywordResultModel.h"
#include "search/KeywordSearch.h"
#include "storage/Database.h"
#include "storage/TextHelpers.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {

// Decodes the UTF-8 literal first, so accented cases can be written as plain literals.
QStringList Split(const char *line)
{
    return SplitKeywords(QString::fromUtf8(line));
}

QStringList List(std::initializer_list<const char *> items)
{
    QStringList list;
    for (const char *item : items)
        list.append(QString::fromUtf8(item));
    return list;
}

// A database with two dossiers, one magazine and its publisher, and
// articles whose keyword texts the cases choose.
class KeywordScanTest : public ::testing::Test
{
protected:
    // `scratch.open(db)` must run before any insert. Dossier 1 is 'Sport' and dossier 2 is
    // 'Autre'; the publisher and magazine use `Id_File` -1, so articles of either dossier can
    // point at magazine 5.
    void SetUp() override
    {
        scratch.open(db);
        db.exec(QStringLiteral("INSERT INTO PROFILES (ID, LoginName) VALUES (1, 'Sport'), (2, 'Autre')"));
        db.exec(QStringLiteral("INSERT INTO PUBLISHER (Id, Id_File, Title) VALUES (3, -1, 'Editions A')"));
        db.exec(QStringLiteral(
            "INSERT INTO MAGAZINE (Id, Id_File, Id_Publisher, Title) VALUES (5, -1, 3, 'Le Sport')"));
    }

    // Inserts an article of magazine 5 and returns its id as MAX(Id), which holds while each new
    // row gets the largest id; a null `QVariant` stores a NULL keyword text.
    qint64 add(const QString &title, const QVariant &keywords, int dossier = 1)
    {
        db.exec(
            QStringLiteral("INSERT INTO ARTICLE (Id_File, Id_Magazine, Title, Keyword) VALUES (?, 5, ?, ?)"),
            {dossier, title, keywords});
        return db.scalar(QStringLiteral("SELECT MAX(Id) FROM ARTICLE")).toLongLong();
    }

    // Keeps titles in the order `ScanKeywords` returns the rows, and the comparisons check that
    // order as given.
    QStringList titlesFound(const QString &line, int dossier = 1)
    {
        QStringList titles;
        for (const KeywordResultRow &row : ScanKeywords(db, dossier, line))
            titles.append(row.value(KeywordColumn::Title).toString());
        return titles;
    }

    ScratchDatabase scratch;
    Database db;
};

} // namespace

TEST(KeywordCutter, CutsAtSeparatorsTrimsAndDropsEmptyKeywords)
{
    // Space and apostrophe stay inside a keyword, so 'coupe du monde' and 'l'équipe' are single
    // keywords. Keywords are trimmed and empty ones dropped, so a line of separators gives an
    // empty list; 'caféÉcole' cuts at the capital É.
    const struct
    {
        const char *line;
        QStringList keywords;
    } cases[] = {
        {"foot;Rugby", List({"foot", "Rugby"})},
        {"coupe du monde; football", List({"coupe du monde", "football"})},
        {"l'équipe", List({"l'équipe"})},
        {"foot, ", List({"foot"})},
        {"  a  ,, ;b", List({"a", "b"})},
        {";,.!?()[]{}<>\"#$%&*+-/:=@\\^_`|~\t", {}},
        {"   ", {}},
        {"", {}},
        // The accented small letters of French stay in the word; capitals
        // and the other accented letters of 192-255 cut it.
        {"àâäçèéêëîïôöùûü", List({"àâäçèéêëîïôöùûü"})},
        {"caféÉcole", List({"café", "cole"})},
        {"añob", List({"a", "ob"})},
        {"x€y«z»w", List({"x", "y", "z", "w"})},
        {"a\u00a0b", List({"a", "b"})},   // no-break space is 160
        {"dernier1", List({"dernier1"})}, // the last character belongs to the last keyword
        // Outside Windows-1252: letters of their own script, never separators.
        {"東京;Αθήνα", List({"東京", "Αθήνα"})},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Split(c.line), c.keywords) << c.line;
}

TEST(KeywordCutter, SeparatorSetFollowsTheCodePage)
{
    // Every byte of Windows-1252, decoded, and whether it separates.
    QString nonSeparators;
    // Decodes each of the 256 bytes and keeps those that do not separate. The expected set is
    // exactly space, apostrophe, digits, the unaccented letters and fifteen accented small
    // letters.
    for (int b = 0; b < 256; ++b) {
        const QString c = DecodeWindows1252(QByteArray(1, char(b)));
        if (!IsKeywordSeparator(c.at(0)))
            nonSeparators += c;
    }
    EXPECT_EQ(nonSeparators, QStringLiteral(" '0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                            "abcdefghijklmnopqrstuvwxyzàâäçèéêëîïôöùûü"));
}

TEST(KeywordMatcher, UpperCasesBothSidesWithoutFoldingAccents)
{
    // Both sides are upper-cased one character at a time, so é matches É but never e, and ß is not
    // expanded. The search is by substring, so 'ball' is found inside 'football', and an empty
    // text finds nothing.
    const struct
    {
        const char *keyword;
        const char *text;
        bool found;
    } cases[] = {
        {"foot", "FOOTBALL", true},
        {"rugby", "le rugby à XV", true},
        {"é", "É", true},
        {"É", "é", true},
        {"é", "e", false},
        {"e", "É", false},
        {"ball", "football", true}, // also inside a word
        {"coupe du monde", "Coupe du Monde 1998", true},
        {"coupe du monde", "coupe de France", false},
        {"l'équipe", "L'ÉQUIPE magazine", true},
        {"straße", "STRAßE", true}, // one-to-one mapping: ß is not SS
        {"foot", "", false},
        // Letters whose capital the byte search cannot write: the text is decoded.
        {"ÿ", "Ÿ", true},
        {"µ", "Μ", true}, // MICRO SIGN upper-cases to GREEK CAPITAL MU
        {"œuvre", "ŒUVRE", true},
        {"ÿ", "y", false},
        {"noël", "NOËL ÿ", true},
        {"été", "ÉTÉ – Ÿ", true},
        {"÷", "÷", true},
        {"à", "À÷", true},
    };
    for (const auto &c : cases) {
        // One keyword per matcher; `find` returns a negative number when nothing matches.
        KeywordMatcher matcher(QStringList{QString::fromUtf8(c.keyword)});
        // The engine's UTF-8 text gives the same answer as the decoded text.
        EXPECT_EQ(matcher.find(QString::fromUtf8(c.text)) >= 0, c.found) << c.keyword << " in " << c.text;
        EXPECT_EQ(matcher.findUtf8(QByteArrayView(c.text)) >= 0, c.found) << c.keyword << " in " << c.text;
    }

    // Both 'rugby' (list index 1) and 'foot' (index 2) are in the text, and the result is 1.
    KeywordMatcher several(List({"tennis", "rugby", "foot"}));
    EXPECT_EQ(several.find(u"foot et rugby"), 1) << "the first keyword in line order that is found";
}

TEST_F(KeywordScanTest, FindsArticlesHoldingAnyKeywordInQueryOrder)
{
    // Dossier 1 gets tennis, FOOTBALL, a rugby line with trailing spaces, a NULL text and an empty
    // text; dossier 2 gets a football article that only a dossier 2 scan may find.
    add(QStringLiteral("Tennis"), QStringLiteral("tennis"));
    const qint64 football = add(QStringLiteral("Football"), QStringLiteral("FOOTBALL"));
    add(QStringLiteral("Rugby"), QStringLiteral("coupe; rugby à XV   "));
    add(QStringLiteral("Sans mots"), QVariant());
    add(QStringLiteral("Vide"), QString());
    add(QStringLiteral("Autre dossier"), QStringLiteral("football"), 2);
    // Two authors: the joins must not list the article twice.
    db.exec(QStringLiteral("INSERT INTO AUTHOR (Id, Id_File, Name) VALUES (1, -1, 'A'), (2, -1, 'B')"));
    db.exec(QStringLiteral("INSERT INTO L_AUTHOR (Id_File, Id_Author, Id_Ref) VALUES (1, 1, %1), (1, 2, %1)")
                .arg(football));

    // 'foot' finds FOOTBALL as an upper-cased substring and 'Rugby' finds 'rugby à XV'; the NULL
    // and empty texts are not found.
    EXPECT_EQ(titlesFound(QStringLiteral("foot;Rugby")), List({"Football", "Rugby"}));
    EXPECT_EQ(titlesFound(QStringLiteral("foot;Rugby"), 2), List({"Autre dossier"}));
    EXPECT_TRUE(titlesFound(QStringLiteral(";;,.")).isEmpty());
    EXPECT_TRUE(titlesFound(QStringLiteral("absent")).isEmpty());

    // The row carries the magazine and, through it, the publisher.
    const QList<KeywordResultRow> rows = ScanKeywords(db, 1, QStringLiteral("foot"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].Id, football);
    EXPECT_EQ(rows[0].value(KeywordColumn::Magazine).toString(), QStringLiteral("Le Sport"));
    EXPECT_EQ(rows[0].value(KeywordColumn::Publisher).toString(), QStringLiteral("Editions A"));
}

TEST_F(KeywordScanTest, ResultModelReadsTheRowsAPageAtATime)
{
    QList<qint64> ids;
    // The 70 inserts run in one transaction; titles A00..A69 are zero-padded, so row 1 reads
    // 'A01'.
    db.exec(QStringLiteral("BEGIN"));
    for (int i = 0; i < 70; ++i)
        ids.append(add(QStringLiteral("A%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("mot")));
    add(QStringLiteral("Autre"), QStringLiteral("rien"));
    db.exec(QStringLiteral("COMMIT"));
    // The uppercase 'MOT' finds the 70 'mot' articles but not 'rien', in insertion order.
    ASSERT_EQ(ScanKeywordIds(db, 1, QStringLiteral("MOT")), ids);

    QList<qsizetype> pages;
    KeywordResultModel model;
    // The loader records the size of each page it is asked for, then loads that page's rows from
    // dossier 1.
    model.setIds(ids, [this, &pages](const QList<qint64> &page) {
        pages.append(page.size());
        return LoadKeywordRows(db, 1, page);
    });
    // Counts, headers and `idAt` come from the ids alone, so no page has been loaded yet; `idAt`
    // past the end gives -1.
    EXPECT_EQ(model.rowCount(), 70);
    EXPECT_EQ(model.columnCount(), 24);
    EXPECT_EQ(model.headerData(4, Qt::Horizontal).toString(), QStringLiteral("Editeur"));
    EXPECT_EQ(model.headerData(23, Qt::Horizontal).toString(), QStringLiteral("Etat"));
    EXPECT_EQ(model.idAt(69), ids[69]);
    EXPECT_EQ(model.idAt(70), -1);
    EXPECT_TRUE(pages.isEmpty()) << "nothing is read before the grid asks";
    // The first cell read loads one page of 64 rows, 0 to 63; column 3 is the magazine.
    EXPECT_EQ(model.data(model.index(1, 0)).toString(), QStringLiteral("A01"));
    EXPECT_EQ(model.data(model.index(0, 3)).toString(), QStringLiteral("Le Sport"));
    EXPECT_EQ(pages, QList<qsizetype>{64});
    // An article deleted since the scan shows empty cells; its neighbours do not.
    db.exec(QStringLiteral("DELETE FROM ARTICLE WHERE Id=%1").arg(ids[68]));
    EXPECT_FALSE(model.data(model.index(68, 0)).isValid());
    EXPECT_EQ(model.data(model.index(69, 0)).toString(), QStringLiteral("A69"));
    EXPECT_EQ(pages, (QList<qsizetype>{64, 6}));
}

TEST_F(KeywordScanTest, SearchesTheWholeOfALongKeywordText)
{
    // Past 65,536 characters, where a 16-bit length would stop the search.
    add(QStringLiteral("Long"), QString(70000, u'x') + QStringLiteral(" olympiques"));
    add(QStringLiteral("Court"), QStringLiteral("olympiques"));
    // 'Olympiques' with a capital matches both lowercase texts, the long one first as inserted.
    EXPECT_EQ(titlesFound(QStringLiteral("Olympiques")), List({"Long", "Court"}));
}

TEST_F(KeywordScanTest, ReportsProgressRowByRow)
{
    for (int i = 0; i < 3; ++i)
        add(QStringLiteral("A%1").arg(i), QStringLiteral("mot"));
    QList<std::pair<int, int>> steps;
    // The callback gets the total and the position: once at 0 before the first row, then after
    // each of the 3 rows.
    ScanKeywords(db, 1, QStringLiteral("mot"), [&steps](int count, int position) {
        steps.append({count, position});
    });
    EXPECT_EQ(steps, (QList<std::pair<int, int>>{{3, 0}, {3, 1}, {3, 2}, {3, 3}}));
}

TEST(KeywordsCommand, PrintsIdAndTitleOfEachArticleFoundAndChecksThePassword)
{
    TempHome env;
    struct Run
    {
        int exitCode = -1;
        QString out, errors;
    };
    // Clears the inherited `GAZETA_PASSWORD` and sets it only for a non-empty argument; a run that
    // does not finish within 60 seconds returns exit code -1.
    const auto cli = [](const QStringList &args, const QString &envPassword = QString()) {
        QProcess p;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("GAZETA_PASSWORD"));
        if (!envPassword.isEmpty())
            environment.insert(QStringLiteral("GAZETA_PASSWORD"), envPassword);
        p.setProcessEnvironment(environment);
        p.start(QStringLiteral(GAZETA_CLI), args);
        Run run;
        if (!p.waitForFinished(60000))
            return run;
        run.exitCode = p.exitCode();
        run.out = QString::fromUtf8(p.readAllStandardOutput());
        run.errors = QString::fromUtf8(p.readAllStandardError());
        return run;
    };
    const Run init = cli({QStringLiteral("init")});
    ASSERT_EQ(init.exitCode, 0) << init.errors.toStdString();
    const QString file = init.out.section(QStringLiteral("database_file: "), 1).trimmed();
    {
        Database db;
        db.openFile(file);
        // Dossier 2 stores the hash of 'clé'; its article 4 also holds 'football' and must print
        // only when the password is given.
        db.exec(
            QStringLiteral("INSERT INTO PROFILES (ID, LoginName, LoginPassword) VALUES (1, 'Sport', NULL), "
                           "(2, 'Secret', ?)"),
            {HashPassword(QStringLiteral("clé"))});
        db.exec(QStringLiteral("INSERT INTO ARTICLE (Id, Id_File, Title, Keyword) VALUES "
                               "(7, 1, 'Rugby', 'rugby à XV'), (3, 1, 'Tennis', 'tennis'), "
                               "(9, 1, 'Football', 'FOOTBALL'), (4, 2, 'Caché', 'football')"));
        db.close();
    }
    const QString line = QStringLiteral("foot;Rugby");

    // The dossier is named in lower case, 'sport', and still finds dossier 1. 'tennis' (id 3) does
    // not match, so only ids 7 and 9 print.
    Run run = cli({QStringLiteral("keywords"), line, QStringLiteral("--dossier"), QStringLiteral("sport")});
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("7\tRugby\n9\tFootball\n"));

    // A dossier with a password: none, a wrong one, the right one (option or environment).
    const QStringList secret = {QStringLiteral("keywords"), line, QStringLiteral("--dossier"),
                                QStringLiteral("2")};
    // 'cle' differs from 'clé' only by the accent and must still be refused.
    for (const QStringList &args :
         {secret, secret + QStringList{QStringLiteral("--password"), QStringLiteral("cle")}}) {
        run = cli(args);
        EXPECT_NE(run.exitCode, 0);
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_EQ(run.errors.trimmed(), QStringLiteral("Mot de passe incorrect !"));
    }
    run = cli(secret + QStringList{QStringLiteral("--password"), QStringLiteral("clé")});
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("4\tCaché\n"));
    // The right password from `GAZETA_PASSWORD` alone gives the same output as the option.
    EXPECT_EQ(cli(secret, QStringLiteral("clé")).out, QStringLiteral("4\tCaché\n"));

    // A line without keywords finds nothing; a missing dossier option is a usage error.
    run = cli(
        {QStringLiteral("keywords"), QStringLiteral(";,"), QStringLiteral("--dossier"), QStringLiteral("1")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.isEmpty());
    // Without `--dossier` the command exits with status 2.
    EXPECT_EQ(cli({QStringLiteral("keywords"), line}).exitCode, 2);
}
