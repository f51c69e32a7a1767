/*
 * Reads, changes and checks the links between an article and its authors (L_AUTHOR rows) and the
 * article's dated events (EVENT rows) through datasets the caller passes in. The list side joins
 * each link to its author and picks a photo or the default picture as its thumbnail; the drop list
 * of authors comes from a separate dataset as two parallel lists. Changes go in two steps on the
 * same dataset: a Start… routine opens it if needed and puts a row into insert or edit state, then
 * SaveAuthorLink or SaveEvent checks the values and posts that row. Deletion locates the row by
 * key and removes it.
 */
#include "main/ArticleAuthors.h"

#include "main/Picture.h"
#include "storage/Database.h"
#include "storage/Dataset.h"
#include "storage/DbError.h"
#include "storage/TextHelpers.h"

#include <QPainter>
#include <QPainterPath>
#include <QSqlQuery>

QImage DefaultAuthorPicture()
{
    // A head and shoulders on a pale background, drawn once.
    static const QImage picture = [] {
        QImage image(150, 150, QImage::Format_RGB888);
        image.fill(QColor(226, 231, 240));
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(150, 162, 184));
        p.drawEllipse(QPointF(75, 58), 28, 30);
        QPainterPath shoulders;
        shoulders.moveTo(22, 150);
        shoulders.cubicTo(22, 104, 48, 94, 75, 94);
        shoulders.cubicTo(102, 94, 128, 104, 128, 150);
        shoulders.closeSubpath();
        p.drawPath(shoulders);
        p.end();
        return image;
    }();
    return picture;
}

QVector<ArticleAuthorEntry> LoadArticleAuthors(Database &db, qint64 articleId)
{
    QVector<ArticleAuthorEntry> entries;
    // The LEFT JOIN keeps a link whose author row is gone, with a null name and photo. Ordering by
    // the link Id after the name keeps authors with equal names in a fixed order.
    QSqlQuery q = db.select(
        QStringLiteral("SELECT L_AUTHOR.Id, L_AUTHOR.Category, AUTHOR.Name, AUTHOR.ImgMini1 FROM L_AUTHOR "
                       "LEFT JOIN AUTHOR ON L_AUTHOR.Id_Author = AUTHOR.Id WHERE L_AUTHOR.Id_Ref=") +
        QString::number(articleId) + QStringLiteral(" ORDER BY AUTHOR.Name, L_AUTHOR.Id"));
    while (q.next()) {
        ArticleAuthorEntry entry;
        entry.linkKey = q.value(0).toLongLong();
        entry.role = q.value(1).toString();
        entry.name = q.value(2).toString();
        QImage picture = PictureFromBlob(q.value(3).toByteArray());
        // A missing or unreadable photo blob falls back to the drawn head and shoulders.
        if (picture.isNull() || picture.width() == 0)
            picture = DefaultAuthorPicture();
        ScaleToThumbnail(picture, kAuthorThumbnailSize, kAuthorThumbnailSize);
        entry.thumbnail = picture;
        entries.append(entry);
    }
    return entries;
}

// Linear search by link key. Index 0 also comes back when the key is absent or the list is empty,
// so a caller must check for an empty list before using the index.
int ArticleAuthorIndex(const QVector<ArticleAuthorEntry> &entries, qint64 linkKey)
{
    for (int i = 0; i < entries.size(); ++i) {
        if (entries.at(i).linkKey == linkKey)
            return i;
    }
    return 0;
}

// Id_Author -1 stands for no author chosen yet. If SaveAuthorLink is then called with a negative
// choice, AuthorExists(-1) is false and the save is refused with AuthorGoneText.
void StartNewAuthorLink(Dataset &links, int dossierId, qint64 articleId)
{
    if (!links.isOpen())
        links.open();
    links.append();
    links.setValue(QStringLiteral("Id_File"), dossierId);
    links.setValue(QStringLiteral("Id_Author"), -1);
    links.setValue(QStringLiteral("Id_Ref"), articleId);
    links.setValue(QStringLiteral("Category"), QString());
}

bool StartEditAuthorLink(Dataset &links, qint64 linkKey)
{
    if (!links.isOpen())
        links.open();
    if (!links.locateKey(linkKey))
        return false;
    links.edit();
    return true;
}

QString AuthorGoneText()
{
    return QStringLiteral(
        "Cet auteur n'existe plus : il a été supprimé entre-temps. Choisissez un autre auteur.");
}

QString AuthorLinkedTwiceText()
{
    return QStringLiteral("Cet auteur figure déjà parmi les auteurs de cet article.");
}

