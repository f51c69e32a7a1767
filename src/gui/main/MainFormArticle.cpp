// The article page's field editors: the buttons beside the fields and the
// pickers they open, Enter and double-click in the fields, the magazine
// choice, the custom labels of the free fields and the web links.

#include "main/MainForm.h"

#include "app/AppContext.h"
#include "main/ArticleEditing.h"
#include "main/ComboList.h"
#include "main/EnterStr.h"
#include "main/SelectDate.h"
#include "main/StrList.h"
#include "reference/SelectTreeCategory.h"
#include "reference/SelectTreeLocation.h"
#include "reference/TreeCategory.h"
#include "reference/TreeLocation.h"
#include "storage/DataModule1.h"
#include "storage/Dataset.h"
#include "storage/DbError.h"
#include "storage/FileHelpers.h"
#include "toolkit/DataBinding.h"
#include "toolkit/Dialogs.h"
#include "toolkit/GuiFeedback.h"
#include "ui_MainForm.h"

#include <QAbstractButton>
#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include <functional>

namespace {

// Events of the field edits and labels, which have no signals for them.
class FieldEvents : public QObject
{
public:
    // The filter is a child of the given parent, so Qt deletes it with the form; every decision
    // about an event is left to the handler.
    FieldEvents(QObject *parent, std::function<bool(QObject *, QEvent *)> handler)
        : QObject(parent)
        , m_handler(std::move(handler))
    {}
    // True stops the event before it reaches the watched edit or label; when the handler declines,
    // the base class is asked, and it passes the event on.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        return m_handler(watched, event) || QObject::eventFilter(watched, event);
    }

private:
    std::function<bool(QObject *, QEvent *)> m_handler;
};

// Pads to two digits so that numbers build widget names: 3 gives "03" (as in "Ed_Misc03") and 12
// stays "12".
QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// The buttons served by Btn_Misc01Click, other than those of the value lists.
const char *const kOtherFieldButtons[] = {"Btn_Magazine",        "Btn_Select_Location", "Btn_Delete_Location",
                                          "Btn_Select_Category", "Btn_Delete_Category", "Btn_PressDate",
                                          "Btn_PressWeek",       "Btn_PressMonth"};

// The edits whose Enter key and double-click the article page handles.
QStringList handledEdits()
{
    // Names are collected once, with no duplicates, so each edit gets the shared filter once.
    QStringList names;
    // Ed_Misc01 to Ed_Misc10, the free fields.
    for (int i = 1; i <= 10; ++i)
        names << QStringLiteral("Ed_Misc") + twoDigits(i);
    names << QStringLiteral("Ed_Magazine") << QStringLiteral("Ed_Location") << QStringLiteral("Ed_Category")
          << QStringLiteral("Ed_PressDate") << QStringLiteral("Ed_PressWeek")
          << QStringLiteral("Ed_PressMonth") << QStringLiteral("Ed_PressYear");
    // A value-list field's edit is added only when the names above do not already cover it.
    for (const ArticleListField &f : ArticleListFields())
        if (!names.contains(f.edit))
            names << f.edit;
    return names;
}

// The button that Enter in an edit stands for; empty when Enter keeps its
// usual meaning there.
QString enterButton(const QString &editName)
{
    // "Ed_Misc" is seven characters long, so "Ed_Misc07".mid(7) is "07" and Enter there stands for
    // "Btn_Misc07".
    if (editName.startsWith(QLatin1String("Ed_Misc")))
        return QStringLiteral("Btn_Misc") + editName.mid(7);
    // Built on the first call and reused, since the pairs never change.
    static const QHash<QString, QString> buttons{
        {QStringLiteral("Ed_Magazine"), QStringLiteral("Btn_Magazine")},
        {QStringLiteral("Ed_Location"), QStringLiteral("Btn_Select_Location")},
        {QStringLiteral("Ed_Category"), QStringLiteral("Btn_Select_Category")},
        {QStringLiteral("Ed_PressDate"), QStringLiteral("Btn_PressDate")},
        {QStringLiteral("Ed_PressWeek"), QStringLiteral("Btn_PressWeek")},
        {QStringLiteral("Ed_PressMonth"), QStringLiteral("Btn_PressMonth")},
    };
    if (const auto it = buttons.constFind(editName); it != buttons.cend())
        return *it;
    // Any remaining value-list edit stands for its own list button.
    if (const auto f = FindArticleListField(editName))
        return f->button;
    // Empty: the caller returns false and the edit handles Enter as usual.
    return {};
}

} // namespace

