#pragma once

#include "search/FullTextSearch.h"

#include <QDialog>

#include <memory>

class AppContext;
class FullTextSearcher;
class QAbstractTableModel;

namespace Ui {
class FullTextResult;
}

// "Recherche dans le texte intégral": the query, where to search ("Dossier
// courant" or "Tous les dossiers ouverts") and the articles found, best
// first: title, magazine, date, where the words were found and a snippet
// with the words in bold. The search runs in the background and the rows
// come page by page as the list is scrolled. Not modal. Enter or a
// double-click on a row asks the main window to show that article (and the
// picture whose text matched).
class TFullTextResult : public QDialog
{
    Q_OBJECT

public:
    static constexpr int PageSize = 50;

    explicit TFullTextResult(AppContext &context, QWidget *parent = nullptr);
    ~TFullTextResult() override;

    // Puts the query in the box and searches.
    void search(const QString &query);
    // The search is under way (its first page not yet shown).
    bool isSearching() const;
    QString query() const;

Q_SIGNALS:
    void articleChosen(qint64 id, int dossier, qint64 pictureId);
    // A search ran: its query is the current selection now.
    void searched(const QString &query);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Btn_SearchClick();
    void Btn_OkClick();
    void chooseCurrent();
    void fetchMore();
    void pageReady(int request, const FullTextPage &page, int offset);
    void failed(int request, const QString &message);
    void updateButtons();
    QList<int> dossiers() const;

    std::unique_ptr<Ui::FullTextResult> m_ui;
    AppContext &m_context;
    class Model;
    Model *m_model;
    FullTextSearcher *m_searcher = nullptr;
    FullTextQuery m_query;
    QList<int> m_dossiers;
    int m_request = 0;
    bool m_loading = false;
};
