/*
 * GUI tests that open the main window on one article, change the same row through a second
 * connection to the database file, then press the record button and check how the save resolves
 * the conflict. Each test builds a fresh Shown fixture. The first test drives the real
 * ConflictDialog through an OnNextDialog handler. The other two queue answers in ScriptedDialogs
 * and check what it recorded. init and cleanup run around every test function, so each starts with
 * the conflict dialog installed and ends with no resolver set.
 */
#include "support/MainFormFixture.h"

#include "storage/Dataset.h"
#include "toolkit/ConflictDialog.h"
#include "toolkit/ScriptedDialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

using Kind = Dialogs::Kind;

// The article window saving over another user's change of the same field.
class TestRowConflict : public QObject
{
    Q_OBJECT
private slots:
    void init() { InstallConflictDialog(); }
    void cleanup() { SetConflictResolver(nullptr); }
    void theDialogShowsTheValuesAndTakingTheirsShowsThem();
    void cancellingShowsNothingAndKeepsWhatWasTyped();
    void anArticleDeletedMeanwhileIsSavedAsNew();
};

namespace {

struct Shown
{
    // Owns the test database and the main window; the other members read its databaseFile and
    // child widgets.
    MainFormFixture f;
    int article = -1;
    // Opened only once the window is shown, so the form has already loaded the article with title
    // "Début" before the other connection changes it.
    Database other; // another program on the same archive

    Shown()
    {
        const int dossier = f.addDossier(QStringLiteral("Revue"));
        article = f.addArticle(dossier, QStringLiteral("Début"));
        TMainForm &form = f.createForm();
        form.show();
        if (!QTest::qWaitForWindowExposed(&form))
            qFatal("the main window was not shown");
        other.openFile(f.databaseFile);
    }
    void type(const char *edit, const QString &text)
    {
        // The edit gets focus and has its text selected before the key clicks, so the typed text
        // replaces the old value instead of being appended to it.
        auto *line = f.child<QLineEdit>(edit);
        line->setFocus();
        line->selectAll();
        QTest::keyClicks(line, text);
    }
    void save() { QTest::mouseClick(f.child<QPushButton>("Btn_Record"), Qt::LeftButton); }
    QString stored(const QString &column)
    {
        // The column name is pasted into the SQL text and the article id is formatted as a number,
        // so callers must pass a real column name.
        return other.scalar(QStringLiteral("SELECT %1 FROM ARTICLE WHERE Id=%2").arg(column).arg(article))
            .toString();
    }
};

} // namespace

void TestRowConflict::theDialogShowsTheValuesAndTakingTheirsShowsThem()
{
    Shown s;
    // The form must be on the created article, or the later update through the other connection
    // would not touch the row being edited.
    QCOMPARE(s.f.context.dataModule->Article().currentKey(), qint64(s.article));
    s.type("Ed_Title", QStringLiteral("Mon titre"));
    s.type("Ed_Code", QStringLiteral("C-moi"));
    // Only Title is changed on the other side, so Code, also typed locally, is not in conflict.
    s.other.exec(QStringLiteral("UPDATE ARTICLE SET Title='Le sien' WHERE Id=?"), {s.article});

    QStringList row;
    QString headline;
    // The handler must be registered before save(), because the dialog opens during the click and
    // the handler runs inside it.
    OnNextDialog<ConflictDialog>([&](ConflictDialog *dialog) {
        headline = DialogChild<QLabel>(dialog, "Headline")->text();
        auto *table = DialogChild<QTableWidget>(dialog, "Fields");
        // The first row holds the field caption, the original value, their value and mine. The row
        // count is appended after them, so "1" proves Title is the only conflicting field.
        for (int c = 0; c < table->columnCount(); ++c)
            row << table->item(0, c)->text();
        row << QString::number(table->rowCount());
        QTest::mouseClick(DialogChild<QPushButton>(dialog, "Prendre les siennes"), Qt::LeftButton);
    });
    s.save();
    QCOMPARE(
        headline,
        QStringLiteral("Cet article a été modifié par un autre utilisateur depuis que vous l'avez ouvert."));
    QCOMPARE(row, QStringList({QStringLiteral("Titre"), QStringLiteral("Début"), QStringLiteral("Le sien"),
                               QStringLiteral("Mon titre"), QStringLiteral("1")}));
    // Their title stays and shows; my other change is saved.
    QCOMPARE(s.stored(QStringLiteral("Title")), QStringLiteral("Le sien"));
    // The non-conflicting change is written even though the user took their value for Title.
    QCOMPARE(s.stored(QStringLiteral("Code")), QStringLiteral("C-moi"));
    QCOMPARE(s.f.child<QLineEdit>("Ed_Title")->text(), QStringLiteral("Le sien"));
    QVERIFY(!s.f.context.dataModule->Article().isEditing());
}