// Every field button ends up in Btn_Misc01Click with its object name, so that method alone decides
// what a button does; buttons missing from the form are skipped.
void TMainForm::connectArticleEditing()
{
    for (const ArticleListField &f : ArticleListFields())
        if (auto *button = findChild<QAbstractButton *>(f.button))
            connect(button, &QAbstractButton::clicked, this,
                    [this, name = f.button] { Btn_Misc01Click(name); });
    for (const char *name : kOtherFieldButtons)
        if (auto *button = findChild<QAbstractButton *>(QLatin1String(name)))
            connect(button, &QAbstractButton::clicked, this,
                    [this, n = QString::fromLatin1(name)] { Btn_Misc01Click(n); });

    // One filter object serves all the edits and labels; it tells them apart by type and object
    // name.
    auto *events = new FieldEvents(this, [this](QObject *watched, QEvent *event) {
        // Key presses matter only in line edits, and only Enter is ever consumed (see
        // Ed_Misc01KeyPress).
        if (event->type() == QEvent::KeyPress) {
            auto *edit = qobject_cast<QLineEdit *>(watched);
            return edit && Ed_Misc01KeyPress(edit, static_cast<QKeyEvent *>(event)->key());
        }
        // Every other event type goes on unchanged.
        if (event->type() != QEvent::MouseButtonDblClick)
            return false;
        const QString name = watched->objectName();
        // An edit without a double-click action still receives its double-click.
        if (qobject_cast<QLineEdit *>(watched))
            return Ed_Misc01DblClick(name);
        if (name.startsWith(QLatin1String("Lab_Misc"))) {
            Lab_Misc01DblClick(name);
            return true;
        }
        if (name.startsWith(QLatin1String("Lab_Article_WebLink"))) {
            Lab_Article_WebLink01DblClick(name);
            return true;
        }
        return false;
    });
    for (const QString &name : handledEdits())
        if (auto *edit = findChild<QLineEdit *>(name))
            edit->installEventFilter(events);
    // Lab_Misc01 to Lab_Misc12 take a double-click to rename them.
    for (int i = 1; i <= 12; ++i)
        if (auto *label = findChild<QLabel *>(QStringLiteral("Lab_Misc") + twoDigits(i)))
            label->installEventFilter(events);
    m_ui->Lab_Article_WebLink01->installEventFilter(events);
    m_ui->Lab_Article_WebLink02->installEventFilter(events);

    // The text change reaches Ed_MagazineChange, which acts only while the list opened by
    // Btn_Magazine is alive.
    connect(m_ui->Ed_Magazine, &QLineEdit::textChanged, this, &TMainForm::Ed_MagazineChange);
    connect(m_ui->Ed_WebLink1, &QLineEdit::textChanged, this, &TMainForm::Ed_WebLink1Change);
    // Both web link edits share one handler, which only refreshes the controls.
    connect(m_ui->Ed_WebLink2, &QLineEdit::textChanged, this, &TMainForm::Ed_WebLink1Change);
    connect(m_ui->Btn_WebLink1_Exe, &QAbstractButton::clicked, this, &TMainForm::Btn_WebLink1_ExeClick);
    connect(m_ui->Btn_WebLink2_Exe, &QAbstractButton::clicked, this, &TMainForm::Btn_WebLink2_ExeClick);

    connect(action("Popup_Param_Location"), &QAction::triggered, this, &TMainForm::Popup_Param_LocationClick);
    connect(action("Popup_Param_Category"), &QAction::triggered, this, &TMainForm::Popup_Param_CategoryClick);
}

