/*
 * Tests the whole start-up sequence against a temporary home folder. It covers choosing the data
 * folder from directories.ini, a removable drive or the development marker, filling that folder
 * from the program folder, copying the template database, and choosing the engine from db.ini: an
 * embedded file, an ODBC data source or the test server. It also covers the refusals: oversize
 * settings files, bad paths, a database of a newer program and a second program on the same
 * database. StartupTest builds a program folder, and run() makes a new AppContext and Startup each
 * time, so tests reset both to release the database before they edit files and run again. Messages
 * and the wait window are recorded by RecordingFeedback, and some tests start the command-line
 * tool as a separate process.
 */
#include "CliSupport.h"
#include "TestSupport.h"

#include "app/AppConstants.h"
#include "app/Feedback.h"
#include "app/IniFile.h"
#include "app/SchemaVersion.h"
#include "app/Settings.h"
#include "app/Startup.h"
#include "maintenance/StandardStartupJobs.h"
#include "storage/DataModule1.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSysInfo>

#include <iostream>

#include <unistd.h>

namespace {

// Parent folders are created first. ASSERT_TRUE in a void helper returns from the helper only, so
// the calling test goes on after a failed open.
void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(content);
}

// A file that cannot be opened reads as an empty array, so a missing file compares equal to an
// empty one.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Looks at every recorded message, not just the last, and matches any substring.
bool hasMessage(const RecordingFeedback &fb, const QString &part)
{
    for (const auto &m : fb.messages)
        if (m.text.contains(part))
            return true;
    return false;
}

// Makes a file or a folder unwritable for as long as it lives, also for
// root, who ignores permission bits: there the immutable attribute is used.
class Unwritable
{
public:
    // The original permissions are kept so that the destructor can put them back. All four write
    // bits are cleared.
    explicit Unwritable(const QString &path)
        : m_path(path)
        , m_permissions(QFile(path).permissions())
    {
        QFile(path).setPermissions(m_permissions & ~(QFileDevice::WriteOwner | QFileDevice::WriteGroup |
                                                     QFileDevice::WriteOther | QFileDevice::WriteUser));
        // Root writes whatever the permission bits say, so the immutable attribute is set as well.
        // m_immutable records whether chattr succeeded, so that the destructor clears only what
        // was set.
        if (::geteuid() == 0)
            m_immutable = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), path}) == 0;
    }
    ~Unwritable()
    {
        // The immutable attribute also blocks permission changes, so it has to be cleared before
        // the old permissions can be restored.
        if (m_immutable)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), m_path});
        QFile(m_path).setPermissions(m_permissions);
    }
    // Whether writing is really refused here (not on every file system for root).
    bool effective() const
    {
        // For a folder the test is whether a probe file can be created inside it. A probe that was
        // created is removed so that the folder stays as it was.
        if (QFileInfo(m_path).isDir()) {
            QFile probe(m_path + QStringLiteral("/probe"));
            const bool created = probe.open(QIODevice::WriteOnly);
            if (created)
                probe.remove();
            return !created;
        }
        // For a file, opening it read-write does not truncate it, so the probe leaves the content
        // intact.
        return !QFile(m_path).open(QIODevice::ReadWrite);
    }

private:
    QString m_path;
    QFileDevice::Permissions m_permissions;
    bool m_immutable = false;
};

} // namespace

// Each test works in its own TempHome. The program folder holds only what start-up copies or
// reads: SortList.def and the template database under Ressources.
class StartupTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        // The program folder lies inside the temporary environment, never in the real install.
        programDir = env.path() + QStringLiteral("/program/");
        QDir().mkpath(programDir);
        writeFile(programDir + QStringLiteral("SortList.def"), "Titre\r\n");
        QDir().mkpath(programDir + QStringLiteral("Ressources/DB/Data/Access"));
        // The template goes to Ressources/DB/Data/Access/GAZETA.MDB in the program folder, the
        // path start-up copies the database from.
        ASSERT_TRUE(QFile::copy(TemplateDatabasePath(),
                                programDir + QStringLiteral("Ressources/DB/Data/Access/GAZETA.MDB")));
    }
    // Runs the whole start-up in a fresh context; the context stays for inspection.
    bool run()
    {
        // A fresh context and feedback for every call, so nothing opened or recorded by an earlier
        // run carries over.
        context = std::make_unique<AppContext>();
        feedback = RecordingFeedback();
        startup = std::make_unique<Startup>(*context, feedback, StandardStartupJobs());
        // The drive check is replaced by the fixture's flag, so DataFolderRules can stand for a
        // removable drive. The program folder is set before Run, which works from it.
        startup->isRemovableDrive = [this](const QString &) { return removable; };
        startup->setProgramFolder(programDir);
        return startup->Run();
    }
    QString defaultDataDir() const
    {
        // The folder start-up uses when neither directories.ini, a removable drive nor the
        // development marker points elsewhere.
        return env.home + QStringLiteral("/Documents/Halbrook Software Development/Brightfen Gazeta/");
    }

    // A first start makes the data folder; its db.ini then asks for the ODBC
    // provider with the data source GAZETA_TEST on the database file. Gives
    // the data folder.
    QString useOdbcProvider()
    {
        // The first run creates the data folder and its db.ini. Resetting the context releases the
        // database before db.ini is overwritten with the ODBC settings, which use backslashes as
        // the program's ini files do.
        EXPECT_TRUE(run());
        const QString data = defaultDataDir();
        context.reset();
        startup.reset();
        writeFile(data + QStringLiteral("db.ini"), "[DataBase]\r\nProvider=ODBC\r\nPath=Data\\\r\n[ODBC]\r\n"
                                                   "Name=GAZETA_TEST\r\nPath=Access\\GAZETA.MDB\r\n");
        return data;
    }

    TempHome env;
    QString programDir;
    bool removable = false;
    std::unique_ptr<AppContext> context;
    RecordingFeedback feedback;
    std::unique_ptr<Startup> startup;
};

