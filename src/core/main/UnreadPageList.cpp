#include "main/UnreadPageList.h"

#include "storage/Database.h"
#include "storage/DbError.h"
#include "storage/SqlHelpers.h"

#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <QStringList>

#include <stdexcept>

namespace {

// Keys written into an IN list a slice at a time: the engines cap a statement's length.
constexpr int kSlice = 500;

// Key -> text of the rows of `sql` + an IN list of the keys.
QHash<qint64, QString> textsByKey(Database &db, const QString &sql, const QList<qint64> &keys)
{
    QHash<qint64, QString> texts;
    for (int from = 0; from < keys.size(); from += kSlice) {
        QSqlQuery q =
            db.select(sql + QStringLiteral(" IN (") + SqlKeyList(keys, from, kSlice) + QLatin1Char(')'));
        while (q.next())
            texts.insert(q.value(0).toLongLong(), q.value(1).toString());
    }
    return texts;
}

bool articleInDossier(Database &db, qint64 article, int dossier)
{
    QSqlQuery q =
        db.exec(QStringLiteral("SELECT COUNT(*) FROM ARTICLE WHERE Id=? AND Id_File=?"), {article, dossier});
    return q.next() && q.value(0).toInt() > 0;
}

} // namespace

QList<UnreadPageRow> UnreadPagesOfDossier(Database &db, int dossier)
{
    const QList<UnreadPage> pages = UnreadPages(db, dossier);
    QList<qint64> articles;
    QList<qint64> pictures;
    QList<qint64> files;
    for (const UnreadPage &page : pages) {
        articles << page.articleId;
        (page.kind == DocumentKind::Picture ? pictures : files) << page.docId;
    }
    const QHash<qint64, QString> owned =
        textsByKey(db,
                   QStringLiteral("SELECT Id, Title FROM ARTICLE WHERE Id_File=") + QString::number(dossier) +
                       QStringLiteral(" AND Id"),
                   articles);
    const QHash<qint64, QString> pictureTitles =
        textsByKey(db, QStringLiteral("SELECT Id, Title FROM DOCUMENTIMG WHERE Id"), pictures);
    const QHash<qint64, QString> fileNames =
        textsByKey(db, QStringLiteral("SELECT Id, FileName FROM DOCUMENTFILE WHERE Id"), files);

    QList<UnreadPageRow> rows;
    for (const UnreadPage &page : pages) {
        if (!owned.contains(page.articleId))
            continue;
        UnreadPageRow row{page, QString()};
        row.document = page.kind == DocumentKind::Picture
                           ? QStringLiteral("Image : ") + pictureTitles.value(page.docId)
                           : QStringLiteral("Fichier : ") + fileNames.value(page.docId);
        rows << row;
    }
    return rows;
}

void ReadPageAgain(Database &db, const UnreadPage &page, int dossier)
{
    if (!articleInDossier(db, page.articleId, dossier))
        throw std::runtime_error("Cet article n'appartient pas au dossier ouvert.");
    db.exec(QStringLiteral("BEGIN"));
    try {
        QueueDocumentText(db, page.kind, page.docId, page.articleId, dossier);
        db.exec(QStringLiteral("COMMIT"));
    } catch (...) {
        try {
            db.exec(QStringLiteral("ROLLBACK"));
        } catch (const DbError &) {
            // The engine already ended the transaction.
        }
        throw;
    }
}
