/*
 * A modal viewer that steps through the rows of an SQL query, each row naming a picture file built
 * from folder, prefix and Id, and shows it at one of three zooms, prints or saves it. Once
 * showDocumentText is called, it also shows the picture's read text and stores corrections. The
 * constructor opens the query at startId. Each move goes through moveTo, which first settles
 * unsaved text, then ShowCurrent, which loads the file, sets the title, places the picture and
 * refreshes buttons and text. placePicture reruns on zoom changes and viewport resizes, and done
 * is overridden so closing also settles the typed text.
 */
#include "main/PreviewImage.h"

#include "main/Picture.h"
#include "main/TextExtraction.h"
#include "main/ViewImage.h"
#include "storage/Dataset.h"
#include "storage/DbError.h"
#include "storage/TextHelpers.h"
#include "toolkit/Dialogs.h"
#include "ui_PreviewImage.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

namespace {

// Offset of the picture from the content's top-left corner, and the side of the corner panel in
// the scrolled zooms.
constexpr int kMargin = 10;
// Scroll-bar units moved per wheel notch.
constexpr int kWheelStep = 4;
// Below this the window no longer shrinks.
const QSize kMinimumSize(301, 201);

} // namespace

TPreviewImage::TPreviewImage(Database &db, const QString &titleText, ZoomMode zoom, const QString &prefix,
                             const QString &folder, const QString &rowSql, qint64 startId,
                             Placement placement, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::PreviewImage>())
    , m_query(std::make_unique<Dataset>(db, QStringLiteral("QueryImg")))
    , m_titleText(titleText)
    , m_prefix(prefix)
    , m_folder(folder)
    , m_zoom(zoom)
    , m_db(db)
{
    m_ui->setupUi(this);
    // The text of the pictures is offered only where pictures have one (showDocumentText).
    m_ui->Tab_Preview->removeTab(m_ui->Tab_Preview->indexOf(m_ui->Page_Text));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setSizeGripEnabled(true);
    setMinimumSize(kMinimumSize);

    QStyle *s = style();
    m_ui->Btn_First->setIcon(s->standardIcon(QStyle::SP_MediaSkipBackward));
    m_ui->Btn_Prior->setIcon(s->standardIcon(QStyle::SP_MediaSeekBackward));
    m_ui->Btn_Next->setIcon(s->standardIcon(QStyle::SP_MediaSeekForward));
    m_ui->Btn_Last->setIcon(s->standardIcon(QStyle::SP_MediaSkipForward));
    m_ui->Btn_Save->setIcon(s->standardIcon(QStyle::SP_DialogSaveButton));
    // The corner panel is shown by placePicture only in the zooms that scroll.
    m_ui->Pan_Corner->hide();
    m_ui->Image->setCursor(Qt::OpenHandCursor);

    connect(m_ui->LMDShapeButton2, &QToolButton::clicked, this, &TPreviewImage::LMDShapeButton2Click);
    connect(m_ui->spbPreviewWidth, &QToolButton::clicked, this, &TPreviewImage::spbPreviewWidthClick);
    connect(m_ui->spbPreview100Percent, &QToolButton::clicked, this,
            &TPreviewImage::spbPreview100PercentClick);
    connect(m_ui->Btn_First, &QToolButton::clicked, this, &TPreviewImage::Btn_FirstClick);
    connect(m_ui->Btn_Prior, &QToolButton::clicked, this, &TPreviewImage::Btn_PriorClick);
    connect(m_ui->Btn_Next, &QToolButton::clicked, this, &TPreviewImage::Btn_NextClick);
    connect(m_ui->Btn_Last, &QToolButton::clicked, this, &TPreviewImage::Btn_LastClick);
    connect(m_ui->Btn_Print, &QToolButton::clicked, this, &TPreviewImage::Btn_PrintClick);
    connect(m_ui->Btn_Save, &QToolButton::clicked, this, &TPreviewImage::Btn_SaveClick);
    connect(m_ui->Btn_SaveText, &QPushButton::clicked, this, &TPreviewImage::Btn_SaveTextClick);
    // The text's Save button is enabled exactly while the memo holds unsaved changes.
    connect(m_ui->Memo_Text, &QPlainTextEdit::modificationChanged, m_ui->Btn_SaveText,
            &QPushButton::setEnabled);
    // The reading may have ended since the text was shown: an untouched text is read again.
    connect(m_ui->Tab_Preview, &QTabWidget::currentChanged, this, [this](int index) {
        if (m_showText && m_ui->Tab_Preview->widget(index) == m_ui->Page_Text &&
            !m_ui->Memo_Text->document()->isModified())
            loadDocumentText();
    });
    // The viewport is watched for resizes and the wheel, and the picture label for dragging (see
    // eventFilter).
    m_ui->Cadre->viewport()->installEventFilter(this);
    m_ui->Image->installEventFilter(this);

    place(placement);
    // Placement runs here before any picture is loaded. With a null picture the layout is that of
    // FitWindow.
    setZoomMode(zoom);

    try {
        m_query->setSql(rowSql);
        m_query->open();
        // A negative startId, or an Id that is not found, falls back to the first row.
        if (startId < 0 || !m_query->locate(QStringLiteral("Id"), startId))
            m_query->first();
    } catch (const DbError &e) {
        // A failed query is closed, so rowCount gives 0. The dialog then shows only its title,
        // with every move, print and save button disabled.
        m_query->close();
        Dialogs::instance().error(parent, e.message());
    }
    ShowCurrent();
}

