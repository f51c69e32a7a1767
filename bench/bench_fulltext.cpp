// The full-text index and search on an archive of French clippings:
//
// - the generator gives every article about 2 KB of French text drawn from a
//   word list with accents (title, subject, comment, keywords, and the text
//   read from one picture in DOCUMENTTEXT), in dossiers of 10,000 articles;
// - building the index of the existing file (the program's routine, in
//   batches of 1,000 articles a transaction, as the background indexing runs)
//   beside the `sqlite3` program filling the same FTS5 columns from the same
//   rows, with SQLite's own unicode61 tokenizer (no stemming, no elision);
// - the first page of 50 ranked hits with their snippets for a two-word
//   query, in one dossier and in every dossier; on the server too when
//   GAZETA_BENCH_ODBC names a PostgreSQL data source;
// - a save that re-indexes its article (UPDATE, index row, COMMIT);
// - the peak memory of the process.
//
// Run: bench_fulltext [--articles N] [benchmark options]
#include "support/BenchDatabase.h"

#include "search/FullTextIndex.h"
#include "search/FullTextQuery.h"
#include "search/FullTextSearch.h"
#include "storage/Database.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QStringList>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Words of press clippings, accents, ligatures and elisions included; the
// generator draws them with a skewed law, so that some are common and most rare.
const char *const kWords[] = {"le",
                              "la",
                              "les",
                              "de",
                              "du",
                              "des",
                              "et",
                              "à",
                              "un",
                              "une",
                              "dans",
                              "pour",
                              "sur",
                              "avec",
                              "par",
                              "au",
                              "élection",
                              "élections",
                              "président",
                              "présidente",
                              "ministre",
                              "gouvernement",
                              "assemblée",
                              "député",
                              "sénat",
                              "municipales",
                              "régionales",
                              "maire",
                              "conseil",
                              "réforme",
                              "grève",
                              "syndicat",
                              "cheminots",
                              "économie",
                              "budget",
                              "impôts",
                              "entreprise",
                              "chômage",
                              "salaires",
                              "retraites",
                              "santé",
                              "hôpital",
                              "médecin",
                              "école",
                              "lycée",
                              "université",
                              "étudiants",
                              "enseignants",
                              "culture",
                              "cinéma",
                              "théâtre",
                              "musée",
                              "œuvre",
                              "exposition",
                              "festival",
                              "chanson",
                              "littérature",
                              "roman",
                              "poète",
                              "été",
                              "hiver",
                              "printemps",
                              "automne",
                              "météo",
                              "orage",
                              "canicule",
                              "sécheresse",
                              "inondation",
                              "forêt",
                              "rivière",
                              "montagne",
                              "littoral",
                              "agriculteurs",
                              "récolte",
                              "vignoble",
                              "vendanges",
                              "élevage",
                              "marché",
                              "prix",
                              "consommateurs",
                              "commerce",
                              "boulangerie",
                              "fromage",
                              "cuisine",
                              "gastronomie",
                              "restaurant",
                              "tourisme",
                              "hôtel",
                              "vacances",
                              "plage",
                              "sport",
                              "football",
                              "rugby",
                              "cyclisme",
                              "tennis",
                              "équipe",
                              "championnat",
                              "coupe",
                              "monde",
                              "victoire",
                              "défaite",
                              "entraîneur",
                              "joueur",
                              "stade",
                              "supporters",
                              "arbitre",
                              "l'équipe",
                              "l'état",
                              "l'hôpital",
                              "d'après",
                              "aujourd'hui",
                              "porte-parole",
                              "sous-préfecture",
                              "préfet",
                              "préfecture",
                              "département",
                              "région",
                              "commune",
                              "village",
                              "quartier",
                              "banlieue",
                              "ville",
                              "capitale",
                              "Paris",
                              "Lyon",
                              "Marseille",
                              "Bordeaux",
                              "Toulouse",
                              "Lille",
                              "Nantes",
                              "Strasbourg",
                              "Bretagne",
                              "Normandie",
                              "Provence",
                              "Alsace",
                              "Corse",
                              "Europe",
                              "Allemagne",
                              "Espagne",
                              "Italie",
                              "Belgique",
                              "Suisse",
                              "Afrique",
                              "Amérique",
                              "Asie",
                              "guerre",
                              "paix",
                              "traité",
                              "diplomatie",
                              "ambassade",
                              "sommet",
                              "négociations",
                              "accord",
                              "crise",
                              "manifestation",
                              "cortège",
                              "police",
                              "gendarmerie",
                              "justice",
                              "tribunal",
                              "procès",
                              "avocat",
                              "juge",
                              "prison",
                              "enquête",
                              "témoin",
                              "victime",
                              "accident",
                              "incendie",
                              "pompiers",
                              "secours",
                              "sauvetage",
                              "naufrage",
                              "tempête",
                              "séisme",
                              "science",
                              "recherche",
                              "découverte",
                              "laboratoire",
                              "espace",
                              "fusée",
                              "satellite",
                              "énergie",
                              "nucléaire",
                              "électricité",
                              "pétrole",
                              "essence",
                              "voiture",
                              "automobile",
                              "train",
                              "gare",
                              "aéroport",
                              "avion",
                              "navire",
                              "port",
                              "autoroute",
                              "travaux",
                              "chantier",
                              "logement",
                              "immeuble",
                              "loyer",
                              "famille",
                              "enfants",
                              "jeunesse",
                              "personnes",
                              "âgées",
                              "société",
                              "association",
                              "bénévoles",
                              "solidarité",
                              "église",
                              "cathédrale",
                              "patrimoine",
                              "histoire",
                              "mémoire",
                              "anniversaire",
                              "cérémonie",
                              "hommage",
                              "décès",
                              "naissance",
                              "mariage",
                              "fête",
                              "concert",
                              "spectacle",
                              "public",
                              "succès",
                              "échec",
                              "projet",
                              "décision",
                              "annonce",
                              "déclaration",
                              "interview",
                              "journal",
                              "presse",
                              "télévision",
                              "radio",
                              "numérique",
                              "internet",
                              "réseau",
                              "téléphone",
                              "informatique",
                              "données",
                              "sécurité",
                              "défense",
                              "armée",
                              "soldats",
                              "régiment",
                              "caserne",
                              "frontière",
                              "douane",
                              "immigration",
                              "réfugiés",
                              "accueil",
                              "emploi",
                              "usine",
                              "fermeture",
                              "licenciements",
                              "investissement",
                              "croissance",
                              "inflation",
                              "banque",
                              "crédit",
                              "épargne",
                              "bourse",
                              "actions",
                              "fusion",
                              "rachat",
                              "société",
                              "patron",
                              "ouvriers",
                              "très",
                              "plus",
                              "moins",
                              "après",
                              "avant",
                              "depuis",
                              "pendant",
                              "encore",
                              "déjà",
                              "toujours",
                              "jamais",
                              "nouveau",
                              "nouvelle",
                              "grand",
                              "grande",
                              "petit",
                              "petite",
                              "premier",
                              "première",
                              "dernier",
                              "dernière",
                              "français",
                              "française",
                              "européen",
                              "européenne",
                              "national",
                              "nationale",
                              "local",
                              "locale",
                              "public",
                              "publique",
                              "privé",
                              "privée",
                              "important",
                              "importante",
                              "difficile",
                              "célèbre"};
