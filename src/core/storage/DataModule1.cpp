/*
 * Builds the data module's eighteen datasets on the host's one connection and wires the handlers
 * that carry the data model's cascades, which the database does not enforce. Most queries open on
 * a placeholder filter (-1), and callers narrow them later. Deleting an article or a dossier
 * removes the linked rows through other datasets and direct statements. Every stored picture,
 * attached file or author photo is queued before its row's DELETE and removed from disk only after
 * the row is gone. Inside a batch (beginBatch, then commitBatch or rollbackBatch) the files wait
 * for the COMMIT, so a rollback keeps both the rows and their files.
 */
#include "storage/DataModule1.h"

#include "storage/WaitCursor.h"

#include "storage/ArticleTitle.h"
#include "storage/Database.h"
#include "storage/FullTextRows.h"
#include "storage/TextHelpers.h"
#include "storage/TreeVersion.h"

#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QSqlQuery>

#include <utility>

namespace {

// Turns a brace list of UTF-8 SQL fragments into the line list a dataset's setSql takes, one item
// per fragment, in order.
QStringList lines(std::initializer_list<const char *> items)
{
    QStringList out;
    for (const char *s : items)
        out << QString::fromUtf8(s);
    return out;
}

} // namespace

TDataModule1::TDataModule1(DataModuleHost &host)
    : m_host(host)
{
    // Gets the shared connection before any dataset is made, so that each dataset's constructor
    // receives the same, already created, Database.
    m_host.sharedDatabase();

    // Two PROFILES columns are read under other names (Color, Size), which readers of this dataset
    // must use.
    make(m_mainFile, QStringLiteral("MainFile"),
         lines({"SELECT ID, FullName, LoginName, LoginPassword, Administrator, Image, Comment as [Color], "
                "Custom00144243 as [Size] FROM PROFILES"}));
    // The key is named explicitly for this dataset; the others are created without one here.
    m_mainFile->setKeyField(QStringLiteral("ID"));
    // Id_File -1 is the value openDossierId gives when no dossier is open, so Article starts on
    // the rows of that value until its filter is changed.
    make(m_article, QStringLiteral("Article"),
         lines({"SELECT * FROM ARTICLE", "WHERE ID_FILE=-1", "ORDER BY TITLE"}));
    make(m_articleAuthor, QStringLiteral("ArticleAuthor"),
         lines({"SELECT * FROM L_AUTHOR", "WHERE ID_FILE=-1"}));
    make(m_event, QStringLiteral("Event"),
         lines({"SELECT * FROM EVENT", "WHERE ID_REF=-1", "ORDER BY DATE_EVENT"}));
    // DocumentImg and MainDocumentImg read the same table through separate cursors.
    // deleteOwnedRows refilters only DocumentImg (and DocumentFile), so the Main ones keep their
    // own position and filter.
    make(m_documentImg, QStringLiteral("DocumentImg"),
         lines({"SELECT * FROM DOCUMENTIMG", "WHERE ID_REF=-1"}));
    make(m_mainDocumentImg, QStringLiteral("MainDocumentImg"),
         lines({"SELECT * FROM DOCUMENTIMG", "WHERE ID_REF=-1"}));
    make(m_documentFile, QStringLiteral("DocumentFile"),
         lines({"SELECT * FROM DOCUMENTFILE", "WHERE Id_Ref=-1"}));
    make(m_mainDocumentFile, QStringLiteral("MainDocumentFile"),
         lines({"SELECT * FROM DOCUMENTFILE", "WHERE Id_Ref=-1"}));
    // A filter of >= -1 admits the shared rows (Id_File -1) and every row with a higher dossier
    // key.
    make(m_magazineList, QStringLiteral("MagazineList"),
         lines(
             {"SELECT Id, Id_Publisher, Id_File, Title, MagType, Category, Format, PressNumber, Name, "
              "Address, "
              "City, CP, Country, Phone, Fax, Email, WebSite, Remark1, Img1, ImgMini1, SubscriptionRef, "
              "SubscriptionBegin, SubscriptionEnd, SubscriptionPrice, SubscriptionName, SubscriptionAddress, "
              "SubscriptionCity, SubscriptionCP, SubscriptionCountry, SubscriptionPhone, SubscriptionFax, "
              "SubscriptionEmail, SubscriptionWebSite, SubscriptionRemark1, Misc01, Misc02, Misc03, Misc04, "
              "Misc05, Misc06, Misc07",
              "FROM MAGAZINE", "WHERE ID_FILE>=-1", "ORDER BY TITLE"}));
    make(m_publisherList, QStringLiteral("PublisherList"),
         lines({"SELECT Id, Id_File, Title, Name, Address, City, CP, Country, Phone, Fax, Email, WebSite, "
                "Remark1, "
                "Img1, ImgMini1, Misc01, Misc02, Misc03, Misc04, Misc05, Misc06, Misc07",
                "FROM PUBLISHER", "WHERE ID_FILE>=-1", "ORDER BY TITLE"}));
    make(m_authorList, QStringLiteral("AuthorList"),
         lines({"SELECT Id, Id_File, Name, RealName, Category, Nationality, [Language], DeathDay, BirthDay, "
                "BirthCity, Phone, Fax, Email, WebSite, Remark1, Img1, ImgMini1, Misc01, Misc02, Misc03, "
                "Misc04, "
                "Misc05, Misc06, Misc07",
                "FROM AUTHOR", "WHERE ID_FILE>=-1", "ORDER BY Name"}));
    make(m_treeCategory, QStringLiteral("TreeCategory"),
         lines({"SELECT * FROM TREE_CATEGORY", "WHERE Id_File=-1", "ORDER BY NODEPOS"}));
    make(m_treeLocation, QStringLiteral("TreeLocation"),
         lines({"SELECT * FROM TREE_LOCATION", "WHERE Id_File=-1", "ORDER BY NODEPOS"}));
    make(m_customLabel, QStringLiteral("CustomLabel"),
         lines({"SELECT * FROM CUSTOMLAB", "WHERE Id_File=-1"}));
    make(m_comboItems, QStringLiteral("ComboItems"), lines({"SELECT * FROM COMBOITEMS"}));
    // Joining L_AUTHOR and AUTHOR gives one row per author of an article, and Distinct folds those
    // back into one row per article. The -1 filter opens the query with no article.
    make(
        m_searchQuery, QStringLiteral("SearchQuery"),
        lines(
            {"SELECT Distinct ",
             "  ARTICLE.Id,",
             "  ARTICLE.Title,",
             "  ARTICLE.Code,",
             "  ARTICLE.Subject,",
             "  ARTICLE.Reference,",
             "  ARTICLE.PressNumber,",
             "  ARTICLE.Number,",
             "  ARTICLE.PressDate,",
             "  ARTICLE.PressWeek,",
             "  ARTICLE.PressMonth,",
             "  ARTICLE.PressYear,",
             "  ARTICLE.Page,",
             "  ARTICLE.Paragraph,",
             "  ARTICLE.Line,",
             "  ARTICLE.Mark,",
             "  ARTICLE.Category,",
             "  ARTICLE.Location,",
             "  ARTICLE.[Language],",
             "  ARTICLE.Country,",
             "  ARTICLE.Appreciation,",
             "  ARTICLE.Public,",
             "  ARTICLE.Format,",
             "  ARTICLE.Quality,",
             "  PUBLISHER.Title,",
             "  MAGAZINE.Title",
             "FROM ",
             "  (((ARTICLE LEFT JOIN MAGAZINE ON ARTICLE.Id_Magazine = MAGAZINE.Id) LEFT JOIN PUBLISHER ON "
             "MAGAZINE.Id_Publisher = PUBLISHER.Id) LEFT JOIN L_AUTHOR ON ARTICLE.Id = L_AUTHOR.Id_Ref) LEFT "
             "JOIN AUTHOR ON L_AUTHOR.Id_Author = AUTHOR.Id",
             "WHERE ARTICLE.ID=-1"}));
    make(m_backup, QStringLiteral("Backup"), lines({"SELECT * FROM BACKUP"}));
    // Query has no SQL of its own; exec() runs single statements through it.
    make(m_query, QStringLiteral("Query"), {});
    // Handlers are installed before Connect, which may throw, so a caller that catches the error
    // still has fully wired datasets.
    installHandlers();
    Connect();
}

