#include "maintenance/Backup.h"

#include "storage/InputLimits.h"

#include "app/AppConstants.h"
#include "app/AppContext.h"
#include "app/Feedback.h"
#include "main/Cabinet.h"
#include "maintenance/CopyDatabase.h"
#include "storage/ColumnSizes.h"
#include "storage/DataModule1.h"
#include "storage/Database.h"
#include "storage/Dataset.h"
#include "storage/DbError.h"
#include "storage/FileHelpers.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTime>

#include <optional>
#include <stdexcept>

QString ProposedBackupPath(const AppContext &context, const QDate &day)
{
    return context.paths.dataDir + QStringLiteral("Backup/GAZETA_ACCESS_BACKUP_") +
           day.toString(QStringLiteral("dd_MM_yyyy")) + QStringLiteral(".bkp");
}

QVariant AddBackupHistory(Database &db, const QString &description, const QString &path,
                          const QDateTime &when)
{
    const QDateTime now = when.isValid() ? when : QDateTime::currentDateTime();
    const QHash<QString, int> sizes = TextColumnSizes(db, QStringLiteral("BACKUP"));
    QSqlQuery query = db.exec(
        QStringLiteral("INSERT INTO BACKUP (DateSav, TimeSav, Description, Path) VALUES (?, ?, ?, ?)"),
        {now.date().toString(Qt::ISODate), now.time().toString(QStringLiteral("hh:mm")),
         FitColumnText(description, ColumnSize(sizes, QStringLiteral("Description"))),
         FitColumnText(QDir::toNativeSeparators(path), ColumnSize(sizes, QStringLiteral("Path")))});
    if (db.rowIdColumn().isEmpty())
        return {};
    return query.lastInsertId();
}

namespace {

QString dayText(const QVariant &value)
{
    const QString text = value.toString();
    const QDate day = QDate::fromString(text.left(10), Qt::ISODate);
    return day.isValid() ? day.toString(QStringLiteral("dd/MM/yyyy")) : text;
}

} // namespace

QList<BackupHistoryRow> ReadBackupHistory(Database &db)
{
    QList<BackupHistoryRow> rows;
    QSqlQuery query = db.select(QStringLiteral("SELECT DateSav, TimeSav, Description, Path FROM BACKUP"));
    while (query.next())
        rows.append({dayText(query.value(0)), query.value(1).toString(), query.value(2).toString(),
                     query.value(3).toString()});
    return rows;
}

void PurgeBackupHistory(Database &db)
{
    db.exec(QStringLiteral("DELETE FROM Backup"));
}

QString DatabaseFileForCopy(AppContext &context)
{
    const QString file = context.database ? context.database->openDatabaseFile() : QString();
    if (file.isEmpty() || !QFileInfo(file).isFile())
        throw DbError(QStringLiteral("La base de données n'est pas un fichier que le programme peut copier : "
                                     "sauvegardez-la avec les outils de son serveur."));
    return QFileInfo(file).absoluteFilePath();
}

bool DatabaseIsOnServer(const AppContext &context)
{
    return context.database && context.database->engine() == Database::Engine::PostgreSQL;
}

QString ServerBackupDatabaseEntry()
{
    return AppConstants::DatabaseFile;
}

QString TemplateDatabaseFile(const AppContext &context)
{
    return context.paths.programDir + QStringLiteral("Ressources/DB/Data/") + DbConfig().OledbFileName;
}

void CheckBackupTarget(const AppContext &context, const QString &path)
{
    // The write guard's refusals, on the context's own places: the database
    // and its companions, the settings, the database folder (but Backup/),
    // the user's forms and scripts, anything not a regular file, a link.
    if (const auto place = WriteGuard::ProtectedPlaceOf(path, context.protectedPlaces()))
        throw WriteRefused(
            QStringLiteral(
                "La sauvegarde ne peut pas être enregistrée sous « %1 » : ce fichier est %2, que "
                "l'archive remplacerait. Rien n'a été écrit.\rChoisissez un fichier hors du dossier "
                "de la base de données (%3), par exemple dans le dossier %4.")
                .arg(QDir::toNativeSeparators(path), place->what,
                     QDir::toNativeSeparators(context.paths.dbDir),
                     QDir::toNativeSeparators(context.paths.dataDir + QStringLiteral("Backup")))
                .toStdString());
    WriteGuard::CheckWithoutQuestion(path, WritePurpose::Output);
}

BackupContents ListBackupContents(const AppContext &context, const QString &databaseFile)
{
    BackupContents contents;
    contents.databaseEntry = QFileInfo(databaseFile).fileName();
    contents.pictures = ListFiles(context.paths.dbDir + QStringLiteral("Images/"), QStringLiteral("*.jpg"));
    contents.files = ListFiles(context.paths.dbDir + QStringLiteral("Files/"), QStringLiteral("*.f"));
    return contents;
}

