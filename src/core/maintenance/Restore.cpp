#include "maintenance/Restore.h"

#include "maintenance/Upgrade.h"
#include "storage/InputLimits.h"

#include "app/AppConstants.h"
#include "app/AppContext.h"
#include "app/Feedback.h"
#include "app/SchemaVersion.h"
#include "app/Startup.h"
#include "main/Cabinet.h"
#include "maintenance/Backup.h"
#include "maintenance/CopyDatabase.h"
#include "storage/DataModule1.h"
#include "storage/Database.h"
#include "storage/DbError.h"
#include "storage/FileErrorText.h"
#include "storage/FileHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <stdexcept>

namespace {

const QString kWorkFolder = QStringLiteral(".restore/");
const QString kJournal = QStringLiteral("journal");
// What the engine may leave beside a database file; they belong to the old one.
const char *const kSideSuffixes[] = {"-journal", "-wal", "-shm"};

[[noreturn]] void failWith(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

bool isPlainEntryName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return false;
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':')) // a drive: "C:x"
        return false;
    for (const QChar c : name)
        if (c.unicode() < 0x20)
            return false;
    return true;
}

// The items a restore replaces, by number: the database file, Images/, Files/.
struct SwapItem
{
    int number;
    QString livePath; // relative to the database folder
};

// The line of the journal that names the archive being restored.
const QString kArchiveLine = QStringLiteral("archive\t");

QList<SwapItem> readJournal(const QString &path, QString *archivePath = nullptr)
{
    QFile file(path);
    QString refusal;
    if (!OpenInputFile(file, InputLimits::DefinitionBytes, refusal))
        failWith(QStringLiteral("Le journal de restauration \"%1\" ne peut pas être lu.").arg(native(path)));
    QList<SwapItem> items;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        if (line.startsWith(kArchiveLine)) {
            if (archivePath)
                *archivePath = line.mid(kArchiveLine.size());
            continue;
        }
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        bool numeric = false;
        const int number = line.left(tab).toInt(&numeric);
        if (tab < 0 || !numeric)
            failWith(QStringLiteral("Le journal de restauration \"%1\" est illisible.").arg(native(path)));
        items.append({number, line.mid(tab + 1)});
    }
    return items;
}

void moveOrFail(const QString &from, const QString &to)
{
    // A rename moves a link as a link; the guard refuses a link or a folder in the way.
    std::error_code error;
    if (!MoveGuardedFile(from, to, WritePurpose::OwnFile, error))
        failWith(QStringLiteral("Impossible de déplacer \"%1\" vers \"%2\".").arg(native(from), native(to)));
}

// Moves the old set out and the new one in. Each move is made only when it
// is still to be made, so that the start-up can run this again on a restore
// interrupted anywhere after its journal was written.
void completeSwap(const QString &dbDir, const QList<SwapItem> &items, const RestoreStepHook &stepHook)
{
    const QString work = dbDir + kWorkFolder;
    int step = 1;
    auto tick = [&] {
        if (stepHook)
            stepHook(++step);
    };
    QDir().mkpath(work + QStringLiteral("old"));
    for (const SwapItem &item : items) {
        const QString fresh = work + QStringLiteral("new/") + QString::number(item.number);
        const QString old = work + QStringLiteral("old/") + QString::number(item.number);
        const QString live = dbDir + item.livePath;
        if (!QFileInfo::exists(fresh) || !QFileInfo::exists(live))
            continue;
        if (QFileInfo::exists(old)) {
            // Made again after the interruption (an empty folder, say): set aside too.
            moveOrFail(live, old + QStringLiteral(".again"));
            tick();
            continue;
        }
        if (QFileInfo(live).isFile())
            for (const char *suffix : kSideSuffixes)
                if (QFileInfo::exists(live + QLatin1String(suffix)))
                    moveOrFail(live + QLatin1String(suffix), old + QLatin1String(suffix));
        moveOrFail(live, old);
        tick();
    }
    for (const SwapItem &item : items) {
        const QString fresh = work + QStringLiteral("new/") + QString::number(item.number);
        if (!QFileInfo::exists(fresh))
            continue;
        const QString live = dbDir + item.livePath;
        QDir().mkpath(QFileInfo(live).absolutePath());
        moveOrFail(fresh, live);
        tick();
    }
    // The new set is in place: the old one may go, then the journal.
    QDir(work + QStringLiteral("old")).removeRecursively();
    tick();
    QFile::remove(work + kJournal);
    QDir(work).removeRecursively();
}

