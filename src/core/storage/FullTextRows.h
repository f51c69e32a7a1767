#pragma once

#include <QHash>
#include <QList>
#include <QString>

class Database;

// The rows of the full-text index (ARTICLE_FTS), written from the article
// rows. Kept at the bottom of the ladder so that the data module writes them
// in the transaction of every change it makes; the rest of the program
// reaches them through search/FullTextIndex.h.

// The texts of an article's index row, as its rows hold them now.
struct ArticleIndexTexts
{
    QString title;    // title, then subtitle
    QString keywords; // keywords
    QString comment;  // comments
    QString body;     // subject, code, reference, the described fields and free fields, remarks,
                      // author names, magazine and publisher titles
    QString pictures; // the text read from its pictures (DOCUMENTTEXT, read or corrected),
                      // in picture order, joined by blank lines
    QString files;    // the same for its attached files
    bool operator==(const ArticleIndexTexts &) const = default;
};

// Whether the database has the full-text index: the program's own
// connection to its file, or a PostgreSQL server, with the table there.
bool FullTextAvailable(const Database &db);
// Whether the database has the table of text read from documents.
bool DocumentTextAvailable(const Database &db);

// The index texts of those of the articles that exist, read in a few
// set-based statements whatever the number of articles. Throws DbError.
QHash<qint64, ArticleIndexTexts> ReadArticleIndexTexts(Database &db, const QList<qint64> &articleIds);

// Writes the index row of each article from its rows as they are now (removes the row of an
// article that no longer exists). Runs inside the caller's transaction: call it in the
// transaction that changed the article, its authors, pictures, files or their text.
// Does nothing where the index is not available. Throws DbError.
void IndexArticles(Database &db, const QList<qint64> &articleIds);
// Removes the index rows of the articles. Throws DbError.
void UnindexArticles(Database &db, const QList<qint64> &articleIds);

// The articles whose index rows hold the name of a record: those of a
// magazine, of the magazines of a publisher, of an author. Throws DbError.
QList<qint64> ArticlesOfMagazine(Database &db, qint64 magazineId);
QList<qint64> ArticlesOfPublisher(Database &db, qint64 publisherId);
QList<qint64> ArticlesOfAuthor(Database &db, qint64 authorId);

// The server's word vector of the six texts, built by the program from the
// same index terms as the file's (FrenchWords.h): the title's weighted A,
// pictures B, files C, keywords, comment and body D, one column's words
// never next to another's. The expression and its bound values.
QString ServerWordsExpression();
QList<QString> ServerWordsValues(const ArticleIndexTexts &texts);