namespace {

bool removeFile(const QString &path, QStringList &removed)
{
    const QFileInfo info(path);
    // A link is removed as a link; a folder of that name is not ours.
    if (!info.isSymLink() && !info.isFile())
        return false;
    if (!QFile::remove(path))
        return false;
    removed << path;
    return true;
}

// A temporary copy of a database file with the journals the engine may have
// left beside it.
void removeCopy(const QString &path, QStringList &removed)
{
    for (const char *suffix : {"", "-journal", "-wal", "-shm"})
        removeFile(path + QLatin1String(suffix), removed);
}

} // namespace

QStringList RemoveInterruptedWorkFiles(const AppContext &context)
{
    QStringList removed;
    const AppPaths &p = context.paths;
    const QString backupFolder = p.dataDir + QStringLiteral("Backup/");

    // Working folders of backups, and the partial archive each one names.
    const QFileInfoList works = QDir(backupFolder)
                                    .entryInfoList({kBackupWorkPrefix + QLatin1Char('*')},
                                                   QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo &work : works) {
        if (work.isSymLink())
            continue;
        QFile target(work.absoluteFilePath() + QStringLiteral("/target"));
        QString refusal;
        if (OpenInputFile(target, InputLimits::DefinitionBytes, refusal)) {
            const QString archive = QString::fromUtf8(target.readAll());
            target.close();
            if (!archive.isEmpty())
                removeFile(archive + QStringLiteral(".part"), removed);
        }
        if (QDir(work.absoluteFilePath()).removeRecursively())
            removed << work.absoluteFilePath();
    }
    // Partial archives and the temporary files GIO writes before a rename.
    const QFileInfoList partials =
        QDir(backupFolder)
            .entryInfoList({QStringLiteral("*.bkp.part"), QStringLiteral(".goutputstream-*")},
                           QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &file : partials)
        removeFile(file.absoluteFilePath(), removed);
    // An upgrade's copy cut short.
    const QFileInfoList upgradeCopies =
        QDir(backupFolder + QStringLiteral("Maj"))
            .entryInfoList({QStringLiteral("*.bkp.tmp")}, QDir::Files | QDir::Hidden);
    for (const QFileInfo &file : upgradeCopies)
        removeCopy(file.absoluteFilePath(), removed);

    // Temporary copies beside the database file: a compaction's, an
    // upgrade's, the safety copy's before a dossier deletion.
    QStringList databases{p.dbDir + QStringLiteral("Access/DEL_BACKUP.MDB")};
    if (!p.databaseFileName.isEmpty())
        databases << p.dbDir + p.databaseFileName;
    for (const QString &database : std::as_const(databases))
        for (const char *suffix : {".tmp", ".compact", ".compact.tmp"})
            removeCopy(database + QLatin1String(suffix), removed);
    return removed;
}

ClosedConnection::ClosedConnection(AppContext &context)
    : m_context(context)
{
    TDataModule1 &dm = *context.dataModule;
    Dataset &article = dm.Article();
    m_articleWasOpen = article.isOpen();
    if (m_articleWasOpen && !article.isEmpty())
        m_articleKey = article.currentKey();
    article.disableControls();
    dm.Disconnect();
    m_closed = true;
}

ClosedConnection::~ClosedConnection()
{
    try {
        reopen();
    } catch (...) {
        // The caller reports its own failure; the next command says the
        // database is closed.
    }
    if (m_context.dataModule)
        m_context.dataModule->Article().enableControls();
}

void ClosedConnection::reopenConnection()
{
    if (!m_closed)
        return;
    m_context.dataModule->Connect();
    m_closed = false;
}

void ClosedConnection::reopen()
{
    reopenConnection();
    if (m_articleReopened)
        return;
    m_articleReopened = true;
    Dataset &article = m_context.dataModule->Article();
    if (m_articleWasOpen) {
        article.open();
        if (m_articleKey >= 0)
            article.locateKey(m_articleKey);
    }
}