// A settings file beyond its bound is said once; the program starts on the
// default settings and never writes over the file, even when settings are saved.
TEST_F(StartupTest, SettingsFileBeyondItsBoundIsSaidOnceAndLeftAsItIs)
{
    ASSERT_TRUE(run());
    const QString ini = defaultDataDir() + QStringLiteral("gazeta.ini");
    context.reset();
    startup.reset();
    // 2 << 20 is 2,097,152 bytes of 'x' in a comment line, past the 1 Mo bound the message names.
    // The file still begins with a valid Splash=0.
    const QByteArray huge = "[Properties]\r\nSplash=0\r\n; " + QByteArray(2 << 20, 'x') + "\r\n";
    writeFile(ini, huge);

    ASSERT_TRUE(run());
    // Exactly one message: the bound is reported once and nothing else is said.
    ASSERT_EQ(feedback.messages.size(), 1);
    EXPECT_TRUE(feedback.messages.first().text.contains(QStringLiteral("au-delà de la limite de 1 Mo")));
    EXPECT_TRUE(feedback.messages.first().text.contains(QStringLiteral("Les réglages par défaut sont pris")));
    EXPECT_TRUE(context->settings.Splash); // the default, not the file's 0
    // Saving the settings leaves the oversize file byte for byte as it was.
    WriteSettings(context->settings, ini, -1);
    EXPECT_EQ(readFile(ini), huge);
}

TEST_F(StartupTest, FirstRunBuildsTheDataFolderAndCopiesTheTemplateSilently)
{
    // On failure the first recorded message is printed to show why start-up stopped.
    ASSERT_TRUE(run()) << (feedback.messages.isEmpty() ? "" : feedback.messages.first().text.toStdString());
    const QString data = defaultDataDir();
    EXPECT_EQ(context->paths.dataDir, data);
    EXPECT_EQ(context->paths.dbDir, data + QStringLiteral("Data/"));
    for (const char *sub : {"Export", "Html", "Backup", "Data", "Data/Access", "Data/Images", "Data/Files"})
        EXPECT_TRUE(QFileInfo(data + QLatin1String(sub)).isDir()) << sub;
    // Two notices are written, one in the parent of the data folder and one in the data folder
    // itself, each with its own wording.
    EXPECT_TRUE(readFile(data + QStringLiteral("../Avertissement.txt")).contains("des logiciels"));
    EXPECT_TRUE(
        readFile(data + QStringLiteral("Avertissement.txt")).contains("du logiciels Brightfen Gazeta"));
    EXPECT_TRUE(QFileInfo::exists(data + QStringLiteral("Data/Access/GAZETA.MDB")));
    EXPECT_TRUE(QFileInfo::exists(data + QStringLiteral("SortList.def")));
    // The write probe is removed once the folder has proved writable.
    EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("write.tmp")));
    // A first run copies the template without the wait window or any message.
    EXPECT_FALSE(feedback.waitShown);
    EXPECT_TRUE(feedback.messages.isEmpty());
    ASSERT_TRUE(context->database && context->database->isOpen());
    // The default provider opens the copied file with the embedded SQLite engine.
    EXPECT_EQ(context->database->engine(), Database::Engine::SQLite);

    const IniFile db(data + QStringLiteral("db.ini"));
    // The generated db.ini has exactly these three sections and seven keys in all. Its FileName
    // uses a forward slash.
    EXPECT_EQ(db.sections(),
              (QStringList{QStringLiteral("DataBase"), QStringLiteral("ODBC"), QStringLiteral("OLEDB")}));
    EXPECT_EQ(db.keys(QStringLiteral("DataBase")).size() + db.keys(QStringLiteral("ODBC")).size() +
                  db.keys(QStringLiteral("OLEDB")).size(),
              7);
    EXPECT_EQ(db.readString(QStringLiteral("OLEDB"), QStringLiteral("FileName")),
              QStringLiteral("Access/GAZETA.MDB"));
}

TEST_F(StartupTest, LaterRunsNeverRewriteDbIniNorOverwriteTheDatabase)
{
    ASSERT_TRUE(run());
    const QString data = defaultDataDir();
    // The user's version has a comment line and a different layout, so any rewrite by start-up
    // would change its bytes.
    const QByteArray edited =
        "; réglages de l'utilisateur\r\n[DataBase]\r\nProvider=OLEDB\r\nPath=Data\\\r\n";
    writeFile(data + QStringLiteral("db.ini"), edited);
    // The row marks the user's database, so that its loss after the next run would show.
    context->database->exec(QStringLiteral("INSERT INTO PROFILES (LoginName) VALUES ('Gardé')"));
    context.reset();
    startup.reset();
    // A newer template must not replace the user's database.
    QFile::remove(programDir + QStringLiteral("Ressources/DB/Data/Access/GAZETA.MDB"));
    // The template is replaced by bytes that are not a database. Had it been copied over the
    // user's file, the query below would fail or the row would be gone.
    writeFile(programDir + QStringLiteral("Ressources/DB/Data/Access/GAZETA.MDB"), "newer template");

    ASSERT_TRUE(run());
    EXPECT_EQ(readFile(data + QStringLiteral("db.ini")), edited);
    EXPECT_EQ(context->database->scalar(QStringLiteral("SELECT LoginName FROM PROFILES")).toString(),
              QStringLiteral("Gardé"));
}

TEST_F(StartupTest, DataFolderRules)
{
    // expected takes the fixture because the program folder is only known after SetUp.
    struct Case
    {
        const char *name;
        QByteArray directoriesIni;
        bool removable;
        bool devMarker;
        std::function<QString(const StartupTest &)> expected;
    };
    const QString base = env.path() + QStringLiteral("/base");
    const QList<Case> cases = {
        {"appexe", "[Path]\r\nAppDataDir=appexe\r\n", false, false,
         [](const StartupTest &t) { return t.programDir; }},
        {"base with slash", "[Path]\r\nAppDataDir=" + base.toUtf8() + "/\r\n", false, false,
         [base](const StartupTest &) { return base + QStringLiteral("/Brightfen Gazeta/"); }},
        // Used as a prefix without change: the folder name runs into the base.
        {"base without slash", "[Path]\r\nAppDataDir=" + base.toUtf8() + "\r\n", false, false,
         [base](const StartupTest &) { return base + QStringLiteral("Brightfen Gazeta/"); }},
        {"removable drive", "[Path]\r\nAppDataDir=" + base.toUtf8() + "/\r\n", true, false,
         [](const StartupTest &t) { return t.programDir; }},
        {"development marker", QByteArray(), false, true, [](const StartupTest &t) { return t.programDir; }},
    };
    // Every case starts with neither directories.ini nor the gazeta.dpr marker and with no
    // Documents folder, so only its own settings decide where the data goes.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(programDir + QStringLiteral("directories.ini"));
        QFile::remove(programDir + QStringLiteral("gazeta.dpr"));
        if (!c.directoriesIni.isEmpty())
            writeFile(programDir + QStringLiteral("directories.ini"), c.directoriesIni);
        if (c.devMarker)
            writeFile(programDir + QStringLiteral("gazeta.dpr"), "");
        removable = c.removable;
        QDir(env.home + QStringLiteral("/Documents")).removeRecursively();
        ASSERT_TRUE(run());
        EXPECT_EQ(context->paths.dataDir, c.expected(*this));
        EXPECT_TRUE(QFileInfo(context->paths.dataDir + QStringLiteral("Data/Files")).isDir());
        // When the data folder is the program folder, start-up must not create the default folder
        // under Documents either.
        if (c.expected(*this) == programDir) {
            EXPECT_FALSE(
                QFileInfo::exists(env.home + QStringLiteral("/Documents/Halbrook Software Development")));
        }
        context.reset();
        startup.reset();
    }
}