// Counted from the array itself, so adding or removing a listed word shifts the rank of every
// later word, changes the text the generator writes and changes which words the fixed query ranks
// pick.
constexpr int kListedWords = int(sizeof(kWords) / sizeof(kWords[0]));
// After the listed words, made-up ones (syllables, accents included) give the
// long tail of a real vocabulary: 20,000 words in all beyond the list.
constexpr int kVocabulary = kListedWords + 20000;

// Returns the word of a rank: ranks below kListedWords give the listed word, and higher ranks give
// a made-up word spelled as the rank written in base 40, each digit being one syllable, least
// significant first.
QString word(int rank)
{
    if (rank < kListedWords)
        return QString::fromUtf8(kWords[rank]);
    // The 40 syllables act as the digits: 14 on each of the first two rows and 12 on the third.
    static const char *const syllables[] = {
        "ba",  "bé",  "ca",  "cè",   "dé",   "fa",  "ga",   "gè", "la", "lé", "ma",  "mè",  "na",  "né",
        "pa",  "pé",  "ra",  "ré",   "sa",   "sé",  "ta",   "té", "va", "vé", "cha", "chè", "tri", "pro",
        "con", "ver", "mon", "tion", "ment", "eur", "ière", "ôt", "oû", "ïs", "œu",  "gn"};
    constexpr int count = int(sizeof(syllables) / sizeof(syllables[0]));
    // Adding count keeps n at 40 or more, so every made-up word has at least two syllables. For
    // rank kListedWords, n is 40: 40 % 40 picks "ba", n becomes 1 and picks "bé", which gives
    // "babé". For the last rank, n is 20039: the digits 39, 20 and 12 give "gnsana".
    int n = rank - kListedWords + count;
    QString out;
    // n starts at 40 or more, so the loop always runs and never returns an empty word.
    while (n > 0) {
        out += QString::fromUtf8(syllables[n % count]);
        n /= count;
    }
    return out;
}