// ---------------------------------------------------------------- field buttons

void TMainForm::Btn_Misc01Click(const QString &buttonName)
{
    // With no data module or no open dossier, no button does anything.
    if (!m_context.dataModule || m_context.CurrentDossierId < 0)
        return;
    TDataModule1 &dm = *m_context.dataModule;
    Dataset &article = dm.Article();
    // Editing an empty dossier would create an article behind the user's back.
    if (!article.isOpen() || IsDataSetEmpty(article))
        return;
    // Shorthands used by the branches below.
    const Ui::MainForm &ui = *m_ui;
    DataBinding *binding = m_articleBinding.get();
    try {
        // The article goes into edit mode first, so the pickers can write to it.
        EditIfBrowsing(article);
        const auto listField = FindArticleListField(buttonName);
        // The result is used only when the button named is the field's own button.
        if (listField && listField->button == buttonName) {
            ShowDropList(findChild<QLineEdit *>(listField->edit), true, QString(), binding, &dm.ComboItems(),
                         listField->list);
        } else if (buttonName == QLatin1String("Btn_Magazine")) {
            // The ids are stored in the order of the items, so a choice's position finds its id:
            // choosing the third magazine leaves tag 2 on the edit, and Ed_MagazineChange reads
            // m_magazineIds[2].
            const MagazineDropList magazines = BuildMagazineDropList(m_context);
            m_magazineIds.clear();
            for (qint64 id : magazines.ids)
                m_magazineIds << QString::number(id);
            TStrList *popup = ShowDropList(ui.Ed_Magazine, false, magazines.items, nullptr);
            // Only a choice made in this list changes the article's magazine.
            m_magazinePopup = popup;
        } else if (buttonName == QLatin1String("Btn_Select_Location")) {
            // The selector opens on the article's current location path.
            TSelectTreeLocation selector(m_context, article.asString(QStringLiteral("Location")), this);
            selector.setWindowTitle(SelectLocationTitle());
            if (selector.exec() == QDialog::Accepted) {
                SetArticleNodePath(article, TreeKind::Location, selector.resultPath());
                UpdateControls();
            }
        } else if (buttonName == QLatin1String("Btn_Delete_Location")) {
            if (Dialogs::instance().confirm(this, DeleteLocationQuestion())) {
                ClearArticleNodePath(article, TreeKind::Location);
                UpdateControls();
            }
        } else if (buttonName == QLatin1String("Btn_Select_Category")) {
            TSelectTreeCategory selector(m_context, article.asString(QStringLiteral("Category")), this);
            if (selector.exec() == QDialog::Accepted)
                SetArticleNodePath(article, TreeKind::Category, selector.resultPath());
        } else if (buttonName == QLatin1String("Btn_Delete_Category")) {
            if (Dialogs::instance().confirm(this, DeleteCategoryQuestion()))
                ClearArticleNodePath(article, TreeKind::Category);
        } else if (buttonName == QLatin1String("Btn_PressDate")) {
            ShowDatePicker(ui.Ed_PressDate, binding);
        } else if (buttonName == QLatin1String("Btn_PressWeek")) {
            ShowDropList(ui.Ed_PressWeek, false, WeekDropItems(), binding);
        } else if (buttonName == QLatin1String("Btn_PressMonth")) {
            ShowDropList(ui.Ed_PressMonth, false, MonthDropItems(), binding);
        }
    } catch (const DbError &e) {
        Dialogs::instance().error(this, e.message());
    }
    // Runs after every branch, including a failure or a cancelled picker.
    UpdateControls();
}

