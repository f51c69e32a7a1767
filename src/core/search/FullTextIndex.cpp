#include "search/FullTextIndex.h"

#include "storage/Database.h"
#include "storage/DbError.h"
#include "storage/SqlHelpers.h"

#include <QVariant>

#include <algorithm>
#include <iterator>

namespace {

constexpr qsizetype kChunk = 500;
// Rows per statement when the server compares its word vectors.
constexpr qsizetype kServerRowsPerCheck = 50;

bool isServer(const Database &db)
{
    return db.engine() == Database::Engine::PostgreSQL;
}

QString indexKey(const Database &db)
{
    return isServer(db) ? QStringLiteral("Id") : QStringLiteral("rowid");
}

QList<qint64> sortedKeys(Database &db, const QString &sql)
{
    QList<qint64> keys;
    db.forEachUtf8Row(sql, [&](const QByteArrayView *values, int) { keys << values[0].toLongLong(); });
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

QString unindexedSql(const Database &db)
{
    if (isServer(db))
        return QStringLiteral(
            "FROM ARTICLE WHERE NOT EXISTS (SELECT 1 FROM ARTICLE_FTS WHERE ARTICLE_FTS.Id = "
            "ARTICLE.Id)");
    // The engine keeps one row per indexed article in the index's own table
    // of document sizes (key = the article's): a plain table, read ten times
    // faster than the index's keys.
    return QStringLiteral("FROM ARTICLE WHERE ARTICLE.Id NOT IN (SELECT id FROM ARTICLE_FTS_docsize)");
}

// Which of the rows (texts equal to the article's) hold word vectors other
// than those their texts give now.
QList<qint64> staleServerWords(Database &db, const QList<qint64> &keys,
                               const QHash<qint64, ArticleIndexTexts> &expected)
{
    QList<qint64> stale;
    const QString words = ServerWordsExpression();
    for (qsizetype start = 0; start < keys.size(); start += kServerRowsPerCheck) {
        QStringList rows;
        QVariantList values;
        for (qsizetype i = start; i < start + kServerRowsPerCheck && i < keys.size(); ++i) {
            rows << QStringLiteral("(CAST(? AS INTEGER), %1)").arg(words);
            values << keys.at(i);
            for (const QString &v : ServerWordsValues(expected.value(keys.at(i))))
                values << v;
        }
        QSqlQuery q =
            db.exec(QStringLiteral("SELECT x.Id FROM (VALUES %1) AS x (Id, W) INNER JOIN ARTICLE_FTS ON "
                                   "ARTICLE_FTS.Id = x.Id WHERE ARTICLE_FTS.Words IS DISTINCT FROM x.W")
                        .arg(rows.join(QStringLiteral(", "))),
                    values);
        while (q.next())
            stale << q.value(0).toLongLong();
    }
    return stale;
}

} // namespace

qint64 CountUnindexedArticles(Database &db)
{
    if (!FullTextAvailable(db))
        return 0;
    return db.scalar(QStringLiteral("SELECT COUNT(*) ") + unindexedSql(db)).toLongLong();
}

QList<qint64> NextUnindexedArticles(Database &db, int max)
{
    if (max <= 0 || !FullTextAvailable(db))
        return {};
    QList<qint64> keys;
    db.forEachUtf8Row(
        QStringLiteral("SELECT ARTICLE.Id %1 ORDER BY ARTICLE.Id LIMIT %2").arg(unindexedSql(db)).arg(max),
        [&](const QByteArrayView *values, int) { keys << values[0].toLongLong(); });
    return keys;
}

FullTextCheck CheckFullTextIndex(Database &db)
{
    if (!FullTextAvailable(db))
        throw DbError(QStringLiteral("Cette base de données n'a pas d'index du texte intégral."));
    const QString key = indexKey(db);
    const QList<qint64> articles = sortedKeys(db, QStringLiteral("SELECT Id FROM ARTICLE"));
    const QList<qint64> indexed = sortedKeys(db, QStringLiteral("SELECT %1 FROM ARTICLE_FTS").arg(key));
    FullTextCheck check;
    QList<qint64> both;
    std::set_difference(articles.cbegin(), articles.cend(), indexed.cbegin(), indexed.cend(),
                        std::back_inserter(check.missing));
    std::set_difference(indexed.cbegin(), indexed.cend(), articles.cbegin(), articles.cend(),
                        std::back_inserter(check.orphans));
    std::set_intersection(articles.cbegin(), articles.cend(), indexed.cbegin(), indexed.cend(),
                          std::back_inserter(both));

    for (qsizetype from = 0; from < both.size(); from += kChunk) {
        const QList<qint64> chunk = both.mid(from, kChunk);
        const QHash<qint64, ArticleIndexTexts> expected = ReadArticleIndexTexts(db, chunk);
        QList<qint64> sameTexts;
        db.forEachUtf8Row(QStringLiteral("SELECT %1, Title, Keywords, Comment, Body, Pictures, Files FROM "
                                         "ARTICLE_FTS WHERE %1 IN (%2)")
                              .arg(key, SqlKeyList(chunk, 0, chunk.size())),
                          [&](const QByteArrayView *v, int) {
                              const qint64 id = v[0].toLongLong();
                              // A missing text and an empty one are the same text.
                              const ArticleIndexTexts stored{
                                  QString::fromUtf8(v[1]), QString::fromUtf8(v[2]), QString::fromUtf8(v[3]),
                                  QString::fromUtf8(v[4]), QString::fromUtf8(v[5]), QString::fromUtf8(v[6])};
                              ArticleIndexTexts wanted = expected.value(id);
                              for (QString *t : {&wanted.title, &wanted.keywords, &wanted.comment,
                                                 &wanted.body, &wanted.pictures, &wanted.files})
                                  if (t->isNull())
                                      *t = QStringLiteral("");
                              if (stored == wanted)
                                  sameTexts << id;
                              else
                                  check.stale << id;
                          });
        if (isServer(db))
            check.stale << staleServerWords(db, sameTexts, expected);
    }
    std::sort(check.stale.begin(), check.stale.end());
    return check;
}