// Ranks drawn after Zipf's law (the r-th word r times rarer than the first),
// as words come in real texts.
class WordDraw
{
public:
    // Builds the table once. m_cumulative[i] holds 1 + 1/2 + ... + 1/(i+1), and m_words[i] holds
    // word(i). The two vectors have the same length and matching indices.
    WordDraw()
    {
        double sum = 0;
        m_cumulative.reserve(kVocabulary);
        // With a vocabulary of a little over 20,000 words, the final sum is about 10.5. The first
        // word therefore takes roughly one draw in ten, and rank r takes 1/((r+1) * 10.5) of the
        // draws.
        for (int r = 1; r <= kVocabulary; ++r) {
            sum += 1.0 / r;
            m_cumulative.push_back(sum);
        }
        for (int r = 0; r < kVocabulary; ++r)
            m_words.push_back(word(r));
    }
    // Inverse-transform sampling: a uniform point on [0, total) falls into the slice of the word
    // whose cumulative sum first reaches it. That slice is as wide as 1/(rank+1).
    const QString &draw(QRandomGenerator &random) const
    {
        // generateDouble() is in [0, 1), so u stays below the last cumulative sum.
        const double u = random.generateDouble() * m_cumulative.back();
        // The search works because the sums only grow. Each draw costs a binary search over about
        // 20,000 doubles, not a linear scan.
        const auto at = std::lower_bound(m_cumulative.begin(), m_cumulative.end(), u);
        // The min keeps the index inside m_words should lower_bound return the end.
        return m_words[std::min<size_t>(size_t(at - m_cumulative.begin()), m_words.size() - 1)];
    }

private:
    // The running sums of 1/r. They are kept in double, which holds the small late terms well
    // enough at this size.
    std::vector<double> m_cumulative;
    // Every word is built in advance, so draw() returns a reference and no string is built per
    // call.
    std::vector<QString> m_words;
};

// Two words as a user types them: a usual query (each word in about one
// article in ten, both in a few hundredths), and a broad one of two common words.
QString usualQuery()
{
    // Fixed ranks give the same query text on every run and in every label. Rank 120 is drawn
    // about 121 times less often than rank 0.
    return word(120) + QLatin1Char(' ') + word(240);
}
QString broadQuery()
{
    // Ranks 20 and 40 are about six and three times more frequent than 120 and 240, so this query
    // matches many more articles.
    return word(20) + QLatin1Char(' ') + word(40);
}

// Joins count drawn words with spaces and puts ". " before every 17th word (i = 17, 34, ...). A
// 50-word comment therefore has two sentence breaks, and the 4-word keyword list has none.
QString words(QRandomGenerator &random, int count)
{
    // The static drawer builds its 20,000-word table on the first call only. That first call is
    // slower, and the table lives until exit.
    static const WordDraw draw;
    QString text;
    for (int i = 0; i < count; ++i) {
        // No separator goes before the first word.
        if (i)
            text += (i % 17 == 0) ? QStringLiteral(". ") : QStringLiteral(" ");
        text += draw.draw(random);
    }
    return text;
}