TDataModule1::~TDataModule1()
{
    // Signals are blocked so that a dataset closing during destruction does not call the lambdas
    // that capture this or reach the observer.
    for (Dataset *d : datasets())
        d->blockSignals(true);
}

// Replaces whatever the slot held with a new dataset on the shared connection and returns a raw
// pointer; the slot keeps ownership.
Dataset *TDataModule1::make(std::unique_ptr<Dataset> &slot, const QString &name, const QStringList &sql)
{
    slot = std::make_unique<Dataset>(m_host.sharedDatabase(), name);
    slot->setSql(sql);
    return slot.get();
}

QList<Dataset *> TDataModule1::datasets() const
{
    // Lists all eighteen datasets. Disconnect and the destructor go through this list, so a new
    // dataset member must be added here too.
    return {m_mainFile.get(),      m_article.get(),          m_articleAuthor.get(),
            m_event.get(),         m_documentImg.get(),      m_mainDocumentImg.get(),
            m_documentFile.get(),  m_mainDocumentFile.get(), m_magazineList.get(),
            m_publisherList.get(), m_authorList.get(),       m_treeCategory.get(),
            m_treeLocation.get(),  m_customLabel.get(),      m_comboItems.get(),
            m_searchQuery.get(),   m_backup.get(),           m_query.get()};
}

