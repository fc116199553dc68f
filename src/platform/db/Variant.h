#pragma once

#include "platform/db/Currency.h"
#include "platform/db/DateTime.h"
#include "platform/db/Guid.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <concepts>
#include <limits>
#include <memory>
#include <variant>

// The kinds of value a Variant holds. The order is also the order of Variant's storage.
enum class VarType {
    Unassigned, // no value was ever given (a default-constructed Variant)
    Null,       // the database's NULL
    Boolean,
    Int32,
    Int64,
    Double,
    Currency, // Currency: fixed point, four decimals
    DateTime, // TDateTime: days since 1899-12-30 (see DateTime.h)
    String,   // QString (UTF-16)
    Bytes,    // QByteArray (blobs)
    Guid,     // TGUID
    Array,    // an array of Variants, low bound 0
};

// "Unassigned", "Null", "Boolean", "Int32", ... as used in error messages.
QString VarTypeName(VarType type);

class Variant;
using VariantArray = QList<Variant>;
class TCustomVariantType;

// A dynamically typed value as the datasets, fields, filters, drivers and script hosts pass
// it around. Values are immutable; copying is cheap.
//
// CONVERSIONS (to*() and cast()). A conversion that is not possible raises
// EVariantTypeCastError ("Could not convert variant of type (X) into type (Y)"); a number that
// does not fit the target raises EVariantOverflowError.
// - Unassigned converts to false, 0, 0.0, an empty string, empty bytes.
// - Null: toString() gives "" (what a grid shows); every other conversion raises.
// - Boolean: true is 1, false 0; as text "True" / "False".
// - Numbers convert among themselves; a double or currency becomes an integer by rounding to
//   the nearest value, halves to even. A date-time is its day number as a double.
// - Text to a number: trimmed, "." as the decimal separator, an optional exponent; never the
//   user's locale. Text to Boolean: "true"/"false" (any case) or a number (non-zero is true).
//   Text to date-time: TryStrToDateTime with "yyyy-mm-dd" (date, time or both), else a number.
//   Text to GUID: the braced form. Text to bytes: each character one byte (8-bit text); a
//   character above U+00FF raises.
// - Number to text: integers in decimal; doubles with 15 significant digits, "." and an
//   upper-case exponent ("0.1", "1E20", "1.5E-5"); currency "12.5"; date-time by
//   DateTimeToStr ("2013-07-27" or "2013-07-27 17:49:00.123"); GUID "{...}" upper case.
// - Bytes to text: each byte one character (8-bit text, lossless). 16 bytes convert to a GUID
//   in the Windows memory layout; a GUID converts to those 16 bytes.
// - Arrays convert to nothing but arrays.
// - A value type with a registered custom type (TCustomVariantType below) converts by it.
//
// COMPARISON (compare()): a total order, -1 / 0 / 1.
// - Unassigned equals Unassigned, Null equals Null; Unassigned sorts before Null and both
//   sort before every other value.
// - Booleans and numbers (integers, double, currency, date-time) compare by numeric value.
// - Text with text: ordinal (UTF-16 code units, case-sensitive).
// - Text with a number, date-time, Boolean, bytes or GUID: the text is first converted to the
//   other side's type (the conversion errors above propagate).
// - Bytes with bytes: unsigned byte by byte, then the shorter first. GUIDs: by their 16
//   memory bytes, unsigned. Arrays: element by element, then the shorter first.
// - Any other pair (a GUID with a number, bytes with a Boolean...) raises
//   EVariantInvalidOpError.
// - With a custom type registered for one side's type (the other side's text converted
//   first), that type compares.
//
// ARITHMETIC (+ - * / and unary -):
// - A Null operand gives Null. Unassigned acts as 0 (or "" for +).
// - Text + text concatenates. Otherwise text is converted to a number first (an integer text
//   to an integer, else a double; with a date-time on the other side a date text may also be
//   read as a date-time).
// - Booleans act as the integers 0 and 1.
// - Integer op integer: an Int32 result when both are Int32/Boolean and the result fits,
//   else Int64; Int64 overflow raises EVariantOverflowError.
// - With a double operand the result is a double; with currency (and no double) a currency.
// - Date-time ± number is a date-time; date-time - date-time a double (days); * and / with a
//   date-time give doubles.
// - "/" is real division and always gives a double; division by zero raises EZeroDivide.
// - Bytes, GUIDs and arrays raise EVariantInvalidOpError.
//
// LOGIC (VarAnd, VarOr, VarXor, VarNot):
// - Two integers (Int32/Int64): bitwise. Otherwise both sides are converted to Boolean.
// - Null follows three-valued logic: false AND Null is false, true OR Null is true, any other
//   combination with Null is Null; NOT Null is Null; XOR with Null is Null.
class Variant {
public:
    Variant() = default; // Unassigned
    static Variant null();

    Variant(bool value) : data_(value) {}
    // Signed types up to 32 bits become Int32; wider or unsigned 32-bit types Int64.
    template <std::integral T>
    requires(!std::same_as<T, bool>) Variant(T value);
    Variant(double value) : data_(value) {}
    Variant(Currency value) : data_(value) {}
    Variant(const QString& value) : data_(value) {}
    Variant(const char* utf8) : data_(QString::fromUtf8(utf8)) {}
    Variant(const QByteArray& value) : data_(value) {}
    Variant(const TGUID& value) : data_(value) {}
    Variant(const VariantArray& elements);
    static Variant fromDateTime(TDateTime value);

    VarType type() const { return static_cast<VarType>(data_.index()); }
    bool isNull() const { return type() == VarType::Null; }
    bool isUnassigned() const { return type() == VarType::Unassigned; }
    bool isNullOrUnassigned() const { return isNull() || isUnassigned(); }
    bool isArray() const { return type() == VarType::Array; }
    // Boolean excluded: Int32, Int64, Double, Currency, DateTime.
    bool isNumeric() const;
    bool isInteger() const { return type() == VarType::Int32 || type() == VarType::Int64; }