// The backup holds only the "*.jpg" of Images/ and the "*.f" of Files/;
// whatever else lies there is carried over into the new folder.
void keepOtherEntries(const QString &liveFolder, const QString &freshFolder, const QString &suffix)
{
    // A link is never followed nor copied: one to "/usr/share/doc" or to ".."
    // would pull a whole tree into the data folder, or nest without end.
    const QFileInfoList entries =
        QDir(liveFolder)
            .entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink())
            continue;
        const QString target = freshFolder + QLatin1Char('/') + entry.fileName();
        if (entry.isDir()) {
            QDir().mkpath(target);
            keepOtherEntries(entry.absoluteFilePath(), target, QString());
        } else if (suffix.isEmpty() || !entry.fileName().endsWith(suffix, Qt::CaseInsensitive)) {
            try {
                CopyGuardedFile(entry.absoluteFilePath(), target, WritePurpose::OwnFile);
            } catch (const std::exception &e) {
                failWith(QStringLiteral("Impossible de copier le fichier \"%1\" : %2")
                             .arg(native(entry.absoluteFilePath()), QString::fromUtf8(e.what())));
            }
        }
    }
}

void checkDatabaseCopy(const QString &file, const QString &archivePath)
{
    // A newer program's database could lose what this one does not know of.
    const QString version = ReadFileSchemaVersion(file);
    if (IsNewerThanProgram(version))
        failWith(
            QStringLiteral("La sauvegarde \"%1\" contient une base de données %2 : elle n'a pas été "
                           "restaurée et rien n'a été modifié.\rInstallez la version %3 du programme, ou "
                           "une plus récente, pour la restaurer.")
                .arg(native(archivePath), NewerDatabaseText(version), version));

    Database db;
    try {
        db.openFile(file);
        const QString integrity = db.scalar(QStringLiteral("PRAGMA integrity_check")).toString();
        if (integrity != QLatin1String("ok"))
            failWith(
                QStringLiteral("La base de données de la sauvegarde est endommagée : %1").arg(integrity));
        QStringList missing;
        for (const QString &table : Startup::RequiredTables())
            if (!db.hasTable(table))
                missing << table;
        if (!missing.isEmpty())
            failWith(QStringLiteral("La sauvegarde ne contient pas une base de données %1 : il y manque les "
                                    "tables %2.")
                         .arg(AppConstants::Title, missing.join(QStringLiteral(", "))));
    } catch (const DbError &e) {
        failWith(
            QStringLiteral("La base de données de la sauvegarde ne peut pas être lue : %1").arg(e.message()));
    }
    // Only a version the upgrade script knows is brought forward: any other
    // label would be upgraded as if older and relabelled as the program's.
    if (ClassifySchemaVersion(version) == SchemaVersionKind::Unknown)
        failWith(QStringLiteral("La sauvegarde \"%1\" contient une base de données %2 : elle n'a pas été "
                                "restaurée et rien n'a été modifié.")
                     .arg(native(archivePath), UnknownVersionText(version)));
    // The file replaces the live one whole: its texts pass the check every
    // write passes, as a restore onto a server's copy does row by row.
    try {
        CheckCopiedTexts(db);
    } catch (const DbError &e) {
        failWith(QStringLiteral("La sauvegarde \"%1\" n'a pas été restaurée et rien n'a été modifié : %2")
                     .arg(native(archivePath), e.message()));
    }
}

} // namespace

BackupArchiveCheck CheckBackupArchive(const QString &archivePath, const QString &databaseEntry)
{
    const QStringList members = CabinetMembers(archivePath);
    BackupArchiveCheck check;
    QSet<QString> seen;
    for (const QString &name : members) {
        if (!isPlainEntryName(name))
            failWith(
                QStringLiteral("La sauvegarde \"%1\" est refusée : le fichier \"%2\" qu'elle contient ne "
                               "porte pas un simple nom de fichier.")
                    .arg(native(archivePath), name));
        if (seen.contains(name.toLower()))
            failWith(
                QStringLiteral("La sauvegarde \"%1\" est refusée : le fichier \"%2\" y figure deux fois.")
                    .arg(native(archivePath), name));
        seen.insert(name.toLower());
        if (name.compare(databaseEntry, Qt::CaseInsensitive) == 0)
            check.databaseEntry = name;
        else if (name.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive))
            check.pictures << name;
        else if (name.endsWith(QLatin1String(".f"), Qt::CaseInsensitive))
            check.files << name;
    }
    if (check.databaseEntry.isEmpty())
        failWith(QStringLiteral("La sauvegarde \"%1\" ne contient pas la base de données \"%2\" : rien n'a "
                                "été restauré.")
                     .arg(native(archivePath), databaseEntry));
    return check;
}

