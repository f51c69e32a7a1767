#pragma once

#include <QDialog>

#include <memory>

class AppContext;
class QPrintPreviewWidget;
class QPrinter;
class ReportDocument;

namespace Ui {
class FreeReportPrintViewer;
}

// " Prévisualisation du rapport": the pages of a prepared report, zoomed to
// the whole page, the page width or 100 %, with page navigation; printing
// (page range, the page shown, copies) and saving as PDF. The key box under
// the preview opens the form editor when it holds the designer key.
class TFreeReportPrintViewer : public QDialog
{
    Q_OBJECT
public:
    TFreeReportPrintViewer(AppContext &context, ReportDocument &report, QWidget *parent = nullptr);
    ~TFreeReportPrintViewer() override;

    QPrintPreviewWidget *preview() const { return m_preview; }
    // The page shown (1-based) and the number of pages.
    int currentPage() const;
    int pageCount() const;

    // Controls' handlers, also reached by the tests.
    void spbPreviewPrintClick();
    void Btn_Export_PdfClick();
    void BitBtn1Click();
    void SysMaxiBtnClick();
    // Prints the chosen pages of the report on a printer whose choices are
    // made (range, copies); false when the printer failed.
    bool printOn(QPrinter &printer);

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void paintPreview(QPrinter *printer);
    void showPage(int page);
    void updatePageControls();
    void updateMaximizeHint();

    std::unique_ptr<Ui::FreeReportPrintViewer> m_ui;
    AppContext &m_context;
    ReportDocument &m_report;
    std::unique_ptr<QPrinter> m_previewPrinter;
    QPrintPreviewWidget *m_preview = nullptr;
    bool m_shown = false;
};
