/*
 * Reads the text of the pictures and attached files of articles, keeps it in DOCUMENTTEXT rows
 * (one per Kind and Id_Doc) and keeps the full-text index in step with those rows. A row is queued
 * by QueueDocumentText or QueueMissingDocumentTexts, picked up by NextDocumentTextJobs, read away
 * from the connection by ExtractDocumentText (recognition for pictures; PDF text, with recognition
 * of pages that need it, or decoded plain text for files), and written back by StoreDocumentText
 * only while it is still queued and its stored file is unchanged. TextExtractionQueue drives these
 * steps: it fetches jobs behind a row-id cursor, runs them on a low-priority thread pool and
 * stores each result back on its own thread. Once nothing is left to read, it indexes the articles
 * not yet indexed in timed batches and emits idle. A long PDF is read in turns: a partial result
 * stays queued, with the page to resume from in Pages and the text so far in Content.
 */
#include "main/TextExtraction.h"

#include "storage/InputLimits.h"

#include "main/Cabinet.h"
#include "main/Ocr.h"
#include "main/PdfText.h"
#include "search/FullTextIndex.h"
#include "storage/ArticleTitle.h"
#include "storage/Database.h"
#include "storage/DbError.h"
#include "storage/TextHelpers.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPointer>
#include <QSqlQuery>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <stdexcept>

