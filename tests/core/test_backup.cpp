/*
 * Checks backup, restore and compaction of the embedded database and its Images and Files folders,
 * both through library calls on a scratch database and through the command-line tool run as a
 * separate process. A backup writes a cabinet archive whose first member is the database file,
 * followed by pictures and attached files. The tests check the member lists, byte identity after
 * extraction by an independent reader, targets refused inside the live data, history rows in
 * BACKUP, and that every refusal or failure leaves the live files byte-identical, compared with
 * SHA-1 fingerprints. Interrupted runs are simulated with a stop-at-step environment variable or a
 * kill after a random delay, and the next start of the tool must leave one whole set and remove
 * the working files. Many tests close the database before fingerprinting and call Connect()
 * afterwards, so the file is read at rest.
 */
#include "CliSupport.h"
#include "OlderLayout.h"
#include "TestSupport.h"

#include "app/AppConstants.h"
#include "app/Feedback.h"
#include "app/SchemaVersion.h"
#include "main/Cabinet.h"
#include "maintenance/Backup.h"
#include "maintenance/Restore.h"
#include "search/FullTextIndex.h"
#include "storage/DataModule1.h"
#include "storage/Database.h"
#include "storage/DbError.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// A file that cannot be opened reads as empty, so a missing file compares equal to an empty one.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the parent folders first. A failed open ends only this helper, through the fatal
// assertion, and the caller goes on.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// Bytes that look random but depend only on the seed, so the same seed gives the same content and
// restored files can be compared with freshly made ones.
QByteArray noise(int size, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &c : bytes)
        c = char(random.bounded(256));
    return bytes;
}

// Every file under the folder with a digest of its bytes: equal fingerprints,
// byte-identical trees.
QMap<QString, QByteArray> fingerprint(const QString &folder)
{
    QMap<QString, QByteArray> files;
    // Hidden files count, so journals and dot folders left behind make two trees differ.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Files ending in .lock are not compared, so their presence or absence never makes two
        // fingerprints differ.
        if (path.endsWith(QLatin1String(".lock")))
            continue;
        // Keys are paths relative to the folder; QMap keeps them sorted, so two fingerprints
        // compare entry by entry.
        files.insert(QDir(folder).relativeFilePath(path),
                     QCryptographicHash::hash(readAll(path), QCryptographicHash::Sha1).toHex());
    }
    return files;
}

QStringList profileNames(const QString &databaseFile)
{
    // A separate connection to the given file, closed when it leaves scope.
    Database db;
    db.openFile(databaseFile);
    QStringList names;
    QSqlQuery q = db.select(QStringLiteral("SELECT LoginName FROM PROFILES ORDER BY LoginName"));
    while (q.next())
        names << q.value(0).toString();
    return names;
}

class BackupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Connect() later reopens the database through this data module.
        scratch.context.dataModule = std::make_unique<TDataModule1>(scratch.context);
        ASSERT_TRUE(db().isOpen());
        QDir().mkpath(scratch.context.paths.dataDir + QStringLiteral("Backup"));
    }
    Database &db() { return *scratch.context.database; }
    AppContext &context() { return scratch.context; }
    // Archives go to the scratch root, outside the database's own folder.
    QString archive(const QString &name) { return scratch.root() + name; }
    void addProfile(const QString &name)
    {
        db().exec(QStringLiteral("INSERT INTO PROFILES (LoginName) VALUES (?)"), {name});
    }
    // Counts the history rows with that description; -1 means the query returned no row, which is
    // not the same as 0.
    int countRows(const QString &description)
    {
        QSqlQuery q =
            db().exec(QStringLiteral("SELECT COUNT(*) FROM BACKUP WHERE Description = ?"), {description});
        return q.next() ? q.value(0).toInt() : -1;
    }

    ScratchDatabase scratch;
    RecordingFeedback feedback;
};

} // namespace

TEST_F(BackupTest, ArchiveHoldsTheDatabaseEntryThenPicturesAndFilesAndCabextractReadsIt)
{
    SKIP_ON_SERVER_ENGINE("Le fichier de la base intégrée : les sauvegardes d'un serveur sont éprouvées par "
                          "ServerBackupTest.");
    // Without pictures or attached files: the database entry alone.
    const QString bare = archive(QStringLiteral("bare.bkp"));
    // With no pictures or files the archive holds the database member alone.
    BackupDatabase(context(), feedback, bare);
    EXPECT_EQ(CabinetMembers(bare), QStringList{QStringLiteral("GAZETA.MDB")});

    const QString images = scratch.dbDir + QStringLiteral("Images/");
    writeAll(images + QStringLiteral("Doc1.jpg"), noise(70000, 1));
    writeAll(images + QStringLiteral("Author2.jpg"), noise(10, 2));
    // Not a picture, so it is left out of the archive: only the .jpg files and the file under
    // Files/ are members.
    writeAll(images + QStringLiteral("notes.txt"), "not a picture");
    writeAll(scratch.dbDir + QStringLiteral("Files/File3.f"), noise(40000, 3));
    addProfile(QStringLiteral("Sauvegardé"));

    const QString full = archive(QStringLiteral("full.bkp"));
    BackupDatabase(context(), feedback, full);
    // After the database, the members are sorted by name, so Author2.jpg comes before Doc1.jpg.
    EXPECT_EQ(CabinetMembers(full), (QStringList{QStringLiteral("GAZETA.MDB"), QStringLiteral("Author2.jpg"),
                                                 QStringLiteral("Doc1.jpg"), QStringLiteral("File3.f")}));
    // Each member reports its own wait step while it is compressed.
    EXPECT_TRUE(feedback.waitSteps.contains(QStringLiteral("Compression : Doc1.jpg")));
    // The archive is written under a .part name, and none is left once it is complete.
    EXPECT_FALSE(QFileInfo::exists(full + QStringLiteral(".part")));

    // Another reader of the format gets the same files back.
    const QString out = scratch.root() + QStringLiteral("cabextract/");
    QDir().mkpath(out);
    QProcess cab;
    // An external extractor of the cabinet format, quiet, writing into out; it must be on the
    // PATH.
    cab.start(QStringLiteral("cabextract"), {QStringLiteral("-q"), QStringLiteral("-d"), out, full});
    // Waits at most 30 seconds.
    ASSERT_TRUE(cab.waitForFinished(30000));
    ASSERT_EQ(cab.exitCode(), 0) << cab.readAllStandardError().toStdString();
    EXPECT_EQ(readAll(out + QStringLiteral("Doc1.jpg")), readAll(images + QStringLiteral("Doc1.jpg")));
    EXPECT_EQ(readAll(out + QStringLiteral("File3.f")),
              readAll(scratch.dbDir + QStringLiteral("Files/File3.f")));
    // The saved database holds the data and its own history row.
    EXPECT_TRUE(profileNames(out + QStringLiteral("GAZETA.MDB")).contains(QStringLiteral("Sauvegardé")));
    Database saved;
    saved.openFile(out + QStringLiteral("GAZETA.MDB"));
    // Two history rows: the first backup's, and this backup's own, which was written before the
    // database was packed.
    EXPECT_EQ(saved.scalar(QStringLiteral("SELECT COUNT(*) FROM BACKUP")).toInt(), 2);
    EXPECT_EQ(countRows(kBackupDescription), 2);
}