// What the start-up does with the database file and the folders it is given,
// run from a folder that is not the program folder.
TEST_F(StartupTest, DatabaseFileAndFolderCases)
{
    // dbFile is where the first run of each case puts the copied database.
    const QString data = defaultDataDir();
    const QString dbFile = data + QStringLiteral("Data/Access/GAZETA.MDB");
    const QString elsewhere = env.path() + QStringLiteral("/elsewhere/");
    const QString plainFile = env.path() + QStringLiteral("/plain");
    // The program name and version as WriteAccessText puts them at the head of its message.
    const QString label = QStringLiteral("Brightfen Gazeta 1.36");
    writeFile(plainFile, "not a folder");
    QDir().mkpath(elsewhere);
    const QString startedIn = QDir::currentPath();
    // The working folder becomes "elsewhere". A relative path resolved against it, instead of the
    // program folder, would leave files there, and nothingUnder(elsewhere) catches them.
    QDir::setCurrent(elsewhere);

    struct Case
    {
        const char *name;
        std::function<void()> prepare; // runs after a first start has built the data folder
        bool starts;
        std::function<QStringList()> messages; // parts of the message shown
        std::function<void()> check;
    };
    // Shared by the cases so that the loop can check whether the refusal works before running, and
    // release it after the checks.
    std::unique_ptr<Unwritable> unwritable;
    QByteArray before;
    // Writes a db.ini for the embedded file, with the given lines of [DataBase] inserted before
    // [OLEDB].
    auto setDbIni = [&](const QByteArray &dataBase) {
        writeFile(data + QStringLiteral("db.ini"), "[DataBase]\r\nProvider=OLEDB\r\n" + dataBase +
                                                       "[OLEDB]\r\nFileName=Access\\GAZETA.MDB\r\n");
    };
    auto setAppDataDir = [&](const QString &value) {
        writeFile(programDir + QStringLiteral("directories.ini"),
                  "[Path]\r\nAppDataDir=" + value.toUtf8() + "\r\n");
    };
    // Compares with before, which the loop reads after prepare, so it checks that start-up left
    // the prepared file alone.
    auto unchangedDatabase = [&] { EXPECT_EQ(readFile(dbFile), before); };
    // Returns a check that fails when the folder holds any entry, and lists the entries it found.
    auto nothingUnder = [](const QString &folder) {
        return [folder] {
            const QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
            EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
        };
    };

    const QList<Case> cases = {
        {"0-byte database file", [&] { writeFile(dbFile, QByteArray()); }, false,
         [&] {
             // An empty file is refused with a message naming it, and it stays empty instead of
             // being replaced by the template.
             return QStringList{QStringLiteral("Le fichier ") + dbFile, QStringLiteral("vide")};
         },
         unchangedDatabase},
        {"database without the tables",
         [&] {
             QFile::remove(dbFile);
             // A SQLite file with one unrelated table and none of the program's. The connection is
             // closed and removed under its own name so that start-up's own connection does not
             // clash with it.
             QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
             raw.setDatabaseName(dbFile);
             ASSERT_TRUE(raw.open());
             QSqlQuery(raw).exec(QStringLiteral("CREATE TABLE NOTES (Id INTEGER)"));
             raw.close();
             raw = QSqlDatabase();
             QSqlDatabase::removeDatabase(QStringLiteral("other"));
         },
         false,
         [&] {
             return QStringList{QStringLiteral("Le fichier ") + dbFile +
                                    QStringLiteral(" n'est pas une base de données Brightfen Gazeta"),
                                QStringLiteral("aucune de ses tables")};
         },
         [&] {
             unchangedDatabase();
             // A file with none of the program's tables is refused before any upgrade script is
             // written next to the data.
             EXPECT_FALSE(QFileInfo::exists(data + AppConstants::UpgradeScriptName()));
         }},
        {"read-only database file", [&] { unwritable = std::make_unique<Unwritable>(dbFile); }, false,
         [&] {
             // A read-only file and a read-only folder are each named in the write-rights message,
             // with "le fichier" or "le répertoire" as the case needs.
             return QStringList{Startup::WriteAccessText(label, QStringLiteral("le fichier : ") + dbFile)};
         },
         unchangedDatabase},
        {"read-only database folder",
         [&] { unwritable = std::make_unique<Unwritable>(data + QStringLiteral("Data/Access")); }, false,
         [&] {
             return QStringList{Startup::WriteAccessText(label, QStringLiteral("le répertoire : ") + data +
                                                                    QStringLiteral("Data/Access/"))};
         },
         unchangedDatabase},
        {"relative database folder", [&] { setDbIni("Path=Archives\\\r\n"); }, true,
         [] { return QStringList(); },
         [&] {
             // "Archives\" is resolved against the program folder, not the working folder, and the
             // database is copied there.
             EXPECT_EQ(context->paths.dbDir, programDir + QStringLiteral("Archives/"));
             EXPECT_TRUE(QFileInfo::exists(programDir + QStringLiteral("Archives/Access/GAZETA.MDB")));
             nothingUnder(elsewhere)();
         }},
        {"database folder in the home folder", [&] { setDbIni("Path=~/Archives\\\r\n"); }, true,
         [] { return QStringList(); },
         [&] {
             // A leading "~" means the home folder. No folder literally named "~" may appear in
             // the program folder.
             EXPECT_EQ(context->paths.dbDir, env.home + QStringLiteral("/Archives/"));
             EXPECT_TRUE(QFileInfo::exists(env.home + QStringLiteral("/Archives/Access/GAZETA.MDB")));
             EXPECT_FALSE(QFileInfo::exists(programDir + QStringLiteral("~")));
             nothingUnder(elsewhere)();
         }},
        {"relative data folder", [&] { setAppDataDir(QStringLiteral("Donnees\\")); }, true,
         [] { return QStringList(); },
         [&] {
             // A relative AppDataDir is taken from the program folder, and the program's folder
             // name is added to it.
             EXPECT_EQ(context->paths.dataDir, programDir + QStringLiteral("Donnees/Brightfen Gazeta/"));
             EXPECT_TRUE(
                 QFileInfo::exists(context->paths.dataDir + QStringLiteral("Data/Access/GAZETA.MDB")));
             nothingUnder(elsewhere)();
         }},
        {"drive letter in the database folder", [&] { setDbIni("Path=C:\\Gazeta\\Data\\\r\n"); }, false,
         [&] {
             // A drive letter is refused with a message naming the setting, its value and the
             // db.ini file. No folder whose name contains "C:" may be created.
             return QStringList{QStringLiteral("Le réglage Path de la section [DataBase] du fichier db.ini"),
                                QStringLiteral("C:\\Gazeta\\Data\\"), data + QStringLiteral("db.ini")};
         },
         [&] {
             nothingUnder(elsewhere)();
             for (const QString &folder : {programDir, data, data + QStringLiteral("Data/")})
                 EXPECT_FALSE(QDir(folder).entryList().join(' ').contains(QLatin1String("C:")))
                     << folder.toStdString();
         }},
        // Left unread, it would open the embedded file in place of the server it names.
        {"db.ini beyond its bound",
         [&] { setDbIni("Path=Data\\\r\n; " + QByteArray(2 << 20, 'x') + "\r\n"); }, false,
         [&] {
             return QStringList{data + QStringLiteral("db.ini"),
                                QStringLiteral("au-delà de la limite de 1 Mo")};
         },
         unchangedDatabase},
        {"drive letter in the data folder",
         [&] {
             QDir(env.home + QStringLiteral("/Documents")).removeRecursively();
             // Documents is removed first, so its absence afterwards shows that the refusal came
             // before any folder was created.
             setAppDataDir(QStringLiteral("D:\\Donnees\\"));
         },
         false,
         [&] {
             return QStringList{
                 QStringLiteral("Le réglage AppDataDir de la section [Path] du fichier directories.ini"),
                 QStringLiteral("D:\\Donnees\\")};
         },
         [&] {
             nothingUnder(elsewhere)();
             EXPECT_FALSE(QFileInfo::exists(env.home + QStringLiteral("/Documents")));
             EXPECT_FALSE(QDir(programDir).entryList().join(' ').contains(QLatin1String("D:")));
         }},
        {"missing parents of the data folder",
         [&] { setAppDataDir(env.path() + QStringLiteral("/absent/deeper/")); }, true,
         [] { return QStringList(); },
         [&] {
             // Missing parents are created, and the new folder is filled like a first-run folder:
             // every listed file and subfolder is there.
             const QString created = env.path() + QStringLiteral("/absent/deeper/Brightfen Gazeta/");
             EXPECT_EQ(context->paths.dataDir, created);
             for (const char *name :
                  {"db.ini", "SortList.def", "Avertissement.txt", "../Avertissement.txt", "Export", "Html",
                   "Backup", "Data/Access/GAZETA.MDB", "Data/Images", "Data/Files"})
                 EXPECT_TRUE(QFileInfo::exists(created + QLatin1String(name))) << name;
         }},
        {"data folder that cannot be created", [&] { setAppDataDir(plainFile + QStringLiteral("/sous/")); },
         false,
         [&] {
             // The path runs through a plain file, so the folder cannot be made. The refusal names
             // it, and the file keeps its content.
             return QStringList{Startup::WriteAccessText(label, QStringLiteral("le répertoire : ") +
                                                                    plainFile + QStringLiteral("/sous/"))};
         },
         [&] { EXPECT_EQ(readFile(plainFile), "not a folder"); }},
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(env.home + QStringLiteral("/Documents")).removeRecursively();
        QFile::remove(programDir + QStringLiteral("directories.ini"));
        // A first run builds a normal data folder. The reset releases the database before prepare
        // changes it.
        ASSERT_TRUE(run());
        context.reset();
        startup.reset();
        c.prepare();
        // When even the refusal cannot stop writes, as for root on some file systems, the case is
        // reported as skipped and left out.
        if (unwritable && !unwritable->effective()) {
            std::cout << "[  SKIPPED ] " << c.name << ": this file system cannot refuse writes to root\n";
            unwritable.reset();
            continue;
        }
        before = readFile(dbFile);
        EXPECT_EQ(run(), c.starts);
        const QStringList parts = c.messages();
        if (c.starts) {
            // A case that starts must show no message at all, not even a warning.
            EXPECT_TRUE(feedback.messages.isEmpty()) << feedback.messages.first().text.toStdString();
        }
        for (const QString &part : parts)
            EXPECT_TRUE(hasMessage(feedback, part))
                << part.toStdString() << "\nshown: "
                << (feedback.messages.isEmpty() ? "" : feedback.messages.last().text.toStdString());
        c.check();
        context.reset();
        startup.reset();
        unwritable.reset();
        // Folders that some cases make in the program folder are removed so that they cannot
        // affect later cases.
        QDir(programDir + QStringLiteral("Archives")).removeRecursively();
        QDir(programDir + QStringLiteral("Donnees")).removeRecursively();
    }
    // The working folder is restored for the tests that follow.
    QDir::setCurrent(startedIn);
}

