#include "main/StrList.h"

#include "main/ArticleEditing.h"
#include "storage/Dataset.h"
#include "storage/DbError.h"
#include "toolkit/DataBinding.h"
#include "toolkit/Dialogs.h"
#include "ui_StrList.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>

TStrList::TStrList(QWidget *parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint)
    , m_ui(std::make_unique<Ui::StrList>())
{
    m_ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    QListWidget *list = m_ui->List;
    // The colour of the fields, framed by a darker shade of it.
    const QColor base = palette().color(QPalette::Base);
    const QColor border(qMax(0, base.red() - 35), qMax(0, base.green() - 35), qMax(0, base.blue() - 35));
    list->setStyleSheet(QStringLiteral("QListWidget#List { background: %1; border: 1px solid %2; }")
                            .arg(base.name(), border.name()));
    // As short as its rows, however few: the scroll area would ask for more.
    list->setMinimumSize(1, 1);
    list->installEventFilter(this);
    list->viewport()->installEventFilter(this);
}

TStrList::~TStrList() = default;

QListWidget *TStrList::list() const
{
    return m_ui->List;
}

QStringList TStrList::items() const
{
    QStringList out;
    for (int i = 0; i < m_ui->List->count(); ++i)
        out << m_ui->List->item(i)->text();
    return out;
}

void TStrList::setItems(const QStringList &items)
{
    m_ui->List->clear();
    m_ui->List->addItems(items);
}

void TStrList::attach(QLineEdit *control, DataBinding *record)
{
    m_control = control;
    m_record = record;
}

int TStrList::rowHeight() const
{
    const int hint = m_ui->List->count() > 0 ? m_ui->List->sizeHintForRow(0) : -1;
    return hint > 0 ? hint : m_ui->List->fontMetrics().height() + 2;
}

QRect TStrList::PopupGeometry(const QRect &controlOnScreen, int rowHeight, int rows, const QRect &screen)
{
    // The shrunk height decides both the size and the side, so that a
    // short list opened above the field still touches it.
    const int height = qMax(1, rows) * rowHeight + 3;
    QRect r(controlOnScreen.left(), controlOnScreen.bottom() + 1, controlOnScreen.width(), height);
    if (r.bottom() > screen.bottom())
        r.moveTop(controlOnScreen.top() - height - 1);
    return r;
}

void TStrList::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    FormShow();
}

void TStrList::FormShow()
{
    QListWidget *list = m_ui->List;
    const int rows = qMin(int(MaxRows), list->count());
    QRect controlRect(QPoint(), QSize(160, 20));
    QScreen *screen = this->screen();
    if (m_control) {
        controlRect = QRect(m_control->mapToGlobal(QPoint(0, 0)), m_control->size());
        screen = m_control->screen();
    }
    const QRect screenRect = screen ? screen->geometry() : QRect(0, 0, 1 << 15, 1 << 15);
    setGeometry(PopupGeometry(controlRect, rowHeight(), rows, screenRect));

    const int selected = InitialDropSelection(items(), m_control ? m_control->text() : QString());
    if (selected >= 0) {
        list->setCurrentRow(selected);
        list->scrollToItem(list->item(selected));
    } else {
        list->setCurrentRow(-1);
        list->clearSelection();
    }
    list->setFocus();
}

bool TStrList::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_ui->List && event->type() == QEvent::KeyPress) {
        if (ListKeyPress(static_cast<QKeyEvent *>(event)->key()))
            return true;
    } else if (watched == m_ui->List->viewport() && event->type() == QEvent::MouseButtonRelease) {
        // The press has selected the row under the mouse by now.
        ListMouseUp();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TStrList::ListClick()
{
    choose();
}

void TStrList::ListMouseUp()
{
    choose();
}

bool TStrList::ListKeyPress(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        choose();
        return true;
    case Qt::Key_Escape:
        close();
        return true;
    default:
        return false;
    }
}

void TStrList::choose()
{
    QListWidget *list = m_ui->List;
    QListWidgetItem *item = list->currentItem();
    if (item == nullptr || !item->isSelected())
        return;
    const int index = list->row(item);
    const QString text = item->text();
    if (QLineEdit *control = m_control) {
        control->setProperty("tag", index);
        const QString field = m_record ? m_record->fieldOf(control) : QString();
        if (!field.isEmpty()) {
            // The binding shows what the field now holds.
            try {
                ApplyDropChoice(m_record->dataset(), field, text, m_record->columnSize(field));
            } catch (const DbError &e) {
                close();
                Dialogs::instance().error(control->window(), e.message());
                return;
            }
        } else {
            control->setText(text);
        }
        control->setFocus();
        control->selectAll();
    }
    Q_EMIT chosen(index, text);
    close();
}

namespace {

TStrList *openDropList(QLineEdit *control, const QStringList &items, DataBinding *record)
{
    if (record)
        EditIfBrowsing(record->dataset());
    auto *popup = new TStrList(control);
    popup->setItems(items);
    popup->attach(control, record);
    control->setFocus();
    control->selectAll();
    popup->show();
    return popup;
}

} // namespace

TStrList *ShowDropList(QLineEdit *control, bool sorted, const QString &itemsText, DataBinding *record,
                       Dataset *valueLists, const QString &listColumn)
{
    const QStringList items = valueLists && !listColumn.isEmpty()
                                  ? ValueListDropItems(*valueLists, listColumn, sorted)
                                  : TextDropItems(itemsText, sorted);
    return openDropList(control, items, record);
}

TStrList *ShowDropList(QLineEdit *control, bool sorted, const QStringList &items, DataBinding *record)
{
    QStringList list = items;
    if (sorted)
        SortDropItems(list);
    return openDropList(control, list, record);
}
