#pragma once

#include "app/SelectionStore.h"
#include "search/Criteria.h"

#include <QString>

// What the rows of a selection mean to the search.

// Every row that holds anything must be one the window could have written:
// a caption of the criterion table, an operator =, >, <, >=, <=, a link word
// ET, OU or none, a value without control characters. False, with the
// French reason naming the row, for the first one that is not.
bool CheckSelectionRows(const SelectionStore &store, QString &reason);

// The multi-criteria WHERE text of the store for a dossier.
QString BuildSelectionWhere(const SelectionStore &store, int dossierId);
// True while the selection says more than the dossier condition.
bool HasSelectionCriteria(const SelectionStore &store, int dossierId);
