#pragma once

#include "app/AppContext.h"
#include "main/MainForm.h"
#include "main/Passwords.h"
#include "storage/DataModule1.h"
#include "storage/Database.h"
#include "toolkit/ConflictDialog.h"
#include "toolkit/Dialogs.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

// A scratch data folder holding a copy of the empty template database, a
// context on it with its data module, and the main window built on that
// context. Nothing outside the temporary folder is touched.
class MainFormFixture
{
public:
    MainFormFixture()
    {
        InstallConflictDialog(); // as the program does at start-up
        InstallReplaceQuestion();
        const QString base = m_dir.path() + QLatin1Char('/');
        context.paths.dataDir = base;
        context.paths.dbDir = base + QStringLiteral("Data/");
        context.paths.databaseFileName = QStringLiteral("Access/GAZETA.MDB");
        for (const char *sub : {"Access", "Images", "Files"})
            QDir().mkpath(context.paths.dbDir + QLatin1String(sub));
        databaseFile = context.paths.dbDir + context.paths.databaseFileName;
        QFile::copy(QStringLiteral(GAZETA_PROGRAM_DIR "/Ressources/DB/Data/Access/GAZETA.MDB"), databaseFile);
        QFile(databaseFile).setPermissions(QFile(databaseFile).permissions() | QFileDevice::WriteOwner);
        context.dataModule = std::make_unique<TDataModule1>(context);
    }

    Database &db() { return *context.database; }
    QString path(const QString &relative) const { return context.paths.dbDir + relative; }

    // A dossier row; the password is stored as the program stores it.
    int addDossier(const QString &name, const QString &password = QString())
    {
        db().exec(QStringLiteral("INSERT INTO PROFILES (LoginName, LoginPassword) VALUES (?, ?)"),
                  {name, password.isEmpty() ? QString() : HashPassword(password)});
        return db().scalar(QStringLiteral("SELECT MAX(ID) FROM PROFILES")).toInt();
    }
    int addArticle(int dossier, const QString &title)
    {
        db().exec(QStringLiteral("INSERT INTO ARTICLE (Id_File, Title) VALUES (?, ?)"), {dossier, title});
        return db().scalar(QStringLiteral("SELECT MAX(Id) FROM ARTICLE")).toInt();
    }
    int count(const QString &sqlFromWhere)
    {
        return db().scalar(QStringLiteral("SELECT COUNT(*) FROM ") + sqlFromWhere).toInt();
    }

    TMainForm &createForm()
    {
        form = std::make_unique<TMainForm>(context);
        return *form;
    }

    template <typename T = QWidget> T *child(const char *name) const
    {
        auto *w = form->findChild<T *>(QLatin1String(name));
        if (w == nullptr)
            qFatal("no control named %s", name);
        return w;
    }
    QAction *action(const char *name) const { return child<QAction>(name); }

    AppContext context;
    QString databaseFile;
    std::unique_ptr<TMainForm> form;

private:
    QTemporaryDir m_dir;
};

// Answers the next modal dialog of class T once it runs: the handler fills
// it in and closes it. A dialog the handler leaves open is rejected after a
// while, so that a failing test ends instead of waiting for a person.
template <typename T> void OnNextDialog(std::function<void(T *)> handler)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    auto ticks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, handler, ticks] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *dialog = qobject_cast<T *>(modal)) {
            timer->stop();
            timer->deleteLater();
            handler(dialog);
            if (dialog->isVisible())
                QTimer::singleShot(2000, dialog, [dialog] {
                    if (dialog->isVisible())
                        dialog->reject();
                });
            return;
        }
        if (++*ticks > 500) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

template <typename T = QWidget> T *DialogChild(QWidget *dialog, const char *name)
{
    auto *w = dialog->findChild<T *>(QLatin1String(name));
    if (w == nullptr)
        qFatal("no control named %s", name);
    return w;
}
