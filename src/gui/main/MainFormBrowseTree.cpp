// The browse tree of the main window (Tree_Global): groups of magazines,
// publishers, authors, categories, locations and all articles; a click lists
// the open dossier's articles under a node, and a click on an article makes
// it the current one.

#include "main/MainForm.h"

#include "app/AppContext.h"
#include "main/BrowseTree.h"
#include "storage/DataModule1.h"
#include "storage/Dataset.h"
#include "storage/DbError.h"
#include "toolkit/Dialogs.h"
#include "ui_MainForm.h"

#include <QAction>
#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QTreeView>

#include <functional>

namespace {

// ---------------------------------------------------------------- pictures

constexpr qreal kImageScale = 2.0; // drawn at twice the size: sharp on dense screens

QImage blankImage()
{
    // A logical 16 by 16 image at ratio 2 holds 32 by 32 pixels, so the drawing code can use
    // 16-unit coordinates.
    QImage image(QSize(16, 16) * kImageScale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(kImageScale);
    // Filling with transparency leaves only the drawn shapes visible in the tree.
    image.fill(Qt::transparent);
    return image;
}

void drawFolder(QPainter &p, const QColor &colour)
{
    // The back with its tab gets a darker fill; the front panel at 416 covers its lower part, from
    // 6.5 to 13.5.
    p.setPen(QPen(colour.darker(170), 0.9));
    p.setBrush(colour.darker(115));
    QPainterPath back;
    back.moveTo(1.5, 3.5);
    back.lineTo(5.5, 3.5);
    back.lineTo(7, 5);
    back.lineTo(14.5, 5);
    back.lineTo(14.5, 13.5);
    back.lineTo(1.5, 13.5);
    back.closeSubpath();
    p.drawPath(back);
    p.setBrush(colour);
    p.drawRect(QRectF(1.5, 6.5, 13, 7));
}

void drawPage(QPainter &p, const QRectF &r, int lines)
{
    const QColor ink(0x4a, 0x55, 0x68);
    p.setPen(QPen(ink, 0.9));
    p.setBrush(Qt::white);
    QPainterPath page;
    page.moveTo(r.left(), r.top());
    // The page's top right corner is cut 3 units in.
    page.lineTo(r.right() - 3, r.top());
    page.lineTo(r.right(), r.top() + 3);
    page.lineTo(r.right(), r.bottom());
    page.lineTo(r.left(), r.bottom());
    page.closeSubpath();
    p.drawPath(page);
    p.setPen(QPen(QColor(0x8f, 0x9a, 0xac), 0.8));
    for (int i = 0; i < lines; ++i) {
        // Lines start 3.5 under the top, 2.2 apart: for the top 3.5 in ImgAll the four lines fall
        // at 7, 9.2, 11.4 and 13.6.
        const qreal y = r.top() + 3.5 + i * 2.2;
        p.drawLine(QPointF(r.left() + 2, y), QPointF(r.right() - 2, y));
    }
}

void drawPerson(QPainter &p, const QPointF &at, qreal scale, const QColor &colour)
{
    p.setPen(QPen(colour.darker(160), 0.8));
    p.setBrush(colour);
    // The head spans 4.6 times scale from 6 times scale above the anchor: at (8, 9.5) and scale 1
    // it fills x 5.7 to 10.3, y 3.5 to 8.1.
    p.drawEllipse(QRectF(at.x() - 2.3 * scale, at.y() - 6 * scale, 4.6 * scale, 4.6 * scale));
    QPainterPath body;
    body.moveTo(at.x() - 4.5 * scale, at.y() + 4.5 * scale);
    // The shoulders curve up to 1.2 times scale above the anchor and the body ends 4.5 times scale
    // below it, at 14 for the full-size figure.
    body.cubicTo(at.x() - 4.5 * scale, at.y() - 1.2 * scale, at.x() + 4.5 * scale, at.y() - 1.2 * scale,
                 at.x() + 4.5 * scale, at.y() + 4.5 * scale);
    body.closeSubpath();
    p.drawPath(body);
}

void drawBuilding(QPainter &p, const QRectF &r, const QColor &colour)
{
    p.setPen(QPen(colour.darker(170), 0.9));
    p.setBrush(colour);
    p.drawRect(r);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xfd, 0xf3, 0xc8));
    // The width is split into fifths, and the two window columns start at the first and third
    // fifth, each 0.9 of a fifth wide.
    const qreal w = r.width() / 5;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 2; ++col)
            p.drawRect(QRectF(r.left() + w * (1 + 2 * col) - 0.3, r.top() + 1.5 + row * r.height() / 3.6,
                              w * 0.9, r.height() / 7));
}

