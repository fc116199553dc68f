// The window-free rules of a batch: statement classes, dot commands, the text-to-value table,
// the statement at the caret and the label texts.

#include <gtest/gtest.h>

#include "app/BatchRules.h"
#include "platform/db/Exceptions.h"
#include "platform/db/Params.h"

#include <optional>

namespace {

TEST(BatchRulesTest, IsSQLSkipsLeadingCommentsAndReadsTheFirstDecidingCharacter) {
    const struct {
        const char* statement;
        bool sql;
    } cases[] = {
        {"select 1", true},
        {".SET PARAM :a = 5", false},
        {"  \n.reset params", false},
        {"-- a comment line\nselect 1", true},
        {"-- set\n.SET PARAM :a = 5;", false},
        {"/* note */ .RESET PARAMS", false},
        {"/* a; b */\n-- c\n\t.reset params", false},
        {"-- only a comment", true},
        {"(select 1)", true},
        {"", true},
        {"_x", true},
        {"-5", true},
        {"/* open .x", true},
        {"/* é */ .set param :a = 1", false},
        {"Ж.x", false},
        {"-- ü\n😀 .x", false},
    };
    // The UTF-8 of a statement reads as its text.
    for (const auto& c : cases) {
        EXPECT_EQ(IsSQL(QString::fromUtf8(c.statement)), c.sql) << c.statement;
        EXPECT_EQ(IsSQLUtf8(c.statement), c.sql) << c.statement;
    }
}

TEST(BatchRulesTest, TextsBecomeValuesOfTheirKind) {
    const struct {
        const char* text;
        VarType type;
        Variant value;
    } cases[] = {
        {"007", VarType::String, Variant(QStringLiteral("007"))},
        {"0.5", VarType::Double, Variant(0.5)},
        {"x'0A'", VarType::Bytes, Variant(QByteArray("\n"))},
        {"'abc'", VarType::String, Variant(QStringLiteral("abc"))},
        {"NULL", VarType::Null, Variant::null()},
        {"null", VarType::Null, Variant::null()},
        {"12", VarType::Int64, Variant(qint64(12))},
        {"'O''Brien'", VarType::String, Variant(QStringLiteral("O'Brien"))},
        {"9007199254740993", VarType::Int64, Variant(qint64(9007199254740993LL))},
        {"-5", VarType::Int64, Variant(qint64(-5))},
        {"1e3", VarType::Double, Variant(1000.0)},
        {"x''", VarType::Bytes, Variant(QByteArray())},
        {"0", VarType::Int64, Variant(qint64(0))},
        {"''", VarType::String, Variant(QString())},
        {"abc", VarType::String, Variant(QStringLiteral("abc"))},
        {"1,5", VarType::String, Variant(QStringLiteral("1,5"))},
        {"nan", VarType::String, Variant(QStringLiteral("nan"))},
    };
    for (const auto& c : cases) {
        const Variant value = StringToVariant(QString::fromUtf8(c.text));
        EXPECT_EQ(value.type(), c.type) << c.text;
        if (c.type == VarType::Null)
            continue;
        if (c.type == VarType::Bytes)
            EXPECT_EQ(value.toBytes(), c.value.toBytes()) << c.text;
        else if (c.type == VarType::Int64)
            EXPECT_EQ(value.toInt64(), c.value.toInt64()) << c.text;
        else if (c.type == VarType::Double)
            EXPECT_DOUBLE_EQ(value.toDouble(), c.value.toDouble()) << c.text;
        else
            EXPECT_EQ(value.toString(), c.value.toString()) << c.text;
    }
}

TEST(BatchRulesTest, ParametersTakeTheTypeOfTheirValue) {
    const struct {
        const char* text;
        TFieldType type;
    } cases[] = {
        {"007", ftWideString},   {"0.5", ftFloat},    {"x'0A'", ftBlob},
        {"'abc'", ftWideString}, {"NULL", ftUnknown}, {"12", ftLargeint},
    };
    for (const auto& c : cases) {
        TParam param(QStringLiteral(":a"));
        StringToParam(QString::fromUtf8(c.text), &param);
        EXPECT_EQ(param.DataType(), c.type) << c.text;
        EXPECT_TRUE(param.Bound()) << c.text;
        EXPECT_EQ(param.IsNull(), c.type == ftUnknown) << c.text;
    }
}

TEST(BatchRulesTest, DotCommandsSetAndResetBatchParameters) {
    const struct {
        const char* command;
        VarType type;
        Variant value;
    } cases[] = {
        {".SET PARAM :a = 5", VarType::Int64, Variant(qint64(5))},
        {".set param :a = 5;", VarType::Int64, Variant(qint64(5))},
        {".SET PARAM :a = -5", VarType::Int64, Variant(qint64(-5))},
        {".SET PARAM :a = 0.5", VarType::Double, Variant(0.5)},
        {".SET PARAM :a = 1e3", VarType::Double, Variant(1000.0)},
        {".SET PARAM :a = 9007199254740993", VarType::Int64, Variant(qint64(9007199254740993LL))},
        {".SET PARAM :a = 'O''Brien'", VarType::String, Variant(QStringLiteral("O'Brien"))},
        {".SET PARAM :a = 'a;b'", VarType::String, Variant(QStringLiteral("a;b"))},
        {".SET PARAM :a = x'0A'", VarType::Bytes, Variant(QByteArray("\n"))},
        {".SET PARAM :a = X''", VarType::Bytes, Variant(QByteArray())},
        {".SET PARAM :a = null", VarType::Null, Variant::null()},
    };
    for (const auto& c : cases) {
        TParams params;
        params.CreateParam(ftInteger, QStringLiteral(":a"), ptInput)->SetAsInteger(99);
        ExecuteScriptStatement(QString::fromUtf8(c.command), params);
        ASSERT_EQ(params.Count(), 1) << c.command;
        const Variant value = params.Items(0)->Value();
        EXPECT_EQ(value.type(), c.type) << c.command;
        if (c.type == VarType::Bytes) {
            EXPECT_EQ(value.toBytes(), c.value.toBytes()) << c.command;
        } else if (c.type != VarType::Null) {
            EXPECT_EQ(value.toString(), c.value.toString()) << c.command;
        }
    }

    TParams params;
    ExecuteScriptStatement(QStringLiteral(".SET PARAM :b = 1"), params);
    ExecuteScriptStatement(QStringLiteral(".SET PARAM :c = 2"), params);
    EXPECT_EQ(params.Count(), 2);
    ExecuteScriptStatement(QStringLiteral(". RESET PARAMS;"), params);
    EXPECT_EQ(params.Count(), 0);
}

TEST(BatchRulesTest, MalformedDotCommandsRaiseAndChangeNothing) {
    const char* commands[] = {
        ". RESET",
        ".RESET PARAMS extra",
        ".RESET PARAMETERS",
        ".SET PARAM :a 5",
        ".SET PARAM :a = 5 6",
        ".SET PARAMS :a = 5",
        ".SET PARAM a = 5",
        ".SET PARAM :a < 5",
        ".SET PARAM :a = abc",
        ".SET PARAM :a = \"abc\"",
        ".SET PARAM :a = x 'AB'",
        ".SET PARAM :a = - 5",
        ".",
        ".;;",
    };
    for (const char* command : commands) {
        TParams params;
        params.CreateParam(ftInteger, QStringLiteral(":a"), ptInput)->SetAsInteger(99);
        try {
            ExecuteScriptStatement(QString::fromUtf8(command), params);
            ADD_FAILURE() << "accepted: " << command;
        } catch (const Exception& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Extended syntax error")) << command;
        }
        ASSERT_EQ(params.Count(), 1) << command;
        EXPECT_EQ(params.Items(0)->AsInteger(), 99) << command;
    }
}

TEST(BatchRulesTest, StatementAtCaretJoinsTheUnfinishedPartWithItsContinuation) {
    const QString text = QStringLiteral("select 1;\nselect 2 from t;\nselect 3");
    const struct {
        int caret;
        const char* statement;
    } cases[] = {
        {9, "\nselect 2 from t;"},  // just after the first complete statement
        {13, "\nselect 2 from t;"}, // inside the second
        {25, "\nselect 2 from t;"}, // just before its semicolon
        {26, "\nselect 3"},         // just after it
        {0, "select 1;"},           {4, "select 1;"}, {int(text.size()), "\nselect 3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StatementAtCaret(text, c.caret), QString::fromUtf8(c.statement)) << c.caret;
    EXPECT_EQ(StatementAtCaret(QString(), 0), QString());
    EXPECT_EQ(StatementAtCaret(QStringLiteral("select 1;"), 9).trimmed(), QString());
}

TEST(BatchRulesTest, LabelTexts) {
    EXPECT_EQ(RowsAffectedText(false, 0, 4), QString());
    EXPECT_EQ(RowsAffectedText(true, 1, 4), QStringLiteral("1 row affected, 4 total"));
    EXPECT_EQ(RowsAffectedText(true, 0, 4), QStringLiteral("0 rows affected, 4 total"));
    EXPECT_EQ(RowsAffectedText(true, 3, 7), QStringLiteral("3 rows affected, 7 total"));

    const struct {
        TResultEditability result;
        const char* text;
    } cases[] = {
        {{false, 2, true, "id", "t.id"}, ""},
        {{true, 0, true, "id", "t.id"}, ""},
        {{true, 2, false, "id", "t.id"}, "Read-only"},
        {{true, 2, true, "", ""}, "Read-only"},
        {{true, 2, true, "id", "t.id"}, "Editable, using key field: t.id"},
        {{true, 2, true, "a;b", "t.a;t.b"}, "Editable, using key fields: t.a;t.b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EditableText(c.result), QString::fromUtf8(c.text)) << c.text;
}

} // namespace