QString filePath()
{
    // The name comes from the article count: 250,000 gives "fulltext250k.mdb" and 2,000,000 gives
    // "fulltext2m.mdb".
    const int n = BenchArticles();
    const QString size =
        n % 1000000 == 0 ? QStringLiteral("%1m").arg(n / 1000000) : QStringLiteral("%1k").arg(n / 1000);
    // The file sits beside the executable, so it survives between runs. applicationDirPath() needs
    // the QCoreApplication that main creates first.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/fulltext%1.mdb").arg(size);
}

void bind(sqlite3_stmt *statement, int at, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call. This is needed because utf8 is
    // a local that is destroyed when bind returns.
    sqlite3_bind_text(statement, at, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// The archive without its index: made once per size and kept beside the benchmark.
void generate(const QString &path)
{
    // Work happens on a ".tmp" copy that is renamed only at the end. An interrupted generation
    // leaves no file at path, so main's existence check builds it again on the next start.
    const QString temp = path + QStringLiteral(".tmp");
    // Removes the leftover of an earlier failed run, because QFile::copy does not overwrite an
    // existing file.
    QFile::remove(temp);
    QFile::copy(QStringLiteral(GAZETA_PROGRAM_DIR "/Ressources/DB/Data/Access/GAZETA.MDB"), temp);
    // Gives the owner read and write access, so the copy can be written whatever the mode of the
    // file it came from.
    QFile(temp).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const int articles = BenchArticles();
    std::fprintf(stderr, "Generating %s articles of about 2 KB of French text...\n",
                 qPrintable(BenchArticlesText()));
    Database db;
    db.openFile(temp);
    sqlite3 *raw = db.rawSqlite();
    // The whole archive is written in one transaction, with one COMMIT at the end.
    db.exec(QStringLiteral("BEGIN"));
    // Creates one dossier per 10,000 articles: 100,000 articles give Ids 1 to 10. The recursive
    // CTE always yields its first row, so a count below 10,000 (a limit of 0) still creates
    // dossier 1.
    db.exec(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<%1) INSERT INTO "
                       "PROFILES (ID, LoginName) SELECT i, 'Dossier ' || i FROM n")
            .arg(articles / 10000));
    // Creates 200 magazines with Ids 1 to 200, the exact range used for Id_Magazine below, so
    // every article's magazine exists.
    db.exec(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<200) INSERT INTO "
        "MAGAZINE (Id, Id_File, Id_Publisher, Title) SELECT i, -1, -1, 'Le Journal ' || i FROM n"));
    // The three statements are prepared once, then reset and rebound for each article. This avoids
    // parsing the SQL once per row.
    sqlite3_stmt *article = nullptr, *picture = nullptr, *text = nullptr;
    sqlite3_prepare_v2(
        raw,
        "INSERT INTO ARTICLE (Id, Id_File, Id_Magazine, Title, Subject, Comment, Keyword, PressDate) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
        -1, &article, nullptr);
    sqlite3_prepare_v2(
        raw, "INSERT INTO DOCUMENTIMG (Id, Id_File, Id_Ref, DoType, Title) VALUES (?, ?, ?, 0, 'Scan')", -1,
        &picture, nullptr);
    sqlite3_prepare_v2(
        raw,
        "INSERT INTO DOCUMENTTEXT (Kind, Id_Doc, Id_Ref, Id_File, State, Content, Pages) VALUES (0, "
        "?, ?, ?, 1, ?, 1)",
        -1, &text, nullptr);
    // A fixed seed makes every generation of a given size write the same text. Files built
    // separately therefore hold the same rows.
    QRandomGenerator random(20261213);
    for (int i = 1; i <= articles; ++i) {
        // Fills dossiers in blocks: articles 1 to 10,000 go to dossier 1, and article 10,001
        // starts dossier 2.
        const int dossier = 1 + (i - 1) / 10000;
        sqlite3_reset(article);
        sqlite3_bind_int(article, 1, i);
        sqlite3_bind_int(article, 2, dossier);
        // Spreads the articles over the 200 magazines: i = 199 gives 200 and i = 200 gives 1.
        sqlite3_bind_int(article, 3, 1 + i % 200);
        bind(article, 4, words(random, 7));
        bind(article, 5, words(random, 3));
        bind(article, 6, words(random, 50));
        // Keywords are four drawn words with "; " between them, turning "grève syndicat" into
        // "grève; syndicat".
        bind(article, 7, words(random, 4).replace(QLatin1Char(' '), QStringLiteral("; ")));
        // The year cycles over 30 values from 1990, the month over 1 to 12 and the day over 1 to
        // 28. Each is zero-padded to two digits, and the 28-day cap makes every date exist in
        // every month.
        bind(article, 8,
             QStringLiteral("%1-%2-%3")
                 .arg(1990 + i % 30)
                 .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                 .arg(1 + i % 28, 2, 10, QLatin1Char('0')));
        sqlite3_step(article);
        // One picture per article, with the same Id as its article and Id_Ref pointing back to it.
        sqlite3_reset(picture);
        sqlite3_bind_int(picture, 1, i);
        sqlite3_bind_int(picture, 2, dossier);
        sqlite3_bind_int(picture, 3, i);
        sqlite3_step(picture);
        // The recognised text of that picture: Id_Doc names the picture, Id_Ref the article and
        // Kind 0 its sort. In the sqlite3 comparison, Kind 0 rows fill the Pictures column. At 200
        // words, it is most of each article's text.
        sqlite3_reset(text);
        sqlite3_bind_int(text, 1, i);
        sqlite3_bind_int(text, 2, i);
        sqlite3_bind_int(text, 3, dossier);
        bind(text, 4, words(random, 200));
        // A failed insert prints SQLite's message and ends the process. The ".tmp" file stays
        // behind and is removed at the next generation.
        if (sqlite3_step(text) != SQLITE_DONE) {
            std::fprintf(stderr, "%s\n", sqlite3_errmsg(raw));
            std::exit(1);
        }
    }
    // The statements are finalized before COMMIT and close, because SQLite will not close a
    // connection that still has prepared statements.
    sqlite3_finalize(article);
    sqlite3_finalize(picture);
    sqlite3_finalize(text);
    db.exec(QStringLiteral("COMMIT"));
    db.close();
    // Renamed only after the connection is closed, so the file at path is complete when it
    // appears.
    QFile::rename(temp, path);
}

