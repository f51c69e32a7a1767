/*
 * Drives the main window's database maintenance actions and the backup history window through
 * scripted dialogs, checking what the user is shown and what ends up on disk or in the BACKUP
 * table. Each test builds a fresh MainFormFixture. File names and confirmation answers are queued
 * on ScriptedDialogs before an action is triggered, and the recorded dialog entries are checked
 * afterwards. dialogs.clear() resets that record, so counts and texts after it refer only to later
 * triggers. A backup archive is judged by its cabinet members, which must be exactly the database
 * file.
 */
#include "support/MainFormFixture.h"

#include "main/Cabinet.h"
#include "maintenance/Backup.h"
#include "maintenance/BackupList.h"
#include "toolkit/ScriptedDialogs.h"

#include <QPushButton>
#include <QTableView>
#include <QtTest>

using Kind = Dialogs::Kind;

class TestBackup : public QObject
{
    Q_OBJECT

private slots:
    void backupProposesTheDaysNameAndRestoreBringsItBack();
    void backupAsksBeforeReplacingAndNeverWritesIntoTheDatabase();
    void historyPaintsItsRowsAndPurges();
    void compactionSaysSoOnlyWhenItWorked();
};

void TestBackup::backupProposesTheDaysNameAndRestoreBringsItBack()
{
    MainFormFixture f;
    const int dossier = f.addDossier(QStringLiteral("Revue"));
    f.addArticle(dossier, QStringLiteral("Saved article"));
    TMainForm &form = f.createForm();
    ScriptedDialogs dialogs;

    // Cancel in the save dialog: nothing happens.
    f.action("Popup_Tools_DataBase_Backup")->trigger();
    QCOMPARE(dialogs.count(Kind::SaveFile), 1);
    QCOMPARE(dialogs.entries.first().text, QStringLiteral("Localisation de la sauvegarde"));
    // The save dialog is opened on the proposed path, so the same value can be queued below as the
    // user's choice.
    QCOMPARE(dialogs.entries.first().dir, ProposedBackupPath(f.context));
    // No history row is written when the save dialog yields no file name.
    QCOMPARE(f.count(QStringLiteral("BACKUP")), 0);

    const QString path = ProposedBackupPath(f.context);
    dialogs.saveFileNames.enqueue(path);
    f.action("Popup_Tools_DataBase_Backup")->trigger();
    QCOMPARE(dialogs.texts(Kind::Information), QStringList{QStringLiteral("Sauvegarde effectuée.")});
    QCOMPARE(CabinetMembers(path), QStringList{QStringLiteral("GAZETA.MDB")});
    // The form must be enabled again once the action has finished.
    QVERIFY(form.isEnabled());

    // This second article exists only after the backup, so the article count shows whether a
    // restore really replaced the database: 2 before, 1 after.
    f.addArticle(dossier, QStringLiteral("Added later"));
    // No at the confirmation: the database stays as it is.
    dialogs.clear();
    dialogs.openFileNames.enqueue(path);
    dialogs.confirmAnswers.enqueue(false);
    f.action("Popup_Tools_DataBase_restore")->trigger();
    QCOMPARE(f.count(QStringLiteral("ARTICLE")), 2);
    QCOMPARE(dialogs.count(Kind::Information), 0);

    dialogs.openFileNames.enqueue(path);
    dialogs.confirmAnswers.enqueue(true);
    f.action("Popup_Tools_DataBase_restore")->trigger();
    QCOMPARE(dialogs.texts(Kind::Information), QStringList{QStringLiteral("Sauvegarde restaurée.")});
    QCOMPARE(f.count(QStringLiteral("ARTICLE")), 1);
    // A successful restore adds its own history row with this description.
    QCOMPARE(f.count(QStringLiteral("BACKUP WHERE Description = 'Restauration de la base de données'")), 1);
    // The dossier shown before the restore is still the current one afterwards.
    QCOMPARE(f.context.CurrentDossierId, dossier);
    QVERIFY(form.isEnabled());
}

void TestBackup::backupAsksBeforeReplacingAndNeverWritesIntoTheDatabase()
{
    MainFormFixture f;
    f.createForm();
    ScriptedDialogs dialogs;
    // Snapshot of the database bytes taken before any backup attempt. The test later compares
    // against it to prove that choosing the database file as the target writes nothing into it.
    const QByteArray database = [&] {
        QFile file(f.databaseFile);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();

    // The database file itself: refused with a message, no question, nothing written.
    dialogs.saveFileNames.enqueue(f.databaseFile);
    f.action("Popup_Tools_DataBase_Backup")->trigger();
    // This is refused outright: no overwrite question is asked, even though the file exists.
    QCOMPARE(dialogs.count(Kind::Confirm), 0);
    QCOMPARE(dialogs.count(Kind::Information), 0);
    QCOMPARE(dialogs.count(Kind::Error), 1);
    QVERIFY(dialogs.texts(Kind::Error).first().contains(QStringLiteral("ne peut pas être enregistrée")));
    QFile file(f.databaseFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), database);
    file.close();

    // An existing file: replaced only on Yes.
    const QString path = ProposedBackupPath(f.context);
    QDir().mkpath(QFileInfo(path).path());
    QFile older(path);
    QVERIFY(older.open(QIODevice::WriteOnly));
    older.write("older");
    older.close();
    dialogs.clear();
    dialogs.saveFileNames.enqueue(path);
    dialogs.confirmAnswers.enqueue(false);
    f.action("Popup_Tools_DataBase_Backup")->trigger();
    // The question text comes from Dialogs::OverwriteQuestion, so it names the exact target path.
    QCOMPARE(dialogs.texts(Kind::Confirm), QStringList{Dialogs::OverwriteQuestion(path)});
    QCOMPARE(dialogs.count(Kind::Information), 0);
    QVERIFY(older.open(QIODevice::ReadOnly));
    // Answering No keeps the old content byte for byte.
    QCOMPARE(older.readAll(), QByteArray("older"));
    older.close();
    dialogs.saveFileNames.enqueue(path);
    dialogs.confirmAnswers.enqueue(true);
    f.action("Popup_Tools_DataBase_Backup")->trigger();
    QCOMPARE(dialogs.texts(Kind::Information), QStringList{QStringLiteral("Sauvegarde effectuée.")});
    QCOMPARE(CabinetMembers(path), QStringList{QStringLiteral("GAZETA.MDB")});
}

