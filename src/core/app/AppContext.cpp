#include "app/AppContext.h"

#include "app/AppConstants.h"
#include "storage/DataModule1.h"
#include "storage/Database.h"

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
