/*
 * Edits a copy of the context's selection criteria, m_rows, and mirrors it in the Selec list, one
 * line per used row. The field, operator, link and value boxes feed Btn_AddClick, which appends a
 * row cut to the store's sizes; deleting a row shifts the later rows up. Opening a criteria file
 * writes straight into the context's store and reloads the copy from it. Save and Ok copy m_rows
 * back into the context and clear the full-text selection. UpdateButtons runs after each change,
 * so the buttons follow the list and the value box.
 */
#include "search/SearchEngine.h"

#include "app/AppContext.h"
#include "main/StrList.h"
#include "search/Criteria.h"
#include "search/CriteriaFile.h"
#include "search/CriteriaSearch.h"
#include "storage/DataModule1.h"
#include "storage/TextHelpers.h"
#include "toolkit/Dialogs.h"
#include "ui_SearchEngine.h"

#include <QFileInfo>
#include <QStyle>

namespace {

const QString kFileFilter = QStringLiteral("Fichier de requêtes (*.req)");

} // namespace

TSearchEngine::TSearchEngine(AppContext &context, QWidget *parent)
    : QDialog(parent)
    , m_context(context)
    , m_ui(std::make_unique<Ui::SearchEngine>())
{
    m_ui->setupUi(this);
    setWindowTitle(CaptionFromTitle(QStringLiteral("  Saisie des critères de sélection")));
    m_ui->Btn_Open->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    m_ui->Btn_Open->setToolTip(QStringLiteral("Ouvrir un fichier de requêtes"));
    m_ui->Btn_Save->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    m_ui->Btn_Save->setToolTip(QStringLiteral("Enregistrer un fichier de requêtes"));
    // A fixed-pitch font puts the character cuts of SelectionLine at the same place on every line.
    QFont fixed = m_ui->Selec->font();
    fixed.setStyleHint(QFont::TypeWriter);
    m_ui->Selec->setFont(fixed);

    QStringList labels;
    // Without a database the captions come from an empty label list.
    if (m_context.database)
        RunCommand(this, [&] { labels = FreeFieldLabels(*m_context.database, m_context.CurrentDossierId); });
    // FormShow takes the first caption, so CriteriaCaptions must return at least one.
    m_captions = CriteriaCaptions(labels);

    connect(m_ui->Btn_Field, &QToolButton::clicked, this, &TSearchEngine::Btn_FieldClick);
    connect(m_ui->Ed_Field, &QLineEdit::returnPressed, this, &TSearchEngine::Btn_FieldClick);
    connect(m_ui->Btn_Operator, &QToolButton::clicked, this, &TSearchEngine::Btn_OperatorClick);
    connect(m_ui->Ed_Operator, &QLineEdit::returnPressed, this, &TSearchEngine::Btn_OperatorClick);
    connect(m_ui->Btn_Value, &QToolButton::clicked, this, &TSearchEngine::Btn_ValueClick);
    connect(m_ui->Btn_Link, &QToolButton::clicked, this, &TSearchEngine::Btn_LinkClick);
    connect(m_ui->Ed_Link, &QLineEdit::returnPressed, this, &TSearchEngine::Btn_LinkClick);
    connect(m_ui->Ed_Field, &QLineEdit::textChanged, this, &TSearchEngine::Ed_FieldChange);
    connect(m_ui->Ed_Value, &QLineEdit::textChanged, this, &TSearchEngine::UpdateButtons);
    connect(m_ui->Selec, &QListWidget::itemSelectionChanged, this, &TSearchEngine::UpdateButtons);
    connect(m_ui->Btn_Add, &QPushButton::clicked, this, &TSearchEngine::Btn_AddClick);
    connect(m_ui->Btn_Delete, &QPushButton::clicked, this, &TSearchEngine::Btn_DeleteClick);
    connect(m_ui->Btn_DeleteAll, &QPushButton::clicked, this, &TSearchEngine::Btn_DeleteAllClick);
    connect(m_ui->Btn_Open, &QPushButton::clicked, this, &TSearchEngine::Btn_OpenClick);
    connect(m_ui->Btn_Save, &QPushButton::clicked, this, &TSearchEngine::Btn_SaveClick);
    connect(m_ui->Btn_Ok, &QPushButton::clicked, this, &TSearchEngine::Btn_OkClick);
    connect(m_ui->Btn_Cancel, &QPushButton::clicked, this, &TSearchEngine::reject);
    FormShow();
}

