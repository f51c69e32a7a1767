/*
 * Runs the keywords command. Once the shared dossier options leave exactly one positional argument
 * as the keyword line, the dossier is opened and each row that ScanKeywords returns is printed as
 * the article Id and the title column, separated by a tab.
 */
#include "KeywordCommands.h"

#include "DossierOption.h"

#include "app/AppContext.h"
#include "search/KeywordSearch.h"
#include "storage/Database.h"
#include "storage/DbError.h"

#include <cstdio>

int RunKeywordsCommand(const QStringList &args)
{
    DossierOption option;
    QString error;
    // Exit code 2 for wrong arguments, apart from 1 for a dossier that cannot be opened or a
    // database error.
    if (!ParseDossierOptions(args, option, error) || option.rest.size() != 1) {
        if (!error.isEmpty())
            std::fprintf(stderr, "%s\n", error.toUtf8().constData());
        std::fprintf(stderr, "Utilisation : gazeta-cli keywords \"MOTS CLÉS\" --dossier D [--password P]\n");
        return 2;
    }
    AppContext context;
    const int dossier = StartInDossier(context, option);
    if (dossier < 0)
        return 1;
    try {
        const QList<KeywordResultRow> rows = ScanKeywords(*context.database, dossier, option.rest.first());
        for (const KeywordResultRow &row : rows)
            std::printf("%lld\t%s\n", static_cast<long long>(row.Id),
                        row.value(KeywordColumn::Title).toString().toUtf8().constData());
    } catch (const DbError &e) {
        return CommandFailure(e.message());
    }
    return 0;
}
