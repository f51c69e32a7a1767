// The search menu's fast and multi-criteria searches, their "Résultat de la
// recherche" entries, and whether a selection exists for the report and
// HTML menus.

#include "main/MainForm.h"

#include "app/AppContext.h"
#include "search/CriteriaSearch.h"
#include "search/FastSearchEngine.h"
#include "search/FullTextSelection.h"
#include "search/SearchEngine.h"
#include "search/SearchResult.h"
#include "search/SelectionCriteria.h"
#include "storage/DataModule1.h"
#include "storage/Dataset.h"

#include <QAction>

void TMainForm::connectSearchCommands()
{
    connect(action("Popup_Search_Fast"), &QAction::triggered, this, &TMainForm::Popup_Search_FastClick);
    connect(action("Popup_Search_Fast_Result"), &QAction::triggered, this,
            &TMainForm::Popup_Search_Fast_ResultClick);
    connect(action("Popup_Search_Research"), &QAction::triggered, this,
            &TMainForm::Popup_Search_ResearchClick);
    connect(action("Popup_Search_Research_Result"), &QAction::triggered, this,
            &TMainForm::Popup_Search_Research_ResultClick);
}

bool TMainForm::hasSelectionCriteria() const
{
    // Until the user keeps a criterion, the selection's WHERE text is the
    // dossier's own condition.
    return HasCurrentSelection(m_context, m_context.CurrentDossierId);
}

// Opens the shared search query on the WHERE text and shows it in a modal result window. It then
// closes the query whatever the answer and moves the article dataset to the chosen article.
void TMainForm::showSearchResult(const QString &where)
{
    if (!m_context.dataModule)
        return;
    Dataset &query = m_context.dataModule->SearchQuery();
    // On failure the query is closed here, because the result window is never shown.
    if (!runCommand([&] { OpenSearchQuery(query, where); }, true)) {
        query.close();
        return;
    }
    qint64 chosen = -1;
    {
        // The inner scope destroys the result window before the query beneath it is closed.
        TSearchResult result(query, this);
        if (result.exec() == QDialog::Accepted)
            chosen = result.chosenArticleId();
    }
    query.close();
    if (chosen >= 0) {
        Dataset &article = m_context.dataModule->Article();
        runCommand([&article, chosen] {
            // Moves only when the chosen article is not already the current one.
            if (article.isOpen() && article.currentKey() != chosen)
                article.locateKey(chosen);
        });
    }
    UpdateControls();
}

void TMainForm::Popup_Search_FastClick()
{
    TFastSearchEngine window(m_context, this);
    if (window.exec() != QDialog::Accepted)
        return;
    // A rejected window returns without refreshing the controls; the WHERE text is built from the
    // fast-search rows stored in the context, not from the window.
    showSearchResult(BuildFastWhere(m_context.fastSearch.rows(), m_context.CurrentDossierId));
}

void TMainForm::Popup_Search_Fast_ResultClick()
{
    // Reruns the stored fast-search rows without opening the input window.
    showSearchResult(BuildFastWhere(m_context.fastSearch.rows(), m_context.CurrentDossierId));
}

void TMainForm::Popup_Search_ResearchClick()
{
    int result = QDialog::Rejected;
    {
        // The criteria window is destroyed before the result window opens.
        TSearchEngine window(m_context, this);
        result = window.exec();
    }
    // Only Accepted searches; IgnoreResult (Ok on an empty list) and Cancel only refresh the
    // controls.
    if (result == QDialog::Accepted)
        showSearchResult(BuildSelectionWhere(m_context.selection, m_context.CurrentDossierId));
    else
        UpdateControls(); // the selection entries follow the store
}

void TMainForm::Popup_Search_Research_ResultClick()
{
    // Reruns the criteria kept in the context.
    showSearchResult(BuildSelectionWhere(m_context.selection, m_context.CurrentDossierId));
}
