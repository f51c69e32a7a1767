/*
 * Pins down the storage text helpers: line splitting, accent folding, file-name and space cleanup,
 * zero padding, number and decimal-separator checks, and conversions between display, ISO and
 * variant forms of dates. Most tests run a table of input/expected pairs through one helper.
 * SCOPED_TRACE tags each failure with its input, so one failing row does not hide the others. The
 * tests share no state. The decimal test reads the system locale when it runs, so it holds under
 * any locale.
 */
#include "storage/TextHelpers.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

// One input and its expected output, for the helpers that map a string to a string.
struct TextCase
{
    QString input;
    QString expected;
};

} // namespace

// A break is a CR LF pair, a lone LF or a lone CR. A final break adds no empty line ("a\r\n" gives
// one line), but "\r\n" alone gives one empty line and an empty text gives none. In "a\n\r" the LF
// and the CR are two breaks, not one CR LF pair, so the text gives "a" and "".
TEST(TextHelpersTest, SplitLinesEndsLinesOnCrLfLfOrCr)
{
    const struct
    {
        QString text;
        QStringList lines;
    } cases[] = {
        {"", {}},         {"a", {"a"}},   {"a\r\nb", {"a", "b"}},         {"a\nb\rc", {"a", "b", "c"}},
        {"a\r\n", {"a"}}, {"\r\n", {""}}, {"a\r\n\r\nb", {"a", "", "b"}}, {"a\n\r", {"a", ""}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(SplitLines(c.text), c.lines);
    }
}

// Only lower-case accented letters lose their accent; capitals pass through, so "Évènement" keeps
// É and folds è. ñ is kept, so only the listed letters count as foldable.
TEST(TextHelpersTest, FoldAccentsFoldsLowerCaseLettersOnly)
{
    const TextCase cases[] = {
        {"Brightfen Gazeta", "Brightfen Gazeta"},   {"Évènement", "Évenement"},
        {"éèêëàâäùûüôöîïç", "eeeeaaauuuooiic"},     {"ÉÈÊËÀÂÄÙÛÜÔÖÎÏÇ", "ÉÈÊËÀÂÄÙÛÜÔÖÎÏÇ"},
        {"Noël à Orléans, ñ", "Noel a Orleans, ñ"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FoldAccents(c.input), c.expected);
}

TEST(TextHelpersTest, SafeFileNameReplacesForbiddenCharacters)
{
    EXPECT_EQ(SafeFileName(R"(a/b\c:d*e?f"g<h>i|j.txt)"), QString("a_b_c_d_e_f_g_h_i_j.txt"));
    EXPECT_EQ(SafeFileName("Le Monde - été.txt"), QString("Le Monde - été.txt"));
}

// Only the space character is trimmed, never a tab. A text made only of spaces shrinks to one
// space instead of becoming empty; an empty text stays empty.
TEST(TextHelpersTest, TrimFunctionsKeepOneSpaceOfABlankText)
{
    const struct
    {
        QString input;
        QString both, leading, trailing;
    } cases[] = {
        {"  a b  ", "a b", "a b  ", "  a b"}, {"a", "a", "a", "a"}, {"   ", " ", " ", " "}, {"", "", "", ""},
        {"\ta\t", "\ta\t", "\ta\t", "\ta\t"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        EXPECT_EQ(TrimSpaces(c.input), c.both);
        EXPECT_EQ(TrimLeadingSpaces(c.input), c.leading);
        EXPECT_EQ(TrimTrailingSpaces(c.input), c.trailing);
    }
}

// Only the leading run of zeros goes, and an all-zero text keeps one "0". "0a0" shows that
// stripping stops at the first non-zero character, whether it is a digit or not.
TEST(TextHelpersTest, TrimLeadingZeros)
{
    const TextCase cases[] = {{"0042", "42"}, {"000", "0"}, {"0a0", "a0"}, {"100", "100"}, {"", ""}};
    for (const auto &c : cases)
        EXPECT_EQ(TrimLeadingZeros(c.input), c.expected);
}

// CaptionFromTitle drops the leading spaces and turns each doubled apostrophe into one.
// CommaToPoint replaces every comma, not only the first.
TEST(TextHelpersTest, SmallTextConversions)
{
    EXPECT_EQ(CaptionFromTitle("   L''Express d''hier"), QString("L'Express d'hier"));
    EXPECT_EQ(DoubleAmpersands("Arts & Lettres & Co"), QString("Arts && Lettres && Co"));
    EXPECT_EQ(CommaToPoint("1,2,3"), QString("1.2.3"));
    EXPECT_EQ(CountChar("a/b/c/", u'/'), 3);
    EXPECT_EQ(CountChar("", u'/'), 0);
}

// Texts of five characters or fewer come back untouched even when they hold breaks. Longer ones
// lose every CR and LF, with no space put in their place.
TEST(TextHelpersTest, RemoveLineBreaksOnlyFromTextsLongerThanFive)
{
    const TextCase cases[] = {
        {"a\r\nb", "a\r\nb"},   // 4 characters: unchanged
        {"abc\r\n", "abc\r\n"}, // 5 characters: unchanged
        {"abcd\r\n", "abcd"},
        {"ligne 1\r\nligne 2\nligne 3\r", "ligne 1ligne 2ligne 3"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RemoveLineBreaks(c.input), c.expected);
}

// One outer pair is removed, and only when the text both starts and ends with a quote. A single
// quote character starts and ends the text but is no pair, so it stays. "\"\"x\"\"" loses one pair
// only.
TEST(TextHelpersTest, StripQuotesRemovesAPairNeverALoneQuote)
{
    const TextCase cases[] = {
        {"\"abc\"", "abc"}, {"\"abc", "\"abc"}, {"abc\"", "abc\""}, {"abc", "abc"}, {"\"\"x\"\"", "\"x\""},
        {"\"", "\""},       {"\"\"", ""},       {"", ""},           {"5\"", "5\""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(StripQuotes(c.input), c.expected);
}

// Only tabs at the very start count: a space before the tab gives 0, and tabs after the first
// other character stay in the text.
TEST(TextHelpersTest, LeadingTabs)
{
    EXPECT_EQ(LeadingTabCount("\t\tMagazine\tTitre"), 2);
    EXPECT_EQ(StripLeadingTabs("\t\tMagazine\tTitre"), QString("Magazine\tTitre"));
    EXPECT_EQ(LeadingTabCount(" \tA"), 0);
    EXPECT_EQ(LeadingTabCount(""), 0);
}

// The width is capped at eight, so 7 with width 20 gives "00000007". A number already wider than
// the width is never cut (123456789 stays nine digits), width 0 still gives "0", and a negative
// number comes back without padding.
TEST(TextHelpersTest, ZeroPadPadsUpToEightDigits)
{
    const struct
    {
        qint64 number;
        int width;
        QString expected;
    } cases[] = {
        {42, 5, "00042"},      {42, 1, "42"},       {123456789, 12, "123456789"}, {0, 3, "000"},
        {0, 0, "0"},           {7, 20, "00000007"}, {1234567, 8, "01234567"},     {12345678, 9, "12345678"},
        {999999, 6, "999999"}, {-5, 4, "-5"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.number) + " / " + std::to_string(c.width));
        EXPECT_EQ(ZeroPad(c.number, c.width), c.expected);
    }
}

// Spaces around the number and an exponent are accepted. A single comma is read as a decimal point
// ("1,5" and "-3,25" pass), but a second comma or point fails. Inner spaces, "inf", "nan" and
// trailing letters are rejected.
TEST(TextHelpersTest, IsNumberTextReadsTheFirstCommaAsAPoint)
{
    const struct
    {
        QString text;
        bool expected;
    } cases[] = {
        {"12", true},     {"1,5", true},  {"1.5", true},  {"-3,25", true},  {"2.81", true},   {"1e3", true},
        {" 7 ", true},    {"", false},    {"abc", false}, {"1,5,3", false}, {"1.2.3", false}, {",", false},
        {"1 000", false}, {"inf", false}, {"nan", false}, {"12a", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(IsNumberText(c.text), c.expected);
    }
}

TEST(TextHelpersTest, ToLocalDecimalReplacesOneSeparator)
{
    // The expectations are built from the locale that runs the test, so they hold whatever its
    // decimal point is.
    const QString dp = QLocale::system().decimalPoint();
    EXPECT_EQ(ToLocalDecimal("1,5"), "1" + dp + "5");
    EXPECT_EQ(ToLocalDecimal("1.5"), "1" + dp + "5");
    // With both a point and a comma present, only the comma is replaced and the point is left. A
    // text with no separator is unchanged.
    EXPECT_EQ(ToLocalDecimal("1.5,2"), "1.5" + dp + "2");
    EXPECT_EQ(ToLocalDecimal("12"), QString("12"));
}

// Only the exact dd/mm/yyyy form passes: two-digit day and month, slashes, nothing after the year.
// The day must exist on the calendar (29/02 in 2008 but not in 2007), and the year must lie
// between 1900 and 2099.
TEST(TextHelpersTest, IsValidDateText)
{
    const struct
    {
        QString text;
        bool expected;
    } cases[] = {
        {"29/02/2008", true},  {"01/01/1900", true},  {"31/12/2099", true},   {"07/03/2008", true},
        {"31/04/2008", false}, {"29/02/2007", false}, {"01/01/1899", false},  {"01/01/2100", false},
        {"00/01/2008", false}, {"01/13/2008", false}, {"1/1/2008", false},    {"01-01-2008", false},
        {"aa/01/2008", false}, {"+1/01/2008", false}, {"01/01/2008 ", false}, {"", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(IsValidDateText(c.text), c.expected);
    }
}

// DateToDisplay writes dd/MM/yyyy and gives an empty string for an invalid date. DisplayToDate is
// looser: it accepts one-digit day and month, but gives an invalid date for an impossible day, ISO
// order or an empty text.
TEST(TextHelpersTest, DisplayDates)
{
    EXPECT_EQ(DateToDisplay(QDate(2008, 3, 7)), QString("07/03/2008"));
    EXPECT_EQ(DateToDisplay(QDate()), QString());
    EXPECT_EQ(DisplayToDate("07/03/2008"), QDate(2008, 3, 7));
    EXPECT_EQ(DisplayToDate("7/3/2008"), QDate(2008, 3, 7));
    EXPECT_FALSE(DisplayToDate("31/02/2008").isValid());
    EXPECT_FALSE(DisplayToDate("2008-03-07").isValid());
    EXPECT_FALSE(DisplayToDate("").isValid());
}

// Accepted: a date alone (read as midnight), a space or T before the time, and optional seconds
// and milliseconds. An impossible day or hour, or the display form, gives an invalid value.
TEST(TextHelpersTest, IsoDatesAcceptEveryStoredForm)
{
    const struct
    {
        QString text;
        QDateTime expected;
    } cases[] = {
        {"2008-03-07", QDateTime(QDate(2008, 3, 7), QTime(0, 0))},
        {"2008-03-07 13:45:10", QDateTime(QDate(2008, 3, 7), QTime(13, 45, 10))},
        {"2008-03-07T13:45:10", QDateTime(QDate(2008, 3, 7), QTime(13, 45, 10))},
        {"2008-03-07 13:45:10.250", QDateTime(QDate(2008, 3, 7), QTime(13, 45, 10, 250))},
        {"2008-03-07 13:45", QDateTime(QDate(2008, 3, 7), QTime(13, 45))},
        {"", QDateTime()},
        {"2008-02-30", QDateTime()},
        {"2008-03-07 25:00:00", QDateTime()},
        {"07/03/2008", QDateTime()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const QDateTime parsed = IsoToDateTime(c.text);
        // Invalid QDateTime values are compared only by validity; full equality is checked just
        // for valid ones.
        EXPECT_EQ(parsed.isValid(), c.expected.isValid());
        if (c.expected.isValid()) {
            EXPECT_EQ(parsed, c.expected);
        }
        // Comparing with the date of each expected value also requires a null date from IsoToDate
        // wherever the text is invalid.
        EXPECT_EQ(IsoToDate(c.text), c.expected.date());
    }
    EXPECT_EQ(DateToIso(QDate(2008, 3, 7)), QString("2008-03-07"));
    // The time is written zero-padded after a single space, the same form IsoToDateTime reads
    // back.
    EXPECT_EQ(DateTimeToIso(QDateTime(QDate(2008, 3, 7), QTime(9, 5, 1))), QString("2008-03-07 09:05:01"));
    EXPECT_EQ(DateToIso(QDate()), QString());
}

TEST(TextHelpersTest, VariantToDateTimeTakesTextOrParsedValues)
{
    const QDateTime noon(QDate(2008, 3, 7), QTime(12, 0));
    EXPECT_FALSE(VariantToDateTime(QVariant()).isValid());
    EXPECT_FALSE(VariantToDateTime(QVariant(QString())).isValid());
    // This variant holds a QDateTime of its default, invalid value; that must stay invalid rather
    // than be taken as a real time.
    EXPECT_FALSE(VariantToDateTime(QVariant(QMetaType(QMetaType::QDateTime))).isValid());
    EXPECT_FALSE(VariantToDateTime(QVariant(42)).isValid());
    EXPECT_EQ(VariantToDateTime(QVariant(noon)), noon);
    // A QDate becomes that day at midnight. Text, as a QString or a QByteArray, is parsed with
    // either separator. VariantToDate keeps only the date part.
    EXPECT_EQ(VariantToDateTime(QVariant(QDate(2008, 3, 7))), QDateTime(QDate(2008, 3, 7), QTime(0, 0)));
    EXPECT_EQ(VariantToDateTime(QVariant(QString("2008-03-07 12:00:00"))), noon);
    EXPECT_EQ(VariantToDateTime(QVariant(QByteArray("2008-03-07T12:00:00"))), noon);
    EXPECT_EQ(VariantToDate(QVariant(QString("2008-03-07 12:00:00"))), QDate(2008, 3, 7));
    EXPECT_EQ(VariantToDate(QVariant(noon)), QDate(2008, 3, 7));
    EXPECT_FALSE(VariantToDate(QVariant()).isValid());
}
