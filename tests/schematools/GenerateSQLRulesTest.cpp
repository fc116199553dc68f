/*
 * Tests the SQL statement templates built from a table name and a list of typed fields. Fields
 * appear in their given order, every line ends in CRLF, and WHERE, SET and VALUES use a sample
 * literal chosen by field type. The quote pair is a setting read through free functions, so the
 * fixture switches it to square brackets for each test and puts the old pair back afterwards.
 */
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include "schematools/UGenerateSQLRules.h"

namespace {

class Templates : public ::testing::Test {
protected:
    void SetUp() override {
        saved = Quotes();
        SetQuotes(QStringLiteral("[]"));
    }
    void TearDown() override { SetQuotes(saved); }
    QString saved;
    const std::vector<TTemplateField> ab{{QStringLiteral("a"), ftWideString},
                                         {QStringLiteral("b"), ftLargeint}};
};

TEST_F(Templates, SelectHasEightLines) {
    // Trace of the eight lines: SELECT, "[a], " with a trailing space, [b], FROM, [t], WHERE, the
    // [a] condition, and the AND [b] condition ending in ";".
    EXPECT_EQ(SelectSQLText(TObjectName(QStringLiteral("t")), ab),
              QStringLiteral("SELECT\r\n  [a], \r\n  [b]\r\nFROM\r\n  [t]\r\nWHERE\r\n"
                             "  [a] = ''\r\n  AND [b] = 0;\r\n"));
}

TEST_F(Templates, InsertUpdateDelete) {
    // A two-part name is quoted part by part, giving [temp].[my t].
    const TObjectName table(QStringLiteral("temp"), QStringLiteral("my t"));
    EXPECT_EQ(InsertSQLText(table, ab),
              QStringLiteral("INSERT\r\nINTO\r\n  [temp].[my t](\r\n    [a],\r\n    [b])\r\n"
                             "VALUES(\r\n    '',\r\n    0);\r\n"));
    EXPECT_EQ(UpdateSQLText(table, ab),
              QStringLiteral("UPDATE\r\n  [temp].[my t]\r\nSET\r\n  [a] = '',\r\n  [b] = 0\r\n"
                             "WHERE\r\n  [a] = ''\r\n  AND [b] = 0;\r\n"));
    EXPECT_EQ(DeleteSQLText(table, ab),
              QStringLiteral("DELETE\r\nFROM\r\n  [temp].[my t]\r\nWHERE\r\n  [a] = ''\r\n"
                             "  AND [b] = 0;\r\n"));
}

TEST_F(Templates, RawNamesAreQuotedWhateverTheyLookLike) {
    // A column really named "[a]" is not column a; a table named "a.b" is one name.
    const std::vector<TTemplateField> fields{{QStringLiteral("[a]"), ftLargeint}};
    // A one-part name containing a dot stays inside a single pair of brackets, while a name that
    // already holds a bracket character is double-quoted instead.
    EXPECT_EQ(DeleteSQLText(TObjectName(QStringLiteral("a.b")), fields),
              QStringLiteral("DELETE\r\nFROM\r\n  [a.b]\r\nWHERE\r\n  \"[a]\" = 0;\r\n"));
}

TEST_F(Templates, SampleValues) {
    struct Case {
        TFieldType type;
        const char* sample;
    } cases[] = {
        {ftString, "''"},
        {ftMemo, "''"},
        {ftWideString, "''"},
        {ftWideMemo, "''"},
        {ftBoolean, "0"},
        {ftLargeint, "0"},
        {ftFloat, "0.00"},
        {ftCurrency, "0.00"},
        {ftDate, "'2012-12-21'"},
        {ftTime, "'00:00:00.000'"},
        {ftDateTime, "'2012-12-21 00:00:00.000'"},
        {ftBlob, "x''"},
        {ftGraphic, "x''"},
        {ftGuid, "'{00000000-0000-0000-0000-000000000000}'"},
    };
    // Texts get '', integers and booleans 0, floating and currency types 0.00, and blobs and
    // graphics an empty hex literal.
    for (const Case& c : cases)
        EXPECT_EQ(GetFieldSampleValue(c.type), QString::fromLatin1(c.sample)) << int(c.type);
}

} // namespace