TSearchEngine::~TSearchEngine() = default;

QString TSearchEngine::SelectionLine(bool firstRow, const QString &linkWord, const QString &caption,
                                     const QString &op, const QString &value)
{
    // left() only cuts, it never pads: a first row "Titre", "=", "Paix" gives six blanks plus
    // "Titre = Paix", 18 characters. A 50-character caption is cut at column 46 before the space
    // and the operator follow.
    QString line = firstRow ? QString(6, QLatin1Char(' ')) : linkWord + QLatin1Char(' ');
    line = (line + caption).left(46);
    line = (line + QLatin1Char(' ')).left(47);
    line = (line + op).left(52);
    line = (line + QLatin1Char(' ')).left(53);
    return (line + value).left(93);
}

void TSearchEngine::FormShow()
{
    m_ui->Ed_Operator->setText(QStringLiteral("="));
    m_ui->Ed_Link->setText(QStringLiteral("ET"));
    // Starts from the context's store each time, which is how FormShow reloads the window after a
    // file is opened.
    m_rows = m_context.selection;
    RebuildList();
    // When this changes the text it fires Ed_FieldChange, which empties the value box.
    m_ui->Ed_Field->setText(m_captions.first());
    UpdateButtons();
}

int TSearchEngine::rowCount() const
{
    return m_ui->Selec->count();
}

void TSearchEngine::RebuildList()
{
    m_ui->Selec->clear();
    // Only used rows are listed, so list row i is store row i; Btn_DeleteClick relies on that.
    const int used = m_rows.usedRowCount();
    for (int i = 0; i < used; ++i)
        m_ui->Selec->addItem(
            SelectionLine(i == 0, m_rows.linkWord(i), m_rows.caption(i), m_rows.op(i), m_rows.value(i)));
    UpdateButtons();
}

void TSearchEngine::UpdateButtons()
{
    // The store holds 31 rows: a 32nd cannot be added.
    m_ui->Btn_Add->setEnabled(CriterionValueIsValid(m_ui->Ed_Field->text(), m_ui->Ed_Value->text()) &&
                              rowCount() < SelectionStore::RowCount);
    const bool any = rowCount() > 0;
    // Delete needs an explicit selection, not just a current row.
    m_ui->Btn_Delete->setEnabled(any && !m_ui->Selec->selectedItems().isEmpty());
    m_ui->Btn_DeleteAll->setEnabled(any);
    m_ui->Ed_Link->setEnabled(any);
    m_ui->Btn_Link->setEnabled(any);
    m_ui->Btn_Save->setEnabled(any);
}

void TSearchEngine::Ed_FieldChange()
{
    // A value picked for one field is dropped when the field changes.
    m_ui->Ed_Value->clear();
    UpdateButtons();
}

void TSearchEngine::Btn_FieldClick()
{
    ShowDropList(m_ui->Ed_Field, false, m_captions);
}

void TSearchEngine::Btn_OperatorClick()
{
    // Comparing with nothing makes sense only as equality.
    QStringList ops{QStringLiteral("=")};
    if (!m_ui->Ed_Value->text().isEmpty())
        ops << QStringLiteral(">") << QStringLiteral("<") << QStringLiteral(">=") << QStringLiteral("<=");
    ShowDropList(m_ui->Ed_Operator, false, ops);
}

void TSearchEngine::Btn_ValueClick()
{
    if (!m_context.dataModule)
        return;
    QStringList values;
    // Values for the chosen field and dossier are read through the shared Query dataset; a failing
    // read shows no list.
    if (RunCommand(this, [&] {
            values = CriterionValues(m_context.dataModule->Query(), m_ui->Ed_Field->text(),
                                     m_context.CurrentDossierId);
        }))
        ShowDropList(m_ui->Ed_Value, false, values);
}

