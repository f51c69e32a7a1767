#pragma once

#include "queries/QueryMainForm.h"

class QComboBox;
class QTabWidget;
class TStatChart;

// "  Visualiseur de statistiques": the tree of saved statistics and, for the
// selected one, its pie, its table of values with the total, and the list
// of the rows behind it.
class TStatMainForm : public TQueryMainForm
{
    Q_OBJECT
public:
    explicit TStatMainForm(AppContext &context, QWidget *parent = nullptr);

    TStatChart *chart() const { return m_chart; }

protected:
    std::unique_ptr<TQueryBuilder> createBuilder() override;
    void runNode(qint64 key, const QString &title) override;
    void clearResult() override;
    QString temporaryPage() const override;
    QString noSelectionTitle() const override;
    void UpdateButtons() override;
    void done(int result) override;

private:
    void Btn_PrinterClick();
    void Btn_RotationClick();
    void Ed_MarkChange();
    QString exportTextOfPage() const;

    QTabWidget *m_tabs = nullptr;
    TStatChart *m_chart = nullptr;
    QTextBrowser *m_statBrowser = nullptr;
    QTextBrowser *m_listBrowser = nullptr;
    QComboBox *m_mark = nullptr;
    QString m_statText;
    QString m_listText;
};
