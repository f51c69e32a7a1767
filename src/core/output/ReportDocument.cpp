#include "output/ReportDocument.h"

#include "output/ReportForms.h"
#include "storage/InputLimits.h"

#include "storage/FileErrorText.h"
#include "storage/TextHelpers.h"
#include "storage/WriteGuard.h"

#include <QAbstractTextDocumentLayout>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include <QTextTable>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace {

constexpr qreal kLayoutDpi = 96.0;
// QImage keeps its resolution in dots per metre.
constexpr int kLayoutDotsPerMetre = 3780; // 96.012 dpi

std::runtime_error failure(const QString &text)
{
    return std::runtime_error(text.toStdString());
}

} // namespace

// The text document of a report: it asks the report's pictures for the
// names the form writes into <img src>, decoding each the first time a page
// needs it (the document keeps it from then on). It holds its own copy of
// the pictures (shared, not copied byte by byte) and its own layout device.
class ReportTextDocument : public QTextDocument
{
public:
    explicit ReportTextDocument(const ReportImages &images)
        : m_images(images)
        , m_layoutDevice(1, 1, QImage::Format_RGB32)
    {
        m_layoutDevice.setDotsPerMeterX(kLayoutDotsPerMetre);
        m_layoutDevice.setDotsPerMeterY(kLayoutDotsPerMetre);
        documentLayout()->setPaintDevice(&m_layoutDevice);
        // Glyph advances as the font designs them, not as hinted on a screen:
        // the text keeps its width at the printer's resolution.
        setUseDesignMetrics(true);
        setDocumentMargin(0);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSizeF(9);
        setDefaultFont(font);
        // Lines break between words only: a word too long for its column
        // widens the column rather than being cut in two.
        QTextOption option = defaultTextOption();
        option.setWrapMode(QTextOption::WordWrap);
        setDefaultTextOption(option);
    }

    // The page's width: the widest a picture may print.
    qreal maxWidth = 0;

protected:
    QVariant loadResource(int type, const QUrl &name) override
    {
        const QString key = name.toString();
        if (type == QTextDocument::ImageResource && m_images.contains(key)) {
            QImage picture = m_images.picture(key);
            // A picture wider than the page would run off the paper: it is
            // shown at the page's width, every other one at its own size.
            if (maxWidth > 0 && picture.width() > maxWidth)
                picture = picture.scaledToWidth(int(maxWidth), Qt::SmoothTransformation);
            return picture;
        }
        return QTextDocument::loadResource(type, name);
    }

private:
    const ReportImages m_images;
    QImage m_layoutDevice;
};

namespace {

void render(QTextDocument &document, const QString &html, const ReportDocument::KeepGoing &keepGoing);
void applyPageLayout(ReportTextDocument &document, const QPageLayout &layout,
                     const ReportDocument::KeepGoing &keepGoing = {});

void headingSizesFromStyle(QTextDocument &document);

void goOnOrStop(const ReportDocument::KeepGoing &keepGoing)
{
    if (keepGoing && !keepGoing())
        throw ReportLayoutCancelled();
}

} // namespace

ReportDocument::ReportDocument(const QString &title, ReportContent content)
    : m_title(title)
    , m_printedOn(DateToDisplay(QDate::currentDate()))
    , m_content(std::move(content))
    , m_layout(DefaultPageLayout())
    , m_document(std::make_unique<ReportTextDocument>(m_content.images))
{
    applyLayout();
}

ReportDocument::~ReportDocument() = default;

QPageLayout ReportDocument::DefaultPageLayout()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15),
                       QPageLayout::Millimeter);
}

void ReportDocument::setPageLayout(const QPageLayout &layout)
{
    if (layout.isEquivalentTo(m_layout))
        return;
    m_layout = layout;
    applyLayout();
}

namespace {

qreal bodyHeightFor(const QPageLayout &layout)
{
    const QRectF paint = layout.paintRect(QPageLayout::Point);
    return qMax<qreal>(paint.height() * kLayoutDpi / 72.0 - ReportDocument::HeaderHeight -
                           ReportDocument::FooterHeight,
                       100);
}

} // namespace

