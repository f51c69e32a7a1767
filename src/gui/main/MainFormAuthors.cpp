// The authors of the current article (the picture grid of the "Général"
// page) and its events (the grid of the events page), with their buttons.

#include "main/MainForm.h"

#include "app/AppContext.h"
#include "main/ArticleAuthors.h"
#include "main/EnterArticleAuthor.h"
#include "main/EnterEvents.h"
#include "storage/Dataset.h"
#include "storage/DbError.h"
#include "storage/TextHelpers.h"
#include "storage/WaitCursor.h"
#include "toolkit/Dialogs.h"
#include "ui_MainForm.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

// One author a row: the thumbnail at the left, the name in bold and the
// role in italics under it; the current row in a pale blue frame.
class AuthorRowDelegate : public QStyledItemDelegate
{
public:
    AuthorRowDelegate(const QVector<ArticleAuthorEntry> &entries, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_entries(entries)
    {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The row spans the whole viewport width rather than the cell, so the single column is
        // filled edge to edge; with no view behind the option, the cell's right edge bounds it
        // instead.
        const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
        const int width = view ? view->viewport()->width() : option.rect.right() + 1;
        const QRect row(0, option.rect.top(), width, option.rect.height());
        // The current row is taken from the view's current index, not from the option's selection
        // state, so the frame moves with the currentCellChanged repaint wired in
        // createAuthorsAndEvents.
        const bool current = view && view->currentIndex().row() == index.row();

        painter->save();
        // Clipping to the row keeps the frame and any text from spilling onto the neighbouring
        // rows.
        painter->setClipRect(row);
        if (current) {
            painter->fillRect(row, option.palette.base());
            painter->setPen(QColor(167, 191, 233));
            painter->setBrush(QColor(231, 236, 248));
            // The frame is inset a few pixels on each side so its outline lies inside the clipped
            // row.
            painter->drawRect(row.adjusted(2, 2, -3, -3));
        } else {
            painter->fillRect(row, option.palette.base());
        }
        // The delegate reads the form's list directly, so a row with no entry behind it gets only
        // its background.
        if (index.row() >= 0 && index.row() < m_entries.size()) {
            const ArticleAuthorEntry &entry = m_entries.at(index.row());
            // The 34 by 34 picture box starts 5 pixels down in the fixed 45-pixel rows, and moves
            // 2 pixels right on the current row to clear the frame.
            const QRect box(row.left() + (current ? 6 : 4), row.top() + 5, 34, 34);
            if (!entry.thumbnail.isNull()) {
                // boundedTo caps each side separately: a 60 by 20 thumbnail is drawn into 34 by
                // 20, and a 20 by 20 one stays 20 by 20, centred in the box.
                QRect picture(QPoint(0, 0), entry.thumbnail.size().boundedTo(box.size()));
                picture.moveCenter(box.center());
                painter->drawImage(picture, entry.thumbnail);
            }
            const int right = row.right() - 4;
            painter->setPen(option.palette.color(QPalette::Text));
            QFont name(QStringLiteral("Arial"), 9, QFont::Bold);
            painter->setFont(name);
            // The text starts 45 pixels in, just right of the picture box, and stops 4 pixels
            // before the row's right edge.
            const QRect nameRect(row.left() + 45, row.top() + 8, right - row.left() - 45, 15);
            // Eliding ends a long name with an ellipsis instead of letting the clip cut it
            // mid-letter.
            painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                              QFontMetrics(name).elidedText(entry.name, Qt::ElideRight, nameRect.width()));
            QFont role(QStringLiteral("Arial"), 8);
            role.setItalic(true);
            painter->setFont(role);
            // The role line starts one pixel under the name: with the name at 8 to 22, the role
            // runs from 23 to 34, inside the 45-pixel row.
            const QRect roleRect(nameRect.left(), nameRect.bottom() + 1, nameRect.width(), 12);
            painter->drawText(roleRect, Qt::AlignLeft | Qt::AlignVCenter,
                              QFontMetrics(role).elidedText(entry.role, Qt::ElideRight, roleRect.width()));
        }
        // Restoring undoes the pen, brush, font and clip, so the next row starts from the view's
        // own painter state.
        painter->restore();
    }

private:
    // A reference, not a copy: the list must outlive the delegate, and each repaint shows whatever
    // the list holds at that moment.
    const QVector<ArticleAuthorEntry> &m_entries;
};

