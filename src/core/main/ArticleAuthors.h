#pragma once

#include <QDate>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QVector>

class Database;
class Dataset;

// The authors of an article (L_AUTHOR links, each with the author's role for
// that article) and its dated events (EVENT rows, which have no key column).
// The windows put the shared datasets ArticleAuthor and Event into insert or
// edit state through these routines and post them here; every change reaches
// exactly one row or throws DbError.

// The thumbnail box of the authors grid.
constexpr int kAuthorThumbnailSize = 30;

// One author linked to the current article, as the authors grid shows it.
struct ArticleAuthorEntry
{
    qint64 linkKey = -1;
    QString name; // empty when the author record is gone
    QString role;
    QImage thumbnail; // 30 x 30 at most: the author's small photo or the default picture
};

// The picture shown for an author without a photo.
QImage DefaultAuthorPicture();

// The links of an article, in the French order of the authors' names, each
// with its thumbnail. Throws DbError.
QVector<ArticleAuthorEntry> LoadArticleAuthors(Database &db, qint64 articleId);
// The index of the link in the list; 0 when it is not there.
int ArticleAuthorIndex(const QVector<ArticleAuthorEntry> &entries, qint64 linkKey);

// --- Links, on the ArticleAuthor dataset (opened here when closed)

// Appends a link without an author (Id_Author -1) and without a role.
void StartNewAuthorLink(Dataset &links, int dossierId, qint64 articleId);
// Puts the link into edit state; false when it no longer exists.
bool StartEditAuthorLink(Dataset &links, qint64 linkKey);
// OK of the link window: the chosen author (when chosenAuthorId >= 0) goes
// into the row, which is posted. Refused (DbError with a French message, the
// row left in its state) when the author no longer exists (deleted since the
// list was shown), or when a new link or a change of author would link the
// author to the article a second time. Throws DbError.
void SaveAuthorLink(Dataset &links, qint64 chosenAuthorId);
// The messages of those refusals.
QString AuthorGoneText();
QString AuthorLinkedTwiceText();
// Whether the author record exists. Throws DbError.
bool AuthorExists(Database &db, qint64 authorId);
// Deletes the link; false when it no longer exists. The author record and
// the other links are left alone. Throws DbError.
bool DeleteAuthorLink(Dataset &links, qint64 linkKey);

// The author drop list: one line per author of the AuthorList dataset (every
// author, in the order of their names) and their keys at the same indexes.
// No empty line. Throws DbError.
struct AuthorChoices
{
    QStringList names;
    QVector<qint64> ids;
};
AuthorChoices LoadAuthorChoices(Dataset &authorList);
// The author's name; empty when there is no such author.
QString AuthorName(Database &db, qint64 authorId);
// The author's own category (the role a new link starts with); false when
// there is no such author.
bool AuthorCategory(Database &db, qint64 authorId, QString &category);

// --- Events, on the Event dataset (open)

// Appends an event of the article dated today.
void StartNewEvent(Dataset &events, int dossierId, qint64 articleId,
                   const QDate &today = QDate::currentDate());
// OK of the event window: the typed date, or today when the text is not a
// valid date (empty included); then the row is posted. Throws DbError.
void SaveEvent(Dataset &events, const QString &dateText, const QDate &today = QDate::currentDate());
