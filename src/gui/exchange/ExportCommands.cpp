// The tools menu's "&Exportation (format texte)": the export window on the
// open dossier (the entry is enabled only while one is open).

#include "main/MainForm.h"

#include "app/AppContext.h"
#include "exchange/ExportFile.h"
#include "storage/DataModule1.h"
#include "storage/Dataset.h"

#include <QAction>

void TMainForm::connectExportCommands()
{
    connect(action("Popup_Tools_Export"), &QAction::triggered, this, &TMainForm::Popup_Tools_ExportClick);
}

void TMainForm::Popup_Tools_ExportClick()
{
    if (m_context.CurrentDossierId < 0)
        return;
    // The export reads the database: the article being typed is saved first.
    if (m_context.dataModule && !runCommand([this] { PostIfEditing(m_context.dataModule->Article()); }))
        return;
    TExportFile window(m_context, this);
    window.exec();
    UpdateControls();
}
