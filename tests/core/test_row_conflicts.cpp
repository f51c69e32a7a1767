/*
 * Tests how a Dataset save behaves when the same archive row was changed or deleted through a
 * second connection between reading and posting. Two Database connections share one scratch
 * archive: `mine` carries the Dataset being edited and `theirs` plays the other program, making
 * its changes after the read and before `post()`. The fixture installs, through
 * SetConflictResolver, a resolver that records every RowConflict it gets and answers from a queue.
 * The tests then check the stored values, the Dataset state, the questions asked and the
 * exceptions thrown. The last test checks the wording helpers on their own, with no database.
 */
#include "TestSupport.h"

#include "storage/Dataset.h"
#include "storage/RowConflict.h"

#include <QQueue>

#include <optional>

// Two programs on one archive: each save writes only where the fields it
// changed still hold what it read.
class RowConflictTest : public ::testing::Test
{
protected:
    // Both connections open the same scratch file, so a write through one is seen by the other.
    // The single article row in file 1 becomes the row every test edits, and its key is taken as
    // MAX(Id) right after the insert.
    void SetUp() override
    {
        scratch.open(mine);
        scratch.open(theirs);
        mine.exec(QStringLiteral(
            "INSERT INTO ARTICLE (Id_File, Title, Code, Subject) VALUES (1, 'Début', 'C1', 'S')"));
        article = mine.scalar(QStringLiteral("SELECT MAX(Id) FROM ARTICLE")).toLongLong();
    }
    // The resolver lambda captures `this`, so clearing it keeps it from being called once the
    // fixture is destroyed.
    void TearDown() override { SetConflictResolver(nullptr); }

    // The resolver of a window, answering from a queue (Cancel when empty)
    // and keeping what it was asked.
    void installResolver()
    {
        // The conflict is recorded before `onAsk` runs, so a hook can change the row while the
        // question is open. The answer is taken only after that hook, which is how the
        // double-change test makes the save find a second change.
        SetConflictResolver([this](const RowConflict &c) {
            asked << c;
            if (onAsk)
                onAsk();
            return answers.isEmpty() ? ConflictChoice::Cancel : answers.dequeue();
        });
    }

    // EXPECT rather than ASSERT is used here because gtest's ASSERT macros can only return from
    // functions returning void. A row that is not found is therefore reported, but the Dataset is
    // still returned.
    std::unique_ptr<Dataset> openArticles(Database &db)
    {
        auto d = std::make_unique<Dataset>(db, QStringLiteral("Article"));
        d->setSql(QStringLiteral("SELECT * FROM ARTICLE\nWHERE Id_File=1\nORDER BY Title"));
        d->open();
        EXPECT_TRUE(d->locateKey(article));
        return d;
    }
    // Reading through `theirs` shows what another connection sees in the file, not the edit buffer
    // of `mine`. This is also why the transaction case checks only after its ROLLBACK.
    QVariant stored(const QString &column)
    {
        return theirs.scalar(QStringLiteral("SELECT %1 FROM ARTICLE WHERE Id=%2").arg(column).arg(article));
    }

    TempHome env;
    ScratchDatabase scratch;
    Database mine, theirs;
    qint64 article = -1;
    // Every RowConflict passed to the resolver, in call order.
    QList<RowConflict> asked;
    // Answers handed out one per question; once the queue is empty, the resolver answers Cancel.
    QQueue<ConflictChoice> answers;
    // Optional hook run at each question, before the answer is taken.
    std::function<void()> onAsk;
};

// `b` reads the row and starts its edit before `a` saves. The two sides change disjoint fields
// (Title against Code and Subject), so no question is asked and all three changes end up stored.
TEST_F(RowConflictTest, DifferentFieldsAreMergedWithoutAQuestion)
{
    installResolver();
    auto a = openArticles(theirs);
    auto b = openArticles(mine);
    b->setValue(QStringLiteral("Code"), QStringLiteral("C-moi")); // read before the other save
    a->setValue(QStringLiteral("Title"), QStringLiteral("Titre de l'autre"));
    a->post();
    b->setValue(QStringLiteral("Subject"), QStringLiteral("Sujet à moi"));
    b->post();
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(stored(QStringLiteral("Title")).toString(), QStringLiteral("Titre de l'autre"));
    EXPECT_EQ(stored(QStringLiteral("Code")).toString(), QStringLiteral("C-moi"));
    EXPECT_EQ(stored(QStringLiteral("Subject")).toString(), QStringLiteral("Sujet à moi"));
    // The saved row shows the other user's field too.
    EXPECT_EQ(b->asString(QStringLiteral("Title")), QStringLiteral("Titre de l'autre"));
}

