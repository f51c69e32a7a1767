/*
 * The duplication dialog collects a copy count, whether the copies get new codes, and which linked
 * records they take along; options() reads all of this back once the dialog is accepted. The
 * counter field is filled from the dossier's code counter, zero-padded to the configured width,
 * and left empty when that read throws DbError. The up, down and OK buttons treat an empty or
 * negative count as unset and write 1 in its place. Check_Inc enables the prefix, counter and
 * suffix fields. It is applied once at construction so the fields start in step with the box.
 */
#include "exchange/EnterDuplicate.h"

#include "app/AppContext.h"
#include "app/CodeCounter.h"
#include "app/Settings.h"
#include "storage/DbError.h"
#include "storage/TextHelpers.h"
#include "ui_EnterDuplicate.h"

#include <QAction>
#include <QCheckBox>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace {

// Row numbers of the three check items, in the order the constructor adds them; options() reads
// the items by these rows.
enum CheckItem { Authors = 0, Documents = 1, Events = 2 };

// Empty or negative: one copy.
bool countIsUnset(const QString &text)
{
    return text.isEmpty() || text.startsWith(QLatin1Char('-'));
}

} // namespace

TEnterDuplicate::TEnterDuplicate(AppContext &context, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::EnterDuplicate>())
{
    m_ui->setupUi(this);
    setWindowTitle(CaptionFromTitle(QStringLiteral("  Duplication")));
    m_ui->Ed_Nb->setRange(0, kMaxDuplicateCount);
    m_ui->Ed_Code->setRange(0, 999999);

    const Settings &settings = context.settings;
    m_ui->Ed_Prefix->setText(settings.CodePrefix);
    try {
        // The dossier's counter, from the database on a server.
        m_ui->Ed_Code->setText(ZeroPad(
            ReadDossierCodeCounter(context.database.get(), context.settingsFile(), context.CurrentDossierId),
            settings.FormatCodeCount));
    } catch (const DbError &) {
        // The dossier is gone: no counter to offer; the duplication itself
        // will say why it cannot be done.
        m_ui->Ed_Code->clear();
    }
    m_ui->Ed_Sufix->setText(settings.CodeSufix);

    for (const QString &text :
         {QStringLiteral("Récupérer les auteurs"), QStringLiteral("Récupérer les documents"),
          QStringLiteral("Récupérer les événements")}) {
        auto *item = new QListWidgetItem(text, m_ui->CheckList);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // The menu is a child of the dialog, so Qt destroys it with the dialog.
    m_checkListMenu = new QMenu(this);
    m_checkListMenu->setObjectName(QStringLiteral("Popup_CheckList"));
    QAction *all = m_checkListMenu->addAction(QStringLiteral("Tout sélectionner"));
    all->setObjectName(QStringLiteral("Popup_CheckList_All"));
    QAction *none = m_checkListMenu->addAction(QStringLiteral("Tout désélectionner"));
    none->setObjectName(QStringLiteral("Popup_CheckList_None"));
    connect(all, &QAction::triggered, this, [this] { checkAll(true); });
    connect(none, &QAction::triggered, this, [this] { checkAll(false); });

    connect(m_ui->DebutBtnH, &QToolButton::clicked, this, &TEnterDuplicate::DebutBtnHClick);
    connect(m_ui->DebutBtnB, &QToolButton::clicked, this, &TEnterDuplicate::DebutBtnBClick);
    connect(m_ui->Check_Inc, &QCheckBox::toggled, this, &TEnterDuplicate::Check_IncClick);
    connect(m_ui->CheckList, &QListWidget::customContextMenuRequested, this,
            &TEnterDuplicate::CheckListPopup);
    connect(m_ui->Btn_Ok, &QPushButton::clicked, this, &TEnterDuplicate::Btn_OkClick);
    connect(m_ui->Btn_Cancel, &QPushButton::clicked, this, &TEnterDuplicate::reject);
    // Called by hand because toggled fires only on a change; this makes the code fields follow the
    // box's initial state.
    Check_IncClick();
}

TEnterDuplicate::~TEnterDuplicate() = default;

void TEnterDuplicate::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Focus and selection are set after the base class shows the dialog, so the count is ready to
    // be typed over.
    m_ui->Ed_Nb->setFocus();
    m_ui->Ed_Nb->selectAll();
}

void TEnterDuplicate::DebutBtnHClick()
{
    const QString text = m_ui->Ed_Nb->text();
    // An unset count becomes 1 instead of being stepped. Otherwise it rises by one up to
    // kMaxDuplicateCount. Focus then goes back from the button to the field.
    if (countIsUnset(text))
        m_ui->Ed_Nb->setText(QStringLiteral("1"));
    else if (m_ui->Ed_Nb->value() < kMaxDuplicateCount)
        m_ui->Ed_Nb->setValue(m_ui->Ed_Nb->value() + 1);
    m_ui->Ed_Nb->setFocus();
}

void TEnterDuplicate::DebutBtnBClick()
{
    const QString text = m_ui->Ed_Nb->text();
    if (countIsUnset(text))
        m_ui->Ed_Nb->setText(QStringLiteral("1"));
    else if (m_ui->Ed_Nb->value() > 1)
        m_ui->Ed_Nb->setValue(m_ui->Ed_Nb->value() - 1);
    m_ui->Ed_Nb->setFocus();
}

void TEnterDuplicate::Check_IncClick()
{
    // The code fields matter only for new codes.
    const bool on = m_ui->Check_Inc->isChecked();
    for (QWidget *w : {static_cast<QWidget *>(m_ui->Ed_Prefix), static_cast<QWidget *>(m_ui->Ed_Code),
                       static_cast<QWidget *>(m_ui->Ed_Sufix)})
        w->setEnabled(on);
}

void TEnterDuplicate::CheckListPopup(const QPoint &position)
{
    m_checkListMenu->popup(m_ui->CheckList->viewport()->mapToGlobal(position));
}

void TEnterDuplicate::checkAll(bool checked)
{
    for (int i = 0; i < m_ui->CheckList->count(); ++i)
        m_ui->CheckList->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void TEnterDuplicate::Btn_OkClick()
{
    // A count left empty or negative is replaced by 1 before accepting, so options() reads 1
    // instead of that text.
    if (countIsUnset(m_ui->Ed_Nb->text()))
        m_ui->Ed_Nb->setText(QStringLiteral("1"));
    accept();
}

DuplicateOptions TEnterDuplicate::options() const
{
    DuplicateOptions options;
    // The count is taken from the field's text, not from value(), and goes through the shared
    // conversion.
    options.count = DuplicateCountFromText(m_ui->Ed_Nb->text());
    auto checked = [this](int row) { return m_ui->CheckList->item(row)->checkState() == Qt::Checked; };
    options.authors = checked(Authors);
    options.documents = checked(Documents);
    options.events = checked(Events);
    options.newCodes = m_ui->Check_Inc->isChecked();
    options.prefix = m_ui->Ed_Prefix->text();
    // The counter is passed as text, so the leading zeros added by the padded format reach the
    // caller.
    options.counterText = m_ui->Ed_Code->text();
    options.suffix = m_ui->Ed_Sufix->text();
    return options;
}