TEST_F(BackupTest, AFailedBackupLeavesNoArchiveAndNoHistoryRow)
{
    SKIP_ON_SERVER_ENGINE("Le fichier de la base intégrée : les sauvegardes d'un serveur sont éprouvées par "
                          "ServerBackupTest.");
    // A good archive at the same path, kept to compare bytes after the failure.
    const QString path = archive(QStringLiteral("kept.bkp"));
    BackupDatabase(context(), feedback, path);
    const QByteArray before = readAll(path);
    // A picture too large for the format stops the backup after its history row was written.
    QFile huge(scratch.dbDir + QStringLiteral("Images/Doc9.jpg"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    ASSERT_TRUE(huge.resize(kMaxCabinetMemberSize + 1)); // sparse: nothing is written
    huge.close();
    // The oversized member makes the backup throw.
    EXPECT_THROW(BackupDatabase(context(), feedback, path), std::runtime_error);
    // The earlier archive at that path is untouched and no .part is left.
    EXPECT_EQ(readAll(path), before);
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".part")));
    // Only the first backup's row remains: the failed backup's row was not kept.
    EXPECT_EQ(countRows(kBackupDescription), 1);
    // The live database is open again after the failure.
    EXPECT_TRUE(db().isOpen());
}

TEST_F(BackupTest, AnArchiveNeverReplacesAFileOfTheDatabaseOrOfTheDataFolder)
{
    SKIP_ON_SERVER_ENGINE("Le fichier de la base intégrée : les sauvegardes d'un serveur sont éprouvées par "
                          "ServerBackupTest.");
    writeAll(scratch.dbDir + QStringLiteral("Images/Doc1.jpg"), noise(3000, 1));
    writeAll(scratch.dbDir + QStringLiteral("Files/File1.f"), noise(300, 2));
    // Settings files at the data root, which must also be refused as targets.
    writeAll(scratch.root() + QStringLiteral("db.ini"), "[DataBase]\r\nProvider=OLEDB\r\n");
    writeAll(scratch.root() + QStringLiteral("gazeta.ini"), "[Properties]\r\n");
    const QString link = scratch.root() + QStringLiteral("lien.bkp");
    // A link with an archive's name that points at the live database file.
    ASSERT_TRUE(QFile::link(scratch.file, link));
    // Closed so the fingerprint sees the database file at rest; Connect() reopens it.
    db().close();
    const QMap<QString, QByteArray> before = fingerprint(scratch.root());
    context().dataModule->Connect();

    // Refused targets: the database, its journal, existing pictures and files, new names inside
    // the database folder and its subfolders, a path that climbs back to the database through ..,
    // the settings files and the link.
    const QStringList refused = {
        scratch.file,
        scratch.dbDir + QStringLiteral("Access/GAZETA.MDB-journal"),
        scratch.dbDir + QStringLiteral("Images/Doc1.jpg"),
        scratch.dbDir + QStringLiteral("Files/File1.f"),
        scratch.dbDir + QStringLiteral("Files/nouvelle.bkp"),
        scratch.dbDir + QStringLiteral("sauvegarde.bkp"),
        scratch.dbDir + QStringLiteral("Images/../Access/GAZETA.MDB"),
        scratch.root() + QStringLiteral("db.ini"),
        scratch.root() + QStringLiteral("gazeta.ini"),
        link,
    };
    for (const QString &target : refused) {
        try {
            // Each refused target must throw with the refusal message and leave the database open.
            BackupDatabase(context(), feedback, target);
            ADD_FAILURE() << target.toStdString() << ": accepted";
        } catch (const std::runtime_error &e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("ne peut pas être enregistrée")))
                << e.what();
        }
        EXPECT_TRUE(db().isOpen());
    }
    // No refused backup leaves a history row.
    EXPECT_EQ(countRows(kBackupDescription), 0);
    db().close();
    // The whole data tree is byte-identical to its state before the attempts.
    EXPECT_EQ(fingerprint(scratch.root()), before);
    context().dataModule->Connect();

    // The data folder's Backup/ and any other folder take archives.
    BackupDatabase(context(), feedback, scratch.root() + QStringLiteral("Backup/jour.bkp"));
    BackupDatabase(context(), feedback, scratch.root() + QStringLiteral("ailleurs.bkp"));
    EXPECT_EQ(countRows(kBackupDescription), 2);
}

