#include "TestSupport.h"

#include "app/LanguageText.h"
#include "queries/DefinitionFiles.h"
#include "queries/QueryDefinition.h"
#include "queries/QueryResult.h"
#include "storage/Database.h"
#include "storage/DbError.h"
#include "storage/SqlCatalogue.h"

#include <gtest/gtest.h>

namespace {

QString program(const QString &relative)
{
    return QStringLiteral(GAZETA_PROGRAM_DIR "/") + relative;
}

// Dossier 1 "Public" and dossier 2 "Secret", each with one article; the
// password hashes stand in PROFILES.
class SqlCatalogueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        scratch.open(db);
        db.exec(QStringLiteral("INSERT INTO PROFILES (ID, LoginName, LoginPassword) VALUES "
                               "(1, 'Public', ''), (2, 'Secret', 'hash-du-secret')"));
        db.exec(QStringLiteral("INSERT INTO ARTICLE (Id, Id_File, Title, PressNumber) VALUES "
                               "(1, 1, 'Titre public', 10), (2, 2, 'Titre secret', 20)"));
    }

    // Runs a definition as `gazeta-cli query/stat --definition` and the
    // windows do; the message of its refusal, empty when it ran.
    QString refusal(bool statistic, const QString &definition)
    {
        try {
            if (statistic)
                RunStatisticDefinition(db, program(QStringLiteral("Stat/")), LanguageTexts(), definition, 1);
            else
                RunQueryDefinition(db, program(QStringLiteral("Query/")), LanguageTexts(), definition, 1);
        } catch (const DbError &e) {
            return e.message();
        }
        return QString();
    }

    ScratchDatabase scratch;
    Database db;
};

} // namespace

// Whatever a definition from outside the program folder names, only the
// catalogue's tables and columns reach a statement: every other name refuses
// the whole definition, naming its line, before anything runs.
TEST_F(SqlCatalogueTest, HostileDefinitionsAreRefusedNamingTheLine)
{
    const QString title = QStringLiteral("T[ARTICLE.Title-STR]{}");
    const struct
    {
        bool statistic;
        QString definition;
        int line;
    } cases[] = {
        // Another dossier's titles through a field's table.
        {false,
         QStringLiteral("[FIELDS]\r\nX[(SELECT group_concat(Title) FROM ARTICLE WHERE Id_File=2), "
                        "ARTICLE.Title-STR]{}\r\n[FILTERS]"),
         2},
        // The password hashes as a table, and as a counted column.
        {false,
         QStringLiteral("[FIELDS]\r\nX[(SELECT group_concat(LoginPassword) FROM PROFILES).Title-STR]{}"), 2},
        {true,
         QStringLiteral("[STATFIELD]\r\nT[ARTICLE.Title-STR]{(SELECT group_concat(LoginPassword) FROM "
                        "PROFILES)}\r\n[FIELDS]\r\n[FILTERS]"),
         2},
        {true,
         QStringLiteral("[STATFIELD]\r\nX[(SELECT group_concat(LoginPassword) FROM PROFILES), "
                        "ARTICLE.Title-STR]{ARTICLE.Id}\r\n[FIELDS]\r\n[FILTERS]"),
         2},
        // A condition that would leave the dossier.
        {false,
         QStringLiteral("[FIELDS]\r\n") + title +
             QStringLiteral("\r\n[FILTERS]\r\nT[1=1) OR (1=1 OR ARTICLE.Title-STR]=x"),
         4},
        {true,
         QStringLiteral("[STATFIELD]\r\nT[ARTICLE.Title-STR]{ARTICLE.Id}\r\n[FIELDS]\r\n[FILTERS]\r\n"
                        "T[1=1) OR (1=1 OR ARTICLE.Title-STR]=x"),
         5},
        // The server's functions: a file read, a server-side write.
        {false, QStringLiteral("[FIELDS]\r\nX[pg_read_file('/etc/hostname'), ARTICLE.Title-STR]{}"), 2},
        {false,
         QStringLiteral("[FIELDS]\r\n") + title +
             QStringLiteral("\r\n[FILTERS]\r\nX[lo_import('/etc/hostname'), ARTICLE.Title-STR]=x"),
         4},
        {true,
         QStringLiteral("[STATFIELD]\r\nT[ARTICLE.Title-STR]{pg_read_file('/etc/hostname')}\r\n[FIELDS]"), 2},
        {true, QStringLiteral("[STATFIELD]\r\nT[ARTICLE.Title-STR]{lo_import('/etc/hostname')}\r\n[FIELDS]"),
         2},
        // Real columns that are not entries, a count column that is not one.
        {false, QStringLiteral("[FIELDS]\r\nMot[PROFILES.LoginPassword-STR]{}"), 2},
        {true, QStringLiteral("[STATFIELD]\r\nT[ARTICLE.Title-STR]{ARTICLE.Id_File}\r\n[FIELDS]"), 2},
        {true, QStringLiteral("[STATFIELD]\r\nT[ARTICLE.Title-STR]{ARTICLE.Title}\r\n[FIELDS]"), 2},
        // An entry under another type, whose value would go unquoted.
        {false,
         QStringLiteral("[FIELDS]\r\n") + title + QStringLiteral("\r\n[FILTERS]\r\nT[ARTICLE.Title-NUM]=1"),
         4},
        // Lines outside the parts, a connector out of place.
        {false, QStringLiteral("SELECT LoginPassword FROM PROFILES\r\n[FIELDS]\r\n") + title, 1},
        {false,
         QStringLiteral("[FIELDS]\r\n") + title +
             QStringLiteral("\r\n[FILTERS]\r\nOU\r\nT[ARTICLE.Title-STR]=x"),
         4},
    };
    for (const auto &c : cases) {
        const QString message = refusal(c.statistic, c.definition);
        EXPECT_TRUE(message.startsWith(QStringLiteral("Ligne %1 de la définition : ").arg(c.line)))
            << c.definition.toStdString() << "\n -> " << message.toStdString();
        EXPECT_FALSE(message.contains(QStringLiteral("secret"), Qt::CaseInsensitive))
            << message.toStdString();
    }
    EXPECT_EQ(
        refusal(false, QStringLiteral("[FIELDS]\r\nX[pg_read_file('/etc/hostname'), ARTICLE.Title-STR]{}")),
        QStringLiteral("Ligne 2 de la définition : le champ « pg_read_file('/etc/hostname'), "
                       "ARTICLE.Title-STR » n'est pas un champ connu."));

    // Nothing ran: on the server, lo_import would have left a large object.
    if (OnServerEngine()) {
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM pg_largeobject_metadata")).toInt(), 0);
    }
}

