/*
 * Converts between TDateTime, a double of whole days from the origin 1899-12-30 plus the time of
 * day as a fraction, and calendar parts, Qt dates and text. split and join are the two ends: split
 * takes a value to a day index and milliseconds after midnight, and join builds a value back from
 * them. Days become dates through Qt's Julian day numbers offset by OriginJulianDay. Each Try
 * function returns false on bad input, and its plain counterpart throws EConvertError.
 * TryStrToDateTime takes its date field order and separator from a format string.
 */
#include "platform/db/DateTime.h"

#include "platform/db/Exceptions.h"

#include <QRegularExpression>

#include <cmath>

namespace {

// Julian day number (Qt's, counted at noon) of the origin 1899-12-30.
constexpr qint64 OriginJulianDay = 2415019;
constexpr qint64 MinDay = -693593; // 0001-01-01
constexpr qint64 MaxDay = 2958465; // 9999-12-31

// Day indexes outside years 1 to 9999 are rejected before Qt is asked.
bool dayToDate(qint64 day, QDate& date) {
    if (day < MinDay || day > MaxDay)
        return false;
    date = QDate::fromJulianDay(OriginJulianDay + day);
    return date.isValid();
}

// Splits a value into its calendar day index and the time of day in milliseconds.
bool split(TDateTime value, qint64& day, qint64& msec) {
    // A loose range check, which also rejects NaN and infinities, keeps the cast to qint64
    // meaningful. The exact limit is checked on the resulting day.
    if (!std::isfinite(value) || value < MinDay - 1.0 || value > MaxDay + 2.0)
        return false;
    const double whole = std::trunc(value);
    day = static_cast<qint64>(whole);
    // The fraction's absolute value is used because, before the origin, the time counts forward
    // from the day's start. For -1.25, trunc gives day -1 and the fraction 0.25 gives 06:00.
    msec = std::llround(std::fabs(value - whole) * static_cast<double>(MSecsPerDay));
    if (msec >= MSecsPerDay) { // 23:59:59.9996 reads as midnight of the next day
        msec -= MSecsPerDay;
        ++day;
    }
    return day >= MinDay && day <= MaxDay;
}

// The value of calendar day index `day` at `msec` after midnight.
TDateTime join(qint64 day, qint64 msec) {
    return ComposeDateTime(static_cast<double>(day),
                           static_cast<double>(msec) / static_cast<double>(MSecsPerDay));
}

[[noreturn]] void invalidArgument(const QString& what) {
    throw EConvertError(what);
}

QString twoDigits(int v) {
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

} // namespace

bool IsValidDateTime(double value) {
    qint64 day, msec;
    return split(value, day, msec);
}

bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
    if (year < MinYear || year > MaxYear || !QDate::isValid(year, month, day))
        return false;
    // A date is a whole number. For example, 1900-01-01 lies two Julian days after the origin and
    // encodes as 2.0.
    result = static_cast<double>(QDate(year, month, day).toJulianDay() - OriginJulianDay);
    return true;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        msec < 0 || msec > 999)
        return false;
    // Milliseconds since midnight; for 06:00 that is 21600000, and the result is that share of a
    // day.
    const qint64 total = ((hour * 60LL + minute) * 60LL + second) * 1000LL + msec;
    result = static_cast<double>(total) / static_cast<double>(MSecsPerDay);
    return true;
}

bool TryEncodeDateTime(const DateTimeParts& p, TDateTime& result) {
    TDateTime date, time;
    if (!TryEncodeDate(p.year, p.month, p.day, date) ||
        !TryEncodeTime(p.hour, p.minute, p.second, p.msec, time))
        return false;
    result = ComposeDateTime(date, time);
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime r;
    if (!TryEncodeDate(year, month, day, r))
        invalidArgument(QStringLiteral("Invalid argument to date encode"));
    return r;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
    TDateTime r;
    if (!TryEncodeTime(hour, minute, second, msec, r))
        invalidArgument(QStringLiteral("Invalid argument to time encode"));
    return r;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec) {
    return ComposeDateTime(EncodeDate(year, month, day), EncodeTime(hour, minute, second, msec));
}

TDateTime ComposeDateTime(TDateTime date, TDateTime time) {
    // Before the origin the time still counts forward within its day.
    return date < 0 ? date - time : date + time;
}

bool TryDecodeDateTime(TDateTime value, DateTimeParts& parts) {
    qint64 day, msec;
    QDate date;
    if (!split(value, day, msec) || !dayToDate(day, date))
        return false;
    parts.year = date.year();
    parts.month = date.month();
    parts.day = date.day();
    // msec was reduced below one day by split, so the hour stays within 0..23.
    parts.hour = static_cast<int>(msec / 3600000);
    parts.minute = static_cast<int>(msec / 60000 % 60);
    parts.second = static_cast<int>(msec / 1000 % 60);
    parts.msec = static_cast<int>(msec % 1000);
    return true;
}

DateTimeParts DecodeDateTime(TDateTime value) {
    DateTimeParts parts;
    if (!TryDecodeDateTime(value, parts))
        invalidArgument(QStringLiteral("Invalid date-time value %1").arg(value, 0, 'g', 17));
    return parts;
}

QDate DateTimeToQDate(TDateTime value) {
    const DateTimeParts p = DecodeDateTime(value);
    return QDate(p.year, p.month, p.day);
}

QTime DateTimeToQTime(TDateTime value) {
    const DateTimeParts p = DecodeDateTime(value);
    return QTime(p.hour, p.minute, p.second, p.msec);
}

