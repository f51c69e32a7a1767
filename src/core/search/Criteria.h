#pragma once

#include "app/SelectionStore.h"
#include "storage/TextHelpers.h"

#include <QString>
#include <QStringList>

class Database;

// The criteria shared by the fast and the multi-criteria search (and the
// selection that the exports and lists apply): which caption stands for
// which column, how a value is checked and how one criterion becomes a
// condition of the WHERE text (Jet dialect, as built).

// How a criterion's value is written into SQL.
enum class CriterionDelimiter { Text, Date, Number };

struct CriterionColumn
{
    QString column; // as the result query names it: "Article.Title", "Magazine.Title"
    CriterionDelimiter delimiter = CriterionDelimiter::Text;
};

// Where the value picker reads the distinct values of a caption's field.
struct ValueListColumn
{
    QString column;          // "Title", "[Language]"
    QString table;           // "Article", "Magazine"...
    bool restricted = false; // to the open dossier
};

// "Champ paramètrable n°" followed by the number of the free field.
QString FreeFieldCaptionPrefix();

// The captions of the field picker, in order; the ten free fields carry
// the labels given (see FreeFieldLabels).
QStringList CriteriaCaptions(const QStringList &freeFieldLabels);
// The ten free-field labels of a dossier: Article_Misc01 ... Article_Misc10
// of its CUSTOMLAB row (empty labels when it has none). Throws DbError when
// they cannot be read.
QStringList FreeFieldLabels(Database &db, int dossierId);

// The initial field of each of the fifteen fast-search rows.
QStringList FastSearchInitialCaptions();

// The column of a caption; false for a caption the table does not know.
// A free-field caption is recognised by its number whatever follows it,
// and "Auteur(s)" is read as "Nom de l'auteur".
bool LookupCriterion(const QString &caption, CriterionColumn &out);
bool LookupValueList(const QString &caption, ValueListColumn &out);

// A row takes part in a search only when its value passes this check. A
// value holding a control character (NUL included) never does. A number
// field takes a number or a pattern of digits and % ("19%"); a date, a
// whole date (a % in it is refused: dates are not matched by pattern).
bool CriterionValueIsValid(const QString &caption, const QString &value);
// Why a value fails that check, in French, naming the field; empty when it
// passes.
QString CriterionValueRefusal(const QString &caption, const QString &value);

// The operators a criterion may carry: "=", ">", "<", ">=", "<=".
QStringList CriterionOperators();
bool IsCriterionOperator(const QString &op);

// The SQL text of a value: quoted text, #m/d/yyyy# date or number. A
// value for a number column that is not a number is written as a quoted
// text, so that nothing typed or stored can change the statement.
QString CriterionValueSql(CriterionDelimiter delimiter, const QString &value);

// One condition, with its leading connector (" OR " for the link word
// "OU", " AND " otherwise): " AND Article.Title LIKE 'L''été%'". A value
// holding "%" is compared with LIKE whatever the operator. Empty for a
// caption the table does not know or an operator that is not one of
// CriterionOperators(): nothing but these goes into the statement.
QString CriterionTerm(const QString &caption, const QString &op, const QString &value,
                      const QString &linkWord = QString());

// "WHERE ARTICLE.Id_File=" + dossier: the condition of every search.
QString DossierCondition(int dossierId);

// The fast search: the dossier condition and every valid row, joined by AND.
QString BuildFastWhere(const QList<CriterionRow> &rows, int dossierId);
// The multi-criteria search: the dossier condition, then the valid rows in
// parentheses joined by their link words, the first one without its link
// word, so that a row joined by OU stays inside the dossier. No valid row
// leaves the dossier condition alone.
QString BuildMultiWhere(const QList<CriterionRow> &rows, int dossierId);
