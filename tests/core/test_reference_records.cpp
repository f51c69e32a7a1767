/*
 * Exercises the magazine, publisher and author records against a scratch database whose data
 * module works on dossier 1. The fixture inserts rows with plain SQL and counts them. It also
 * gives a record a photo, a document picture and an attached file, so each test can check both the
 * rows and the files on disk after the record helpers run. The tests cover deletion and its
 * rollback, discarding a new record, labels per dossier, the publisher picker, list sorting, text
 * cut on post and duplicate names. A last test drives deletion through the command-line program.
 */
#include "PictureTestSupport.h"
#include "TestSupport.h"

#include "main/Documents.h"
#include "main/Picture.h"
#include "main/ReferenceRecords.h"
#include "storage/DataModule1.h"
#include "storage/Dataset.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>

#include <gtest/gtest.h>

class ReferenceRecordsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        scratch.context.CurrentDossierId = 1;
        // The data module is built from a context that already holds dossier 1, and every dataset
        // below is reached through it.
        scratch.context.dataModule = std::make_unique<TDataModule1>(scratch.context);
        ASSERT_TRUE(db().isOpen());
    }
    Database &db() { return *scratch.context.database; }
    AppContext &context() { return scratch.context; }
    // Runs one statement with bound values and returns the key the database gave the new row of
    // the named table.
    qint64 insert(const QString &sql, const QVariantList &values, const QString &table)
    {
        QSqlQuery q = db().exec(sql, values);
        return db().lastInsertId(q, table);
    }
    // Takes the text after FROM, such as "ARTICLE WHERE Id_Magazine=5", and returns its row count.
    int count(const QString &fromWhere)
    {
        return db().scalar(QStringLiteral("SELECT COUNT(*) FROM ") + fromWhere).toInt();
    }
    // Gives a record a photo, a document picture and an attached file, as the
    // record window stores them; returns the three stored files.
    QStringList addDocuments(RecordKind kind, qint64 key)
    {
        // The kind's docType is the DoType under which its pictures and files are stored, and the
        // tests count them by it.
        const int docType = RecordKindInfoOf(kind).docType;
        const QString photo = RecordPhotoFile(context(), kind, key);
        TestPicture(40, 30, 1).save(photo, "JPG");
        const DocumentImageItem image =
            AddDocumentImage(context().dataModule->DocumentImg(), context(), docType, key,
                             QStringLiteral("Couverture"), TestPicture(60, 40, 2));
        // The source file is made in the scratch directory. The third path returned comes from the
        // new file id, not from this source path.
        const QString source = scratch.root() + QStringLiteral("contrat.txt");
        QFile f(source);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("contrat");
        f.close();
        // The file dataset is opened on this owner before attaching and closed after, so no open
        // dataset is left for the test.
        Dataset &files = context().dataModule->DocumentFile();
        OpenDocumentFiles(files, docType, key);
        const qint64 fileId =
            AttachFile(files, context(), docType, key, DescribeFile(source), QString(), QImage());
        files.close();
        return {photo, DocumentImagePath(context(), image.id), DocumentFilePath(context(), fileId)};
    }
    // DeleteRecord takes no key, so the kind's list must be opened and moved to the record before
    // it is called.
    Dataset &openList(RecordKind kind, qint64 key)
    {
        Dataset &list = RecordDataset(context(), kind);
        list.open();
        EXPECT_TRUE(list.locateKey(key));
        return list;
    }

    ScratchDatabase scratch;
};

