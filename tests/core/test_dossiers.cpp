/*
 * Tests the password helpers and the dossier operations: opening and closing a dossier's data,
 * reading and changing its password, checking names, and deleting the open dossier after a safety
 * copy. The Passwords tests call the hashing functions directly. DossierTest builds a scratch
 * database with a TDataModule1 over its context and adds profiles, articles and picture files
 * through raw SQL. It then checks results through row counts, dataset state and the files in the
 * Images folder. The deletion tests also use SafetyCopyPath and a RecordingFeedback to see the
 * steps reported and any question put to the user.
 */
#include "TestSupport.h"

#include "app/Feedback.h"
#include "app/Startup.h"
#include "main/Dossiers.h"
#include "main/Passwords.h"
#include "storage/DataModule1.h"

#include <QDir>
#include <QFileInfo>

// A 64-byte output takes two 32-byte PBKDF2-HMAC-SHA256 blocks, so the vector checks more than the
// first block of the derivation.
TEST(Passwords, Pbkdf2MatchesThePublishedVector)
{
    // RFC 7914, section 11: PBKDF2-HMAC-SHA256, "passwd"/"salt", 1 iteration.
    EXPECT_EQ(Pbkdf2Sha256("passwd", "salt", 1, 64).toHex(),
              QByteArray("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
                         "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"));
}

TEST(Passwords, StoredAsSaltedHashAndCheckedExactly)
{
    // The stored form must be recognised as a hash and must not contain the typed text anywhere.
    const QString stored = HashPassword(QStringLiteral("Secret"));
    EXPECT_TRUE(IsPasswordHash(stored));
    EXPECT_FALSE(stored.contains(QStringLiteral("Secret")));
    // Two hashes of the same text differ, so stored strings can never be compared directly;
    // VerifyPassword is the only way to check a password.
    EXPECT_NE(stored, HashPassword(QStringLiteral("Secret"))); // salted
    // Each pair is typed text and expected result: a change of case, a trailing space or empty
    // text must each fail, so verification neither trims nor folds case.
    const QList<std::pair<QString, bool>> typed = {{QStringLiteral("Secret"), true},
                                                   {QStringLiteral("secret"), false},
                                                   {QStringLiteral("Secret "), false},
                                                   {QString(), false}};
    for (const auto &[text, ok] : typed)
        EXPECT_EQ(VerifyPassword(text, stored), ok) << text.toStdString();
    // A database from an older installation keeps its clear passwords working.
    EXPECT_TRUE(VerifyPassword(QStringLiteral("abc"), QStringLiteral("abc")));
    // A stored value without the hash form is compared as clear text, still case-sensitively.
    EXPECT_FALSE(VerifyPassword(QStringLiteral("ABC"), QStringLiteral("abc")));
    // A value shaped like a hash but with a zero count and empty salt and hash must not verify.
    EXPECT_FALSE(VerifyPassword(QStringLiteral("x"), QStringLiteral("pbkdf2-sha256$0$$")));
}

TEST(Passwords, AbsurdIterationCountsAreRefusedWithoutBeingComputed)
{
    const QByteArray salt("0123456789abcdef");
    // Builds the stored form by hand (prefix, count, Base64 salt, Base64 hash, joined by dollar
    // signs), so the tests can give it counts and hash lengths that HashPassword would not
    // produce.
    auto stored = [&](int iterations, const QByteArray &hash) {
        return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
            .arg(iterations)
            .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(hash.toBase64()));
    };
    const QByteArray right = Pbkdf2Sha256("Secret", salt, 1000, 32);
    // The accepted baseline is 1000 iterations and a 32-byte hash; the loops below keep the
    // password and salt right and change only the count or the hash length. A shorter hash (16) is
    // refused as well as the longer ones.
    EXPECT_TRUE(VerifyPassword(QStringLiteral("Secret"), stored(1000, right)));
    // Checked, these would take minutes to hours: they must be answered at once.
    for (const int iterations : {MaxPasswordIterations + 1, 2000000000})
        EXPECT_FALSE(VerifyPassword(QStringLiteral("Secret"), stored(iterations, right))) << iterations;
    // Each 32 bytes of hash costs every round again: a long hash is refused,
    // even one that is the right derivation of the password.
    for (const int length : {16, 64, 180})
        EXPECT_FALSE(VerifyPassword(QStringLiteral("Secret"),
                                    stored(1000, Pbkdf2Sha256("Secret", salt, 1000, length))))
            << length;
}