namespace {

// The longest Reason a row holds.
constexpr int kReasonLength = 255;

// Keeps a reason within kReasonLength: a 300-character reason becomes its first 254 characters
// followed by an ellipsis, 255 characters in all.
QString cutReason(const QString &reason)
{
    if (reason.size() <= kReasonLength)
        return reason;
    return reason.left(kReasonLength - 1) + QChar(0x2026);
}

// Local time in year-month-day hour:minute:second form, which sorts correctly as text; it is
// written to the Stamp column of a row.
QString nowText()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Turns an UPDATE or INSERT that touched no row, or more than one, into a DbError whose message
// ends with `what`. An UPDATE guarded by "AND State=0" on a row whose state changed in the
// meantime is reported this way.
void expectOneRow(QSqlQuery &query, const char *what)
{
    if (query.numRowsAffected() != 1)
        throw DbError(QStringLiteral("Le texte du document n'a pas été %1.").arg(QLatin1String(what)));
}

// A transaction of our own, rolled back unless committed.
class OwnTransaction
{
public:
    // Every write of more than one statement below goes through this, so an exception thrown
    // between construction and commit() leaves the destructor to undo the whole change.
    explicit OwnTransaction(Database &db)
        : m_db(db)
    {
        m_db.exec(QStringLiteral("BEGIN"));
    }
    ~OwnTransaction()
    {
        // Once committed there is nothing left to roll back.
        if (m_done)
            return;
        // A destructor may run while an exception is already propagating, so a failed rollback
        // must be swallowed here rather than thrown.
        try {
            m_db.exec(QStringLiteral("ROLLBACK"));
        } catch (const DbError &) {
            // The engine already ended it.
        }
    }
    OwnTransaction(const OwnTransaction &) = delete;
    OwnTransaction &operator=(const OwnTransaction &) = delete;
    void commit()
    {
        m_db.exec(QStringLiteral("COMMIT"));
        m_done = true;
    }

private:
    Database &m_db;
    bool m_done = false;
};

// `folder` must end with "/" (the queue's constructor adds it): document 42 gives folder +
// "Images/Doc42.jpg" as a picture and folder + "Files/File42.f" as a file.
QString storedPath(const QString &folder, DocumentKind kind, qint64 docId)
{
    return kind == DocumentKind::Picture
               ? folder + QStringLiteral("Images/Doc") + QString::number(docId) + QStringLiteral(".jpg")
               : folder + QStringLiteral("Files/File") + QString::number(docId) + QStringLiteral(".f");
}

// Records the size and the modification time in milliseconds, or -1 for both when the file is
// missing. It is taken when the job is fetched, so that sameFile can tell later whether the file
// was replaced while it was being read.
void noteFile(ExtractionJob &job)
{
    const QFileInfo info(job.storedPath);
    job.fileSize = info.exists() ? info.size() : -1;
    job.fileModified = info.exists() ? info.lastModified().toMSecsSinceEpoch() : -1;
}

// Compares a fresh record with the one kept in the job; a file missing both times compares as the
// same, since -1 equals -1.
bool sameFile(const ExtractionJob &job)
{
    ExtractionJob now = job;
    noteFile(now);
    return now.fileSize == job.fileSize && now.fileModified == job.fileModified;
}

// The failure reason is cut to the column's length; the content stays empty.
ExtractionResult failed(const QString &reason)
{
    ExtractionResult result;
    result.state = TextFailed;
    result.reason = cutReason(reason);
    return result;
}

// Handed to ReadPdfText for the pages that have to be recognised; it uses the recogniser belonging
// to the worker thread it runs on.
OcrResult ocrPage(const QImage &page, int dpi)
{
    return OcrEngine::ForThisThread().readImage(page, dpi);
}

// The picture is read whole and recognised in a single call, so it always counts as one page and
// never needs a second turn.
ExtractionResult readPicture(const ExtractionJob &job)
{
    QFile file(job.storedPath);
    QString refusal;
    // Checked before the file is opened, so that a missing picture gives a message naming its path
    // instead of the open's own refusal.
    if (!QFileInfo::exists(job.storedPath))
        return failed(QStringLiteral("Le fichier de l'image \"%1\" est introuvable ou illisible.")
                          .arg(QDir::toNativeSeparators(job.storedPath)));
    // On refusal, `refusal` holds the reason that becomes the row's Reason.
    if (!OpenInputFile(file, -1, refusal))
        return failed(refusal);
    const OcrResult read = OcrEngine::ForThisThread().readEncoded(file.readAll());
    if (!read.ok)
        return failed(read.reason);
    ExtractionResult result;
    result.content = BoundedDocumentText(read.text);
    result.pages = 1;
    return result;
}

// The attached file's bytes, through a private folder of our own that goes
// as soon as they are read.
QByteArray readAttachedFile(const QString &archivePath)
{
    // The stored file is a cabinet archive; its member is unpacked into a folder of its own, read,
    // and then removed. Any failure is thrown as std::runtime_error and readFile turns it into a
    // failed result.
    if (!QFileInfo::exists(archivePath))
        throw std::runtime_error(QStringLiteral("Le fichier joint \"%1\" est introuvable.")
                                     .arg(QDir::toNativeSeparators(archivePath))
                                     .toStdString());
    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/gazeta-text-XXXXXX"));
    if (!work.isValid())
        throw std::runtime_error(QStringLiteral("Impossible de créer un dossier dans \"%1\".")
                                     .arg(QDir::toNativeSeparators(QDir::tempPath()))
                                     .toStdString());
    // Only the owner may list, read or write the folder while the unpacked member sits in it.
    QFile::setPermissions(work.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString target = work.path() + QStringLiteral("/member");
    // The size the member declares is checked before it is unpacked.
    ExtractCabinet(archivePath, target, kMaxExtractedFileSize, WritePurpose::WorkFile);
    QByteArray bytes = ReadInputFile(target, kMaxExtractedFileSize);
    // The member is removed as soon as its bytes are in memory; the QTemporaryDir then removes its
    // folder when it goes out of scope on return.
    QFile::remove(target);
    return bytes;
}

// Unpacks the file, then branches on its content. A PDF is read from job.resumePage until `budget`
// runs out; a plain-text file is decoded up to the index limit. Any other type gives an empty
// result with no text, so its row is stored without content.
ExtractionResult readFile(const ExtractionJob &job, QDeadlineTimer budget)
{
    QByteArray bytes;
    try {
        bytes = readAttachedFile(job.storedPath);
    } catch (const std::exception &e) {
        return failed(QString::fromUtf8(e.what()));
    }
    ExtractionResult result;
    if (LooksLikePdf(bytes)) {
        const PdfText pdf = ReadPdfText(bytes, ocrPage, job.resumePage, budget);
        if (!pdf.ok)
            return failed(pdf.reason);
        // Joined to what the earlier turns read.
        QStringList failures;
        if (!job.failuresSoFar.isEmpty())
            failures << job.failuresSoFar;
        failures << pdf.failures;
        // The earlier turns' text and this turn's text are separated by a blank line, and only
        // when both are non-empty.
        QString text = job.readSoFar;
        if (!text.isEmpty() && !pdf.text.isEmpty())
            text += QStringLiteral("\n\n");
        text += pdf.text;
        result.content = BoundedDocumentText(text);
        result.reason = cutReason(failures.join(QStringLiteral(" ; ")));
        // A next page of zero or more means the budget ran out before the last page. The row stays
        // queued, and Pages holds the page to resume from, which NextDocumentTextJobs reads back
        // as resumePage on the next turn.
        if (pdf.nextPage >= 0) {
            result.state = TextToRead;
            result.unfinished = true;
            result.nextPage = pdf.nextPage;
            result.pages = pdf.nextPage;
            return result;
        }
        // Pages read in all turns: every page gone through but those that failed.
        const int earlierFailures =
            job.failuresSoFar.isEmpty() ? 0 : int(job.failuresSoFar.count(QStringLiteral(" ; "))) + 1;
        const int through = job.resumePage + pdf.pages + int(pdf.failures.size());
        result.pages = std::max(pdf.pages, through - earlierFailures - int(pdf.failures.size()));
        // No page read at all but some failures: the whole document fails with every reason
        // joined, and failed() cuts that text to the column's length.
        if (result.pages == 0 && !failures.isEmpty())
            return ::failed(failures.join(QStringLiteral(" ; ")));
        return result;
    }
    // Only the first 4096 bytes are handed to content sniffing, which is used when the extension
    // says nothing.
    if (IsPlainTextFile(job.fileName, bytes.left(4096))) {
        // Only what the index takes is decoded: a character is at most 4
        // bytes, and a cut inside one is moved back to its first byte.
        qsizetype keep = std::min<qsizetype>(bytes.size(), InputLimits::IndexedTextChars * 4);
        // A UTF-8 continuation byte has its top bits set to 10. For example, when the byte at the
        // cut is the second byte of a two-byte character, keep moves back one byte, so the
        // truncation falls just before that character's lead byte.
        while (keep < bytes.size() && keep > 0 && (uchar(bytes.at(keep)) & 0xC0) == 0x80)
            --keep;
        bytes.truncate(keep);
        result.content = BoundedDocumentText(DecodePlainText(bytes));
        result.pages = 1;
    }
    // Any other type has no text of its own to give.
    return result;
}

} // namespace

// --- Rows

int ArticleDossier(Database &db, qint64 articleId)
{
    // Gives -1 when the query returns no value, for instance for an article that no longer exists.
    const QVariant dossier =
        db.scalar(QStringLiteral("SELECT Id_File FROM ARTICLE WHERE Id=%1").arg(articleId));
    return dossier.isValid() ? dossier.toInt() : -1;
}

// Keeps one row per document. An existing row is queued again with its text, reason, pages and
// stamp cleared, unless it holds corrected text; in that case only its article and dossier are
// updated. The article is then indexed again, since the row behind it has just changed.
void QueueDocumentText(Database &db, DocumentKind kind, qint64 docId, qint64 articleId, int dossier)
{
    const QVariantList key{int(kind), docId};
    QSqlQuery found =
        db.exec(QStringLiteral("SELECT Id, State FROM DOCUMENTTEXT WHERE Kind=? AND Id_Doc=?"), key);
    if (found.next()) {
        const qint64 row = found.value(0).toLongLong();
        const bool corrected = found.value(1).toInt() == TextCorrected;
        // Releases the SELECT before the next statement runs on the same connection.
        found.finish();
        // A text typed by hand stays whatever picture or file is stored since.
        QSqlQuery update =
            corrected ? db.exec(QStringLiteral("UPDATE DOCUMENTTEXT SET Id_Ref=?, Id_File=? WHERE Id=?"),
                                {articleId, dossier, row})
                      : db.exec(QStringLiteral("UPDATE DOCUMENTTEXT SET State=0, Content=NULL, Reason=NULL, "
                                               "Pages=0, Stamp=NULL, Id_Ref=?, Id_File=? WHERE Id=?"),
                                {articleId, dossier, row});
        expectOneRow(update, "mis en attente de lecture");
    } else {
        found.finish();
        QSqlQuery insert = db.exec(QStringLiteral("INSERT INTO DOCUMENTTEXT (Kind, Id_Doc, Id_Ref, Id_File, "
                                                  "State, Pages) VALUES (?, ?, ?, ?, 0, 0)"),
                                   {int(kind), docId, articleId, dossier});
        expectOneRow(insert, "mis en attente de lecture");
    }
    IndexArticles(db, {articleId});
}

// Does nothing when the document has no row. Otherwise it deletes the row and indexes its article
// again, unless the stored article id is negative.
void RemoveDocumentText(Database &db, DocumentKind kind, qint64 docId)
{
    const QVariantList key{int(kind), docId};
    QSqlQuery found =
        db.exec(QStringLiteral("SELECT Id_Ref FROM DOCUMENTTEXT WHERE Kind=? AND Id_Doc=?"), key);
    if (!found.next())
        return;
    const qint64 article = found.value(0).toLongLong();
    found.finish();
    db.exec(QStringLiteral("DELETE FROM DOCUMENTTEXT WHERE Kind=? AND Id_Doc=?"), key);
    if (article >= 0)
        IndexArticles(db, {article});
}

// Returns with `found` false and every field at its default when the document has no row.
DocumentText ReadDocumentText(Database &db, DocumentKind kind, qint64 docId)
{
    DocumentText text;
    QSqlQuery found = db.exec(
        QStringLiteral(
            "SELECT State, Content, Reason, Pages, Stamp FROM DOCUMENTTEXT WHERE Kind=? AND Id_Doc=?"),
        {int(kind), docId});
    if (!found.next())
        return text;
    text.found = true;
    text.state = found.value(0).toInt();
    text.content = found.value(1).toString();
    text.reason = found.value(2).toString();
    text.pages = found.value(3).toInt();
    text.stamp = found.value(4).toString();
    return text;
}

// Stores hand-typed text as State 3 with no reason and the current stamp, in one transaction with
// the article's reindexing. QueueDocumentText later keeps this text even when a new file is stored
// for the document.
void SetCorrectedDocumentText(Database &db, DocumentKind kind, qint64 docId, const QString &text)
{
    OwnTransaction transaction(db);
    QSqlQuery found = db.exec(QStringLiteral("SELECT Id, Id_Ref FROM DOCUMENTTEXT WHERE Kind=? AND Id_Doc=?"),
                              {int(kind), docId});
    qint64 article = -1;
    if (found.next()) {
        const qint64 row = found.value(0).toLongLong();
        article = found.value(1).toLongLong();
        found.finish();
        QSqlQuery update = db.exec(
            QStringLiteral("UPDATE DOCUMENTTEXT SET State=3, Content=?, Reason=NULL, Stamp=? WHERE Id=?"),
            {text, nowText(), row});
        expectOneRow(update, "enregistré");
    } else {
        found.finish();
        // A document without its row yet (stored by an older program).
        const QString table =
            kind == DocumentKind::Picture ? QStringLiteral("DOCUMENTIMG") : QStringLiteral("DOCUMENTFILE");
        // Only a document whose DoType is 0 may get a row; any other DoType is refused with the
        // message below, and so is a document that no longer exists.
        QSqlQuery owner = db.exec(
            QStringLiteral("SELECT Id_Ref, DoType FROM ") + table + QStringLiteral(" WHERE Id=?"), {docId});
        if (!owner.next())
            throw std::runtime_error("Ce document n'existe plus dans la base de données.");
        if (owner.value(1).toInt() != 0)
            throw std::runtime_error("Seuls les documents d'un article ont un texte.");
        article = owner.value(0).toLongLong();
        owner.finish();
        // A row created here counts as one page and takes the dossier of its article.
        QSqlQuery insert =
            db.exec(QStringLiteral("INSERT INTO DOCUMENTTEXT (Kind, Id_Doc, Id_Ref, Id_File, State, "
                                   "Content, Pages, Stamp) VALUES (?, ?, ?, ?, 3, ?, 1, ?)"),
                    {int(kind), docId, article, ArticleDossier(db, article), text, nowText()});
        expectOneRow(insert, "enregistré");
    }
    if (article >= 0)
        IndexArticles(db, {article});
    transaction.commit();
}

// Lists the rows in State 2, plus the rows in State 1 that carry a non-empty Reason, ordered by
// article, kind and document. A negative dossier lists every dossier; the LEFT JOIN keeps rows
// whose article is gone, with an empty title.
QList<UnreadPage> UnreadPages(Database &db, int dossier)
{
    QList<UnreadPage> pages;
    QString sql = QStringLiteral(
        "SELECT t.Kind, t.Id_Doc, t.Id_Ref, a.Title, t.Reason, t.Stamp, t.Id_File FROM DOCUMENTTEXT t "
        "LEFT JOIN ARTICLE a ON a.Id = t.Id_Ref WHERE (t.State = 2 OR (t.State = 1 AND t.Reason IS NOT NULL "
        "AND t.Reason <> ''))");
    if (dossier >= 0)
        sql += QStringLiteral(" AND t.Id_File = %1").arg(dossier);
    sql += QStringLiteral(" ORDER BY t.Id_Ref, t.Kind, t.Id_Doc");
    QSqlQuery rows = db.select(sql);
    while (rows.next()) {
        UnreadPage page;
        // Kind 1 is a file; any other value is taken as a picture.
        page.kind = rows.value(0).toInt() == 1 ? DocumentKind::File : DocumentKind::Picture;
        page.docId = rows.value(1).toLongLong();
        page.articleId = rows.value(2).toLongLong();
        page.title = FormatArticleTitle(rows.value(3).toString());
        page.reason = rows.value(4).toString();
        page.stamp = rows.value(5).toString();
        page.dossier = rows.value(6).toInt();
        pages << page;
    }
    return pages;
}

// Gives "image:42" for picture 42 and "fichier:42" for file 42; ParseDocumentTextKey reads these
// back.
QString DocumentTextKey(DocumentKind kind, qint64 docId)
{
    return (kind == DocumentKind::Picture ? QStringLiteral("image:") : QStringLiteral("fichier:")) +
           QString::number(docId);
}

// Returns -1 unless the document has DoType 0 and its article belongs to `dossier`.
qint64 DocumentArticleInDossier(Database &db, DocumentKind kind, qint64 docId, int dossier)
{
    const QString table =
        kind == DocumentKind::Picture ? QStringLiteral("DOCUMENTIMG") : QStringLiteral("DOCUMENTFILE");
    QSqlQuery found = db.exec(QStringLiteral("SELECT d.Id_Ref FROM ") + table +
                                  QStringLiteral(" d JOIN ARTICLE a ON a.Id = d.Id_Ref "
                                                 "WHERE d.Id=? AND d.DoType=0 AND a.Id_File=?"),
                              {docId, dossier});
    return found.next() ? found.value(0).toLongLong() : -1;
}

QString NoSuchDocumentText(DocumentKind kind, qint64 docId)
{
    return QStringLiteral("Aucun document %1 dans ce dossier.").arg(DocumentTextKey(kind, docId));
}

// The prefix ignores case and surrounding blanks. " Image :42" gives Picture 42, while
// "fichier:+5", "image:0" and "image:1:2" are all refused. `kind` is written before the number is
// checked, so it can have changed even when false is returned.
bool ParseDocumentTextKey(const QString &key, DocumentKind &kind, qint64 &docId)
{
    const QString prefix = key.section(QLatin1Char(':'), 0, 0).trimmed().toLower();
    if (prefix == QLatin1String("image"))
        kind = DocumentKind::Picture;
    else if (prefix == QLatin1String("fichier"))
        kind = DocumentKind::File;
    else
        return false;
    const QString number = key.section(QLatin1Char(':'), 1);
    bool ok = false;
    docId = number.toLongLong(&ok);
    return ok && docId > 0 && key.count(QLatin1Char(':')) == 1 && !number.startsWith(QLatin1Char('+'));
}

// --- Reading

QString DecodePlainText(const QByteArray &bytes)
{
    // Either UTF-16 byte order mark selects the UTF-16 decoder, which takes the byte order from
    // that mark.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(QStringDecoder::Utf16);
        return QString(utf16(bytes));
    }
    // A UTF-8 byte order mark is dropped before decoding.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return DecodeUtf8OrWindows1252(bytes.mid(3));
    return DecodeUtf8OrWindows1252(bytes);
}

