#pragma once

#include <QDialog>

#include <memory>

class QTextBrowser;
class QTimer;
class ReportDocument;

namespace Ui {
class ReportDesigner;
}

// " Modèle du rapport": the form of the shown report as text, with a live
// preview of its first rows beside it. "Appliquer" lays the whole report
// out again with the text, "Enregistrer" writes it into the form's file.
class TReportDesigner : public QDialog
{
    Q_OBJECT
public:
    TReportDesigner(ReportDocument &report, QWidget *parent = nullptr);
    ~TReportDesigner() override;

    // True once the report was laid out again with the edited form.
    bool applied() const { return m_applied; }
    // The rows of the main data set the live preview shows.
    static constexpr int PreviewRows = 30;

    void Btn_ApplyClick();
    void Btn_SaveClick();
    // Renders the text into the live preview at once (the edits do it after a pause).
    void refreshPreview();

private:
    std::unique_ptr<Ui::ReportDesigner> m_ui;
    ReportDocument &m_report;
    QTextBrowser *m_preview = nullptr;
    QTimer *m_refresh = nullptr;
    bool m_applied = false;
};