void TestRowConflict::cancellingShowsNothingAndKeepsWhatWasTyped()
{
    // Constructed before Shown, so it is destroyed after the form and its dialogs.
    ScriptedDialogs dialogs;
    Shown s;
    s.type("Ed_Title", QStringLiteral("Mon titre"));
    s.other.exec(QStringLiteral("UPDATE ARTICLE SET Title='Le sien' WHERE Id=?"), {s.article});
    // The first save takes Cancel and the second takes KeepMine, in queue order.
    dialogs.conflictAnswers << ConflictChoice::Cancel << ConflictChoice::KeepMine;
    s.save();
    QCOMPARE(int(dialogs.conflicts.size()), 1);
    QCOMPARE(dialogs.count(Kind::Error), 0);
    // After Cancel the article is still being edited and nothing was written, so the user can save
    // again.
    QVERIFY(s.f.context.dataModule->Article().isEditing());
    QCOMPARE(s.f.child<QLineEdit>("Ed_Title")->text(), QStringLiteral("Mon titre"));
    QCOMPARE(s.stored(QStringLiteral("Title")), QStringLiteral("Le sien"));
    // Saved again, the user keeps his own.
    s.save();
    QCOMPARE(int(dialogs.conflicts.size()), 2);
    QCOMPARE(s.stored(QStringLiteral("Title")), QStringLiteral("Mon titre"));
    QCOMPARE(dialogs.count(Kind::Error), 0);
}

void TestRowConflict::anArticleDeletedMeanwhileIsSavedAsNew()
{
    ScriptedDialogs dialogs;
    Shown s;
    s.type("Ed_Title", QStringLiteral("Mon titre"));
    // The row is removed while the form still holds it, so the conflict must report a deletion
    // rather than changed fields.
    s.other.exec(QStringLiteral("DELETE FROM ARTICLE WHERE Id=?"), {s.article});
    dialogs.conflictAnswers << ConflictChoice::SaveAsNew;
    s.save();
    QCOMPARE(int(dialogs.conflicts.size()), 1);
    QVERIFY(dialogs.conflicts.first().deleted);
    QCOMPARE(RowConflictSaveAsNewCaption(dialogs.conflicts.first().table),
             QStringLiteral("Enregistrer comme nouvel article"));
    QCOMPARE(dialogs.count(Kind::Error), 0);
    Dataset &article = s.f.context.dataModule->Article();
    QVERIFY(!article.isEditing());
    // Save as new inserts a fresh row, so the current key moves to a new id holding the typed
    // title.
    QVERIFY(article.currentKey() != s.article);
    QCOMPARE(s.other.scalar(QStringLiteral("SELECT Title FROM ARTICLE WHERE Id=%1").arg(article.currentKey()))
                 .toString(),
             QStringLiteral("Mon titre"));
    QCOMPARE(s.f.child<QLineEdit>("Ed_Title")->text(), QStringLiteral("Mon titre"));
}

QTEST_MAIN(TestRowConflict)
#include "tst_row_conflict.moc"