// Each test gets a fresh ScratchDatabase. db() and dm() dereference pointers held by the context,
// so they are valid only after SetUp has built the data module.
class DossierTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // -1 means no dossier is open; CloseDossierData puts this value back, as the first test
        // checks.
        scratch.context.CurrentDossierId = -1;
        scratch.context.dataModule = std::make_unique<TDataModule1>(scratch.context);
    }
    Database &db() { return *scratch.context.database; }
    TDataModule1 &dm() { return *scratch.context.dataModule; }
    int count(const QString &sql) { return db().scalar(sql).toInt(); }
    // Inserts a profile that has only a login name and returns its generated ID, narrowed to int
    // because the dossier functions take int ids.
    int addDossier(const QString &name)
    {
        QSqlQuery q = db().exec(QStringLiteral("INSERT INTO PROFILES (LoginName) VALUES (?)"), {name});
        return int(db().lastInsertId(q, QString()));
    }
    // Adds one article to the dossier, one picture row (DoType 0) that refers to it, and a small
    // file at the path the data module gives for that picture's key. Rows and files in Images
    // therefore grow together. A failed ASSERT here returns only from this helper, not from the
    // test.
    void addArticleWithPicture(int dossier)
    {
        QSqlQuery q =
            db().exec(QStringLiteral("INSERT INTO ARTICLE (Id_File, Title) VALUES (?, 'a')"), {dossier});
        const qint64 id = db().lastInsertId(q, QString());
        QSqlQuery p =
            db().exec(QStringLiteral("INSERT INTO DOCUMENTIMG (Id_File, Id_Ref, DoType) VALUES (?, ?, 0)"),
                      {dossier, id});
        QFile f(dm().documentImagePath(db().lastInsertId(p, QString())));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("jpeg");
    }
    // Counts every plain file in the Images folder, so it sees the pictures of all dossiers, not
    // just one.
    int pictureFiles()
    {
        return int(QDir(scratch.dbDir + QStringLiteral("Images")).entryList(QDir::Files).size());
    }

    ScratchDatabase scratch;
};

TEST_F(DossierTest, OpeningScopesTheArticlesAndClosingEmptiesThem)
{
    const int a = addDossier(QStringLiteral("A"));
    const int b = addDossier(QStringLiteral("B"));
    addArticleWithPicture(a);
    addArticleWithPicture(b);
    addArticleWithPicture(b);
    // Dossier b holds two of the three articles, so a record count of 2 shows the Article dataset
    // is restricted to b.
    OpenDossierData(scratch.context, b);
    EXPECT_EQ(scratch.context.CurrentDossierId, b);
    EXPECT_EQ(dm().Article().recordCount(), 2);
    // The third SQL line of MagazineList keeps every row with Id_File of -1 or more, shared rows
    // included, while CustomLabel is restricted to the open dossier.
    EXPECT_EQ(dm().MagazineList().sql().at(2), QStringLiteral("WHERE Id_File>=-1"));
    EXPECT_EQ(dm().CustomLabel().sql().at(1), QStringLiteral("WHERE Id_File=%1").arg(b));
    // Left unposted on purpose: closing must post the edit, which the count after closing finds in
    // the table.
    dm().Article().setValue(QStringLiteral("Title"), QStringLiteral("en cours"));
    CloseDossierData(scratch.context);
    EXPECT_EQ(scratch.context.CurrentDossierId, -1);
    // Closing leaves Article open but empty rather than closed.
    EXPECT_TRUE(dm().Article().isOpen());
    EXPECT_TRUE(dm().Article().isEmpty());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ARTICLE WHERE Title='en cours'")),
              1); // posted on close
    // The dossier list is unaffected by closing and still shows both profiles.
    EXPECT_EQ(ListDossiers(scratch.context).size(), 2);
}

