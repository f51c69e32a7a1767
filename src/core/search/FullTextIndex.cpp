/*
 * Maintains the bookkeeping around the article full-text index ARTICLE_FTS on two engines: on
 * PostgreSQL index rows are keyed by Id and carry a Words vector, on the embedded engine they are
 * keyed by rowid. A marker row in OBJECT_VAL_STR records the index's form. FullTextIndexOutdated
 * compares that marker with kFullTextIndexForm, and RenewOutdatedFullTextIndex empties the index
 * and rewrites the marker in one transaction. CountUnindexedArticles and NextUnindexedArticles
 * share one FROM clause to feed the background indexer. CheckFullTextIndex compares sorted key
 * sets of articles and index rows, then the stored texts batch by batch.
 */
#include "search/FullTextIndex.h"

#include "app/SchemaVersion.h"
#include "storage/Database.h"
#include "storage/DbError.h"
#include "storage/SqlHelpers.h"

#include <QVariant>

#include <algorithm>
#include <iterator>

namespace {

// Articles per batch when stored texts are compared; it also bounds the IN list each batch builds
// with SqlKeyList.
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

// Sorted and deduplicated because the set_difference and set_intersection calls in
// CheckFullTextIndex need sorted ranges. Example: keys 7, 3, 7 become 3, 7.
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
    // Each statement carries up to kServerRowsPerCheck tuples: 50 keys give 50 VALUES rows, each
    // binding its id and then the word values its texts give.
    for (qsizetype start = 0; start < keys.size(); start += kServerRowsPerCheck) {
        QStringList rows;
        QVariantList values;
        for (qsizetype i = start; i < start + kServerRowsPerCheck && i < keys.size(); ++i) {
            rows << QStringLiteral("(CAST(? AS INTEGER), %1)").arg(words);
            values << keys.at(i);
            for (const QString &v : ServerWordsValues(expected.value(keys.at(i))))
                values << v;
        }
        // IS DISTINCT FROM counts a NULL against a value as a difference and two NULLs as equal,
        // where a plain <> would drop both cases.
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

// The key triple of the single marker row; the row is deleted and inserted again, never updated.
const char *const kFormRow = " WHERE ID_CLASS=-98 AND ID_ATTRIBUTE=-98 AND USERID=-98";

QString storedForm(Database &db)
{
    const QVariant v =
        db.scalar(QStringLiteral("SELECT [%1] FROM OBJECT_VAL_STR").arg(SchemaVersionColumn(db)) +
                  QLatin1String(kFormRow));
    // With no marker row the result is a null string, which never equals the form, so an index
    // without a marker counts as outdated.
    return v.isValid() ? v.toString() : QString();
}

} // namespace

bool FullTextIndexOutdated(Database &db)
{
    // Where no index exists, it is never reported outdated.
    if (!FullTextAvailable(db))
        return false;
    return storedForm(db) != QLatin1String(kFullTextIndexForm);
}

void MarkFullTextIndexForm(Database &db)
{
    // Delete then insert leaves one marker row whether or not one existed before.
    db.exec(QStringLiteral("DELETE FROM OBJECT_VAL_STR") + QLatin1String(kFormRow));
    db.exec(QStringLiteral("INSERT INTO OBJECT_VAL_STR (ID_CLASS, ID_ATTRIBUTE, USERID, [%1]) VALUES (-98, "
                           "-98, -98, ?)")
                .arg(SchemaVersionColumn(db)),
            {QString::fromLatin1(kFullTextIndexForm)});
}

bool RenewOutdatedFullTextIndex(Database &db)
{
    if (!FullTextIndexOutdated(db))
        return false;
    // The recheck, the emptying and the new marker commit together or not at all.
    db.exec(QStringLiteral("BEGIN"));
    try {
        // Read again inside the transaction: another program may have done it.
        if (storedForm(db) == QLatin1String(kFullTextIndexForm)) {
            db.exec(QStringLiteral("COMMIT"));
            return false;
        }
        // Emptied, every article counts as unindexed, so NextUnindexedArticles hands them all to
        // the indexer again.
        db.exec(QStringLiteral("DELETE FROM ARTICLE_FTS"));
        MarkFullTextIndexForm(db);
        db.exec(QStringLiteral("COMMIT"));
    } catch (const DbError &) {
        try {
            db.exec(QStringLiteral("ROLLBACK"));
        } catch (const DbError &) {
            // The engine already ended it.
        }
        // The first DbError is rethrown, not any error from the rollback.
        throw;
    }
    return true;
}

QString FullTextIndexOutdatedText()
{
    return QStringLiteral(
        "L'index du texte intégral de cette archive a été écrit par une version antérieure du programme et "
        "ne donnerait pas les mêmes réponses. Il est reconstruit en arrière-plan à l'ouverture de l'archive "
        "dans le programme (ou par « gazeta-cli ocr ») ; la recherche sera possible ensuite.");
}

qint64 CountUnindexedArticles(Database &db)
{
    if (!FullTextAvailable(db))
        return 0;
    // The count and NextUnindexedArticles use the same FROM clause, so they agree on which
    // articles are unindexed.
    return db.scalar(QStringLiteral("SELECT COUNT(*) ") + unindexedSql(db)).toLongLong();
}

QList<qint64> NextUnindexedArticles(Database &db, int max)
{
    if (max <= 0 || !FullTextAvailable(db))
        return {};
    QList<qint64> keys;
    // Ordered by Id with the limit inlined; max is an int, so only digits reach the SQL.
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
    // An outdated form makes every index row stale, and the loop condition below then skips the
    // text comparison.
    check.outdatedForm = FullTextIndexOutdated(db);
    if (check.outdatedForm)
        check.stale = indexed;
    QList<qint64> both;
    // With sorted inputs, articles {1, 2, 3} and index keys {2, 3, 9} give missing {1}, orphans
    // {9} and both {2, 3}.
    std::set_difference(articles.cbegin(), articles.cend(), indexed.cbegin(), indexed.cend(),
                        std::back_inserter(check.missing));
    std::set_difference(indexed.cbegin(), indexed.cend(), articles.cbegin(), articles.cend(),
                        std::back_inserter(check.orphans));
    std::set_intersection(articles.cbegin(), articles.cend(), indexed.cbegin(), indexed.cend(),
                          std::back_inserter(both));

    // Only keys present on both sides are compared, kChunk at a time.
    for (qsizetype from = 0; from < both.size() && !check.outdatedForm; from += kChunk) {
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
                              // An id absent from expected gets a default ArticleIndexTexts, whose
                              // null strings become empty below.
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
        // On the server equal texts are not enough: for those rows the stored Words vectors are
        // also compared with the ones their texts give now.
        if (isServer(db))
            check.stale << staleServerWords(db, sameTexts, expected);
    }
    // Text mismatches and vector mismatches arrive batch by batch; the sort gives one ascending
    // list.
    std::sort(check.stale.begin(), check.stale.end());
    return check;
}
