/*
 * Edits the current MainFile row as a dossier: login name, full name, the observation memo (bound
 * to the Color column) and its password. It works on a row the caller has put into insert or edit
 * state. Btn_OkClick cleans the name with DossierName, warns when the name is already taken,
 * applies the password choice and posts the row, while reject cancels it. m_storedName and
 * m_hasPassword are read once, in the constructor, from the row as it was before editing.
 */
#include "main/EnterFile.h"

#include "app/AppContext.h"
#include "main/Dossiers.h"
#include "storage/DataModule1.h"
#include "storage/DbError.h"
#include "storage/TextHelpers.h"
#include "toolkit/DataBinding.h"
#include "toolkit/Dialogs.h"
#include "ui_EnterFile.h"

#include <QPushButton>

TEnterFile::TEnterFile(AppContext &context, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::EnterFile>())
    , m_context(context)
{
    m_ui->setupUi(this);
    setWindowTitle(CaptionFromTitle(QStringLiteral("  Dossier")));

    Dataset &mainFile = m_context.dataModule->MainFile();
    m_binding = std::make_unique<DataBinding>(mainFile);
    m_binding->bind(m_ui->Ed_File, QStringLiteral("LoginName"));
    m_binding->bind(m_ui->Ed_Name, QStringLiteral("FullName"));
    m_binding->bind(m_ui->Memo_Observation, QStringLiteral("Color"));

    // A non-empty LoginPassword means the dossier has a password. Only then can it be removed, and
    // an empty password field then keeps it.
    m_hasPassword = mainFile.isOpen() && !mainFile.asString(QStringLiteral("LoginPassword")).isEmpty();
    // An inserted row has no stored name, so m_storedName stays empty.
    if (mainFile.state() != Dataset::State::Insert)
        m_storedName = DossierName(mainFile.asString(QStringLiteral("LoginName")));
    m_ui->Check_RemovePassword->setEnabled(m_hasPassword);
    if (m_hasPassword)
        m_ui->Ed_PassWord->setPlaceholderText(QStringLiteral("(inchangé)"));

    connect(m_ui->Ed_File, &QLineEdit::textChanged, this, &TEnterFile::Ed_FileChange);
    connect(m_ui->Check_RemovePassword, &QCheckBox::toggled, this, &TEnterFile::Check_RemovePasswordClick);
    connect(m_ui->Btn_Ok, &QPushButton::clicked, this, &TEnterFile::Btn_OkClick);
    connect(m_ui->Btn_Cancel, &QPushButton::clicked, this, &TEnterFile::reject);
    // Called once so that " &Ok" starts disabled when the name is empty.
    Ed_FileChange();
}

TEnterFile::~TEnterFile() = default;

void TEnterFile::Ed_FileChange()
{
    // A name of blanks only would be invisible in the dossier list.
    m_ui->Btn_Ok->setEnabled(!DossierName(m_ui->Ed_File->text()).isEmpty());
}

void TEnterFile::Check_RemovePasswordClick()
{
    const bool remove = m_ui->Check_RemovePassword->isChecked();
    m_ui->Ed_PassWord->setEnabled(!remove);
    // Cleared so that a typed password is not kept alongside the removal.
    if (remove)
        m_ui->Ed_PassWord->clear();
}

void TEnterFile::Btn_OkClick()
{
    const QString name = DossierName(m_ui->Ed_File->text());
    if (name.isEmpty())
        return;
    Dataset &mainFile = m_context.dataModule->MainFile();
    try {
        // self is -1 for a new row; an edited row passes its own key.
        const int self = mainFile.state() == Dataset::State::Insert ? -1 : int(mainFile.currentKey());
        // A new row is always checked. An edited row is checked only when its name differs by more
        // than case, so changing "Durand" to "DURAND" asks nothing.
        const bool renamed = self < 0 || name.compare(m_storedName, Qt::CaseInsensitive) != 0;
        if (renamed && DossierNameTaken(m_context, name, self) &&
            !Dialogs::instance().confirm(this, QStringLiteral("Un dossier porte déjà ce nom. Continuer ?")))
            return;
        // The cleaned name is written back only when it differs from the field.
        if (mainFile.asString(QStringLiteral("LoginName")) != name)
            mainFile.setValue(QStringLiteral("LoginName"), name);
    } catch (const DbError &e) {
        Dialogs::instance().error(this, e.message());
        return;
    }
    PasswordChange change = PasswordChange::Keep;
    // Removal wins over a typed password. An empty field with the box unchecked keeps the current
    // password.
    if (m_ui->Check_RemovePassword->isChecked())
        change = PasswordChange::Remove;
    else if (!m_ui->Ed_PassWord->text().isEmpty())
        change = PasswordChange::Set;
    try {
        ApplyPasswordChange(m_context, change, m_ui->Ed_PassWord->text());
        m_context.dataModule->MainFile().post();
    } catch (const DbError &e) {
        // The row stays pending: the user may correct it or cancel.
        Dialogs::instance().error(this, e.message());
        return;
    }
    accept();
}

void TEnterFile::reject()
{
    // The pending insert or edit of the dossier row is discarded.
    m_context.dataModule->MainFile().cancel();
    QDialog::reject();
}