QDateTime DateTimeToQDateTime(TDateTime value, Qt::TimeSpec spec) {
    const DateTimeParts p = DecodeDateTime(value);
    return QDateTime(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second, p.msec),
                     spec);
}

bool TryQDateTimeToDateTime(const QDateTime& value, TDateTime& result) {
    if (!value.isValid())
        return false;
    const QDate d = value.date();
    const QTime t = value.time();
    return TryEncodeDateTime(
        {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec()}, result);
}

TDateTime QDateTimeToDateTime(const QDateTime& value) {
    TDateTime r;
    if (!TryQDateTimeToDateTime(value, r))
        invalidArgument(QStringLiteral("Invalid date-time value"));
    return r;
}

QString DateTimeToStr(TDateTime value) {
    const DateTimeParts p = DecodeDateTime(value);
    QString s = QStringLiteral("%1-%2-%3")
                    .arg(p.year, 4, 10, QLatin1Char('0'))
                    .arg(twoDigits(p.month), twoDigits(p.day));
    // The time part is written only when some component is nonzero, so midnight prints as the bare
    // date.
    if (p.hour || p.minute || p.second || p.msec)
        s += QStringLiteral(" %1:%2:%3.%4")
                 .arg(twoDigits(p.hour), twoDigits(p.minute), twoDigits(p.second))
                 .arg(p.msec, 3, 10, QLatin1Char('0'));
    return s;
}

bool TryStrToDateTime(const QString& text, TDateTime& result, const QString& dateFormat) {
    const QString s = text.trimmed();
    if (s.isEmpty())
        return false;

    // Field order and separator of the date, from the format.
    QString order;
    QChar separator = QLatin1Char('-');
    bool haveSeparator = false;
    // Letters y, m and d give the order of their first appearance. The first character that is not
    // an ASCII letter becomes the separator. "dd.mm.yyyy" gives order "dmy" and separator '.'.
    for (const QChar c : dateFormat) {
        const QChar l = c.toLower();
        if (c.unicode() < 128 && c.isLetter()) {
            if ((l == QLatin1Char('y') || l == QLatin1Char('m') || l == QLatin1Char('d')) &&
                !order.contains(l))
                order += l;
        } else if (!haveSeparator) {
            separator = c;
            haveSeparator = true;
        }
    }
    // A format without all three of y, m and d falls back to year-month-day.
    if (order.size() != 3)
        order = QStringLiteral("ymd");

    QString datePart, timePart;
    const qsizetype blank = s.indexOf(QLatin1Char(' '));
    const QString first = blank < 0 ? s : s.left(blank);
    // If the first word contains ':', the whole text is taken as a time, which leaves the day
    // index at 0, the origin.
    if (first.contains(QLatin1Char(':'))) {
        timePart = s;
    } else {
        datePart = first;
        timePart = blank < 0 ? QString() : s.mid(blank + 1).trimmed();
    }

    qint64 day = 0;
    bool haveDate = false;
    if (!datePart.isEmpty()) {
        const QStringList fields = datePart.split(separator);
        if (fields.size() != 3)
            return false;
        int y = 0, m = 0, d = 0;
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,4}$"));
        for (int i = 0; i < 3; ++i) {
            const QString& f = fields[i];
            // Each field must be 1 to 4 digits, and the day and month fields at most 2.
            if (!digits.match(f).hasMatch() || (order[i] != QLatin1Char('y') && f.size() > 2))
                return false;
            const int v = f.toInt();
            if (order[i] == QLatin1Char('y'))
                y = v;
            else if (order[i] == QLatin1Char('m'))
                m = v;
            else
                d = v;
        }
        TDateTime date;
        if (!TryEncodeDate(y, m, d, date))
            return false;
        day = static_cast<qint64>(date);
        haveDate = true;
    }

    qint64 msec = 0;
    if (!timePart.isEmpty()) {
        static const QRegularExpression timeRe(
            QStringLiteral("^([0-9]{1,2}):([0-9]{1,2})(?::([0-9]{1,2})(?:\\.([0-9]{1,9}))?)?$"));
        const QRegularExpressionMatch m = timeRe.match(timePart);
        if (!m.hasMatch())
            return false;
        const int h = m.captured(1).toInt();
        const int n = m.captured(2).toInt();
        const int sec = m.captured(3).isEmpty() ? 0 : m.captured(3).toInt();
        TDateTime unused;
        // Only hours, minutes and seconds are validated here; the fraction is added after, rounded
        // to milliseconds.
        if (!TryEncodeTime(h, n, sec, 0, unused))
            return false;
        msec = ((h * 60LL + n) * 60LL + sec) * 1000LL;
        if (!m.captured(4).isEmpty())
            msec += std::llround(QString(QStringLiteral("0.") + m.captured(4)).toDouble() * 1000.0);
        // With format "dd.mm.yyyy", "31.12.1999 23:59:59.9999" rounds the fraction to 1000 ms,
        // reaches a full day and so yields 2000-01-01 00:00.
        if (msec >= MSecsPerDay) { // 23:59:59.9999 is midnight of the next day
            msec -= MSecsPerDay;
            ++day;
            if (day > MaxDay)
                return false;
        }
    } else if (!haveDate) {
        // Text with no time part must have had a date, otherwise it is rejected.
        return false;
    }
    // Goes through ComposeDateTime, so a day before the origin gets its time subtracted.
    result = join(day, msec);
    return true;
}
