/*
 * Checks the fixed date-time text format and its reader under a German locale, so that the
 * locale's decimal comma has no effect. A local helper parses text and prints the result back in
 * full, with a zero result shown as "0". Further tests turn plain numbers into dates, where large
 * values are read as Julian day numbers and values out of range are rejected. The last test reads
 * the ISO 8601 extended form, including time zones.
 */
#include "quenta/core/QNDateTime.h"
#include "platform/db/Exceptions.h"
#include "quenta/core/Iso8601.h"

#include "support/LocaleSupport.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The value's full fixed text, or "0" for the value 0 (what StringToDateTime gives on failure).
QString read(const char* text) {
    // Parse failure and the real value 0 both give zero, so "1899-12-30" would also read as "0".
    const TDateTime v = StringToDateTime(QString::fromUtf8(text));
    return v == 0 ? QStringLiteral("0") : DateTimeToString(v);
}

} // namespace

TEST(DateTimeToString, FixedTextsUnderAGermanLocale) {
    testsupport::ScopedGermanLocale german;
    // Milliseconds are the last argument. The output uses dashes, colons and a dot, with three
    // fraction digits.
    const TDateTime v = EncodeDateTime(2013, 7, 27, 17, 49, 0, 123);
    EXPECT_EQ(DateTimeToString(v), QStringLiteral("2013-07-27 17:49:00.123"));
    EXPECT_EQ(DateToString(v), QStringLiteral("2013-07-27"));
    EXPECT_EQ(TimeToString(v), QStringLiteral("17:49:00.123"));
    // Value 0 is midnight on 1899-12-30. For -1.25, the whole part picks the day before and the
    // fraction 0.25 of a day gives 06:00.
    EXPECT_EQ(DateTimeToString(0), QStringLiteral("1899-12-30 00:00:00.000"));
    EXPECT_EQ(DateTimeToString(-1.25), QStringLiteral("1899-12-29 06:00:00.000"));
    EXPECT_EQ(DateToString(MinDateTime), QStringLiteral("0001-01-01"));
    // A value this far past the date range raises an error instead of printing.
    EXPECT_THROW(DateTimeToString(1e10), EConvertError);
    // Reading under the same locale: "." stays the decimal separator.
    EXPECT_EQ(read("41482.5"), QStringLiteral("2013-07-27 12:00:00.000"));
    // The comma form is rejected, so the reader does not follow the locale's decimal comma.
    EXPECT_EQ(read("41482,5"), QStringLiteral("0"));
}

// Each row gives an input and the full text expected, or "0" for a rejection. Blanks are trimmed
// and missing parts count as zero. Years need four digits, and month and day need two. Times need
// hours and minutes within range. Digits after the seconds' dot are a fraction. Plain numbers are
// date values, and the T form takes either letter case.
TEST(StringToDateTime, Table) {
    testsupport::ScopedGermanLocale german;
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"2013-07-27 17:49:00.123", "2013-07-27 17:49:00.123"},
        {"  2013-07-27 17:49:00.123  ", "2013-07-27 17:49:00.123"},
        {"2013-07-27", "2013-07-27 00:00:00.000"},
        {"2013-07-27 17:49", "2013-07-27 17:49:00.000"},
        {"2013-07-27 17:4905", "2013-07-27 17:49:05.000"}, // the 2nd ":" is optional
        {"2013-07-27 1749", "0"},
        {"2013-07-27 17:49:05", "2013-07-27 17:49:05.000"},
        {"2013-07-27 17:49:05 123", "2013-07-27 17:49:05.123"},
        {"17:49", "1899-12-30 17:49:00.000"},
        {"17:49:05.5", "1899-12-30 17:49:05.500"}, // a fraction of a second, not 5 ms
        {"17:49:05.05", "1899-12-30 17:49:05.050"},
        {"17:49:05.123456", "1899-12-30 17:49:05.123"},
        {"2013-7-27", "0"},
        {"13-07-27", "0"},
        {"2013-02-30", "0"},
        {"2013-07-27 25:00", "0"},
        {"2013-07-27 17:60", "0"},
        {"2013-07-27 17", "0"},
        {"17;49", "0"},
        {"", "0"},
        {"   ", "0"},
        {"garbage", "0"},
        {"2456501", "2013-07-27 12:00:00.000"}, // above 219140: a Julian day number
        {"41482.5", "2013-07-27 12:00:00.000"}, // the native value
        {"-1.25", "1899-12-29 06:00:00.000"},
        {"1e300", "0"}, // out of range
        {"3000000", "3501-08-15 12:00:00.000"},
        {"6000000", "0"}, // a Julian day after 9999
        {"2013-07-27T17:49:00Z", "2013-07-27 17:49:00.000"},
        {"2013-07-27T17:49:00.25", "2013-07-27 17:49:00.250"},
        {"2013-07-27t17:49:00z", "2013-07-27 17:49:00.000"},
        {"2013-07-27T25:00:00", "0"},
        {"Tuesday", "0"},
    };
    // Each failure is streamed with its input text, so the failing row can be identified.
    for (const auto& c : cases)
        EXPECT_EQ(read(c.text), QString::fromLatin1(c.expected)) << c.text;
}

