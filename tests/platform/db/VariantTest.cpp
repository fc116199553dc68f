/*
 * Tests Variant: which type each constructor picks, conversions through cast and the to* helpers
 * and the errors they raise, three-way comparison, arithmetic, three-valued logic, the
 * 15-significant-digit text of doubles, text forms that ignore the locale, a registered custom
 * type taking over GUID rules, and SameVariant for record ids. Expected values are mostly Variants
 * compared with ==, which needs both type and value to match, so each case also checks the
 * result's type.
 */
#include "platform/db/Variant.h"
#include "platform/db/Exceptions.h"

#include "support/LocaleSupport.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <random>

// gtest prints failing Variant values through this overload, so failures show debugString.
void PrintTo(const Variant& v, std::ostream* os) {
    *os << v.debugString().toStdString();
}

namespace {
Variant dt(TDateTime v) {
    return Variant::fromDateTime(v);
}
// Builds a Bytes value from hex digits, so bytes("ff") is the single byte 0xFF.
Variant bytes(const char* hex) {
    return Variant(QByteArray::fromHex(hex));
}
} // namespace

TEST(Variant, ConstructorsPickTheType) {
    EXPECT_EQ(Variant().type(), VarType::Unassigned);
    EXPECT_EQ(Variant::null().type(), VarType::Null);
    EXPECT_EQ(Variant(true).type(), VarType::Boolean);
    EXPECT_EQ(Variant(5).type(), VarType::Int32);
    // Integers that fit 32 bits become Int32, while unsigned int and long become Int64 whatever
    // their value.
    EXPECT_EQ(Variant(qint16(5)).type(), VarType::Int32);
    EXPECT_EQ(Variant(5u).type(), VarType::Int64);
    EXPECT_EQ(Variant(qint64(5)).type(), VarType::Int64);
    EXPECT_EQ(Variant(5L).type(), VarType::Int64);
    EXPECT_EQ(Variant(2.5).type(), VarType::Double);
    EXPECT_EQ(Variant(Currency::fromRaw(25000)).type(), VarType::Currency);
    EXPECT_EQ(dt(1.5).type(), VarType::DateTime);
    EXPECT_EQ(Variant("abc").type(), VarType::String);
    EXPECT_EQ(Variant(QStringLiteral("abc")).type(), VarType::String);
    EXPECT_EQ(Variant(QByteArray("ab")).type(), VarType::Bytes);
    EXPECT_EQ(Variant(TGUID::create()).type(), VarType::Guid);
    const Variant a(VariantArray{Variant(1), Variant("x")});
    EXPECT_EQ(a.type(), VarType::Array);
    EXPECT_EQ(a.arrayCount(), 2);
    EXPECT_EQ(a.at(1), Variant("x"));
    // Indexing past the last element fails as an assertion, not as a conversion error.
    EXPECT_THROW(a.at(2), EAssertionFailed);
    EXPECT_TRUE(Variant::null().isNull());
    // Unassigned is not Null, though isNullOrUnassigned accepts both.
    EXPECT_FALSE(Variant().isNull());
    EXPECT_TRUE(Variant().isNullOrUnassigned());
}

