#pragma once

#include <QDialog>

#include <memory>

class AppContext;
class QTextBrowser;
class QTimer;
class ReportDocument;

namespace Ui {
class ReportDesigner;
}

// " Modèle du rapport": the form of the shown report as text, with a live
// preview of its first rows beside it. "Appliquer" lays the whole report
// out again with the text, "Enregistrer" writes it as the user's own copy
// of the form (in the data folder: the installed forms are never written),
// which the next reports use; "Rétablir le modèle d'origine" deletes that
// copy after a question and goes back to the installed form.
class TReportDesigner : public QDialog
{
    Q_OBJECT
public:
    TReportDesigner(AppContext &context, ReportDocument &report, QWidget *parent = nullptr);
    ~TReportDesigner() override;

    // True once the report was laid out again with the edited form.
    bool applied() const { return m_applied; }
    // The rows of the main data set the live preview shows.
    static constexpr int PreviewRows = 30;

    void Btn_ApplyClick();
    void Btn_SaveClick();
    void Btn_RestoreClick();
    // Renders the text into the live preview at once (the edits do it after a pause).
    void refreshPreview();

private:
    void showFormFile();

    std::unique_ptr<Ui::ReportDesigner> m_ui;
    AppContext &m_context;
    ReportDocument &m_report;
    QString m_name; // the report's name, "" for a form given as text
    QTextBrowser *m_preview = nullptr;
    QTimer *m_refresh = nullptr;
    bool m_applied = false;
};