Database &TDataModule1::connection()
{
    return m_host.sharedDatabase();
}

void TDataModule1::Connect()
{
    // Opens according to the host's configuration; when the database file is missing this does
    // nothing, and the datasets stay closed.
    m_host.openConfiguredDatabase(m_host.sharedDatabase());
}

void TDataModule1::Disconnect()
{
    // Datasets are closed before the connection under them is.
    for (Dataset *d : datasets())
        d->close();
    m_host.sharedDatabase().close();
}

QString TDataModule1::documentImagePath(qint64 key) const
{
    // databaseFolder ends with a slash, so key 42 gives "<folder>Images/Doc42.jpg". The other two
    // paths follow the same pattern, for example "<folder>Files/File42.f".
    return m_host.databaseFolder() + QStringLiteral("Images/Doc") + QString::number(key) +
           QStringLiteral(".jpg");
}

QString TDataModule1::documentFilePath(qint64 key) const
{
    return m_host.databaseFolder() + QStringLiteral("Files/File") + QString::number(key) +
           QStringLiteral(".f");
}

QString TDataModule1::authorPhotoPath(qint64 key) const
{
    return m_host.databaseFolder() + QStringLiteral("Images/Author") + QString::number(key) +
           QStringLiteral(".jpg");
}

// Called before a row's DELETE: its stored file goes only once the row is
// gone, after the DELETE (removeFilesOfDeletedRows) or the batch's commit.
// Outside a batch only the row being deleted counts: a file queued by a
// DELETE that failed stays.
void TDataModule1::removeStoredFile(const QString &path)
{
    if (m_batchDepth > 0)
        m_pendingFileDeletions << path;
    else
        m_pendingFileDeletions = {path};
}

void TDataModule1::removeFilesOfDeletedRows()
{
    // Inside a batch the queued files wait for commitBatch, which removes them after the COMMIT.
    if (m_batchDepth > 0)
        return;
    // The list is emptied before the removals, so the same paths are never removed twice. A file
    // that no longer exists is skipped.
    const QStringList files = std::exchange(m_pendingFileDeletions, {});
    for (const QString &path : files)
        if (QFile::exists(path))
            QFile::remove(path);
}

void TDataModule1::beginBatch()
{
    // Only the outermost call sends BEGIN. It drops paths left queued by an earlier DELETE that
    // failed outside a batch, so that this commit does not remove their files.
    if (m_batchDepth++ == 0) {
        m_pendingFileDeletions.clear();
        connection().exec(QStringLiteral("BEGIN"));
    }
}

