#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <memory>

class Database;

// The text read from the documents of articles: the recognised text of each
// picture, the text of each attached file. One DOCUMENTTEXT row per document
// (Kind, Id_Doc), which is also the extraction queue: State 0 rows are still
// to be read, and survive a restart. Only documents of articles (DoType 0)
// have a row.

enum class DocumentKind { Picture = 0, File = 1 };

// DOCUMENTTEXT.State
enum DocumentTextState {
    TextToRead = 0,
    TextRead = 1,
    TextFailed = 2,
    TextCorrected = 3, // typed by hand: never replaced by a later reading
};

// Inside the caller's transaction: (re)queue a document of an article
// (State 0, Content NULL, unless its text was corrected by hand), or remove
// its text; both re-index the article.
void QueueDocumentText(Database &db, DocumentKind kind, qint64 docId, qint64 articleId, int dossier);
void RemoveDocumentText(Database &db, DocumentKind kind, qint64 docId);
// The dossier of an article (ARTICLE.Id_File), -1 when it does not exist.
int ArticleDossier(Database &db, qint64 articleId);

// The "Texte" tab of the picture window: the stored text and its state. A
// corrected text (State 3) is stored and re-indexed in a transaction of its own.
struct DocumentText
{
    int state = TextToRead;
    QString content;
    QString reason;
    bool found = false; // the document has a text row
    int pages = 0;
    QString stamp;
};
DocumentText ReadDocumentText(Database &db, DocumentKind kind, qint64 docId);
void SetCorrectedDocumentText(Database &db, DocumentKind kind, qint64 docId, const QString &text);

// Documents whose reading failed, or PDFs with pages that failed, for
// "Pages non reconnues"; those of one dossier, or of all (-1).
struct UnreadPage
{
    DocumentKind kind = DocumentKind::Picture;
    qint64 docId = -1;
    qint64 articleId = -1;
    QString title;
    QString reason;
    QString stamp;
    int dossier = -1;
};
QList<UnreadPage> UnreadPages(Database &db, int dossier = -1);

// How the command line names a document: "image:12" (DOCUMENTIMG.Id 12) or
// "fichier:7" (DOCUMENTFILE.Id 7).
QString DocumentTextKey(DocumentKind kind, qint64 docId);
bool ParseDocumentTextKey(const QString &key, DocumentKind &kind, qint64 &docId);
// The article of a document of an article of the dossier; -1 when the
// dossier has no such document, whether it does not exist or belongs to
// another dossier: the two are told alike, so that a command names nothing
// of a dossier whose password was not given. Throws DbError.
qint64 DocumentArticleInDossier(Database &db, DocumentKind kind, qint64 docId, int dossier);
// "Aucun document image:12 dans ce dossier.": the refusal for that case.
QString NoSuchDocumentText(DocumentKind kind, qint64 docId);

// --- The reading itself, away from the database

// One document to read, with what the reading needs to know of its row.
struct ExtractionJob
{
    qint64 rowId = -1; // DOCUMENTTEXT.Id
    DocumentKind kind = DocumentKind::Picture;
    qint64 docId = -1;
    qint64 articleId = -1;
    QString storedPath; // Images/Doc<Id>.jpg or Files/File<Id>.f
    QString fileName;   // the attached file's own name (its type is told by it)
    // The stored file as it was when reading began: a document replaced
    // meanwhile is read again rather than given the old text.
    qint64 fileSize = -1;
    qint64 fileModified = -1;
    // Where an earlier turn stopped in a long document (its next page, from
    // 0), with what it had read: the reading goes on from there.
    int resumePage = 0;
    QString readSoFar;
    QString failuresSoFar;
};

struct ExtractionResult
{
    int state = TextRead;
    QString content;
    QString reason;
    int pages = 0;
    // The reading's time was up before the end of the document: the row
    // stays to be read, keeping the text so far and the page to go on from
    // (in Pages), and the next document gets its turn.
    bool unfinished = false;
    int nextPage = 0;
};

// Reads one document: OCR of a picture, the text of a PDF (OCR for its
// pages without text), a plain text file as it is; other files give no
// text (State 1, empty). Touches no database; safe from any thread (each
// thread has its own recogniser). A PDF is read for `budget` at most (then
// an unfinished result, to go on from its next page), and the text kept is
// cut at InputLimits::IndexedTextChars.
ExtractionResult ExtractDocumentText(const ExtractionJob &job,
                                     QDeadlineTimer budget = QDeadlineTimer(QDeadlineTimer::Forever));
