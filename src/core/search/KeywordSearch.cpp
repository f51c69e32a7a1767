/*
 * Finds the articles of a dossier whose keyword text contains any of the typed words, then reads
 * their result rows. The line is split at Windows-1252 separators, and the keywords are
 * upper-cased once into a KeywordMatcher. ScanKeywordIds streams each article's keyword text, in
 * key order, through the matcher and reports progress. LoadKeywordRows then reads the full rows of
 * the found keys in chunks, keeping the keys' order.
 */
#include "search/KeywordSearch.h"

#include "storage/Database.h"
#include "storage/TextHelpers.h"

#include <QHash>
#include <QSqlQuery>

#include <string_view>

namespace {

// Separators by Windows-1252 byte.
constexpr std::array<bool, 256> separatorTable()
{
    // Value-initialised, so every byte outside the ranges below is a non-separator. Being
    // constexpr, kSeparators is built at compile time.
    std::array<bool, 256> table{};
    auto range = [&table](int from, int to) {
        for (int b = from; b <= to; ++b)
            table[size_t(b)] = true;
    };
    range(0, 31);
    range(33, 38);
    range(40, 47);
    range(58, 64);
    range(91, 96);
    range(123, 126);
    range(127, 223);
    for (int b : {225, 227, 229, 230, 236, 237, 245, 247, 248, 250})
        table[size_t(b)] = true;
    range(240, 243);
    range(253, 255);
    return table;
}

constexpr std::array<bool, 256> kSeparators = separatorTable();

// The statement's columns, as they come from the engine.
enum ScanField {
    // This order must match the column list of KeywordScanStatement, because LoadKeywordRows reads
    // each value by this index. FKeyword is selected but has no result column.
    FId,
    FTitle,
    FCode,
    FSubject,
    FReference,
    FPressNumber,
    FNumber,
    FPressDate,
    FPressWeek,
    FPressMonth,
    FPressYear,
    FPage,
    FParagraph,
    FLine,
    FMark,
    FCategory,
    FLocation,
    FLanguage,
    FCountry,
    FAppreciation,
    FPublic,
    FFormat,
    FQuality,
    FKeyword,
    FPublisher,
    FMagazine
};

// Result column <- statement column.
constexpr std::array<std::pair<KeywordColumn, ScanField>, KeywordColumnCount> kColumnSources = {{
    {KeywordColumn::Title, FTitle},
    {KeywordColumn::Code, FCode},
    {KeywordColumn::Subject, FSubject},
    {KeywordColumn::Magazine, FMagazine},
    {KeywordColumn::Publisher, FPublisher},
    {KeywordColumn::Reference, FReference},
    {KeywordColumn::PressNumber, FPressNumber},
    {KeywordColumn::Number, FNumber},
    {KeywordColumn::PressDate, FPressDate},
    {KeywordColumn::PressWeek, FPressWeek},
    {KeywordColumn::PressMonth, FPressMonth},
    {KeywordColumn::PressYear, FPressYear},
    {KeywordColumn::Page, FPage},
    {KeywordColumn::Paragraph, FParagraph},
    {KeywordColumn::Line, FLine},
    {KeywordColumn::Mark, FMark},
    {KeywordColumn::Category, FCategory},
    {KeywordColumn::Location, FLocation},
    {KeywordColumn::Language, FLanguage},
    {KeywordColumn::Country, FCountry},
    {KeywordColumn::Appreciation, FAppreciation},
    {KeywordColumn::Public, FPublic},
    {KeywordColumn::Format, FFormat},
    {KeywordColumn::Quality, FQuality},
}};

} // namespace

bool IsKeywordSeparator(QChar c)
{
    // ASCII and U+00A0..U+00FF sit at the same byte in Windows-1252, so they index the table
    // directly.
    const char16_t u = c.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return kSeparators[u];
    // U+0080..U+009F and the typographic characters Windows-1252 puts at
    // 128-159 (€, quotes, dashes, Œ...) all fall in the 127-223 range; the
    // encoder tells which of the others the code page holds at all.
    QByteArray byte;
    // A character the code page cannot encode as a single byte is never a separator, so it stays
    // inside a keyword.
    if (!EncodeWindows1252(QString(c), byte) || byte.size() != 1)
        return false;
    return kSeparators[quint8(byte.at(0))];
}

