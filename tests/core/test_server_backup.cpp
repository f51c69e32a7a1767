// Backups and restores of the engine of the test run (a PostgreSQL server on
// its run): an archive made from the rows, restored onto an empty database,
// onto the embedded file, and a file's archive restored onto it.

#include "CliSupport.h"
#include "OlderLayout.h"
#include "TestSupport.h"

#include "app/AppConstants.h"
#include "app/Feedback.h"
#include "app/SchemaVersion.h"
#include "main/Cabinet.h"
#include "maintenance/Backup.h"
#include "maintenance/CopyDatabase.h"
#include "maintenance/Restore.h"
#include "search/FullTextIndex.h"
#include "storage/DataModule1.h"
#include "storage/Database.h"
#include "storage/DbError.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

void writeAll(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One value as text, the same whichever engine gave it: dates and times as
// ISO text with a space, bytes in hexadecimal, truth values as 1 and 0.
QString cellText(const QVariant &v)
{
    if (v.isNull())
        return QStringLiteral("<null>");
    switch (v.typeId()) {
    case QMetaType::QByteArray:
        return QString::fromLatin1(v.toByteArray().toHex());
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    case QMetaType::QDate:
        return v.toDate().toString(Qt::ISODate);
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(v.toDouble());
    default:
        break;
    }
    QString text = v.toString();
    static const QRegularExpression iso(QStringLiteral(R"(^(\d{4}-\d\d-\d\d)T(\d\d:\d\d:\d\d)(\.0+)?$)"));
    const QRegularExpressionMatch m = iso.match(text);
    if (m.hasMatch())
        text = m.captured(1) + QLatin1Char(' ') + m.captured(2);
    return text;
}

// Every row of a table as its values joined, sorted: the columns are those
// of `columns`, read by name.
QStringList rowsOf(Database &db, const QString &table, const QStringList &columns)
{
    QStringList quoted;
    for (const QString &c : columns)
        quoted << QLatin1Char('[') + c + QLatin1Char(']');
    QStringList rows;
    QSqlQuery q =
        db.select(QStringLiteral("SELECT %1 FROM [%2]").arg(quoted.join(QStringLiteral(", ")), table));
    while (q.next()) {
        QStringList values;
        for (int i = 0; i < columns.size(); ++i)
            values << cellText(q.value(i));
        rows << values.join(QLatin1Char('|'));
    }
    rows.sort();
    return rows;
}

// Every table a copy carries, with its rows; the history (BACKUP) is left to
// the callers, since a restore adds its own row there. The French sort keys
// are the embedded file's own, computed when it opens, like its full-text
// index: left out.
QMap<QString, QStringList> everyRow(Database &db)
{
    QMap<QString, QStringList> tables;
    for (const QString &table : CopiedTables(db)) {
        if (table.compare(QLatin1String("BACKUP"), Qt::CaseInsensitive) == 0)
            continue;
        QStringList columns = db.columns(table);
        columns.removeIf(
            [](const QString &c) { return c.endsWith(QLatin1String("SortKey"), Qt::CaseInsensitive); });
        // A restore onto a server raises the tree versions past the replaced ones.
        if (table.compare(QLatin1String("TREE_VERSION"), Qt::CaseInsensitive) == 0)
            columns = {QStringLiteral("TreeName")};
        for (QString &c : columns)
            c = c.toUpper();
        columns.sort();
        tables.insert(table.toUpper(), rowsOf(db, table, columns));
    }
    return tables;
}

// The two sets of tables hold the same rows, told table by table.
void expectSameRows(const QMap<QString, QStringList> &actual, const QMap<QString, QStringList> &expected)
{
    EXPECT_EQ(actual.keys().join(QLatin1Char(' ')).toStdString(),
              expected.keys().join(QLatin1Char(' ')).toStdString());
    for (auto it = expected.begin(); it != expected.end(); ++it)
        EXPECT_EQ(actual.value(it.key()).join(QLatin1Char('\n')).toStdString(),
                  it.value().join(QLatin1Char('\n')).toStdString())
            << it.key().toStdString();
}

QStringList historyOf(Database &db)
{
    return rowsOf(db, QStringLiteral("BACKUP"),
                  {QStringLiteral("DateSav"), QStringLiteral("TimeSav"), QStringLiteral("Description"),
                   QStringLiteral("Path")});
}

// An archive's worth of rows, marked by `tag`, on either engine: dossiers,
// authors, articles with dates, quotes, accents, missing values and bytes,
// author links, events, pictures rows, read texts, captions without a key.
void fillRows(Database &db, const QString &tag, int articles = 120)
{
    db.exec(QStringLiteral("BEGIN"));
    for (int dossier = 1; dossier <= 2; ++dossier)
        db.exec(QStringLiteral("INSERT INTO PROFILES (ID, FullName, LoginName, Image) VALUES (?, ?, ?, ?)"),
                {dossier, QStringLiteral("Dossier %1 n°%2").arg(tag).arg(dossier),
                 QStringLiteral("%1%2").arg(tag).arg(dossier), QByteArray("\x00\x01\xff\x7f", 4)});
    for (int author = 1; author <= 10; ++author)
        db.exec(
            QStringLiteral("INSERT INTO AUTHOR (Id, Name, RealName) VALUES (?, ?, ?)"),
            {author * 3, QStringLiteral("Écrivain %1 %2").arg(tag).arg(author), QStringLiteral("L'auteur")});
    for (int id = 1; id <= articles; ++id) {
        const int key = id * 2 + 5; // gaps, as deletions leave them
        db.exec(QStringLiteral("INSERT INTO ARTICLE (Id, Id_File, Title, Code, PressDate, Keyword, Comment, "
                               "ImgMini1) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                {key, id % 2 + 1, QStringLiteral("Été %1 %2 : l'« affaire » \"citée\"").arg(tag).arg(id),
                 id % 7 == 0 ? QVariant() : QVariant(QStringLiteral("C%1").arg(id, 5, 10, QLatin1Char('0'))),
                 QStringLiteral("2009-%1-15").arg(id % 12 + 1, 2, 10, QLatin1Char('0')),
                 QStringLiteral("dopage; œuvre; %1").arg(tag), QStringLiteral("ligne 1\r\nligne 2"),
                 id % 40 == 0 ? QVariant(QByteArray(300, '\xd8')) : QVariant()});
        db.exec(QStringLiteral("INSERT INTO L_AUTHOR (Id_File, Id_Author, Id_Ref) VALUES (?, ?, ?)"),
                {id % 2 + 1, (id % 10 + 1) * 3, key});
        if (id % 4 == 0)
            db.exec(QStringLiteral(
                        "INSERT INTO EVENT (Id_File, Id_Ref, Description, Date_Event) VALUES (?, ?, ?, ?)"),
                    {id % 2 + 1, key, QStringLiteral("Procès"), QStringLiteral("2010-01-02 10:30:00")});
        if (id % 10 == 0) {
            db.exec(
                QStringLiteral(
                    "INSERT INTO DOCUMENTIMG (Id, Id_File, Id_Ref, Title, ImgMini) VALUES (?, ?, ?, "
                    "?, ?)"),
                {id, id % 2 + 1, key, QStringLiteral("Photo %1").arg(tag), QByteArray("\xff\xd8\xff", 3)});
            db.exec(QStringLiteral("INSERT INTO DOCUMENTTEXT (Kind, Id_Doc, Id_Ref, Id_File, State, Content, "
                                   "Stamp) VALUES (0, ?, ?, ?, 1, ?, ?)"),
                    {id, key, id % 2 + 1, QStringLiteral("texte lu %1 cathédrale").arg(tag),
                     QStringLiteral("2011-05-06 07:08:09")});
        }
    }
    db.exec(QStringLiteral("INSERT INTO CUSTOMLAB (Id_File, Article_Misc01) VALUES (1, ?)"),
            {QStringLiteral("Rubrique %1").arg(tag)});
    db.exec(QStringLiteral(
                "INSERT INTO TREE_CATEGORY (Id_File, NodeTitle, NodeLevel, NodePos) VALUES (1, ?, 0, 1)"),
            {QStringLiteral("Catégorie %1").arg(tag)});
    db.exec(QStringLiteral("COMMIT"));
    if (db.engine() == Database::Engine::PostgreSQL)
        CatchUpKeyCounters(db);
    IndexArticles(db, [&] {
        QList<qint64> keys;
        QSqlQuery q = db.select(QStringLiteral("SELECT Id FROM ARTICLE"));
        while (q.next())
            keys << q.value(0).toLongLong();
        return keys;
    }());
}

// The program on an embedded database file whatever the engine of the run:
// a copy of the template in a database folder of its own.
class FileArchive
{
public:
    FileArchive()
    {
        const QString root = m_dir.path() + QLatin1Char('/');
        context.paths.programDir = QStringLiteral(GAZETA_PROGRAM_DIR "/");
        context.paths.dataDir = root;
        context.paths.dbDir = root + QStringLiteral("Data/");
        context.paths.databaseFileName = QStringLiteral("Access/GAZETA.MDB");
        for (const char *sub : {"Access", "Images", "Files", "../Backup"})
            QDir().mkpath(context.paths.dbDir + QLatin1String(sub));
        file = context.paths.dbDir + QStringLiteral("Access/GAZETA.MDB");
        EXPECT_TRUE(QFile::copy(TemplateDatabasePath(), file));
        QFile(file).setPermissions(QFile(file).permissions() | QFileDevice::WriteOwner);
        context.dataModule = std::make_unique<TDataModule1>(context);
    }
    Database &db() { return *context.database; }
    QString root() const { return m_dir.path() + QLatin1Char('/'); }

    AppContext context;
    QString file;

private:
    QTemporaryDir m_dir;
};

class ServerBackupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        scratch.context.paths.programDir = QStringLiteral(GAZETA_PROGRAM_DIR "/");
        scratch.context.dataModule = std::make_unique<TDataModule1>(scratch.context);
        ASSERT_TRUE(db().isOpen());
        QDir().mkpath(scratch.context.paths.dataDir + QStringLiteral("Backup"));
    }
    Database &db() { return *scratch.context.database; }
    AppContext &context() { return scratch.context; }

    TempHome env;
    ScratchDatabase scratch;
    RecordingFeedback feedback;
};