TEST(Variant, ConversionsSucceed) {
    const TGUID g = TGUID::fromString(QStringLiteral("{57B7525E-9944-428E-A7B5-2C932F2035E7}"));
    // Unassigned converts to zero or empty text, and Null to empty text. Booleans print as "True"
    // and "False" and parse trimmed and regardless of case, and numeric text is true when it is
    // nonzero. Floats round halves to even, so 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
    // Currency holds ten-thousandths, so raw 25000 is 2.5 and rounds to 2, and "12.34567" rounds
    // to raw 123457.
    const struct {
        Variant from;
        VarType to;
        Variant expected;
    } cases[] = {
        {Variant(), VarType::Int32, Variant(0)},
        {Variant(), VarType::String, Variant("")},
        {Variant::null(), VarType::String, Variant("")},
        {Variant(true), VarType::Int32, Variant(1)},
        {Variant(true), VarType::String, Variant("True")},
        {Variant(false), VarType::String, Variant("False")},
        {Variant(" true "), VarType::Boolean, Variant(true)},
        {Variant("FALSE"), VarType::Boolean, Variant(false)},
        {Variant("0"), VarType::Boolean, Variant(false)},
        {Variant("2.5"), VarType::Boolean, Variant(true)},
        {Variant(2.5), VarType::Int32, Variant(2)}, // halves to even
        {Variant(3.5), VarType::Int32, Variant(4)},
        {Variant(-2.5), VarType::Int64, Variant(qint64(-2))},
        {Variant(Currency::fromRaw(25000)), VarType::Int32, Variant(2)},
        {Variant(Currency::fromRaw(35000)), VarType::Int32, Variant(4)},
        {Variant(Currency::fromRaw(-125)), VarType::String, Variant("-0.0125")},
        {Variant(" 42 "), VarType::Int32, Variant(42)},
        {Variant("-9223372036854775808"), VarType::Int64,
         Variant(std::numeric_limits<qint64>::min())},
        {Variant("1.5E3"), VarType::Double, Variant(1500.0)},
        {Variant("1.5"), VarType::Int32, Variant(2)},
        {Variant("12.34567"), VarType::Currency, Variant(Currency::fromRaw(123457))},
        {Variant(0.1), VarType::String, Variant("0.1")},
        {Variant(0.1 + 0.2), VarType::String, Variant("0.3")},
        {Variant(1e20), VarType::String, Variant("1E20")},
        {Variant(1.5e-5), VarType::String, Variant("1.5E-5")},
        {Variant(-1234.5), VarType::String, Variant("-1234.5")},
        {Variant(qint64(1) << 40), VarType::String, Variant("1099511627776")},
        {dt(41482.5), VarType::String, Variant("2013-07-27 12:00:00.000")},
        {dt(41482.0), VarType::String, Variant("2013-07-27")},
        {Variant("2013-07-27 12:00"), VarType::DateTime, dt(41482.5)},
        {Variant("41482.5"), VarType::DateTime, dt(41482.5)},
        {Variant(41482), VarType::DateTime, dt(41482.0)},
        {dt(41482.5), VarType::Double, Variant(41482.5)},
        {Variant(QByteArray("\x00\xff", 2)), VarType::String,
         Variant(QString::fromUtf16(u"\u0000\u00ff", 2))},
        {Variant(QString::fromUtf16(u"a\u00ff")), VarType::Bytes, Variant(QByteArray("a\xff"))},
        {Variant(g), VarType::String, Variant("{57B7525E-9944-428E-A7B5-2C932F2035E7}")},
        {Variant("{57b7525e-9944-428e-a7b5-2c932f2035e7}"), VarType::Guid, Variant(g)},
        {Variant(g), VarType::Bytes, Variant(g.toByteArray())},
        {Variant(g.toByteArray()), VarType::Guid, Variant(g)},
        {Variant(7), VarType::Null, Variant::null()},
    };
    // A DateTime with no fraction prints as a date alone, and text or a number becomes the day
    // count, 41482 for 2013-07-27. Bytes map to characters one to one by code, 0xFF to U+00FF, and
    // back. A GUID converts to its braced text or its 16 bytes, and casting anything to Null
    // yields Null.
    for (const auto& c : cases)
        EXPECT_EQ(c.from.cast(c.to), c.expected)
            << c.from.debugString().toStdString() << " -> " << VarTypeName(c.to).toStdString();
}

TEST(Variant, ImpossibleConversionsRaiseTheConversionError) {
    // Null converts only to text, not to numbers, booleans or bytes. Number parsing takes only "."
    // as the decimal point and rejects "inf"; a boolean must read as true, false or a number; a
    // character above U+00FF has no single byte; arrays convert to no single value; and a day
    // count of 1e9 has no text form.
    const struct {
        Variant from;
        VarType to;
    } cases[] = {
        {Variant::null(), VarType::Int32},
        {Variant::null(), VarType::Boolean},
        {Variant::null(), VarType::Bytes},
        {Variant("abc"), VarType::Int32},
        {Variant("abc"), VarType::Double},
        {Variant("1,5"), VarType::Double}, // never the locale's decimal comma
        {Variant("inf"), VarType::Double},
        {Variant("yes"), VarType::Boolean},
        {Variant("{not a guid}"), VarType::Guid},
        {Variant(QByteArray(15, 'x')), VarType::Guid},
        {Variant(QString::fromUtf16(u"\u20ac")), VarType::Bytes},
        {Variant(5), VarType::Guid},
        {Variant(5), VarType::Array},
        {Variant(VariantArray{Variant(1)}), VarType::String},
        {Variant(VariantArray{Variant(1)}), VarType::Int32},
        {dt(1e9), VarType::String},
        {Variant("2013-02-30"), VarType::DateTime},
    };
    for (const auto& c : cases)
        EXPECT_THROW(c.from.cast(c.to), EVariantTypeCastError)
            << c.from.debugString().toStdString() << " -> " << VarTypeName(c.to).toStdString();
}

