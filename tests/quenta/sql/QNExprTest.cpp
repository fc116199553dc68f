/*
 * Tests the expression evaluator TQNExpr and the LIKE and GLOB matchers beside it. Most tests
 * evaluate tables of texts against a Row, which hands out a fixed set of named values through
 * OnGetIdentifier and records each name it is asked for. Syntax errors are checked as recorded
 * entries with a code, line and column, while Execute still returns a value; failures raised
 * during evaluation, by the identifier callback or by an operation, must reach the caller as
 * exceptions. The last two tests call LikeStr, Like, Glob and GlobEscape directly, including long
 * inputs on which a backtracking matcher would stall.
 */
#include "quenta/sql/QNExpr.h"
#include "platform/db/Exceptions.h"
#include "quenta/sql/QNLike.h"

#include "support/LocaleSupport.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QMap>

// Declared at global scope next to the tests so that gtest finds it for Variant arguments and
// prints debugString in failed EXPECT_EQ messages instead of raw bytes.
void PrintTo(const Variant& v, std::ostream* os) {
    *os << v.debugString().toStdString();
}

namespace {

// An evaluator over one row of named values, as a dataset binds it.
class Row {
public:
    // The keys are the identifiers exactly as the expression text spells them, brackets and double
    // quotes included, because the evaluator passes names through unchanged.
    Row() {
        values_[QStringLiteral("a")] = Variant(1);
        values_[QStringLiteral("b")] = Variant(2);
        values_[QStringLiteral("x")] = Variant(5);
        // A null value, used to check that IS NULL, comparisons, arithmetic, LIKE and GLOB treat
        // null by their own rules.
        values_[QStringLiteral("n")] = Variant::null();
        values_[QStringLiteral("name")] = Variant("ABC");
        values_[QStringLiteral("[my field]")] = Variant("bracketed");
        values_[QStringLiteral("\"q f\"")] = Variant("quoted");
        // A date with no time part, so a text with a time later than midnight compares as greater.
        values_[QStringLiteral("d")] = Variant::fromDateTime(EncodeDate(2013, 7, 27));
        values_[QStringLiteral("flag")] = Variant(true);
        // The lambda captures this, so a Row must stay where it was built; a copied or moved Row's
        // expr would still call back into the original.
        expr.OnGetIdentifier = [this](const QString& name, Variant& value) {
            // Recorded before the lookup, so a name that then fails is still listed.
            asked << name;
            // Unknown names raise an exception rather than yield null; EvaluationErrorsPropagate
            // relies on this.
            if (!values_.contains(name))
                throw Exception(QStringLiteral("Field '%1' not found").arg(name));
            value = values_.value(name);
        };
    }
    // Syntax errors do not throw: they are left in expr's error list and eval returns whatever
    // value Execute produced. Exceptions from the callback or from operations pass straight
    // through.
    Variant eval(const QString& text) {
        expr.SetExpression(text);
        expr.Execute();
        return expr.GetValue();
    }

    // Public so tests can set callbacks, the date format and case mode, and read the recorded
    // errors.
    TQNExpr expr;
    QStringList asked;

private:
    QMap<QString, Variant> values_;
};

// One text and its expected result, compared with Variant equality, so the type matters:
// Variant(1.0) is not the expected value where Variant(1) is.
struct Case {
    const char* text;
    Variant expected;
};

} // namespace

