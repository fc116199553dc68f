// The built-in System routines, declared by header text like any host routine.
#include "platform/pascalscript/PsCompiler.h"
#include "platform/pascalscript/PsNodes.h"

#include <cmath>
#include <random>

namespace {

// Throws a PsHostError, which scripts can catch, with text such as 'abc' is not a valid integer
// value.
[[noreturn]] void convertError(const QString& s, const char* what) {
    throw PsHostError{QStringLiteral("'%1' is not a valid %2 value").arg(s, QLatin1String(what))};
}

// Accepts decimal, $hex and -$hex, so "$1F" gives 31 and "-$10" gives -16. Any surrounding
// whitespace makes it fail.
bool parseInteger(const QString& text, int64_t& out) {
    QString s = text.trimmed();
    // Trimming changes the size only when whitespace was there, so " 12" and "12 " are rejected,
    // as is the empty string.
    if (s.isEmpty() || s.size() != text.size())
        return false;
    bool ok = false;
    if (s.startsWith(QLatin1Char('$')))
        out = s.mid(1).toLongLong(&ok, 16);
    else if (s.startsWith(QLatin1String("-$")))
        out = -s.mid(2).toLongLong(&ok, 16);
    else
        out = s.toLongLong(&ok, 10);
    return ok;
}

// Turns a NaN or infinite result into a script-level error instead of letting it reach the script.
double checkedFloat(double d) {
    if (std::isnan(d) || std::isinf(d))
        throw PsHostError{QStringLiteral("Invalid floating point operation")};
    return d;
}

// The bound 9.2e18 sits just under the int64 maximum of about 9.22e18, so the cast below stays in
// range. Non-finite input fails the same way.
int64_t toInt64(double d) {
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18)
        throw PsHostError{QStringLiteral("Invalid floating point operation")};
    return int64_t(d);
}

} // namespace

