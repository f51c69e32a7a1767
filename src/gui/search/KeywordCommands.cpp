// The search menu's "&Mots-Clés" and its "Résultat de la recherche": the
// keyword window, the scan, and the one result window that stays open
// beside the main window.

#include "main/MainForm.h"

#include "app/AppContext.h"
#include "search/KeyWordResult.h"
#include "search/SearchKeyWordEngine.h"
#include "storage/DataModule1.h"
#include "storage/Database.h"
#include "storage/Dataset.h"

#include <QAction>

void TMainForm::connectKeywordCommands()
{
    connect(action("Popup_Search_KeyWord"), &QAction::triggered, this, &TMainForm::Popup_Search_KeyWordClick);
    connect(action("Popup_Search_KeyWord_Result"), &QAction::triggered, this,
            &TMainForm::Popup_Search_KeyWord_ResultClick);
}

void TMainForm::Popup_Search_KeyWordClick()
{
    TSearchKeyWordEngine engine(m_context, this);
    if (engine.exec() == QDialog::Accepted) {
        m_context.lastKeywordLine = engine.keywordLine();
        showKeywordResult(engine.takeIds());
    }
    // A cancelled search leaves an open result window as it was.
    UpdateControls();
}

void TMainForm::Popup_Search_KeyWord_ResultClick()
{
    if (!m_keyWordResult) {
        QList<qint64> ids;
        if (!runCommand([this, &ids] {
                ids = TSearchKeyWordEngine::RunScan(m_context, m_context.lastKeywordLine, this);
            }))
            return;
        showKeywordResult(std::move(ids));
        return;
    }
    m_keyWordResult->show();
    m_keyWordResult->raise();
    m_keyWordResult->activateWindow();
}

void TMainForm::showKeywordResult(QList<qint64> ids)
{
    if (!m_keyWordResult) {
        m_keyWordResult = new TKeyWordResult(this);
        // Closing the window, however it is closed, drops its rows with it.
        connect(m_keyWordResult, &QDialog::finished, m_keyWordResult, &QObject::deleteLater);
        connect(m_keyWordResult, &TKeyWordResult::articleChosen, this, &TMainForm::showKeywordArticle);
    }
    Database *db = m_context.database.get();
    const int dossier = m_context.CurrentDossierId;
    m_keyWordResult->setResult(std::move(ids), [db, dossier](const QList<qint64> &page) {
        return db ? LoadKeywordRows(*db, dossier, page) : QList<KeywordResultRow>();
    });
    m_keyWordResult->show();
    m_keyWordResult->raise();
    m_keyWordResult->activateWindow();
}

void TMainForm::showKeywordArticle(qint64 id)
{
    if (!m_context.dataModule)
        return;
    Dataset &article = m_context.dataModule->Article();
    runCommand([&article, id] {
        if (article.isOpen() && article.currentKey() != id)
            article.locateKey(id);
    });
    UpdateControls();
}
