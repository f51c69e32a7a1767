#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

// The arithmetic of the date picker: where it starts, its month and year
// steps, and the French month names it (and the month list) shows.

// "Janvier" ... "Décembre".
QStringList FrenchMonthNames();
// The month's name in capitals, as the picker's header shows it ("FÉVRIER").
QString MonthHeaderText(const QDate &date);

// The date a picker opens on: the control's text when it is a valid date
// (IsValidDateText), else today.
QDate DatePickerStartDate(const QString &controlText, const QDate &today = QDate::currentDate());
// One month (or year) back or forward, by a signed number of steps: the day
// stays, reduced to the target month's last day when that month is shorter
// (29 February of a leap year goes to 28 February).
QDate StepMonths(const QDate &date, int months);
QDate StepYears(const QDate &date, int years);
// The text the picker gives back on OK: "dd/mm/yyyy".
QString DatePickerText(const QDate &date);
