#pragma once

// The framework's buffer forms: how a field value travels between a field object and its
// dataset (TDataSet::GetFieldData / SetFieldData). Buffers are byte arrays, little-endian:
//
//   ftString, ftFixedChar, ftMemo      8-bit text (the locale's character set), no terminator
//   ftWideString, ftFixedWideChar,
//   ftWideMemo                         UTF-16 code units, 2 bytes each, no terminator
//   ftShortint, ftByte                 1 byte (signed / unsigned)
//   ftSmallint, ftWord                 2 bytes (signed / unsigned)
//   ftInteger, ftAutoInc, ftLongWord   4 bytes (signed, signed, unsigned)
//   ftLargeint                         8 bytes, signed
//   ftBoolean                          2 bytes, 0 or 1 (any non-zero value reads as true)
//   ftFloat, ftCurrency, ftBCD,
//   ftFMTBcd, ftExtended, ftSingle     8-byte IEEE double (currency too: the record store
//                                      keeps these 8 bytes unchanged)
//   ftDate                             4 bytes: the day number, 0001-01-01 being day 1
//   ftTime                             4 bytes: milliseconds since midnight
//   ftDateTime, ftTimeStamp            8-byte double: milliseconds since 0001-01-01 00:00
//                                      counted from day 1 (day number * 86400000 + ms)
//   ftGuid                             the braced GUID text (38 characters) as 8-bit text
//   ftBytes, ftVarBytes                the bytes
//   blob types                         through TDataSet::CreateBlobStream only; GetFieldData
//                                      is asked with no buffer, to tell null from a value
//
// The field classes always use these forms; the dataset converts to what it stores.

#include "platform/db/DateTime.h"
#include "platform/db/FieldType.h"

#include <QByteArray>

#include <cstring>

// Days between 0001-01-01 (day 1) and 1899-12-30, the date-time origin.
inline constexpr int DateDelta = 693594;

// A date-time value in the native form of a date, time or date-time field. Raises
// EConvertError for a value outside the date-time range.
QByteArray DateTimeToNative(TFieldType type, TDateTime value);
// The date-time value of a native buffer. Raises EConvertError for a buffer of the wrong
// length or a value outside the range.
TDateTime NativeToDateTime(TFieldType type, const QByteArray& buffer);

// The size of a fixed-size buffer form, 0 for variable-size forms.
int NativeDataSize(TFieldType type);

// Little-endian helpers for buffers of plain values.
template <typename T>
QByteArray ValueToBuffer(T value) {
    QByteArray buffer(int(sizeof(T)), '\0');
    std::memcpy(buffer.data(), &value, sizeof(T));
    return buffer;
}

// The value of a buffer; 0 when the buffer is not exactly sizeof(T) bytes long.
template <typename T>
T BufferToValue(const QByteArray& buffer) {
    T value{};
    if (buffer.size() == int(sizeof(T)))
        std::memcpy(&value, buffer.constData(), sizeof(T));
    return value;
}
