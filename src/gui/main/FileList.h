#pragma once

#include <QDialog>

#include <memory>

class AppContext;
class QTreeWidgetItem;

namespace Ui {
class FileList;
}

// The list of dossiers, to choose the one to open.
class TFileList : public QDialog
{
    Q_OBJECT

public:
    explicit TFileList(AppContext &context, QWidget *parent = nullptr);
    ~TFileList() override;

    // The chosen dossier: -1 and an empty text until one is chosen with OK.
    int resultKey() const { return m_resultKey; }
    QString resultText() const { return m_resultText; }

private:
    void FormShow();
    void Tree_GlobalChange();
    void Tree_GlobalDblClick(QTreeWidgetItem *item);
    void Btn_OkClick();

    std::unique_ptr<Ui::FileList> m_ui;
    int m_resultKey = -1;
    QString m_resultText;
};
