#include "search/FullTextQuery.h"

#include <gtest/gtest.h>

namespace {

struct QueryCase
{
    const char *typed;
    const char *match;   // the embedded engine's MATCH expression
    const char *tsquery; // the server's to_tsquery text
};

} // namespace

// What each construct of the language becomes for both engines; whatever the
// user types, only double-quoted words reach the MATCH expression and only
// quoted lexemes the tsquery.
TEST(FullTextQuery, TranslatesTheLanguageForBothEngines)
{
    const QueryCase cases[] = {
        {"Élections", "\"elections\"", "'elections'"},
        {"ÉTÉ  Œuvre", "\"ete\" AND \"oeuvre\"", "'ete' & 'oeuvre'"},
        {"l'élection", "\"election\"", "'election'"},
        {"porte-monnaie", "\"porte monnaie\"", "('porte' <-> 'monnaie')"},
        {"\"porte monnaie\" rouge", "\"porte monnaie\" AND \"rouge\"", "('porte' <-> 'monnaie') & 'rouge'"},
        {"« Tour Eiffel »", "\"tour eiffel\"", "('tour' <-> 'eiffel')"},
        {"élect*", "\"elect\" *", "'elect':*"},
        {"\"porte mon\"*", "\"porte mon\" *", "('porte' <-> 'mon':*)"},
        {"foot -sport", "(\"foot\") NOT \"sport\"", "'foot' & !'sport'"},
        {"foot -\"coupe du monde\" -rugby", "(\"foot\") NOT (\"coupe du monde\" OR \"rugby\")",
         "'foot' & !('coupe' <-> 'du' <-> 'monde') & !'rugby'"},
        {"cheval OU jument course", "(\"cheval\" OR \"jument\") AND \"course\"",
         "('cheval' | 'jument') & 'course'"},
        {"a OU b OU c", "(\"a\" OR \"b\" OR \"c\")", "('a' | 'b' | 'c')"},
        {"chien ou chat", "\"chien\" AND \"ou\" AND \"chat\"", "'chien' & 'ou' & 'chat'"},
        {"OU chien OU", "\"chien\"", "'chien'"},
        {"chien OU -chat souris", "(\"chien\" AND \"souris\") NOT \"chat\"", "'chien' & 'souris' & !'chat'"},
        {"titre:Paris", "Title : (\"paris\")", "'paris':A"},
        {"IMAGE:\"tour eiffel\"", "Pictures : (\"tour eiffel\")", "('tour':B <-> 'eiffel':B)"},
        {"fichier:rapp*", "Files : (\"rapp\" *)", "'rapp':*C"},
        {"-titre:brouillon note", "(\"note\") NOT Title : (\"brouillon\")", "'note' & !'brouillon':A"},
        // Hostile or foreign syntax is text.
        {"NEAR(a b)", "\"near a\" AND \"b\"", "('near' <-> 'a') & 'b'"},
        {"Title:foo", "\"title foo\"", "('title' <-> 'foo')"},
        {"a\" OR \"b", "\"a\" AND \"or\" AND \"b\"", "'a' & 'or' & 'b'"},
        {"x AND y", "\"x\" AND \"and\" AND \"y\"", "'x' & 'and' & 'y'"},
        {"'; DROP TABLE ARTICLE; --", "\"drop\" AND \"table\" AND \"article\"",
         "'drop' & 'table' & 'article'"},
        {"(a|b) & !c <-> d:*", "\"a b\" AND \"c\" AND \"d\" *", "('a' <-> 'b') & 'c' & 'd':*"},
        {"\"unclosed phrase", "\"unclosed phrase\"", "('unclosed' <-> 'phrase')"},
        {"ab*cd", "\"ab cd\"", "('ab' <-> 'cd')"},
    };
    for (const QueryCase &c : cases) {
        const FullTextQuery query = ParseFullTextQuery(QString::fromUtf8(c.typed));
        SCOPED_TRACE(c.typed);
        ASSERT_TRUE(query.isValid()) << query.error.toStdString();
        EXPECT_EQ(query.ftsMatch().toStdString(), c.match);
        EXPECT_EQ(query.tsQuery().toStdString(), c.tsquery);
    }
}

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
