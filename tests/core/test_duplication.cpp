/*
 * Tests article duplication: codes and counts derived from typed text, which columns and satellite
 * records each copy carries, and that a failure undoes every copy. The Duplication fixture seeds
 * one article with author links, pictures, files and an event, and writes the stored files of some
 * documents. Each test calls DuplicateArticle and then compares rows, counts and the files on
 * disk. rowWithoutKey compares rows without their key, and storedFiles lists the Images and Files
 * folders so leftovers show up.
 */
#include "TestSupport.h"

#include "exchange/Duplication.h"
#include "main/Documents.h"
#include "storage/Database.h"
#include "storage/FileHelpers.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

namespace {

// Gives an empty array when the file cannot be opened, so a missing file never equals the
// non-empty contents the tests expect.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every column of a row but its key, by name.
QVariantMap rowWithoutKey(Database &db, const QString &table, qint64 id)
{
    // Every column except the key, whatever the case of its name. A missing row gives an empty
    // map.
    QSqlQuery query = db.select(QStringLiteral("SELECT * FROM %1 WHERE Id=%2").arg(table).arg(id));
    QVariantMap row;
    if (!query.next())
        return row;
    const QSqlRecord record = query.record();
    for (int i = 0; i < record.count(); ++i)
        if (record.fieldName(i).compare(QLatin1String("Id"), Qt::CaseInsensitive) != 0)
            row.insert(record.fieldName(i), query.value(i));
    return row;
}

// `everything` turns on copying authors, documents and events together; newCodes keeps its
// default.
DuplicateOptions copies(int count, bool everything = false)
{
    DuplicateOptions options;
    options.count = count;
    options.authors = options.documents = options.events = everything;
    return options;
}

// Article 10 of dossier 3 with two author links, two pictures (the second
// without its file), an attached file and an event; author 10 has a picture
// of its own under the same key.
class Duplication : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The context gets its own Database before the scratch file is opened on it.
        scratch.context.database = std::make_unique<Database>();
        scratch.open(db());
        // Img1 is binary with a zero byte inside; its length of 4 is given so the zero is kept,
        // and a copy must keep all four bytes.
        db().exec(QStringLiteral("INSERT INTO ARTICLE (Id, Id_File, Title, Code, PressDate, PressYear, Img1, "
                                 "Comment) VALUES (10, 3, 'Source', 'A-0001', '2008-03-07', 2008, ?, NULL)"),
                  {QByteArray("\x01\x02\x00\x03", 4)});
        // The third link refers to article 9, so it must never follow a copy of article 10.
        db().exec(QStringLiteral("INSERT INTO L_AUTHOR (Id_File, Id_Author, Id_Ref, Category) VALUES "
                                 "(3, 5, 10, 'Journaliste'), (3, 6, 10, 'Photographe'), (3, 5, 9, 'Autre')"));
        // Picture 22 (Id_File -1, DoType 1) is the author's picture that shares key 10 with the
        // article. It must not be copied with the article.
        db().exec(
            QStringLiteral("INSERT INTO DOCUMENTIMG (Id, Id_File, Id_Ref, DoType, Title, ImgMini) VALUES "
                           "(20, 3, 10, 0, 'Une', NULL), (21, 3, 10, 0, 'Sans fichier', NULL), "
                           "(22, -1, 10, 1, 'Portrait', NULL)"));
        // File 31, with Id_File -1 and DoType 3, also uses key 10 but belongs to the magazine.
        db().exec(
            QStringLiteral("INSERT INTO DOCUMENTFILE (Id, Id_File, Id_Ref, DoType, Title, FileName) VALUES "
                           "(30, 3, 10, 0, 'Notes', 'notes.txt'), (31, -1, 10, 3, 'Tarifs', 'tarifs.pdf')"));
        db().exec(QStringLiteral("INSERT INTO EVENT (Date_Event, Description, Id_Ref, Id_File) VALUES "
                                 "('2008-04-01', 'Réimpression', 10, 3)"));
        CatchUpKeyCounters(db());
        // Only pictures 20 and 22 get stored files; picture 21 has none on purpose.
        SaveBytesFile(DocumentImagePath(scratch.context, 20), "jpeg of picture 20", WritePurpose::OwnFile);
        SaveBytesFile(DocumentImagePath(scratch.context, 22), "jpeg of the author", WritePurpose::OwnFile);
        SaveBytesFile(DocumentFilePath(scratch.context, 30), "archive of file 30", WritePurpose::OwnFile);
        SaveBytesFile(DocumentFilePath(scratch.context, 31), "archive of the magazine",
                      WritePurpose::OwnFile);
    }

    Database &db() { return *scratch.context.database; }
    int count(const QString &fromWhere)
    {
        return db().scalar(QStringLiteral("SELECT COUNT(*) FROM ") + fromWhere).toInt();
    }
    // Gives folder-qualified names, so a file in Images never matches one of the same name in
    // Files.
    QStringList storedFiles()
    {
        QStringList names;
        for (const char *folder : {"Images", "Files"})
            for (const QString &name : QDir(scratch.dbDir + QLatin1String(folder)).entryList(QDir::Files))
                names << QLatin1String(folder) + QLatin1Char('/') + name;
        return names;
    }

    ScratchDatabase scratch;
};

} // namespace