TEST(Variant, OverflowIsItsOwnError) {
    // 2^40 does not fit Int32. Int64 addition past the maximum throws rather than wrapping, unlike
    // Int32 addition, which widens to Int64 as the Arithmetic test shows.
    EXPECT_THROW(Variant(qint64(1) << 40).toInt(), EVariantOverflowError);
    EXPECT_THROW(Variant(1e30).toInt64(), EVariantOverflowError);
    EXPECT_THROW(Variant("99999999999999999999").toInt64(), EVariantOverflowError);
    EXPECT_THROW(Variant(1e30).toCurrency(), EVariantOverflowError);
    EXPECT_THROW(Variant(std::numeric_limits<qint64>::max()) + Variant(1), EVariantOverflowError);
    // The conversion error is distinct: catching it does not swallow overflow.
    EXPECT_FALSE((std::is_base_of_v<EVariantTypeCastError, EVariantOverflowError>));
}

TEST(Variant, Comparison) {
    const TGUID g1 = TGUID::fromString(QStringLiteral("{00000001-0000-0000-0000-000000000000}"));
    const TGUID g2 = TGUID::fromString(QStringLiteral("{00000002-0000-0000-0000-000000000000}"));
    // Unassigned sorts below Null, and Null below every value, including 0 and empty text. Numbers
    // compare by value across types without losing Int64 precision, so 2^53 + 1 stays above the
    // double 2^53. Text beside a number is converted to the number's type, so "10" is above 9
    // though it sorts below "9" as text. Bytes compare unsigned, byte by byte and then by length,
    // and arrays likewise by element and then by length.
    const struct {
        Variant a, b;
        int expected;
    } cases[] = {
        {Variant::null(), Variant::null(), 0},
        {Variant(), Variant(), 0},
        {Variant(), Variant::null(), -1},
        {Variant::null(), Variant(0), -1},
        {Variant::null(), Variant(""), -1},
        {Variant(5), Variant::null(), 1},
        {Variant(1), Variant(1.0), 0},
        {Variant(1), Variant(true), 0},
        {Variant(2), Variant(1.5), 1},
        {Variant(qint64(9007199254740993)), Variant(9007199254740992.0), 1}, // beyond 2^53
        {Variant(Currency::fromRaw(15000)), Variant(1.5), 0},
        {Variant(Currency::fromRaw(15000)), Variant(Currency::fromRaw(15001)), -1},
        {dt(41482.5), Variant(41482), 1},
        {Variant("abc"), Variant("abd"), -1},
        {Variant("B"), Variant("a"), -1}, // ordinal, case-sensitive
        {Variant("10"), Variant(9), 1},   // text converted to the number's type
        {Variant(9), Variant("10"), -1},
        {Variant("2013-07-27"), dt(41482.0), 0},
        {Variant("true"), Variant(true), 0},
        {bytes("0102"), bytes("010203"), -1},
        {bytes("02"), bytes("010203"), 1},
        {bytes("ff"), bytes("7f"), 1}, // unsigned
        {Variant(g1), Variant(g2), -1},
        {Variant(g1.toString()), Variant(g1), 0},
        {Variant(VariantArray{Variant(1), Variant(2)}), Variant(VariantArray{Variant(1)}), 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Variant::compare(c.a, c.b), c.expected)
            << c.a.debugString().toStdString() << " vs " << c.b.debugString().toStdString();
        // Every case is also checked with the operands swapped, so the result must flip its sign.
        EXPECT_EQ(Variant::compare(c.b, c.a), -c.expected)
            << c.b.debugString().toStdString() << " vs " << c.a.debugString().toStdString();
    }
    // Types with no order between them raise EVariantInvalidOpError, while text that cannot become
    // the other side's number raises the conversion error.
    EXPECT_THROW(Variant::compare(Variant(g1), Variant(1)), EVariantInvalidOpError);
    EXPECT_THROW(Variant::compare(bytes("01"), Variant(true)), EVariantInvalidOpError);
    EXPECT_THROW(Variant::compare(Variant("abc"), Variant(1)), EVariantTypeCastError);
    // VarEquals follows the comparison rules, but == compares the type as well as the value.
    EXPECT_TRUE(VarEquals(Variant(1), Variant(1.0)));
    EXPECT_NE(Variant(1), Variant(1.0)); // identity differs from the comparison rules
}