// Each case resets the row to Début/C1, has `mine` change Title and Code, and has `theirs` change
// only Title. Title is therefore the one field in conflict, while Code is changed only by `mine`.
TEST_F(RowConflictTest, TheSameFieldChangedMeanwhileIsAskedAboutAndEachChoiceDoesWhatItSays)
{
    struct Case
    {
        const char *name;
        std::optional<ConflictChoice> answer; // none: no resolver
        bool inTransaction;
        QString theirTitle;
        QString finalTitle, finalCode; // stored after the save
        bool saved;
    };
    // With TakeTheirs, only the conflicting field comes from the other user: Title becomes Autre
    // while my Code C2 is still written. Cancel, no resolver and the transaction case all leave
    // Autre/C1, so nothing of mine is written.
    const QList<Case> cases = {
        {"garder mes valeurs", ConflictChoice::KeepMine, false, QStringLiteral("Autre"),
         QStringLiteral("Mien"), QStringLiteral("C2"), true},
        {"prendre les siennes", ConflictChoice::TakeTheirs, false, QStringLiteral("Autre"),
         QStringLiteral("Autre"), QStringLiteral("C2"), true},
        {"annuler", ConflictChoice::Cancel, false, QStringLiteral("Autre"), QStringLiteral("Autre"),
         QStringLiteral("C1"), false},
        {"sans fenêtre", std::nullopt, false, QStringLiteral("Autre"), QStringLiteral("Autre"),
         QStringLiteral("C1"), false},
        {"dans une transaction", ConflictChoice::KeepMine, true, QStringLiteral("Autre"),
         QStringLiteral("Autre"), QStringLiteral("C1"), false},
        // The columns compare without case; a change of case is a change all the same.
        {"casse seule", std::nullopt, false, QStringLiteral("DÉBUT"), QStringLiteral("DÉBUT"),
         QStringLiteral("C1"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The reset is needed because a previous case may have saved Mien/C2 or left another
        // Title.
        theirs.exec(QStringLiteral("UPDATE ARTICLE SET Title='Début', Code='C1' WHERE Id=?"), {article});
        asked.clear();
        answers.clear();
        // Clearing the resolver first makes the cases without an answer run with no resolver at
        // all.
        SetConflictResolver(nullptr);
        if (c.answer) {
            installResolver();
            answers << *c.answer;
        }
        auto b = openArticles(mine);
        b->setValue(QStringLiteral("Title"), QStringLiteral("Mien"));
        b->setValue(QStringLiteral("Code"), QStringLiteral("C2"));
        theirs.exec(QStringLiteral("UPDATE ARTICLE SET Title=? WHERE Id=?"), {c.theirTitle, article});
        // Opening a transaction on `mine` makes `post()` run inside it. Then the save fails with
        // RowConflictError even though a resolver is installed and KeepMine is queued.
        if (c.inTransaction)
            mine.exec(QStringLiteral("BEGIN"));
        bool conflictError = false, cancelled = false;
        try {
            b->post();
        } catch (const RowConflictError &e) {
            conflictError = true;
            EXPECT_TRUE(e.message().startsWith(QStringLiteral(
                "Cet article a été modifié par un autre utilisateur depuis que vous l'avez ouvert.")))
                << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral("Titre : valeur lue « Début », valeur de l'autre "
                                                            "utilisateur « %1 », votre valeur « Mien »")
                                                 .arg(c.theirTitle)))
                << e.message().toStdString();
            // Code is left out of the message even though `mine` changed it, because `theirs` did
            // not.
            EXPECT_FALSE(e.message().contains(QStringLiteral("Code :"))); // not changed by the other
        } catch (const SaveCancelled &) {
            cancelled = true;
        }
        if (c.inTransaction)
            mine.exec(QStringLiteral("ROLLBACK"));
        EXPECT_EQ(stored(QStringLiteral("Title")).toString(), c.finalTitle);
        EXPECT_EQ(stored(QStringLiteral("Code")).toString(), c.finalCode);
        EXPECT_EQ(stored(QStringLiteral("Subject")).toString(), QStringLiteral("S"));
        if (c.saved) {
            EXPECT_EQ(b->state(), Dataset::State::Browse);
            EXPECT_EQ(b->asString(QStringLiteral("Title")), c.finalTitle);
        } else {
            // Nothing typed is lost: the record is still being edited.
            EXPECT_EQ(b->state(), Dataset::State::Edit);
            EXPECT_EQ(b->asString(QStringLiteral("Title")), QStringLiteral("Mien"));
            EXPECT_EQ(b->asString(QStringLiteral("Code")), QStringLiteral("C2"));
            // The else branch is reached only for unsaved cases. There, an error is expected when
            // there is no resolver or a transaction is open. Otherwise the answer was Cancel,
            // which must surface as SaveCancelled.
            EXPECT_EQ(conflictError, !c.answer || c.inTransaction);
            EXPECT_EQ(cancelled, c.answer && !c.inTransaction);
        }
        // Asked once, with the field as read, theirs and mine; never inside a transaction.
        if (c.answer && !c.inTransaction) {
            ASSERT_EQ(asked.size(), 1);
            const RowConflict &r = asked.first();
            EXPECT_EQ(r.table, QStringLiteral("ARTICLE"));
            EXPECT_EQ(r.key, article);
            EXPECT_FALSE(r.deleted);
            ASSERT_EQ(r.fields.size(), 1);
            // The field name is compared lowercased, so the test does not depend on the case the
            // conflict reports it in.
            EXPECT_EQ(r.fields[0].field.toLower(), QStringLiteral("title"));
            EXPECT_EQ(r.fields[0].read.toString(), QStringLiteral("Début"));
            EXPECT_EQ(r.fields[0].theirs.toString(), c.theirTitle);
            EXPECT_EQ(r.fields[0].mine.toString(), QStringLiteral("Mien"));
        } else {
            EXPECT_TRUE(asked.isEmpty());
        }
        // Leaving edit mode, or doing nothing when already in Browse, lets the next case open a
        // fresh Dataset on a clean state.
        b->cancel();
    }
}

