/*
 * Maps the old franc symbols, in any case, to the euro sign; returns other symbols unchanged.
 */
#include "storage/CurrencySymbol.h"

QString EuroCurrencySymbol(const QString &symbol)
{
    const QString upper = symbol.toUpper();
    if (upper == QLatin1String("FF") || upper == QLatin1String("FR") || upper == QLatin1String("F"))
        return QStringLiteral("€");
    return symbol;
}
