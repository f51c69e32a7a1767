/*
 * Runs a parsed full-text query against ARTICLE_FTS and builds one page of results. SearchFullText
 * checks the engine, the query and the index form. It then runs a ranked query limited to the
 * chosen dossiers with LIMIT and OFFSET. Next, set-based queries keyed by the page's ids load the
 * article rows, the start of the stored index texts and the extracted picture and file texts. For
 * each hit, DescribeFullTextHit finds the query's terms again in those texts with Matcher, which
 * cuts text into index terms as the index does. It records the sources that matched and marks the
 * densest window as the snippet. FullTextArticleIds runs the same ranked query without paging.
 */
#include "search/FullTextSearch.h"

#include "storage/InputLimits.h"

#include "search/FullTextIndex.h"
#include "storage/ArticleTitle.h"
#include "storage/Database.h"
#include "storage/FrenchWords.h"
#include "storage/SqlHelpers.h"
#include "storage/TextHelpers.h"

#include <QHash>
#include <QSet>
#include <QSqlQuery>

#include <algorithm>

namespace {

// The weights of the index's columns in the ranking: a word of the title
// counts most, then the keywords; the text of a picture weighs as much as
// the comment. bm25 takes them in the order of the columns (Title,
// Keywords, Comment, Body, Pictures, Files); the server's weights come as
// {D, C, B, A}: the other fields, files, pictures, title.
const char *const kBm25 = "bm25(ARTICLE_FTS, 10.0, 5.0, 2.0, 1.0, 2.0, 1.5)";
// Listed in ts_rank_cd order {D, C, B, A}, so a title word weighs ten times a word of the
// unweighted fields.
const char *const kRankWeights = "'{0.1, 0.2, 0.4, 1.0}'";

// An empty list would give an empty IN list; both public searches return before building SQL for
// no dossiers.
QString dossierList(const QList<int> &dossiers)
{
    QStringList keys;
    for (int dossier : dossiers)
        keys.append(QString::number(dossier)); // numbers only: nothing else reaches the SQL
    return keys.join(QLatin1Char(','));
}

bool onServer(const Database &db)
{
    return db.engine() == Database::Engine::PostgreSQL;
}

// The ranked ids of the search: "id, rank, total" rows, best first.
QString rankedSql(const Database &db, const QList<int> &dossiers)
{
    // COUNT(*) OVER () repeats the full match count on every row, so one query gives the page and
    // the total. ts_rank_cd grows with better hits, hence DESC. The id breaks ties so pages do not
    // overlap.
    if (onServer(db))
        return QStringLiteral(
                   "SELECT m.id, m.r, COUNT(*) OVER () FROM (SELECT ARTICLE_FTS.Id AS id, "
                   "ts_rank_cd(%1, ARTICLE_FTS.Words, q) AS r FROM ARTICLE_FTS JOIN ARTICLE ON "
                   "ARTICLE.Id = ARTICLE_FTS.Id, CAST(? AS tsquery) AS q WHERE "
                   "ARTICLE_FTS.Words @@ q AND ARTICLE.Id_File IN (%2)) AS m ORDER BY m.r DESC, m.id")
            .arg(QLatin1String(kRankWeights), dossierList(dossiers));
    // bm25 is lower for better hits; it cannot sit beside a window function,
    // hence the inner query.
    return QStringLiteral("SELECT m.id, m.r, COUNT(*) OVER () FROM (SELECT ARTICLE_FTS.rowid AS id, %1 AS r "
                          "FROM ARTICLE_FTS JOIN ARTICLE ON ARTICLE.Id = ARTICLE_FTS.rowid WHERE ARTICLE_FTS "
                          "MATCH ? AND ARTICLE.Id_File IN (%2)) AS m ORDER BY m.r, m.id")
        .arg(QLatin1String(kBm25), dossierList(dossiers));
}

// Used only when a page past the first comes back empty and so has no row carrying the total.
QString countSql(const Database &db, const QList<int> &dossiers)
{
    if (onServer(db))
        return QStringLiteral(
                   "SELECT COUNT(*) FROM ARTICLE_FTS JOIN ARTICLE ON ARTICLE.Id = ARTICLE_FTS.Id WHERE "
                   "ARTICLE_FTS.Words @@ CAST(? AS tsquery) AND ARTICLE.Id_File IN (%1)")
            .arg(dossierList(dossiers));
    return QStringLiteral(
               "SELECT COUNT(*) FROM ARTICLE_FTS JOIN ARTICLE ON ARTICLE.Id = ARTICLE_FTS.rowid WHERE "
               "ARTICLE_FTS MATCH ? AND ARTICLE.Id_File IN (%1)")
        .arg(dossierList(dossiers));
}

// The single bound parameter: a tsquery text on the server, a MATCH expression on the embedded
// engine.
QString queryText(const Database &db, const FullTextQuery &query)
{
    return onServer(db) ? query.tsQuery() : query.ftsMatch();
}

// Checks in order: engine and table, then the parse error, then the index form. Each failure
// throws a DbError with a French text.
void checkSearch(Database &db, const FullTextQuery &query)
{
    QString reason;
    if (!FullTextSearchAvailable(db, &reason))
        throw DbError(reason);
    if (!query.isValid())
        throw DbError(query.error);
    // An index of an older form would answer otherwise: never silently.
    if (FullTextIndexOutdated(db))
        throw DbError(FullTextIndexOutdatedText());
}

// --- matching the query's words in a text, as the index matches them

enum class Source { Title, Keywords, Comment, Body, Pictures, Files };

// One positive term turned into index terms by the rules the query text uses, so the snippet finds
// what the engine matched.
struct Pattern
{
    QStringList terms; // index terms; the last is the start of a written word for a prefix
    bool prefix = false;
    FullTextField field = FullTextField::Any;
};

// A field-restricted term applies to its one source; Any applies to every source.
bool appliesTo(const Pattern &pattern, Source source)
{
    switch (pattern.field) {
    case FullTextField::Any:
        return true;
    case FullTextField::Title:
        return source == Source::Title;
    case FullTextField::Pictures:
        return source == Source::Pictures;
    case FullTextField::Files:
        return source == Source::Files;
    }
    return false;
}

// A match covering token places first to last inclusive, with the index of the pattern that
// matched.
struct Occurrence
{
    qsizetype first = 0; // token indexes
    qsizetype last = 0;
    int pattern = 0;
};

// Finds the query's terms among the index terms of a text, place by place,
// as the index finds them.
class Matcher
{
public:
    // Chooses each term as tsTerm does: unaccented terms first, then the written form for a
    // prefix's last word, otherwise the stem.
    explicit Matcher(const FullTextQuery &query)
    {
        for (const FullTextTerm &term : query.positiveTerms()) {
            Pattern pattern;
            pattern.prefix = term.prefix;
            pattern.field = term.field;
            for (qsizetype i = 0; i < term.words.size(); ++i) {
                const bool last = i == term.words.size() - 1;
                pattern.terms.append(term.unaccented ? UnaccentedFrenchTerm(FoldFrenchWord(term.words.at(i)))
                                     : last && term.prefix
                                         ? WrittenFrenchTerm(FoldFrenchWord(term.words.at(i)))
                                         : StemFrenchWord(term.words.at(i)));
            }
            m_patterns.append(pattern);
        }
    }