// KeepMine is queued twice. On the first question the hook changes Title again to Encore, so the
// save finds the row changed once more and asks a second time. In that second question, `read` is
// Autre, the value the first answer was based on, and `theirs` is Encore.
TEST_F(RowConflictTest, KeepingMyValuesAsksAgainWhenTheFieldChangesOnceMore)
{
    installResolver();
    answers << ConflictChoice::KeepMine << ConflictChoice::KeepMine;
    auto b = openArticles(mine);
    b->setValue(QStringLiteral("Title"), QStringLiteral("Mien"));
    theirs.exec(QStringLiteral("UPDATE ARTICLE SET Title='Autre' WHERE Id=?"), {article});
    int round = 0;
    onAsk = [&] {
        if (++round == 1)
            theirs.exec(QStringLiteral("UPDATE ARTICLE SET Title='Encore' WHERE Id=?"), {article});
    };
    b->post();
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[1].fields.value(0).read.toString(), QStringLiteral("Autre"));
    EXPECT_EQ(asked[1].fields.value(0).theirs.toString(), QStringLiteral("Encore"));
    EXPECT_EQ(stored(QStringLiteral("Title")).toString(), QStringLiteral("Mien"));
}

TEST_F(RowConflictTest, ARowDeletedMeanwhileIsSavedAsNewOrAbandoned)
{
    // The third value, an empty optional, is the case with no resolver; the trace prints it as -1.
    for (const std::optional<ConflictChoice> answer :
         {std::optional(ConflictChoice::SaveAsNew), std::optional(ConflictChoice::Abandon),
          std::optional<ConflictChoice>()}) {
        SCOPED_TRACE(answer ? int(*answer) : -1);
        // Each pass inserts a neighbour row and a fresh article, and `rows` is measured rather
        // than fixed. The first pass also sees the row from SetUp, giving 3 rows there against 2
        // in later passes.
        mine.exec(QStringLiteral("INSERT INTO ARTICLE (Id_File, Title, Code) VALUES (1, 'Voisin', 'V')"));
        mine.exec(QStringLiteral(
            "INSERT INTO ARTICLE (Id_File, Title, Code, Subject) VALUES (1, 'Début', 'C1', 'S')"));
        article = mine.scalar(QStringLiteral("SELECT MAX(Id) FROM ARTICLE")).toLongLong();
        asked.clear();
        answers.clear();
        SetConflictResolver(nullptr);
        if (answer) {
            installResolver();
            answers << *answer;
        }
        auto b = openArticles(mine);
        const int rows = b->recordCount();
        b->setValue(QStringLiteral("Code"), QStringLiteral("C2"));
        theirs.exec(QStringLiteral("DELETE FROM ARTICLE WHERE Id=?"), {article});
        // SaveAsNew inserts the whole edit buffer under a new key. The deleted key stays gone and
        // the row count is unchanged, since the new row replaces the old one in the result. The
        // stored row keeps the unchanged Subject and Id_File alongside C2, giving Début/C2/S/1.
        if (answer == ConflictChoice::SaveAsNew) {
            b->post();
            ASSERT_EQ(asked.size(), 1);
            EXPECT_TRUE(asked[0].deleted);
            const qint64 key = b->currentKey();
            EXPECT_NE(key, article);
            EXPECT_FALSE(b->locateKey(article));
            EXPECT_EQ(b->recordCount(), rows);
            EXPECT_EQ(theirs
                          .scalar(QStringLiteral("SELECT Title || '/' || Code || '/' || Subject || '/' || "
                                                 "Id_File FROM ARTICLE WHERE Id=%1")
                                      .arg(key))
                          .toString(),
                      QStringLiteral("Début/C2/S/1"));
        } else if (answer == ConflictChoice::Abandon) {
            // Abandon surfaces as SaveCancelled, puts the Dataset back in Browse and drops the
            // vanished row from the result, for example 3 rows to 2 on the first pass.
            EXPECT_THROW(b->post(), SaveCancelled);
            EXPECT_EQ(b->state(), Dataset::State::Browse);
            EXPECT_EQ(b->recordCount(), rows - 1);
            EXPECT_FALSE(b->locateKey(article));
        } else {
            try {
                b->post();
                ADD_FAILURE() << "saved into no row";
            } catch (const RowConflictError &e) {
                EXPECT_TRUE(e.conflict().deleted);
                EXPECT_TRUE(e.message().startsWith(
                    QStringLiteral("Cet article a été supprimé par un autre utilisateur.")))
                    << e.message().toStdString();
            }
            // With no resolver, the save is refused and the edit is kept, so the typed C2 is not
            // lost.
            EXPECT_EQ(b->state(), Dataset::State::Edit);
            EXPECT_EQ(b->asString(QStringLiteral("Code")), QStringLiteral("C2"));
        }
        // Emptying the table, including the SetUp row on the first pass, gives each pass the same
        // starting point.
        mine.exec(QStringLiteral("DELETE FROM ARTICLE"));
    }
}

