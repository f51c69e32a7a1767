// The full-text search: the search box of the toolbar (Ctrl+F), the search
// menu's "Texte intégral", the one result window that stays open beside the
// main window, and going to the article (and picture) a row names.

#include "main/MainForm.h"

#include "app/AppContext.h"
#include "main/Documents.h"
#include "main/Dossiers.h"
#include "main/PreviewImage.h"
#include "main/TextExtraction.h"
#include "search/FullTextResult.h"
#include "storage/DataModule1.h"
#include "storage/Dataset.h"
#include "toolkit/Dialogs.h"

#include <QAction>
#include <QBoxLayout>
#include <QFrame>
#include <QLineEdit>
#include <QShortcut>

void TMainForm::connectFullTextCommands()
{
    // At the right end of the toolbar, after the menus.
    auto *toolBar = findChild<QFrame *>(QStringLiteral("ToolBar"));
    m_fullTextBox = new QLineEdit(toolBar);
    m_fullTextBox->setObjectName(QStringLiteral("Ed_FullText"));
    m_fullTextBox->setPlaceholderText(QStringLiteral("Rechercher dans le texte intégral…"));
    m_fullTextBox->setClearButtonEnabled(true);
    // Wide when there is room, never what makes the window wider than it was.
    m_fullTextBox->setMinimumWidth(60);
    m_fullTextBox->setMaximumWidth(320);
    m_fullTextBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (auto *layout = toolBar ? qobject_cast<QBoxLayout *>(toolBar->layout()) : nullptr)
        layout->addWidget(m_fullTextBox, 1); // takes the room left after the menus, up to its widest
    connect(m_fullTextBox, &QLineEdit::returnPressed, this,
            [this] { showFullTextResult(m_fullTextBox->text(), true); });
    auto *find = new QShortcut(QKeySequence::Find, this);
    find->setObjectName(QStringLiteral("Shortcut_FullText"));
    connect(find, &QShortcut::activated, this, [this] {
        if (!m_fullTextBox->isEnabled())
            return;
        m_fullTextBox->setFocus(Qt::ShortcutFocusReason);
        m_fullTextBox->selectAll();
    });
    connect(action("Popup_Search_FullText"), &QAction::triggered, this,
            &TMainForm::Popup_Search_FullTextClick);
}

void TMainForm::updateFullTextControls(bool dossierOpen)
{
    if (m_fullTextBox)
        m_fullTextBox->setEnabled(dossierOpen);
}

void TMainForm::Popup_Search_FullTextClick()
{
    showFullTextResult(m_fullTextBox ? m_fullTextBox->text() : QString(), false);
}

void TMainForm::showFullTextResult(const QString &query, bool run)
{
    if (!m_fullTextResult) {
        m_fullTextResult = new TFullTextResult(m_context, this);
        connect(m_fullTextResult, &QDialog::finished, m_fullTextResult, &QObject::deleteLater);
        connect(m_fullTextResult, &TFullTextResult::articleChosen, this, &TMainForm::showFullTextArticle);
        connect(m_fullTextResult, &TFullTextResult::searched, this, [this](const QString &searched) {
            // The last search is the selection of the exports and lists.
            m_context.fullTextSelection = searched;
            UpdateControls();
        });
    }
    m_fullTextResult->show();
    m_fullTextResult->raise();
    m_fullTextResult->activateWindow();
    if (run && !query.trimmed().isEmpty())
        m_fullTextResult->search(query);
    else if (m_fullTextResult->query().isEmpty() && !query.isEmpty())
        m_fullTextResult->search(query);
    m_fullTextResult->findChild<QLineEdit *>(QStringLiteral("Ed_Search"))->setFocus();
}

void TMainForm::showFullTextArticle(qint64 id, int dossier, qint64 pictureId)
{
    if (!m_context.dataModule)
        return;
    if (dossier != m_context.CurrentDossierId) {
        // Only a dossier opened in this run, with its password, opens again by itself.
        if (!m_context.openedDossiers.contains(dossier)) {
            Dialogs::instance().information(
                this,
                QStringLiteral("Ce dossier n'a pas été ouvert : ouvrez-le d'abord avec son mot de passe."));
            return;
        }
        QString name;
        if (!runCommand([&] {
                for (const DossierEntry &entry : ListDossiers(m_context))
                    if (entry.id == dossier)
                        name = entry.name;
            }))
            return;
        if (name.isNull()) {
            Dialogs::instance().information(this, QStringLiteral("Ce dossier n'existe plus."));
            return;
        }
        if (m_context.CurrentDossierId >= 0) {
            CloseDossier();
            if (m_context.CurrentDossierId >= 0)
                return; // the open article could not be saved
        }
        OpenDossier(dossier, name);
    }
    Dataset &article = m_context.dataModule->Article();
    bool found = false;
    if (!runCommand(
            [&] { found = article.isOpen() && (article.currentKey() == id || article.locateKey(id)); }))
        return;
    UpdateControls();
    if (!found) {
        Dialogs::instance().information(this, QStringLiteral("Cet article n'existe plus."));
        return;
    }
    if (pictureId < 0)
        return;
    TPreviewImage preview(*m_context.database, QStringLiteral("Images"), TPreviewImage::ZoomMode::FitWindow,
                          QStringLiteral("Doc"), m_context.paths.dbDir + QStringLiteral("Images/"),
                          DocumentImagesPreviewSql(DoArticle, id), pictureId,
                          TPreviewImage::Placement::WorkArea, this);
    // The picture whose text was found, with that text beside it.
    preview.showDocumentText(DocumentKind::Picture);
    preview.exec();
}
