/*
 * Tests the startup windows and the main window's life cycle. It covers the wait window and its
 * gauge, the splash screen, and the GuiFeedback layer that drives them and the message dialogs. It
 * also covers ScriptedDialogs, which while alive replaces Dialogs::instance() to record calls and
 * return queued answers, and the settings the main window writes when it is created and closed.
 * Most tests build their windows directly; main() forces an English environment and installs
 * French translations before any test runs, storing in frenchInstalled whether that worked.
 */
#include "app/AppConstants.h"
#include "app/AppContext.h"
#include "app/FrenchLocale.h"
#include "app/IniFile.h"
#include "app/Splash.h"
#include "app/Wait.h"
#include "main/MainForm.h"
#include "storage/DataModule1.h"
#include "storage/Database.h"
#include "toolkit/GuiFeedback.h"
#include "toolkit/ScriptedDialogs.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

using Kind = Dialogs::Kind;

class TestStartupWindows : public QObject
{
    Q_OBJECT

private:
    // Finds a descendant widget by object name and ends the whole run with qFatal when none
    // exists, so callers can use the result without a null check.
    static QWidget *child(QWidget *window, const char *name)
    {
        auto *w = window->findChild<QWidget *>(QLatin1String(name));
        if (w == nullptr)
            qFatal("no control named %s", name);
        return w;
    }
    // The control is cast to QLabel without a check, so this is only for names of labels.
    static QString labelText(QWidget *window, const char *name)
    {
        return static_cast<QLabel *>(child(window, name))->text();
    }

private slots:
    void waitCursorWidth_data();
    void waitCursorWidth();
    void waitStepsAndGauge();

    void lineBreaks_data();
    void lineBreaks();
    void scriptedDialogsRecordAndAnswer();

    void feedbackDrivesWaitWindow();
    void feedbackMessagesAndSplash();

    void mainFormCreationWritesSettings();
    void mainFormCloseWritesPlacement();
    void mainFormCloseSurvivesWriteFailure();
    void mainFormClosePostsEditedArticle();

    void qtDialogsSpeakFrench();
};

void TestStartupWindows::waitCursorWidth_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("width");

    // Expected widths follow 251 * step / steps in integer arithmetic: one of three is 251 / 3 =
    // 83, two of three is 502 / 3 = 167, and one of eight is 31.
    QTest::newRow("start") << 0 << 3 << 0;
    QTest::newRow("one of three") << 1 << 3 << 83;
    QTest::newRow("two of three") << 2 << 3 << 167;
    QTest::newRow("last") << 3 << 3 << 251;
    QTest::newRow("one of eight") << 1 << 8 << 31;
    QTest::newRow("exact fraction") << 3 << 251 << 3;
    QTest::newRow("one of one") << 1 << 1 << 251;
    // Zero steps gives width 0 instead of a division, and a step past the count is held at the
    // full 251.
    QTest::newRow("no steps") << 1 << 0 << 0;
    QTest::newRow("past the end") << 5 << 3 << 251;
}

void TestStartupWindows::waitCursorWidth()
{
    QFETCH(int, step);
    QFETCH(int, steps);
    QFETCH(int, width);

    TWait wait;
    wait.setSteps(steps);
    wait.setStep(step);
    // setSteps comes first because, as waitStepsAndGauge shows, it resets the step to 0, so the
    // reverse order would lose the step.
    QCOMPARE(child(&wait, "Gauge_Cursor")->width(), width);
}

