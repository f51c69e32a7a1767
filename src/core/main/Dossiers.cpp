/*
 * Handles the dossiers stored as PROFILES rows: listing them, counting them, checking and hashing
 * their passwords, checking that names are unique, narrowing the data module's datasets to one
 * dossier, and deleting the open dossier after a safety copy of the database. Several routines
 * close and reopen the shared MainFile dataset, so a caller cannot expect MainFile to stay open
 * across them. The routines share context.CurrentDossierId and context.openedDossiers:
 * OpenDossierData sets them, and DeleteOpenDossier acts on the id that it set.
 */
#include "main/Dossiers.h"

#include "app/AppContext.h"
#include "app/Feedback.h"
#include "main/Passwords.h"
#include "storage/DataModule1.h"
#include "storage/Database.h"

#include <QSqlQuery>

#include <algorithm>

// Closing before opening re-runs MainFile's query, so the list shows the rows as they are now.
// MainFile is closed again once each row's ID, name and stored password has been copied.
QList<DossierEntry> ListDossiers(AppContext &context)
{
    Dataset &mainFile = context.dataModule->MainFile();
    mainFile.close();
    mainFile.open();
    QList<DossierEntry> list;
    for (mainFile.first(); !mainFile.eof(); mainFile.next())
        list.append({mainFile.asInteger(QStringLiteral("ID")), mainFile.asString(QStringLiteral("LoginName")),
                     mainFile.asString(QStringLiteral("LoginPassword"))});
    mainFile.close();
    return list;
}

// A negative result from the query is reported as 0.
int DossierCount(AppContext &context)
{
    // Counted apart from MainFile, which a dossier dialog may be editing meanwhile.
    return std::max(0, QueryInteger(QStringLiteral("SELECT COUNT(*) FROM PROFILES"), *context.database));
}

bool ArticleInDossier(AppContext &context, qint64 article, int dossier)
{
    // The key and the dossier are bound, never written into the statement.
    QSqlQuery found = context.database->exec(
        QStringLiteral("SELECT Id FROM ARTICLE WHERE Id=? AND Id_File=?"), {article, dossier});
    return found.next();
}

// Returns nullopt only when no row has the id. An empty name is returned as a value.
std::optional<QString> StoredDossierName(Database &db, int id)
{
    QSqlQuery found = db.exec(QStringLiteral("SELECT LoginName FROM PROFILES WHERE ID=?"), {id});
    if (!found.next())
        return std::nullopt;
    return found.value(0).toString();
}

// Adds a WHERE line for the id and removes the last SQL line on both the normal path and the error
// path, so MainFile's SQL ends as it began. The result is empty when no row matches.
QString DossierPassword(AppContext &context, int id)
{
    Dataset &mainFile = context.dataModule->MainFile();
    mainFile.close();
    mainFile.appendSqlLine(QStringLiteral("WHERE Id=") + QString::number(id));
    QString password;
    try {
        mainFile.open();
        if (!mainFile.isEmpty())
            password = mainFile.asString(QStringLiteral("LoginPassword"));
    } catch (...) {
        mainFile.close();
        mainFile.removeSqlLine(int(mainFile.sql().size()) - 1);
        throw;
    }
    mainFile.close();
    mainFile.removeSqlLine(int(mainFile.sql().size()) - 1);
    return password;
}

// A stored password that is neither empty nor already a hash is plain text. After it matches, it
// is rewritten as a hash, so the next check compares against the hash.
bool CheckDossierPassword(AppContext &context, int id, const QString &stored, const QString &typed)
{
    if (!VerifyPassword(typed, stored))
        return false;
    if (stored.isEmpty() || IsPasswordHash(stored))
        return true;
    // Written apart from MainFile, which holds no row at this point.
    QSqlQuery q = context.database->exec(QStringLiteral("UPDATE PROFILES SET LoginPassword=? WHERE ID=?"),
                                         {HashPassword(typed), id});
    if (q.numRowsAffected() == 0)
        throw DbError(QStringLiteral("Le dossier n'existe plus dans la base de données."));
    return true;
}

// Names are compared in trimmed form: "  Revues " becomes "Revues".
QString DossierName(const QString &typed)
{
    return typed.trimmed();
}