void TSearchEngine::Btn_LinkClick()
{
    // Enter in Ed_Link also reaches this, and a disabled button does not block that.
    if (!m_ui->Btn_Link->isEnabled())
        return;
    ShowDropList(m_ui->Ed_Link, false, QStringList{QStringLiteral("ET"), QStringLiteral("OU")});
}

void TSearchEngine::Btn_AddClick()
{
    const QString value = m_ui->Ed_Value->text();
    if (value.isEmpty()) {
        Dialogs::instance().information(this, QStringLiteral("Vous devez sélectionner ou saisir une donnée"));
        return;
    }
    // The new row goes at the end: the list count is the next free store row.
    const int row = rowCount();
    if (row >= SelectionStore::RowCount)
        return;
    const QString caption = m_ui->Ed_Field->text().left(SelectionStore::TextSize);
    const QString shortValue = value.left(SelectionStore::TextSize);
    const QString op = m_ui->Ed_Operator->text().left(SelectionStore::ShortSize);
    const QString link = m_ui->Ed_Link->text().left(SelectionStore::ShortSize);
    // Each part is cut to the store's field size, but the number flag is judged on the uncut
    // value.
    m_rows.setRow(row, caption, shortValue, op, link, IsNumberText(value));
    // The line shows the row as kept, in the criteria file's code page.
    m_ui->Selec->addItem(SelectionLine(row == 0, m_rows.linkWord(row), m_rows.caption(row), m_rows.op(row),
                                       m_rows.value(row)));
    m_ui->Selec->setCurrentRow(row);
    UpdateButtons();
}

void TSearchEngine::Btn_DeleteClick()
{
    const int selected = m_ui->Selec->currentRow();
    if (selected < 0 || m_ui->Selec->selectedItems().isEmpty())
        return;
    // Shifts every later row up one place, then blanks the last. For example, deleting row 2
    // copies 3 to 2 and 4 to 3, and so on up to store row 30, so the used rows stay contiguous.
    for (int i = selected; i < SelectionStore::RowCount - 1; ++i)
        m_rows.copyRow(i + 1, i);
    m_rows.clearRow(SelectionStore::RowCount - 1);
    RebuildList();
    // After a delete the first row becomes current, whichever row was removed.
    if (rowCount() > 0)
        m_ui->Selec->setCurrentRow(0);
    UpdateButtons();
}

void TSearchEngine::Btn_DeleteAllClick()
{
    if (!Dialogs::instance().confirm(this, QStringLiteral("Désirez-vous supprimer toute la sélection")))
        return;
    m_rows.clear();
    RebuildList();
}

void TSearchEngine::Btn_OpenClick()
{
    const QString path = Dialogs::instance().openFileName(
        this, QStringLiteral("Ouvrir un fichier de requêtes"), m_context.paths.dataDir, kFileFilter);
    // Cancelling the dialog keeps the rows being edited.
    if (path.isEmpty())
        return;
    // Once a path is chosen, the edited rows are dropped even if the file does not exist.
    m_rows.clear();
    RebuildList();
    if (!QFileInfo::exists(path))
        return;
    // The store takes the file at once; a file that cannot be read leaves
    // it as it was and the window empty.
    if (RunCommand(this, [&] { ReadCriteriaFile(path, m_context.selection); })) {
        m_context.fullTextSelection.clear(); // the criteria are the selection again
        FormShow();
    }
}

void TSearchEngine::Btn_SaveClick()
{
    QString path = Dialogs::instance().saveFileNameWithSuffix(
        this, QStringLiteral("Enregistrer un fichier de requêtes"), m_context.paths.dataDir, kFileFilter,
        QStringLiteral("req"), true);
    if (path.isEmpty())
        return;
    RunCommand(this, [&] {
        // The edited rows become the context's selection even if writing the file then throws.
        m_context.selection = m_rows;
        m_context.fullTextSelection.clear();
        WriteCriteriaFile(path, m_context.selection);
    });
}

void TSearchEngine::Btn_OkClick()
{
    // The rows go into the context even when the list is empty; IgnoreResult then tells the caller
    // not to search.
    m_context.selection = m_rows;
    m_context.fullTextSelection.clear();
    if (rowCount() > 0)
        accept();
    else
        done(IgnoreResult);
}
