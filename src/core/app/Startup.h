#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class AppContext;
class Feedback;
class QLockFile;
class StartupJobs;

// The start-up of the program, from process start to the main window:
// single instance, folders, db.ini, database provision, write check,
// settings, connection and schema upgrade. The windows and the
// command-line tool run the same steps; only the Feedback differs. The jobs
// on the archive (recovery after a crash, upgrade) come in as StartupJobs:
// pass StandardStartupJobs() (maintenance/StandardStartupJobs.h); a null
// set is refused (std::invalid_argument).
class Startup
{
public:
    Startup(AppContext &context, Feedback &feedback, std::unique_ptr<StartupJobs> jobs);
    ~Startup();

    // The folder that holds the installation files: next to the program, or
    // the share folder of an installed copy.
    static QString LocateProgramFolder(const QString &applicationDir);
    void setProgramFolder(const QString &folder);

    // Runs every step up to the creation of the main window. Returns false
    // when the program must end (the reason has been shown).
    bool Run();

    // The steps, in the order Run() calls them. Those returning false have
    // shown why the program cannot go on.
    bool PrepareDataFolder();
    bool ReadDatabaseConfig();
    // On the embedded file, refuses to go on while another program holds
    // the database. A server archive is shared: the lock is taken when it is
    // free (the program is then alone with its data folder) and never waited for.
    bool AcquireInstance();
    // Whether this program holds the lock: always on the file once started;
    // on a server only when no other program of this data folder runs.
    bool HoldsInstanceLock() const;
    bool ProvideDatabase();
    void ProvideFile(const QString &name);
    bool CheckWriteAccess(const QString &label, const QString &probePath);
    // The database file and its folder must be writable too.
    bool CheckDatabaseWriteAccess(const QString &label);
    bool IsAdoAvailable();
    bool IsMdacRecent() const;
    bool CreateDataModules();
    // Refuses a database without the program's tables (an empty file, another
    // program's database), leaving it untouched.
    bool CheckDatabaseSchema();
    // Refuses a database of a newer program version, leaving it untouched:
    // a file before it is opened, a server's database once connected.
    bool CheckDatabaseVersion();
    // Runs the data folder's upgrade scripts and stores the program version;
    // false when a script failed (the reason has been shown).
    bool RunSchemaUpgrade();

    // The database file the program works on; empty for a server database
    // reached only through its ODBC data-source name.
    QString DatabaseFilePath() const;
    // The lock that keeps a database to one program at a time: beside the
    // database file, or in the data folder for a server database.
    QString InstanceLockPath() const;
    // The tables without which the program cannot run.
    static QStringList RequiredTables();

    // Registers a user ODBC data source for a database file (SQLite ODBC driver).
    // A data source of that name that the program did not write (its
    // Description is not OwnDataSourceDescription) is left as it is, and
    // false is returned.
    static bool AddOdbcDataSource(const QString &name, const QString &databasePath);
    static inline const QString OwnDataSourceDescription =
        QStringLiteral("Brightfen Gazeta : base de données du programme");
    // Texts of the company-level and product-level warning files.
    static QString CompanyNotice();
    static QString ProductNotice();
    static QString ConnectionFailureText();
    static QString MissingComponentsText();
    // The write-access refusal: label in capitals, then what must be writable
    // ("le répertoire : …/" or "le fichier : …").
    static QString WriteAccessText(const QString &label, const QString &what);

private:
    // Creates a folder with its parents; shows the write-access refusal when it cannot.
    bool makeFolder(const QString &path);
    QString WindowsPathText(const QString &file, const QString &section, const QString &key,
                            const QString &value) const;

    AppContext &m_context;
    Feedback &m_feedback;
    std::unique_ptr<StartupJobs> m_jobs;
    std::unique_ptr<QLockFile> m_instanceLock;

public:
    // Removable-drive test of the portable rule; replaceable for tests.
    std::function<bool(const QString &path)> isRemovableDrive;
};

// Whether the version text of the data-access library (first four
// characters, comma as decimal point) is 2.5 or later.
bool IsVersionTextRecent(const QString &versionText);