TPreviewImage::~TPreviewImage() = default;

void TPreviewImage::place(Placement placement)
{
    // Without a parent the primary screen is used. Without any screen, a 1024 x 768 area is
    // assumed.
    const QScreen *screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    if (placement == Placement::WorkArea) {
        setGeometry(area);
        setWindowState(windowState() | Qt::WindowMaximized);
        return;
    }
    // The window is 800 x 600, capped at the available size, and centred. On a 1280 x 720 area its
    // top-left lands at (240, 60).
    resize(QSize(800, 600).boundedTo(area.size()));
    move(area.center() - rect().center());
}

// ---------------------------------------------------------------- rows

int TPreviewImage::rowCount() const
{
    // A closed query counts as empty, so navigation and printing do nothing.
    return m_query->isOpen() ? m_query->recordCount() : 0;
}

int TPreviewImage::currentRow() const
{
    // recNo is used as a 0-based row. UpdateButtons compares it with count - 1.
    return rowCount() > 0 ? m_query->recNo() : -1;
}

QString TPreviewImage::fileFor(qint64 id) const
{
    // For example, the folder "Images/", the prefix "Doc" and Id 42 give "Images/Doc42.jpg".
    return m_folder + m_prefix + QString::number(id) + QStringLiteral(".jpg");
}

void TPreviewImage::ShowCurrent()
{
    // The picture and file are cleared first, so a missing or unreadable file leaves no earlier
    // picture on screen.
    m_picture = QImage();
    m_file.clear();
    QString rowTitle;
    if (rowCount() > 0) {
        m_file = fileFor(m_query->value(QStringLiteral("Id")).toLongLong());
        rowTitle = m_query->asString(QStringLiteral("Title"));
        if (QFileInfo::exists(m_file)) {
            // On failure the wait cursor is removed while the error shows, then set again, so the
            // single restore after the try always balances.
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            try {
                m_picture = LoadPictureFile(m_file);
            } catch (const std::exception &e) {
                QGuiApplication::restoreOverrideCursor();
                Dialogs::instance().error(this, QString::fromUtf8(e.what()));
                QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            }
            QGuiApplication::restoreOverrideCursor();
        } else {
            // A missing file is reported, and the view is left empty.
            Dialogs::instance().error(this, PrintPictureMissingText(m_file));
        }
        m_title = QStringLiteral("  ") + m_titleText + QStringLiteral(" (") + rowTitle + QLatin1Char(')');
    } else {
        m_title = QStringLiteral("  ") + m_titleText;
    }
    setWindowTitle(CaptionFromTitle(m_title));
    placePicture();
    UpdateButtons();
    if (m_showText)
        loadDocumentText();
}