TEST_F(BackupTest, TwoBackupsOfOneDayProposeTheSameName)
{
    const QDate day(2026, 12, 9);
    // The path is the Backup folder plus a fixed prefix and the day as zero-padded day, month and
    // year.
    EXPECT_EQ(ProposedBackupPath(context(), day),
              scratch.root() + QStringLiteral("Backup/GAZETA_ACCESS_BACKUP_09_12_2026.bkp"));
    // The name depends only on the day, so a second backup on one day targets the file the first
    // one wrote.
    EXPECT_EQ(ProposedBackupPath(context(), day), ProposedBackupPath(context(), day));
    EXPECT_NE(ProposedBackupPath(context(), day), ProposedBackupPath(context(), day.addDays(1)));
}

TEST_F(BackupTest, RestoreBringsBackTheSavedSetAndRunsTheUpgradeForAnOlderDatabase)
{
    SKIP_ON_SERVER_ENGINE("Le fichier de la base intégrée : les sauvegardes d'un serveur sont éprouvées par "
                          "ServerBackupTest.");
    const QString images = scratch.dbDir + QStringLiteral("Images/");
    writeAll(images + QStringLiteral("Doc1.jpg"), noise(5000, 1));
    writeAll(scratch.dbDir + QStringLiteral("Files/File1.f"), noise(800, 2));
    addProfile(QStringLiteral("Sauvegardé"));
    // Marks the database as an older version so the restore must call the upgrade.
    SetSchemaVersion(db(), QStringLiteral("OBJECT_VAL_STR"), QStringLiteral("VALUE"), QStringLiteral("1.2"));
    const QString path = archive(QStringLiteral("set.bkp"));
    BackupDatabase(context(), feedback, path);
    // The pictures as they were backed up.
    const QMap<QString, QByteArray> savedPictures = fingerprint(images);

    // Changed since: a row, a picture gone, another one added, an attached file gone.
    addProfile(QStringLiteral("Ajouté ensuite"));
    QFile::remove(images + QStringLiteral("Doc1.jpg"));
    writeAll(images + QStringLiteral("Doc2.jpg"), noise(100, 3));
    QFile::remove(scratch.dbDir + QStringLiteral("Files/File1.f"));
    // Not part of backups, and kept by a restore.
    writeAll(images + QStringLiteral("notes.txt"), "kept");

    QStringList upgradedFrom;
    // The callback receives the version the restored database carried.
    RestoreDatabase(context(), feedback, path, [&](const QString &version) { upgradedFrom << version; });
    // Called once, with the older version that was backed up.
    EXPECT_EQ(upgradedFrom, QStringList{QStringLiteral("1.2")});
    ASSERT_TRUE(db().isOpen());
    QStringList names;
    QSqlQuery q = db().select(QStringLiteral("SELECT LoginName FROM PROFILES"));
    while (q.next())
        names << q.value(0).toString();
    EXPECT_TRUE(names.contains(QStringLiteral("Sauvegardé")));
    EXPECT_FALSE(names.contains(QStringLiteral("Ajouté ensuite")));
    QMap<QString, QByteArray> pictures = fingerprint(images);
    EXPECT_EQ(readAll(images + QStringLiteral("notes.txt")), "kept");
    pictures.remove(QStringLiteral("notes.txt"));
    // Apart from notes.txt, the pictures are exactly the saved set: Doc1 back, Doc2 gone.
    EXPECT_EQ(pictures, savedPictures);
    EXPECT_TRUE(QFileInfo::exists(scratch.dbDir + QStringLiteral("Files/File1.f")));
    // The restore's working entry is gone once it has finished.
    EXPECT_FALSE(QFileInfo::exists(scratch.dbDir + QStringLiteral(".restore")));
    // The restore writes one history row with its own description.
    EXPECT_EQ(countRows(kRestoreDescription), 1);

    // A database of the program's own version needs no upgrade.
    SetSchemaVersion(db(), QStringLiteral("OBJECT_VAL_STR"), QStringLiteral("VALUE"), QStringLiteral("1.36"));
    WriteGuard::ApproveReplace(path); // the user agreed to replace the older archive
    BackupDatabase(context(), feedback, path);
    upgradedFrom.clear();
    RestoreDatabase(context(), feedback, path, [&](const QString &version) { upgradedFrom << version; });
    EXPECT_TRUE(upgradedFrom.isEmpty());
}