TEST(DuplicateCodes, CountOnFromTheFirstCounterWithItsWidthAsALeast)
{
    DuplicateOptions options;
    options.prefix = QStringLiteral("A-");
    options.counterText = QStringLiteral("0042");
    options.suffix = QStringLiteral("/B");
    // Offset 0 gives the counter as typed. Offset 2 gives 42 + 2 = 44, padded back to the four
    // digits typed, "0044".
    EXPECT_EQ(DuplicateCode(options, 0), QStringLiteral("A-0042/B"));
    EXPECT_EQ(DuplicateCode(options, 2), QStringLiteral("A-0044/B"));

    options = DuplicateOptions();
    // A one-digit counter grows past its width: 7 + 9 = 16 prints as "16", so the width is a
    // minimum, not a cap.
    options.counterText = QStringLiteral("7");
    QStringList codes;
    for (int k = 0; k < 12; ++k)
        codes << DuplicateCode(options, k);
    EXPECT_EQ(codes.join(QLatin1Char(',')), QStringLiteral("7,8,9,10,11,12,13,14,15,16,17,18"));

    struct Case
    {
        const char *text;
        int count;
    };
    // Empty and negative text give 1, "0" stays 0, and 1200 is capped at 999.
    for (const Case &c : {Case{"", 1}, Case{"-4", 1}, Case{"3", 3}, Case{"0", 0}, Case{"1200", 999}})
        EXPECT_EQ(DuplicateCountFromText(QString::fromLatin1(c.text)), c.count) << c.text;
}

TEST_F(Duplication, PlainCopiesRepeatEveryColumnButTheKeyAndNothingElse)
{
    // The progress callback gets the number of copies done so far, from 1 to 3, once per copy.
    int calls = 0;
    const QList<qint64> ids =
        DuplicateArticle(scratch.context, 10, copies(3), [&calls](int done) { EXPECT_EQ(done, ++calls); });
    ASSERT_EQ(ids.size(), 3);
    EXPECT_EQ(calls, 3);
    const QVariantMap source = rowWithoutKey(db(), QStringLiteral("ARTICLE"), 10);
    for (qint64 id : ids) {
        // New keys come after the source's key.
        EXPECT_GT(id, 10);
        EXPECT_EQ(rowWithoutKey(db(), QStringLiteral("ARTICLE"), id), source);
    }
    // A NULL column stays NULL in the copy; it does not become an empty string.
    EXPECT_TRUE(rowWithoutKey(db(), QStringLiteral("ARTICLE"), ids.first())
                    .value(QStringLiteral("Comment"))
                    .isNull());
    // Counts are the fixture's own: without options, no link, document or event is copied.
    EXPECT_EQ(count(QStringLiteral("L_AUTHOR")), 3);
    EXPECT_EQ(count(QStringLiteral("DOCUMENTIMG")), 3);
    EXPECT_EQ(count(QStringLiteral("DOCUMENTFILE")), 2);
    EXPECT_EQ(count(QStringLiteral("EVENT")), 1);
}