// A known extension decides by itself. Only a name whose type is unknown (the default type) falls
// back to sniffing `head`. For example, a .csv file passes because text/csv inherits text/plain,
// while an .html file is refused.
bool IsPlainTextFile(const QString &fileName, const QByteArray &head)
{
    static const QMimeDatabase mimes;
    const auto plain = [](const QMimeType &type) {
        // Marked-up text would bring its tags into the index.
        return type.inherits(QStringLiteral("text/plain")) && !type.inherits(QStringLiteral("text/html")) &&
               !type.inherits(QStringLiteral("application/xml")) &&
               type.name() != QLatin1String("image/svg+xml");
    };
    const QMimeType byName = mimes.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    if (byName.isValid() && !byName.isDefault())
        return plain(byName);
    return plain(mimes.mimeTypeForData(head));
}

// `budget` matters only to the PDF reading of files; a picture is always read in a single call.
ExtractionResult ExtractDocumentText(const ExtractionJob &job, QDeadlineTimer budget)
{
    return job.kind == DocumentKind::Picture ? readPicture(job) : readFile(job, budget);
}

// Cuts at the last blank at or before the limit, so that no word is split. A text with no blank
// before the limit is cut hard at the limit.
QString BoundedDocumentText(const QString &text)
{
    if (text.size() <= InputLimits::IndexedTextChars)
        return text;
    qsizetype cut = InputLimits::IndexedTextChars;
    while (cut > 0 && !text.at(cut).isSpace())
        --cut;
    return text.left(cut > 0 ? cut : InputLimits::IndexedTextChars);
}