void ReportDocument::applyLayout()
{
    applyPageLayout(static_cast<ReportTextDocument &>(*m_document), m_layout);
    m_bodyHeight = bodyHeightFor(m_layout);
    m_pages = CutIntoPages(*m_document, m_bodyHeight);
}

std::unique_ptr<QTextDocument> ReportDocument::LayOut(const QString &html, const ReportImages &images,
                                                      const QPageLayout &layout, const KeepGoing &keepGoing)
{
    auto document = std::make_unique<ReportTextDocument>(images);
    render(*document, html, keepGoing);
    headingSizesFromStyle(*document);
    applyPageLayout(*document, layout, keepGoing);
    // The whole layout now, not at the first page shown; a report beyond
    // the page bound goes no further (no preview, print or PDF of it).
    if (const int pages = document->pageCount(); pages > InputLimits::ReportPages)
        throw InputLimitError(BeyondLimitText(QStringLiteral("Le rapport compte %1 pages").arg(pages),
                                              InputLimits::ReportPages, QStringLiteral("pages")));
    return document;
}

void ReportDocument::loadForm(const QString &path)
{
    const QByteArray bytes = ReadReportFormBytes(path);
    setFormText(DecodeUtf8OrWindows1252(bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes));
    m_formPath = path;
}

void ReportDocument::setFormText(const QString &form, const KeepGoing &keepGoing)
{
    const QString html = RenderReportForm(form, m_content.root);
    std::unique_ptr<QTextDocument> document = LayOut(html, m_content.images, m_layout, keepGoing);
    const qreal bodyHeight = bodyHeightFor(m_layout);
    std::vector<ReportPageSlice> pages = CutIntoPages(*document, bodyHeight, keepGoing);
    m_formText = form;
    m_html = html;
    m_document = std::move(document);
    m_bodyHeight = bodyHeight;
    m_pages = std::move(pages);
}

