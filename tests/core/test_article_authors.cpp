/*
 * Exercises the helpers behind an article's author links and events against a scratch copy of the
 * template database, on whichever engine the run selects. Each test gets a fresh fixture: two
 * articles in dossier 1, the author-link dataset limited to that dossier and the event dataset
 * limited to the first article. Authors and links are written with plain SQL, then read or changed
 * through the helpers and datasets, and the tables are checked with counts. Refusals are expected
 * as DbError, with the dataset left holding its pending row.
 */
#include "TestSupport.h"

#include "main/ArticleAuthors.h"
#include "main/Picture.h"
#include "storage/DataModule1.h"
#include "storage/Dataset.h"
#include "storage/DbError.h"
#include "storage/TextHelpers.h"

#include <QSqlQuery>

class ArticleAuthorsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before the data module is created from this context; both articles and every link
        // below use dossier 1.
        scratch.context.CurrentDossierId = 1;
        module = std::make_unique<TDataModule1>(scratch.context);
        // The fixture needs the module's construction to have left the context's database open, as
        // every helper below uses it.
        ASSERT_TRUE(scratch.context.database->isOpen());
        article = insert(QStringLiteral("INSERT INTO ARTICLE (Id_File, Title) VALUES (1, 'Un article')"), {},
                         "ARTICLE");
        other = insert(QStringLiteral("INSERT INTO ARTICLE (Id_File, Title) VALUES (1, 'Un autre')"), {},
                       "ARTICLE");
        // Links are filtered by dossier only and events by the first article, so the events
        // counted later all belong to `article`.
        module->ArticleAuthor().setWhere(QStringLiteral("WHERE Id_File=1"));
        module->Event().setWhere(QStringLiteral("WHERE Event.Id_Ref=") + QString::number(article));
    }
    Database &db() { return *scratch.context.database; }
    // The key is looked up with the table name, which lastInsertId takes alongside the query.
    qint64 insert(const QString &sql, const QVariantList &values, const char *table)
    {
        QSqlQuery q = db().exec(sql, values);
        return db().lastInsertId(q, QLatin1String(table));
    }
    // Authors get Id_File -1; without a photo, ImgMini1 is bound to a null of byte-array type
    // instead of an encoded picture.
    qint64 addAuthor(const QString &name, const QString &category = QString(), const QImage &photo = QImage())
    {
        return insert(
            QStringLiteral("INSERT INTO AUTHOR (Id_File, Name, Category, ImgMini1) VALUES (-1, ?, ?, ?)"),
            {name, category,
             photo.isNull() ? QVariant(QMetaType(QMetaType::QByteArray)) : PictureToBlob(photo)},
            "AUTHOR");
    }
    qint64 addLink(qint64 articleId, qint64 authorId, const QString &role)
    {
        return insert(
            QStringLiteral("INSERT INTO L_AUTHOR (Id_File, Id_Ref, Id_Author, Category) VALUES (1, ?, ?, ?)"),
            {articleId, authorId, role}, "L_AUTHOR");
    }
    // Callers pass the table with its condition, e.g. "L_AUTHOR WHERE Id=5", appended after SELECT
    // COUNT(*) FROM.
    int count(const QString &fromWhere)
    {
        return db().scalar(QStringLiteral("SELECT COUNT(*) FROM ") + fromWhere).toInt();
    }
    // Names in list order, so one comparison checks both the sort and which rows were kept.
    QStringList names(const QVector<ArticleAuthorEntry> &entries)
    {
        QStringList list;
        for (const ArticleAuthorEntry &e : entries)
            list << e.name;
        return list;
    }

    ScratchDatabase scratch;
    std::unique_ptr<TDataModule1> module;
    qint64 article = -1;
    qint64 other = -1;
};