// Links in the pictures' and files' folders are never followed: neither the
// backup nor the restore copies what they point to, and a link to a parent
// folder does not nest without end.
TEST_F(BackupTest, LinksInTheDataFolderAreNeverFollowed)
{
    SKIP_ON_SERVER_ENGINE("Le fichier de la base intégrée : les sauvegardes d'un serveur sont éprouvées par "
                          "ServerBackupTest.");
    const QString images = scratch.dbDir + QStringLiteral("Images/");
    writeAll(images + QStringLiteral("Doc1.jpg"), noise(500, 1));
    QTemporaryDir elsewhere;
    writeAll(elsewhere.path() + QStringLiteral("/Doc9.jpg"), "not ours");
    writeAll(elsewhere.path() + QStringLiteral("/deep/readme.txt"), "not ours either");
    // A link to a folder outside the data.
    ASSERT_TRUE(QFile::link(elsewhere.path(), images + QStringLiteral("up")));
    // A link to the parent folder, which would nest without end if followed.
    ASSERT_TRUE(QFile::link(QStringLiteral(".."), images + QStringLiteral("loop")));
    // A link to a single picture outside the data.
    ASSERT_TRUE(
        QFile::link(elsewhere.path() + QStringLiteral("/Doc9.jpg"), images + QStringLiteral("Doc9.jpg")));
    const QString path = archive(QStringLiteral("links.bkp"));
    BackupDatabase(context(), feedback, path);
    QStringList members = CabinetMembers(path);
    // The first member is always the database; only the rest are compared.
    members.removeFirst(); // the database
    // Only the real picture is archived; none of the three links is.
    EXPECT_EQ(members, QStringList{QStringLiteral("Doc1.jpg")});

    // An empty callback: the version matches and no upgrade is needed.
    RestoreDatabase(context(), feedback, path, {});
    ASSERT_TRUE(db().isOpen());
    QStringList copied;
    // Lists everything left under the database folder, hidden and system entries included, without
    // following links.
    QDirIterator it(scratch.dbDir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        copied << it.filePath().mid(scratch.dbDir.size());
    }
    EXPECT_FALSE(copied.contains(QStringLiteral("Images/deep/readme.txt")))
        << copied.join(u' ').toStdString();
    EXPECT_FALSE(copied.contains(QStringLiteral("Images/up/deep/readme.txt")))
        << copied.join(u' ').toStdString();
    // A generous bound: copies nested through the loop link would go far past it.
    EXPECT_LT(copied.size(), 40) << copied.join(u' ').toStdString();
    EXPECT_EQ(readAll(images + QStringLiteral("Doc1.jpg")), noise(500, 1));
    // The files the links pointed to are unchanged.
    EXPECT_EQ(readAll(elsewhere.path() + QStringLiteral("/Doc9.jpg")), "not ours");
    EXPECT_EQ(readAll(elsewhere.path() + QStringLiteral("/deep/readme.txt")), "not ours either");
}

TEST_F(BackupTest, ARefusedArchiveLeavesTheLiveDataByteIdentical)
{
    SKIP_ON_SERVER_ENGINE("Le fichier de la base intégrée : les sauvegardes d'un serveur sont éprouvées par "
                          "ServerBackupTest.");
    writeAll(scratch.dbDir + QStringLiteral("Images/Doc1.jpg"), noise(3000, 1));
    writeAll(scratch.dbDir + QStringLiteral("Files/File1.f"), noise(300, 2));
    const QString good = archive(QStringLiteral("good.bkp"));
    BackupDatabase(context(), feedback, good);
    const QString picture = scratch.root() + QStringLiteral("x.jpg");
    writeAll(picture, noise(2000, 4));
    const QString savedDb = scratch.root() + QStringLiteral("saved.mdb");
    // A copy of the live database, used below as an archive's database member.
    Database::CompactFile(scratch.file, savedDb);
    const QString notADatabase = scratch.root() + QStringLiteral("GAZETA.MDB");
    // Random bytes under the database's member name: not a readable database.
    writeAll(notADatabase, noise(5000, 5));
    const QString newerDb = scratch.root() + QStringLiteral("newer.mdb");
    // A copy labelled with a version newer than the program's.
    Database::CompactFile(scratch.file, newerDb);
    {
        Database newer;
        newer.openFile(newerDb);
        SetSchemaVersion(newer, QStringLiteral("OBJECT_VAL_STR"), QStringLiteral("VALUE"),
                         QStringLiteral("1.40"));
    }
    // A valid SQLite file that holds none of the program's tables.
    const QString emptyDb = scratch.root() + QStringLiteral("empty/GAZETA.MDB");
    QDir().mkpath(QFileInfo(emptyDb).path());
    {
        // A separate named connection, so the data module's connection is not touched.
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        other.setDatabaseName(emptyDb);
        ASSERT_TRUE(other.open());
        QSqlQuery(other).exec(QStringLiteral("CREATE TABLE OTHER (A INTEGER)"));
        other.close();
    }
    // The connection object has left its scope before removeDatabase, as Qt requires.
    QSqlDatabase::removeDatabase(QStringLiteral("other"));

    // One refused archive: make builds it when the case runs, and reason is a piece of text the
    // error message must contain.
    struct Case
    {
        const char *what;
        std::function<QString()> make;
        const char *reason;
    };
    QList<Case> cases = {
        {"truncated",
         [&] {
             const QString path = archive(QStringLiteral("truncated.bkp"));
             // The first half of a good archive: a cut-off file.
             writeAll(path, readAll(good).left(readAll(good).size() / 2));
             return path;
         },
         ""},
        {"parent entry",
         [&] {
             const QString path = archive(QStringLiteral("parent.bkp"));
             // A member name that climbs out of the folder must be refused as not being a simple
             // name.
             WriteCabinetEntries(
                 path, {{QStringLiteral("GAZETA.MDB"), savedDb}, {QStringLiteral("../x.jpg"), picture}});
             return path;
         },
         "simple nom"},
        {"folder entry",
         [&] {
             const QString path = archive(QStringLiteral("folder.bkp"));
             // A member name with a folder part is refused for the same reason.
             WriteCabinetEntries(
                 path, {{QStringLiteral("GAZETA.MDB"), savedDb}, {QStringLiteral("Images\\x.jpg"), picture}});
             return path;
         },
         "simple nom"},
        {"no database entry",
         [&] {
             const QString path = archive(QStringLiteral("nodb.bkp"));
             WriteCabinetEntries(path, {{QStringLiteral("x.jpg"), picture}});
             return path;
         },
         "ne contient pas la base"},
        {"not a database",
         [&] {
             const QString path = archive(QStringLiteral("garbage.bkp"));
             WriteCabinetEntries(path, {{QStringLiteral("GAZETA.MDB"), notADatabase}});
             return path;
         },
         "ne peut pas être lue"},
        {"another program's database",
         [&] {
             const QString path = archive(QStringLiteral("other.bkp"));
             WriteCabinetEntries(path, {{QStringLiteral("GAZETA.MDB"), emptyDb}});
             return path;
         },
         "il y manque les tables"},
        {"not an archive", [&] { return notADatabase; }, "pas une archive"},
        {"a newer program's database",
         [&] {
             const QString path = archive(QStringLiteral("newer.bkp"));
             WriteCabinetEntries(path, {{QStringLiteral("GAZETA.MDB"), newerDb}});
             return path;
         },
         "de la version 1.40, plus récente que ce programme (version 1.36)"},
        {"a NUL in a title",
         [&] {
             const QString path = archive(QStringLiteral("nul.bkp"));
             const QString nulDb = scratch.root() + QStringLiteral("nul.mdb");
             Database::CompactFile(scratch.file, nulDb);
             {
                 Database other;
                 other.openFile(nulDb);
                 // A title holding a NUL character between two letters; the refusal names the
                 // table, the row and the column.
                 other.exec(QStringLiteral("INSERT INTO ARTICLE (Id, Id_File, Title) VALUES (5, 1, ?)"),
                            {QString::fromUtf16(u"A\0B", 3)});
             }
             WriteCabinetEntries(path, {{QStringLiteral("GAZETA.MDB"), nulDb}});
             return path;
         },
         "ARTICLE (ligne Id=5) : le champ « ARTICLE.Title » contient un caractère nul"},
    };
    // Only a version the upgrade script knows is older: any other label is
    // refused, never upgraded and relabelled as the program's.
    QList<QByteArray> reasons;
    // Each label is written into a copy of the database, or the version row is deleted for "none";
    // each must be refused, not upgraded.
    for (const char *version : {"2.0", "1.37.0", "10.1", "1,99", "", "1.36 ", "v1.35", "none"}) {
        const QString text = QString::fromUtf8(version);
        // Numbered by the current size of cases so every copy and archive has its own name.
        const QString file = scratch.root() + QStringLiteral("v%1.mdb").arg(cases.size());
        Database::CompactFile(scratch.file, file);
        {
            Database other;
            other.openFile(file);
            if (text == QLatin1String("none"))
                other.exec(QStringLiteral("DELETE FROM OBJECT_VAL_STR WHERE USERID=-99"));
            else
                SetSchemaVersion(other, QStringLiteral("OBJECT_VAL_STR"), QStringLiteral("VALUE"), text);
        }
        const QString path = archive(QStringLiteral("v%1.bkp").arg(cases.size()));
        WriteCabinetEntries(path, {{QStringLiteral("GAZETA.MDB"), file}});
        // The expected reason is kept in reasons so the pointer stored in the case still has text
        // behind it after the loop.
        reasons << (text == QLatin1String("none")
                        ? QByteArray("sans numéro de version")
                        : QStringLiteral(
                              "de la version « %1 », que ce programme (version 1.36) ne connaît pas")
                              .arg(text)
                              .toUtf8());
        // Captures path by value; the loop variable is gone when the case runs.
        cases.append({version, [path] { return path; }, reasons.last().constData()});
    }
    db().close();
    // The database folder as it is before any restore attempt, read with the database closed.
    const QMap<QString, QByteArray> before = fingerprint(scratch.dbDir);
    context().dataModule->Connect();
    // For each case: the restore throws with the expected reason, the database stays open, no
    // restore row is written and the folder is byte-identical.
    for (const Case &c : cases) {
        const QString path = c.make();
        try {
            RestoreDatabase(context(), feedback, path, {});
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const std::runtime_error &e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromUtf8(c.reason)))
                << c.what << ": " << e.what();
        }
        EXPECT_TRUE(db().isOpen()) << c.what;
        EXPECT_EQ(countRows(kRestoreDescription), 0) << c.what;
        db().close();
        EXPECT_EQ(fingerprint(scratch.dbDir), before) << c.what;
        context().dataModule->Connect();
    }
}

