/*
 * Runs the copy-database command: it checks its two arguments, starts the program without windows,
 * closes the program's own datasets, opens the ODBC data source and copies in the direction the
 * flag chose. Usage errors exit with 2 and failures with 1 through CommandFailure.
 */
#include "DatabaseCommands.h"

#include "DossierOption.h"

#include "app/AppContext.h"
#include "maintenance/CopyDatabase.h"
#include "storage/DataModule1.h"
#include "storage/Database.h"
#include "storage/DbError.h"

#include <cstdio>

int RunCopyDatabaseCommand(const QStringList &args)
{
    // Both flags need exactly two arguments, so when the size is not 2 both are false and the
    // check below ends before args.at(1) is read.
    const bool toOdbc = args.size() == 2 && args.at(0) == QLatin1String("--to-odbc");
    const bool fromOdbc = args.size() == 2 && args.at(0) == QLatin1String("--from-odbc");
    if ((!toOdbc && !fromOdbc) || args.at(1).isEmpty()) {
        std::fprintf(stderr, "Utilisation : gazeta-cli copy-database --to-odbc SOURCE_ODBC | --from-odbc "
                             "SOURCE_ODBC\n");
        return 2;
    }
    AppContext context;
    if (!StartWithoutWindows(context))
        return 1;
    // Nothing else reads the program's database during the copy.
    for (Dataset *d : context.dataModule->datasets())
        d->close();
    Database server;
    try {
        server.openDataSource(args.at(1));
    } catch (const DbError &e) {
        return CommandFailure(
            QStringLiteral("La source de données ODBC %1 ne s'ouvre pas : %2").arg(args.at(1), e.message()));
    }
    Database &local = *context.database;
    // The self-copy check applies only to a non-SQLite local database whose data source name is
    // the same text as the argument.
    if (local.engine() != Database::Engine::SQLite && local.dataSourceName() == args.at(1))
        return CommandFailure(QStringLiteral("La base de données ne peut pas être copiée sur elle-même."));
    try {
        // The table list goes to standard output as "rows TABLE: N" lines. Texts that were cut to
        // fit a destination column are reported per table on the error output.
        const QList<CopiedTable> tables = toOdbc ? CopyDatabase(local, server) : CopyDatabase(server, local);
        for (const CopiedTable &t : tables) {
            std::printf("rows %s: %lld\n", t.table.toUtf8().constData(), static_cast<long long>(t.rows));
            if (t.cutValues > 0)
                std::fprintf(
                    stderr, "%s\n",
                    QStringLiteral("Table %1 : %2 texte(s) plus long(s) que leur colonne dans la base de "
                                   "destination, coupé(s) à sa taille.")
                        .arg(t.table)
                        .arg(t.cutValues)
                        .toUtf8()
                        .constData());
        }
    } catch (const DbError &e) {
        return CommandFailure(e.message());
    }
    return 0;
}
