#pragma once

#include "search/KeywordResultModel.h"

#include <QDialog>
#include <QList>

#include <memory>

class QLabel;

namespace Ui {
class KeyWordResult;
}

// "Résultat des documents répondant aux mots clés": the articles a keyword
// search found, in a grid. Not modal: the user can keep it open beside the
// main window. "Ok" (enabled when there are rows, checked whenever the
// window is activated) shows the current row's article and closes;
// a double-click shows it and keeps the window open.
class TKeyWordResult : public QDialog
{
    Q_OBJECT

public:
    explicit TKeyWordResult(QWidget *parent = nullptr);
    ~TKeyWordResult() override;

    // The articles found; their rows are read by the loader as the grid shows them.
    void setResult(QList<qint64> ids, KeywordRowLoader loader);
    const KeywordResultModel &model() const { return *m_model; }

Q_SIGNALS:
    // The main window is to show this article.
    void articleChosen(qint64 id);

protected:
    void changeEvent(QEvent *event) override;

private:
    void updateButtons();
    qint64 currentId() const;
    void Btn_OkClick();
    void Grid_ResultDblClick();

    std::unique_ptr<Ui::KeyWordResult> m_ui;
    KeywordResultModel *m_model;
    QLabel *m_found = nullptr;
};