// The other records the windows edit name themselves in their own words;
// rows without a key (events) keep being found by every value read.
TEST_F(RowConflictTest, OtherRecordsNameThemselvesAndRowsWithoutKeyKeepTheirChecks)
{
    mine.exec(QStringLiteral("INSERT INTO AUTHOR (Id_File, Name, RealName) VALUES (1, 'Hugo', 'Victor')"));
    mine.exec(
        QStringLiteral("INSERT INTO DOCUMENTIMG (Id_File, Id_Ref, Title, DoType) VALUES (1, 1, 'Une', 0)"));
    mine.exec(
        QStringLiteral("INSERT INTO PROFILES (LoginName, FullName) VALUES ('Presse', 'Revue de presse')"));
    // For each case: the table and its key column, the field both sides change, a field only
    // `mine` changes with its value, and the expected headline and field caption in the message.
    struct Case
    {
        QString table, key, field, other;
        QVariant otherValue;
        QString headline, caption;
    };
    const QList<Case> cases = {
        {QStringLiteral("AUTHOR"), QStringLiteral("Id"), QStringLiteral("Name"), QStringLiteral("RealName"),
         QStringLiteral("à moi"),
         QStringLiteral("Cet auteur a été modifié par un autre utilisateur depuis que vous l'avez ouvert."),
         QStringLiteral("Nom")},
        {QStringLiteral("DOCUMENTIMG"), QStringLiteral("Id"), QStringLiteral("Title"),
         QStringLiteral("DoType"), 3,
         QStringLiteral(
             "Cette image a été modifiée par un autre utilisateur depuis que vous l'avez ouverte."),
         QStringLiteral("Titre")},
        {QStringLiteral("PROFILES"), QStringLiteral("ID"), QStringLiteral("LoginName"),
         QStringLiteral("Comment"), QStringLiteral("à moi"),
         QStringLiteral("Ce dossier a été modifié par un autre utilisateur depuis que vous l'avez ouvert."),
         QStringLiteral("Nom du dossier")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table.toStdString());
        // Builds " WHERE key=n" for the newest row of the table, to be reused in the Dataset SQL
        // and in the writes made through `theirs`.
        const QString row =
            QStringLiteral(" WHERE %1=%2")
                .arg(c.key,
                     mine.scalar(QStringLiteral("SELECT MAX(%1) FROM %2").arg(c.key, c.table)).toString());
        Dataset d(mine, c.table);
        d.setKeyField(c.key);
        // trimmed() drops the leading space of `row`, because here the WHERE clause follows a line
        // break.
        d.setSql(QStringLiteral("SELECT * FROM ") + c.table + QStringLiteral("\n") + row.trimmed());
        d.open();
        ASSERT_EQ(d.recordCount(), 1);
        // A different field changed meanwhile: merged.
        d.setValue(c.other, c.otherValue);
        theirs.exec(QStringLiteral("UPDATE %1 SET %2='Autre'").arg(c.table, c.field) + row);
        // After this merged save, the Dataset shows the other user's Autre. That becomes the value
        // read for the second round, which is why the expected message says « Autre ».
        d.post();
        EXPECT_EQ(d.asString(c.field), QStringLiteral("Autre"));
        EXPECT_EQ(d.asString(c.other), c.otherValue.toString());
        // The same field: refused, naming the record and the field.
        d.setValue(c.field, QStringLiteral("Mien"));
        theirs.exec(QStringLiteral("UPDATE %1 SET %2='Encore'").arg(c.table, c.field) + row);
        // No resolver is installed at this point, so a conflict on the same field is raised as
        // RowConflictError instead of being asked about.
        try {
            d.post();
            ADD_FAILURE() << "overwrote the other user's value";
        } catch (const RowConflictError &e) {
            EXPECT_TRUE(e.message().startsWith(c.headline)) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(c.caption + QStringLiteral(" : valeur lue « Autre »")))
                << e.message().toStdString();
        }
        // The refused save leaves the other user's Encore in the file.
        EXPECT_EQ(theirs.scalar(QStringLiteral("SELECT %1 FROM %2").arg(c.field, c.table) + row).toString(),
                  QStringLiteral("Encore"));
        d.cancel();
    }

    // An event has no key: it is found by the engine's row id, as before; a
    // row gone meanwhile is refused as before, not asked about.
    mine.exec(
        QStringLiteral("INSERT INTO EVENT (Date_Event, Description, Id_Ref) VALUES ('2008-05-06', 'A', 1)"));
    // The resolver is installed only to show that it is not consulted for a row without a key.
    installResolver();
    Dataset events(mine, QStringLiteral("Event"));
    events.setSql(QStringLiteral("SELECT * FROM EVENT\nWHERE Id_Ref=1"));
    events.open();
    events.setValue(QStringLiteral("Description"), QStringLiteral("Mien"));
    theirs.exec(QStringLiteral("DELETE FROM EVENT"));
    // SaveCancelled is caught before DbError so that a question being asked and cancelled is
    // reported as a failure of its own.
    try {
        events.post();
        ADD_FAILURE() << "saved into no row";
    } catch (const SaveCancelled &) {
        ADD_FAILURE() << "an event has no key to be asked about";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("n'existe plus"))) << e.message().toStdString();
    }
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(events.state(), Dataset::State::Edit);
}