const auto noUpgrade = [](const QString &) {};

} // namespace

// The archive of the engine under test, restored onto an empty database of
// that engine and onto the embedded file: every table's rows come back, the
// pictures too, the full-text index answers, new keys follow the copied ones.
TEST_F(ServerBackupTest, ABackupRestoredOntoAnEmptyDatabaseAndOntoTheFileGivesIdenticalRows)
{
    fillRows(db(), QStringLiteral("src"));
    writeAll(scratch.dbDir + QStringLiteral("Images/Doc10.jpg"), QByteArray(5000, 'p'));
    writeAll(scratch.dbDir + QStringLiteral("Files/File3.f"), QByteArray(700, 'f'));
    const QString archive = scratch.root() + QStringLiteral("serveur.bkp");
    BackupDatabase(context(), feedback, archive);

    EXPECT_EQ(CabinetMembers(archive), (QStringList{QStringLiteral("GAZETA.MDB"), QStringLiteral("Doc10.jpg"),
                                                    QStringLiteral("File3.f")}));
    EXPECT_FALSE(QFileInfo::exists(archive + QStringLiteral(".part")));
    const QStringList history = historyOf(db());
    ASSERT_EQ(history.size(), 1);
    EXPECT_TRUE(history.first().contains(kBackupDescription));
    if (OnServerEngine()) {
        EXPECT_TRUE(
            feedback.waitSteps.contains(QStringLiteral("Copie de la table ARTICLE"), Qt::CaseInsensitive))
            << feedback.waitSteps.join(QLatin1Char('\n')).toStdString();
    }
    const QMap<QString, QStringList> saved = everyRow(db());
    EXPECT_EQ(saved.value(QStringLiteral("ARTICLE")).size(), 120);

    // Onto an empty database of the same engine.
    ScratchDatabase empty;
    empty.context.paths.programDir = QStringLiteral(GAZETA_PROGRAM_DIR "/");
    empty.context.dataModule = std::make_unique<TDataModule1>(empty.context);
    RestoreDatabase(empty.context, feedback, archive, noUpgrade);
    Database &restored = *empty.context.database;
    const QMap<QString, QStringList> back = everyRow(restored);
    expectSameRows(back, saved);
    // The archive's history, then the restore's own row.
    const QStringList restoredHistory = historyOf(restored);
    EXPECT_EQ(restoredHistory.size(), 2);
    EXPECT_TRUE(restoredHistory.contains(history.first()));
    EXPECT_TRUE(CheckFullTextIndex(restored).ok());
    EXPECT_EQ(readAll(empty.dbDir + QStringLiteral("Images/Doc10.jpg")), QByteArray(5000, 'p'));
    EXPECT_EQ(readAll(empty.dbDir + QStringLiteral("Files/File3.f")), QByteArray(700, 'f'));
    EXPECT_FALSE(QFileInfo::exists(empty.dbDir + QStringLiteral(".restore")));
    QSqlQuery insert =
        restored.exec(QStringLiteral("INSERT INTO ARTICLE (Id_File, Title) VALUES (1, 'Nouveau')"), {});
    EXPECT_EQ(restored.lastInsertId(insert, QStringLiteral("ARTICLE")), 246);

    // Onto the embedded file.
    FileArchive file;
    RestoreDatabase(file.context, feedback, archive, noUpgrade);
    const QMap<QString, QStringList> onFile = everyRow(file.db());
    expectSameRows(onFile, saved);
    EXPECT_TRUE(CheckFullTextIndex(file.db()).ok());
    EXPECT_EQ(readAll(file.context.paths.dbDir + QStringLiteral("Images/Doc10.jpg")), QByteArray(5000, 'p'));
}

