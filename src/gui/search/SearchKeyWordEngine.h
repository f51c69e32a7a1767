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
// the line is not empty, scans the open dossier and closes; the articles
// found are then taken by the caller.
class TSearchKeyWordEngine : public QDialog
{
    Q_OBJECT

public:
    explicit TSearchKeyWordEngine(AppContext &context, QWidget *parent = nullptr);
    ~TSearchKeyWordEngine() override;

    QString keywordLine() const;
    void setKeywordLine(const QString &line);
    // The keys of the articles found by "Ok".
    QList<qint64> takeIds() { return std::move(m_ids); }

    // The scan of the open dossier behind the progress window "Recherche en
    // cours ...": the keys of the articles found. Throws DbError.
    static QList<qint64> RunScan(AppContext &context, const QString &line, QWidget *owner);

private:
    void Ed_KeyWordChange();
    void Btn_OkClick();

    AppContext &m_context;
    std::unique_ptr<Ui::SearchKeyWordEngine> m_ui;
    QList<qint64> m_ids;
};
