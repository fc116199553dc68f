/*
 * Checks the exception types: named parameters carried by ECustomException, the UTF-8 text that
 * what() returns, and the messages the QN_ASSERT macros build from the failing code's file and
 * line. Parameter lookup ignores case, and setting a name that already exists replaces its value
 * in place.
 */
#include "platform/db/Exceptions.h"

#include <gtest/gtest.h>

TEST(CustomException, NamedParametersAreCaseInsensitiveAndReplaced) {
    ECustomException e(QStringLiteral("boom"), QStringLiteral("SQL"), QStringLiteral("select 1"));
    EXPECT_EQ(e.message(), QStringLiteral("boom"));
    EXPECT_STREQ(e.what(), "boom");
    EXPECT_EQ(e.param(QStringLiteral("sql")), QStringLiteral("select 1"));
    EXPECT_TRUE(e.param(QStringLiteral("Database")).isEmpty());

    e.setParam(QStringLiteral("Database"), QStringLiteral("main"));
    e.setParam(QStringLiteral("sql"), QStringLiteral("select 2"));
    // Setting "sql" replaced the value but kept the first spelling, "SQL", and its position, while
    // the new name "Database" was appended after it.
    EXPECT_EQ(e.names(), QStringList({QStringLiteral("SQL"), QStringLiteral("Database")}));
    EXPECT_EQ(e.values(), QStringList({QStringLiteral("select 2"), QStringLiteral("main")}));

    // Thrown and caught as the common base, the parameters travel along.
    try {
        // e is thrown by value, so a copy is caught; the cast below shows the dynamic type and its
        // parameters survive being caught through the base reference.
        throw e;
    } catch (const Exception& caught) {
        const auto* custom = dynamic_cast<const ECustomException*>(&caught);
        ASSERT_NE(custom, nullptr);
        EXPECT_EQ(custom->param(QStringLiteral("DATABASE")), QStringLiteral("main"));
    }
}

TEST(CustomException, MessageKeepsNonAsciiText) {
    const Exception e(QStringLiteral("Tabelle \u00e4"));
    EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Tabelle \u00e4"));
}

TEST(QnAssert, ThrowsWithMessageFileAndLine) {
    EXPECT_NO_THROW(QN_ASSERT(1 + 1 == 2));
    try {
        QN_ASSERT(1 + 1 == 3);
        FAIL() << "no exception";
    } catch (const EAssertionFailed& e) {
        // The file appears by its bare name, with no directory, followed by the line of the
        // failing assertion.
        EXPECT_TRUE(
            e.message().startsWith(QLatin1String("Assertion failure (ExceptionsTest.cpp, line ")))
            << e.what();
    }
    try {
        QN_ASSERT_MSG(false, QStringLiteral("TRecordSet: no rows"));
        FAIL() << "no exception";
    } catch (const EAssertionFailed& e) {
        // QN_ASSERT_MSG puts the given text where QN_ASSERT puts its fixed prefix, and the file
        // follows in parentheses.
        EXPECT_TRUE(
            e.message().startsWith(QLatin1String("TRecordSet: no rows (ExceptionsTest.cpp")))
            << e.what();
    }
}
