/*
 * Checks the French text rules first through the comparison, LIKE and number helpers, then end to
 * end through criteria searches, query and statistic statements, value pickers and sorted lists.
 * Each TEST_F gets a scratch database with a data module and sample rows: ten articles in dossier
 * 1 and a copy of article 10 in dossier 2 that no dossier-1 result may include. The rows mix case,
 * accents, punctuation, backslashes, percent signs and text columns holding numbers, empty texts,
 * words and NULL, so each expected list pins one rule.
 */
#include "TestSupport.h"

#include "app/LanguageText.h"
#include "queries/DefinitionFiles.h"
#include "queries/QueryDefinition.h"
#include "queries/QueryResult.h"
#include "queries/QuerySql.h"
#include "search/Criteria.h"
#include "search/CriteriaSearch.h"
#include "storage/DataModule1.h"
#include "storage/Dataset.h"
#include "storage/FrenchCollation.h"

#include <QSqlQuery>

#include <algorithm>

// One answer on both engines: texts compare the French way (case ignored
// for every letter, accents significant, French order for < and >), LIKE
// takes a backslash as an ordinary character, and a text column holding
// numbers compares the numbers it holds. The same tables run on the file
// and on the server.
namespace {

int compare(const char *a, const char *b)
{
    // The helper's result is reduced to its sign so tables can state -1, 0 or 1; lengths are UTF-8
    // byte counts.
    const int c = CompareFrenchIgnoringCase(a, int(qstrlen(a)), b, int(qstrlen(b)));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The default escape of 0 leaves no escape character, so a backslash in the pattern is literal.
bool like(const char *pattern, const char *text, char32_t escape = 0)
{
    return FrenchLike(pattern, int(qstrlen(pattern)), text, int(qstrlen(text)), escape);
}

// ß equals SS, accents only break ties after the base letters (ete < été < étf), base letters
// outrank accents (Ärger and été before y), digits compare as characters (10 before 9), and
// punctuation and digits come before letters.
TEST(FrenchText, ComparisonIgnoresCaseKeepsAccentsAndPutsPunctuationFirst)
{
    const struct
    {
        const char *a;
        const char *b;
        int order;
    } cases[] = {
        {"été", "ÉTÉ", 0},
        {"L'Équipe", "l'équipe", 0},
        {"Ärger", "ärger", 0},
        {"straße", "STRASSE", 0},
        {"ete", "été", -1},
        {"été", "étf", -1},
        {"« Le retour »", "y", -1},
        {"Ärger", "y", -1},
        {"été", "y", -1},
        {"zèbre", "y", 1},
        {"10", "9", -1},
        {"9", "a", -1},
        {"- a", "0", -1},
        {"", "a", -1},
        {"œuvre", "oeuvre", 1},
        {"oeuvre", "opéra", -1},
        {"é", "è", -1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(compare(c.a, c.b), c.order) << c.a << " / " << c.b;
        // The swapped pair must give the opposite order, which catches a comparison that is not
        // antisymmetric.
        EXPECT_EQ(compare(c.b, c.a), -c.order) << c.b << " / " << c.a;
    }
}

// Case folds for accented capitals but accents stay: ÉTÉ% matches été and ete% does not. A
// backslash is literal, so %5\% needs one and rejects 5%; _ takes one whole character, such as É.
TEST(FrenchText, LikeMatchesEveryLetterWhateverItsCase)
{
    const struct
    {
        const char *pattern;
        const char *text;
        bool match;
    } cases[] = {
        {"ÉTÉ%", "été indien", true},
        {"ete%", "été indien", false},
        {"%équipe", "L'ÉQUIPE", true},
        {"%\\", "dossier\\", true},
        {"%5\\%", "taux 5\\ fois", true},
        {"%5\\%", "remise 5%", false},
        {"a_c", "aÉc", true},
        {"a_c", "ac", false},
        {"%", "", true},
        {"%a%b%", "xAyBz", true},
        {"%a%b", "xAyBz", false},
        {"", "", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(like(c.pattern, c.text), c.match) << c.pattern << " / " << c.text;
    // With ! as escape, !% stands only for a literal percent sign.
    EXPECT_TRUE(like("5!%", "5%", U'!'));
    EXPECT_FALSE(like("5!%", "5x", U'!'));
}

// A number may have surrounding blanks, a sign, a comma as decimal point and no integer digits
// (.5); exponents, a lone sign, two commas, trailing letters and empty text are refused.
TEST(FrenchText, NumbersHeldInTexts)
{
    const struct
    {
        const char *text;
        bool number;
        double value;
    } cases[] = {
        {"12", true, 12}, {" +7 ", true, 7},   {"12,5", true, 12.5}, {".5", true, 0.5},
        {"-3", true, -3}, {"", false, 0},      {"12a", false, 0},    {"1e3", false, 0},
        {"+", false, 0},  {"1,2,3", false, 0}, {"xii", false, 0},
    };
    for (const auto &c : cases) {
        double value = 0;
        EXPECT_EQ(TextNumberValue(c.text, int(qstrlen(c.text)), value), c.number) << c.text;
        if (c.number) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

class FrenchComparison : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The data module is built from the scratch context before each test, since found and the
        // pickers read its queries.
        scratch.context.dataModule = std::make_unique<TDataModule1>(scratch.context);
        const char *const statements[] = {
            "INSERT INTO PUBLISHER (Id, Id_File, Title) VALUES (1, -1, 'Editions A')",
            "INSERT INTO MAGAZINE (Id, Id_File, Id_Publisher, Title) VALUES (1, -1, 1, 'L''Équipe'), "
            "(2, -1, 1, 'Le Monde')",
            "INSERT INTO AUTHOR (Id, Id_File, Name) VALUES (1, -1, 'Durand'), (2, -1, 'Aubert')",
            "INSERT INTO ARTICLE (Id, Id_File, Id_Magazine, Title, Subject, Page, PressMonth, PressYear) "
            "VALUES "
            "(10, 1, 1, 'ÉTÉ meurtrier', 'élan', '10', '7', 1998), "
            "(11, 1, 2, 'été indien', 'Élan', '9', '07', 2005), "
            "(12, 1, 2, 'Ete', 'sport', '100', '12', 1990), "
            "(13, 1, 2, '« Le retour »', NULL, '12', '', NULL), "
            "(14, 1, 2, 'Ärger', NULL, '5', 'juillet', NULL), "
            "(15, 1, 2, 'yacht', NULL, '', NULL, NULL), "
            "(16, 1, 2, 'Zèbre', NULL, 'xii', NULL, NULL), "
            "(17, 1, 2, 'dossier\\', NULL, '4,5', NULL, NULL), "
            "(18, 1, 2, 'taux 5\\ fois', NULL, NULL, NULL, NULL), "
            "(19, 1, 2, 'remise 5%', NULL, NULL, NULL, NULL), "
            "(20, 2, 1, 'ÉTÉ meurtrier', 'élan', '10', '7', 1998)",
            "INSERT INTO L_AUTHOR (Id_File, Id_Author, Id_Ref) VALUES (1, 1, 10), (1, 2, 10), (1, 1, 11), "
            "(2, 1, 20)",
        };
        for (const char *sql : statements)
            db().exec(QString::fromUtf8(sql));
        // Only articles 10 and 11 get a print run, 100 and 5, which the print-run criteria and the
        // totalled statistic rely on.
        db().exec(QStringLiteral("UPDATE ARTICLE SET PressNumber=100 WHERE Id=10"));
        db().exec(QStringLiteral("UPDATE ARTICLE SET PressNumber=5 WHERE Id=11"));
    }
    Database &db() { return *scratch.context.database; }

    // The titles the search finds in dossier 1, sorted.
    QStringList found(const CriterionRow &row)
    {
        // The search query is opened with the row as the only criterion for dossier 1, read, then
        // closed so the next case can reopen it; titles are sorted since search order is not under
        // test.
        Dataset &query = scratch.context.dataModule->SearchQuery();
        OpenSearchQuery(query, BuildMultiWhere({row}, 1));
        QStringList titles;
        for (const SearchResultRow &r : SearchResultRows(query))
            titles << r.title;
        query.close();
        titles.sort();
        return titles;
    }

    static QStringList titles(std::initializer_list<const char *> list)
    {
        // Titles are decoded from UTF-8 and sorted as found sorts them, so both sides compare as
        // sorted lists.
        QStringList out;
        for (const char *t : list)
            out << QString::fromUtf8(t);
        out.sort();
        return out;
    }

    ScratchDatabase scratch;
};

TEST_F(FrenchComparison, SearchCriteriaFindTheSameArticlesOnBothEngines)
{
    const struct
    {
        const char *caption;
        const char *op;
        const char *value;
        QStringList expected;
    } cases[] = {
        // Case ignored for every letter, accents significant.
        {"Magazine", "=", "l'équipe", titles({"ÉTÉ meurtrier"})},
        {"Titre", "=", "été meurtrier", titles({"ÉTÉ meurtrier"})},
        {"Titre", "=", "ete meurtrier", {}},
        {"Titre", "=", "ÉTÉ%", titles({"ÉTÉ meurtrier", "été indien"})},
        {"Titre", "=", "ete%", titles({"Ete"})},
        {"Titre", "=", "%ÄRGER", titles({"Ärger"})},
        {"Auteur(s)", "=", "DURAND", titles({"ÉTÉ meurtrier", "été indien"})},
        {"Sujet", "=", "ÉLAN", titles({"ÉTÉ meurtrier", "été indien"})},
        // The French order: punctuation, then letters whatever their accent.
        {"Titre", ">", "y", titles({"yacht", "Zèbre"})},
        {"Titre", "<", "b", titles({"« Le retour »", "Ärger"})},
        {"Titre", ">=", "zèbre", titles({"Zèbre"})},
        {"Titre", "<=", "ETE", titles({"« Le retour »", "Ärger", "dossier\\", "Ete"})},
        // A backslash is an ordinary character; _ is one character.
        {"Titre", "=", "%\\", titles({"dossier\\"})},
        {"Titre", "=", "%5\\%", titles({"taux 5\\ fois"})},
        {"Titre", "=", "%e 5_", titles({"remise 5%"})},
        // Numbers held in text columns compare as numbers.
        {"Page", ">", "9", titles({"ÉTÉ meurtrier", "Ete", "« Le retour »"})},
        {"Page", "<=", "5", titles({"Ärger", "dossier\\"})},
        {"Page", "=", "4,5", titles({"dossier\\"})},
        {"Mois", "=", "+7", titles({"ÉTÉ meurtrier", "été indien"})},
        {"Mois", ">=", "12", titles({"Ete"})},
        {"Page", "=", "1%", titles({"ÉTÉ meurtrier", "Ete", "« Le retour »"})},
        {"Année", "<", "2000", titles({"ÉTÉ meurtrier", "Ete"})},
        // A number typed for the print run compares as a number.
        {"Tirage (ex)", ">=", "12,5", titles({"ÉTÉ meurtrier"})},
        {"Tirage (ex)", "=", "5", titles({"été indien"})},
    };
    for (const auto &c : cases) {
        const CriterionRow row{QString::fromUtf8(c.caption), QString::fromUtf8(c.value),
                               QString::fromUtf8(c.op), QString()};
        EXPECT_EQ(found(row), c.expected) << c.caption << " " << c.op << " " << c.value;
    }
}

TEST_F(FrenchComparison, QueriesStatisticsAndPickersMergeTextsThatDifferByCaseAlone)
{
    // Conditions go through the query statement builder with the catalogue installed in the
    // program's Query folder and one title column. Sujet <> élan finds only Ete: élan and Élan are
    // equal, and articles without a subject are not returned. Année = 19% applies LIKE to the
    // year's digits, so 1998 and 1990 match.
    const SqlCatalogue database = InstalledCatalogue(QStringLiteral(GAZETA_PROGRAM_DIR "/Query/"));
    const DefinitionWords words = DefinitionWords::ForQueries(LanguageTexts());

    // Query conditions compare as the searches do.
    const struct
    {
        const char *condition;
        QStringList expected;
    } conditions[] = {
        {"Titre[ARTICLE.Title-STR]=été meurtrier", titles({"ÉTÉ meurtrier"})},
        {"Titre[ARTICLE.Title-STR]=%ÉTÉ%", titles({"ÉTÉ meurtrier", "été indien"})},
        {"Titre[ARTICLE.Title-STR]>y", titles({"yacht", "Zèbre"})},
        {"Titre[ARTICLE.Title-STR]=%5\\%", titles({"taux 5\\ fois"})},
        {"Sujet[ARTICLE.Subject-STR]<>élan", titles({"Ete"})},
        // LIKE on a number column.
        {"Année[ARTICLE.PressYear-NUM]=19%", titles({"ÉTÉ meurtrier", "Ete"})},
    };
    for (const auto &c : conditions) {
        Definition d;
        d.fields = {QStringLiteral("Titre[ARTICLE.Title-STR]{}")};
        d.filters = {QString::fromUtf8(c.condition)};
        const ResultTable table = RunStatement(db(), BuildQueryStatement(d, database, 1, words));
        QStringList got;
        for (const QStringList &row : table.rows)
            got << row.value(0);
        got.sort();
        EXPECT_EQ(got, c.expected) << c.condition;
    }

    // One group per subject whatever its case; the articles of an author
    // filter counted once each, however many of their authors match.
    auto statistic = [&](const QString &reference, const QStringList &filters, const QString &counted = {}) {
        // A one-field statistic definition is parsed from text, given the filters and optional
        // counted column, and run against the Stat catalogue; labels are lower-cased since the
        // spelling that stands for a merged group is not fixed, and each row reads label=value.
        Definition d = Definition::Parse(QStringLiteral("[STATFIELD]\n") + reference +
                                         QStringLiteral("\n[FIELDS]\n[FILTERS]\n"));
        d.filters = filters;
        d.countColumn = counted;
        const ResultTable table = RunStatement(
            db(), BuildStatisticStatement(d, InstalledCatalogue(QStringLiteral(GAZETA_PROGRAM_DIR "/Stat/")),
                                          1, words, QStringLiteral("Nombre")));
        QStringList rows;
        for (const QStringList &row : table.rows)
            rows << row.value(0).toLower() + QLatin1Char('=') + row.value(1);
        return rows;
    };
    // élan and Élan form one group of 2; articles without a subject form no row here.
    EXPECT_EQ(statistic(QStringLiteral("Sujet[ARTICLE.Subject-STR]"), {}),
              (QStringList{QStringLiteral("élan=2"), QStringLiteral("sport=1")}));
    // %r% matches both Durand and Aubert, yet article 10, which has both, counts once for
    // L'Équipe; Le Monde has article 11.
    EXPECT_EQ(statistic(QStringLiteral("Magazine[MAGAZINE.Title-STR]"),
                        {QStringLiteral("Nom[AUTHOR.Name-STR]=%r%")}),
              (QStringList{QStringLiteral("l'équipe=1"), QStringLiteral("le monde=1")}));
    // With PressNumber as the counted column the values are totalled per group, and article 10
    // still adds 100 once, not 200.
    EXPECT_EQ(statistic(QStringLiteral("Magazine[MAGAZINE.Title-STR]"),
                        {QStringLiteral("Nom[AUTHOR.Name-STR]=%r%")}, QStringLiteral("ARTICLE.PressNumber")),
              (QStringList{QStringLiteral("l'équipe=100"), QStringLiteral("le monde=5")}));

    // The value pickers offer such texts once.
    QStringList subjects = CriterionValues(scratch.context.dataModule->Query(), QStringLiteral("Sujet"), 1);
    for (QString &s : subjects)
        s = s.toLower();
    subjects.removeAll(QString()); // the missing subject, where the engine lists it
    subjects.sort();
    EXPECT_EQ(subjects, (QStringList{QStringLiteral("sport"), QStringLiteral("élan")}));
    // The distinct-values statement for the same field is counted rather than compared, since the
    // spelling kept for élan is not fixed.
    QSqlQuery values = db().select(DistinctValuesSql(
        CatalogueField(database, QStringLiteral("Sujet[ARTICLE.Subject-STR]"), 1), database, 1));
    int count = 0;
    while (values.next())
        ++count;
    EXPECT_EQ(count, 3); // élan, sport and the missing subject
}

TEST_F(FrenchComparison, SortedListsComeInOneOrderOnBothEngines)
{
    // Dossier 3: punctuation beyond ASCII, digits, accents and texts that
    // differ by case alone, inserted out of order (the key settles ties).
    const char *const inserted[] = {
        "zèbre",   "ÉTÉ",    "« Le retour »", "9 vies",      "Ete", "“Citation”", "été",
        "— Tiret", "10 ans", "Zèbre",         "’Apostrophe", "a",   "- trait",    "\"Guillemets\"",
        "Ärger",   "ete",    "Été",
    };
    // Keys start at 100, clear of the fixture's articles, and rise in insertion order, which
    // settles ties: ÉTÉ 101, été 106, Été 116; Ete 104 before ete 115; zèbre 100 before Zèbre 109.
    int id = 100;
    for (const char *title : inserted)
        db().exec(QStringLiteral("INSERT INTO ARTICLE (Id, Id_File, Title) VALUES (?, 3, ?)"),
                  {id++, QString::fromUtf8(title)});
    // Blanks and punctuation (the server's order of the marks), digits, then
    // letters by base letter, then accents; equal ignoring case: key order.
    const QList<QStringList> groups = {
        {QStringLiteral("- trait")},
        {QStringLiteral("— Tiret")},
        {QStringLiteral("’Apostrophe")},
        {QStringLiteral("\"Guillemets\"")},
        {QStringLiteral("“Citation”")},
        {QStringLiteral("« Le retour »")},
        {QStringLiteral("10 ans")},
        {QStringLiteral("9 vies")},
        {QStringLiteral("a")},
        {QStringLiteral("Ärger")},
        {QStringLiteral("Ete"), QStringLiteral("ete")},
        {QStringLiteral("ÉTÉ"), QStringLiteral("été"), QStringLiteral("Été")},
        {QStringLiteral("zèbre"), QStringLiteral("Zèbre")},
    };
    // A descending list is the ascending one reversed.
    auto expected = [&](bool descending) {
        // Reversing the whole list also reverses the key order within each group, matching Id DESC
        // in the last case.
        QStringList out;
        for (const QStringList &group : groups)
            out += group;
        if (descending)
            std::reverse(out.begin(), out.end());
        return out;
    };
    const struct
    {
        const char *sql;
        bool dataset;
        bool descending;
    } cases[] = {
        // The article list (stored keys on the file), whole and descending.
        {"SELECT * FROM ARTICLE\nWHERE Id_File=3\nORDER BY TITLE", true, false},
        {"SELECT * FROM ARTICLE\nWHERE Id_File=3\nORDER BY ARTICLE.Title DESC", true, true},
        // A list over joins (browse lists, searches) and the collation itself.
        {"SELECT ARTICLE.Id, ARTICLE.Title FROM ARTICLE LEFT JOIN MAGAZINE ON ARTICLE.Id_Magazine = "
         "MAGAZINE.Id\nWHERE ARTICLE.Id_File=3\nORDER BY ARTICLE.Title",
         true, false},
        // Pages and reports: a statement with the key as its tie-breaker.
        {"SELECT Title FROM ARTICLE WHERE Id_File=3 ORDER BY Article.Title, Article.Id", false, false},
        {"SELECT Title FROM ARTICLE WHERE Id_File=3 ORDER BY Title DESC, Id DESC", false, true},
    };
    for (const auto &c : cases) {
        QStringList got;
        // The Dataset cases have no key in their ORDER BY yet still expect ties in key order; the
        // plain statements name Id themselves.
        if (c.dataset) {
            Dataset d(db(), QStringLiteral("Article"));
            d.setSql(QString::fromUtf8(c.sql));
            d.open();
            for (d.first(); !d.eof(); d.next())
                got << d.asString(QStringLiteral("Title"));
        } else {
            QSqlQuery q = db().select(QString::fromUtf8(c.sql));
            while (q.next())
                got << q.value(0).toString();
        }
        EXPECT_EQ(got, expected(c.descending)) << c.sql;
    }
}

} // namespace
