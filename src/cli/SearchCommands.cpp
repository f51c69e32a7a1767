/*
 * Turns a criteria file into the WHERE text of the multi-criteria search for one dossier, then
 * either prints that text or runs the search and lists the articles found. Both commands share
 * prepare. It parses the options, reads the criteria file before the dossier opens, and copies the
 * selection into the context, from which BuildSelectionWhere takes it.
 */
#include "SearchCommands.h"

#include "DossierOption.h"

#include "app/AppContext.h"
#include "search/CriteriaFile.h"
#include "search/CriteriaSearch.h"
#include "search/SelectionCriteria.h"
#include "storage/DataModule1.h"
#include "storage/Dataset.h"
#include "storage/DbError.h"

#include <cstdio>
#include <exception>

namespace {

// Reads the file, opens the dossier and builds the WHERE text; 0 when
// done, the exit code otherwise.
int prepare(const char *command, const QStringList &args, AppContext &context, QString &where)
{
    DossierOption option;
    QString error;
    // Exactly one argument, the criteria file, must remain after the dossier options.
    if (!ParseDossierOptions(args, option, error) || option.rest.size() != 1) {
        if (!error.isEmpty())
            std::fprintf(stderr, "%s\n", error.toUtf8().constData());
        std::fprintf(stderr, "Utilisation : gazeta-cli %s FICHIER.req --dossier D [--password P]\n", command);
        return 2;
    }
    SelectionStore store;
    try {
        // A bad criteria file fails before StartInDossier, so the database is never opened for it.
        ReadCriteriaFile(option.rest.first(), store);
    } catch (const std::exception &e) {
        return CommandFailure(QString::fromUtf8(e.what()));
    }
    const int dossier = StartInDossier(context, option);
    if (dossier < 0)
        return 1;
    context.selection = store;
    where = BuildSelectionWhere(context.selection, dossier);
    return 0;
}

} // namespace

int RunWhereCommand(const QStringList &args)
{
    AppContext context;
    QString where;
    if (const int code = prepare("where", args, context, where))
        return code;
    std::printf("%s\n", where.toUtf8().constData());
    return 0;
}

int RunSearchCommand(const QStringList &args)
{
    AppContext context;
    QString where;
    if (const int code = prepare("search", args, context, where))
        return code;
    try {
        Dataset &query = context.dataModule->SearchQuery();
        // Rows are printed in the order SearchResultRows gives them, Id, a tab, then the title;
        // the query is closed after the last line.
        OpenSearchQuery(query, where);
        for (const SearchResultRow &row : SearchResultRows(query))
            std::printf("%lld\t%s\n", static_cast<long long>(row.id), row.title.toUtf8().constData());
        query.close();
    } catch (const DbError &e) {
        return CommandFailure(e.message());
    } catch (const std::exception &e) {
        return CommandFailure(QString::fromUtf8(e.what()));
    }
    return 0;
}
