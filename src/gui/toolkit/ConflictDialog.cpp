/*
 * Builds the modal question asked when a save meets another user's work, and installs it as the
 * storage layer's conflict resolver. The constructor lays out a headline, then either the choices
 * for a deleted row or a read-only table of the conflicting fields with two choices and a default
 * Annuler. Each choice button stores its ConflictChoice and accepts, while the Annuler button
 * stores Cancel and rejects. AskConflict calls the question held by SetConflictQuestion when one
 * is set, otherwise ConflictDialog::Ask, and InstallConflictDialog wraps it with an owner window
 * and a lift of the override cursors.
 */
#include "toolkit/ConflictDialog.h"

#include "app/AppConstants.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

ConflictDialog::ConflictDialog(const RowConflict &conflict, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(AppConstants::Title);
    setObjectName(QStringLiteral("ConflictDialog"));
    auto *layout = new QVBoxLayout(this);
    auto *headline = new QLabel(RowConflictHeadline(conflict), this);
    headline->setObjectName(QStringLiteral("Headline"));
    headline->setWordWrap(true);
    headline->setTextFormat(Qt::PlainText);
    layout->addWidget(headline);

    m_buttons = new QDialogButtonBox(this);
    // A deleted row has no fields to compare: SaveAsNew is default and focused, so Enter saves the
    // edit as a new record.
    if (conflict.deleted) {
        auto *saveAsNew = addChoice(RowConflictSaveAsNewCaption(conflict.table), ConflictChoice::SaveAsNew);
        addChoice(QStringLiteral("A&bandonner"), ConflictChoice::Abandon);
        auto *cancel = m_buttons->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole);
        cancel->setObjectName(QStringLiteral("Annuler"));
        saveAsNew->setDefault(true);
        saveAsNew->setFocus();
    } else {
        // One row per conflicting field, four columns: caption, value read, other user's value,
        // own value.
        auto *table = new QTableWidget(int(conflict.fields.size()), 4, this);
        table->setObjectName(QStringLiteral("Fields"));
        table->setHorizontalHeaderLabels({QStringLiteral("Champ"), QStringLiteral("Valeur lue"),
                                          QStringLiteral("Valeur de l'autre utilisateur"),
                                          QStringLiteral("Votre valeur")});
        table->verticalHeader()->hide();
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setWordWrap(true);
        for (int row = 0; row < conflict.fields.size(); ++row) {
            const FieldConflict &f = conflict.fields[row];
            const QStringList texts = {RowConflictFieldCaption(conflict.table, f.field),
                                       RowConflictValueText(f.read), RowConflictValueText(f.theirs),
                                       RowConflictValueText(f.mine)};
            for (int column = 0; column < texts.size(); ++column) {
                auto *item = new QTableWidgetItem(texts[column]);
                // Stretched columns can cut a long value; the tooltip shows it whole.
                item->setToolTip(texts[column]);
                table->setItem(row, column, item);
            }
        }
        // The caption column fits its text and the three value columns share the rest of the
        // width.
        table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
        for (int column = 1; column < 4; ++column)
            table->horizontalHeader()->setSectionResizeMode(column, QHeaderView::Stretch);
        table->resizeRowsToContents();
        layout->addWidget(table, 1);
        addChoice(QStringLiteral("&Garder mes valeurs"), ConflictChoice::KeepMine);
        addChoice(QStringLiteral("&Prendre les siennes"), ConflictChoice::TakeTheirs);
        // Nothing is decided without a look: Enter and Escape both cancel.
        auto *cancel = m_buttons->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole);
        cancel->setObjectName(QStringLiteral("Annuler"));
        cancel->setDefault(true);
        table->setFocus();
    }
    // Only the Annuler button reaches this; Escape or closing the window reject the dialog
    // directly and leave m_choice at its initial Cancel.
    connect(m_buttons, &QDialogButtonBox::rejected, this, [this] {
        m_choice = ConflictChoice::Cancel;
        reject();
    });
    layout->addWidget(m_buttons);

    // Wide enough for three values side by side, within the screen.
    QSize size(conflict.deleted ? 480 : 760, conflict.deleted ? 140 : 200 + 28 * int(conflict.fields.size()));
    if (const QScreen *screen = QApplication::primaryScreen())
        size = size.boundedTo(screen->availableSize() * 0.9);
    resize(size);
}

// Every choice is an accept-role button whose click stores its choice before accepting.
QPushButton *ConflictDialog::addChoice(const QString &text, ConflictChoice choice)
{
    auto *button = m_buttons->addButton(text, QDialogButtonBox::AcceptRole);
    // "&Garder mes valeurs" is named "Garder mes valeurs", without the mnemonic mark.
    button->setObjectName(QString(text).remove(QLatin1Char('&')));
    // Focus moving onto a choice does not make it the Enter button, so the default set by the
    // constructor stays.
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, [this, choice] {
        m_choice = choice;
        accept();
    });
    return button;
}

ConflictChoice ConflictDialog::Ask(QWidget *parent, const RowConflict &conflict)
{
    // A window not shown yet has no place of its own: the screen is the owner then.
    if (parent != nullptr && !parent->window()->isVisible())
        parent = nullptr;
    // exec() blocks until a button or Escape closes the dialog; choice() is read afterwards.
    ConflictDialog dialog(conflict, parent);
    dialog.exec();
    return dialog.choice();
}

namespace {

ConflictQuestion &standIn()
{
    // Empty until SetConflictQuestion stores a function; built on first use.
    static ConflictQuestion question;
    return question;
}

} // namespace

void SetConflictQuestion(ConflictQuestion question)
{
    // Storing an empty function makes AskConflict use the dialog again.
    standIn() = std::move(question);
}

ConflictChoice AskConflict(QWidget *parent, const RowConflict &conflict)
{
    if (standIn())
        return standIn()(parent, conflict);
    return ConflictDialog::Ask(parent, conflict);
}

void InstallConflictDialog()
{
    SetConflictResolver([](const RowConflict &conflict) {
        // An open modal dialog is preferred so the question sits over it; with no active window
        // the owner stays null.
        QWidget *owner = QApplication::activeModalWidget();
        if (owner == nullptr)
            owner = QApplication::activeWindow();
        // The hourglass of the work that saved would stay over the question.
        int cursors = 0;
        // Pops at most 16 override cursors and counts them, so the same number can be pushed back
        // after the answer.
        while (QApplication::overrideCursor() != nullptr && cursors < 16) {
            QApplication::restoreOverrideCursor();
            ++cursors;
        }
        const ConflictChoice choice = AskConflict(owner, conflict);
        // Each cursor removed comes back as a wait cursor, whatever shape it had.
        while (cursors-- > 0)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        return choice;
    });
}