// Worked numbers: "2 + 3 * 4" is 2 + 12 = 14; "10 - 2 - 3" groups as (10 - 2) - 3 = 5, not 10 - (2
// - 3) = 11; "7 / 2" gives 3.5, so division of integers yields a real; 3000000000 exceeds the
// 32-bit range and must come back as a 64-bit integer.
TEST(QNExpr, EvaluatesWithSqlPrecedence) {
    const Variant T(true), F(false);
    const Case cases[] = {
        {"a = 1 OR b = 2", T}, // not ((a = 1) OR b) = 2
        {"a = 2 OR b = 2", T},
        {"a = 2 OR b = 3", F},
        {"a = 1 AND b = 3 OR x = 5", T},
        {"a = 1 OR b = 3 AND x = 6", T}, // AND binds tighter than OR
        {"(a = 1) OR (b = 2)", T},
        {"NOT a = 1", F},
        {"NOT a = 2 AND b = 2", T},
        {"2 + 3 * 4", Variant(14)},
        {"(2 + 3) * 4", Variant(20)},
        {"-2 * 3", Variant(-6)},
        {"10 - 2 - 3", Variant(5)}, // left to right
        {"7 / 2", Variant(3.5)},
        {"x * 2 > 9", T},
        {"a + b = 3", T},
        {"'ab' + 'cd'", Variant("abcd")},
        {"'it''s'", Variant("it's")},
        {"1.5E3", Variant(1500.0)},
        {"1.5E+3", Variant(1500.0)},
        {".5", Variant(0.5)},
        {"1.", Variant(1.0)},
        {"3000000000", Variant(qint64(3000000000LL))},
        {"TRUE AND NOT FALSE", T},
        {"true or false", T},
        {"NULL", Variant::null()},
        {"x IS NOT NULL", T},
        {"x IS NULL", F},
        {"n IS NULL", T},
        {"n is not null", F},
        {"NULL = NULL", T}, // the variant comparison: Null equals Null
        {"n < 1", T},       // and sorts before every value
        {"a <> 1", F},
        {"a != 1", F},
        {"a != 2", T},
        {"a >= 1 AND a <= 1 AND a < 2 AND a > 0", T},
        {"[my field] = 'bracketed'", T},
        {"\"q f\" = 'quoted'", T},
        {"flag", T},
        {"flag = TRUE", T},
        {"a = 1\tOR\tb = 9", T},  // TAB separates tokens
        {"a = 9\r\nOR b = 2", T}, // so do line breaks
        {"a = 1;", T},            // a character that starts no token ends the expression
        {"a = 1 ; b = 9", T},
        {"1.5e3", Variant(1.5)}, // lower-case e: the number 1.5, then a name that ends it
        {"n + 1", Variant::null()},
        {"n = 1 OR a = 1", T},
        {"n = 1 AND a = 2", F},
    };
    // A fresh Row for each case, so errors and asked names from one text never carry into the
    // next.
    for (const Case& c : cases) {
        Row row;
        EXPECT_EQ(row.eval(QString::fromUtf8(c.text)), c.expected) << c.text;
        EXPECT_EQ(row.expr.ErrorCount(), 0) << c.text;
    }
}

// LIKE with % and _: "A_C" matches "ABC" but "A_" does not, because _ stands for exactly one
// character.
TEST(QNExpr, LikeAndNotLike) {
    const Variant T(true), F(false);
    const Case cases[] = {
        {"name LIKE 'ab%'", T}, // ASCII letters match regardless of case
        {"name LIKE 'A_C'", T},
        {"name LIKE 'A_'", F},
        {"name NOT LIKE 'x%'", T},
        {"name NOT LIKE '%c'", F},
        {"'abc' LIKE 'a_c'", T},
        {"'abbc' LIKE 'a_c'", F},
        {"'abc' LIKE '%'", T},
        {"'' LIKE '%'", T},
        {"'a%b' LIKE 'a%'", T},
        {"'it''s' LIKE 'it''s'", T},
        {"n LIKE '%'", F}, // a null value never matches
        {"n NOT LIKE '%'", T},
        {"'\u00e4bc' LIKE '\u00c4%'", F}, // only ASCII letters ignore case
        {"a = 1 AND name LIKE 'a%'", T},
    };
    for (const Case& c : cases) {
        Row row;
        // fromUtf8 turns the escaped accented letters in the texts into single characters before
        // parsing.
        EXPECT_EQ(row.eval(QString::fromUtf8(c.text)), c.expected) << c.text;
        EXPECT_EQ(row.expr.ErrorCount(), 0) << c.text;
    }
}

