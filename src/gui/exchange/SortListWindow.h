#pragma once

#include <QDialog>
#include <QStringList>

#include <memory>

class AppContext;
class QListWidgetItem;
class QWidget;

namespace Ui {
class SortList;
}

// "Trier la base sur ...": the fields of the sort definition file, the
// checked ones making the sort order (ten at most, in the file's order).
// Ok writes the marks back to the file; cancelling leaves it untouched.
// This header is not named SortList.h, so that it is never taken for
// core's main/SortList.h (the routines of the file).
class TSortList : public QDialog
{
    Q_OBJECT

public:
    // Reads the file and the captions (some come from the open dossier).
    // Throws DbError when a caption's statement fails.
    TSortList(AppContext &context, QWidget *parent = nullptr);
    ~TSortList() override;

    // The lines as they will be written.
    QStringList lines() const { return m_lines; }

    // Shows the window when the data folder has the sort definition file
    // (an error message otherwise). True when the user confirmed a choice.
    static bool ChooseSortOrder(AppContext &context, QWidget *parent);

private:
    void CheckList_SortClickCheck(QListWidgetItem *item);
    void Btn_OkClick();

    std::unique_ptr<Ui::SortList> m_ui;
    AppContext &m_context;
    QStringList m_lines;
};
