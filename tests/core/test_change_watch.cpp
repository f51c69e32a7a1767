/*
 * Runs a change watch on one connection while a second connection to the same scratch archive
 * makes changes, as two programs would. Each poll, given the open dossier and the shown article,
 * returns flags for what must be reloaded; every change is reported once, and changes made through
 * the watched connection itself are not reported. On the file engine nothing is watched, and the
 * server-only tests skip there. The file also covers removal of old log rows, the masking of
 * passwords in connection strings, and the connection description.
 */
#include "TestSupport.h"

#include "app/AppContext.h"
#include "app/ConnectionInfo.h"
#include "main/ChangeWatch.h"
#include "storage/Database.h"
#include "storage/DbError.h"

#include <gtest/gtest.h>

namespace {

// Two programs on one archive: "mine" watches, "other" changes things.
class ChangeWatchTest : public ::testing::Test
{
protected:
    // Both connections are opened before seeding. The rows get explicit ids so the cases can name
    // them, and article 3 is in dossier 2; later cases insert rows without an id.
    void SetUp() override
    {
        scratch.open(mine);
        scratch.open(other);
        mine.exec(QStringLiteral("INSERT INTO PROFILES (ID, LoginName) VALUES (1, 'Presse'), (2, 'Autre')"));
        mine.exec(QStringLiteral("INSERT INTO PUBLISHER (Id, Id_File, Title) VALUES (1, 1, 'Editions')"));
        mine.exec(QStringLiteral(
            "INSERT INTO MAGAZINE (Id, Id_File, Id_Publisher, Title) VALUES (1, 1, 1, 'Revue')"));
        mine.exec(QStringLiteral("INSERT INTO AUTHOR (Id, Id_File, Name) VALUES (1, 1, 'Auteur')"));
        mine.exec(QStringLiteral("INSERT INTO ARTICLE (Id, Id_File, Title) VALUES (1, 1, 'Affiché'), "
                                 "(2, 1, 'Voisin'), (3, 2, ' Ailleurs')"));
        mine.exec(QStringLiteral("INSERT INTO CUSTOMLAB (Id_File, Article_Misc01) VALUES (1, 'Libellé')"));
        CatchUpKeyCounters(mine);
    }

    ScratchDatabase scratch;
    Database mine;
    Database other;
};

// What a poll says, in a few letters, for the messages of failed checks:
// a(rticle) l(ist) t(ree) c(aptions) d(ossier) x (dossier deleted).
std::string flags(const WatchedChanges &c)
{
    std::string s;
    if (c.article)
        s += 'a';
    if (c.list)
        s += 'l';
    if (c.tree)
        s += 't';
    if (c.labels)
        s += 'c';
    if (c.dossier)
        s += 'd';
    if (c.dossierDeleted)
        s += 'x';
    return s;
}

} // namespace

TEST_F(ChangeWatchTest, OnTheFileNothingIsWatchedAndNothingIsAsked)
{
    SKIP_ON_SERVER_ENGINE("Sur un serveur, les changements sont suivis.");
    // On the file engine the watch stays inactive, has no backend, removes nothing and never
    // creates the log table.
    ChangeWatch watch(mine);
    EXPECT_FALSE(watch.isActive());
    watch.skipToNow();
    other.exec(QStringLiteral("UPDATE ARTICLE SET Title='Changé' WHERE Id=1"));
    EXPECT_EQ(flags(watch.poll(1, 1)), "");
    EXPECT_EQ(watch.backend(), 0);
    EXPECT_EQ(ChangeWatch::RemoveOldChanges(mine), 0);
    EXPECT_FALSE(mine.hasTable(QStringLiteral("CHANGE_LOG")));
}

