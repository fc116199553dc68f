/*
 * Implements the variant's conversions, comparison, arithmetic and logic. Each toX first asks
 * convertsByCustomType whether a registered custom type is involved; if so, cast converts through
 * it and the standard routine finishes, otherwise the standardToX routine converts directly and
 * reports failure through castError or EVariantOverflowError. Custom types sit in a table of
 * atomic slots indexed by type code. Numbers become text through DoubleToChars, a locale-free
 * %.15g writer; compare and the arithmetic operators turn text into numbers before combining, and
 * SameVariant gives the equality used for record ids.
 */
#include "platform/db/Variant.h"

#include "platform/db/Exceptions.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

namespace {

// 2^63 is exactly representable; int64's maximum is not, so the range check excludes 2^63 itself
// and allows -2^63.
constexpr double TwoPow63 = 9223372036854775808.0;

bool doubleToInt64(double v, qint64& out) {
    // In the default rounding mode 2.5 becomes 2 and 3.5 becomes 4; NaN, infinities and
    // out-of-range results are refused instead of cast.
    const double r = std::nearbyint(v); // halves to even
    if (!std::isfinite(r) || r >= TwoPow63 || r < -TwoPow63)
        return false;
    out = static_cast<qint64>(r);
    return true;
}

bool textToInt64(const QString& text, qint64& out) {
    bool ok = false;
    // Base 10 after trimming; "12.0" fails here, so callers fall back to textToDouble.
    out = text.trimmed().toLongLong(&ok, 10);
    return ok;
}

bool textToDouble(const QString& text, double& out) {
    const QString t = text.trimmed();
    // QString::toDouble ignores the locale; refuse its "inf"/"nan" words.
    for (const QChar c : t)
        if (!(c.unicode() < 128 &&
              (c.isDigit() || c == QLatin1Char('.') || c == QLatin1Char('-') ||
               c == QLatin1Char('+') || c == QLatin1Char('e') || c == QLatin1Char('E'))))
            return false;
    bool ok = false;
    out = t.toDouble(&ok);
    // A text that overflows, such as "1e400", reads as infinity and is refused.
    return ok && std::isfinite(out);
}

QString doubleToText(double v) {
    // DoubleToChars writes no terminator and returns the length, which bounds the conversion.
    char text[DoubleTextSize];
    return QString::fromLatin1(text, DoubleToChars(v, text));
}

} // namespace

namespace {

// One slot per type code from 0 up to Array.
constexpr int VarTypeCount = int(VarType::Array) + 1;
std::atomic<const TCustomVariantType*> CustomTypes[VarTypeCount];

} // namespace

void RegisterCustomVariantType(const TCustomVariantType* type) {
    // A later registration for the same code replaces the earlier one; the release store pairs
    // with the acquire load in FindCustomVariantType.
    if (type)
        CustomTypes[int(type->VarTypeCode())].store(type, std::memory_order_release);
}

void UnregisterCustomVariantType(const TCustomVariantType* type) {
    if (!type)
        return;
    const TCustomVariantType* expected = type;
    // The slot is cleared only if it still holds this type, so unregistering a type that was
    // already replaced leaves the newer one in place.
    CustomTypes[int(type->VarTypeCode())].compare_exchange_strong(expected, nullptr);
}

const TCustomVariantType* FindCustomVariantType(VarType type) {
    return CustomTypes[int(type)].load(std::memory_order_acquire);
}

struct VariantAccess {
    static const Variant::Data& data(const Variant& v) { return v.data_; }
};

QString VarTypeName(VarType type) {
    switch (type) {
    case VarType::Unassigned:
        return QStringLiteral("Unassigned");
    case VarType::Null:
        return QStringLiteral("Null");
    case VarType::Boolean:
        return QStringLiteral("Boolean");
    case VarType::Int32:
        return QStringLiteral("Int32");
    case VarType::Int64:
        return QStringLiteral("Int64");
    case VarType::Double:
        return QStringLiteral("Double");
    case VarType::Currency:
        return QStringLiteral("Currency");
    case VarType::DateTime:
        return QStringLiteral("DateTime");
    case VarType::String:
        return QStringLiteral("String");
    case VarType::Bytes:
        return QStringLiteral("Bytes");
    case VarType::Guid:
        return QStringLiteral("Guid");
    case VarType::Array:
        return QStringLiteral("Array");
    }
    // Reached only for a code outside the enumeration.
    return QStringLiteral("Unknown");
}

Variant Variant::null() {
    Variant v;
    // Variant() is Unassigned, so Null needs its own tag.
    v.data_ = NullTag{};
    return v;
}

Variant::Variant(const VariantArray& elements)
    : data_(std::make_shared<const VariantArray>(elements)) {}

Variant Variant::fromDateTime(TDateTime value) {
    Variant v;
    // The box keeps a date-time apart from a plain double, since both hold a day count as a
    // double.
    v.data_ = DateTimeBox{value};
    return v;
}

bool Variant::isNumeric() const {
    switch (type()) {
    case VarType::Int32:
    case VarType::Int64:
    case VarType::Double:
    case VarType::Currency:
    case VarType::DateTime:
        return true;
    default:
        return false;
    }
}

void Variant::castError(VarType to) const {
    throw EVariantTypeCastError(
        QStringLiteral("Could not convert variant of type (%1) into type (%2)")
            .arg(VarTypeName(type()), VarTypeName(to)));
}