namespace {

bool isVoidElement(QStringView name)
{
    static const char *const names[] = {"br",    "img", "hr",   "meta", "link",
                                        "input", "col", "area", "base", "wbr"};
    for (const char *n : names)
        if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The places between the top-level elements of a body text where it may be
// cut: after a closing tag that leaves no element open. A form that leaves
// an element unclosed simply gives fewer places, or none.
QList<qsizetype> topLevelCuts(QStringView body, qsizetype every)
{
    QList<qsizetype> cuts;
    int depth = 0;
    qsizetype last = 0;
    for (qsizetype i = 0; i < body.size(); ++i) {
        if (body[i] != u'<')
            continue;
        if (body.mid(i, 4) == QLatin1String("<!--")) {
            const qsizetype end = body.indexOf(QLatin1String("-->"), i + 4);
            if (end < 0)
                break;
            i = end + 2;
            continue;
        }
        const qsizetype end = body.indexOf(u'>', i);
        if (end < 0)
            break;
        const QStringView tag = body.mid(i + 1, end - i - 1);
        i = end;
        if (tag.startsWith(u'!') || tag.startsWith(u'?'))
            continue;
        const bool closing = tag.startsWith(u'/');
        QStringView name = closing ? tag.mid(1) : tag;
        qsizetype nameEnd = 0;
        while (nameEnd < name.size() && !name[nameEnd].isSpace() && name[nameEnd] != u'/')
            ++nameEnd;
        name = name.left(nameEnd);
        if (isVoidElement(name) || tag.endsWith(u'/'))
            continue;
        depth += closing ? -1 : 1;
        if (depth < 0)
            return {}; // not well nested: no cut is safe
        if (depth == 0 && closing && end + 1 - last >= every) {
            cuts << end + 1;
            last = end + 1;
        }
    }
    return cuts;
}

} // namespace

qsizetype ReportDocument::s_chunkSize = 512 * 1024;

namespace {

void render(QTextDocument &document, const QString &html, const ReportDocument::KeepGoing &keepGoing)
{
    const qsizetype chunkSize = ReportDocument::s_chunkSize;
    // A long page is read a piece at a time: the reader's working copy of a
    // whole list of thousands of articles would take several hundred
    // megabytes. The pieces are cut between top-level elements and read
    // with the page's style sheet, so the document is the one the whole
    // page gives.
    const qsizetype bodyTag = html.indexOf(QLatin1String("<body"), 0, Qt::CaseInsensitive);
    const qsizetype bodyStart = bodyTag < 0 ? -1 : html.indexOf(u'>', bodyTag) + 1;
    const qsizetype bodyEnd = html.lastIndexOf(QLatin1String("</body"), -1, Qt::CaseInsensitive);
    // No page size, no layout: the document is laid out once, at the end,
    // rather than again after each piece.
    document.setPageSize(QSizeF());
    QList<qsizetype> cuts;
    if (bodyStart > 0 && bodyEnd > bodyStart && bodyEnd - bodyStart > chunkSize)
        cuts = topLevelCuts(QStringView(html).mid(bodyStart, bodyEnd - bodyStart), chunkSize);
    if (cuts.isEmpty()) {
        document.setDefaultStyleSheet(QString());
        document.setHtml(html);
        return;
    }

    QString styles;
    for (qsizetype at = html.indexOf(QLatin1String("<style"), 0, Qt::CaseInsensitive);
         at >= 0 && at < bodyStart; at = html.indexOf(QLatin1String("<style"), at + 6, Qt::CaseInsensitive)) {
        const qsizetype open = html.indexOf(u'>', at) + 1;
        const qsizetype close = html.indexOf(QLatin1String("</style"), open, Qt::CaseInsensitive);
        if (open <= 0 || close < 0)
            break;
        styles += html.mid(open, close - open) + u'\n';
    }
    document.setDefaultStyleSheet(styles);
    const qsizetype first = bodyStart + cuts.first();
    document.setHtml(html.left(first) + html.mid(bodyEnd));
    QTextCursor cursor(&document);
    for (int i = 0; i < cuts.size(); ++i) {
        const qsizetype from = bodyStart + cuts.at(i);
        const qsizetype to = i + 1 < cuts.size() ? bodyStart + cuts.at(i + 1) : bodyEnd;
        // The first block of a piece joins the block where it is put: a
        // one-letter paragraph goes first and is taken out again, so that
        // the piece's own first block keeps its format. The body element
        // gives the piece the body's style, as the whole page does.
        goOnOrStop(keepGoing);
        cursor.movePosition(QTextCursor::End);
        const int joint = cursor.position();
        cursor.insertHtml(QStringLiteral("<html><body><p>x</p>") + html.mid(from, to - from) +
                          QStringLiteral("</body></html>"));
        cursor.setPosition(joint);
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
}

} // namespace

namespace {

// A heading prints at the size its form's style gives it: the reader keeps
// the heading's own relative size beside it, which would win.
void headingSizesFromStyle(QTextDocument &document)
{
    // One edit for all: the document is laid out once, not after each change.
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() == 0)
            continue;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat format = fragment.charFormat();
            if (!format.hasProperty(QTextFormat::FontSizeAdjustment) ||
                !format.hasProperty(QTextFormat::FontPointSize))
                continue;
            format.clearProperty(QTextFormat::FontSizeAdjustment);
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(format);
        }
    }
    cursor.endEditBlock();
}

void applyPageLayout(ReportTextDocument &document, const QPageLayout &layout,
                     const ReportDocument::KeepGoing &keepGoing)
{
    const QRectF paint = layout.paintRect(QPageLayout::Point);
    const qreal width = paint.width() * kLayoutDpi / 72.0;
    document.maxWidth = width;
    // No page height: the body is laid out as one strip, which CutIntoPages
    // cuts where a page may end (the text layout's own pages would cut a
    // table row in two and leave a heading alone at the foot of a page).
    document.setPageSize(QSizeF(width, -1));
    // The layout is made as far as asked: a step at a time, so that a long
    // report can be stopped.
    QAbstractTextDocumentLayout *textLayout = document.documentLayout();
    int step = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        if (++step % 500 == 0) {
            textLayout->blockBoundingRect(block);
            goOnOrStop(keepGoing);
        }
}

} // namespace

int ReportDocument::pageCount() const
{
    return qMax(1, int(m_pages.size()));
}

