#pragma once

#include "platform/db/Currency.h"
#include "platform/db/DateTime.h"
#include "platform/db/Guid.h"
#include "platform/db/Variant.h"

#include <QByteArray>
#include <QString>

// Small shared tools: key-value arrays, comparisons, SQL blob literals.

class TDataSet;

// The values of the fields named in fieldNames (";"-separated), in order; a name that is no
// field raises the framework's field-not-found error.
void GetFieldValues(const TDataSet& dataSet, const QString& fieldNames, VariantArray& values);

// A null value gives no values; an array gives its elements in order; anything else one value.
void VariantToVariantArray(const Variant& value, VariantArray& values);

// Comparisons giving a negative number, 0 or a positive number.
int CompareCardinal(quint32 a, quint32 b);
int CompareBool(bool a, bool b);
int CompareInt64(qint64 a, qint64 b);
int CompareFloat(double a, double b);
int CompareCurrency(Currency a, Currency b);
int CompareDateTime(TDateTime a, TDateTime b);
// count bytes compared unsigned: -1, 0 or 1.
int MemCmp(const void* a, const void* b, qsizetype count);
// Byte arrays: an empty array sorts after every non-empty one; otherwise the common length
// compared unsigned, then the shorter first.
int CompareBytes(const QByteArray& a, const QByteArray& b);

inline constexpr char HexChars[] = "0123456789ABCDEF";

// Pairs of hexadecimal digits (either case) to bytes; an odd length or any other character
// raises the conversion error.
QByteArray HexBytesToBytes(const QString& text);
QString BytesToHex(const QByteArray& bytes);

// SQL blob literals: x'0AFF'.
QString EncodeBinary(const QByteArray& bytes);
QString EncodeBinary(const TGUID& guid);
// Reads x'..' or X'..'; raises "Conversion error hex to string" for anything malformed.
void DecodeBinary(const QString& text, QByteArray& bytes);
bool IsBinaryEncoded(const QString& text);
// Raises EConvertError "Conversion error hex to string".
[[noreturn]] void ConversionError();
