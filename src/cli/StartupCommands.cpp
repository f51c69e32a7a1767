/*
 * Runs the program's full start-up without windows and reports where it found its data. init stops
 * there; info also prints the schema version and the row count of every table. Both share
 * runStartup, which refuses any argument, runs Startup with console feedback and prints "name:
 * value" lines.
 */
#include "StartupCommands.h"

#include "CliFeedback.h"
#include "DossierOption.h"

#include "app/AppContext.h"
#include "app/SchemaVersion.h"
#include "app/Startup.h"
#include "maintenance/StandardStartupJobs.h"
#include "storage/Database.h"
#include "storage/DbError.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

void printLine(const QString &name, const QString &value)
{
    std::printf("%s: %s\n", name.toUtf8().constData(), value.toUtf8().constData());
}

int runStartup(const QStringList &args, bool withTables)
{
    if (!args.isEmpty()) {
        // The argument is reported through CommandFailure, but the exit code is forced to 2 as a
        // usage error.
        CommandFailure(QStringLiteral("Argument inattendu : %1").arg(args.first()));
        return 2;
    }
    AppContext context;
    CliFeedback feedback;
    Startup startup(context, feedback, StandardStartupJobs());
    startup.setProgramFolder(Startup::LocateProgramFolder(QCoreApplication::applicationDirPath()));
    if (!startup.Run())
        return 1;
    printLine(QStringLiteral("data_folder"), context.paths.dataDir);
    printLine(QStringLiteral("database_folder"), context.paths.dbDir);
    if (!context.paths.databaseFileName.isEmpty())
        printLine(QStringLiteral("database_file"), context.paths.dbDir + context.paths.databaseFileName);
    // Through ODBC the database is the data source's, whatever file may lie here.
    if (context.dbConfig.Provider == QLatin1String("ODBC"))
        printLine(QStringLiteral("data_source"), context.dbConfig.OdbcName);
    if (!withTables)
        return 0;
    Database &db = *context.database;
    if (!db.isOpen())
        return CommandFailure(QStringLiteral("La base de données n'est pas ouverte."));
    printLine(QStringLiteral("schema_version"), GetSchemaVersion(db));
    QStringList tables = db.tables();
    // Tables are sorted without regard to case, so the lines come in alphabetic order whatever
    // order the database lists them in.
    tables.sort(Qt::CaseInsensitive);
    try {
        // Each table name is placed in square brackets in the count query; the first database
        // error stops the listing with a failure.
        for (const QString &table : tables)
            printLine(QStringLiteral("rows ") + table,
                      db.scalar(QStringLiteral("SELECT COUNT(*) FROM [%1]").arg(table)).toString());
    } catch (const DbError &e) {
        return CommandFailure(e.message());
    }
    return 0;
}

} // namespace

int RunInitCommand(const QStringList &args)
{
    return runStartup(args, false);
}

int RunInfoCommand(const QStringList &args)
{
    return runStartup(args, true);
}