TEST_F(DossierTest, PasswordIsReadWithoutDisturbingTheDossierList)
{
    const int a = addDossier(QStringLiteral("A"));
    db().exec(QStringLiteral("UPDATE PROFILES SET LoginPassword=? WHERE ID=?"),
              {HashPassword(QStringLiteral("Pw")), a});
    // A copy of MainFile's SQL taken beforehand shows that DossierPassword reads through its own
    // query and leaves the dataset's SQL unchanged.
    const QStringList before = dm().MainFile().sql();
    EXPECT_TRUE(VerifyPassword(QStringLiteral("Pw"), DossierPassword(scratch.context, a)));
    // An unknown dossier gives an empty string, not an exception.
    EXPECT_TRUE(DossierPassword(scratch.context, 999).isEmpty());
    EXPECT_EQ(dm().MainFile().sql(), before);

    // The dossier dialog: a typed password is stored hashed; removing empties it.
    Dataset &mainFile = dm().MainFile();
    mainFile.open();
    ASSERT_TRUE(mainFile.locateKey(a));
    mainFile.edit();
    // The change is applied between edit() and post() on the located record, and the value is read
    // back only after post().
    ApplyPasswordChange(scratch.context, PasswordChange::Set, QStringLiteral("Nouveau"));
    mainFile.post();
    const QString stored = DossierPassword(scratch.context, a);
    EXPECT_TRUE(IsPasswordHash(stored));
    EXPECT_TRUE(VerifyPassword(QStringLiteral("Nouveau"), stored));
    // The dataset is reopened and located again before the second change.
    mainFile.open();
    ASSERT_TRUE(mainFile.locateKey(a));
    mainFile.edit();
    // Remove takes no text; afterwards the stored password is empty.
    ApplyPasswordChange(scratch.context, PasswordChange::Remove, QString());
    mainFile.post();
    EXPECT_TRUE(DossierPassword(scratch.context, a).isEmpty());
}

TEST_F(DossierTest, AClearPasswordOfAnOlderDatabaseIsHashedOnceTypedRight)
{
    const int a = addDossier(QStringLiteral("A"));
    db().exec(QStringLiteral("UPDATE PROFILES SET LoginPassword='Ancien' WHERE ID=?"), {a});
    // Arguments are the stored value and the typed text. A wrong case fails and leaves the clear
    // stored value as it was.
    EXPECT_FALSE(
        CheckDossierPassword(scratch.context, a, QStringLiteral("Ancien"), QStringLiteral("ancien")));
    EXPECT_EQ(DossierPassword(scratch.context, a), QStringLiteral("Ancien"));

    // Typing the clear value correctly succeeds and rewrites the row with a hash of that value.
    EXPECT_TRUE(CheckDossierPassword(scratch.context, a, QStringLiteral("Ancien"), QStringLiteral("Ancien")));
    const QString stored = DossierPassword(scratch.context, a);
    EXPECT_TRUE(IsPasswordHash(stored));
    EXPECT_TRUE(VerifyPassword(QStringLiteral("Ancien"), stored));
    // A hash stays as it is.
    EXPECT_TRUE(CheckDossierPassword(scratch.context, a, stored, QStringLiteral("Ancien")));
    // A value that is already a hash is not rewritten on success, so the stored salt stays the
    // same from one check to the next.
    EXPECT_EQ(DossierPassword(scratch.context, a), stored);
}

