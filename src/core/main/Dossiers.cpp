#include "main/Dossiers.h"

#include "app/AppContext.h"
#include "app/Feedback.h"
#include "main/Passwords.h"
#include "storage/DataModule1.h"
#include "storage/Database.h"

#include <algorithm>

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

int DossierCount(AppContext &context)
{
    // Counted apart from MainFile, which a dossier dialog may be editing meanwhile.
    return std::max(0, QueryInteger(QStringLiteral("SELECT COUNT(*) FROM PROFILES"), *context.database));
}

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

void OpenDossierData(AppContext &context, int id)
{
    TDataModule1 &dm = *context.dataModule;
    const QString key = QString::number(id);
    context.CurrentDossierId = id;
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

void CloseDossierData(AppContext &context)
{
    TDataModule1 &dm = *context.dataModule;
    PostIfEditing(dm.Article());
    context.CurrentDossierId = -1;
    dm.Article().close();
    dm.Article().setWhere(QStringLiteral("WHERE Id_File=-1"));
    dm.Article().open();
}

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

QString DeleteOpenDossier(AppContext &context, Feedback &feedback)
{
    TDataModule1 &dm = *context.dataModule;
    const int id = context.CurrentDossierId;
    feedback.beginWait(QStringLiteral("Sauvegarde de la base"), QStringLiteral("Quelques instants, SVP ..."), 2, true);
    feedback.processEvents();

    // The safety copy is the only way back; the deletion does not depend on it.
    QString copyError;
    dm.Article().disableControls();
    PostIfEditing(dm.Article());
    dm.Disconnect();
    try {
        TDataModule1::CompactDatabase(context.paths.dbDir + QStringLiteral("Access/GAZETA.MDB"),
                                      SafetyCopyPath(context));
    } catch (const DbError &e) {
        copyError = e.message();
    }
    try {
        dm.Connect();
        feedback.setWaitTask(QStringLiteral("Suppression du dossier"));
        feedback.processEvents();
        dm.Article().open();
        Dataset &mainFile = dm.MainFile();
        mainFile.open();
        dm.beginBatch();
        try {
            if (mainFile.locateKey(id))
                mainFile.remove();
            dm.commitBatch();
        } catch (...) {
            dm.rollbackBatch();
            throw;
        }
        mainFile.close();
    } catch (...) {
        dm.MainFile().close();
        dm.Article().enableControls();
        feedback.endWait();
        throw;
    }
    dm.Article().enableControls();
    feedback.endWait();
    return copyError;
}
