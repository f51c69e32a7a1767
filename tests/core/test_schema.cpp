// The template database generated at build time: the tables and columns the
// program reads, case-insensitive text and links wider than 16 bits.
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The template is only ever opened read-only; tests that write work on a copy made by openCopy.
const QString kTemplatePath = QStringLiteral(GAZETA_PROGRAM_DIR "/Ressources/DB/Data/Access/GAZETA.MDB");

// One SQLite file on a connection of its own, removed again when the object goes.
class Connection
{
public:
    // A counter gives each instance its own connection name, because Qt keys connections by name
    // and two objects must not share one.
    Connection(const QString &path, bool readOnly)
        : m_name(QStringLiteral("schema_test_%1").arg(++s_serial))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        if (readOnly)
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        // A failed open leaves its message in m_error, and isOpen tests whether that message is
        // empty.
        if (!db.open())
            m_error = db.lastError().text();
    }
    ~Connection()
    {
        // database(name, false) only looks the connection up without reopening it; the connection
        // is closed before it is removed, and every QSqlQuery here is local to a method, so none
        // outlives it.
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    bool isOpen() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }

    // Runs a statement; a failure is reported with the engine's message.
    bool exec(const QString &sql, const QVariantList &values = {}) const
    {
        // Values are bound by position in list order. A failure is recorded with ADD_FAILURE,
        // which marks the test failed but lets it go on; the false return lets callers ASSERT when
        // later steps depend on the statement.
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        bool ok = query.prepare(sql);
        for (const QVariant &value : values)
            query.addBindValue(value);
        ok = ok && query.exec();
        if (!ok)
            ADD_FAILURE() << sql.toStdString() << ": " << query.lastError().text().toStdString();
        return ok;
    }

    // First column of every row of a SELECT.
    QVariantList column(const QString &sql) const
    {
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        QVariantList values;
        // On failure the list comes back empty, so a caller's value(0) gives an invalid QVariant
        // that converts to 0.
        if (!query.exec(sql)) {
            ADD_FAILURE() << sql.toStdString() << ": " << query.lastError().text().toStdString();
            return values;
        }
        while (query.next())
            values << query.value(0);
        return values;
    }

    QStringList tables() const
    {
        QStringList names;
        // Leaves out SQLite's internal tables; sorting by name gives the alphabetical order the
        // table list test expects.
        for (const QVariant &v : column(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' "
                                                       "AND name NOT LIKE 'sqlite_%' ORDER BY name")))
            names << v.toString();
        return names;
    }

    // Column names in declaration order, and their declared types.
    QStringList columns(const QString &table) const { return tableInfo(table, 1); }
    QStringList declaredTypes(const QString &table) const { return tableInfo(table, 2); }

private:
    QStringList tableInfo(const QString &table, int field) const
    {
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        QStringList result;
        // The table name is pasted into the statement. A failing statement, and likewise a table
        // that does not exist, gives an empty list, which then fails the comparison with the
        // expected columns.
        if (!query.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table)))
            return result;
        while (query.next())
            result << query.value(field).toString();
        return result;
    }

    // Shared by all instances, so names stay unique across the whole test run.
    static inline int s_serial = 0;
    QString m_name;
    QString m_error;
};

// "Misc", 1, 3, 2 -> Misc01, Misc02, Misc03
QStringList series(const QString &prefix, int from, int to, int width = 2)
{
    // The width pads with zeros: ("Misc", 1, 12) gives Misc01 to Misc12, and width 1 gives
    // WebLink1 to WebLink5.
    QStringList names;
    for (int i = from; i <= to; ++i)
        names << prefix + QStringLiteral("%1").arg(i, width, 10, QLatin1Char('0'));
    return names;
}

// The contact columns appear in this order in MAGAZINE and PUBLISHER, and with a Subscription
// prefix in MAGAZINE.
const QStringList kContact = {"Name", "Address", "City", "CP", "Country", "Phone", "Fax", "Email", "WebSite"};

// For example "Name" becomes SubscriptionName and "WebSite" becomes SubscriptionWebSite.
QStringList subscriptionContact()
{
    QStringList names;
    for (const QString &c : kContact)
        names << QStringLiteral("Subscription") + c;
    return names;
}

// A table together with its column names in declaration order.
struct TableColumns
{
    QString table;
    QStringList columns;
};