void TPreviewImage::UpdateButtons()
{
    const int count = rowCount();
    const int row = currentRow();
    // Moving needs at least two rows. First and Prior need row > 0, and Next and Last need row <
    // count - 1. With 3 rows at row 2, only First and Prior are enabled.
    const bool moves = count >= 2;
    m_ui->Btn_First->setEnabled(moves && row > 0);
    m_ui->Btn_Prior->setEnabled(moves && row > 0);
    m_ui->Btn_Next->setEnabled(moves && row < count - 1);
    m_ui->Btn_Last->setEnabled(moves && row < count - 1);
    // Print and Save need the file on disk, checked again at each refresh.
    const bool exists = !m_file.isEmpty() && QFileInfo::exists(m_file);
    m_ui->Btn_Print->setEnabled(exists);
    m_ui->Btn_Save->setEnabled(exists);
}

void TPreviewImage::Btn_FirstClick()
{
    moveTo([this] { m_query->first(); });
}

void TPreviewImage::Btn_PriorClick()
{
    moveTo([this] { m_query->prior(); });
}

void TPreviewImage::Btn_NextClick()
{
    moveTo([this] { m_query->next(); });
}

void TPreviewImage::Btn_LastClick()
{
    moveTo([this] { m_query->last(); });
}

void TPreviewImage::moveTo(const std::function<void()> &move)
{
    // When the unsaved text is not settled, the move is dropped and the current row kept.
    if (!settleTypedText())
        return;
    move();
    ShowCurrent();
}

// ---------------------------------------------------------------- text of the picture

QString TPreviewImage::TextStateCaption(int state, const QString &reason)
{
    // Any state other than the three named ones is shown as waiting for reading.
    switch (state) {
    case TextRead:
        return QStringLiteral("Texte reconnu");
    case TextFailed:
        return QStringLiteral("Échec : ") + reason;
    case TextCorrected:
        return QStringLiteral("Texte corrigé");
    default:
        return QStringLiteral("En attente de reconnaissance");
    }
}

void TPreviewImage::showDocumentText(DocumentKind kind)
{
    m_textKind = kind;
    // The tab is added only once. Later calls just change the kind and reload.
    if (!m_showText) {
        m_showText = true;
        m_ui->Tab_Preview->addTab(m_ui->Page_Text, QStringLiteral("Texte"));
    }
    loadDocumentText();
}

void TPreviewImage::loadDocumentText()
{
    // The row's Id is kept in m_textDocId. A later save writes to that Id, the one the text was
    // read from.
    m_textDocId = rowCount() > 0 ? m_query->value(QStringLiteral("Id")).toLongLong() : -1;
    DocumentText text;
    bool read = m_textDocId >= 0;
    // With no row, or a failed read, the memo stays empty and disabled, and the state label is
    // blank.
    if (read)
        read = RunCommand(this, [&] { text = ReadDocumentText(m_db, m_textKind, m_textDocId); });
    QPlainTextEdit *memo = m_ui->Memo_Text;
    memo->setPlainText(read ? text.content : QString());
    // The modified flag is cleared after the text is set, so the loaded text does not count as a
    // user change.
    memo->document()->setModified(false);
    memo->setEnabled(read);
    m_ui->Btn_SaveText->setEnabled(false);
    m_ui->Lab_TextState->setText(read ? TextStateCaption(text.state, text.reason) : QString());
}

bool TPreviewImage::Btn_SaveTextClick()
{
    if (!m_showText || m_textDocId < 0)
        return false;
    const QString typed = m_ui->Memo_Text->toPlainText();
    // On failure the typed text stays, still marked as modified, and false tells settleTypedText
    // to stop the move or the closing.
    if (!RunCommand(
            this, [&] { SetCorrectedDocumentText(m_db, m_textKind, m_textDocId, typed); }, true))
        return false;
    // Reloading shows the stored text and its new state, and clears the modified flag.
    loadDocumentText();
    return true;
}

