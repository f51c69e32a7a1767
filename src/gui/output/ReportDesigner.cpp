/*
 * Edits the text of a report's form beside a live preview, and lays the report out again from that
 * text. The constructor fills the editor with the report's form text and builds the preview
 * browser over the report's pictures. It ties each edit to a single-shot 300 ms timer, so a burst
 * of typing renders once, after the pause, through refreshPreview. Applying hands the text to the
 * report behind a cancellable wait window. Saving renders the text first and only then writes the
 * user's copy. Restoring reads the installed text, removes the copy and applies that text, while
 * showFormFile keeps the label and the Save and Restore buttons in step with the form file in use.
 */
#include "output/ReportDesigner.h"

#include "app/AppContext.h"
#include "output/ReportDocument.h"
#include "output/ReportForms.h"
#include "storage/TextHelpers.h"
#include "toolkit/Dialogs.h"
#include "ui_ReportDesigner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QProgressDialog>
#include <QTextBrowser>
#include <QTimer>

#include <exception>

namespace {

// The live preview: the report's pictures under the names the form writes.
class FormPreview : public QTextBrowser
{
public:
    // Keeps a reference to the pictures, so the report's content must outlive the preview.
    FormPreview(const ReportImages &images, QWidget *parent)
        : QTextBrowser(parent)
        , m_images(images)
    {}

    // Image requests whose URL text is one of the report's picture names get that picture. Any
    // other resource kind or name falls through to the browser's own lookup.
    QVariant loadResource(int type, const QUrl &name) override
    {
        if (type == QTextDocument::ImageResource && m_images.contains(name.toString()))
            return m_images.picture(name.toString());
        return QTextBrowser::loadResource(type, name);
    }

private:
    const ReportImages &m_images;
};

} // namespace

TReportDesigner::TReportDesigner(AppContext &context, ReportDocument &report, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::ReportDesigner>())
    , m_context(context)
    , m_report(report)
{
    m_ui->setupUi(this);
    setWindowTitle(CaptionFromTitle(QStringLiteral(" Modèle du rapport")));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setSizeGripEnabled(true);
    // A form given only as text has no path, so m_name stays empty, which disables Save and
    // Restore in showFormFile.
    if (!m_report.formPath().isEmpty())
        m_name = ReportFormName(m_report.formPath());
    showFormFile();

    // Built in code rather than from the UI file so that loadResource can serve the report's
    // pictures. Turning links off keeps a click in the preview from replacing the rendered form.
    m_preview = new FormPreview(m_report.content().images, m_ui->PreviewArea);
    m_preview->setObjectName(QStringLiteral("Preview"));
    m_preview->setOpenLinks(false);
    m_ui->PreviewLayout->addWidget(m_preview);
    m_ui->Splitter->setSizes({520, 460});

    m_ui->Memo_Form->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_ui->Memo_Form->setPlainText(m_report.formText());

    m_refresh = new QTimer(this);
    m_refresh->setSingleShot(true);
    m_refresh->setInterval(300);
    connect(m_refresh, &QTimer::timeout, this, &TReportDesigner::refreshPreview);
    // Each text change restarts the timer, so rendering waits until 300 ms pass without an edit.
    connect(m_ui->Memo_Form, &QPlainTextEdit::textChanged, m_refresh, qOverload<>(&QTimer::start));
    connect(m_ui->Btn_Apply, &QPushButton::clicked, this, &TReportDesigner::Btn_ApplyClick);
    connect(m_ui->Btn_Save, &QPushButton::clicked, this, &TReportDesigner::Btn_SaveClick);
    connect(m_ui->Btn_Restore, &QPushButton::clicked, this, &TReportDesigner::Btn_RestoreClick);
    connect(m_ui->Btn_Close, &QPushButton::clicked, this, &QDialog::accept);
    // The first render happens at once rather than after the pause, so the preview is filled when
    // the dialog opens.
    refreshPreview();
}

TReportDesigner::~TReportDesigner() = default;

void TReportDesigner::refreshPreview()
{
    // Stopping the timer keeps a pending refresh from rendering the same text again right after a
    // direct call, such as the one in Btn_RestoreClick.
    m_refresh->stop();
    const ReportContent &content = m_report.content();
    try {
        // Only the first PreviewRows rows of the main list are rendered. With 120 main rows and
        // PreviewRows at 30, the status reads that 30 of 120 are shown; with 30 rows or fewer it
        // is cleared.
        m_preview->setHtml(
            RenderReportForm(m_ui->Memo_Form->toPlainText(), content.root, content.mainList, PreviewRows));
        m_ui->Lab_Status->setText(content.mainRows > PreviewRows
                                      ? QStringLiteral("Aperçu des %1 premières lignes sur %2.")
                                            .arg(PreviewRows)
                                            .arg(content.mainRows)
                                      : QString());
        // Clearing the style sheet removes the red left by an earlier error.
        m_ui->Lab_Status->setStyleSheet(QString());
    } catch (const std::exception &e) {
        // The preview keeps the last form that rendered; the error says why this one does not.
        m_ui->Lab_Status->setText(QString::fromUtf8(e.what()));
        m_ui->Lab_Status->setStyleSheet(QStringLiteral("color: #b00020;"));
    }
}

