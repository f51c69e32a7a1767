#pragma once

#include "search/FullTextSearch.h"

#include <QObject>
#include <QThread>

class Database;

// Runs full-text searches away from the window's thread, on a connection of
// its own to the same database (the program's connection belongs to the
// window's thread), so that the window never waits on the engine. Each
// request carries a number; the answer comes back with it, and the window
// drops the answers of requests it no longer wants.
class FullTextSearcher : public QObject
{
    Q_OBJECT

public:
    // Takes what it needs to connect from `db` (its file or data source).
    explicit FullTextSearcher(const Database &db, QObject *parent = nullptr);
    ~FullTextSearcher() override;

    // One page of the search; pageReady or failed follows, with `request`.
    void search(int request, const FullTextQuery &query, const QList<int> &dossiers, int limit, int offset);

Q_SIGNALS:
    void pageReady(int request, const FullTextPage &page, int offset);
    void failed(int request, const QString &message);

private:
    QThread m_thread;
    class Worker;
    Worker *m_worker = nullptr;
};