bool TPreviewImage::settleTypedText()
{
    // There is nothing to ask when the text is not shown, there is no row, or the text is
    // unchanged.
    if (!m_showText || m_textDocId < 0 || !m_ui->Memo_Text->document()->isModified())
        return true;
    // The text tab is brought forward so the question concerns what is on screen.
    m_ui->Tab_Preview->setCurrentWidget(m_ui->Page_Text);
    switch (Dialogs::instance().confirmOrCancel(
        this, QStringLiteral("Le texte de cette image a été modifié.\rEnregistrer le texte corrigé ?"))) {
    // Yes returns the save's result. No drops the modified mark, so the question is not asked
    // again. Cancel returns false, and the caller keeps the row or the dialog open.
    case Dialogs::Choice::Yes:
        return Btn_SaveTextClick();
    case Dialogs::Choice::No:
        m_ui->Memo_Text->document()->setModified(false);
        return true;
    case Dialogs::Choice::Cancel:
        break;
    }
    return false;
}

void TPreviewImage::done(int result)
{
    // Accept, reject, Escape and the close button all end in done, so each of them asks about
    // unsaved text first.
    if (!settleTypedText())
        return;
    QDialog::done(result);
}

// ---------------------------------------------------------------- zoom and scrolling

void TPreviewImage::setZoomMode(ZoomMode zoom)
{
    m_zoom = zoom;
    m_ui->LMDShapeButton2->setChecked(zoom == ZoomMode::FitWindow);
    m_ui->spbPreviewWidth->setChecked(zoom == ZoomMode::FitWidth);
    m_ui->spbPreview100Percent->setChecked(zoom == ZoomMode::Actual);
    placePicture();
}

void TPreviewImage::LMDShapeButton2Click()
{
    setZoomMode(ZoomMode::FitWindow);
}

void TPreviewImage::spbPreviewWidthClick()
{
    setZoomMode(ZoomMode::FitWidth);
}

void TPreviewImage::spbPreview100PercentClick()
{
    setZoomMode(ZoomMode::Actual);
}

