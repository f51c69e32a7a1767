// Text import of 100,000 lines (title, magazine, publisher, two authors,
// date; 500 magazines, 100 publishers, 5,000 authors), tab-separated UTF-8,
// into an empty dossier of a fresh copy of the template database, with the
// columns linked by their names; side by side with the `sqlite3` program's
// ".import" of the same file into a bare table, in the same run. Both figures
// (median of 3 runs), their ratio and the peak memory of the import are printed.
#include "support/BenchDatabase.h"

#include "exchange/TextImport.h"
#include "storage/Database.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Builds two inputs once in the program's folder, the tab-separated file and an SQL script of the
// same rows, then for each run times three loads on freshly made files: ImportArticlesFromFile
// into a template copy, the sqlite3 program's .import into a new bare file, and the script fed to
// sqlite3 on another template copy. Each load records wall time and processor time. The children's
// processor time is the change in RUSAGE_CHILDREN, which counts only children already waited for.
// Medians and ratios are printed, then the three database files are removed while both inputs stay
// for later runs.
constexpr int kLines = 100000;

QString benchFolder()
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/');
}

QString writeImportFile()
{
    const QString path = benchFolder() + QStringLiteral("import100k.txt");
    // An existing file is reused as is, so changing the line format takes effect only after the
    // old file is deleted.
    if (QFile::exists(path))
        return path;
    // Written under a .tmp name and renamed once complete, so an interrupted run never leaves a
    // partial file that the existence check would accept.
    QFile file(path + QStringLiteral(".tmp"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(file.fileName()));
    // This header row is what main passes to AutomaticLinks; the two lists must match name for
    // name.
    QByteArray text = "Titre\tMagazine\tEditeur\tAuteur n°1 (Nom)\tAuteur n°2 (Nom)\tDate\r\n";
    for (int i = 1; i <= kLines; ++i) {
        const int magazine = 1 + i % 500;
        text += QStringLiteral("Article n°%1 sur l'actualité\tMagazine %2\tÉditeur %3\tAuteur %4\tAuteur %5\t"
                               "%6/%7/%8\r\n")
                    .arg(i)
                    .arg(magazine)
                    .arg(1 + magazine % 100)
                    .arg(1 + (i * 7) % 5000)
                    .arg(1 + (i * 13 + 1) % 5000)
                    .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                    .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                    .arg(1990 + i % 30)
                    .toUtf8();
        // Flushed in chunks past 1 MiB so the buffer stays small instead of holding the whole
        // file.
        if (text.size() > (1 << 20)) {
            file.write(text);
            text.clear();
        }
    }
    file.write(text);
    file.close();
    QFile::rename(file.fileName(), path);
    return path;
}

// The same rows as the import file, as the SQL statements the import runs:
// magazines, publishers and authors created once, then per line one article and
// its two author links, committed every 1,000 lines. Fed to the `sqlite3`
// program on a copy of the template database, it shows what the engine alone
// costs for this work with the same tables, indexes and commits.
QString writeSqlScript()
{
    const QString path = benchFolder() + QStringLiteral("import100k.sql");
    if (QFile::exists(path))
        return path;
    QFile file(path + QStringLiteral(".tmp"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(file.fileName()));
    QByteArray text = "BEGIN;\n";
    // Ids and the magazine-to-publisher rule 1 + m % 100 repeat the import file's, so both sides
    // load the same relations.
    for (int p = 1; p <= 100; ++p)
        text += QStringLiteral("INSERT INTO PUBLISHER (Id, Id_File, Title) VALUES (%1, -1, 'Éditeur %1');\n")
                    .arg(p)
                    .toUtf8();
    for (int m = 1; m <= 500; ++m)
        text += QStringLiteral("INSERT INTO MAGAZINE (Id, Id_File, Id_Publisher, Title) VALUES "
                               "(%1, -1, %2, 'Magazine %1');\n")
                    .arg(m)
                    .arg(1 + m % 100)
                    .toUtf8();
    for (int a = 1; a <= 5000; ++a)
        text += QStringLiteral("INSERT INTO AUTHOR (Id, Id_File, Name) VALUES (%1, -1, 'Auteur %1');\n")
                    .arg(a)
                    .toUtf8();
    for (int i = 1; i <= kLines; ++i) {
        // Same derivations as the text line, with the date written year-month-day and the
        // apostrophe doubled for SQL quoting.
        text += QStringLiteral("INSERT INTO ARTICLE (Id, Id_File, Id_Magazine, Title, PressDate) VALUES "
                               "(%1, 1, %2, 'Article n°%1 sur l''actualité', '%3-%4-%5');\n"
                               "INSERT INTO L_AUTHOR (Id_File, Id_Author, Id_Ref) VALUES (1, %6, %1);\n"
                               "INSERT INTO L_AUTHOR (Id_File, Id_Author, Id_Ref) VALUES (1, %7, %1);\n")
                    .arg(i)
                    .arg(1 + i % 500)
                    .arg(1990 + i % 30)
                    .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                    .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                    .arg(1 + (i * 7) % 5000)
                    .arg(1 + (i * 13 + 1) % 5000)
                    .toUtf8();
        // Since kLines is a multiple of 1,000, the last pass leaves an empty BEGIN, which the
        // trailing COMMIT closes.
        if (i % 1000 == 0)
            text += "COMMIT;\nBEGIN;\n";
        if (text.size() > (1 << 20)) {
            file.write(text);
            text.clear();
        }
    }
    text += "COMMIT;\n";
    file.write(text);
    file.close();
    QFile::rename(file.fileName(), path);
    return path;
}

// With fromTemplate false, the file is only removed, so sqlite3 creates it empty when it opens the
// path.
QString freshDatabase(const QString &name, bool fromTemplate)
{
    const QString path = benchFolder() + name;
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal")); // left by an interrupted run
    if (fromTemplate) {
        QFile::copy(QStringLiteral(GAZETA_PROGRAM_DIR "/Ressources/DB/Data/Access/GAZETA.MDB"), path);
        // Owner read and write are set on the copy so the opened database can be written.
        QFile(path).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    return path;
}

} // namespace

int main(int argc, char **argv)
{
    if (!ParseBenchArguments(argc, argv))
        return 2;
    QCoreApplication app(argc, argv);
    // A quicker look: "bench_import 1" runs each side once.
    const int runs = argc > 1 ? qMax(1, atoi(argv[1])) : 3;
    const QString source = writeImportFile();
    const double peakBefore = PeakMemoryMb();
    const QString script = writeSqlScript();
    std::vector<double> ours, theirs, oursCpu, theirsCpu, same, sameCpu;
    ImportResult result;
    qint64 theirRows = 0;
    for (int run = 0; run < runs; ++run) {
        const QString target = freshDatabase(QStringLiteral("import-target.mdb"), true);
        {
            Database db;
            db.openFile(target);
            db.exec(QStringLiteral("INSERT INTO PROFILES (ID, LoginName) VALUES (1, 'Import')"));
            ImportOptions options;
            options.dossierId = 1;
            // Columns are linked by these header names, which must equal the file's header row
            // word for word.
            options.links = AutomaticLinks({QStringLiteral("Titre"), QStringLiteral("Magazine"),
                                            QStringLiteral("Editeur"), QStringLiteral("Auteur n°1 (Nom)"),
                                            QStringLiteral("Auteur n°2 (Nom)"), QStringLiteral("Date")},
                                           ImportFieldCaptions(QStringList(12, QString())));
            QString error;
            QElapsedTimer timer;
            // Only the import call falls between the two readings; opening and closing the
            // database are outside the timed span.
            const double cpu = CpuMs(RUSAGE_SELF);
            timer.start();
            if (!ImportArticlesFromFile(db, source, options, result, error))
                qFatal("%s", qPrintable(error));
            ours.push_back(timer.nsecsElapsed() / 1e6);
            oursCpu.push_back(CpuMs(RUSAGE_SELF) - cpu);
            db.close();
        }

        const QString bare = freshDatabase(QStringLiteral("import-bare.db"), false);
        QProcess sqlite3;
        QElapsedTimer timer;
        const double childCpu = CpuMs(RUSAGE_CHILDREN);
        timer.start();
        // sqlite3 reads its commands from standard input. Importing into the table 'imported',
        // which does not exist yet, makes it take the first row as column names, so 100,000 rows
        // are expected.
        sqlite3.start(QStringLiteral("sqlite3"), {bare});
        sqlite3.write(QStringLiteral(".mode tabs\n.import '%1' imported\n").arg(source).toUtf8());
        sqlite3.closeWriteChannel();
        // No timeout. The child must have been waited for before RUSAGE_CHILDREN includes its
        // processor time.
        sqlite3.waitForFinished(-1);
        theirs.push_back(timer.nsecsElapsed() / 1e6);
        theirsCpu.push_back(CpuMs(RUSAGE_CHILDREN) - childCpu);
        const QString copy = freshDatabase(QStringLiteral("import-same.mdb"), true);
        {
            QProcess engine;
            // The script file is redirected to sqlite3's standard input, so nothing is written
            // from this process.
            engine.setStandardInputFile(script);
            QElapsedTimer sameTimer;
            const double sameChildCpu = CpuMs(RUSAGE_CHILDREN);
            sameTimer.start();
            // -bail stops at the first failing statement and leaves a nonzero exit code, which is
            // checked below.
            engine.start(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), copy});
            engine.waitForFinished(-1);
            same.push_back(sameTimer.nsecsElapsed() / 1e6);
            sameCpu.push_back(CpuMs(RUSAGE_CHILDREN) - sameChildCpu);
            if (engine.exitCode() != 0)
                qFatal("sqlite3: %s", engine.readAllStandardError().constData());
        }

        QProcess count;
        // Counted after the timing and outside it, so the count query adds nothing to the .import
        // figure.
        count.start(QStringLiteral("sqlite3"), {bare, QStringLiteral("SELECT COUNT(*) FROM imported;")});
        count.waitForFinished(-1);
        // Only the last run's count is kept; every run imports the same file into a fresh bare
        // table.
        theirRows = count.readAllStandardOutput().trimmed().toLongLong();
    }
    // With one run, each median is that run's own figure.
    const double o = MedianMs(ours);
    const double t = MedianMs(theirs);
    std::printf("Import of %d lines (median of %d runs):\n", kLines, runs);
    // result holds the last run's outcome; ImportArticlesFromFile fills it on every run.
    std::printf("  our import (5 links, 2 authors a line):  %8.1f ms, %d articles, %lld skipped%s\n", o,
                result.imported, static_cast<long long>(result.skipped.size()),
                result.error.isEmpty() ? "" : " (stopped on an error)");
    if (!result.error.isEmpty())
        std::printf("  error: %s\n", qPrintable(result.error));
    std::printf("  sqlite3 .import into a bare table:       %8.1f ms, %lld rows\n", t,
                static_cast<long long>(theirRows));
    std::printf("  ratio import / sqlite3:                  %8.2f\n", o / t);
    const double s = MedianMs(same);
    std::printf("  sqlite3, same rows, tables, indexes and 1,000-line commits as SQL: %.1f ms\n", s);
    std::printf("  ratio import / that:                     %8.2f\n", o / s);
    const double oc = MedianMs(oursCpu);
    const double tc = MedianMs(theirsCpu);
    std::printf("  processor time, ours / sqlite3:          %8.1f ms / %.1f ms (ratio %.2f)\n", oc, tc,
                oc / tc);
    const double sc = MedianMs(sameCpu);
    std::printf("  processor time, ours / sqlite3 same rows: %7.1f ms / %.1f ms (ratio %.2f)\n", oc, sc,
                oc / sc);
    std::printf("  peak memory: %.1f MB before the imports, %.1f MB after (file %.1f MB)\n", peakBefore,
                PeakMemoryMb(), QFile(source).size() / 1048576.0);
    // Only the databases are removed; import100k.txt and import100k.sql are kept and reused by the
    // next run.
    QFile::remove(benchFolder() + QStringLiteral("import-target.mdb"));
    QFile::remove(benchFolder() + QStringLiteral("import-bare.db"));
    QFile::remove(benchFolder() + QStringLiteral("import-same.mdb"));
    return 0;
}
