#pragma once

#include <QDialog>

#include <memory>

class AppContext;
class DatasetTableModel;

namespace Ui {
class BackupList;
}

// The history of backups, restores and compactions (dataset Backup), with
// its purge.
class TBackupList : public QDialog
{
    Q_OBJECT

public:
    explicit TBackupList(AppContext &context, QWidget *parent = nullptr);
    ~TBackupList() override;

    // Background of the odd rows (the even ones are white), and of the selected row.
    static QColor AlternateRowColor();
    static QColor SelectedRowColor();

protected:
    void done(int result) override;

private:
    void updatePurgeButton();
    void Btn_PurgeClick();

    AppContext &m_context;
    std::unique_ptr<Ui::BackupList> m_ui;
    DatasetTableModel *m_model = nullptr;
};