TEST_F(BackupTest, CompactionKeepsTheDataAndAFailureLeavesTheFileAsItWas)
{
    SKIP_ON_SERVER_ENGINE("Le fichier de la base intégrée : les sauvegardes d'un serveur sont éprouvées par "
                          "ServerBackupTest.");
    // 200 rows padded with 500 characters make the file grow.
    for (int i = 0; i < 200; ++i)
        addProfile(QStringLiteral("Profil %1").arg(i) + QString(500, QLatin1Char('x')));
    // Deletes all but one row, leaving unused space in the file for compaction to remove.
    db().exec(QStringLiteral("DELETE FROM PROFILES WHERE LoginName <> 'Profil 7' || ?"),
              {QString(500, QLatin1Char('x'))});
    const qint64 before = QFileInfo(scratch.file).size();
    // Compaction shrinks the file and keeps the remaining row.
    CompactDatabaseFile(context(), feedback);
    EXPECT_LT(QFileInfo(scratch.file).size(), before);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM PROFILES")).toInt(), 1);
    // Compaction writes its own history row.
    EXPECT_EQ(countRows(kCompactDescription), 1);

    // The compacted copy cannot be written: the database stays, byte for byte.
    db().close();
    // The file's bytes before the failing compaction, read with the database closed.
    const QByteArray bytes = readAll(scratch.file);
    context().dataModule->Connect();
    // A folder in the way of the compacted copy's path makes writing it fail.
    QDir().mkpath(scratch.file + QStringLiteral(".tmp/blocked"));
    // The failure is a DbError; the database stays open and no second history row is written.
    EXPECT_THROW(CompactDatabaseFile(context(), feedback), DbError);
    EXPECT_TRUE(db().isOpen());
    EXPECT_EQ(countRows(kCompactDescription), 1);
    db().close();
    // The database file is unchanged, byte for byte.
    EXPECT_EQ(readAll(scratch.file), bytes);
}

// ------------------------------------------------------------ interrupted restores

