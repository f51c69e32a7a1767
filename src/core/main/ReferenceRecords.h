#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class AppContext;
class Database;
class Dataset;

// Magazines, publishers and authors: records shared by every dossier, each
// edited by its own window and kept in its own maintenance list. The three
// behave alike; what differs between them is in RecordKindInfo.
enum class RecordKind { Magazine, Publisher, Author };

struct RecordKindInfo
{
    RecordKind kind;
    QString table;           // "MAGAZINE"
    QString dataset;         // the data module's list dataset: "MagazineList"
    int docType;             // owner kind of its pictures and files (DoMagazine ...)
    QString name;            // "Magazine": photo file prefix and preview image prefix
    QString labelPrefix;     // "Magazine_Misc": CUSTOMLAB and COMBOITEMS columns
    QString requiredField;   // the field without which the record cannot be confirmed
    QString windowTitle;     // "Saisie d'un magazine"
    QString listTitle;       // "Liste des magazines"
    QString deleteQuestion;  // "Désirez-vous supprimer ce magazine ?"
    QString detachStatement; // run before the row goes, followed by its Id
    QString initialSort;     // "Title"
    QString photoTitle;      // the title of the photo's print preview
    bool insertsNewRows;     // authors: insert (posted at once); others: append
    QStringList listFields;  // the maintenance list's columns
    QStringList listCaptions;
};

const RecordKindInfo &RecordKindInfoOf(RecordKind kind);
// The kind whose dataset or table has that name; false when none.
bool RecordKindFromName(const QString &name, RecordKind &kind);
Dataset &RecordDataset(AppContext &context, RecordKind kind);

// "Images/Magazine<Id>.jpg" in the database folder.
QString RecordPhotoFile(const AppContext &context, RecordKind kind, qint64 key);
// The row the photo's print preview shows: the record's key and name.
QString RecordPhotoPreviewSql(RecordKind kind, qint64 key);

// --- Names

// Whether a record of the kind other than exceptKey bears the same name
// (title; name for authors), case, accents and blanks around it ignored:
// "l'equipe " is taken by "L'Équipe". Throws DbError.
bool RecordNameTaken(Database &db, RecordKind kind, const QString &name, qint64 exceptKey);
// The question asked before a record takes such a name:
// "Le magazine « L'Équipe » existe déjà. Continuer ?"
QString DuplicateNameQuestion(RecordKind kind, const QString &name);

// --- Free-field labels: per dossier, in CUSTOMLAB

// "Lab_Magazine_Misc04" -> "Magazine_Misc04"; empty for a label that is not
// one of the kind's seven.
QString RecordLabelColumn(RecordKind kind, const QString &labelName);
// The seven captions of the open dossier (the CUSTOMLAB row is created when
// missing). Throws DbError.
QStringList LoadRecordLabels(AppContext &context, RecordKind kind);
// Renames a label for the open dossier only. Throws DbError (also for a
// label name that is not the kind's).
void StoreRecordLabel(AppContext &context, RecordKind kind, const QString &labelName, const QString &text);

// --- The magazine's publisher

// The picker lines (a blank line, then the shared publishers by title) and
// the parallel Ids (-1 for the blank line).
struct PublisherChoices
{
    QStringList lines;
    QList<qint64> ids;
};
PublisherChoices LoadPublisherChoices(Database &db);
// The title of a publisher; empty for -1 or a publisher that is gone.
QString PublisherTitle(Database &db, qint64 id);
// Writes the picked publisher (the line's index in choices) into the current
// magazine row and posts it. Throws DbError.
void SetMagazinePublisher(Dataset &magazines, const PublisherChoices &choices, int index);

// --- Lists and deletion

// Re-sorts a list dataset by one of its fields (the fourth SQL line).
// Throws DbError; a field the dataset does not have is refused.
void SortRecordList(Dataset &list, const QString &field);

// Deletes the current record of the list: the detach statement (all
// dossiers), its pictures' and files' rows and the row itself in one
// transaction; its photo, pictures and archives are removed once that is
// committed. On failure everything is rolled back, every file stays and the
// error propagates (DbError).
void DeleteRecord(AppContext &context, RecordKind kind);

// "Annuler" on a record the list window has just created: a row not yet
// stored is cancelled; one already stored (a photo or a document made it
// get its key) is deleted with its photo and documents, all or nothing.
void DiscardNewRecord(AppContext &context, RecordKind kind);
