#include "exchange/TextExport.h"

#include "search/SelectionCriteria.h"
#include "storage/Database.h"
#include "storage/FileErrorText.h"
#include "storage/FrenchCollation.h"
#include "storage/SqlCatalogue.h"
#include "storage/TextHelpers.h"
#include "storage/WriteGuard.h"

#include <QFileInfo>
#include <QSet>
#include <QSqlQuery>

#include <algorithm>
#include <stdexcept>

namespace {

using Kind = ExportField::Kind;

// One column a caption selects: TABLE.Column of the program's own schema,
// and the name of its result column.
struct ColumnEntry
{
    const char *table;
    const char *column;
    const char *alias;
    FieldType type;
};

struct FieldEntry
{
    const char *caption;
    Kind kind;
    ColumnEntry columns[3]; // the columns in use first; an unused one names no table
};

// The captions before the free fields, in the order the window offers them.
const FieldEntry kFields[] = {
    {"Titre", Kind::Text, {{"Article", "Title", "Title", FieldType::Str}}},
    {"Code", Kind::Text, {{"Article", "Code", "Code", FieldType::Str}}},
    {"Sujet", Kind::Text, {{"Article", "Subject", "Subject", FieldType::Str}}},
    {"Magazine", Kind::Text, {{"Magazine", "Title", "Magazine", FieldType::Str}}},
    {"Editeur", Kind::Text, {{"Publisher", "Title", "Publisher", FieldType::Str}}},
    // Name and quality come apart, so that an author without a quality is
    // still written (joined in the query, a missing quality would blank the
    // name); the link's key keeps the authors in the order they were linked.
    {"Auteur(s)",
     Kind::Authors,
     {{"Author", "Name", "AuthorName", FieldType::Str},
      {"L_Author", "Category", "AuthorQuality", FieldType::Str},
      {"L_Author", "Id", "AuthorLink", FieldType::Num}}},
    {"Référence", Kind::Text, {{"Article", "Reference", "Reference", FieldType::Str}}},
    {"Tirage (ex)", Kind::Text, {{"Article", "PressNumber", "PressNumber", FieldType::Num}}},
    {"Numéro", Kind::Text, {{"Article", "Number", "Number", FieldType::Str}}},
    {"Date", Kind::Date, {{"Article", "PressDate", "PressDate", FieldType::DateTime}}},
    {"Semaine", Kind::Text, {{"Article", "PressWeek", "PressWeek", FieldType::Num}}},
    {"Mois", Kind::Text, {{"Article", "PressMonth", "PressMonth", FieldType::Str}}},
    {"Année", Kind::Text, {{"Article", "PressYear", "PressYear", FieldType::Num}}},
    {"Page", Kind::Text, {{"Article", "Page", "Page", FieldType::Str}}},
    {"Paragraphe", Kind::Text, {{"Article", "Paragraph", "Paragraph", FieldType::Str}}},
    {"Ligne", Kind::Text, {{"Article", "Line", "Line", FieldType::Str}}},
    {"Marque", Kind::Text, {{"Article", "Mark", "Mark", FieldType::Str}}},
    {"Catégorie", Kind::Text, {{"Article", "Category", "Category", FieldType::Str}}},
    {"Localisation", Kind::Text, {{"Article", "Location", "Location", FieldType::Str}}},
    {"Langue", Kind::Text, {{"Article", "Language", "Language", FieldType::Str}}},
    {"Pays", Kind::Text, {{"Article", "Country", "Country", FieldType::Str}}},
    {"Appréciation", Kind::Text, {{"Article", "Appreciation", "Appreciation", FieldType::Str}}},
    {"Public", Kind::Text, {{"Article", "Public", "Public", FieldType::Str}}},
    {"Format", Kind::Text, {{"Article", "Format", "Format", FieldType::Str}}},
    {"Etat", Kind::Text, {{"Article", "Quality", "Quality", FieldType::Str}}},
    {"Lien internet n°1", Kind::Text, {{"Article", "WebLink1", "WebLink1", FieldType::Str}}},
    {"Lien internet n°2", Kind::Text, {{"Article", "WebLink2", "WebLink2", FieldType::Str}}},
    {"Commentaires", Kind::Text, {{"Article", "Comment", "Comment", FieldType::Str}}},
    {"Mots clés", Kind::Text, {{"Article", "Keyword", "Keyword", FieldType::Str}}},
};

constexpr int kFreeFields = 12;
// "Champ paramètrable n°1" and a blank: enough to tell n°1 from n°10.
constexpr int kFreeFieldKey = 23;

// The catalogue the export's captions reach SQL through: the columns of
// the field table and the free fields, nothing else. A caption read from a
// script becomes SQL only as one of its entries.
const SqlCatalogue &exportCatalogue()
{
    static const SqlCatalogue catalogue = [] {
        QList<SqlCatalogue::Entry> entries;
        for (const FieldEntry &f : kFields)
            for (const ColumnEntry &c : f.columns)
                if (c.table)
                    entries.append({QString::fromUtf8(c.table), QString::fromUtf8(c.column), c.type});
        for (int n = 1; n <= kFreeFields; ++n)
            entries.append({QStringLiteral("Article"), SqlCatalogue::FreeFieldColumn(n), FieldType::Str});
        return SqlCatalogue(entries);
    }();
    return catalogue;
}

ExportField::Column catalogueColumn(const QString &table, const QString &column, const QString &alias)
{
    // Every name of the table is an entry: found, never spelled from the caption.
    return {exportCatalogue().require(table, column, FieldType::Unknown, 0, column), alias};
}

const QLatin1String
    kFrom("FROM (((ARTICLE LEFT JOIN L_AUTHOR ON ARTICLE.Id = L_AUTHOR.Id_Ref) LEFT JOIN MAGAZINE "
          "ON ARTICLE.Id_Magazine = MAGAZINE.Id) LEFT JOIN PUBLISHER ON MAGAZINE.Id_Publisher = "
          "PUBLISHER.Id) LEFT JOIN AUTHOR ON L_AUTHOR.Id_Author = AUTHOR.Id");

QString freeFieldCaption(int n, const QString &label)
{
    return ExportFreeFieldPrefix() + QString::number(n) + QStringLiteral(" (") + label + QLatin1Char(')');
}

// The free field's number (1 ... 12) of a caption, 0 for another caption.
int freeFieldNumber(const QString &caption)
{
    const QString key = caption.left(kFreeFieldKey);
    for (int n = 1; n <= kFreeFields; ++n)
        if (key == freeFieldCaption(n, QString()).left(kFreeFieldKey))
            return n;
    return 0;
}

// "yyyy-MM-dd[ hh:mm:ss]" as the program shows dates: "dd/MM/yyyy", the
// time only when there is one. Other texts are kept.
void appendDate(QByteArrayView iso, QByteArray &out)
{
    if (iso.size() < 10 || iso[4] != '-' || iso[7] != '-') {
        out.append(iso);
        return;
    }
    const char date[10] = {iso[8], iso[9], '/', iso[5], iso[6], '/', iso[0], iso[1], iso[2], iso[3]};
    out.append(date, 10);
    if (iso.size() >= 19 && iso.sliced(11, 8) != QByteArrayView("00:00:00")) {
        out += ' ';
        out.append(iso.sliced(11, 8));
    }
}

// Turns the UTF-8 text of a line into the output's code page.
class Encoder
{
public:
    explicit Encoder(bool utf8)
        : m_utf8(utf8)
    {}

