#include "search/Criteria.h"

#include "storage/Database.h"
#include "storage/SqlCatalogue.h"
#include "storage/SqlHelpers.h"
#include "storage/TextHelpers.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>

namespace {

struct Entry
{
    const char *caption;
    const char *table;
    const char *column;
    CriterionDelimiter delimiter;
};

using D = CriterionDelimiter;

// Caption -> column of the result query.
const Entry kCriteria[] = {
    {"Titre", "Article", "Title", D::Text},
    {"Code", "Article", "Code", D::Text},
    {"Sujet", "Article", "Subject", D::Text},
    {"Magazine", "Magazine", "Title", D::Text},
    {"Editeur", "Publisher", "Title", D::Text},
    {"Nom de l'auteur", "Author", "Name", D::Text},
    {"Référence", "Article", "Reference", D::Text},
    {"Tirage (ex)", "Article", "PressNumber", D::Text},
    {"Numéro", "Article", "Number", D::Text},
    {"Date", "Article", "PressDate", D::Date},
    {"Semaine", "Article", "PressWeek", D::Number},
    {"Mois", "Article", "PressMonth", D::Number},
    {"Année", "Article", "PressYear", D::Number},
    {"Page", "Article", "Page", D::Number},
    {"Paragraphe", "Article", "Paragraph", D::Number},
    {"Ligne", "Article", "Line", D::Number},
    {"Marque", "Article", "Mark", D::Text},
    {"Catégorie", "Article", "Category", D::Text},
    {"Localisation", "Article", "Location", D::Text},
    {"Langue", "Article", "Language", D::Text},
    {"Pays", "Article", "Country", D::Text},
    {"Appréciation", "Article", "Appreciation", D::Text},
    {"Public", "Article", "Public", D::Text},
    {"Format", "Article", "Format", D::Text},
    {"Etat", "Article", "Quality", D::Text},
};

// The captions of the picker before the free fields.
const char *const kPickerCaptions[] = {
    "Titre",        "Code",   "Sujet",  "Magazine",  "Editeur",      "Auteur(s)", "Référence",
    "Tirage (ex)",  "Numéro", "Date",   "Semaine",   "Mois",         "Année",     "Page",
    "Paragraphe",   "Ligne",  "Marque", "Catégorie", "Localisation", "Langue",    "Pays",
    "Appréciation", "Public", "Format", "Etat"};

// Article columns offered by the value picker, restricted to the dossier.
const char *const kArticleValueLists[][2] = {{"Titre", "Title"},
                                             {"Code", "Code"},
                                             {"Sujet", "Subject"},
                                             {"Référence", "Reference"},
                                             {"Tirage (ex)", "PressNumber"},
                                             {"Numéro", "Number"},
                                             {"Date", "PressDate"},
                                             {"Semaine", "PressWeek"},
                                             {"Mois", "PressMonth"},
                                             {"Année", "PressYear"},
                                             {"Page", "Page"},
                                             {"Paragraphe", "Paragraph"},
                                             {"Ligne", "Line"},
                                             {"Marque", "Mark"},
                                             {"Catégorie", "Category"},
                                             {"Localisation", "Location"},
                                             {"Langue", "Language"},
                                             {"Pays", "Country"},
                                             {"Appréciation", "Appreciation"},
                                             {"Public", "Public"},
                                             {"Format", "Format"},
                                             {"Etat", "Quality"}};

// "Auteur(s)" is offered by the picker and means the author's name.
QString canonicalCaption(const QString &caption)
{
    if (caption == QLatin1String("Auteur(s)"))
        return QStringLiteral("Nom de l'auteur");
    return caption;
}

// The free field (1..10) a caption names, 0 when it names none. The number
// is read whole, so that "n°10 (...)" is the tenth field and not the first.
int freeFieldNumber(const QString &caption)
{
    const QString prefix = FreeFieldCaptionPrefix();
    if (!caption.startsWith(prefix))
        return 0;
    int i = int(prefix.size());
    int number = 0;
    int digits = 0;
    while (i < caption.size() && caption.at(i).isDigit() && digits < 3) {
        number = number * 10 + caption.at(i).digitValue();
        ++i;
        ++digits;
    }
    return number >= 1 && number <= 10 ? number : 0;
}

// The catalogue a criterion's caption reaches SQL through: the columns of
// the criterion table, of the value lists and the ten free fields, nothing
// else. A caption read from a criteria file or a stored selection becomes
// SQL only as one of its entries.
const SqlCatalogue &criteriaCatalogue()
{
    static const SqlCatalogue catalogue = [] {
        QList<SqlCatalogue::Entry> entries;
        for (const Entry &e : kCriteria)
            entries.append({QString::fromUtf8(e.table), QString::fromUtf8(e.column),
                            e.delimiter == D::Date     ? FieldType::DateTime
                            : e.delimiter == D::Number ? FieldType::Num
                                                       : FieldType::Str});
        for (const auto &pair : kArticleValueLists)
            if (!std::any_of(entries.cbegin(), entries.cend(), [&](const SqlCatalogue::Entry &x) {
                    return x.column == QLatin1String(pair[1]);
                }))
                entries.append({QStringLiteral("Article"), QString::fromUtf8(pair[1]), FieldType::Str});
        for (int n = 1; n <= 10; ++n)
            entries.append({QStringLiteral("Article"), SqlCatalogue::FreeFieldColumn(n), FieldType::Str});
        return SqlCatalogue(entries);
    }();
    return catalogue;
}

// A name of the program's own tables, found in the catalogue.
CatalogueColumn catalogueColumn(const QString &table, const QString &column)
{
    return criteriaCatalogue().require(table, column, FieldType::Unknown, 0, column);
}

// The column as a condition names it: TABLE.Column, the language between
// brackets (a word the SQL dialects reserve).
QString conditionName(const CatalogueColumn &c)
{
    return c.column() == QLatin1String("Language") ? c.bracketed() : c.plain();
}

} // namespace