// --- Queue rows

int QueueMissingDocumentTexts(Database &db)
{
    // Both INSERTs run in one transaction, so either both kinds of missing rows are added or
    // neither is. Each new row is queued with 0 pages, and the count of added rows is returned.
    OwnTransaction transaction(db);
    int added = 0;
    static const char *const statements[] = {
        "INSERT INTO DOCUMENTTEXT (Kind, Id_Doc, Id_Ref, Id_File, State, Pages) SELECT 0, d.Id, d.Id_Ref, "
        "a.Id_File, 0, 0 FROM DOCUMENTIMG d INNER JOIN ARTICLE a ON a.Id = d.Id_Ref WHERE d.DoType = 0 AND "
        "NOT "
        "EXISTS (SELECT 1 FROM DOCUMENTTEXT t WHERE t.Kind = 0 AND t.Id_Doc = d.Id)",
        "INSERT INTO DOCUMENTTEXT (Kind, Id_Doc, Id_Ref, Id_File, State, Pages) SELECT 1, d.Id, d.Id_Ref, "
        "a.Id_File, 0, 0 FROM DOCUMENTFILE d INNER JOIN ARTICLE a ON a.Id = d.Id_Ref WHERE d.DoType = 0 AND "
        "NOT "
        "EXISTS (SELECT 1 FROM DOCUMENTTEXT t WHERE t.Kind = 1 AND t.Id_Doc = d.Id)",
    };
    for (const char *statement : statements) {
        QSqlQuery query = db.exec(QString::fromLatin1(statement), {});
        // numRowsAffected can report -1 when the count is not known, so it is clamped to 0 before
        // it is added.
        added += std::max(0, query.numRowsAffected());
    }
    transaction.commit();
    return added;
}

