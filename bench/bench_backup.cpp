// Backup and restore of a database with 1 GB of pictures, side by side with
// `gcab -c -z` (the same files into one MSZIP cabinet) and `cabextract` (the
// same archive unpacked) in the same run; both times and their ratio are
// printed, with this process's peak memory after each step.
//
// The pictures are 4,000 files of 256 KB of random bytes named Doc<n>.jpg:
// what matters here is their size and that they do not compress, as JPEG
// data does not; decoding them is never asked for. They are generated once
// into build/bench/backup-data/ and kept. The working files of each run
// (about 3 GB) are removed at the end.
//
//     cmake --build build --target bench_backup && build/bench/bench_backup
#include "support/BenchDatabase.h"

#include "app/AppContext.h"
#include "app/Feedback.h"
#include "maintenance/Backup.h"
#include "maintenance/Restore.h"
#include "storage/DataModule1.h"
#include "storage/Database.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace {

constexpr int kPictures = 4000;
constexpr int kPictureSize = 256 * 1024;

QString benchFolder()
{
    return QFileInfo(BenchDatabasePath()).absolutePath() + QStringLiteral("/backup-data/");
}

void makePictures(const QString &folder)
{
    QDir().mkpath(folder);
    QRandomGenerator random(2026);
    QByteArray bytes(kPictureSize, Qt::Uninitialized);
    for (int i = 0; i < kPictures; ++i) {
        const QString path = folder + QStringLiteral("Doc%1.jpg").arg(i);
        if (QFileInfo(path).size() == kPictureSize)
            continue;
        random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), kPictureSize / 4);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != kPictureSize)
            throw std::runtime_error("cannot write the pictures");
    }
}

double runTool(const QString &program, const QStringList &args, const QString &workDir)
{
    QProcess p;
    p.setWorkingDirectory(workDir);
    QElapsedTimer timer;
    timer.start();
    p.start(program, args);
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        throw std::runtime_error(
            (program + QStringLiteral(" failed: ") + QString::fromUtf8(p.readAllStandardError()))
                .toStdString());
    return timer.elapsed() / 1000.0;
}

void linkFolder(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    for (const QString &name : QDir(from).entryList(QDir::Files))
        std::filesystem::create_hard_link(QFile::encodeName(from + name).toStdString(),
                                          QFile::encodeName(to + name).toStdString());
}

void print(const char *what, double ours, double tool, const char *toolName)
{
    std::printf("%-8s gazeta %7.2f s   %-11s %7.2f s   ratio %.2f   peak memory %.0f MB\n", what, ours,
                toolName, tool, ours / tool, PeakMemoryMb());
}

} // namespace

int main(int argc, char **argv)
{
    if (!ParseBenchArguments(argc, argv))
        return 2;
    QCoreApplication app(argc, argv);
    const QString root = benchFolder();
    const QString pictures = root + QStringLiteral("pictures/");
    std::printf("Pictures: %d files of %d KB (random bytes) in %s\n", kPictures, kPictureSize / 1024,
                qPrintable(pictures));
    makePictures(pictures);

    const QString work = root + QStringLiteral("run/");
    QDir(work).removeRecursively();
    AppContext context;
    context.paths.dataDir = work;
    context.paths.dbDir = work + QStringLiteral("Data/");
    context.paths.databaseFileName = QStringLiteral("Access/GAZETA.MDB");
    const QString database = context.paths.dbDir + context.paths.databaseFileName;
    QDir().mkpath(context.paths.dbDir + QStringLiteral("Access"));
    QDir().mkpath(context.paths.dbDir + QStringLiteral("Files"));
    QDir().mkpath(work + QStringLiteral("Backup"));
    QFile::copy(QStringLiteral(GAZETA_PROGRAM_DIR "/Ressources/DB/Data/Access/GAZETA.MDB"), database);
    QFile(database).setPermissions(QFile(database).permissions() | QFileDevice::WriteOwner);
    linkFolder(pictures, context.paths.dbDir + QStringLiteral("Images/"));
    context.dataModule = std::make_unique<TDataModule1>(context);
    std::printf("Start: peak memory %.0f MB\n", PeakMemoryMb());

    // The same files for gcab: the database and the pictures, flat.
    const QString gcabSource = work + QStringLiteral("gcab-source/");
    linkFolder(pictures, gcabSource);
    QFile::copy(database, gcabSource + QStringLiteral("GAZETA.MDB"));
    QStringList gcabArgs{QStringLiteral("-c"), QStringLiteral("-z"), work + QStringLiteral("gcab.cab"),
                         QStringLiteral("GAZETA.MDB")};
    for (const QString &name : QDir(pictures).entryList(QDir::Files))
        gcabArgs << name;

    RecordingFeedback feedback;
    const QString archive = work + QStringLiteral("Backup/bench.bkp");
    QElapsedTimer timer;
    timer.start();
    BackupDatabase(context, feedback, archive);
    const double ourBackup = timer.elapsed() / 1000.0;
    const double gcab = runTool(QStringLiteral("gcab"), gcabArgs, gcabSource);
    print("backup", ourBackup, gcab, "gcab -c -z");
    std::printf("         archive %.0f MB, gcab's %.0f MB\n", QFileInfo(archive).size() / 1048576.0,
                QFileInfo(work + QStringLiteral("gcab.cab")).size() / 1048576.0);

    const QString extracted = work + QStringLiteral("cabextract/");
    QDir().mkpath(extracted);
    timer.restart();
    RestoreDatabase(context, feedback, archive, {});
    const double ourRestore = timer.elapsed() / 1000.0;
    const double cabextract = runTool(QStringLiteral("cabextract"),
                                      {QStringLiteral("-q"), QStringLiteral("-d"), extracted, archive}, work);
    print("restore", ourRestore, cabextract, "cabextract");
    if (QDir(context.paths.dbDir + QStringLiteral("Images")).entryList(QDir::Files).size() != kPictures)
        throw std::runtime_error("the restore lost pictures");

    context.dataModule.reset();
    context.database.reset();
    QDir(work).removeRecursively();
    return 0;
}
