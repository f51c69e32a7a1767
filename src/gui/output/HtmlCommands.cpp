// The HTML button's menu: the record sheet of the current article, the
// article list of the open dossier or of the current selection, and the
// magazine, publisher and author lists, written into the program's working
// folder and shown in the page viewer.

#include "main/MainForm.h"

#include "app/AppContext.h"
#include "output/HtmlPages.h"
#include "output/HtmlView.h"
#include "search/FullTextSelection.h"
#include "storage/DataModule1.h"
#include "storage/Dataset.h"
#include "toolkit/Dialogs.h"
#include "toolkit/GuiFeedback.h"

#include <QAction>

void TMainForm::connectHtmlCommands()
{
    connect(action("Popup_Html_Fich"), &QAction::triggered, this, &TMainForm::Popup_Html_FichClick);
    connect(action("Popup_Html_List_Full"), &QAction::triggered, this, &TMainForm::Popup_Html_List_FullClick);
    connect(action("Popup_Html_List_Partial"), &QAction::triggered, this,
            &TMainForm::Popup_Html_List_PartialClick);
    connect(action("Popup_Html_List_Magazine"), &QAction::triggered, this,
            &TMainForm::Popup_Html_List_MagazineClick);
    connect(action("Popup_Html_List_Publisher"), &QAction::triggered, this,
            &TMainForm::Popup_Html_List_PublisherClick);
    connect(action("Popup_Html_List_Author"), &QAction::triggered, this,
            &TMainForm::Popup_Html_List_AuthorClick);
}

// Does nothing without an open dossier or a database. The writer runs inside runCommand and
// returns the index page's path. A failure or an empty path stops here before any viewer opens;
// otherwise the index is shown modally under the given title.
void TMainForm::showHtmlPages(const QString &title, const std::function<QString(HtmlPages &)> &write)
{
    if (m_context.CurrentDossierId < 0 || !m_context.database)
        return;
    GuiFeedback feedback(this);
    HtmlPages pages(m_context, feedback);
    // The currency symbol is set before the writer runs, so the pages it writes use it.
    pages.setCurrencySymbol(m_currencySymbol);
    QString index;
    if (!runCommand([&] { index = write(pages); }, true) || index.isEmpty())
        return;
    THtmlView viewer(m_context, this);
    viewer.setFileName(index);
    viewer.setTitle(title);
    viewer.exec();
}

void TMainForm::Popup_Html_FichClick()
{
    Dataset &article = m_context.dataModule->Article();
    // The sheet shows the article as saved: a pending change is saved first.
    if (!runCommand([&article] { PostIfEditing(article); }))
        return;
    // No sheet is written for a closed or empty dataset, or for a negative current key.
    if (!article.isOpen() || IsDataSetEmpty(article) || article.currentKey() < 0)
        return;
    // The key is read once and copied into the writer, so the sheet is of the article that was
    // current at the click.
    const qint64 key = article.currentKey();
    showHtmlPages(QStringLiteral("Fiche d'un article"),
                  [key](HtmlPages &pages) { return pages.WriteArticleSheet(key); });
}

void TMainForm::Popup_Html_List_FullClick()
{
    // The full list takes no filter: every article of the open dossier.
    showHtmlPages(QStringLiteral(" Liste des articles de gazeta"),
                  [](HtmlPages &pages) { return pages.WriteArticleList(); });
}

void TMainForm::Popup_Html_List_PartialClick()
{
    QString where;
    // The selection's filter is computed first; if that fails, no pages are written. The filter is
    // then copied into the writer.
    if (!runCommand([&] { where = CurrentSelectionWhere(m_context, m_context.CurrentDossierId); }, true))
        return;
    showHtmlPages(QStringLiteral(" Liste des articles de gazeta"),
                  [where](HtmlPages &pages) { return pages.WriteArticleList(where); });
}

void TMainForm::Popup_Html_List_MagazineClick()
{
    showHtmlPages(QStringLiteral(" Liste des magazines"),
                  [](HtmlPages &pages) { return pages.WriteMagazineList(); });
}

void TMainForm::Popup_Html_List_PublisherClick()
{
    showHtmlPages(QStringLiteral(" Liste des éditeurs"),
                  [](HtmlPages &pages) { return pages.WritePublisherList(); });
}

void TMainForm::Popup_Html_List_AuthorClick()
{
    showHtmlPages(QStringLiteral(" Liste des auteurs"),
                  [](HtmlPages &pages) { return pages.WriteAuthorList(); });
}