void ReportDocument::paintPage(QPainter &painter, int page, qreal dpiX, qreal dpiY) const
{
    const QSizeF body(m_document->pageSize().width(), m_bodyHeight);
    const int pages = pageCount();
    painter.save();
    painter.scale(dpiX / kLayoutDpi, dpiY / kLayoutDpi);

    // Header: the title on the left, the day on the right, a rule below.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QRectF header(0, 0, body.width(), HeaderHeight - 10);
    painter.drawText(header, Qt::AlignLeft | Qt::AlignVCenter, m_title);
    font.setBold(false);
    font.setPixelSize(10);
    painter.setFont(font);
    painter.drawText(header, Qt::AlignRight | Qt::AlignVCenter, m_printedOn);
    painter.setPen(QPen(QColor(0x40, 0x40, 0x40), 0.8));
    painter.drawLine(QPointF(0, HeaderHeight - 6), QPointF(body.width(), HeaderHeight - 6));

    // Body: the page's strip of the document, below the header rows of the
    // table it continues, when it has some.
    const ReportPageSlice slice =
        page >= 1 && page <= int(m_pages.size()) ? m_pages[size_t(page - 1)] : ReportPageSlice();
    const auto drawStrip = [&](qreal at, qreal top, qreal bottom) {
        if (bottom <= top)
            return;
        painter.save();
        painter.translate(0, HeaderHeight + at);
        painter.setClipRect(QRectF(0, 0, body.width(), bottom - top));
        painter.translate(0, -top);
        QAbstractTextDocumentLayout::PaintContext context;
        // The layout draws what touches its clip: a block that ends where the
        // strip starts would be written (hidden) into a PDF's text twice.
        context.clip = QRectF(0, top + 1, body.width(), qMax<qreal>(0.01, bottom - top - 2));
        context.palette.setColor(QPalette::Text, Qt::black);
        m_document->documentLayout()->draw(&painter, context);
        painter.restore();
    };
    drawStrip(0, slice.headerTop, slice.headerBottom);
    drawStrip(qMax<qreal>(0, slice.headerBottom - slice.headerTop), slice.top, slice.bottom);

    // Footer: a rule and the page number.
    const qreal top = HeaderHeight + body.height();
    painter.setPen(QPen(QColor(0x40, 0x40, 0x40), 0.8));
    painter.drawLine(QPointF(0, top + 6), QPointF(body.width(), top + 6));
    painter.setPen(Qt::black);
    painter.drawText(QRectF(0, top + 8, body.width(), FooterHeight - 8), Qt::AlignCenter,
                     QStringLiteral("Page %1 / %2").arg(page).arg(pages));
    painter.restore();
}

bool ReportDocument::print(QPagedPaintDevice &device, const QList<int> &pages, int copies)
{
    if (pages.isEmpty())
        return true;
    // The body is laid out for the device's page, so that a paper size chosen
    // in the print dialog is filled as it would be in the preview.
    setPageLayout(device.pageLayout());
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    const qreal dpiX = device.logicalDpiX();
    const qreal dpiY = device.logicalDpiY();
    bool first = true;
    for (int copy = 0; copy < qMax(1, copies); ++copy) {
        for (int page : pages) {
            if (page < 1 || page > pageCount())
                continue;
            if (!first && !device.newPage()) {
                painter.end();
                return false;
            }
            first = false;
            paintPage(painter, page, dpiX, dpiY);
        }
    }
    return painter.end();
}

QList<int> ReportPagesToPrint(int pageCount, bool selection, int currentPage, bool pageRange, int fromPage,
                              int toPage)
{
    QList<int> pages;
    if (pageCount <= 0)
        return pages;
    if (selection) {
        pages << qBound(1, currentPage, pageCount);
        return pages;
    }
    int first = 1;
    int last = pageCount;
    // A range of 0..0 is how print dialogs say "no range chosen".
    if (pageRange && (fromPage > 0 || toPage > 0)) {
        first = qMax(1, fromPage);
        last = toPage > 0 ? qMin(pageCount, toPage) : pageCount;
    }
    for (int page = first; page <= last; ++page)
        pages << page;
    return pages;
}