// Checks the wording helpers on their own. For each table, the deletion headline and the
// save-as-new caption must use that table's noun, with its gender and number agreement.
TEST(RowConflictWords, EveryTableHasItsNounAndAgreement)
{
    const QList<std::tuple<QString, QString, QString>> cases = {
        {QStringLiteral("ARTICLE"), QStringLiteral("Cet article a été supprimé par un autre utilisateur."),
         QStringLiteral("Enregistrer comme nouvel article")},
        {QStringLiteral("MAGAZINE"), QStringLiteral("Ce magazine a été supprimé par un autre utilisateur."),
         QStringLiteral("Enregistrer comme nouveau magazine")},
        {QStringLiteral("PUBLISHER"), QStringLiteral("Cet éditeur a été supprimé par un autre utilisateur."),
         QStringLiteral("Enregistrer comme nouvel éditeur")},
        {QStringLiteral("EVENT"), QStringLiteral("Cet événement a été supprimé par un autre utilisateur."),
         QStringLiteral("Enregistrer comme nouvel événement")},
        {QStringLiteral("DOCUMENTFILE"),
         QStringLiteral("Ce fichier joint a été supprimé par un autre utilisateur."),
         QStringLiteral("Enregistrer comme nouveau fichier joint")},
        {QStringLiteral("DOCUMENTIMG"),
         QStringLiteral("Cette image a été supprimée par un autre utilisateur."),
         QStringLiteral("Enregistrer comme nouvelle image")},
        {QStringLiteral("COMBOITEMS"),
         QStringLiteral("Ces listes de valeurs ont été supprimées par un autre utilisateur."),
         QStringLiteral("Enregistrer comme nouvelles listes de valeurs")},
        {QStringLiteral("CUSTOMLAB"),
         QStringLiteral("Ces libellés des champs libres ont été supprimés par un autre utilisateur."),
         QStringLiteral("Enregistrer comme nouveaux libellés des champs libres")},
    };
    for (const auto &[table, deleted, saveAsNew] : cases) {
        RowConflict c;
        c.table = table;
        c.deleted = true;
        EXPECT_EQ(RowConflictHeadline(c), deleted);
        EXPECT_EQ(RowConflictSaveAsNewCaption(table), saveAsNew);
    }
    // A change, as opposed to a deletion, gets the longer headline. For COMBOITEMS it is plural
    // and feminine throughout, including « les avez ouvertes ».
    RowConflict c;
    c.table = QStringLiteral("COMBOITEMS");
    EXPECT_EQ(RowConflictHeadline(c), QStringLiteral("Ces listes de valeurs ont été modifiées par un autre "
                                                     "utilisateur depuis que vous les avez ouvertes."));
    // Values are shown on one line. An empty value becomes "(vide)", CRLF becomes a single space,
    // and a 300-character value is cut to 200 characters followed by an ellipsis.
    EXPECT_EQ(RowConflictValueText(QString()), QStringLiteral("(vide)"));
    EXPECT_EQ(RowConflictValueText(QStringLiteral("Ligne 1\r\nLigne 2")), QStringLiteral("Ligne 1 Ligne 2"));
    EXPECT_EQ(RowConflictValueText(QString(300, QLatin1Char('x'))),
              QString(200, QLatin1Char('x')) + QStringLiteral("…"));
    // Field captions depend on the table: Misc03 becomes the third free field, and Category reads
    // differently for AUTHOR than for ARTICLE.
    EXPECT_EQ(RowConflictFieldCaption(QStringLiteral("ARTICLE"), QStringLiteral("Misc03")),
              QStringLiteral("Champ libre n°3"));
    EXPECT_EQ(RowConflictFieldCaption(QStringLiteral("AUTHOR"), QStringLiteral("Category")),
              QStringLiteral("Qualité"));
    EXPECT_EQ(RowConflictFieldCaption(QStringLiteral("ARTICLE"), QStringLiteral("Category")),
              QStringLiteral("Catégorie"));
}
