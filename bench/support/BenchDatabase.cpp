/*
 * Builds and opens the database the benchmarks measure. ParseBenchArguments sets the article count
 * that every other function here reads, so it must run first. EnsureBenchDatabase fills a copy of
 * the program's template database with rows generated by SQL and scaled to that count, in a single
 * transaction. OpenBenchDatabase either opens that file or, when GAZETA_BENCH_ODBC names a data
 * source with an empty ARTICLE table, copies the file into that source. Small helpers read peak
 * memory, CPU time and the median of timing samples.
 */
#include "support/BenchDatabase.h"

#include "maintenance/CopyDatabase.h"
#include "storage/Database.h"
#include "storage/SortKeys.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// The article count every function here reads: 100,000 unless --articles changes it.
int g_articles = 100000;

// Trial division by every d with d * d <= n, so 100003 needs checks only up to 316.
bool isPrime(int n)
{
    if (n < 2)
        return false;
    for (int d = 2; d * d <= n; ++d)
        if (n % d == 0)
            return false;
    return true;
}

} // namespace

// Removes each --articles N and --articles=N from argv, moving the other arguments forward, so
// later argument parsing never sees them. When the option appears twice, the last value wins.
bool ParseBenchArguments(int &argc, char **argv)
{
    int out = 1;
    for (int i = 1; i < argc; ++i) {
        const char *value = nullptr;
        if (std::strcmp(argv[i], "--articles") == 0 && i + 1 < argc)
            value = argv[++i];
        else if (std::strncmp(argv[i], "--articles=", 11) == 0)
            value = argv[i] + 11;
        if (!value) {
            argv[out++] = argv[i];
            continue;
        }
        bool ok = false;
        // "20000" is accepted. "12000", "5000" and text that is not a number are refused, and
        // false is returned.
        const int n = QByteArray(value).toInt(&ok);
        // Whole dossiers of 10,000 articles keep every benchmark's dossier the same.
        if (!ok || n < 10000 || n % 10000 != 0) {
            std::fprintf(stderr, "--articles: a multiple of 10000 is expected, not %s\n", value);
            return false;
        }
        g_articles = n;
    }
    argc = out;
    // out never exceeds the original argc, so this slot lies inside argv.
    argv[argc] = nullptr;
    return true;
}

int BenchArticles()
{
    return g_articles;
}

int BenchAuthors()
{
    // One author for every 20 articles: 5,000 for the default 100,000.
    return g_articles / 20;
}

QString BenchArticlesText()
{
    return QLocale(QLocale::English).toString(g_articles);
}

QString BenchDatabasePath()
{
    // 100,000 articles gives "100k" and the file bench100k.mdb. 2,000,000 gives "2m".
    const QString size = g_articles % 1000000 == 0 ? QStringLiteral("%1m").arg(g_articles / 1000000)
                                                   : QStringLiteral("%1k").arg(g_articles / 1000);
    return QCoreApplication::applicationDirPath() + QStringLiteral("/bench%1.mdb").arg(size);
}