// Each kind: what points to the record from every dossier is detached or
// removed, and the record leaves with its photo, pictures and attached files.
TEST_F(ReferenceRecordsTest, DeletingARecordDetachesItEverywhereAndRemovesItsFiles)
{
    // Reference rows carry Id_File -1. Articles of dossiers 1 and 2 point to magazine, and article
    // B of dossier 1 points to other.
    const qint64 magazine =
        insert(QStringLiteral("INSERT INTO MAGAZINE (Id_File, Title) VALUES (-1, 'Le Point')"), {},
               QStringLiteral("MAGAZINE"));
    const qint64 other = insert(QStringLiteral("INSERT INTO MAGAZINE (Id_File, Title) VALUES (-1, 'Autre')"),
                                {}, QStringLiteral("MAGAZINE"));
    for (int dossier : {1, 2})
        db().exec(QStringLiteral("INSERT INTO ARTICLE (Id_File, Title, Id_Magazine) VALUES (?, 'A', ?)"),
                  {dossier, magazine});
    db().exec(QStringLiteral("INSERT INTO ARTICLE (Id_File, Title, Id_Magazine) VALUES (1, 'B', ?)"),
              {other});
    const qint64 publisher =
        insert(QStringLiteral("INSERT INTO PUBLISHER (Id_File, Title) VALUES (-1, 'Hachette')"), {},
               QStringLiteral("PUBLISHER"));
    // Both magazines get the publisher. The magazine case runs first and removes one, so only
    // other is left for the publisher case to detach.
    db().exec(QStringLiteral("UPDATE MAGAZINE SET Id_Publisher=?"), {publisher});
    const qint64 author = insert(QStringLiteral("INSERT INTO AUTHOR (Id_File, Name) VALUES (-1, 'Durand')"),
                                 {}, QStringLiteral("AUTHOR"));
    for (int dossier : {1, 2})
        db().exec(QStringLiteral("INSERT INTO L_AUTHOR (Id_File, Id_Ref, Id_Author) VALUES (?, 1, ?)"),
                  {dossier, author});

    // The cases share one database and run in order. Magazine: its two articles get Id_Magazine
    // -1, so "-1 or other" counts them plus B, 3 in all. Publisher: only other remains, and it
    // gets Id_Publisher -1, count 1. Author: both L_AUTHOR links go while all 3 articles stay.
    const struct
    {
        RecordKind kind;
        qint64 key;
        QString stillLinked; // rows that must be gone after the deletion
        QString untouched;   // rows that must stay
        int untouchedCount;
    } cases[] = {
        {RecordKind::Magazine, magazine, QStringLiteral("ARTICLE WHERE Id_Magazine=%1"),
         QStringLiteral("ARTICLE WHERE Id_Magazine=-1 OR Id_Magazine=%1").arg(other), 3},
        {RecordKind::Publisher, publisher, QStringLiteral("MAGAZINE WHERE Id_Publisher=%1"),
         QStringLiteral("MAGAZINE WHERE Id_Publisher=-1"), 1},
        {RecordKind::Author, author, QStringLiteral("L_AUTHOR WHERE Id_Author=%1"), QStringLiteral("ARTICLE"),
         3},
    };
    for (const auto &c : cases) {
        const RecordKindInfo &info = RecordKindInfoOf(c.kind);
        SCOPED_TRACE(info.table.toStdString());
        // Documents are added just before each deletion, so their rows and files belong to this
        // record alone.
        const QStringList files = addDocuments(c.kind, c.key);
        Dataset &list = openList(c.kind, c.key);
        DeleteRecord(context(), c.kind);
        EXPECT_EQ(count(c.stillLinked.arg(c.key)), 0);
        EXPECT_EQ(count(c.untouched), c.untouchedCount);
        EXPECT_EQ(count(info.table + QStringLiteral(" WHERE Id=%1").arg(c.key)), 0);
        const QString owner = QStringLiteral(" WHERE DoType=%1 AND Id_Ref=%2").arg(info.docType).arg(c.key);
        EXPECT_EQ(count(QStringLiteral("DOCUMENTIMG") + owner), 0);
        EXPECT_EQ(count(QStringLiteral("DOCUMENTFILE") + owner), 0);
        for (const QString &file : files)
            EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
        // The open list no longer finds the key, so the deletion also takes the row out of the
        // dataset the window shows.
        EXPECT_FALSE(list.locateKey(c.key));
        list.close();
    }
}