    bool toBool() const;
    qint32 toInt() const;
    qint64 toInt64() const;
    double toDouble() const;
    Currency toCurrency() const;
    TDateTime toDateTime() const;
    QString toString() const;
    QByteArray toBytes() const;
    TGUID toGuid() const;
    VariantArray toArray() const;

    // Array access: the element count (0 for a non-array) and one element (QN_ASSERTs range).
    int arrayCount() const;
    const Variant& at(int index) const;

    // The value converted to another type by the conversion rules (Null stays Null only when
    // cast to Null; Unassigned cast to Unassigned).
    Variant cast(VarType type) const;
    // The same by the rules above alone, leaving out any custom type: what a custom type
    // uses for the conversions it leaves to the platform.
    Variant standardCast(VarType type) const;

    // The comparison above.
    static int compare(const Variant& a, const Variant& b);

    // Identity, not the comparison rules: same type and same value (for tests and
    // containers; 1 and 1.0 are not identical).
    bool operator==(const Variant& other) const;

    // A short text for messages and test output: "Int32(5)", "String('a')", "Null".
    QString debugString() const;

private:
    // Whether a custom type converts this value to the type.
    bool convertsByCustomType(VarType to) const;
    // The conversions by the standard rules alone.
    bool standardToBool() const;
    qint32 standardToInt() const;
    qint64 standardToInt64() const;
    double standardToDouble() const;
    Currency standardToCurrency() const;
    TDateTime standardToDateTime() const;
    QString standardToString() const;
    QByteArray standardToBytes() const;
    TGUID standardToGuid() const;

    struct NullTag {
        bool operator==(const NullTag&) const = default;
    };
    struct DateTimeBox {
        TDateTime value;
        bool operator==(const DateTimeBox&) const = default;
    };
    using ArrayPtr = std::shared_ptr<const VariantArray>;
    using Data = std::variant<std::monostate, NullTag, bool, qint32, qint64, double, Currency,
                              DateTimeBox, QString, QByteArray, TGUID, ArrayPtr>;

    [[noreturn]] void castError(VarType to) const;

    Data data_;

    friend struct VariantAccess;
};

template <std::integral T>
requires(!std::same_as<T, bool>) Variant::Variant(T value) {
    if constexpr (std::is_signed_v<T> && sizeof(T) <= 4)
        data_ = static_cast<qint32>(value);
    else if constexpr (sizeof(T) < 4)
        data_ = static_cast<qint32>(value);
    else if constexpr (std::is_signed_v<T> || sizeof(T) <= 4)
        data_ = static_cast<qint64>(value);
    else {
        if (value > static_cast<T>(std::numeric_limits<qint64>::max()))
            data_ = static_cast<double>(value);
        else
            data_ = static_cast<qint64>(value);
    }
}

// A value type whose conversions and comparison a higher layer defines (the core's GUID and
// blob types). Once registered for its type code, Variant converts a value of that type to
// another type by CastTo, a value of another type to that type by Cast (the source's custom
// type first), and compares by Compare when either side has that type. Null, Unassigned and
// arrays keep the standard rules. A custom type must reach the standard rules through
// standardCast, never cast, for a value of its own type.
class TCustomVariantType {
public:
    virtual ~TCustomVariantType() = default;
    virtual VarType VarTypeCode() const = 0;
    // A value of another type as a value of this type.
    virtual Variant Cast(const Variant& source) const = 0;
    // A value of this type as a value of another type.
    virtual Variant CastTo(const Variant& source, VarType type) const = 0;
    // -1, 0 or 1; a pair it cannot compare raises EVariantInvalidOpError.
    virtual int Compare(const Variant& left, const Variant& right) const = 0;
};

// Registers a custom type for its type code (replacing any other); unregistering a type that
// is not the registered one does nothing. Registration is meant for start-up; lookups are
// safe from any thread.
// The text a double variant gives (toString): 15 significant digits, "NAN", "INF".
QString DoubleToText(double value);
// The same text as Latin-1 bytes into out (room for DoubleTextSize); returns its length.
inline constexpr int DoubleTextSize = 40;
int DoubleToChars(double value, char* out);

void RegisterCustomVariantType(const TCustomVariantType* type);
void UnregisterCustomVariantType(const TCustomVariantType* type);
const TCustomVariantType* FindCustomVariantType(VarType type);

Variant operator+(const Variant& a, const Variant& b);
Variant operator-(const Variant& a, const Variant& b);
Variant operator*(const Variant& a, const Variant& b);
Variant operator/(const Variant& a, const Variant& b);
Variant operator-(const Variant& a);

Variant VarAnd(const Variant& a, const Variant& b);
Variant VarOr(const Variant& a, const Variant& b);
Variant VarXor(const Variant& a, const Variant& b);
Variant VarNot(const Variant& a);

// Comparison shorthands by Variant::compare.
inline bool VarEquals(const Variant& a, const Variant& b) {
    return Variant::compare(a, b) == 0;
}
inline bool VarLess(const Variant& a, const Variant& b) {
    return Variant::compare(a, b) < 0;
}

// Whether two record ids name the same record. Values of different kinds (a number, a text,
// bytes, a GUID, Null) are never the same, so 1 and '1' differ and 'abc' against 5 is simply
// false: one key column may hold both. Numbers compare by value. An array (the values of a
// key of several columns) is the same only as an array of as many elements that are the same
// pair by pair; an element that is itself an array matches nothing. Never raises.
bool SameVariant(const Variant& a, const Variant& b);
