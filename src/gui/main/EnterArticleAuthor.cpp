/*
 * Picks the author and the role of one article-author link. The name field is not bound to the
 * row. The author comes from a drop list filled by LoadAuthorChoices, whose keys are kept in
 * m_authorIds at the same indexes as its lines. Btn_OkClick turns the name field's "tag" property
 * back into a key for SaveAuthorLink. The role field is bound to Category of ArticleAuthor through
 * m_binding. Enter in either field opens its list, and a double click opens the role value list or
 * the main window's author list.
 */
#include "main/EnterArticleAuthor.h"

#include "app/AppContext.h"
#include "main/ArticleAuthors.h"
#include "main/ComboList.h"
#include "main/StrList.h"
#include "storage/ColumnSizes.h"
#include "storage/DataModule1.h"
#include "storage/Database.h"
#include "storage/Dataset.h"
#include "storage/DbError.h"
#include "storage/TextHelpers.h"
#include "toolkit/DataBinding.h"
#include "toolkit/Dialogs.h"
#include "ui_EnterArticleAuthor.h"

#include <QAction>
#include <QKeyEvent>

TEnterArticleAuthor::TEnterArticleAuthor(AppContext &context, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::EnterArticleAuthor>())
    , m_context(context)
{
    m_ui->setupUi(this);
    setWindowTitle(CaptionFromTitle(QStringLiteral("  Sélection d'un auteur")));
    // A tag of -1 means no author has been picked from the list, so Btn_OkClick passes key -1 to
    // SaveAuthorLink.
    m_ui->Ed_Name->setProperty("tag", -1);

    Dataset &links = m_context.dataModule->ArticleAuthor();
    m_binding = std::make_unique<DataBinding>(links);
    try {
        m_binding->setColumnSizes(TextColumnSizes(*m_context.database, QStringLiteral("L_AUTHOR")));
    } catch (const DbError &) {
        // Without the sizes a chosen role is only not cut to its column.
    }
    m_binding->bind(m_ui->Ed_Category, QStringLiteral("Category"));

    // Enter in a field opens its list: Tab goes from field to field.
    m_ui->Btn_Name->setFocusPolicy(Qt::NoFocus);
    m_ui->Btn_Category->setFocusPolicy(Qt::NoFocus);
    connect(m_ui->Btn_Name, &QToolButton::clicked, this, &TEnterArticleAuthor::Btn_NameClick);
    connect(m_ui->Btn_Category, &QToolButton::clicked, this, &TEnterArticleAuthor::Btn_CategoryClick);
    connect(m_ui->Btn_Ok, &QPushButton::clicked, this, &TEnterArticleAuthor::Btn_OkClick);
    connect(m_ui->Btn_Cancel, &QPushButton::clicked, this, &TEnterArticleAuthor::reject);
    connect(m_ui->Ed_Name, &QLineEdit::textChanged, this, &TEnterArticleAuthor::Ed_NameChange);
    // The filter handles Enter and double clicks in both fields; see eventFilter.
    for (QLineEdit *edit : {m_ui->Ed_Name, m_ui->Ed_Category})
        edit->installEventFilter(this);
    // Runs once, before exec: it shows the name of a link that already has an author and sets the
    // state of " &Ok".
    FormShow();
}

TEnterArticleAuthor::~TEnterArticleAuthor() = default;

void TEnterArticleAuthor::FormShow()
{
    const Dataset &links = m_context.dataModule->ArticleAuthor();
    // A closed dataset is treated as having no author, key -1.
    const qint64 authorId = links.isOpen() ? links.value(QStringLiteral("Id_Author")).toLongLong() : -1;
    if (authorId != -1) {
        try {
            // Only the shown name is set. The tag stays -1, so keeping this author passes key -1
            // on " &Ok".
            m_ui->Ed_Name->setText(AuthorName(*m_context.database, authorId));
        } catch (const DbError &e) {
            Dialogs::instance().error(this, e.message());
        }
    }
    // Called directly because nothing may have been written to the name field, and then no
    // textChanged arrives.
    Ed_NameChange();
}

void TEnterArticleAuthor::Ed_NameChange()
{
    m_ui->Btn_Ok->setEnabled(!m_ui->Ed_Name->text().isEmpty());
}

