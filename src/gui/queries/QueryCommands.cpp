// The search menu's "Re&quêteur" and the menu bar's "Statistiques": the
// query and statistics viewers, on the open dossier.

#include "main/MainForm.h"

#include "app/AppContext.h"
#include "queries/QueryMainForm.h"
#include "queries/StatMainForm.h"

#include <QAction>

void TMainForm::connectQueryCommands()
{
    connect(action("Popup_Search_Queries"), &QAction::triggered, this, &TMainForm::Popup_Search_QueriesClick);
    connect(action("Menu_Stat"), &QAction::triggered, this, &TMainForm::Btn_StatClick);
}

void TMainForm::Popup_Search_QueriesClick()
{
    if (m_context.CurrentDossierId < 0)
        return;
    TQueryMainForm viewer(m_context, this);
    viewer.exec();
}

void TMainForm::Btn_StatClick()
{
    if (m_context.CurrentDossierId < 0)
        return;
    TStatMainForm viewer(m_context, this);
    viewer.exec();
}