TEST_F(ReferenceRecordsTest, AFailedDeletionKeepsEveryRowAndFile)
{
    const qint64 author = insert(QStringLiteral("INSERT INTO AUTHOR (Id_File, Name) VALUES (-1, 'Aubert')"),
                                 {}, QStringLiteral("AUTHOR"));
    db().exec(QStringLiteral("INSERT INTO L_AUTHOR (Id_File, Id_Ref, Id_Author) VALUES (1, 1, ?)"), {author});
    const QStringList files = addDocuments(RecordKind::Author, author);
    // The row itself cannot go: everything done before it must come back.
    RefuseChanges(db(), QStringLiteral("keep_author"), QStringLiteral("BEFORE DELETE ON AUTHOR"), QString(),
                  QStringLiteral("auteur verrouillé"));
    Dataset &list = openList(RecordKind::Author, author);
    // The trigger makes the last step, removing the AUTHOR row, fail. The link, both document rows
    // and all three files must then still be there.
    EXPECT_THROW(DeleteRecord(context(), RecordKind::Author), DbError);
    // No batch may remain open after the failed deletion.
    EXPECT_FALSE(context().dataModule->inBatch());
    EXPECT_EQ(count(QStringLiteral("L_AUTHOR WHERE Id_Author=%1").arg(author)), 1);
    EXPECT_EQ(count(QStringLiteral("DOCUMENTIMG WHERE DoType=1")), 1);
    EXPECT_EQ(count(QStringLiteral("DOCUMENTFILE WHERE DoType=1")), 1);
    for (const QString &file : files)
        EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();
    EXPECT_TRUE(list.locateKey(author));
}

// "Annuler" on a new record leaves nothing behind, for every kind, whether
// or not a photo or document had already stored the row.
TEST_F(ReferenceRecordsTest, DiscardingANewRecordLeavesNoRowAndNoFile)
{
    // One picture on disk serves as the photo source for every kind.
    TestPicture(80, 60, 3).save(scratch.root() + QStringLiteral("photo.bmp"), "BMP");
    for (RecordKind kind : {RecordKind::Magazine, RecordKind::Publisher, RecordKind::Author}) {
        const RecordKindInfo &info = RecordKindInfoOf(kind);
        SCOPED_TRACE(info.table.toStdString());
        Dataset &list = RecordDataset(context(), kind);
        list.open();
        // The row count taken before any change is the expected count after each discard.
        const int before = list.recordCount();

        // Not stored yet: simply cancelled.
        info.insertsNewRows ? list.insert() : list.append();
        list.setValue(info.requiredField, QStringLiteral("Nouveau"));
        // A row that lives only in the dataset is cancelled without touching the table.
        DiscardNewRecord(context(), kind);
        EXPECT_EQ(count(info.table), before);

        // Stored by its photo, then given a document.
        info.insertsNewRows ? list.insert() : list.append();
        // A new row starts with Id_File -1, and the stored row must keep that value.
        EXPECT_EQ(list.value(QStringLiteral("Id_File")).toInt(), -1);
        list.setValue(info.requiredField, QStringLiteral("Nouveau"));
        qint64 key = -1;
        // StorePhoto hands the row's key to the callback, which names the photo file from it. A
        // positive key, found in the table with Id_File -1, shows the row was already stored.
        StorePhoto(
            list, QStringLiteral("ImgMini1"),
            [&](qint64 k) {
                key = k;
                return RecordPhotoFile(context(), kind, k);
            },
            scratch.root() + QStringLiteral("photo.bmp"), 105, 105, context().settings);
        ASSERT_GT(key, 0);
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT Id_File FROM %1 WHERE Id=%2").arg(info.table).arg(key))
                      .toInt(),
                  -1);
        const QStringList files = addDocuments(kind, key);
        // An unsaved edit on the stored row must not keep it either.
        list.edit();
        list.setValue(info.requiredField, QStringLiteral("Changé"));
        // Discarding a new row that is already stored deletes the row, its picture and file rows,
        // and their files on disk.
        DiscardNewRecord(context(), kind);
        EXPECT_EQ(count(info.table), before);
        EXPECT_EQ(count(QStringLiteral("DOCUMENTIMG WHERE DoType=%1").arg(info.docType)), 0);
        EXPECT_EQ(count(QStringLiteral("DOCUMENTFILE WHERE DoType=%1").arg(info.docType)), 0);
        for (const QString &file : files)
            EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
        list.close();
    }
}

