#include "TestSupport.h"

#include "storage/Database.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

struct TranslateCase
{
    const char *jet;
    Database::Engine engine;
    const char *expected;
};

class DatabaseTranslate : public ::testing::TestWithParam<TranslateCase>
{
};

TEST_P(DatabaseTranslate, RewritesTheDialectForTheEngine)
{
    const TranslateCase &c = GetParam();
    EXPECT_EQ(Database::Translate(QString::fromUtf8(c.jet), c.engine).toStdString(), std::string(c.expected));
}

using E = Database::Engine;
INSTANTIATE_TEST_SUITE_P(
    Cases, DatabaseTranslate,
    ::testing::Values(
        TranslateCase{"WHERE PressDate>=#3/7/2008#", E::SQLite, "WHERE PressDate>='2008-03-07'"},
        TranslateCase{"WHERE D=#12/31/1999 14:05:09#", E::SQLite, "WHERE D='1999-12-31 14:05:09'"},
        TranslateCase{"WHERE Administrator=True AND Return=false", E::SQLite,
                      "WHERE Administrator=1 AND Return=0"},
        TranslateCase{"SELECT Title + ' - ' + Code FROM ARTICLE", E::SQLite,
                      "SELECT Title || ' - ' || Code FROM ARTICLE"},
        TranslateCase{"SELECT PressYear + 1 FROM ARTICLE", E::SQLite, "SELECT PressYear + 1 FROM ARTICLE"},
        TranslateCase{"SELECT [Language] FROM ARTICLE", E::SQLite, "SELECT [Language] FROM ARTICLE"},
        TranslateCase{"SELECT [Language] FROM ARTICLE", E::PostgreSQL, "SELECT \"language\" FROM ARTICLE"},
        // Texts are left exactly as they are: no date, boolean or "+" inside them.
        // Compared texts compare the French way, case ignored.
        TranslateCase{"WHERE Title='True #1/2/2003# a+b' AND X=\"it's\"", E::SQLite,
                      "WHERE Title='True #1/2/2003# a+b' COLLATE FRENCH_CI AND X='it''s' COLLATE FRENCH_CI"},
        TranslateCase{"WHERE Title='L''Express'", E::SQLite, "WHERE Title='L''Express' COLLATE FRENCH_CI"},
        TranslateCase{"WHERE Title<>'' AND T>='a' COLLATE NOCASE AND X IN ('a')", E::SQLite,
                      "WHERE Title<>'' COLLATE FRENCH_CI AND T>='a' COLLATE NOCASE AND X IN ('a')"},
        TranslateCase{"INSERT INTO T (a) VALUES ('x')", E::SQLite, "INSERT INTO T (a) VALUES ('x')"},
        TranslateCase{"WHERE Title='L''Express'", E::PostgreSQL, "WHERE Title='L''Express'"},
        // Texts are grouped as they compare.
        TranslateCase{
            "SELECT a, COUNT(b) FROM T GROUP BY a, [b]\nORDER BY a", E::SQLite,
            "SELECT a, COUNT(b) FROM T GROUP BY a COLLATE FRENCH_CI, [b] COLLATE FRENCH_CI\nORDER BY a "
            "COLLATE FRENCH"},
        TranslateCase{"SELECT a FROM T GROUP BY a", E::PostgreSQL, "SELECT a FROM T GROUP BY a"},
        // The number a text column holds.
        TranslateCase{"WHERE TEXTNUMBER(Article.[Page])>9", E::SQLite, "WHERE TEXTNUMBER(Article.[Page])>9"},
        TranslateCase{"WHERE TEXTNUMBER(Page)>9", E::OdbcSQLite,
                      "WHERE (CASE WHEN trim(Page) <> '' AND trim(Page) NOT GLOB '*[^0-9.,+-]*' THEN "
                      "CAST(replace(trim(Page), ',', '.') AS REAL) END)>9"},
        TranslateCase{
            "WHERE TEXTNUMBER(Article.[Page])>9", E::PostgreSQL,
            "WHERE (CASE WHEN CAST(Article.\"page\" AS TEXT) COLLATE \"C\" ~ "
            "'^ *[-+]?([0-9]+([.,][0-9]*)?|[.,][0-9]+) *$' THEN CAST(REPLACE(TRIM(CAST(Article.\"page\" "
            "AS TEXT) COLLATE \"C\"), ',', '.') AS NUMERIC) END)>9"},
        // A column that merely starts with True is not a boolean.
        TranslateCase{"SELECT TrueValue, T.False FROM T", E::SQLite, "SELECT TrueValue, T.False FROM T"},
        // The embedded engine sorts texts the French way; a collation already given stays.
        TranslateCase{"SELECT * FROM ARTICLE\nWHERE ID_FILE=1\nORDER BY TITLE", E::SQLite,
                      "SELECT * FROM ARTICLE\nWHERE ID_FILE=1\nORDER BY TITLE COLLATE FRENCH"},
        TranslateCase{"SELECT Id FROM T ORDER BY Title DESC, [Code] LIMIT 5", E::SQLite,
                      "SELECT Id FROM T ORDER BY Title COLLATE FRENCH DESC, [Code] COLLATE FRENCH LIMIT 5"},
        TranslateCase{"SELECT * FROM T ORDER BY Name COLLATE NOCASE", E::SQLite,
                      "SELECT * FROM T ORDER BY Name COLLATE NOCASE"},
        TranslateCase{"SELECT * FROM (SELECT a FROM T ORDER BY a) WHERE x='ORDER BY'", E::SQLite,
                      "SELECT * FROM (SELECT a FROM T ORDER BY a) WHERE x='ORDER BY' COLLATE FRENCH_CI"},
        // Missing values first, as on the embedded engine.
        TranslateCase{"SELECT * FROM T ORDER BY Title, [Code] DESC, A NULLS LAST", E::PostgreSQL,
                      "SELECT * FROM T ORDER BY Title NULLS FIRST, \"code\" DESC NULLS LAST, A NULLS LAST"},
        // The server refuses LIKE under its case-blind collation: ILIKE under the ICU collation, the
        // column cast to a text, NOT kept after it, a backslash an ordinary character.
        TranslateCase{
            "WHERE ARTICLE.Title Like '%a\\%' AND [Code] NOT LIKE 'x*' AND T.Like=1 AND (PressYear LIKE ?)",
            E::PostgreSQL,
            "WHERE CAST(ARTICLE.Title AS TEXT) COLLATE \"und-x-icu\" ILIKE '%a\\%' ESCAPE '' AND "
            "CAST(\"code\" AS "
            "TEXT) COLLATE \"und-x-icu\" NOT ILIKE 'x*' ESCAPE '' AND T.Like=1 AND (CAST(PressYear AS TEXT) "
            "COLLATE \"und-x-icu\" ILIKE ? ESCAPE '')"},
        TranslateCase{"WHERE Title LIKE '%' + Code", E::PostgreSQL,
                      "WHERE CAST(Title AS TEXT) COLLATE \"und-x-icu\" ILIKE '%' || Code"},
        TranslateCase{"WHERE Title LIKE 'a%'", E::SQLite, "WHERE Title LIKE 'a%'"},
        // Text columns the search compares with a bare number: compared as texts on the server too.
        TranslateCase{
            "WHERE (Article.PressMonth=7 OR [Page] >= -2.5) AND PressYear=7 AND Title='Page=3'",
            E::PostgreSQL,
            "WHERE (Article.PressMonth='7' OR \"page\" >= '-2.5') AND PressYear=7 AND Title='Page=3'"},
        TranslateCase{"WHERE Article.PressMonth=7", E::SQLite, "WHERE Article.PressMonth=7"},
        // Not a valid date: left for the engine to refuse.
        TranslateCase{"WHERE D=#13/45/2008#", E::SQLite, "WHERE D=#13/45/2008#"}),
    [](const ::testing::TestParamInfo<TranslateCase> &info) { return "case" + std::to_string(info.index); });

