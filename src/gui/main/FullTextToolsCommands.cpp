// The tools menu's "Texte intégral" entries and the background text work
// they govern: the extraction queue of the open database, its progress in
// the status line, "Suspendre" / "Reprendre" and "Pages non reconnues…".

#include "main/MainForm.h"

#include "app/AppContext.h"
#include "main/FullTextProgress.h"
#include "main/TextExtraction.h"
#include "main/UnreadPages.h"
#include "storage/DataModule1.h"
#include "storage/Database.h"
#include "storage/Dataset.h"
#include "toolkit/Dialogs.h"
#include "ui_MainForm.h"

#include <QAction>
#include <QMenu>

void TMainForm::connectTextWorkCommands()
{
    Popup_Tools->addSeparator();
    QMenu *fullText = Popup_Tools->addMenu(QStringLiteral("Texte &intégral"));
    fullText->setObjectName(QStringLiteral("Popup_Tools_FullText"));
    addAction(fullText, "Popup_Tools_FullText_Suspend", QStringLiteral("&Suspendre"));
    addAction(fullText, "Popup_Tools_FullText_Resume", QStringLiteral("&Reprendre"));
    fullText->addSeparator();
    addAction(fullText, "Popup_Tools_FullText_Unread", QStringLiteral("&Pages non reconnues…"));
    connect(action("Popup_Tools_FullText_Suspend"), &QAction::triggered, this,
            &TMainForm::Popup_Tools_FullText_SuspendClick);
    connect(action("Popup_Tools_FullText_Resume"), &QAction::triggered, this,
            &TMainForm::Popup_Tools_FullText_ResumeClick);
    connect(action("Popup_Tools_FullText_Unread"), &QAction::triggered, this,
            &TMainForm::Popup_Tools_FullText_UnreadClick);

    // In the status line, left of the size grip.
    m_textProgress = new FullTextProgress(m_ui->StatusLine);
    m_ui->StatusLineLayout->insertWidget(m_ui->StatusLineLayout->indexOf(m_ui->Image1), m_textProgress);
}

void TMainForm::enableTextWork()
{
    m_textWorkEnabled = true;
    startTextWork();
    updateFullTextEntries();
}

void TMainForm::startTextWork()
{
    // The work starts once the window is up and a dossier is open, so that
    // the start-up is not slowed; it then runs for every dossier.
    if (!m_textWorkEnabled || m_textQueue || !m_shown || m_context.CurrentDossierId < 0 ||
        !m_context.database || !m_context.database->isOpen())
        return;
    m_textQueue = std::make_unique<TextExtractionQueue>(*m_context.database, m_context.paths.dbDir);
    connect(m_textQueue.get(), &TextExtractionQueue::progress, m_textProgress,
            &FullTextProgress::setProgress);
    connect(m_textQueue.get(), &TextExtractionQueue::idle, m_textProgress, &FullTextProgress::setIdle);
    m_textProgress->setSuspended(m_textSuspended);
    if (m_textSuspended)
        m_textQueue->suspend();
    m_textQueue->start();
}

void TMainForm::stopTextWork()
{
    // Dropping the queue stops its workers; what they were reading stays
    // queued in the database and is read again by the next queue.
    m_textQueue.reset();
    if (m_textProgress)
        m_textProgress->setIdle();
}

void TMainForm::kickTextWork()
{
    // A pass that has ended does not look for new rows by itself.
    if (m_textQueue)
        m_textQueue->start();
    else
        startTextWork();
}

bool TMainForm::textWorkSuspended() const
{
    return m_textSuspended;
}

void TMainForm::updateFullTextEntries()
{
    action("Popup_Tools_FullText_Suspend")->setEnabled(m_textWorkEnabled && !m_textSuspended);
    action("Popup_Tools_FullText_Resume")->setEnabled(m_textWorkEnabled && m_textSuspended);
    action("Popup_Tools_FullText_Unread")
        ->setEnabled(m_context.CurrentDossierId >= 0 && m_context.database != nullptr);
}

void TMainForm::Popup_Tools_FullText_SuspendClick()
{
    m_textSuspended = true;
    if (m_textQueue)
        m_textQueue->suspend();
    m_textProgress->setSuspended(true);
    updateFullTextEntries();
}

void TMainForm::Popup_Tools_FullText_ResumeClick()
{
    m_textSuspended = false;
    m_textProgress->setSuspended(false);
    if (m_textQueue)
        m_textQueue->resume();
    else
        startTextWork();
    updateFullTextEntries();
}

void TMainForm::Popup_Tools_FullText_UnreadClick()
{
    if (!m_context.database || m_context.CurrentDossierId < 0)
        return;
    TUnreadPages pages(*m_context.database, m_context.CurrentDossierId, this);
    const bool chosen = pages.exec() == QDialog::Accepted;
    // Pages put back in the queue are read now.
    kickTextWork();
    if (!chosen || pages.chosenArticleId() < 0 || !m_context.dataModule)
        return;
    const qint64 id = pages.chosenArticleId();
    Dataset &article = m_context.dataModule->Article();
    bool found = false;
    if (runCommand([&] {
            PostIfEditing(article);
            found = article.isOpen() && (article.currentKey() == id || article.locateKey(id));
        })) {
        if (found)
            // The documents of the article are what the user came for.
            m_ui->TabNoteBook->setCurrentIndex(1);
        else
            Dialogs::instance().information(this,
                                            QStringLiteral("Cet article n'est plus dans le dossier ouvert."));
    }
    UpdateControls();
}
