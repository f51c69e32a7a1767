#pragma once

#include <QDialog>
#include <QVector>

#include <memory>

class AppContext;
class DataBinding;

namespace Ui {
class EnterArticleAuthor;
}

// "  Sélection d'un auteur": the author of a link of the current article
// and the author's role for it. Works on the current row of ArticleAuthor,
// which the caller has put into insert or edit state; " &Ok" posts it,
// " &Annuler" (Escape, the close box) cancels it. A link cannot be saved
// without an author: " &Ok" stays disabled while the name is empty.
class TEnterArticleAuthor : public QDialog
{
    Q_OBJECT

public:
    explicit TEnterArticleAuthor(AppContext &context, QWidget *parent = nullptr);
    ~TEnterArticleAuthor() override;

    void Btn_NameClick();
    void Btn_CategoryClick();
    void Btn_OkClick();
    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormShow();
    void Ed_NameChange();
    // An author chosen in the drop list: the role starts as the author's own category.
    void authorChosen(int index);

    std::unique_ptr<Ui::EnterArticleAuthor> m_ui;
    AppContext &m_context;
    std::unique_ptr<DataBinding> m_binding;
    // The keys of the drop list's authors, at the same indexes as its lines.
    QVector<qint64> m_authorIds;
};