void drawNewspaper(QPainter &p, const QRectF &r)
{
    const QColor ink(0x3a, 0x46, 0x5a);
    p.setPen(QPen(ink, 0.9));
    p.setBrush(QColor(0xf4, 0xf1, 0xe8));
    p.drawRect(r);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xb2, 0x3a, 0x2e));
    // A band 2.2 high across the top, inset 1.5 on each side.
    p.drawRect(QRectF(r.left() + 1.5, r.top() + 1.5, r.width() - 3, 2.2));
    p.setPen(QPen(QColor(0x7c, 0x86, 0x98), 0.8));
    for (int i = 0; i < 3; ++i) {
        const qreal y = r.top() + 5.5 + i * 2.2;
        // Each text line is split into two columns at the centre, with a gap of 1.4 between them.
        p.drawLine(QPointF(r.left() + 1.5, y), QPointF(r.center().x() - 0.7, y));
        p.drawLine(QPointF(r.center().x() + 0.7, y), QPointF(r.right() - 1.5, y));
    }
}

void drawPin(QPainter &p, const QPointF &tip, qreal scale, const QColor &colour)
{
    p.setPen(QPen(colour.darker(170), 0.8));
    p.setBrush(colour);
    QPainterPath pin;
    pin.moveTo(tip);
    // Two curves from the tip make a drop 11 times scale tall and 10 times scale wide: at tip
    // (11.5, 15) and scale 0.65 its top is at 7.85.
    pin.cubicTo(tip + QPointF(-5 * scale, -5 * scale), tip + QPointF(-5 * scale, -11 * scale),
                tip + QPointF(0, -11 * scale));
    pin.cubicTo(tip + QPointF(5 * scale, -11 * scale), tip + QPointF(5 * scale, -5 * scale), tip);
    p.drawPath(pin);
    p.setBrush(Qt::white);
    // The hole sits 7.3 times scale above the tip.
    p.drawEllipse(tip + QPointF(0, -7.3 * scale), 1.6 * scale, 1.6 * scale);
}

void drawTag(QPainter &p, const QPointF &at, qreal scale, const QColor &colour)
{
    p.setPen(QPen(colour.darker(170), 0.8));
    p.setBrush(colour);
    QPolygonF tag;
    // A pentagon 9 times scale wide and 8 high, pointing right, with a hole near the point.
    tag << at + QPointF(0, 0) << at + QPointF(5 * scale, 0) << at + QPointF(9 * scale, 4 * scale)
        << at + QPointF(5 * scale, 8 * scale) << at + QPointF(0, 8 * scale);
    p.drawPolygon(tag);
    p.setBrush(Qt::white);
    p.drawEllipse(at + QPointF(5.2 * scale, 4 * scale), 1.1 * scale, 1.1 * scale);
}