namespace {

// The server's rows into a new embedded database at `copy`: the template
// filled under a temporary name, then compacted and checked into place.
void writeServerCopy(AppContext &context, Feedback &feedback, const QString &copy, const QString &description,
                     const QString &path, const QDateTime &when)
{
    const QString templateFile = TemplateDatabaseFile(context);
    if (!QFileInfo(templateFile).isFile())
        throw std::runtime_error(
            QStringLiteral("La base de données vide du programme \"%1\" est introuvable : "
                           "la sauvegarde ne peut pas être écrite. Réinstallez le "
                           "programme.")
                .arg(QDir::toNativeSeparators(templateFile))
                .toStdString());
    const QString filling = copy + QStringLiteral(".filling");
    try {
        CopyGuardedFile(templateFile, filling, WritePurpose::WorkFile);
    } catch (const std::exception &e) {
        throw std::runtime_error(QStringLiteral("Impossible de copier \"%1\" : %2")
                                     .arg(QDir::toNativeSeparators(templateFile), QString::fromUtf8(e.what()))
                                     .toStdString());
    }
    QFile(filling).setPermissions(QFile(filling).permissions() | QFileDevice::WriteOwner);
    {
        // A connection of its own: its one transaction sees the server as it
        // was at one moment, whatever the other users do meanwhile.
        Database server;
        server.openDataSource(context.database->dataSourceName());
        Database saved;
        saved.openFile(filling);
        feedback.setWaitSteps(int(CopiedTables(server).size()) + 1);
        CopyDatabase(server, saved, [&](const QString &table) {
            feedback.waitTaskStep(QStringLiteral("Copie de la table ") + table);
            feedback.processEvents();
        });
        // The archive holds its own history row, as the history will once it is complete.
        AddBackupHistory(saved, description, path, when);
    }
    // Compacted and checked, then renamed into place.
    Database::CompactFile(filling, copy);
    for (const char *suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(filling + QLatin1String(suffix));
}

} // namespace

void BackupDatabase(AppContext &context, Feedback &feedback, const QString &path, const QString &description)
{
    const bool onServer = DatabaseIsOnServer(context);
    const QString databaseFile = onServer ? QString() : DatabaseFileForCopy(context);
    CheckBackupTarget(context, path);
    const QString backupFolder = context.paths.dataDir + QStringLiteral("Backup/");
    QDir().mkpath(backupFolder);
    if (!QFileInfo(QFileInfo(path).absolutePath()).isDir())
        throw std::runtime_error(QStringLiteral("Le dossier \"%1\" n'existe pas.")
                                     .arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath()))
                                     .toStdString());

    const QDateTime when = QDateTime::currentDateTime();
    feedback.beginWait(QStringLiteral("Sauvegarde de la base"), QStringLiteral("Quelques instants, SVP ..."),
                       1, true);
    feedback.processEvents();
    QString failure;
    try {
        // A server is read on a connection of its own: the program's stays open.
        std::optional<ClosedConnection> closed;
        if (!onServer)
            closed.emplace(context);
        // The compacted copy goes to a working folder: the database in use is
        // never touched by a backup.
        QTemporaryDir work(backupFolder + kBackupWorkPrefix + QStringLiteral("XXXXXX"));
        if (!work.isValid())
            throw std::runtime_error(QStringLiteral("Impossible d'écrire dans le dossier \"%1\".")
                                         .arg(QDir::toNativeSeparators(backupFolder))
                                         .toStdString());
        // Names the archive being written, so that the next start removes
        // what a backup stopped half-way left beside it.
        SaveBytesFile(work.path() + QStringLiteral("/target"), path.toUtf8(), WritePurpose::WorkFile);
        const BackupContents contents =
            ListBackupContents(context, onServer ? ServerBackupDatabaseEntry() : databaseFile);
        const QString copy = work.path() + QStringLiteral("/database");
        if (onServer) {
            writeServerCopy(context, feedback, copy, description, path, when);
        } else {
            Database::CompactFile(databaseFile, copy);
            // The archive holds its own history row, as the history will once it is complete.
            Database saved;
            saved.openFile(copy);
            AddBackupHistory(saved, description, path, when);
        }

        QList<CabinetEntry> entries{{contents.databaseEntry, copy}};
        for (const QString &name : contents.pictures)
            entries.append({name, context.paths.dbDir + QStringLiteral("Images/") + name});
        for (const QString &name : contents.files)
            entries.append({name, context.paths.dbDir + QStringLiteral("Files/") + name});
        feedback.setWaitSteps(qMax(1, int(entries.size()) - 1));
        WriteCabinetEntries(path, entries, [&](const QString &name) {
            if (name == contents.databaseEntry)
                return;
            feedback.waitTaskStep(QStringLiteral("Compression : ") + name);
            feedback.processEvents();
        });
    } catch (const DbError &e) {
        failure = e.message();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    feedback.endWait();
    if (!failure.isEmpty())
        throw std::runtime_error(failure.toStdString());
    // Listed only now that the archive is complete: a backup stopped on the
    // way never appears in the history.
    try {
        AddBackupHistory(*context.database, description, path, when);
    } catch (const DbError &e) {
        throw std::runtime_error(
            QStringLiteral("La sauvegarde \"%1\" est complète, mais l'historique n'a pas pu "
                           "l'enregistrer : %2")
                .arg(QDir::toNativeSeparators(path), e.message())
                .toStdString());
    }
}

void CompactDatabaseFile(AppContext &context, Feedback &feedback)
{
    if (DatabaseIsOnServer(context)) {
        feedback.message(Feedback::Kind::Information, kServerCompactionText);
        return;
    }
    const QString databaseFile = DatabaseFileForCopy(context);
    feedback.beginWait(QStringLiteral("Compactage de la base"), QStringLiteral("Quelques instants, SVP ..."),
                       1, true);
    feedback.processEvents();
    QString failure;
    QString reopenFailure;
    try {
        ClosedConnection closed(context);
        try {
            Database::CompactInPlace(databaseFile);
        } catch (const DbError &e) {
            failure = e.message();
        }
        closed.reopen();
    } catch (const DbError &e) {
        reopenFailure = e.message();
    }
    feedback.endWait();
    if (!failure.isEmpty())
        throw DbError(QStringLiteral("Le compactage a échoué, la base de données n'a pas été modifiée :\r") +
                      failure);
    if (!reopenFailure.isEmpty())
        throw DbError(reopenFailure);
    AddBackupHistory(*context.database, kCompactDescription, databaseFile);
}