// Event dates are shown as the user types them (dd/mm/yyyy).
class EventDateDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QString displayText(const QVariant &value, const QLocale &locale) const override
    {
        // Only a value that VariantToDate turns into a valid date gets the typed format; anything
        // else is shown the default way.
        const QDate date = VariantToDate(value);
        return date.isValid() ? DateToDisplay(date) : QStyledItemDelegate::displayText(value, locale);
    }
};

// Enter in a grid does what a double-click does.
class EnterKeyFilter : public QObject
{
public:
    EnterKeyFilter(QObject *parent, std::function<void()> onEnter)
        : QObject(parent)
        , m_onEnter(std::move(onEnter))
    {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Return and keypad Enter both run the callback and are consumed, so the view does not act
        // on them as well; every other event goes on as usual.
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                m_onEnter();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onEnter;
};

QString deleteAuthorQuestion()
{
    return QStringLiteral("Désirez-vous supprimer cet auteur ?");
}

QString deleteEventQuestion()
{
    return QStringLiteral("Désirez-vous supprimer cet événement ?");
}

} // namespace

void TMainForm::createAuthorsAndEvents()
{
    Ui::MainForm &ui = *m_ui;
    QTableWidget *authors = ui.Grid_AuthorList;
    // The delegate is given the form's author list by reference and is owned by the grid.
    authors->setItemDelegate(new AuthorRowDelegate(m_articleAuthors, authors));
    authors->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Fixed 45-pixel rows match the delegate's layout: picture box from 5 to 39 and two text lines
    // ending at 34.
    authors->verticalHeader()->setDefaultSectionSize(45);
    authors->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The frame follows the current row.
    connect(authors, &QTableWidget::currentCellChanged, authors->viewport(), qOverload<>(&QWidget::update));
    // Double-click and Enter both go through Btn_People_EditClick, which checks the edit button's
    // enabled state itself.
    connect(authors, &QTableWidget::cellDoubleClicked, this, &TMainForm::Btn_People_EditClick);
    authors->installEventFilter(new EnterKeyFilter(authors, [this] { Btn_People_EditClick(); }));

    connect(ui.Btn_People_Add, &QToolButton::clicked, this, &TMainForm::Btn_People_AddClick);
    connect(ui.Btn_People_Edit, &QToolButton::clicked, this, &TMainForm::Btn_People_EditClick);
    connect(ui.Btn_People_Delete, &QToolButton::clicked, this, &TMainForm::Btn_People_DeleteClick);
    connect(ui.Btn_Event_Add, &QPushButton::clicked, this, &TMainForm::Btn_Event_AddClick);
    connect(ui.Btn_Event_Edit, &QPushButton::clicked, this, &TMainForm::Btn_Event_EditClick);
    connect(ui.Btn_Event_Delete, &QPushButton::clicked, this, &TMainForm::Btn_Event_DeleteClick);

    QTableView *events = ui.Grid_Event;
    connect(events, &QTableView::doubleClicked, this, &TMainForm::Grid_EventDblClick);
    events->installEventFilter(new EnterKeyFilter(events, [this] { Grid_EventDblClick(); }));
    // The click and Enter hookups above are made in any case; the date column and the row sync
    // need both the data module and the event model.
    if (!m_context.dataModule || m_eventModel == nullptr)
        return;
    events->setItemDelegateForColumn(0, new EventDateDelegate(events));
    // Column 0 fits a sample date in the grid's font plus 16 pixels of margin.
    events->setColumnWidth(0, events->fontMetrics().horizontalAdvance(QStringLiteral("00/00/0000")) + 16);
    // The grid's current row and the dataset's follow each other.
    Dataset &event = m_context.dataModule->Event();
    // A closed dataset, or a row outside the model, leaves the grid with no current row.
    auto gridFromDataset = [this, events, &event] {
        const int row = event.isOpen() ? event.displayRow() : -1;
        if (row < 0 || row >= m_eventModel->rowCount()) {
            events->selectionModel()->clearCurrentIndex();
            return;
        }
        // Comparing first avoids setting the current index again, and so emitting
        // currentRowChanged, when the grid already agrees.
        if (events->currentIndex().row() != row)
            events->selectionModel()->setCurrentIndex(
                m_eventModel->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    };
    // A model reset and a dataset change both bring the grid back onto the dataset's row.
    connect(m_eventModel, &QAbstractItemModel::modelReset, this, gridFromDataset);
    connect(&event, &Dataset::dataChanged, this, gridFromDataset);
    connect(events->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this, &event](const QModelIndex &current) {
                const int row = current.row();
                // The dataset is not moved while it is being edited, nor when it already stands on
                // that row.
                if (!event.isOpen() || event.isEditing() || row < 0 || row == event.recNo())
                    return;
                runCommand([&] { event.moveTo(row); });
            });
}