// The 13 fixed pictures of the tree's image list, by their indexes.
QList<QImage> browseTreeImages()
{
    const QColor folder(0xf2, 0xc6, 0x5a);
    QList<QImage> images;
    // Indexes 0 to 2 get a plain folder; any index no case lists stays transparent.
    for (int i = 0; i < BrowseFixedImageCount; ++i) {
        QImage image = blankImage();
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        switch (i) {
        case 0:
        case 1:
        case 2:
            drawFolder(p, folder);
            break;
        case ImgAuthors:
            drawFolder(p, folder);
            drawPerson(p, QPointF(11.3, 11.2), 0.6, QColor(0x4f, 0x7c, 0xc4));
            break;
        case ImgAuthor:
            drawPerson(p, QPointF(8, 9.5), 1.0, QColor(0x4f, 0x7c, 0xc4));
            break;
        case ImgPublishers:
            drawFolder(p, folder);
            drawBuilding(p, QRectF(9, 7.5, 5.5, 7), QColor(0x9c, 0x6b, 0x3f));
            break;
        case ImgPublisher:
            drawBuilding(p, QRectF(3.5, 2, 9, 12.5), QColor(0x9c, 0x6b, 0x3f));
            break;
        case ImgLocations:
            drawFolder(p, folder);
            drawPin(p, QPointF(11.5, 15), 0.65, QColor(0xd2, 0x4a, 0x3c));
            break;
        case ImgCategories:
            drawFolder(p, folder);
            drawTag(p, QPointF(8.2, 8.5), 0.75, QColor(0x3f, 0x9c, 0x6a));
            break;
        case ImgMagazines:
            drawFolder(p, folder);
            drawNewspaper(p, QRectF(8.5, 7.5, 6.5, 7));
            break;
        case ImgMagazine:
            drawNewspaper(p, QRectF(1.5, 2.5, 13, 11));
            break;
        case ImgAll:
            drawPage(p, QRectF(5.5, 1.5, 9, 11), 0);
            drawPage(p, QRectF(3.5, 2.5, 9, 11), 0);
            drawPage(p, QRectF(1.5, 3.5, 9, 11), 4);
            break;
        case ImgArticle:
            drawPage(p, QRectF(3, 1.5, 10, 13), 5);
            break;
        default:
            break;
        }
        // The painter is ended before the image is added, so the list gets the finished picture.
        p.end();
        images << image;
    }
    return images;
}

// Key releases in the tree and mouse presses on its nodes, for which the
// tree has no signals.
class TreeEvents : public QObject
{
public:
    TreeEvents(QObject *parent, std::function<void()> keyUp, std::function<void()> mouseDown)
        : QObject(parent)
        , m_keyUp(std::move(keyUp))
        , m_mouseDown(std::move(mouseDown))
    {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Every key release and every mouse press runs its callback, and the event still reaches
        // the tree.
        if (event->type() == QEvent::KeyRelease)
            m_keyUp();
        else if (event->type() == QEvent::MouseButtonPress)
            m_mouseDown();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_keyUp;
    std::function<void()> m_mouseDown;
};

} // namespace

// ---------------------------------------------------------------- building

void TMainForm::createBrowseTree()
{
    QTreeView *tree = m_ui->Tree_Global;
    m_browseTree = new BrowseTreeModel(m_context, this);
    m_browseTree->setFixedImages(browseTreeImages());
    tree->setModel(m_browseTree);
    // The icon size matches the images' logical 16 by 16.
    tree->setIconSize(QSize(16, 16));
    tree->setUniformRowHeights(true);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);

    connect(tree, &QTreeView::clicked, this, &TMainForm::Tree_GlobalClick);
    connect(tree, &QTreeView::collapsed, this, &TMainForm::Tree_GlobalCollapsing);
    // A collapse only holds back the click of the gesture that made it: a
    // new press starts afresh.
    auto *events = new TreeEvents(
        tree, [this] { Tree_GlobalKeyUp(); }, [this] { m_treeCollapsing = false; });
    tree->installEventFilter(events);
    // Key events reach the tree itself, but mouse presses reach its viewport, so the filter
    // watches both.
    tree->viewport()->installEventFilter(events);
    connect(action("Popup_Tree_Refresh"), &QAction::triggered, this, &TMainForm::Popup_Tree_RefreshClick);
}

void TMainForm::BuildBrowseTree()
{
    // Clearing the flag keeps a collapse from before the rebuild from swallowing the next click.
    m_treeCollapsing = false;
    if (!m_browseTree || !m_context.dataModule)
        return;
    // With no dossier open, the tree is only emptied.
    if (m_context.CurrentDossierId < 0) {
        m_browseTree->clear();
        return;
    }
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    try {
        m_browseTree->BuildBrowseTree();
    } catch (const DbError &e) {
        error = e.message();
    }
    // The cursor is restored before any message box appears; a DbError with an empty message shows
    // nothing.
    QGuiApplication::restoreOverrideCursor();
    if (!error.isEmpty())
        Dialogs::instance().error(this, error);
}

