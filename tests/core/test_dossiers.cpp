#include "TestSupport.h"

#include "app/Feedback.h"
#include "main/Dossiers.h"
#include "main/Passwords.h"
#include "storage/DataModule1.h"

#include <QDir>
#include <QFileInfo>

TEST(Passwords, Pbkdf2MatchesThePublishedVector)
{
    // RFC 7914, section 11: PBKDF2-HMAC-SHA256, "passwd"/"salt", 1 iteration.
    EXPECT_EQ(Pbkdf2Sha256("passwd", "salt", 1, 64).toHex(),
              QByteArray("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
                         "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"));
}

TEST(Passwords, StoredAsSaltedHashAndCheckedExactly)
{
    const QString stored = HashPassword(QStringLiteral("Secret"));
    EXPECT_TRUE(IsPasswordHash(stored));
    EXPECT_FALSE(stored.contains(QStringLiteral("Secret")));
    EXPECT_NE(stored, HashPassword(QStringLiteral("Secret"))); // salted
    const QList<std::pair<QString, bool>> typed = {{QStringLiteral("Secret"), true},
                                                   {QStringLiteral("secret"), false},
                                                   {QStringLiteral("Secret "), false},
                                                   {QString(), false}};
    for (const auto &[text, ok] : typed)
        EXPECT_EQ(VerifyPassword(text, stored), ok) << text.toStdString();
    // A database from an older installation keeps its clear passwords working.
    EXPECT_TRUE(VerifyPassword(QStringLiteral("abc"), QStringLiteral("abc")));
    EXPECT_FALSE(VerifyPassword(QStringLiteral("ABC"), QStringLiteral("abc")));
    EXPECT_FALSE(VerifyPassword(QStringLiteral("x"), QStringLiteral("pbkdf2-sha256$0$$")));
}

class DossierTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        scratch.context.CurrentDossierId = -1;
        scratch.context.dataModule = std::make_unique<TDataModule1>(scratch.context);
    }
    Database &db() { return *scratch.context.database; }
    TDataModule1 &dm() { return *scratch.context.dataModule; }
    int count(const QString &sql) { return db().scalar(sql).toInt(); }
    int addDossier(const QString &name)
    {
        QSqlQuery q = db().exec(QStringLiteral("INSERT INTO PROFILES (LoginName) VALUES (?)"), {name});
        return int(db().lastInsertId(q, QString()));
    }
    void addArticleWithPicture(int dossier)
    {
        QSqlQuery q = db().exec(QStringLiteral("INSERT INTO ARTICLE (Id_File, Title) VALUES (?, 'a')"), {dossier});
        const qint64 id = db().lastInsertId(q, QString());
        QSqlQuery p = db().exec(QStringLiteral("INSERT INTO DOCUMENTIMG (Id_File, Id_Ref, DoType) VALUES (?, ?, 0)"),
                                {dossier, id});
        QFile f(dm().documentImagePath(db().lastInsertId(p, QString())));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("jpeg");
    }
    int pictureFiles() { return int(QDir(scratch.dbDir + QStringLiteral("Images")).entryList(QDir::Files).size()); }

    ScratchDatabase scratch;
};

TEST_F(DossierTest, OpeningScopesTheArticlesAndClosingEmptiesThem)
{
    const int a = addDossier(QStringLiteral("A"));
    const int b = addDossier(QStringLiteral("B"));
    addArticleWithPicture(a);
    addArticleWithPicture(b);
    addArticleWithPicture(b);
    OpenDossierData(scratch.context, b);
    EXPECT_EQ(scratch.context.CurrentDossierId, b);
    EXPECT_EQ(dm().Article().recordCount(), 2);
    EXPECT_EQ(dm().MagazineList().sql().at(2), QStringLiteral("WHERE Id_File>=-1"));
    EXPECT_EQ(dm().CustomLabel().sql().at(1), QStringLiteral("WHERE Id_File=%1").arg(b));
    dm().Article().setValue(QStringLiteral("Title"), QStringLiteral("en cours"));
    CloseDossierData(scratch.context);
    EXPECT_EQ(scratch.context.CurrentDossierId, -1);
    EXPECT_TRUE(dm().Article().isOpen());
    EXPECT_TRUE(dm().Article().isEmpty());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ARTICLE WHERE Title='en cours'")), 1); // posted on close
    EXPECT_EQ(ListDossiers(scratch.context).size(), 2);
}

