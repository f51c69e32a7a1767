/*
 * Reads the searchable texts of articles and writes them into ARTICLE_FTS on either engine.
 * IndexArticles sorts and deduplicates the keys and takes them 500 at a time. For each batch,
 * ReadArticleIndexTexts gathers each article's title, keywords, comment, body, picture text and
 * file text, and writeEmbedded or writeServer then rewrites the index rows. Both writers delete
 * the batch's rows before inserting, so indexing again replaces the old rows, and an article that
 * no longer has a row in ARTICLE is left unindexed. The embedded table receives the raw texts,
 * while the server receives a tsvector literal built here from ForEachFrenchIndexTerm.
 */
#include "storage/FullTextRows.h"

#include "storage/InputLimits.h"

#include "storage/Database.h"
#include "storage/DbError.h"
#include "storage/EngineErrors.h"
#include "storage/FrenchWords.h"
#include "storage/SqlHelpers.h"

#include <QSqlDriver>
#include <QSqlQuery>
#include <QVariant>

#include <sqlite3.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <tuple>

namespace {

// Articles per statement: an IN list of this many keys stays well within
// what both engines accept in one statement.
constexpr qsizetype kChunk = 500;
// Articles per INSERT on the server: one round trip for many rows.
constexpr qsizetype kServerRowsPerInsert = 50;
// The server keeps at most about 1 MB of words per row: an article with
// more words than this (a whole book attached) has the first ones indexed
// there, in the order title, pictures, files, keywords, comment, body.
constexpr qsizetype kServerMaxWords = 50000;

// The described fields of an article that read as text, in the order they
// join the body.
const char *const kBodyColumns[] = {
    "Subject",      "Code",     "Reference", "Category", "Location", "Country", "[Language]",
    "Appreciation", "[Public]", "Format",    "Quality",  "Mark",     "Misc01",  "Misc02",
    "Misc03",       "Misc04",   "Misc05",    "Misc06",   "Misc07",   "Misc08",  "Misc09",
    "Misc10",       "Misc11",   "Misc12",    "Remark1",  "Remark2"};
// Locates the magazine and publisher titles in an article row: with 26 body columns at
// v[5]..v[30], they are v[31] and v[32].
constexpr int kBodyColumnCount = int(std::size(kBodyColumns));

bool isServer(const Database &db)
{
    return db.engine() == Database::Engine::PostgreSQL;
}

// The name must be in lower case: the embedded query compares lower(name), but the server compares
// tablename exactly. Engines other than these fall back to db.hasTable. A closed database or a
// failing query gives false.
bool hasTableQuick(const Database &db, const QString &lowerName)
{
    if (!db.isOpen())
        return false;
    QSqlQuery q(db.handle());
    q.setForwardOnly(true);
    switch (db.engine()) {
    case Database::Engine::SQLite:
    case Database::Engine::OdbcSQLite:
        q.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE lower(name) = ?"));
        break;
    case Database::Engine::PostgreSQL:
        q.prepare(QStringLiteral("SELECT 1 FROM pg_catalog.pg_tables WHERE schemaname = current_schema() AND "
                                 "tablename = ?"));
        break;
    default:
        return db.hasTable(lowerName);
    }
    q.addBindValue(lowerName);
    return q.exec() && q.next();
}

// Sorted ascending with duplicates removed, so batches follow key order and each key is deleted
// and inserted once.
QList<qint64> distinctKeys(const QList<qint64> &ids)
{
    QList<qint64> keys = ids;
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

// A null view (a NULL value) gives a null QString; anything else is decoded as UTF-8.
QString qtext(QByteArrayView utf8)
{
    return utf8.isNull() ? QString() : QString::fromUtf8(utf8);
}

// Skips parts that are empty or only blanks, and puts the separator only between kept parts: ""
// then "A", " ", "B" gives "A\nB".
void appendPart(QString &out, const QString &part, QLatin1StringView separator = QLatin1StringView("\n"))
{
    if (part.trimmed().isEmpty())
        return;
    if (!out.isEmpty())
        out += separator;
    out += part;
}

// Takes the first column of each row as a key; the caller builds the SQL.
QList<qint64> keysOf(Database &db, const QString &sql)
{
    QList<qint64> keys;
    db.forEachUtf8Row(sql, [&](const QByteArrayView *values, int) { keys << values[0].toLongLong(); });
    return distinctKeys(keys);
}

// Appends the index terms of a text to a tsvector literal, at most `budget`
// places of them from `offset` on, with the column's weight; the budget
// shrinks and the offset moves past the text's last place.
void appendServerTerms(QString &vector, const QString &text, QChar weight, qsizetype &budget,
                       qsizetype &offset)
{
    if (budget <= 0 || text.isEmpty())
        return;
    // One more than the highest place kept from this text, that is, the number of places it used.
    qsizetype places = 0;
    ForEachFrenchIndexTerm(text, [&](const FrenchIndexTerm &t) {
        // Places count from 0 within each text, so terms past the budget are dropped and the
        // earlier ones are kept.
        if (t.place >= budget)
            return;
        places = std::max(places, t.place + 1);
        QString lexeme = t.term;
        // Backslashes and single quotes are doubled, because the lexeme sits between quotes in the
        // tsvector literal.
        lexeme.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
            .replace(QLatin1Char('\''), QLatin1String("''"));
        if (!vector.isEmpty())
            vector += QLatin1Char(' ');
        // The server keeps places up to 16383 and reads a greater one as that.
        vector +=
            QLatin1Char('\'') + lexeme + QLatin1String("':") + QString::number(offset + t.place + 1) + weight;
    });
    // Later texts get only what is left, and once the budget reaches 0 they are skipped by the
    // first test.
    budget -= places;
    // One place left empty: a phrase never runs from one column into the next.
    if (places > 0)
        offset += places + 1;
}

[[noreturn]] void failRaw(sqlite3 *raw)
{
    // Reads the extended code and the message from the connection while they still describe the
    // failed call.
    throw DbError(SqliteErrorText(sqlite3_extended_errcode(raw), QString::fromUtf8(sqlite3_errmsg(raw))));
}

struct StatementDeleter
{
    // Finalizes the statement when the owning pointer goes out of scope, including when a DbError
    // is thrown.
    void operator()(sqlite3_stmt *s) const { sqlite3_finalize(s); }
};

// Uses one prepared statement for every row of every batch, bound and reset per article. The table
// is given the six texts as they are and works out the terms itself.
void writeEmbedded(Database &db, const QList<qint64> &keys, const QHash<qint64, ArticleIndexTexts> &texts)
{
    sqlite3 *raw = db.rawSqlite();
    if (!raw)
        throw DbError(QStringLiteral("La connexion à la base de données est fermée."));
    sqlite3_stmt *prepared = nullptr;
    if (sqlite3_prepare_v2(raw,
                           "INSERT INTO ARTICLE_FTS (rowid, Title, Keywords, Comment, Body, Pictures, Files) "
                           "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                           -1, &prepared, nullptr) != SQLITE_OK)
        failRaw(raw);
    std::unique_ptr<sqlite3_stmt, StatementDeleter> insert(prepared);
    for (qsizetype from = 0; from < keys.size(); from += kChunk) {
        // Deleting by rowid first makes the insert a replacement, and it leaves a deleted article
        // without a row.
        db.exec(QStringLiteral("DELETE FROM ARTICLE_FTS WHERE rowid IN (%1)")
                    .arg(SqlKeyList(keys, from, kChunk)));
        for (qsizetype i = from; i < from + kChunk && i < keys.size(); ++i) {
            const auto found = texts.constFind(keys.at(i));
            // A key with no texts (no ARTICLE row was read for it) stays deleted.
            if (found == texts.constEnd())
                continue;
            const ArticleIndexTexts &t = *found;
            sqlite3_bind_int64(insert.get(), 1, keys.at(i));
            int column = 2;
            // The order matches ?2..?7 in the statement: title, keywords, comment, body, pictures,
            // files.
            for (const QString *value : {&t.title, &t.keywords, &t.comment, &t.body, &t.pictures, &t.files}) {
                const QByteArray utf8 = value->toUtf8();
                sqlite3_bind_text(insert.get(), column++, utf8.constData(), int(utf8.size()),
                                  SQLITE_TRANSIENT);
            }
            if (sqlite3_step(insert.get()) != SQLITE_DONE) {
                // The code and the message are taken before the reset, so they are those of the
                // failed step.
                const int code = sqlite3_extended_errcode(raw);
                const QString message = QString::fromUtf8(sqlite3_errmsg(raw));
                sqlite3_reset(insert.get());
                throw DbError(SqliteErrorText(code, message));
            }
            // Resets the statement so it can run again; the next article's binds replace every
            // parameter.
            sqlite3_reset(insert.get());
        }
    }
}

// Writes up to 50 rows per INSERT, each with eight parameters: the key, the six texts, then the
// values of ServerWordsValues for the words expression. That is at most 400 parameters per
// statement.
void writeServer(Database &db, const QList<qint64> &keys, const QHash<qint64, ArticleIndexTexts> &texts)
{
    const QString words = ServerWordsExpression();
    for (qsizetype from = 0; from < keys.size(); from += kChunk) {
        db.exec(
            QStringLiteral("DELETE FROM ARTICLE_FTS WHERE Id IN (%1)").arg(SqlKeyList(keys, from, kChunk)));
        // Only the keys with texts, so each multi-row INSERT holds rows to write and no gaps.
        QList<qint64> present;
        for (qsizetype i = from; i < from + kChunk && i < keys.size(); ++i)
            if (texts.contains(keys.at(i)))
                present << keys.at(i);
        for (qsizetype start = 0; start < present.size(); start += kServerRowsPerInsert) {
            QStringList rows;
            QVariantList values;
            for (qsizetype i = start; i < start + kServerRowsPerInsert && i < present.size(); ++i) {
                // present guarantees the key is in texts.
                const ArticleIndexTexts &t = texts[present.at(i)];
                // %1 is the words expression, which takes its own parameters after the seven plain
                // ones.
                rows << QStringLiteral("(?, ?, ?, ?, ?, ?, ?, %1)").arg(words);
                values << present.at(i) << t.title << t.keywords << t.comment << t.body << t.pictures
                       << t.files;
                for (const QString &v : ServerWordsValues(t))
                    values << v;
            }
            db.exec(QStringLiteral(
                        "INSERT INTO ARTICLE_FTS (Id, Title, Keywords, Comment, Body, Pictures, Files, "
                        "Words) VALUES ") +
                        rows.join(QStringLiteral(", ")),
                    values);
        }
    }
}

} // namespace

bool FullTextAvailable(const Database &db)
{
    // Behind another driver the embedded engine has not our tokenizer: its
    // index cannot be read or written there.
    if (db.engine() != Database::Engine::SQLite && !isServer(db))
        return false;
    // The index also needs its table; on the server the name is compared in lower case.
    return hasTableQuick(db, QStringLiteral("article_fts"));
}

bool DocumentTextAvailable(const Database &db)
{
    // Without this table, the picture and file texts stay empty.
    return hasTableQuick(db, QStringLiteral("documenttext"));
}

// Runs three queries per batch of 500 keys: the article row, its authors and its document texts.
// Only articles found in ARTICLE get an entry, and authors or documents of any other key are
// skipped. The body holds the described columns, then the authors, then the magazine and publisher
// titles.
QHash<qint64, ArticleIndexTexts> ReadArticleIndexTexts(Database &db, const QList<qint64> &articleIds)
{
    const QList<qint64> keys = distinctKeys(articleIds);
    QHash<qint64, ArticleIndexTexts> result;
    result.reserve(keys.size());
    QString columns;
    for (const char *column : kBodyColumns)
        columns += QStringLiteral(", ARTICLE.") + QLatin1String(column);
    // Only %1 (the column list) is filled here; %2 is filled per batch with the key list.
    const QString articleSql =
        QStringLiteral(
            "SELECT ARTICLE.Id, ARTICLE.Title, ARTICLE.SubTitle, ARTICLE.Keyword, ARTICLE.Comment%1, "
            "MAGAZINE.Title, PUBLISHER.Title FROM (ARTICLE LEFT JOIN MAGAZINE ON MAGAZINE.Id = "
            "ARTICLE.Id_Magazine) LEFT JOIN PUBLISHER ON PUBLISHER.Id = MAGAZINE.Id_Publisher WHERE "
            "ARTICLE.Id IN (%2)")
            .arg(columns);
    const bool documents = DocumentTextAvailable(db);
    for (qsizetype from = 0; from < keys.size(); from += kChunk) {
        const QString list = SqlKeyList(keys, from, kChunk);
        // The magazine and publisher titles go last in the body, after the authors.
        QHash<qint64, QString> tails;
        db.forEachUtf8Row(articleSql.arg(list), [&](const QByteArrayView *v, int) {
            const qint64 id = v[0].toLongLong();
            ArticleIndexTexts &t = result[id];
            // Title and subtitle are joined by a line break, and a blank subtitle adds nothing.
            appendPart(t.title, qtext(v[1]));
            appendPart(t.title, qtext(v[2]));
            t.keywords = qtext(v[3]);
            t.comment = qtext(v[4]);
            for (int i = 0; i < kBodyColumnCount; ++i)
                appendPart(t.body, qtext(v[5 + i]));
            QString tail;
            appendPart(tail, qtext(v[5 + kBodyColumnCount]));
            appendPart(tail, qtext(v[6 + kBodyColumnCount]));
            if (!tail.isEmpty())
                tails.insert(id, tail);
        });

        // Authors in the order they were linked.
        struct Author
        {
            qint64 article, link;
            QString name, realName;
        };
        QList<Author> authors;
        db.forEachUtf8Row(
            QStringLiteral("SELECT L_AUTHOR.Id_Ref, L_AUTHOR.Id, AUTHOR.Name, AUTHOR.RealName FROM "
                           "L_AUTHOR INNER JOIN AUTHOR ON AUTHOR.Id = L_AUTHOR.Id_Author WHERE "
                           "L_AUTHOR.Id_Ref IN (%1)")
                .arg(list),
            [&](const QByteArrayView *v, int) {
                authors.append({v[0].toLongLong(), v[1].toLongLong(), qtext(v[2]), qtext(v[3])});
            });
        // The query has no ORDER BY; sorting by article, then by link Id, is what puts the authors
        // in the order they were linked.
        std::sort(authors.begin(), authors.end(), [](const Author &a, const Author &b) {
            return std::tie(a.article, a.link) < std::tie(b.article, b.link);
        });
        for (const Author &a : authors) {
            const auto t = result.find(a.article);
            if (t == result.end())
                continue;
            appendPart(t->body, a.name);
            // The real name is added only when it differs by more than case and surrounding
            // blanks: "Hergé" and " hergé" give one name.
            if (a.realName.trimmed().compare(a.name.trimmed(), Qt::CaseInsensitive) != 0)
                appendPart(t->body, a.realName);
        }
        // Tails are held apart so they land after every author of the article; each tail's key
        // already has an entry.
        for (auto tail = tails.constBegin(); tail != tails.constEnd(); ++tail)
            appendPart(result[tail.key()].body, tail.value());

        if (!documents)
            continue;
        // The text read from pictures (Kind 0) and files (1), read or corrected, in document order.
        struct Document
        {
            qint64 article;
            int kind;
            qint64 doc;
            QString content;
        };
        QList<Document> docs;
        db.forEachUtf8Row(
            // Only the start of a long document is indexed: its text is
            // bounded when it is read, and again here for older rows.
            QStringLiteral(
                "SELECT Id_Ref, Kind, Id_Doc, SUBSTR(Content, 1, %2) FROM DOCUMENTTEXT WHERE State "
                "IN (1, 3) AND Id_Ref IN (%1)")
                .arg(list)
                .arg(InputLimits::IndexedTextChars),
            [&](const QByteArrayView *v, int) {
                docs.append({v[0].toLongLong(), v[1].toInt(), v[2].toLongLong(), qtext(v[3])});
            });
        // Sorted by article, then kind (pictures before files), then document Id.
        std::sort(docs.begin(), docs.end(), [](const Document &a, const Document &b) {
            return std::tie(a.article, a.kind, a.doc) < std::tie(b.article, b.kind, b.doc);
        });
        for (const Document &d : docs) {
            const auto t = result.find(d.article);
            if (t == result.end())
                continue;
            // Kind 0 goes to pictures and any other kind to files, with documents separated by a
            // blank line.
            appendPart(d.kind == 0 ? t->pictures : t->files, d.content, QLatin1StringView("\n\n"));
        }
    }
    return result;
}

void IndexArticles(Database &db, const QList<qint64> &articleIds)
{
    if (articleIds.isEmpty() || !FullTextAvailable(db))
        return;
    // ReadArticleIndexTexts and the writers get keys already distinct and sorted, at most one
    // batch of them.
    const QList<qint64> keys = distinctKeys(articleIds);
    // A batch at a time: the texts of a whole archive are never held at once.
    for (qsizetype from = 0; from < keys.size(); from += kChunk) {
        const QList<qint64> chunk = keys.mid(from, kChunk);
        const QHash<qint64, ArticleIndexTexts> texts = ReadArticleIndexTexts(db, chunk);
        if (isServer(db))
            writeServer(db, chunk, texts);
        else
            writeEmbedded(db, chunk, texts);
    }
}

void UnindexArticles(Database &db, const QList<qint64> &articleIds)
{
    if (articleIds.isEmpty() || !FullTextAvailable(db))
        return;
    const QList<qint64> keys = distinctKeys(articleIds);
    // The embedded table is keyed by rowid and the server table by Id.
    const QString key = isServer(db) ? QStringLiteral("Id") : QStringLiteral("rowid");
    for (qsizetype from = 0; from < keys.size(); from += kChunk)
        db.exec(QStringLiteral("DELETE FROM ARTICLE_FTS WHERE %1 IN (%2)")
                    .arg(key, SqlKeyList(keys, from, kChunk)));
}

QList<qint64> ArticlesOfMagazine(Database &db, qint64 magazineId)
{
    // The Id is written into the SQL as a number.
    return keysOf(db, QStringLiteral("SELECT Id FROM ARTICLE WHERE Id_Magazine=%1").arg(magazineId));
}

QList<qint64> ArticlesOfPublisher(Database &db, qint64 publisherId)
{
    return keysOf(db, QStringLiteral("SELECT ARTICLE.Id FROM ARTICLE INNER JOIN MAGAZINE ON MAGAZINE.Id = "
                                     "ARTICLE.Id_Magazine WHERE MAGAZINE.Id_Publisher=%1")
                          .arg(publisherId));
}

QList<qint64> ArticlesOfAuthor(Database &db, qint64 authorId)
{
    return keysOf(db, QStringLiteral("SELECT Id_Ref FROM L_AUTHOR WHERE Id_Author=%1").arg(authorId));
}

// One parameter, cast on the server. It must take as many parameters as ServerWordsValues returns
// values, since writeServer binds those in this order.
QString ServerWordsExpression()
{
    return QStringLiteral("CAST(? AS tsvector)");
}

QList<QString> ServerWordsValues(const ArticleIndexTexts &texts)
{
    qsizetype budget = kServerMaxWords;
    qsizetype offset = 0;
    QString vector;
    // Weights follow the loop's order: title A, pictures B, files C, then keywords, comment and
    // body D. The body comes last, so it is the first text cut by the budget.
    const QChar weights[] = {QLatin1Char('A'), QLatin1Char('B'), QLatin1Char('C'),
                             QLatin1Char('D'), QLatin1Char('D'), QLatin1Char('D')};
    int i = 0;
    for (const QString *t :
         {&texts.title, &texts.pictures, &texts.files, &texts.keywords, &texts.comment, &texts.body})
        appendServerTerms(vector, *t, weights[i++], budget, offset);
    // No term is still a vector: an empty one, not NULL.
    if (vector.isNull())
        vector = QStringLiteral("");
    return {vector};
}