    int patternCount() const { return int(m_patterns.size()); }

    // The places of the text (each spanning the text of its first term) and
    // where the patterns occur in them.
    void find(const QString &text, Source source, QList<FrenchWord> &words, QList<Occurrence> &found)
    {
        // A place can carry several index terms, appended while t.place stays the same. The word
        // recorded for it spans its first term, and a pattern word matches if any term of the
        // place does.
        found.clear();
        words.clear();
        QList<QList<QString>> terms; // the terms of each place
        ForEachFrenchIndexTerm(text, [&](const FrenchIndexTerm &t) {
            if (t.place >= words.size()) {
                words.append(FrenchWord{QString(), QString(), t.start, t.length});
                terms.append(QList<QString>());
            }
            terms.last().append(t.term);
        });
        for (int p = 0; p < m_patterns.size(); ++p) {
            const Pattern &pattern = m_patterns.at(p);
            if (!appliesTo(pattern, source) || pattern.terms.isEmpty())
                continue;
            const qsizetype n = pattern.terms.size();
            // Slides the pattern over consecutive places: a two-term phrase over five places tries
            // starts 0 to 3.
            for (qsizetype i = 0; i + n <= words.size(); ++i) {
                bool match = true;
                for (qsizetype k = 0; k < n && match; ++k) {
                    const QString &wanted = pattern.terms.at(k);
                    // Only the last term of a prefix pattern matches by its start.
                    const bool startOnly = k == n - 1 && pattern.prefix;
                    match =
                        std::any_of(terms.at(i + k).cbegin(), terms.at(i + k).cend(), [&](const QString &t) {
                            return startOnly ? t.startsWith(wanted) : t == wanted;
                        });
                }
                if (match)
                    found.append({i, i + n - 1, p});
            }
        }
        // Sorted by start place, then pattern, so bestWindow can grow a window forward from each
        // occurrence.
        std::sort(found.begin(), found.end(), [](const Occurrence &a, const Occurrence &b) {
            return a.first != b.first ? a.first < b.first : a.pattern < b.pattern;
        });
    }

private:
    QList<Pattern> m_patterns;
};

// A run of occurrences: distinct counts different patterns, count counts all occurrences; begin
// and end are character offsets into the text.
struct Window
{
    int distinct = 0;
    int count = 0;
    qsizetype begin = 0; // characters of the text
    qsizetype end = 0;
    qsizetype firstOccurrence = 0; // occurrences in the window
    qsizetype lastOccurrence = -1;

