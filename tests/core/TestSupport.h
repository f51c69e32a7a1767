#pragma once

#include "app/AppContext.h"
#include "storage/Database.h"

#include <QDir>
#include <QFile>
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
    }
    QString root() const { return m_dir.path() + QLatin1Char('/'); }

    QString dbDir;
    QString file;
    AppContext context;

private:
    QTemporaryDir m_dir;
};
