#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

// A date-time value: days since 1899-12-30 00:00 with the time of day as the fraction.
// Files and settings store this number, so its meaning is fixed:
// - 1.25 is 1899-12-31 06:00; negative values count days before the origin and their
//   fraction is still the time of day (-1.25 is 1899-12-29 06:00, not 1899-12-28 18:00);
// - values are read to the nearest millisecond; a time that rounds to 24:00 carries into
//   the next calendar day;
// - the valid range is 0001-01-01 00:00:00.000 to 9999-12-31 23:59:59.999.
using TDateTime = double;

inline constexpr qint64 MSecsPerDay = 86400000;
inline constexpr TDateTime MinDateTime = -693593.0;                           // 0001-01-01
inline constexpr TDateTime MaxDateTime = 2958465.0 + 86399999.0 / 86400000.0; // 9999-12-31 end
inline constexpr int MinYear = 1;
inline constexpr int MaxYear = 9999;

struct DateTimeParts {
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int msec = 0;
};

// True when the value is finite and inside the range above.
bool IsValidDateTime(double value);

// Encoding: false (Try*) or EConvertError for fields out of range (month 13, Feb 30, hour
// 24, year 0 or 10000...).
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result);
bool TryEncodeDateTime(const DateTimeParts& parts, TDateTime& result);
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec);
// A date (whole days) and a time of day (fraction in [0, 1)) joined by the sign rule above.
TDateTime ComposeDateTime(TDateTime date, TDateTime time);

// Decoding: false (Try*) or EConvertError for a value out of range or not finite.
bool TryDecodeDateTime(TDateTime value, DateTimeParts& parts);
DateTimeParts DecodeDateTime(TDateTime value);

// Conversions to and from Qt's types (the calendar date and wall-clock time, no time zone).
QDate DateTimeToQDate(TDateTime value);
QTime DateTimeToQTime(TDateTime value);
QDateTime DateTimeToQDateTime(TDateTime value, Qt::TimeSpec spec = Qt::LocalTime);
bool TryQDateTimeToDateTime(const QDateTime& value, TDateTime& result);
TDateTime QDateTimeToDateTime(const QDateTime& value);

// The process's fixed text of a value: "yyyy-mm-dd", followed by " hh:nn:ss.zzz" when the
// time is not midnight. Never follows the user's locale.
QString DateTimeToStr(TDateTime value);

// Reads a date and/or time in a fixed layout whatever the locale:
//   [date] [hh:nn[:ss[.z...]]]
// The date's field order and separator come from dateFormat ("yyyy-mm-dd", "dd.mm.yyyy",
// "mm/dd/yyyy": the order of the letters y, m, d; the separator is the first character that
// is not a lower-case ASCII letter). Fields may have fewer digits than the format ("2013-7-1").
// The fraction of a second is a decimal fraction ("5.5" is 500 ms), rounded to milliseconds.
// Surrounding blanks are ignored. False for anything else.
bool TryStrToDateTime(const QString& text, TDateTime& result,
                      const QString& dateFormat = QStringLiteral("yyyy-mm-dd"));
