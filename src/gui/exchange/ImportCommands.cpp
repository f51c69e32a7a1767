// The tools menu's "&Importation (format texte)": the open dialog, then the
// import wizard; after an import the article list and the browse tree are
// read again.

#include "main/MainForm.h"

#include "ImportFile.h"

#include "app/AppContext.h"
#include "storage/DataModule1.h"
#include "storage/Dataset.h"
#include "toolkit/Dialogs.h"

#include <QAction>

void TMainForm::connectImportCommands()
{
    connect(action("Popup_Tools_Import"), &QAction::triggered, this, &TMainForm::Popup_Tools_ImportClick);
}

void TMainForm::Popup_Tools_ImportClick()
{
    if (!m_context.dataModule || m_context.CurrentDossierId < 0)
        return;
    const QString path = Dialogs::instance().openFileName(
        this, QStringLiteral("Sélectionnez le fichier texte contenant les adresses à importer"), QString(),
        QStringLiteral("Fichiers texte (*.txt *.csv *.tab *.asc)"));
    if (path.isEmpty())
        return;
    // A change in progress is saved before the import adds rows beside it.
    Dataset &article = m_context.dataModule->Article();
    if (!runCommand([&article] { PostIfEditing(article); }))
        return;
    TImportFile wizard(m_context, this);
    QString error;
    if (!wizard.loadFile(path, error)) {
        Dialogs::instance().error(this, error);
        return;
    }
    if (wizard.exec() != QDialog::Accepted)
        return;
    runCommand([&article] { RequeryKeepPosition(article); });
    BuildBrowseTree();
    UpdateControls();
}
