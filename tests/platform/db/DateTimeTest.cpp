/*
 * Checks TDateTime, a day count from 1899-12-30 whose fraction is the time of day, through
 * decoding, the valid range of years 1 to 9999, encoding with round trips, Qt conversions, and
 * fixed-format text output and parsing. The parts helper renders decoded values for comparison,
 * and the text tests run under a German locale to show that the output and parsing formats do not
 * follow the locale.
 */
#include "platform/db/DateTime.h"
#include "platform/db/Exceptions.h"

#include "support/LocaleSupport.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

QString parts(TDateTime v) {
    DateTimeParts p;
    // Uses the non-throwing decode, so values outside the range give "invalid" instead of an
    // exception.
    if (!TryDecodeDateTime(v, p))
        return QStringLiteral("invalid");
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d.%03d", p.year, p.month, p.day, p.hour,
                             p.minute, p.second, p.msec);
}

} // namespace

TEST(DateTimeCodec, DecodesDaysSinceOriginIncludingNegativeValues) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "1899-12-30 00:00:00.000"},
        {1.25, "1899-12-31 06:00:00.000"},
        {-1.25, "1899-12-29 06:00:00.000"}, // the fraction is the time even before the origin
        {-0.5, "1899-12-30 12:00:00.000"},
        {2.0, "1900-01-01 00:00:00.000"},
        {41482.5, "2013-07-27 12:00:00.000"},
        {-693593.0, "0001-01-01 00:00:00.000"},
        {2958465.0 + 86399999.0 / 86400000.0, "9999-12-31 23:59:59.999"},
        // Rounding to the millisecond carries into the next calendar day.
        {0.99999999999, "1899-12-31 00:00:00.000"},
        {-1.99999999999, "1899-12-30 00:00:00.000"},
        {41482.0 + 0.1234996 / 86400.0, "2013-07-27 00:00:00.123"},
        {41482.0 + 0.1235004 / 86400.0, "2013-07-27 00:00:00.124"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parts(c.value), QString::fromLatin1(c.text)) << c.value;
}

TEST(DateTimeCodec, RejectsValuesOutsideYears1To9999) {
    for (const double v :
         {-693594.0, 2958466.0, 1e300, -1e300, double(NAN), double(INFINITY), 2958465.9999999999}) {
        EXPECT_FALSE(IsValidDateTime(v)) << v;
        EXPECT_THROW(DecodeDateTime(v), EConvertError) << v;
    }
    EXPECT_TRUE(IsValidDateTime(MinDateTime));
    EXPECT_TRUE(IsValidDateTime(MaxDateTime));
}

TEST(DateTimeCodec, EncodesAndRoundTripsEveryMillisecondField) {
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
    EXPECT_EQ(EncodeDate(2013, 7, 27), 41482.0);
    EXPECT_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), -1.25);
    EXPECT_EQ(EncodeTime(12, 0, 0, 0), 0.5);
    EXPECT_EQ(EncodeDate(1, 1, 1), MinDateTime);
    EXPECT_EQ(EncodeDateTime(9999, 12, 31, 23, 59, 59, 999), MaxDateTime);
    // Steps of 37 reach 999 exactly (27 * 37), so both the smallest and largest millisecond are
    // covered.
    for (int ms = 0; ms < 1000; ms += 37) {
        const TDateTime v = EncodeDateTime(1850, 3, 4, 17, 49, 5, ms);
        const DateTimeParts p = DecodeDateTime(v);
        EXPECT_EQ(p.year, 1850);
        EXPECT_EQ(p.msec, ms);
        EXPECT_EQ(p.second, 5);
    }
    TDateTime r;
    // 2013 is not a leap year, 2012 is; hour 24 and millisecond 1000 are out of range.
    EXPECT_FALSE(TryEncodeDate(2013, 2, 29, r));
    EXPECT_FALSE(TryEncodeDate(0, 1, 1, r));
    EXPECT_FALSE(TryEncodeDate(10000, 1, 1, r));
    EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, r));
    EXPECT_FALSE(TryEncodeTime(0, 0, 0, 1000, r));
    EXPECT_THROW(EncodeDate(2013, 13, 1), EConvertError);
    EXPECT_TRUE(TryEncodeDate(2012, 2, 29, r));
}

