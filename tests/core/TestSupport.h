#pragma once

#include "app/AppContext.h"
#include "storage/Database.h"
#include "storage/WriteGuard.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

inline QString TemplateDatabasePath()
{
    return QStringLiteral(GAZETA_PROGRAM_DIR "/Ressources/DB/Data/Access/GAZETA.MDB");
}

// A scratch folder that also stands in for the user's home and runtime folder,
// so that the data-folder rule and the instance lock stay inside it.
// While it lives, outputs replace existing files, as when the user answers
// yes (a test that writes the same output again).
class ReplaceOutputs
{
public:
    ReplaceOutputs()
    {
        WriteGuard::SetReplaceQuestion({[](const QString &) { return true; }, nullptr});
    }
    ~ReplaceOutputs() { WriteGuard::SetReplaceQuestion({}); }
    ReplaceOutputs(const ReplaceOutputs &) = delete;
    ReplaceOutputs &operator=(const ReplaceOutputs &) = delete;
};

class TempHome
{
public:
    TempHome()
    {
        m_oldHome = qgetenv("HOME");
        m_oldRuntime = qgetenv("XDG_RUNTIME_DIR");
        m_oldOdbc = qgetenv("ODBCINI");
        home = m_dir.path() + QStringLiteral("/home");
        runtime = m_dir.path() + QStringLiteral("/run");
        QDir().mkpath(home);
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("HOME", home.toLocal8Bit());
        qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
        // unixODBC finds the user's data sources through the password database,
        // not HOME: point it at the scratch home explicitly.
        qputenv("ODBCINI", (home + QStringLiteral("/.odbc.ini")).toLocal8Bit());
    }
    ~TempHome()
    {
        qputenv("HOME", m_oldHome);
        qputenv("XDG_RUNTIME_DIR", m_oldRuntime);
        if (m_oldOdbc.isEmpty())
            qunsetenv("ODBCINI");
        else
            qputenv("ODBCINI", m_oldOdbc);
    }
    QString path() const { return m_dir.path(); }

    QString home;
    QString runtime;

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome;
    QByteArray m_oldRuntime;
    QByteArray m_oldOdbc;
};

// The database tests run on the embedded engine, and a second time on a
// PostgreSQL server (GAZETA_TEST_ENGINE=postgresql) started by
// tests/postgresql/server, whose Unix socket folder is GAZETA_TEST_PG_SOCKET.
inline bool OnServerEngine()
{
    return qgetenv("GAZETA_TEST_ENGINE") == "postgresql";
}

// Skips a test that only makes sense on the embedded engine (its file).
#define SKIP_ON_SERVER_ENGINE(reason)                                                                        \
    do {                                                                                                     \
        if (OnServerEngine())                                                                                \
            GTEST_SKIP() << (reason);                                                                        \
    } while (false)

// An ODBC connection string to one database of the test server.
inline QString ServerConnectionString(const QString &database)
{
    return QStringLiteral("DRIVER={PostgreSQL Unicode};Servername=%1;Port=5432;Database=%2;Username=gazeta")
        .arg(qEnvironmentVariable("GAZETA_TEST_PG_SOCKET"), database);
}

// Runs one statement on the server's maintenance database; false with the
// server's message in `error` when it fails.
inline bool RunOnServer(const QString &sql, QString *error = nullptr)
{
    const QString name = QStringLiteral("gazeta-test-admin");
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::contains(name)
                              ? QSqlDatabase::database(name, false)
                              : QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name);
        db.setDatabaseName(ServerConnectionString(QStringLiteral("postgres")));
        if (!db.isOpen() && !db.open()) {
            if (error)
                *error = db.lastError().text();
            return false;
        }
        QSqlQuery q(db);
        ok = q.exec(sql);
        if (!ok && error)
            *error = q.lastError().text();
    }
    return ok;
}

// Makes the engine refuse a change with `message`, as a full disk or a lock
// would: `event` is e.g. "BEFORE INSERT ON ARTICLE", `when` an optional
// condition (NEW.Title = 'x', or a subquery).
inline void RefuseChanges(Database &db, const QString &name, const QString &event, const QString &when,
                          const QString &message)
{
    if (OnServerEngine()) {
        db.exec(QStringLiteral("CREATE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF %2 THEN "
                               "RAISE EXCEPTION '%3'; END IF; RETURN COALESCE(NEW, OLD); END $$")
                    .arg(name, when.isEmpty() ? QStringLiteral("TRUE") : QStringLiteral("(%1)").arg(when),
                         message));
        db.exec(QStringLiteral("CREATE TRIGGER %1 %2 FOR EACH ROW EXECUTE FUNCTION %1()").arg(name, event));
    } else {
        db.exec(QStringLiteral("CREATE TRIGGER %1 %2 %3 BEGIN SELECT RAISE(ABORT, '%4'); END")
                    .arg(name, event, when.isEmpty() ? QString() : QStringLiteral("WHEN ") + when, message));
    }
}