// What the builders write runs, in the open dossier only, values quoted
// whatever they hold.
TEST_F(SqlCatalogueTest, TheBuildersDefinitionsRunInTheOpenDossier)
{
    DefinitionLists lists(DefinitionWords::ForQueries(LanguageTexts()));
    lists.addField(QStringLiteral("Titre[ARTICLE.Title-STR]"));
    lists.addCondition(0, QStringLiteral("Contient"), QStringLiteral("titre"));
    lists.addCondition(0, QStringLiteral("<>"), QStringLiteral("x' OR '1'='1"));
    const QueryRun run = RunQueryDefinition(db, program(QStringLiteral("Query/")), LanguageTexts(),
                                            lists.build().join(QStringLiteral("\r\n")), 1);
    EXPECT_EQ(run.table.rows, QList<QStringList>{{QStringLiteral("Titre public")}});

    // A sum of a numeric field, as the statistics builder stores it.
    const QString sum = BuildStatisticDefinition(
                            QStringLiteral("Titre[ARTICLE.Title-STR]"), QStringLiteral("ARTICLE.PressNumber"),
                            DefinitionLists(DefinitionWords::ForStatistics(LanguageTexts())))
                            .join(QStringLiteral("\r\n"));
    const StatisticRun stat =
        RunStatisticDefinition(db, program(QStringLiteral("Stat/")), LanguageTexts(), sum, 2);
    EXPECT_EQ(stat.table.rows, (QList<QStringList>{{QStringLiteral("Titre secret"), QStringLiteral("20")}}));

    // The catalogue holds the installed fields, and nothing that is not a plain name.
    const SqlCatalogue catalogue = InstalledCatalogue(program(QStringLiteral("Query/")));
    EXPECT_TRUE(catalogue.find(QStringLiteral("article"), QStringLiteral("misc01")).has_value());
    EXPECT_FALSE(catalogue.find(QStringLiteral("PROFILES"), QStringLiteral("LoginPassword")).has_value());
    const SqlCatalogue odd({{QStringLiteral("ARTICLE WHERE 1=1"), QStringLiteral("Title"), FieldType::Str},
                            {QStringLiteral("ARTICLE"), QStringLiteral("Title--"), FieldType::Str}});
    EXPECT_FALSE(odd.find(QStringLiteral("ARTICLE WHERE 1=1"), QStringLiteral("Title")).has_value());
    EXPECT_FALSE(odd.find(QStringLiteral("ARTICLE"), QStringLiteral("Title--")).has_value());
}
