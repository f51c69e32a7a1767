#pragma once

#include "search/KeywordSearch.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <memory>

class AppContext;

namespace Ui {
class SearchKeyWordEngine;
}

// "Recherche sur les mots clés": one line of keywords. "Ok", enabled while
// the line is not empty, scans the open dossier and closes; the rows found
// are then taken by the caller.
class TSearchKeyWordEngine : public QDialog
{
    Q_OBJECT

public:
    explicit TSearchKeyWordEngine(AppContext &context, QWidget *parent = nullptr);
    ~TSearchKeyWordEngine() override;

    QString keywordLine() const;
    void setKeywordLine(const QString &line);
    QList<KeywordResultRow> takeRows() { return std::move(m_rows); }

    // The scan of the open dossier behind the progress window "Recherche en
    // cours ...". Throws DbError.
    static QList<KeywordResultRow> RunScan(AppContext &context, const QString &line, QWidget *owner);

private:
    void Ed_KeyWordChange();
    void Btn_OkClick();

    AppContext &m_context;
    std::unique_ptr<Ui::SearchKeyWordEngine> m_ui;
    QList<KeywordResultRow> m_rows;
};