// Takes back a refusal made by RefuseChanges on `table`.
inline void AllowChanges(Database &db, const QString &name, const QString &table)
{
    if (OnServerEngine()) {
        db.exec(QStringLiteral("DROP TRIGGER %1 ON %2").arg(name, table));
        db.exec(QStringLiteral("DROP FUNCTION %1()").arg(name));
    } else {
        db.exec(QStringLiteral("DROP TRIGGER %1").arg(name));
    }
}

// Rows inserted with their keys written out leave the server's key counters
// behind: they are moved past the highest key of every table, as the
// embedded engine does by itself.
inline void CatchUpKeyCounters(Database &db)
{
    if (!OnServerEngine())
        return;
    db.exec(QStringLiteral(
        "DO $$ DECLARE r record; BEGIN FOR r IN SELECT table_name, column_name FROM "
        "information_schema.columns "
        "WHERE table_schema = current_schema() AND column_default ~ '^nextval' LOOP EXECUTE format('SELECT "
        "setval(pg_get_serial_sequence(%L, %L), COALESCE((SELECT MAX(%I) FROM %I), 0) + 1, false)', "
        "r.table_name, r.column_name, r.column_name, r.table_name); END LOOP; END $$"));
}

// A copy of the empty template database in a scratch folder, laid out as the
// database folder (Access/, Images/, Files/), with a context pointing at it.
class ScratchDatabase
{
public:
    ScratchDatabase()
    {
        dbDir = m_dir.path() + QStringLiteral("/Data/");
        QDir().mkpath(dbDir + QStringLiteral("Access"));
        QDir().mkpath(dbDir + QStringLiteral("Images"));
        QDir().mkpath(dbDir + QStringLiteral("Files"));
        file = dbDir + QStringLiteral("Access/GAZETA.MDB");
        EXPECT_TRUE(QFile::copy(TemplateDatabasePath(), file));
        QFile(file).setPermissions(QFile(file).permissions() | QFileDevice::WriteOwner);
        context.paths.dataDir = m_dir.path() + QLatin1Char('/');
        context.paths.dbDir = dbDir;
        context.paths.databaseFileName = QStringLiteral("Access/GAZETA.MDB");
        if (OnServerEngine()) {
            // A fresh database of its own on the server, made from the loaded
            // schema; the file stays, as the connection rule asks for it.
            static int counter = 0;
            m_serverDatabase =
                QStringLiteral("gazeta_t%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
            QString error;
            EXPECT_TRUE(RunOnServer(
                QStringLiteral("CREATE DATABASE %1 TEMPLATE gazeta_template").arg(m_serverDatabase), &error))
                << error.toStdString()
                << "\nLe serveur PostgreSQL des tests n'est pas démarré (tests/postgresql/server).";
            context.dbConfig.Provider = QStringLiteral("ODBC");
            context.dbConfig.OdbcName = ServerConnectionString(m_serverDatabase);
            context.dbConfig.OdbcPath.clear();
        }
    }
    ~ScratchDatabase()
    {
        if (!m_serverDatabase.isEmpty())
            RunOnServer(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_serverDatabase));
    }
    ScratchDatabase(const ScratchDatabase &) = delete;
    ScratchDatabase &operator=(const ScratchDatabase &) = delete;

    // Opens `db` on this scratch database, on the engine of the test run.
    void open(Database &db) const
    {
        if (m_serverDatabase.isEmpty())
            db.openFile(file);
        else
            db.openDataSource(context.dbConfig.OdbcName);
    }
    QString root() const { return m_dir.path() + QLatin1Char('/'); }
    // The odbc.ini lines of a data source reaching this database on the
    // engine of the test run (the SQLite driver on the file otherwise).
    QByteArray dataSourceLines() const
    {
        if (m_serverDatabase.isEmpty())
            return "Driver = SQLite3\nDatabase = " + file.toUtf8() + '\n';
        return "Driver = PostgreSQL Unicode\nServername = " + qgetenv("GAZETA_TEST_PG_SOCKET") +
               "\nPort = 5432\nDatabase = " + m_serverDatabase.toUtf8() + "\nUsername = gazeta\n";
    }

    QString dbDir;
    QString file;
    AppContext context;

private:
    QTemporaryDir m_dir;
    QString m_serverDatabase;
};
