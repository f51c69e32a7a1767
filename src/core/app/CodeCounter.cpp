#include "app/CodeCounter.h"

#include "app/Settings.h"
#include "storage/Database.h"
#include "storage/DbError.h"

#include <QSqlQuery>

#include <limits>

namespace {

constexpr int kLargestCounter = std::numeric_limits<int>::max();

DbError dossierGone()
{
    return DbError(
        QStringLiteral("Ce dossier a été supprimé par un autre utilisateur : sa numérotation "
                       "automatique n'existe plus, aucun code d'article ne peut lui être attribué."));
}

// The dossier's stored counter: false in `found` when its row is gone.
QVariant storedCounter(Database &db, int dossierId, bool &found)
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT CodeCount FROM PROFILES WHERE ID=?"), {dossierId});
    found = q.next();
    return found ? q.value(0) : QVariant();
}

// The first time a server's dossier needs its counter, this machine's
// settings file gives it. When another machine moves its own value first,
// this one's statement reaches no row and the database's value stands.
void moveSettingsCounter(Database &db, const QString &iniPath, int dossierId)
{
    db.exec(QStringLiteral("UPDATE PROFILES SET CodeCount=? WHERE ID=? AND CodeCount IS NULL"),
            {ReadCodeCounter(iniPath, dossierId), dossierId});
}

} // namespace

bool CodeCounterInDatabase(const Database *db)
{
    return db && db->isOpen() && db->engine() == Database::Engine::PostgreSQL;
}

int ReadDossierCodeCounter(Database *db, const QString &iniPath, int dossierId)
{
    if (dossierId < 0 || !CodeCounterInDatabase(db))
        return ReadCodeCounter(iniPath, dossierId);
    bool found = false;
    const QVariant stored = storedCounter(*db, dossierId, found);
    if (!found)
        throw dossierGone();
    // Not moved yet: the settings file's value is the one the next take moves.
    return stored.isNull() ? ReadCodeCounter(iniPath, dossierId) : stored.toInt();
}

void WriteDossierCodeCounter(Database *db, const QString &iniPath, int dossierId, int value)
{
    if (dossierId < 0 || !CodeCounterInDatabase(db)) {
        WriteCodeCounter(iniPath, dossierId, value);
        return;
    }
    QSqlQuery q = db->exec(QStringLiteral("UPDATE PROFILES SET CodeCount=? WHERE ID=?"), {value, dossierId});
    if (q.numRowsAffected() != 1)
        throw dossierGone();
}

int TakeDossierCodeCounter(Database *db, const QString &iniPath, int dossierId)
{
    if (dossierId < 0 || !CodeCounterInDatabase(db))
        return TakeCodeCounter(iniPath, dossierId);
    // At most: the take, the move from the settings file (or another
    // program's, seen after it), the take again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        QSqlQuery take =
            db->exec(QStringLiteral("UPDATE PROFILES SET CodeCount=CodeCount+1 WHERE ID=? AND "
                                    "CodeCount IS NOT NULL AND CodeCount<? RETURNING CodeCount-1"),
                     {dossierId, kLargestCounter});
        if (take.next())
            return take.value(0).toInt();
        take.finish();
        bool found = false;
        const QVariant stored = storedCounter(*db, dossierId, found);
        if (!found)
            throw dossierGone();
        if (stored.isNull())
            moveSettingsCounter(*db, iniPath, dossierId);
        else if (stored.toLongLong() >= kLargestCounter)
            throw DbError(
                QStringLiteral("Le compteur de la numérotation automatique de ce dossier a atteint sa "
                               "valeur maximale (%1) : le code de l'article ne peut pas être calculé.\r"
                               "Choisissez un nouveau compteur dans Fichier > Propriétés.")
                    .arg(stored.toLongLong()));
        // Otherwise another program moved its value in meanwhile: take again.
    }
    throw DbError(
        QStringLiteral("Le compteur de la numérotation automatique de ce dossier n'a pas pu être lu "
                       "dans la base de données."));
}
