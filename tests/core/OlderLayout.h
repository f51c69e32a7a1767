/*
 * Builds a SQLite database in the older schema for tests by running the fixture schema file one
 * statement at a time, returning an empty text on success or the failing statement with the
 * engine's message.
 */
#pragma once

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

// A database of the program's older layout, made from its schema file one
// statement at a time. Returns an empty text, or what went wrong.
inline QString CreateOlderDatabase(const QString &path)
{
    QFile file(QStringLiteral(GAZETA_FIXTURES_DIR "/schema_133.sql"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("schema_133.sql unreadable");
    QStringList kept;
    // Comment lines are dropped before joining and splitting on ';', so text inside a '--' line
    // never ends up in a statement.
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')))
        if (!line.trimmed().startsWith(QLatin1String("--")))
            kept << line;
    QString error;
    {
        QSqlDatabase sql = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("older"));
        sql.setDatabaseName(path);
        if (!sql.open()) {
            error = sql.lastError().text();
        } else {
            for (const QString &statement : kept.join(QLatin1Char('\n')).split(QLatin1Char(';'))) {
                if (statement.trimmed().isEmpty())
                    continue;
                QSqlQuery q(sql);
                if (!q.exec(statement)) {
                    error = statement + QStringLiteral(": ") + q.lastError().text();
                    // The first statement that fails stops the build, and its text leads the
                    // error.
                    break;
                }
            }
            sql.close();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("older"));
    return error;
}