TEST_F(DossierTest, PasswordIsReadWithoutDisturbingTheDossierList)
{
    const int a = addDossier(QStringLiteral("A"));
    db().exec(QStringLiteral("UPDATE PROFILES SET LoginPassword=? WHERE ID=?"), {HashPassword(QStringLiteral("Pw")), a});
    const QStringList before = dm().MainFile().sql();
    EXPECT_TRUE(VerifyPassword(QStringLiteral("Pw"), DossierPassword(scratch.context, a)));
    EXPECT_TRUE(DossierPassword(scratch.context, 999).isEmpty());
    EXPECT_EQ(dm().MainFile().sql(), before);

    // The dossier dialog: a typed password is stored hashed; removing empties it.
    Dataset &mainFile = dm().MainFile();
    mainFile.open();
    ASSERT_TRUE(mainFile.locateKey(a));
    mainFile.edit();
    ApplyPasswordChange(scratch.context, PasswordChange::Set, QStringLiteral("Nouveau"));
    mainFile.post();
    const QString stored = DossierPassword(scratch.context, a);
    EXPECT_TRUE(IsPasswordHash(stored));
    EXPECT_TRUE(VerifyPassword(QStringLiteral("Nouveau"), stored));
    mainFile.open();
    ASSERT_TRUE(mainFile.locateKey(a));
    mainFile.edit();
    ApplyPasswordChange(scratch.context, PasswordChange::Remove, QString());
    mainFile.post();
    EXPECT_TRUE(DossierPassword(scratch.context, a).isEmpty());
}

TEST_F(DossierTest, DeletionKeepsASafetyCopyAndRemovesOnlyTheDossier)
{
    const int a = addDossier(QStringLiteral("A"));
    const int b = addDossier(QStringLiteral("B"));
    addArticleWithPicture(a);
    addArticleWithPicture(a);
    addArticleWithPicture(b);
    db().exec(QStringLiteral("INSERT INTO MAGAZINE (Id_File, Title) VALUES (-1, 'Le Monde')"));
    OpenDossierData(scratch.context, a);
    RecordingFeedback feedback;

    EXPECT_TRUE(DeleteOpenDossier(scratch.context, feedback).isEmpty());
    EXPECT_EQ(feedback.waitSteps.first(), QStringLiteral("Sauvegarde de la base"));
    EXPECT_TRUE(feedback.waitSteps.contains(QStringLiteral("Suppression du dossier")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PROFILES")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ARTICLE")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MAGAZINE")), 1);
    EXPECT_EQ(pictureFiles(), 1);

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
    db().exec(QStringLiteral("CREATE TRIGGER keep BEFORE DELETE ON PROFILES BEGIN SELECT RAISE(ABORT, 'refusé'); END"));
    OpenDossierData(scratch.context, a);
    RecordingFeedback feedback;
    EXPECT_THROW(DeleteOpenDossier(scratch.context, feedback), DbError);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ARTICLE")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DOCUMENTIMG")), 2);
    EXPECT_EQ(pictureFiles(), 2);
}

TEST_F(DossierTest, DeletionGoesOnWhenTheSafetyCopyFails)
{
    const int a = addDossier(QStringLiteral("A"));
    addArticleWithPicture(a);
    OpenDossierData(scratch.context, a);
    // The copy's place is taken by a folder that cannot be replaced.
    QDir().mkpath(SafetyCopyPath(scratch.context) + QStringLiteral("/occupied"));
    RecordingFeedback feedback;
    EXPECT_FALSE(DeleteOpenDossier(scratch.context, feedback).isEmpty());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PROFILES")), 0);
    EXPECT_EQ(pictureFiles(), 0);
}