void TestStartupWindows::waitStepsAndGauge()
{
    TWait wait;
    // The fixed 277 by 65 size is the same one used to centre the window in
    // feedbackDrivesWaitWindow.
    QCOMPARE(wait.size(), QSize(277, 65));
    QVERIFY(wait.windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(labelText(&wait, "Lab_Msg"), QStringLiteral("Quelques instants, SVP ..."));
    // isVisibleTo measures against the window itself, so the gauge's hidden state is tested
    // without showing the window.
    QVERIFY(!child(&wait, "Gauge_Back")->isVisibleTo(&wait));

    wait.setSteps(4);
    wait.showGauge(true);
    QVERIFY(child(&wait, "Gauge_Back")->isVisibleTo(&wait));
    // step() with a message and stepTask() with a task each advance the count, so the two calls
    // give step 2 and a width of 251 * 2 / 4 = 125.
    wait.step(QStringLiteral("Copie des images"));
    wait.stepTask(QStringLiteral("Sauvegarde de la base"));
    QCOMPARE(wait.step(), 2);
    QCOMPARE(labelText(&wait, "Lab_Msg"), QStringLiteral("Copie des images"));
    QCOMPARE(labelText(&wait, "Lab_Task"), QStringLiteral("Sauvegarde de la base"));
    QCOMPARE(child(&wait, "Gauge_Cursor")->width(), 125);

    // A new count starts again from nothing.
    wait.setSteps(2);
    QCOMPARE(wait.step(), 0);
    QCOMPARE(child(&wait, "Gauge_Cursor")->width(), 0);
}

void TestStartupWindows::lineBreaks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");

    // Each CR, alone or before an LF, becomes one LF, and a lone LF is kept, so the mixed row's CR
    // LF, CR, LF becomes three LFs.
    QTest::newRow("cr") << QStringLiteral("a\rb") << QStringLiteral("a\nb");
    QTest::newRow("cr lf") << QStringLiteral("a\r\nb") << QStringLiteral("a\nb");
    QTest::newRow("two cr") << QStringLiteral("a\r\rb") << QStringLiteral("a\n\nb");
    QTest::newRow("mixed") << QStringLiteral("a\r\n\rb\n") << QStringLiteral("a\n\nb\n");
    QTest::newRow("none") << QStringLiteral("Prêt") << QStringLiteral("Prêt");
}

void TestStartupWindows::lineBreaks()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(Dialogs::lineBreaks(text), shown);
}

void TestStartupWindows::scriptedDialogsRecordAndAnswer()
{
    // The real dialogs, taken before any replacement, so the end of the test can show they come
    // back once the ScriptedDialogs below is destroyed.
    Dialogs *real = &Dialogs::instance();
    {
        ScriptedDialogs dialogs;
        // Constructing ScriptedDialogs makes it the object that every caller of
        // Dialogs::instance() gets.
        QCOMPARE(&Dialogs::instance(), static_cast<Dialogs *>(&dialogs));

        // Confirm answers are used front first; once the queue is empty, defaultAnswer is
        // returned.
        dialogs.confirmAnswers << false << true;
        dialogs.defaultAnswer = false;
        Dialogs &d = Dialogs::instance();
        QCOMPARE(d.confirm(nullptr, QStringLiteral("q1")), false);
        QCOMPARE(d.confirm(nullptr, QStringLiteral("q2")), true);
        QCOMPARE(d.confirm(nullptr, QStringLiteral("q3")), false); // queue empty: the default

        d.information(nullptr, QStringLiteral("i"));
        // The recorded text keeps the raw CR, so lineBreaks is not applied to what is recorded.
        d.warning(nullptr, QStringLiteral("w\rx"));
        d.error(nullptr, QStringLiteral("e"));
        d.plain(nullptr, QStringLiteral("p"));

        dialogs.openFileNames << QStringLiteral("/tmp/a.txt");
        QCOMPARE(d.openFileName(nullptr, QStringLiteral("Ouvrir"), QStringLiteral("/tmp"),
                                QStringLiteral("*.txt")),
                 QStringLiteral("/tmp/a.txt"));
        // With the open-file queue empty, the answer is an empty string.
        QCOMPARE(d.openFileName(nullptr, QStringLiteral("Ouvrir"), QString(), QString()), QString());
        dialogs.saveFileNames << QStringLiteral("/tmp/b.txt");
        QCOMPARE(d.saveFileName(nullptr, QStringLiteral("Enregistrer"), QString(), QString()),
                 QStringLiteral("/tmp/b.txt"));
        // No directory was queued, so this also answers empty.
        QCOMPARE(d.existingDirectory(nullptr, QStringLiteral("Dossier"), QStringLiteral("/tmp")), QString());

        QCOMPARE(dialogs.texts(Kind::Confirm), (QStringList{"q1", "q2", "q3"}));
        QCOMPARE(dialogs.texts(Kind::Warning), QStringList{QStringLiteral("w\rx")});
        QCOMPARE(dialogs.count(Kind::Information), 1);
        QCOMPARE(dialogs.count(Kind::Error), 1);
        QCOMPARE(dialogs.count(Kind::Plain), 1);
        QCOMPARE(dialogs.count(Kind::OpenFile), 2);
        // Four entries from the end is the first openFileName call, followed by the second open,
        // the save and the directory call; it kept the dir and filter passed in.
        QCOMPARE(dialogs.entries.at(dialogs.entries.size() - 4).dir, QStringLiteral("/tmp"));
        QCOMPARE(dialogs.entries.at(dialogs.entries.size() - 4).filter, QStringLiteral("*.txt"));
        // For the directory call, its caption is what gets recorded as text.
        QCOMPARE(dialogs.lastText(), QStringLiteral("Dossier"));
    }
    // Gone out of scope: the real dialogs are back.
    QCOMPARE(&Dialogs::instance(), real);
}