TEST_F(StartupTest, TransferFromAnOlderInstallationShowsTheWaitWindowAndTellsWhere)
{
    // An older installation keeps its Data folder inside the program folder, with a db.ini there
    // naming the OLEDB provider.
    const QString old = programDir + QStringLiteral("Data/");
    QDir().mkpath(old + QStringLiteral("Access"));
    ASSERT_TRUE(QFile::copy(TemplateDatabasePath(), old + QStringLiteral("Access/GAZETA.MDB")));
    // The copied template is made writable so that the block below can add the row that marks this
    // database.
    QFile(old + QStringLiteral("Access/GAZETA.MDB"))
        .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    {
        // The block closes the connection before start-up opens the file.
        Database db;
        db.openFile(old + QStringLiteral("Access/GAZETA.MDB"));
        db.exec(QStringLiteral("INSERT INTO PROFILES (LoginName) VALUES ('Ancien')"));
    }
    writeFile(old + QStringLiteral("Images/Doc1.jpg"), "jpeg");
    // A .txt file among the images is left behind, while the .jpg is copied.
    writeFile(old + QStringLiteral("Images/notes.txt"), "skip");
    writeFile(old + QStringLiteral("Files/File1.f"), "cab");
    writeFile(programDir + QStringLiteral("db.ini"), "[DataBase]\r\nProvider=OLEDB\r\n");

    ASSERT_TRUE(run());
    const QString dbDir = defaultDataDir() + QStringLiteral("Data/");
    // Moving the old data shows the wait window, with a step for the images, and a message telling
    // the new database folder.
    EXPECT_TRUE(feedback.waitShown);
    EXPECT_TRUE(feedback.waitSteps.contains(QStringLiteral("Copie des images")));
    EXPECT_TRUE(
        hasMessage(feedback, QStringLiteral("IMPORTANT !!\r\rLa base de données a été transférée dans le "
                                            "réperoire :\r") +
                                 dbDir));
    EXPECT_EQ(readFile(dbDir + QStringLiteral("Images/Doc1.jpg")), "jpeg");
    EXPECT_FALSE(QFileInfo::exists(dbDir + QStringLiteral("Images/notes.txt")));
    EXPECT_EQ(readFile(dbDir + QStringLiteral("Files/File1.f")), "cab");
    EXPECT_EQ(context->database->scalar(QStringLiteral("SELECT LoginName FROM PROFILES")).toString(),
              QStringLiteral("Ancien"));
}