// The program's own indexing of the whole archive, 1,000 articles a
// transaction in key order; returns seconds.
double buildIndex(Database &db)
{
    // Empties the index so each call indexes the whole archive from nothing. The timer starts
    // after this, so the deletion is not counted.
    db.exec(QStringLiteral("DELETE FROM ARTICLE_FTS"));
    QElapsedTimer timer;
    timer.start();
    // Keyset paging: each batch asks for keys above the last key of the batch before. Unlike
    // OFFSET, this does not rescan the earlier rows, and gaps in the Ids do no harm. For example,
    // 2,500 articles give batches ending at 1,000, 2,000 and 2,500, then an empty one.
    qint64 last = 0;
    for (;;) {
        QList<qint64> ids;
        {
            QSqlQuery keys =
                db.exec(QStringLiteral("SELECT Id FROM ARTICLE WHERE Id > ? ORDER BY Id LIMIT 1000"), {last});
            while (keys.next())
                ids.append(keys.value(0).toLongLong());
        }
        // The empty batch after the last key ends the loop. An empty ARTICLE table ends it at
        // once.
        if (ids.isEmpty())
            break;
        last = ids.last();
        db.exec(QStringLiteral("BEGIN"));
        // Each batch of up to 1,000 articles is indexed inside its own transaction.
        IndexArticles(db, ids);
        db.exec(QStringLiteral("COMMIT"));
    }
    return double(timer.nsecsElapsed()) / 1e9;
}