void TestStartupWindows::feedbackDrivesWaitWindow()
{
    GuiFeedback feedback;
    // Three steps, with the window shown and its gauge on; the first text goes to the task label
    // and the second to the message label.
    feedback.beginWait(QStringLiteral("TRANSFERT DES DONNEES"), QStringLiteral("Quelques instants, SVP ..."),
                       3, true);
    TWait *wait = feedback.waitWindow();
    QVERIFY(wait != nullptr);
    QVERIFY(wait->isVisible());
    QVERIFY(child(wait, "Gauge_Back")->isVisible());
    QCOMPARE(labelText(wait, "Lab_Task"), QStringLiteral("TRANSFERT DES DONNEES"));

    const QRect area = wait->screen()->availableGeometry();
    // The expected position is (x + width - 277) / 2 on each axis: for a work area at x 0 and 1920
    // wide, that is (1920 - 277) / 2 = 821.
    QCOMPARE(wait->pos(), QPoint((area.x() + area.width() - 277) / 2, (area.y() + area.height() - 65) / 2));

    feedback.waitStep(QStringLiteral("Copie de la base de données"));
    feedback.waitStep(QStringLiteral("Copie des images"));
    QCOMPARE(wait->step(), 2);
    // Two steps of three give 251 * 2 / 3 = 167.
    QCOMPARE(child(wait, "Gauge_Cursor")->width(), 167);
    QCOMPARE(labelText(wait, "Lab_Msg"), QStringLiteral("Copie des images"));
    feedback.setWaitTask(QStringLiteral("Préparation de la restauration"));
    QCOMPARE(labelText(wait, "Lab_Task"), QStringLiteral("Préparation de la restauration"));

    feedback.endWait();
    QVERIFY(feedback.waitWindow() == nullptr);
    feedback.waitStep(QStringLiteral("after the end")); // no window: nothing happens

    // A silent first-run copy: the steps run, the window stays hidden.
    feedback.beginWait(QStringLiteral("TRANSFERT DES DONNEES"), QString(), 3, false);
    feedback.waitStep(QStringLiteral("Copie de la base de données"));
    QVERIFY(!feedback.waitWindow()->isVisible());
    QCOMPARE(feedback.waitWindow()->step(), 1);
    feedback.endWait();
}