void TDataModule1::commitBatch()
{
    // A commit with no open batch is ignored, and an inner commit only counts down: depth 2
    // becomes 1 and returns, while depth 1 becomes 0 and commits.
    if (m_batchDepth == 0 || --m_batchDepth > 0)
        return;
    // If COMMIT throws, the removal loop below never runs, so the files of rows that are still
    // present stay on disk.
    connection().exec(QStringLiteral("COMMIT"));
    const QStringList files = std::exchange(m_pendingFileDeletions, {});
    for (const QString &path : files)
        if (QFile::exists(path))
            QFile::remove(path);
}

void TDataModule1::rollbackBatch()
{
    if (m_batchDepth == 0)
        return;
    // A rollback at any depth ends the whole batch. The queued paths are dropped because their
    // rows come back.
    m_batchDepth = 0;
    m_pendingFileDeletions.clear();
    try {
        connection().exec(QStringLiteral("ROLLBACK"));
    } catch (const DbError &) {
        // The engine already ended the transaction.
    }
}

void TDataModule1::exec(const QString &statement)
{
    // Statements pass through the Query dataset, whose ExecStatement runs them on the shared
    // connection.
    ExecStatement(*m_query, statement);
}

QString TDataModule1::NextArticleCode()
{
    return m_host.takeArticleCode();
}