TEST_F(ArticleAuthorsTest, LinksAreListedInFrenchNameOrderWithThumbnails)
{
    // Fitted into 30 x 30, a 60 x 30 photo becomes 30 x 15, and (15, 7) lies near its centre, so
    // the red must survive scaling.
    QImage wide(60, 30, QImage::Format_RGB888);
    wide.fill(Qt::red);
    const qint64 zola = addAuthor(QStringLiteral("Zola"), QString(), wide);
    const qint64 emile = addAuthor(QStringLiteral("Émile"));
    // Lower-case 'aubert' before 'Émile' before 'Zola': the expected order ignores both case and
    // accents.
    const qint64 aubert = addAuthor(QStringLiteral("aubert"));
    const qint64 gone = addAuthor(QStringLiteral("Parti"));
    const qint64 zolaLink = addLink(article, zola, QStringLiteral("Romancier"));
    addLink(article, emile, QString());
    const qint64 aubertLink = addLink(article, aubert, QStringLiteral("Journaliste"));
    const qint64 goneLink = addLink(article, gone, QString());
    // A link from the other article must not appear among this article's entries.
    addLink(other, zola, QString());
    db().exec(QStringLiteral("DELETE FROM AUTHOR WHERE Id=") + QString::number(gone));

    const QVector<ArticleAuthorEntry> entries = LoadArticleAuthors(db(), article);

    // A link whose author is gone keeps its row, without a name, first.
    ASSERT_EQ(names(entries), (QStringList{QString(), QStringLiteral("aubert"), QStringLiteral("Émile"),
                                           QStringLiteral("Zola")}));
    EXPECT_EQ(entries[0].linkKey, goneLink);
    EXPECT_EQ(entries[1].linkKey, aubertLink);
    EXPECT_EQ(entries[1].role, QStringLiteral("Journaliste"));
    EXPECT_EQ(entries[3].linkKey, zolaLink);
    // The photo keeps its proportions in the 30 x 30 box; the others show the default picture.
    EXPECT_EQ(entries[3].thumbnail.size(), QSize(30, 15));
    EXPECT_EQ(entries[3].thumbnail.pixelColor(15, 7), QColor(Qt::red));
    QImage expectedDefault = DefaultAuthorPicture();
    ScaleToThumbnail(expectedDefault, 30, 30);
    for (int i : {0, 1, 2})
        EXPECT_EQ(entries[i].thumbnail, expectedDefault) << i;

    // An unknown link key falls back to row 0, and an unknown article yields no entries.
    EXPECT_EQ(ArticleAuthorIndex(entries, zolaLink), 3);
    EXPECT_EQ(ArticleAuthorIndex(entries, 999999), 0);
    EXPECT_TRUE(LoadArticleAuthors(db(), 999999).isEmpty());
}

TEST_F(ArticleAuthorsTest, LinksAreAddedEditedAndDeletedOneAtATime)
{
    const qint64 durand = addAuthor(QStringLiteral("Durand"), QStringLiteral("Journaliste"));
    const qint64 aubert = addAuthor(QStringLiteral("Aubert"));
    const qint64 kept = addLink(article, aubert, QStringLiteral("Photographe"));
    const qint64 elsewhere = addLink(other, durand, QStringLiteral("Critique"));
    Dataset &links = module->ArticleAuthor();

    // A new link starts with Id_Author -1; the author comes only from the key passed to
    // SaveAuthorLink.
    StartNewAuthorLink(links, 1, article);
    EXPECT_EQ(links.value(QStringLiteral("Id_Author")).toLongLong(), -1);
    links.setValue(QStringLiteral("Category"), QStringLiteral("Journaliste"));
    SaveAuthorLink(links, durand);
    // Read before close, while the saved row is still current.
    const qint64 added = links.currentKey();
    links.close();
    QSqlQuery q =
        db().select(QStringLiteral("SELECT Id_File, Id_Ref, Id_Author, Category FROM L_AUTHOR WHERE Id=") +
                    QString::number(added));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);
    EXPECT_EQ(q.value(1).toLongLong(), article);
    EXPECT_EQ(q.value(2).toLongLong(), durand);
    EXPECT_EQ(q.value(3).toString(), QStringLiteral("Journaliste"));

    // Editing without choosing another author keeps the author.
    ASSERT_TRUE(StartEditAuthorLink(links, added));
    links.setValue(QStringLiteral("Category"), QStringLiteral("Envoyé spécial"));
    // -1 means no new choice, so the stored author stays Durand.
    SaveAuthorLink(links, -1);
    links.close();
    EXPECT_EQ(count(QStringLiteral("L_AUTHOR WHERE Category='Envoyé spécial' AND Id_Author=") +
                    QString::number(durand)),
              1);

    ASSERT_TRUE(DeleteAuthorLink(links, added));
    links.close();
    EXPECT_EQ(count(QStringLiteral("L_AUTHOR WHERE Id=") + QString::number(added)), 0);
    // The author and the other links stay.
    EXPECT_EQ(count(QStringLiteral("AUTHOR WHERE Id=") + QString::number(durand)), 1);
    EXPECT_EQ(count(QStringLiteral("L_AUTHOR WHERE Id IN (%1, %2)").arg(kept).arg(elsewhere)), 2);

    // A link deleted behind the window is reported as gone, not as changed.
    EXPECT_FALSE(StartEditAuthorLink(links, added));
    EXPECT_FALSE(DeleteAuthorLink(links, added));
    links.close();
}

