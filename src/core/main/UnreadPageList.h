#pragma once

#include "main/TextExtraction.h"

#include <QList>
#include <QString>

class Database;

// One line of "Pages non reconnues": the failed page and what the user
// knows its document by.
struct UnreadPageRow
{
    UnreadPage page;
    QString document; // "Image : <title>" or "Fichier : <file name>"
};

// The pages whose reading failed, of the articles of one dossier only (the
// others may be behind a password), in the order the queue gives them.
// Throws DbError.
QList<UnreadPageRow> UnreadPagesOfDossier(Database &db, int dossier);

// Puts a failed page's document back in the extraction queue, in a
// transaction of its own. A page of an article outside the dossier is
// refused (std::runtime_error, French message). Throws DbError.
void ReadPageAgain(Database &db, const UnreadPage &page, int dossier);
