#include "main/MainForm.h"

#include "app/AppConstants.h"
#include "app/AppContext.h"
#include "app/GuiWindowPlacement.h"
#include "app/Settings.h"
#include "app/Splash.h"
#include "storage/DataModule1.h"
#include "storage/Dataset.h"
#include "storage/DbError.h"
#include "storage/TextHelpers.h"
#include "toolkit/Dialogs.h"
#include "ui_MainForm.h"

#include <QCloseEvent>
#include <QDate>

TMainForm::TMainForm(AppContext &context, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_ui(std::make_unique<Ui::MainForm>())
    , m_context(context)
{
    m_ui->setupUi(this);
    FormCreate();
}

TMainForm::~TMainForm() = default;

void TMainForm::FormCreate()
{
    // Read again and write back at once: the file then holds every key,
    // with its default where it had none.
    ReadSettings(m_context.settings, m_context.settingsFile(), m_context.CurrentDossierId);
    writeSettings();

    // The window manager draws the frame and shows the caption.
    m_ui->TitleBar->setVisible(!m_context.nativeFrame);
    m_ui->Title->setText(QStringLiteral(" ") + AppConstants::Title + QLatin1Char(' ') +
                         AppConstants::Version);
    setWindowTitle(CaptionFromTitle(m_ui->Title->text()));

    // Until a dossier's pages are there, the panel shows the program's banner.
    m_ui->Lab_Banner->setPixmap(TSplash::banner(QSize(505, 124), devicePixelRatioF()));

    const QString year = QString::number(QDate::currentDate().year());
    m_ui->Lab_Copyright->setText(m_ui->Lab_Copyright->text().replace(QStringLiteral("2008"), year));

    // Written true above; the next write records that the program has run.
    m_context.settings.FirstLaunch = false;
}

void TMainForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TMainForm::FormShow()
{
    RestoreWindowPlacement(this, m_context.settings);
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    if (FormClose())
        event->accept();
    else
        event->ignore();
}

bool TMainForm::FormClose()
{
    if (m_context.dataModule) {
        Dataset &article = m_context.dataModule->Article();
        if (article.isEditing()) {
            try {
                article.post();
            } catch (const DbError &e) {
                // Closing now would throw the user's changes away.
                Dialogs::instance().error(this, e.message());
                return false;
            } catch (const std::exception &e) {
                Dialogs::instance().error(this, QString::fromUtf8(e.what()));
                return false;
            }
        }
        article.close();
    }
    SaveWindowPlacement(this, m_context.settings);
    writeSettings();
    return true;
}

void TMainForm::writeSettings()
{
    try {
        WriteSettings(m_context.settings, m_context.settingsFile(), m_context.CurrentDossierId);
    } catch (const std::exception &e) {
        Dialogs::instance().error(this, QString::fromUtf8(e.what()));
    }
}