// Null is not listed and ends in castError. Text accepts "true"/"false" in any case around blanks,
// else a number that is non-zero: " 0.0 " gives false and "yes" raises.
bool Variant::standardToBool() const {
    switch (type()) {
    case VarType::Unassigned:
        return false;
    case VarType::Boolean:
        return std::get<bool>(data_);
    case VarType::Int32:
    case VarType::Int64:
        return standardToInt64() != 0;
    case VarType::Double:
    case VarType::DateTime:
        return standardToDouble() != 0.0;
    case VarType::Currency:
        // Read from the raw scaled value, so no double rounding can turn a tiny amount into zero.
        return std::get<Currency>(data_).raw() != 0;
    case VarType::String: {
        const QString t = std::get<QString>(data_).trimmed();
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
        double d;
        if (textToDouble(t, d))
            return d != 0.0;
        break;
    }
    default:
        break;
    }
    castError(VarType::Boolean);
}

qint64 Variant::standardToInt64() const {
    switch (type()) {
    case VarType::Unassigned:
        return 0;
    case VarType::Boolean:
        return std::get<bool>(data_) ? 1 : 0;
    case VarType::Int32:
        return std::get<qint32>(data_);
    case VarType::Int64:
        return std::get<qint64>(data_);
    case VarType::Currency: {
        // Round the scaled value to a whole number, halves to even, without going through
        // double (which would lose digits of large amounts).
        const qint64 raw = std::get<Currency>(data_).raw();
        // Integer division truncates toward zero, so the remainder carries raw's sign: raw 25000
        // (2.5) gives q 2, r 5000, q even, result 2; raw 35000 gives 4; raw -25000 gives -2.
        qint64 q = raw / 10000, r = raw % 10000;
        if (r > 5000 || (r == 5000 && (q & 1)))
            ++q;
        else if (r < -5000 || (r == -5000 && (q & 1)))
            --q;
        return q;
    }
    case VarType::Double:
    case VarType::DateTime: {
        qint64 r;
        if (!doubleToInt64(standardToDouble(), r))
            throw EVariantOverflowError(
                QStringLiteral("Overflow while converting variant of type (%1) into type (Int64)")
                    .arg(VarTypeName(type())));
        return r;
    }
    case VarType::String: {
        qint64 r;
        // An integer text converts exactly; otherwise "42.5" goes through a double and rounds half
        // to even to 42, while "1e30" raises overflow.
        if (textToInt64(std::get<QString>(data_), r))
            return r;
        double d;
        if (textToDouble(std::get<QString>(data_), d)) {
            if (!doubleToInt64(d, r))
                throw EVariantOverflowError(QStringLiteral(
                    "Overflow while converting variant of type (String) into type (Int64)"));
            return r;
        }
        break;
    }
    default:
        break;
    }
    castError(VarType::Int64);
}

