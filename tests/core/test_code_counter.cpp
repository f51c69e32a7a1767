#include "TestSupport.h"

#include "app/CodeCounter.h"
#include "app/Settings.h"
#include "storage/DbError.h"

#include <QSet>
#include <QSqlQuery>

#include <functional>
#include <limits>
#include <thread>
#include <vector>

namespace {

// A dossier of a scratch database and the settings files of two machines
// (two programs, each with its own connection and its own settings file).
class CodeCounterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        scratch.open(mine);
        scratch.open(theirs);
        QSqlQuery q =
            mine.exec(QStringLiteral("INSERT INTO PROFILES (LoginName) VALUES (?)"), {QStringLiteral("A")});
        dossier = int(mine.lastInsertId(q, QString()));
        myIni = scratch.root() + QStringLiteral("mine.ini");
        theirIni = scratch.root() + QStringLiteral("theirs.ini");
    }
    QVariant storedCounter()
    {
        QSqlQuery q = mine.exec(QStringLiteral("SELECT CodeCount FROM PROFILES WHERE ID=?"), {dossier});
        return q.next() ? q.value(0) : QVariant();
    }

    ScratchDatabase scratch;
    Database mine;
    Database theirs;
    int dossier = -1;
    QString myIni;
    QString theirIni;
};

} // namespace

TEST_F(CodeCounterTest, TheFileKeepsTheSettingsFileAndAServerTheDatabase)
{
    EXPECT_EQ(CodeCounterInDatabase(&mine), OnServerEngine());
    EXPECT_FALSE(CodeCounterInDatabase(nullptr));
    WriteCodeCounter(myIni, dossier, 7);
    WriteCodeCounter(theirIni, dossier, 50);

    EXPECT_EQ(ReadDossierCodeCounter(&mine, myIni, dossier), 7);
    EXPECT_EQ(TakeDossierCodeCounter(&mine, myIni, dossier), 7);
    if (!OnServerEngine()) {
        // One program holds the file: its settings file numbers, as ever.
        EXPECT_EQ(ReadCodeCounter(myIni, dossier), 8);
        EXPECT_TRUE(storedCounter().isNull());
        WriteDossierCodeCounter(&mine, myIni, dossier, 20);
        EXPECT_EQ(ReadCodeCounter(myIni, dossier), 20);
        EXPECT_TRUE(storedCounter().isNull());
        return;
    }
    // The first code moved this machine's value into the database, once:
    // the other machine's settings file no longer counts, nor does a later
    // change of this one's.
    EXPECT_EQ(storedCounter().toInt(), 8);
    EXPECT_EQ(ReadCodeCounter(myIni, dossier), 7);
    EXPECT_EQ(ReadDossierCodeCounter(&theirs, theirIni, dossier), 8);
    EXPECT_EQ(TakeDossierCodeCounter(&theirs, theirIni, dossier), 8);
    WriteCodeCounter(myIni, dossier, 100);
    EXPECT_EQ(TakeDossierCodeCounter(&mine, myIni, dossier), 9);
    EXPECT_EQ(ReadCodeCounter(theirIni, dossier), 50);

    // The properties dialog sets the shared counter; both machines see it.
    WriteDossierCodeCounter(&mine, myIni, dossier, 42);
    EXPECT_EQ(ReadDossierCodeCounter(&theirs, theirIni, dossier), 42);
    EXPECT_EQ(TakeDossierCodeCounter(&theirs, theirIni, dossier), 42);
    EXPECT_EQ(ReadCodeCounter(myIni, dossier), 100);

    // No dossier open: nothing is read, taken or written anywhere.
    EXPECT_EQ(TakeDossierCodeCounter(&mine, myIni, -1), 0);
    EXPECT_EQ(ReadDossierCodeCounter(&mine, myIni, -1), 0);
}

TEST_F(CodeCounterTest, ThePropertiesDialogSetsTheCounterOnlyWhenItsNumberChanged)
{
    WriteDossierCodeCounter(&mine, myIni, dossier, 5);
    // The dialog shows 5; meanwhile two codes are taken (on a server, by the
    // other machine).
    Database *taker = OnServerEngine() ? &theirs : &mine;
    const QString takerIni = OnServerEngine() ? theirIni : myIni;
    EXPECT_EQ(TakeDossierCodeCounter(taker, takerIni, dossier), 5);
    EXPECT_EQ(TakeDossierCodeCounter(taker, takerIni, dossier), 6);

    // The same number, now at width 3: only the width changes.
    Settings s;
    PropertiesInput input;
    input.code = QStringLiteral("005");
    input.shownCounter = 5;
    ApplyProperties(s, myIni, dossier, input, &mine);
    EXPECT_EQ(s.FormatCodeCount, 3);
    EXPECT_EQ(ReadDossierCodeCounter(&mine, myIni, dossier), 7);

    // A number typed is the dossier's counter from now on, wherever it lives.
    input.code = QStringLiteral("20");
    ApplyProperties(s, myIni, dossier, input, &mine);
    EXPECT_EQ(ReadDossierCodeCounter(taker, takerIni, dossier), 20);
    EXPECT_EQ(s.FormatCodeCount, 2);
}