TEST(DateTimeCodec, QtConversions) {
    const TDateTime v = EncodeDateTime(2013, 7, 27, 17, 49, 0, 123);
    EXPECT_EQ(DateTimeToQDate(v), QDate(2013, 7, 27));
    EXPECT_EQ(DateTimeToQTime(v), QTime(17, 49, 0, 123));
    // In UTC, converting to QDateTime and back keeps the value exactly.
    EXPECT_EQ(QDateTimeToDateTime(DateTimeToQDateTime(v, Qt::UTC)), v);
    EXPECT_EQ(DateTimeToQDate(-1.25), QDate(1899, 12, 29));
}

TEST(DateTimeText, FixedFormatsWhateverTheLocale) {
    testsupport::ScopedGermanLocale german;
    // Output uses ISO order with dashes and a dot before the milliseconds despite the German
    // locale.
    EXPECT_EQ(DateTimeToStr(EncodeDateTime(2013, 7, 27, 17, 49, 0, 123)),
              QStringLiteral("2013-07-27 17:49:00.123"));
    // A value with no time part prints as a date only, while any time part, even at the origin
    // date, is printed in full.
    EXPECT_EQ(DateTimeToStr(EncodeDate(2013, 7, 27)), QStringLiteral("2013-07-27"));
    EXPECT_EQ(DateTimeToStr(0.5), QStringLiteral("1899-12-30 12:00:00.000"));
    EXPECT_EQ(DateTimeToStr(MinDateTime), QStringLiteral("0001-01-01"));

    const struct {
        const char* text;
        const char* format;
        const char* expected; // nullptr: rejected
    } cases[] = {
        {"2013-07-27", "yyyy-mm-dd", "2013-07-27 00:00:00.000"},
        {" 2013-7-1 ", "yyyy-mm-dd", "2013-07-01 00:00:00.000"},
        {"2013-07-27 17:49", "yyyy-mm-dd", "2013-07-27 17:49:00.000"},
        {"2013-07-27 17:49:05.5", "yyyy-mm-dd", "2013-07-27 17:49:05.500"},
        {"2013-07-27 17:49:05.123456", "yyyy-mm-dd", "2013-07-27 17:49:05.123"},
        {"2013-07-27 23:59:59.9999", "yyyy-mm-dd", "2013-07-28 00:00:00.000"},
        {"17:49:05", "yyyy-mm-dd", "1899-12-30 17:49:05.000"},
        {"27.07.2013", "dd.mm.yyyy", "2013-07-27 00:00:00.000"},
        {"07/27/2013 08:00", "mm/dd/yyyy", "2013-07-27 08:00:00.000"},
        {"27.07.2013", "yyyy-mm-dd", nullptr},
        {"2013-02-30", "yyyy-mm-dd", nullptr},
        {"2013-07-27 24:00", "yyyy-mm-dd", nullptr},
        {"2013-07-27 17:60", "yyyy-mm-dd", nullptr},
        {"2013-07-27x", "yyyy-mm-dd", nullptr},
        {"", "yyyy-mm-dd", nullptr},
        {"17,5", "yyyy-mm-dd", nullptr},
        {"\u0662\u0660\u0661\u0663-07-27", "yyyy-mm-dd", nullptr}, // non-ASCII digits
    };
    for (const auto& c : cases) {
        // Preset so a wrongly accepted text would show a visible value; rejected cases check only
        // the result flag.
        TDateTime v = -1;
        const bool ok =
            TryStrToDateTime(QString::fromUtf8(c.text), v, QString::fromLatin1(c.format));
        if (!c.expected) {
            EXPECT_FALSE(ok) << c.text;
            continue;
        }
        // Stops the test when an accepted case fails, since its value would be meaningless.
        ASSERT_TRUE(ok) << c.text;
        EXPECT_EQ(parts(v), QString::fromLatin1(c.expected)) << c.text;
    }
}