// ---------------------------------------------------------------- author links

void TMainForm::ReloadAuthors(qint64 keyToSelect)
{
    WaitCursor wait;
    // List and grid are emptied first, so a failed or skipped load leaves an empty grid.
    m_articleAuthors.clear();
    QTableWidget *grid = m_ui->Grid_AuthorList;
    grid->setRowCount(0);
    if (m_context.dataModule) {
        Dataset &article = m_context.dataModule->Article();
        // An empty article dataset, or one whose article is still being inserted, has no saved
        // key, so no links are loaded.
        if (!IsDataSetEmpty(article) && article.state() != Dataset::State::Insert)
            runCommand(
                [&] { m_articleAuthors = LoadArticleAuthors(*m_context.database, article.currentKey()); });
    }
    showAuthorGrid(keyToSelect);
    // Controls are updated after the grid, since the author buttons depend on the reloaded list.
    UpdateControls();
}

void TMainForm::showAuthorGrid(qint64 keyToSelect)
{
    QTableWidget *grid = m_ui->Grid_AuthorList;
    grid->setRowCount(int(m_articleAuthors.size()));
    for (int row = 0; row < m_articleAuthors.size(); ++row) {
        const ArticleAuthorEntry &entry = m_articleAuthors.at(row);
        // The text serves keyboard search and tips; the delegate draws the row.
        auto *item = new QTableWidgetItem(entry.name);
        // The tip reads "name — role", or just the name when the role is empty.
        item->setToolTip(entry.role.isEmpty() ? entry.name : entry.name + QStringLiteral(" — ") + entry.role);
        grid->setItem(row, 0, item);
    }
    if (!m_articleAuthors.isEmpty())
        grid->setCurrentCell(keyToSelect == -1 ? 0 : ArticleAuthorIndex(m_articleAuthors, keyToSelect), 0);
    // The delegate reads the list directly, so the viewport is repainted to show the new entries.
    grid->viewport()->update();
}

qint64 TMainForm::currentAuthorLink() const
{
    const int row = m_ui->Grid_AuthorList->currentRow();
    // With no current row, or a row past the list's end, there is no link and -1 comes back.
    if (row < 0 || row >= m_articleAuthors.size())
        return -1;
    return m_articleAuthors.at(row).linkKey;
}

void TMainForm::enterArticleAuthor()
{
    Dataset &links = m_context.dataModule->ArticleAuthor();
    // The current link is noted before the dialog, which may move the link dataset.
    const qint64 before = currentAuthorLink();
    TEnterArticleAuthor dialog(m_context, this);
    // Only an accepted dialog counts as saved, and then the grid selects the link it left current.
    const bool saved = dialog.exec() == QDialog::Accepted;
    // A cancelled link leaves the grid on the row it was on.
    ReloadAuthors(saved ? links.currentKey() : before);
}

void TMainForm::Btn_People_AddClick()
{
    // Adding needs an open dossier (id 0 or more) and an open, non-empty article.
    if (!m_context.dataModule || m_context.CurrentDossierId < 0)
        return;
    TDataModule1 &dm = *m_context.dataModule;
    Dataset &article = dm.Article();
    if (!article.isOpen() || IsDataSetEmpty(article))
        return;
    Dataset &links = dm.ArticleAuthor();
    // FollowArticle stays false for the whole operation and is set back on every path, since
    // nothing returns in between.
    dm.FollowArticle = false;
    const bool started = runCommand([&] {
        // A pending article edit is posted first, so the new link refers to the article's saved
        // key.
        PostIfEditing(article);
        StartNewAuthorLink(links, m_context.CurrentDossierId, article.currentKey());
    });
    // If starting the link failed but left the link dataset editing, that edit is cancelled.
    if (started)
        enterArticleAuthor();
    else if (links.isEditing())
        links.cancel();
    // The link dataset is closed whatever the outcome.
    links.close();
    dm.FollowArticle = true;
    // The article saved at the start did not refresh the page meanwhile.
    showArticleCaption();
    UpdateControls();
}