// The archive of an embedded file restored onto the engine under test: its
// rows replace every row there was, whatever they were.
TEST_F(ServerBackupTest, AFileBackupReplacesEveryRowOfTheDatabase)
{
    fillRows(db(), QStringLiteral("avant"), 150);
    writeAll(scratch.dbDir + QStringLiteral("Images/Old1.jpg"), "ancienne");
    FileArchive file;
    fillRows(file.db(), QStringLiteral("fichier"), 60);
    writeAll(file.context.paths.dbDir + QStringLiteral("Images/Doc1.jpg"), "nouvelle");
    const QString archive = file.root() + QStringLiteral("fichier.bkp");
    BackupDatabase(file.context, feedback, archive);
    const QMap<QString, QStringList> saved = everyRow(file.db());

    db().exec(QStringLiteral("UPDATE TREE_VERSION SET Version = 7 WHERE TreeName = 'TREE_CATEGORY'"));
    feedback.waitSteps.clear();
    RestoreDatabase(context(), feedback, archive, noUpgrade);
    if (OnServerEngine()) { // a tree window opened before the restore cannot save over it
        EXPECT_GT(
            db().scalar(QStringLiteral("SELECT Version FROM TREE_VERSION WHERE TreeName = 'TREE_CATEGORY'"))
                .toInt(),
            7);
        EXPECT_TRUE(feedback.waitSteps.contains(QStringLiteral("Restauration de la table ARTICLE"),
                                                Qt::CaseInsensitive))
            << feedback.waitSteps.join(QLatin1Char('\n')).toStdString();
    }
    const QMap<QString, QStringList> now = everyRow(db());
    expectSameRows(now, saved);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM ARTICLE WHERE Title LIKE '%avant%'")).toInt(),
              0);
    EXPECT_TRUE(CheckFullTextIndex(db()).ok());
    EXPECT_EQ(readAll(scratch.dbDir + QStringLiteral("Images/Doc1.jpg")), "nouvelle");
    EXPECT_FALSE(QFileInfo::exists(scratch.dbDir + QStringLiteral("Images/Old1.jpg")));
    // The key counters were not moved back behind keys a failed restore would have kept.
    QSqlQuery insert =
        db().exec(QStringLiteral("INSERT INTO ARTICLE (Id_File, Title) VALUES (1, 'Nouveau')"), {});
    EXPECT_GT(db().lastInsertId(insert, QStringLiteral("ARTICLE")), 125);
    // The datasets work on the restored rows.
    Dataset &dossiers = context().dataModule->MainFile();
    dossiers.open();
    EXPECT_TRUE(dossiers.locate(QStringLiteral("LoginName"), QStringLiteral("fichier1")));
}

