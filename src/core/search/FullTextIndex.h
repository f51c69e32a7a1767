#pragma once

#include "storage/FullTextRows.h"

#include <QList>

class Database;

// The full-text index of the articles (ARTICLE_FTS): its rows are written
// by IndexArticles and UnindexArticles (storage/FullTextRows.h, included
// here) in the transaction of every change of what they hold; this adds
// what the background indexing and the consistency check need.
//
// bool FullTextAvailable(const Database &db);      // embedded file or PostgreSQL
// void IndexArticles(Database &db, const QList<qint64> &articleIds);
// void UnindexArticles(Database &db, const QList<qint64> &articleIds);

// Articles that have no index row yet (an archive opened for the first time
// with this version, or restored or copied from an older one). 0 where the
// index is not available. Throws DbError.
qint64 CountUnindexedArticles(Database &db);
// The first `max` of them by key. Each call reads the index from its start:
// ask for large batches (thousands) and index them in short transactions.
QList<qint64> NextUnindexedArticles(Database &db, int max);

// The form of the terms the index holds (FrenchWords.h), kept in the
// OBJECT_VAL_STR row -98/-98/-98. An index of another form (an archive of an
// older version, restored or copied from one) answers otherwise than this
// program would: it is refused by the search and emptied by the indexing
// pass, which then writes it again.
inline constexpr const char *kFullTextIndexForm = "2";
// Whether the database's index is of another form. Throws DbError.
bool FullTextIndexOutdated(Database &db);
// Empties an index of another form and marks it of this one, in one
// transaction; the articles then count as not indexed. Whether it did.
bool RenewOutdatedFullTextIndex(Database &db);
// Marks the index of this form (after it was written whole).
void MarkFullTextIndexForm(Database &db);
// Why a search refuses an index of another form (French).
QString FullTextIndexOutdatedText();

// Compares the index with the rows: articles missing, stale (row text differs), or orphans.
struct FullTextCheck
{
    QList<qint64> missing;     // articles without an index row
    QList<qint64> stale;       // index rows whose texts are not those of the article's rows now
    QList<qint64> orphans;     // index rows of articles that no longer exist
    bool outdatedForm = false; // written in another form: every row is stale
    bool ok() const { return !outdatedForm && missing.isEmpty() && stale.isEmpty() && orphans.isEmpty(); }
};
// Reads every article and every index row (in set-based batches); the
// server's word vectors are compared with those its texts give. Throws
// DbError, also where the index is not available.
FullTextCheck CheckFullTextIndex(Database &db);
