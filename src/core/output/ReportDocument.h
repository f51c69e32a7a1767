#pragma once

#include "output/ReportContent.h"

#include <QImage>
#include <QList>
#include <QPageLayout>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

class QPagedPaintDevice;
class QPainter;
class QTextDocument;

// One printed page's part of a report's body, in layout units of the one long
// layout: the strip from top to bottom, printed below the strip of the
// table's header rows repeated (empty when none).
struct ReportPageSlice
{
    qreal top = 0;
    qreal bottom = 0;
    qreal headerTop = 0;
    qreal headerBottom = 0;
};

// Cuts a document laid out without page height into pages of bodyHeight
// units (see ReportDocument). Linear in the number of lines and cells;
// keepGoing is asked now and then.
std::vector<ReportPageSlice> CutIntoPages(QTextDocument &document, qreal bodyHeight,
                                          const std::function<bool()> &keepGoing = {});

// A prepared report: its form rendered over its content into a text
// document, cut into pages like a printed document a person hands out. Each
// page carries a header (the report title and the day it was printed) and a
// footer "Page N / M". The body is laid out once as one long strip and cut
// into pages between lines: a table row is never split (unless it is taller
// than a page, then between its lines), a heading goes to the next page with
// the first row or line that follows it, and a table's header rows are
// printed again at the top of each page the table continues on.
//
// The document is laid out at 96 units per inch on a fixed device, whatever
// the screen, so that a report has the same pages in the preview, on paper
// and in a PDF file; painting scales it to the device.
class ReportDocument
{
public:
    ReportDocument(const QString &title, ReportContent content);
    ~ReportDocument();
    ReportDocument(const ReportDocument &) = delete;
    ReportDocument &operator=(const ReportDocument &) = delete;

    QString title() const { return m_title; }
    const ReportContent &content() const { return m_content; }

    // The form file the report was prepared with ("" for a form given as text).
    QString formPath() const { return m_formPath; }
    QString formText() const { return m_formText; }
    // Reads the form file (UTF-8) and renders it. Throws std::runtime_error
    // with a French message when the file cannot be read or is not valid.
    void loadForm(const QString &path);
    // Tells between two steps of a long layout whether to go on; false
    // stops it with ReportLayoutCancelled.
    using KeepGoing = std::function<bool()>;
    // Renders the form text over the content. Throws like loadForm; the
    // previous pages stay when it does, or when keepGoing stops it.
    void setFormText(const QString &form, const KeepGoing &keepGoing = {});
    // The rendered page text (HTML), as the form produced it.
    QString html() const { return m_html; }

    // A4 portrait with 15 mm margins unless set.
    void setPageLayout(const QPageLayout &layout);
    QPageLayout pageLayout() const { return m_layout; }
    static QPageLayout DefaultPageLayout();

    QTextDocument &document() { return *m_document; }
    int pageCount() const;
    // The pages' strips of the body (pageCount() of them).
    const std::vector<ReportPageSlice> &pageSlices() const { return m_pages; }
    // The height of a page's body, in layout units.
    qreal bodyHeight() const { return m_bodyHeight; }

    // Paints page `page` (1-based) on a painter that paints a paged device
    // whose origin is the top left of the page's paint rectangle.
    void paintPage(QPainter &painter, int page, qreal dpiX, qreal dpiY) const;
    // Paints the pages given (1-based, in order) on the device, each page
    // `copies` times in a row when the device cannot make copies itself.
    // False when the device cannot be painted (a printer that failed).
    bool print(QPagedPaintDevice &device, const QList<int> &pages, int copies = 1);

    // A page text longer than this is read into the document in pieces of
    // about this size (characters); tests make it small.
    static qsizetype s_chunkSize;

    // The header and footer heights, in layout units.
    static constexpr qreal HeaderHeight = 34;
    static constexpr qreal FooterHeight = 26;

    // A text document for a report's pages: laid out at 96 units per inch
    // for the page layout, with the report's pictures, in steps between
    // which keepGoing is asked.
    static std::unique_ptr<QTextDocument> LayOut(const QString &html, const ReportImages &images,
                                                 const QPageLayout &layout, const KeepGoing &keepGoing = {});

private:
    void applyLayout();

    QString m_title;
    QString m_printedOn;
    ReportContent m_content;
    QString m_formPath;
    QString m_formText;
    QString m_html;
    QPageLayout m_layout;
    std::unique_ptr<QTextDocument> m_document;
    qreal m_bodyHeight = 0;
    std::vector<ReportPageSlice> m_pages;
};

// The pages a print dialog's choice names, 1-based and in order: every page,
// the page shown (selection), or the range from..to clamped to the report.
// Empty when the range holds no page of the report.
QList<int> ReportPagesToPrint(int pageCount, bool selection, int currentPage, bool pageRange, int fromPage,
                              int toPage);

// Writes every page of the report into a PDF file. The file is written under
// a temporary name and renamed once complete, so that a failure leaves any
// earlier file as it was. Throws std::runtime_error with a French message.
void WriteReportPdf(ReportDocument &report, const QString &path);

// A layout stopped by the user: the report keeps its previous pages.
class ReportLayoutCancelled : public std::runtime_error
{
public:
    ReportLayoutCancelled()
        : std::runtime_error("Mise en pages du rapport annulée.")
    {}
};