// A restore that fails half-way, or an archive the server cannot take,
// leaves the server's rows and the pictures as they were, and is a failure.
TEST_F(ServerBackupTest, AFailedRestoreLeavesTheServerAsItWas)
{
    if (!OnServerEngine())
        GTEST_SKIP()
            << "Le fichier intégré est remplacé en entier : ses échecs sont éprouvés par BackupTest.";
    fillRows(db(), QStringLiteral("vivant"));
    writeAll(scratch.dbDir + QStringLiteral("Images/Live1.jpg"), "vivante");
    const QMap<QString, QStringList> before = everyRow(db());
    const QStringList history = historyOf(db());

    FileArchive file;
    fillRows(file.db(), QStringLiteral("archive"), 300);
    writeAll(file.context.paths.dbDir + QStringLiteral("Images/Doc1.jpg"), "archivée");
    const QString archive = file.root() + QStringLiteral("complet.bkp");
    BackupDatabase(file.context, feedback, archive);
    // A member without one of the tables the server has.
    file.db().exec(QStringLiteral("DROP TABLE TREE_MISC"));
    const QString lacking = file.root() + QStringLiteral("incomplet.bkp");
    BackupDatabase(file.context, feedback, lacking);

    auto expectUnchanged = [&](const char *what) {
        SCOPED_TRACE(what);
        expectSameRows(everyRow(db()), before);
        EXPECT_EQ(historyOf(db()).join(QLatin1Char('\n')).toStdString(),
                  history.join(QLatin1Char('\n')).toStdString());
        EXPECT_EQ(readAll(scratch.dbDir + QStringLiteral("Images/Live1.jpg")), "vivante");
        EXPECT_FALSE(QFileInfo::exists(scratch.dbDir + QStringLiteral("Images/Doc1.jpg")));
        EXPECT_FALSE(QFileInfo::exists(scratch.dbDir + QStringLiteral(".restore")));
    };

    // The server refuses a row late in the copy, once other tables were emptied and filled.
    RefuseChanges(db(), QStringLiteral("refuse"), QStringLiteral("BEFORE INSERT ON PROFILES"), QString(),
                  QStringLiteral("disque plein"));
    try {
        RestoreDatabase(context(), feedback, archive, noUpgrade);
        ADD_FAILURE() << "a refused restore succeeded";
    } catch (const std::runtime_error &e) {
        const QString message = QString::fromUtf8(e.what());
        EXPECT_TRUE(message.contains(QStringLiteral("PROFILES"))) << e.what();
        EXPECT_TRUE(message.contains(QStringLiteral("n'a pas été modifiée"))) << e.what();
    }
    AllowChanges(db(), QStringLiteral("refuse"), QStringLiteral("PROFILES"));
    expectUnchanged("ligne refusée");
    // The key counters stay past the kept keys.
    QSqlQuery insert =
        db().exec(QStringLiteral("INSERT INTO ARTICLE (Id_File, Title) VALUES (1, 'Après')"), {});
    EXPECT_GT(db().lastInsertId(insert, QStringLiteral("ARTICLE")), 245);
    db().exec(QStringLiteral("DELETE FROM ARTICLE WHERE Title = 'Après'"));

    try {
        RestoreDatabase(context(), feedback, lacking, noUpgrade);
        ADD_FAILURE() << "an archive without TREE_MISC was restored";
    } catch (const std::runtime_error &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("TREE_MISC"), Qt::CaseInsensitive))
            << e.what();
    }
    expectUnchanged("table manquante");
    EXPECT_TRUE(db().isOpen());
}

