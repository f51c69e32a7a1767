#pragma once

#include "search/SelectionCriteria.h"

#include <QDialog>
#include <QStringList>

#include <memory>

class AppContext;

namespace Ui {
class SearchEngine;
}

// "Saisie des critères de sélection": up to 31 rows joined by ET or OU,
// kept in the window's own copy until "Ok" puts them into the selection
// store of the context; criteria files are opened and saved from here.
class TSearchEngine : public QDialog
{
    Q_OBJECT

public:
    // "Ok" with an empty list: no search is run.
    static constexpr int IgnoreResult = 2;

    explicit TSearchEngine(AppContext &context, QWidget *parent = nullptr);
    ~TSearchEngine() override;

    const SelectionStore &rows() const { return m_rows; }

    // The list line of a row: the link word (six blanks for the first row),
    // the field, the operator and the value, each part cut at its column.
    static QString SelectionLine(bool firstRow, const QString &linkWord, const QString &caption,
                                 const QString &op, const QString &value);

private:
    void FormShow();
    void RebuildList();
    void UpdateButtons();
    void Ed_FieldChange();
    void Btn_FieldClick();
    void Btn_OperatorClick();
    void Btn_ValueClick();
    void Btn_LinkClick();
    void Btn_AddClick();
    void Btn_DeleteClick();
    void Btn_DeleteAllClick();
    void Btn_OpenClick();
    void Btn_SaveClick();
    void Btn_OkClick();
    int rowCount() const;

    AppContext &m_context;
    std::unique_ptr<Ui::SearchEngine> m_ui;
    SelectionStore m_rows;
    QStringList m_captions;
};