qint32 Variant::standardToInt() const {
    // Range is checked on the 64-bit result, so a value of 3000000000 raises overflow instead of
    // wrapping.
    const qint64 v = standardToInt64();
    if (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
        throw EVariantOverflowError(
            QStringLiteral("Overflow while converting variant of type (%1) into type (Int32)")
                .arg(VarTypeName(type())));
    return static_cast<qint32>(v);
}

double Variant::standardToDouble() const {
    switch (type()) {
    case VarType::Unassigned:
        return 0.0;
    case VarType::Boolean:
        return std::get<bool>(data_) ? 1.0 : 0.0;
    case VarType::Int32:
        return std::get<qint32>(data_);
    case VarType::Int64:
        // Above 2^53 the double keeps only the nearest representable value.
        return static_cast<double>(std::get<qint64>(data_));
    case VarType::Double:
        return std::get<double>(data_);
    case VarType::Currency:
        return std::get<Currency>(data_).toDouble();
    case VarType::DateTime:
        return std::get<DateTimeBox>(data_).value;
    case VarType::String: {
        double d;
        if (textToDouble(std::get<QString>(data_), d))
            return d;
        break;
    }
    default:
        break;
    }
    castError(VarType::Double);
}

Currency Variant::standardToCurrency() const {
    switch (type()) {
    case VarType::Currency:
        return std::get<Currency>(data_);
    case VarType::Unassigned:
    case VarType::Boolean:
    case VarType::Int32:
    case VarType::Int64: {
        // The integer is turned into a currency amount; a value tryFromInt64 refuses raises
        // overflow rather than wrapping.
        Currency c;
        if (!Currency::tryFromInt64(standardToInt64(), c))
            throw EVariantOverflowError(
                QStringLiteral(
                    "Overflow while converting variant of type (%1) into type (Currency)")
                    .arg(VarTypeName(type())));
        return c;
    }
    case VarType::Double:
    case VarType::DateTime:
        return Currency::fromDouble(standardToDouble());
    case VarType::String: {
        Currency c;
        if (Currency::tryParse(std::get<QString>(data_), c))
            return c;
        break;
    }
    default:
        break;
    }
    castError(VarType::Currency);
}

TDateTime Variant::standardToDateTime() const {
    switch (type()) {
    case VarType::DateTime:
        return std::get<DateTimeBox>(data_).value;
    case VarType::Unassigned:
    case VarType::Boolean:
    case VarType::Int32:
    case VarType::Int64:
    case VarType::Double:
    case VarType::Currency:
        // Numbers are taken as the day count directly; Unassigned gives day 0.
        return standardToDouble();
    case VarType::String: {
        const QString& s = std::get<QString>(data_);
        TDateTime dt;
        // Text is read as a date or time first, then as a plain number of days such as "45000.5".
        if (TryStrToDateTime(s, dt))
            return dt;
        double d;
        if (textToDouble(s, d))
            return d;
        break;
    }
    default:
        break;
    }
    castError(VarType::DateTime);
}

QString Variant::standardToString() const {
    switch (type()) {
    case VarType::Unassigned:
    case VarType::Null:
        return QString();
    case VarType::Boolean:
        return std::get<bool>(data_) ? QStringLiteral("True") : QStringLiteral("False");
    case VarType::Int32:
        return QString::number(std::get<qint32>(data_));
    case VarType::Int64:
        return QString::number(std::get<qint64>(data_));
    case VarType::Double:
        return doubleToText(std::get<double>(data_));
    case VarType::Currency:
        return std::get<Currency>(data_).toString();
    case VarType::DateTime: {
        const TDateTime v = std::get<DateTimeBox>(data_).value;
        // A date-time that IsValidDateTime rejects raises a cast error instead of producing text.
        if (!IsValidDateTime(v))
            break;
        return DateTimeToStr(v);
    }
    case VarType::String:
        return std::get<QString>(data_);
    case VarType::Bytes:
        // Each byte becomes one character; standardToBytes on such a string gives the same bytes
        // back.
        return QString::fromLatin1(std::get<QByteArray>(data_));
    case VarType::Guid:
        return std::get<TGUID>(data_).toString();
    case VarType::Array:
        break;
    }
    castError(VarType::String);
}

QByteArray Variant::standardToBytes() const {
    switch (type()) {
    case VarType::Unassigned:
        return QByteArray();
    case VarType::Bytes:
        return std::get<QByteArray>(data_);
    case VarType::Guid:
        return std::get<TGUID>(data_).toByteArray();
    case VarType::String: {
        const QString& s = std::get<QString>(data_);
        // Any character above 0xFF raises, since toLatin1 would otherwise lose it.
        for (const QChar c : s)
            if (c.unicode() > 0xFF)
                castError(VarType::Bytes);
        return s.toLatin1();
    }
    default:
        break;
    }
    castError(VarType::Bytes);
}

TGUID Variant::standardToGuid() const {
    TGUID g;
    switch (type()) {
    case VarType::Guid:
        return std::get<TGUID>(data_);
    case VarType::String:
        // The text is trimmed first, so blanks around the braced form are accepted here although
        // tryParse itself refuses them.
        if (TGUID::tryParse(std::get<QString>(data_).trimmed(), g))
            return g;
        break;
    case VarType::Bytes:
        // Only an array of exactly 16 bytes in the Windows layout converts.
        if (TGUID::tryFromByteArray(std::get<QByteArray>(data_), g))
            return g;
        break;
    default:
        break;
    }
    castError(VarType::Guid);
}

VariantArray Variant::toArray() const {
    if (type() == VarType::Array)
        return *std::get<ArrayPtr>(data_);
    castError(VarType::Array);
}

int Variant::arrayCount() const {
    return type() == VarType::Array ? static_cast<int>(std::get<ArrayPtr>(data_)->size()) : 0;
}

const Variant& Variant::at(int index) const {
    // A non-array has count 0, so any index fails the assertion.
    QN_ASSERT(index >= 0 && index < arrayCount());
    return (*std::get<ArrayPtr>(data_))[index];
}

// Null, Unassigned and arrays keep the standard rules, as sources and as targets.
static bool StandardOnly(VarType type) {
    return type == VarType::Unassigned || type == VarType::Null || type == VarType::Array;
}

bool Variant::convertsByCustomType(VarType to) const {
    const VarType from = type();
    // False when nothing has to change type or a standard-only type is on either side; true when
    // either the source or the target type has a registered custom type.
    if (from == to || StandardOnly(from) || StandardOnly(to))
        return false;
    return FindCustomVariantType(from) != nullptr || FindCustomVariantType(to) != nullptr;
}

Variant Variant::cast(VarType to) const {
    if (!convertsByCustomType(to))
        return standardCast(to);
    // The source's type first: it knows its own values.
    const TCustomVariantType* source = FindCustomVariantType(type());
    // The target's custom type is looked up only when the source has none, and
    // convertsByCustomType has made sure one of them exists.
    const Variant result =
        source ? source->CastTo(*this, to) : FindCustomVariantType(to)->Cast(*this);
    // A result of another type is converted by the standard rules, so it never comes back.
    return result.type() == to ? result : result.standardCast(to);
}

bool Variant::toBool() const {
    // Each toX follows this pattern: after cast the result already has the target type, so the
    // standard routine just reads it.
    return convertsByCustomType(VarType::Boolean) ? cast(VarType::Boolean).standardToBool()
                                                  : standardToBool();
}

qint64 Variant::toInt64() const {
    return convertsByCustomType(VarType::Int64) ? cast(VarType::Int64).standardToInt64()
                                                : standardToInt64();
}

qint32 Variant::toInt() const {
    return convertsByCustomType(VarType::Int32) ? cast(VarType::Int32).standardToInt()
                                                : standardToInt();
}

double Variant::toDouble() const {
    return convertsByCustomType(VarType::Double) ? cast(VarType::Double).standardToDouble()
                                                 : standardToDouble();
}

Currency Variant::toCurrency() const {
    return convertsByCustomType(VarType::Currency) ? cast(VarType::Currency).standardToCurrency()
                                                   : standardToCurrency();
}

TDateTime Variant::toDateTime() const {
    return convertsByCustomType(VarType::DateTime) ? cast(VarType::DateTime).standardToDateTime()
                                                   : standardToDateTime();
}

QString DoubleToText(double value) {
    // The public form of the same locale-free writer used for Double to String.
    return doubleToText(value);
}

namespace {

// A finite, non-zero v in printf's %.15g form, from its shortest round-trip digits (a
// fraction of the cost of rounding the exact value). For a normal double they round to the
// same 15 digits as its exact value: with at most 15 digits they are within far less than
// half a unit of the 15th digit from it; with 16 or 17, no halfway point between two 15-digit
// numbers lies between them and the exact value, or the shortest digits would be that point
// (16 digits, closer to the value) or have 16 digits. Only shortest digits that are such a
// halfway point themselves leave it open. Returns the length, or -1 when v needs the exact
// rounding (that case, and subnormal values).
int ShortestAsG15(double v, char* out) {
    // Zero and subnormal magnitudes take the exact route instead.
    if (std::fabs(v) < std::numeric_limits<double>::min())
        return -1;
    char scientific[DoubleTextSize];
    // Shortest round-trip digits in scientific form, for example 0.1 as "1e-01" and 1.0/3 as
    // "3.333333333333333e-01" (16 digits).
    const char* end =
        std::to_chars(scientific, scientific + sizeof scientific, v, std::chars_format::scientific)
            .ptr;
    // "-d.ddde-XX": sign, digits, exponent
    const char* p = scientific;
    char* o = out;
    if (*p == '-')
        *o++ = *p++;
    char digits[24];
    int count = 0;
    // Mantissa digits are collected without the point: "3.333333333333333" gives 16 digits.
    for (; p < end && *p != 'e'; ++p)
        if (*p != '.')
            digits[count++] = *p;
    int exponent = 0;
    // The '+' is skipped because from_chars does not accept it; a '-' stays and makes the exponent
    // negative.
    std::from_chars(p + (p[1] == '+' ? 2 : 1), end, exponent);
    if (count > 15) {
        // Exactly 16 digits ending in 5 lie on the midpoint between two 15-digit numbers, so only
        // the exact value can decide.
        if (count == 16 && digits[15] == '5')
            return -1;
        // Rounding on the 16th digit alone; as the comment above argues, a 17th digit cannot
        // change the outcome.
        const bool up = digits[15] >= '5';
        count = 15;
        if (up) {
            int i = count - 1;
            while (i >= 0 && digits[i] == '9')
                --i;
            // Sixteen nines with exponent 2 round up at every digit: the result is "1" with
            // exponent 3, that is 1000.
            if (i < 0) { // 999... became 1000...
                digits[0] = '1';
                count = 1;
                ++exponent;
            } else {
                ++digits[i];
                count = i + 1;
            }
        }
        // Trailing zeros are dropped, as %g drops them.
        while (count > 1 && digits[count - 1] == '0')
            --count;
    }
    // %g switches to scientific form when the exponent is below -4 or reaches the precision of 15.
    if (exponent < -4 || exponent >= 15) {
        // d[.ddd]e[+-]XX, as printf writes it (two exponent digits at least)
        *o++ = digits[0];
        if (count > 1) {
            *o++ = '.';
            std::memcpy(o, digits + 1, size_t(count - 1));
            o += count - 1;
        }
        *o++ = 'e';
        *o++ = exponent < 0 ? '-' : '+';
        const int magnitude = exponent < 0 ? -exponent : exponent;
        if (magnitude < 10)
            *o++ = '0';
        o = std::to_chars(o, o + 4, magnitude).ptr;
    } else if (exponent < 0) {
        // 0.000ddd
        *o++ = '0';
        *o++ = '.';
        // Exponent -3 with digits "15" gives "0.0015": zeros are written for the places -1 and -2.
        for (int i = -1; i > exponent; --i)
            *o++ = '0';
        std::memcpy(o, digits, size_t(count));
        o += count;
    } else if (count <= exponent + 1) {
        // ddd000
        std::memcpy(o, digits, size_t(count));
        o += count;
        // Digits "12" with exponent 4 give "12000": zeros fill up to the units place.
        for (int i = count; i <= exponent; ++i)
            *o++ = '0';
    } else {
        // dd.ddd
        std::memcpy(o, digits, size_t(exponent + 1));
        o += exponent + 1;
        *o++ = '.';
        // Digits "12345" with exponent 1 give "12.345": the first exponent + 1 digits go before
        // the point.
        std::memcpy(o, digits + exponent + 1, size_t(count - exponent - 1));
        o += count - exponent - 1;
    }
    return int(o - out);
}

} // namespace

// Writes without a terminating zero and returns the number of characters; out needs room for the
// longest text.
int DoubleToChars(double v, char* out) {
    const auto copy = [out](std::string_view text) {
        std::memcpy(out, text.data(), text.size());
        return int(text.size());
    };
    if (std::isnan(v))
        return copy("NAN");
    if (std::isinf(v))
        return copy(v > 0 ? "INF" : "-INF");
    // -0.0 == 0 is true, so negative zero also prints "0".
    if (v == 0)
        return copy("0"); // negative zero too
    // 15 significant digits in printf's %g form ("0.333333333333333", "1.5e-05"), written
    // without going through a locale; grids format a value per cell, so this stays cheap.
    char text[DoubleTextSize];
    int length = ShortestAsG15(v, text);
    // Without shortest digits to work from, to_chars rounds the exact value to 15 significant
    // digits.
    if (length < 0)
        length = int(
            std::to_chars(text, text + sizeof text, v, std::chars_format::general, 15).ptr - text);
    const std::string_view s(text, size_t(length));
    // Without an exponent the %g text is already in the wanted form.
    const size_t e = s.find('e');
    if (e == std::string_view::npos)
        return copy(s);
    // "1.5e-05" -> "1.5E-5", "1e+20" -> "1E20"
    int n = copy(s.substr(0, e));
    out[n++] = 'E';
    size_t digits = e + 1;
    if (s[digits] == '-')
        out[n++] = '-';
    if (s[digits] == '-' || s[digits] == '+')
        ++digits;
    // Leading zeros of the exponent go but its last digit stays, and a '+' is dropped: "1.5e-05"
    // becomes "1.5E-5" and "1e+20" becomes "1E20".
    while (digits + 1 < s.size() && s[digits] == '0')
        ++digits;
    const std::string_view exponent = s.substr(digits);
    std::memcpy(out + n, exponent.data(), exponent.size());
    return n + int(exponent.size());
}

QString Variant::toString() const {
    return convertsByCustomType(VarType::String) ? cast(VarType::String).standardToString()
                                                 : standardToString();
}

QByteArray Variant::toBytes() const {
    return convertsByCustomType(VarType::Bytes) ? cast(VarType::Bytes).standardToBytes()
                                                : standardToBytes();
}

TGUID Variant::toGuid() const {
    return convertsByCustomType(VarType::Guid) ? cast(VarType::Guid).standardToGuid()
                                               : standardToGuid();
}

Variant Variant::standardCast(VarType to) const {
    // The same type returns the variant unchanged; Unassigned and Null targets drop the value, and
    // an Array target works only from an array since toArray raises otherwise.
    if (to == type())
        return *this;
    switch (to) {
    case VarType::Unassigned:
        return Variant();
    case VarType::Null:
        return Variant::null();
    case VarType::Boolean:
        return Variant(standardToBool());
    case VarType::Int32:
        return Variant(standardToInt());
    case VarType::Int64:
        return Variant(standardToInt64());
    case VarType::Double:
        return Variant(standardToDouble());
    case VarType::Currency:
        return Variant(standardToCurrency());
    case VarType::DateTime:
        return Variant::fromDateTime(standardToDateTime());
    case VarType::String:
        return Variant(standardToString());
    case VarType::Bytes:
        return Variant(standardToBytes());
    case VarType::Guid:
        return Variant(standardToGuid());
    case VarType::Array:
        return Variant(toArray());
    }
    castError(to);
}

bool Variant::operator==(const Variant& other) const {
    // No cross-type equality: Int32 1 and Int64 1 are unequal here; compare and SameVariant treat
    // them as the same number.
    if (type() != other.type())
        return false;
    switch (type()) {
    case VarType::DateTime:
        return std::get<DateTimeBox>(data_).value == std::get<DateTimeBox>(other.data_).value;
    case VarType::Array: {
        const auto& a = *std::get<ArrayPtr>(data_);
        const auto& b = *std::get<ArrayPtr>(other.data_);
        // Elements are compared rather than the shared pointers, so two arrays built apart with
        // equal elements are equal.
        return a == b;
    }
    default:
        // Every other type uses the stored value's own equality, so a Double NaN is unequal to
        // itself.
        return data_ == other.data_;
    }
}

QString Variant::debugString() const {
    switch (type()) {
    case VarType::Unassigned:
    case VarType::Null:
        return VarTypeName(type());
    case VarType::String:
        return QStringLiteral("String('%1')").arg(std::get<QString>(data_));
    case VarType::Bytes:
        return QStringLiteral("Bytes(%1)")
            .arg(QString::fromLatin1(std::get<QByteArray>(data_).toHex()));
    case VarType::DateTime:
        // 17 significant digits, so the debug text tells apart any two different doubles.
        return QStringLiteral("DateTime(%1)").arg(std::get<DateTimeBox>(data_).value, 0, 'g', 17);
    case VarType::Double:
        return QStringLiteral("Double(%1)").arg(std::get<double>(data_), 0, 'g', 17);
    case VarType::Array: {
        QStringList parts;
        for (const Variant& v : *std::get<ArrayPtr>(data_))
            parts << v.debugString();
        return QStringLiteral("Array[%1]").arg(parts.join(QStringLiteral(", ")));
    }
    default:
        // Other types show their type name and toString, which may go through a registered custom
        // type.
        return QStringLiteral("%1(%2)").arg(VarTypeName(type()), toString());
    }
}

// ---- comparison ----------------------------------------------------------------------------

namespace {

int sign(qint64 v) {
    return v < 0 ? -1 : v > 0 ? 1 : 0;
}

int compareDoubles(double a, double b) {
    return a < b ? -1 : a > b ? 1 : 0;
}

bool isIntegral(VarType t) {
    return t == VarType::Boolean || t == VarType::Int32 || t == VarType::Int64;
}

bool isNumberLike(VarType t) {
    return isIntegral(t) || t == VarType::Double || t == VarType::Currency ||
           t == VarType::DateTime;
}

[[noreturn]] void invalidOp(const Variant& a, const Variant& b) {
    throw EVariantInvalidOpError(QStringLiteral("Invalid variant operation (%1, %2)")
                                     .arg(VarTypeName(a.type()), VarTypeName(b.type())));
}

int compareBytes(const QByteArray& a, const QByteArray& b) {
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const auto x = static_cast<quint8>(a[i]), y = static_cast<quint8>(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    // Bytes compare unsigned; when one array is a prefix of the other, the shorter one is less.
    return sign(a.size() - b.size());
}

// Exact comparison of an integer with a double (doubles above 2^53 lose integer digits).
int compareIntDouble(qint64 a, double b) {
    // NaN counts as greater than every integer.
    if (std::isnan(b))
        return 1;
    // Beyond the int64 range the order is known without converting.
    if (b >= TwoPow63)
        return -1;
    if (b < -TwoPow63)
        return 1;
    // The whole part decides first and the fraction breaks a tie: a 3 and b 3.5 give t 3, then
    // compareDoubles(0, 0.5) = -1; a -3 and b -3.5 give t -3, b - t = -0.5, result 1.
    const double t = std::trunc(b);
    const qint64 bi = static_cast<qint64>(t);
    if (a != bi)
        return a < bi ? -1 : 1;
    return compareDoubles(0.0, b - t);
}

int compareNumbers(const Variant& a, const Variant& b) {
    const VarType ta = a.type(), tb = b.type();
    // Two integers (Boolean counts as one) and two currencies compare exactly; an integer against
    // a Double or DateTime compares exactly through compareIntDouble.
    if (isIntegral(ta) && isIntegral(tb)) {
        const qint64 x = a.toInt64(), y = b.toInt64();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    if (ta == VarType::Currency && tb == VarType::Currency) {
        const qint64 x = a.toCurrency().raw(), y = b.toCurrency().raw();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    // Currency beside an integer is left to the double comparison below.
    if (isIntegral(ta) && tb != VarType::Currency)
        return compareIntDouble(a.toInt64(), b.toDouble());
    if (isIntegral(tb) && ta != VarType::Currency)
        return -compareIntDouble(b.toInt64(), a.toDouble());
    return compareDoubles(a.toDouble(), b.toDouble());
}

} // namespace

int Variant::compare(const Variant& a, const Variant& b) {
    const VarType ta = a.type(), tb = b.type();
    // Unassigned < Null < everything else.
    const int ra = ta == VarType::Unassigned ? 0 : ta == VarType::Null ? 1 : 2;
    const int rb = tb == VarType::Unassigned ? 0 : tb == VarType::Null ? 1 : 2;
    // When either side is Unassigned or Null only the ranks decide, so two Nulls are equal and
    // Null is below any number.
    if (ra < 2 || rb < 2)
        return ra < rb ? -1 : ra > rb ? 1 : 0;

    if (ta == VarType::String && tb == VarType::String) {
        // QString::compare is case-sensitive and orders by UTF-16 code units.
        const int c = std::get<QString>(a.data_).compare(std::get<QString>(b.data_));
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    if (ta == VarType::String) {
        if (tb == VarType::Array)
            invalidOp(a, b);
        // The text is converted to the other side's type, so "10" against Int32 9 compares 10 with
        // 9; a text that does not convert raises from cast.
        return compare(a.cast(tb), b);
    }
    if (tb == VarType::String)
        return -compare(b, a);

    // Custom types are consulted only after text, with the left operand's type first.
    if (const TCustomVariantType* custom = FindCustomVariantType(ta))
        return custom->Compare(a, b);
    if (const TCustomVariantType* custom = FindCustomVariantType(tb))
        return custom->Compare(a, b);
    if (isNumberLike(ta) && isNumberLike(tb))
        return compareNumbers(a, b);
    if (ta == VarType::Bytes && tb == VarType::Bytes)
        return compareBytes(std::get<QByteArray>(a.data_), std::get<QByteArray>(b.data_));
    if (ta == VarType::Guid && tb == VarType::Guid) {
        const auto c = std::get<TGUID>(a.data_) <=> std::get<TGUID>(b.data_);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    if (ta == VarType::Array && tb == VarType::Array) {
        const auto& x = *std::get<ArrayPtr>(a.data_);
        const auto& y = *std::get<ArrayPtr>(b.data_);
        const qsizetype n = std::min(x.size(), y.size());
        for (qsizetype i = 0; i < n; ++i)
            if (const int c = compare(x[i], y[i]))
                return c;
        // Elements are compared in order; with all shared elements equal, the shorter array is
        // less.
        return sign(x.size() - y.size());
    }
    // Any other pair, such as Bytes against Guid or a number against Bytes, raises
    // EVariantInvalidOpError.
    invalidOp(a, b);
}

// ---- arithmetic ----------------------------------------------------------------------------

namespace {

enum class Op { Add, Sub, Mul, Div };

// Text taking part in arithmetic becomes a number: an integer text an integer, else a double
// (or, beside a date-time, a date-time).
Variant textToNumber(const Variant& v, VarType other) {
    const QString s = v.toString();
    qint64 i;
    // "42" becomes Int32 42, "5000000000" becomes Int64, "1.5" becomes Double, and beside a
    // date-time a date text becomes a DateTime.
    if (textToInt64(s, i))
        return Variant(i).cast(i >= std::numeric_limits<qint32>::min() &&
                                       i <= std::numeric_limits<qint32>::max()
                                   ? VarType::Int32
                                   : VarType::Int64);
    double d;
    if (textToDouble(s, d))
        return Variant(d);
    if (other == VarType::DateTime)
        return Variant::fromDateTime(v.toDateTime());
    return Variant(v.toDouble()); // raises the conversion error
}

Variant integerResult(qint64 r, bool narrow) {
    // The result is narrowed only when both operands were narrower than Int64 and it fits: Int32
    // 2000000000 + Int32 2000000000 gives Int64 4000000000.
    if (narrow && r >= std::numeric_limits<qint32>::min() &&
        r <= std::numeric_limits<qint32>::max())
        return Variant(static_cast<qint32>(r));
    return Variant(r);
}

[[noreturn]] void overflow() {
    throw EVariantOverflowError(QStringLiteral("Arithmetic overflow"));
}

[[noreturn]] void zeroDivide() {
    throw EZeroDivide(QStringLiteral("Floating point division by zero"));
}

Variant arithmetic(Variant a, Variant b, Op op) {
    // Null wins in every operation, before the text concatenation check.
    if (a.isNull() || b.isNull())
        return Variant::null();
    // Only Add with text or Unassigned on both sides concatenates: "1" + "2" is "12", but "1" -
    // "2" is Int32 -1 through textToNumber, and Unassigned + "a" is "a".
    if (op == Op::Add && (a.type() == VarType::String || a.isUnassigned()) &&
        (b.type() == VarType::String || b.isUnassigned()))
        return Variant(a.toString() + b.toString());
    if (a.isUnassigned())
        a = Variant(0);
    if (b.isUnassigned())
        b = Variant(0);
    // a is converted with b's original type as context; b then sees a's converted type.
    if (a.type() == VarType::String)
        a = textToNumber(a, b.type());
    if (b.type() == VarType::String)
        b = textToNumber(b, a.type());
    const VarType ta = a.type(), tb = b.type();
    if (!isNumberLike(ta) || !isNumberLike(tb))
        invalidOp(a, b);

    if (op == Op::Div) {
        // Division always gives a Double, so Int32 6 / Int32 3 is Double 2; a zero divisor raises
        // EZeroDivide, 0 / 0 included.
        const double d = b.toDouble();
        if (d == 0.0)
            zeroDivide();
        return Variant(a.toDouble() / d);
    }

    // Date-time plus or minus a number stays a DateTime; DateTime minus DateTime is the Double day
    // difference; multiplication gives a Double.
    if (ta == VarType::DateTime || tb == VarType::DateTime) {
        const double x = a.toDouble(), y = b.toDouble();
        switch (op) {
        case Op::Add:
            return Variant::fromDateTime(x + y);
        case Op::Sub:
            if (ta == VarType::DateTime && tb == VarType::DateTime)
                return Variant(x - y);
            return Variant::fromDateTime(x - y);
        default:
            return Variant(x * y);
        }
    }
    // A Double on either side makes the result Double, even beside Currency.
    if (ta == VarType::Double || tb == VarType::Double) {
        const double x = a.toDouble(), y = b.toDouble();
        return Variant(op == Op::Add ? x + y : op == Op::Sub ? x - y : x * y);
    }
    if (ta == VarType::Currency || tb == VarType::Currency) {
        const qint64 x = a.toCurrency().raw();
        if (op == Op::Mul) {
            // Currency * integer stays exact; currency * currency rescales.
            if (tb != VarType::Currency || ta != VarType::Currency) {
                const qint64 scale = ta == VarType::Currency ? b.toInt64() : a.toInt64();
                const qint64 raw = ta == VarType::Currency ? x : b.toCurrency().raw();
                qint64 r;
                if (__builtin_mul_overflow(raw, scale, &r))
                    overflow();
                return Variant(Currency::fromRaw(r));
            }
            // Two currencies multiply at scale 10^8 and come back to 10^4 with half-to-even
            // rounding: 1.5 * 1.5 gives 225000000 / 10000 = 22500, that is 2.25; raw 1 * raw 5000
            // leaves remainder 5000 on an even 0, so 0.
            const __int128 p = static_cast<__int128>(x) * b.toCurrency().raw();
            __int128 q = p / 10000, rem = p % 10000;
            if (rem > 5000 || (rem == 5000 && (q & 1)))
                ++q;
            else if (rem < -5000 || (rem == -5000 && (q & 1)))
                --q;
            if (q > std::numeric_limits<qint64>::max() || q < std::numeric_limits<qint64>::min())
                overflow();
            return Variant(Currency::fromRaw(static_cast<qint64>(q)));
        }
        // For Add and Sub the other side, currency or integer, is turned into currency before the
        // checked raw sum or difference.
        const qint64 y = b.toCurrency().raw();
        qint64 r;
        if (op == Op::Add ? __builtin_add_overflow(x, y, &r) : __builtin_sub_overflow(x, y, &r))
            overflow();
        return Variant(Currency::fromRaw(r));
    }
    // Both integral.
    const qint64 x = a.toInt64(), y = b.toInt64();
    // Boolean and Int32 operands keep the result narrow, so true + true is Int32 2.
    const bool narrow = ta != VarType::Int64 && tb != VarType::Int64;
    qint64 r;
    const bool bad = op == Op::Add   ? __builtin_add_overflow(x, y, &r)
                     : op == Op::Sub ? __builtin_sub_overflow(x, y, &r)
                                     : __builtin_mul_overflow(x, y, &r);
    if (bad)
        overflow();
    return integerResult(r, narrow);
}

} // namespace

Variant operator+(const Variant& a, const Variant& b) {
    return arithmetic(a, b, Op::Add);
}
Variant operator-(const Variant& a, const Variant& b) {
    return arithmetic(a, b, Op::Sub);
}
Variant operator*(const Variant& a, const Variant& b) {
    return arithmetic(a, b, Op::Mul);
}
Variant operator/(const Variant& a, const Variant& b) {
    return arithmetic(a, b, Op::Div);
}

Variant operator-(const Variant& a) {
    // Null stays Null and Double and DateTime are negated directly; everything else becomes 0 - a,
    // so "5" gives Int32 -5, true gives -1 and Unassigned gives 0.
    switch (a.type()) {
    case VarType::Null:
        return a;
    case VarType::Double:
        return Variant(-a.toDouble());
    case VarType::DateTime:
        return Variant::fromDateTime(-a.toDateTime());
    default:
        return arithmetic(Variant(0), a, Op::Sub);
    }
}

// ---- logic ---------------------------------------------------------------------------------

namespace {

enum class Logic { And, Or, Xor };

Variant logic(const Variant& a, const Variant& b, Logic op) {
    // Two integers combine bit by bit; the result is Int32 only when both are Int32.
    if (a.isInteger() && b.isInteger()) {
        const qint64 x = a.toInt64(), y = b.toInt64();
        const qint64 r = op == Logic::And ? (x & y) : op == Logic::Or ? (x | y) : (x ^ y);
        return integerResult(r, a.type() == VarType::Int32 && b.type() == VarType::Int32);
    }
    // Three-valued logic with Null: Xor and Null-with-Null give Null, False And Null gives False,
    // True Or Null gives True, and an integer beside Null gives Null.
    if (a.isNull() || b.isNull()) {
        if (op == Logic::Xor || (a.isNull() && b.isNull()))
            return Variant::null();
        const Variant& other = a.isNull() ? b : a;
        if (other.isInteger())
            return Variant::null();
        const bool v = other.toBool();
        if (op == Logic::And && !v)
            return Variant(false);
        if (op == Logic::Or && v)
            return Variant(true);
        return Variant::null();
    }
    // All other pairs go through toBool, so "true" And 1 is True; Xor is the inequality of the two
    // booleans.
    const bool x = a.toBool(), y = b.toBool();
    return Variant(op == Logic::And ? (x && y) : op == Logic::Or ? (x || y) : (x != y));
}

} // namespace

Variant VarAnd(const Variant& a, const Variant& b) {
    return logic(a, b, Logic::And);
}
Variant VarOr(const Variant& a, const Variant& b) {
    return logic(a, b, Logic::Or);
}
Variant VarXor(const Variant& a, const Variant& b) {
    return logic(a, b, Logic::Xor);
}

Variant VarNot(const Variant& a) {
    if (a.isNull())
        return a;
    // Integers are complemented bit by bit (~0 is -1); everything else is negated as a boolean, so
    // "true" gives False.
    if (a.type() == VarType::Int32)
        return Variant(~a.toInt());
    if (a.type() == VarType::Int64)
        return Variant(~a.toInt64());
    return Variant(!a.toBool());
}

namespace {

// The kinds of value a record id can be; values of different kinds are never the same.
enum class TIdKind { Empty, Number, Text, Bytes, Guid, Array, Other };

// Every number-like type is one kind, so Int32 1, Double 1.0 and Boolean true can name the same
// record.
TIdKind IdKind(const Variant& value) {
    switch (value.type()) {
    case VarType::Unassigned:
    case VarType::Null:
        return TIdKind::Empty;
    case VarType::Boolean:
    case VarType::Int32:
    case VarType::Int64:
    case VarType::Double:
    case VarType::Currency:
    case VarType::DateTime:
        return TIdKind::Number;
    case VarType::String:
        return TIdKind::Text;
    case VarType::Bytes:
        return TIdKind::Bytes;
    case VarType::Guid:
        return TIdKind::Guid;
    case VarType::Array:
        return TIdKind::Array;
    default:
        return TIdKind::Other;
    }
}

bool SameScalar(const Variant& a, const Variant& b) {
    const TIdKind kind = IdKind(a);
    if (kind != IdKind(b) || kind == TIdKind::Array || kind == TIdKind::Other)
        return false;
    // Null and Unassigned are the same only as the same type.
    if (kind == TIdKind::Empty)
        return a.type() == b.type();
    try {
        // Within one kind compare decides, so Int32 1 and Currency 1 match; any exception from it
        // counts as not the same.
        return Variant::compare(a, b) == 0;
    } catch (...) {
        return false;
    }
}

} // namespace

bool SameVariant(const Variant& a, const Variant& b) {
    // Arrays compare element by element one level deep; an array nested inside never matches,
    // since SameScalar refuses the Array kind.
    if (a.isArray() != b.isArray())
        return false;
    if (!a.isArray())
        return SameScalar(a, b);
    if (a.arrayCount() != b.arrayCount())
        return false;
    for (int i = 0; i < a.arrayCount(); ++i)
        if (!SameScalar(a.at(i), b.at(i)))
            return false;
    return true;
}
