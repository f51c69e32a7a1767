/*
 * Previews a ReportDocument in a QPrintPreviewWidget. The widget is bound to a high-resolution
 * printer of the dialog's own, set up with the report's page layout and title, and paintPreview
 * renders every page whenever the widget asks. Buttons and keyboard shortcuts turn pages through
 * showPage, which clamps the page number and refreshes the page label and buttons; previewChanged
 * refreshes them too. Printing sets up a separate printer, asks for the user's choices, prints
 * through printOn, and closes the dialog only on success. A matching key in the key box opens the
 * report designer, and the preview is rebuilt when the designer's changes are applied.
 */
#include "output/FreeReportPrintViewer.h"

#include "app/AppContext.h"
#include "app/LanguageText.h"
#include "output/DataModuleReport.h"
#include "output/ReportDesigner.h"
#include "output/ReportDocument.h"
#include "storage/TextHelpers.h"
#include "toolkit/Dialogs.h"
#include "ui_FreeReportPrintViewer.h"

#include <QDir>
#include <QEvent>
#include <QKeySequence>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QShortcut>
#include <QStyle>

#include <exception>

TFreeReportPrintViewer::TFreeReportPrintViewer(AppContext &context, ReportDocument &report, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::FreeReportPrintViewer>())
    , m_context(context)
    , m_report(report)
    , m_previewPrinter(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    m_ui->setupUi(this);
    setWindowTitle(CaptionFromTitle(QStringLiteral(" Prévisualisation du rapport")));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setSizeGripEnabled(true);

    // The preview printer takes the report's paper and margins, so the previewed pages match what
    // the report lays out.
    m_previewPrinter->setPageLayout(m_report.pageLayout());
    m_previewPrinter->setDocName(m_report.title());
    m_preview = new QPrintPreviewWidget(m_previewPrinter.get(), m_ui->PreviewArea);
    m_preview->setObjectName(QStringLiteral("frPreview"));
    m_ui->PreviewLayout->addWidget(m_preview);
    // paintRequested fires each time the widget rebuilds its pages, on its first display and after
    // updatePreview.
    connect(m_preview, &QPrintPreviewWidget::paintRequested, this, &TFreeReportPrintViewer::paintPreview);
    connect(m_preview, &QPrintPreviewWidget::previewChanged, this,
            &TFreeReportPrintViewer::updatePageControls);

    QStyle *s = style();
    m_ui->spbPreviewPrint->setIcon(QIcon::fromTheme(QStringLiteral("document-print")));
    m_ui->spbPreviewFirst->setIcon(s->standardIcon(QStyle::SP_MediaSkipBackward));
    m_ui->spbPreviewPrior->setIcon(s->standardIcon(QStyle::SP_MediaSeekBackward));
    m_ui->spbPreviewNext->setIcon(s->standardIcon(QStyle::SP_MediaSeekForward));
    m_ui->spbPreviewLast->setIcon(s->standardIcon(QStyle::SP_MediaSkipForward));
    m_ui->SysMaxiBtn->setIcon(s->standardIcon(QStyle::SP_TitleBarMaxButton));

    connect(m_ui->spbPreviewPrint, &QToolButton::clicked, this,
            &TFreeReportPrintViewer::spbPreviewPrintClick);
    connect(m_ui->Btn_Export_Pdf, &QToolButton::clicked, this, &TFreeReportPrintViewer::Btn_Export_PdfClick);
    connect(m_ui->Btn_Size_OnePage, &QToolButton::clicked, m_preview, &QPrintPreviewWidget::fitInView);
    connect(m_ui->Btn_Size_PageWidth, &QToolButton::clicked, m_preview, &QPrintPreviewWidget::fitToWidth);
    // "Full" shows the pages at their actual size, by a custom zoom of 1.0.
    connect(m_ui->Btn_Size_Full, &QToolButton::clicked, this, [this] {
        m_preview->setZoomMode(QPrintPreviewWidget::CustomZoom);
        m_preview->setZoomFactor(1.0);
    });
    connect(m_ui->spbPreviewFirst, &QToolButton::clicked, this, [this] { showPage(1); });
    // Out-of-range targets, such as page 0 from page 1, are left to the clamping in showPage.
    connect(m_ui->spbPreviewPrior, &QToolButton::clicked, this, [this] { showPage(currentPage() - 1); });
    connect(m_ui->spbPreviewNext, &QToolButton::clicked, this, [this] { showPage(currentPage() + 1); });
    connect(m_ui->spbPreviewLast, &QToolButton::clicked, this, [this] { showPage(pageCount()); });
    connect(m_ui->Btn_Close, &QToolButton::clicked, this, &QDialog::reject);
    connect(m_ui->SysMaxiBtn, &QToolButton::clicked, this, &TFreeReportPrintViewer::SysMaxiBtnClick);
    connect(m_ui->BitBtn1, &QToolButton::clicked, this, &TFreeReportPrintViewer::BitBtn1Click);
    connect(m_ui->Ed_Key, &QLineEdit::returnPressed, this, &TFreeReportPrintViewer::BitBtn1Click);

    // The key box has the focus: the pages are turned with the keyboard all the same.
    const auto shortcut = [this](const QKeySequence &keys, auto slot) {
        // Each shortcut is a child of the dialog and lives as long as the dialog.
        connect(new QShortcut(keys, this), &QShortcut::activated, this, slot);
    };
    shortcut(QKeySequence(Qt::Key_PageDown), [this] { showPage(currentPage() + 1); });
    shortcut(QKeySequence(Qt::Key_PageUp), [this] { showPage(currentPage() - 1); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Home), [this] { showPage(1); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_End), [this] { showPage(pageCount()); });
    shortcut(QKeySequence::Print, [this] { spbPreviewPrintClick(); });

    // Fitted once here and again on the first show, when the preview has the window's real width.
    m_preview->fitToWidth();
    m_ui->Ed_Key->setFocus();
    updateMaximizeHint();
}

