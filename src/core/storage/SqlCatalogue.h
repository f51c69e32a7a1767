#pragma once

#include <QList>
#include <QString>

#include <optional>

// The catalogue of the tables and columns the program knows: the only way
// a table or column name read from a file, a setting or a stored row
// reaches a statement, and the one routine that writes a value into one.
//
// Its entries come from the program's own files: the definition files
// installed with it (the field trees and DataBase.def of the Query/ and
// Stat/ folders of the program folder, read by InstalledCatalogue in
// queries/DefinitionFiles.h), which the program never writes, and its own
// schema. Those installed files may hold SQL (their FROM line, their
// free-field captions); everything else (a stored query or statistic, a
// definition given on the command line, a file of the data folder) only
// names entries, and a name that is not one refuses the whole text before
// anything runs.

// The type of a column as the definitions name it.
enum class FieldType { Unknown = 0, Str = 1, Bool = 5, Num = 6, DateTime = 11 };

// One column of the catalogue, spelled as the catalogue spells it. Only
// SqlCatalogue makes one, so that SQL is written from a name only once the
// name has been found among the entries.
class CatalogueColumn
{
public:
    const QString &table() const { return m_table; }
    const QString &column() const { return m_column; }
    FieldType type() const { return m_type; }
    // TABLE.[Column], as selected; TABLE.Column, as sorted, counted and as
    // the statistics filter on it.
    QString bracketed() const { return m_table + QStringLiteral(".[") + m_column + QLatin1Char(']'); }
    QString plain() const { return m_table + QLatin1Char('.') + m_column; }

private:
    friend class SqlCatalogue;
    CatalogueColumn(const QString &table, const QString &column, FieldType type)
        : m_table(table)
        , m_column(column)
        , m_type(type)
    {}
    QString m_table;
    QString m_column;
    FieldType m_type = FieldType::Unknown;
};

class SqlCatalogue
{
public:
    struct Entry
    {
        QString table;
        QString column;
        FieldType type = FieldType::Unknown;
    };

    SqlCatalogue() = default;
    // Entries whose table and column are plain names (IsPlainName) with a
    // known type; anything else is left out. `from`: the FROM expression
    // of the installed DataBase.def; `countColumn`: its [COUNT FIELD]
    // (TABLE.Column), the default counted column of statistics.
    explicit SqlCatalogue(const QList<Entry> &entries, const QString &from = QString(),
                          const QString &countColumn = QString());

    // The FROM expression of the installed DataBase.def.
    const QString &from() const { return m_from; }

    // The entry named TABLE.Column (case aside), if there is one.
    std::optional<CatalogueColumn> find(const QString &table, const QString &column) const;

    // The entry TABLE.Column of type `type` (any type when Unknown).
    // Throws DbError (UnknownFieldText, naming `line` and showing `shown`)
    // when there is none.
    CatalogueColumn require(const QString &table, const QString &column, FieldType type, int line,
                            const QString &shown) const;

    // A statistic's counted column: the [COUNT FIELD] one (also for an
    // empty text) or a numeric entry, named TABLE.Column. Throws DbError
    // naming `line` for any other text.
    CatalogueColumn countColumn(const QString &text, int line) const;

    // The key (TABLE.Id) of an entry's table, by which sums tell rows apart.
    static CatalogueColumn KeyOf(const CatalogueColumn &column);
    // The article key, which a statement's articles are counted by.
    static CatalogueColumn ArticleKey();

    // The dossier restriction the program writes into every statement built
    // from a definition: the articles of the dossier `dossierId` only.
    static QString DossierRestriction(int dossierId);

    // Whether `name` is a plain SQL name: a letter or "_", then letters,
    // digits or "_". Nothing else may stand as a table or column name.
    static bool IsPlainName(const QString &name);
    // The column of ARTICLE holding free field n (1 to 10): "Misc01"...
    static QString FreeFieldColumn(int number);

private:
    QList<Entry> m_entries;
    QString m_from;
    std::optional<Entry> m_count;
};

// The one routine that writes a value into a statement built from a file or
// a stored row: a text between apostrophes (doubled inside), a number
// checked to be one (a comma becomes the point), a date checked and written
// #m/d/yyyy#, a boolean True when the text is "Oui" (case aside), else
// False. With `like`, the value is a LIKE pattern, written as a text
// whatever the type. Throws DbError (French) for a number or a date that is
// none.
QString SqlValueLiteral(FieldType type, const QString &value, bool like = false);

// The article's text columns that hold numbers (month, page, paragraph,
// line), named TABLE.Column in any case. Compared with a number, they
// compare the number they hold, through TEXTNUMBER (which Database writes
// for each engine), so that page 10 comes after page 9 and "xii" matches
// no number: the criteria search and the query builder both go through
// NumberHeldAsTextTerm.
bool HoldsNumbersAsText(const QString &table, const QString &column);
// A number as SQL reads it on every engine (digits, at most one point, a
// minus sign); empty when the value is no finite number.
QString NumberLiteralText(const QString &value);
// TEXTNUMBER(`column`) `op` the number `value` holds, written by
// SqlValueLiteral; empty when `value` is no number (the caller then
// compares texts).
QString NumberHeldAsTextTerm(const QString &column, const QString &op, const QString &value);

// « Ligne 3 de la définition : le champ « … » n'est pas un champ connu. »
QString UnknownFieldText(int line, const QString &name);
// The other refusals of a definition, each naming the line.
QString UnknownCountColumnText(int line, const QString &name);
QString StrayDefinitionLineText(int line, const QString &text);