// The text a document keeps: at most InputLimits::IndexedTextChars characters,
// cut before a word.
QString BoundedDocumentText(const QString &text);

// A plain text file's text: UTF-8 (with or without its mark) when the bytes
// are valid UTF-8, UTF-16 with its mark, Windows-1252 otherwise.
QString DecodePlainText(const QByteArray &bytes);
// Whether an attached file is read as plain text: a text type by its name,
// or no known type and no control bytes in its beginning.
bool IsPlainTextFile(const QString &fileName, const QByteArray &head);

// The largest attached file whose text is read (held whole in memory).
constexpr qint64 kMaxExtractedFileSize = qint64(512) * 1024 * 1024;

// --- The queue, on the connection's thread

// Adds a State 0 row for each document of an article that has none (an
// archive from before the text was read, documents stored by an older
// program). Returns how many were added. In a transaction of its own.
int QueueMissingDocumentTexts(Database &db);
// State 0 rows, of one dossier or of all (-1).
qint64 CountQueuedDocumentTexts(Database &db, int dossier = -1);
// The next State 0 rows after `afterRowId` in row order, at most `max`.
QList<ExtractionJob> NextDocumentTextJobs(Database &db, const QString &databaseFolder, int max,
                                          qint64 afterRowId, int dossier = -1);
// Writes what a reading gave, in one short transaction, and re-indexes the
// article. Not written (false): a row corrected by hand meanwhile (kept), a
// document deleted meanwhile (dropped), or one replaced meanwhile (its row
// stays State 0, to be read again).
bool StoreDocumentText(Database &db, const ExtractionJob &job, const ExtractionResult &result);

// The background work: the extraction queue, then the articles not indexed
// yet. Lives on the thread of the connection; the reading runs in a pool of
// max(1, cores - 1) low-priority workers that never touch the database; the
// results are written on the connection's thread, one short transaction per
// document. Stopping at any moment (suspend, destruction, a killed process)
// loses nothing: State 0 rows are simply read the next time.
class TextExtractionQueue : public QObject
{
    Q_OBJECT
public:
    TextExtractionQueue(Database &db, QString databaseFolder, QObject *parent = nullptr);
    ~TextExtractionQueue() override;

    // Only the documents of one dossier (-1: all, the default).
    void setDossier(int dossier) { m_dossier = dossier; }
    // Starts a pass (or, while one runs, makes it look for new rows before it ends).
    void start();
    void suspend();
    void resume();
    bool isSuspended() const { return m_suspended; }
    bool isRunning() const { return m_running; }
    // Runs a pass to its end, reporting progress; blocks (its own event loop).
    void runToEnd(const std::function<void(int done, int total)> &progress);

    // What the last pass could not write (engine errors), French, for whoever asks.
    QStringList errors() const { return m_errors; }

    static int WorkerCount();

signals:
    // what: "Reconnaissance du texte" or "Indexation du texte intégral"
    void progress(int done, int total, QString what);
    void idle();

private:
    void fill();
    bool fetch();
    void dispatch(const ExtractionJob &job);
    void finished(const ExtractionJob &job, const ExtractionResult &result);
    void indexStep();
    void endPass();
    int total();

    Database &m_db;
    QString m_folder;
    int m_dossier = -1;
    QThreadPool m_pool;
    bool m_running = false;
    bool m_suspended = false;
    bool m_stopping = false;
    bool m_indexing = false;
    bool m_rescan = false;
    bool m_wrapped = false;
    bool m_missingQueued = false;
    bool m_startPending = false; // start() waits for the connection
    qint64 m_cursor = 0;
    QList<ExtractionJob> m_pending;
    QSet<qint64> m_inFlight;
    QSet<qint64> m_attempted;
    int m_done = 0;
    int m_total = 0;
    int m_indexBatch = 200;
    QList<qint64> m_unindexed;     // fetched, not indexed yet
    QList<qint64> m_lastUnindexed; // the last fetch
    QStringList m_errors;
    // Guards the results still travelling back after the queue is gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