// Only the tables listed here have their columns checked. Each list must match the declaration
// order exactly, because the test compares the joined names as one string.
std::vector<TableColumns> coreTables()
{
    // Both tree tables start with these columns; TREE_LOCATION adds NodeImg after them.
    const QStringList tree = {"Id", "Id_File", "NodeTitle", "NodeLevel", "NodePos"};
    return {
        {"PROFILES",
         {"ID", "FullName", "LoginName", "LoginPassword", "Administrator", "Image", "Comment",
          "Custom00144243", "CodeCount"}},
        {"ARTICLE",
         QStringList{"Id",         "Id_File",     "Id_Magazine", "State",     "Title",        "SubTitle",
                     "Code",       "Reference",   "Language",    "Country",   "Appreciation", "Subject",
                     "Public",     "Remark1",     "Remark2",     "BarCode",   "Location",     "Category",
                     "Format",     "Quality",     "Number",      "PressDate", "PressWeek",    "PressMonth",
                     "PageNumber", "PressNumber", "Page",        "Paragraph", "Line",         "Mark"} +
             series("WebLink", 1, 5, 1) + series("VideoLink", 1, 5, 1) + series("Img", 1, 4, 1) +
             series("ImgMini", 1, 4, 1) + series("Misc", 1, 12) +
             QStringList{"Date_Return", "Tag", "PressYear", "Comment", "Keyword", "TitleSortKey"}},
        {"MAGAZINE", QStringList{"Id", "Id_Publisher", "Id_File", "Title", "MagType", "Category", "Format",
                                 "PressNumber"} +
                         kContact +
                         QStringList{"Remark1", "Img1", "ImgMini1", "SubscriptionRef", "SubscriptionBegin",
                                     "SubscriptionEnd", "SubscriptionPrice"} +
                         subscriptionContact() + QStringList{"SubscriptionRemark1"} + series("Misc", 1, 7)},
        {"PUBLISHER", QStringList{"Id", "Id_File", "Title"} + kContact +
                          QStringList{"Remark1", "Img1", "ImgMini1"} + series("Misc", 1, 7)},
        {"AUTHOR", QStringList{"Id", "Id_File", "Name", "RealName", "Category", "Nationality", "Language",
                               "BirthDay", "DeathDay", "BirthCity", "Phone", "Fax", "Email", "WebSite",
                               "Remark1", "Img1", "ImgMini1"} +
                       series("Misc", 1, 7)},
        {"L_AUTHOR", {"Id", "Id_File", "Id_Author", "Id_Ref", "Category", "Remark1"}},
        {"EVENT", {"Date_Event", "Description", "Id_Ref", "Id_File"}},
        {"DOCUMENTIMG", {"Id", "Id_File", "Id_Ref", "DoType", "Title", "Img", "ImgMini"}},
        {"DOCUMENTFILE",
         {"Id", "Id_File", "Id_Ref", "DoType", "Title", "FileIcon", "FileName", "FileType", "FileSize",
          "Remark"}},
        {"CUSTOMLAB", QStringList{"Id_File"} + series("Article_Misc", 1, 12) +
                          QStringList{"Article_WebLink01", "Article_WebLink02"} +
                          series("Magazine_Misc", 1, 7) + series("Publisher_Misc", 1, 7) +
                          series("Author_Misc", 1, 7)},
        {"COMBOITEMS", QStringList{"Id", "Id_File", "Article_Mark", "Article_Subject", "Article_Public",
                                   "Article_Appreciation", "Article_Condition"} +
                           series("Article_Misc", 1, 10) + QStringList{"Author_Category"} +
                           series("Author_Misc", 1, 7) + series("Publisher_Misc", 1, 7) +
                           QStringList{"Magazine_Format", "Magazine_Type"} + series("Magazine_Misc", 1, 7) +
                           QStringList{"Country", "Nationality", "City", "Language"} +
                           series("Borrower_Misc", 1, 7)},
        {"TREE_CATEGORY", tree},
        {"TREE_LOCATION", tree + QStringList{"NodeImg"}},
        {"TREE_VERSION", {"TreeName", "Version"}},
        {"BACKUP", {"DateSav", "TimeSav", "Description", "Path"}},
        {"OBJECT_VAL_STR", {"ID_CLASS", "ID_ATTRIBUTE", "USERID", "VALUE"}},
    };
}

struct LinkColumn
{
    QString table;
    QString column;
};

