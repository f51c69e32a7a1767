/*
 * Reads, writes and judges the schema version kept in the OBJECT_VAL_STR row whose ID_CLASS,
 * ID_ATTRIBUTE and USERID are all -99. GetSchemaVersion and SetSchemaVersion go through the
 * Database wrapper. ReadFileSchemaVersion opens a file read-only on its own Qt SQL connection.
 * ClassifySchemaVersion compares a version text with AppConstants::Version through VersionNumber.
 * NewerDatabaseText and UnknownVersionText word the end of a refusal.
 */
#include "app/SchemaVersion.h"

#include "app/AppConstants.h"
#include "storage/Database.h"
#include "storage/DbError.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>

QString GetSchemaVersion(Database &db, const QString &table, const QString &column)
{
    // A DbError, such as a missing table or column, gives "0" like a missing row, so callers treat
    // an unreadable version and an absent one alike.
    try {
        const QVariant v = db.scalar(QStringLiteral("SELECT [%1] FROM [%2] WHERE [ID_CLASS]=-99 AND "
                                                    "[ID_ATTRIBUTE]=-99 AND [USERID]=-99")
                                         .arg(column, table));
        if (!v.isValid())
            return QStringLiteral("0");
        return v.toString();
    } catch (const DbError &) {
        return QStringLiteral("0");
    }
}

void SetSchemaVersion(Database &db, const QString &table, const QString &column, const QString &version)
{
    const QString where = QStringLiteral(" WHERE [ID_CLASS]=-99 AND [ID_ATTRIBUTE]=-99 AND [USERID]=-99");
    // Counting first decides between an insert that also fills the three -99 keys and an update of
    // the one column.
    const QVariant count = db.scalar(QStringLiteral("SELECT COUNT(*) FROM [%1]").arg(table) + where);
    if (count.toInt() == 0)
        db.exec(QStringLiteral(
                    "INSERT INTO [%1] ([%2], [ID_CLASS], [ID_ATTRIBUTE], [USERID]) VALUES (?, -99, -99, -99)")
                    .arg(table, column),
                {version});
    else
        db.exec(QStringLiteral("UPDATE [%1] SET [%2]=?").arg(table, column) + where, {version});
}

int VersionNumber(const QString &text)
{
    QString digits = text;
    // Only the first point goes: "1.36" gives 136, "1.2" gives 12, and "1.37.0" becomes "137.0",
    // which toInt rejects, so it gives 0.
    const qsizetype point = digits.indexOf(QLatin1Char('.'));
    if (point >= 0)
        digits.remove(point, 1);
    bool ok = false;
    const int value = digits.trimmed().toInt(&ok);
    return ok ? value : 0;
}

QString ReadFileSchemaVersion(const QString &databaseFile)
{
    // Qt connection names are process-wide; the atomic counter gives each call its own name, even
    // when calls run at once.
    static QAtomicInt counter;
    const QString name = QStringLiteral("gazeta-version-%1").arg(counter.fetchAndAddRelaxed(1));
    QString version = QStringLiteral("0");
    if (!QFileInfo(databaseFile).isFile())
        return version;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(databaseFile);
        // Read-only, so nothing is written to the file. The busy timeout waits up to 5000 ms for
        // another process's lock instead of failing at once.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
        if (db.open()) {
            // An older layout keeps the version in VAL.
            const QSqlRecord columns = db.record(QStringLiteral("OBJECT_VAL_STR"));
            // A missing table gives an empty record; the column choice then does not matter,
            // because the check below stops on an empty record.
            const QString column =
                columns.indexOf(QStringLiteral("VAL")) >= 0 ? QStringLiteral("VAL") : QStringLiteral("VALUE");
            QSqlQuery q(db);
            // A missing table, a failed query or no matching row leaves version at "0".
            if (!columns.isEmpty() &&
                q.exec(QStringLiteral(
                           "SELECT \"%1\" FROM OBJECT_VAL_STR WHERE ID_CLASS=-99 AND ID_ATTRIBUTE=-99 "
                           "AND USERID=-99")
                           .arg(column)) &&
                q.next())
                version = q.value(0).toString();
            q.finish();
            db.close();
        }
    }
    // Runs after the block has closed, so no QSqlDatabase or QSqlQuery still uses the connection
    // when it is removed.
    QSqlDatabase::removeDatabase(name);
    return version;
}

bool IsNewerThanProgram(const QString &databaseVersion)
{
    return ClassifySchemaVersion(databaseVersion) == SchemaVersionKind::Newer;
}

QString NewerDatabaseText(const QString &databaseVersion)
{
    return QStringLiteral("de la version %1, plus récente que ce programme (version %2)")
        .arg(databaseVersion, AppConstants::Version);
}

QString SchemaVersionColumn(Database &db)
{
    // A failure to list the columns falls back to VALUE, the newer layout's column.
    try {
        for (const QString &column : db.columns(QStringLiteral("OBJECT_VAL_STR")))
            if (column.compare(QLatin1String("VAL"), Qt::CaseInsensitive) == 0)
                return QStringLiteral("VAL");
    } catch (const DbError &) {
    }
    return QStringLiteral("VALUE");
}

SchemaVersionKind ClassifySchemaVersion(const QString &text)
{
    // Exact text comparison first, so the program's own spelling is Current before any number is
    // taken.
    if (text == AppConstants::Version)
        return SchemaVersionKind::Current;
    // The versions this line of programs wrote: "1.2", "1.20", "1.35". A
    // wider reading ("2.0" as 20, "1.37.0" as 0) once took later or foreign
    // labels for older ones and upgraded them.
    static const QRegularExpression known(QStringLiteral("^1\\.[0-9]{1,2}$"));
    // Requires "1." and one or two digits: "1.2" and "1.35" pass, while "2.0", "1.37.0" and "1,99"
    // are Unknown.
    if (!known.match(text).hasMatch())
        return SchemaVersionKind::Unknown;
    const int number = VersionNumber(text);
    const int current = VersionNumber(AppConstants::Version);
    // Compares the numbers without the point. If the program's version were 1.36 (136), "1.2" (12)
    // would be Older and "1.40" (140) Newer.
    return number < current   ? SchemaVersionKind::Older
           : number > current ? SchemaVersionKind::Newer
                              : SchemaVersionKind::Unknown; // "1.360"-like spellings of the current one
}

QString UnknownVersionText(const QString &databaseVersion)
{
    // GetSchemaVersion and ReadFileSchemaVersion say "0" for a missing row.
    if (databaseVersion == QLatin1String("0"))
        return QStringLiteral(
                   "sans numéro de version, que ce programme (version %1) ne sait pas mettre à jour")
            .arg(AppConstants::Version);
    // Any other text is quoted back as it stands.
    return QStringLiteral("de la version « %1 », que ce programme (version %2) ne connaît pas")
        .arg(databaseVersion, AppConstants::Version);
}
