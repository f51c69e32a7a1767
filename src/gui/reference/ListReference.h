#pragma once

#include "main/ReferenceRecords.h"

#include <QDialog>

#include <memory>

class AppContext;
class DatasetTableModel;
class QPushButton;
class QTableView;
class SortedColumnDelegate;

namespace Ui {
class ListReference;
}

// The maintenance list of one kind of record: every magazine, publisher or
// author in a grid sorted by a column title, with the record window for
// adding and changing one and an all-or-nothing deletion. The list dataset
// is open while the window is, and closed when it closes.
class TListReference : public QDialog
{
    Q_OBJECT
public:
    TListReference(AppContext &context, RecordKind kind, QWidget *parent = nullptr);
    ~TListReference() override;

    RecordKind kind() const { return m_kind; }
    QString sortField() const { return m_sortField; }
    void SortBy(const QString &field);

    void Btn_AddClick();
    void Btn_EditClick();
    void Btn_DeleteClick();
    void UpdateButtons();

Q_SIGNALS:
    // The magazine window asks for the publisher list (double-click on its publisher).
    void publisherListRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int result) override;

private:
    void syncGridFromDataset();
    bool run(const std::function<void()> &command);
    void openRecordWindow(bool newRecord);

    AppContext &m_context;
    RecordKind m_kind;
    const RecordKindInfo &m_info;
    std::unique_ptr<Ui::ListReference> m_ui;
    QTableView *m_grid = nullptr;
    DatasetTableModel *m_model = nullptr;
    SortedColumnDelegate *m_delegate = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_edit = nullptr;
    QPushButton *m_delete = nullptr;
    QPushButton *m_close = nullptr;
    QString m_sortField;
};

class TListMagazine : public TListReference
{
    Q_OBJECT
public:
    explicit TListMagazine(AppContext &context, QWidget *parent = nullptr)
        : TListReference(context, RecordKind::Magazine, parent)
    {}
};

class TListPublisher : public TListReference
{
    Q_OBJECT
public:
    explicit TListPublisher(AppContext &context, QWidget *parent = nullptr)
        : TListReference(context, RecordKind::Publisher, parent)
    {}
};

class TListAuthor : public TListReference
{
    Q_OBJECT
public:
    explicit TListAuthor(AppContext &context, QWidget *parent = nullptr)
        : TListReference(context, RecordKind::Author, parent)
    {}
};