TEST(DatabaseOpen, MissingFileIsRefusedAndNotCreated)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/absent.mdb");
    Database db;
    EXPECT_THROW(db.openFile(path), DbError);
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(DatabaseOpen, FileThatIsNotADatabaseGivesTheEngineMessageAndIsLeftAlone)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/GAZETA.MDB");
    const QByteArray content(4096, 'x');
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    Database db;
    try {
        db.openFile(path);
        FAIL() << "a text file was accepted as a database";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("not a database"))) << e.message().toStdString();
    }
    EXPECT_FALSE(db.isOpen());
    QFile check(path);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), content);
}

TEST(DatabaseOpen, EngineErrorsCarryTheEngineMessage)
{
    ScratchDatabase scratch;
    Database db;
    scratch.open(db);
    try {
        db.exec(QStringLiteral("SELECT * FROM NO_SUCH_TABLE"));
        FAIL();
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("NO_SUCH_TABLE"), Qt::CaseInsensitive))
            << e.message().toStdString();
    }
    // A statement a caller prepares on the connection itself is told in
    // French too, the engine's words kept after the cause.
    QSqlQuery own(db.handle());
    ASSERT_FALSE(own.prepare(QStringLiteral("SELECT * FROM NO_SUCH_TABLE")) && own.exec());
    const QString text = db.errorText(own.lastError());
    EXPECT_TRUE(text.startsWith(QStringLiteral("Erreur de la base de données (")) ||
                text.startsWith(QStringLiteral("La base de données")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("NO_SUCH_TABLE"), Qt::CaseInsensitive)) << text.toStdString();
}