void TDataModule1::installHandlers()
{
    // Article: a new row is stored at once so that it has its key.
    m_article->onNewRecord = [this](Dataset &d) {
        // Clears fields only when they exist in the row (hasField), so these fields need not all
        // be present.
        d.setValue(QStringLiteral("Id_File"), m_host.openDossierId());
        static const char *const cleared[] = {"Comment", "Keyword",  "Remark1",  "Remark2",  "Misc11",
                                              "Misc12",  "ImgMini1", "ImgMini2", "ImgMini3", "ImgMini4",
                                              "Img1",    "Img2",     "Img3",     "Img4"};
        for (const char *field : cleared)
            if (d.hasField(QString::fromLatin1(field)))
                d.setValue(QString::fromLatin1(field), QVariant());
        QString code;
        try {
            code = NextArticleCode();
        } catch (...) {
            // The article is posted at once (below), so one whose code was taken but not stored
            // would never be created; the error goes on to the caller.
            d.cancel(); // no article without the code it was meant to get
            throw;
        }
        // An empty code means numbering is off, and Code keeps whatever the new row already holds.
        if (!code.isEmpty())
            d.setValue(QStringLiteral("Code"), code);
        // post then edit gives the new row its key while leaving it open for editing.
        d.post();
        d.edit();
    };
    m_article->afterPost = [this](Dataset &d) {
        // An empty dataset has no current row to report after a post.
        if (m_observer && !d.isEmpty())
            m_observer->ArticleSaved(d.currentKey(), FormatArticleTitle(d.asString(QStringLiteral("Title"))));
        // Reloads the articles while keeping the current position, so the posted row shows as
        // stored.
        RequeryKeepPosition(d);
    };
    m_article->beforeDelete = [this](Dataset &d) {
        // Runs before the article row's DELETE. Its author links, attached files, pictures and
        // events go first, and all of them join the caller's batch when one is open.
        const qint64 key = d.currentKey();
        if (m_observer)
            m_observer->ArticleAboutToBeDeleted(key);
        const QString id = QString::number(key);
        exec(QStringLiteral("DELETE FROM L_AUTHOR WHERE L_AUTHOR.Id_Ref=") + id);
        // These go through the DocumentFile and DocumentImg datasets, not through plain
        // statements, so that each row's file is queued by that dataset's beforeDelete.
        DeleteDocumentFiles(key, DoArticle);
        DeleteDocumentImages(key, DoArticle);
        exec(QStringLiteral("DELETE FROM EVENT WHERE EVENT.Id_Ref=") + id);
    };
    // The full-text index follows every change of an article, of its
    // authors, and of the names of the records it shows, in the change's
    // transaction.
    m_article->onRowWritten = [this](Dataset &, qint64 key, Dataset::RowChange change) {
        Database &db = connection();
        if (change != Dataset::RowChange::Deleted) {
            IndexArticles(db, {key});
            return;
        }
        // A deleted article leaves the index; any other change rewrites its entry.
        UnindexArticles(db, {key});
        // The text read from its documents goes with them.
        if (DocumentTextAvailable(db))
            exec(QStringLiteral("DELETE FROM DOCUMENTTEXT WHERE Id_Ref=") + QString::number(key));
    };
    m_articleAuthor->onRowWritten = [this](Dataset &d, qint64, Dataset::RowChange) {
        // Any change of an author link reindexes the article it points to (Id_Ref), so the
        // article's author text follows.
        IndexArticles(connection(), {d.value(QStringLiteral("Id_Ref")).toLongLong()});
    };
    m_magazineList->onRowWritten = [this](Dataset &d, qint64 key, Dataset::RowChange change) {
        // Only updates that change the title or the publisher reindex the magazine's articles.
        // Inserts and deletes are left out, as is a change of any other field.
        if (change == Dataset::RowChange::Updated &&
            (d.isFieldModified(QStringLiteral("Title")) || d.isFieldModified(QStringLiteral("Id_Publisher"))))
            IndexArticles(connection(), ArticlesOfMagazine(connection(), key));
    };
    m_publisherList->onRowWritten = [this](Dataset &d, qint64 key, Dataset::RowChange change) {
        if (change == Dataset::RowChange::Updated && d.isFieldModified(QStringLiteral("Title")))
            IndexArticles(connection(), ArticlesOfPublisher(connection(), key));
    };
    m_authorList->onRowWritten = [this](Dataset &d, qint64 key, Dataset::RowChange change) {
        if (change == Dataset::RowChange::Updated &&
            (d.isFieldModified(QStringLiteral("Name")) || d.isFieldModified(QStringLiteral("RealName"))))
            IndexArticles(connection(), ArticlesOfAuthor(connection(), key));
    };
    connect(m_article.get(), &Dataset::dataChanged, this, [this](const QString &) {
        if (!m_observer)
            return;
        // While an article is being edited the page is not refreshed, and with FollowArticle clear
        // it is never refreshed. Controls are updated on every change.
        if (!m_article->isEditing() && FollowArticle)
            m_observer->ShowCurrentArticle();
        m_observer->UpdateControls();
    });

    auto deleteImageFile = [this](Dataset &d) {
        // The cursor shows the wait for the duration of the handler only.
        WaitCursor wait;
        removeStoredFile(documentImagePath(d.currentKey()));
    };
    m_documentImg->beforeDelete = deleteImageFile;
    m_mainDocumentImg->beforeDelete = deleteImageFile;
    auto deleteStoredFile = [this](Dataset &d) { removeStoredFile(documentFilePath(d.currentKey())); };
    m_documentFile->beforeDelete = deleteStoredFile;
    m_mainDocumentFile->beforeDelete = deleteStoredFile;
    // After each row's DELETE succeeds, these five datasets remove the files their beforeDelete
    // queued. Author photos are handled here too.
    for (Dataset *d : {m_documentImg.get(), m_mainDocumentImg.get(), m_documentFile.get(),
                       m_mainDocumentFile.get(), m_authorList.get()})
        d->afterDelete = [this](Dataset &) { removeFilesOfDeletedRows(); };

    // Magazines are shared by every dossier, as publishers and authors are:
    // the pickers offer only rows with Id_File -1.
    m_magazineList->onNewRecord = [](Dataset &d) { d.setValue(QStringLiteral("Id_File"), -1); };
    m_publisherList->onNewRecord = [](Dataset &d) { d.setValue(QStringLiteral("Id_File"), -1); };
    // A new author is posted at once, like an article, so it has its key while it is still being
    // edited.
    m_authorList->onNewRecord = [](Dataset &d) {
        d.setValue(QStringLiteral("Id_File"), -1);
        d.post();
        d.edit();
    };
    // Queues the author's photo. The row's DELETE and the afterDelete above decide whether the
    // photo is removed.
    m_authorList->beforeDelete = [this](Dataset &d) { removeStoredFile(authorPhotoPath(d.currentKey())); };

    // A dossier takes its articles (each with its own cascade) and its rows along.
    m_mainFile->beforeDelete = [this](Dataset &d) {
        // Removes every row the Article dataset holds under its current filter, each through
        // article.remove, so that each article's own beforeDelete cascade runs. The loop ends only
        // when the dataset is empty.
        const QString key = QString::number(d.currentKey());
        Dataset &article = *m_article;
        if (!article.isOpen())
            article.open();
        article.first();
        while (!article.isEmpty())
            article.remove();
        // Rows of the dossier in these tables, keyed by Id_File or by USERID, are deleted with
        // plain statements, so no handler runs for them.
        static const char *const statements[] = {
            "DELETE FROM CUSTOMLAB WHERE CUSTOMLAB.Id_File=",
            "DELETE FROM COMBOITEMS WHERE COMBOITEMS.Id_File=",
            "DELETE FROM OBJECT_VAL_BIT WHERE OBJECT_VAL_BIT.USERID=",
            "DELETE FROM OBJECT_VAL_INT WHERE OBJECT_VAL_INT.USERID=",
            "DELETE FROM OBJECT_VAL_MEMO WHERE OBJECT_VAL_MEMO.USERID=",
            "DELETE FROM OBJECT_VAL_OLE WHERE OBJECT_VAL_OLE.USERID=",
            "DELETE FROM OBJECT_VAL_REAL WHERE OBJECT_VAL_REAL.USERID=",
            "DELETE FROM OBJECT_VAL_STR WHERE OBJECT_VAL_STR.USERID=",
        };
        for (const char *statement : statements)
            exec(QString::fromLatin1(statement) + key);
        // Every dossier shows the trees, whichever dossier a node was made
        // in: its nodes stay, shared, so that the other dossiers keep their
        // classification and no child loses its parent. The rows change, so
        // the tree's version moves on: a tree window open elsewhere reads
        // them again before it stores its copy.
        for (const QString &table : {QStringLiteral("TREE_LOCATION"), QStringLiteral("TREE_CATEGORY")}) {
            QSqlQuery q = connection().exec(
                QStringLiteral("UPDATE %1 SET Id_File=-1 WHERE %1.Id_File=?").arg(table), {d.currentKey()});
            if (q.numRowsAffected() > 0)
                BumpTreeVersion(connection(), table);
        }
    };

    connect(m_backup.get(), &Dataset::dataChanged, this,
            [this](const QString &) { Q_EMIT backupRowChanged(); });
}