// An archive of a newer program is refused before anything changes.
TEST_F(ServerBackupTest, AnArchiveOfANewerProgramIsRefused)
{
    fillRows(db(), QStringLiteral("vivant"), 20);
    const QMap<QString, QStringList> before = everyRow(db());
    FileArchive file;
    fillRows(file.db(), QStringLiteral("futur"), 20);
    SetSchemaVersion(file.db(), QStringLiteral("OBJECT_VAL_STR"), QStringLiteral("VALUE"),
                     QStringLiteral("9.90"));
    const QString archive = file.root() + QStringLiteral("futur.bkp");
    BackupDatabase(file.context, feedback, archive);
    try {
        RestoreDatabase(context(), feedback, archive, noUpgrade);
        ADD_FAILURE() << "a newer archive was restored";
    } catch (const std::runtime_error &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("9.90"))) << e.what();
    }
    expectSameRows(everyRow(db()), before);
    EXPECT_EQ(GetSchemaVersion(db()), AppConstants::Version);
}

// Feedback that lets another user write while the copy is at one table.
class WritingMeanwhile : public RecordingFeedback
{
public:
    std::function<void(const QString &task)> onStep;
    void waitTaskStep(const QString &task) override
    {
        RecordingFeedback::waitTaskStep(task);
        if (onStep)
            onStep(task);
    }
};