// GLOB as the engine has it: case-sensitive, "*" and "?", sets; a null never matches.
TEST(QNExpr, GlobAndNotGlob) {
    const Variant T(true), F(false);
    const Case cases[] = {
        {"name GLOB 'AB*'", T},
        {"name GLOB 'ab*'", F}, // letters in their case
        {"name glob '?B?'", T},
        {"name NOT GLOB 'x*'", T},
        {"name NOT GLOB '*C'", F},
        {"n GLOB '*'", F},
        {"n NOT GLOB '*'", T},
        {"name GLOB NULL", F},
        {"a = 1 AND name GLOB '*B*' OR a = 2", T},
        {"'\u00e4bc' GLOB '\u00c4*'", F},
    };
    for (const Case& c : cases) {
        Row row;
        EXPECT_EQ(row.eval(QString::fromUtf8(c.text)), c.expected) << c.text;
        EXPECT_EQ(row.expr.ErrorCount(), 0) << c.text;
    }
    // NOT followed by a string: after NOT the parser expects LIKE or GLOB, and exactly one error
    // is recorded.
    Row row;
    row.eval(QStringLiteral("name NOT 'x'"));
    ASSERT_EQ(row.expr.ErrorCount(), 1);
    EXPECT_EQ(row.expr.ErrorStr(GLOBSym), QStringLiteral("\"GLOB\" expected"));
}

TEST(QNExpr, CustomLikeDecidesAndIsOptional) {
    Row row;
    QStringList seen;
    // Called with the operand and pattern values; the result it sets is the value of the LIKE.
    row.expr.OnCustomLike = [&](const Variant& value, const Variant& pattern, bool& result) {
        seen << value.toString() + QLatin1Char('|') + pattern.toString();
        result = pattern.toString() == QLatin1String("yes");
    };
    EXPECT_EQ(row.eval(QStringLiteral("name LIKE 'yes'")), Variant(true));
    EXPECT_EQ(row.eval(QStringLiteral("name LIKE 'ABC'")), Variant(false));
    EXPECT_EQ(row.eval(QStringLiteral("n LIKE 'yes'")), Variant(false)); // null: not asked
    // Only two calls were made: the null operand in the third expression was answered false
    // without consulting the callback.
    EXPECT_EQ(seen, QStringList({QStringLiteral("ABC|yes"), QStringLiteral("ABC|ABC")}));
    // Unassigned: the local matcher decides, never an undefined result.
    row.expr.OnCustomLike = nullptr;
    EXPECT_EQ(row.eval(QStringLiteral("name LIKE 'ABC'")), Variant(true));
}

// All three comparisons are needed here because the first two are false; each name reaches the
// callback with its quotes or brackets still on.
TEST(QNExpr, IdentifiersAreAskedAsWritten) {
    Row row;
    row.eval(QStringLiteral("[my field] = 'x' OR \"q f\" = 'y' OR a = 1"));
    EXPECT_EQ(row.asked, QStringList({QStringLiteral("[my field]"), QStringLiteral("\"q f\""),
                                      QStringLiteral("a")}));
    // With no OnGetIdentifier assigned, an identifier evaluates to null instead of raising.
    TQNExpr unbound;
    unbound.SetExpression(QStringLiteral("anything"));
    unbound.Execute();
    EXPECT_EQ(unbound.GetValue(), Variant::null());
}