TEST(Variant, Arithmetic) {
    // Unassigned acts as empty text or zero, and Null in either operand makes the result Null.
    // Text beside a number becomes a number, true counts as 1, and Int32 results that overflow
    // widen to Int64: 2147483647 + 1 and 65536 * 65536. Two DateTimes subtract to a Double day
    // count, while a DateTime plus or minus a number stays a DateTime. Currency times Currency
    // keeps four decimals, 1.5 * 1.5 = 2.25, and / always gives a Double, 6 / 3 = 2.0.
    const struct {
        char op;
        Variant a, b, expected;
    } cases[] = {
        {'+', Variant(2), Variant(3), Variant(5)},
        {'+', Variant("ab"), Variant("cd"), Variant("abcd")},
        {'+', Variant(), Variant("cd"), Variant("cd")},
        {'+', Variant(), Variant(4), Variant(4)},
        {'+', Variant("1"), Variant(2), Variant(3)}, // text becomes a number beside one
        {'+', Variant("1.5"), Variant(2), Variant(3.5)},
        {'+', Variant(true), Variant(2), Variant(3)},
        {'+', Variant(2147483647), Variant(1), Variant(qint64(2147483648))},
        {'+', Variant(qint64(1)), Variant(1), Variant(qint64(2))},
        {'+', Variant(1), Variant(0.5), Variant(1.5)},
        {'+', Variant(Currency::fromRaw(15000)), Variant(1), Variant(Currency::fromRaw(25000))},
        {'+', dt(41482.0), Variant(1), dt(41483.0)},
        {'+', Variant::null(), Variant(1), Variant::null()},
        {'+', Variant("a"), Variant::null(), Variant::null()},
        {'-', dt(41483.5), dt(41482.0), Variant(1.5)},
        {'-', dt(41483.5), Variant(0.5), dt(41483.0)},
        {'-', Variant(2), Variant(5), Variant(-3)},
        {'*', Variant(3), Variant(4), Variant(12)},
        {'*', Variant(Currency::fromRaw(15000)), Variant(3), Variant(Currency::fromRaw(45000))},
        {'*', Variant(Currency::fromRaw(15000)), Variant(Currency::fromRaw(15000)),
         Variant(Currency::fromRaw(22500))},
        {'*', Variant(65536), Variant(65536), Variant(qint64(4294967296))},
        {'/', Variant(7), Variant(2), Variant(3.5)},
        {'/', Variant(6), Variant(3), Variant(2.0)},
        {'/', Variant::null(), Variant(0), Variant::null()},
    };
    for (const auto& c : cases) {
        const Variant r = c.op == '+'   ? c.a + c.b
                          : c.op == '-' ? c.a - c.b
                          : c.op == '*' ? c.a * c.b
                                        : c.a / c.b;
        EXPECT_EQ(r, c.expected) << c.a.debugString().toStdString() << ' ' << c.op << ' '
                                 << c.b.debugString().toStdString();
    }
    EXPECT_EQ(-Variant(5), Variant(-5));
    EXPECT_EQ(-Variant(2.5), Variant(-2.5));
    EXPECT_EQ(-Variant::null(), Variant::null());
    // Negating the Int32 minimum cannot stay Int32, so the result widens to Int64.
    EXPECT_EQ(-Variant(std::numeric_limits<qint32>::min()),
              Variant(-qint64(std::numeric_limits<qint32>::min())));
    // Dividing by zero throws for integers and floats alike, while Null / 0 above gives Null
    // because Null is checked first.
    EXPECT_THROW(Variant(1) / Variant(0), EZeroDivide);
    EXPECT_THROW(Variant(1.0) / Variant(0.0), EZeroDivide);
    // Text that is not a number fails as a conversion, and GUIDs and byte strings have no
    // arithmetic.
    EXPECT_THROW(Variant("a") + Variant(1), EVariantTypeCastError);
    EXPECT_THROW(Variant(TGUID()) + Variant(1), EVariantInvalidOpError);
    EXPECT_THROW(bytes("01") + bytes("02"), EVariantInvalidOpError);
}

