#include "storage/FullTextTokenizer.h"

#include "storage/FrenchWords.h"

#include <QString>

#include <sqlite3.h>

#include <vector>

namespace {

// The text of a row as the tokenizer reads it, with where each of its
// UTF-16 units starts in the engine's UTF-8 bytes: the engine wants byte
// offsets back. An invalid byte reads as U+FFFD, one unit for one byte, so
// offsets stay within the text whatever it holds.
struct DecodedText
{
    QString text;
    std::vector<int> offsets; // offsets[i]: byte where unit i starts; offsets[size]: the end
};

void decodeUtf8(const unsigned char *p, int n, DecodedText &out)
{
    out.text.resize(0);
    out.text.reserve(n);
    out.offsets.clear();
    out.offsets.reserve(size_t(n) + 1);
    int i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        char32_t cp = 0xFFFD;
        int extra = 0;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0 && c >= 0xC2) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            extra = -1;
        }
        bool valid = extra >= 0 && i + extra < n;
        for (int k = 1; valid && k <= extra; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                valid = false;
            else
                cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if (valid && ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
                      (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF))))
            valid = false;
        if (!valid) {
            cp = 0xFFFD;
            extra = 0;
        }
        if (cp > 0xFFFF) {
            out.text += QChar(QChar::highSurrogate(cp));
            out.text += QChar(QChar::lowSurrogate(cp));
            out.offsets.push_back(i);
            out.offsets.push_back(i);
        } else {
            out.text += QChar(char16_t(cp));
            out.offsets.push_back(i);
        }
        i += extra + 1;
    }
    out.offsets.push_back(n);
}

struct TokenizeCall
{
    const DecodedText *decoded = nullptr;
    void *engineContext = nullptr;
    int (*token)(void *, int, const char *, int, int, int) = nullptr;
    int rc = SQLITE_OK;
};

int emitTerm(TokenizeCall &call, int flags, const QString &term, qsizetype start, qsizetype length)
{
    const QByteArray utf8 = term.toUtf8();
    const std::vector<int> &offsets = call.decoded->offsets;
    return call.token(call.engineContext, flags, utf8.constData(), int(utf8.size()), offsets[size_t(start)],
                      offsets[size_t(start + length)]);
}

// One tokenizer object serves every table: it holds nothing.
int tokenizerCreate(void *, const char **, int, Fts5Tokenizer **out)
{
    static char instance;
    *out = reinterpret_cast<Fts5Tokenizer *>(&instance);
    return SQLITE_OK;
}

void tokenizerDelete(Fts5Tokenizer *)
{}

int tokenize(Fts5Tokenizer *, void *engineContext, int flags, const char *text, int length,
             int (*token)(void *, int, const char *, int, int, int))
{
    if (!text || length <= 0)
        return SQLITE_OK;
    thread_local DecodedText decoded;
    decodeUtf8(reinterpret_cast<const unsigned char *>(text), length, decoded);
    TokenizeCall call{&decoded, engineContext, token};
    if (flags & FTS5_TOKENIZE_QUERY) {
        // A query's words, one term each: the stems, and the written word for
        // a prefix (the last word of a phrase followed by a star).
        const QList<FrenchWord> words = FrenchWords(decoded.text, false);
        // "~word": a word typed without accents, looked for among the
        // stems of accented words read without them.
        if (decoded.text.startsWith(kUnaccentedStemMark) && words.size() == 1)
            return emitTerm(call, 0, UnaccentedFrenchTerm(words.first().term), words.first().start,
                            words.first().length);
        for (qsizetype i = 0; i < words.size() && call.rc == SQLITE_OK; ++i) {
            const FrenchWord &w = words.at(i);
            const bool prefix = (flags & FTS5_TOKENIZE_PREFIX) && i == words.size() - 1;
            call.rc = emitTerm(call, 0, prefix ? WrittenFrenchTerm(w.term) : StemFrenchWord(w.lower), w.start,
                               w.length);
        }
        return call.rc;
    }
    qsizetype place = -1;
    ForEachFrenchIndexTerm(decoded.text, [&](const FrenchIndexTerm &t) {
        if (call.rc != SQLITE_OK)
            return;
        call.rc = emitTerm(call, t.place == place ? FTS5_TOKEN_COLOCATED : 0, t.term, t.start, t.length);
        place = t.place;
    });
    return call.rc;
}

fts5_api *fts5Api(sqlite3 *db)
{
    fts5_api *api = nullptr;
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &statement, nullptr) != SQLITE_OK)
        return nullptr;
    sqlite3_bind_pointer(statement, 1, &api, "fts5_api_ptr", nullptr);
    sqlite3_step(statement);
    sqlite3_finalize(statement);
    return api;
}

} // namespace

bool RegisterFullTextTokenizer(sqlite3 *db)
{
    fts5_api *api = fts5Api(db);
    if (!api)
        return false;
    static fts5_tokenizer tokenizer{tokenizerCreate, tokenizerDelete, tokenize};
    return api->xCreateTokenizer(api, "gazeta_fr", nullptr, &tokenizer, nullptr) == SQLITE_OK;
}