TEST_F(ArticleAuthorsTest, ALinkToAGoneOrAlreadyLinkedAuthorIsRefused)
{
    const qint64 durand = addAuthor(QStringLiteral("Durand"));
    const qint64 aubert = addAuthor(QStringLiteral("Aubert"));
    const qint64 gone = addAuthor(QStringLiteral("Parti"));
    const qint64 durandLink = addLink(article, durand, QStringLiteral("Journaliste"));
    addLink(other, aubert, QString());
    // Chosen from a list shown before someone deleted the author.
    db().exec(QStringLiteral("DELETE FROM AUTHOR WHERE Id=") + QString::number(gone));
    Dataset &links = module->ArticleAuthor();

    // Each case starts a fresh link, tries to save it and expects DbError with that exact message;
    // on a new link, -1 counts as a gone author because there is no author to keep.
    const struct
    {
        const char *what;
        qint64 chosen;
        QString message;
    } refused[] = {
        {"deleted author", gone, AuthorGoneText()},
        {"no author at all", -1, AuthorGoneText()},
        {"author already linked", durand, AuthorLinkedTwiceText()},
    };
    for (const auto &c : refused) {
        StartNewAuthorLink(links, 1, article);
        try {
            SaveAuthorLink(links, c.chosen);
            ADD_FAILURE() << c.what << ": saved";
        } catch (const DbError &e) {
            EXPECT_EQ(e.message(), c.message) << c.what;
        }
        // Nothing stored; the row waits for another choice.
        EXPECT_EQ(links.state(), Dataset::State::Insert) << c.what;
        // Drops the pending insert so the next case starts its own.
        links.cancel();
        EXPECT_EQ(count(QStringLiteral("L_AUTHOR WHERE Id_Ref=") + QString::number(article)), 1) << c.what;
    }

    // Aubert, linked to another article, may join this one once.
    StartNewAuthorLink(links, 1, article);
    SaveAuthorLink(links, aubert);
    const qint64 aubertLink = links.currentKey();
    // Changing a link's author to one the article already has is refused too;
    // keeping its author while changing its role is not.
    ASSERT_TRUE(StartEditAuthorLink(links, aubertLink));
    // Aubert's link may not take Durand, who already has a link to this article.
    EXPECT_THROW(SaveAuthorLink(links, durand), DbError);
    links.cancel();
    ASSERT_TRUE(StartEditAuthorLink(links, durandLink));
    links.setValue(QStringLiteral("Category"), QStringLiteral("Critique"));
    // Saving Durand on Durand's own link is accepted, so the already-linked check does not count
    // the link being edited.
    SaveAuthorLink(links, durand);
    links.close();
    EXPECT_EQ(count(QStringLiteral("L_AUTHOR WHERE Id_Ref=%1 AND Id_Author=%2").arg(article).arg(durand)), 1);
    EXPECT_EQ(count(QStringLiteral("L_AUTHOR WHERE Category='Critique'")), 1);
    EXPECT_EQ(count(QStringLiteral("L_AUTHOR WHERE Id_Ref=%1 AND Id_Author=%2").arg(article).arg(aubert)), 1);
}

TEST_F(ArticleAuthorsTest, AuthorChoicesListEveryAuthorByNameWithTheirKeys)
{
    Dataset &authors = module->AuthorList();
    // With no authors both lists are empty; the dataset is closed before the next load.
    AuthorChoices none = LoadAuthorChoices(authors);
    EXPECT_TRUE(none.names.isEmpty());
    EXPECT_TRUE(none.ids.isEmpty());
    authors.close();

    const qint64 durand = addAuthor(QStringLiteral("Durand"), QStringLiteral("Journaliste"));
    const qint64 aubert = addAuthor(QStringLiteral("Aubert"));
    // Two authors of the same name stay apart by their keys.
    const qint64 aubert2 = addAuthor(QStringLiteral("Aubert"), QStringLiteral("Critique"));
    // Names and ids run in parallel; the two Aubert keys are compared as a set because rows with
    // the same name have no fixed order between them.
    const AuthorChoices choices = LoadAuthorChoices(authors);
    EXPECT_EQ(choices.names,
              (QStringList{QStringLiteral("Aubert"), QStringLiteral("Aubert"), QStringLiteral("Durand")}));
    ASSERT_EQ(choices.ids.size(), 3);
    EXPECT_EQ(QSet<qint64>({choices.ids[0], choices.ids[1]}), QSet<qint64>({aubert, aubert2}));
    EXPECT_EQ(choices.ids[2], durand);

    EXPECT_EQ(AuthorName(db(), durand), QStringLiteral("Durand"));
    EXPECT_EQ(AuthorName(db(), 999999), QString());
    // Preset so the test sees that an unknown author leaves the text untouched, while a known
    // author without a category clears it.
    QString category = QStringLiteral("avant");
    EXPECT_TRUE(AuthorCategory(db(), durand, category));
    EXPECT_EQ(category, QStringLiteral("Journaliste"));
    EXPECT_TRUE(AuthorCategory(db(), aubert, category));
    EXPECT_EQ(category, QString());
    category = QStringLiteral("avant");
    EXPECT_FALSE(AuthorCategory(db(), 999999, category));
    EXPECT_EQ(category, QStringLiteral("avant"));
}

