#pragma once

#include <QString>

class Database;

// The schema version kept in the OBJECT_VAL_STR row whose three keys are -99.
QString GetSchemaVersion(Database &db, const QString &table = QStringLiteral("OBJECT_VAL_STR"),
                         const QString &column = QStringLiteral("VALUE"));
// Inserts or updates that row. Throws DbError.
void SetSchemaVersion(Database &db, const QString &table, const QString &column, const QString &version);
// The column of OBJECT_VAL_STR that holds the version: VAL in older layouts, else VALUE.
QString SchemaVersionColumn(Database &db);
// "1.36" -> 136: the first point removed, 0 when the rest is not a number.
int VersionNumber(const QString &text);

// The version stored in a database file, read without writing anything to
// it (not even the sort keys an ordinary opening repairs): "0" when the file
// has none or cannot be read.
QString ReadFileSchemaVersion(const QString &databaseFile);
// Whether a database of this version is newer than the program, which then
// must not change it.
bool IsNewerThanProgram(const QString &databaseVersion);
// "… de la version 1.40, plus récente que ce programme (version 1.34) …": the
// end of a refusal, naming both versions.
QString NewerDatabaseText(const QString &databaseVersion);

// What the program makes of a database's version text.
enum class SchemaVersionKind {
    Current, // the program's own
    Older,   // "1." and one or two digits below it: a version the upgrade script brings forward
    Newer,   // "1." and one or two digits above it: a later program's, never changed here
    Unknown, // anything else ("2.0", "1.37.0", "10.1", "1,99", "", no version row): never upgraded
};
SchemaVersionKind ClassifySchemaVersion(const QString &text);
// "… porte la version « 2.0 », que ce programme ne connaît pas …": the end of
// a refusal naming the version (or saying there is none).
QString UnknownVersionText(const QString &databaseVersion);