void TMainForm::clearBrowseTree()
{
    m_treeCollapsing = false;
    if (m_browseTree)
        m_browseTree->clear();
}

void TMainForm::Popup_Tree_RefreshClick()
{
    clearBrowseTree();
    // Rebuilding the tree is followed by requerying the article, which keeps its position.
    BuildBrowseTree();
    reopenArticle();
}

void TMainForm::reopenArticle()
{
    if (!m_context.dataModule)
        return;
    Dataset &article = m_context.dataModule->Article();
    if (!article.isOpen() || IsDataSetEmpty(article))
        return;
    try {
        // Reopening throws a pending change away: it is saved first.
        PostIfEditing(article);
        RequeryKeepPosition(article);
    } catch (const DbError &e) {
        Dialogs::instance().error(this, e.message());
    }
    UpdateControls();
}

// ---------------------------------------------------------------- clicks

void TMainForm::Tree_GlobalCollapsing()
{
    // The click of the gesture that collapses a node lists nothing.
    m_treeCollapsing = true;
}

void TMainForm::Tree_GlobalClick(const QModelIndex &index)
{
    if (!m_browseTree || !index.isValid())
        return;
    // The flag set by a collapse swallows just this one click, then is cleared.
    if (m_treeCollapsing) {
        m_treeCollapsing = false;
        return;
    }
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    try {
        // A node is expanded only when listing its articles found at least one row.
        if (m_browseTree->ListArticles(index).rows > 0)
            m_ui->Tree_Global->expand(index);
    } catch (const DbError &e) {
        error = e.message();
    }
    QGuiApplication::restoreOverrideCursor();
    if (!error.isEmpty())
        Dialogs::instance().error(this, error);
    // Even after an error, a selected article node still becomes the current article.
    showTreeArticle();
    m_treeCollapsing = false;
    UpdateControls();
}

void TMainForm::Tree_GlobalKeyUp()
{
    // Releasing an arrow key makes the article under the new current node the current article.
    showTreeArticle();
}

void TMainForm::showTreeArticle()
{
    if (!m_browseTree || !m_context.dataModule)
        return;
    const QModelIndex current = m_ui->Tree_Global->currentIndex();
    const DataTree data = m_browseTree->dataTree(current);
    // Only article nodes move the article dataset; group nodes are ignored.
    if (data.kind != BrowseKind::Article)
        return;
    Dataset &article = m_context.dataModule->Article();
    // A node for the article that is already current causes no locate.
    if (!article.isOpen() || article.currentKey() == data.key)
        return;
    try {
        article.locateKey(data.key);
    } catch (const DbError &e) {
        Dialogs::instance().error(this, e.message());
    }
}

// ---------------------------------------------------------------- following the records

void TMainForm::RefreshTreeGroup(const QString &groupKind)
{
    // Refreshing a group needs an open dossier as well as the tree.
    if (!m_browseTree || !m_context.dataModule || m_context.CurrentDossierId < 0)
        return;
    try {
        m_browseTree->RefreshTreeGroup(groupKind);
    } catch (const DbError &e) {
        Dialogs::instance().error(this, e.message());
    }
}

void TMainForm::RenameArticleNodes(const QString &caption, qint64 articleKey)
{
    if (!m_browseTree)
        return;
    try {
        m_browseTree->RenameArticleNodes(caption, articleKey);
    } catch (const DbError &e) {
        // The article itself is saved; only its entries in the tree lag behind.
        Dialogs::instance().error(this, e.message());
    }
}

void TMainForm::RemoveArticleNodes(const QString &parentText, qint64 articleKey)
{
    // Unlike the rename, this call catches no DbError; one would reach the caller.
    if (m_browseTree)
        m_browseTree->RemoveArticleNodes(parentText, articleKey);
}
