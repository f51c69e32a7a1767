/*
 * A frameless pop-up calendar that edits the date text of a line edit, optionally bound to a
 * record's field. ShowDatePicker puts the record into edit, creates the pop-up, attaches the
 * control and shows it. On show, FormShow checks the stored text, selects its date and places the
 * window under the control. The year and month buttons move the selection and refresh the header;
 * Ok and Clear set the text and mark it accepted, while Cancel and Escape do not. Closing runs
 * FormClose once: an accepted text is applied to the bound field or written into the control, then
 * dateChosen is emitted.
 */
#include "main/SelectDate.h"

#include "main/ArticleEditing.h"
#include "main/DateSteps.h"
#include "storage/Dataset.h"
#include "storage/DbError.h"
#include "storage/TextHelpers.h"
#include "toolkit/DataBinding.h"
#include "toolkit/Dialogs.h"
#include "toolkit/GuiFeedback.h"
#include "ui_SelectDate.h"

#include <QCalendarWidget>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>

TSelectDate::TSelectDate(QWidget *parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint)
    , m_ui(std::make_unique<Ui::SelectDate>())
{
    m_ui->setupUi(this);
    // Qt deletes the pop-up once it closes, so the pointer ShowDatePicker returns is only usable
    // until then.
    setAttribute(Qt::WA_DeleteOnClose);
    // The colour of the fields, with a frame so that it stands out from the window under it.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    const QColor base = palette().color(QPalette::Base);
    // Each channel of the field colour is darkened by 35 and clamped at 0: white (255, 255, 255)
    // gives a border of (220, 220, 220).
    const QColor border(qMax(0, base.red() - 35), qMax(0, base.green() - 35), qMax(0, base.blue() - 35));
    setStyleSheet(QStringLiteral("TSelectDate { border: 1px solid %1; }").arg(border.name()));
    m_ui->Header->setStyleSheet(QStringLiteral("#Header { background: #2b4a7a; border-radius: 2px; }"
                                               "#Header QLabel { color: white; font-weight: bold; }"
                                               "#Header QToolButton { color: white; font-weight: bold; }"));

    // The buttons' texts with some air on both sides: the style's own
    // margin leaves "Effacer la date" touching its frame.
    for (QPushButton *button : {m_ui->Btn_Clear, m_ui->Btn_Ok, m_ui->Btn_Cancel}) {
        const QFontMetrics fm(button->font());
        // The '&' mnemonic marker is not drawn, so it is left out of the measured width; four
        // average character widths are added as margin.
        button->setMinimumWidth(fm.horizontalAdvance(button->text().remove(QLatin1Char('&')).trimmed()) +
                                fm.averageCharWidth() * 4);
    }

    QCalendarWidget *calendar = m_ui->MonthCalendar;
    calendar->setLocale(QLocale(QLocale::French, QLocale::France));
    calendar->setFirstDayOfWeek(Qt::Monday);
    // The dates a field accepts.
    calendar->setDateRange(QDate(1900, 1, 1), QDate(2099, 12, 31));
    // The filter sits on both the calendar and its inner table view, so key presses reach
    // eventFilter whichever of them has the focus.
    calendar->installEventFilter(this);
    if (auto *view = calendar->findChild<QTableView *>())
        view->installEventFilter(this);

    connect(m_ui->DecShedYear_, &QToolButton::clicked, this, &TSelectDate::DecShedYear_Click);
    connect(m_ui->IncShedYear_, &QToolButton::clicked, this, &TSelectDate::IncShedYear_Click);
    connect(m_ui->DecShedMonth_, &QToolButton::clicked, this, &TSelectDate::DecShedMonth_Click);
    connect(m_ui->IncShedMonth_, &QToolButton::clicked, this, &TSelectDate::IncShedMonth_Click);
    connect(m_ui->Btn_Ok, &QPushButton::clicked, this, &TSelectDate::Btn_OkClick);
    connect(m_ui->Btn_Clear, &QPushButton::clicked, this, &TSelectDate::Btn_ClearClick);
    connect(m_ui->Btn_Cancel, &QPushButton::clicked, this, &TSelectDate::Btn_CancelClick);
    connect(calendar, &QCalendarWidget::selectionChanged, this, &TSelectDate::updateHeader);
}

TSelectDate::~TSelectDate() = default;

void TSelectDate::attach(QLineEdit *control, DataBinding *record)
{
    m_control = control;
    m_record = record;
    setDateText(control ? control->text() : QString());
}

void TSelectDate::setDateText(const QString &text)
{
    // Only the first ten characters are kept; anything after them is dropped.
    m_dateText = text.left(10);
}

QDate TSelectDate::calendarDate() const
{
    return m_ui->MonthCalendar->selectedDate();
}

