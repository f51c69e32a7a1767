#pragma once

#include "reference/BrowseLists.h"

#include <QDialog>

#include <memory>

class AppContext;
class DatasetTableModel;
class QTableView;
class SortedColumnDelegate;

namespace Ui {
class BrowseListWindow;
}

// The browsing lists: the records of one kind above and, below, the open
// dossier's articles that belong to the selected record (TMagazineList,
// TPublisherList, TAuthorList); or the dossier's articles alone
// (TArticleList). A click on a column title sorts by it; "Ok" gives back the
// chosen article, for the main window to show.
class TBrowseListWindow : public QDialog
{
    Q_OBJECT

public:
    ~TBrowseListWindow() override;

    // Id of the article chosen at "Ok"; -1 before.
    qint64 chosenArticleId() const { return m_chosenId; }
    BrowseList &list() { return *m_list; }
    QTableView *upperGrid() const;
    QTableView *lowerGrid() const;

    void Btn_OkClick();

protected:
    TBrowseListWindow(AppContext &context, BrowseListKind kind, QWidget *parent);

private:
    void sortUpper(int column);
    void sortLower(int column);
    void upperRowChanged();
    void lowerRowChanged();
    // Grid rows and the "Ok" button after a query was reopened.
    void showUpper();
    void showLower();

    std::unique_ptr<Ui::BrowseListWindow> m_ui;
    std::unique_ptr<BrowseListQueries> m_queries;
    std::unique_ptr<BrowseList> m_list;
    DatasetTableModel *m_upperModel = nullptr;
    DatasetTableModel *m_lowerModel = nullptr;
    SortedColumnDelegate *m_upperDelegate = nullptr;
    SortedColumnDelegate *m_lowerDelegate = nullptr;
    QVector<BrowseColumn> m_upperColumns;
    QVector<BrowseColumn> m_lowerColumns;
    bool m_syncing = false;
    qint64 m_chosenId = -1;
};

class TMagazineList : public TBrowseListWindow
{
    Q_OBJECT
public:
    TMagazineList(AppContext &context, QWidget *parent = nullptr);
};

class TPublisherList : public TBrowseListWindow
{
    Q_OBJECT
public:
    TPublisherList(AppContext &context, QWidget *parent = nullptr);
};

class TAuthorList : public TBrowseListWindow
{
    Q_OBJECT
public:
    TAuthorList(AppContext &context, QWidget *parent = nullptr);
};

class TArticleList : public TBrowseListWindow
{
    Q_OBJECT
public:
    TArticleList(AppContext &context, QWidget *parent = nullptr);
};
