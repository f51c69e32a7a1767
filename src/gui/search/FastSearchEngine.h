#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>

#include <memory>

class AppContext;
class QLineEdit;
class QToolButton;

namespace Ui {
class FastSearchEngine;
}

// "Recherche rapide": fifteen rows of field, operator and value. The window
// always starts from the initial fields; "Ok" puts its rows into the
// fast-search store of the context.
class TFastSearchEngine : public QDialog
{
    Q_OBJECT

public:
    static constexpr int RowCount = 15;

    explicit TFastSearchEngine(AppContext &context, QWidget *parent = nullptr);
    ~TFastSearchEngine() override;

    QLineEdit *fieldBox(int row) const { return m_rows.at(row).field; }
    QLineEdit *operatorBox(int row) const { return m_rows.at(row).op; }
    QLineEdit *valueBox(int row) const { return m_rows.at(row).value; }

private:
    struct Row
    {
        QLineEdit *field = nullptr;
        QLineEdit *op = nullptr;
        QLineEdit *value = nullptr;
    };

    void addRow(int index, const QString &caption);
    void Btn_FieldClick(int row);
    void Btn_OperatorClick(int row);
    void Btn_ValueClick(int row);
    void UpdateOkButton();
    void Btn_OkClick();

    AppContext &m_context;
    std::unique_ptr<Ui::FastSearchEngine> m_ui;
    QList<Row> m_rows;
    QStringList m_captions;
};