namespace {

// A data folder as the command-line tool finds it, in a state named by a
// profile row and matching pictures.
class CliDataFolder
{
public:
    CliDataFolder()
    {
        // The data folder's path under the temporary home.
        data = env.home + QStringLiteral("/Documents/Halbrook Software Development/Brightfen Gazeta/");
        dbDir = data + QStringLiteral("Data/");
        database = dbDir + QStringLiteral("Access/GAZETA.MDB");
        // The tool's init command creates the data folder and an empty database.
        const CliRun init = RunCli({QStringLiteral("init")});
        EXPECT_EQ(init.exitCode, 0) << init.errors.toStdString();
    }

    // The state: one profile named `name`, `pictures` pictures whose bytes
    // depend on the name.
    void setState(const QString &name, int pictures)
    {
        {
            // Its own connection, closed at the end of the block before the pictures are written.
            Database db;
            db.openFile(database);
            db.exec(QStringLiteral("DELETE FROM PROFILES"));
            db.exec(QStringLiteral("INSERT INTO PROFILES (LoginName) VALUES (?)"), {name});
        }
        // Existing pictures are removed, so only this state's pictures remain.
        QDir(dbDir + QStringLiteral("Images")).removeRecursively();
        QDir().mkpath(dbDir + QStringLiteral("Images"));
        for (int i = 0; i < pictures; ++i)
            writeAll(dbDir + QStringLiteral("Images/Doc%1.jpg").arg(i), pictureBytes(name, i));
    }

    // 48 KiB per picture, seeded from the profile name's hash plus the index, so every picture's
    // bytes tell which state and slot it belongs to.
    static QByteArray pictureBytes(const QString &name, int i)
    {
        return noise(48 * 1024, quint32(qHash(name) + uint(i)));
    }

    // The profile name of a whole, usable set; empty when the set is mixed or damaged.
    QString wholeState()
    {
        QStringList names;
        try {
            Database db;
            db.openFile(database);
            // A file that fails SQLite's integrity check counts as damaged.
            if (db.scalar(QStringLiteral("PRAGMA integrity_check")).toString() != QLatin1String("ok"))
                return QString();
            QSqlQuery q = db.select(QStringLiteral("SELECT LoginName FROM PROFILES"));
            while (q.next())
                names << q.value(0).toString();
        } catch (const DbError &) {
            return QString();
        }
        // A whole state has exactly one profile.
        if (names.size() != 1)
            return QString();
        const QStringList pictures =
            QDir(dbDir + QStringLiteral("Images")).entryList({QStringLiteral("*.jpg")}, QDir::Files);
        for (const QString &picture : pictures) {
            // Takes the index out of "Doc<i>.jpg" by dropping the three leading and four trailing
            // characters: "Doc12.jpg", 9 characters long, gives mid(3, 2) = "12".
            const int i = picture.mid(3, picture.size() - 7).toInt();
            // A picture whose bytes don't match the profile's state means a mixed set.
            if (readAll(dbDir + QStringLiteral("Images/") + picture) != pictureBytes(names.first(), i))
                return QString();
        }
        // For example "Nouveau/6": the profile name and the number of pictures.
        return names.first() + QLatin1Char('/') + QString::number(pictures.size());
    }

    TempHome env;
    QString data;
    QString dbDir;
    QString database;
};

} // namespace

TEST(InterruptedRestore, EveryStopLeavesTheOldOrTheNewSetWholeAndTheNextStartFinishesIt)
{
    CliDataFolder folder;
    // The state the archive holds: six pictures under the name "Nouveau".
    folder.setState(QStringLiteral("Nouveau"), 6);
    const QString archive = folder.env.path() + QStringLiteral("/set.bkp");
    CliRun backup = RunCli({QStringLiteral("backup"), archive});
    ASSERT_EQ(backup.exitCode, 0) << backup.errors.toStdString();

    // Stopped at each step of the swap, as a crash would stop it.
    for (int step = 1; step <= 8; ++step) {
        // The older, different state is put back before each stop.
        folder.setState(QStringLiteral("Ancien"), 4);
        QProcessEnvironment environment = CliEnvironment();
        // The tool reads this variable and stops the restore at that step.
        environment.insert(QStringLiteral("GAZETA_TEST_RESTORE_STOP_AT"), QString::number(step));
        const CliRun stopped = RunCli({QStringLiteral("restore"), archive}, environment);
        // The next start completes the restore: the journal was written before step 1.
        const CliRun next = RunCli({QStringLiteral("history")});
        ASSERT_EQ(next.exitCode, 0) << "step " << step << ": " << next.errors.toStdString();
        // ... and records it as a restore run to its end.
        EXPECT_TRUE(next.out.contains(QStringLiteral("\tRestauration de la base de données\t") + archive))
            << "step " << step << ": " << next.out.toStdString();
        // Whatever the step, the next start leaves the archive's state whole.
        EXPECT_EQ(folder.wholeState(), QStringLiteral("Nouveau/6")) << "step " << step;
        // The restore's working entry is gone after the recovery.
        EXPECT_FALSE(QFileInfo::exists(folder.dbDir + QStringLiteral(".restore"))) << "step " << step;
        // The stopped run does not report success: it ends with code 70.
        EXPECT_EQ(stopped.exitCode, 70) << "step " << step << ": " << stopped.errors.toStdString();
    }

    // Killed after a random delay: whatever the moment, one whole set.
    QRandomGenerator random(14);
    for (int round = 0; round < 6; ++round) {
        folder.setState(QStringLiteral("Ancien"), 4);
        QProcess cli;
        cli.start(QStringLiteral(GAZETA_CLI), {QStringLiteral("restore"), archive});
        ASSERT_TRUE(cli.waitForStarted());
        // Kills after 5 to 399 ms, the upper bound being excluded.
        QThread::msleep(random.bounded(5, 400));
        cli.kill();
        cli.waitForFinished();
        const CliRun next = RunCli({QStringLiteral("history")});
        ASSERT_EQ(next.exitCode, 0) << next.errors.toStdString();
        const QString state = folder.wholeState();
        // A kill can land before or after the swap, so either whole state passes; a mixed set does
        // not.
        EXPECT_TRUE(state == QStringLiteral("Ancien/4") || state == QStringLiteral("Nouveau/6"))
            << "round " << round << ": " << state.toStdString();
    }
}