bool TMainForm::Ed_Misc01KeyPress(QLineEdit *edit, int key)
{
    // Every key other than Return and Enter is left to the edit.
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    // A date just typed is confirmed (and checked) by Enter; the picker
    // opens on the next Enter. The edit keeps its modified flag until told,
    // so it is lowered here, or a date typed exactly as it is shown would
    // keep the picker shut for good.
    if (edit == m_ui->Ed_PressDate && edit->isModified()) {
        edit->setModified(false);
        return false;
    }
    // Enter in Ed_Location, for example, acts like a click on Btn_Select_Location; returning true
    // keeps the Enter from the edit.
    const QString button = enterButton(edit->objectName());
    if (button.isEmpty())
        return false;
    Btn_Misc01Click(button);
    return true;
}

// Returns false without a dossier, so the double-click goes to the edit.
bool TMainForm::Ed_Misc01DblClick(const QString &editName)
{
    if (!m_context.dataModule || m_context.CurrentDossierId < 0)
        return false;
    Dataset &valueLists = m_context.dataModule->ComboItems();
    // The free field prefix is tested before the value-list fields: Ed_Misc05 edits the list
    // "Article_Misc05" under the text of Lab_Misc05, or an empty title when that label is missing.
    if (editName.startsWith(QLatin1String("Ed_Misc"))) {
        const QString nn = editName.mid(7);
        const auto *label = findChild<QLabel *>(QStringLiteral("Lab_Misc") + nn);
        EditValueList(label ? label->text() : QString(), QStringLiteral("Article_Misc") + nn, valueLists,
                      this);
        return true;
    }
    // With Article closed the tree window opens with an empty path.
    const auto articlePath = [this](const char *field) {
        const Dataset &article = m_context.dataModule->Article();
        return article.isOpen() ? article.asString(QLatin1String(field)) : QString();
    };
    if (editName == QLatin1String("Ed_Location")) {
        openTreeWindow(TreeKind::Location, articlePath("Location"));
        return true;
    }
    if (editName == QLatin1String("Ed_Category")) {
        openTreeWindow(TreeKind::Category, articlePath("Category"));
        return true;
    }
    if (editName == QLatin1String("Ed_Magazine")) {
        // A double-click on the magazine field runs the same command as the Param menu's magazine
        // entry.
        action("Popup_Param_Magazine")->trigger();
        return true;
    }
    if (const auto f = FindArticleListField(editName)) {
        EditValueList(f->editorTitle, f->list, valueLists, this);
        return true;
    }
    // False: the edit gets its double-click as usual.
    return false;
}

// ---------------------------------------------------------------- magazine

void TMainForm::Ed_MagazineChange()
{
    // Text set in any other way (typing, or showing the record) never changes the magazine.
    if (m_magazinePopup.isNull() || !m_context.dataModule)
        return;
    if (!m_context.dataModule->Article().isEditing())
        return;
    // Cleared first, so that later text changes, including those made while showing the magazine
    // below, do not run this again.
    m_magazinePopup.clear();
    // The drop list leaves the chosen row in the "tag" property; a row outside the list gives id
    // -1.
    const int index = m_ui->Ed_Magazine->property("tag").toInt();
    const qint64 id = index >= 0 && index < m_magazineIds.size() ? m_magazineIds.at(index).toLongLong() : -1;
    GuiFeedback feedback(this);
    try {
        ChangeArticleMagazine(m_context, id, feedback);
    } catch (const DbError &e) {
        Dialogs::instance().error(this, e.message());
    }
    // The magazine and the controls are shown again, even after an error.
    ShowMagazine();
    UpdateControls();
}

// ---------------------------------------------------------------- tree windows

void TMainForm::openTreeWindow(TreeKind kind, const QString &path)
{
    // Any error while saving the pending change is shown, and the tree window is then not opened.
    if (!m_context.dataModule)
        return;
    try {
        // Storing the tree rewrites articles' paths: a pending change would overwrite them.
        PostIfEditing(m_context.dataModule->Article());
    } catch (const DbError &e) {
        Dialogs::instance().error(this, e.message());
        return;
    }
    // Starts as Rejected, so a dialog that never runs leaves nothing to rebuild.
    int result = QDialog::Rejected;
    if (kind == TreeKind::Location) {
        TTreeLocation window(m_context, path, this);
        result = window.exec();
    } else {
        TTreeCategory window(m_context, path, this);
        result = window.exec();
    }
    // The tree and the articles' paths are stored together, or not at all.
    if (result != QDialog::Accepted)
        return;
    // The tree is rebuilt first, then Article is reopened so the page shows the rewritten paths.
    BuildBrowseTree();
    reopenArticle();
}

