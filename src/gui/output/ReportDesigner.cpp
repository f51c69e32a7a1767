#include "output/ReportDesigner.h"

#include "app/FileErrorText.h"
#include "output/ReportDocument.h"
#include "storage/TextHelpers.h"
#include "toolkit/Dialogs.h"
#include "ui_ReportDesigner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QProgressDialog>
#include <QSaveFile>
#include <QTextBrowser>
#include <QTimer>

#include <exception>

namespace {

// The live preview: the report's pictures under the names the form writes.
class FormPreview : public QTextBrowser
{
public:
    FormPreview(const ReportImages &images, QWidget *parent)
        : QTextBrowser(parent)
        , m_images(images)
    {}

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

TReportDesigner::TReportDesigner(ReportDocument &report, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::ReportDesigner>())
    , m_report(report)
{
    m_ui->setupUi(this);
    setWindowTitle(CaptionFromTitle(QStringLiteral(" Modèle du rapport")));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setSizeGripEnabled(true);
    const QString file = m_report.formPath();
    m_ui->Lab_Form->setText(file.isEmpty()
                                ? QStringLiteral("Modèle du rapport « %1 »").arg(m_report.title())
                                : QStringLiteral("Modèle : %1").arg(QDir::toNativeSeparators(file)));
    m_ui->Btn_Save->setEnabled(!file.isEmpty());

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
    connect(m_ui->Memo_Form, &QPlainTextEdit::textChanged, m_refresh, qOverload<>(&QTimer::start));
    connect(m_ui->Btn_Apply, &QPushButton::clicked, this, &TReportDesigner::Btn_ApplyClick);
    connect(m_ui->Btn_Save, &QPushButton::clicked, this, &TReportDesigner::Btn_SaveClick);
    connect(m_ui->Btn_Close, &QPushButton::clicked, this, &QDialog::accept);
    refreshPreview();
}

TReportDesigner::~TReportDesigner() = default;

void TReportDesigner::refreshPreview()
{
    m_refresh->stop();
    const ReportContent &content = m_report.content();
    try {
        m_preview->setHtml(
            RenderReportForm(m_ui->Memo_Form->toPlainText(), content.root, content.mainList, PreviewRows));
        m_ui->Lab_Status->setText(content.mainRows > PreviewRows
                                      ? QStringLiteral("Aperçu des %1 premières lignes sur %2.")
                                            .arg(PreviewRows)
                                            .arg(content.mainRows)
                                      : QString());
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
    wait.setMinimumDuration(300);
    const auto keepGoing = [&wait] {
        QCoreApplication::processEvents();
        return !wait.wasCanceled();
    };
    RunCommand(
        this,
        [&] {
            try {
                m_report.setFormText(m_ui->Memo_Form->toPlainText(), keepGoing);
                m_applied = true;
            } catch (const ReportLayoutCancelled &) {
            }
        },
        true);
}

void TReportDesigner::Btn_SaveClick()
{
    const QString path = m_report.formPath();
    if (path.isEmpty())
        return;
    RunCommand(this, [&] {
        // A form that does not render is not written over one that does.
        RenderReportForm(m_ui->Memo_Form->toPlainText(), m_report.content().root, m_report.content().mainList,
                         0);
        QSaveFile file(path);
        const QByteArray bytes = m_ui->Memo_Form->toPlainText().toUtf8();
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            throw std::runtime_error(QStringLiteral("Impossible d'écrire le fichier %1 : %2")
                                         .arg(QDir::toNativeSeparators(path), FileErrorText(file.error()))
                                         .toStdString());
    });
}
