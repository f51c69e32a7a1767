// An upgrade script run under the windows: the backup question through the
// dialogs, the wait window's task and gauge, the splash window's information
// label, and the failure message.
#include "app/Splash.h"
#include "app/Wait.h"
#include "maintenance/Upgrade.h"
#include "storage/Database.h"
#include "toolkit/GuiFeedback.h"
#include "toolkit/ScriptedDialogs.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The windows' feedback, looking at the wait window at every step.
class WatchingFeedback : public GuiFeedback
{
public:
    // Runs the base step first, then records the wait window's task label and gauge, so each entry
    // shows the state just after that step was applied.
    void waitStep(const QString &msg) override
    {
        GuiFeedback::waitStep(msg);
        TWait *wait = waitWindow();
        // The flag is ANDed on every step, so a single step with the window missing or hidden
        // leaves it false for the rest of the test.
        visible = visible && wait != nullptr && wait->isVisible();
        tasks << wait->findChild<QLabel *>(QStringLiteral("Lab_Task"))->text();
        steps << wait->step();
    }
    bool visible = true;
    QStringList tasks;
    QList<int> steps;
};

} // namespace

class TestUpgradeWindows : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test, so every test starts from a fresh copy of the template database. Any
    // earlier copy is removed because QFile::copy does not overwrite. Owner write permission is
    // then added so the copy can be modified.
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_root = m_dir.path() + QLatin1Char('/');
        QDir().mkpath(m_root + QStringLiteral("Data/Access"));
        m_file = m_root + QStringLiteral("Data/Access/GAZETA.MDB");
        QFile::remove(m_file);
        QVERIFY(
            QFile::copy(QStringLiteral(GAZETA_PROGRAM_DIR "/Ressources/DB/Data/Access/GAZETA.MDB"), m_file));
        QFile(m_file).setPermissions(QFile(m_file).permissions() | QFileDevice::WriteOwner);
    }

    // The confirm dialog is scripted to answer yes, so the backup is made and its file must exist.
    // The wait window must stay visible through exactly five steps, with the gauge at 1 to 5, and
    // must be gone once the script returns.
    void questionWaitWindowAndSplash()
    {
        ScriptedDialogs dialogs;
        dialogs.confirmAnswers << true;
        WatchingFeedback feedback;
        feedback.showSplash(true);
        QStringList labels;
        UpgradeOptions options;
        options.offerBackup = true;
        // Reads the splash's information label after each progress update, so the list holds what
        // the splash actually displayed. The first entry must be the database path in native
        // separators.
        options.progressLabel = [&](const QString &text) {
            feedback.splashProgress(4, text);
            labels << feedback.splash()->info()->text();
        };
        writeScript("// Essai\nNotTableExists(BACKUP)\nSqlExe{DROP TABLE BACKUP}\nEND\n"
                    "SqlExe{INSERT INTO BACKUP (Description) VALUES ('essai')}\n");
        Database db;
        db.openFile(m_file);
        const UpgradeResult result =
            RunUpgradeScript(target(db), feedback, m_root, QStringLiteral("essai.maj"), options);

        QCOMPARE(
            dialogs.texts(Dialogs::Kind::Confirm),
            QStringList{QStringLiteral(
                "Souhaitez-vous effectuer une sauvegarde de la base de données avant la mise à jour ?")});
        QVERIFY(QFile::exists(result.backupFile));
        QVERIFY(feedback.visible);
        QCOMPARE(feedback.tasks.first(), QStringLiteral("MISE A JOUR (Base de données)"));
        QCOMPARE(feedback.steps, (QList<int>{1, 2, 3, 4, 5}));
        QVERIFY(feedback.waitWindow() == nullptr);
        QCOMPARE(labels.first(), QDir::toNativeSeparators(m_file));
        QVERIFY(labels.contains(QStringLiteral("Mise à jour (préparation) ...")));
        QVERIFY(labels.contains(QStringLiteral("Test de la mise à jour ...")));
        QVERIFY(labels.contains(QStringLiteral("Mise à jour de la base de données ...")));
        // A single row shows the script's final INSERT ran once.
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM BACKUP")).toInt(), 1);
        feedback.closeSplash();
    }

    // The script's first line succeeds and its second is invalid SQL. No confirm answer is
    // scripted because no options are passed.
    void failureClosesTheWaitWindowAndIsShownAsAnError()
    {
        ScriptedDialogs dialogs;
        GuiFeedback feedback;
        writeScript("SqlExe{INSERT INTO BACKUP (Description) VALUES ('essai')}\nSqlExe{NOT SQL}\n");
        Database db;
        db.openFile(m_file);
        try {
            RunUpgradeScript(target(db), feedback, m_root, QStringLiteral("essai.maj"));
            QFAIL("the script did not fail");
        } catch (const UpgradeFailure &e) {
            // Hands the failure to the feedback as the caller would, so the error dialog's text
            // can be checked.
            feedback.message(Feedback::Kind::Error, e.message());
        }
        QVERIFY(feedback.waitWindow() == nullptr);
        QCOMPARE(dialogs.count(Dialogs::Kind::Error), 1);
        QVERIFY(dialogs.lastText().contains(QStringLiteral("ligne 2")));
        QVERIFY(dialogs.lastText().contains(QStringLiteral("SqlExe{NOT SQL}")));
        // No row remains, so the first line's INSERT did not persist after the failure.
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM BACKUP")).toInt(), 0);
    }

private:
    void writeScript(const QByteArray &text)
    {
        QFile f(m_root + QStringLiteral("essai.maj"));
        // Truncate keeps a longer script from an earlier test from leaving trailing lines.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    UpgradeTarget target(Database &db) const
    {
        return UpgradeTarget{&db, m_root + QStringLiteral("Data/"), m_root, m_root};
    }

    // Shared by both tests and removed with the test object, which is why init clears the database
    // file itself.
    QTemporaryDir m_dir;
    QString m_root;
    QString m_file;
};

QTEST_MAIN(TestUpgradeWindows)
#include "tst_upgrade_windows.moc"
