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

// How the copy treats the rows the target already holds.
enum class CopyMode {
    // The target holds no row but those a new database starts with (the
    // schema-version row, the tree versions), which the source's replace; a
    // target with rows of its own is refused.
    IntoEmpty,
    // Every table of the target is emptied then filled from the source, in
    // the copy's one transaction: a restore. The source must hold every
    // table of the target.
    ReplaceAll,
};

// Tables a copy never reads nor writes: the server's change log (each
// server keeps its own) and the full-text index (each engine builds its own).
bool IsTableLeftOutOfCopies(const QString &table);

// Copies every table of `source` into `target`, whose tables must exist (see
// CopyMode for the rows they may hold): rows with their keys, then the key
// counters of the target set past the highest key (never moved back, so
// that a copy undone leaves no counter behind the keys kept). A server
// source is read in one read-only snapshot transaction, ended whatever
// happens, so that the copy is the archive of one moment. One transaction
// on the target; the row
// counts of every table are compared with the source's before the commit, so
// a failure leaves the target as it was. Pictures and attached files are files
// of the data folder, not rows: they are not copied. `progress` is told the
// table being copied. Texts are cut to the sizes of the target's columns, so
// that a server never refuses a value for its length. Throws DbError with a
// French message, naming the table and the key of the row a failure stopped on.
QList<CopiedTable> CopyDatabase(Database &source, Database &target,
                                const std::function<void(const QString &table)> &progress = {},
                                CopyMode mode = CopyMode::IntoEmpty);

// The tables CopyDatabase copies from `source`, in their order.
QStringList CopiedTables(Database &source);

// Reads every text of the tables a copy takes and checks it as a copy would
// (StoredTextProblem against the database's own column sizes): for an
// archive that replaces the live file without a copy, a restore. Throws
// DbError naming the table, the row and the field of the first text refused.
void CheckCopiedTexts(Database &source);
