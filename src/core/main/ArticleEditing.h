#pragma once

#include "reference/NodeTree.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

class AppContext;
class Dataset;
class Feedback;

// The rules behind the article page's fields that need no window: value
// lists and drop lists, custom labels, the magazine choice, the category and
// location paths, typed numbers and dates, web links.

// --- Value lists (COMBOITEMS: one memo column per list, one value per line;
// whichever row the table gives first is read and updated)

// The list's lines; empty when the table has no row or the column is empty.
// Throws DbError (an unknown column among them).
QStringList ReadValueList(Dataset &valueLists, const QString &column);
// The list as the value-list editor shows it: a line that repeats an earlier
// one without regard to letter case is dropped (b, A, a gives b, A), the rest
// sorted as a French reader expects, letter case aside (A, b).
QStringList EditorValueList(const QStringList &lines);
// ReadValueList, then EditorValueList.
QStringList LoadValueListForEditing(Dataset &valueLists, const QString &column);
// " &Ok" of the editor: its text becomes the list, lines ended by CR LF; the
// table's first row is created when there is none. Throws DbError.
void StoreValueList(Dataset &valueLists, const QString &column, const QString &text);

// --- Drop lists

// A list's items: one empty item on top of the column's lines (a missing list
// gives the empty item alone); sorted, letter case aside, when asked.
QStringList ValueListDropItems(Dataset &valueLists, const QString &column, bool sorted);
// Items given as text, one per line.
QStringList TextDropItems(const QString &itemsText, bool sorted);
void SortDropItems(QStringList &items);
// An empty item, then 1 to 52.
QStringList WeekDropItems();
// The twelve French month names, no empty item.
QStringList MonthDropItems();
// The item selected when the list opens: with at least two items the first,
// then the last one equal to the control's text; -1 (none) with fewer items.
int InitialDropSelection(const QStringList &items, const QString &currentText);
// A chosen item written into the record's field (put into edit state first):
// the empty item empties the field; a number field receives the number; a
// text is cut to maxLength characters (the column's size; 0: not cut).
void ApplyDropChoice(Dataset &record, const QString &field, const QString &itemText, int maxLength = 0);

// The article fields filled from a value list, by the names of their controls.
struct ArticleListField
{
    QString button;      // "Btn_Mark"
    QString edit;        // "Ed_Mark"
    QString field;       // "Mark"
    QString list;        // "Article_Mark": the COMBOITEMS column
    QString editorTitle; // "Marques"; empty for the free fields, titled by their label
};
QList<ArticleListField> ArticleListFields();
// The entry whose button or edit has that object name.
std::optional<ArticleListField> FindArticleListField(const QString &controlName);

// --- Custom labels (CUSTOMLAB, one row per dossier)

struct CustomLabels
{
    QStringList misc; // the 12 free-field captions, as stored (empty gives no caption)
    QString webLink1; // the stored web-link labels
    QString webLink2;
};
// The open dossier's labels; its row is created (empty) when missing. Throws DbError.
CustomLabels LoadCustomLabels(AppContext &context);
// "Lien internet n°1 (label)", or "Lien internet n°1" for an empty label.
QString WebLinkCaption(int number, const QString &storedLabel);
// The column behind a label control: "Lab_Misc03" -> "Article_Misc03",
// "Lab_Article_WebLink01" -> "Article_WebLink01"; empty for any other name.
QString CustomLabelColumn(const QString &labelName);
QString CustomLabelPrompt(); // "Modifiez le libellé"
QString StoredCustomLabel(AppContext &context, const QString &labelName);
// The characters a label's column holds (0 when unsized). Throws DbError.
int CustomLabelSize(AppContext &context, const QString &labelName);
// Writes a label of the open dossier, cut to its column's size. Throws
// DbError (also for an unknown label name).
void StoreCustomLabel(AppContext &context, const QString &labelName, const QString &text);
// Writes one caption column (e.g. "Publisher_Misc04") of the open dossier's
// CUSTOMLAB row, created when missing, the text cut to the column's size.
// Throws DbError.
void StoreCustomLabelColumn(AppContext &context, const QString &column, const QString &text);
// The open dossier's CUSTOMLAB row (its captions), current in the scratch
// query, created with the table's defaults when the dossier has none yet.
// The caller closes the query. Throws DbError.
Dataset &OpenDossierLabels(AppContext &context);

// --- Magazine

// The shared magazines offered to an article: the items (an empty one first,
// then "title (publisher)" by title) and, in parallel, their keys (-1 first).
struct MagazineDropList
{
    QStringList items;
    QList<qint64> ids;
    qint64 idAt(int index) const { return index >= 0 && index < ids.size() ? ids.at(index) : -1; }
};
MagazineDropList BuildMagazineDropList(AppContext &context);
// The title, followed by " (publisher)" when the title is not empty.
QString MagazineCaption(const QString &title, const QString &publisher);
// What Ed_Magazine shows for the current article. A magazine deleted behind
// the article is noticed here: Id_Magazine becomes -1 (saved with the next post).
QString ArticleMagazineText(AppContext &context);
QString MagazineUpdateQuestion();
// The magazine chosen in the drop list: sets Id_Magazine; after a Yes to
// MagazineUpdateQuestion copies the magazine's Category, Format and
// PressNumber (empty ones when there is no such magazine); posts the article.
// The main window is not refreshed meanwhile. Returns the new Ed_Magazine
// text. Throws DbError.
QString ChangeArticleMagazine(AppContext &context, qint64 magazineId, Feedback &feedback);

// --- Category and location of the article

QString SelectLocationTitle();    // "Sélectionnez une localisation"
QString DeleteLocationQuestion(); // "Désirez-vous supprimer la localisation ?"
QString DeleteCategoryQuestion(); // "Désirez-vous supprimer la catégorie sélectionnée ?"
// A node path chosen in a selector: pending edits are posted, the path is
// written and posted. Throws DbError.
void SetArticleNodePath(Dataset &article, TreeKind kind, const QString &path);
// After the user's Yes: the field is emptied and posted.
void ClearArticleNodePath(Dataset &article, TreeKind kind);

// --- Typed numbers and dates

struct FieldCheck
{
    bool ok = false;
    QVariant value;  // the value to store: null for an empty text
    QString message; // why the text is refused
};
// A whole number of the 32-bit range, written with digits alone or in groups
// of three parted by blanks ("15 000"), or empty.
FieldCheck CheckIntegerText(const QString &caption, const QString &text);
// Why a text is refused by the field of that caption.
QString InvalidIntegerMessage(const QString &caption, const QString &text);
QString InvalidDateMessage(const QString &caption, const QString &text);
// A "dd/mm/yyyy" date of 1900 to 2099 (IsValidDateText), or empty.
FieldCheck CheckDateText(const QString &caption, const QString &text);
// Writes the value when the text passes; otherwise shows the message as a
// warning and leaves the field as it was. Returns whether it was written.
bool ApplyIntegerText(Dataset &record, const QString &field, const QString &caption, const QString &text,
                      Feedback &feedback);
bool ApplyDateText(Dataset &record, const QString &field, const QString &caption, const QString &text,
                   Feedback &feedback);
// The field's value as its edit shows it (to put back a refused text).
QString IntegerFieldText(const Dataset &record, const QString &field);
QString DateFieldText(const Dataset &record, const QString &field);

// --- Web links

// The address opened for a web link, trimmed: see UrlForOpening. Empty for
// an empty link.
QString WebLinkAddress(const QString &link);
