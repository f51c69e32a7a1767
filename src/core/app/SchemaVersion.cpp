#include "app/SchemaVersion.h"

#include "storage/Database.h"

QString GetSchemaVersion(Database &db, const QString &table, const QString &column)
{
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
    const qsizetype point = digits.indexOf(QLatin1Char('.'));
    if (point >= 0)
        digits.remove(point, 1);
    bool ok = false;
    const int value = digits.trimmed().toInt(&ok);
    return ok ? value : 0;
}