void TestStartupWindows::feedbackMessagesAndSplash()
{
    ScriptedDialogs dialogs;
    // The only queued answer, used by the confirm call below.
    dialogs.confirmAnswers << false;
    GuiFeedback feedback;
    feedback.message(Feedback::Kind::Information, QStringLiteral("info"));
    feedback.message(Feedback::Kind::Warning, QStringLiteral("warn"));
    feedback.message(Feedback::Kind::Error, QStringLiteral("err"));
    feedback.message(Feedback::Kind::Plain, QStringLiteral("plain"));
    QVERIFY(!feedback.confirm(QStringLiteral("Sauvegarder ?")));
    // Five calls give five entries in call order, and each Feedback kind maps to the Dialogs kind
    // of the same name.
    QCOMPARE(dialogs.entries.size(), 5);
    const Kind kinds[] = {Kind::Information, Kind::Warning, Kind::Error, Kind::Plain, Kind::Confirm};
    const QStringList texts = {"info", "warn", "err", "plain", "Sauvegarder ?"};
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(dialogs.entries.at(i).kind, kinds[i]);
        QCOMPARE(dialogs.entries.at(i).text, texts.at(i));
    }

    // Splash off: created and updated all the same, never shown.
    feedback.showSplash(false);
    TSplash *splash = feedback.splash();
    QVERIFY(splash != nullptr);
    QVERIFY(!splash->isVisible());
    QCOMPARE(splash->size(), QSize(505, 170));
    // The bar runs to 8 with no percentage text; splashProgress sets the bar value and the info
    // line together.
    QCOMPARE(splash->barre()->maximum(), 8);
    QVERIFY(!splash->barre()->isTextVisible());
    feedback.splashProgress(4, QStringLiteral("Chargement du logiciel ..."));
    QCOMPARE(splash->barre()->value(), 4);
    QCOMPARE(splash->info()->text(), QStringLiteral("Chargement du logiciel ..."));
    // The expected label is built from the current year.
    const QString year = QString::number(QDate::currentDate().year());
    QCOMPARE(labelText(splash, "Lab_Maker"), QStringLiteral("Halbrook Software Developpement, ") + year);
    QCOMPARE(labelText(splash, "Lab_Version"), QStringLiteral("Version 1.36"));
    // closeSplash clears the pointer, so splash() returns null until the next showSplash.
    feedback.closeSplash();
    QVERIFY(feedback.splash() == nullptr);

    feedback.showSplash(true);
    QVERIFY(feedback.splash()->isVisible());
    feedback.closeSplash();
}

void TestStartupWindows::mainFormCreationWritesSettings()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ScriptedDialogs dialogs;
    AppContext context;
    // Settings go to a temporary data folder, so each test starts with no settings file and leaves
    // none behind.
    context.paths.dataDir = dir.path() + QLatin1Char('/');

    // Building the form alone writes the settings file; FirstLaunch is written as 1 while the
    // in-memory flag ends up false.
    TMainForm form(context);
    const IniFile ini(context.settingsFile());
    QCOMPARE(ini.readString(QStringLiteral("Properties"), QStringLiteral("FirstLaunch")),
             QStringLiteral("1"));
    QVERIFY(!context.settings.FirstLaunch);

    QCOMPARE(form.windowTitle(), QStringLiteral("Brightfen Gazeta 1.36"));
    // The title label has a leading space that the window title does not.
    QCOMPARE(labelText(&form, "Title"), QStringLiteral(" Brightfen Gazeta 1.36"));
    QCOMPARE(labelText(&form, "Lab_Copyright"), QStringLiteral("Halbrook Software Developpement, ") +
                                                    QString::number(QDate::currentDate().year()));
    QVERIFY(form.findChild<QWidget *>(QStringLiteral("AANotebook1")) != nullptr);
    QVERIFY(dialogs.entries.isEmpty());
}