void TMainForm::Popup_Param_LocationClick()
{
    // An empty path opens the window without choosing a node.
    openTreeWindow(TreeKind::Location, QString());
}

void TMainForm::Popup_Param_CategoryClick()
{
    openTreeWindow(TreeKind::Category, QString());
}

// ---------------------------------------------------------------- custom labels

void TMainForm::Lab_Misc01DblClick(const QString &labelName)
{
    // Needs both the label and an open dossier.
    auto *label = findChild<QLabel *>(labelName);
    if (!label || !m_context.dataModule || m_context.CurrentDossierId < 0)
        return;
    TEnterStr dialog(this);
    dialog.setPrompt(CustomLabelPrompt());
    int size = 0;
    // runCommand shows a failure; in that case size keeps its starting value of 0.
    runCommand([&] { size = CustomLabelSize(m_context, labelName); });
    dialog.setMaxLength(size);
    dialog.setText(label->text());
    if (dialog.exec() != QDialog::Accepted)
        return;
    try {
        // The label shows the new text only once it has been stored.
        StoreCustomLabel(m_context, labelName, dialog.text());
        label->setText(dialog.text());
    } catch (const DbError &e) {
        Dialogs::instance().error(this, e.message());
    }
}

// These labels start from the stored text, not the text shown, and after a store LoadCustomLabels
// reads them all again.
void TMainForm::Lab_Article_WebLink01DblClick(const QString &labelName)
{
    if (!m_context.dataModule || m_context.CurrentDossierId < 0)
        return;
    try {
        TEnterStr dialog(this);
        dialog.setPrompt(CustomLabelPrompt());
        dialog.setMaxLength(CustomLabelSize(m_context, labelName));
        dialog.setText(StoredCustomLabel(m_context, labelName));
        if (dialog.exec() != QDialog::Accepted)
            return;
        StoreCustomLabel(m_context, labelName, dialog.text());
    } catch (const DbError &e) {
        Dialogs::instance().error(this, e.message());
        // After an error the labels are not reloaded.
        return;
    }
    LoadCustomLabels();
}

// ---------------------------------------------------------------- web links

void TMainForm::openWebLink(const QString &field)
{
    // The pending edit is saved first, so the address read below is the stored one; when saving
    // fails, nothing opens.
    if (!m_context.dataModule)
        return;
    Dataset &article = m_context.dataModule->Article();
    try {
        PostIfEditing(article);
    } catch (const DbError &e) {
        Dialogs::instance().error(this, e.message());
        return;
    }
    if (!article.isOpen() || IsDataSetEmpty(article))
        return;
    // An empty address does nothing; a warning appears only when opening a non-empty address
    // fails.
    const QString address = WebLinkAddress(article.asString(field));
    if (!address.isEmpty() && !OpenUrl(address))
        Dialogs::instance().warning(this, WebLinkNotOpenedText(address));
}

// The message text in French, with the address in place of %1.
QString TMainForm::WebLinkNotOpenedText(const QString &address)
{
    return QStringLiteral("Le lien %1 n'a pas pu être ouvert : aucun programme n'a pu être lancé.")
        .arg(address);
}

void TMainForm::Btn_WebLink1_ExeClick()
{
    openWebLink(QStringLiteral("WebLink1"));
}

void TMainForm::Btn_WebLink2_ExeClick()
{
    openWebLink(QStringLiteral("WebLink2"));
}

// Runs on every keystroke in either web link field, so the controls follow the typed text.
void TMainForm::Ed_WebLink1Change()
{
    UpdateControls();
}
