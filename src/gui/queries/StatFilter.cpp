/*
 * Builds the query condition dialog over the statistics folder, with the statistics' definition
 * words in the program folder's language.
 */
#include "queries/StatFilter.h"

#include "app/AppContext.h"
#include "app/LanguageText.h"

TStatFilter::TStatFilter(AppContext &context, const QString &caption, const QString &spec, QWidget *parent)
    : TQueryFilter(context, context.paths.statDir,
                   DefinitionWords::ForStatistics(LanguageTexts::ForProgram(context.paths.programDir)),
                   caption, spec, parent)
{
    setObjectName(QStringLiteral("StatFilter"));
}