// What follows concerns the counter shared on a server.
#define SKIP_ON_FILE_ENGINE()                                                                                \
    do {                                                                                                     \
        if (!OnServerEngine())                                                                               \
            GTEST_SKIP() << "le compteur d'un fichier reste dans le fichier des réglages";                   \
    } while (false)

TEST_F(CodeCounterTest, ManyProgramsTakingAtOnceNeverGetTheSameCode)
{
    SKIP_ON_FILE_ENGINE();
    // Each program has its own connection and its own settings file, whose
    // counters differ: they all race to move theirs into the database, one
    // wins, and every code then comes from the database.
    constexpr int kPrograms = 4;
    constexpr int kCodesEach = 25;
    std::vector<std::vector<int>> taken(kPrograms);
    std::vector<QString> errors(kPrograms);
    QSet<int> moved;
    for (int p = 0; p < kPrograms; ++p) {
        const QString ini = scratch.root() + QStringLiteral("program%1.ini").arg(p);
        WriteCodeCounter(ini, dossier, 1000 * (p + 1));
        moved.insert(1000 * (p + 1));
    }
    std::vector<std::thread> threads;
    for (int p = 0; p < kPrograms; ++p) {
        threads.emplace_back([&, p] {
            try {
                Database db;
                scratch.open(db);
                const QString ini = scratch.root() + QStringLiteral("program%1.ini").arg(p);
                for (int i = 0; i < kCodesEach; ++i)
                    taken[p].push_back(TakeDossierCodeCounter(&db, ini, dossier));
            } catch (const std::exception &e) {
                errors[p] = QString::fromUtf8(e.what());
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    QSet<int> all;
    int lowest = std::numeric_limits<int>::max();
    for (int p = 0; p < kPrograms; ++p) {
        EXPECT_TRUE(errors[p].isEmpty()) << errors[p].toStdString();
        for (int code : taken[p]) {
            EXPECT_FALSE(all.contains(code)) << code;
            all.insert(code);
            lowest = std::min(lowest, code);
        }
    }
    ASSERT_EQ(all.size(), kPrograms * kCodesEach);
    // One settings file's value was moved, and the codes follow it without a gap.
    EXPECT_TRUE(moved.contains(lowest)) << lowest;
    for (int code = lowest; code < lowest + kPrograms * kCodesEach; ++code)
        EXPECT_TRUE(all.contains(code)) << code;
    EXPECT_EQ(storedCounter().toInt(), lowest + kPrograms * kCodesEach);
}

TEST_F(CodeCounterTest, AServerCounterStopsAtItsLimitAndWithItsDossier)
{
    SKIP_ON_FILE_ENGINE();
    WriteDossierCodeCounter(&mine, myIni, dossier, std::numeric_limits<int>::max());
    try {
        TakeDossierCodeCounter(&theirs, theirIni, dossier);
        ADD_FAILURE() << "a code past the largest counter";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("valeur maximale"))) << e.message().toStdString();
    }
    EXPECT_EQ(storedCounter().toInt(), std::numeric_limits<int>::max());

    // A dossier deleted by another program: a French reason, never a code.
    WriteDossierCodeCounter(&mine, myIni, dossier, 5);
    theirs.exec(QStringLiteral("DELETE FROM PROFILES WHERE ID=?"), {dossier});
    const std::function<void()> uses[] = {
        [&] { TakeDossierCodeCounter(&mine, myIni, dossier); },
        [&] { ReadDossierCodeCounter(&mine, myIni, dossier); },
        [&] { WriteDossierCodeCounter(&mine, myIni, dossier, 9); },
    };
    for (const auto &use : uses) {
        try {
            use();
            ADD_FAILURE() << "the deleted dossier's counter was used";
        } catch (const DbError &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("supprimé par un autre utilisateur")))
                << e.message().toStdString();
        }
    }
    // The settings file was not touched either.
    EXPECT_EQ(ReadCodeCounter(myIni, dossier), 1);
}
