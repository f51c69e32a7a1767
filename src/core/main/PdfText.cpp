/*
 * Draws the text of a PDF held in memory through Poppler, page by page, and hands each page
 * without a text layer, rendered as a picture, to the given recogniser. A document that cannot be
 * opened, is locked or has too many pages ends the call with ok false and a reason. A page that
 * fails is recorded and skipped. A deadline can stop the reading between pages, and nextPage tells
 * the next call where to start.
 */
#include "main/PdfText.h"

#include "main/Ocr.h"
#include "storage/InputLimits.h"

#include <poppler/qt6/poppler-qt6.h>

#include <algorithm>
#include <memory>
#include <mutex>

bool LooksLikePdf(const QByteArray &bytes)
{
    // "%PDF-" is looked for anywhere in the first 1024 bytes, not only at the start.
    return bytes.left(1024).contains("%PDF-");
}

QString PdfTooManyPagesText(qint64 pages)
{
    return BeyondLimitText(QStringLiteral("Le document PDF compte %1 pages").arg(pages),
                           InputLimits::PdfPages, QStringLiteral("pages"));
}

PdfText ReadPdfText(const QByteArray &pdf, const std::function<OcrResult(const QImage &page, int dpi)> &ocr,
                    int firstPage, QDeadlineTimer deadline)
{
    // Poppler tells what it thinks of a damaged file in English on the error
    // output (the terminal of the window program); the reason given here is ours.
    static std::once_flag quiet;
    // call_once installs the silent handler a single time, even when several threads read
    // documents at once.
    std::call_once(
        quiet, [] { Poppler::setDebugErrorFunction([](const QString &, const QVariant &) {}, QVariant()); });
    PdfText result;
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(pdf);
    if (!document) {
        result.reason = QStringLiteral("Document PDF illisible : format inconnu ou fichier endommagé.");
        return result;
    }
    if (document->isLocked()) {
        result.reason = QStringLiteral("Document PDF protégé par un mot de passe.");
        return result;
    }
    const int count = document->numPages();
    // Checked before any page is touched, so a refused document costs no rendering.
    if (count > InputLimits::PdfPages) {
        result.reason = PdfTooManyPagesText(count);
        return result;
    }
    QStringList texts;
    // A negative firstPage reads from the first page.
    const int start = std::max(0, firstPage);
    for (int i = start; i < count; ++i) {
        // Time is up: the rest waits for the next turn.
        if (i > start && deadline.hasExpired()) {
            result.nextPage = i;
            break;
        }
        const auto failed = [&](const QString &why) {
            result.failures << QStringLiteral("page %1 : %2").arg(i + 1).arg(why);
        };
        const std::unique_ptr<Poppler::Page> page = document->page(i);
        if (!page) {
            failed(QStringLiteral("page illisible."));
            continue;
        }
        // An empty rectangle asks Poppler for the text of the whole page.
        QString text = page->text(QRectF());
        if (text.trimmed().isEmpty()) {
            // A scanned page: its picture is read by the recogniser, at
            // 300 dpi unless that would make it larger than A3.
            const QSizeF points = page->pageSizeF();
            // Points are 1/72 inch. An A4 page (595 x 842 points) is 8.26 x 11.69 inches: both A3
            // limits allow about 424 dpi, so 300 stays; an A2 page (23.39 inches long) is brought
            // down to about 212 dpi.
            const double longSide = std::max(points.width(), points.height()) / 72.0;
            const double shortSide = std::min(points.width(), points.height()) / 72.0;
            double dpi = kPdfOcrDpi;
            // A page of zero size keeps 300 dpi rather than dividing by zero.
            if (longSide > 0 && shortSide > 0)
                dpi = std::min({dpi, kOcrMaxLongSide / longSide, kOcrMaxShortSide / shortSide});
            const QImage picture = page->renderToImage(dpi, dpi);
            if (picture.isNull()) {
                failed(QStringLiteral("la page n'a pas pu être rendue en image."));
                continue;
            }
            const OcrResult read = ocr(picture, int(dpi));
            if (!read.ok) {
                failed(read.reason);
                continue;
            }
            text = read.text;
        }
        texts << text.trimmed();
        // Only pages that gave text are counted; a failed page adds nothing to texts.
        ++result.pages;
    }
    result.text = texts.join(QStringLiteral("\n\n"));
    // ok is true once the document opened, even when every page failed.
    result.ok = true;
    return result;
}