// Each routine is declared by its Pascal header text and gets its arguments through PsCall. The
// helper str reads argument i as a string, and the lambdas that use it capture it by value.
void psRegisterSystem(PsCompiler& c) {
    using S = QString;
    auto str = [](PsCall& k, int i) -> const QString& { return k.arg(i).str(); };
    c.addFunction(S("function IntToStr(Value: Int64): string;"),
                  [](PsCall& k) { k.result = PsValue::fromString(QString::number(k.arg(0).i)); });
    c.addFunction(S("function StrToInt(const S: string): Integer;"), [=](PsCall& k) {
        int64_t v = 0;
        // The text is parsed as 64-bit and then range-checked, so "3000000000" fails here although
        // StrToInt64 accepts it.
        if (!parseInteger(str(k, 0), v) || v < INT32_MIN || v > INT32_MAX)
            convertError(str(k, 0), "integer");
        k.result = PsValue::fromInt(v);
    });
    c.addFunction(S("function StrToInt64(const S: string): Int64;"), [=](PsCall& k) {
        int64_t v = 0;
        if (!parseInteger(str(k, 0), v))
            convertError(str(k, 0), "integer");
        k.result = PsValue::fromInt(v);
    });
    c.addFunction(S("function StrToIntDef(const S: string; Default: Integer): Integer;"),
                  [=](PsCall& k) {
                      int64_t v = 0;
                      // Bad text and out-of-range values both yield Default, so no error is ever
                      // raised.
                      if (!parseInteger(str(k, 0), v) || v < INT32_MIN || v > INT32_MAX)
                          v = k.arg(1).i;
                      k.result = PsValue::fromInt(v);
                  });
    c.addFunction(S("function FloatToStr(Value: Extended): string;"),
                  [](PsCall& k) { k.result = PsValue::fromString(psFloatToStr(k.arg(0).d)); });
    c.addFunction(S("function StrToFloat(const S: string): Extended;"), [=](PsCall& k) {
        bool ok = false;
        // Surrounding whitespace is allowed here, unlike the integer parsers. Text that parses to
        // infinity or NaN is still rejected by the finiteness check.
        double d = str(k, 0).trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(d))
            convertError(str(k, 0), "floating point");
        k.result = PsValue::fromFloat(d);
    });
    c.addFunction(S("function UpperCase(const S: string): string;"),
                  [=](PsCall& k) { k.result = PsValue::fromString(str(k, 0).toUpper()); });
    c.addFunction(S("function LowerCase(const S: string): string;"),
                  [=](PsCall& k) { k.result = PsValue::fromString(str(k, 0).toLower()); });
    c.addFunction(S("function AnsiUpperCase(const S: string): string;"),
                  [=](PsCall& k) { k.result = PsValue::fromString(str(k, 0).toUpper()); });
    c.addFunction(S("function AnsiLowerCase(const S: string): string;"),
                  [=](PsCall& k) { k.result = PsValue::fromString(str(k, 0).toLower()); });
    c.addFunction(S("function Trim(const S: string): string;"), [=](PsCall& k) {
        // Control characters and spaces, as the platform's Trim does.
        const QString& s = str(k, 0);
        qsizetype a = 0, b = s.size();
        while (a < b && s.at(a).unicode() <= 32)
            ++a;
        // Stopping at a means an all-blank string yields an empty result without scanning twice.
        while (b > a && s.at(b - 1).unicode() <= 32)
            --b;
        k.result = PsValue::fromString(s.mid(a, b - a));
    });
    c.addFunction(S("function Pos(const SubStr, S: string): Integer;"), [=](PsCall& k) {
        const QString& sub = str(k, 0);
        // Positions are 1-based: a miss gives -1 + 1 = 0, and an empty SubStr is forced to 0 where
        // indexOf would report a match at 0.
        k.result = PsValue::fromInt(sub.isEmpty() ? 0 : str(k, 1).indexOf(sub) + 1);
    });
    c.addFunction(S("function StringOfChar(Ch: Char; Count: Integer): string;"), [](PsCall& k) {
        // A negative Count gives an empty string. A Count above limits.maxStringLength raises a
        // non-fatal OutOfMemory, which a script can catch.
        int64_t n = std::max<int64_t>(0, k.arg(1).i);
        if (n > k.runtime->limits.maxStringLength)
            throw PsError{PsErrorCode::OutOfMemory, {}, -1, -1, false};
        // The Char argument arrives as an integer and is narrowed to one UTF-16 code unit.
        k.result = PsValue::fromString(QString(qsizetype(n), QChar(char16_t(k.arg(0).i))));
    });
    c.addFunction(S("function Round(X: Extended): Int64;"), [](PsCall& k) {
        // nearbyint in the default rounding mode rounds halves to even, so Round(2.5) is 2 and
        // Round(3.5) is 4.
        k.result = PsValue::fromInt(toInt64(std::nearbyint(k.arg(0).d)));
    });
    c.addFunction(S("function Trunc(X: Extended): Int64;"),
                  [](PsCall& k) { k.result = PsValue::fromInt(toInt64(std::trunc(k.arg(0).d))); });
    // No range check is applied because the result stays a float, so Int(1e30) works where
    // Trunc(1e30) raises an error.
    c.addFunction(S("function Int(X: Extended): Extended;"),
                  [](PsCall& k) { k.result = PsValue::fromFloat(std::trunc(k.arg(0).d)); });
    c.addFunction(S("function Frac(X: Extended): Extended;"), [](PsCall& k) {
        double d = k.arg(0).d;
        // The sign is kept, so Frac(-2.75) is -0.75.
        k.result = PsValue::fromFloat(d - std::trunc(d));
    });
    c.addFunction(S("function Sqrt(X: Extended): Extended;"), [](PsCall& k) {
        if (k.arg(0).d < 0)
            throw PsHostError{QStringLiteral("Invalid floating point operation")};
        k.result = PsValue::fromFloat(std::sqrt(k.arg(0).d));
    });
    c.addFunction(S("function Sin(X: Extended): Extended;"),
                  [](PsCall& k) { k.result = PsValue::fromFloat(std::sin(k.arg(0).d)); });
    c.addFunction(S("function Cos(X: Extended): Extended;"),
                  [](PsCall& k) { k.result = PsValue::fromFloat(std::cos(k.arg(0).d)); });
    c.addFunction(S("function ArcTan(X: Extended): Extended;"),
                  [](PsCall& k) { k.result = PsValue::fromFloat(std::atan(k.arg(0).d)); });
    c.addFunction(S("function Exp(X: Extended): Extended;"), [](PsCall& k) {
        // Overflow such as Exp(1000) becomes a script error rather than INF.
        k.result = PsValue::fromFloat(checkedFloat(std::exp(k.arg(0).d)));
    });
    c.addFunction(S("function Ln(X: Extended): Extended;"), [](PsCall& k) {
        // Zero is rejected along with negatives because log(0) is minus infinity.
        if (k.arg(0).d <= 0)
            throw PsHostError{QStringLiteral("Invalid floating point operation")};
        k.result = PsValue::fromFloat(std::log(k.arg(0).d));
    });
    c.addFunction(S("function Pi: Extended;"),
                  [](PsCall& k) { k.result = PsValue::fromFloat(M_PI); });
    c.addFunction(S("function Random(Range: Integer): Integer;"), [](PsCall& k) {
        // There is one generator per thread, seeded once. Results lie in 0..Range-1, and a Range
        // of zero or below gives 0.
        static thread_local std::mt19937 gen{std::random_device{}()};
        int64_t r = k.arg(0).i;
        k.result = PsValue::fromInt(r <= 0 ? 0 : int64_t(gen() % uint64_t(r)));
    });
    c.addFunction(S("function ExceptionToString(Er: TScriptError; const Param: string): string;"),
                  [=](PsCall& k) {
                      // The TScriptError ordinal is cast back to PsErrorCode, so the text matches
                      // what PsError::text gives for the same code and parameter.
                      k.result =
                          PsValue::fromString(psErrorText(PsErrorCode(k.arg(0).i), str(k, 1)));
                  });
    c.addFunction(S("function VarIsNull(const V: Variant): Boolean;"),
                  [](PsCall& k) { k.result = PsValue::fromBool(k.arg(0).kind == PsKind::Null); });
    c.addFunction(S("function VarIsEmpty(const V: Variant): Boolean;"), [](PsCall& k) {
        k.result = PsValue::fromBool(k.arg(0).kind == PsKind::Unassigned);
    });
}