// The comparison ignores case and surrounding spaces, so "revues " counts as taken when "Revues"
// exists. exceptId lets a renamed dossier keep its own name.
bool DossierNameTaken(AppContext &context, const QString &name, int exceptId)
{
    // Read apart from MainFile, whose pending row is the one being named.
    QSqlQuery q = context.database->select(QStringLiteral("SELECT ID, LoginName FROM PROFILES"));
    const QString wanted = DossierName(name);
    while (q.next()) {
        if (q.value(0).toInt() != exceptId &&
            DossierName(q.value(1).toString()).compare(wanted, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Only Article is reopened here. The other datasets just get their WHERE line for their next open.
// The shared lists use "Id_File>=-1" so that rows with no dossier (-1) are kept as well.
void OpenDossierData(AppContext &context, int id)
{
    TDataModule1 &dm = *context.dataModule;
    const QString key = QString::number(id);
    context.CurrentDossierId = id;
    if (!context.openedDossiers.contains(id))
        context.openedDossiers.append(id);
    dm.Article().close();
    dm.Article().setWhere(QStringLiteral("WHERE Id_File=") + key);
    dm.Article().open();
    dm.TreeLocation().setWhere(QStringLiteral("WHERE Id_File>=-1"));
    dm.TreeCategory().setWhere(QStringLiteral("WHERE Id_File>=-1"));
    dm.CustomLabel().setWhere(QStringLiteral("WHERE Id_File=") + key);
    dm.ArticleAuthor().setWhere(QStringLiteral("WHERE Id_File=") + key);
    dm.PublisherList().setWhere(QStringLiteral("WHERE Id_File>=-1"));
    dm.AuthorList().setWhere(QStringLiteral("WHERE Id_File>=-1"));
    dm.MagazineList().setWhere(QStringLiteral("WHERE Id_File>=-1"));
}

// A pending edit is posted first so that it is not lost when Article closes. Reopening with
// "Id_File=-1" leaves Article on no dossier's rows.
void CloseDossierData(AppContext &context)
{
    TDataModule1 &dm = *context.dataModule;
    PostIfEditing(dm.Article());
    context.CurrentDossierId = -1;
    dm.Article().close();
    dm.Article().setWhere(QStringLiteral("WHERE Id_File=-1"));
    dm.Article().open();
}

// Works on MainFile's current row, which the caller is editing. Set stores only the hash of the
// typed text.
void ApplyPasswordChange(AppContext &context, PasswordChange change, const QString &typed)
{
    Dataset &mainFile = context.dataModule->MainFile();
    switch (change) {
    case PasswordChange::Keep:
        break;
    case PasswordChange::Set:
        mainFile.setValue(QStringLiteral("LoginPassword"), HashPassword(typed));
        break;
    case PasswordChange::Remove:
        mainFile.setValue(QStringLiteral("LoginPassword"), QString());
        break;
    }
}

QString SafetyCopyPath(const AppContext &context)
{
    return context.paths.dbDir + QStringLiteral("Access/DEL_BACKUP.MDB");
}

bool DeleteOpenDossier(AppContext &context, Feedback &feedback,
                       const std::function<bool(const QString &question)> &goOnWithoutCopy)
{
    TDataModule1 &dm = *context.dataModule;
    const int id = context.CurrentDossierId;
    feedback.beginWait(QStringLiteral("Sauvegarde de la base"), QStringLiteral("Quelques instants, SVP ..."),
                       2, true);
    feedback.processEvents();

    // The safety copy is the only way back: it is made of the database in use
    // (db.ini may name another file than the default one), asked of the engine.
    QString copyError;
    // Controls stay disabled while the database is disconnected, and every exit path re-enables
    // them.
    dm.Article().disableControls();
    try {
        PostIfEditing(dm.Article());
    } catch (...) {
        dm.Article().enableControls();
        feedback.endWait();
        throw;
    }
    // The file name is asked for before Disconnect, because the copy is made while no connection
    // is open.
    const QString source = context.database->openDatabaseFile();
    dm.Disconnect();
    try {
        if (source.isEmpty())
            throw DbError(
                QStringLiteral("la base de données n'est pas un fichier que le programme peut copier."));
        TDataModule1::CompactDatabase(source, SafetyCopyPath(context));
    } catch (const DbError &e) {
        // A failed copy is kept rather than thrown, so the user can choose to delete without a
        // copy.
        copyError = e.message();
    }
    bool deleted = false;
    try {
        // The program reconnects whether the copy succeeded or not.
        dm.Connect();
        dm.Article().open();
        if (copyError.isEmpty() ||
            goOnWithoutCopy(QStringLiteral("La copie de sécurité n'a pas pu être faite : ") + copyError +
                            QStringLiteral("\rSupprimer le dossier quand même ?"))) {
            feedback.setWaitTask(QStringLiteral("Suppression du dossier"));
            feedback.processEvents();
            Dataset &mainFile = dm.MainFile();
            mainFile.open();
            // The lookup and the delete share one batch, so a vanished row or a failed remove is
            // rolled back as a whole.
            dm.beginBatch();
            try {
                if (!mainFile.locateKey(id))
                    throw DbError(QStringLiteral("Le dossier n'existe plus dans la base de données."));
                mainFile.remove();
                dm.commitBatch();
            } catch (...) {
                dm.rollbackBatch();
                throw;
            }
            mainFile.close();
            // The id leaves openedDossiers only after the commit. CurrentDossierId is not reset
            // here.
            context.openedDossiers.removeAll(id);
            deleted = true;
        }
    } catch (...) {
        dm.MainFile().close();
        dm.Article().enableControls();
        feedback.endWait();
        throw;
    }
    dm.Article().enableControls();
    feedback.endWait();
    return deleted;
}