    // Appends `utf8`, counting it when a character had to become "?".
    void append(QByteArrayView utf8, QByteArray &out)
    {
        if (m_utf8 || std::all_of(utf8.begin(), utf8.end(), [](char c) { return uchar(c) < 0x80; })) {
            out.append(utf8);
            return;
        }
        if (!EncodeWindows1252(QString::fromUtf8(utf8), out))
            ++replaced;
    }

    int replaced = 0;

private:
    bool m_utf8;
};

// Appends one value (UTF-8) in the output's code page; between double
// quotes, its own quotes doubled, when it holds the separator, a quote or a
// line break: the import then reads it whole.
void appendField(QByteArrayView utf8, QByteArrayView separator, Encoder &encoder, QByteArray &out)
{
    const bool quoted =
        std::any_of(utf8.begin(), utf8.end(), [](char c) { return c == '"' || c == '\r' || c == '\n'; }) ||
        (!separator.isEmpty() && utf8.indexOf(separator) >= 0);
    if (!quoted) {
        encoder.append(utf8, out);
        return;
    }
    QByteArray encoded;
    encoder.append(utf8, encoded);
    out += '"';
    // The quote is the same byte in Windows-1252 and in UTF-8.
    out += encoded.replace("\"", "\"\"");
    out += '"';
}

struct Column
{
    ExportField::Kind kind = Kind::Text;
    int index = -1; // first result column; -1 for a caption the export does not know
};

} // namespace