TEST(QNExpr, QuotedNamesEndOnlyAtTheirClosingCharacter) {
    // Each name holds the other form's closing character, a quote or an opening bracket.
    const struct {
        const char* text;
        const char* asked;
    } cases[] = {
        {"\"b]\" = 'v'", "\"b]\""}, {"\"[x]\" = 'v'", "\"[x]\""}, {"[a\"b] = 'v'", "[a\"b]"},
        {"[it's] = 'v'", "[it's]"}, {"[[c] = 'v'", "[[c]"},
    };
    // The callback answers "v" for any name, so each expression is true only if the whole quoted
    // name was read as one identifier.
    for (const auto& c : cases) {
        TQNExpr expr;
        QStringList asked;
        expr.OnGetIdentifier = [&](const QString& name, Variant& value) {
            asked << name;
            value = Variant("v");
        };
        expr.SetExpression(QString::fromUtf8(c.text));
        expr.Execute();
        EXPECT_EQ(expr.ErrorCount(), 0) << c.text;
        EXPECT_EQ(asked, QStringList{QString::fromUtf8(c.asked)}) << c.text;
        EXPECT_EQ(expr.GetValue(), Variant(true)) << c.text;
    }
    // A line break still ends a name with an error, and a bracket cannot close a quoted name.
    for (const char* text : {"[a\nb] = 1", "\"a] = 1"}) {
        TQNExpr expr;
        expr.OnGetIdentifier = [](const QString&, Variant& value) { value = Variant(1); };
        expr.SetExpression(QString::fromUtf8(text));
        expr.Execute();
        EXPECT_GE(expr.ErrorCount(), 1) << text;
    }
}

// Unknown field from the Row callback, text plus integer, and integer division by zero each raise
// their own exception type through eval.
TEST(QNExpr, EvaluationErrorsPropagate) {
    Row row;
    EXPECT_THROW(row.eval(QStringLiteral("nosuchfield = 1")), Exception);
    EXPECT_THROW(row.eval(QStringLiteral("name + 1")), EVariantTypeCastError);
    EXPECT_THROW(row.eval(QStringLiteral("a / 0")), EZeroDivide);
}

