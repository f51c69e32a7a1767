#pragma once

#include <QDate>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class DataBinding;
class QCalendarWidget;
class QLineEdit;

namespace Ui {
class SelectDate;
}

// The date picker: a month calendar under a header with the year and the
// month, steps of a month or a year, " &Ok", "Effacer la date" and
// " &Annuler". It is not modal: it closes when it loses the focus, and the
// date goes into its edit when it closes after " &Ok" or "Effacer la date".
class TSelectDate : public QWidget
{
    Q_OBJECT

public:
    explicit TSelectDate(QWidget *parent = nullptr);
    ~TSelectDate() override;

    // The edit to fill; record: its data binding, when it is data-aware.
    void attach(QLineEdit *control, DataBinding *record);
    // The date text (at most 10 characters): the control's text at first,
    // replaced on showing by today's date when it is not a valid date.
    QString dateText() const { return m_dateText; }
    void setDateText(const QString &text);
    QDate calendarDate() const;
    QCalendarWidget *calendar() const;
    bool accepted() const { return m_accepted; }

    // Where the picker goes: at the control's left, just under it, or
    // raised to stay 30 pixels above the bottom of the screen.
    static QPoint PopupPosition(const QRect &controlOnScreen, const QSize &size, int screenHeight);

    void DecShedYear_Click();
    void IncShedYear_Click();
    void DecShedMonth_Click();
    void IncShedMonth_Click();
    void Btn_OkClick();
    void Btn_ClearClick();
    void Btn_CancelClick();

Q_SIGNALS:
    // After " &Ok" or "Effacer la date", once the date went into the edit.
    void dateChosen(const QString &text);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormShow();
    void FormClose();
    void showDate(const QDate &date);
    void updateHeader();

    std::unique_ptr<Ui::SelectDate> m_ui;
    QPointer<QLineEdit> m_control;
    QPointer<DataBinding> m_record;
    QString m_dateText;
    bool m_accepted = false;
    bool m_closed = false;
};

// Opens the date picker on a control without waiting; the record's row is
// put into edit state first. Throws DbError when it cannot be.
TSelectDate *ShowDatePicker(QLineEdit *control, DataBinding *record = nullptr);
