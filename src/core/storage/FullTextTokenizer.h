#pragma once

struct sqlite3;

// The embedded engine's full-text tokenizer "gazeta_fr": the index terms
// of FrenchWords.h (stems and written words, at their places); a query's
// words give their stems, and a prefix its written word. A table that names it
// (tokenize='gazeta_fr') can only be read or written on a connection where
// it is registered. Returns false when the engine has no FTS5.
bool RegisterFullTextTokenizer(sqlite3 *db);