void TEnterArticleAuthor::Btn_NameClick()
{
    TDataModule1 &dm = *m_context.dataModule;
    AuthorChoices choices;
    try {
        choices = LoadAuthorChoices(dm.AuthorList());
    } catch (const DbError &e) {
        Dialogs::instance().error(this, e.message());
        return;
    }
    // Replaced on each opening, so the indexes match the list just shown.
    m_authorIds = choices.ids;
    TStrList *popup = ShowDropList(m_ui->Ed_Name, false, choices.names, nullptr);
    // The popup's chosen signal gives the index of the picked line.
    connect(popup, &TStrList::chosen, this, &TEnterArticleAuthor::authorChosen);
}

void TEnterArticleAuthor::authorChosen(int index)
{
    // An index outside the kept keys, such as -1, changes nothing.
    if (index < 0 || index >= m_authorIds.size())
        return;
    Dataset &links = m_context.dataModule->ArticleAuthor();
    try {
        QString category;
        // Only an author with a category changes the role; otherwise the role already in the field
        // stays.
        if (AuthorCategory(*m_context.database, m_authorIds.at(index), category)) {
            const int size = m_binding->columnSize(QStringLiteral("Category"));
            // A category longer than its column is cut to fit: with a size of 20, a 25-character
            // category keeps its first 20. A size of 0 or less keeps it whole.
            links.setValue(QStringLiteral("Category"), size > 0 ? category.left(size) : category);
        }
    } catch (const DbError &e) {
        Dialogs::instance().error(this, e.message());
    }
}

void TEnterArticleAuthor::Btn_CategoryClick()
{
    TDataModule1 &dm = *m_context.dataModule;
    try {
        // The roles come from ComboItems under Author_Category; the binding is passed so that the
        // pick reaches the bound row.
        ShowDropList(m_ui->Ed_Category, true, QString(), m_binding.get(), &dm.ComboItems(),
                     QStringLiteral("Author_Category"));
    } catch (const DbError &e) {
        Dialogs::instance().error(this, e.message());
    }
}

void TEnterArticleAuthor::Btn_OkClick()
{
    if (m_ui->Ed_Name->text().isEmpty())
        return;
    const int tag = m_ui->Ed_Name->property("tag").toInt();
    // The tag is an index into m_authorIds; anything outside it, such as the starting -1, gives
    // key -1.
    const qint64 chosen = tag >= 0 && tag < m_authorIds.size() ? m_authorIds.at(tag) : -1;
    try {
        SaveAuthorLink(m_context.dataModule->ArticleAuthor(), chosen);
    } catch (const DbError &e) {
        Dialogs::instance().error(this, e.message());
        // An author deleted meanwhile cannot be chosen again: the name is
        // cleared, so that " &Ok" waits for another choice.
        if (e.message() == AuthorGoneText()) {
            m_ui->Ed_Name->setProperty("tag", -1);
            m_ui->Ed_Name->clear();
        }
        return;
    }
    accept();
}

void TEnterArticleAuthor::reject()
{
    Dataset &links = m_context.dataModule->ArticleAuthor();
    // Checked first, so cancel is called only on a row still being edited.
    if (links.isEditing())
        links.cancel();
    QDialog::reject();
}

bool TEnterArticleAuthor::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == m_ui->Ed_Name) {
                Btn_NameClick();
                // Consumed, so Enter does not also press the default button.
                return true;
            }
            if (watched == m_ui->Ed_Category) {
                Btn_CategoryClick();
                return true;
            }
        }
    } else if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == m_ui->Ed_Category) {
            // Edits the role list itself; the value in the field is left as it is.
            EditValueList(QStringLiteral("Qualité"), QStringLiteral("Author_Category"),
                          m_context.dataModule->ComboItems(), this);
            return true;
        }
        if (watched == m_ui->Ed_Name) {
            // The author list of the main window's parameter menu.
            for (QWidget *w = parentWidget(); w != nullptr; w = w->parentWidget()) {
                if (auto *authors = w->findChild<QAction *>(QStringLiteral("Popup_Param_Author"))) {
                    authors->trigger();
                    break;
                }
            }
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