void WriteReportPdf(ReportDocument &report, const QString &path)
{
    GuardedFile file(path, WritePurpose::Output);
    file.open();
    bool painted = false;
    {
        QPdfWriter writer(&file.device());
        writer.setPageLayout(report.pageLayout());
        writer.setResolution(300);
        writer.setTitle(report.title());
        writer.setCreator(QStringLiteral("Brightfen Gazeta"));
        QList<int> pages;
        for (int page = 1; page <= report.pageCount(); ++page)
            pages << page;
        painted = report.print(writer, pages);
    }
    if (!painted) {
        file.cancel();
        throw failure(
            QStringLiteral("Impossible d'écrire le fichier %1.").arg(QDir::toNativeSeparators(path)));
    }
    file.commit();
}

namespace {

// A stretch of the body no page may end inside (an open interval: a page may
// end at its top or its bottom).
struct Span
{
    qreal top;
    qreal bottom;
};

constexpr qreal kEpsilon = 0.01;

// The spans merged where they overlap, sorted: a page may end at a point
// outside every merged span, and the last such point at or above y is the
// top of the merged span holding y (or y itself).
std::vector<Span> united(std::vector<Span> spans)
{
    std::sort(spans.begin(), spans.end(), [](const Span &a, const Span &b) { return a.top < b.top; });
    std::vector<Span> merged;
    merged.reserve(spans.size());
    for (const Span &span : spans) {
        if (span.bottom - span.top <= kEpsilon)
            continue;
        if (!merged.empty() && span.top < merged.back().bottom - kEpsilon)
            merged.back().bottom = qMax(merged.back().bottom, span.bottom);
        else
            merged.push_back(span);
    }
    return merged;
}

qreal lastFreeAtOrAbove(const std::vector<Span> &spans, qreal y)
{
    auto after =
        std::upper_bound(spans.begin(), spans.end(), y, [](qreal v, const Span &s) { return v < s.top; });
    if (after == spans.begin())
        return y;
    const Span &span = *(after - 1);
    return y > span.top + kEpsilon && y < span.bottom - kEpsilon ? span.top : y;
}

// A table's row boundaries: boundary r is the top edge of row r, the last one
// the bottom edge of the last row.
struct TableRows
{
    std::vector<qreal> edges;
    int headerRows = 0;
};

QTextBlock firstBlockOf(const QTextTableCell &cell)
{
    return cell.firstCursorPosition().block();
}

QTextBlock lastBlockOf(const QTextTableCell &cell)
{
    return cell.lastCursorPosition().block();
}

} // namespace

