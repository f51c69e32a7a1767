/*
 * Tests the criteria search at several levels: how one criterion row becomes a SQL term, which
 * values each field accepts, the caption list and value pickers, and the WHERE texts of the fast
 * and multi-row searches. The `SearchQueryTest` fixture fills a scratch database with articles in
 * dossiers 1 and 2 plus shared publisher, magazine and author records. It runs built WHERE texts
 * through the data module's search query to prove they find the right ids and never leave the
 * dossier. The `CriteriaFile` tests write, hand-build and corrupt fixed-size criteria files,
 * checking that the bytes round-trip and that each bad file is refused with the store left as it
 * was.
 */
#include "TestSupport.h"

#include "search/Criteria.h"
#include "search/CriteriaFile.h"
#include "search/CriteriaSearch.h"
#include "search/SelectionCriteria.h"
#include "storage/DataModule1.h"
#include "storage/Dataset.h"

#include <QFile>

#include <stdexcept>

namespace {

// Takes the operator before the value, unlike `CriterionRow`'s brace order of caption, value, op,
// link word; the default empty link word behaves as AND in every case below.
CriterionRow Row(const char *caption, const char *op, const char *value, const char *link = "")
{
    return {QString::fromUtf8(caption), QString::fromUtf8(value), QString::fromUtf8(op),
            QString::fromUtf8(link)};
}

// Returns an empty array when the file cannot be opened, so a missing file compares unequal to any
// non-empty expected content.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// `ASSERT_TRUE` inside a void helper only returns from this helper on failure; the calling test
// goes on.
void WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(SearchCriteria, TermsAreWrittenToTheCharacter)
{
    // Each term starts with its connector: an empty or ET link word gives ' AND ', OU gives ' OR
    // '. Worked: '12,5' becomes 12.5, and 05/03/2001, day first, becomes #3/5/2001#, month first
    // without leading zeros. A quote in a text is doubled. A caption the builder does not know, or
    // a free field past number 10, gives an empty term.
    const struct
    {
        CriterionRow row;
        const char *term;
    } cases[] = {
        {Row("Titre", "=", "L'été%"), " AND Article.Title LIKE 'L''été%'"},
        // % means LIKE whatever the operator.
        {Row("Code", ">=", "A%"), " AND Article.Code LIKE 'A%'"},
        {Row("Tirage (ex)", "=", "12,5"), " AND Article.PressNumber=12.5"},
        {Row("Tirage (ex)", "=", "1%"), " AND Article.PressNumber LIKE '1%'"},
        {Row("Date", "=", "25/12/2006"), " AND Article.PressDate=#12/25/2006#"},
        {Row("Date", "<", "05/03/2001"), " AND Article.PressDate<#3/5/2001#"},
        {Row("Semaine", ">", "12"), " AND Article.PressWeek>12"},
        {Row("Page", "=", "3,5"), " AND TEXTNUMBER(Article.Page)=3.5"},
        // A text column holding numbers compares the number it holds.
        {Row("Mois", "=", "+7"), " AND TEXTNUMBER(Article.PressMonth)=7"},
        {Row("Ligne", ">", "1e1"), " AND TEXTNUMBER(Article.Line)>10"},
        {Row("Page", "=", "1%"), " AND Article.Page LIKE '1%'"},
        {Row("Année", ">", "+1990"), " AND Article.PressYear>1990"},
        {Row("Semaine", "=", "inf"), " AND Article.PressWeek='inf'"},
        // Not a number: compared as a text, never written bare.
        {Row("Mois", "=", "1 OR 1=1"), " AND Article.PressMonth='1 OR 1=1'"},
        {Row("Page", "<=", "12'; DROP TABLE ARTICLE"), " AND Article.Page<='12''; DROP TABLE ARTICLE'"},
        {Row("Langue", "=", "fr", "OU"), " OR Article.[Language]='fr'"},
        {Row("Magazine", "=", "Zoom", "ET"), " AND Magazine.Title='Zoom'"},
        {Row("Auteur(s)", "=", "Durand"), " AND Author.Name='Durand'"},
        {Row("Champ paramètrable n°10 (Lieu)", "=", "x"), " AND Article.Misc10='x'"},
        {Row("Champ paramètrable n°1 (Source)", "=", "x"), " AND Article.Misc01='x'"},
        {Row("Champ paramètrable n°2", "=", "x"), " AND Article.Misc02='x'"},
        {Row("Inconnu", "=", "x"), ""},
        {Row("Champ paramètrable n°11", "=", "x"), ""},
        // Only the five operators reach the statement.
        {Row("Titre", ")OR(", "x"), ""},
        {Row("Titre", "=\"", "x"), ""},
        {Row("Titre", "<>", "x"), ""},
        {Row("Titre", "", "x"), ""},
    };
    // The failure message names the caption and value, since the table has no case index.
    for (const auto &c : cases)
        EXPECT_EQ(CriterionTerm(c.row.caption, c.row.op, c.row.value, c.row.linkWord),
                  QString::fromUtf8(c.term))
            << c.row.caption.toStdString() << " " << c.row.value.toStdString();
}

TEST(SearchCriteria, ValueCheckFollowsTheField)
{
    // An empty value is refused, and a date must be a real calendar day in jj/mm/aaaa form, so
    // 31/02/2006 and the ISO form fail. PressWeek is a number column written bare (PressWeek>12),
    // so a non-number such as '1 OR 1=1' is refused for Semaine.
    const struct
    {
        const char *caption;
        const char *value;
        bool valid;
    } cases[] = {
        {"Titre", "", false},
        {"Titre", "x", true},
        {"Date", "25/12/2006", true},
        {"Date", "31/02/2006", false},
        {"Date", "2006-12-25", false},
        {"Tirage (ex)", "12,5", true},
        {"Tirage (ex)", "douze", false},
        {"Année", "1998", true},
        {"Semaine", "1 OR 1=1", false},
        {"Mois", "1 OR 1=1", true}, // no check: the term quotes it
        // Digits and % on a number field: matched on the digits; a date is
        // never matched by pattern.
        {"Année", "19%", true},
        {"Numéro", "%12", true},
        {"Année", "19%a", false},
        {"Date", "%/2006", false},
        // A control character never reaches the engine.
        {"Titre", "a\tb", false},
        {"Titre", "a\x01", false},
        {"Sujet", "\xc2\x85", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CriterionValueIsValid(QString::fromUtf8(c.caption), QString::fromUtf8(c.value)), c.valid)
            << c.caption << " " << c.value;
    // A NUL cannot sit inside the C string literals of the table, so this case is built from a
    // `QChar`.
    EXPECT_FALSE(CriterionValueIsValid(QStringLiteral("Titre"), QString(QChar(0)) + QStringLiteral("x")));
}

TEST(SearchCriteria, CaptionsAndValueLists)
{
    QStringList labels;
    for (int i = 1; i <= 10; ++i)
        labels << QStringLiteral("L%1").arg(i);
    // Ten free-field labels L1..L10 give 35 captions: 25 fixed ones, then indexes 25 to 34 as
    // 'Champ paramètrable n°N (label)'.
    const QStringList captions = CriteriaCaptions(labels);
    ASSERT_EQ(captions.size(), 35);
    EXPECT_EQ(captions.at(5), QStringLiteral("Auteur(s)"));
    EXPECT_EQ(captions.at(24), QStringLiteral("Etat"));
    EXPECT_EQ(captions.at(25), QStringLiteral("Champ paramètrable n°1 (L1)"));
    EXPECT_EQ(captions.at(34), QStringLiteral("Champ paramètrable n°10 (L10)"));

    ValueListColumn list;
    // The free field's list reports `restricted` true and the author list false; an unknown
    // caption returns false.
    ASSERT_TRUE(LookupValueList(captions.at(34), list));
    EXPECT_EQ(list.column, QStringLiteral("Misc10"));
    EXPECT_TRUE(list.restricted);
    ASSERT_TRUE(LookupValueList(QStringLiteral("Auteur(s)"), list));
    EXPECT_EQ(list.table, QStringLiteral("Author"));
    EXPECT_FALSE(list.restricted);
    ASSERT_TRUE(LookupValueList(QStringLiteral("Langue"), list));
    EXPECT_EQ(list.column, QStringLiteral("Language")); // DistinctValues adds the brackets
    EXPECT_FALSE(LookupValueList(QStringLiteral("Inconnu"), list));
}

TEST(SearchCriteria, WhereTextsOfBothSearches)
{
    // Fifteen empty rows: an empty row adds no term, and the fast search joins the remaining terms
    // with AND straight after the dossier condition, without parentheses.
    QList<CriterionRow> fast(15);
    fast[0] = Row("Titre", "=", "Le Monde");
    fast[7] = Row("Semaine", "=", "douze"); // fails the check: left out
    EXPECT_EQ(BuildFastWhere(fast, 3),
              QStringLiteral("WHERE ARTICLE.Id_File=3 AND Article.Title='Le Monde'"));
    // '<' with a % value still becomes LIKE, as in the term table.
    fast[3] = Row("Magazine", "<", "Z%");
    EXPECT_EQ(BuildFastWhere(fast, 3),
              QStringLiteral("WHERE ARTICLE.Id_File=3 AND Article.Title='Le Monde' AND "
                             "Magazine.Title LIKE 'Z%'"));
    EXPECT_EQ(BuildFastWhere(QList<CriterionRow>(15), 3), QStringLiteral("WHERE ARTICLE.Id_File=3"));

    // The user's rows in parentheses; the first one's link word is ignored.
    const QList<CriterionRow> multi = {Row("Titre", "=", "A", "OU"), Row("Titre", "=", "B", "OU"),
                                       Row("Inconnu", "=", "C", "OU"), Row("Année", ">", "1990", "ET")};
    // Row 0's OU is dropped; row 1's OU joins it with OR.
    EXPECT_EQ(BuildMultiWhere(multi.mid(0, 2), 1),
              QStringLiteral("WHERE ARTICLE.Id_File=1 AND (Article.Title='A' OR Article.Title='B')"));
    // The unknown row C adds nothing, and row 3's ET is written as AND next to the OR with no
    // extra grouping, so the text follows the rows' order exactly.
    EXPECT_EQ(BuildMultiWhere(multi, 1), QStringLiteral("WHERE ARTICLE.Id_File=1 AND (Article.Title='A' OR "
                                                        "Article.Title='B' AND Article.PressYear>1990)"));
    // A first row that adds nothing does not leave a dangling connector.
    EXPECT_EQ(BuildMultiWhere(multi.mid(2, 2), 1),
              QStringLiteral("WHERE ARTICLE.Id_File=1 AND (Article.PressYear>1990)"));
    // When no row adds a term, the parentheses are left out entirely.
    EXPECT_EQ(BuildMultiWhere({Row("Inconnu", "=", "C")}, 1), QStringLiteral("WHERE ARTICLE.Id_File=1"));

    // An empty store has no criteria; `BuildSelectionWhere` wraps the store's rows in parentheses
    // like `BuildMultiWhere`, and the last `setRow` argument is the flag that `valueWasNumber`
    // reads back.
    SelectionStore store;
    EXPECT_FALSE(HasSelectionCriteria(store, 1));
    store.setRow(0, QStringLiteral("Année"), QStringLiteral("1998"), QStringLiteral("="), QString(), true);
    EXPECT_TRUE(HasSelectionCriteria(store, 1));
    EXPECT_EQ(BuildSelectionWhere(store, 1),
              QStringLiteral("WHERE ARTICLE.Id_File=1 AND (Article.PressYear=1998)"));
}

// Articles in two dossiers; the search query runs the built WHERE text.
class SearchQueryTest : public ::testing::Test
{
protected:
    // The data module must exist before `SearchQuery()` or `Query()` is called; it is built on the
    // scratch context whose database the inserts fill. Publisher, magazine and authors use
    // `Id_File` -1, offered in every dossier. Articles 10–12 are in dossier 1 and 20 in dossier 2.
    // Article 10 has two authors, so a join through L_AUTHOR must not list it twice.
    void SetUp() override
    {
        scratch.context.dataModule = std::make_unique<TDataModule1>(scratch.context);
        const char *const statements[] = {
            "INSERT INTO PUBLISHER (Id, Id_File, Title) VALUES (1, -1, 'Editions A')",
            "INSERT INTO MAGAZINE (Id, Id_File, Id_Publisher, Title) VALUES (1, -1, 1, 'Zoom')",
            "INSERT INTO AUTHOR (Id, Id_File, Name) VALUES (1, -1, 'Durand'), (2, -1, 'Aubert')",
            "INSERT INTO ARTICLE (Id, Id_File, Id_Magazine, Title, PressMonth, PressDate, Misc10) VALUES "
            "(10, 1, 1, 'A', '1', '2006-12-25', 'dix'), (11, 1, 1, 'B', '2', NULL, NULL), "
            "(12, 1, NULL, 'C', '1', NULL, NULL), (20, 2, 1, 'B', '1', NULL, 'dix')",
            "INSERT INTO L_AUTHOR (Id_File, Id_Author, Id_Ref) VALUES (1, 1, 10), (1, 2, 10), (2, 1, 20)",
        };
        for (const char *sql : statements)
            db().exec(QString::fromUtf8(sql));
    }
    Database &db() { return *scratch.context.database; }
    // Opens the shared search query with one WHERE text, collects the ids of its rows and closes
    // it before returning, so each call starts from a closed query. Ids are sorted because the
    // query's order is not tested here.
    QList<qint64> ids(const QString &where)
    {
        Dataset &query = scratch.context.dataModule->SearchQuery();
        OpenSearchQuery(query, where);
        QList<qint64> out;
        for (const SearchResultRow &row : SearchResultRows(query))
            out << row.id;
        query.close();
        std::sort(out.begin(), out.end());
        return out;
    }

    ScratchDatabase scratch;
};

TEST_F(SearchQueryTest, BuiltConditionsFindTheirArticlesAndStayInTheDossier)
{
    using Ids = QList<qint64>;
    // An OU row stays inside the dossier: B of dossier 2 is not found.
    EXPECT_EQ(ids(BuildMultiWhere({Row("Titre", "=", "A"), Row("Titre", "=", "B", "OU")}, 1)), (Ids{10, 11}));
    // A value that tries to widen the condition finds nothing.
    EXPECT_EQ(ids(BuildFastWhere({Row("Mois", "=", "1 OR 1=1")}, 1)), Ids{});
    // '1' matches articles 10 and 12, whose PressMonth is '1'; article 11 has '2' and article 20
    // is in dossier 2.
    EXPECT_EQ(ids(BuildFastWhere({Row("Mois", "=", "1")}, 1)), (Ids{10, 12}));
    // The date is typed day first, and article 10 stores it as '2006-12-25'.
    EXPECT_EQ(ids(BuildFastWhere({Row("Date", "=", "25/12/2006")}, 1)), Ids{10});
    // 'DI%' finds the lowercase 'dix' of article 10; article 20 also holds 'dix' but is in dossier
    // 2.
    EXPECT_EQ(ids(BuildFastWhere({Row("Champ paramètrable n°10 (x)", "=", "DI%")}, 1)), Ids{10});
    // Two authors: the article is listed once.
    EXPECT_EQ(ids(BuildFastWhere({Row("Magazine", "=", "Zoom")}, 1)), (Ids{10, 11}));
    EXPECT_EQ(ids(BuildFastWhere({Row("Auteur(s)", "=", "Aubert")}, 1)), Ids{10});
    // The publisher is reached through the article's magazine, the bare '%' title matches any
    // title, and dossier 2 limits the result to article 20.
    EXPECT_EQ(ids(BuildFastWhere({Row("Editeur", "=", "Editions A"), Row("Titre", "=", "%")}, 2)), Ids{20});

    // Checks the title column of a result row, not just its id.
    Dataset &query = scratch.context.dataModule->SearchQuery();
    OpenSearchQuery(query, BuildFastWhere({Row("Titre", "=", "B")}, 1));
    const QList<SearchResultRow> rows = SearchResultRows(query);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().title, QStringLiteral("B"));
}

// A % on a number field matches the numbers written with those digits, on
// every engine; a % on a date is refused by name, never dropped.
TEST_F(SearchQueryTest, PatternsOnNumberFieldsMatchTheirDigits)
{
    // Gives articles 10–12 values whose digits the cases match: years 1998, 2019 and 1900; print
    // runs 1500 and 150; Number '12b' and '7'; paragraphs '3' and '13'; lines '20' and '2'.
    // Article 12 has only a year.
    db().exec(
        QStringLiteral("UPDATE ARTICLE SET PressYear=1998, PressWeek=12, PressNumber=1500, Number='12b', "
                       "Paragraph='3', Line='20' WHERE Id=10"));
    db().exec(QStringLiteral("UPDATE ARTICLE SET PressYear=2019, PressWeek=2, PressNumber=150, Number='7', "
                             "Paragraph='13', Line='2' WHERE Id=11"));
    db().exec(QStringLiteral("UPDATE ARTICLE SET PressYear=1900, PressWeek=NULL, PressNumber=NULL, "
                             "Number=NULL, Paragraph=NULL, Line=NULL WHERE Id=12"));
    using Ids = QList<qint64>;
    // Worked: '19%' on Année finds 1998 and 1900 (10, 12), while '%19' finds 2019 (11). '15%' on
    // Tirage finds both 1500 and 150, and '%3' on Paragraphe finds '3' and '13'. A bare '%' finds
    // all three dossier 1 articles, each having a year.
    const struct
    {
        const char *caption;
        const char *value;
        Ids found;
    } cases[] = {
        {"Année", "19%", {10, 12}},       {"Année", "%19", {11}},       {"Semaine", "1%", {10}},
        {"Tirage (ex)", "15%", {10, 11}}, {"Tirage (ex)", "%00", {10}}, {"Numéro", "12%", {10}},
        {"Paragraphe", "%3", {10, 11}},   {"Ligne", "2%", {10, 11}},    {"Année", "%", {10, 11, 12}},
    };
    for (const auto &c : cases) {
        const CriterionRow row = Row(c.caption, "=", c.value);
        // Each pattern must first pass the value check, then the fast and multi-row WHERE texts
        // must give the same ids.
        ASSERT_TRUE(CriterionValueIsValid(row.caption, row.value)) << c.caption << " " << c.value;
        EXPECT_EQ(ids(BuildFastWhere({row}, 1)), c.found) << c.caption << " " << c.value;
        EXPECT_EQ(ids(BuildMultiWhere({row}, 1)), c.found) << c.caption << " " << c.value;
    }
    // The refusal for a date with % names the field and the jj/mm/aaaa form it expects.
    EXPECT_EQ(CriterionValueRefusal(QStringLiteral("Date"), QStringLiteral("%2006")),
              QStringLiteral("La valeur « %2006 » ne convient pas au champ « Date » : une date se cherche "
                             "entière (jj/mm/aaaa), sans %."));
    EXPECT_TRUE(CriterionValueRefusal(QStringLiteral("Semaine"), QStringLiteral("douze"))
                    .contains(QStringLiteral("« Semaine »")));
}

TEST_F(SearchQueryTest, ValuePickerOffersTheFieldsDistinctValues)
{
    // The value picker runs on the data module's general `Query()`, not on the search query.
    Dataset &query = scratch.context.dataModule->Query();
    auto sorted = [&](const char *caption, int dossier) {
        QStringList values = CriterionValues(query, QString::fromUtf8(caption), dossier);
        values.sort();
        return values;
    };
    // Restricted to the dossier; dates as they are typed.
    EXPECT_EQ(sorted("Titre", 2), QStringList{QStringLiteral("B")});
    EXPECT_TRUE(sorted("Date", 1).contains(QStringLiteral("25/12/2006")));
    EXPECT_TRUE(sorted("Champ paramètrable n°10 (x)", 1).contains(QStringLiteral("dix")));
    // Shared records are offered in every dossier; "Auteur(s)" is the author's name.
    EXPECT_EQ(sorted("Magazine", 2), QStringList{QStringLiteral("Zoom")});
    EXPECT_EQ(sorted("Auteur(s)", 1), (QStringList{QStringLiteral("Aubert"), QStringLiteral("Durand")}));
    // An unknown caption gives an empty list rather than an error.
    EXPECT_TRUE(sorted("Inconnu", 1).isEmpty());
}

TEST_F(SearchQueryTest, FreeFieldCaptionsAreTheDossiersOwn)
{
    // Dossier 1 labels free fields 1 and 10, while dossier 2 labels only field 1 (field 10 is
    // NULL); dossier 3 has no CUSTOMLAB row.
    db().exec(QStringLiteral("INSERT INTO CUSTOMLAB (Id_File, Article_Misc01, Article_Misc10) VALUES "
                             "(1, 'Rubrique', 'Pigiste'), (2, 'Thème', NULL)"));
    // Ten labels come back: a NULL label becomes an empty string, and a dossier without a row
    // gives ten empty strings.
    const QStringList second = FreeFieldLabels(db(), 2);
    ASSERT_EQ(second.size(), 10);
    EXPECT_EQ(second.first(), QStringLiteral("Thème"));
    EXPECT_EQ(second.last(), QString());
    EXPECT_EQ(FreeFieldLabels(db(), 1).last(), QStringLiteral("Pigiste"));
    EXPECT_EQ(FreeFieldLabels(db(), 3), QStringList(10, QString()));
    // Index 25 is free field 1, shown with the dossier's own label.
    EXPECT_EQ(CriteriaCaptions(second).at(25), QStringLiteral("Champ paramètrable n°1 (Thème)"));
}

TEST(CriteriaFile, SavedStoreReadsBackByteForByte)
{
    TempHome env;
    SelectionStore store;
    // Longer values are cut to their field; accents are single bytes.
    store.setRow(0, QStringLiteral("Référence"), QString(50, QLatin1Char('x')), QStringLiteral(">="),
                 QString(), false);
    store.setRow(1, QStringLiteral("Année"), QStringLiteral("1998"), QStringLiteral("<"),
                 QStringLiteral("OU"), true);
    store.setRow(30, QStringLiteral("Titre"), QStringLiteral("été"), QStringLiteral("="),
                 QStringLiteral("ET"), false);
    const QString path = env.path() + QStringLiteral("/sel.req");
    WriteCriteriaFile(path, store);

    const QByteArray bytes = ReadAll(path);
    // The file is 2945 bytes. There are 31 caption and 31 value slots of 41 bytes (a length byte,
    // then up to 40 characters), then 31 operator and 31 link slots of 6 bytes, then 31 one-byte
    // number flags. So values start at 1271, operators at 2542, links at 2728 and flags at 2914.
    ASSERT_EQ(bytes.size(), 2945);
    // Row 0's caption: length 9, then 'Référence' with each é as one byte.
    EXPECT_EQ(bytes.mid(0, 10), QByteArray("\x09R\xE9"
                                           "f\xE9rence"));
    // The 50-character value was cut to 40, the room its slot leaves after the length byte.
    EXPECT_EQ(quint8(bytes.at(1271)), 40);
    EXPECT_EQ(bytes.mid(2542, 3), QByteArray("\x02>="));
    EXPECT_EQ(bytes.mid(2728 + 6, 3), QByteArray("\x02OU"));
    EXPECT_EQ(bytes.at(2914 + 1), '\1');
    // Row 30's value slot, the last one, holds 'été' in 3 bytes.
    EXPECT_EQ(bytes.mid(1271 + 30 * 41, 4), QByteArray("\x03\xE9t\xE9"));

    SelectionStore read;
    ReadCriteriaFile(path, read);
    // The read store equals the written one, including the cut value and row 1's number flag.
    EXPECT_EQ(read, store);
    EXPECT_EQ(read.value(0), QString(40, QLatin1Char('x')));
    EXPECT_EQ(read.linkWord(1), QStringLiteral("OU"));
    EXPECT_EQ(read.op(1), QStringLiteral("<"));
    EXPECT_TRUE(read.valueWasNumber(1));
    EXPECT_EQ(read.usedRowCount(), 2);
}

TEST(CriteriaFile, HandMadeFileReadsAndWritesBackUnchanged)
{
    TempHome env;
    // The layout written by hand, with leftover bytes after a length, as an
    // older file may hold them.
    QByteArray bytes(2945, '\0');
    // Writes a length byte at `at` followed by the text, leaving the slot's remaining bytes as
    // they are.
    auto put = [&](int at, const QByteArray &text) {
        bytes[at] = char(text.size());
        bytes.replace(at + 1, text.size(), text);
    };
    put(0, "Cat\xE9gorie");
    put(1271, "Sport/Foot");
    put(2542, "=");
    put(41, "Mois");
    bytes[41 + 1 + 4] = 'Z'; // not significant
    put(1271 + 41, "7");
    put(2542 + 6, "=");
    put(2728 + 6, "OU");
    bytes[2914 + 1] = '\1';
    const QString path = env.path() + QStringLiteral("/hand.req");
    WriteAll(path, bytes);

    SelectionStore store;
    ReadCriteriaFile(path, store);
    EXPECT_EQ(store.caption(0), QStringLiteral("Catégorie"));
    EXPECT_EQ(store.caption(1), QStringLiteral("Mois"));
    EXPECT_EQ(store.usedRowCount(), 2);
    // Row 1's OU gives OR, and Mois holds numbers as text, so the value 7 is compared through
    // TEXTNUMBER.
    EXPECT_EQ(BuildSelectionWhere(store, 4),
              QStringLiteral("WHERE ARTICLE.Id_File=4 AND (Article.Category='Sport/Foot' OR "
                             "TEXTNUMBER(Article.PressMonth)=7)"));
    const QString copy = env.path() + QStringLiteral("/copy.req");
    WriteCriteriaFile(copy, store);
    // The copy equals the hand-made bytes, leftover 'Z' included, so the bytes past each length
    // survive a read and a write.
    EXPECT_EQ(ReadAll(copy), bytes);
}

TEST(CriteriaFile, ShortOrCorruptFilesAreRefused)
{
    TempHome env;
    SelectionStore store;
    store.setRow(0, QStringLiteral("Titre"), QStringLiteral("kept"), QStringLiteral("="), QString(), false);
    const SelectionStore before = store;

    QByteArray longLength(2945, '\0');
    longLength[2728 + 6 * 3] = char(6); // a link word longer than its 5 bytes
    QByteArray longValue(2945, '\0');
    longValue[1271 + 41 * 30] = char(41);
    const struct
    {
        const char *name;
        QByteArray bytes;
        const char *message;
    } cases[] = {
        {"short.req", QByteArray(2944, '\0'), "incomplet"},
        {"empty.req", QByteArray(), "incomplet"},
        {"link.req", longLength, "ligne 4"},
        {"value.req", longValue, "ligne 31"},
    };
    // After each refusal the store must still equal its earlier contents, so a failed read changes
    // nothing.
    for (const auto &c : cases) {
        const QString path = env.path() + QLatin1Char('/') + QLatin1String(c.name);
        WriteAll(path, c.bytes);
        try {
            ReadCriteriaFile(path, store);
            ADD_FAILURE() << c.name << " was read";
        } catch (const std::runtime_error &e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QLatin1String(c.message))) << e.what();
        }
        EXPECT_EQ(store, before) << c.name;
    }
    // A file that does not exist also throws `std::runtime_error`.
    EXPECT_THROW(ReadCriteriaFile(env.path() + QStringLiteral("/missing.req"), store), std::runtime_error);
}

