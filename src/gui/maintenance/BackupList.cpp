/*
 * Lists the Backup dataset in a grid and lets the user purge it. The constructor opens the dataset
 * and wraps it in a DatasetTableModel limited to four columns with French headers. It installs a
 * delegate that paints rows in fixed colours and shows ISO days as dd/MM/yyyy. A change of current
 * row in the grid moves the dataset. The data module's backupRowChanged and the dataset's
 * rowsReset both refresh the purge button, which is enabled only while the dataset is open and not
 * empty. done() closes the dataset, so each new dialog opens it afresh.
 */
#include "maintenance/BackupList.h"

#include "ui_BackupList.h"

#include "app/AppContext.h"
#include "maintenance/Backup.h"
#include "storage/DataModule1.h"
#include "storage/Dataset.h"
#include "toolkit/Dialogs.h"

#include <QDate>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

// Rows painted by hand: alternate white and light blue, the selected one
// navy with white text, whatever the style's own palette says.
class BackupGridDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // No style drawing is done, so there is no focus frame or hover effect. The text is inset by 3
    // pixels on each side and elided to the cell width less 6.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const bool selected = option.state & QStyle::State_Selected;
        const QColor back = selected                 ? TBackupList::SelectedRowColor()
                            : (index.row() % 2 == 1) ? TBackupList::AlternateRowColor()
                                                     : QColor(Qt::white);
        painter->fillRect(option.rect, back);
        painter->setPen(selected ? QColor(Qt::white) : QColor(Qt::black));
        painter->drawText(option.rect.adjusted(3, 0, -3, 0), Qt::AlignVCenter | Qt::AlignLeft,
                          option.fontMetrics.elidedText(displayText(index.data(), option.locale),
                                                        Qt::ElideRight, option.rect.width() - 6));
    }

    // Only text of at least 10 characters with a dash at index 4 is parsed, from its first ten
    // characters. Times such as "14:30" fail the length test, and an invalid day falls back to the
    // default text.
    QString displayText(const QVariant &value, const QLocale &locale) const override
    {
        // Days are stored as ISO text and shown as dd/mm/yyyy.
        const QString text = value.toString();
        if (text.size() >= 10 && text.at(4) == QLatin1Char('-')) {
            const QDate day = QDate::fromString(text.left(10), Qt::ISODate);
            if (day.isValid())
                return day.toString(QStringLiteral("dd/MM/yyyy"));
        }
        return QStyledItemDelegate::displayText(value, locale);
    }
};

} // namespace

QColor TBackupList::AlternateRowColor()
{
    return QColor(0xE8, 0xF0, 0xFF);
}

QColor TBackupList::SelectedRowColor()
{
    return QColor(Qt::darkBlue);
}

TBackupList::TBackupList(AppContext &context, QWidget *parent)
    : QDialog(parent)
    , m_context(context)
    , m_ui(std::make_unique<Ui::BackupList>())
{
    m_ui->setupUi(this);
    // Opened here and closed in done(), so the grid reads the rows as they are when the dialog
    // opens.
    Dataset &backup = m_context.dataModule->Backup();
    backup.open();
    m_model = new DatasetTableModel(&backup, this);
    m_model->setColumns({QStringLiteral("DateSav"), QStringLiteral("TimeSav"), QStringLiteral("Description"),
                         QStringLiteral("Path")},
                        {QStringLiteral("Date"), QStringLiteral("Heure"), QStringLiteral("Description"),
                         QStringLiteral("Fichier de sauvegarde")});
    m_ui->Grid_Backup->setModel(m_model);
    // The grid is the delegate's parent, so the delegate is deleted with the grid.
    m_ui->Grid_Backup->setItemDelegate(new BackupGridDelegate(m_ui->Grid_Backup));
    m_ui->Grid_Backup->setColumnWidth(0, 80);
    m_ui->Grid_Backup->setColumnWidth(1, 50);
    m_ui->Grid_Backup->setColumnWidth(2, 220);
    // The grid follows the dataset's current row and the other way round.
    connect(m_ui->Grid_Backup->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                Dataset &set = m_context.dataModule->Backup();
                // Skips an invalid index, a dataset closed by done(), and a move to the row the
                // dataset is already on.
                if (current.isValid() && set.isOpen() && current.row() != set.recNo())
                    set.moveTo(current.row());
            });
    connect(m_context.dataModule.get(), &TDataModule1::backupRowChanged, this,
            &TBackupList::updatePurgeButton);
    connect(&backup, &Dataset::rowsReset, this, &TBackupList::updatePurgeButton);
    connect(m_ui->Btn_Purge, &QPushButton::clicked, this, &TBackupList::Btn_PurgeClick);
    connect(m_ui->Btn_Close, &QPushButton::clicked, this, &QDialog::accept);
    updatePurgeButton();
}

TBackupList::~TBackupList() = default;

void TBackupList::done(int result)
{
    // Closed whichever way the dialog ends, whether by the Close button or by Escape.
    m_context.dataModule->Backup().close();
    QDialog::done(result);
}

void TBackupList::updatePurgeButton()
{
    const Dataset &set = m_context.dataModule->Backup();
    m_ui->Btn_Purge->setEnabled(set.isOpen() && !set.isEmpty());
}

void TBackupList::Btn_PurgeClick()
{
    if (!Dialogs::instance().confirm(this,
                                     QStringLiteral("Désirez-vous purger l'historique des sauvegardes ?")))
        return;
    // Closing and reopening the dataset reloads it without the purged rows.
    RunCommand(this, [this] {
        Dataset &set = m_context.dataModule->Backup();
        PurgeBackupHistory(set.database());
        set.close();
        set.open();
    });
    // Runs even when the purge failed, so the button always matches the dataset's state.
    updatePurgeButton();
}
