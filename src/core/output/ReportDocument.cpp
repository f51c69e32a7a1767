#include "output/ReportDocument.h"

#include "app/FileErrorText.h"
#include "storage/TextHelpers.h"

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
#include <QSaveFile>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include <QTextTable>

#include <cmath>
#include <stdexcept>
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

void ReportDocument::applyLayout()
{
    applyPageLayout(static_cast<ReportTextDocument &>(*m_document), m_layout);
}

std::unique_ptr<QTextDocument> ReportDocument::LayOut(const QString &html, const ReportImages &images,
                                                      const QPageLayout &layout, const KeepGoing &keepGoing)
{
    auto document = std::make_unique<ReportTextDocument>(images);
    render(*document, html, keepGoing);
    headingSizesFromStyle(*document);
    applyPageLayout(*document, layout, keepGoing);
    // The whole layout now, not at the first page shown.
    document->pageCount();
    return document;
}

void ReportDocument::loadForm(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw failure(QStringLiteral("Impossible de lire le modèle du rapport %1 : %2")
                          .arg(QFileInfo(path).fileName(), FileErrorText(file.error())));
    const QByteArray bytes = file.readAll();
    setFormText(DecodeUtf8OrWindows1252(bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes));
    m_formPath = path;
}

void ReportDocument::setFormText(const QString &form, const KeepGoing &keepGoing)
{
    const QString html = RenderReportForm(form, m_content.root);
    std::unique_ptr<QTextDocument> document = LayOut(html, m_content.images, m_layout, keepGoing);
    m_formText = form;
    m_html = html;
    m_document = std::move(document);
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
    const qreal height =
        paint.height() * kLayoutDpi / 72.0 - ReportDocument::HeaderHeight - ReportDocument::FooterHeight;
    document.maxWidth = width;
    document.setPageSize(QSizeF(width, qMax<qreal>(height, 100)));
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
    return qMax(1, m_document->pageCount());
}

void ReportDocument::paintPage(QPainter &painter, int page, qreal dpiX, qreal dpiY) const
{
    const QSizeF body = m_document->pageSize();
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

    // Body: the page's slice of the document.
    painter.save();
    painter.translate(0, HeaderHeight);
    const QRectF slice(0, (page - 1) * body.height(), body.width(), body.height());
    painter.setClipRect(QRectF(QPointF(0, 0), body));
    painter.translate(0, -slice.top());
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = slice;
    context.palette.setColor(QPalette::Text, Qt::black);
    m_document->documentLayout()->draw(&painter, context);
    painter.restore();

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
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw failure(QStringLiteral("Impossible d'écrire le fichier %1 : %2")
                          .arg(QDir::toNativeSeparators(path), FileErrorText(file.error())));
    bool painted = false;
    {
        QPdfWriter writer(&file);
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
        file.cancelWriting();
        throw failure(
            QStringLiteral("Impossible d'écrire le fichier %1.").arg(QDir::toNativeSeparators(path)));
    }
    if (!file.commit())
        throw failure(QStringLiteral("Impossible d'écrire le fichier %1 : %2")
                          .arg(QDir::toNativeSeparators(path), FileErrorText(file.error())));
}
