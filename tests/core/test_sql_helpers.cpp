/*
 * Tests the SQL text helpers. Clause finders return the zero-based index of the first line that
 * contains a keyword, or -1 when no line does. The other helpers replace one line, double
 * apostrophes and rewrite dates. BuildStatementFromTemplate reads a template file, may drop its
 * first line, puts given FROM, WHERE and ORDER BY values on the template's own lines, and replaces
 * or inserts a HAVING line. Rebuilt statements are joined with CRLF and lose the file's trailing
 * line break, and every failure is a DbError.
 */
#include "storage/DbError.h"
#include "storage/SqlHelpers.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The match ignores case: the lower-case second case finds every clause. The first line holding
// the text wins, so "FROM [NOWHERE]" at index 1 makes WHERE 1 rather than 2. "ORDER  BY" with two
// spaces is not found at all.
TEST(SqlHelpersTest, FindLinesUseAPlainSubstringTest)
{
    const struct
    {
        QString text;
        int from, where, having, orderBy;
    } cases[] = {
        // A table whose name holds WHERE is taken for the WHERE line when it comes first.
        {"SELECT *\r\nFROM [NOWHERE]\r\nWHERE Id=1\r\nORDER BY Title", 1, 1, -1, 3},
        {"select id\nfrom article\nwhere id=1\ngroup by id\nhaving count(*)>1\norder by id", 1, 2, 4, 5},
        // The keyword may sit anywhere in the line, even inside a column name.
        {"SELECT DateFrom\rFROM T", 0, -1, -1, -1},
        {"SELECT *\r\nFROM T\r\nORDER  BY Title", 1, -1, -1, -1},
        {"SELECT *", -1, -1, -1, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(FindFromLine(c.text), c.from);
        EXPECT_EQ(FindWhereLine(c.text), c.where);
        EXPECT_EQ(FindHavingLine(c.text), c.having);
        EXPECT_EQ(FindOrderByLine(c.text), c.orderBy);
    }
}

// An empty text throws, while "SELECT *", which has text but no clauses, gives -1 for each finder.
TEST(SqlHelpersTest, FindLinesRejectAnEmptyText)
{
    EXPECT_THROW(FindFromLine(QString()), DbError);
    EXPECT_THROW(FindWhereLine(QString()), DbError);
    EXPECT_THROW(FindHavingLine(QString()), DbError);
    EXPECT_THROW(FindOrderByLine(QString()), DbError);
}

TEST(SqlHelpersTest, ReplaceStatementLine)
{
    const QString sql = "SELECT *\nFROM ARTICLE\nWHERE Id_File=1\nORDER BY Title";
    // The input uses LF but the result uses CRLF, so the whole text is rebuilt rather than patched
    // in place.
    EXPECT_EQ(ReplaceStatementLine(sql, FindWhereLine(sql), "WHERE Id_File=7"),
              QString("SELECT *\r\nFROM ARTICLE\r\nWHERE Id_File=7\r\nORDER BY Title"));
    // FindHavingLine gives -1 here, and an index of -1 throws instead of appending a line.
    EXPECT_THROW(ReplaceStatementLine(sql, FindHavingLine(sql), "HAVING x"), DbError);
    EXPECT_THROW(ReplaceStatementLine(sql, 4, "x"), DbError);
}

// Only apostrophes change, each one doubled; no surrounding quotes are added, and an empty text
// stays empty.
TEST(SqlHelpersTest, QuoteSqlTextDoublesApostrophes)
{
    EXPECT_EQ(QuoteSqlText("L'Express"), QString("L''Express"));
    EXPECT_EQ(QuoteSqlText("''"), QString("''''"));
    EXPECT_EQ(QuoteSqlText("Le Monde"), QString("Le Monde"));
    EXPECT_EQ(QuoteSqlText(""), QString(""));
}

TEST(SqlHelpersTest, SqlDateTextWritesMonthDayYearWithoutZeros)
{
    // The input is day/month/year: "07/03/2008" is day 7, month 3, so the result is "3/7/2008",
    // month first with no leading zeros.
    EXPECT_EQ(SqlDateText("07/03/2008"), QString("3/7/2008"));
    EXPECT_EQ(SqlDateText("31/12/1999"), QString("12/31/1999"));
    EXPECT_EQ(SqlDateText("7/3/2008"), QString("3/7/2008"));
    // Each of these throws: a day that is not in the month (31 February), an empty text, the
    // year-first form and a word.
    for (const QString bad : {"31/02/2008", "", "2008-03-07", "hier"}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_THROW(SqlDateText(bad), DbError);
    }
}

// Each test gets a fresh QTemporaryDir, which is removed with the fixture together with every
// template written into it.
class BuildStatementTest : public ::testing::Test
{
protected:
    // Gives the full path of the written file. The QFile closes when the function returns, so the
    // content is on disk before the builder reads it.
    QString writeTemplate(const QString &name, const QByteArray &content)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    QTemporaryDir m_dir;
};

TEST_F(BuildStatementTest, ReplacesClausesAndPlacesHaving)
{
    const QString withOrder = writeTemplate(
        "list.rpt",
        "Liste des articles\r\nSELECT Title\r\nFROM ARTICLE\r\nWHERE Id_File=1\r\nORDER BY Title\r\n");
    const QString withHaving = writeTemplate(
        "having.rpt", "SELECT Title\nFROM ARTICLE\nWHERE 1=1\nGROUP BY Title\nHAVING 1=1\nORDER BY Title");
    const QString noOrder =
        writeTemplate("plain.rpt", "SELECT Title\nFROM ARTICLE\nWHERE 1=1\nGROUP BY Title");

    // Empty from, where, having and orderBy values leave the template's lines as they are. skip
    // drops the first line, which in withOrder is the title line "Liste des articles". A HAVING
    // value goes before ORDER BY when the template has no HAVING line (third case), replaces an
    // existing one (fourth), and is appended when there is no ORDER BY line (fifth).
    const struct
    {
        QString path;
        bool skip;
        QString from, where, having, orderBy;
        QString expected;
    } cases[] = {
        {withOrder, true, "", "", "", "",
         "SELECT Title\r\nFROM ARTICLE\r\nWHERE Id_File=1\r\nORDER BY Title"},
        {withOrder, false, "", "", "", "",
         "Liste des articles\r\nSELECT Title\r\nFROM ARTICLE\r\nWHERE Id_File=1\r\nORDER BY Title"},
        {withOrder, true, "[ARTICLE] A", "A.Id_File=3", "COUNT(*)>1", "A.Code",
         "SELECT Title\r\nFROM [ARTICLE] A\r\nWHERE A.Id_File=3\r\nHAVING COUNT(*)>1\r\nORDER BY A.Code"},
        {withHaving, false, "", "", "COUNT(*)>2", "",
         "SELECT Title\r\nFROM ARTICLE\r\nWHERE 1=1\r\nGROUP BY Title\r\nHAVING COUNT(*)>2\r\nORDER BY "
         "Title"},
        {noOrder, false, "", "Id_File=2", "COUNT(*)>2", "",
         "SELECT Title\r\nFROM ARTICLE\r\nWHERE Id_File=2\r\nGROUP BY Title\r\nHAVING COUNT(*)>2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        EXPECT_EQ(BuildStatementFromTemplate(c.path, c.skip, c.from, c.where, c.having, c.orderBy),
                  c.expected);
    }
}

TEST_F(BuildStatementTest, ValuesHoldingKeywordsDoNotMoveLaterClauses)
{
    const QString withOrder =
        writeTemplate("list.rpt", "SELECT Title\nFROM ARTICLE\nWHERE 1=1\nORDER BY Title");
    // HAVING still lands right after the WHERE line, although the new WHERE value contains
    // "having", and ORDER BY is replaced on its own line.
    EXPECT_EQ(
        BuildStatementFromTemplate(withOrder, false, "", "Title LIKE '%having fun%'", "COUNT(*)>1", "Code"),
        QString("SELECT Title\r\nFROM ARTICLE\r\nWHERE Title LIKE '%having fun%'\r\nHAVING COUNT(*)>1\r\n"
                "ORDER BY Code"));

    // The WHERE line is the last one and its value mentions "order by": HAVING goes after it.
    const QString noOrder = writeTemplate("plain.rpt", "SELECT Title\nFROM ARTICLE\nWHERE 1=1");
    EXPECT_EQ(BuildStatementFromTemplate(noOrder, false, "", "Title='in order by date'", "COUNT(*)>1", ""),
              QString("SELECT Title\r\nFROM ARTICLE\r\nWHERE Title='in order by date'\r\nHAVING COUNT(*)>1"));
}

TEST_F(BuildStatementTest, FailsWhenALineIsMissingOrTheFileCannotBeRead)
{
    const QString noWhere = writeTemplate("nowhere.rpt", "SELECT Title\nFROM ARTICLE\nORDER BY Title");
    // A WHERE value with no WHERE line in the template throws, while the same template with an
    // empty WHERE value and an ORDER BY value succeeds.
    EXPECT_THROW(BuildStatementFromTemplate(noWhere, false, "", "Id=1", "", ""), DbError);
    EXPECT_EQ(BuildStatementFromTemplate(noWhere, false, "", "", "", "Code"),
              QString("SELECT Title\r\nFROM ARTICLE\r\nORDER BY Code"));
    // Skipping the first line of a template whose first line is its FROM line leaves no FROM line.
    const QString fromFirst = writeTemplate("short.rpt", "FROM ARTICLE\nWHERE 1=1");
    // With skip the only FROM line is dropped, so the FROM value has nowhere to go.
    EXPECT_THROW(BuildStatementFromTemplate(fromFirst, true, "MAGAZINE", "", "", ""), DbError);
    // An ORDER BY value is never appended the way HAVING is: with no ORDER BY line it throws.
    EXPECT_THROW(BuildStatementFromTemplate(fromFirst, false, "", "", "", "Code"), DbError);
    EXPECT_THROW(BuildStatementFromTemplate(m_dir.filePath("missing.rpt"), false, "", "", "", ""), DbError);
}

TEST_F(BuildStatementTest, ReadsWindowsCodePageTemplates)
{
    // "Î" encodes to a single byte in windows-1252, and that byte is not valid UTF-8, so the
    // expected text shows the template is decoded in that code page.
    QStringEncoder cp1252("windows-1252");
    const QString path = writeTemplate(
        "old.rpt", cp1252.encode(QString("SELECT Titre\r\nFROM ARTICLE\r\nWHERE Pays='Île'\r\n")));
    EXPECT_EQ(BuildStatementFromTemplate(path, false, "", "", "", ""),
              QString("SELECT Titre\r\nFROM ARTICLE\r\nWHERE Pays='Île'"));
}