// A negative dossier counts the queued rows of every dossier.
qint64 CountQueuedDocumentTexts(Database &db, int dossier)
{
    QString sql = QStringLiteral("SELECT COUNT(*) FROM DOCUMENTTEXT WHERE State = 0");
    if (dossier >= 0)
        sql += QStringLiteral(" AND Id_File = %1").arg(dossier);
    return db.scalar(sql).toLongLong();
}

// Pages through the queued rows by Id, starting after `afterRowId` and taking at most `max` rows
// (at least 1). FileName is filled only for files, through the LEFT JOIN. Each job records its
// stored path and file state, and a row that is partly read carries its resume page.
QList<ExtractionJob> NextDocumentTextJobs(Database &db, const QString &databaseFolder, int max,
                                          qint64 afterRowId, int dossier)
{
    QString sql =
        QStringLiteral("SELECT t.Id, t.Kind, t.Id_Doc, t.Id_Ref, f.FileName, t.Pages FROM DOCUMENTTEXT t "
                       "LEFT JOIN DOCUMENTFILE f ON t.Kind = 1 AND f.Id = t.Id_Doc "
                       "WHERE t.State = 0 AND t.Id > %1")
            .arg(afterRowId);
    if (dossier >= 0)
        sql += QStringLiteral(" AND t.Id_File = %1").arg(dossier);
    sql += QStringLiteral(" ORDER BY t.Id LIMIT %1").arg(std::max(1, max));
    QList<ExtractionJob> jobs;
    QSqlQuery rows = db.select(sql);
    while (rows.next()) {
        ExtractionJob job;
        job.rowId = rows.value(0).toLongLong();
        job.kind = rows.value(1).toInt() == 1 ? DocumentKind::File : DocumentKind::Picture;
        job.docId = rows.value(2).toLongLong();
        job.articleId = rows.value(3).toLongLong();
        job.fileName = rows.value(4).toString();
        job.resumePage = std::max(0, rows.value(5).toInt());
        job.storedPath = storedPath(databaseFolder, job.kind, job.docId);
        noteFile(job);
        jobs << job;
    }
    // The page of rows is released before the per-row queries below run on the same connection.
    rows.finish();
    // A long document an earlier turn left half read: its text so far.
    for (ExtractionJob &job : jobs) {
        if (job.resumePage <= 0)
            continue;
        QSqlQuery partial =
            db.exec(QStringLiteral("SELECT Content, Reason FROM DOCUMENTTEXT WHERE Id=?"), {job.rowId});
        if (partial.next()) {
            job.readSoFar = partial.value(0).toString();
            job.failuresSoFar = partial.value(1).toString();
        }
    }
    return jobs;
}