void TPreviewImage::placePicture()
{
    // m_placing stops re-entry: resizing the content and switching scroll bars here can resize the
    // viewport, whose Resize event calls placePicture again.
    if (m_placing)
        return;
    m_placing = true;
    QScrollArea *cadre = m_ui->Cadre;
    QLabel *image = m_ui->Image;
    const int boxWidth = cadre->width();
    const int boxHeight = cadre->height();
    const int width = m_picture.width();
    const int height = m_picture.height();
    // A null picture is laid out as FitWindow whatever the zoom, so an empty view shows no scroll
    // bars.
    const bool fitWindow = m_zoom == ZoomMode::FitWindow || m_picture.isNull();

    cadre->setHorizontalScrollBarPolicy(fitWindow ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    cadre->setVerticalScrollBarPolicy(fitWindow ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    QRect box;
    switch (m_zoom) {
    case ZoomMode::FitWindow:
        // For a 600 x 400 viewport, the box is at (10, 10) with size 575 x 375.
        box = QRect(kMargin, kMargin, boxWidth - 25, boxHeight - 25);
        break;
    case ZoomMode::FitWidth:
        if (width > 0) {
            // As wide as the box allows; the height follows the picture's proportions.
            const long double high = (static_cast<long double>(height) / width) * (boxWidth - 20);
            // For a 1000 x 500 picture in a 620-wide box: high = 0.5 * 600 = 300, giving a box at
            // (10, 10) of 575 x 275. With zero width the box stays an empty QRect.
            box = QRect(kMargin, kMargin, boxWidth - 45, int(high) - 25);
        }
        break;
    case ZoomMode::Actual:
        // The picture is shown at its own pixel size.
        box = QRect(kMargin, kMargin, width, height);
        break;
    }
    PlacePicture(image, box, m_picture);

    QWidget *content = m_ui->Pan_Preview;
    if (fitWindow) {
        m_ui->Pan_Corner->hide();
        content->resize(cadre->viewport()->size());
    } else {
        // The corner panel lets the scrolling go a little beyond the picture.
        const QRect shown = image->geometry();
        // The 10 x 10 panel sits just past the picture's bottom-right corner, and the content is
        // sized to reach its far edge.
        m_ui->Pan_Corner->setGeometry(shown.right() + 1, shown.bottom() + 1, kMargin, kMargin);
        m_ui->Pan_Corner->show();
        content->resize(m_ui->Pan_Corner->geometry().right() + 1, m_ui->Pan_Corner->geometry().bottom() + 1);
    }
    // Every placement scrolls back to the top-left.
    cadre->horizontalScrollBar()->setValue(0);
    cadre->verticalScrollBar()->setValue(0);
    m_placing = false;
}

bool TPreviewImage::eventFilter(QObject *watched, QEvent *event)
{
    QScrollArea *cadre = m_ui->Cadre;
    // The viewport has its new size only once the scroll box has laid itself out.
    if (watched == cadre->viewport() && event->type() == QEvent::Resize) {
        placePicture();
    } else if (watched == cadre->viewport() && event->type() == QEvent::Wheel) {
        const auto *wheel = static_cast<QWheelEvent *>(event);
        // angleDelta counts eighths of a degree, 120 per standard notch, and turning the wheel
        // away scrolls up. Integer division means deltas under 120, as from fine-grained devices,
        // do not scroll. The event is consumed so the scroll area does not scroll as well.
        const int notches = wheel->angleDelta().y() / 120;
        QScrollBar *bar = cadre->verticalScrollBar();
        bar->setValue(bar->value() - notches * kWheelStep);
        return true;
    } else if (watched == m_ui->Image) {
        if (event->type() == QEvent::MouseButtonPress) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::LeftButton) {
                // The drag is measured in global coordinates from where it started, because the
                // label itself moves as the view scrolls.
                m_dragStart = mouse->globalPosition().toPoint();
                m_scrollStart =
                    QPoint(cadre->horizontalScrollBar()->value(), cadre->verticalScrollBar()->value());
                m_ui->Image->setCursor(Qt::ClosedHandCursor);
                return true;
            }
        } else if (event->type() == QEvent::MouseMove) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->buttons() & Qt::LeftButton) {
                const QPoint moved = mouse->globalPosition().toPoint() - m_dragStart;
                // Dragging right lowers the scroll value, so the picture follows the mouse.
                cadre->horizontalScrollBar()->setValue(m_scrollStart.x() - moved.x());
                cadre->verticalScrollBar()->setValue(m_scrollStart.y() - moved.y());
                return true;
            }
        } else if (event->type() == QEvent::MouseButtonRelease) {
            // The release is not consumed. It only restores the open-hand cursor.
            m_ui->Image->setCursor(Qt::OpenHandCursor);
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------- print and save

void TPreviewImage::Btn_PrintClick()
{
    const int count = rowCount();
    // With no rows, no print dialog is shown.
    if (count == 0)
        return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(CaptionFromTitle(m_title));
    if (!Dialogs::instance().print(this, printer, count, true))
        return;
    PrintPictures(printer);
}

bool TPreviewImage::PrintPictures(QPrinter &printer)
{
    const int count = rowCount();
    if (count == 0)
        return false;
    PrintedRows rows;
    try {
        // The printer's range choice becomes a first and a last row. An error from PrintRange is
        // reported, and nothing is printed.
        rows = PrintRange(count, printer.printRange() == QPrinter::Selection, currentRow(),
                          printer.printRange() == QPrinter::PageRange, printer.fromPage(), printer.toPage());
    } catch (const std::exception &e) {
        Dialogs::instance().error(this, QString::fromUtf8(e.what()));
        return false;
    }
    const int first = rows.first;
    const int last = rows.last;
    // Each picture is printed as many times as asked, one copy after the
    // other: the printer must not repeat the whole job on top of that.
    const int copies = std::max(1, printer.copyCount());
    // The copy count is reset to 1 after being read, so the loop below alone makes the copies.
    printer.setCopyCount(1);

    // Fields are looked up once, and rows are read by index, so the query's current row does not
    // move while printing.
    const int idColumn = m_query->fieldIndex(QStringLiteral("Id"));
    const int titleColumn = m_query->fieldIndex(QStringLiteral("Title"));
    QPainter painter;
    bool started = false;
    for (int row = first; row <= last; ++row) {
        const QString file = fileFor(m_query->valueAt(row, idColumn).toLongLong());
        // Missing or unreadable files are reported and skipped, and the other rows still print.
        if (!QFileInfo::exists(file)) {
            Dialogs::instance().error(this, PrintPictureMissingText(file));
            continue;
        }
        QImage picture;
        try {
            picture = To24Bit(LoadPictureFile(file));
        } catch (const std::exception &e) {
            Dialogs::instance().error(this, QString::fromUtf8(e.what()));
            continue;
        }
        // Each page carries the title of its own picture.
        const QString title =
            CaptionFromTitle(QStringLiteral("  ") + m_titleText + QStringLiteral(" (") +
                             m_query->valueAt(row, titleColumn).toString() + QLatin1Char(')'));
        for (int copy = 0; copy < copies; ++copy) {
            // The first page printed starts the painter, and each later one asks for a new page.
            // On failure the painter is ended and printing stops.
            if (!printPicture(printer, painter, !started, picture, title)) {
                if (painter.isActive())
                    painter.end();
                Dialogs::instance().error(this, QStringLiteral("Impossible d'imprimer."));
                return false;
            }
            started = true;
        }
    }
    if (painter.isActive())
        painter.end();
    // True only when at least one page was printed.
    return started;
}

bool TPreviewImage::printPicture(QPrinter &printer, QPainter &painter, bool firstPage, const QImage &picture,
                                 const QString &title)
{
    // A picture wider than tall asks for landscape. A square one asks for portrait.
    const QPageLayout::Orientation wanted =
        picture.width() > picture.height() ? QPageLayout::Landscape : QPageLayout::Portrait;
    // Some printers only take a new orientation between jobs: the page is
    // then turned on the paper instead.
    printer.setPageOrientation(wanted);
    if (firstPage) {
        if (!painter.begin(&printer))
            return false;
    } else if (!printer.newPage()) {
        return false;
    }
    // When the printer kept another orientation, the painter is moved by the area's width and
    // turned 90 degrees, and the area's sides are swapped to match.
    const bool turned = printer.pageLayout().orientation() != wanted;
    // The printable area is taken in device pixels at the printer's resolution.
    const QRect paint = printer.pageLayout().paintRectPixels(printer.resolution());
    QRect area(0, 0, paint.width(), paint.height());
    painter.save();
    if (turned) {
        painter.translate(area.width(), 0);
        painter.rotate(90);
        area = QRect(0, 0, area.height(), area.width());
    }
    QFont font = painter.font();
    font.setPointSizeF(14);
    font.setBold(true);
    painter.setFont(font);
    const QRect heading =
        painter.boundingRect(area, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, title);
    painter.drawText(area, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, title);
    const int gap = heading.height() / 2;
    const QRect room(area.left(), heading.bottom() + 1 + gap, area.width(),
                     area.height() - heading.height() - gap);
    // When the heading fills the page, the picture is left out.
    if (room.width() > 0 && room.height() > 0) {
        // The picture is scaled to fit, keeping its proportions, then centred across and aligned
        // to the top. A 2000 x 1000 picture in a 4000 x 5000 room becomes 4000 x 2000 at the
        // room's left edge.
        QSize size = picture.size().scaled(room.size(), Qt::KeepAspectRatio);
        const QRect target(room.left() + (room.width() - size.width()) / 2, room.top(), size.width(),
                           size.height());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, picture);
    }
    painter.restore();
    return true;
}

void TPreviewImage::Btn_SaveClick()
{
    // m_file is empty only when the query has no rows.
    if (m_file.isEmpty())
        return;
    const QString rowTitle = rowCount() > 0 ? m_query->asString(QStringLiteral("Title")) : QString();
    // Without a title the dialog offers no name rather than one made of the wildcard.
    SavePictureAs(m_file, rowTitle.isEmpty() ? QString() : rowTitle + QStringLiteral(".jpg"), this);
}