TEST_F(StartupTest, MissingTemplateStopsWithTheInstallationMessageButProvisionsTheFiles)
{
    // Without Ressources there is no template to copy.
    QDir(programDir + QStringLiteral("Ressources")).removeRecursively();
    EXPECT_FALSE(run());
    EXPECT_TRUE(hasMessage(feedback, Startup::MissingComponentsText()));
    // SortList.def is still copied to the data folder, so that file is placed before the missing
    // template stops start-up.
    EXPECT_TRUE(QFileInfo::exists(defaultDataDir() + QStringLiteral("SortList.def")));
}

TEST_F(StartupTest, FailuresStopWithAFrenchMessageAndLoseNothing)
{
    ASSERT_TRUE(run());
    const QString data = defaultDataDir();
    const QString dbFile = data + QStringLiteral("Data/Access/GAZETA.MDB");
    // db.ini is kept so that it can be restored after the unknown-provider case.
    const QByteArray iniBefore = readFile(data + QStringLiteral("db.ini"));
    context.reset();
    startup.reset();

    // Unknown provider.
    writeFile(data + QStringLiteral("db.ini"), "[DataBase]\r\nProvider=JET\r\n");
    EXPECT_FALSE(run());
    // The message names the provider that was not recognised and adds the general
    // connection-failure text.
    EXPECT_TRUE(hasMessage(feedback, QStringLiteral("JET")));
    EXPECT_TRUE(hasMessage(feedback, Startup::ConnectionFailureText()));
    context.reset();
    startup.reset();
    writeFile(data + QStringLiteral("db.ini"), iniBefore);

    // A database file that is not a database: the engine's message, the file untouched.
    QFile::rename(dbFile, dbFile + QStringLiteral(".good"));
    // 3000 bytes of 'q': a file that exists and is not empty but is no database. The engine's own
    // "not a database" text reaches the user.
    writeFile(dbFile, QByteArray(3000, 'q'));
    EXPECT_FALSE(run());
    EXPECT_TRUE(hasMessage(feedback, QStringLiteral("not a database")));
    EXPECT_EQ(readFile(dbFile), QByteArray(3000, 'q'));
    context.reset();
    startup.reset();
    QFile::remove(dbFile);
    QFile::rename(dbFile + QStringLiteral(".good"), dbFile);

    // A data folder that cannot be written (the probe cannot be created).
    QDir().mkpath(data + QStringLiteral("write.tmp"));
    EXPECT_FALSE(run());
    EXPECT_TRUE(
        hasMessage(feedback, QStringLiteral("BRIGHTFEN GAZETA 1.36 : EXECUTION IMPOSSIBLE\r\rPour utiliser "
                                            "ce logiciel vous devez :")));
    EXPECT_TRUE(hasMessage(feedback, QStringLiteral("droits en écriture sur le répertoire : ") + data));
    // The failed probe does not touch the database.
    EXPECT_TRUE(QFileInfo::exists(dbFile));
}