QString FreeFieldCaptionPrefix()
{
    return QStringLiteral("Champ paramètrable n°");
}

QStringList CriteriaCaptions(const QStringList &freeFieldLabels)
{
    QStringList out;
    for (const char *c : kPickerCaptions)
        out << QString::fromUtf8(c);
    for (int n = 1; n <= 10; ++n)
        out << FreeFieldCaptionPrefix() + QString::number(n) + QStringLiteral(" (") +
                   freeFieldLabels.value(n - 1) + QLatin1Char(')');
    return out;
}

QStringList FreeFieldLabels(Database &db, int dossierId)
{
    QStringList labels;
    // The captions are the dossier's own: another dossier names its free fields otherwise.
    QSqlQuery q =
        db.select(QStringLiteral("SELECT * FROM CustomLab WHERE Id_File=") + QString::number(dossierId));
    const bool any = q.next();
    for (int n = 1; n <= 10; ++n)
        labels << (any ? q.value(QStringLiteral("Article_") + SqlCatalogue::FreeFieldColumn(n)).toString()
                       : QString());
    return labels;
}

QStringList FastSearchInitialCaptions()
{
    return {QStringLiteral("Titre"),    QStringLiteral("Code"),        QStringLiteral("Sujet"),
            QStringLiteral("Magazine"), QStringLiteral("Editeur"),     QStringLiteral("Numéro"),
            QStringLiteral("Date"),     QStringLiteral("Semaine"),     QStringLiteral("Mois"),
            QStringLiteral("Année"),    QStringLiteral("Tirage (ex)"), QStringLiteral("Catégorie"),
            QStringLiteral("Format"),   QStringLiteral("Langue"),      QStringLiteral("Nom de l'auteur")};
}

bool LookupCriterion(const QString &caption, CriterionColumn &out)
{
    const QString name = canonicalCaption(caption);
    for (const Entry &e : kCriteria) {
        if (name == QString::fromUtf8(e.caption)) {
            out = {conditionName(catalogueColumn(QString::fromUtf8(e.table), QString::fromUtf8(e.column))),
                   e.delimiter};
            return true;
        }
    }
    if (const int n = freeFieldNumber(caption)) {
        out = {conditionName(catalogueColumn(QStringLiteral("Article"), SqlCatalogue::FreeFieldColumn(n))),
               D::Text};
        return true;
    }
    return false;
}

bool LookupValueList(const QString &caption, ValueListColumn &out)
{
    const QString name = canonicalCaption(caption);
    auto take = [&out](const CatalogueColumn &c, bool restricted) {
        out = {c.column(), c.table(), restricted};
        return true;
    };
    for (const auto &pair : kArticleValueLists)
        if (name == QString::fromUtf8(pair[0]))
            return take(catalogueColumn(QStringLiteral("Article"), QString::fromUtf8(pair[1])), true);
    if (name == QLatin1String("Magazine"))
        return take(catalogueColumn(QStringLiteral("Magazine"), QStringLiteral("Title")), false);
    if (name == QLatin1String("Editeur"))
        return take(catalogueColumn(QStringLiteral("Publisher"), QStringLiteral("Title")), false);
    if (name == QLatin1String("Nom de l'auteur"))
        return take(catalogueColumn(QStringLiteral("Author"), QStringLiteral("Name")), false);
    if (const int n = freeFieldNumber(caption))
        return take(catalogueColumn(QStringLiteral("Article"), SqlCatalogue::FreeFieldColumn(n)), true);
    return false;
}

QStringList CriterionOperators()
{
    return {QStringLiteral("="), QStringLiteral(">"), QStringLiteral("<"), QStringLiteral(">="),
            QStringLiteral("<=")};
}

bool IsCriterionOperator(const QString &op)
{
    return CriterionOperators().contains(op);
}