void TestStartupWindows::mainFormCloseWritesPlacement()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ScriptedDialogs dialogs;
    AppContext context;
    context.paths.dataDir = dir.path() + QLatin1Char('/');

    TMainForm form(context);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // No placement saved yet: 800 by 600 in the middle of the work area.
    QCOMPARE(form.size(), QSize(800, 600));
    form.resize(640, 480);
    form.move(20, 30);
    // close() returns true when the window agrees to close; the placement is written during it.
    QVERIFY(form.close());
    QVERIFY(!form.isVisible());

    const IniFile ini(context.settingsFile());
    const QString w = QStringLiteral("Windows");
    QCOMPARE(ini.readInteger(w, QStringLiteral("Width"), -1), 640);
    QCOMPARE(ini.readInteger(w, QStringLiteral("Height"), -1), 480);
    // Left and Top are compared with the geometry read back, not with the 20, 30 passed to move(),
    // because move() places the frame while geometry() excludes it.
    QCOMPARE(ini.readInteger(w, QStringLiteral("Left"), -1), form.geometry().left());
    QCOMPARE(ini.readInteger(w, QStringLiteral("Top"), -1), form.geometry().top());
    QCOMPARE(ini.readString(w, QStringLiteral("State")), QStringLiteral("wsNormal"));
    // The close wrote the settings again, now that the program has run once.
    QCOMPARE(ini.readString(QStringLiteral("Properties"), QStringLiteral("FirstLaunch")),
             QStringLiteral("0"));

    // The next window comes back where this one was.
    TMainForm again(context);
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    QCOMPARE(again.size(), QSize(640, 480));
    again.close();
    QVERIFY(dialogs.entries.isEmpty());
}

void TestStartupWindows::mainFormCloseSurvivesWriteFailure()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ScriptedDialogs dialogs;
    AppContext context;
    // A data folder that does not exist: every write of the settings fails.
    context.paths.dataDir = dir.path() + QStringLiteral("/missing/");

    TMainForm form(context);
    // Construction already fails once to write the settings and reports one error; close adds a
    // second error naming the settings file, yet close() still returns true.
    QCOMPARE(dialogs.count(Kind::Error), 1);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(form.close());
    QVERIFY(!form.isVisible());
    QCOMPARE(dialogs.count(Kind::Error), 2);
    QVERIFY(dialogs.lastText().contains(QStringLiteral("gazeta.ini")));
}

void TestStartupWindows::mainFormClosePostsEditedArticle()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ScriptedDialogs dialogs;
    AppContext context;
    context.paths.dataDir = dir.path() + QLatin1Char('/');
    context.paths.dbDir = dir.path() + QStringLiteral("/Data/");
    context.paths.databaseFileName = QStringLiteral("Access/GAZETA.MDB");
    const QString file = context.paths.dbDir + context.paths.databaseFileName;
    // The shipped database is copied into the temporary folder, so the test changes only its own
    // copy.
    QVERIFY(QDir().mkpath(context.paths.dbDir + QStringLiteral("Access")));
    QVERIFY(QFile::copy(QStringLiteral(GAZETA_PROGRAM_DIR "/Ressources/DB/Data/Access/GAZETA.MDB"), file));
    // Owner write permission is added because QFile::copy keeps the source file's permissions, and
    // the engine must write to the copy.
    QFile(file).setPermissions(QFile(file).permissions() | QFileDevice::WriteOwner);
    // Creating the data module opens the database and sets context.database, which the next line
    // reads.
    context.dataModule = std::make_unique<TDataModule1>(context);
    Database &db = *context.database;
    QVERIFY(db.isOpen());
    // A single row, so SELECT Title FROM ARTICLE below reads exactly this one.
    db.exec(QStringLiteral("INSERT INTO ARTICLE (Id_File, Title) VALUES (-1, 'Avant')"));
    Dataset &article = context.dataModule->Article();
    article.open();
    QCOMPARE(article.recordCount(), 1);

    // An edit the user has not saved is saved by closing.
    {
        TMainForm form(context);
        form.show();
        article.edit();
        article.setValue(QStringLiteral("Title"), QStringLiteral("Après"));
        QVERIFY(form.close());
        // Closing posts the pending edit and then closes the dataset.
        QVERIFY(!article.isOpen());
        QCOMPARE(db.scalar(QStringLiteral("SELECT Title FROM ARTICLE")).toString(), QStringLiteral("Après"));
    }

    // When the engine refuses the row, the window stays open with the edit.
    {
        article.open();
        TMainForm form(context);
        form.show();
        article.edit();
        article.setValue(QStringLiteral("Title"), QStringLiteral("Perdu ?"));
        // Renaming the table makes the post fail while the dataset still holds the edit; the name
        // is restored before the second close.
        db.exec(QStringLiteral("ALTER TABLE ARTICLE RENAME TO ARTICLE_GONE"));
        dialogs.confirmAnswers << false; // not "Quitter sans enregistrer"
        // The failed post reports one error, and with the confirm answered false the close is
        // refused and the edit is kept.
        QVERIFY(!form.close());
        QVERIFY(form.isVisible());
        QVERIFY(article.isEditing());
        QCOMPARE(dialogs.count(Kind::Error), 1);
        db.exec(QStringLiteral("ALTER TABLE ARTICLE_GONE RENAME TO ARTICLE"));
        // With the table back, the same pending edit is posted and the window closes.
        QVERIFY(form.close());
        QCOMPARE(db.scalar(QStringLiteral("SELECT Title FROM ARTICLE")).toString(),
                 QStringLiteral("Perdu ?"));
    }
}

