/*
 * Tests the formatting routines FormatText, FormatFloat and FormatDateTime against settings built
 * from a locale, and date parsing with TryTextToDateTime. Most cases use Fixed(), an en-US base
 * whose date layout, time layout and date separator are overridden so the expected strings are the
 * same on any machine. LocaleRules instead shows what a German locale contributes to the settings.
 */
#include "platform/db/FormatSettings.h"
#include "platform/db/Exceptions.h"

#include <gtest/gtest.h>

namespace {

// Fixed rules, so that the cases read the same on every machine.
TFormatSettings Fixed() {
    TFormatSettings s =
        TFormatSettings::FromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    // Overriding after FromLocale keeps the English month and day names but makes the date and
    // time layouts fixed.
    s.ShortDateFormat = QStringLiteral("yyyy-mm-dd");
    s.LongTimeFormat = QStringLiteral("hh:nn:ss");
    s.DateSeparator = QLatin1Char('-');
    return s;
}

} // namespace

TEST(FormatSettings, FormatText) {
    struct TCase {
        const char* Format;
        std::vector<TFormatArg> Args;
        const char* Expected;
    };
    // Width pads on the left, "-" pads on the right, and a precision on %d pads with zeros: 1 in
    // %-5d gives "1    " and 3 in %.4d gives "0003". An index such as %1:s picks an argument. %u
    // shows -1 in its unsigned 32-bit form, 4294967295. %*d takes the width, 4, from the argument
    // before the value 7.
    const TCase cases[] = {
        {"%d|%5d|%-5d|%.4d",
         {TFormatArg::FromInt(-7), TFormatArg::FromInt(42), TFormatArg::FromInt(1),
          TFormatArg::FromInt(3)},
         "-7|   42|1    |0003"},
        {"%s and %1:s %0:s", {TFormatArg::FromText("a"), TFormatArg::FromText("b")}, "a and b a"},
        {"%.2f|%n|%e",
         {TFormatArg::FromFloat(2.005), TFormatArg::FromFloat(1234567.5),
          TFormatArg::FromFloat(1500)},
         "2.00|1,234,567.50|1.50000000000000E+003"},
        {"%x|%.4X|%u|%%",
         {TFormatArg::FromInt(255), TFormatArg::FromInt(10), TFormatArg::FromInt(-1)},
         "FF|000A|4294967295|%"},
        {"%g|%*d",
         {TFormatArg::FromFloat(0.1), TFormatArg::FromInt(4), TFormatArg::FromInt(7)},
         "0.1|   7"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(FormatText(QString::fromUtf8(c.Format), c.Args, Fixed()),
                  QString::fromUtf8(c.Expected))
            << c.Format;
    // Each of these throws EConvertError: %d and %s given a float argument, a lone %, and an
    // unknown specifier.
    for (const char* bad : {"%d", "%s", "%", "%z"}) {
        const std::vector<TFormatArg> args = {TFormatArg::FromFloat(1)};
        EXPECT_THROW(FormatText(QString::fromUtf8(bad), args, Fixed()), EConvertError) << bad;
    }
}

TEST(FormatSettings, FormatFloat) {
    struct TCase {
        const char* Format;
        double Value;
        const char* Expected;
    };
    // Sections separated by ";" give the layouts for positive, negative and zero values, and the
    // negative one is used without its minus sign, so -5 becomes "(5)". -0.001 rounds to zero at
    // two places and prints no sign. An empty format gives the general form, "#" with 0 prints
    // nothing, and 2.5 under "0" rounds up to 3.
    const TCase cases[] = {
        {"0.00", 3.14159, "3.14"},
        {"#,##0.00", -1234567.891, "-1,234,567.89"},
        {"#.##", 0.5, ".5"},
        {"0.###", 2.5, "2.5"},
        {"000", 7, "007"},
        {"0.00E+00", 12345, "1.23E+04"},
        {"0.0E-0", 0.00123, "1.2E-3"},
        {"0;(0);zero", -5, "(5)"},
        {"0;(0);zero", 0, "zero"},
        {"\"Total: \"0", 12, "Total: 12"},
        {"0.00", -0.001, "0.00"},
        {"", 1.5, "1.5"},
        {"#", 0, ""},
        {"0", 2.5, "3"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(FormatFloat(QString::fromUtf8(c.Format), c.Value, Fixed()),
                  QString::fromUtf8(c.Expected))
            << c.Format << " " << c.Value;
}

TEST(FormatSettings, FormatDateTime) {
    const TDateTime when = EncodeDateTime(2024, 3, 5, 14, 7, 9, 45);
    struct TCase {
        const char* Format;
        const char* Expected;
    };
    // Here "nn" is minutes, "mm" right after an hour is minutes too, "/" prints the DateSeparator
    // ("-"), and quoted text is copied literally, so the quoted pieces 'o' and 'clock' join to
    // "oclock". "c" is the short date plus the long time, and the check after the loop shows the
    // time left off when the value has no time part.
    const TCase cases[] = {
        {"yyyy-mm-dd hh:nn:ss.zzz", "2024-03-05 14:07:09.045"},
        {"d/m/yy h:n:s", "5-3-24 14:7:9"},
        {"dddd, mmmm d", "Tuesday, March 5"},
        {"ddd mmm", "Tue Mar"},
        {"hh:mm am/pm", "02:07 pm"},
        {"h a/p", "2 p"},
        {"\"at\" hh 'o''clock'", "at 14 oclock"},
        {"c", "2024-03-05 14:07:09"},
        {"ddddd", "2024-03-05"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.Format), when, Fixed()),
                  QString::fromUtf8(c.Expected))
            << c.Format;
    EXPECT_EQ(FormatDateTime(QStringLiteral("c"), EncodeDate(2024, 3, 5), Fixed()),
              QStringLiteral("2024-03-05"));
}

// Layouts and names follow the locale; the decimal separator stays ".".
TEST(FormatSettings, LocaleRules) {
    const TFormatSettings german =
        TFormatSettings::FromLocale(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(german.DecimalSeparator, QLatin1Char('.'));
    // The short date layout comes from the locale in this unit's own tokens, and the month names
    // are indexed from zero, so index 2 is March.
    EXPECT_EQ(german.ShortDateFormat, QStringLiteral("dd.mm.yyyy"));
    EXPECT_EQ(german.DateSeparator, QLatin1Char('.'));
    EXPECT_EQ(german.LongMonthNames.value(2), QStringLiteral("März"));
    EXPECT_EQ(FormatFloat(QStringLiteral("0.00"), 1.5, german), QStringLiteral("1.50"));
    EXPECT_EQ(FormatDateTime(QStringLiteral("ddddd"), EncodeDate(2024, 3, 5), german),
              QStringLiteral("05.03.2024"));

    struct TCase {
        const char* Text;
        bool Ok;
        const char* Expected;
    };
    // Parsing follows the German day.month.year order. A time alone gives day zero, shown as
    // 1899-12-30, while the ISO layout, a 31st of February and empty text all fail.
    const TCase cases[] = {
        {"05.03.2024", true, "2024-03-05 00:00:00"},
        {"5.3.2024 14:07", true, "2024-03-05 14:07:00"},
        {"14:07:09", true, "1899-12-30 14:07:09"},
        {"2024-03-05", false, ""},
        {"31.02.2024", false, ""},
        {"", false, ""},
    };
    for (const TCase& c : cases) {
        TDateTime value = 0;
        ASSERT_EQ(TryTextToDateTime(QString::fromUtf8(c.Text), value, german), c.Ok) << c.Text;
        if (c.Ok) {
            EXPECT_EQ(FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), value, german),
                      QString::fromUtf8(c.Expected))
                << c.Text;
        }
    }
}