// Returns true only when the row was written. A missing row, a row no longer queued, a replaced
// file and a vanished document all return false; in the last case the row is deleted and the
// article is indexed again.
bool StoreDocumentText(Database &db, const ExtractionJob &job, const ExtractionResult &result)
{
    OwnTransaction transaction(db);
    QSqlQuery found =
        db.exec(QStringLiteral("SELECT State, Id_Ref FROM DOCUMENTTEXT WHERE Id=?"), {job.rowId});
    // Deleted meanwhile: the text goes with its document.
    if (!found.next())
        return false;
    const int state = found.value(0).toInt();
    const qint64 article = found.value(1).toLongLong();
    found.finish();
    // Corrected by hand, or read by another program meanwhile: kept as it is.
    if (state != TextToRead)
        return false;
    // A document removed by a path that left its text behind: the text goes too.
    const QString table =
        job.kind == DocumentKind::Picture ? QStringLiteral("DOCUMENTIMG") : QStringLiteral("DOCUMENTFILE");
    QSqlQuery document =
        db.exec(QStringLiteral("SELECT Id FROM ") + table + QStringLiteral(" WHERE Id=?"), {job.docId});
    const bool exists = document.next();
    document.finish();
    if (!exists) {
        db.exec(QStringLiteral("DELETE FROM DOCUMENTTEXT WHERE Id=?"), {job.rowId});
        if (article >= 0)
            IndexArticles(db, {article});
        transaction.commit();
        return false;
    }
    // Replaced meanwhile: the row stays to be read again.
    if (!sameFile(job))
        return false;
    // A partial result keeps the row queued with the text and failures so far, and Pages holds the
    // page to resume from.
    if (result.unfinished) {
        // Still to be read, from the page where this turn stopped; the
        // article is indexed once the whole document is read.
        QSqlQuery progress = db.exec(QStringLiteral("UPDATE DOCUMENTTEXT SET Content=?, Reason=?, Pages=? "
                                                    "WHERE Id=? AND State=0"),
                                     {result.content, result.reason.isEmpty() ? QVariant() : result.reason,
                                      result.nextPage, job.rowId});
        expectOneRow(progress, "enregistré");
        transaction.commit();
        return true;
    }
    // The final result is written with its state and the current stamp, and the article is indexed
    // in the same transaction.
    QSqlQuery update =
        db.exec(QStringLiteral("UPDATE DOCUMENTTEXT SET State=?, Content=?, Reason=?, Pages=?, "
                               "Stamp=? WHERE Id=? AND State=0"),
                {result.state, result.content, result.reason.isEmpty() ? QVariant() : result.reason,
                 result.pages, nowText(), job.rowId});
    expectOneRow(update, "enregistré");
    if (article >= 0)
        IndexArticles(db, {article});
    transaction.commit();
    return true;
}

// --- The background queue

namespace {

// Progress captions, one for each phase of a pass.
const QString kReadingText = QStringLiteral("Reconnaissance du texte");
const QString kIndexingText = QStringLiteral("Indexation du texte intégral");

// Jobs read ahead of the workers, so that none waits for the next.
constexpr int kFetchSize = 32;
// How long the queue waits for the connection to be free again.
constexpr int kBusyRetryMs = 200;

// The connection is busy with a change of the program's own (a window
// processing events inside its transaction, a backup with the connection
// closed): our writes wait for it to end.
bool connectionBusy(Database &db)
{
    return !db.isOpen() || db.inTransaction();
}
// Articles not indexed yet, asked for at once.
constexpr int kUnindexedFetch = 5000;

} // namespace

// The folder gets a trailing "/" because storedPath appends to it directly.
TextExtractionQueue::TextExtractionQueue(Database &db, QString databaseFolder, QObject *parent)
    : QObject(parent)
    , m_db(db)
    , m_folder(std::move(databaseFolder))
{
    if (!m_folder.isEmpty() && !m_folder.endsWith(QLatin1Char('/')))
        m_folder += QLatin1Char('/');
    m_pool.setMaxThreadCount(WorkerCount());
    m_pool.setThreadPriority(QThread::LowPriority);
    // A worker keeps its recogniser (loaded once) between documents.
    m_pool.setExpiryTimeout(-1);
}

// m_alive is shared with every running job, so a job that ends after this point drops its result
// before it even looks for the queue.
TextExtractionQueue::~TextExtractionQueue()
{
    // Jobs not started are dropped; those running end, and their results go
    // nowhere: their rows stay State 0 and are read again next time.
    m_stopping = true;
    *m_alive = false;
    m_pool.clear();
    m_pool.waitForDone();
}

