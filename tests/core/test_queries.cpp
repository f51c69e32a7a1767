/*
 * Tests how query and statistic definitions become SQL, how that SQL runs on a scratch database,
 * and how results are shown. A Definition holds field specs written as Caption[TABLE.Column-TYPE]
 * with a sort word in braces, plus filters joined by ET/OU. It is either parsed from section text
 * or filled directly. BuildQueryStatement and the statistic builders turn it, with a SqlCatalogue
 * and a dossier id, into a QueryStatement of SQL lines and labels. RunStatement then gives a
 * ResultTable for ResultText, ResultPageHtml or StatisticPageHtml. The QueryData fixture supplies
 * the rows for two dossiers. Further tests cover the DefinitionLists editor, loading
 * FieldsTree.def, statistic kinds, the installed definition files, and saving the query tree.
 */
#include "TestSupport.h"

#include "app/LanguageText.h"
#include "queries/DefinitionFiles.h"
#include "queries/QueryDefinition.h"
#include "queries/QueryResult.h"
#include "queries/QuerySql.h"
#include "queries/QueryTree.h"
#include "storage/Database.h"
#include "storage/DbError.h"

#include <QFile>
#include <QSqlQuery>

#include <gtest/gtest.h>

namespace {

// FROM expression of left joins leading out from ARTICLE to MAGAZINE, PUBLISHER, L_AUTHOR and
// AUTHOR; statements keep only the joins their tables need (see PruneJoins).
const QString kChain = QStringLiteral(
    "(((ARTICLE LEFT JOIN MAGAZINE ON ARTICLE.Id_Magazine = MAGAZINE.Id) LEFT JOIN PUBLISHER ON "
    "MAGAZINE.Id_Publisher = PUBLISHER.Id) LEFT JOIN L_AUTHOR ON ARTICLE.Id = L_AUTHOR.Id_Ref) LEFT JOIN "
    "AUTHOR ON L_AUTHOR.Id_Author = AUTHOR.Id");

// Field specs: the text before the brackets is the column label, the bracket part names table,
// column and type; tests append a {sort} or an operator and value.
const QString kTitle = QStringLiteral("Titre[ARTICLE.Title-STR]");
const QString kMagazine = QStringLiteral("Magazine[MAGAZINE.Title-STR]");

// The fields these tests name, over the installed FROM expression.
SqlCatalogue chainDef()
{
    // Shorthand that builds one catalogue entry from Latin-1 literals.
    const auto e = [](const char *table, const char *column, FieldType type) {
        return SqlCatalogue::Entry{QString::fromLatin1(table), QString::fromLatin1(column), type};
    };
    // X.Seen is not reached by kChain, so it only serves conditions rendered to text and never
    // run. ARTICLE.Id is the key column behind ORDER BY MIN(ARTICLE.Id) and COUNT(DISTINCT
    // ARTICLE.Id).
    return SqlCatalogue({e("ARTICLE", "Title", FieldType::Str), e("ARTICLE", "Subject", FieldType::Str),
                         e("ARTICLE", "PressDate", FieldType::DateTime),
                         e("ARTICLE", "PressNumber", FieldType::Num), e("MAGAZINE", "Title", FieldType::Str),
                         e("AUTHOR", "Name", FieldType::Str), e("X", "Seen", FieldType::Bool)},
                        kChain, QStringLiteral("ARTICLE.Id"));
}

// The query words (Croissant, Décroissant, ET, OU, Contient...) from the default language texts.
DefinitionWords words()
{
    return DefinitionWords::ForQueries(LanguageTexts());
}

// Path under the program folder where the installed Query/ and Stat/ definition files are found.
QString program(const QString &relative)
{
    return QStringLiteral(GAZETA_PROGRAM_DIR "/") + relative;
}

// Dossiers 7 and 8; two magazines of one publisher; an author on two articles.
class QueryData : public ::testing::Test
{
protected:
    // Rows chosen for the checks below: article 4 repeats the title Alpha in dossier 8 to show
    // dossier filtering, article 2 has an empty subject, and article 5 has a quoted apostrophe and
    // NULL press number and date.
    void SetUp() override
    {
        scratch.open(db);
        db.exec(QStringLiteral("INSERT INTO PROFILES (ID, LoginName) VALUES (7, 'Presse'), (8, 'Autre')"));
        db.exec(QStringLiteral("INSERT INTO PUBLISHER (Id, Title) VALUES (1, 'Groupe Sud')"));
        db.exec(QStringLiteral("INSERT INTO MAGAZINE (Id, Id_Publisher, Title) VALUES (1, 1, 'Le Matin'), "
                               "(2, 1, 'Le Soir')"));
        db.exec(QStringLiteral(
            "INSERT INTO ARTICLE (Id, Id_File, Id_Magazine, Title, Subject, PressNumber, PressDate) VALUES "
            "(1, 7, 1, 'Alpha', 'Sport', 100, '2007-03-05'), (2, 7, 1, 'Beta', '', 20, '2007-03-01'), "
            "(3, 7, 2, 'Gamma', 'Sport', 5, '2008-01-01'), (4, 8, 1, 'Alpha', 'Sport', 1000, '2007-03-05'), "
            "(5, 7, 2, 'l''Aube', 'Cinéma', NULL, NULL)"));
        db.exec(QStringLiteral("INSERT INTO AUTHOR (Id, Name) VALUES (1, 'Durand')"));
        db.exec(QStringLiteral("INSERT INTO L_AUTHOR (Id_Author, Id_Ref) VALUES (1, 1), (1, 3)"));
    }

    // Runs the statement and collects column c of each row; row.value gives an empty string where
    // a row is shorter.
    QStringList column(const QueryStatement &st, int c = 0)
    {
        QStringList out;
        for (const QStringList &row : RunStatement(db, st).rows)
            out.append(row.value(c));
        return out;
    }

    // Declared before db, so it is constructed before the database and destroyed after it.
    ScratchDatabase scratch;
    Database db;
};

} // namespace