    // More different patterns wins, then more occurrences. A default Window (0 and 0) loses to any
    // window holding an occurrence.
    bool betterThan(const Window &other) const
    {
        return distinct != other.distinct ? distinct > other.distinct : count > other.count;
    }
};

// Tries each occurrence as a start and adds later ones while the span from the start to their end
// stays within width; the starting occurrence is always kept even if wider. Example, width 40 with
// occurrences at 0–5, 20–30 and 50–55: the first window covers 0–30 and stops at the third, since
// 55 exceeds 40.
Window bestWindow(const QList<FrenchWord> &words, const QList<Occurrence> &found, int width)
{
    Window best;
    for (qsizetype a = 0; a < found.size(); ++a) {
        const qsizetype begin = words.at(found.at(a).first).start;
        Window window;
        window.begin = begin;
        window.firstOccurrence = a;
        QSet<int> patterns;
        for (qsizetype b = a; b < found.size(); ++b) {
            const FrenchWord &lastWord = words.at(found.at(b).last);
            const qsizetype end = lastWord.start + lastWord.length;
            if (b > a && end - begin > width)
                break;
            patterns.insert(found.at(b).pattern);
            ++window.count;
            window.end = std::max(window.end, end);
            window.lastOccurrence = b;
        }
        window.distinct = int(patterns.size());
        if (window.betterThan(best))
            best = window;
    }
    return best;
}

// Only the four characters that matter in HTML text and attributes are replaced; with plain marks
// every character is copied.
void appendEscaped(QString &out, QChar c, bool html)
{
    if (!html) {
        out += c;
        return;
    }
    if (c == QLatin1Char('<'))
        out += QLatin1String("&lt;");
    else if (c == QLatin1Char('>'))
        out += QLatin1String("&gt;");
    else if (c == QLatin1Char('&'))
        out += QLatin1String("&amp;");
    else if (c == QLatin1Char('"'))
        out += QLatin1String("&quot;");
    else
        out += c;
}

// The text from `begin` to `end`, blanks and line breaks made single
// blanks, the occurrences between the marks, "…" where the text was cut.
QString snippetText(const QString &text, qsizetype begin, qsizetype end, const QList<FrenchWord> &words,
                    const QList<Occurrence> &found, const SnippetMarks &marks)
{
    // Occurrences inside the range are merged when they touch or overlap, so marks never nest:
    // spans 3–8 and 6–12 become 3–12.
    QList<std::pair<qsizetype, qsizetype>> spans;
    for (const Occurrence &o : found) {
        const qsizetype s = words.at(o.first).start;
        const qsizetype e = words.at(o.last).start + words.at(o.last).length;
        if (s >= begin && e <= end) {
            if (!spans.isEmpty() && s <= spans.last().second)
                spans.last().second = std::max(spans.last().second, e);
            else
                spans.append({s, e});
        }
    }
    QString out;
    // An ellipsis goes on a side only when something other than blanks was cut there.
    const bool cutBefore = !QStringView(text).left(begin).trimmed().isEmpty();
    const bool cutAfter = !QStringView(text).mid(end).trimmed().isEmpty();
    if (cutBefore)
        out += QChar(0x2026);
    qsizetype span = 0;
    bool blank = false;
    for (qsizetype i = begin; i < end; ++i) {
        if (span < spans.size() && i == spans.at(span).first) {
            if (blank)
                out += QLatin1Char(' ');
            blank = false;
            out += marks.open;
        }
        const QChar c = text.at(i);
        if (c.isSpace()) {
            // A run of blanks becomes one pending blank, written only before the next visible
            // character or mark. None is kept at the very start or right after the leading
            // ellipsis.
            blank = !out.isEmpty() && !out.endsWith(QChar(0x2026));
        } else {
            if (blank)
                out += QLatin1Char(' ');
            blank = false;
            appendEscaped(out, c, marks.html);
        }
        // A span's end is one past its last character, hence i + 1.
        if (span < spans.size() && i + 1 == spans.at(span).second) {
            out += marks.close;
            ++span;
        }
    }
    if (cutAfter)
        out += QChar(0x2026);
    return out;
}

// The start of a text without marks, for a hit whose words the snippet
// cannot place.
QString openingText(const QString &text, int width, const SnippetMarks &marks)
{
    const QList<FrenchWord> words = FrenchWords(text, false);
    qsizetype end = text.size();
    for (const FrenchWord &word : words) {
        // Stops before the first word ending beyond width. If the first word already does, end
        // falls to its start, and the max below still shows at least one character of a non-empty
        // text.
        if (word.start + word.length > width) {
            end = word.start;
            break;
        }
    }
    return snippetText(text, 0, std::max<qsizetype>(end, std::min<qsizetype>(text.size(), 1)), words, {},
                       marks);
}

} // namespace