TEST_F(StartupTest, OneDatabaseIsUsedByOneProgramWhateverTheEnvironment)
{
    ASSERT_TRUE(run());
    const QString data = defaultDataDir();
    const QString dbFile = data + QStringLiteral("Data/Access/GAZETA.MDB");
    const QByteArray dbIni = readFile(data + QStringLiteral("db.ini"));

    // Another program started from another session (its own runtime folder)
    // on the same data folder.
    const QString otherRuntime = env.path() + QStringLiteral("/run2");
    QDir().mkpath(otherRuntime);
    // A different runtime folder stands for another session. The refusal below shows that the lock
    // lives with the database file and not in a per-session folder.
    qputenv("XDG_RUNTIME_DIR", otherRuntime.toLocal8Bit());
    {
        AppContext second;
        RecordingFeedback fb;
        Startup other(second, fb, StandardStartupJobs());
        other.isRemovableDrive = [](const QString &) { return false; };
        other.setProgramFolder(programDir);
        // The second program is refused with a single message naming the database file. It opens
        // nothing, leaves db.ini as it was and leaves no write probe behind.
        EXPECT_FALSE(other.Run());
        ASSERT_EQ(fb.messages.size(), 1);
        EXPECT_TRUE(
            fb.messages.first().text.startsWith(QStringLiteral("Brightfen Gazeta est déjà en exécution.")));
        EXPECT_TRUE(fb.messages.first().text.contains(dbFile));
        EXPECT_FALSE(second.database && second.database->isOpen());
    }
    EXPECT_EQ(readFile(data + QStringLiteral("db.ini")), dbIni);
    EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("write.tmp")));

    // A program on another database is not held back.
    {
        // A new temporary home gives another data folder and database, so no lock is shared and
        // the program starts.
        TempHome otherHome;
        AppContext second;
        RecordingFeedback fb;
        Startup other(second, fb, StandardStartupJobs());
        other.isRemovableDrive = [](const QString &) { return false; };
        other.setProgramFolder(programDir);
        EXPECT_TRUE(other.Run());
    }

    // Once the first program has ended, the database is free again.
    context.reset();
    startup.reset();
    EXPECT_TRUE(run());
    context.reset();
    startup.reset();

    // A lock left by the other program after a crash: taken over when its
    // process is gone, respected while it runs.
    QProcess finished;
    // A process that has run and ended gives an id that no live program holds. If no id is
    // reported, the fixed fallback id is used.
    finished.start(QStringLiteral("true"));
    ASSERT_TRUE(finished.waitForFinished(10000));
    const qint64 deadPid = finished.processId() ? finished.processId() : 999999;
    // The test's own id is alive, so its lock is respected. The ended process's lock is taken
    // over.
    for (const auto &[pid, starts] :
         {std::pair<qint64, bool>{QCoreApplication::applicationPid(), false}, {deadPid, true}}) {
        SCOPED_TRACE(pid);
        // As QLockFile writes it: process id, executable name, host.
        const QByteArray holder =
            pid == deadPid ? QByteArray("gazeta-cli")
                           : QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8();
        writeFile(dbFile + QStringLiteral(".lock"), QByteArray::number(pid) + '\n' + holder + '\n' +
                                                        QSysInfo::machineHostName().toUtf8() + '\n');
        EXPECT_EQ(run(), starts);
        context.reset();
        startup.reset();
    }

    // A program ended between creating its lock and writing its details
    // leaves an empty file: taken over once it is clearly old, respected
    // while another program may still be writing it.
    for (const auto &[age, starts] : {std::pair<int, bool>{0, false}, {3600, true}}) {
        SCOPED_TRACE(age);
        writeFile(dbFile + QStringLiteral(".lock"), QByteArray());
        QFile lock(dbFile + QStringLiteral(".lock"));
        ASSERT_TRUE(lock.open(QIODevice::ReadWrite));
        ASSERT_TRUE(
            lock.setFileTime(QDateTime::currentDateTime().addSecs(-age), QFileDevice::FileModificationTime));
        lock.close();
        EXPECT_EQ(run(), starts);
        context.reset();
        startup.reset();
        // A refused run leaves the empty lock in place, so it is removed here.
        if (!starts)
            QFile::remove(dbFile + QStringLiteral(".lock"));
    }
}

TEST_F(StartupTest, OdbcVariantRegistersAUserDataSourceAndWorksThroughIt)
{
    const QString data = useOdbcProvider();
    ASSERT_TRUE(run()) << (feedback.messages.isEmpty() ? "" : feedback.messages.first().text.toStdString());
    // Start-up writes a data source into the home's .odbc.ini whose Database is the copied file.
    const IniFile odbc(env.home + QStringLiteral("/.odbc.ini"));
    EXPECT_EQ(odbc.readString(QStringLiteral("GAZETA_TEST"), QStringLiteral("Database")),
              data + QStringLiteral("Data/Access/GAZETA.MDB"));
    Database &db = *context->database;
    EXPECT_EQ(db.engine(), Database::Engine::OdbcSQLite);

    // The shared datasets work the same through the driver.
    context->CurrentDossierId = 1;
    Dataset &article = context->dataModule->Article();
    article.setWhere(QStringLiteral("WHERE Id_File=1"));
    article.open();
    article.insert();
    article.setValue(QStringLiteral("Title"), QStringLiteral("Par ODBC"));
    article.setValue(QStringLiteral("PressDate"), QDate(2008, 3, 7));
    article.post();
    EXPECT_EQ(article.recordCount(), 1);
    EXPECT_EQ(article.asString(QStringLiteral("Title")), QStringLiteral("Par ODBC"));
    EXPECT_EQ(article.asDateTime(QStringLiteral("PressDate")).date(), QDate(2008, 3, 7));
    // The lower-case literal still matches 'Par ODBC', so Title compares without regard to case in
    // this database.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM ARTICLE WHERE Id_File=1 AND Title='par odbc'"))
                  .toInt(),
              1);
}

// The data source named in db.ini may be one the user set up by hand (another
// driver, their own options): only a data source the program wrote itself is
// ever rewritten.
TEST_F(StartupTest, OdbcRegistrationRewritesOnlyItsOwnDataSource)
{
    const QString data = useOdbcProvider();
    const QString odbcIni = env.home + QStringLiteral("/.odbc.ini");
    // The user's own section lacks the program's description, so it must come through the run byte
    // for byte, and so must the other section.
    const QByteArray userOwn =
        "[GAZETA_TEST]\nDescription = Mon serveur\nDriver = SQLite3\n"
        "Database = /nulle/part/autre.db\nTimeout = 9000\n\n[AUTRE]\nDriver = SQLite3\n";
    writeFile(odbcIni, userOwn);
    // The result is not checked: the data source points to a file that does not exist.
    run();
    QFile file(odbcIni);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), userOwn);
    file.close();
    context.reset();
    startup.reset();

    // One the program wrote follows the database file when it moves. (Another
    // name: unixODBC keeps what it read of a data source for a few seconds.)
    writeFile(data + QStringLiteral("db.ini"), "[DataBase]\r\nProvider=ODBC\r\nPath=Data\\\r\n[ODBC]\r\n"
                                               "Name=GAZETA_OWN\r\nPath=Access\\GAZETA.MDB\r\n");
    // A section carrying OwnDataSourceDescription counts as the program's own, so its stale
    // Database is rewritten to the current file.
    writeFile(odbcIni, "[GAZETA_OWN]\nDescription = " + Startup::OwnDataSourceDescription.toUtf8() +
                           "\nDriver = SQLite3\nDatabase = /ancien/chemin.db\n");
    ASSERT_TRUE(run()) << (feedback.messages.isEmpty() ? "" : feedback.messages.last().text.toStdString());
    EXPECT_EQ(IniFile(odbcIni).readString(QStringLiteral("GAZETA_OWN"), QStringLiteral("Database")),
              data + QStringLiteral("Data/Access/GAZETA.MDB"));
}

