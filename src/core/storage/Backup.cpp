/*
 * Backs up the database file, its pictures and its attached files into one cabinet archive,
 * compacts the file in place, and keeps the BACKUP history table of both. Both operations first
 * get a plain database file from DatabaseFileForCopy. They then close the program's connection
 * through a ClosedConnection for the file work. The connection and the current article come back
 * when that object leaves scope. A backup writes its history row before the copy and deletes it if
 * the copy fails. A compaction writes its row only after success.
 */
#include "storage/Backup.h"

#include "app/AppContext.h"
#include "app/Feedback.h"
#include "main/Cabinet.h"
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

#include <stdexcept>

QString ProposedBackupPath(const AppContext &context, const QDate &day)
{
    // dataDir is joined without a separator, so it must end in one; the day gives two-digit day
    // and month and a four-digit year.
    return context.paths.dataDir + QStringLiteral("Backup/GAZETA_ACCESS_BACKUP_") +
           day.toString(QStringLiteral("dd_MM_yyyy")) + QStringLiteral(".bkp");
}

QVariant AddBackupHistory(Database &db, const QString &description, const QString &path)
{
    // The date is stored as ISO yyyy-MM-dd, which dayText turns back into dd/MM/yyyy on reading;
    // texts longer than their column are cut, and a size of 0 leaves them whole.
    const QDateTime now = QDateTime::currentDateTime();
    const QHash<QString, int> sizes = TextColumnSizes(db, QStringLiteral("BACKUP"));
    QSqlQuery query = db.exec(
        QStringLiteral("INSERT INTO BACKUP (DateSav, TimeSav, Description, Path) VALUES (?, ?, ?, ?)"),
        {now.date().toString(Qt::ISODate), now.time().toString(QStringLiteral("hh:mm")),
         FitColumnText(description, ColumnSize(sizes, QStringLiteral("Description"))),
         FitColumnText(QDir::toNativeSeparators(path), ColumnSize(sizes, QStringLiteral("Path")))});
    // Without a row id column the caller gets an invalid value, and removeHistoryRow then does
    // nothing.
    if (db.rowIdColumn().isEmpty())
        return {};
    return query.lastInsertId();
}

namespace {

// Takes the row of a backup that did not happen back out of the history.
void removeHistoryRow(Database &db, const QVariant &rowId)
{
    if (!rowId.isValid() || db.rowIdColumn().isEmpty())
        return;
    db.exec(QStringLiteral("DELETE FROM BACKUP WHERE %1 = ?").arg(db.rowIdColumn()), {rowId});
}

QString dayText(const QVariant &value)
{
    const QString text = value.toString();
    // Only the first ten characters are parsed, so a stored value that carries a time after the
    // day still shows as a day; anything unparsable is shown as stored.
    const QDate day = QDate::fromString(text.left(10), Qt::ISODate);
    return day.isValid() ? day.toString(QStringLiteral("dd/MM/yyyy")) : text;
}

} // namespace

QList<BackupHistoryRow> ReadBackupHistory(Database &db)
{
    QList<BackupHistoryRow> rows;
    // No ORDER BY: rows come in whatever order the engine returns them.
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
    // A missing database object gives an empty name and so the same refusal as a server database.
    const QString file = context.database ? context.database->openDatabaseFile() : QString();
    if (file.isEmpty() || !QFileInfo(file).isFile())
        throw DbError(QStringLiteral("La base de données n'est pas un fichier que le programme peut copier : "
                                     "sauvegardez-la avec les outils de son serveur."));
    return QFileInfo(file).absoluteFilePath();
}

BackupContents ListBackupContents(const AppContext &context, const QString &databaseFile)
{
    BackupContents contents;
    contents.databaseEntry = QFileInfo(databaseFile).fileName();
    contents.pictures = ListFiles(context.paths.dbDir + QStringLiteral("Images/"), QStringLiteral("*.jpg"));
    contents.files = ListFiles(context.paths.dbDir + QStringLiteral("Files/"), QStringLiteral("*.f"));
    return contents;
}

ClosedConnection::ClosedConnection(AppContext &context)
    : m_context(context)
{
    // The key is recorded only for an open, non-empty article; -1 tells reopen not to locate
    // anything.
    TDataModule1 &dm = *context.dataModule;
    Dataset &article = dm.Article();
    m_articleWasOpen = article.isOpen();
    if (m_articleWasOpen && !article.isEmpty())
        m_articleKey = article.currentKey();
    article.disableControls();
    dm.Disconnect();
    // Set last: if Disconnect throws, the constructor fails and no destructor runs.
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
    // Balances the disableControls of the constructor even when reopening failed.
    if (m_context.dataModule)
        m_context.dataModule->Article().enableControls();
}

