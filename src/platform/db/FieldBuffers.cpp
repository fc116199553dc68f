/*
 * Converts date-time values to and from the fixed-size buffer forms of date, time and date-time
 * fields by way of a day number counted from 0001-01-01, and gives each field type's fixed buffer
 * size. Writing decodes the value into calendar parts and rebuilds the day number from QDate's
 * Julian days. Reading checks the buffer's length and range, then re-encodes the parts, so a
 * malformed buffer raises EConvertError instead of yielding a value.
 */
#include "platform/db/FieldBuffers.h"

#include "platform/db/Exceptions.h"

#include <QDate>

#include <cmath>

// The buffers are memcpy'd host values, so only a little-endian host produces the documented
// little-endian forms.
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "buffer forms are copied as host values");

namespace {

// This is QDate's Julian day of 0001-01-01; subtracting it and adding 1 makes that date day 1.
const qint64 JulianDayOfDay1 = QDate(1, 1, 1).toJulianDay();

[[noreturn]] void InvalidNative() {
    throw EConvertError(QStringLiteral("Invalid date or time value in a field buffer"));
}

// The date and date-time readers end here. The day must be 1 or later and the millisecond of the
// day below 86400000, or EConvertError is raised; a day past 9999-12-31 fails in
// TryEncodeDateTime.
TDateTime FromDayNumber(qint64 day, qint64 msecOfDay) {
    if (day < 1 || msecOfDay < 0 || msecOfDay >= MSecsPerDay)
        InvalidNative();
    const QDate date = QDate::fromJulianDay(JulianDayOfDay1 + day - 1);
    TDateTime result = 0;
    const DateTimeParts parts{date.year(),
                              date.month(),
                              date.day(),
                              int(msecOfDay / 3600000),
                              int(msecOfDay / 60000 % 60),
                              int(msecOfDay / 1000 % 60),
                              int(msecOfDay % 1000)};
    if (!TryEncodeDateTime(parts, result))
        InvalidNative();
    return result;
}

} // namespace

QByteArray DateTimeToNative(TFieldType type, TDateTime value) {
    const DateTimeParts p = DecodeDateTime(value); // raises EConvertError out of range
    // Worked example: 1.25 (1899-12-31 06:00) gives day 693595 and msec 21600000.
    const qint64 day = QDate(p.year, p.month, p.day).toJulianDay() - JulianDayOfDay1 + 1;
    const qint64 msec = ((p.hour * 60LL + p.minute) * 60 + p.second) * 1000 + p.msec;
    switch (type) {
    case ftDate:
        return ValueToBuffer<qint32>(qint32(day));
    case ftTime:
        return ValueToBuffer<qint32>(qint32(msec));
    // ftDateTime, ftTimeStamp and every other type take the 8-byte form; for the example that is
    // 693595 * 86400000 + 21600000 = 59926629600000.
    default:
        return ValueToBuffer<double>(double(day * MSecsPerDay + msec));
    }
}

TDateTime NativeToDateTime(TFieldType type, const QByteArray& buffer) {
    switch (type) {
    case ftDate:
        if (buffer.size() != 4)
            InvalidNative();
        return FromDayNumber(BufferToValue<qint32>(buffer), 0);
    case ftTime: {
        if (buffer.size() != 4)
            InvalidNative();
        const qint32 msec = BufferToValue<qint32>(buffer);
        if (msec < 0 || msec >= MSecsPerDay)
            InvalidNative();
        // A time alone reads as a fraction of a day on the origin date, so 21600000 ms reads as
        // 0.25.
        return double(msec) / double(MSecsPerDay);
    }
    default: {
        if (buffer.size() != 8)
            InvalidNative();
        const double msecs = BufferToValue<double>(buffer);
        // Rejects NaN, infinities, negatives and values above 1e15 before llround and the qint64
        // cast. Any total below 86400000 ms is day 0 and fails in FromDayNumber.
        if (!std::isfinite(msecs) || msecs < 0 || msecs > 1e15)
            InvalidNative();
        const qint64 total = qint64(std::llround(msecs));
        return FromDayNumber(total / MSecsPerDay, total % MSecsPerDay);
    }
    }
}

int NativeDataSize(TFieldType type) {
    switch (type) {
    case ftShortint:
    case ftByte:
        return 1;
    case ftSmallint:
    case ftWord:
    case ftBoolean:
        return 2;
    case ftInteger:
    case ftAutoInc:
    case ftLongWord:
    case ftDate:
    case ftTime:
        return 4;
    case ftLargeint:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
    case ftExtended:
    case ftSingle:
    case ftDateTime:
    case ftTimeStamp:
        return 8;
    case ftGuid:
        return 38;
    // Variable-size forms such as text, bytes and blobs, plus any type not listed above.
    default:
        return 0;
    }
}
