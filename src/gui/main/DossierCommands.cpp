// The dossier commands of the main window's "Fichier" menu: create, open,
// close, edit, delete a dossier and its properties (the article-code counter
// and the automatic codes). The rules are in core (main/Dossiers.h,
// main/Passwords.h, app/CodeCounter.h); this file asks the user and calls them.
#include "main/MainForm.h"

#include "app/AppContext.h"
#include "app/CodeCounter.h"
#include "app/EnterProperties.h"
#include "app/Settings.h"
#include "main/Dossiers.h"
#include "main/EnterFile.h"
#include "main/EnterPassWord.h"
#include "main/FileList.h"
#include "main/Passwords.h"
#include "main/TextExtraction.h"
#include "storage/DataModule1.h"
#include "storage/Database.h"
#include "storage/Dataset.h"
#include "storage/DbError.h"
#include "storage/WaitCursor.h"
#include "toolkit/Dialogs.h"
#include "toolkit/GuiFeedback.h"
#include "ui_MainForm.h"

#include <QGuiApplication>

void TMainForm::Popup_File_AddClick()
{
    if (!m_context.dataModule || m_context.CurrentDossierId >= 0)
        return;
    Dataset &mainFile = m_context.dataModule->MainFile();
    int id = -1;
    QString name;
    try {
        mainFile.close();
        mainFile.open();
        mainFile.append();
        TEnterFile dialog(m_context, this);
        if (dialog.exec() == QDialog::Accepted) {
            id = mainFile.asInteger(QStringLiteral("ID"));
            name = mainFile.asString(QStringLiteral("LoginName"));
        }
    } catch (const DbError &e) {
        showError(e.message());
    }
    mainFile.close();
    if (id >= 0)
        OpenDossier(id, name);
    UpdateControls();
}

void TMainForm::Popup_File_OpenClick()
{
    if (!m_context.dataModule)
        return;
    int key = -1;
    QString name;
    try {
        TFileList list(m_context, this);
        if (list.exec() != QDialog::Accepted)
            return;
        key = list.resultKey();
        name = list.resultText();
    } catch (const DbError &e) {
        showError(e.message());
        return;
    }
    if (m_context.CurrentDossierId >= 0) {
        CloseDossier();
        if (m_context.CurrentDossierId >= 0)
            return; // the open article could not be saved
    }
    QString stored;
    try {
        stored = DossierPassword(m_context, key);
    } catch (const DbError &e) {
        showError(e.message());
        UpdateControls();
        return;
    }
    if (!stored.isEmpty()) {
        TEnterPassWord password(this);
        if (password.exec() != QDialog::Accepted) {
            UpdateControls();
            return;
        }
        bool right = false;
        try {
            right = CheckDossierPassword(m_context, key, stored, password.passWord());
        } catch (const DbError &e) {
            showError(e.message());
            UpdateControls();
            return;
        }
        if (!right) {
            Dialogs::instance().information(this, QStringLiteral("Mot de passe incorrect !"));
            UpdateControls();
            return;
        }
    }
    OpenDossier(key, name);
}

void TMainForm::Popup_File_CloseClick()
{
    CloseDossier();
}

void TMainForm::Popup_File_EditClick()
{
    if (!m_context.dataModule || m_context.CurrentDossierId < 0)
        return;
    Dataset &mainFile = m_context.dataModule->MainFile();
    try {
        mainFile.close();
        mainFile.open();
        if (mainFile.locateKey(m_context.CurrentDossierId)) {
            mainFile.edit();
            TEnterFile dialog(m_context, this);
            dialog.exec();
        }
    } catch (const DbError &e) {
        showError(e.message());
    }
    mainFile.close();
    UpdateControls();
}

void TMainForm::Popup_File_DeleteClick()
{
    if (!m_context.dataModule || m_context.CurrentDossierId < 0)
        return;
    if (!Dialogs::instance().confirm(this, QStringLiteral("Confirmez-vous la suppression de ce dossier ?")))
        return;
    // An unsaved edit of the article would otherwise be posted into the copy only.
    if (!runCommand([this] { PostIfEditing(m_context.dataModule->Article()); }))
        return;

    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    m_ui->TabNoteBook->setCurrentIndex(0);
    bool deleted = false;
    QString error;
    {
        GuiFeedback feedback(this, true);
        setEnabled(false);
        // Without the safety copy there is no way back: the user decides, No by default.
        auto goOnWithoutCopy = [this](const QString &question) {
            QGuiApplication::restoreOverrideCursor();
            setEnabled(true);
            const bool yes = Dialogs::instance().confirmDefaultNo(this, question);
            setEnabled(false);
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            return yes;
        };
        // The safety copy closes the connection: no document is written meanwhile.
        stopTextWork();
        try {
            deleted = DeleteOpenDossier(m_context, feedback, goOnWithoutCopy);
        } catch (const DbError &e) {
            error = e.message();
        }
        startTextWork();
        setEnabled(true);
    }
    if (deleted) {
        CloseDossier();
    } else {
        // Nothing was deleted: show the dossier as it still is.
        runCommand([this] { RequeryKeepPosition(m_context.dataModule->Article()); });
    }
    QGuiApplication::restoreOverrideCursor();

    if (!error.isEmpty())
        showError(error);
    UpdateControls();
}

void TMainForm::Popup_File_PropertiesClick()
{
    const QString ini = m_context.settingsFile();
    const int dossier = m_context.CurrentDossierId;
    int counter = 0;
    try {
        // On a server the counter is the database's, shared by every machine.
        counter = ReadDossierCodeCounter(m_context.database.get(), ini, dossier);
    } catch (const DbError &e) {
        showError(e.message());
        return;
    }
    TEnterProperties dialog(this);
    dialog.LoadSettings(m_context.settings, counter, dossier >= 0);
    if (dialog.exec() != QDialog::Accepted)
        return;
    try {
        dialog.StoreSettings(m_context.settings, ini, dossier, m_context.database.get());
    } catch (const std::exception &e) {
        showError(QString::fromUtf8(e.what()));
    }
    writeSettings();
}
