/*
 * Keeps the list of table and column names that statements may use, and writes the SQL fragments
 * built from those names. The constructor keeps only entries with plain names and a known type,
 * and it parses the optional counted column given as "TABLE.Column". find, require and countColumn
 * look names up with case ignored and return columns spelled the way the catalogue spells them.
 * The free functions write literal values, build TEXTNUMBER comparisons for numbers held as text,
 * and produce the French refusal messages that name a definition line.
 */
#include "storage/SqlCatalogue.h"

#include "storage/DbError.h"
#include "storage/SqlHelpers.h"
#include "storage/TextHelpers.h"

#include <QRegularExpression>

#include <cmath>

namespace {

// The text is split at its first dot, and both parts are trimmed. A dot at the start (0) or no dot
// at all (-1) leaves no table name. "a.b.c" gives the column "b.c", which IsPlainName later
// refuses.
bool splitName(const QString &text, QString &table, QString &column)
{
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (dot <= 0)
        return false;
    table = text.left(dot).trimmed();
    column = text.mid(dot + 1).trimmed();
    return true;
}

} // namespace

SqlCatalogue::SqlCatalogue(const QList<Entry> &entries, const QString &from, const QString &countColumn)
    : m_from(from)
{
    // Rejected entries are dropped without any message. Duplicates are kept, but find returns only
    // the first of them.
    for (const Entry &e : entries) {
        if (e.type != FieldType::Unknown && IsPlainName(e.table) && IsPlainName(e.column))
            m_entries.append(e);
    }
    QString table, column;
    // The type is fixed to Num, and the column need not be among the entries. An ill-formed text
    // leaves m_count empty.
    if (splitName(countColumn, table, column) && IsPlainName(table) && IsPlainName(column))
        m_count = Entry{table, column, FieldType::Num};
}

QString SqlCatalogue::FreeFieldColumn(int number)
{
    // The number is zero-padded to two digits: 3 gives "Misc03", and 10 gives "Misc10".
    return QStringLiteral("Misc%1").arg(number, 2, 10, QLatin1Char('0'));
}

bool SqlCatalogue::IsPlainName(const QString &name)
{
    // Only ASCII characters are accepted, and an empty name fails.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return plain.match(name).hasMatch();
}

std::optional<CatalogueColumn> SqlCatalogue::find(const QString &table, const QString &column) const
{
    // The names returned are spelled as the entry spells them, not as the caller typed them.
    for (const Entry &e : m_entries) {
        if (e.table.compare(table, Qt::CaseInsensitive) == 0 &&
            e.column.compare(column, Qt::CaseInsensitive) == 0)
            return CatalogueColumn(e.table, e.column, e.type);
    }
    return std::nullopt;
}

CatalogueColumn SqlCatalogue::require(const QString &table, const QString &column, FieldType type, int line,
                                      const QString &shown) const
{
    const std::optional<CatalogueColumn> found = find(table, column);
    // A missing entry and an entry of the wrong type are refused with the same message.
    if (!found || (type != FieldType::Unknown && found->type() != type))
        throw DbError(UnknownFieldText(line, shown));
    return *found;
}

CatalogueColumn SqlCatalogue::countColumn(const QString &text, int line) const
{
    const QString name = text.trimmed();
    QString table, column;
    const bool split = splitName(name, table, column);
    // The [COUNT FIELD] column wins for an empty text or for its own name, even when it is not
    // among the entries.
    if (m_count && (name.isEmpty() || (split && m_count->table.compare(table, Qt::CaseInsensitive) == 0 &&
                                       m_count->column.compare(column, Qt::CaseInsensitive) == 0)))
        return CatalogueColumn(m_count->table, m_count->column, FieldType::Num);
    // Otherwise only a numeric entry can be counted; an entry of another type is refused below.
    if (split) {
        const std::optional<CatalogueColumn> found = find(table, column);
        if (found && found->type() == FieldType::Num)
            return *found;
    }
    // An empty text with no [COUNT FIELD] configured gets its own message.
    if (name.isEmpty())
        throw DbError(QStringLiteral("La colonne à compter n'est pas définie."));
    throw DbError(UnknownCountColumnText(line, name));
}

