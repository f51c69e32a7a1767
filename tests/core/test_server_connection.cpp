#include "TestSupport.h"

#include "storage/DataModule1.h"
#include "storage/Database.h"
#include "storage/Dataset.h"
#include "storage/DbError.h"
#include "storage/EngineErrors.h"
#include "storage/FileErrorText.h"

#include <QFile>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <system_error>

namespace {

// The message of the engine error `work` raises; empty when it raises none.
QString errorOf(const std::function<void()> &work)
{
    try {
        work();
    } catch (const DbError &e) {
        return e.message();
    }
    return QString();
}

class ServerConnection : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!OnServerEngine())
            GTEST_SKIP() << "Une connexion perdue est celle d'un serveur.";
        scratch = std::make_unique<ScratchDatabase>();
        scratch->context.dataModule = std::make_unique<TDataModule1>(scratch->context);
        ASSERT_TRUE(db().isOpen());
        name = db().scalar(QStringLiteral("SELECT current_database()")).toString();
    }
    void TearDown() override
    {
        if (!name.isEmpty())
            RunOnServer(QStringLiteral("ALTER DATABASE %1 ALLOW_CONNECTIONS true").arg(name));
    }
    Database &db() { return *scratch->context.database; }

    // The server ends the program's connection, as a restart or a network
    // cut would; while `refuse` holds, it accepts no new one either.
    void loseConnection(bool refuse)
    {
        const QString pid = db().scalar(QStringLiteral("SELECT pg_backend_pid()")).toString();
        if (refuse) {
            ASSERT_TRUE(RunOnServer(QStringLiteral("ALTER DATABASE %1 ALLOW_CONNECTIONS false").arg(name)));
        }
        QString error;
        ASSERT_TRUE(RunOnServer(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid), &error))
            << error.toStdString();
    }
    void serverBack()
    {
        ASSERT_TRUE(RunOnServer(QStringLiteral("ALTER DATABASE %1 ALLOW_CONNECTIONS true").arg(name)));
    }

    std::unique_ptr<ScratchDatabase> scratch;
    QString name;
};

} // namespace

TEST_F(ServerConnection, TheTypedChangesSurviveALostConnectionAndTheNextSaveReconnects)
{
    db().exec(QStringLiteral("INSERT INTO PROFILES (ID, LoginName) VALUES (1, 'Dossier')"));
    db().exec(QStringLiteral("INSERT INTO ARTICLE (Id_File, Title, Subject) VALUES (1, 'Avant', 'Sujet')"));
    CatchUpKeyCounters(db());
    Dataset &article = scratch->context.dataModule->Article();
    article.setWhere(QStringLiteral("WHERE ID_FILE=1"));
    article.open();
    ASSERT_EQ(article.recordCount(), 1);
    article.setValue(QStringLiteral("Title"), QStringLiteral("Après la coupure"));

    loseConnection(true);
    // Said in French; the row stays in edit with what was typed.
    QString error = errorOf([&] { article.post(); });
    EXPECT_TRUE(error.startsWith(kConnectionLostText)) << error.toStdString();
    EXPECT_TRUE(article.isEditing());
    EXPECT_EQ(article.asString(QStringLiteral("Title")), QStringLiteral("Après la coupure"));
    // The server still refuses: the next try says so again and keeps everything.
    error = errorOf([&] { article.post(); });
    EXPECT_TRUE(error.startsWith(kConnectionLostText)) << error.toStdString();
    EXPECT_TRUE(article.isEditing());

    serverBack();
    article.post();
    EXPECT_FALSE(article.isEditing());
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT Title FROM ARTICLE WHERE Subject='Sujet'")).toString(),
              QStringLiteral("Après la coupure"));

    // A plain read tells the loss as well; the action after it works again.
    loseConnection(false);
    error = errorOf([&] { db().scalar(QStringLiteral("SELECT COUNT(*) FROM ARTICLE")); });
    EXPECT_TRUE(error.startsWith(kConnectionLostText)) << error.toStdString();
    article.requery();
    EXPECT_EQ(article.asString(QStringLiteral("Title")), QStringLiteral("Après la coupure"));
}