TEST_F(ChangeWatchTest, AnotherProgramsChangesAreReportedForWhatTheWindowShows)
{
    if (!OnServerEngine())
        GTEST_SKIP() << "Sur le fichier, un seul programme tient la base.";
    ChangeWatch watch(mine);
    ASSERT_TRUE(watch.isActive());
    // skipToNow comes first so the rows written in SetUp are not reported.
    watch.skipToNow();
    EXPECT_NE(watch.backend(), 0);
    // Another window of this program, on the other dossier.
    Database mineToo;
    scratch.open(mineToo);
    // A second watch on its own connection, used at the end to check a deletion seen from dossier
    // 2.
    ChangeWatch otherDossier(mineToo);
    otherDossier.skipToNow();

    // Dossier 1 open, article 1 shown.
    const struct
    {
        const char *what;
        const char *sql;
        std::string expected;
    } cases[] = {
        {"titre de l'article affiché", "UPDATE ARTICLE SET Title='Changé' WHERE Id=1", "alt"},
        {"autre article du dossier", "UPDATE ARTICLE SET Title='Changé' WHERE Id=2", "lt"},
        {"nouvel article du dossier", "INSERT INTO ARTICLE (Id_File, Title) VALUES (1, 'Nouveau')", "lt"},
        {"article d'un autre dossier", "UPDATE ARTICLE SET Title='Changé' WHERE Id=3", ""},
        {"plusieurs articles du dossier", "UPDATE ARTICLE SET Comment='Lu' WHERE Id_File=1", "alt"},
        {"lien d'auteur de l'article", "INSERT INTO L_AUTHOR (Id_File, Id_Author, Id_Ref) VALUES (1, 1, 1)",
         "a"},
        {"lien d'auteur d'un autre article",
         "INSERT INTO L_AUTHOR (Id_File, Id_Author, Id_Ref) VALUES (1, 1, 2)", ""},
        {"événement de l'article", "INSERT INTO EVENT (Id_File, Id_Ref, Description) VALUES (1, 1, 'Sortie')",
         "a"},
        {"magazine du dossier", "UPDATE MAGAZINE SET Title='Revue 2' WHERE Id=1", "at"},
        {"auteur du dossier", "UPDATE AUTHOR SET Name='Autrice' WHERE Id=1", "at"},
        {"arbre des catégories", "INSERT INTO TREE_CATEGORY (Id_File, NodeTitle) VALUES (1, 'Politique')",
         "t"},
        {"arbre d'un autre dossier", "INSERT INTO TREE_LOCATION (Id_File, NodeTitle) VALUES (2, 'Paris')",
         ""},
        {"libellés", "UPDATE CUSTOMLAB SET Article_Misc01='Autre' WHERE Id_File=1", "c"},
        {"nom de l'autre dossier", "UPDATE PROFILES SET LoginName='Archives' WHERE ID=2", ""},
        {"nom du dossier", "UPDATE PROFILES SET LoginName='Revue de presse' WHERE ID=1", "d"},
        {"rien", "SELECT 1", ""},
    };
    // Each case runs three times: the other program's change is reported, a second poll reports
    // nothing, and the same statement run by this program reports nothing.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        other.exec(QString::fromUtf8(c.sql));
        EXPECT_EQ(flags(watch.poll(1, 1)), c.expected);
        // Reported once.
        EXPECT_EQ(flags(watch.poll(1, 1)), "");
        // The same change made by this program is not news to it.
        mine.exec(QString::fromUtf8(c.sql));
        EXPECT_EQ(flags(watch.poll(1, 1)), "");
    }

    // Changes made while no dossier is open are not kept for later.
    other.exec(QStringLiteral("UPDATE ARTICLE SET Title='Fermé' WHERE Id=1"));
    // A poll with -1 for dossier and article drops what was pending, so the next poll on dossier 1
    // is empty.
    EXPECT_EQ(flags(watch.poll(-1, -1)), "");
    EXPECT_EQ(flags(watch.poll(1, 1)), "");

    // The dossier deleted with everything in it.
    otherDossier.skipToNow();
    other.exec(QStringLiteral("BEGIN"));
    other.exec(QStringLiteral("DELETE FROM ARTICLE WHERE Id_File=1"));
    other.exec(QStringLiteral("DELETE FROM PROFILES WHERE ID=1"));
    other.exec(QStringLiteral("COMMIT"));
    const WatchedChanges gone = watch.poll(1, 1);
    EXPECT_TRUE(gone.dossierDeleted) << flags(gone);
    // Seen from the other dossier, that was all about something else.
    EXPECT_EQ(flags(otherDossier.poll(2, 3)), "");
}

TEST_F(ChangeWatchTest, AChangeCommittedAfterLaterOnesIsStillSeen)
{
    if (!OnServerEngine())
        GTEST_SKIP() << "Sur le fichier, un seul programme tient la base.";
    Database third;
    scratch.open(third);
    ChangeWatch watch(mine);
    watch.skipToNow();
    // The other program's transaction takes its log number first and commits last.
    other.exec(QStringLiteral("BEGIN"));
    other.exec(QStringLiteral("UPDATE ARTICLE SET Title='Long' WHERE Id=1"));
    third.exec(QStringLiteral("UPDATE ARTICLE SET Title='Court' WHERE Id=2"));
    // The later change is reported while the earlier one is still uncommitted; that earlier one is
    // reported after its commit.
    EXPECT_EQ(flags(watch.poll(1, 1)), "lt");
    other.exec(QStringLiteral("COMMIT"));
    EXPECT_EQ(flags(watch.poll(1, 1)), "alt");
    EXPECT_EQ(flags(watch.poll(1, 1)), "");

    // A transaction undone leaves a number that never comes: nothing is reported.
    other.exec(QStringLiteral("BEGIN"));
    other.exec(QStringLiteral("UPDATE ARTICLE SET Title='Annulé' WHERE Id=1"));
    other.exec(QStringLiteral("ROLLBACK"));
    third.exec(QStringLiteral("UPDATE ARTICLE SET Title='Court 2' WHERE Id=2"));
    // The rolled-back change leaves a gap in the numbers, and later changes are still reported
    // past it.
    EXPECT_EQ(flags(watch.poll(1, 1)), "lt");
    EXPECT_EQ(flags(watch.poll(1, 1)), "");
}