QCalendarWidget *TSelectDate::calendar() const
{
    return m_ui->MonthCalendar;
}

QPoint TSelectDate::PopupPosition(const QRect &controlOnScreen, const QSize &size, int screenHeight)
{
    const int below = controlOnScreen.top() + controlOnScreen.height();
    // The pop-up goes right under the control unless its bottom would come within 30 px of the
    // screen's bottom; then it is raised to end 30 px above it. With the control's top at 700, a
    // height of 20, a pop-up of 300 and a screen of 1000: 720 + 300 = 1020 is not below 970, so y
    // = 1000 - 300 - 30 = 670.
    if (below + size.height() < screenHeight - 30)
        return {controlOnScreen.left(), below};
    return {controlOnScreen.left(), screenHeight - size.height() - 30};
}

void TSelectDate::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    FormShow();
}

void TSelectDate::FormShow()
{
    // An empty or unreadable text starts the calendar on today's date.
    if (!IsValidDateText(m_dateText))
        m_dateText = DatePickerText(QDate::currentDate());
    showDate(DatePickerStartDate(m_dateText));
    if (m_control) {
        const QRect control(m_control->mapToGlobal(QPoint(0, 0)), m_control->size());
        const QScreen *screen = m_control->screen();
        // Without a screen the height is 32768, so the pop-up stays under the control.
        const int height = screen ? screen->geometry().bottom() + 1 : 1 << 15;
        move(PopupPosition(control, size(), height));
    }
    m_ui->MonthCalendar->setFocus();
}

void TSelectDate::showDate(const QDate &date)
{
    m_ui->MonthCalendar->setSelectedDate(date);
    // Selecting a date does not turn the page by itself, so the month shown is set to follow it.
    m_ui->MonthCalendar->setCurrentPage(date.year(), date.month());
    updateHeader();
}

void TSelectDate::updateHeader()
{
    const QDate date = calendarDate();
    m_ui->ShedYear_->setText(QString::number(date.year()));
    m_ui->ShedMonth_->setText(MonthHeaderText(date));
}

void TSelectDate::DecShedYear_Click()
{
    showDate(StepYears(calendarDate(), -1));
}

void TSelectDate::IncShedYear_Click()
{
    showDate(StepYears(calendarDate(), 1));
}

void TSelectDate::DecShedMonth_Click()
{
    showDate(StepMonths(calendarDate(), -1));
}

void TSelectDate::IncShedMonth_Click()
{
    showDate(StepMonths(calendarDate(), 1));
}

void TSelectDate::Btn_OkClick()
{
    // Trimmed to ten characters, as setDateText trims an attached text.
    m_dateText = DatePickerText(calendarDate()).left(10);
    m_accepted = true;
    close();
}

void TSelectDate::Btn_ClearClick()
{
    m_dateText.clear();
    m_accepted = true;
    close();
}

void TSelectDate::Btn_CancelClick()
{
    m_accepted = false;
    close();
}

bool TSelectDate::eventFilter(QObject *watched, QEvent *event)
{
    // Escape in the calendar leaves; Enter does nothing.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Escape) {
            Btn_CancelClick();
            return true;
        }
        // Enter is swallowed: a date is taken only through Ok.
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TSelectDate::closeEvent(QCloseEvent *event)
{
    FormClose();
    QWidget::closeEvent(event);
}

void TSelectDate::FormClose()
{
    // A pop-up may be asked to close more than once.
    if (m_closed)
        return;
    // Set before anything else, so a second close does not apply the date again.
    m_closed = true;
    // A cancelled pop-up, or one without a control, writes nothing.
    if (!m_accepted || !m_control)
        return;
    QLineEdit *control = m_control;
    // The field is empty when there is no record or the control is not bound; the text then goes
    // straight into the control.
    const QString field = m_record ? m_record->fieldOf(control) : QString();
    if (!field.isEmpty()) {
        GuiFeedback feedback(control->window());
        try {
            // A refused date stops here: the focus stays put and no signal is sent.
            if (!ApplyDateText(m_record->dataset(), field, m_record->captionOf(control), m_dateText,
                               feedback))
                return;
        } catch (const DbError &e) {
            Dialogs::instance().error(control->window(), e.message());
            return;
        }
    } else {
        // After Clear this empties the control.
        control->setText(m_dateText);
    }
    control->setFocus();
    control->selectAll();
    Q_EMIT dateChosen(m_dateText);
}

TSelectDate *ShowDatePicker(QLineEdit *control, DataBinding *record)
{
    // The record is put into edit before the pop-up shows, so an accepted date can be written to
    // it.
    if (record)
        EditIfBrowsing(record->dataset());
    auto *popup = new TSelectDate(control);
    popup->attach(control, record);
    popup->adjustSize();
    popup->show();
    return popup;
}