TFreeReportPrintViewer::~TFreeReportPrintViewer() = default;

void TFreeReportPrintViewer::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Later shows, such as after a minimise, keep the zoom the user chose.
    if (!m_shown) {
        m_shown = true;
        m_preview->fitToWidth();
        m_ui->Ed_Key->setFocus();
    }
}

void TFreeReportPrintViewer::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // A state change covers maximising by the title bar as well, so the button's icon and tooltip
    // follow every way of maximising.
    if (event->type() == QEvent::WindowStateChange)
        updateMaximizeHint();
}

void TFreeReportPrintViewer::paintPreview(QPrinter *printer)
{
    QList<int> pages;
    // Every page of the report, from 1 to its page count, is rendered; a report with no pages
    // gives an empty list.
    for (int page = 1; page <= m_report.pageCount(); ++page)
        pages << page;
    m_report.print(*printer, pages);
}

int TFreeReportPrintViewer::currentPage() const
{
    return m_preview->currentPage();
}

int TFreeReportPrintViewer::pageCount() const
{
    return m_preview->pageCount();
}

void TFreeReportPrintViewer::showPage(int page)
{
    const int count = pageCount();
    // With no pages nothing happens. Otherwise the page is bounded to 1..count: with 5 pages, 6
    // becomes 5 and 0 becomes 1.
    if (count <= 0)
        return;
    m_preview->setCurrentPage(qBound(1, page, count));
    updatePageControls();
}

void TFreeReportPrintViewer::updatePageControls()
{
    const int count = pageCount();
    const int page = currentPage();
    m_ui->Lab_Page->setText(QStringLiteral("Page %1 / %2").arg(page).arg(count));
    // On a one-page report all four navigation buttons are disabled.
    m_ui->spbPreviewFirst->setEnabled(page > 1);
    m_ui->spbPreviewPrior->setEnabled(page > 1);
    m_ui->spbPreviewNext->setEnabled(page < count);
    m_ui->spbPreviewLast->setEnabled(page < count);
}