TEST(DatabaseCompact, CopyHoldsTheDataAndAFailureLeavesTheTargetAlone)
{
    SKIP_ON_SERVER_ENGINE("La compaction copie le fichier de la base intégrée ; un serveur a la sienne.");
    ScratchDatabase scratch;
    {
        Database db;
        db.openFile(scratch.file);
        db.exec(QStringLiteral("INSERT INTO PROFILES (LoginName) VALUES ('Presse locale')"));
        db.close();
    }
    const QString target = scratch.dbDir + QStringLiteral("Access/DEL_BACKUP.MDB");
    Database::CompactFile(scratch.file, target);
    Database copy;
    copy.openFile(target);
    EXPECT_EQ(copy.scalar(QStringLiteral("SELECT LoginName FROM PROFILES")).toString(),
              QStringLiteral("Presse locale"));
    copy.close();

    // A source that is not a database: the earlier copy survives.
    const QString bad = scratch.dbDir + QStringLiteral("bad.mdb");
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(2048, 'z'));
    f.close();
    EXPECT_THROW(Database::CompactFile(bad, target), DbError);
    copy.openFile(target);
    EXPECT_EQ(copy.scalar(QStringLiteral("SELECT COUNT(*) FROM PROFILES")).toInt(), 1);
    copy.close();

    // A later copy takes the earlier one's place and leaves no working file.
    {
        Database db;
        db.openFile(scratch.file);
        db.exec(QStringLiteral("INSERT INTO PROFILES (LoginName) VALUES ('Archives')"));
    }
    Database::CompactFile(scratch.file, target);
    copy.openFile(target);
    EXPECT_EQ(copy.scalar(QStringLiteral("SELECT COUNT(*) FROM PROFILES")).toInt(), 2);
    copy.close();
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral(".tmp")));

    // A copy onto its own source is refused and the database stays whole.
    EXPECT_THROW(Database::CompactFile(target, target), DbError);
    copy.openFile(target);
    EXPECT_EQ(copy.scalar(QStringLiteral("SELECT COUNT(*) FROM PROFILES")).toInt(), 2);
}

TEST(FrenchSort, LettersFirstThenAccentsCaseLeftToTheTieBreaker)
{
    ScratchDatabase scratch;
    Database db;
    scratch.open(db);
    // Inserted last to first: "Eloge" gets a smaller key than "eloge".
    const QStringList inserted = {QStringLiteral("eloge"), QStringLiteral("Eloge"), QStringLiteral("Éloge"),
                                  QStringLiteral("été"),   QStringLiteral("Etre"),  QStringLiteral("oeil"),
                                  QStringLiteral("Œuvre"), QStringLiteral("Zoo")};
    for (auto it = inserted.crbegin(); it != inserted.crend(); ++it)
        db.exec(QStringLiteral("INSERT INTO ARTICLE (Id_File, Title) VALUES (1, ?)"), {*it});
    // Case ignored on both engines: texts that differ by case alone come in key order.
    const QStringList expected = {QStringLiteral("Eloge"), QStringLiteral("eloge"), QStringLiteral("Éloge"),
                                  QStringLiteral("été"),   QStringLiteral("Etre"),  QStringLiteral("oeil"),
                                  QStringLiteral("Œuvre"), QStringLiteral("Zoo")};
    QSqlQuery q = db.select(QStringLiteral("SELECT Title FROM ARTICLE\nORDER BY Title, Id"));
    QStringList sorted;
    while (q.next())
        sorted << q.value(0).toString();
    EXPECT_EQ(sorted, expected);
    // Equality keeps its own rule: case-insensitive, accents significant.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM ARTICLE WHERE Title='ELOGE'")).toInt(), 2);
}
