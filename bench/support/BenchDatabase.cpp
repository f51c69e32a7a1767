#include "support/BenchDatabase.h"

#include "storage/CopyDatabase.h"
#include "storage/Database.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

QString BenchDatabasePath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/bench100k.mdb");
}

QString EnsureBenchDatabase(bool force)
{
    const QString path = BenchDatabasePath();
    if (QFileInfo::exists(path) && !force)
        return path;
    QFile::remove(path);
    const QString temp = path + QStringLiteral(".tmp");
    QFile::remove(temp);
    QFile::copy(QStringLiteral(GAZETA_PROGRAM_DIR "/Ressources/DB/Data/Access/GAZETA.MDB"), temp);
    QFile(temp).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    std::fprintf(stderr, "Generating the benchmark database (100,000 articles)...\n");
    {
        Database db;
        db.openFile(temp);
        db.exec(QStringLiteral("BEGIN"));
        const char *const statements[] = {
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<10) "
            "INSERT INTO PROFILES (ID, LoginName, FullName) SELECT i, 'Dossier ' || i, 'Documentaliste' FROM "
            "n",
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<500) "
            "INSERT INTO PUBLISHER (Id, Id_File, Title, City) SELECT i, -1, 'Editeur ' || i, 'Paris' FROM n",
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<2000) "
            "INSERT INTO MAGAZINE (Id, Id_File, Id_Publisher, Title, MagType, Format) "
            "SELECT i, -1, 1 + (i % 500), 'Magazine ' || i, 'Mensuel', 'A4' FROM n",
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<5000) "
            "INSERT INTO AUTHOR (Id, Id_File, Name, RealName, Category) "
            "SELECT i, -1, 'Auteur ' || i, 'Nom civil ' || i, 'Journaliste' FROM n",
            // Keyword texts as documentalists type them: five subjects out of
            // forty, separated by "; " (about 60 characters).
            "CREATE TEMP TABLE VOCABULARY (n INTEGER PRIMARY KEY, w TEXT)",
            "INSERT INTO VOCABULARY (n, w) VALUES (0, 'football'), (1, 'rugby à XV'), (2, 'coupe du monde'), "
            "(3, 'tennis'), (4, 'Roland-Garros'), (5, 'cyclisme'), (6, 'Tour de France'), "
            "(7, 'jeux olympiques'), (8, 'athlétisme'), (9, 'natation'), (10, 'basket-ball'), (11, "
            "'handball'), "
            "(12, 'formule 1'), (13, 'boxe'), (14, 'ski alpin'), (15, 'équipe de France'), (16, "
            "'championnat'), "
            "(17, 'transfert'), (18, 'entraîneur'), (19, 'dopage'), (20, 'arbitrage'), (21, 'stade'), "
            "(22, 'supporters'), (23, 'finale'), (24, 'record du monde'), (25, 'politique'), "
            "(26, 'élections'), (27, 'économie'), (28, 'Bourse'), (29, 'culture'), (30, 'cinéma'), "
            "(31, 'festival'), (32, 'musique'), (33, 'littérature'), (34, 'santé'), (35, 'environnement'), "
            "(36, 'climat'), (37, 'Europe'), (38, 'Paris'), (39, 'l''Equipe')",
            // Dossier 1 holds 10,000 articles, the nine others 10,000 each as well.
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<100000) "
            "INSERT INTO ARTICLE (Id, Id_File, Id_Magazine, Title, Code, Subject, Reference, Category, "
            "Location, "
            "PressDate, PressYear, PressMonth, Country, [Language], Comment, Keyword) "
            "SELECT i, 1 + ((i - 1) / 10000), 1 + (i % 2000), "
            "'Article ' || printf('%06d', (i * 7919) % 100003), 'C' || i, 'Sujet ' || (i % 97), 'Réf. ' || "
            "i, "
            "'Sport/Football', 'Europe/France/Paris', "
            "printf('%04d-%02d-%02d', 1990 + (i % 30), 1 + (i % 12), 1 + (i % 28)), 1990 + (i % 30), "
            "'Janvier', "
            "'France', 'Français', 'Commentaire de l''article ' || i, "
            "(SELECT w FROM VOCABULARY WHERE n = i % 40) || '; ' || "
            "(SELECT w FROM VOCABULARY WHERE n = (i * 7 + 3) % 40) || '; ' || "
            "(SELECT w FROM VOCABULARY WHERE n = (i * 13 + 11) % 40) || '; ' || "
            "(SELECT w FROM VOCABULARY WHERE n = (i / 3) % 40) || '; ' || "
            "(SELECT w FROM VOCABULARY WHERE n = (i / 7 + 17) % 40) FROM n",
            "DROP TABLE VOCABULARY",
            "INSERT INTO L_AUTHOR (Id_File, Id_Author, Id_Ref, Category) "
            "SELECT Id_File, 1 + (Id % 5000), Id, 'Rédacteur' FROM ARTICLE",
            "INSERT INTO L_AUTHOR (Id_File, Id_Author, Id_Ref, Category) "
            "SELECT Id_File, 1 + ((Id * 13) % 5000), Id, 'Photographe' FROM ARTICLE",
        };
        for (const char *sql : statements)
            db.exec(QString::fromUtf8(sql));
        db.exec(QStringLiteral("COMMIT"));
        db.exec(QStringLiteral("ANALYZE"));
        db.close();
    }
    QFile::rename(temp, path);
    return path;
}

double PeakMemoryMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

QString BenchDataSource()
{
    return qEnvironmentVariable("GAZETA_BENCH_ODBC");
}

void OpenBenchDatabase(Database &db)
{
    const QString source = BenchDataSource();
    if (source.isEmpty()) {
        db.openFile(EnsureBenchDatabase());
        return;
    }
    db.openDataSource(source);
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM ARTICLE")).toLongLong() > 0)
        return;
    Database file;
    file.openFile(EnsureBenchDatabase());
    std::fprintf(stderr, "Copying the benchmark database into the data source...\n");
    QElapsedTimer timer;
    timer.start();
    const QList<CopiedTable> tables = CopyDatabase(file, db);
    qint64 rows = 0;
    for (const CopiedTable &t : tables)
        rows += t.rows;
    std::fprintf(stderr, "copy-database: %lld rows in %.1f s\n", static_cast<long long>(rows),
                 double(timer.elapsed()) / 1000.0);
}
