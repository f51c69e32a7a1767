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
};

// Copies every table of `source` into `target`, whose tables must exist and
// hold no row (but the schema-version row a new database starts with, which
// the source's replaces): rows with their keys, then the key counters of the
// target set past the highest key. One transaction on the target; the row
// counts of every table are compared with the source's before the commit, so
// a failure leaves the target as it was. Pictures and attached files are files
// of the data folder, not rows: they are not copied. `progress` is told the
// table being copied. Throws DbError with a French message.
QList<CopiedTable> CopyDatabase(Database &source, Database &target,
                                const std::function<void(const QString &table)> &progress = {});
