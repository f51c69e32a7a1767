#pragma once

#include "storage/DbError.h"

#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>

// Saves that meet another user's work.
//
// Dataset::post() writes an edited row that has a key only where the columns
// the user changed still hold the values it read (compared exactly, case
// included; pictures and numbers with a fraction are written as they stand):
// two users changing different fields of one row both keep their work
// without a question. When the row changed meanwhile, post() reads it again:
// a field the other user changed too, or the row deleted, is a conflict,
// handed to the process's resolver, which answers for the user:
//   KeepMine: the user's values are written over the other user's (the
//     save is tried again and may meet a newer change);
//   TakeTheirs: the conflicting fields take the stored values and are no
//     longer changed; the user's other changes are still written;
//   Cancel: SaveCancelled is thrown, the row stays in edit as typed;
//   SaveAsNew (row deleted): the row is inserted anew with every field but
//     the key, in the place of the old one, which leaves the list;
//   Abandon (row deleted): the edit is cancelled, the row leaves the list
//     and SaveCancelled is thrown.
// Without a resolver, or inside a transaction the caller opened (no question
// may wait on a held transaction), post() throws RowConflictError and the
// row stays in edit. A row whose fields the other user left alone is simply
// written. Rows without a key keep their own checks (the row holding every
// value read), and a deletion that reaches no row is refused as before.
//
// The windows install one resolver at start-up (a dialog); the command line
// installs none, so that a conflict is a failure with its message.

// One field the other user changed too: the value this program read, the
// one stored now, and the one the user typed.
struct FieldConflict
{
    QString field; // the column's name
    QVariant read, theirs, mine;
};

struct RowConflict
{
    QString table;
    qint64 key = -1;
    bool deleted = false; // the row is gone: fields is empty
    QVector<FieldConflict> fields;
};

// What the user chose: for a changed row, KeepMine, TakeTheirs or Cancel;
// for a deleted one, SaveAsNew or Abandon.
enum class ConflictChoice { KeepMine, TakeTheirs, Cancel, SaveAsNew, Abandon };

// A conflict nobody was asked about (no resolver installed, or a
// transaction open around the save): the message names the record and
// lists the fields. Nothing was written; the record is still being edited.
class RowConflictError : public DbError
{
public:
    explicit RowConflictError(const RowConflict &conflict);
    const RowConflict &conflict() const { return m_conflict; }

private:
    RowConflict m_conflict;
};

// The user chose "Annuler" or "Abandonner": the windows show nothing (the
// message is empty, and a box with an empty text is never shown).
class SaveCancelled : public DbError
{
public:
    SaveCancelled();
};

// The words of the conflict messages for a table's records.
// "Cet article a été modifié par un autre utilisateur depuis que vous l'avez ouvert."
QString RowConflictHeadline(const RowConflict &conflict);
// "Enregistrer comme nouvel article"
QString RowConflictSaveAsNewCaption(const QString &table);
// The caption the windows give a column ("Titre"), or the column's name.
QString RowConflictFieldCaption(const QString &table, const QString &column);
// A value as the conflict messages show it, on one line and cut after 200
// characters; "(vide)" for nothing.
QString RowConflictValueText(const QVariant &value);
// The headline and, field by field, the value read, the other user's and the user's own.
QString RowConflictMessage(const RowConflict &conflict);

using ConflictResolver = std::function<ConflictChoice(const RowConflict &)>;
// Replaces the process's resolver; an empty one removes it.
void SetConflictResolver(ConflictResolver resolver);
bool HasConflictResolver();
// Asks the installed resolver (Cancel without one).
ConflictChoice ResolveConflict(const RowConflict &conflict);