// The sqlite3 program filling the same columns from the same rows into a
// scratch file; returns seconds, or -1 when sqlite3 is not installed.
double buildWithSqlite3(const QString &source)
{
    // A scratch file beside the source. It is removed before the run and again after it, so
    // nothing of it stays between runs.
    const QString target = source + QStringLiteral(".sqlite3-fts");
    QFile::remove(target);
    // The source is attached read-side as "s", and the FTS5 table lives in the scratch file.
    // remove_diacritics 2 folds accents, so "élection" and "election" match. coalesce keeps a NULL
    // column from turning the whole concatenation into NULL, since || with NULL yields NULL in
    // SQL. Kind 0 texts fill Pictures and Kind 1 texts fill Files, joined by a blank line.
    const QString script =
        QStringLiteral(
            "ATTACH '%1' AS s;\n"
            "CREATE VIRTUAL TABLE F USING fts5(Title, Keywords, Comment, Body, Pictures, Files, "
            "tokenize='unicode61 remove_diacritics 2');\n"
            "BEGIN;\n"
            "INSERT INTO F (rowid, Title, Keywords, Comment, Body, Pictures, Files) SELECT a.Id, a.Title || "
            "' ' "
            "|| coalesce(a.SubTitle, ''), a.Keyword, a.Comment, coalesce(a.Subject, '') || ' ' || "
            "coalesce(a.Remark1, '') || ' ' || coalesce(a.Remark2, '') || ' ' || coalesce(a.Misc01, '') || ' "
            "' "
            "|| coalesce(m.Title, ''), (SELECT group_concat(Content, "
            "char(10)||char(10)) FROM s.DOCUMENTTEXT t WHERE t.Id_Ref = a.Id AND t.Kind = 0), (SELECT "
            "group_concat(Content, char(10)||char(10)) FROM s.DOCUMENTTEXT t WHERE t.Id_Ref = a.Id AND "
            "t.Kind = "
            "1) FROM s.ARTICLE a LEFT JOIN s.MAGAZINE m ON m.Id = a.Id_Magazine;\n"
            "COMMIT;\n")
            .arg(source);
    QProcess sqlite;
    QElapsedTimer timer;
    timer.start();
    // The script goes in on standard input. The timer started before the launch, so the process
    // start-up is counted too.
    sqlite.start(QStringLiteral("sqlite3"), {target});
    // A program that cannot be started is reported as -1, which main prints with a ratio of 0.
    if (!sqlite.waitForStarted())
        return -1;
    sqlite.write(script.toUtf8());
    sqlite.closeWriteChannel();
    // Waits without a time limit, since filling the index of a large archive can take minutes.
    sqlite.waitForFinished(-1);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    // Errors reported by sqlite3 are printed, but the measured seconds are still returned.
    const QByteArray errors = sqlite.readAllStandardError();
    if (!errors.isEmpty())
        std::fprintf(stderr, "sqlite3: %s\n", errors.constData());
    QFile::remove(target);
    return seconds;
}

// Held here and released by main(): a function's static would be destroyed
// after Qt's list of connections, which the first connection creates.
std::unique_ptr<Database> g_file;

// Creates the connection on first use and reopens it if it was closed. It opens filePath(), so
// main must make sure the file exists before the first call.
Database &embedded()
{
    if (!g_file)
        g_file = std::make_unique<Database>();
    if (!g_file->isOpen())
        g_file->openFile(filePath());
    return *g_file;
}

// Lists dossiers 1 to articles/10000, the same numbering generate gives: 100,000 articles give 1
// to 10. Below 10,000 articles the list is empty.
QList<int> allDossiers()
{
    QList<int> dossiers;
    for (int i = 1; i <= BenchArticles() / 10000; ++i)
        dossiers.append(i);
    return dossiers;
}

// Parses the typed text once, outside the loop, so only the search itself is timed. The arguments
// 50 and 0 ask for the first page of 50 ranked hits, with HTML marks in the snippets.
void firstPage(benchmark::State &state, Database &db, const QList<int> &dossiers, const QString &typed)
{
    const FullTextQuery query = ParseFullTextQuery(typed);
    FullTextPage page;
    for (auto _ : state) {
        page = SearchFullText(db, query, dossiers, 50, 0, SnippetMarks::Html());
        // Using the result stops the compiler from dropping the search as unused work.
        benchmark::DoNotOptimize(page.hits.size());
    }
    // Reports the total of the last search, that is, how many articles match, not just the 50 on
    // the page.
    state.counters["hits"] = double(page.total);
    state.counters["peak_MB"] = PeakMemoryMb();
}

void BM_FirstPageOneDossier(benchmark::State &state)
{
    // The label is set after the timing loop, so building its text is not measured.
    firstPage(state, embedded(), {1}, usualQuery());
    state.SetLabel(QStringLiteral("file, dossier of 10,000, \"%1\"").arg(usualQuery()).toStdString());
}