QString ExportField::expression() const
{
    QStringList parts;
    for (const Column &c : columns)
        parts << c.column.bracketed() + QStringLiteral(" as [") + c.alias + QLatin1Char(']');
    return parts.join(QStringLiteral(", "));
}

QString ExportFreeFieldPrefix()
{
    return QStringLiteral("Champ paramètrable n°");
}

QStringList ExportCaptions(const QStringList &freeFieldLabels)
{
    QStringList captions;
    for (const FieldEntry &f : kFields)
        captions << QString::fromUtf8(f.caption);
    for (int n = 1; n <= kFreeFields; ++n)
        captions << freeFieldCaption(n, freeFieldLabels.value(n - 1));
    return captions;
}

QStringList ExportFreeFieldLabels(Database &db, int dossierId)
{
    QStringList labels;
    QSqlQuery q =
        db.select(QStringLiteral("SELECT * FROM CustomLab WHERE Id_File=") + QString::number(dossierId));
    const bool any = q.next();
    for (int n = 1; n <= kFreeFields; ++n)
        labels << (any ? q.value(QStringLiteral("Article_") + SqlCatalogue::FreeFieldColumn(n)).toString()
                       : QString());
    return labels;
}

bool LookupExportField(const QString &caption, ExportField &out)
{
    for (const FieldEntry &f : kFields) {
        if (caption == QString::fromUtf8(f.caption)) {
            ExportField field;
            field.kind = f.kind;
            for (const ColumnEntry &c : f.columns)
                if (c.table)
                    field.columns.push_back(catalogueColumn(
                        QString::fromUtf8(c.table), QString::fromUtf8(c.column), QString::fromUtf8(c.alias)));
            out = std::move(field);
            return true;
        }
    }
    if (const int n = freeFieldNumber(caption)) {
        // The result columns keep the names the export always gave them.
        const QString number = n < 10 ? QStringLiteral("0%1").arg(n) : QString::number(n);
        const QString alias =
            QStringLiteral("ArticleMisc") + (n < 10 ? number : QStringLiteral("0") + number);
        ExportField field;
        field.columns.push_back(
            catalogueColumn(QStringLiteral("Article"), SqlCatalogue::FreeFieldColumn(n), alias));
        out = std::move(field);
        return true;
    }
    return false;
}

QStringList ExportedCaptions(const QStringList &captions, QStringList *unknown)
{
    QStringList exported;
    QSet<QString> fields;
    for (const QString &caption : captions) {
        ExportField field;
        if (!LookupExportField(caption, field)) {
            if (unknown && !unknown->contains(caption))
                *unknown << caption;
            continue;
        }
        if (!fields.contains(field.expression())) {
            fields.insert(field.expression());
            exported << caption;
        }
    }
    return exported;
}

QString ExportUnknownCaptionsText(const QStringList &unknown)
{
    QStringList quoted;
    for (const QString &caption : unknown)
        quoted << QStringLiteral("« %1 »").arg(caption);
    return QStringLiteral("Champs inconnus, non exportés : %1.").arg(quoted.join(QStringLiteral(", ")));
}