void TestBackup::historyPaintsItsRowsAndPurges()
{
    MainFormFixture f;
    // Two history rows, one per description constant, give the grid one plain row and one
    // alternate row.
    AddBackupHistory(f.db(), kBackupDescription, QStringLiteral("/tmp/a.bkp"));
    AddBackupHistory(f.db(), kCompactDescription, QStringLiteral("/tmp/b.mdb"));
    ScriptedDialogs dialogs;
    TBackupList list(f.context);
    list.show();
    // The title is compared exactly, including its two leading spaces.
    QCOMPARE(list.windowTitle(), QStringLiteral("  Historique des sauvegardes"));
    QCOMPARE(list.minimumSize(), QSize(400, 200));
    auto *grid = DialogChild<QTableView>(&list, "Grid_Backup");
    QCOMPARE(grid->model()->rowCount(), 2);
    QCOMPARE(grid->model()->headerData(3, Qt::Horizontal).toString(),
             QStringLiteral("Fichier de sauvegarde"));

    // The second row on light blue, the selected one navy.
    grid->selectRow(0);
    // Lets the selection change be painted before the viewport is grabbed.
    QApplication::processEvents();
    const QImage shot = grid->viewport()->grab().toImage();
    const QRect second = grid->visualRect(grid->model()->index(1, 2));
    const QRect first = grid->visualRect(grid->model()->index(0, 2));
    // Samples a point near the right edge of column 2, away from the cell text, so the pixel is
    // the row background: row 1 is the alternate row and row 0 is selected.
    QCOMPARE(QColor(shot.pixel(second.right() - 2, second.center().y())), TBackupList::AlternateRowColor());
    QCOMPARE(QColor(shot.pixel(first.right() - 2, first.center().y())), TBackupList::SelectedRowColor());

    auto *purge = DialogChild<QPushButton>(&list, "Btn_Purge");
    QVERIFY(purge->isEnabled());
    dialogs.confirmAnswers.enqueue(false);
    purge->click();
    // Declining the purge leaves both rows.
    QCOMPARE(f.count(QStringLiteral("BACKUP")), 2);
    dialogs.confirmAnswers.enqueue(true);
    purge->click();
    QCOMPARE(dialogs.texts(Kind::Confirm).last(),
             QStringLiteral("Désirez-vous purger l'historique des sauvegardes ?"));
    QCOMPARE(f.count(QStringLiteral("BACKUP")), 0);
    QCOMPARE(grid->model()->rowCount(), 0);
    // With the history empty, the purge button is disabled.
    QVERIFY(!purge->isEnabled());

    DialogChild<QPushButton>(&list, "Btn_Close")->click();
    // Closing the window also closes the Backup dataset.
    QVERIFY(!f.context.dataModule->Backup().isOpen());
}

void TestBackup::compactionSaysSoOnlyWhenItWorked()
{
    MainFormFixture f;
    f.createForm();
    ScriptedDialogs dialogs;
    f.action("Popup_Tools_DataBase_Compact")->trigger();
    QCOMPARE(dialogs.texts(Kind::Confirm),
             QStringList{QStringLiteral("Confirmez-vous le compactage de la base de données ?")});
    QCOMPARE(dialogs.texts(Kind::Information), QStringList{QStringLiteral("Compactage effectué.")});
    // The compaction description starts with a space, and the query matches that exact text.
    QCOMPARE(f.count(QStringLiteral("BACKUP WHERE Description = ' Compactage de la base de données'")), 1);

    // The compacted copy cannot be written: an error, and no success message.
    dialogs.clear();
    // A non-empty directory now occupies the database path plus ".tmp", so a file cannot be
    // created there.
    QDir().mkpath(f.databaseFile + QStringLiteral(".tmp/blocked"));
    f.action("Popup_Tools_DataBase_Compact")->trigger();
    QCOMPARE(dialogs.count(Kind::Information), 0);
    // The failure is reported through exactly one message, which may be an error or a plain one.
    QCOMPARE(dialogs.count(Kind::Error) + dialogs.count(Kind::Plain), 1);
    // The database connection is still open after the failed compaction.
    QVERIFY(f.db().isOpen());
}

QTEST_MAIN(TestBackup)
#include "tst_backup.moc"