TEST(Variant, LogicIsThreeValuedWithNull) {
    const Variant T(true), F(false), N = Variant::null();
    // Null means unknown: False AND Null is False and True OR Null is True, because the other
    // operand decides; otherwise the result stays Null. Integers combine bit by bit, so 6 AND 3 =
    // 2 and 6 OR 3 = 7, and every case is checked with its operands swapped.
    const struct {
        Variant a, b, andR, orR;
    } cases[] = {
        {T, T, T, T},
        {T, F, F, T},
        {F, F, F, F},
        {F, N, F, N},
        {T, N, N, T},
        {N, N, N, N},
        {Variant(6), Variant(3), Variant(2), Variant(7)}, // integers: bitwise
        {Variant("true"), F, F, T},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VarAnd(c.a, c.b), c.andR)
            << c.a.debugString().toStdString() << " AND " << c.b.debugString().toStdString();
        EXPECT_EQ(VarAnd(c.b, c.a), c.andR);
        EXPECT_EQ(VarOr(c.a, c.b), c.orR)
            << c.a.debugString().toStdString() << " OR " << c.b.debugString().toStdString();
        EXPECT_EQ(VarOr(c.b, c.a), c.orR);
    }
    EXPECT_EQ(VarXor(T, F), T);
    EXPECT_EQ(VarXor(T, N), N);
    EXPECT_EQ(VarNot(T), F);
    EXPECT_EQ(VarNot(N), N);
    // NOT of an integer is bitwise, so 0 becomes -1.
    EXPECT_EQ(VarNot(Variant(0)), Variant(-1));
    // Text must read as a boolean, so "maybe" raises the conversion error.
    EXPECT_THROW(VarAnd(Variant("maybe"), T), EVariantTypeCastError);
}

