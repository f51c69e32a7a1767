/*
 * Holds the process-wide paths, db.ini values and settings, and answers the data module's
 * requests. It creates the shared Database on first use, opens it for the configured provider, and
 * hands out article codes through the dossier counter. The constructor registers protectedPlaces
 * with the write guard under this object's address. The guard's lambda builds the list from the
 * paths as they are when it is called. The destructor unregisters first, then releases the data
 * module before the database.
 */
#include "app/AppContext.h"

#include "app/AppConstants.h"
#include "app/CodeCounter.h"
#include "storage/DataModule1.h"
#include "storage/Database.h"
#include "storage/DbError.h"
#include "storage/TextHelpers.h"

#include <QDir>
#include <QFileInfo>

AppContext::AppContext()
    : m_settingsFileName(AppConstants::SettingsFileName())
{
    WriteGuard::InstallPlaces(this, [this] { return protectedPlaces(); });
}

AppContext::~AppContext()
{
    // The guard's lambda captures this, so it is removed before any member is torn down.
    WriteGuard::RemovePlaces(this);
    // The data module's datasets use the connection: they go first.
    dataModule.reset();
    database.reset();
}

bool AppContext::DatabaseFileExists() const
{
    return QFileInfo(oledbDatabasePath()).isFile();
}

bool AppContext::UsesServerDataSource() const
{
    // The path is trimmed first, so Provider "ODBC" with an OdbcPath of "  " counts as a server
    // source.
    return dbConfig.Provider == QLatin1String("ODBC") && dbConfig.OdbcPath.trimmed().isEmpty();
}

Database &AppContext::sharedDatabase()
{
    if (!database)
        database = std::make_unique<Database>();
    return *database;
}

void AppContext::openConfiguredDatabase(Database &db)
{
    // A data source used as the user defined it needs no file here; otherwise
    // the connection waits for the database file.
    if (!UsesServerDataSource() && !DatabaseFileExists())
        return;
    // Any earlier connection is closed before reopening. When the early return above is taken, db
    // is left untouched, open or not.
    db.close();
    const QString &provider = dbConfig.Provider;
    // The provider names are compared case-sensitively, so "odbc" reaches the DbError below.
    if (provider == QLatin1String("ODBC")) {
        db.openDataSource(dbConfig.OdbcName);
    } else if (provider == QLatin1String("OLEDB")) {
        db.openFile(oledbDatabasePath());
    } else {
        throw DbError(QStringLiteral("Le fournisseur de données \"%1\" du fichier db.ini est inconnu : "
                                     "les valeurs possibles sont OLEDB et ODBC.")
                          .arg(provider));
    }
}

QString AppContext::takeArticleCode()
{
    // A dossier id of 0, which the start-up uses, still takes a counter. Only a negative id or
    // automatic codes turned off give an empty code.
    if (!settings.AutoCalcCode || CurrentDossierId < 0)
        return {};
    const int counter = TakeDossierCodeCounter(database.get(), settingsFile(), CurrentDossierId);
    return settings.CodePrefix + ZeroPad(counter, settings.FormatCodeCount) + settings.CodeSufix;
}

ProtectedPlaces AppContext::protectedPlaces() const
{
    const AppPaths &p = paths;
    ProtectedPlaces result;
    // A path whose last part is empty, such as "" or one ending in "/", is skipped. Folders are
    // skipped only when empty.
    auto file = [&](const QString &path, const QString &what) {
        if (!QFileInfo(path).fileName().isEmpty())
            result.places.append({path, false, {}, what});
    };
    auto folder = [&](const QString &path, const QStringList &masks, const QString &what) {
        if (!path.isEmpty())
            result.places.append({path, true, masks, what});
    };
    const QString database = QStringLiteral("la base de données en service");
    QStringList databases;
    // Both the file name given for the provider and the OLEDB file are protected, even if they are
    // the same path. Each gets its companions, for example GAZETA.MDB-wal and GAZETA.MDB.lock.
    if (!p.dbDir.isEmpty() && !p.databaseFileName.isEmpty())
        databases << p.dbDir + p.databaseFileName;
    if (!p.dbDir.isEmpty())
        databases << oledbDatabasePath();
    for (const QString &path : std::as_const(databases))
        for (const char *suffix : {"", "-journal", "-wal", "-shm", ".lock"})
            file(path + QLatin1String(suffix), database);
    const QString settingsText = QStringLiteral("un fichier de réglages du programme");
    if (!p.dataDir.isEmpty()) {
        file(settingsFile(), settingsText);
        file(p.dataDir + QStringLiteral("db.ini"), settingsText);
        // Only files matching these masks are protected in the data folder itself. Its other files
        // are not.
        folder(p.dataDir,
               {QStringLiteral("*.ini"), QStringLiteral("*.def"), QStringLiteral("*.maj"),
                QStringLiteral("*.log"), QStringLiteral("*.lock"), QStringLiteral("Avertissement.txt")},
               settingsText);
        folder(p.dataDir + QStringLiteral("Reports/"), {},
               QStringLiteral("un modèle d'état de l'utilisateur"));
        folder(p.dataDir + QStringLiteral("Query/"), {}, QStringLiteral("une requête de l'utilisateur"));
        folder(p.dataDir + QStringLiteral("Stat/"), {}, QStringLiteral("une statistique de l'utilisateur"));
        folder(p.dataDir + QStringLiteral("Export/"), {QStringLiteral("*.xpt")},
               QStringLiteral("un script d'exportation de l'utilisateur"));
        // Backup/ goes into openFolders rather than the protected places. The upgrade's backup
        // copy is written under Backup/Maj/.
        result.openFolders << p.dataDir + QStringLiteral("Backup/");
    }
    // The system's and the user's ODBC data sources.
    const QString odbc = QStringLiteral("un fichier de réglages ODBC");
    file(QDir::homePath() + QStringLiteral("/.odbc.ini"), odbc);
    // The file named by ODBCINI is added only when the variable is set and not empty.
    if (!qEnvironmentVariableIsEmpty("ODBCINI"))
        file(qEnvironmentVariable("ODBCINI"), odbc);
    file(QDir::homePath() + QStringLiteral("/.odbcinst.ini"), odbc);
    file(QStringLiteral("/etc/odbc.ini"), odbc);
    file(QStringLiteral("/etc/odbcinst.ini"), odbc);
    if (!p.dbDir.isEmpty()) {
        folder(p.dbDir + QStringLiteral("Images/"), {}, QStringLiteral("une image stockée de la base"));
        folder(p.dbDir + QStringLiteral("Files/"), {}, QStringLiteral("un fichier joint de la base"));
        // Nothing but the database's own jobs writes in the database folder.
        folder(p.dbDir, {}, QStringLiteral("un fichier du dossier de la base de données"));
    }
    // The installation files, which the program never writes: the data
    // folder stays open when it is the program folder (portable use).
    if (!p.programDir.isEmpty() && p.dataDir != p.programDir) {
        folder(p.programDir, {}, QStringLiteral("un fichier d'installation du programme"));
        if (!p.dataDir.isEmpty())
            result.openFolders << p.dataDir;
    }
    return result;
}
