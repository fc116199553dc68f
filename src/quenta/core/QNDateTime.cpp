/*
 * Turns date-time values into the fixed texts "yyyy-mm-dd hh:nn:ss.zzz", date only and time only,
 * and reads them back. StringToDateTime sends a text to FloatToDateTime, the ISO reader or
 * readFixedLayout, and turns any Exception raised on the way into 0. The field classes show and
 * store values through these functions, and GetText picks the text by the field's data type.
 */
#include "quenta/core/QNDateTime.h"

#include "platform/db/Exceptions.h"
#include "quenta/core/Iso8601.h"

#include <cmath>

namespace {

QString pad(int value, int width) {
    // Zero-pads to width digits: pad(7, 3) is "007"; a wider value keeps all its digits.
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

QString datePart(const DateTimeParts& p) {
    return pad(p.year, 4) + QLatin1Char('-') + pad(p.month, 2) + QLatin1Char('-') + pad(p.day, 2);
}

QString timePart(const DateTimeParts& p) {
    return pad(p.hour, 2) + QLatin1Char(':') + pad(p.minute, 2) + QLatin1Char(':') +
           pad(p.second, 2) + QLatin1Char('.') + pad(p.msec, 3);
}

// A number in the text layout, "." as decimal separator, rounded to an integer (halves to
// even); raises on anything else.
int readNumber(const QString& text) {
    const QString t = text.trimmed();
    bool ok = !t.isEmpty();
    for (const QChar c : t)
        if (!(c.unicode() < 128 && (c.isDigit() || c == QLatin1Char('.') || c == QLatin1Char('-') ||
                                    c == QLatin1Char('+'))))
            ok = false;
    const double v = ok ? t.toDouble(&ok) : 0.0;
    // The 1e9 bound keeps the rounded value inside int for the cast below.
    if (!ok || !std::isfinite(v) || std::fabs(v) > 1e9)
        throw EConvertError(QStringLiteral("'%1' is not a valid number").arg(text));
    return static_cast<int>(std::nearbyint(v));
}

// The milliseconds are the fraction after the seconds' ".": "5" is 500 ms, "12" 120 ms,
// "123456" 123 ms (only the first three digits count).
int readMilliseconds(const QString& text) {
    const QString digits = text.left(3);
    // A non-digit among the first three characters sends them to readNumber unscaled: "1.5" gives
    // 2, and letters raise.
    for (const QChar c : digits)
        if (!(c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            return readNumber(digits);
    int ms = digits.toInt();
    for (qsizetype i = digits.size(); i < 3; ++i)
        ms *= 10;
    return ms;
}

TDateTime readFixedLayout(QString s) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
    bool hasDate = false;
    // A "-" means a date comes first, and each separator must sit at its fixed place or the text
    // gives 0; a part that is not a number raises through readNumber. The character after the day
    // is removed whatever it is.
    if (s.contains(QLatin1Char('-'))) {
        if (s.indexOf(QLatin1Char('-')) != 4)
            return 0;
        year = readNumber(s.left(4));
        s.remove(0, 5);
        if (s.indexOf(QLatin1Char('-')) != 2)
            return 0;
        month = readNumber(s.left(2));
        s.remove(0, 3);
        day = readNumber(s.left(2));
        s.remove(0, 3); // the day and the separator after it
        hasDate = true;
    }
    s = s.trimmed();
    if (!s.isEmpty()) {
        if (s.indexOf(QLatin1Char(':')) != 2)
            return 0;
        hour = readNumber(s.left(2));
        s.remove(0, 3);
        minute = readNumber(s.left(2));
        // With no second ":", only the two minute digits are removed. For "17:49:05.5" this gives
        // hour 17, minute 49, then "05.5", second 5, "5" and 500 ms.
        s.remove(0, s.indexOf(QLatin1Char(':')) == 2 ? 3 : 2);
        s = s.trimmed();
        if (!s.isEmpty()) {
            second = readNumber(s.left(2));
            s.remove(0, s.indexOf(QLatin1Char('.')) == 2 ? 3 : 2);
            s = s.trimmed();
            if (!s.isEmpty())
                msec = readMilliseconds(s);
        }
    }
    TDateTime result = 0;
    // Without a date the result is a time-of-day value; parts out of range make the encoder fail
    // and give 0.
    if (hasDate) {
        if (!TryEncodeDateTime({year, month, day, hour, minute, second, msec}, result))
            return 0;
    } else if (!TryEncodeTime(hour, minute, second, msec, result)) {
        return 0;
    }
    return result;
}

} // namespace

QString DateTimeToString(TDateTime value) {
    const DateTimeParts p = DecodeDateTime(value);
    return datePart(p) + QLatin1Char(' ') + timePart(p);
}

QString DateToString(TDateTime value) {
    return datePart(DecodeDateTime(value));
}

QString TimeToString(TDateTime value) {
    return timePart(DecodeDateTime(value));
}

TDateTime JulianDayToDateTime(double value) {
    return value - JulianDayDelta;
}

TDateTime FloatToDateTime(double value) {
    // Values above 219140 are shifted by JulianDayDelta, so 2460000.5 gives 44982, while 219140
    // itself is kept. The message prints 17 significant digits so the value shows exactly.
    const TDateTime result = value > 219140 ? JulianDayToDateTime(value) : value;
    if (!IsValidDateTime(result))
        throw EConvertError(
            QStringLiteral("%1 is not a valid date-time value").arg(value, 0, 'g', 17));
    return result;
}

TDateTime StringToDateTime(const QString& text) {
    try {
        QString s = text.trimmed();
        if (s.isEmpty())
            return 0;
        bool isNumber = true;
        for (const QChar c : s)
            if (!(c.unicode() < 128 &&
                  (c.isDigit() || c == QLatin1Char('.') || c == QLatin1Char('-') ||
                   c == QLatin1Char('+') || c == QLatin1Char('e') || c == QLatin1Char('E'))))
                isNumber = false;
        if (isNumber) {
            bool ok = false;
            const double v = s.toDouble(&ok); // "." whatever the locale
            if (ok)
                return FloatToDateTime(v);
        }
        if (s.endsWith(QLatin1Char('Z')) || s.endsWith(QLatin1Char('z')))
            s.chop(1);
        if (s.contains(QLatin1Char('T'), Qt::CaseInsensitive))
            return TIso8601::DateTimeFromIso8601(s);
        return readFixedLayout(s);
    } catch (const Exception&) {
        return 0;
    }
}

// --- fields ---

QString TQNDateTimeField::GetText(bool) const {
    // displayText is ignored: text and display text are the same fixed text.
    if (IsNull())
        return {};
    const TDateTime value = AsDateTime();
    switch (DataType()) {
    case ftDate:
        return DateToString(value);
    case ftTime:
        return TimeToString(value);
    default:
        return DateTimeToString(value);
    }
}

QString TQNDateTimeField::GetAsString() const {
    return GetText(false);
}

void TQNDateTimeField::SetAsStringValue(const QString& value) {
    // Only a truly empty text clears; spaces alone go to StringToDateTime and store 0.
    if (value.isEmpty()) {
        Clear();
        return;
    }
    SetAsDateTime(StringToDateTime(value));
}

TQNDateField::TQNDateField() {
    // GetText picks the date-only text by this data type.
    SetDataType(ftDate);
}

TQNTimeField::TQNTimeField() {
    SetDataType(ftTime);
}

void RegisterDateTimeFieldClasses() {
    SetDefaultFieldClass(ftDateTime, &MakeField<TQNDateTimeField>);
    SetDefaultFieldClass(ftDate, &MakeField<TQNDateField>);
    SetDefaultFieldClass(ftTime, &MakeField<TQNTimeField>);
}
