#pragma once

#include <QString>

// The currency symbol the program uses: the euro sign for the old franc
// symbols ("F", "FF", "FR"), any other symbol as it stands. The window, the
// reports and the HTML pages show prices with it.
QString EuroCurrencySymbol(const QString &symbol);
