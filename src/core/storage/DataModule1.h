#pragma once

#include "storage/Dataset.h"

#include <QObject>
#include <QString>

#include <memory>

class Database;

// What the data module needs of the program around it, which the
// application context provides: the data module itself knows nothing of
// db.ini, the folders or the settings file.
class DataModuleHost
{
public:
    // The one connection, created on first use.
    virtual Database &sharedDatabase() = 0;
    // Opens `db` as db.ini says; does nothing while the database file it
    // names is missing. Throws DbError.
    virtual void openConfiguredDatabase(Database &db) = 0;
    // The folder of the database file, Images/ and Files/ (ends with a slash).
    virtual QString databaseFolder() const = 0;
    // The open dossier's key, -1 when none.
    virtual int openDossierId() const = 0;
    // The next automatic article code of the open dossier (empty when the
    // numbering is off); the counter advances and is written at once.
    virtual QString takeArticleCode() = 0;

protected:
    ~DataModuleHost() = default;
};

// What the data module tells the main window; the main window implements it.
class DataModuleObserver
{
public:
    virtual ~DataModuleObserver() = default;
    // The current article changed while browsing (and following is on).
    virtual void ShowCurrentArticle() = 0;
    // Any change of the current article: recompute the enabled commands.
    virtual void UpdateControls() = 0;
    // An article was posted: its key and its display caption.
    virtual void ArticleSaved(qint64 id, const QString &caption) = 0;
    // An article is about to be deleted.
    virtual void ArticleAboutToBeDeleted(qint64 id) = 0;
};

// Owner kinds of pictures and attached files (DoType).
enum DocumentOwner { DoArticle = 0, DoAuthor = 1, DoPublisher = 2, DoMagazine = 3 };

// The main data module: the shared datasets on the one connection, their
// event handlers and every cascade of the data model (the database itself
// declares no relations).
class TDataModule1 : public QObject
{
    Q_OBJECT
public:
    // Creates the datasets; connects when the database file exists. Throws
    // DbError (the engine's message) when the connection cannot be opened.
    explicit TDataModule1(DataModuleHost &host);
    ~TDataModule1() override;

    // Connects according to db.ini; does nothing when the database file is
    // missing. Throws DbError.
    void Connect();
    void Disconnect();
    Database &connection();

    Dataset &MainFile() { return *m_mainFile; }
    Dataset &Article() { return *m_article; }
    Dataset &ArticleAuthor() { return *m_articleAuthor; }
    Dataset &Event() { return *m_event; }
    Dataset &DocumentImg() { return *m_documentImg; }
    Dataset &MainDocumentImg() { return *m_mainDocumentImg; }
    Dataset &DocumentFile() { return *m_documentFile; }
    Dataset &MainDocumentFile() { return *m_mainDocumentFile; }
    Dataset &MagazineList() { return *m_magazineList; }
    Dataset &PublisherList() { return *m_publisherList; }
    Dataset &AuthorList() { return *m_authorList; }
    Dataset &TreeCategory() { return *m_treeCategory; }
    Dataset &TreeLocation() { return *m_treeLocation; }
    Dataset &CustomLabel() { return *m_customLabel; }
    Dataset &ComboItems() { return *m_comboItems; }
    Dataset &SearchQuery() { return *m_searchQuery; }
    Dataset &Backup() { return *m_backup; }
    Dataset &Query() { return *m_query; }
    QList<Dataset *> datasets() const;

    void setObserver(DataModuleObserver *observer) { m_observer = observer; }
    // While clear, moving through Article does not refresh the article page.
    bool FollowArticle = true;

    // Deletes the current article with everything linked to it, all or
    // nothing: its stored files go only once the rows are gone. Throws DbError.
    void DeleteCurrentArticle();

    void DeleteDocumentFiles(qint64 ownerKey, int ownerKind);
    void DeleteDocumentImages(qint64 ownerKey, int ownerKind);
    // A compacted, checked copy of a closed database file. Throws DbError.
    static void CompactDatabase(const QString &source, const QString &target);

    // The next automatic article code of the open dossier (empty when the
    // numbering is off); the counter advances and is written at once.
    QString NextArticleCode();

    // Groups many changes in one transaction. Stored files of the rows
    // deleted meanwhile go only when the changes are committed, so that a
    // failure rolls back the rows and keeps their files.
    void beginBatch();
    void commitBatch();
    void rollbackBatch();
    bool inBatch() const { return m_batchDepth > 0; }

    // Stored files of records.
    QString documentImagePath(qint64 key) const;
    QString documentFilePath(qint64 key) const;
    QString authorPhotoPath(qint64 key) const;

Q_SIGNALS:
    // The Backup dataset's current row changed (the history window follows it).
    void backupRowChanged();

private:
    Dataset *make(std::unique_ptr<Dataset> &slot, const QString &name, const QStringList &sql);
    void installHandlers();
    void deleteOwnedRows(Dataset &dataset, const QString &table, qint64 ownerKey, int ownerKind);
    void exec(const QString &statement);
    void removeStoredFile(const QString &path);
    void removeFilesOfDeletedRows();

    DataModuleHost &m_host;
    DataModuleObserver *m_observer = nullptr;
    int m_batchDepth = 0;
    QStringList m_pendingFileDeletions;
    std::unique_ptr<Dataset> m_mainFile, m_article, m_articleAuthor, m_event, m_documentImg,
        m_mainDocumentImg, m_documentFile, m_mainDocumentFile, m_magazineList, m_publisherList, m_authorList,
        m_treeCategory, m_treeLocation, m_customLabel, m_comboItems, m_searchQuery, m_backup, m_query;
};