namespace {

// The items of a restore: the database file, Images/, Files/.
QList<SwapItem> swapItems(const QString &dbDir, const QString &databaseFile)
{
    QList<SwapItem> items;
    if (!databaseFile.isEmpty())
        items.append({0, QDir(dbDir).relativeFilePath(databaseFile)});
    items.append({1, QStringLiteral("Images")});
    items.append({2, QStringLiteral("Files")});
    return items;
}

// Extracts the archive's members into the working folder of the database
// folder and checks them: the database as "new/0", the pictures and attached
// files in "new/1" and "new/2" beside what the live folders hold besides
// them. On failure the working folder goes and nothing live was touched.
BackupArchiveCheck extractForRestore(const QString &archivePath, const QString &dbDir,
                                     const QString &databaseEntry,
                                     const std::function<void(const QString &entry, int count)> &onEntry)
{
    const BackupArchiveCheck check = CheckBackupArchive(archivePath, databaseEntry);
    const QString work = dbDir + kWorkFolder;
    const QString extracted = work + QStringLiteral("x/");
    const QString fresh = work + QStringLiteral("new/");
    if (!QDir().mkpath(extracted) || !QDir().mkpath(fresh + QStringLiteral("1")) ||
        !QDir().mkpath(fresh + QStringLiteral("2"))) {
        QDir(work).removeRecursively();
        failWith(QStringLiteral("Impossible d'écrire dans le dossier \"%1\".").arg(native(dbDir)));
    }
    try {
        const int count = int(1 + check.pictures.size() + check.files.size());
        ExtractCabinetEntries(
            archivePath, extracted,
            [&](const QString &name) -> QString {
                if (name == check.databaseEntry)
                    return QStringLiteral("database");
                if (check.pictures.contains(name) || check.files.contains(name))
                    return name;
                return QString(); // anything else stays in the archive
            },
            [&](const QString &name) {
                if (onEntry)
                    onEntry(name, count);
            },
            // A stored picture is never larger than the largest one the
            // program takes; the database and attached files are bounded by
            // the free space alone.
            [&](const QString &name) -> qint64 {
                return check.pictures.contains(name) ? InputLimits::PictureMemberBytes : -1;
            });
        if (!QFileInfo(extracted + QStringLiteral("database")).isFile())
            failWith(QStringLiteral("La base de données n'a pas pu être extraite de \"%1\".")
                         .arg(native(archivePath)));
        moveOrFail(extracted + QStringLiteral("database"), fresh + QStringLiteral("0"));
        for (const QString &name : check.pictures)
            moveOrFail(extracted + name, fresh + QStringLiteral("1/") + name);
        for (const QString &name : check.files)
            moveOrFail(extracted + name, fresh + QStringLiteral("2/") + name);
        checkDatabaseCopy(fresh + QStringLiteral("0"), archivePath);
        keepOtherEntries(dbDir + QStringLiteral("Images"), fresh + QStringLiteral("1"),
                         QStringLiteral(".jpg"));
        keepOtherEntries(dbDir + QStringLiteral("Files"), fresh + QStringLiteral("2"), QStringLiteral(".f"));
    } catch (...) {
        QDir(work).removeRecursively();
        throw;
    }
    return check;
}

// Writes the journal (the point of no return: from there on the start-up
// completes the swap) and swaps the extracted set in.
void swapExtractedSet(const QString &archivePath, const QString &dbDir, const QList<SwapItem> &items,
                      const RestoreStepHook &stepHook)
{
    const QString work = dbDir + kWorkFolder;
    try {
        QByteArray journal;
        for (const SwapItem &item : items)
            journal += QString::number(item.number).toUtf8() + '\t' + item.livePath.toUtf8() + '\n';
        // For the history, should the start-up have to finish the restore.
        journal += (kArchiveLine + QFileInfo(archivePath).absoluteFilePath()).toUtf8() + '\n';
        try {
            WriteGuardedFile(work + kJournal, journal, WritePurpose::OwnFile);
        } catch (const std::exception &) {
            failWith(QStringLiteral("Impossible d'écrire dans le dossier \"%1\".").arg(native(work)));
        }
    } catch (...) {
        QDir(work).removeRecursively();
        throw;
    }
    if (stepHook)
        stepHook(1);
    try {
        completeSwap(dbDir, items, stepHook);
    } catch (const std::runtime_error &e) {
        failWith(QString::fromUtf8(e.what()) +
                 QStringLiteral("\rLa restauration sera achevée au prochain démarrage du programme."));
    }
}

} // namespace