// One core is left to the thread that owns the connection and the window, with at least one worker
// on a single-core machine.
int TextExtractionQueue::WorkerCount()
{
    return std::max(1, QThread::idealThreadCount() - 1);
}

// A call during a pass only asks for one more pass afterwards. While the connection is busy, a
// single retry timer at a time is kept, guarded by m_startPending. Otherwise the pass state is
// reset before reading starts.
void TextExtractionQueue::start()
{
    if (m_stopping)
        return;
    if (m_running) {
        m_rescan = true;
        return;
    }
    if (connectionBusy(m_db)) {
        if (!m_startPending) {
            m_startPending = true;
            QTimer::singleShot(kBusyRetryMs, this, [this] {
                m_startPending = false;
                start();
            });
        }
        return;
    }
    m_running = true;
    m_indexing = false;
    m_rescan = false;
    m_wrapped = false;
    m_cursor = 0;
    m_done = 0;
    m_attempted.clear();
    m_errors.clear();
    // Once per queue: documents without their row (an archive from before
    // this version, a restored older backup) join the queue.
    if (!m_missingQueued) {
        m_missingQueued = true;
        try {
            QueueMissingDocumentTexts(m_db);
        } catch (const DbError &e) {
            // Another program may be adding the same rows: they are there either way.
            m_errors << e.message();
        }
    }
    // The total counts the rows queued now; finished() and fill() adjust it as the pass goes on.
    m_total = total();
    Q_EMIT progress(0, m_total, kReadingText);
    // The first jobs go out from the event loop: the caller returns at once.
    QTimer::singleShot(0, this, [this] { fill(); });
}

// Stops new dispatches and index steps only. Jobs already running finish and their results are
// still stored.
void TextExtractionQueue::suspend()
{
    m_suspended = true;
}

// Continues whichever phase the pass was in when it was suspended.
void TextExtractionQueue::resume()
{
    if (!m_suspended)
        return;
    m_suspended = false;
    if (!m_running)
        return;
    if (m_indexing)
        QTimer::singleShot(0, this, [this] { indexStep(); });
    else
        QTimer::singleShot(0, this, [this] { fill(); });
}

// Counts the results handled in this phase plus the rows still queued. On a database error only
// the handled results are counted.
int TextExtractionQueue::total()
{
    try {
        return m_done + int(CountQueuedDocumentTexts(m_db, m_dossier));
    } catch (const DbError &e) {
        m_errors << e.message();
        return m_done;
    }
}

// Loops until m_pending has jobs or the queue is exhausted. Rows already attempted in this pass,
// or in flight, are skipped, so a batch can add nothing and the loop carries on. At the end of the
// rows there is one wrap to Id 0, and a later wrap only when m_rescan was set; a pass that began
// at Id 0 and found nothing simply stops.
bool TextExtractionQueue::fetch()
{
    for (;;) {
        QList<ExtractionJob> jobs;
        try {
            jobs = NextDocumentTextJobs(m_db, m_folder, kFetchSize, m_cursor, m_dossier);
        } catch (const DbError &e) {
            m_errors << e.message();
            return false;
        }
        if (jobs.isEmpty()) {
            // Rows queued again behind the cursor (a replaced picture) are
            // found by one more turn from the start.
            if (m_wrapped && !m_rescan)
                return false;
            m_wrapped = true;
            m_rescan = false;
            if (m_cursor == 0)
                return false;
            m_cursor = 0;
            continue;
        }
        m_cursor = jobs.last().rowId;
        for (const ExtractionJob &job : std::as_const(jobs))
            if (!m_attempted.contains(job.rowId) && !m_inFlight.contains(job.rowId))
                m_pending << job;
        if (!m_pending.isEmpty())
            return true;
    }
}

// Keeps the pool filled up to its thread count. When nothing is left in flight or pending, the
// pass switches to indexing; while suspended it does neither.
void TextExtractionQueue::fill()
{
    if (!m_running || m_indexing || m_stopping)
        return;
    if (connectionBusy(m_db)) {
        QTimer::singleShot(kBusyRetryMs, this, [this] { fill(); });
        return;
    }
    while (!m_suspended && m_inFlight.size() < m_pool.maxThreadCount()) {
        if (m_pending.isEmpty() && !fetch())
            break;
        if (m_pending.isEmpty())
            break;
        dispatch(m_pending.takeFirst());
    }
    if (!m_suspended && m_inFlight.isEmpty() && m_pending.isEmpty()) {
        // The reading is over: the articles not indexed yet come next.
        m_indexing = true;
        m_done = 0;
        m_unindexed.clear();
        m_lastUnindexed.clear();
        try {
            // An index written in an older form is written again whole.
            RenewOutdatedFullTextIndex(m_db);
            m_total = int(CountUnindexedArticles(m_db));
        } catch (const DbError &e) {
            m_errors << e.message();
            m_total = 0;
        }
        if (m_total > 0)
            Q_EMIT progress(0, m_total, kIndexingText);
        QTimer::singleShot(0, this, [this] { indexStep(); });
    }
}