// Columns are 1-based: "(a = 1" is six characters long and the error points to column 7, just past
// the end; "a IS 5" points at the 5 in column 6.
TEST(QNExpr, SyntaxErrorsAreRecordedNotRaised) {
    const struct {
        const char* text;
        int code;
        int col;
        Variant value;
    } cases[] = {
        {"(a = 1", 24, 7, Variant(true)},  // ")" expected, the partial value kept
        {"a IS 5", 15, 6, Variant(false)}, // NULL expected
        {"a NOT 5", 16, 7, Variant(1)},    // LIKE expected
        {"a = ", 27, 5, Variant(false)},   // invalid Term
        {"", 27, 1, Variant::null()},
        {"a = 'abc", 27, 5, Variant(false)}, // unterminated string
        {"a = 99999999999999999999", 201, 5, Variant(false)},
        {"a = 1E999", 201, 5, Variant(false)},
        {"[] = 1", 27, 1, Variant::null()}, // an empty bracketed name is no name
    };
    for (const auto& c : cases) {
        Row row;
        Variant v;
        ASSERT_NO_THROW(v = row.eval(QString::fromUtf8(c.text))) << c.text;
        ASSERT_EQ(row.expr.ErrorCount(), 1) << c.text;
        EXPECT_EQ(row.expr.Errors()[0].code, c.code) << c.text;
        EXPECT_EQ(row.expr.Errors()[0].line, 1) << c.text;
        EXPECT_EQ(row.expr.Errors()[0].col, c.col) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
    Row row;
    row.eval(QStringLiteral("a = 1 AND\n(b = "));
    ASSERT_GE(row.expr.ErrorCount(), 1);
    EXPECT_EQ(row.expr.Errors()[0].line, 2);
    EXPECT_EQ(row.expr.Errors()[0].col, 6);
    // Execute starts afresh.
    row.eval(QStringLiteral("a = 1"));
    EXPECT_EQ(row.expr.ErrorCount(), 0);
}

// 100000 opening parentheses record error 202 instead of exhausting the stack; long runs of unary
// minus and NOT must likewise return without throwing.
TEST(QNExpr, DeepNestingIsAnErrorNotACrash) {
    Row row;
    const QString deep = QString(100000, QLatin1Char('(')) + QStringLiteral("1");
    EXPECT_NO_THROW(row.eval(deep));
    ASSERT_GE(row.expr.ErrorCount(), 1);
    EXPECT_EQ(row.expr.Errors()[0].code, 202);
    EXPECT_NO_THROW(row.eval(QString(100000, QLatin1Char('-')) + QStringLiteral("1")));
    EXPECT_NO_THROW(row.eval(QStringLiteral("NOT ").repeated(50000) + QStringLiteral("a")));
    // Reasonable nesting still works.
    EXPECT_EQ(row.eval(QString(50, QLatin1Char('(')) + QStringLiteral("1") +
                       QString(50, QLatin1Char(')'))),
              Variant(1));
}

// Codes without built-in text fall back to "Error: <code>", with data added in parentheses unless
// it is only blanks.
TEST(QNExpr, ErrorTexts) {
    TQNExpr e;
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {0, "EOF expected"},        {1, "ident expected"},    {2, "int expected"},
        {3, "float expected"},      {4, "string expected"},   {5, "\"=\" expected"},
        {8, "\"<>\" expected"},     {11, "\"AND\" expected"}, {16, "\"LIKE\" expected"},
        {22, "\"FALSE\" expected"}, {24, "\")\" expected"},   {25, "not expected"},
        {26, "invalid Factor"},     {27, "invalid Term"},     {99, "Error: 99"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(e.ErrorStr(c.code), QString::fromLatin1(c.text)) << c.code;
    EXPECT_EQ(e.ErrorStr(201, QStringLiteral("1E999")), QStringLiteral("Error: 201 (1E999)"));
    EXPECT_EQ(e.ErrorStr(201, QStringLiteral("  ")), QStringLiteral("Error: 201"));
    // With a custom handler set, code 201 takes the handler's text while code 26 keeps its
    // built-in text.
    e.OnCustomError = [](int code, const QString& data, QString& text) {
        text = QStringLiteral("custom %1 %2").arg(code).arg(data);
    };
    EXPECT_EQ(e.ErrorStr(201, QStringLiteral("x")), QStringLiteral("custom 201 x"));
    EXPECT_EQ(e.ErrorStr(26), QStringLiteral("invalid Factor"));
}

// Texts compared with a date are read with the date format set on the expression; under a German
// locale, the ISO text throws EConvertError once the format is day-month-year.
TEST(QNExpr, DatesComparedWithTextUseTheDateFormat) {
    testsupport::ScopedGermanLocale german;
    Row row;
    EXPECT_EQ(row.eval(QStringLiteral("d = '2013-07-27'")), Variant(true)); // default rules
    row.expr.SetDateFormat(QStringLiteral("dd.mm.yyyy"));
    EXPECT_EQ(row.expr.DateSeparator(), QLatin1Char('.'));
    EXPECT_EQ(row.eval(QStringLiteral("d = '27.07.2013'")), Variant(true));
    EXPECT_EQ(row.eval(QStringLiteral("'26.07.2013' < d")), Variant(true));
    EXPECT_EQ(row.eval(QStringLiteral("d > '27.07.2013 12:00'")), Variant(false));
    EXPECT_THROW(row.eval(QStringLiteral("d = '2013-07-27'")), EConvertError);
    row.expr.SetDateFormat(QStringLiteral("yyyy-mm-dd"));
    EXPECT_EQ(row.expr.DateSeparator(), QLatin1Char('-'));
    EXPECT_EQ(row.eval(QStringLiteral("d >= '2013-07-27'")), Variant(true));
}

// With case-insensitivity on, "abc" matches "ABC"; the integer a still matches '1', as a number
// compared as text.
TEST(QNExpr, CaseInsensitiveUpperCasesTextsOnly) {
    Row row;
    row.expr.SetCaseInsensitive(true);
    EXPECT_EQ(row.eval(QStringLiteral("name LIKE 'abc'")), Variant(true));
    EXPECT_EQ(row.eval(QStringLiteral("a LIKE '1'")), Variant(true));
}

// LikeStr uses % and _; Like takes the wildcard and escape characters as arguments.
TEST(QNLike, Matcher) {
    const struct {
        const char* text;
        const char* pattern;
        bool match;
    } cases[] = {
        {"abc", "abc", true},   {"ABC", "a%", true},      {"abc", "a_c", true},
        {"abbc", "a_c", false}, {"", "", true},           {"", "%", true},
        {"", "%%", true},       {"a", "a%%", true},       {"abc", "%b%", true},
        {"abc", "%d%", false},  {"abc", "ab", false},     {"ab", "abc", false},
        {"abc", "%c", true},    {"abcabc", "%abc", true}, {"aXbXc", "a%b%c", true},
        {"a'b", "a''b", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LikeStr(QString::fromLatin1(c.text), QString::fromLatin1(c.pattern)), c.match)
            << c.text << " LIKE " << c.pattern;
    // An escape character takes the next one literally.
    EXPECT_TRUE(Like(QStringLiteral("50%"), QStringLiteral("50\\%"), QLatin1Char('%'),
                     QLatin1Char('_'), QLatin1Char('\\')));
    EXPECT_FALSE(Like(QStringLiteral("500"), QStringLiteral("50\\%"), QLatin1Char('%'),
                      QLatin1Char('_'), QLatin1Char('\\')));
    // Many wildcards on a long text finish quickly (no exponential backtracking).
    const QString text = QString(20000, QLatin1Char('a'));
    // Nine % wildcards over 20000 letters with no final b: this returns promptly only if the
    // matcher does not try every split.
    EXPECT_FALSE(LikeStr(text, QStringLiteral("%a%a%a%a%a%a%a%a%a%b")));
}

// GLOB sets: ^ negates, a-z is a range, a ] first in the set is literal, and an unclosed set
// matches nothing.
TEST(QNLike, GlobMatcher) {
    const struct {
        const char* text;
        const char* pattern;
        bool match;
    } cases[] = {
        {"abc", "abc", true},     {"abc", "ABC", false},   {"abc", "a*", true},
        {"abc", "a?c", true},     {"abbc", "a?c", false},  {"", "", true},
        {"", "*", true},          {"", "?", false},        {"abc", "*b*", true},
        {"abcabc", "*abc", true}, {"b", "[abc]", true},    {"d", "[abc]", false},
        {"d", "[^abc]", true},    {"a", "[^abc]", false},  {"m", "[a-z]", true},
        {"M", "[a-z]", false},    {"-", "[a-]", true},     {"]", "[]a]", true},
        {"]", "[^]a]", false},    {"x", "[abc", false}, // a set not closed matches nothing
        {"a*b", "a[*]b", true},   {"axb", "a[*]b", false}, {"a?b", "a[?]b", true},
        {"a[b", "a[[]b", true},   {"a]b", "a]b", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Glob(QString::fromLatin1(c.text), QString::fromLatin1(c.pattern)), c.match)
            << c.text << " GLOB " << c.pattern;
    // "?" is one character, also one beyond the 16-bit range.
    EXPECT_TRUE(Glob(QStringLiteral("x\U0001F600y"), QStringLiteral("x?y")));
    EXPECT_TRUE(Glob(QStringLiteral("\u00e9clair"), QStringLiteral("?clair")));
    // Escaped, a text matches itself only.
    const QString special = QStringLiteral("a*b?c[d]e");
    // GlobEscape wraps *, ? and [ so the pattern matches the escaped text only, as the next line
    // confirms.
    EXPECT_TRUE(Glob(special, GlobEscape(special)));
    EXPECT_FALSE(Glob(QStringLiteral("aXbYc[d]e"), GlobEscape(special)));
    const QString text = QString(20000, QLatin1Char('a'));
    EXPECT_FALSE(Glob(text, QStringLiteral("*a*a*a*a*a*a*a*a*a*b")));
}
