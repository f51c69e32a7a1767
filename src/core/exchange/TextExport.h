#pragma once

#include <QString>
#include <QStringList>

#include "storage/SqlCatalogue.h"

#include <functional>
#include <vector>

class Database;
class SelectionStore;

// The text export: the articles of a dossier (or of its current selection)
// written to a delimited text file, one header line of captions and one line
// per article, in the fields and order the user chose.

// What the query selects for one caption of the export list: columns of
// the export's catalogue (SqlCatalogue), each under its result name. A
// caption read from a script reaches the statement only as such entries.
struct ExportField
{
    enum class Kind { Text, Date, Authors };
    struct Column
    {
        CatalogueColumn column;
        QString alias;
    };
    std::vector<Column> columns;
    Kind kind = Kind::Text;

    // The select expression(s), Jet dialect, without a trailing comma:
    // "Article.[Title] as [Title]".
    QString expression() const;
};

// "Champ paramètrable n°" followed by the free field's number.
QString ExportFreeFieldPrefix();
// The captions offered, in the order of the field table; the twelve free
// fields carry the labels given ("Champ paramètrable n°3 (Rubrique)").
QStringList ExportCaptions(const QStringList &freeFieldLabels);
// The twelve free-field labels of a dossier (Article_Misc01 ... 12 of its
// CUSTOMLAB row; empty ones when it has none). Throws DbError.
QStringList ExportFreeFieldLabels(Database &db, int dossierId);
// The field of a caption; false for a caption the export does not know. A
// free field is known by its first 23 characters, so its label does not
// matter and n°1 is told from n°10.
bool LookupExportField(const QString &caption, ExportField &out);

// The captions the export writes: each field once (the first caption naming
// it; two labels of one free field name the same field), in the order
// given. Captions the export does not know go to `unknown` (when given).
QStringList ExportedCaptions(const QStringList &captions, QStringList *unknown = nullptr);
// "Champs inconnus, non exportés : « X », « Y »."
QString ExportUnknownCaptionsText(const QStringList &unknown);

// One author of the "Auteur(s)" field: "Name (Quality)", or the name alone
// without a quality. A name or quality holding a comma, a parenthesis, a
// double quote or blanks at its ends is written between double quotes
// (inner quotes doubled), so that the import reads the list back.
QString ExportAuthorEntry(const QString &name, const QString &quality);

// Alphabetical order of the two lists, as a French reader expects.
bool ExportCaptionLess(const QString &a, const QString &b);
void SortExportCaptions(QStringList &captions);

// The separator choices of the window, in order ("Tabulation" first), and
// the separator each stands for; "Autre caractère" stands for `other`.
QStringList ExportSeparatorChoices();
QString ExportSeparator(const QString &choice, const QString &other);
// The command line's form: "tab", "space" or the text itself (";", ",", "|"...).
QString ExportSeparatorOption(const QString &option);

// The WHERE line: the whole dossier, or its articles that the selection finds.
QString ExportWhereLine(int dossierId);
QString ExportWhereLine(const SelectionStore &selection, int dossierId);
// The same for a selection already written as a WHERE text of the search's
// FROM line ("WHERE ARTICLE.Id_File=... AND ...").
QString ExportWhereLine(const QString &selectionWhere);

// The query text for the captions and a WHERE line: one row per article and
// author link, in article order, then link order.
QString BuildExportSql(const QStringList &captions, const QString &whereLine);

struct ExportRequest
{
    QStringList captions;
    QString separator = QStringLiteral("\t");
    QString whereLine;
    bool utf8 = false; // Windows-1252 otherwise
};

struct ExportOutcome
{
    int articles = 0;
    // Captions of the request the export does not know: not written.
    QStringList unknownCaptions;
    // Values (captions of the header included) in which a character that
    // Windows-1252 cannot hold was written as "?".
    int replacedValues = 0;
};

// Called with (articles, 0) before the first line and (articles, n) after
// each line written.
using ExportProgress = std::function<void(int count, int position)>;

// Writes the file through a temporary file renamed over `path` once every
// line is written, so that a failure leaves a former file as it was. With no
// article found, no file is written. Each field is written once, in the
// order of the captions (ExportedCaptions). A value holding the separator,
// a double quote or a line break is written between double quotes, its
// quotes doubled, line breaks kept, as the import reads it back. Throws
// DbError as the engine reports it, std::runtime_error with a French message
// when the file cannot be written (a folder named as the file among them).
ExportOutcome ExportArticles(Database &db, const ExportRequest &request, const QString &path,
                             const ExportProgress &progress = {});

// "Exportation terminée.\r%1 enregistrements exportés.", with the count of
// values changed by the code page when there were some (ExportReplacedText)
// and the unknown captions (ExportUnknownCaptionsText).
QString ExportDoneText(const ExportOutcome &outcome);
QString ExportReplacedText(int replacedValues);