TEST(Variant, DoubleTextHasFifteenSignificantDigits) {
    // The printf-style %.15g form, its exponent written as "E", sign and digits only.
    // The C library's correctly rounded %.15g (ties to even), with the exponent rewritten.
    const auto reference = [](double v) -> QString {
        char printed[64];
        std::snprintf(printed, sizeof printed, "%.15g", v);
        QString s = QString::fromLatin1(printed);
        // %.15g writes the exponent with a sign and at least two digits. Here the sign is dropped
        // when positive and kept when negative, and leading zeros are trimmed, so "1.5e-05"
        // becomes "1.5E-5" and "1e+15" becomes "1E15".
        const qsizetype e = s.indexOf(QLatin1Char('e'));
        if (e < 0)
            return s;
        QString exp = s.mid(e + 1);
        const bool negative = exp.startsWith(QLatin1Char('-'));
        exp.remove(0, 1);
        while (exp.size() > 1 && exp.startsWith(QLatin1Char('0')))
            exp.remove(0, 1);
        return s.left(e) + QLatin1Char('E') + (negative ? QStringLiteral("-") : QString()) + exp;
    };
    // Negative zero prints as "0". 374252302935598.5 has a tie at the fifteenth digit, which goes
    // to the even 8. 999999999999999.9 rounds up into a sixteenth digit and switches to exponent
    // form, 1E15, as any value of 1e15 or more does; values below 0.0001 use exponent form too.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {374252302935598.5, "374252302935598"}, // a tie goes to the even digit
        {1.0 / 3.0, "0.333333333333333"},
        {2.0 / 3.0, "0.666666666666667"},
        {123456789012345678.0, "1.23456789012346E17"},
        {1e15, "1E15"},
        {999999999999999.0, "999999999999999"},
        {0.0001, "0.0001"},
        {0.00001, "1E-5"},
        {1e-300, "1E-300"},
        {4.9e-324, "4.94065645841247E-324"},
        {1.7976931348623157e308, "1.79769313486232E308"},
        {-2.5e-7, "-2.5E-7"},
        {999999999999999.9, "1E15"}, // the rounding carries into a new digit
        {0.1 + 0.2, "0.3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Variant(c.value).toString(), QString::fromLatin1(c.text)) << c.text;
    }
    // Any bit pattern formats as the C library's %.15g does.
    std::mt19937_64 random(20261212);
    for (int i = 0; i < 200000; ++i) {
        const quint64 bits = random();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        if (!std::isfinite(v) || v == 0)
            continue;
        ASSERT_EQ(Variant(v).toString(), reference(v)) << bits;
    }
    // So do values of few digits (most bit patterns need 17), at every scale where the form
    // switches between plain and exponent: up to 15 digits, and 16 and 17.
    for (int i = 0; i < 200000; ++i) {
        // A random 17-digit mantissa is cut to between 1 and 17 digits by dividing by ten, then
        // scaled by a power of ten from -25 to 24 and given a random sign; mantissas that truncate
        // to 0 are skipped.
        const int digits = 1 + int(random() % 17);
        quint64 mantissa = random() % 100000000000000000ULL;
        for (int d = 17; d > digits; --d)
            mantissa /= 10;
        const int scale = int(random() % 50) - 25;
        double v = double(mantissa) * std::pow(10.0, scale);
        if (random() % 2)
            v = -v;
        if (v == 0)
            continue;
        ASSERT_EQ(Variant(v).toString(), reference(v)) << mantissa << "e" << scale;
    }
}

TEST(Variant, TextFormsIgnoreTheLocale) {
    // Switches the locale to German for this scope, yet number and date text must still use "."
    // and the fixed layouts.
    testsupport::ScopedGermanLocale german;
    EXPECT_EQ(Variant(1234.5).toString(), QStringLiteral("1234.5"));
    EXPECT_EQ(Variant("1234.5").toDouble(), 1234.5);
    EXPECT_EQ(Variant(Currency::fromRaw(12345)).toString(), QStringLiteral("1.2345"));
    EXPECT_EQ(dt(41482.5).toString(), QStringLiteral("2013-07-27 12:00:00.000"));
    EXPECT_THROW(Variant("1,5").toDouble(), EVariantTypeCastError);
    // strtod is checked only when the C library locale was actually switched, so this line shows
    // the German locale is in force.
    if (german.cLocaleActive()) {
        EXPECT_EQ(std::strtod("1,5", nullptr), 1.5); // proves the C locale really is German
    }
}

namespace {

// A stand-in for a higher layer's GUID type: it reads every number as one GUID, writes GUIDs
// as "guid!", gives 7 for a GUID as an integer (as text, to show the result is converted on)
// and calls any two values equal.
class MarkerGuidType : public TCustomVariantType {
public:
    static TGUID Marker() { return TGUID::fromString("{00000001-0002-0003-0405-060708090A0B}"); }
    VarType VarTypeCode() const override { return VarType::Guid; }
    // Numbers all become the marker GUID, and other sources get the standard GUID cast.
    Variant Cast(const Variant& source) const override {
        return source.isNumeric() ? Variant(Marker()) : source.standardCast(VarType::Guid);
    }
    // Types other than String and Int32 fall back to standardCast, which is why toBytes below
    // keeps its usual result.
    Variant CastTo(const Variant& source, VarType type) const override {
        if (type == VarType::String)
            return Variant(QStringLiteral("guid!"));
        if (type == VarType::Int32)
            return Variant(QStringLiteral("7"));
        return source.standardCast(type);
    }
    int Compare(const Variant&, const Variant&) const override { return 0; }
};

} // namespace

