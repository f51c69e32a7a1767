/*
 * Tests how the failed text readings of one dossier are listed and how one of them is sent back to
 * be read again. SetUp builds two dossiers, each with one article, so every test has a second
 * dossier whose rows must stay out of the results. addDocument stores a picture or a file together
 * with its DOCUMENTTEXT row in a chosen state, and state reads that row's State back. The tests
 * call UnreadPagesOfDossier and ReadPageAgain on this data and check both what is returned and
 * what is left in the database.
 */
#include "TestSupport.h"

#include "main/TextExtraction.h"
#include "main/UnreadPageList.h"
#include "storage/DataModule1.h"

#include <QSqlQuery>

#include <gtest/gtest.h>

#include <stdexcept>

// The failed documents of one dossier, as "Pages non reconnues" lists them,
// and sending them back to the queue.
class UnreadPageListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        scratch.context.dataModule = std::make_unique<TDataModule1>(scratch.context);
        // Dossiers are PROFILES rows. Their ids are narrowed to int because the listing and
        // re-queue calls take the dossier as an int.
        dossier = int(insert(QStringLiteral("INSERT INTO PROFILES (LoginName) VALUES ('A')")));
        other = int(insert(QStringLiteral("INSERT INTO PROFILES (LoginName) VALUES ('B')")));
        article =
            insert(QStringLiteral("INSERT INTO ARTICLE (Id_File, Title) VALUES (?, 'La crue')"), {dossier});
        // This article belongs to the second dossier and only feeds rows that the first dossier's
        // list and re-queue must never touch.
        hidden =
            insert(QStringLiteral("INSERT INTO ARTICLE (Id_File, Title) VALUES (?, 'Ailleurs')"), {other});
    }
    // Returns the key of the row just inserted, as the database reports it for that query. The
    // empty second argument names no key column.
    qint64 insert(const QString &sql, const QVariantList &values = {})
    {
        QSqlQuery q = db().exec(sql, values);
        return db().lastInsertId(q, QString());
    }
    Database &db() { return *scratch.context.database; }
    // A picture or a file of an article, with its text row in the given state.
    qint64 addDocument(DocumentKind kind, qint64 ofArticle, int inDossier, const QString &name, int state,
                       const QVariant &reason)
    {
        // A picture is tied only to its article through Id_Ref. A file also carries the dossier in
        // Id_File. Either way, the DOCUMENTTEXT row below records the kind as its int value, the
        // document, the article and the dossier, with a fixed stamp.
        const qint64 doc =
            kind == DocumentKind::Picture
                ? insert(QStringLiteral("INSERT INTO DOCUMENTIMG (Id_Ref, DoType, Title) VALUES (?, 0, ?)"),
                         {ofArticle, name})
                : insert(QStringLiteral("INSERT INTO DOCUMENTFILE (Id_File, Id_Ref, DoType, FileName) "
                                        "VALUES (?, ?, 0, ?)"),
                         {inDossier, ofArticle, name});
        db().exec(
            QStringLiteral("INSERT INTO DOCUMENTTEXT (Kind, Id_Doc, Id_Ref, Id_File, State, Reason, Stamp) "
                           "VALUES (?, ?, ?, ?, ?, ?, '2026-12-01 10:00:00')"),
            {int(kind), doc, ofArticle, inDossier, state, reason});
        return doc;
    }
    int state(DocumentKind kind, qint64 doc)
    {
        // The kind and id are numbers, so they are put straight into the SQL text.
        return db()
            .scalar(QStringLiteral("SELECT State FROM DOCUMENTTEXT WHERE Kind=%1 AND Id_Doc=%2")
                        .arg(int(kind))
                        .arg(doc))
            .toInt();
    }

    ScratchDatabase scratch;
    // Stays -1 until SetUp runs. The first test also passes -1 as a dossier that matches nothing
    // and expects an empty list.
    int dossier = -1;
    int other = -1;
    qint64 article = -1;
    qint64 hidden = -1;
};

TEST_F(UnreadPageListTest, ListsTheDossierFailuresWithTheirDocumentNames)
{
    const qint64 picture = addDocument(DocumentKind::Picture, article, dossier, QStringLiteral("Une"),
                                       TextFailed, QStringLiteral("Image illisible"));
    const qint64 file = addDocument(DocumentKind::File, article, dossier, QStringLiteral("rapport.pdf"),
                                    TextRead, QStringLiteral("page 2 : échec"));
    // Already read and with no reason, so this picture must not be listed.
    addDocument(DocumentKind::Picture, article, dossier, QStringLiteral("Deux"), TextRead, QVariant());
    // A failed picture of the other dossier, used to check that the listing keeps to its dossier.
    addDocument(DocumentKind::Picture, hidden, other, QStringLiteral("Secret"), TextFailed,
                QStringLiteral("Image illisible"));

    const QList<UnreadPageRow> rows = UnreadPagesOfDossier(db(), dossier);
    // Two rows are expected. One is the failed picture "Une". The other is the file, which is in
    // the read state but has a recorded reason. "Deux" is read with no reason and is left out.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(0).page.docId, picture);
    // The document column joins a label for the kind with the document's name.
    EXPECT_EQ(rows.at(0).document, QStringLiteral("Image : Une"));
    EXPECT_EQ(rows.at(0).page.title, QStringLiteral("La crue"));
    EXPECT_EQ(rows.at(1).page.docId, file);
    EXPECT_EQ(rows.at(1).document, QStringLiteral("Fichier : rapport.pdf"));
    EXPECT_EQ(rows.at(1).page.reason, QStringLiteral("page 2 : échec"));
    EXPECT_TRUE(UnreadPagesOfDossier(db(), -1).isEmpty());
}

TEST_F(UnreadPageListTest, ReadAgainQueuesThePageOfTheDossierOnly)
{
    const qint64 picture = addDocument(DocumentKind::Picture, article, dossier, QStringLiteral("Une"),
                                       TextFailed, QStringLiteral("Image illisible"));
    const qint64 secret = addDocument(DocumentKind::Picture, hidden, other, QStringLiteral("Secret"),
                                      TextFailed, QStringLiteral("Image illisible"));

    // Passes the page exactly as the listing returned it, together with the dossier it is meant
    // for.
    ReadPageAgain(db(), UnreadPagesOfDossier(db(), dossier).at(0).page, dossier);
    EXPECT_EQ(state(DocumentKind::Picture, picture), TextToRead);
    // Once it is back in the to-read state, the page no longer counts as unread.
    EXPECT_TRUE(UnreadPagesOfDossier(db(), dossier).isEmpty());

    // A page of another dossier is refused and left as it was.
    UnreadPage foreign;
    // This page is built by hand from the other dossier's ids, not taken from a listing.
    foreign.kind = DocumentKind::Picture;
    foreign.docId = secret;
    foreign.articleId = hidden;
    EXPECT_THROW(ReadPageAgain(db(), foreign, dossier), std::runtime_error);
    EXPECT_EQ(state(DocumentKind::Picture, secret), TextFailed);
    // No transaction was left open.
    EXPECT_FALSE(db().inTransaction());
}
