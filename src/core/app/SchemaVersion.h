#pragma once

#include <QString>

class Database;

// The schema version kept in the OBJECT_VAL_STR row whose three keys are -99.
QString GetSchemaVersion(Database &db, const QString &table = QStringLiteral("OBJECT_VAL_STR"),
                         const QString &column = QStringLiteral("VALUE"));
// Inserts or updates that row. Throws DbError.
void SetSchemaVersion(Database &db, const QString &table, const QString &column, const QString &version);
// "1.34" -> 134: the first point removed, 0 when the rest is not a number.
int VersionNumber(const QString &text);