QStringList SplitKeywords(const QString &line)
{
    QStringList keywords;
    // Space is not a separator, so a keyword may hold inner spaces; only spaces at its ends are
    // trimmed. An empty piece, as between two separators in a row, adds no keyword.
    auto take = [&keywords](QStringView piece) {
        qsizetype from = 0;
        qsizetype to = piece.size();
        while (from < to && piece[from] == u' ')
            ++from;
        while (to > from && piece[to - 1] == u' ')
            --to;
        if (to > from)
            keywords.append(piece.mid(from, to - from).toString());
    };
    qsizetype start = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (IsKeywordSeparator(line[i])) {
            take(QStringView(line).mid(start, i - start));
            start = i + 1;
        }
    }
    take(QStringView(line).mid(start));
    return keywords;
}

void KeywordUpper(QStringView text, QString &out)
{
    // Maps each UTF-16 unit on its own, so the output keeps the input's length. Reusing the
    // caller's buffer avoids an allocation for each article the matcher checks.
    out.resize(text.size());
    QChar *dst = out.data();
    const QChar *src = text.data();
    for (qsizetype i = 0, n = text.size(); i < n; ++i) {
        const char16_t u = src[i].unicode();
        if (u < 0x80)
            dst[i] = QChar(u >= u'a' && u <= u'z' ? char16_t(u - 32) : u);
        else
            dst[i] = QChar(QChar::toUpper(u));
    }
}

namespace {

// Upper-cases UTF-8 text byte for byte where that gives what KeywordUpper
// gives: ASCII, the signs of U+0080..U+00BF (no case, but for µ), and the
// Latin-1 letters, whose capitals are 0x20 lower in their second byte (à..þ,
// ÷ aside). False for a text holding anything else (ÿ, whose capital is
// U+0178, µ, other scripts): the caller then decodes it.
bool upperLatinUtf8(QByteArrayView text, QByteArray &out)
{
    // The output always has the input's length, because each accepted two-byte sequence gives two
    // bytes. After false the partial output goes unused: the matcher then takes the decoding path.
    const qsizetype n = text.size();
    out.resize(n);
    char *dst = out.data();
    const auto *src = reinterpret_cast<const unsigned char *>(text.data());
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char c = src[i];
        if (c < 0x80) {
            dst[i] = char(c >= 'a' && c <= 'z' ? c - 0x20 : c);
            continue;
        }
        // A lead byte at the end, or one followed by a non-continuation byte, is malformed here,
        // and false leaves the text to QString::fromUtf8.
        if (i + 1 >= n)
            return false;
        unsigned char d = src[i + 1];
        if ((d & 0xC0) != 0x80)
            return false;
        // Example: é (C3 A9) becomes C3 89, which is É. Bytes below A0, such as ß (C3 9F), are
        // kept, just as KeywordUpper keeps ß.
        if (c == 0xC3) {
            if (d == 0xBF)
                return false;
            if (d >= 0xA0 && d <= 0xBE && d != 0xB7)
                d -= 0x20;
        } else if (c != 0xC2 || d == 0xB5) {
            return false;
        }
        dst[i] = char(c);
        dst[++i] = char(d);
    }
    return true;
}

} // namespace

KeywordMatcher::KeywordMatcher(const QStringList &keywords)
{
    // Keywords keep their given order. find and findUtf8 return the index of the first one the
    // text contains, as a substring and not as a whole word.
    m_keywords.reserve(keywords.size());
    for (const QString &keyword : keywords) {
        QString upper;
        KeywordUpper(keyword, upper);
        m_keywords.append(upper);
    }
    // The byte path is enabled only if every keyword passes upperLatinUtf8. m_utf8Keywords still
    // gets one entry per keyword, so its indexes line up with m_keywords.
    m_bytes = true;
    for (const QString &keyword : keywords) {
        QByteArray upper;
        m_bytes = m_bytes && upperLatinUtf8(keyword.toUtf8(), upper);
        m_utf8Keywords.append(upper);
    }
}

