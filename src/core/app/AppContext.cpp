#include "app/AppContext.h"

#include "app/AppConstants.h"
#include "app/CodeCounter.h"
#include "storage/DataModule1.h"
#include "storage/Database.h"
#include "storage/DbError.h"
#include "storage/TextHelpers.h"

#include <QFileInfo>

AppContext::AppContext()
    : m_settingsFileName(AppConstants::SettingsFileName())
{}

AppContext::~AppContext()
{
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
    db.close();
    const QString &provider = dbConfig.Provider;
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
    if (!settings.AutoCalcCode || CurrentDossierId < 0)
        return {};
    const int counter = TakeDossierCodeCounter(database.get(), settingsFile(), CurrentDossierId);
    return settings.CodePrefix + ZeroPad(counter, settings.FormatCodeCount) + settings.CodeSufix;
}