// Every row of a file must be one the window could have written: anything
// else refuses the whole file, and the store keeps what it held.
TEST(CriteriaFile, RowsTheWindowCannotWriteRefuseTheFile)
{
    TempHome env;
    SelectionStore store;
    store.setRow(0, QStringLiteral("Titre"), QStringLiteral("kept"), QStringLiteral("="), QString(), false);
    const SelectionStore before = store;
    // Row 2 of a valid file, changed in one field.
    auto file = [](int offset, const QByteArray &text) {
        SelectionStore valid;
        valid.setRow(0, QStringLiteral("Titre"), QStringLiteral("A"), QStringLiteral("="), QString(), false);
        valid.setRow(1, QStringLiteral("Titre"), QStringLiteral("B"), QStringLiteral("="),
                     QStringLiteral("OU"), false);
        QByteArray bytes = valid.bytes();
        // `offset` is the start of a field area; adding one slot, 41 bytes for the caption and
        // value areas before `OperatorOffset` and 6 for operators and links, reaches row 2's slot,
        // where the length byte and new text go.
        const int size = offset < SelectionStore::OperatorOffset ? 41 : 6;
        bytes[offset + size] = char(text.size());
        bytes.replace(offset + size + 1, text.size(), text);
        return bytes;
    };
    const struct
    {
        const char *name;
        QByteArray bytes;
        const char *message;
    } cases[] = {
        {"or.req", file(SelectionStore::OperatorOffset, ")OR("), "opérateur inconnu (« )OR( »)"},
        {"quote.req", file(SelectionStore::OperatorOffset, "=\""), "opérateur inconnu"},
        {"differs.req", file(SelectionStore::OperatorOffset, "<>"), "opérateur inconnu"},
        {"none.req", file(SelectionStore::OperatorOffset, ""), "opérateur inconnu"},
        {"link.req", file(SelectionStore::LinkOffset, "OR 1"), "lien inconnu"},
        {"caption.req", file(SelectionStore::CaptionOffset, "Id_File"), "champ inconnu (« Id_File »)"},
        {"nul.req", file(SelectionStore::ValueOffset, QByteArray("B\0C", 3)), "caractère de contrôle"},
        {"break.req", file(SelectionStore::ValueOffset, "B\r\nC"), "caractère de contrôle"},
    };
    for (const auto &c : cases) {
        const QString path = env.path() + QLatin1Char('/') + QLatin1String(c.name);
        WriteAll(path, c.bytes);
        try {
            ReadCriteriaFile(path, store);
            ADD_FAILURE() << c.name << " was read";
        } catch (const std::runtime_error &e) {
            const QString message = QString::fromUtf8(e.what());
            EXPECT_TRUE(message.contains(QStringLiteral("la ligne 2 ")) &&
                        message.contains(QString::fromUtf8(c.message)))
                << c.name << ": " << e.what();
        }
        EXPECT_EQ(store, before) << c.name;
    }
}