TEST_F(ServerConnection, ATransactionCutShortIsEndedBeforeAnythingElseRuns)
{
    TDataModule1 &dm = *scratch->context.dataModule;
    dm.beginBatch();
    db().exec(QStringLiteral("INSERT INTO PROFILES (ID, LoginName) VALUES (5, 'Perdu')"));
    loseConnection(false);
    EXPECT_TRUE(errorOf([&] {
                    db().exec(QStringLiteral("INSERT INTO PROFILES (ID, LoginName) VALUES (6, 'Seul')"));
                }).startsWith(kConnectionLostText));
    // Nothing runs alone on a new connection until the batch is ended.
    EXPECT_TRUE(errorOf([&] {
                    db().exec(QStringLiteral("INSERT INTO PROFILES (ID, LoginName) VALUES (7, 'Seul')"));
                }).startsWith(kConnectionLostText));
    dm.rollbackBatch();
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM PROFILES WHERE ID IN (5, 6, 7)")).toInt(), 0);
}

// The engines' and the system's errors reach the user in French, with their cause.
TEST(EngineErrorTexts, TheCauseIsSaidInFrench)
{
    struct Case
    {
        QString text;
        const char *expected;
    };
    const QList<Case> cases = {
        {SqliteErrorText(SQLITE_FULL, QStringLiteral("database or disk is full")), "Disque plein"},
        {SqliteErrorText(SQLITE_IOERR_WRITE, QStringLiteral("disk I/O error: No space left on device")),
         "Disque plein"},
        {SqliteErrorText(SQLITE_CORRUPT, QStringLiteral("database disk image is malformed")), "endommagé"},
        {SqliteErrorText(SQLITE_BUSY, QStringLiteral("database is locked")),
         "occupée par un autre programme"},
        {SqliteErrorText(SQLITE_CONSTRAINT_TRIGGER, QStringLiteral("titre refusé")),
         "a refusé la modification"},
        {SqliteErrorText(SQLITE_ERROR, QStringLiteral("no such table: NOPE")),
         "Erreur de la base de données"},
        {OdbcErrorText(QStringLiteral("53100"), QStringLiteral("could not extend file")), "Disque plein"},
        {OdbcErrorText(QStringLiteral("HY000"), QStringLiteral("No space left on device")), "Disque plein"},
        {OdbcErrorText(QStringLiteral("08S01"), QStringLiteral("server closed the connection unexpectedly")),
         "La connexion au serveur de base de données a été perdue"},
        // A restore or a copy cut off in the middle of its transaction.
        {OdbcErrorText(QStringLiteral("HY000"), QStringLiteral("internal SAVEPOINT failed")),
         "La connexion au serveur de base de données a été perdue"},
        {OdbcErrorText(QString(),
                       QStringLiteral("(internal SAVEPOINT failed) QODBC: Unable to execute statement")),
         "La connexion au serveur de base de données a été perdue"},
        {OdbcErrorText(QStringLiteral("42P01"), QStringLiteral("relation \"nope\" does not exist")),
         "n'a pas compris la requête"},
        {SystemErrorText(std::make_error_code(std::errc::no_space_on_device)), "disque plein"},
    };
    for (const Case &c : cases)
        EXPECT_TRUE(c.text.contains(QString::fromUtf8(c.expected))) << c.text.toStdString();
    // The engine's words stay after the cause, for whoever diagnoses it.
    EXPECT_TRUE(SqliteErrorText(SQLITE_FULL, QStringLiteral("database or disk is full"))
                    .endsWith(QStringLiteral("(database or disk is full)")));
    EXPECT_TRUE(DataSourceMissingText(QStringLiteral("GAZETA_PG")).contains(QStringLiteral("\"GAZETA_PG\"")));

    // A write the system refuses for lack of space.
    QFile full(QStringLiteral("/dev/full"));
    if (full.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        EXPECT_NE(full.write(QByteArray(4096, 'x')), 4096);
        EXPECT_EQ(FileErrorText(full), QStringLiteral("disque plein"));
    }
}
