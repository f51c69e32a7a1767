#pragma once

#include <QDialog>
#include <QString>

#include <memory>

class Dataset;

namespace Ui {
class ComboList;
}

// The value-list editor: one value per line in a memo. " &Ok" stores the
// memo as the list; " &Annuler" (or the close box) changes nothing.
class TComboList : public QDialog
{
    Q_OBJECT

public:
    TComboList(Dataset &valueLists, const QString &listColumn, QWidget *parent = nullptr);
    ~TComboList() override;

    void setTitle(const QString &title);
    // Loads the list: sorted, repeated lines dropped. Throws DbError.
    void load();
    QString text() const;
    void setText(const QString &text);

    void Btn_OkClick();

private:
    std::unique_ptr<Ui::ComboList> m_ui;
    Dataset &m_valueLists;
    QString m_listColumn;
};

// Opens the editor on a list of COMBOITEMS, modally; true when it was stored.
// Errors of the database are shown, not thrown.
bool EditValueList(const QString &title, const QString &listColumn, Dataset &valueLists,
                   QWidget *parent = nullptr);