TEST(BackupCommandLine, HistoryListsTheOperationsAndARefusedRestoreFails)
{
    CliDataFolder folder;
    const QString archive = folder.env.path() + QStringLiteral("/cli.bkp");
    CliRun run = RunCli({QStringLiteral("backup"), archive});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // On success the backup command prints the archive's path.
    EXPECT_EQ(run.out.trimmed(), archive);
    run = RunCli({QStringLiteral("compact")});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    run = RunCli({QStringLiteral("restore"), archive});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    run = RunCli({QStringLiteral("history")});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // One line per history row, with empty lines skipped.
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The restored database holds the backup's row; the restore adds its own.
    ASSERT_EQ(lines.size(), 2) << run.out.toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("\tSauvagarde de la base de données\t") + archive));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("\tRestauration de la base de données\t") + archive));
    // The restore's row starts with today's date as day, month and year, then a tab.
    EXPECT_TRUE(lines[1].startsWith(QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy\t"))));

    const QString bad = folder.env.path() + QStringLiteral("/bad.bkp");
    // Starts with the cabinet signature but isn't a readable archive.
    writeAll(bad, "MSCF but not really");
    const QByteArray before = readAll(folder.database);
    run = RunCli({QStringLiteral("restore"), bad});
    // A refused restore ends with code 1 and leaves the database file as it was.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.contains(QStringLiteral("n'est pas une archive lisible")))
        << run.errors.toStdString();
    EXPECT_EQ(readAll(folder.database), before);
    // Restore without an archive argument ends with code 2.
    EXPECT_EQ(RunCli({QStringLiteral("restore")}).exitCode, 2);
}

TEST(BackupCommandLine, ARestoredDatabaseOfTheOlderLayoutIsBroughtToTheProgramVersion)
{
    CliDataFolder folder;
    const QString older = folder.env.path() + QStringLiteral("/older.mdb");
    // An empty string means the older database was created.
    ASSERT_EQ(CreateOlderDatabase(older), QString());
    {
        Database olderDb;
        olderDb.openFile(older);
        olderDb.exec(
            QStringLiteral("INSERT INTO ARTICLE (Id, Id_File, Title) VALUES (4, 1, 'Ancien article')"));
    }
    const QString archive = folder.env.path() + QStringLiteral("/older.bkp");
    // An archive whose single member is the older database.
    WriteCabinetEntries(archive, {CabinetEntry{QStringLiteral("GAZETA.MDB"), older}});

    const CliRun run = RunCli({QStringLiteral("restore"), archive});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    Database db;
    db.openFile(folder.database);
    // After the restore the database carries the program's version.
    EXPECT_EQ(GetSchemaVersion(db), AppConstants::Version);
    // The upgrade added the Keyword index and column that the older layout lacks.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type='index' AND "
                                       "name='IX_ARTICLE_FILE_KEYWORD'"))
                  .toInt(),
              1);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM pragma_table_info('ARTICLE') WHERE "
                                       "name='Keyword'"))
                  .toInt(),
              1);
    // Its articles wait for the background indexing, which finds them (after
    // marking the new index of this program's form).
    ASSERT_TRUE(FullTextAvailable(db));
    // The older article is missing from the full-text index right after the restore.
    EXPECT_EQ(CheckFullTextIndex(db).missing, QList<qint64>{4});
    // Renews the index built in an older form before any article is indexed.
    RenewOutdatedFullTextIndex(db);
    EXPECT_EQ(NextUnindexedArticles(db, 100), QList<qint64>{4});
    IndexArticles(db, NextUnindexedArticles(db, 100));
    // Once article 4 is indexed, the check reports no problem.
    EXPECT_TRUE(CheckFullTextIndex(db).ok());
}

TEST(BackupCommandLine, ALiveFileIsRefusedAndAnExistingArchiveIsReplacedOnlyWhenAsked)
{
    CliDataFolder folder;
    folder.setState(QStringLiteral("Vivant"), 2);
    const QByteArray database = readAll(folder.database);
    const QByteArray picture = readAll(folder.dbDir + QStringLiteral("Images/Doc0.jpg"));
    // The live database, one of its pictures and the settings file are refused even with
    // --replace.
    for (const QString &target : {folder.database, folder.dbDir + QStringLiteral("Images/Doc0.jpg"),
                                  folder.data + QStringLiteral("db.ini")}) {
        const CliRun run = RunCli({QStringLiteral("backup"), QStringLiteral("--replace"), target});
        EXPECT_EQ(run.exitCode, 1) << target.toStdString();
        EXPECT_TRUE(run.errors.contains(QStringLiteral("ne peut pas être enregistrée")))
            << run.errors.toStdString();
    }
    EXPECT_EQ(readAll(folder.database), database);
    EXPECT_EQ(readAll(folder.dbDir + QStringLiteral("Images/Doc0.jpg")), picture);
    // After the refusals the live state is still whole.
    EXPECT_EQ(folder.wholeState(), QStringLiteral("Vivant/2"));

    const QString archive = folder.env.path() + QStringLiteral("/jour.bkp");
    // A file already at the target path.
    writeAll(archive, "an older archive");
    CliRun run = RunCli({QStringLiteral("backup"), archive});
    // Without --replace the existing file is kept and the error names the option.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.contains(QStringLiteral("--replace"))) << run.errors.toStdString();
    EXPECT_EQ(readAll(archive), "an older archive");
    run = RunCli({QStringLiteral("backup"), QStringLiteral("--replace"), archive});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // Three members: the database and the state's two pictures.
    EXPECT_EQ(CabinetMembers(archive).size(), 3);
    // Nothing refused was listed.
    run = RunCli({QStringLiteral("history")});
    // Exactly one backup row: refused runs write none.
    EXPECT_EQ(run.out.count(QStringLiteral("Sauvagarde de la base de données")), 1) << run.out.toStdString();
}