TEST_F(ArticleAuthorsTest, EventDatesThatAreNotValidBecomeToday)
{
    // A fixed "today" is passed to SaveEvent, so rejected dates are checked against a known value.
    const QDate today(2024, 3, 15);
    const struct
    {
        const char *typed;
        QDate stored;
    } cases[] = {
        {"", today},
        {"  ", today},
        {"31/02/2024", today},
        {"n'importe", today},
        {"1/2/2020", QDate(2020, 2, 1)},
        {"25/12/1999", QDate(1999, 12, 25)},
    };
    Dataset &events = module->Event();
    int n = 0;
    for (const auto &c : cases) {
        const QString label = QStringLiteral("cas %1").arg(++n);
        // The default date 2001-01-01 is replaced on save by the typed date or by today; the
        // unique Description finds the row again.
        StartNewEvent(events, 1, article, QDate(2001, 1, 1));
        EXPECT_EQ(VariantToDate(events.value(QStringLiteral("Date_Event"))), QDate(2001, 1, 1));
        events.setValue(QStringLiteral("Description"), label);
        SaveEvent(events, QLatin1String(c.typed), today);
        QSqlQuery q = db().exec(QStringLiteral("SELECT Date_Event FROM EVENT WHERE Description=?"), {label});
        ASSERT_TRUE(q.next()) << c.typed;
        EXPECT_EQ(VariantToDate(q.value(0)), c.stored) << c.typed;
    }
    // One row per case: a rejected date still saves the event, with today's date.
    EXPECT_EQ(count(QStringLiteral("EVENT WHERE Id_File=1 AND Id_Ref=") + QString::number(article)),
              int(std::size(cases)));
}

TEST_F(ArticleAuthorsTest, OneOfTwoIdenticalEventsIsEditedOrDeletedAlone)
{
    // Three rows equal in every column but the key, so an edit or delete must touch the current
    // row alone, not every row with the same values.
    for (int i = 0; i < 3; ++i)
        db().exec(QStringLiteral("INSERT INTO EVENT (Date_Event, Description, Id_Ref, Id_File) VALUES "
                                 "('2024-05-01', 'Parution', ?, 1)"),
                  {article});
    Dataset &events = module->Event();
    events.open();
    ASSERT_EQ(events.recordCount(), 3);

    events.moveTo(1);
    events.edit();
    // Only the row at index 1 moves to 2 May; the other two keep 1 May.
    SaveEvent(events, QStringLiteral("02/05/2024"));
    EXPECT_EQ(count(QStringLiteral("EVENT WHERE Date_Event='2024-05-02'")), 1);
    EXPECT_EQ(count(QStringLiteral("EVENT WHERE Date_Event='2024-05-01'")), 2);

    events.moveTo(0);
    events.remove();
    EXPECT_EQ(count(QStringLiteral("EVENT WHERE Date_Event='2024-05-01'")), 1);
    EXPECT_EQ(count(QStringLiteral("EVENT")), 2);

    // A row gone behind the dataset is an error, not a silent success.
    db().exec(QStringLiteral("DELETE FROM EVENT"));
    // The dataset still holds the rows it read earlier; removing or posting one of them must
    // throw.
    events.first();
    EXPECT_THROW(events.remove(), DbError);
    events.edit();
    events.setValue(QStringLiteral("Description"), QStringLiteral("Retirage"));
    EXPECT_THROW(events.post(), DbError);
    // Leaves edit mode so the dataset is not left with a pending change.
    events.cancel();
}
