/*
 * Lists every dossier returned by ListDossiers in a tree, and each item keeps its dossier id under
 * Qt::UserRole. The first item is made current at start, so OK is enabled whenever the list is not
 * empty. OK or a double click copies the current item's id and name into m_resultKey and
 * m_resultText, then accepts.
 */
#include "main/FileList.h"

#include "main/Dossiers.h"
#include "storage/TextHelpers.h"
#include "ui_FileList.h"

#include <QPushButton>

TFileList::TFileList(AppContext &context, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::FileList>())
{
    m_ui->setupUi(this);
    setWindowTitle(CaptionFromTitle(QStringLiteral("  Liste des dossiers")));
    setSizeGripEnabled(true);

    // Every dossier, in the order of the dossier list; the key rides along.
    for (const DossierEntry &dossier : ListDossiers(context)) {
        auto *item = new QTreeWidgetItem(m_ui->Tree_Global, QStringList{dossier.name});
        item->setData(0, Qt::UserRole, dossier.id);
    }

    connect(m_ui->Tree_Global, &QTreeWidget::currentItemChanged, this, &TFileList::Tree_GlobalChange);
    connect(m_ui->Tree_Global, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *item) { Tree_GlobalDblClick(item); });
    connect(m_ui->Btn_Ok, &QPushButton::clicked, this, &TFileList::Btn_OkClick);
    connect(m_ui->Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    FormShow();
}

TFileList::~TFileList() = default;

void TFileList::FormShow()
{
    // With no dossier the tree has no current item, and Tree_GlobalChange then leaves OK disabled.
    if (m_ui->Tree_Global->topLevelItemCount() > 0)
        m_ui->Tree_Global->setCurrentItem(m_ui->Tree_Global->topLevelItem(0));
    Tree_GlobalChange();
}

void TFileList::Tree_GlobalChange()
{
    m_ui->Btn_Ok->setEnabled(m_ui->Tree_Global->currentItem() != nullptr);
}

void TFileList::Tree_GlobalDblClick(QTreeWidgetItem *item)
{
    if (item == nullptr)
        return;
    // The double-clicked item is made current first, because Btn_OkClick reads the current item
    // and not the one clicked.
    m_ui->Tree_Global->setCurrentItem(item);
    Btn_OkClick();
}

void TFileList::Btn_OkClick()
{
    QTreeWidgetItem *item = m_ui->Tree_Global->currentItem();
    if (item == nullptr)
        return;
    m_resultKey = item->data(0, Qt::UserRole).toInt();
    m_resultText = item->text(0);
    accept();
}