// With no filters, WHERE holds only the dossier. GROUP BY names every field. ORDER BY lists only
// the sorted field, then MIN(ARTICLE.Id) so ties come in key order; lines.mid(1) skips the SELECT
// line.
TEST(QuerySql, FieldsWithoutFiltersGiveSelectFromDossierAndGroupBy)
{
    Definition d;
    d.fields = {kTitle + QStringLiteral("{}"), kMagazine + QStringLiteral("{Décroissant}")};
    const QueryStatement st = BuildQueryStatement(d, chainDef(), 7, words());
    // The SELECT line shows each group's spelling (QueryData tests what it gives).
    EXPECT_EQ(st.lines.mid(1),
              (QStringList{QStringLiteral("FROM ") + kChain, QStringLiteral("WHERE ARTICLE.Id_File=7"),
                           QStringLiteral("GROUP BY ARTICLE.[Title], MAGAZINE.[Title]"),
                           QStringLiteral("ORDER BY MAGAZINE.Title DESC, MIN(ARTICLE.Id)")}));
    EXPECT_EQ(st.labels, (QStringList{QStringLiteral("Titre"), QStringLiteral("Magazine")}));
}

TEST(QuerySql, ConditionsAreWrittenForTheirTypeAndNoValueChangesTheStatement)
{
    // Values that start or end with % become LIKE patterns, and quotes are doubled. Booleans read
    // Non/oui in any case. A dd/mm/yyyy date becomes #m/d/yyyy# (05/03/2007 gives #3/5/2007#), and
    // a decimal comma becomes a point (12,5 gives 12.5).
    const struct
    {
        QString condition;
        QString sql;
    } cases[] = {
        {kTitle + QStringLiteral("=%abc%"), QStringLiteral("ARTICLE.[Title] like '%abc%'")},
        {kTitle + QStringLiteral("=abc%"), QStringLiteral("ARTICLE.[Title] like 'abc%'")},
        {kTitle + QStringLiteral("=%l'abc"), QStringLiteral("ARTICLE.[Title] like '%l''abc'")},
        {kTitle + QStringLiteral("<>it's"), QStringLiteral("ARTICLE.[Title]<>'it''s'")},
        // An operator sign inside the value is part of the value.
        {kTitle + QStringLiteral("=a<b"), QStringLiteral("ARTICLE.[Title]='a<b'")},
        {QStringLiteral("Lu[X.Seen-BOOL]=Non"), QStringLiteral("X.[Seen]=False")},
        {QStringLiteral("Lu[X.Seen-BOOL]=oui"), QStringLiteral("X.[Seen]=True")},
        {QStringLiteral("Date[ARTICLE.PressDate-DATETIME]>=05/03/2007"),
         QStringLiteral("ARTICLE.[PressDate]>=#3/5/2007#")},
        {QStringLiteral("Tirage[ARTICLE.PressNumber-NUM]<=12,5"),
         QStringLiteral("ARTICLE.[PressNumber]<=12.5")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ConditionSql(c.condition, chainDef(), 1, true), c.sql) << c.condition.toStdString();

    // A number followed by more words, a date value holding # signs, and a spec with no operator
    // are each refused with DbError instead of being written into SQL.
    for (const QString &bad : {QStringLiteral("Tirage[ARTICLE.PressNumber-NUM]=1 OR 1=1"),
                               QStringLiteral("Date[ARTICLE.PressDate-DATETIME]=1/1/2000# OR #1/1/2000"),
                               QStringLiteral("Titre[ARTICLE.Title-STR]abc")})
        EXPECT_THROW(ConditionSql(bad, chainDef(), 1, true), DbError) << bad.toStdString();
}

TEST_F(QueryData, ConditionDialogOffersValuesOfTheDossierAndChecksTheValue)
{
    // Only values of the given dossier are offered: in dossier 8 that is article 4's Alpha.
    const QStringList values = DistinctFieldValues(db, program(QStringLiteral("Query/")), kTitle, 8);
    EXPECT_EQ(values, QStringList{QStringLiteral("Alpha")});
    // Numbers get six operators; the text list is longer and has "Contient" at index 7.
    EXPECT_EQ(ConditionOperators(FieldType::Num, words()).size(), 6);
    EXPECT_EQ(ConditionOperators(FieldType::Str, words()).value(7), QStringLiteral("Contient"));

    // An empty value is refused. 12,5 passes as a number, but "douze" does not. "19%" passes with
    // = but not with >. 31/02/2007 is not a real date and is refused. Contient on a date accepts a
    // part such as a year.
    const struct
    {
        FieldType type;
        QString op;
        QString value;
        bool ok;
    } cases[] = {
        {FieldType::Str, QStringLiteral("="), QString(), false},
        {FieldType::Num, QStringLiteral(">="), QStringLiteral("12,5"), true},
        {FieldType::Num, QStringLiteral("="), QStringLiteral("douze"), false},
        {FieldType::Num, QStringLiteral("="), QStringLiteral("19%"), true},
        {FieldType::Num, QStringLiteral(">"), QStringLiteral("19%"), false},
        {FieldType::DateTime, QStringLiteral("<"), QStringLiteral("31/02/2007"), false},
        {FieldType::DateTime, QStringLiteral("Contient"), QStringLiteral("2007"), true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ConditionValueAcceptable(c.type, c.op, c.value), c.ok) << c.value.toStdString();
}

TEST_F(QueryData, OuBetweenConditionsStaysInsideTheDossier)
{
    Definition d;
    d.fields = {kTitle + QStringLiteral("{Croissant}")};
    // An OU between conditions is wrapped in parentheses before the dossier test is ANDed on, so
    // the OR cannot reach rows of another dossier.
    d.filters = {kTitle + QStringLiteral("=Alpha"), QStringLiteral("OU"), kTitle + QStringLiteral("=Gamma")};
    const QueryStatement st = BuildQueryStatement(d, chainDef(), 7, words());
    EXPECT_EQ(st.lines.value(2),
              QStringLiteral("WHERE (ARTICLE.[Title]='Alpha' OR ARTICLE.[Title]='Gamma') AND "
                             "ARTICLE.Id_File=7"));
    // Article 4 is titled Alpha too, but in dossier 8.
    EXPECT_EQ(column(st), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Gamma")}));

    // % at both ends with an apostrophe in between: a LIKE with the quote doubled, matching only
    // article 5.
    d.filters = {kTitle + QStringLiteral("=%l'Au%")};
    EXPECT_EQ(column(BuildQueryStatement(d, chainDef(), 7, words())), QStringList{QStringLiteral("l'Aube")});
}

TEST_F(QueryData, ResultPageTextExportAndEscaping)
{
    // A title holding HTML, to check that the page escapes cell text.
    db.exec(QStringLiteral("UPDATE ARTICLE SET Title='</td><script>x' WHERE Id=2"));
    Definition d;
    d.fields = {kTitle + QStringLiteral("{Croissant}"), QStringLiteral("Date[ARTICLE.PressDate-DATETIME]{}")};
    // In dossier 7, PressNumber>=20 keeps article 1 (100) and article 2 (20); article 3 has 5 and
    // article 5 has NULL. In ascending title order, "<" sorts before "A", and dates print as
    // dd/mm/yyyy.
    d.filters = {QStringLiteral("Tirage[ARTICLE.PressNumber-NUM]>=20")};
    const ResultTable table = RunStatement(db, BuildQueryStatement(d, chainDef(), 7, words()));
    // The text export is tab-separated with CRLF line ends and a first line of labels.
    EXPECT_EQ(ResultText(table),
              QStringLiteral("Titre\tDate\r\n</td><script>x\t01/03/2007\r\nAlpha\t05/03/2007\r\n"));

    // The page title is escaped too, and accented letters are written as numeric references (É as
    // &#201;, é as &#233;).
    const QString page = ResultPageHtml(QStringLiteral("<b>Été</b>"), table);
    EXPECT_FALSE(page.contains(QStringLiteral("<script>")));
    EXPECT_TRUE(page.contains(QStringLiteral("&lt;/td&gt;&lt;script&gt;x")));
    EXPECT_TRUE(
        page.startsWith(QStringLiteral("<HTML><HEAD><title>&lt;b&gt;&#201;t&#233;&lt;/b&gt;</title>")));
    // Three rows: the header and the two articles.
    EXPECT_EQ(page.count(QStringLiteral("<tr>")), 3);

    // An empty result: the header row only, and the header line only.
    d.filters = {kTitle + QStringLiteral("=personne")};
    const ResultTable none = RunStatement(db, BuildQueryStatement(d, chainDef(), 7, words()));
    EXPECT_EQ(ResultText(none), QStringLiteral("Titre\tDate\r\n"));
    EXPECT_EQ(ResultPageHtml(QStringLiteral("t"), none).count(QStringLiteral("<tr>")), 1);
}

TEST(QuerySql, PruneJoinsKeepsTheJoinsThatReachTheUsedTables)
{
    const QString k = QStringLiteral("ARTICLE");
    const struct
    {
        QString table;
        QString from;
    } cases[] = {
        {QStringLiteral("MAGAZINE"),
         QStringLiteral("(ARTICLE LEFT JOIN MAGAZINE ON ARTICLE.Id_Magazine = MAGAZINE.Id)")},
        {QStringLiteral("PUBLISHER"),
         QStringLiteral(
             "((ARTICLE LEFT JOIN MAGAZINE ON ARTICLE.Id_Magazine = MAGAZINE.Id) LEFT JOIN PUBLISHER ON "
             "MAGAZINE.Id_Publisher = PUBLISHER.Id)")},
        {QStringLiteral("AUTHOR"),
         QStringLiteral(
             "(((ARTICLE LEFT JOIN MAGAZINE ON ARTICLE.Id_Magazine = MAGAZINE.Id) LEFT JOIN L_AUTHOR ON "
             "ARTICLE.Id = L_AUTHOR.Id_Ref) LEFT JOIN AUTHOR ON L_AUTHOR.Id_Author = AUTHOR.Id)")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PruneJoins(kChain, {c.table, k, k}), c.from) << c.table.toStdString();
    EXPECT_EQ(PruneJoins(QStringLiteral("ARTICLE"), {k, k, k}), QStringLiteral("ARTICLE"));
}

TEST_F(QueryData, StatisticCountsKeysAndSumsOtherColumns)
{
    // The stat field has no {column}, so countColumn is empty and the catalogue's count field is
    // used instead.
    Definition d = Definition::Parse(QStringLiteral("[STATFIELD]\r\n") + kMagazine +
                                     QStringLiteral("\r\n[FIELDS]\r\n[FILTERS]\r\n"));
    EXPECT_TRUE(d.countColumn.isEmpty()); // the [COUNT FIELD] default applies
    // The default count is COUNT(DISTINCT ARTICLE.Id), and FROM is cut to the MAGAZINE join. Empty
    // group values are excluded. In dossier 7, Le Matin has articles 1 and 2 and Le Soir has 3 and
    // 5, giving 2 and 2 with a total of 4.
    QueryStatement st = BuildStatisticStatement(d, chainDef(), 7, words(), QStringLiteral("Nombre"));
    EXPECT_TRUE(st.lines.value(0).endsWith(QStringLiteral(", COUNT(DISTINCT ARTICLE.Id) AS STATVALUE")));
    EXPECT_EQ(st.lines.value(1),
              QStringLiteral("FROM (ARTICLE LEFT JOIN MAGAZINE ON ARTICLE.Id_Magazine = MAGAZINE.Id)"));
    EXPECT_EQ(st.lines.value(2), QStringLiteral("WHERE MAGAZINE.[Title]<>'' AND ARTICLE.Id_File=7"));
    ResultTable table = RunStatement(db, st);
    EXPECT_EQ(table.rows, (QList<QStringList>{{QStringLiteral("Le Matin"), QStringLiteral("2")},
                                              {QStringLiteral("Le Soir"), QStringLiteral("2")}}));
    EXPECT_EQ(StatisticTotal(table), 4);

    // Summing another column wraps a SELECT DISTINCT of key, group value and summed column, so an
    // article duplicated by joins is summed once. Alpha in dossier 7 is article 1 (100, Le Matin)
    // and Gamma is article 3 (5, Le Soir), so the total is 105.
    d.countColumn = QStringLiteral("ARTICLE.PressNumber");
    d.filters = {kTitle + QStringLiteral("=Alpha"), QStringLiteral("OU"), kTitle + QStringLiteral("=Gamma")};
    st = BuildStatisticStatement(d, chainDef(), 7, words(), QStringLiteral("Nombre"));
    EXPECT_EQ(st.lines.value(1),
              QStringLiteral("FROM (SELECT DISTINCT ARTICLE.Id AS STATKEY, MAGAZINE.[Title] AS "
                             "STATREF, ARTICLE.PressNumber AS STATCOUNT"));
    EXPECT_EQ(st.lines.value(3), QStringLiteral("WHERE MAGAZINE.[Title]<>'' AND (ARTICLE.Title='Alpha' OR "
                                                "ARTICLE.Title='Gamma') AND ARTICLE.Id_File=7"));
    table = RunStatement(db, st);
    EXPECT_EQ(table.rows, (QList<QStringList>{{QStringLiteral("Le Matin"), QStringLiteral("100")},
                                              {QStringLiteral("Le Soir"), QStringLiteral("5")}}));
    const QString page = StatisticPageHtml(QStringLiteral("Tirages"), table);
    EXPECT_TRUE(page.contains(QStringLiteral("<b>105</b></font></td>")));

    // Per subject: the article with an empty subject is left out; the list
    // shows the reference column after the extra fields.
    d = Definition::Parse(QStringLiteral("[STATFIELD]\nSujet[ARTICLE.Subject-STR]{ARTICLE.Id}\n[FIELDS]\n") +
                          kTitle + QStringLiteral("{Décroissant}\n[FILTERS]\n"));
    table = RunStatement(db, BuildStatisticStatement(d, chainDef(), 7, words(), QStringLiteral("Nombre")));
    EXPECT_EQ(table.rows, (QList<QStringList>{{QStringLiteral("Cinéma"), QStringLiteral("1")},
                                              {QStringLiteral("Sport"), QStringLiteral("2")}}));
    // The list groups by the extra fields and then the stat field. It orders by the stat field
    // first, then the field's own sort, then the key; its first row is l'Aube under Cinéma.
    const QueryStatement list = BuildStatisticListStatement(d, chainDef(), 7, words());
    EXPECT_EQ(list.lines.value(3), QStringLiteral("GROUP BY ARTICLE.[Title], ARTICLE.[Subject]"));
    EXPECT_EQ(list.lines.value(4),
              QStringLiteral("ORDER BY ARTICLE.[Subject], ARTICLE.Title DESC, MIN(ARTICLE.Id)"));
    EXPECT_EQ(RunStatement(db, list).rows.value(0),
              (QStringList{QStringLiteral("l'Aube"), QStringLiteral("Cinéma")}));
}

TEST_F(QueryData, EmptyStatisticHasHeaderAndTotalZeroAndValuesEscaped)
{
    // The filter matches no article, so the statement returns no rows.
    const Definition d = Definition::Parse(QStringLiteral("[STATFIELD]\n") + kTitle +
                                           QStringLiteral("{ARTICLE.Id}\n[FIELDS]\n[FILTERS]\n") + kTitle +
                                           QStringLiteral("=personne"));
    ResultTable table =
        RunStatement(db, BuildStatisticStatement(d, chainDef(), 7, words(), QStringLiteral("Nombre")));
    QString page = StatisticPageHtml(QStringLiteral("Vide"), table);
    // With no rows the page still has the label header and a TOTAL row of 0.
    EXPECT_EQ(page.count(QStringLiteral("<tr>")), 2); // the header and the total
    EXPECT_TRUE(page.contains(QStringLiteral("<b>Nombre</b>")));
    EXPECT_TRUE(page.contains(QStringLiteral("<tr>\r\n<td bgcolor=\"#DDDDDD\"><font face=\"Arial\" "
                                             "size=\"2\" color=\"#000000\"><b>TOTAL</b></font></td>")));
    EXPECT_TRUE(page.contains(QStringLiteral("<b>0</b></font></td>")));

    // Rows set by hand to check that group values are escaped in the statistic page.
    table.rows = {{QStringLiteral("</td><script>"), QStringLiteral("3")}};
    page = StatisticPageHtml(QStringLiteral("t"), table);
    EXPECT_FALSE(page.contains(QStringLiteral("<script>")));
    EXPECT_TRUE(page.contains(QStringLiteral("&lt;/td&gt;&lt;script&gt;")));
}

TEST_F(QueryData, StatisticNamesItsEmptyGroupAndCountsItsArticles)
{
    // Per press date: l'Aube has none, and its group is named; Alpha and
    // Gamma, which have an author each, are counted once.
    const QString byDate = QStringLiteral("[STATFIELD]\r\nDate[ARTICLE.PressDate-DATETIME]{ARTICLE.Id}\r\n"
                                          "[FIELDS]\r\nAuteur[AUTHOR.Name-STR]{}\r\n[FILTERS]\r\n");
    StatisticRun run =
        RunStatisticDefinition(db, program(QStringLiteral("Stat/")), LanguageTexts(), byDate, 7);
    ASSERT_EQ(run.table.rows.size(), 4);
    EXPECT_EQ(run.table.rows.first(), (QStringList{EmptyGroupText(), QStringLiteral("1")}));
    EXPECT_EQ(EmptyGroupText(), QStringLiteral("(vide)"));
    EXPECT_TRUE(StatisticPageHtml(QStringLiteral("Dates"), run.table).contains(QStringLiteral("(vide)")));
    EXPECT_EQ(run.articles, 4);

    // Filtered on the author: two articles; none in a dossier without any.
    const QString durand = QStringLiteral("[STATFIELD]\r\nMagazine[MAGAZINE.Title-STR]{ARTICLE.Id}\r\n"
                                          "[FIELDS]\r\n[FILTERS]\r\nAuteur[AUTHOR.Name-STR]=Durand");
    // Durand wrote articles 1 and 3 in dossier 7. Dossier 9 has no articles at this point, so the
    // count is 0 and the table is empty.
    run = RunStatisticDefinition(db, program(QStringLiteral("Stat/")), LanguageTexts(), durand, 7, false);
    EXPECT_EQ(run.articles, 2);
    run = RunStatisticDefinition(db, program(QStringLiteral("Stat/")), LanguageTexts(), durand, 9, false);
    EXPECT_EQ(run.articles, 0);
    EXPECT_TRUE(run.table.rows.isEmpty());

    // A query's rows gather articles: three subjects, four articles.
    const QueryRun subjects =
        RunQueryDefinition(db, program(QStringLiteral("Query/")), LanguageTexts(),
                           QStringLiteral("[FIELDS]\r\nSujet[ARTICLE.Subject-STR]{}\r\n[FILTERS]"), 7);
    EXPECT_EQ(subjects.table.rows.size(), 3);
    EXPECT_EQ(subjects.articles, 4);

    const struct
    {
        qint64 count;
        const char *text;
    } texts[] = {{0, "Aucun article trouvé"},
                 {1, "1 article trouvé"},
                 {2, "2 articles trouvés"},
                 {1234567, "1\u202f234\u202f567 articles trouvés"}};
    for (const auto &t : texts)
        EXPECT_EQ(FoundArticlesText(t.count), QString::fromUtf8(t.text)) << t.count;
}

// Rows equal in the sorted fields come in the order of their articles' keys
// on every engine, whatever order the grouping left them in: the titles of
// articles 30, 10, 20 (one subject) are in no order of their own.
TEST_F(QueryData, RowsEqualInTheSortedFieldsComeInKeyOrder)
{
    // Stored in key order 30, 10, 20 with one subject and page, so only the key can order them;
    // article 40 has another subject.
    db.exec(QStringLiteral("INSERT INTO ARTICLE (Id, Id_File, Title, Subject, Page) VALUES "
                           "(30, 9, 'Merle', 'Faune', '3'), (10, 9, 'Zèbre', 'Faune', '3'), "
                           "(20, 9, 'Abeille', 'Faune', '3'), (40, 9, 'Corbeau', 'Ailes', '3')"));
    const QString subject = QStringLiteral("Sujet[ARTICLE.Subject-STR]");
    const QString page = QStringLiteral("Page[ARTICLE.Page-STR]");
    const struct
    {
        QStringList fields;
        QStringList titles;
    } cases[] = {
        {{subject + QStringLiteral("{Croissant}"), kTitle + QStringLiteral("{}")},
         {QStringLiteral("Corbeau"), QStringLiteral("Zèbre"), QStringLiteral("Abeille"),
          QStringLiteral("Merle")}},
        {{subject + QStringLiteral("{Décroissant}"), kTitle + QStringLiteral("{}")},
         {QStringLiteral("Zèbre"), QStringLiteral("Abeille"), QStringLiteral("Merle"),
          QStringLiteral("Corbeau")}},
        {{page + QStringLiteral("{Croissant}"), kTitle + QStringLiteral("{}")},
         {QStringLiteral("Zèbre"), QStringLiteral("Abeille"), QStringLiteral("Merle"),
          QStringLiteral("Corbeau")}},
        // Nothing sorted: the key order still.
        {{kTitle + QStringLiteral("{}")},
         {QStringLiteral("Zèbre"), QStringLiteral("Abeille"), QStringLiteral("Merle"),
          QStringLiteral("Corbeau")}},
    };
    for (const auto &c : cases) {
        Definition d;
        d.fields = c.fields;
        const QueryStatement st =
            BuildQueryStatement(d, InstalledCatalogue(program(QStringLiteral("Query/"))), 9, words());
        // The title is the last field of every case, so its column is read.
        EXPECT_EQ(column(st, int(c.fields.size()) - 1), c.titles)
            << c.fields.join(QLatin1Char(' ')).toStdString();
    }

    // A statistic's list: the rows of one group in key order too.
    const Definition stat = Definition::Parse(QStringLiteral("[STATFIELD]\n") + subject +
                                              QStringLiteral("{ARTICLE.Id}\n[FIELDS]\n") + kTitle +
                                              QStringLiteral("{}\n[FILTERS]\n"));
    // Statistics use their own words and the installed Stat catalogue.
    const QueryStatement list =
        BuildStatisticListStatement(stat, InstalledCatalogue(program(QStringLiteral("Stat/"))), 9,
                                    DefinitionWords::ForStatistics(LanguageTexts()));
    // The list orders by the subject and then, within Faune, by key.
    EXPECT_EQ(column(list), (QStringList{QStringLiteral("Corbeau"), QStringLiteral("Zèbre"),
                                         QStringLiteral("Abeille"), QStringLiteral("Merle")}));
}

// Texts that differ by case alone are one group, shown as the group's first
// row spells it, the rows in key order, on every engine: articles 51, 50,
// 52 are stored in that order; article 50 comes before 51 though its
// magazine's key comes after.
TEST_F(QueryData, GroupsAreSpelledAsTheirFirstRow)
{
    // Two magazines whose titles differ only by case, with the lower-case one under the higher
    // key.
    db.exec(QStringLiteral("INSERT INTO MAGAZINE (Id, Title) VALUES (11, 'le monde'), (10, 'Le Monde')"));
    db.exec(QStringLiteral("INSERT INTO AUTHOR (Id, Name) VALUES (21, 'dupont'), (20, 'DUPONT')"));
    // Articles 50 to 52 spell Politique three ways and 60 and 61 spell Sport two ways; each group
    // takes the spelling of its lowest key.
    db.exec(
        QStringLiteral("INSERT INTO ARTICLE (Id, Id_File, Id_Magazine, Subject, PressNumber) VALUES "
                       "(61, 9, 10, 'sport', 1), (51, 9, 10, 'politique', 2), "
                       "(50, 9, 11, 'Politique', 3), (52, 9, 11, 'POLITIQUE', 4), (60, 9, 11, 'Sport', 5)"));
    // Article 50 has both authors: its rows are taken in the authors' key order.
    db.exec(QStringLiteral("INSERT INTO L_AUTHOR (Id_Author, Id_Ref) VALUES (21, 50), (20, 50), (21, 51)"));
    const SqlCatalogue queries = InstalledCatalogue(program(QStringLiteral("Query/")));
    const SqlCatalogue stats = InstalledCatalogue(program(QStringLiteral("Stat/")));
    const DefinitionWords statWords = DefinitionWords::ForStatistics(LanguageTexts());
    const QString subject = QStringLiteral("Sujet[ARTICLE.Subject-STR]");
    const QString author = QStringLiteral("Auteur[AUTHOR.Name-STR]");
    auto query = [&](const QString &field) {
        Definition d;
        d.fields = {field + QStringLiteral("{Croissant}")};
        return RunStatement(db, BuildQueryStatement(d, queries, 9, words())).rows;
    };
    auto statistic = [&](const QString &field, const QString &count) {
        const Definition d = Definition::Parse(QStringLiteral("[STATFIELD]\n") + field + QLatin1Char('{') +
                                               count + QStringLiteral("}\n[FIELDS]\n[FILTERS]\n"));
        return RunStatement(db, BuildStatisticStatement(d, stats, 9, statWords, QStringLiteral("Nombre")))
            .rows;
    };
    auto list = [&](const QString &field) {
        const Definition d = Definition::Parse(QStringLiteral("[STATFIELD]\n") + field +
                                               QStringLiteral("{ARTICLE.Id}\n[FIELDS]\n[FILTERS]\n"));
        return RunStatement(db, BuildStatisticListStatement(d, stats, 9, statWords)).rows;
    };
    using Rows = QList<QStringList>;
    const struct
    {
        const char *what;
        Rows rows;
        Rows expected;
    } cases[] = {
        {"query", query(subject), {{QStringLiteral("Politique")}, {QStringLiteral("Sport")}}},
        {"query, magazine", query(kMagazine), {{QStringLiteral("le monde")}}},
        {"query, author", query(author), {{QString()}, {QStringLiteral("DUPONT")}}},
        {"count",
         statistic(subject, QStringLiteral("ARTICLE.Id")),
         {{QStringLiteral("Politique"), QStringLiteral("3")},
          {QStringLiteral("Sport"), QStringLiteral("2")}}},
        {"sum",
         statistic(subject, QStringLiteral("ARTICLE.PressNumber")),
         {{QStringLiteral("Politique"), QStringLiteral("9")},
          {QStringLiteral("Sport"), QStringLiteral("6")}}},
        {"count, magazine",
         statistic(kMagazine, QStringLiteral("ARTICLE.Id")),
         {{QStringLiteral("le monde"), QStringLiteral("5")}}},
        {"list", list(subject), {{QStringLiteral("Politique")}, {QStringLiteral("Sport")}}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.rows, c.expected) << c.what;
    // The condition dialog offers each value once, spelled the same way.
    EXPECT_EQ(DistinctFieldValues(db, program(QStringLiteral("Query/")), subject, 9),
              (QStringList{QStringLiteral("Politique"), QStringLiteral("Sport")}));
}

// Page, Mois, Paragraphe and Ligne are texts that hold numbers: ordered
// against a number, they compare the number they hold, on every engine.
TEST_F(QueryData, TextColumnsHoldingNumbersCompareAsNumbers)
{
    // Page holds '9', '10', ' 12 ', '100', 'xii' and '99'; month and line values include empty,
    // NULL, words and a decimal comma.
    db.exec(QStringLiteral("INSERT INTO ARTICLE (Id, Id_File, Title, Page, PressMonth, Line) VALUES "
                           "(71, 9, 'p9', '9', '2', '1,5'), (72, 9, 'p10', '10', '11', '12'), "
                           "(73, 9, 'p12', ' 12 ', '12', NULL), (74, 9, 'p100', '100', '', '3'), "
                           "(75, 9, 'pxii', 'xii', 'mai', 'iv'), (76, 9, 'p99', '99', '9', '')"));
    const SqlCatalogue queries = InstalledCatalogue(program(QStringLiteral("Query/")));
    const struct
    {
        const char *condition;
        QStringList titles; // by title
    } cases[] = {
        {"Page[ARTICLE.Page-STR]>9", {"p10", "p100", "p12", "p99"}},
        {"Page[ARTICLE.Page-STR]<10", {"p9"}},
        {"Page[ARTICLE.Page-STR]>=12", {"p100", "p12", "p99"}},
        {"Page[ARTICLE.Page-STR]<=99,5", {"p10", "p12", "p9", "p99"}},
        {"Mois[ARTICLE.PressMonth-STR]>9", {"p10", "p12"}},
        {"Ligne[ARTICLE.Line-STR]<2", {"p9"}},
        // Not a number: compared as texts, as before.
        {"Page[ARTICLE.Page-STR]>w", {"pxii"}},
        {"Page[ARTICLE.Page-STR]=10", {"p10"}},
    };
    for (const auto &c : cases) {
        Definition d;
        d.fields = {kTitle + QStringLiteral("{Croissant}")};
        d.filters = {QString::fromUtf8(c.condition)};
        EXPECT_EQ(column(BuildQueryStatement(d, queries, 9, words())), c.titles) << c.condition;
    }
    // A statistic filters the same way.
    const Definition stat = Definition::Parse(
        QStringLiteral("[STATFIELD]\nTitre[ARTICLE.Title-STR]{ARTICLE.Id}\n[FIELDS]\n[FILTERS]\n"
                       "Page[ARTICLE.Page-STR]>9"));
    const QueryStatement st =
        BuildStatisticStatement(stat, InstalledCatalogue(program(QStringLiteral("Stat/"))), 9,
                                DefinitionWords::ForStatistics(LanguageTexts()), QStringLiteral("Nombre"));
    EXPECT_EQ(column(st), (QStringList{QStringLiteral("p10"), QStringLiteral("p100"), QStringLiteral("p12"),
                                       QStringLiteral("p99")}));
}

TEST(DefinitionLists, FieldsConditionsAndConnectorsFollowTheBuilderRules)
{
    // The editor behind the definition dialog, using the query words.
    DefinitionLists lists(words());
    // addField returns the field's index. Adding the same spec again returns the existing index
    // whether or not it was sorted since.
    EXPECT_EQ(lists.addField(kTitle), 0);
    lists.setSort(0, DefinitionLists::Sort::Ascending);
    EXPECT_EQ(lists.addField(kTitle), 0); // already there, sorted or not
    EXPECT_EQ(lists.fieldDisplay, QStringList{QStringLiteral("Titre{Croissant}")});
    // Same caption, another table: a field of its own.
    EXPECT_EQ(lists.addField(QStringLiteral("Titre[MAGAZINE.Title-STR]")), 1);

    // Arguments are the field index, an operator word and a value. Contient wraps the value in %,
    // Finit par puts % before it, and each new condition is joined with ET.
    lists.addCondition(0, QStringLiteral("Contient"), QStringLiteral("abc"));
    lists.addCondition(1, QStringLiteral("="), QStringLiteral("Le Soir"));
    lists.addCondition(0, QStringLiteral("Finit par"), QStringLiteral("z"));
    EXPECT_EQ(lists.filterItems, (QStringList{kTitle + QStringLiteral("=%abc%"), QStringLiteral("ET"),
                                              QStringLiteral("Titre[MAGAZINE.Title-STR]=Le Soir"),
                                              QStringLiteral("ET"), kTitle + QStringLiteral("=%z")}));
    // Index 1 is the connector between the first two conditions; toggling turns ET into OU in the
    // display.
    lists.toggleConnector(1);
    EXPECT_EQ(lists.filterDisplay.value(1), QStringLiteral("OU"));

    // The definition reads back to the same display texts.
    DefinitionLists reread(words());
    // Build followed by load gives the same display. Conditions display as caption, operator word
    // and value.
    reread.load(lists.build());
    EXPECT_EQ(reread.fieldDisplay, lists.fieldDisplay);
    EXPECT_EQ(reread.filterDisplay, (QStringList{QStringLiteral("Titre Contient abc"), QStringLiteral("OU"),
                                                 QStringLiteral("Titre = Le Soir"), QStringLiteral("ET"),
                                                 QStringLiteral("Titre Finit par z")}));

    // Removing the article title takes both its conditions and leaves no
    // connector at either end.
    EXPECT_EQ(lists.removeField(0), 0);
    EXPECT_EQ(lists.filterItems, QStringList{QStringLiteral("Titre[MAGAZINE.Title-STR]=Le Soir")});
}

TEST(DefinitionLists, RemovingAConditionTakesOneConnector)
{
    // items conditions joined by ET; remove is an index into filterItems. Removing the last
    // condition drops the ET before it, and removing the first drops the ET after it.
    const struct
    {
        int items; // conditions c0, c1... joined by ET
        int remove;
        QStringList left;
    } cases[] = {
        {1, 0, {}},
        {2, 2, {QStringLiteral("c0")}},
        {2, 0, {QStringLiteral("c1")}},
        {3, 2, {QStringLiteral("c0"), QStringLiteral("ET"), QStringLiteral("c2")}},
    };
    for (const auto &c : cases) {
        DefinitionLists lists(words());
        for (int i = 0; i < c.items; ++i) {
            if (i > 0)
                lists.filterItems.append(QStringLiteral("ET"));
            lists.filterItems.append(QStringLiteral("c%1").arg(i));
        }
        // The display list is given the same entries, so removal works on two lists of equal
        // length.
        lists.filterDisplay = lists.filterItems;
        lists.removeCondition(c.remove);
        EXPECT_EQ(lists.filterItems, c.left) << c.items << " " << c.remove;
    }
}

TEST_F(QueryData, FieldsTreeFileTokensSelectLinesAndSkippedLines)
{
    // The dossier-7 value that the SELECT line below reads as its caption.
    db.exec(QStringLiteral(
        "INSERT INTO CUSTOMLAB (Id_File, Article_Misc01) VALUES (7, 'Rubrique'), (8, 'Autre')"));
    const QString path = scratch.root() + QStringLiteral("FieldsTree.def");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Seven lines give five nodes. The indented line before any top-level line is left out. With
    // the default texts the #String9 line shows as Empty. CurrentDossierId becomes 7, so the
    // SELECT caption is 'Rubrique'. The SELECT with no result is left out.
    file.write(
        QStringLiteral(
            "\tavant la racine[ARTICLE.Title-STR]\r\n"
            "#String9\r\n"
            "\tTitre[ARTICLE.Title-STR]\r\n"
            "\tSELECT Article_Misc01 FROM CUSTOMLAB WHERE Id_File=CurrentDossierId[ARTICLE.Misc01-STR]\r\n"
            "\tSELECT Nothing FROM NOWHERE[ARTICLE.Misc02-STR]\r\n"
            "\t\tDate[ARTICLE.PressDate-DATETIME]\r\n"
            "Magazine\r\n")
            .toUtf8());
    file.close();
    const auto scalar = [this](const QString &sql) { return db.scalar(sql); };
    const QList<FieldTreeLine> nodes =
        LoadFieldsTree(path, QStringLiteral("Query"), LanguageTexts(), 7, scalar);
    QStringList captions;
    QList<int> depths;
    for (const FieldTreeLine &n : nodes) {
        captions.append(n.caption);
        depths.append(n.depth);
    }
    EXPECT_EQ(captions,
              (QStringList{QStringLiteral("Empty"), QStringLiteral("Titre"), QStringLiteral("Rubrique"),
                           QStringLiteral("Date"), QStringLiteral("Magazine")}));
    EXPECT_EQ(nodes.value(2).spec, QStringLiteral("Rubrique[ARTICLE.Misc01-STR]"));
    // Each node's parent is the nearest earlier node one level up, and -1 marks a top-level node:
    // depths {0,1,2,2,1,0} give {-1,0,1,1,0,-1}.
    EXPECT_EQ(TreeParents(depths), (QList<int>{-1, 0, 0, 2, -1}));
    EXPECT_EQ(TreeParents({0, 1, 2, 2, 1, 0}), (QList<int>{-1, 0, 1, 1, 0, -1}));
}

TEST(StatisticKinds, SumsOfferTheNumericFieldsAndMapBackToTheirColumn)
{
    // Lines are depth, caption and spec; the top line has no spec.
    const QList<FieldTreeLine> fields{
        {0, QStringLiteral("Article"), QString()},
        {1, QStringLiteral("Tirage (ex)"), QStringLiteral("Tirage (ex)[ARTICLE.PressNumber-NUM]")},
        {1, kTitle.left(5), kTitle},
        {1, QStringLiteral("Prix"), QStringLiteral("Prix[MAGAZINE.SubscriptionPrice-NUM]")}};
    const LanguageTexts texts;
    // The count kind comes first, then a Somme kind for each NUM field in tree order; the text
    // field is not offered.
    const QStringList kinds = StatisticKinds(fields, texts);
    EXPECT_EQ(kinds, (QStringList{QStringLiteral("Compteur (Id)"), QStringLiteral("Somme (Tirage (ex))"),
                                  QStringLiteral("Somme (Prix)")}));
    const QString count = QStringLiteral("ARTICLE.Id");
    // CountColumnOfKind maps a kind back to its column, giving the passed count column for the
    // counter kind; KindOfCountColumn goes the other way.
    EXPECT_EQ(CountColumnOfKind(kinds[0], fields, texts, count), count);
    EXPECT_EQ(CountColumnOfKind(kinds[1], fields, texts, count), QStringLiteral("ARTICLE.PressNumber"));
    EXPECT_EQ(KindOfCountColumn(QStringLiteral("MAGAZINE.SubscriptionPrice"), fields, texts), kinds[2]);
    EXPECT_EQ(KindOfCountColumn(count, fields, texts), kinds[0]);
}

// Every field the installed definition files offer runs against the schema,
// and the language file gives the folder names.
TEST_F(QueryData, InstalledDefinitionFilesRunOnTheSchema)
{
    // Reads the installed language file from the program folder instead of the defaults.
    const LanguageTexts texts = LanguageTexts::ForProgram(QStringLiteral(GAZETA_PROGRAM_DIR "/"));
    EXPECT_EQ(texts.text(QStringLiteral("CommonStat"), QStringLiteral("String3"), QString()),
              QStringLiteral("Nombre"));
    const auto scalar = [this](const QString &sql) { return db.scalar(sql); };
    // In both folders, every field spec in the installed tree is run as a one-field ascending
    // query on dossier 7. Any spec that does not fit the schema throws and is reported.
    for (const QString &folder : {QStringLiteral("Query"), QStringLiteral("Stat")}) {
        const SqlCatalogue def = InstalledCatalogue(program(folder + QLatin1Char('/')));
        const QList<FieldTreeLine> nodes =
            LoadFieldsTree(program(folder + QStringLiteral("/FieldsTree.def")), folder, texts, 7, scalar);
        QStringList top;
        int fields = 0;
        for (const FieldTreeLine &n : nodes) {
            if (n.depth == 0)
                top.append(n.caption);
            if (n.spec.isEmpty())
                continue;
            ++fields;
            Definition d;
            d.fields = {n.spec + QStringLiteral("{Croissant}")};
            EXPECT_NO_THROW(RunStatement(db, BuildQueryStatement(d, def, 7, words())))
                << n.spec.toStdString();
        }
        EXPECT_EQ(top, (QStringList{QStringLiteral("Article"), QStringLiteral("Magazine"),
                                    QStringLiteral("Editeur"), QStringLiteral("Auteur")}));
        EXPECT_GT(fields, 50);
    }
    // The installed count field, which applies when a statistic names no column of its own.
    EXPECT_EQ(DatabaseDef::Read(program(QStringLiteral("Stat/DataBase.def"))).countField,
              QStringLiteral("ARTICLE.Id"));
}

TEST_F(QueryData, QueryTreeSavesFindsAndRollsBack)
{
    // Nodes are id, title, level and kind; an id of -1 marks a new node, and the save gives each
    // node its id, which the calls below use.
    QList<QueryTreeNode> nodes{{-1, QStringLiteral("Presse"), 0, QueryFolderNode},
                               {-1, QStringLiteral("Par titre"), 1, QueryItemNode},
                               {-1, QStringLiteral("Vieux"), 1, QueryItemNode}};
    SaveQueryTree(db, QueryTreeKind::Queries, nodes);
    WriteQueryDefinition(db, QueryTreeKind::Queries, nodes[1].id, QStringLiteral("[FIELDS]"));
    WriteQueryDefinition(db, QueryTreeKind::Queries, nodes[2].id, QStringLiteral("ancien"));
    // A second write for the same node replaces the first definition.
    WriteQueryDefinition(db, QueryTreeKind::Queries, nodes[2].id, QStringLiteral("nouveau"));
    EXPECT_EQ(ReadQueryDefinition(db, QueryTreeKind::Queries, nodes[2].id), QStringLiteral("nouveau"));
    // The title match ignores case, finds items only (a folder gives -1), and searches only the
    // given kind's tree.
    EXPECT_EQ(FindQueryByTitle(db, QueryTreeKind::Queries, QStringLiteral("par TITRE")), nodes[1].id);
    EXPECT_EQ(FindQueryByTitle(db, QueryTreeKind::Queries, QStringLiteral("Presse")), -1); // a folder
    EXPECT_EQ(FindQueryByTitle(db, QueryTreeKind::Statistics, QStringLiteral("Par titre")), -1);

    // Moved to the top level and the old query dropped: its definition goes too.
    const qint64 old = nodes[2].id;
    // Vieux is left out and Par titre moves first at the top level; saving deletes Vieux along
    // with its SQL_QUERY row.
    nodes = {nodes[1], nodes[0]};
    nodes[0].level = 0;
    SaveQueryTree(db, QueryTreeKind::Queries, nodes);
    const QList<QueryTreeNode> read = ReadQueryTree(db, QueryTreeKind::Queries);
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read[0].title, QStringLiteral("Par titre"));
    EXPECT_EQ(read[0].level, 0);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM SQL_QUERY WHERE Id_Tree=%1").arg(old)).toInt(),
              0);

    // A node whose row is gone: nothing of the save is kept.
    QList<QueryTreeNode> stale{{-1, QStringLiteral("Nouveau"), 0, QueryFolderNode},
                               {999, QStringLiteral("x"), 0, 2}};
    EXPECT_THROW(SaveQueryTree(db, QueryTreeKind::Queries, stale), DbError);
    EXPECT_EQ(stale[0].id, -1);
    EXPECT_EQ(ReadQueryTree(db, QueryTreeKind::Queries).size(), 2);
}