QString FullTextUnavailableText()
{
    return QStringLiteral(
        "La recherche dans le texte intégral n'est possible que sur la base de données intégrée (le fichier "
        "de la base ouvert directement) ou sur un serveur PostgreSQL. La source de données ODBC en usage ne "
        "la permet pas.");
}

// Needs both a supported engine and the ARTICLE_FTS table; reason is written only on failure, and
// only when given.
bool FullTextSearchAvailable(const Database &db, QString *reason)
{
    const bool available = (db.engine() == Database::Engine::SQLite || onServer(db)) &&
                           db.hasTable(QStringLiteral("ARTICLE_FTS"));
    if (!available && reason)
        *reason = FullTextUnavailableText();
    return available;
}

void DescribeFullTextHit(const FullTextQuery &query, const FullTextDocument &document,
                         const SnippetMarks &marks, FullTextHit &hit, int width)
{
    // The hit's found-in list, picture and snippet are cleared first. foundIn then lists the
    // title, keywords, comment, body, each picture and the files in that order.
    hit.foundIn.clear();
    hit.pictureId = -1;
    hit.pictureNumber = 0;
    hit.snippet.clear();
    Matcher matcher(query);

    struct Candidate
    {
        const QString *text = nullptr;
        QList<FrenchWord> words;
        QList<Occurrence> found;
        Window window;
    };
    Candidate best;
    bool haveBest = false;
    QList<FrenchWord> words;
    QList<Occurrence> found;
    // Returns whether the text holds an occurrence and keeps the best window so far. Because
    // betterThan is strict, the text looked at first keeps a tie.
    auto look = [&](const QString &text, Source source) {
        if (text.isEmpty())
            return false;
        matcher.find(text, source, words, found);
        if (found.isEmpty())
            return false;
        const Window window = bestWindow(words, found, width);
        // The title shows in a column of its own: it gives the snippet only
        // when no other text does better.
        if (!haveBest || window.betterThan(best.window)) {
            best.text = &text;
            best.words = words;
            best.found = found;
            best.window = window;
            haveBest = true;
        }
        return true;
    };

    // The title is matched apart first. It adds "titre" to foundIn at once, but only competes for
    // the snippet after every other text, so another text keeps a tie.
    const bool inTitle = !document.title.isEmpty() && [&] {
        QList<FrenchWord> titleWords;
        QList<Occurrence> titleFound;
        matcher.find(document.title, Source::Title, titleWords, titleFound);
        return !titleFound.isEmpty();
    }();
    if (inTitle)
        hit.foundIn.append(QStringLiteral("titre"));
    if (look(document.keywords, Source::Keywords))
        hit.foundIn.append(QStringLiteral("mots clés"));
    if (look(document.comment, Source::Comment))
        hit.foundIn.append(QStringLiteral("commentaire"));
    if (look(document.body, Source::Body))
        hit.foundIn.append(QStringLiteral("fiche"));
    for (const FullTextDocument::Part &picture : document.pictures) {
        if (look(picture.text, Source::Pictures)) {
            hit.foundIn.append(QStringLiteral("image n° %1").arg(picture.number));
            // The first picture with a match, in Id_Doc order from the texts query, is the one the
            // hit points to.
            if (hit.pictureId < 0) {
                hit.pictureId = picture.id;
                hit.pictureNumber = picture.number;
            }
        }
    }
    bool inFiles = false;
    // With the call left of ||, look runs on every file even after a match, while the files add
    // one "fichier" entry in all.
    for (const FullTextDocument::Part &file : document.files)
        inFiles = look(file.text, Source::Files) || inFiles;
    if (inFiles)
        hit.foundIn.append(QStringLiteral("fichier"));
    if (inTitle)
        look(document.title, Source::Title);

    // With no occurrence placed, the snippet is the opening of the first non-blank text: comment,
    // body, keywords, title, then pictures and files.
    if (!haveBest) {
        for (const QString *text : {&document.comment, &document.body, &document.keywords, &document.title}) {
            if (!text->trimmed().isEmpty()) {
                hit.snippet = openingText(*text, width, marks);
                return;
            }
        }
        for (const auto *parts : {&document.pictures, &document.files}) {
            for (const FullTextDocument::Part &part : *parts) {
                if (!part.text.trimmed().isEmpty()) {
                    hit.snippet = openingText(part.text, width, marks);
                    return;
                }
            }
        }
        return;
    }

    // Some words of context before the first found word, the rest after the last.
    const QString &text = *best.text;
    const Window &window = best.window;
    // One third of the leftover width goes before the window, the rest after. Example: width 120
    // and window 200–260 give room 60, begin 180 and end 260 + 40 = 300.
    const qsizetype room = std::max<qsizetype>(0, width - (window.end - window.begin));
    qsizetype begin = std::max<qsizetype>(0, window.begin - room / 3);
    qsizetype end = std::min<qsizetype>(text.size(), window.end + (room - (window.begin - begin)));
    // Cut on word boundaries.
    for (const FrenchWord &word : best.words) {
        if (word.start >= begin) {
            begin = std::min(word.start, window.begin);
            break;
        }
    }
    // When only non-word characters precede the first word, the snippet starts at the text's
    // beginning.
    if (begin <= best.words.first().start)
        begin = 0;
    // The end moves back to the last word ending within it, never before the window's end. Past
    // the last word, it extends to the end of the text.
    qsizetype cut = window.end;
    for (const FrenchWord &word : best.words) {
        if (word.start + word.length <= end)
            cut = std::max(cut, word.start + word.length);
        else
            break;
    }
    if (cut >= best.words.last().start + best.words.last().length)
        cut = text.size();
    end = cut;
    hit.snippet = snippetText(text, begin, end, best.words, best.found, marks);
}