void RestoreArchiveFiles(const QString &archivePath, const QString &dbDir, const QString &databaseFile,
                         const std::function<void(const QString &entry, int count)> &onEntry,
                         const RestoreStepHook &stepHook)
{
    // A restore left half-way is finished (or undone) before another starts.
    RecoverInterruptedRestore(dbDir);
    extractForRestore(archivePath, dbDir, QFileInfo(databaseFile).fileName(), onEntry);
    swapExtractedSet(archivePath, dbDir, swapItems(dbDir, databaseFile), stepHook);
}

RestoreRecovery RecoverInterruptedRestore(const QString &dbDir, QString *archivePath)
{
    const QString work = dbDir + kWorkFolder;
    if (!QFileInfo(work).isDir())
        return RestoreRecovery::Nothing;
    if (!QFileInfo::exists(work + kJournal)) {
        // Stopped before its journal: nothing live was touched.
        QDir(work).removeRecursively();
        return RestoreRecovery::RolledBack;
    }
    completeSwap(dbDir, readJournal(work + kJournal, archivePath), {});
    return RestoreRecovery::Completed;
}

namespace {

// The database member of an archive restored onto a server: the usual name,
// or else the one member that is neither a picture nor an attached file
// (a backup of a file that db.ini named otherwise).
QString serverDatabaseEntry(const QString &archivePath)
{
    const QStringList members = CabinetMembers(archivePath);
    QStringList others;
    for (const QString &name : members) {
        if (name.compare(ServerBackupDatabaseEntry(), Qt::CaseInsensitive) == 0)
            return name;
        if (!name.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive) &&
            !name.endsWith(QLatin1String(".f"), Qt::CaseInsensitive))
            others << name;
    }
    return others.size() == 1 ? others.first() : ServerBackupDatabaseEntry();
}

// A restore onto a server: the archive extracted and checked as for the
// file, then the server's rows replaced by the member's in one transaction
// (CopyDatabase), and only then the pictures and attached files swapped in.
// Sets `restored` once the rows are replaced; a failure before that leaves
// the server as it was.
void restoreOntoServer(AppContext &context, Feedback &feedback, const QString &archivePath,
                       const RestoreUpgrade &upgrade, const RestoreStepHook &stepHook, bool &restored)
{
    const QString dbDir = context.paths.dbDir;
    ClosedConnection closed(context);
    // The datasets stay closed while the rows are replaced.
    closed.reopenConnection();
    Database &server = *context.database;
    RecoverInterruptedRestore(dbDir);
    bool first = true;
    extractForRestore(archivePath, dbDir, serverDatabaseEntry(archivePath), [&](const QString &, int count) {
        if (first)
            feedback.setWaitSteps(count);
        first = false;
        feedback.waitTaskStep(QStringLiteral("Décompression des fichiers ..."));
        feedback.processEvents();
    });
    const QString work = dbDir + kWorkFolder;
    try {
        Database member;
        member.openFile(work + QStringLiteral("new/0"));
        // An older database is brought to the program's version before its rows go to the server.
        const QString version =
            GetSchemaVersion(member, QStringLiteral("OBJECT_VAL_STR"), SchemaVersionColumn(member));
        if (upgrade && ClassifySchemaVersion(version) == SchemaVersionKind::Older) {
            // The pictures an upgrade writes join the archive's.
            const QString upgradeDir = work + QStringLiteral("up/");
            QDir().mkpath(upgradeDir + QStringLiteral("Images"));
            RunVersionUpgrade(
                UpgradeTarget{&member, upgradeDir, context.paths.dataDir, context.paths.programDir},
                feedback);
            for (const QString &name : ListFiles(upgradeDir + QStringLiteral("Images/"), QStringLiteral("*")))
                moveOrFail(upgradeDir + QStringLiteral("Images/") + name,
                           work + QStringLiteral("new/1/") + name);
        }
        feedback.setWaitSteps(int(CopiedTables(member).size()) + 1);
        CopyDatabase(
            member, server,
            [&](const QString &table) {
                feedback.waitTaskStep(QStringLiteral("Restauration de la table ") + table);
                feedback.processEvents();
            },
            CopyMode::ReplaceAll);
    } catch (...) {
        QDir(work).removeRecursively();
        throw;
    }
    restored = true;
    QFile::remove(work + QStringLiteral("new/0"));
    swapExtractedSet(archivePath, dbDir, swapItems(dbDir, QString()), stepHook);
    closed.reopen();
}

} // namespace

