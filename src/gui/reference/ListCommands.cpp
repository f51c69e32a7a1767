// The main window's list commands: the browsing lists of the open dossier's
// articles, by magazine, publisher or author, or all of them. "Ok" in a list
// makes the main window show the chosen article.
#include "main/MainForm.h"

#include "app/AppContext.h"
#include "reference/BrowseListWindow.h"
#include "storage/DataModule1.h"
#include "storage/Dataset.h"

#include <memory>

void TMainForm::Popup_List_ArticleClick()
{
    openBrowseList(BrowseListKind::Article);
}

void TMainForm::Popup_List_MagazineClick()
{
    openBrowseList(BrowseListKind::Magazine);
}

void TMainForm::Popup_List_PublisherClick()
{
    openBrowseList(BrowseListKind::Publisher);
}

void TMainForm::Popup_List_AuthorClick()
{
    openBrowseList(BrowseListKind::Author);
}

void TMainForm::openBrowseList(BrowseListKind kind)
{
    if (m_context.CurrentDossierId < 0 || !m_context.dataModule)
        return;
    Dataset &article = m_context.dataModule->Article();
    // The list reads the database: what is being typed goes there first.
    if (!runCommand([&article] { PostIfEditing(article); }))
        return;
    std::unique_ptr<TBrowseListWindow> window;
    switch (kind) {
    case BrowseListKind::Magazine:
        window = std::make_unique<TMagazineList>(m_context, this);
        break;
    case BrowseListKind::Publisher:
        window = std::make_unique<TPublisherList>(m_context, this);
        break;
    case BrowseListKind::Author:
        window = std::make_unique<TAuthorList>(m_context, this);
        break;
    case BrowseListKind::Article:
        window = std::make_unique<TArticleList>(m_context, this);
        break;
    }
    if (window->exec() != QDialog::Accepted || window->chosenArticleId() < 0)
        return;
    const qint64 id = window->chosenArticleId();
    window.reset();
    runCommand([&article, id] {
        if (article.isOpen() && article.currentKey() != id)
            article.locateKey(id);
    });
    UpdateControls();
}