// A criteria file whose value the window would refuse is refused whole,
// naming the field: the row is never left out, which would find the whole
// dossier (the command line and the window read files alike).
TEST(CriteriaFile, ValuesTheWindowRefusesRefuseTheFile)
{
    TempHome env;
    const struct
    {
        const char *caption;
        const char *value;
        bool read;
    } cases[] = {{"Date", "%2006", false}, {"Semaine", "douze", false}, {"Année", "19%", true}};
    // Each pass writes a new two-row file to the same path and reads it into a fresh store; only
    // Année '19%' may be read.
    for (const auto &c : cases) {
        SelectionStore written;
        written.setRow(0, QStringLiteral("Titre"), QStringLiteral("A"), QStringLiteral("="), QString(),
                       false);
        written.setRow(1, QString::fromUtf8(c.caption), QString::fromUtf8(c.value), QStringLiteral("="),
                       QStringLiteral("ET"), false);
        const QString path = env.path() + QStringLiteral("/value.req");
        WriteAll(path, written.bytes());
        SelectionStore store;
        try {
            ReadCriteriaFile(path, store);
            EXPECT_TRUE(c.read) << c.caption << " was read";
        } catch (const std::runtime_error &e) {
            const QString message = QString::fromUtf8(e.what());
            EXPECT_FALSE(c.read) << e.what();
            EXPECT_TRUE(message.contains(QStringLiteral("la ligne 2 ")) &&
                        message.contains(QStringLiteral("« %1 »").arg(QString::fromUtf8(c.caption))))
                << e.what();
        }
    }
}

