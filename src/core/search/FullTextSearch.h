#pragma once

#include "search/FullTextQuery.h"

#include <QList>
#include <QString>
#include <QStringList>

class Database;

// The ranked full-text search over the index of the articles (BM25 on the
// embedded file, ts_rank_cd on the server), restricted to a list of
// dossiers, page by page. What each hit shows (where the words were found,
// the snippet) is worked out here from the stored texts of the page's hits
// only, so that both engines show the same thing.

// How the found words are marked in a snippet: "[" "]" on a terminal,
// "<b>" "</b>" in a window (the text is then escaped as HTML).
struct SnippetMarks
{
    QString open = QStringLiteral("[");
    QString close = QStringLiteral("]");
    bool html = false;

    static SnippetMarks Html() { return {QStringLiteral("<b>"), QStringLiteral("</b>"), true}; }
};

struct FullTextHit
{
    qint64 id = -1;
    int dossier = -1;
    QString title; // as the lists show it ("Pas de titre" for none)
    QString magazine;
    QString date; // dd/mm/yyyy, empty when none
    // Where the words were found, in this order: "titre", "mots clés",
    // "commentaire", "fiche", "image n° N" (N counts the article's pictures
    // from 1), "fichier".
    QStringList foundIn;
    qint64 pictureId = -1; // the first picture whose text holds the words
    int pictureNumber = 0; // its place among the article's pictures (from 1)
    QString snippet;
};

struct FullTextPage
{
    QList<FullTextHit> hits; // in rank order, best first; ties by article Id
    qint64 total = 0;        // hits of the whole search
};

// Whether the connection can run a full-text search; the French reason when not.
bool FullTextSearchAvailable(const Database &db, QString *reason = nullptr);
QString FullTextUnavailableText();

// One page of hits. An invalid query throws DbError with its message;
// engine errors throw DbError as the engine reports them. An empty dossier
// list finds nothing.
FullTextPage SearchFullText(Database &db, const FullTextQuery &query, const QList<int> &dossiers, int limit,
                            int offset, const SnippetMarks &marks = SnippetMarks());

// Every article the query finds in the dossiers, best first.
QList<qint64> FullTextArticleIds(Database &db, const FullTextQuery &query, const QList<int> &dossiers);

// The stored texts of one article, as the index holds them.
struct FullTextDocument
{
    QString title, keywords, comment, body;
    struct Part
    {
        qint64 id = -1;
        int number = 0; // place among the article's pictures or files, from 1
        QString text;
    };
    QList<Part> pictures; // in the order of the pictures
    QList<Part> files;
};

// Where the query's words are in the texts, and the snippet around the
// window of about `width` characters that holds the most of them (different
// words first, then occurrences). Fills foundIn, pictureId, pictureNumber
// and snippet of the hit.
void DescribeFullTextHit(const FullTextQuery &query, const FullTextDocument &document,
                         const SnippetMarks &marks, FullTextHit &hit, int width = 180);