int KeywordMatcher::findUtf8(QByteArrayView keywordText)
{
    // Both the keywords and this text must upper-case byte for byte. A text holding other
    // characters is decoded and matched by find instead.
    if (m_bytes && upperLatinUtf8(keywordText, m_byteBuffer)) {
        // A UTF-8 keyword found in a UTF-8 text always starts on a character.
        const std::string_view text(m_byteBuffer.constData(), size_t(m_byteBuffer.size()));
        for (qsizetype i = 0; i < m_utf8Keywords.size(); ++i) {
            const QByteArray &keyword = m_utf8Keywords.at(i);
            if (text.find(std::string_view(keyword.constData(), size_t(keyword.size()))) !=
                std::string_view::npos)
                return int(i);
        }
        return -1;
    }
    return find(QString::fromUtf8(keywordText));
}

int KeywordMatcher::find(QStringView keywordText)
{
    // Writes to a member buffer, which is why find is not const.
    KeywordUpper(keywordText, m_buffer);
    for (qsizetype i = 0; i < m_keywords.size(); ++i) {
        if (QStringView(m_buffer).indexOf(m_keywords[i]) >= 0)
            return int(i);
    }
    return -1;
}

const QStringList &KeywordColumnCaptions()
{
    // The order follows kColumnSources, from Title to Quality, because headerData indexes this
    // list by column number.
    static const QStringList captions = {
        QStringLiteral("Titre"),    QStringLiteral("Code"),       QStringLiteral("Sujet"),
        QStringLiteral("Magazine"), QStringLiteral("Editeur"),    QStringLiteral("Référence"),
        QStringLiteral("Tirage"),   QStringLiteral("Numéro"),     QStringLiteral("Date"),
        QStringLiteral("Semaine"),  QStringLiteral("Mois"),       QStringLiteral("Année"),
        QStringLiteral("Page"),     QStringLiteral("Paragraphe"), QStringLiteral("Ligne"),
        QStringLiteral("Marque"),   QStringLiteral("Catégorie"),  QStringLiteral("Localisation"),
        QStringLiteral("Langue"),   QStringLiteral("Pays"),       QStringLiteral("Appréciation"),
        QStringLiteral("Public"),   QStringLiteral("Format"),     QStringLiteral("Etat")};
    return captions;
}

QString KeywordScanStatement(int dossierId)
{
    // The author joins can give an article several rows, and DISTINCT folds them back to one,
    // since no author column is selected. LoadKeywordRows inserts its key condition by replacing
    // the first "\nORDER BY", so that text must follow the WHERE clause.
    return QStringLiteral(
               "SELECT Distinct ARTICLE.Id, ARTICLE.Title, ARTICLE.Code, ARTICLE.Subject, ARTICLE.Reference, "
               "ARTICLE.PressNumber, ARTICLE.Number, ARTICLE.PressDate, ARTICLE.PressWeek, "
               "ARTICLE.PressMonth, "
               "ARTICLE.PressYear, ARTICLE.Page, ARTICLE.Paragraph, ARTICLE.Line, ARTICLE.Mark, "
               "ARTICLE.Category, ARTICLE.Location, ARTICLE.[Language], ARTICLE.Country, "
               "ARTICLE.Appreciation, "
               "ARTICLE.Public, ARTICLE.Format, ARTICLE.Quality, ARTICLE.Keyword, PUBLISHER.Title, "
               "MAGAZINE.Title\n"
               "FROM (((ARTICLE LEFT JOIN L_AUTHOR ON ARTICLE.Id = L_AUTHOR.Id_Ref) LEFT JOIN MAGAZINE ON "
               "ARTICLE.Id_Magazine = MAGAZINE.Id) LEFT JOIN PUBLISHER ON MAGAZINE.Id_Publisher = "
               "PUBLISHER.Id) LEFT JOIN AUTHOR ON L_AUTHOR.Id_Author = AUTHOR.Id\n"
               "WHERE ARTICLE.Id_File=") +
           QString::number(dossierId) +
           // Without an order the engine lists DISTINCT rows as it likes (SQLite
           // by its temporary index); the articles come in the order of their keys.
           QStringLiteral("\nORDER BY ARTICLE.Id");
}