void ClosedConnection::reopenConnection()
{
    // Repeated calls reconnect only once.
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
    // Marked before open, so that an open that throws is not tried again by the destructor.
    m_articleReopened = true;
    Dataset &article = m_context.dataModule->Article();
    if (m_articleWasOpen) {
        article.open();
        if (m_articleKey >= 0)
            article.locateKey(m_articleKey);
    }
}

void BackupDatabase(AppContext &context, Feedback &feedback, const QString &path, const QString &description)
{
    const QString databaseFile = DatabaseFileForCopy(context);
    const QString backupFolder = context.paths.dataDir + QStringLiteral("Backup/");
    QDir().mkpath(backupFolder);
    // Checks the archive's own folder, which need not be the Backup folder made just above.
    if (!QFileInfo(QFileInfo(path).absolutePath()).isDir())
        throw std::runtime_error(QStringLiteral("Le dossier \"%1\" n'existe pas.")
                                     .arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath()))
                                     .toStdString());

    // Written before the copy, so that the archive holds its own row.
    const QVariant rowId = AddBackupHistory(*context.database, description, path);
    // Called before the connection closes, so the row goes into the file that is copied.
    feedback.beginWait(QStringLiteral("Sauvegarde de la base"), QStringLiteral("Quelques instants, SVP ..."),
                       1, true);
    feedback.processEvents();
    QString failure;
    try {
        // Leaving this block destroys work and then closed, so the copy is deleted and the
        // connection reopened before the catch handlers and removeHistoryRow run.
        ClosedConnection closed(context);
        // The compacted copy goes to a working folder: the database in use is
        // never touched by a backup.
        QTemporaryDir work(backupFolder + QStringLiteral(".backup-XXXXXX"));
        if (!work.isValid())
            throw std::runtime_error(QStringLiteral("Impossible d'écrire dans le dossier \"%1\".")
                                         .arg(QDir::toNativeSeparators(backupFolder))
                                         .toStdString());
        const BackupContents contents = ListBackupContents(context, databaseFile);
        const QString copy = work.path() + QStringLiteral("/database");
        Database::CompactFile(databaseFile, copy);

        QList<CabinetEntry> entries{{contents.databaseEntry, copy}};
        for (const QString &name : contents.pictures)
            entries.append({name, context.paths.dbDir + QStringLiteral("Images/") + name});
        for (const QString &name : contents.files)
            entries.append({name, context.paths.dbDir + QStringLiteral("Files/") + name});
        // The database entry gets no step of its own, as the callback shows. For example, the
        // database with three pictures and two files gives six entries and five steps, and the
        // database alone still gets one step.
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
    if (!failure.isEmpty()) {
        try {
            removeHistoryRow(*context.database, rowId);
        } catch (const DbError &) {
            // The database did not reopen: the failure below says enough.
        }
        throw std::runtime_error(failure.toStdString());
    }
}

void CompactDatabaseFile(AppContext &context, Feedback &feedback)
{
    const QString databaseFile = DatabaseFileForCopy(context);
    feedback.beginWait(QStringLiteral("Compactage de la base"), QStringLiteral("Quelques instants, SVP ..."),
                       1, true);
    feedback.processEvents();
    QString failure;
    QString reopenFailure;
    try {
        ClosedConnection closed(context);
        // Caught here, so that reopen below still runs and a compaction failure is not hidden by a
        // reopen failure.
        try {
            Database::CompactInPlace(databaseFile);
        } catch (const DbError &e) {
            failure = e.message();
        }
        // Called explicitly because the destructor swallows reopen errors, and this one must reach
        // the caller.
        closed.reopen();
    } catch (const DbError &e) {
        reopenFailure = e.message();
    }
    feedback.endWait();
    // A compaction failure is reported before a reopen failure.
    if (!failure.isEmpty())
        throw DbError(QStringLiteral("Le compactage a échoué, la base de données n'a pas été modifiée :\r") +
                      failure);
    if (!reopenFailure.isEmpty())
        throw DbError(reopenFailure);
    // Reached only when both compaction and reopening succeeded, so a failed compaction leaves no
    // history row.
    AddBackupHistory(*context.database, kCompactDescription, databaseFile);
}
