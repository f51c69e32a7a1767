// The words of the full-text index: folding, elisions, hyphens, digits and
// stemming, and the embedded engine's tokenizer reading the same words.
#include "storage/FrenchWords.h"
#include "storage/FullTextTokenizer.h"

#include <QStringList>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <thread>

namespace {

QStringList terms(const QString &text, bool stem)
{
    QStringList out;
    for (const FrenchWord &w : FrenchWords(text, stem))
        out << w.term;
    return out;
}

std::string show(const QStringList &list)
{
    return list.join(QLatin1Char('|')).toStdString();
}

} // namespace

TEST(FrenchWords, FoldsSplitsAndStemsAsTheIndexReadsThem)
{
    struct Case
    {
        const char *text;
        const char *folded; // the words, folded, not stemmed
        const char *stemmed;
    };
    const Case cases[] = {
        // Accents and case
        {"Été ÉTÉ ete", "ete|ete|ete", "ete|ete|ete"},
        {"Noël à Châteauneuf-du-Pape", "noel|a|chateauneuf|du|pape", "noel|a|chateauneuf|du|pap"},
        // Ligatures
        {"Œuvre œuvres cœur Æsop ﬁnale ﬂeur Straße", "oeuvre|oeuvres|coeur|aesop|finale|fleur|strasse",
         "oeuvr|oeuvr|coeur|aesop|final|fleur|strass"},
        // Elisions, with either apostrophe; other words before one stay
        {"l'élection d’Europe qu'il jusqu'où lorsqu'elle", "election|europe|il|ou|elle",
         "elect|europ|il|ou|elle"},
        {"aujourd'hui L'ÉTÉ", "aujourd|hui|ete", "aujourd|hui|ete"},
        // Hyphens split, digits stay words of their own
        {"Saint-Étienne 2024 3D-ready 12,5", "saint|etienne|2024|3d|ready|12|5",
         "saint|etien|2024|3d|ready|12|5"},
        // Plurals and inflections share their stem
        {"élection élections ÉLECTIONS électoral", "election|elections|elections|electoral",
         "elect|elect|elect|electoral"},
        // A decomposed accent reads as the composed one; punctuation alone is no word
        {"e\u0301te\u0301 -- ... « » ’", "ete", "ete"},
        {"", "", ""},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(show(terms(text, false)), std::string(c.folded)) << c.text;
        EXPECT_EQ(show(terms(text, true)), std::string(c.stemmed)) << c.text;
    }
}

TEST(FrenchWords, PlacesPointAtTheWordsInTheText)
{
    const QString text = QStringLiteral("L’été, d'œuvre 𝔸b");
    const QList<FrenchWord> words = FrenchWords(text);
    ASSERT_EQ(words.size(), 3);
    EXPECT_EQ(text.mid(words[0].start, words[0].length), QStringLiteral("été"));
    EXPECT_EQ(text.mid(words[1].start, words[1].length), QStringLiteral("œuvre"));
    // A letter outside the basic plane keeps both halves in the word.
    EXPECT_EQ(text.mid(words[2].start, words[2].length), QStringLiteral("𝔸b"));
    // A word longer than the server indexes is left out on both engines.
    EXPECT_TRUE(FrenchWords(QString(kFrenchWordMaxLength + 1, QLatin1Char('a'))).isEmpty());
    EXPECT_EQ(FrenchWords(QString(kFrenchWordMaxLength, QLatin1Char('a'))).size(), 1);
}

TEST(FrenchWords, StemsTheSameOnEveryThread)
{
    const QString expected = StemFrenchWord(QStringLiteral("elections"));
    QStringList seen(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&seen, t] {
            QString stem;
            for (int i = 0; i < 2000; ++i)
                stem = StemFrenchWord(i % 2 ? QStringLiteral("elections") : QStringLiteral("oeuvres"));
            seen[t] = StemFrenchWord(QStringLiteral("elections"));
        });
    for (std::thread &t : threads)
        t.join();
    for (const QString &s : seen)
        EXPECT_EQ(s, expected);
}

// The tokenizer on a bare connection of the engine: what MATCH finds.
TEST(FullTextTokenizer, MatchFindsTheRowsByTheirFrenchWords)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    ASSERT_TRUE(RegisterFullTextTokenizer(db));
    char *error = nullptr;
    const char *setup = "CREATE VIRTUAL TABLE T USING fts5(Body, tokenize='gazeta_fr');"
                        "INSERT INTO T(rowid, Body) VALUES (1, 'L''été des ÉLECTIONS à Saint-Étienne');"
                        "INSERT INTO T(rowid, Body) VALUES (2, 'Une œuvre de jeunesse, aujourd’hui oubliée');"
                        "INSERT INTO T(rowid, Body) VALUES (3, 'Le budget 2024 voté');";
    ASSERT_EQ(sqlite3_exec(db, setup, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    auto found = [&](const char *match) {
        sqlite3_stmt *st = nullptr;
        std::string ids;
        EXPECT_EQ(
            sqlite3_prepare_v2(db, "SELECT rowid FROM T WHERE T MATCH ?1 ORDER BY rowid", -1, &st, nullptr),
            SQLITE_OK);
        sqlite3_bind_text(st, 1, match, -1, SQLITE_STATIC);
        while (sqlite3_step(st) == SQLITE_ROW)
            ids += (ids.empty() ? "" : ",") + std::to_string(sqlite3_column_int64(st, 0));
        sqlite3_finalize(st);
        return ids;
    };
    const std::pair<const char *, const char *> cases[] = {
        {"ete", "1"},
        {"\"ÉTÉ\"", "1"},
        {"election", "1"},
        {"\"l'élection\"", "1"},
        {"etienne", "1"},
        {"oeuvre", "2"},
        {"\"œuvres\"", "2"},
        {"hui", "2"},
        {"2024", "3"},
        {"elec*", "1"},
        {"\"saint étienne\"", "1"},
        {"l", ""},
        {"\"jeunesse oubliée\"", ""},
        {"le", "3"},
    };
    for (const auto &[match, ids] : cases)
        EXPECT_EQ(found(match), std::string(ids)) << match;

    // The places handed back are byte offsets in the stored text.
    sqlite3_stmt *st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "SELECT highlight(T, 0, '[', ']') FROM T WHERE T MATCH 'ete OR oeuvre' "
                                 "ORDER BY rowid",
                                 -1, &st, nullptr),
              SQLITE_OK);
    QStringList marked;
    while (sqlite3_step(st) == SQLITE_ROW)
        marked << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    EXPECT_EQ(marked, QStringList({QStringLiteral("L'[été] des ÉLECTIONS à Saint-Étienne"),
                                   QStringLiteral("Une [œuvre] de jeunesse, aujourd’hui oubliée")}));
    sqlite3_close(db);
}