QString ExportAuthorEntry(const QString &name, const QString &quality)
{
    auto part = [](const QString &text) {
        const bool quoted = text.contains(u',') || text.contains(u'(') || text.contains(u')') ||
                            text.contains(u'"') || text.startsWith(u' ') || text.endsWith(u' ');
        if (!quoted)
            return text;
        QString escaped = text;
        escaped.replace(u'"', QStringLiteral("\"\""));
        return u'"' + escaped + u'"';
    };
    if (quality.isEmpty())
        return part(name);
    return part(name) + QStringLiteral(" (") + part(quality) + u')';
}

bool ExportCaptionLess(const QString &a, const QString &b)
{
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    return CompareFrench(x.constData(), int(x.size()), y.constData(), int(y.size())) < 0;
}

void SortExportCaptions(QStringList &captions)
{
    std::stable_sort(captions.begin(), captions.end(), ExportCaptionLess);
}

QStringList ExportSeparatorChoices()
{
    return {QStringLiteral("Tabulation"), QStringLiteral("Point virgule"), QStringLiteral("Virgule"),
            QStringLiteral("Espace"), QStringLiteral("Autre caractère")};
}

QString ExportSeparator(const QString &choice, const QString &other)
{
    if (choice == QLatin1String("Point virgule"))
        return QStringLiteral(";");
    if (choice == QLatin1String("Virgule"))
        return QStringLiteral(",");
    if (choice == QLatin1String("Espace"))
        return QStringLiteral(" ");
    if (choice == QStringLiteral("Autre caractère"))
        return other.left(10);
    return QStringLiteral("\t");
}

