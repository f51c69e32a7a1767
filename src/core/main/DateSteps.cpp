/*
 * Date picker arithmetic: French month names, a month's capitalised header, the start date taken
 * from a control's valid text or else today, month and year steps left to QDate, and the picker's
 * text cut to its first ten characters.
 */
#include "main/DateSteps.h"

#include "storage/TextHelpers.h"

QStringList FrenchMonthNames()
{
    return {QStringLiteral("Janvier"), QStringLiteral("Février"),  QStringLiteral("Mars"),
            QStringLiteral("Avril"),   QStringLiteral("Mai"),      QStringLiteral("Juin"),
            QStringLiteral("Juillet"), QStringLiteral("Août"),     QStringLiteral("Septembre"),
            QStringLiteral("Octobre"), QStringLiteral("Novembre"), QStringLiteral("Décembre")};
}

QString MonthHeaderText(const QDate &date)
{
    if (!date.isValid())
        return {};
    // QDate months run 1 to 12 and the list from 0, so February (2) reads at(1), "Février", shown
    // "FÉVRIER".
    return FrenchMonthNames().at(date.month() - 1).toUpper();
}

QDate DatePickerStartDate(const QString &controlText, const QDate &today)
{
    return IsValidDateText(controlText) ? DisplayToDate(controlText) : today;
}

// QDate keeps the day when it can and otherwise takes the month's last day.
QDate StepMonths(const QDate &date, int months)
{
    return date.addMonths(months);
}

QDate StepYears(const QDate &date, int years)
{
    return date.addYears(years);
}

QString DatePickerText(const QDate &date)
{
    // Only the first ten characters of the display text are kept, the "dd/mm/yyyy" part.
    return DateToDisplay(date).left(10);
}
