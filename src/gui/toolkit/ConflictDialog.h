#pragma once

#include "storage/RowConflict.h"

#include <QDialog>

#include <functional>

class QPushButton;

// The question of a save that met another user's work: the record's
// headline, field by field the value read, the other user's value and the
// user's own, and the choices. A row deleted meanwhile offers to save it
// as a new record or to abandon the edit. Escape cancels (the record stays
// in edit as typed).
class ConflictDialog : public QDialog
{
    Q_OBJECT
public:
    ConflictDialog(const RowConflict &conflict, QWidget *parent = nullptr);
    ConflictChoice choice() const { return m_choice; }

    // Shows the dialog and gives the user's choice.
    static ConflictChoice Ask(QWidget *parent, const RowConflict &conflict);

private:
    QPushButton *addChoice(const QString &text, ConflictChoice choice);

    ConflictChoice m_choice = ConflictChoice::Cancel;
    class QDialogButtonBox *m_buttons = nullptr;
};

// The question the windows ask; a test puts a stand-in in its place
// (ScriptedDialogs does); an empty one puts the dialog back.
using ConflictQuestion = std::function<ConflictChoice(QWidget *parent, const RowConflict &conflict)>;
void SetConflictQuestion(ConflictQuestion standIn);
ConflictChoice AskConflict(QWidget *parent, const RowConflict &conflict);

// Makes every save of the windows ask the user when it meets another
// user's work (see SetConflictResolver() in storage/RowConflict.h).
void InstallConflictDialog();