TEST_F(ChangeWatchTest, ALostConnectionIsRetriedQuietlyAndItsOwnChangesStayItsOwn)
{
    if (!OnServerEngine())
        GTEST_SKIP() << "Une connexion perdue est celle d'un serveur.";
    ChangeWatch watch(mine);
    watch.skipToNow();
    const qint64 before = watch.backend();
    // Written by this program, not polled yet, when its connection goes.
    mine.exec(QStringLiteral("UPDATE ARTICLE SET Title='Le mien' WHERE Id=1"));
    // Ends the server process behind the watched connection from the other connection.
    ASSERT_TRUE(other.scalar(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(before)).toBool());
    other.exec(QStringLiteral("UPDATE ARTICLE SET Title='Pendant la coupure' WHERE Id=2"));

    // No exception, nothing reported, the failure remembered.
    EXPECT_EQ(flags(watch.poll(1, 1)), "");
    EXPECT_TRUE(watch.failing());
    // The next poll reconnects and catches up, without the program's own change.
    EXPECT_EQ(flags(watch.poll(1, 1)), "lt");
    EXPECT_FALSE(watch.failing());
    EXPECT_NE(watch.backend(), before);
    // The new backend is the one now behind mine's connection, so the watch keeps treating that
    // connection's changes as its own.
    EXPECT_EQ(watch.backend(), mine.scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong());
    // The new connection's changes are its own too.
    mine.exec(QStringLiteral("UPDATE ARTICLE SET Title='Encore le mien' WHERE Id=1"));
    EXPECT_EQ(flags(watch.poll(1, 1)), "");
}

TEST_F(ChangeWatchTest, StartUpRemovesLogRowsOlderThanADay)
{
    if (!OnServerEngine())
        GTEST_SKIP() << "Le journal des changements est celui d'un serveur.";
    // Two rows older than a day, one by two days and one by 25 hours.
    mine.exec(QStringLiteral("INSERT INTO CHANGE_LOG (TableName, Id_File, At) VALUES ('ARTICLE', 1, "
                             "LOCALTIMESTAMP - INTERVAL '2 days'), ('ARTICLE', 1, LOCALTIMESTAMP - "
                             "INTERVAL '25 hours')"));
    const qint64 recent =
        mine.scalar(QStringLiteral("SELECT COUNT(*) FROM CHANGE_LOG WHERE At > LOCALTIMESTAMP - "
                                   "INTERVAL '1 hour'"))
            .toLongLong();
    EXPECT_GT(recent, 0); // those of the set-up
    // Exactly those two rows are removed; the recent rows written by SetUp stay.
    EXPECT_EQ(ChangeWatch::RemoveOldChanges(mine), 2);
    EXPECT_EQ(mine.scalar(QStringLiteral("SELECT COUNT(*) FROM CHANGE_LOG")).toLongLong(), recent);
}

TEST(ConnectionInfo, APasswordOfAConnectionStringIsNeverShown)
{
    const struct
    {
        const char *given;
        const char *shown;
    } cases[] = {
        {"GAZETA_PG", "GAZETA_PG"},
        {"DRIVER={PostgreSQL Unicode};Servername=db;PWD=secret;Database=g",
         "DRIVER={PostgreSQL Unicode};Servername=db;PWD=***;Database=g"},
        {"Driver=x;Password={a;b}", "Driver=x;Password=***"},
        {"Driver=x;pwd = s3", "Driver=x;pwd=***"},
    };
    // PWD or Password values are masked whatever their letter case, even braced ones holding ';',
    // and spaces around '=' are dropped; a plain source name is shown unchanged.
    for (const auto &c : cases)
        EXPECT_EQ(DataSourceText(QString::fromUtf8(c.given)).toStdString(), c.shown);
}

TEST_F(ChangeWatchTest, AboutTellsTheSourceAndTheProgramsOwnConnection)
{
    // The context gets its own opened database, which DescribeConnection reads.
    AppContext &context = scratch.context;
    context.database = std::make_unique<Database>();
    scratch.open(*context.database);
    const ConnectionInfo info = DescribeConnection(context);
    if (OnServerEngine()) {
        EXPECT_TRUE(
            info.source.startsWith(QStringLiteral("Source de données ODBC : DRIVER={PostgreSQL Unicode}")))
            << info.source.toStdString();
        const QString pid = context.database->scalar(QStringLiteral("SELECT pg_backend_pid()")).toString();
        const QString name = context.database->scalar(QStringLiteral("SELECT current_database()")).toString();
        EXPECT_TRUE(info.connection.contains(QStringLiteral("processus ") + pid))
            << info.connection.toStdString();
        EXPECT_TRUE(info.connection.contains(QStringLiteral("base « ") + name))
            << info.connection.toStdString();
        EXPECT_TRUE(info.connection.contains(QStringLiteral("serveur local")))
            << info.connection.toStdString();
    } else {
        EXPECT_EQ(info.source, QStringLiteral("Fichier : ") + scratch.file);
        EXPECT_EQ(info.connection, QStringLiteral("Connexion : fichier ") + scratch.file);
    }
    context.database->close();
    // Once the database is closed, the connection text says there is none.
    EXPECT_TRUE(DescribeConnection(context).connection.contains(QStringLiteral("aucune")));
}