// The row is marked attempted so that this pass never dispatches it twice, unless finished()
// clears the mark.
void TextExtractionQueue::dispatch(const ExtractionJob &job)
{
    m_inFlight.insert(job.rowId);
    m_attempted.insert(job.rowId);
    const std::shared_ptr<bool> alive = m_alive;
    QPointer<TextExtractionQueue> self(this);
    m_pool.start([job, alive, self] {
        // One document never holds a worker for long: after its turn the
        // next one comes, and it goes on later from where it stopped.
        const ExtractionResult result =
            ExtractDocumentText(job, QDeadlineTimer(InputLimits::DocumentSecondsPerTurn * 1000));
        if (!*alive)
            return;
        // Back to the connection's thread; dropped there if the queue has gone.
        QMetaObject::invokeMethod(
            self.data(),
            [job, result, self] {
                if (self)
                    self->finished(job, result);
            },
            Qt::QueuedConnection);
    });
}

// While the connection is busy, the same result is retried later and the row stays in flight, so
// fill() does not hand it out again.
void TextExtractionQueue::finished(const ExtractionJob &job, const ExtractionResult &result)
{
    if (m_stopping)
        return;
    if (connectionBusy(m_db)) {
        QTimer::singleShot(kBusyRetryMs, this, [this, job, result] { finished(job, result); });
        return;
    }
    m_inFlight.remove(job.rowId);
    try {
        const bool stored = StoreDocumentText(m_db, job, result);
        // Not stored and the file changed, or stored only in part: the row may be dispatched again
        // in this pass, and m_rescan makes fetch() wrap to the start to find it.
        if ((!stored && !sameFile(job)) || (stored && result.unfinished)) {
            // Replaced while it was read, or read in part: read once more in
            // this pass, after the documents behind it.
            m_attempted.remove(job.rowId);
            m_rescan = true;
        }
    } catch (const DbError &e) {
        m_errors << e.message();
    }
    ++m_done;
    m_total = std::max(m_total, m_done);
    // The count is read again every 4 results, and when the last job in flight ends, so that rows
    // queued meanwhile appear in the total.
    if (m_inFlight.isEmpty() || m_done % 4 == 0)
        m_total = std::max(total(), m_done);
    Q_EMIT progress(m_done, m_total, kReadingText);
    fill();
}

// Indexes the unindexed articles in batches, fetched kUnindexedFetch at a time. The batch size
// follows its own timing: for example, a batch of 100 that took 60 ms becomes 50. Above 40 ms it
// is halved while it is above 25; below 10 ms it is doubled while it is below 800.
void TextExtractionQueue::indexStep()
{
    if (!m_running || m_stopping || m_suspended)
        return;
    if (connectionBusy(m_db)) {
        QTimer::singleShot(kBusyRetryMs, this, [this] { indexStep(); });
        return;
    }
    try {
        if (m_unindexed.isEmpty()) {
            // Asked for in large batches (each question reads the index from
            // its start), indexed in short transactions.
            const QList<qint64> next = NextUnindexedArticles(m_db, kUnindexedFetch);
            // The same articles again: they cannot be indexed, and trying again would never end.
            if (next.isEmpty() || next == m_lastUnindexed) {
                endPass();
                return;
            }
            m_lastUnindexed = next;
            m_unindexed = next;
        }
        // Takes the batch off the front of the list fetched earlier.
        const QList<qint64> batch = m_unindexed.mid(0, m_indexBatch);
        m_unindexed.remove(0, batch.size());
        QElapsedTimer clock;
        clock.start();
        OwnTransaction transaction(m_db);
        IndexArticles(m_db, batch);
        transaction.commit();
        // Short transactions, so that the window stays responsive and other
        // programs get their turn: the batch follows the time it takes.
        const qint64 spent = clock.elapsed();
        if (spent > 40 && m_indexBatch > 25)
            m_indexBatch /= 2;
        else if (spent < 10 && m_indexBatch < 800)
            m_indexBatch *= 2;
        m_done += int(batch.size());
    } catch (const DbError &e) {
        m_errors << e.message();
        endPass();
        return;
    }
    m_total = std::max(m_total, m_done);
    Q_EMIT progress(m_done, m_total, kIndexingText);
    QTimer::singleShot(0, this, [this] { indexStep(); });
}

// When a rescan was requested, a new pass starts at once instead of emitting idle, so idle is only
// emitted when no work is left.
void TextExtractionQueue::endPass()
{
    m_running = false;
    m_indexing = false;
    // Rows queued while the articles were indexed: one more pass.
    if (m_rescan) {
        start();
        return;
    }
    Q_EMIT idle();
}

// Blocks the caller in a local event loop until the queue goes idle, passing every progress report
// to `report`. The loop is entered only when start() began a pass or scheduled a retry.
void TextExtractionQueue::runToEnd(const std::function<void(int done, int total)> &report)
{
    QEventLoop loop;
    const QMetaObject::Connection shown =
        connect(this, &TextExtractionQueue::progress, &loop, [&report](int done, int total, const QString &) {
            if (report)
                report(done, total);
        });
    const QMetaObject::Connection ended = connect(this, &TextExtractionQueue::idle, &loop, [&loop, this] {
        if (!m_running)
            loop.quit();
    });
    m_suspended = false;
    start();
    if (m_running || m_startPending)
        loop.exec();
    disconnect(shown);
    disconnect(ended);
}