void BM_FirstPageAllDossiers(benchmark::State &state)
{
    // The same query as the one-dossier case, but over every dossier. The two figures therefore
    // show how the search grows with the number of articles.
    firstPage(state, embedded(), allDossiers(), usualQuery());
    state.SetLabel(
        QStringLiteral("file, %1 articles, \"%2\"").arg(BenchArticlesText(), usualQuery()).toStdString());
}

void BM_FirstPageAllDossiersBroad(benchmark::State &state)
{
    // The broad query over every dossier, where far more articles match and must be ranked.
    firstPage(state, embedded(), allDossiers(), broadQuery());
    state.SetLabel(
        QStringLiteral("file, %1 articles, \"%2\"").arg(BenchArticlesText(), broadQuery()).toStdString());
}

void BM_SaveReindexesItsArticle(benchmark::State &state)
{
    // Runs on the same file as the searches. The changed comments stay in the kept file, and main
    // rebuilds the whole index at every start.
    Database &db = embedded();
    int round = 0;
    // The middle article: 100,000 articles give Id 50,000.
    const qint64 id = BenchArticles() / 2;
    for (auto _ : state) {
        // One iteration is one save: the row update and its index row in a single transaction,
        // with its COMMIT included in the time.
        db.exec(QStringLiteral("BEGIN"));
        db.exec(QStringLiteral("UPDATE ARTICLE SET Comment = ? WHERE Id = ?"),
                {QStringLiteral("Commentaire révisé %1 : la réforme des retraites").arg(++round), id});
        IndexArticles(db, {id});
        db.exec(QStringLiteral("COMMIT"));
    }
    state.counters["peak_MB"] = PeakMemoryMb();
}

// Stays null unless prepareServer finds a data source. The server benchmarks are registered only
// after it is set, so they never dereference null.
std::unique_ptr<Database> g_server;

void BM_FirstPageServerOneDossier(benchmark::State &state)
{
    firstPage(state, *g_server, {1}, usualQuery());
    // Searches on the server connection filled by prepareServer, with the same rows and index as
    // the file.
    state.SetLabel("server, dossier of 10,000");
}

void BM_FirstPageServerAllDossiers(benchmark::State &state)
{
    firstPage(state, *g_server, allDossiers(), usualQuery());
    state.SetLabel(QStringLiteral("server, %1 articles").arg(BenchArticlesText()).toStdString());
}

void BM_FirstPageServerAllDossiersBroad(benchmark::State &state)
{
    firstPage(state, *g_server, allDossiers(), broadQuery());
    state.SetLabel(QStringLiteral("server, %1 articles, broad").arg(BenchArticlesText()).toStdString());
}