namespace {

// A pattern on the digits of a number: "19%" finds 1900 to 1999, matched
// on the number as written (LIKE on every engine).
bool isNumberPattern(const QString &value)
{
    if (!value.contains(QLatin1Char('%')))
        return false;
    return std::all_of(value.cbegin(), value.cend(),
                       [](QChar c) { return c == QLatin1Char('%') || (c >= u'0' && c <= u'9'); });
}

} // namespace

QString CriterionValueRefusal(const QString &caption, const QString &value)
{
    if (value.isEmpty())
        return QStringLiteral("Le champ « %1 » n'a pas de valeur.").arg(caption);
    if (HasControlCharacter(value))
        return QStringLiteral("La valeur du champ « %1 » contient un caractère de contrôle.").arg(caption);
    const QString wrong =
        QStringLiteral("La valeur « %1 » ne convient pas au champ « %2 » : ").arg(value, caption);
    if (caption == QLatin1String("Date")) {
        // A date is typed dd/mm/yyyy and stored otherwise: a pattern on it
        // would match nothing the user meant.
        if (value.contains(QLatin1Char('%')))
            return wrong + QStringLiteral("une date se cherche entière (jj/mm/aaaa), sans %.");
        return IsValidDateText(value) ? QString()
                                      : wrong + QStringLiteral("une date jj/mm/aaaa est attendue.");
    }
    static const QStringList numbers = {QStringLiteral("Tirage (ex)"), QStringLiteral("Numéro"),
                                        QStringLiteral("Semaine"),     QStringLiteral("Année"),
                                        QStringLiteral("Ligne"),       QStringLiteral("Paragraphe")};
    if (numbers.contains(caption) && !IsNumberText(value) && !isNumberPattern(value))
        return wrong + QStringLiteral("un nombre est attendu (ou des chiffres et %, comme 19%).");
    return QString();
}

bool CriterionValueIsValid(const QString &caption, const QString &value)
{
    return CriterionValueRefusal(caption, value).isEmpty();
}

QString CriterionValueSql(CriterionDelimiter delimiter, const QString &value)
{
    // Through the one routine that writes a value into a statement.
    switch (delimiter) {
    case D::Date:
        return SqlValueLiteral(FieldType::DateTime, value); // checked: throws for a text that is no date
    case D::Number: {
        const QString number = NumberLiteralText(value);
        if (!number.isEmpty())
            return SqlValueLiteral(FieldType::Num, number);
        break; // not a number: compared as a text, never written bare
    }
    case D::Text:
        break;
    }
    return SqlValueLiteral(FieldType::Str, value);
}

QString CriterionTerm(const QString &caption, const QString &op, const QString &value,
                      const QString &linkWord)
{
    CriterionColumn column;
    if (!LookupCriterion(caption, column) || !IsCriterionOperator(op))
        return QString();
    QString term = linkWord == QLatin1String("OU") ? QStringLiteral(" OR ") : QStringLiteral(" AND ");
    const bool like = value.contains(QLatin1Char('%'));
    // A text column that holds numbers (page, month...) compared with a
    // number compares the number it holds: page 10 comes after page 9.
    const qsizetype dot = column.column.indexOf(QLatin1Char('.'));
    if (!like && column.delimiter == D::Number &&
        HoldsNumbersAsText(column.column.left(dot), column.column.mid(dot + 1))) {
        const QString numeric = NumberHeldAsTextTerm(column.column, op, value);
        if (!numeric.isEmpty())
            return term + numeric;
    }
    const QString sqlValue = CriterionValueSql(column.delimiter, value);
    term += column.column;
    term += like ? QStringLiteral(" LIKE ") : op;
    // The print run is a number column that the table compares with quotes:
    // a number typed for it is written as a number, which every engine
    // compares as such (a server refuses "12,5" for a whole number).
    const QString number = NumberLiteralText(value);
    if (!like && column.column == QLatin1String("Article.PressNumber") && !number.isEmpty())
        term += number;
    else
        term += sqlValue;
    return term;
}

QString DossierCondition(int dossierId)
{
    return QStringLiteral("WHERE ARTICLE.Id_File=") + QString::number(dossierId);
}

QString BuildFastWhere(const QList<CriterionRow> &rows, int dossierId)
{
    QString where = DossierCondition(dossierId);
    for (const CriterionRow &row : rows)
        if (CriterionValueIsValid(row.caption, row.value))
            where += CriterionTerm(row.caption, row.op, row.value);
    return where;
}

QString BuildMultiWhere(const QList<CriterionRow> &rows, int dossierId)
{
    QString group;
    for (const CriterionRow &row : rows) {
        if (!CriterionValueIsValid(row.caption, row.value))
            continue;
        // The first condition of the group has no connector of its own.
        const QString term =
            CriterionTerm(row.caption, row.op, row.value, group.isEmpty() ? QString() : row.linkWord);
        if (term.isEmpty())
            continue;
        group += group.isEmpty() ? term.mid(int(QStringLiteral(" AND ").size())) : term;
    }
    QString where = DossierCondition(dossierId);
    if (!group.isEmpty())
        where += QStringLiteral(" AND (") + group + QLatin1Char(')');
    return where;
}
