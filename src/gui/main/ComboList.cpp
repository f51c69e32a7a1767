/*
 * Edits one value list as plain text. load puts the list's values into the memo, one per line, and
 * Btn_OkClick passes the memo's whole text back to StoreValueList for the same column.
 * EditValueList runs the steps in order: title, load, modal exec, then closing the dataset.
 */
#include "main/ComboList.h"

#include "main/ArticleEditing.h"
#include "storage/Dataset.h"
#include "storage/DbError.h"
#include "storage/TextHelpers.h"
#include "toolkit/Dialogs.h"
#include "ui_ComboList.h"

TComboList::TComboList(Dataset &valueLists, const QString &listColumn, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::ComboList>())
    , m_valueLists(valueLists)
    , m_listColumn(listColumn)
{
    m_ui->setupUi(this);
    // The memo takes the colour of the fields.
    m_ui->Memo_List->setBackgroundRole(QPalette::Base);
    connect(m_ui->Btn_Ok, &QPushButton::clicked, this, &TComboList::Btn_OkClick);
    connect(m_ui->Btn_Cancel, &QPushButton::clicked, this, &TComboList::reject);
}

TComboList::~TComboList() = default;

void TComboList::setTitle(const QString &title)
{
    // The label keeps its leading blank, and the caption is built from the label's text as it
    // stands.
    m_ui->Lab_Title->setText(QStringLiteral(" ") + title);
    setWindowTitle(CaptionFromTitle(m_ui->Lab_Title->text()));
}

void TComboList::load()
{
    setText(LoadValueListForEditing(m_valueLists, m_listColumn).join(QLatin1Char('\n')));
}

QString TComboList::text() const
{
    return m_ui->Memo_List->toPlainText();
}

void TComboList::setText(const QString &text)
{
    m_ui->Memo_List->setPlainText(text);
}

void TComboList::Btn_OkClick()
{
    try {
        StoreValueList(m_valueLists, m_listColumn, text());
    } catch (const DbError &e) {
        // A failed store leaves the dialog open with the memo as typed, so the user can correct it
        // or cancel.
        Dialogs::instance().error(this, e.message());
        return;
    }
    accept();
}

bool EditValueList(const QString &title, const QString &listColumn, Dataset &valueLists, QWidget *parent)
{
    TComboList editor(valueLists, listColumn, parent);
    editor.setTitle(title);
    try {
        editor.load();
    } catch (const DbError &e) {
        Dialogs::instance().error(parent, e.message());
        return false;
    }
    const bool stored = editor.exec() == QDialog::Accepted;
    // Closed once exec returns, whichever button ended the dialog.
    valueLists.close();
    return stored;
}
