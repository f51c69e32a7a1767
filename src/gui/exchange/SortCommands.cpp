// The tools menu's "&Trier la base sur ..." and "&Dupliquer cet article",
// and the sort order of the article list.

#include "main/MainForm.h"

#include "app/AppContext.h"
#include "exchange/Duplication.h"
#include "exchange/EnterDuplicate.h"
#include "exchange/SortListWindow.h"
#include "main/SortList.h"
#include "storage/DataModule1.h"
#include "storage/Dataset.h"
#include "storage/WaitCursor.h"
#include "toolkit/Dialogs.h"
#include "toolkit/GuiFeedback.h"

#include <QAction>

void TMainForm::connectSortCommands()
{
    connect(action("Popup_Tools_Sort"), &QAction::triggered, this, &TMainForm::Popup_Tools_SortClick);
    connect(action("Popup_Tools_Copy"), &QAction::triggered, this, &TMainForm::Popup_Tools_CopyClick);
}

void TMainForm::ApplySortOrder()
{
    if (!m_context.dataModule)
        return;
    // Without the definition file there is no sort text: the list keeps the
    // order it has rather than an ORDER BY line without a column.
    SortOrder checked;
    if (!runCommand([&] { checked = CheckedSortOrder(m_context); }, false))
        return;
    // A hand-edited file naming a column the articles do not have: the key
    // order, and the line named.
    if (!checked.warning.isEmpty())
        Dialogs::instance().warning(this, checked.warning);
    const QString order = checked.text;
    if (order.isEmpty())
        return;
    Dataset &article = m_context.dataModule->Article();
    const QStringList before = article.sql();
    runCommand(
        [&] {
            WaitCursor wait;
            // Reopening drops a pending edit: it is saved first.
            PostIfEditing(article);
            const qint64 key = article.isOpen() && !IsDataSetEmpty(article) ? article.currentKey() : -1;
            article.close();
            article.setOrderBy(QStringLiteral("ORDER BY ") + order);
            try {
                article.open();
            } catch (...) {
                // A column the database does not have: the list comes back
                // in its former order, and the message says why.
                article.close();
                article.setSql(before);
                article.open();
                throw;
            }
            if (key >= 0 && !IsDataSetEmpty(article))
                article.locateKey(key);
        },
        false);
    UpdateControls();
}

void TMainForm::Popup_Tools_SortClick()
{
    if (m_context.CurrentDossierId < 0)
        return;
    if (TSortList::ChooseSortOrder(m_context, this))
        ApplySortOrder();
}

void TMainForm::Popup_Tools_CopyClick()
{
    if (!m_context.dataModule || m_context.CurrentDossierId < 0)
        return;
    Dataset &article = m_context.dataModule->Article();
    // The copies are made from the stored row: a pending edit is saved first.
    if (!runCommand([&article] { PostIfEditing(article); }))
        return;
    if (!article.isOpen() || IsDataSetEmpty(article))
        return;
    const qint64 source = article.currentKey();

    DuplicateOptions options;
    {
        TEnterDuplicate window(m_context, this);
        if (window.exec() != QDialog::Accepted)
            return;
        options = window.options();
    }
    GuiFeedback progress(this);
    progress.beginWait(QStringLiteral("Duplication en cours ..."), QString(), options.count + 1, true);
    progress.waitStep(QString());
    runCommand(
        [&] {
            // The bar is repainted at each copy; no other input is taken
            // while the transaction is open.
            DuplicateArticle(m_context, source, options, [&progress](int) { progress.waitStep(QString()); });
        },
        true);
    progress.endWait();
    // The copies' pictures and files that had no text yet are to be read.
    kickTextWork();
    // The list shows the copies (or, after a failure, what it had); the
    // source stays the current article.
    runCommand([&article] { RequeryKeepPosition(article); });
    UpdateControls();
}