TEST_F(Duplication, SatellitesFollowTheCopyWithTheirStoredFilesUnderTheNewKeys)
{
    DuplicateOptions options = copies(2, true);
    // With new codes, the prefix "B-" and the counter "7", copy 0 gets B-7 and copy 1 gets B-8;
    // the suffix is empty.
    options.newCodes = true;
    options.prefix = QStringLiteral("B-");
    options.counterText = QStringLiteral("7");
    const QList<qint64> ids = DuplicateArticle(scratch.context, 10, options);
    ASSERT_EQ(ids.size(), 2);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT Code FROM ARTICLE WHERE Id=%1").arg(ids.at(0))).toString(),
              QStringLiteral("B-7"));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT Code FROM ARTICLE WHERE Id=%1").arg(ids.at(1))).toString(),
              QStringLiteral("B-8"));
    // Copies stay in the source's dossier.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT Id_File FROM ARTICLE WHERE Id=%1").arg(ids.at(1))).toInt(),
              3);

    for (qint64 id : ids) {
        const QString ref = QStringLiteral(" WHERE Id_Ref=%1").arg(id);
        QStringList categories;
        // Ordering by Id shows the links are created in the source's order.
        QSqlQuery links = db().select(QStringLiteral("SELECT Category FROM L_AUTHOR%1 ORDER BY Id").arg(ref));
        while (links.next())
            categories << links.value(0).toString();
        EXPECT_EQ(categories, QStringList({"Journaliste", "Photographe"}));
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT Description FROM EVENT") + ref).toString(),
                  QStringLiteral("Réimpression"));
        // The article's own documents only: the author's picture and the
        // magazine's file with the same key stay with their records.
        QSqlQuery images =
            db().select(QStringLiteral("SELECT Id, Title, DoType FROM DOCUMENTIMG%1 ORDER BY Id").arg(ref));
        // Exactly pictures 20 and 21 are copied, in that order; picture 22 is not.
        ASSERT_TRUE(images.next());
        EXPECT_EQ(images.value(1).toString(), QStringLiteral("Une"));
        // The stored file is copied under the new picture's key with the same contents.
        EXPECT_EQ(readAll(DocumentImagePath(scratch.context, images.value(0).toLongLong())),
                  QByteArray("jpeg of picture 20"));
        ASSERT_TRUE(images.next());
        EXPECT_EQ(images.value(1).toString(), QStringLiteral("Sans fichier"));
        // The picture without a file still gets a row, but no file is made for it.
        EXPECT_FALSE(QFile::exists(DocumentImagePath(scratch.context, images.value(0).toLongLong())));
        EXPECT_FALSE(images.next());
        const qint64 file = db().scalar(QStringLiteral("SELECT Id FROM DOCUMENTFILE") + ref).toLongLong();
        // Only file 30 follows the article; the magazine's file 31 does not.
        EXPECT_EQ(count(QStringLiteral("DOCUMENTFILE") + ref), 1);
        EXPECT_EQ(readAll(DocumentFilePath(scratch.context, file)), QByteArray("archive of file 30"));
    }
    // No temporary ".part" file is left in either folder.
    for (const QString &name : storedFiles())
        EXPECT_FALSE(name.endsWith(QLatin1String(".part"))) << name.toStdString();
}

TEST_F(Duplication, AFailureRollsBackEveryCopyAndRemovesTheCopiedFiles)
{
    // The events are copied after the documents of the same copy: the
    // second copy's event fails once the first copy is complete.
    RefuseChanges(db(), QStringLiteral("no_second_event"), QStringLiteral("BEFORE INSERT ON EVENT"),
                  QStringLiteral("(SELECT COUNT(*) FROM EVENT) >= 2"), QStringLiteral("disque plein"));
    const QStringList filesBefore = storedFiles();
    const int articlesBefore = count(QStringLiteral("ARTICLE"));
    try {
        // The first copy inserts the second event and completes. The trigger then refuses the
        // second copy's event, because two events already exist.
        DuplicateArticle(scratch.context, 10, copies(2, true));
        FAIL() << "the duplication did not fail";
    } catch (const DbError &e) {
        // The trigger's message is carried inside the DbError.
        EXPECT_TRUE(e.message().contains(QStringLiteral("disque plein"))) << e.message().toStdString();
    }
    // Every count is back to the fixture's, including the first copy that had completed.
    EXPECT_EQ(count(QStringLiteral("ARTICLE")), articlesBefore);
    EXPECT_EQ(count(QStringLiteral("L_AUTHOR")), 3);
    EXPECT_EQ(count(QStringLiteral("DOCUMENTIMG")), 3);
    EXPECT_EQ(count(QStringLiteral("DOCUMENTFILE")), 2);
    EXPECT_EQ(count(QStringLiteral("EVENT")), 1);
    // The files written for the first copy are removed as well.
    EXPECT_EQ(storedFiles(), filesBefore);

    // The connection is usable again: the transaction has ended.
    AllowChanges(db(), QStringLiteral("no_second_event"), QStringLiteral("EVENT"));
    // Once the trigger is gone, a new duplication succeeds, so the failed one left no transaction
    // open.
    EXPECT_EQ(DuplicateArticle(scratch.context, 10, copies(1)).size(), 1);

    // An unknown source article raises std::runtime_error.
    EXPECT_THROW(DuplicateArticle(scratch.context, 999, copies(1)), std::runtime_error);
}
