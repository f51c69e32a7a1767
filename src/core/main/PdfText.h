#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>

struct OcrResult;

// The resolution at which a PDF page without text is rendered for the recogniser.
constexpr int kPdfOcrDpi = 300;

// The text of a PDF, page after page.
struct PdfText
{
    bool ok = false;      // false: the document itself could not be read (see reason)
    QString text;         // the pages' texts, a blank line between two pages
    int pages = 0;        // pages read
    QStringList failures; // "page N : reason" for each page that could not be read
    QString reason;       // why the document could not be read at all
    // The page (from 0) where the reading stopped when its time was up, -1
    // once the last page is read. The next turn starts there.
    int nextPage = -1;
};

// Reads the text layer of each page of a PDF held in memory; a page without
// text is rendered at 300 dpi (less for a page larger than A3) and handed
// to `ocr`. A page that fails is recorded in `failures` and the others are
// kept. Safe from any thread (one document per call).
// A document of more than InputLimits::PdfPages pages is refused whole (ok
// false, the reason naming the limit) before any page is read.
// The reading starts at firstPage (from 0) and stops after the page during
// which the deadline passed: at least one page is read each turn, so that a
// long document goes forward turn after turn.
PdfText ReadPdfText(const QByteArray &pdf, const std::function<OcrResult(const QImage &page, int dpi)> &ocr,
                    int firstPage = 0, QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));
// "Le document PDF compte N pages : au-delà de la limite de 2000 pages."
QString PdfTooManyPagesText(qint64 pages);

// Whether the bytes start as a PDF does ("%PDF-" within the first kilobyte).
bool LooksLikePdf(const QByteArray &bytes);