void TDataModule1::DeleteCurrentArticle()
{
    // The remove and its whole cascade share one transaction. On any error it is rolled back and
    // rethrown, and the queued files stay.
    beginBatch();
    try {
        m_article->remove();
        commitBatch();
    } catch (...) {
        rollbackBatch();
        throw;
    }
}

void TDataModule1::deleteOwnedRows(Dataset &dataset, const QString &table, qint64 ownerKey, int ownerKind)
{
    // Leaves the dataset closed, with the owner filter still set. Example: DOCUMENTFILE, kind 0,
    // key 42 gives "WHERE DOCUMENTFILE.DoType=0 AND Id_Ref=42".
    dataset.close();
    dataset.setWhere(
        QStringLiteral("WHERE %1.DoType=%2 AND Id_Ref=%3").arg(table).arg(ownerKind).arg(ownerKey));
    dataset.open();
    // The first row is deleted until none remain. Each remove runs the dataset's beforeDelete
    // (queuing the file) and afterDelete.
    while (!dataset.isEmpty()) {
        dataset.first();
        dataset.remove();
    }
    dataset.close();
}

void TDataModule1::DeleteDocumentFiles(qint64 ownerKey, int ownerKind)
{
    deleteOwnedRows(*m_documentFile, QStringLiteral("DOCUMENTFILE"), ownerKey, ownerKind);
}

void TDataModule1::DeleteDocumentImages(qint64 ownerKey, int ownerKind)
{
    deleteOwnedRows(*m_documentImg, QStringLiteral("DOCUMENTIMG"), ownerKey, ownerKind);
}

void TDataModule1::CompactDatabase(const QString &source, const QString &target)
{
    // Refuses a source file that is missing, and a target that resolves to the source file itself.
    Database::CompactFile(source, target);
}