QString EnsureBenchDatabase(bool force)
{
    const QString path = BenchDatabasePath();
    // An existing file is reused unless force is set or it lacks the TitleSortKey column.
    if (QFileInfo::exists(path) && !force) {
        // A file generated before the titles' French sort keys existed is made again.
        Database db;
        db.openFile(path);
        const bool current = db.columns(QStringLiteral("ARTICLE")).contains(QStringLiteral("TitleSortKey"));
        db.close();
        if (current)
            return path;
    }
    QFile::remove(path);
    // Generation writes to a .tmp file and renames it only at the end, so an interrupted run never
    // leaves a half-filled file at path.
    const QString temp = path + QStringLiteral(".tmp");
    QFile::remove(temp);
    QFile::copy(QStringLiteral(GAZETA_PROGRAM_DIR "/Ressources/DB/Data/Access/GAZETA.MDB"), temp);
    // Owner read and write are set so the generator can write the copy, whatever permissions the
    // template had.
    QFile(temp).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const int articles = g_articles;
    std::fprintf(stderr, "Generating the benchmark database (%s articles)...\n",
                 qPrintable(BenchArticlesText()));
    // Titles are the article numbers scrambled by a multiplier modulo the
    // first prime above the size, so that title order is not key order.
    int prime = articles + 1;
    // For 100,000 articles the search starts at 100001 and stops at 100003. 7919 is skipped
    // because the titles multiply by 7919, and modulo 7919 every title would become 0.
    while (!isPrime(prime) || prime == 7919)
        ++prime;
    // Zero-padding titles to the width of prime - 1 (6 digits for 100003) makes their text order
    // match their numeric order.
    const int digits = int(QString::number(prime - 1).size());
    const QString n = QString::number(articles);
    // Fills the placeholders. 100,000 articles gives 10 dossiers, 500 publishers, 2,000 magazines
    // and 5,000 authors, and $DIGITS turns '%0$DIGITSd' into '%06d'.
    auto scaled = [&](const char *sql) {
        return QString::fromUtf8(sql)
            .replace(QLatin1String("$DOSSIERS"), QString::number(articles / 10000))
            .replace(QLatin1String("$PUBLISHERS"), QString::number(articles / 200))
            .replace(QLatin1String("$MAGAZINES"), QString::number(articles / 50))
            .replace(QLatin1String("$AUTHORS"), QString::number(BenchAuthors()))
            .replace(QLatin1String("$ARTICLES"), n)
            .replace(QLatin1String("$PRIME"), QString::number(prime))
            .replace(QLatin1String("$DIGITS"), QString::number(digits));
    };
    {
        Database db;
        db.openFile(temp);
        // Every insert and the sort-key repair are committed together by the COMMIT below.
        db.exec(QStringLiteral("BEGIN"));
        const char *const statements[] = {
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<$DOSSIERS) "
            "INSERT INTO PROFILES (ID, LoginName, FullName) SELECT i, 'Dossier ' || i, 'Documentaliste' FROM "
            "n",
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<$PUBLISHERS) "
            "INSERT INTO PUBLISHER (Id, Id_File, Title, City) SELECT i, -1, 'Editeur ' || i, 'Paris' FROM n",
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<$MAGAZINES) "
            "INSERT INTO MAGAZINE (Id, Id_File, Id_Publisher, Title, MagType, Format) "
            "SELECT i, -1, 1 + (i % $PUBLISHERS), 'Magazine ' || i, 'Mensuel', 'A4' FROM n",
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<$AUTHORS) "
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
            // Every dossier holds 10,000 articles.
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<$ARTICLES) "
            "INSERT INTO ARTICLE (Id, Id_File, Id_Magazine, Title, Code, Subject, Reference, Category, "
            "Location, "
            "PressDate, PressYear, PressMonth, Country, [Language], Comment, Keyword) "
            "SELECT i, 1 + ((i - 1) / 10000), 1 + (i % $MAGAZINES), "
            "'Article ' || printf('%0$DIGITSd', (i * 7919) % $PRIME), 'C' || i, 'Sujet ' || (i % 97), 'Réf. "
            "' || "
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
            "SELECT Id_File, 1 + (Id % $AUTHORS), Id, 'Rédacteur' FROM ARTICLE",
            "INSERT INTO L_AUTHOR (Id_File, Id_Author, Id_Ref, Category) "
            "SELECT Id_File, 1 + ((Id * 13) % $AUTHORS), Id, 'Photographe' FROM ARTICLE",
        };
        // Order matters here. VOCABULARY must exist while ARTICLE is filled and is dropped
        // afterwards. Both L_AUTHOR inserts read ARTICLE, so each article gets two author links.
        for (const char *sql : statements)
            db.exec(scaled(sql));
        // The titles' French sort keys, as the program computes them for rows
        // written by another tool (the migration of an existing file).
        QElapsedTimer timer;
        timer.start();
        const int keyed = RepairSortKeys(db);
        std::fprintf(stderr, "French sort keys of %d titles computed in %.2f s\n", keyed,
                     double(timer.nsecsElapsed()) / 1e9);
        db.exec(QStringLiteral("COMMIT"));
        // Runs after the commit so the statistics describe the finished rows.
        db.exec(QStringLiteral("ANALYZE"));
        db.close();
    }
    // The file reaches its final name only once it is complete.
    QFile::rename(temp, path);
    return path;
}

// Reads the resident-set high-water mark, which Linux reports in kB, and divides it by 1024 to get
// MB. Returns 0 when the file or the line is absent.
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

// Adds user and system time for who, one of getrusage's RUSAGE_ constants, and returns
// milliseconds. For example, 1 s and 500,000 µs gives 1500.
double CpuMs(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// samples is taken by value, so sorting leaves the caller's vector unchanged. With an even count
// the upper middle value is returned: for 4 samples, index 2. samples must not be empty.
double MedianMs(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

QString BenchDataSource()
{
    return qEnvironmentVariable("GAZETA_BENCH_ODBC");
}

// Without GAZETA_BENCH_ODBC, the generated file is opened directly.
void OpenBenchDatabase(Database &db)
{
    const QString source = BenchDataSource();
    if (source.isEmpty()) {
        db.openFile(EnsureBenchDatabase());
        return;
    }
    db.openDataSource(source);
    // A data source that already has articles is used as it is, whatever its size.
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM ARTICLE")).toLongLong() > 0)
        return;
    Database file;
    file.openFile(EnsureBenchDatabase());
    std::fprintf(stderr, "Copying the benchmark database into the data source...\n");
    QElapsedTimer timer;
    timer.start();
    // Copies every table of the generated file into the data source and adds up the row counts
    // reported for each table.
    const QList<CopiedTable> tables = CopyDatabase(file, db);
    qint64 rows = 0;
    for (const CopiedTable &t : tables)
        rows += t.rows;
    std::fprintf(stderr, "copy-database: %lld rows in %.1f s\n", static_cast<long long>(rows),
                 double(timer.elapsed()) / 1000.0);
}