QList<qint64> ScanKeywordIds(Database &db, int dossierId, const QString &line,
                             const KeywordProgress &progress)
{
    QList<qint64> found;
    // A line with only separators or spaces gives no keyword, and then nothing is read.
    KeywordMatcher matcher(SplitKeywords(line));
    if (matcher.isEmpty())
        return found;

    const QString dossier = QString::number(dossierId);
    // The engine does not tell the size of a forward-only result; the
    // statement yields one row per article of the dossier.
    int count = 0;
    if (progress) {
        // Counted only when someone listens to the progress, since the count is an extra
        // statement.
        count = db.scalar(QStringLiteral("SELECT COUNT(*) FROM ARTICLE WHERE ARTICLE.Id_File=") + dossier)
                    .toInt();
        progress(count, 0);
    }
    // The keyword texts alone (an index holds them), read in place. The
    // keywords carry no blank at either end, so the blanks that end a text
    // change nothing and the text is searched as it is.
    int position = 0;
    // Ordered by key, so found lists keys in ascending order, which LoadKeywordRows and the
    // model's pages follow.
    db.forEachKeyAndUtf8Text(QStringLiteral("SELECT ARTICLE.Id, ARTICLE.Keyword FROM ARTICLE\n"
                                            "WHERE ARTICLE.Id_File=") +
                                 dossier + QStringLiteral("\nORDER BY ARTICLE.Id"),
                             [&](qint64 key, QByteArrayView keywords) {
                                 if (matcher.findUtf8(keywords) >= 0)
                                     found.append(key);
                                 ++position;
                                 // max keeps the total at least the position. Example: with a
                                 // count of 100 and a 101st row, the report is 101 of 101, not 101
                                 // of 100.
                                 if (progress)
                                     progress(std::max(count, position), position);
                             });
    return found;
}

QList<KeywordResultRow> LoadKeywordRows(Database &db, int dossierId, const QList<qint64> &ids)
{
    // Rows are gathered by key and then placed in the order of ids. A key with no row in the
    // dossier is dropped.
    QHash<qint64, KeywordResultRow> byId;
    // A bounded number of keys per statement.
    constexpr qsizetype chunk = 500;
    for (qsizetype from = 0; from < ids.size(); from += chunk) {
        QString keys;
        for (qsizetype i = from; i < std::min(ids.size(), from + chunk); ++i) {
            if (!keys.isEmpty())
                keys += u',';
            keys += QString::number(ids[i]);
        }
        QString sql = KeywordScanStatement(dossierId);
        // The IN list is added to the dossier condition with AND, ahead of ORDER BY.
        sql.replace(QStringLiteral("\nORDER BY"),
                    QStringLiteral(" AND ARTICLE.Id IN (") + keys + QStringLiteral(")\nORDER BY"));
        QSqlQuery query = db.select(sql);
        while (query.next()) {
            KeywordResultRow row;
            row.Id = query.value(FId).toLongLong();
            for (const auto &[column, field] : kColumnSources)
                row.values[size_t(column)] = query.value(field);
            byId.insert(row.Id, std::move(row));
        }
    }
    QList<KeywordResultRow> rows;
    rows.reserve(ids.size());
    for (qint64 id : ids) {
        auto it = byId.find(id);
        if (it != byId.end())
            rows.append(std::move(*it));
    }
    return rows;
}

QList<KeywordResultRow> ScanKeywords(Database &db, int dossierId, const QString &line,
                                     const KeywordProgress &progress)
{
    // Both phases run at once here, so every found row is read before returning.
    return LoadKeywordRows(db, dossierId, ScanKeywordIds(db, dossierId, line, progress));
}
