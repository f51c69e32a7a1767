#include "TestSupport.h"

#include "exchange/TextImport.h"
#include "maintenance/CopyDatabase.h"
#include "storage/ColumnSizes.h"
#include "storage/Dataset.h"
#include "storage/DbError.h"

#include <QFile>

// A text with a control character reaches no column: a NUL would end it for
// every reader (and a server cannot hold it), an escape or a C1 code shows as
// nothing; a tab is text; line breaks only where the field holds several
// lines, or where an archive already holds them.
TEST(StoredText, ControlCharactersAreRefusedAndLineBreaksOnlyInMemos)
{
    using U = StoredTextUse;
    struct Case
    {
        QString text;
        int size; // 0: a memo column
        StoredTextUse use;
        const char *refused; // what the reason says, "" when stored
    };
    const QList<Case> cases = {
        {QString::fromUtf16(u"A\0B", 3), 128, U::NewValue, "un caractère nul"},
        {QString::fromUtf16(u"A\0B", 3), 0, U::ExistingRow, "un caractère nul"},
        {QStringLiteral("A\x1b[31mB"), 0, U::NewValue, "un caractère de contrôle (code 27)"},
        {QString(QChar(0x85)) + QStringLiteral("B"), 0, U::ExistingRow,
         "un caractère de contrôle (code 133)"},
        {QStringLiteral("A\r\nB"), 128, U::NewValue, "un saut de ligne"},
        {QStringLiteral("A\nB\x7f"), 128, U::NewValue, "un saut de ligne"},
        {QStringLiteral("A\r\nB"), 128, U::ExistingRow, ""},
        {QStringLiteral("12\t13"), 128, U::NewValue, ""},
        {QStringLiteral("A\tB\r\nC\nD"), 0, U::NewValue, ""},
        {QStringLiteral("Été « œuvre » — 1€"), 128, U::NewValue, ""},
        {QString(), 128, U::NewValue, ""},
    };
    for (const Case &c : cases) {
        const QString problem = StoredTextProblem(QStringLiteral("ARTICLE.Title"), c.text, c.size, c.use);
        SCOPED_TRACE(c.text.toStdString() + " / " + std::to_string(c.size));
        if (*c.refused == 0) {
            EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
            if (c.use == U::NewValue) {
                EXPECT_EQ(
                    StoredColumnText(QStringLiteral("ARTICLE"), QStringLiteral("Title"), c.text, c.size),
                    c.text);
            }
            continue;
        }
        EXPECT_TRUE(problem.startsWith(QStringLiteral("le champ « ARTICLE.Title » contient ")));
        EXPECT_TRUE(problem.contains(QString::fromUtf8(c.refused))) << problem.toStdString();
        if (c.use == U::NewValue) {
            EXPECT_THROW(StoredColumnText(QStringLiteral("ARTICLE"), QStringLiteral("Title"), c.text, c.size),
                         DbError);
        }
    }
}

namespace {

class StoredTextTest : public ::testing::Test
{
protected:
    void SetUp() override { scratch.open(db); }
    int articles() { return db.scalar(QStringLiteral("SELECT COUNT(*) FROM ARTICLE")).toInt(); }

    TempHome env;
    ScratchDatabase scratch;
    Database db;
};

const QString kNul = QString::fromUtf16(u"A\0B", 3);

} // namespace