TEST_F(ReferenceRecordsTest, LabelsBelongToTheOpenDossier)
{
    // With CUSTOMLAB emptied, the first read must create dossier 1's row, and seven labels come
    // back.
    db().exec(QStringLiteral("DELETE FROM CUSTOMLAB"));
    // A dossier without its row gets one on first reading.
    const QStringList labels = LoadRecordLabels(context(), RecordKind::Publisher);
    EXPECT_EQ(labels.size(), 7);
    EXPECT_EQ(count(QStringLiteral("CUSTOMLAB WHERE Id_File=1")), 1);

    // Dossiers 2 and 1 store different values under the same name. Index 3 of the loaded list is
    // the label stored as Lab_Publisher_Misc04.
    context().CurrentDossierId = 2;
    StoreRecordLabel(context(), RecordKind::Publisher, QStringLiteral("Lab_Publisher_Misc04"),
                     QStringLiteral("Dossier deux"));
    context().CurrentDossierId = 1;
    StoreRecordLabel(context(), RecordKind::Publisher, QStringLiteral("Lab_Publisher_Misc04"),
                     QStringLiteral("Distributeur"));
    EXPECT_EQ(LoadRecordLabels(context(), RecordKind::Publisher).at(3), QStringLiteral("Distributeur"));
    // Magazine labels are kept apart, so the publisher's value does not show there.
    EXPECT_NE(LoadRecordLabels(context(), RecordKind::Magazine).at(3), QStringLiteral("Distributeur"));
    context().CurrentDossierId = 2;
    EXPECT_EQ(LoadRecordLabels(context(), RecordKind::Publisher).at(3), QStringLiteral("Dossier deux"));

    // Another window's label, or no label at all, is refused.
    for (const char *name : {"Lab_Magazine_Misc04", "Lab_Publisher_Misc08", "Lab_Misc04"})
        EXPECT_THROW(
            StoreRecordLabel(context(), RecordKind::Publisher, QLatin1String(name), QStringLiteral("x")),
            DbError)
            << name;
}

TEST_F(ReferenceRecordsTest, PublisherPickerLinesAndBlankLine)
{
    const qint64 b = insert(QStringLiteral("INSERT INTO PUBLISHER (Id_File, Title) VALUES (-1, 'Bayard')"),
                            {}, QStringLiteral("PUBLISHER"));
    const qint64 a = insert(QStringLiteral("INSERT INTO PUBLISHER (Id_File, Title) VALUES (-1, 'Arthaud')"),
                            {}, QStringLiteral("PUBLISHER"));
    insert(QStringLiteral("INSERT INTO PUBLISHER (Id_File, Title) VALUES (3, 'Privé')"), {},
           QStringLiteral("PUBLISHER"));
    // The picker starts with a blank line with id -1, then lists the Id_File -1 publishers by
    // title. The publisher of dossier 3 is left out.
    const PublisherChoices choices = LoadPublisherChoices(db());
    EXPECT_EQ(choices.lines, (QStringList{QString(), QStringLiteral("Arthaud"), QStringLiteral("Bayard")}));
    EXPECT_EQ(choices.ids, (QList<qint64>{-1, a, b}));
    EXPECT_EQ(PublisherTitle(db(), b), QStringLiteral("Bayard"));
    // An unknown id gives an empty title.
    EXPECT_EQ(PublisherTitle(db(), 999), QString());

    Dataset &magazines = context().dataModule->MagazineList();
    magazines.open();
    magazines.append();
    magazines.setValue(QStringLiteral("Title"), QStringLiteral("Géo"));
    // Index 2 is Bayard, so the new magazine is stored with b. Index 0, the blank line, then sets
    // Id_Publisher back to -1.
    SetMagazinePublisher(magazines, choices, 2);
    const qint64 key = magazines.currentKey();
    EXPECT_EQ(
        db().scalar(QStringLiteral("SELECT Id_Publisher FROM MAGAZINE WHERE Id=%1").arg(key)).toLongLong(),
        b);
    SetMagazinePublisher(magazines, choices, 0);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT Id_Publisher FROM MAGAZINE WHERE Id=%1").arg(key)).toInt(),
              -1);
}

