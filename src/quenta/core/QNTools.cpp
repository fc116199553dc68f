#include "quenta/core/QNTools.h"

#include "platform/db/DataSet.h"
#include "platform/db/Exceptions.h"
#include "quenta/sql/QNQuoteTools.h"

#include <cstring>

void GetFieldValues(const TDataSet& dataSet, const QString& fieldNames, VariantArray& values) {
    QStringList names;
    FieldsToList(fieldNames, names);
    VariantArray result;
    result.reserve(names.size());
    for (const QString& name : names)
        result.append(dataSet.FieldByName(name)->Value());
    values = result;
}

void VariantToVariantArray(const Variant& value, VariantArray& values) {
    values.clear();
    if (value.isNull())
        return;
    if (value.isArray())
        values = value.toArray();
    else
        values.append(value);
}

namespace {
template <typename T>
int threeWay(const T& a, const T& b) {
    return a < b ? -1 : b < a ? 1 : 0;
}
} // namespace

int CompareCardinal(quint32 a, quint32 b) {
    return threeWay(a, b);
}
int CompareBool(bool a, bool b) {
    return (int(a) & 0x7F) - (int(b) & 0x7F);
}
int CompareInt64(qint64 a, qint64 b) {
    return threeWay(a, b);
}
int CompareFloat(double a, double b) {
    return threeWay(a, b);
}
int CompareCurrency(Currency a, Currency b) {
    return threeWay(a.raw(), b.raw());
}
int CompareDateTime(TDateTime a, TDateTime b) {
    return threeWay(a, b);
}

int MemCmp(const void* a, const void* b, qsizetype count) {
    if (count <= 0)
        return 0;
    const int r = std::memcmp(a, b, static_cast<size_t>(count));
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

int CompareBytes(const QByteArray& a, const QByteArray& b) {
    if (a.isEmpty() || b.isEmpty())
        return a.isEmpty() == b.isEmpty() ? 0 : a.isEmpty() ? 1 : -1;
    const int r = MemCmp(a.constData(), b.constData(), std::min(a.size(), b.size()));
    if (r != 0)
        return r;
    return threeWay(a.size(), b.size());
}

void ConversionError() {
    throw EConvertError(QStringLiteral("Conversion error hex to string"));
}

QByteArray HexBytesToBytes(const QString& text) {
    if (text.size() % 2 != 0)
        ConversionError();
    auto digit = [](QChar c) -> int {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9')
            return u - u'0';
        if (u >= u'A' && u <= u'F')
            return u - u'A' + 10;
        if (u >= u'a' && u <= u'f')
            return u - u'a' + 10;
        ConversionError();
    };
    QByteArray bytes;
    bytes.reserve(text.size() / 2);
    for (qsizetype i = 0; i < text.size(); i += 2)
        bytes.append(static_cast<char>(digit(text[i]) << 4 | digit(text[i + 1])));
    return bytes;
}

QString BytesToHex(const QByteArray& bytes) {
    QString s;
    s.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto b = static_cast<quint8>(c);
        s += QLatin1Char(HexChars[b >> 4]);
        s += QLatin1Char(HexChars[b & 0xF]);
    }
    return s;
}

QString EncodeBinary(const QByteArray& bytes) {
    return QStringLiteral("x'") + BytesToHex(bytes) + QLatin1Char('\'');
}

QString EncodeBinary(const TGUID& guid) {
    return EncodeBinary(guid.toByteArray());
}

void DecodeBinary(const QString& text, QByteArray& bytes) {
    if (text.size() <= 2 || (text[0] != QLatin1Char('x') && text[0] != QLatin1Char('X')) ||
        text[1] != QLatin1Char('\'') || text[text.size() - 1] != QLatin1Char('\''))
        ConversionError();
    bytes = HexBytesToBytes(text.mid(2, text.size() - 3));
}

bool IsBinaryEncoded(const QString& text) {
    return text.size() >= 2 && (text[0] == QLatin1Char('x') || text[0] == QLatin1Char('X')) &&
           text[1] == QLatin1Char('\'') && text[text.size() - 1] == QLatin1Char('\'');
}
