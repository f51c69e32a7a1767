/*
 * Tests that ParseFullTextQuery turns typed text into a FullTextQuery whose ftsMatch() gives the
 * embedded engine's MATCH expression and whose tsQuery() gives the server's tsquery. The first
 * test pins both strings for every construct of the language. The second checks that queries with
 * nothing to find, or with only exclusions, are refused with the shared error texts. The third
 * checks that repeated terms collapse into the same output as a single occurrence. Each case reads
 * the expressions only after isValid() holds.
 */
#include "search/FullTextQuery.h"

#include <gtest/gtest.h>

namespace {

// One row of the table: the text as typed and the exact expected output for each engine, all as
// UTF-8 literals.
struct QueryCase
{
    const char *typed;
    const char *match;   // the embedded engine's MATCH expression
    const char *tsquery; // the server's tsquery
};

} // namespace

// What each construct of the language becomes for both engines; whatever the
// user types, only double-quoted words reach the MATCH expression and only
// quoted lexemes the tsquery.
TEST(FullTextQuery, TranslatesTheLanguageForBothEngines)
{
    // Worked rows: in "foot -sport" the exclusion becomes one NOT clause in MATCH but separate
    // negated lexemes in the tsquery. "titre:", "IMAGE:" and "fichier:" map to the Title, Pictures
    // and Files columns and to weights A, B and C. Only upper-case "OU" is an alternative, so "ou"
    // is searched as a word. Engine syntax such as "Title:foo", "NEAR(", "AND", "|" or "&" is
    // reduced to words or phrases.
    const QueryCase cases[] = {
        // Words are compared with stems (worked out with the accents); a word
        // typed without accents also with the stems of accented words read
        // without them (~); a prefix with the words as written (_); a
        // compound also as one word.
        {"Élections", "\"élections\"", "'elect'"},
        {"ÉTÉ  Œuvre", "\"été\" AND (\"oeuvre\" OR \"~oeuvre\")", "'ete' & ('oeuvr' | '~oeuvr')"},
        {"l'élection", "\"élection\"", "'elect'"},
        {"porte-monnaie", "(\"porte monnaie\" OR \"portemonnaie\")",
         "(('port' <-> 'monnai') | 'portemonnai')"},
        {"\"porte monnaie\" rouge", "\"porte monnaie\" AND (\"rouge\" OR \"~rouge\")",
         "('port' <-> 'monnai') & ('roug' | '~roug')"},
        {"« Tour Eiffel »", "\"tour eiffel\"", "('tour' <-> 'eiffel')"},
        {"élect*", "\"élect\" *", "'_elect':*"},
        {"\"porte mon\"*", "\"porte mon\" *", "('port' <-> '_mon':*)"},
        {"foot -sport", "((\"foot\" OR \"~foot\")) NOT (\"sport\" OR \"~sport\")",
         "('foot' | '~foot') & !'sport' & !'~sport'"},
        {"foot -\"coupe du monde\" -rugby",
         "((\"foot\" OR \"~foot\")) NOT (\"coupe du monde\" OR \"rugby\" OR \"~rugby\")",
         "('foot' | '~foot') & !('coup' <-> 'du' <-> 'mond') & !'rugby' & !'~rugby'"},
        {"cheval OU jument course",
         "(\"cheval\" OR \"~cheval\" OR \"jument\" OR \"~jument\") AND (\"course\" OR \"~course\")",
         "('cheval' | '~cheval' | 'jument' | '~jument') & ('cours' | '~cours')"},
        {"a OU b OU c", "(\"a\" OR \"~a\" OR \"b\" OR \"~b\" OR \"c\" OR \"~c\")",
         "('a' | '~a' | 'b' | '~b' | 'c' | '~c')"},
        {"chien ou chat", "(\"chien\" OR \"~chien\") AND (\"ou\" OR \"~ou\") AND (\"chat\" OR \"~chat\")",
         "('chien' | '~chien') & ('ou' | '~ou') & ('chat' | '~chat')"},
        {"OU chien OU", "(\"chien\" OR \"~chien\")", "('chien' | '~chien')"},
        {"chien OU -chat souris",
         "((\"chien\" OR \"~chien\") AND (\"souris\" OR \"~souris\")) NOT (\"chat\" OR \"~chat\")",
         "('chien' | '~chien') & ('sour' | '~sour') & !'chat' & !'~chat'"},
        {"titre:Paris", "(Title : (\"paris\") OR Title : (\"~paris\"))", "('paris':A | '~paris':A)"},
        {"IMAGE:\"tour eiffel\"", "Pictures : (\"tour eiffel\")", "('tour':B <-> 'eiffel':B)"},
        {"fichier:rapp*", "Files : (\"rapp\" *)", "'_rapp':*C"},
        {"-titre:brouillon note",
         "((\"note\" OR \"~note\")) NOT (Title : (\"brouillon\") OR Title : (\"~brouillon\"))",
         "('not' | '~not') & !'brouillon':A & !'~brouillon':A"},
        {"NEAR(a b)", "\"near a\" AND (\"b\" OR \"~b\")", "('near' <-> 'a') & ('b' | '~b')"},
        {"Title:foo", "\"title foo\"", "('titl' <-> 'foo')"},
        {"a\" OR \"b", "(\"a\" OR \"~a\") AND (\"or\" OR \"~or\") AND (\"b\" OR \"~b\")",
         "('a' | '~a') & ('or' | '~or') & ('b' | '~b')"},
        {"x AND y", "(\"x\" OR \"~x\") AND (\"and\" OR \"~and\") AND (\"y\" OR \"~y\")",
         "('x' | '~x') & ('and' | '~and') & ('y' | '~y')"},
        {"'; DROP TABLE ARTICLE; --",
         "(\"drop\" OR \"~drop\") AND (\"table\" OR \"~table\") AND (\"article\" OR \"~article\")",
         "('drop' | '~drop') & ('tabl' | '~tabl') & ('articl' | '~articl')"},
        {"(a|b) & !c <-> d:*", "\"a b\" AND (\"c\" OR \"~c\") AND \"d\" *",
         "('a' <-> 'b') & ('c' | '~c') & '_d':*"},
        {"\"unclosed phrase", "\"unclosed phrase\"", "('unclosed' <-> 'phras')"},
        {"ab*cd", "\"ab cd\"", "('ab' <-> 'cd')"},
    };
    for (const QueryCase &c : cases) {
        // fromUtf8 is needed because the literals hold accented letters and guillemets.
        const FullTextQuery query = ParseFullTextQuery(QString::fromUtf8(c.typed));
        SCOPED_TRACE(c.typed);
        // ASSERT stops at the first refused case and prints the parser's error, since the
        // expressions of an invalid query are not compared.
        ASSERT_TRUE(query.isValid()) << query.error.toStdString();
        EXPECT_EQ(query.ftsMatch().toStdString(), c.match);
        EXPECT_EQ(query.tsQuery().toStdString(), c.tsquery);
    }
}

