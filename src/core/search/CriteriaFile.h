#pragma once

#include "search/SelectionCriteria.h"

#include <QString>

// Criteria files (.req): one selection store as its 2945 bytes, no header.

// Reads the first record of the file into the store. Throws
// std::runtime_error with a French message when the file cannot be read,
// is shorter than a record or holds a text length beyond its field; the
// store is left unchanged then.
void ReadCriteriaFile(const QString &path, SelectionStore &store);
// Writes the store as the whole file, through a temporary file renamed over
// the target, so that a failure leaves the former file as it was. Throws
// std::runtime_error with a French message on failure.
void WriteCriteriaFile(const QString &path, const SelectionStore &store);