FullTextPage SearchFullText(Database &db, const FullTextQuery &query, const QList<int> &dossiers, int limit,
                            int offset, const SnippetMarks &marks)
{
    checkSearch(db, query);
    FullTextPage page;
    // No dossier or no room for rows gives an empty page with total 0, after the checks have run.
    if (dossiers.isEmpty() || limit <= 0)
        return page;
    const QString sql =
        rankedSql(db, dossiers) + QStringLiteral(" LIMIT %1 OFFSET %2").arg(limit).arg(std::max(0, offset));
    QList<qint64> ids;
    {
        QSqlQuery ranked = db.exec(sql, {queryText(db, query)});
        while (ranked.next()) {
            ids.append(ranked.value(0).toLongLong());
            // Every row carries the same window count, so the last one read gives the total.
            page.total = ranked.value(2).toLongLong();
        }
    }
    if (ids.isEmpty()) {
        // A page past the end has no row to carry the total, so a separate count gives it. On the
        // first page, no row means a total of 0.
        if (offset > 0) {
            QSqlQuery count = db.exec(countSql(db, dossiers), {queryText(db, query)});
            if (count.next())
                page.total = count.value(0).toLongLong();
        }
        return page;
    }

    // The page's rows: what the list shows, and the stored texts.
    QHash<qint64, FullTextHit> hits;
    QHash<qint64, FullTextDocument> documents;
    const QString keys = SqlKeyList(ids);
    {
        QSqlQuery rows = db.exec(
            QStringLiteral(
                "SELECT ARTICLE.Id, ARTICLE.Id_File, ARTICLE.Title, MAGAZINE.Title, ARTICLE.PressDate "
                "FROM ARTICLE LEFT JOIN MAGAZINE ON ARTICLE.Id_Magazine = MAGAZINE.Id WHERE ARTICLE.Id "
                "IN (%1)")
                .arg(keys),
            {});
        while (rows.next()) {
            FullTextHit hit;
            hit.id = rows.value(0).toLongLong();
            hit.dossier = rows.value(1).toInt();
            hit.title = FormatArticleTitle(rows.value(2).toString());
            hit.magazine = rows.value(3).toString();
            hit.date = DateToDisplay(VariantToDate(rows.value(4)));
            hits.insert(hit.id, hit);
        }
    }
    {
        const QString key = onServer(db) ? QStringLiteral("Id") : QStringLiteral("rowid");
        // Only the first SnippetTextChars characters of each text are read, which bounds what the
        // snippet scans.
        QSqlQuery texts = db.exec(
            QStringLiteral("SELECT %1, SUBSTR(Title, 1, %3), SUBSTR(Keywords, 1, %3), SUBSTR(Comment, 1, "
                           "%3), SUBSTR(Body, 1, %3) FROM ARTICLE_FTS WHERE %1 IN (%2)")
                .arg(key, keys)
                .arg(InputLimits::SnippetTextChars),
            {});
        while (texts.next()) {
            FullTextDocument &document = documents[texts.value(0).toLongLong()];
            document.title = texts.value(1).toString();
            document.keywords = texts.value(2).toString();
            document.comment = texts.value(3).toString();
            document.body = texts.value(4).toString();
        }
    }
    {
        // Pictures and files are numbered by their place among the article's
        // own, whether their text was read or not.
        QHash<qint64, int> pictureNumbers, fileNumbers;
        QHash<qint64, int> counters;
        QSqlQuery pictures = db.exec(
            QStringLiteral(
                "SELECT Id_Ref, Id FROM DOCUMENTIMG WHERE DoType=0 AND Id_Ref IN (%1) ORDER BY Id_Ref, Id")
                .arg(keys),
            {});
        // The per-article counter numbers pictures 1, 2, and so on by Id within their article,
        // following the ORDER BY.
        while (pictures.next())
            pictureNumbers.insert(pictures.value(1).toLongLong(), ++counters[pictures.value(0).toLongLong()]);
        counters.clear();
        QSqlQuery files = db.exec(
            QStringLiteral(
                "SELECT Id_Ref, Id FROM DOCUMENTFILE WHERE DoType=0 AND Id_Ref IN (%1) ORDER BY Id_Ref, Id")
                .arg(keys),
            {});
        while (files.next())
            fileNumbers.insert(files.value(1).toLongLong(), ++counters[files.value(0).toLongLong()]);
        QSqlQuery texts =
            // The snippet looks through the start of each document only.
            db.exec(
                QStringLiteral("SELECT Id_Ref, Kind, Id_Doc, SUBSTR(Content, 1, %2) FROM DOCUMENTTEXT WHERE "
                               "Id_Ref IN (%1) AND State IN (1, 3) ORDER BY Id_Ref, Kind, Id_Doc")
                    .arg(keys)
                    .arg(InputLimits::SnippetTextChars),
                {});
        while (texts.next()) {
            FullTextDocument::Part part;
            part.id = texts.value(2).toLongLong();
            part.text = texts.value(3).toString();
            FullTextDocument &document = documents[texts.value(0).toLongLong()];
            // Kind 0 goes to the pictures, numbered from pictureNumbers; any other kind goes to
            // the files.
            if (texts.value(1).toInt() == 0) {
                part.number = pictureNumbers.value(part.id);
                document.pictures.append(part);
            } else {
                part.number = fileNumbers.value(part.id);
                document.files.append(part);
            }
        }
    }
    // Iterating ids keeps the rank order, which the IN query that filled hits does not give.
    for (qint64 id : std::as_const(ids)) {
        auto found = hits.find(id);
        if (found == hits.end())
            continue; // deleted since the index was read
        // An article with no texts read gets an empty document, which leaves the snippet empty.
        DescribeFullTextHit(query, documents.value(id), marks, *found);
        page.hits.append(*found);
    }
    return page;
}

QList<qint64> FullTextArticleIds(Database &db, const FullTextQuery &query, const QList<int> &dossiers)
{
    checkSearch(db, query);
    QList<qint64> ids;
    if (dossiers.isEmpty())
        return ids;
    // Without paging: every matching id of the chosen dossiers, best first.
    QSqlQuery ranked = db.exec(rankedSql(db, dossiers), {queryText(db, query)});
    while (ranked.next())
        ids.append(ranked.value(0).toLongLong());
    return ids;
}