std::vector<ReportPageSlice> CutIntoPages(QTextDocument &document, qreal bodyHeight,
                                          const std::function<bool()> &keepGoing)
{
    QAbstractTextDocumentLayout *layout = document.documentLayout();
    const qreal end = layout->documentSize().height();
    std::vector<Span> lines;  // each line of text (a picture sits on a line)
    std::vector<Span> rows;   // each table row, each cell spanning rows, each floating picture
    std::vector<Span> groups; // a heading with what follows it
    std::vector<Span> shortGroups;
    std::vector<qreal> forced; // pages the form asks to end
    struct Header
    {
        qreal top, bottom, tableBottom;
    };
    std::vector<Header> headers;
    std::unordered_map<const QTextTable *, TableRows> tables;

    // The tables, through the frames (a table inside a cell included).
    std::vector<QTextFrame *> frames{document.rootFrame()};
    while (!frames.empty()) {
        QTextFrame *frame = frames.back();
        frames.pop_back();
        for (QTextFrame *child : frame->childFrames())
            frames.push_back(child);
        const QRectF box = layout->frameBoundingRect(frame);
        if (frame != document.rootFrame()) {
            const QTextFrameFormat::PageBreakFlags policy = frame->frameFormat().pageBreakPolicy();
            if (policy & QTextFormat::PageBreak_AlwaysBefore)
                forced.push_back(box.top());
            if (policy & QTextFormat::PageBreak_AlwaysAfter)
                forced.push_back(box.bottom());
        }
        auto *table = qobject_cast<QTextTable *>(frame);
        // A floating picture beside the text is printed whole.
        if (!table && frame != document.rootFrame() &&
            frame->frameFormat().position() != QTextFrameFormat::InFlow)
            rows.push_back({box.top() - 2, box.bottom() + 2}); // its edge is drawn a little outside
        if (!table || table->rows() == 0)
            continue;
        const int rowCount = table->rows();
        const QTextTableFormat format = table->format();
        std::vector<qreal> contentTop(rowCount, std::numeric_limits<qreal>::max());
        std::vector<qreal> contentBottom(rowCount, std::numeric_limits<qreal>::lowest());
        std::vector<qreal> above(rowCount, 0);
        std::vector<QTextTableCell> cells;
        for (int r = 0; r < rowCount; ++r)
            for (int c = 0; c < table->columns(); ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                if (!cell.isValid() || cell.row() != r || cell.column() != c)
                    continue;
                cells.push_back(cell);
                const QRectF first = layout->blockBoundingRect(firstBlockOf(cell));
                const QRectF last = layout->blockBoundingRect(lastBlockOf(cell));
                const int lastRow = qMin(rowCount - 1, r + cell.rowSpan() - 1);
                contentTop[r] = qMin(contentTop[r], first.top());
                contentBottom[lastRow] = qMax(contentBottom[lastRow], last.bottom());
                const QTextTableCellFormat cellFormat = cell.format().toTableCellFormat();
                const qreal padding = cellFormat.hasProperty(QTextFormat::TableCellTopPadding)
                                          ? cellFormat.topPadding()
                                          : format.cellPadding();
                above[r] =
                    qMax(above[r], padding + format.border() + firstBlockOf(cell).blockFormat().topMargin());
            }
        // Rows without a cell of their own (all spanned) take their
        // neighbour's edges.
        TableRows &edges = tables[table];
        edges.edges.resize(size_t(rowCount) + 1);
        qreal previousBottom = box.top();
        for (int r = 0; r < rowCount; ++r) {
            qreal top = contentTop[r] == std::numeric_limits<qreal>::max() ? previousBottom
                                                                           : contentTop[r] - above[r];
            top = qBound(previousBottom, top, qMax(previousBottom, contentTop[r]));
            edges.edges[size_t(r)] = top;
            if (contentBottom[r] != std::numeric_limits<qreal>::lowest())
                previousBottom = qMax(top, contentBottom[r]);
            else
                previousBottom = top;
        }
        edges.edges[size_t(rowCount)] =
            qMax(previousBottom, qMin(box.bottom(), previousBottom + format.cellPadding() + format.border()));
        for (int r = 0; r < rowCount; ++r)
            rows.push_back({edges.edges[size_t(r)], edges.edges[size_t(r) + 1]});
        for (const QTextTableCell &cell : cells)
            if (cell.rowSpan() > 1)
                rows.push_back({edges.edges[size_t(cell.row())],
                                edges.edges[size_t(qMin(rowCount, cell.row() + cell.rowSpan()))]});
        const int headerRows = format.headerRowCount();
        if (headerRows > 0 && headerRows < rowCount) {
            edges.headerRows = headerRows;
            // The header rows stay with the first row below them.
            groups.push_back({edges.edges[0], edges.edges[size_t(headerRows) + 1]});
            if (frame->parentFrame() == document.rootFrame())
                headers.push_back(
                    {edges.edges[0], edges.edges[size_t(headerRows)], edges.edges[size_t(rowCount)]});
        }
    }

    // The lines, and what each heading keeps with it.
    const auto firstLineBottom = [layout](const QTextBlock &block) {
        const QRectF box = layout->blockBoundingRect(block);
        const QTextLayout *text = block.layout();
        if (!text || text->lineCount() == 0)
            return box.bottom();
        const QTextLine line = text->lineAt(0);
        return box.top() - text->boundingRect().top() + line.y() + line.height();
    };
    int step = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (++step % 2000 == 0 && keepGoing && !keepGoing())
            throw ReportLayoutCancelled();
        const QRectF box = layout->blockBoundingRect(block);
        const QTextLayout *text = block.layout();
        const qreal origin = box.top() - (text ? text->boundingRect().top() : 0);
        if (text)
            for (int i = 0; i < text->lineCount(); ++i) {
                const QTextLine line = text->lineAt(i);
                lines.push_back({origin + line.y(), origin + line.y() + line.height()});
            }
        const QTextFormat::PageBreakFlags policy = block.blockFormat().pageBreakPolicy();
        if (policy & QTextFormat::PageBreak_AlwaysBefore)
            forced.push_back(box.top());
        if (policy & QTextFormat::PageBreak_AlwaysAfter)
            forced.push_back(box.bottom());
        if (block.blockFormat().headingLevel() == 0)
            continue;
        // The first thing after the heading: a table's first row (below
        // its header rows), or a paragraph's first line.
        QTextBlock next = block.next();
        for (int skipped = 0; next.isValid() && skipped < 8 && next.text().trimmed().isEmpty() &&
                              !QTextCursor(next).currentTable();
             ++skipped)
            next = next.next();
        if (!next.isValid())
            continue;
        qreal groupBottom = firstLineBottom(next);
        const qreal shortBottom = groupBottom;
        const QTextTable *table = QTextCursor(next).currentTable();
        if (table && QTextCursor(block).currentTable() != table) {
            const auto found = tables.find(table);
            if (found != tables.end()) {
                const std::vector<qreal> &edges = found->second.edges;
                groupBottom = edges[size_t(qMin<qsizetype>(found->second.headerRows + 1, edges.size() - 1))];
            }
        }
        groups.push_back({box.top(), qMax(groupBottom, box.bottom())});
        shortGroups.push_back({box.top(), qMax(shortBottom, box.bottom())});
    }

    // What does not fit on a page is let go: a row taller than a page is
    // cut between its lines, a heading then keeps only the first line after
    // it.
    const auto fitting = [bodyHeight](std::vector<Span> spans) {
        spans.erase(std::remove_if(spans.begin(), spans.end(),
                                   [bodyHeight](const Span &s) { return s.bottom - s.top > bodyHeight; }),
                    spans.end());
        return spans;
    };
    std::vector<Span> strict = fitting(rows);
    for (size_t i = 0; i < groups.size(); ++i) {
        if (groups[i].bottom - groups[i].top <= bodyHeight)
            strict.push_back(groups[i]);
        else if (i < shortGroups.size() && shortGroups[i].bottom - shortGroups[i].top <= bodyHeight)
            strict.push_back(shortGroups[i]);
    }
    std::vector<Span> rowsAndLines = fitting(rows);
    rowsAndLines.insert(rowsAndLines.end(), lines.begin(), lines.end());
    strict.insert(strict.end(), lines.begin(), lines.end());
    const std::vector<std::vector<Span>> levels{united(std::move(strict)), united(std::move(rowsAndLines)),
                                                united(std::move(lines))};
    std::sort(forced.begin(), forced.end());
    std::sort(headers.begin(), headers.end(), [](const Header &a, const Header &b) { return a.top < b.top; });

    std::vector<ReportPageSlice> pages;
    qreal top = 0;
    size_t nextForced = 0;
    size_t nextHeader = 0;
    while (true) {
        ReportPageSlice page;
        page.top = top;
        // A page that starts inside a table's rows first repeats its header.
        while (nextHeader < headers.size() && headers[nextHeader].tableBottom <= top + kEpsilon)
            ++nextHeader;
        qreal room = bodyHeight;
        if (nextHeader < headers.size() && headers[nextHeader].bottom <= top + kEpsilon &&
            headers[nextHeader].bottom - headers[nextHeader].top <= bodyHeight / 3) {
            page.headerTop = headers[nextHeader].top;
            page.headerBottom = headers[nextHeader].bottom;
            room -= page.headerBottom - page.headerTop;
        }
        while (nextForced < forced.size() && forced[nextForced] <= top + kEpsilon)
            ++nextForced;
        const qreal limit = top + room;
        qreal cut = limit;
        if (nextForced < forced.size() && forced[nextForced] <= limit &&
            forced[nextForced] < end - kEpsilon) {
            cut = forced[nextForced];
        } else if (limit >= end - kEpsilon) {
            cut = end;
        } else {
            for (const std::vector<Span> &level : levels) {
                const qreal free = lastFreeAtOrAbove(level, limit);
                if (free > top + kEpsilon) {
                    cut = free;
                    break;
                }
            }
        }
        page.bottom = cut;
        pages.push_back(page);
        if (cut >= end - kEpsilon)
            break;
        top = cut;
    }
    return pages;
}