// Blank input, punctuation only, a lone OU, an elision without its word, or a field prefix without
// a word all give FullTextEmptyQueryText with an empty MATCH. Exclusions alone, even joined by OU,
// give FullTextOnlyExclusionsText instead.
TEST(FullTextQuery, RefusesQueriesWithNothingToFind)
{
    for (const char *typed : {"", "   ", "\"\" * - ' ()", "OU", "l'", "titre:"}) {
        const FullTextQuery query = ParseFullTextQuery(QString::fromUtf8(typed));
        EXPECT_FALSE(query.isValid()) << typed;
        EXPECT_EQ(query.error, FullTextEmptyQueryText()) << typed;
        EXPECT_TRUE(query.ftsMatch().isEmpty());
    }
    for (const char *typed : {"-sport", "-\"coupe du monde\" -rugby", "-titre:x OU -y"}) {
        const FullTextQuery query = ParseFullTextQuery(QString::fromUtf8(typed));
        EXPECT_FALSE(query.isValid()) << typed;
        EXPECT_EQ(query.error, FullTextOnlyExclusionsText()) << typed;
    }
}

// A term typed many times is searched once: what the engines receive grows
// with the different terms only, and the bound counts those.
TEST(FullTextQuery, RepeatedTermsAreSearchedOnce)
{
    // 4000 rounds of seven words each type 28000 words, far above the term bound, yet the query
    // must still be valid.
    QStringList typed;
    for (int i = 0; i < 4000; ++i)
        typed << QStringLiteral("cheval") << QStringLiteral("\"coupe du monde\"") << QStringLiteral("-rugby")
              << QStringLiteral("Élection OU vote");
    const FullTextQuery query = ParseFullTextQuery(typed.join(QLatin1Char(' ')));
    ASSERT_TRUE(query.isValid()) << query.error.toStdString();
    const FullTextQuery once =
        ParseFullTextQuery(QStringLiteral("cheval \"coupe du monde\" -rugby Élection OU vote"));
    // Equal strings show that duplicates add nothing and that the first occurrence's order is kept
    // in both outputs.
    EXPECT_EQ(query.ftsMatch(), once.ftsMatch());
    EXPECT_EQ(query.tsQuery(), once.tsQuery());
}
