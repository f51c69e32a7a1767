#pragma once

#include <QByteArray>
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
};

// Reads the text layer of each page of a PDF held in memory; a page without
// text is rendered at 300 dpi (less for a page larger than A3) and handed
// to `ocr`. A page that fails is recorded in `failures` and the others are
// kept. Safe from any thread (one document per call).
PdfText ReadPdfText(const QByteArray &pdf, const std::function<OcrResult(const QImage &page, int dpi)> &ocr);

// Whether the bytes start as a PDF does ("%PDF-" within the first kilobyte).
bool LooksLikePdf(const QByteArray &bytes);
