#pragma once

#include <QDialog>

#include <memory>

class Dataset;
class QAbstractTableModel;

namespace Ui {
class SearchResult;
}

// "Résultat de la recherche en fonction des critères de sélection": the
// rows of the open result query. "Ok" (Enter, a double click) closes with
// the chosen article, "Annuler" (Escape) without.
class TSearchResult : public QDialog
{
    Q_OBJECT

public:
    explicit TSearchResult(Dataset &searchQuery, QWidget *parent = nullptr);
    ~TSearchResult() override;

    // The Id of the current row, -1 when there is none.
    qint64 chosenArticleId() const;

private:
    void Btn_OkClick();

    Dataset &m_query;
    std::unique_ptr<Ui::SearchResult> m_ui;
    QAbstractTableModel *m_model = nullptr;
};