namespace {

// Runs a restore; the text of its failure, empty when it ran to its end.
QString restoreFailure(const std::function<void()> &restore)
{
    try {
        restore();
    } catch (const DbError &e) {
        return e.message();
    } catch (const UpgradeFailure &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

// The history row of a restore whose rows are in place; a failure to write
// it is the restore's failure when it had none.
void addRestoreHistory(AppContext &context, const QString &archivePath, bool restored, QString &failure)
{
    if (!restored || !context.database || !context.database->isOpen())
        return;
    try {
        AddBackupHistory(*context.database, kRestoreDescription, archivePath);
    } catch (const DbError &e) {
        if (failure.isEmpty())
            failure = e.message();
    }
}

} // namespace

void RestoreDatabase(AppContext &context, Feedback &feedback, const QString &archivePath,
                     const RestoreUpgrade &upgrade, const RestoreStepHook &stepHook)
{
    if (DatabaseIsOnServer(context)) {
        feedback.beginWait(QStringLiteral("Préparation de la restauration"),
                           QStringLiteral("Quelques instants, SVP ..."), 1, true);
        feedback.processEvents();
        bool restored = false;
        QString failure = restoreFailure(
            [&] { restoreOntoServer(context, feedback, archivePath, upgrade, stepHook, restored); });
        feedback.endWait();
        addRestoreHistory(context, archivePath, restored, failure);
        if (!failure.isEmpty()) {
            if (restored)
                failure = QStringLiteral("Les données de la sauvegarde ont été restaurées sur le serveur, "
                                         "mais : ") +
                          failure;
            else
                failure += QStringLiteral("\rLa base de données du serveur n'a pas été modifiée.");
            throw std::runtime_error(failure.toStdString());
        }
        return;
    }
    const QString databaseFile = DatabaseFileForCopy(context);
    feedback.beginWait(QStringLiteral("Préparation de la restauration"),
                       QStringLiteral("Quelques instants, SVP ..."), 1, true);
    feedback.processEvents();
    bool restored = false;
    QString failure = restoreFailure([&] {
        ClosedConnection closed(context);
        bool first = true;
        RestoreArchiveFiles(
            archivePath, context.paths.dbDir, databaseFile,
            [&](const QString &, int count) {
                if (first)
                    feedback.setWaitSteps(count + 1);
                first = false;
                feedback.waitTaskStep(QStringLiteral("Décompression des fichiers ..."));
                feedback.processEvents();
            },
            stepHook);
        feedback.waitTaskStep(QStringLiteral("Restauration de la base"));
        feedback.processEvents();
        restored = true;
        closed.reopenConnection();
        // An older layout keeps the version in VAL: read where it is.
        const QString version = GetSchemaVersion(*context.database, QStringLiteral("OBJECT_VAL_STR"),
                                                 SchemaVersionColumn(*context.database));
        if (upgrade && ClassifySchemaVersion(version) == SchemaVersionKind::Older)
            upgrade(version);
        closed.reopen();
    });
    feedback.endWait();
    addRestoreHistory(context, archivePath, restored, failure);
    if (!failure.isEmpty()) {
        if (restored)
            failure = QStringLiteral("La sauvegarde a été restaurée, mais : ") + failure;
        throw std::runtime_error(failure.toStdString());
    }
}
