// The parameter menu's "&Magazines", "&Editeurs" and "&Auteurs": the
// maintenance lists of the shared records, and what the main window
// refreshes once one closes.

#include "main/MainForm.h"

#include "app/AppContext.h"
#include "main/ReferenceRecords.h"
#include "reference/ListReference.h"
#include "storage/DataModule1.h"
#include "storage/Dataset.h"
#include "storage/DbError.h"
#include "toolkit/Dialogs.h"

#include <QAction>

namespace {

QString treeGroup(RecordKind kind)
{
    switch (kind) {
    case RecordKind::Magazine:
        return QStringLiteral("magazines");
    case RecordKind::Publisher:
        return QStringLiteral("publishers");
    case RecordKind::Author:
        break;
    }
    return QStringLiteral("authors");
}

} // namespace

void TMainForm::connectReferenceCommands()
{
    connect(action("Popup_Param_Magazine"), &QAction::triggered, this, &TMainForm::Popup_Param_MagazineClick);
    connect(action("Popup_Param_Publisher"), &QAction::triggered, this,
            &TMainForm::Popup_Param_PublisherClick);
    connect(action("Popup_Param_Author"), &QAction::triggered, this, &TMainForm::Popup_Param_AuthorClick);
}

void TMainForm::Popup_Param_MagazineClick()
{
    openReferenceList(RecordKind::Magazine);
}

void TMainForm::Popup_Param_PublisherClick()
{
    openReferenceList(RecordKind::Publisher);
}

void TMainForm::Popup_Param_AuthorClick()
{
    openReferenceList(RecordKind::Author);
}

void TMainForm::openReferenceList(RecordKind kind)
{
    if (!m_context.dataModule)
        return;
    // A deletion detaches articles by statement: a pending edit would bring the link back.
    if (!runCommand([this] { PostIfEditing(m_context.dataModule->Article()); }))
        return;
    {
        TListReference list(m_context, kind, this);
        // The magazine window's publisher double-click opens the publisher list over it.
        connect(&list, &TListReference::publisherListRequested, this, [this, &list] {
            TListPublisher publishers(m_context, &list);
            publishers.exec();
            RefreshTreeGroup(treeGroup(RecordKind::Publisher));
        });
        list.exec();
    }
    RefreshTreeGroup(treeGroup(kind));
    reopenArticle();
    ShowMagazine();
}