// A negative id never names an author, so it is answered without a query.
bool AuthorExists(Database &db, qint64 authorId)
{
    if (authorId < 0)
        return false;
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM AUTHOR WHERE Id=") + QString::number(authorId))
               .toInt() > 0;
}

void SaveAuthorLink(Dataset &links, qint64 chosenAuthorId)
{
    Database &db = links.database();
    const qint64 stored = links.value(QStringLiteral("Id_Author")).toLongLong();
    // A negative choice keeps the stored author. For example, editing a link to author 7 with
    // chosenAuthorId -1 checks and keeps 7.
    const qint64 author = chosenAuthorId >= 0 ? chosenAuthorId : stored;
    // The list the author was chosen from may be older than a deletion: a
    // link to a missing author would only show an empty name.
    if (!AuthorExists(db, author))
        throw DbError(AuthorGoneText());
    const bool inserting = links.state() == Dataset::State::Insert;
    // A link being edited whose author is unchanged cannot create a duplicate, so the duplicate
    // count runs only for new rows or a changed author.
    if (inserting || author != stored) {
        QString sql = QStringLiteral("SELECT COUNT(*) FROM L_AUTHOR WHERE Id_Ref=%1 AND Id_Author=%2")
                          .arg(links.value(QStringLiteral("Id_Ref")).toLongLong())
                          .arg(author);
        // The row being edited is left out of the count, so only other links of the same article
        // with that author are counted.
        if (!inserting)
            sql += QStringLiteral(" AND Id<>") + QString::number(links.currentKey());
        if (db.scalar(sql).toInt() > 0)
            throw DbError(AuthorLinkedTwiceText());
    }
    // Id_Author is written only when it differs from the stored value. A refusal above throws
    // before any write, so the row keeps its state.
    if (author != stored)
        links.setValue(QStringLiteral("Id_Author"), author);
    links.post();
}

bool DeleteAuthorLink(Dataset &links, qint64 linkKey)
{
    if (!links.isOpen())
        links.open();
    if (!links.locateKey(linkKey))
        return false;
    links.remove();
    return true;
}

AuthorChoices LoadAuthorChoices(Dataset &authorList)
{
    AuthorChoices choices;
    // The list is opened here when closed, which lets it be used before any window has opened it.
    if (!authorList.isOpen())
        authorList.open();
    const int count = authorList.recordCount();
    choices.names.reserve(count);
    choices.ids.reserve(count);
    // Grids on the list need not follow the walk through it.
    authorList.disableControls();
    // Controls are switched back on whether the walk ends normally or throws, so the grids never
    // stay frozen.
    try {
        for (authorList.first(); !authorList.eof(); authorList.next()) {
            choices.names << authorList.asString(QStringLiteral("Name"));
            choices.ids << authorList.currentKey();
        }
    } catch (...) {
        authorList.enableControls();
        throw;
    }
    authorList.enableControls();
    return choices;
}

QString AuthorName(Database &db, qint64 authorId)
{
    QSqlQuery q = db.select(QStringLiteral("SELECT NAME FROM AUTHOR WHERE ID=") + QString::number(authorId));
    return q.next() ? q.value(0).toString() : QString();
}

// A null CATEGORY value still returns true, with an empty string.
bool AuthorCategory(Database &db, qint64 authorId, QString &category)
{
    QSqlQuery q =
        db.select(QStringLiteral("SELECT CATEGORY FROM AUTHOR WHERE ID=") + QString::number(authorId));
    if (!q.next())
        return false;
    category = q.value(0).toString();
    return true;
}

void StartNewEvent(Dataset &events, int dossierId, qint64 articleId, const QDate &today)
{
    if (!events.isOpen())
        events.open();
    events.append();
    events.setValue(QStringLiteral("Id_File"), dossierId);
    events.setValue(QStringLiteral("Id_Ref"), articleId);
    events.setValue(QStringLiteral("Date_Event"), today);
}

void SaveEvent(Dataset &events, const QString &dateText, const QDate &today)
{
    // The parsed date must also pass IsValidDateText once it is shown again. Any text that fails
    // either check, including empty text, saves today's date.
    QDate date = DisplayToDate(dateText.trimmed());
    if (!date.isValid() || !IsValidDateText(DateToDisplay(date)))
        date = today;
    // The edit may still show what the field held: write only a change, so
    // that an event kept as it was is not rewritten.
    if (VariantToDate(events.value(QStringLiteral("Date_Event"))) != date)
        events.setValue(QStringLiteral("Date_Event"), date);
    events.post();
}