void TMainForm::Btn_People_EditClick()
{
    // The button's enabled state is checked here because double-click and Enter reach this method
    // directly.
    if (!m_context.dataModule || m_articleAuthors.isEmpty() || !m_ui->Btn_People_Edit->isEnabled())
        return;
    TDataModule1 &dm = *m_context.dataModule;
    Dataset &article = dm.Article();
    Dataset &links = dm.ArticleAuthor();
    const qint64 key = currentAuthorLink();
    dm.FollowArticle = false;
    bool found = false;
    // found is set inside the command, so the dialog opens only when the command succeeded and the
    // link was found.
    if (runCommand([&] {
            PostIfEditing(article);
            found = StartEditAuthorLink(links, key);
        }) &&
        found)
        enterArticleAuthor();
    else if (!found)
        ReloadAuthors(-1); // the link went behind the grid's back
    links.close();
    dm.FollowArticle = true;
    // The article saved at the start did not refresh the page meanwhile.
    showArticleCaption();
    UpdateControls();
}

void TMainForm::Btn_People_DeleteClick()
{
    if (!m_context.dataModule || m_articleAuthors.isEmpty())
        return;
    // Nothing is changed before the user confirms.
    if (!Dialogs::instance().confirm(this, deleteAuthorQuestion()))
        return;
    TDataModule1 &dm = *m_context.dataModule;
    Dataset &links = dm.ArticleAuthor();
    const qint64 key = currentAuthorLink();
    dm.FollowArticle = false;
    // Whatever the outcome of the delete, the link dataset is closed and the grid reloaded on its
    // first row.
    runCommand([&] { DeleteAuthorLink(links, key); });
    links.close();
    ReloadAuthors(-1);
    dm.FollowArticle = true;
    // The article saved at the start did not refresh the page meanwhile.
    showArticleCaption();
    UpdateControls();
}

// ---------------------------------------------------------------- events

void TMainForm::Btn_Event_AddClick()
{
    if (!m_context.dataModule || m_context.CurrentDossierId < 0)
        return;
    TDataModule1 &dm = *m_context.dataModule;
    Dataset &article = dm.Article();
    if (!article.isOpen() || IsDataSetEmpty(article))
        return;
    Dataset &events = dm.Event();
    // A new article is saved first: its event needs the article's key.
    const bool started = runCommand([&] {
        // If the article is still being inserted, it is posted and the events reloaded, so the
        // events follow the now-saved article.
        if (article.state() == Dataset::State::Insert) {
            article.post();
            ReloadEvents();
        }
        StartNewEvent(events, m_context.CurrentDossierId, article.currentKey());
    });
    // The dialog's result is not used; UpdateControls runs either way.
    if (started) {
        TEnterEvents dialog(m_context, this);
        dialog.exec();
    } else if (events.isEditing()) {
        // A failed start that left the event dataset editing is cancelled.
        events.cancel();
    }
    UpdateControls();
}

void TMainForm::Btn_Event_EditClick()
{
    if (!m_context.dataModule)
        return;
    Dataset &events = m_context.dataModule->Event();
    if (!events.isOpen() || IsDataSetEmpty(events))
        return;
    // The dialog opens only if the current event could be put into edit.
    if (runCommand([&] { events.edit(); })) {
        TEnterEvents dialog(m_context, this);
        dialog.exec();
    }
    UpdateControls();
}

void TMainForm::Btn_Event_DeleteClick()
{
    if (!m_context.dataModule)
        return;
    Dataset &events = m_context.dataModule->Event();
    if (!events.isOpen() || IsDataSetEmpty(events))
        return;
    if (!Dialogs::instance().confirm(this, deleteEventQuestion()))
        return;
    // The current event record is removed only after confirmation.
    runCommand([&] { events.remove(); });
    UpdateControls();
}

void TMainForm::Grid_EventDblClick()
{
    // Double-click and Enter obey the edit button's state set by UpdateControls.
    if (m_ui->Btn_Event_Edit->isEnabled())
        Btn_Event_EditClick();
}
