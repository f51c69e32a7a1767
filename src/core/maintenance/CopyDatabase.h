#pragma once

#include <QList>
#include <QString>

#include <functional>

class Database;

// The number of rows of one table after a copy.
struct CopiedTable
{
    QString table;
    qint64 rows = 0;
    // Texts longer than the target's column holds, cut to its size (an
    // embedded archive written before the sizes were held everywhere).
    qint64 cutValues = 0;
};

// Copies every table of `source` into `target`, whose tables must exist and
// hold no row (but the schema-version row a new database starts with, which
// the source's replaces): rows with their keys, then the key counters of the
// target set past the highest key. One transaction on the target; the row
// counts of every table are compared with the source's before the commit, so
// a failure leaves the target as it was. Pictures and attached files are files
// of the data folder, not rows: they are not copied. `progress` is told the
// table being copied. Texts are cut to the sizes of the target's columns, so
// that a server never refuses a value for its length. Throws DbError with a
// French message, naming the table and the key of the row a failure stopped on.
QList<CopiedTable> CopyDatabase(Database &source, Database &target,
                                const std::function<void(const QString &table)> &progress = {});
