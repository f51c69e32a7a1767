#pragma once

#include "app/SelectionStore.h"
#include "app/Settings.h"
#include "storage/DataModule1.h"
#include "storage/WriteGuard.h"

#include <QString>

#include <memory>

class Database;

// The values of db.ini (every value is a string).
struct DbConfig
{
    QString Provider = QStringLiteral("OLEDB");
    QString Path = QStringLiteral("Data/");
    QString OdbcName = QStringLiteral("BRIGHTFEN_GAZETA");
    QString OdbcDriver = QStringLiteral("Microsoft Access Driver (*.mdb)");
    QString OdbcPath = QStringLiteral("Access/GAZETA.MDB");
    QString OledbProvider = QStringLiteral("Microsoft.Jet.OLEDB.4.0");
    QString OledbFileName = QStringLiteral("Access/GAZETA.MDB");
    QString BackupPath;
};

// The folders of the installation and of the user's data; each ends with "/".
struct AppPaths
{
    QString programDir; // installation files
    QString dataDir;    // settings, db.ini, Backup/, Export/, Html/
    QString dbDir;      // the database file, Images/, Files/
    QString reportsDir;
    QString statDir;
    QString queryDir;
    QString helpFile;
    QString databaseFileName; // relative to dbDir, as db.ini gives it for the provider
};

// Process-wide state, passed to whoever needs it: no hidden globals, so a
// test can build a context on a temporary folder.
class AppContext : public DataModuleHost
{
public:
    AppContext();
    ~AppContext();
    AppContext(const AppContext &) = delete;
    AppContext &operator=(const AppContext &) = delete;

    AppPaths paths;
    DbConfig dbConfig;
    Settings settings;
    // The open dossier; the start-up reads the settings while it is still 0.
    int CurrentDossierId = 0;
    bool nativeFrame = true;
    // The criteria of the last fast search, and the current selection (the
    // last multi-criteria search), kept for the whole run.
    FastSearchStore fastSearch;
    SelectionStore selection;
    // The last keyword line searched, for the keyword menu's "Résultat de la recherche".
    QString lastKeywordLine;
    // The query of the last full-text search while it is the current
    // selection (empty: the multi-criteria rows are); a multi-criteria search
    // takes the selection back.
    QString fullTextSelection;
    // The dossiers opened in this run, with their password when they have
    // one, in the order opened: where "Tous les dossiers ouverts" searches.
    QList<int> openedDossiers;

    std::unique_ptr<Database> database;
    std::unique_ptr<TDataModule1> dataModule;

    QString settingsFile() const { return paths.dataDir + m_settingsFileName; }
    void setSettingsFileName(const QString &name) { m_settingsFileName = name; }
    // The database file the connection is checked against: dbDir + [OLEDB] FileName.
    QString oledbDatabasePath() const { return paths.dbDir + dbConfig.OledbFileName; }
    bool DatabaseFileExists() const;
    // A server's database reached through the ODBC data source alone
    // (Provider ODBC with an empty [ODBC] Path): no database file here.
    bool UsesServerDataSource() const;

    // What the data module asks of the program.
    Database &sharedDatabase() override;
    void openConfiguredDatabase(Database &db) override;
    QString databaseFolder() const override { return paths.dbDir; }
    int openDossierId() const override { return CurrentDossierId; }
    QString takeArticleCode() override;

    // What no output may replace, from the folders above: the database and
    // its companions, the settings and ini files, the stored pictures and
    // files, the user's forms and scripts, the installation. Installed into
    // the write guard for the whole life of the context.
    ProtectedPlaces protectedPlaces() const;

private:
    QString m_settingsFileName;
};