void TFreeReportPrintViewer::updateMaximizeHint()
{
    // The texts are read from the program folder on each call, with the French words as the
    // defaults.
    const LanguageTexts texts = LanguageTexts::ForProgram(m_context.paths.programDir);
    m_ui->SysMaxiBtn->setToolTip(isMaximized()
                                     ? texts.text(QStringLiteral("Common"), QStringLiteral("MinimizeWindows"),
                                                  QStringLiteral("Réduire"))
                                     : texts.text(QStringLiteral("Common"), QStringLiteral("MaximizeWindows"),
                                                  QStringLiteral("Agrandir")));
    m_ui->SysMaxiBtn->setIcon(style()->standardIcon(isMaximized() ? QStyle::SP_TitleBarNormalButton
                                                                  : QStyle::SP_TitleBarMaxButton));
}

void TFreeReportPrintViewer::SysMaxiBtnClick()
{
    if (isMaximized())
        showNormal();
    else
        showMaximized();
    updateMaximizeHint();
}

void TFreeReportPrintViewer::spbPreviewPrintClick()
{
    // A separate printer, so the dialog's choices of paper or range never change the preview's
    // printer.
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(m_report.pageLayout());
    printer.setDocName(m_report.title());
    if (!Dialogs::instance().print(this, printer, pageCount(), true))
        return;
    // On failure the dialog stays open after the error message; it closes only after a successful
    // print.
    if (!printOn(printer)) {
        Dialogs::instance().error(this, QStringLiteral("Impossible d'imprimer le rapport."));
        return;
    }
    accept();
}

bool TFreeReportPrintViewer::printOn(QPrinter &printer)
{
    // "Selection" stands for the page shown, passed as currentPage(); a page range passes the
    // printer's from and to pages.
    const QList<int> pages =
        ReportPagesToPrint(m_report.pageCount(), printer.printRange() == QPrinter::Selection, currentPage(),
                           printer.printRange() == QPrinter::PageRange, printer.fromPage(), printer.toPage());
    // A printer that makes the copies itself gets each page once.
    const int copies = printer.supportsMultipleCopies() ? 1 : qMax(1, printer.copyCount());
    // The layout before printing, compared afterwards to see whether printing changed the report's
    // page layout.
    const QPageLayout shown = m_report.pageLayout();
    const bool printed = m_report.print(printer, pages, copies);
    // The report follows the printer's paper; the preview shows it again as it now is.
    if (!shown.isEquivalentTo(m_report.pageLayout()))
        m_preview->updatePreview();
    return printed;
}

void TFreeReportPrintViewer::Btn_Export_PdfClick()
{
    // The report's title made safe as a file name, or "Rapport" when nothing is left, is proposed
    // in the data folder; the dialog asks before replacing a file.
    QString name = SafeFileName(m_report.title());
    if (name.isEmpty())
        name = QStringLiteral("Rapport");
    const QString path = Dialogs::instance().saveFileNameWithSuffix(
        this, QStringLiteral("Enregistrer le rapport au format PDF"),
        m_context.paths.dataDir + name + QStringLiteral(".pdf"), QStringLiteral("Document PDF (*.pdf)"),
        QStringLiteral("pdf"), true);
    if (path.isEmpty())
        return;
    RunCommand(
        this, [&] { WriteReportPdf(m_report, path); }, true);
}

void TFreeReportPrintViewer::BitBtn1Click()
{
    // A wrong key is ignored silently and left in the box; the right one is cleared before the
    // designer opens.
    if (m_ui->Ed_Key->text() != TDataModuleReport::DesignerKey(m_context))
        return;
    m_ui->Ed_Key->clear();
    TReportDesigner designer(m_context, m_report, this);
    designer.exec();
    // The preview and the page controls are rebuilt only when the designer applied its changes,
    // since the page count may have changed.
    if (designer.applied()) {
        m_preview->updatePreview();
        updatePageControls();
    }
}