// The server database, filled with the same rows (copied from the file) and indexed.
void prepareServer()
{
    // With no data source named, no server connection is made and no server benchmark is
    // registered.
    const QString source = BenchDataSource();
    if (source.isEmpty())
        return;
    g_server = std::make_unique<Database>();
    g_server->openDataSource(source);
    // Fills the server only when ARTICLE is empty. Later runs reuse the rows and their index and
    // skip both copying and indexing.
    if (g_server->scalar(QStringLiteral("SELECT COUNT(*) FROM ARTICLE")).toLongLong() == 0) {
        std::fprintf(stderr, "Filling the server database...\n");
        Database &file = embedded();
        g_server->exec(QStringLiteral("BEGIN"));
        // generate_series is PostgreSQL's counterpart of the recursive CTE in generate. It makes
        // the same dossier rows and the same 200 magazines.
        g_server->exec(QStringLiteral("INSERT INTO PROFILES (ID, LoginName) SELECT g, 'Dossier ' || g FROM "
                                      "generate_series(1, %1) g")
                           .arg(BenchArticles() / 10000));
        g_server->exec(
            QStringLiteral("INSERT INTO MAGAZINE (Id, Id_File, Id_Publisher, Title) SELECT g, -1, -1, "
                           "'Le Journal ' || g FROM generate_series(1, 200) g"));
        // Copies the three tables in this order, so articles exist before the pictures and texts
        // that refer to them.
        for (const char *table : {"ARTICLE", "DOCUMENTIMG", "DOCUMENTTEXT"}) {
            const QString name = QString::fromLatin1(table);
            const QString columns =
                name == QLatin1String("ARTICLE")
                    ? QStringLiteral("Id, Id_File, Id_Magazine, Title, Subject, Comment, Keyword, "
                                     "PressDate")
                : name == QLatin1String("DOCUMENTIMG")
                    ? QStringLiteral("Id, Id_File, Id_Ref, DoType, Title")
                    : QStringLiteral("Id, Kind, Id_Doc, Id_Ref, Id_File, State, Content, Pages");
            // One placeholder per column, counted from the commas: the ARTICLE list has 8 columns
            // and gives 8 question marks.
            const int count = int(columns.count(QLatin1Char(',')) + 1);
            QStringList marks;
            for (int i = 0; i < count; ++i)
                marks << QStringLiteral("?");
            const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                       .arg(name, columns, marks.join(QLatin1Char(',')));
            // Selects the same column list from the file, so rows.value(i) matches the i-th
            // placeholder.
            QSqlQuery rows = file.select(QStringLiteral("SELECT %1 FROM %2").arg(columns, name));
            while (rows.next()) {
                QVariantList values;
                for (int i = 0; i < count; ++i)
                    values << rows.value(i);
                // Inserts row by row inside the single transaction opened above.
                g_server->exec(insert, values);
            }
        }
        g_server->exec(QStringLiteral("COMMIT"));
        QElapsedTimer timer;
        timer.start();
        // Indexes the server after the copy is committed, with the same batches of 1,000 used for
        // the file.
        buildIndex(*g_server);
        std::fprintf(stderr, "Server index built in %.1f s\n", double(timer.nsecsElapsed()) / 1e9);
    }
    // Registered at run time, after the benchmarks declared with BENCHMARK, so they run after the
    // file benchmarks.
    benchmark::RegisterBenchmark("BM_FirstPageServerOneDossier", BM_FirstPageServerOneDossier)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_FirstPageServerAllDossiers", BM_FirstPageServerAllDossiers)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_FirstPageServerAllDossiersBroad", BM_FirstPageServerAllDossiersBroad)
        ->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_FirstPageOneDossier)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstPageAllDossiers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstPageAllDossiersBroad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveReindexesItsArticle)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Arguments are read before benchmark::Initialize. A bad argument ends the run with exit code
    // 2.
    if (!ParseBenchArguments(argc, argv))
        return 2;
    // Created before any connection and before filePath(), which needs the application object for
    // its directory.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const QString path = filePath();
    // The archive is generated only when no file of this size exists yet. The printed size shows
    // it before any index is added.
    if (!QFileInfo::exists(path)) {
        generate(path);
        std::fprintf(stderr, "File: %s (%.0f MB before the index)\n", qPrintable(path),
                     double(QFileInfo(path).size()) / 1e6);
    }
    // The index is rebuilt at every start, so the timed build always starts from an empty
    // ARTICLE_FTS.
    const double program = buildIndex(embedded());
    // ANALYZE refreshes the planner's statistics after the index is filled, before any search is
    // timed.
    embedded().exec(QStringLiteral("ANALYZE"));
    // sqlite3 reads the same file through ATTACH, after the program's own build has finished.
    const double sqlite3 = buildWithSqlite3(path);
    // When sqlite3 could not run (-1), the ratio is printed as 0.
    std::printf("Index of %s articles: program %.1f s (French tokenizer, stems), sqlite3 %.1f s (its own "
                "unicode61 tokenizer, no stems): ratio %.2f\n",
                qPrintable(BenchArticlesText()), program, sqlite3, sqlite3 > 0 ? program / sqlite3 : 0.0);
    std::printf("Peak memory after indexing: %.0f MB\n", PeakMemoryMb());
    // Runs after the file is indexed, because the server copy reads its rows through embedded().
    // It must also come before RunSpecifiedBenchmarks so its benchmarks are registered in time.
    prepareServer();
    benchmark::RunSpecifiedBenchmarks();
    std::printf("Peak memory: %.0f MB\n", PeakMemoryMb());
    benchmark::Shutdown();
    // The connections go before the application object does.
    g_server.reset();
    g_file.reset();
    return 0;
}