QString ExportSeparatorOption(const QString &option)
{
    if (option.compare(QLatin1String("tab"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("\t");
    if (option.compare(QLatin1String("space"), Qt::CaseInsensitive) == 0)
        return QStringLiteral(" ");
    return option;
}

QString ExportWhereLine(int dossierId)
{
    return QStringLiteral("WHERE Article.Id>-1 AND Article.Id_File=") + QString::number(dossierId);
}

QString ExportWhereLine(const SelectionStore &selection, int dossierId)
{
    // The selection picks articles; the export then writes each of them
    // whole. Applied to the export's own rows, a condition on an author
    // would drop the article's other authors from its line.
    return ExportWhereLine(BuildSelectionWhere(selection, dossierId));
}

QString ExportWhereLine(const QString &selectionWhere)
{
    return QStringLiteral("WHERE Article.Id IN (SELECT DISTINCT ARTICLE.Id ") + kFrom + QLatin1Char(' ') +
           selectionWhere + QLatin1Char(')');
}

QString BuildExportSql(const QStringList &captions, const QString &whereLine)
{
    QStringList lines{QStringLiteral("SELECT Distinct")};
    bool authors = false;
    for (const QString &caption : ExportedCaptions(captions)) {
        ExportField field;
        if (!LookupExportField(caption, field))
            continue;
        lines << field.expression() + QLatin1Char(',');
        authors = authors || field.kind == Kind::Authors;
    }
    lines << QStringLiteral("Article.Id as [MainId]") << kFrom << whereLine
          << (authors ? QStringLiteral("ORDER BY Article.Id, L_Author.Id")
                      : QStringLiteral("ORDER BY Article.Id"));
    return lines.join(QStringLiteral("\r\n"));
}

ExportOutcome ExportArticles(Database &db, const ExportRequest &request, const QString &path,
                             const ExportProgress &progress)
{
    ExportOutcome outcome;
    Encoder encoder(request.utf8);
    if (QFileInfo(path).isDir())
        throw std::runtime_error(
            QStringLiteral("« %1 » est un dossier : indiquez le nom du fichier à écrire.")
                .arg(path)
                .toStdString());

    // The result columns of each caption, in list order, as BuildExportSql lays them out.
    const QStringList captions = ExportedCaptions(request.captions, &outcome.unknownCaptions);
    if (captions.isEmpty())
        throw std::runtime_error(QStringLiteral("Aucun champ à exporter.").toStdString());
    QList<Column> columns;
    int next = 0;
    for (const QString &caption : captions) {
        ExportField field;
        Column column;
        if (LookupExportField(caption, field)) {
            column = {field.kind, next};
            next += field.kind == Kind::Authors ? 3 : 1;
        }
        columns << column;
    }
    const int mainId = next;

    int count = 0;
    if (progress) {
        count = db.scalar(QStringLiteral("SELECT COUNT(*) FROM ARTICLE ") + request.whereLine).toInt();
        progress(count, 0);
    }

    QByteArray separator;
    encoder.append(request.separator.toUtf8(), separator);
    const QByteArray separatorUtf8 = request.separator.toUtf8();

    // The user's file, through the write guard: checked before any row is read.
    GuardedFile file(path, WritePurpose::Output);
    file.open();
    QByteArray buffer;
    auto flush = [&] {
        file.write(buffer);
        buffer.clear();
    };

    // The line of the article being read: its fields, each author field
    // left empty until the article's last row.
    QList<QByteArray> fields(columns.size());
    QList<QByteArray> authors;
    QByteArray currentId;
    QByteArray entry;
    QByteArray oneLine;
    bool started = false;

    auto endLine = [&] {
        for (int i = 0; i < columns.size(); ++i) {
            if (i > 0)
                buffer += separator;
            if (columns[i].kind == Kind::Authors && columns[i].index >= 0)
                appendField(authors.join(QByteArrayLiteral(", ")), separatorUtf8, encoder, buffer);
            else
                buffer += fields[i];
        }
        buffer += "\r\n";
        authors.clear();
        ++outcome.articles;
        if (buffer.size() >= (1 << 20))
            flush();
        if (progress)
            progress(std::max(count, outcome.articles), outcome.articles);
    };

    db.forEachUtf8Row(
        BuildExportSql(captions, request.whereLine), [&](const QByteArrayView *values, int valueCount) {
            if (mainId >= valueCount)
                return;
            const QByteArrayView id = values[mainId];
            const bool sameArticle = started && id == QByteArrayView(currentId);
            if (!sameArticle) {
                if (!started) {
                    for (int i = 0; i < captions.size(); ++i) {
                        if (i > 0)
                            buffer += separator;
                        appendField(captions[i].toUtf8(), separatorUtf8, encoder, buffer);
                    }
                    buffer += "\r\n";
                    started = true;
                } else {
                    endLine();
                }
                currentId = id.toByteArray();
                for (int i = 0; i < columns.size(); ++i) {
                    const Column &c = columns[i];
                    fields[i].resize(0); // keeps its room for the next article
                    if (c.index < 0 || c.kind == Kind::Authors)
                        continue;
                    if (c.kind == Kind::Date) {
                        oneLine.resize(0);
                        appendDate(values[c.index], oneLine);
                        appendField(oneLine, separatorUtf8, encoder, fields[i]);
                    } else {
                        appendField(values[c.index], separatorUtf8, encoder, fields[i]);
                    }
                }
            }
            // Every row of the article brings one author link.
            for (const Column &c : std::as_const(columns)) {
                if (c.kind != Kind::Authors || c.index < 0)
                    continue;
                const QByteArrayView name = values[c.index];
                const QByteArrayView quality = values[c.index + 1];
                if (name.isEmpty())
                    break;
                entry = ExportAuthorEntry(QString::fromUtf8(name), QString::fromUtf8(quality)).toUtf8();
                if (!authors.contains(entry))
                    authors << entry;
                break;
            }
        });
    if (!started)
        return outcome; // nothing found: no file (the guard removes its temporary one)
    endLine();
    flush();
    file.commit();
    outcome.replacedValues = encoder.replaced;
    return outcome;
}

QString ExportReplacedText(int replacedValues)
{
    return QStringLiteral("Caractères absents du codage Windows-1252 remplacés par \"?\" dans %1 valeur(s).")
        .arg(replacedValues);
}

QString ExportDoneText(const ExportOutcome &outcome)
{
    QString text =
        QStringLiteral("Exportation terminée.\r%1 enregistrements exportés.").arg(outcome.articles);
    if (outcome.replacedValues > 0)
        text += QLatin1Char('\r') + ExportReplacedText(outcome.replacedValues);
    if (!outcome.unknownCaptions.isEmpty())
        text += QLatin1Char('\r') + ExportUnknownCaptionsText(outcome.unknownCaptions);
    return text;
}