// Each link column is checked on its own. SQL_TREE, SQL_QUERY, STAT_TREE and STAT_QUERY appear
// here but not in coreTables, so only their links are checked.
const std::vector<LinkColumn> kLinkColumns = {
    {"ARTICLE", "Id_File"},       {"ARTICLE", "Id_Magazine"}, {"MAGAZINE", "Id_Publisher"},
    {"MAGAZINE", "Id_File"},      {"PUBLISHER", "Id_File"},   {"AUTHOR", "Id_File"},
    {"L_AUTHOR", "Id_File"},      {"L_AUTHOR", "Id_Author"},  {"L_AUTHOR", "Id_Ref"},
    {"EVENT", "Id_Ref"},          {"EVENT", "Id_File"},       {"DOCUMENTIMG", "Id_Ref"},
    {"DOCUMENTIMG", "Id_File"},   {"DOCUMENTFILE", "Id_Ref"}, {"DOCUMENTFILE", "Id_File"},
    {"CUSTOMLAB", "Id_File"},     {"COMBOITEMS", "Id_File"},  {"TREE_CATEGORY", "Id_File"},
    {"TREE_LOCATION", "Id_File"}, {"SQL_TREE", "Id_File"},    {"SQL_QUERY", "Id_Tree"},
    {"STAT_TREE", "Id_File"},     {"STAT_QUERY", "Id_Tree"},
};

class TemplateDatabase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp ends the test before its body runs.
        ASSERT_TRUE(QFile::exists(kTemplatePath)) << kTemplatePath.toStdString();
        ASSERT_TRUE(m_dir.isValid());
    }

    std::unique_ptr<Connection> openTemplate() const
    {
        return std::make_unique<Connection>(kTemplatePath, true);
    }

    // The template itself is never written to: tests that insert rows work on a copy.
    std::unique_ptr<Connection> openCopy() const
    {
        const QString copy = m_dir.filePath(QStringLiteral("GAZETA.MDB"));
        // gtest builds a new fixture for each test, so each test's copy goes into a fresh
        // temporary directory.
        if (!QFile::copy(kTemplatePath, copy))
            return nullptr;
        // Gives the owner read and write access to the copy whatever the template's permissions
        // are, since the tests write to it.
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
        return std::make_unique<Connection>(copy, false);
    }

    QTemporaryDir m_dir;
};

TEST_F(TemplateDatabase, HoldsEveryTableTheProgramDeclares)
{
    const auto db = openTemplate();
    ASSERT_TRUE(db->isOpen()) << db->error().toStdString();
    // The full-text index is a table of the engine's and the five tables it keeps its words in.
    QStringList expected = {"ARTICLE",
                            "ARTICLE_FTS",
                            "ARTICLE_FTS_config",
                            "ARTICLE_FTS_content",
                            "ARTICLE_FTS_data",
                            "ARTICLE_FTS_docsize",
                            "ARTICLE_FTS_idx",
                            "AUTHOR",
                            "BACKUP",
                            "BOOK_LEND",
                            "BORROWER",
                            "COMBOITEMS",
                            "COMPANY",
                            "CUSTOMLAB",
                            "DOCUMENTFILE",
                            "DOCUMENTIMG",
                            "DOCUMENTTEXT",
                            "EVENT",
                            "L_AUTHOR",
                            "MAGAZINE",
                            "OBJECT_VAL_BIT",
                            "OBJECT_VAL_INT",
                            "OBJECT_VAL_MEMO",
                            "OBJECT_VAL_OLE",
                            "OBJECT_VAL_REAL",
                            "OBJECT_VAL_STR",
                            "PROFILES",
                            "PUBLISHER",
                            "SQL_QUERY",
                            "SQL_TREE",
                            "STAT_QUERY",
                            "STAT_TREE",
                            "TREE_CATEGORY",
                            "TREE_LOCATION",
                            "TREE_MISC",
                            "TREE_VERSION"};
    // Joining both lists into single strings shows them in full when they differ, instead of
    // element by element.
    EXPECT_EQ(db->tables().join(", ").toStdString(), expected.join(", ").toStdString());
}

TEST_F(TemplateDatabase, TablesHaveTheirColumnsInDeclaredOrder)
{
    const auto db = openTemplate();
    ASSERT_TRUE(db->isOpen()) << db->error().toStdString();
    for (const TableColumns &t : coreTables()) {
        // Names the table in any failure from this iteration.
        SCOPED_TRACE(t.table.toStdString());
        EXPECT_EQ(db->columns(t.table).join(", ").toStdString(), t.columns.join(", ").toStdString());
    }
}