TEST(CriteriaFile, SavingReplacesTheWholeFileOrNothing)
{
    TempHome env;
    SelectionStore store;
    store.setRow(0, QStringLiteral("Titre"), QStringLiteral("A"), QStringLiteral("="), QString(), false);
    // A longer file in its place is replaced whole: the file is the layout.
    const QString path = env.path() + QStringLiteral("/old.req");
    // At 5000 bytes this is longer than the layout, so after saving, the file must be exactly
    // `store.bytes()` with nothing left of the old tail.
    WriteAll(path, QByteArray(5000, 'x'));
    WriteGuard::ApproveReplace(path); // as the save dialog does once the user said yes
    WriteCriteriaFile(path, store);
    EXPECT_EQ(ReadAll(path), store.bytes());

    // A folder that does not exist: a French message and nothing left behind.
    const QString missing = env.path() + QStringLiteral("/none/sel.req");
    try {
        WriteCriteriaFile(missing, store);
        ADD_FAILURE() << "written";
    } catch (const std::runtime_error &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("Impossible d'enregistrer")))
            << e.what();
    }
    // Only old.req remains: the failed save into the missing folder left no file behind.
    EXPECT_EQ(QDir(env.path()).entryList(QDir::Files), QStringList{QStringLiteral("old.req")});
}
