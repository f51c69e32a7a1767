#pragma once

#include <QString>

#include <functional>
#include <memory>

class AppContext;
class Feedback;
class QLockFile;

// The start-up of the program, from process start to the main window:
// single instance, folders, db.ini, database provision, write check,
// settings, connection and schema upgrade. The windows and the
// command-line tool run the same steps; only the Feedback differs.
class Startup
{
public:
    Startup(AppContext &context, Feedback &feedback);
    ~Startup();

    // The folder that holds the installation files: next to the program, or
    // the share folder of an installed copy.
    static QString LocateProgramFolder(const QString &applicationDir);
    void setProgramFolder(const QString &folder);

    // Runs every step up to the creation of the main window. Returns false
    // when the program must end (the reason has been shown).
    bool Run();

    // The steps, in the order Run() calls them.
    bool AcquireInstance();
    void PrepareDataFolder();
    void ReadDatabaseConfig();
    bool ProvideDatabase();
    void ProvideFile(const QString &name);
    bool CheckWriteAccess(const QString &label, const QString &probePath);
    bool IsAdoAvailable();
    bool IsMdacRecent() const;
    bool CreateDataModules();
    void RunSchemaUpgrade();

    // Registers a user ODBC data source for a database file (SQLite ODBC driver).
    static bool AddOdbcDataSource(const QString &name, const QString &databasePath);
    // Texts of the company-level and product-level warning files.
    static QString CompanyNotice();
    static QString ProductNotice();
    static QString ConnectionFailureText();
    static QString MissingComponentsText();

private:
    AppContext &m_context;
    Feedback &m_feedback;
    std::unique_ptr<QLockFile> m_instanceLock;

public:
    // Runs one upgrade script (folder, file name); set by the upgrade feature.
    std::function<void(const QString &folder, const QString &script)> upgradeScriptRunner;
    // Removable-drive test of the portable rule; replaceable for tests.
    std::function<bool(const QString &path)> isRemovableDrive;
};

// Whether the version text of the data-access library (first four
// characters, comma as decimal point) is 2.5 or later.
bool IsVersionTextRecent(const QString &versionText);