// The server is read in one snapshot: what another user writes while the
// backup runs is not in the archive, and the row counts still agree. The
// server's change log is not part of the archive.
TEST_F(ServerBackupTest, TheArchiveHoldsTheServerAsItWasWhenTheBackupBegan)
{
    if (!OnServerEngine())
        GTEST_SKIP() << "Le fichier intégré n'a qu'un utilisateur pendant sa sauvegarde.";
    fillRows(db(), QStringLiteral("avant"), 40);
    db().exec(QStringLiteral("INSERT INTO CHANGE_LOG (TableName) VALUES ('AVANT')"));
    const qint64 logged = db().scalar(QStringLiteral("SELECT MAX(Id) FROM CHANGE_LOG")).toLongLong();
    const QMap<QString, QStringList> saved = everyRow(db());

    Database other;
    scratch.open(other);
    WritingMeanwhile meanwhile;
    bool wrote = false;
    meanwhile.onStep = [&](const QString &task) {
        if (wrote || !task.contains(QStringLiteral("ARTICLE"), Qt::CaseInsensitive))
            return;
        wrote = true;
        other.exec(QStringLiteral("INSERT INTO ARTICLE (Id_File, Title) VALUES (1, 'Pendant')"));
        other.exec(QStringLiteral("INSERT INTO PROFILES (LoginName) VALUES ('Pendant')"));
        other.exec(QStringLiteral("DELETE FROM L_AUTHOR WHERE Id_Ref < 20"));
    };
    const QString archive = scratch.root() + QStringLiteral("instant.bkp");
    BackupDatabase(context(), meanwhile, archive);
    EXPECT_TRUE(wrote);

    // The archive restored onto the file holds the rows of the moment the backup began.
    FileArchive file;
    RestoreDatabase(file.context, feedback, archive, noUpgrade);
    QMap<QString, QStringList> restored = everyRow(file.db());
    EXPECT_FALSE(file.db().hasTable(QStringLiteral("CHANGE_LOG")));
    QMap<QString, QStringList> expected = saved;
    expected.remove(QStringLiteral("CHANGE_LOG"));
    expectSameRows(restored, expected);
    // The server kept its change log through a restore of its own archive.
    RestoreDatabase(context(), feedback, archive, noUpgrade);
    EXPECT_EQ(
        db().scalar(QStringLiteral("SELECT TableName FROM CHANGE_LOG WHERE Id = %1").arg(logged)).toString(),
        QStringLiteral("AVANT"));
    // The others are told which dossiers' articles to read again, once each.
    EXPECT_EQ(
        db().scalar(QStringLiteral("SELECT COUNT(*) FROM CHANGE_LOG WHERE Id > %1 AND TableName = 'ARTICLE' "
                                   "AND Backend = pg_backend_pid()")
                        .arg(logged))
            .toInt(),
        2);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM ARTICLE WHERE Title = 'Pendant'")).toInt(), 0);
}

// A server maintains itself: compaction says so, and changes nothing.
TEST_F(ServerBackupTest, CompactionOnAServerOnlySaysThatTheServerMaintainsItself)
{
    if (!OnServerEngine())
        GTEST_SKIP() << "Le fichier intégré se compacte : éprouvé par BackupTest.";
    fillRows(db(), QStringLiteral("vivant"), 20);
    const QMap<QString, QStringList> before = everyRow(db());
    CompactDatabaseFile(context(), feedback);
    ASSERT_EQ(feedback.messages.size(), 1);
    EXPECT_EQ(feedback.messages.first().kind, Feedback::Kind::Information);
    EXPECT_EQ(feedback.messages.first().text, kServerCompactionText);
    EXPECT_TRUE(feedback.messages.first().text.contains(QStringLiteral("VACUUM")));
    expectSameRows(everyRow(db()), before);
    EXPECT_TRUE(historyOf(db()).isEmpty());
}