TEST_F(DossierTest, NamesAreComparedAsTheListShowsThem)
{
    const int a = addDossier(QStringLiteral("Revue de presse"));
    // Stored with spaces around it, yet "Archives" must match it.
    addDossier(QStringLiteral("  Archives "));
    // DossierName trims both ends; text made only of blanks becomes empty.
    EXPECT_EQ(DossierName(QStringLiteral("  Revue  ")), QStringLiteral("Revue"));
    EXPECT_TRUE(DossierName(QStringLiteral(" \t ")).isEmpty());
    // Each case is the name, the dossier id to leave out (-1 leaves none out) and the expected
    // result. Matching ignores case and outer spaces, compares whole names (a prefix is not
    // taken), and leaves out the dossier itself so it can keep its own name.
    const QList<std::tuple<QString, int, bool>> cases = {
        {QStringLiteral("Revue de presse"), -1, true}, {QStringLiteral(" REVUE DE PRESSE "), -1, true},
        {QStringLiteral("Archives"), -1, true},        {QStringLiteral("Revue de presse"), a, false},
        {QStringLiteral("Revue"), -1, false},
    };
    for (const auto &[name, self, taken] : cases)
        EXPECT_EQ(DossierNameTaken(scratch.context, name, self), taken) << name.toStdString() << " " << self;
}

TEST_F(DossierTest, DeletionKeepsASafetyCopyAndRemovesOnlyTheDossier)
{
    // Skipped on a server engine, because the safety copy is a copy of the embedded database file.
    SKIP_ON_SERVER_ENGINE("La copie de sécurité copie le fichier de la base intégrée.");
    const int a = addDossier(QStringLiteral("A"));
    const int b = addDossier(QStringLiteral("B"));
    addArticleWithPicture(a);
    addArticleWithPicture(a);
    addArticleWithPicture(b);
    // A shared magazine (Id_File -1) must survive the deletion of a dossier.
    db().exec(QStringLiteral("INSERT INTO MAGAZINE (Id_File, Title) VALUES (-1, 'Le Monde')"));
    OpenDossierData(scratch.context, a);
    RecordingFeedback feedback;

    // The callback fails the test if called: once the copy is made, no question is asked.
    EXPECT_TRUE(DeleteOpenDossier(scratch.context, feedback, [](const QString &question) {
        ADD_FAILURE() << "asked: " << question.toStdString();
        return false;
    }));
    // The backup is the first step reported, before the deletion step.
    EXPECT_EQ(feedback.waitSteps.first(), QStringLiteral("Sauvegarde de la base"));
    EXPECT_TRUE(feedback.waitSteps.contains(QStringLiteral("Suppression du dossier")));
    // Only dossier b's profile, article and picture file remain; the shared magazine is kept.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PROFILES")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ARTICLE")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MAGAZINE")), 1);
    EXPECT_EQ(pictureFiles(), 1);

    // The safety copy, opened on its own, still holds all three articles and both profiles, so it
    // was taken before anything was deleted.
    Database copy;
    copy.openFile(SafetyCopyPath(scratch.context));
    EXPECT_EQ(copy.scalar(QStringLiteral("SELECT COUNT(*) FROM ARTICLE")).toInt(), 3);
    EXPECT_EQ(copy.scalar(QStringLiteral("SELECT COUNT(*) FROM PROFILES")).toInt(), 2);
}

TEST_F(DossierTest, AFailedDeletionLosesNeitherRowsNorFiles)
{
    const int a = addDossier(QStringLiteral("A"));
    addArticleWithPicture(a);
    addArticleWithPicture(a);
    // Installs a refusal on deletes from PROFILES, with the message the DbError will carry.
    RefuseChanges(db(), QStringLiteral("keep"), QStringLiteral("BEFORE DELETE ON PROFILES"), QString(),
                  QStringLiteral("refusé"));
    OpenDossierData(scratch.context, a);
    RecordingFeedback feedback;
    // The callback would allow going on, yet the DbError escapes DeleteOpenDossier.
    EXPECT_THROW(DeleteOpenDossier(scratch.context, feedback, [](const QString &) { return true; }), DbError);
    // Articles, picture rows and picture files are all still there: no file is removed when the
    // deletion fails.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ARTICLE")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DOCUMENTIMG")), 2);
    EXPECT_EQ(pictureFiles(), 2);
}