void TReportDesigner::Btn_ApplyClick()
{
    // The form is checked before any layout; the pages are then laid out a
    // step at a time behind a wait window whose "Annuler" keeps the report
    // as it was.
    QProgressDialog wait(QStringLiteral("Mise en pages du rapport..."), QStringLiteral("Annuler"), 0, 0,
                         this);
    wait.setObjectName(QStringLiteral("LayoutWait"));
    wait.setWindowTitle(CaptionFromTitle(QStringLiteral(" Modèle du rapport")));
    wait.setWindowModality(Qt::WindowModal);
    // The wait window appears only if the layout is still running after 300 ms.
    wait.setMinimumDuration(300);
    // Called by the layout between its steps: processEvents lets the wait window repaint and take
    // a click on Annuler, and the return value tells the layout whether to go on.
    const auto keepGoing = [&wait] {
        QCoreApplication::processEvents();
        return !wait.wasCanceled();
    };
    RunCommand(
        this,
        [&] {
            // A cancelled layout ends in ReportLayoutCancelled, caught here so that a cancel shows
            // nothing and leaves m_applied as it was; other exceptions pass on to RunCommand.
            try {
                m_report.setFormText(m_ui->Memo_Form->toPlainText(), keepGoing);
                m_applied = true;
            } catch (const ReportLayoutCancelled &) {
            }
        },
        true);
}

void TReportDesigner::showFormFile()
{
    const AppPaths &paths = m_context.paths;
    // True when the user has a saved copy of this named form; it decides which path the label
    // shows and whether Restore is possible.
    const bool own = !m_name.isEmpty() && HasUserReportForm(paths, m_name);
    if (m_name.isEmpty())
        m_ui->Lab_Form->setText(QStringLiteral("Modèle du rapport « %1 »").arg(m_report.title()));
    else
        m_ui->Lab_Form->setText(
            QStringLiteral("Modèle : %1%2")
                .arg(QDir::toNativeSeparators(own ? UserReportFormPath(paths, m_name) : m_report.formPath()),
                     own ? QStringLiteral(" (modifié)") : QString()));
    m_ui->Btn_Save->setEnabled(!m_name.isEmpty());
    // Restore needs both a user's copy to remove and an installed form to fall back to.
    m_ui->Btn_Restore->setEnabled(own && QFileInfo(InstalledReportFormPath(paths, m_name)).isFile());
}

void TReportDesigner::Btn_SaveClick()
{
    if (m_name.isEmpty())
        return;
    RunCommand(this, [&] {
        // A form that does not render is not written over one that does.
        RenderReportForm(m_ui->Memo_Form->toPlainText(), m_report.content().root, m_report.content().mainList,
                         0);
        SaveUserReportForm(m_context.paths, m_name, m_ui->Memo_Form->toPlainText());
    });
    // Runs whether or not the save worked, so the label gains " (modifié)" as soon as the user's
    // copy exists.
    showFormFile();
}

void TReportDesigner::Btn_RestoreClick()
{
    if (m_name.isEmpty() || !HasUserReportForm(m_context.paths, m_name))
        return;
    if (!Dialogs::instance().confirm(
            this, QStringLiteral("Rétablir le modèle d'origine du rapport « %1 » ?\rLe modèle modifié sera "
                                 "supprimé.")
                      .arg(m_name)))
        return;
    QString original;
    // The installed text is read before the user's copy is removed, so a failed read leaves the
    // copy in place.
    const bool done = RunCommand(this, [&] {
        original = ReadReportFormText(InstalledReportFormPath(m_context.paths, m_name));
        RemoveUserReportForm(m_context.paths, m_name);
    });
    // Refreshed before done is checked, so the label and buttons match the files however the
    // command ended.
    showFormFile();
    if (!done)
        return;
    // The shown report goes back to the installed form as well.
    m_ui->Memo_Form->setPlainText(original);
    refreshPreview();
    // Lays the whole report out with the restored text, behind the same cancellable wait window as
    // Appliquer.
    Btn_ApplyClick();
}