// Every text and memo column of every table matches a value typed in another case,
// as users of the program expect when they search or pick a value.
TEST_F(TemplateDatabase, TextComparesWithoutRegardToCase)
{
    const auto db = openCopy();
    ASSERT_TRUE(db && db->isOpen());
    QStringList checked;
    for (const QString &table : db->tables()) {
        const QStringList names = db->columns(table);
        const QStringList types = db->declaredTypes(table);
        for (qsizetype i = 0; i < names.size(); ++i) {
            // Declared types are compared in upper case, and only those beginning with VARCHAR or
            // TEXT count as text here.
            const QString type = types.at(i).toUpper();
            if (!type.startsWith(QLatin1String("VARCHAR")) && !type.startsWith(QLatin1String("TEXT")))
                continue;
            if (names.at(i) == QLatin1String("LoginPassword"))
                continue; // compares exactly, see below
            const QString column = table + QLatin1Char('.') + names.at(i);
            SCOPED_TRACE(column.toStdString());
            // The text read from a document names its document.
            const bool documentText = table == QLatin1String("DOCUMENTTEXT");
            // DOCUMENTTEXT rows are given a Kind and an Id_Doc as well; the column index i gives
            // each insert its own Id_Doc.
            ASSERT_TRUE(db->exec(
                documentText ? QStringLiteral("INSERT INTO %1 (Kind, Id_Doc, \"%2\") VALUES (0, %3, ?)")
                                   .arg(table, names.at(i))
                                   .arg(i)
                             : QStringLiteral("INSERT INTO %1 (\"%2\") VALUES (?)").arg(table, names.at(i)),
                {QStringLiteral("Sport")}));
            // Each insert fills only its own column and leaves the others at their defaults, so
            // exactly one row should match the upper-case value.
            EXPECT_EQ(
                db->column(
                      QStringLiteral("SELECT COUNT(*) FROM %1 WHERE \"%2\"='SPORT'").arg(table, names.at(i)))
                    .value(0)
                    .toInt(),
                1);
            checked << column;
        }
    }
    // These columns must have been reached by the loop, so a change in declared types cannot
    // quietly leave them unchecked.
    for (const char *column : {"TREE_CATEGORY.NodeTitle", "ARTICLE.Title", "ARTICLE.Keyword", "AUTHOR.Name",
                               "COMBOITEMS.Article_Subject", "OBJECT_VAL_STR.VALUE"})
        EXPECT_TRUE(checked.contains(QLatin1String(column))) << column;
}

TEST_F(TemplateDatabase, PasswordComparesExactly)
{
    const auto db = openCopy();
    ASSERT_TRUE(db && db->isOpen());
    ASSERT_TRUE(db->exec(
        QStringLiteral("INSERT INTO PROFILES (LoginName, LoginPassword) VALUES ('Presse', 'Secret')")));
    // The upper-case password must find no row, while the exact spelling below finds exactly one.
    EXPECT_TRUE(db->column(QStringLiteral("SELECT ID FROM PROFILES WHERE LoginPassword='SECRET'")).isEmpty());
    EXPECT_EQ(db->column(QStringLiteral("SELECT COUNT(*) FROM PROFILES WHERE LoginPassword='Secret'"))
                  .value(0)
                  .toInt(),
              1);
}

// Keys are 32-bit counters: a link must hold a key beyond the 16-bit range.
TEST_F(TemplateDatabase, LinkColumnsHoldKeysAboveShortRange)
{
    const auto db = openCopy();
    ASSERT_TRUE(db && db->isOpen());
    for (const LinkColumn &link : kLinkColumns) {
        SCOPED_TRACE((link.table + QLatin1Char('.') + link.column).toStdString());
        // Emptying the table first leaves only the new row, so the plain SELECT reads back the
        // value just inserted.
        ASSERT_TRUE(db->exec(QStringLiteral("DELETE FROM %1").arg(link.table)));
        ASSERT_TRUE(
            db->exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (?)").arg(link.table, link.column), {40000}));
        EXPECT_EQ(db->column(QStringLiteral("SELECT %2 FROM %1").arg(link.table, link.column))
                      .value(0)
                      .toLongLong(),
                  40000);
        // Besides reading the key back, a comparison in WHERE must match it too.
        EXPECT_EQ(
            db->column(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2=40000").arg(link.table, link.column))
                .value(0)
                .toInt(),
            1);
    }
}

TEST_F(TemplateDatabase, LinkColumnsDefaultToNoLink)
{
    const auto db = openCopy();
    ASSERT_TRUE(db && db->isOpen());
    for (const LinkColumn &link : kLinkColumns) {
        SCOPED_TRACE((link.table + QLatin1Char('.') + link.column).toStdString());
        ASSERT_TRUE(db->exec(QStringLiteral("DELETE FROM %1").arg(link.table)));
        // DEFAULT VALUES fills every column with its declared default, so this checks that the
        // link column's default is -1 and not NULL.
        ASSERT_TRUE(db->exec(QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(link.table)));
        const QVariant value =
            db->column(QStringLiteral("SELECT %2 FROM %1").arg(link.table, link.column)).value(0);
        EXPECT_FALSE(value.isNull());
        EXPECT_EQ(value.toLongLong(), -1);
    }
}

} // namespace