// Values up to the limit come back unchanged. 2456501 is above it and is shifted by
// JulianDayDelta, and JulianDayDelta itself converts to zero. Huge, very negative, NaN and
// infinite inputs raise EConvertError.
TEST(FloatToDateTime, JulianDaysAndRangeCheck) {
    EXPECT_EQ(FloatToDateTime(41482.5), 41482.5);
    EXPECT_EQ(FloatToDateTime(2456501.0), 2456501.0 - JulianDayDelta);
    EXPECT_EQ(JulianDayToDateTime(JulianDayDelta), 0.0);
    EXPECT_EQ(FloatToDateTime(219140), 219140); // not above the limit: the native value
    for (const double bad : {1e300, -1e7, 5373484.5 + 1, double(NAN), double(INFINITY)})
        EXPECT_THROW(FloatToDateTime(bad), EConvertError) << bad;
}

// Unlike the general reader, this one throws on bad input. Fractions are rounded to milliseconds,
// so .1239 gives .124 and 23:59:59.9999 carries into the next day.
TEST(Iso8601, ReadsTheExtendedForm) {
    const struct {
        const char* text;
        const char* expected; // nullptr: rejected
    } cases[] = {
        {"2013-07-27", "2013-07-27 00:00:00.000"},
        {"2013-07-27T17:49:00", "2013-07-27 17:49:00.000"},
        {"2013-07-27T17:49", "2013-07-27 17:49:00.000"},
        {"2013-07-27T17:49:00.1239", "2013-07-27 17:49:00.124"},
        {"2013-07-27T23:59:59.9999", "2013-07-28 00:00:00.000"},
        {"0001-01-01T00:00:00", "0001-01-01 00:00:00.000"},
        {"2013-13-27T17:49:00", nullptr},
        {"2013-07-27X17:49:00", nullptr},
        {"2013-07-27T17:49:00+", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromLatin1(c.text);
        if (!c.expected) {
            EXPECT_THROW(TIso8601::DateTimeFromIso8601(text), EConvertError) << c.text;
            continue;
        }
        EXPECT_EQ(DateTimeToString(TIso8601::DateTimeFromIso8601(text)),
                  QString::fromLatin1(c.expected))
            << c.text;
    }
    // A zone converts to local time: two spellings of one instant read the same.
    EXPECT_EQ(TIso8601::DateTimeFromIso8601(QStringLiteral("2013-07-27T17:49:00+02:00")),
              TIso8601::DateTimeFromIso8601(QStringLiteral("2013-07-27T15:49:00Z")));
    // The expected text is built by Qt from the same UTC instant in the local zone, so the check
    // holds in any zone the test runs in.
    const QDateTime local = QDateTime(QDate(2013, 7, 27), QTime(15, 49), Qt::UTC).toLocalTime();
    EXPECT_EQ(
        DateTimeToString(TIso8601::DateTimeFromIso8601(QStringLiteral("2013-07-27T15:49:00Z"))),
        local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
}