TEST_F(ReferenceRecordsTest, ListsSortByAColumnOfTheirOwn)
{
    db().exec(QStringLiteral("INSERT INTO AUTHOR (Id_File, Name, RealName) VALUES (-1, 'Aubert', 'Zola')"));
    db().exec(QStringLiteral("INSERT INTO AUTHOR (Id_File, Name, RealName) VALUES (-1, 'Durand', 'Martin')"));
    Dataset &authors = context().dataModule->AuthorList();
    authors.open();
    // The list opens in Name order, so Aubert comes first.
    EXPECT_EQ(authors.asString(QStringLiteral("Name")), QStringLiteral("Aubert"));
    // Sorting rewrites the ORDER BY line, the fourth line of the dataset's SQL. By RealName,
    // Martin comes before Zola, so Durand is first.
    SortRecordList(authors, QStringLiteral("RealName"));
    EXPECT_EQ(authors.sql().at(3), QStringLiteral("ORDER BY RealName"));
    authors.first();
    EXPECT_EQ(authors.asString(QStringLiteral("Name")), QStringLiteral("Durand"));
    // A sort text that is not a plain column name throws DbError and leaves the list open.
    EXPECT_THROW(SortRecordList(authors, QStringLiteral("Title; DROP TABLE AUTHOR")), DbError);
    EXPECT_TRUE(authors.isOpen());
}

// What the record windows write goes through their list dataset: a text of
// 32,767 characters is stored at the size of its column, on both engines,
// when the row is added and when it is changed.
TEST_F(ReferenceRecordsTest, PostedTextsAreCutToTheirColumnSizes)
{
    // Expected lengths after posting: 128 for Title or Name, the listed size for the second
    // column, and all 32,767 for Remark1.
    const QString huge(32767, QLatin1Char('x'));
    const struct
    {
        RecordKind kind;
        const char *field;
        const char *other; // a second sized column
        int otherSize;
    } cases[] = {
        {RecordKind::Magazine, "Title", "SubscriptionCity", 128},
        {RecordKind::Publisher, "Title", "Misc03", 128},
        {RecordKind::Author, "Name", "Phone", 30},
    };
    for (const auto &c : cases) {
        const RecordKindInfo &info = RecordKindInfoOf(c.kind);
        SCOPED_TRACE(info.table.toStdString());
        Dataset &list = RecordDataset(context(), c.kind);
        list.open();
        list.append();
        list.setValue(QString::fromLatin1(c.field), huge);
        list.setValue(QString::fromLatin1(c.other), huge);
        list.setValue(QStringLiteral("Remark1"), huge);
        // Posting writes the appended row, and currentKey then gives the key used to read the
        // stored lengths back.
        list.post();
        const QString where = QStringLiteral(" WHERE Id=%1").arg(list.currentKey());
        auto length = [&](const char *column) {
            return db()
                .scalar(QStringLiteral("SELECT LENGTH(%1) FROM %2").arg(QLatin1String(column), info.table) +
                        where)
                .toInt();
        };
        EXPECT_EQ(length(c.field), 128);
        EXPECT_EQ(length(c.other), c.otherSize);
        EXPECT_EQ(length("Remark1"), huge.size()); // a memo keeps everything
        // A change to 200 characters is also cut to 128 when posted.
        list.edit();
        list.setValue(QString::fromLatin1(c.field), QString(200, QLatin1Char('y')));
        list.post();
        EXPECT_EQ(
            db().scalar(QStringLiteral("SELECT %1 FROM %2").arg(QLatin1String(c.field), info.table) + where)
                .toString(),
            QString(128, QLatin1Char('y')));
        list.close();
    }
}

