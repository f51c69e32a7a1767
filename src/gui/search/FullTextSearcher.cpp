/*
 * Runs each full-text page request on a low-priority thread of its own, through a Worker moved
 * there. The worker opens its own Database on the first request, from the engine and the file or
 * data source copied at construction, and keeps it for later pages. It then emits pageReady or
 * failed on the owner with the caller's request number. The destructor closes that connection on
 * the worker's thread before it stops the thread and deletes the worker.
 */
#include "search/FullTextSearcher.h"

#include "storage/Database.h"
#include "storage/DbError.h"

#include <memory>

class FullTextSearcher::Worker : public QObject
{
public:
    Worker(const Database &db)
        : m_engine(db.engine())
        , m_file(db.filePath())
        , m_dataSource(db.dataSourceName())
    {}

    // On the worker's thread.
    void run(FullTextSearcher *owner, int request, const FullTextQuery &query, const QList<int> &dossiers,
             int limit, int offset)
    {
        try {
            // If opening throws, m_db stays empty and the next request tries again.
            if (!m_db) {
                auto db = std::make_unique<Database>();
                if (m_engine == Database::Engine::SQLite)
                    db->openFile(m_file);
                else
                    db->openDataSource(m_dataSource);
                m_db = std::move(db);
            }
            const FullTextPage page =
                SearchFullText(*m_db, query, dossiers, limit, offset, SnippetMarks::Html());
            Q_EMIT owner->pageReady(request, page, offset);
        } catch (const DbError &e) {
            Q_EMIT owner->failed(request, e.message());
        } catch (const std::exception &e) {
            Q_EMIT owner->failed(request, QString::fromUtf8(e.what()));
        }
    }

    // The connection is closed on the thread that opened it.
    void closeConnection() { m_db.reset(); }

private:
    Database::Engine m_engine;
    QString m_file;
    QString m_dataSource;
    std::unique_ptr<Database> m_db;
};

FullTextSearcher::FullTextSearcher(const Database &db, QObject *parent)
    : QObject(parent)
    , m_worker(new Worker(db))
{
    // Lets pageReady carry a page from the worker's thread to the window's thread.
    qRegisterMetaType<FullTextPage>("FullTextPage");
    m_thread.setObjectName(QStringLiteral("FullTextSearcher"));
    m_worker->moveToThread(&m_thread);
    m_thread.start(QThread::LowPriority);
}

FullTextSearcher::~FullTextSearcher()
{
    // Blocking, so the connection is gone before the thread is told to quit; quitting first would
    // leave this call unrun.
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker] { worker->closeConnection(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    delete m_worker;
}

void FullTextSearcher::search(int request, const FullTextQuery &query, const QList<int> &dossiers, int limit,
                              int offset)
{
    // The arguments are captured by value, and requests run one after another in the order they
    // were posted.
    QMetaObject::invokeMethod(m_worker, [this, worker = m_worker, request, query, dossiers, limit, offset] {
        worker->run(this, request, query, dossiers, limit, offset);
    });
}