TEST(Variant, RegisteredCustomTypeConvertsAndCompares) {
    const TGUID a = TGUID::fromString("{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
    const TGUID b = TGUID::fromString("{00000000-0000-0000-0000-000000000000}");
    MarkerGuidType custom;
    // Registration is global, so the test unregisters at its end to restore the standard rules for
    // later tests.
    RegisterCustomVariantType(&custom);
    EXPECT_EQ(FindCustomVariantType(VarType::Guid), &custom);
    // With the type registered, numbers convert to the marker GUID, and a GUID's text and integer
    // come from CastTo; its "7" text is converted on to the Int32 7.
    EXPECT_EQ(Variant(5).cast(VarType::Guid), Variant(MarkerGuidType::Marker()));
    EXPECT_EQ(Variant(5).toGuid(), MarkerGuidType::Marker());
    EXPECT_EQ(Variant(a).toString(), QStringLiteral("guid!"));
    EXPECT_EQ(Variant(a).cast(VarType::String), Variant(QStringLiteral("guid!")));
    EXPECT_EQ(Variant(a).toInt(), 7);
    EXPECT_EQ(Variant(a).toBytes(), a.toByteArray()); // left to the standard rules
    // Compare decides for any pair with a GUID side, even a number against a GUID, which under the
    // standard rules raises EVariantInvalidOpError, as the end of the test shows.
    EXPECT_EQ(Variant::compare(Variant(a), Variant(b)), 0);
    EXPECT_EQ(Variant::compare(Variant(1), Variant(a)), 0);
    EXPECT_EQ(Variant(QByteArray("x")).toString(), QStringLiteral("x")); // other types unchanged
    EXPECT_TRUE(Variant::null().cast(VarType::Null).isNull());

    // Unregistering another object changes nothing; unregistering this one restores the rules.
    MarkerGuidType other;
    UnregisterCustomVariantType(&other);
    EXPECT_EQ(FindCustomVariantType(VarType::Guid), &custom);
    UnregisterCustomVariantType(&custom);
    EXPECT_EQ(FindCustomVariantType(VarType::Guid), nullptr);
    EXPECT_EQ(Variant(a).toString(), a.toString());
    EXPECT_THROW(Variant(5).toGuid(), EVariantTypeCastError);
    EXPECT_EQ(Variant::compare(Variant(a), Variant(b)), 1);
    EXPECT_THROW(Variant::compare(Variant(1), Variant(a)), EVariantInvalidOpError);
}

TEST(SameVariant, RecordIdsMatchByKindThenValue) {
    const Variant one(1), two(2), three(3);
    // Numbers of different types match when equal, such as 1 and 1.0, but a number never matches
    // text, text matches only with the same case, bytes never match text, and arrays match element
    // by element only when their lengths are equal. Nested arrays never match, even when equal,
    // and Null matches only Null.
    const struct {
        const char* Name;
        Variant A;
        Variant B;
        bool Same;
    } cases[] = {
        {"(1, 2) and (1, 2)", VariantArray{one, two}, VariantArray{one, two}, true},
        {"(1, 2) and (1, 3)", VariantArray{one, two}, VariantArray{one, three}, false},
        {"(1, 2) and (1)", VariantArray{one, two}, VariantArray{one}, false},
        {"1 and (1)", one, VariantArray{one}, false},
        {"nested arrays", VariantArray{Variant(VariantArray{one})},
         VariantArray{Variant(VariantArray{one})}, false},
        {"'abc' and 5", Variant("abc"), Variant(5), false},
        {"1 and '1'", one, Variant("1"), false},
        {"(1, 'a') and ('1', 'a')", VariantArray{one, Variant("a")},
         VariantArray{Variant("1"), Variant("a")}, false},
        {"1 and 1.0", one, Variant(1.0), true},
        {"1 and Int64 1", one, Variant(qint64(1)), true},
        {"'a' and 'A'", Variant("a"), Variant("A"), false},
        {"'a' and 'a'", Variant("a"), Variant("a"), true},
        {"bytes and the same text", Variant(QByteArray("ab")), Variant("ab"), false},
        {"Null and Null", Variant::null(), Variant::null(), true},
        {"Null and 0", Variant::null(), Variant(0), false},
        {"Null and Unassigned", Variant::null(), Variant(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case is checked in both orders, so SameVariant must not depend on which side comes
        // first.
        EXPECT_EQ(SameVariant(c.A, c.B), c.Same);
        EXPECT_EQ(SameVariant(c.B, c.A), c.Same);
    }
}