// A save of the article window: the field is named, nothing is written, and
// the record stays in edit with what was typed.
TEST_F(StoredTextTest, ASaveRefusesAControlCharacterAndKeepsTheRecordInEdit)
{
    Dataset d(db, QStringLiteral("Article"));
    d.setSql(QStringLiteral("SELECT * FROM ARTICLE\nWHERE Id_File=1\nORDER BY Id"));
    d.open();
    d.append();
    d.setValue(QStringLiteral("Id_File"), 1);
    d.setValue(QStringLiteral("Title"), kNul);
    try {
        d.post();
        ADD_FAILURE() << "saved";
    } catch (const DbError &e) {
        // A server names its columns in lower case.
        EXPECT_TRUE(e.message().contains(QStringLiteral("« ARTICLE.Title » contient un caractère nul"),
                                         Qt::CaseInsensitive))
            << e.message().toStdString();
    }
    EXPECT_EQ(articles(), 0);
    EXPECT_TRUE(d.isEditing());
    // A memo keeps its lines; a sized field does not take them.
    d.setValue(QStringLiteral("Title"), QStringLiteral("Titre"));
    d.setValue(QStringLiteral("Comment"), QStringLiteral("ligne 1\r\n\tligne 2"));
    d.post();
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT Comment FROM ARTICLE")).toString(),
              QStringLiteral("ligne 1\r\n\tligne 2"));
    d.edit();
    d.setValue(QStringLiteral("Title"), QStringLiteral("Titre\rsur deux lignes"));
    EXPECT_THROW(d.post(), DbError);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT Title FROM ARTICLE")).toString(), QStringLiteral("Titre"));
}

// An import file holding a NUL in a field: its line is skipped, naming the
// field, and the other lines are imported.
TEST_F(StoredTextTest, AnImportSkipsTheLineThatHoldsAControlCharacter)
{
    const QString path = scratch.root() + QStringLiteral("nul.txt");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(
        "Titre;Commentaires\r\nUn;ok\r\nA\0B;nul\r\nTrois;\x1b[0m\r\nQuatre;\"deux\r\nlignes\"\r\n", 71));
    f.close();
    ImportOptions options;
    options.dossierId = 1;
    options.separator = QStringLiteral(";");
    options.links = {{QStringLiteral("Titre"), QStringLiteral("Titre")},
                     {QStringLiteral("Commentaires"), QStringLiteral("Commentaires")}};
    ImportResult result;
    QString error;
    ASSERT_TRUE(ImportArticlesFromFile(db, path, options, result, error)) << error.toStdString();
    EXPECT_EQ(result.imported, 2);
    ASSERT_EQ(result.skipped.size(), 2);
    EXPECT_EQ(result.skipped.at(0).line, 3);
    EXPECT_EQ(result.skipped.at(0).reason,
              QStringLiteral("le champ « Titre » contient un caractère nul, que ce champ n'accepte pas"));
    EXPECT_TRUE(result.skipped.at(1).reason.contains(QStringLiteral("« Commentaires »")));
    QStringList titles;
    QSqlQuery q = db.select(QStringLiteral("SELECT Title FROM ARTICLE ORDER BY Id"));
    while (q.next())
        titles << q.value(0).toString();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Un"), QStringLiteral("Quatre")}));
}

// An embedded archive holding a NUL (written by another tool) copied to the
// engine under test: refused naming the table, the row and the field, and
// the target keeps nothing of the copy.
TEST_F(StoredTextTest, ACopyBetweenEnginesRefusesAControlCharacter)
{
    ScratchDatabase archive;
    Database source;
    source.openFile(archive.file);
    source.exec(QStringLiteral("INSERT INTO ARTICLE (Id, Id_File, Title) VALUES (1, 1, 'Bon'), (7, 1, ?)"),
                {kNul});
    ASSERT_EQ(
        source.scalar(QStringLiteral("SELECT length(CAST(Title AS BLOB)) FROM ARTICLE WHERE Id=7")).toInt(),
        3);
    try {
        CopyDatabase(source, db);
        ADD_FAILURE() << "copied";
    } catch (const DbError &e) {
        EXPECT_TRUE(
            e.message().contains(QStringLiteral("La copie de la table ARTICLE a échoué (ligne Id=7)")))
            << e.message().toStdString();
        // A server names its columns in lower case.
        EXPECT_TRUE(e.message().contains(QStringLiteral("« ARTICLE.Title » contient un caractère nul"),
                                         Qt::CaseInsensitive));
    }
    EXPECT_EQ(articles(), 0);
    EXPECT_THROW(CheckCopiedTexts(source), DbError);
    source.exec(QStringLiteral("DELETE FROM ARTICLE WHERE Id=7"));
    EXPECT_NO_THROW(CheckCopiedTexts(source));
}