TEST_F(StartupTest, OdbcWithoutPathAddsNoDataSource)
{
    ASSERT_TRUE(run());
    const QString data = defaultDataDir();
    context.reset();
    startup.reset();
    // With an empty Path there is no file to register, so no section is added. Whether start-up
    // succeeds is not checked.
    writeFile(data + QStringLiteral("db.ini"),
              "[DataBase]\r\nProvider=ODBC\r\n[ODBC]\r\nName=GAZETA_NONE\r\nPath=\r\n");
    run();
    EXPECT_FALSE(
        IniFile(env.home + QStringLiteral("/.odbc.ini")).sections().contains(QStringLiteral("GAZETA_NONE")));
}

TEST_F(StartupTest, ADatabaseOfANewerProgramIsRefusedAndLeftUntouched)
{
    ASSERT_TRUE(run());
    const QString dbFile = defaultDataDir() + QStringLiteral("Data/Access/GAZETA.MDB");
    // The stored version is set above the program's own 1.36.
    SetSchemaVersion(*context->database, QStringLiteral("OBJECT_VAL_STR"), QStringLiteral("VALUE"),
                     QStringLiteral("1.40"));
    context.reset();
    startup.reset();
    const QByteArray before = readFile(dbFile);
    EXPECT_FALSE(run());
    EXPECT_TRUE(hasMessage(
        feedback, QStringLiteral("de la version 1.40, plus récente que ce programme (version 1.36)")));
    EXPECT_TRUE(hasMessage(feedback, dbFile));
    // The refused file is byte-identical, and no connection is left open on it.
    EXPECT_EQ(readFile(dbFile), before);
    EXPECT_FALSE(context->database && context->database->isOpen());
}

// The server database as the README sets it up: db.ini names a data source
// the user defined, with an empty [ODBC] Path, and nothing else.
class ServerDataSource : public StartupTest
{
public:
    // Writes a db.ini that names only the ODBC data source and leaves its Path empty.
    void writeDbIni(const QByteArray &name)
    {
        writeFile(defaultDataDir() + QStringLiteral("db.ini"),
                  "[DataBase]\r\nProvider=ODBC\r\n[ODBC]\r\nName=" + name + "\r\nPath=\r\n");
    }
};

TEST_F(ServerDataSource, TheReadmeDbIniStartsOnTheDataSourceAsTheUserDefinedIt)
{
    if (!OnServerEngine())
        GTEST_SKIP() << "Demande le serveur PostgreSQL des tests.";
    // The data source lines point to this scratch server database.
    ScratchDatabase server; // a database of its own on the test server
    const QString odbcIni = env.home + QStringLiteral("/.odbc.ini");
    const QByteArray userOwn = "[GAZETA_PG]\n" + server.dataSourceLines();
    writeFile(odbcIni, userOwn);
    writeDbIni("GAZETA_PG");

    ASSERT_TRUE(run()) << (feedback.messages.isEmpty() ? "" : feedback.messages.first().text.toStdString());
    EXPECT_EQ(context->database->engine(), Database::Engine::PostgreSQL);
    // Start-up brings the empty server database to the program's schema version.
    EXPECT_EQ(GetSchemaVersion(*context->database), AppConstants::Version);
    // No database file, no data source of ours: the user's stays as written.
    EXPECT_FALSE(QFileInfo::exists(defaultDataDir() + QStringLiteral("Data/Access/GAZETA.MDB")));
    // Working through a data source that the user defined writes neither a database file nor
    // anything in .odbc.ini.
    EXPECT_EQ(readFile(odbcIni), userOwn);
    // The shared datasets work on it.
    context->database->exec(QStringLiteral("INSERT INTO PROFILES (LoginName) VALUES ('Serveur')"));
    Dataset &dossiers = context->dataModule->MainFile();
    dossiers.open();
    // The main-file dataset finds the row inserted by hand, so the shared datasets read the server
    // tables.
    EXPECT_TRUE(dossiers.locate(QStringLiteral("LoginName"), QStringLiteral("Serveur")));
    context.reset();
    startup.reset();

    // The command-line tool names the data source it works on.
    const CliRun info = RunCli({QStringLiteral("info")});
    ASSERT_EQ(info.exitCode, 0) << info.errors.toStdString();
    EXPECT_TRUE(info.out.contains(QStringLiteral("data_source: GAZETA_PG\n"))) << info.out.toStdString();
    EXPECT_FALSE(info.out.contains(QStringLiteral("database_file"))) << info.out.toStdString();
    EXPECT_TRUE(info.out.contains(QStringLiteral("schema_version: ") + AppConstants::Version))
        << info.out.toStdString();
}

TEST_F(ServerDataSource, SeveralProgramsWorkOnOneServerArchiveTogether)
{
    if (!OnServerEngine())
        GTEST_SKIP() << "Demande le serveur PostgreSQL des tests.";
    ScratchDatabase server;
    writeFile(env.home + QStringLiteral("/.odbc.ini"), "[GAZETA_EQUIPE]\n" + server.dataSourceLines());
    // A name of its own: the driver manager keeps what it read of another test's.
    writeDbIni("GAZETA_EQUIPE");
    ASSERT_TRUE(run()) << (feedback.messages.isEmpty() ? "" : feedback.messages.first().text.toStdString());
    // Alone with its data folder, the first program holds the lock.
    EXPECT_TRUE(startup->HoldsInstanceLock());
    // Log rows of the day before yesterday, and of now.
    context->database->exec(
        QStringLiteral("INSERT INTO CHANGE_LOG (TableName, At) VALUES ('ARTICLE', LOCALTIMESTAMP - INTERVAL "
                       "'2 days'), ('ARTICLE', LOCALTIMESTAMP)"));

    // A second window program starts on the same archive meanwhile, without
    // the lock, and clears the old log rows.
    {
        AppContext second;
        RecordingFeedback fb;
        Startup other(second, fb, StandardStartupJobs());
        other.isRemovableDrive = [](const QString &) { return false; };
        other.setProgramFolder(programDir);
        ASSERT_TRUE(other.Run()) << (fb.messages.isEmpty() ? "" : fb.messages.first().text.toStdString());
        EXPECT_TRUE(fb.messages.isEmpty()) << fb.messages.first().text.toStdString();
        EXPECT_FALSE(other.HoldsInstanceLock());
        // The second program's start-up jobs removed the row older than a day and kept the recent
        // one.
        EXPECT_EQ(second.database
                      ->scalar(QStringLiteral("SELECT COUNT(*) FROM CHANGE_LOG WHERE At < "
                                              "LOCALTIMESTAMP - INTERVAL '1 day'"))
                      .toInt(),
                  0);
        EXPECT_GE(second.database->scalar(QStringLiteral("SELECT COUNT(*) FROM CHANGE_LOG")).toInt(), 1);
    }
    // And the command-line tool too.
    const CliRun info = RunCli({QStringLiteral("info")});
    EXPECT_EQ(info.exitCode, 0) << info.errors.toStdString();
    EXPECT_TRUE(info.out.contains(QStringLiteral("data_source: GAZETA_EQUIPE\n"))) << info.out.toStdString();
}

