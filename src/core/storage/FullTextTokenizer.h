#pragma once

struct sqlite3;

// The embedded engine's full-text tokenizer "gazeta_fr": the words of
// FrenchWords (FrenchWords.h), folded and stemmed, for indexing and for
// queries alike (a prefix query term is folded and stemmed too, as the
// server does with the prefixes of its queries). A table that names it
// (tokenize='gazeta_fr') can only be read or written on a connection where
// it is registered. Returns false when the engine has no FTS5.
bool RegisterFullTextTokenizer(sqlite3 *db);