// A backup, a compaction or an upgrade's copy stopped by a crash leaves
// working files; the next start removes them, and only a complete archive
// is ever listed in the history.
TEST(InterruptedBackup, TheNextStartRemovesWhatAStoppedBackupLeftAndOnlyCompleteArchivesAreListed)
{
    CliDataFolder folder;
    const QString backup = folder.data + QStringLiteral("Backup/");
    const QString elsewhere = folder.env.path() + QStringLiteral("/ailleurs/");
    QDir().mkpath(elsewhere);
    // A working folder of a stopped backup, holding a database copy and a file naming the archive
    // it was writing.
    writeAll(backup + QStringLiteral(".backup-Ab12Cd/database"), noise(4096, 1));
    writeAll(backup + QStringLiteral(".backup-Ab12Cd/target"),
             (elsewhere + QStringLiteral("x.bkp")).toUtf8());
    // The .part of the archive named in that working folder, outside the data; it must go, while
    // y.bkp.part, named by no working folder, stays.
    writeAll(elsewhere + QStringLiteral("x.bkp.part"), noise(4096, 2));
    // A .part left in the Backup folder itself.
    writeAll(backup + QStringLiteral("GAZETA_ACCESS_BACKUP_01_01_2026.bkp.part"), noise(4096, 3));
    writeAll(backup + QStringLiteral(".goutputstream-QX81T2"), noise(4096, 4));
    // The temporary copy of a compaction and its journal, next to the database.
    writeAll(folder.database + QStringLiteral(".tmp"), noise(4096, 5));
    writeAll(folder.database + QStringLiteral(".tmp-journal"), noise(512, 6));
    // The temporary archive of an upgrade's copy, in the Maj subfolder.
    writeAll(backup + QStringLiteral("Maj/GAZETA_ACCESS_BACKUP_MAJ_01012026101010.bkp.tmp"), noise(4096, 7));
    // Files of the user's that look alike stay.
    writeAll(backup + QStringLiteral("garde.bkp"), "kept");
    writeAll(elsewhere + QStringLiteral("y.bkp.part"), "kept");
    writeAll(folder.dbDir + QStringLiteral("Images/Doc1.tmp"), "kept");

    // The next start, running any command, clears what the stopped runs left.
    CliRun run = RunCli({QStringLiteral("history")});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_FALSE(QFileInfo::exists(backup + QStringLiteral(".backup-Ab12Cd")));
    for (const QString &gone :
         {elsewhere + QStringLiteral("x.bkp.part"),
          backup + QStringLiteral("GAZETA_ACCESS_BACKUP_01_01_2026.bkp.part"),
          backup + QStringLiteral(".goutputstream-QX81T2"), folder.database + QStringLiteral(".tmp"),
          folder.database + QStringLiteral(".tmp-journal"),
          backup + QStringLiteral("Maj/GAZETA_ACCESS_BACKUP_MAJ_01012026101010.bkp.tmp")})
        EXPECT_FALSE(QFileInfo::exists(gone)) << gone.toStdString();
    EXPECT_EQ(readAll(backup + QStringLiteral("garde.bkp")), "kept");
    EXPECT_EQ(readAll(elsewhere + QStringLiteral("y.bkp.part")), "kept");
    EXPECT_EQ(readAll(folder.dbDir + QStringLiteral("Images/Doc1.tmp")), "kept");

    // Killed at random moments: a backup is listed only with its whole archive,
    // and whatever it left is gone at the next start.
    folder.setState(QStringLiteral("Sauvé"), 0);
    for (int i = 0; i < 4; ++i)
        writeAll(folder.dbDir + QStringLiteral("Images/Doc%1.jpg").arg(i),
                 noise(3 * 1024 * 1024, quint32(10 + i)));
    // A fixed seed makes the kill delays the same on every run.
    QRandomGenerator random(20);
    for (int round = 0; round < 5; ++round) {
        const QString archive = elsewhere + QStringLiteral("tue%1.bkp").arg(round);
        QProcess cli;
        cli.start(QStringLiteral(GAZETA_CLI), {QStringLiteral("backup"), archive});
        ASSERT_TRUE(cli.waitForStarted());
        // Kills after 20 to 599 ms.
        QThread::msleep(random.bounded(20, 600));
        cli.kill();
        cli.waitForFinished();
        run = RunCli({QStringLiteral("history")});
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
        // An archive listed in the history must be complete: the database and all four pictures.
        if (run.out.contains(archive)) {
            EXPECT_EQ(CabinetMembers(archive).size(), 5) << "round " << round;
        }
        // None of the killed backup's working files survive the next start.
        EXPECT_FALSE(QFileInfo::exists(archive + QStringLiteral(".part"))) << "round " << round;
        EXPECT_TRUE(
            QDir(backup).entryList({QStringLiteral(".backup-*")}, QDir::Dirs | QDir::Hidden).isEmpty())
            << "round " << round;
        EXPECT_FALSE(QFileInfo::exists(folder.database + QStringLiteral(".tmp"))) << "round " << round;
        const QStringList strays =
            QDir(elsewhere).entryList({QStringLiteral(".goutputstream-*")}, QDir::Files | QDir::Hidden);
        EXPECT_TRUE(strays.isEmpty()) << strays.join(QLatin1Char(' ')).toStdString();
    }
}