TEST_F(ServerDataSource, AMissingDataSourceIsNamedAndNothingIsCreated)
{
    writeDbIni("GAZETA_ABSENT");
    // The missing data source is named, and the message is not the one for missing components.
    EXPECT_FALSE(run());
    EXPECT_TRUE(
        hasMessage(feedback, QStringLiteral("La source de données ODBC \"GAZETA_ABSENT\" est introuvable")));
    EXPECT_FALSE(hasMessage(feedback, Startup::MissingComponentsText()));
    // Nothing is created for it: no database file and no section in .odbc.ini.
    EXPECT_FALSE(QFileInfo::exists(defaultDataDir() + QStringLiteral("Data/Access/GAZETA.MDB")));
    EXPECT_FALSE(IniFile(env.home + QStringLiteral("/.odbc.ini"))
                     .sections()
                     .contains(QStringLiteral("GAZETA_ABSENT")));
}

TEST(VersionCheck, DataAccessVersionTexts)
{
    // A comma is accepted as the separator ("2,5"), and three- or four-part texts are read. "2.1"
    // is too old. Empty and non-numeric texts count as not recent.
    const QList<std::pair<QString, bool>> cases = {
        {QStringLiteral("2.81.1117.0"), true}, {QStringLiteral("2.8"), true},  {QStringLiteral("2,5"), true},
        {QStringLiteral("3.40.1"), true},      {QStringLiteral("2.1"), false}, {QString(), false},
        {QStringLiteral("abc"), false},
    };
    for (const auto &[text, recent] : cases)
        EXPECT_EQ(IsVersionTextRecent(text), recent) << text.toStdString();
}

TEST(CommandLine, InitPrintsTheFoldersAndASecondInstanceIsRefused)
{
    // The tool runs in this TempHome, so init creates the default data folder under its Documents.
    TempHome env;
    QProcess cli;
    cli.start(QStringLiteral(GAZETA_CLI), {QStringLiteral("init")});
    ASSERT_TRUE(cli.waitForFinished(30000));
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    const QString out = QString::fromUtf8(cli.readAllStandardOutput());
    const QString data =
        env.home + QStringLiteral("/Documents/Halbrook Software Development/Brightfen Gazeta/");
    EXPECT_TRUE(out.contains(QStringLiteral("data_folder: ") + data)) << out.toStdString();
    EXPECT_TRUE(
        out.contains(QStringLiteral("database_file: ") + data + QStringLiteral("Data/Access/GAZETA.MDB")));

    QProcess info;
    info.start(QStringLiteral(GAZETA_CLI), {QStringLiteral("info")});
    ASSERT_TRUE(info.waitForFinished(30000));
    const QString infoOut = QString::fromUtf8(info.readAllStandardOutput());
    // info reads the database init just created: the program's schema version and an empty ARTICLE
    // table.
    EXPECT_TRUE(infoOut.contains(QStringLiteral("schema_version: 1.36")));
    EXPECT_TRUE(infoOut.contains(QStringLiteral("rows ARTICLE: 0")));

    // While the window program works on the database, the tool says so in
    // French and fails, also when started without a runtime folder.
    QLockFile lock(data + QStringLiteral("Data/Access/GAZETA.MDB.lock"));
    // A QLockFile on the database file's .lock stands for a running window program. tryLock(0)
    // takes it without waiting.
    ASSERT_TRUE(lock.tryLock(0));
    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without XDG_RUNTIME_DIR the tool still finds the lock beside the database file and fails.
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral(GAZETA_CLI), {QStringLiteral("info")});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_NE(second.exitCode(), 0);
    const QString error = QString::fromUtf8(second.readAllStandardError());
    EXPECT_TRUE(error.contains(QStringLiteral("déjà en exécution"))) << error.toStdString();
    EXPECT_TRUE(error.contains(data + QStringLiteral("Data/Access/GAZETA.MDB"))) << error.toStdString();
    // Nothing but the program's own French words.
    EXPECT_FALSE(error.contains(QStringLiteral("XDG_RUNTIME_DIR"))) << error.toStdString();
    // A refused tool writes its message to standard error only, with nothing on standard output.
    EXPECT_TRUE(QString::fromUtf8(second.readAllStandardOutput()).isEmpty());
}

TEST_F(StartupTest, ADatabaseThatCannotBeCopiedStopsWithItsReason)
{
    // The configured database folder lies under a plain file: nothing can be created there.
    const QString blocker = env.path() + QStringLiteral("/blocker");
    writeFile(blocker, "not a folder");
    const QString data = defaultDataDir();
    // [DataBase] Path is an absolute folder under the plain file, so copying the database has
    // nowhere to go.
    writeFile(data + QStringLiteral("db.ini"), "[DataBase]\r\nProvider=OLEDB\r\nPath=" + blocker.toUtf8() +
                                                   "/Data/\r\n[OLEDB]\r\nFileName=Access\\GAZETA.MDB\r\n");
    EXPECT_FALSE(run());
    EXPECT_TRUE(hasMessage(feedback, QStringLiteral("droits en écriture sur le répertoire : ") + blocker +
                                         QStringLiteral("/Data/")));
    // The blocking file keeps its content after the refusal.
    EXPECT_EQ(readFile(blocker), "not a folder");
}

TEST(StartupHelp, TheHelpFileIsTheManualShippedInTheProgramFolder)
{
    AppContext context;
    RecordingFeedback feedback;
    Startup startup(context, feedback, StandardStartupJobs());
    // Only the program folder is set and Run is not called, so setProgramFolder alone fills
    // paths.helpFile.
    startup.setProgramFolder(QStringLiteral(GAZETA_PROGRAM_DIR));
    // "Aide > Documentation" opens this page; a name that drifted from the
    // installed manual would only show "Le fichier d'aide est introuvable !".
    EXPECT_TRUE(QFileInfo(context.paths.helpFile).isFile()) << context.paths.helpFile.toStdString();
}