// gazeta-cli on a server configured as the README says: backup, restore and
// compaction end as they should.
TEST(ServerBackupCommandLine, BackupRestoreAndCompactOnADataSource)
{
    if (!OnServerEngine())
        GTEST_SKIP() << "Demande le serveur PostgreSQL des tests.";
    TempHome env;
    ScratchDatabase server;
    const QString data =
        env.home + QStringLiteral("/Documents/Halbrook Software Development/Brightfen Gazeta/");
    writeAll(env.home + QStringLiteral("/.odbc.ini"), "[GAZETA_PG]\n" + server.dataSourceLines());
    writeAll(data + QStringLiteral("db.ini"),
             "[DataBase]\r\nProvider=ODBC\r\n[ODBC]\r\nName=GAZETA_PG\r\nPath=\r\n");
    Database db;
    server.open(db);
    fillRows(db, QStringLiteral("cli"), 30);
    const QMap<QString, QStringList> saved = everyRow(db);

    const QString picture = data + QStringLiteral("Data/Images/Doc1.jpg");
    writeAll(picture, "du serveur");
    const QString archive = env.path() + QStringLiteral("/cli.bkp");
    CliRun run = RunCli({QStringLiteral("backup"), archive});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(run.out.trimmed(), archive);
    EXPECT_TRUE(CabinetMembers(archive).contains(QStringLiteral("GAZETA.MDB")));

    db.exec(QStringLiteral("DELETE FROM ARTICLE WHERE Id < 30"));
    run = RunCli({QStringLiteral("restore"), archive});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    expectSameRows(everyRow(db), saved);

    run = RunCli({QStringLiteral("compact")});
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    EXPECT_TRUE(run.errors.contains(QStringLiteral("VACUUM"))) << run.errors.toStdString();

    run = RunCli({QStringLiteral("history")});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), 2) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("\t") + kBackupDescription + QStringLiteral("\t") + archive));
    EXPECT_TRUE(
        run.out.contains(QStringLiteral("\t") + kRestoreDescription + QStringLiteral("\t") + archive));

    // A restore stopped once the rows are committed: the next start puts the pictures in place.
    db.exec(QStringLiteral("DELETE FROM ARTICLE WHERE Id < 30"));
    writeAll(picture, "changée");
    QProcessEnvironment stopAtOne = CliEnvironment();
    stopAtOne.insert(QStringLiteral("GAZETA_TEST_RESTORE_STOP_AT"), QStringLiteral("1"));
    run = RunCli({QStringLiteral("restore"), archive}, stopAtOne);
    EXPECT_EQ(run.exitCode, 70) << run.errors.toStdString();
    expectSameRows(everyRow(db), saved);
    EXPECT_EQ(readAll(picture), "changée");
    run = RunCli({QStringLiteral("history")});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(readAll(picture), "du serveur");
    EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("Data/.restore")));
    // The archive's history, then the restore the start-up finished.
    EXPECT_EQ(run.out.count(kBackupDescription), 1) << run.out.toStdString();
    EXPECT_EQ(run.out.count(kRestoreDescription), 1) << run.out.toStdString();

    // An archive of an older layout is brought to the program's version before it goes to the server.
    const QString olderFile = env.path() + QStringLiteral("/older.mdb");
    ASSERT_EQ(CreateOlderDatabase(olderFile), QString());
    {
        Database olderDb;
        olderDb.openFile(olderFile);
        olderDb.exec(
            QStringLiteral("INSERT INTO ARTICLE (Id, Id_File, Title) VALUES (4, 1, 'Ancien article')"));
    }
    const QString older = env.path() + QStringLiteral("/older.bkp");
    WriteCabinetEntries(older, {CabinetEntry{QStringLiteral("GAZETA.MDB"), olderFile}});
    run = RunCli({QStringLiteral("restore"), older});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(GetSchemaVersion(db), AppConstants::Version);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT Title FROM ARTICLE")).toString(),
              QStringLiteral("Ancien article"));
    EXPECT_TRUE(CheckFullTextIndex(db).ok());
    run = RunCli({QStringLiteral("restore"), archive});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();

    const QString bad = env.path() + QStringLiteral("/bad.bkp");
    writeAll(bad, "MSCF but not really");
    run = RunCli({QStringLiteral("restore"), bad});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.contains(QStringLiteral("n'a pas été modifiée"))) << run.errors.toStdString();
    expectSameRows(everyRow(db), saved);
}