TEST_F(ReferenceRecordsTest, ANameTakenIgnoringCaseAccentsAndBlanksIsFound)
{
    // The stored names hold an accent, an apostrophe, the œ ligature and a double blank, so each
    // case tests one of these normalisations.
    const qint64 equipe = insert(QStringLiteral("INSERT INTO MAGAZINE (Id_File, Title) VALUES (-1, ?)"),
                                 {QStringLiteral("L'Équipe")}, QStringLiteral("MAGAZINE"));
    insert(QStringLiteral("INSERT INTO MAGAZINE (Id_File, Title) VALUES (-1, ?)"),
           {QStringLiteral("Cœur de  Lion")}, QStringLiteral("MAGAZINE"));
    insert(QStringLiteral("INSERT INTO AUTHOR (Id_File, Name) VALUES (-1, ?)"),
           {QStringLiteral("Émile Zola")}, QStringLiteral("AUTHOR"));
    const struct
    {
        RecordKind kind;
        const char *name;
        qint64 except;
        bool taken;
    } cases[] = {
        {RecordKind::Magazine, "l'equipe", -1, true},
        {RecordKind::Magazine, "  L'ÉQUIPE ", -1, true},
        {RecordKind::Magazine, "coeur de lion", -1, true},
        {RecordKind::Magazine, "L'Équipe magazine", -1, false},
        // The record itself does not count.
        {RecordKind::Magazine, "L'EQUIPE", equipe, false},
        // Each kind has its own names.
        {RecordKind::Publisher, "L'Équipe", -1, false},
        {RecordKind::Author, "EMILE ZOLA", -1, true},
        {RecordKind::Author, "", -1, false},
    };
    // Case, accents, œ against oe, and outer or doubled blanks are ignored. A longer name and an
    // empty name are not taken.
    for (const auto &c : cases)
        EXPECT_EQ(RecordNameTaken(db(), c.kind, QString::fromUtf8(c.name), c.except), c.taken) << c.name;
    // The question trims the name as typed but keeps its case: "l'equipe " shows as « l'equipe ».
    EXPECT_EQ(DuplicateNameQuestion(RecordKind::Magazine, QStringLiteral("l'equipe ")),
              QStringLiteral("Le magazine « l'equipe » existe déjà. Continuer ?"));
    EXPECT_EQ(DuplicateNameQuestion(RecordKind::Author, QStringLiteral("Zola")),
              QStringLiteral("L'auteur « Zola » existe déjà. Continuer ?"));
}

TEST(RecordCommands, DeleteRecordDetachesAndReportsFailures)
{
    TempHome env;
    // Runs the program directly. A run still going after 60 seconds gives -1, and standard output
    // is kept only when out is given.
    const auto cli = [](const QStringList &args, QString *out = nullptr) {
        QProcess p;
        p.start(QStringLiteral(GAZETA_CLI), args);
        if (!p.waitForFinished(60000))
            return -1;
        if (out)
            *out = QString::fromUtf8(p.readAllStandardOutput());
        return p.exitCode();
    };
    QString init;
    ASSERT_EQ(cli({QStringLiteral("init")}, &init), 0);
    // The database path is the text after the "database_file: " label in init's output.
    const QString file = init.section(QStringLiteral("database_file: "), 1).trimmed();
    qint64 author = -1;
    {
        Database db;
        db.openFile(file);
        QSqlQuery q = db.exec(QStringLiteral("INSERT INTO AUTHOR (Id_File, Name) VALUES (-1, 'Durand')"), {});
        author = db.lastInsertId(q, QStringLiteral("AUTHOR"));
        // Dossier 1 links the author, so the command must remove this link along with the row.
        db.exec(QStringLiteral("INSERT INTO L_AUTHOR (Id_File, Id_Ref, Id_Author) VALUES (1, 1, ?)"),
                {author});
        db.close();
    }
    QString out;
    EXPECT_EQ(cli({QStringLiteral("delete-record"), QStringLiteral("author"), QString::number(author)}, &out),
              0);
    EXPECT_EQ(out.trimmed(), QStringLiteral("deleted author %1").arg(author));
    Database db;
    db.openFile(file);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM L_AUTHOR")).toInt(), 0);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM AUTHOR")).toInt(), 0);
    db.close();
    // The same record again is gone; an unknown kind is a usage error.
    EXPECT_EQ(cli({QStringLiteral("delete-record"), QStringLiteral("author"), QString::number(author)}), 1);
    EXPECT_EQ(cli({QStringLiteral("delete-record"), QStringLiteral("livre"), QStringLiteral("1")}), 2);
}