TEST_F(DossierTest, WithoutSafetyCopyTheUserDecidesBeforeAnythingIsDeleted)
{
    const int a = addDossier(QStringLiteral("A"));
    addArticleWithPicture(a);
    // The copy's place is taken by a folder that cannot be replaced.
    QDir().mkpath(SafetyCopyPath(scratch.context) + QStringLiteral("/occupied"));
    // The refusing pass runs first, so the dossier still exists for the accepting pass.
    for (const bool goOn : {false, true}) {
        OpenDossierData(scratch.context, a);
        RecordingFeedback feedback;
        QStringList asked;
        const bool deleted = DeleteOpenDossier(scratch.context, feedback, [&](const QString &question) {
            asked << question;
            return goOn;
        });
        EXPECT_EQ(deleted, goOn);
        // Exactly one question is asked, whatever the answer.
        ASSERT_EQ(asked.size(), 1);
        // The question puts the failure reason first and the confirmation last, joined by a
        // carriage return.
        EXPECT_TRUE(
            asked.first().startsWith(QStringLiteral("La copie de sécurité n'a pas pu être faite : ")));
        EXPECT_TRUE(asked.first().endsWith(QStringLiteral("\rSupprimer le dossier quand même ?")));
        // Refusing keeps the profile, the article and the picture file; accepting removes all
        // three.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PROFILES")), goOn ? 0 : 1);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ARTICLE")), goOn ? 0 : 1);
        EXPECT_EQ(pictureFiles(), goOn ? 0 : 1);
    }
}

// The copy is made of the database db.ini names, embedded or behind an ODBC
// data source, not of the default file beside it.
TEST(DossierSafetyCopy, CopiesTheDatabaseInUse)
{
    SKIP_ON_SERVER_ENGINE("La copie de sécurité copie le fichier de la base intégrée.");
    // One pass opens the copied file directly; the other reaches the same file through an ODBC
    // data source.
    for (const bool odbc : {false, true}) {
        SCOPED_TRACE(odbc ? "ODBC" : "embedded");
        TempHome env;
        ScratchDatabase scratch;
        AppContext &context = scratch.context;
        // Profiles are inserted only after this copy is made, so a safety copy of scratch.file
        // would count none instead of two.
        const QString inUse = scratch.dbDir + QStringLiteral("Access/AUTRE.MDB");
        ASSERT_TRUE(QFile::copy(scratch.file, inUse));
        context.dbConfig.OledbFileName = QStringLiteral("Access/AUTRE.MDB");
        if (odbc) {
            context.dbConfig.Provider = QStringLiteral("ODBC");
            context.dbConfig.OdbcName = QStringLiteral("GAZETA_AUTRE");
            ASSERT_TRUE(Startup::AddOdbcDataSource(context.dbConfig.OdbcName, inUse));
        }
        context.CurrentDossierId = -1;
        // The data module is built only after the configuration is changed, so it opens the
        // database in use; the engine check confirms which way it did.
        context.dataModule = std::make_unique<TDataModule1>(context);
        Database &db = *context.database;
        ASSERT_EQ(db.engine(), odbc ? Database::Engine::OdbcSQLite : Database::Engine::SQLite);
        db.exec(QStringLiteral("INSERT INTO PROFILES (LoginName) VALUES ('A'), ('B')"));
        OpenDossierData(context, int(db.scalar(QStringLiteral("SELECT MIN(ID) FROM PROFILES")).toInt()));
        RecordingFeedback feedback;
        // The callback refuses, and a refusal makes DeleteOpenDossier return false when the copy
        // fails, so a true result means the copy was made.
        EXPECT_TRUE(DeleteOpenDossier(context, feedback, [](const QString &) { return false; }));
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM PROFILES")).toInt(), 1);
        // The module and the connection are released before the copy is opened, leaving only the
        // copy's connection for the checks that follow.
        context.dataModule.reset();
        context.database.reset();

        Database copy;
        copy.openFile(SafetyCopyPath(context));
        EXPECT_EQ(copy.scalar(QStringLiteral("SELECT COUNT(*) FROM PROFILES")).toInt(), 2);
    }
}
