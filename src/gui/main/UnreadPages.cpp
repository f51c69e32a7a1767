#include "main/UnreadPages.h"

#include "storage/ArticleTitle.h"
#include "storage/TextHelpers.h"
#include "toolkit/Dialogs.h"
#include "ui_UnreadPages.h"

#include <QHeaderView>

TUnreadPages::TUnreadPages(Database &db, int dossier, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::UnreadPages>())
    , m_db(db)
    , m_dossier(dossier)
{
    m_ui->setupUi(this);
    QHeaderView *header = m_ui->Grid_Pages->header();
    header->setStretchLastSection(false);
    // The reason is what the user came for: it takes the room left.
    header->setSectionResizeMode(0, QHeaderView::Interactive);
    header->setSectionResizeMode(1, QHeaderView::Interactive);
    header->setSectionResizeMode(2, QHeaderView::Stretch);
    header->setSectionResizeMode(3, QHeaderView::ResizeToContents);
    header->resizeSection(0, 200);
    header->resizeSection(1, 150);

    connect(m_ui->Grid_Pages, &QTreeWidget::itemActivated, this, &TUnreadPages::Btn_GotoClick);
    connect(m_ui->Grid_Pages, &QTreeWidget::itemSelectionChanged, this, &TUnreadPages::updateButtons);
    connect(m_ui->Btn_Goto, &QPushButton::clicked, this, &TUnreadPages::Btn_GotoClick);
    connect(m_ui->Btn_Read, &QPushButton::clicked, this, &TUnreadPages::Btn_ReadClick);
    connect(m_ui->Btn_Close, &QPushButton::clicked, this, &QDialog::reject);
    reload();
}

TUnreadPages::~TUnreadPages() = default;

QString TUnreadPages::StampText(const QString &stamp)
{
    const QDateTime when = IsoToDateTime(stamp);
    if (!when.isValid())
        return stamp;
    return when.toString(QStringLiteral("dd/MM/yyyy hh:mm"));
}

void TUnreadPages::reload()
{
    QTreeWidget *grid = m_ui->Grid_Pages;
    grid->clear();
    m_rows.clear();
    RunCommand(this, [this] { m_rows = UnreadPagesOfDossier(m_db, m_dossier); });
    for (const UnreadPageRow &row : std::as_const(m_rows)) {
        auto *item = new QTreeWidgetItem(grid);
        item->setText(0, FormatArticleTitle(row.page.title));
        item->setText(1, row.document);
        item->setText(2, row.page.reason);
        item->setText(3, StampText(row.page.stamp));
        item->setToolTip(2, row.page.reason);
    }
    if (grid->topLevelItemCount() > 0)
        grid->setCurrentItem(grid->topLevelItem(0));
    m_ui->Lab_Count->setText(m_rows.isEmpty() ? QStringLiteral("Tous les documents ont été lus.")
                             : m_rows.size() == 1
                                 ? QStringLiteral("1 document n'a pas pu être lu.")
                                 : QStringLiteral("%1 documents n'ont pas pu être lus.").arg(m_rows.size()));
    updateButtons();
}

void TUnreadPages::updateButtons()
{
    const bool any = !m_ui->Grid_Pages->selectedItems().isEmpty();
    m_ui->Btn_Read->setEnabled(any);
    m_ui->Btn_Goto->setEnabled(m_ui->Grid_Pages->currentItem() != nullptr);
}

void TUnreadPages::Btn_GotoClick()
{
    const int row = m_ui->Grid_Pages->indexOfTopLevelItem(m_ui->Grid_Pages->currentItem());
    if (row < 0 || row >= m_rows.size())
        return;
    m_chosen = m_rows.at(row).page.articleId;
    accept();
}

void TUnreadPages::Btn_ReadClick()
{
    QList<UnreadPage> chosen;
    for (QTreeWidgetItem *item : m_ui->Grid_Pages->selectedItems()) {
        const int row = m_ui->Grid_Pages->indexOfTopLevelItem(item);
        if (row >= 0 && row < m_rows.size())
            chosen << m_rows.at(row).page;
    }
    for (const UnreadPage &page : std::as_const(chosen))
        if (!RunCommand(
                this, [&] { ReadPageAgain(m_db, page, m_dossier); }, true))
            break;
    reload();
}
