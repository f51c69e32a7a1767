// Creates a fresh SQLite database from a schema script: gazeta-mkdb SCHEMA.sql TARGET
// The target is written under a temporary name and renamed, so an interrupted
// build never leaves a half-made template behind. The full-text index of
// the schema names the program's tokenizer: it is registered here as the
// program registers it on its connections.
#include "storage/FullTextTokenizer.h"

#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SCHEMA.sql TARGET\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string target = argv[2];
    const std::string temp = target + ".tmp";
    std::remove(temp.c_str());

    sqlite3 *db = nullptr;
    if (sqlite3_open(temp.c_str(), &db) != SQLITE_OK) {
        std::fprintf(stderr, "cannot create %s: %s\n", temp.c_str(), sqlite3_errmsg(db));
        return 1;
    }
    if (!RegisterFullTextTokenizer(db)) {
        std::fprintf(stderr, "cannot register the full-text tokenizer\n");
        sqlite3_close(db);
        std::remove(temp.c_str());
        return 1;
    }
    char *error = nullptr;
    if (sqlite3_exec(db, buffer.str().c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "schema error: %s\n", error ? error : "?");
        sqlite3_free(error);
        sqlite3_close(db);
        std::remove(temp.c_str());
        return 1;
    }
    sqlite3_close(db);
    if (std::rename(temp.c_str(), target.c_str()) != 0) {
        std::perror("rename");
        return 1;
    }
    return 0;
}