CatalogueColumn SqlCatalogue::KeyOf(const CatalogueColumn &column)
{
    // Keeps the entry's table and always uses "Id" as the column name.
    return CatalogueColumn(column.table(), QStringLiteral("Id"), FieldType::Num);
}

CatalogueColumn SqlCatalogue::ArticleKey()
{
    return CatalogueColumn(QStringLiteral("ARTICLE"), QStringLiteral("Id"), FieldType::Num);
}

QString SqlCatalogue::DossierRestriction(int dossierId)
{
    // The number is written as decimal digits, so it needs no quoting.
    return QStringLiteral("ARTICLE.Id_File=") + QString::number(dossierId);
}

QString SqlValueLiteral(FieldType type, const QString &value, bool like)
{
    // With `like`, the type is ignored and the value is always quoted as text.
    if (like)
        return QLatin1Char('\'') + QuoteSqlText(value) + QLatin1Char('\'');
    switch (type) {
    case FieldType::Bool:
        // "  oui " gives True. Any other text, including an empty one, gives False.
        return value.trimmed().toUpper() == QLatin1String("OUI") ? QStringLiteral("True")
                                                                 : QStringLiteral("False");
    case FieldType::DateTime:
        return QLatin1Char('#') + SqlDateText(value.trimmed()) + QLatin1Char('#');
    case FieldType::Num:
        // Written without delimiters: only a number may go there.
        if (!IsNumberText(value.trimmed()))
            throw DbError(QStringLiteral("Valeur numérique incorrecte : %1").arg(value));
        // "3,5" gives 3.5. The value is checked before it is written because it is inserted
        // without quotes.
        return CommaToPoint(value.trimmed());
    default:
        return QLatin1Char('\'') + QuoteSqlText(value) + QLatin1Char('\'');
    }
}

bool HoldsNumbersAsText(const QString &table, const QString &column)
{
    // The table name is compared with case ignored, so "ARTICLE" also matches.
    if (table.compare(QLatin1String("Article"), Qt::CaseInsensitive) != 0)
        return false;
    static const QStringList columns = {QStringLiteral("PressMonth"), QStringLiteral("Page"),
                                        QStringLiteral("Paragraph"), QStringLiteral("Line")};
    return columns.contains(column, Qt::CaseInsensitive);
}

QString NumberLiteralText(const QString &value)
{
    const QString text = CommaToPoint(value).trimmed();
    static const QRegularExpression plain(QStringLiteral("^[-+]?(\\d+\\.?\\d*|\\.\\d+)$"));
    // Plain forms keep their digits, minus a leading "+". "+12,5" gives "12.5", and "-.5" stays as
    // it is.
    if (plain.match(text).hasMatch())
        return text.startsWith(QLatin1Char('+')) ? text.mid(1) : text;
    bool ok = false;
    const double number = text.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return QString();
    return QString::number(number, 'f', 6).remove(QRegularExpression(QStringLiteral("\\.?0+$")));
}

QString NumberHeldAsTextTerm(const QString &column, const QString &op, const QString &value)
{
    const QString number = NumberLiteralText(value);
    if (number.isEmpty())
        return QString();
    // The number is checked again by SqlValueLiteral. The op is inserted exactly as given, for
    // example "TEXTNUMBER(ARTICLE.Page)>=10".
    return QStringLiteral("TEXTNUMBER(") + column + QLatin1Char(')') + op +
           SqlValueLiteral(FieldType::Num, number);
}

QString UnknownFieldText(int line, const QString &name)
{
    // The line number is converted to text first, so that a single multi-argument arg fills both
    // placeholders.
    return QStringLiteral("Ligne %1 de la définition : le champ « %2 » n'est pas un champ connu.")
        .arg(QString::number(line), name);
}

QString UnknownCountColumnText(int line, const QString &name)
{
    return QStringLiteral(
               "Ligne %1 de la définition : la colonne à compter « %2 » n'est pas une colonne connue.")
        .arg(QString::number(line), name);
}

QString StrayDefinitionLineText(int line, const QString &text)
{
    return QStringLiteral("Ligne %1 de la définition : « %2 » n'appartient à aucune partie de la définition.")
        .arg(QString::number(line), text);
}