namespace {
// Read only by qtDialogsSpeakFrench, which fails with its own message when main() could not
// install the translations.
bool frenchInstalled = false; // set by main() below
} // namespace

void TestStartupWindows::qtDialogsSpeakFrench()
{
    QVERIFY2(frenchInstalled, "Qt's French translations are missing (qt6-translations-l10n)");
    // main() below starts this test as an English-speaking user would.
    QCOMPARE(qgetenv("LC_ALL"), QByteArray("en_US.UTF-8"));
    QCOMPARE(qgetenv("LANGUAGE"), QByteArray("en_US:en"));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Revues")));
    QFile file(dir.filePath(QStringLiteral("article.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // 3 * 1024 bytes, which the French size format shows as 3,00 Kio.
    file.write(QByteArray(3 * 1024, 'x'));
    file.close();
    const QDateTime modified(QDate(2024, 12, 3), QTime(14, 5));
    // setFileTime needs an open file, so the file is reopened for ReadWrite after writing.
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
    file.close();

    // The file dialog's list: names, sizes, types and dates as it shows them.
    QFileSystemModel model;
    const QModelIndex root = model.setRootPath(dir.path());
    // QFileSystemModel fills in its rows in the background, so the count is polled until both
    // entries appear.
    QTRY_COMPARE(model.rowCount(root), 2);
    const QModelIndex article = model.index(dir.filePath(QStringLiteral("article.txt")));
    const QModelIndex folder = model.index(dir.filePath(QStringLiteral("Revues")));
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Taille"));
    // Columns 1 to 3 hold size, type and date; the expected texts show French units, a decimal
    // comma, French type names and a day-first date.
    QCOMPARE(article.siblingAtColumn(1).data().toString(), QStringLiteral("3,00 Kio"));
    QCOMPARE(folder.siblingAtColumn(2).data().toString(), QStringLiteral("Dossier"));
    QCOMPARE(article.siblingAtColumn(3).data().toString(), QStringLiteral("03/12/2024 14:05"));

    // Its buttons.
    QFileDialog dialog(nullptr, QStringLiteral("Sélectionnez un fichier"), dir.path());
    // The Qt-drawn dialog is forced, so its buttons are child widgets that findChildren can see.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    QStringList buttons;
    for (const QAbstractButton *button : dialog.findChildren<QAbstractButton *>())
        if (qobject_cast<const QPushButton *>(button))
            buttons << button->text().remove(QLatin1Char('&'));
    QVERIFY2(buttons.contains(QStringLiteral("Ouvrir")), qPrintable(buttons.join(',')));
    QVERIFY2(buttons.contains(QStringLiteral("Annuler")), qPrintable(buttons.join(',')));
}

int main(int argc, char *argv[])
{
    // An English locale and language list are set before QApplication is built, so the French
    // texts checked later can only come from the translations installed below.
    qputenv("LC_ALL", "en_US.UTF-8");
    qputenv("LANGUAGE", "en_US:en");
    FrenchLocale french;
    QApplication app(argc, argv);
    // Translations are installed once for the whole run, and the result is kept for
    // qtDialogsSpeakFrench to report.
    frenchInstalled = french.install(app);
    TestStartupWindows test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startup_windows.moc"
