#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

class EngineErrors : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB));
    }

    // The exception check_error_msg raises, or none.
    static std::optional<ESQLiteException> raised(sqlite3* db, int code) {
        try {
            SQLite3Driver->sqlite3drv_check_error_msg(db, code);
        } catch (const ESQLiteException& e) {
            return e;
        }
        return std::nullopt;
    }

    testsupport::TempDir temp;
};

TEST_F(EngineErrors, LockedDatabaseRaisesTheEnginesOwnMessageWithTheCode) {
    const QString file = temp.file(QStringLiteral("locked.db"));
    testsupport::createDatabase(file, QStringLiteral("create table t(a);"));
    testsupport::SQLiteFile holder(file);
    holder.exec(QStringLiteral("begin immediate; insert into t values (1);"));

    TSQLite3Driver& drv = *SQLite3Driver;
    sqlite3* db = nullptr;
    ASSERT_EQ(drv.sqlite3_open_v2(file.toUtf8().constData(), db, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(drv.sqlite3_prepare_v2(db, "insert into t values (2)", -1, &stmt, nullptr),
              SQLITE_OK);
    const int rc = drv.sqlite3_step(stmt);
    ASSERT_EQ(rc, SQLITE_BUSY);
    const auto e = raised(db, rc);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->message(), QStringLiteral("database is locked"));
    EXPECT_EQ(e->param(QStringLiteral("ErrorCode")), QStringLiteral("5"));
    EXPECT_EQ(e->names(), QStringList{QStringLiteral("ErrorCode")});
    drv.sqlite3_finalize(stmt);
    drv.sqlite3_close(db);
    holder.exec(QStringLiteral("rollback"));
}

TEST_F(EngineErrors, FixedTextsStandInWhenTheEngineHasNoMessage) {
    // A fresh handle reports "not an error", which counts as no message.
    sqlite3* fresh = nullptr;
    ASSERT_EQ(SQLite3Driver->sqlite3_open(":memory:", fresh), SQLITE_OK);
    struct Case {
        sqlite3* db;
        int code;
        const char* message;
    } cases[] = {
        {nullptr, 5, "The database file is locked"},
        {fresh, 5, "The database file is locked"},
        {nullptr, 1, "SQL error or missing database"},
        {nullptr, 21, "Library used incorrectly"},
        {nullptr, 26, "File is encrypted or not a database"},
        {nullptr, 27, "Unknown error, code 27"},
        {nullptr, -3, "Unknown error, code -3"},
        {fresh, 2067, "Unknown error, code 2067"},
    };
    for (const Case& c : cases) {
        const auto e = raised(c.db, c.code);
        ASSERT_TRUE(e) << c.code;
        EXPECT_EQ(e->message(), QString::fromUtf8(c.message)) << c.code;
        EXPECT_EQ(e->param(QStringLiteral("ErrorCode")), QString::number(c.code));
    }
    // Success, row and done never raise, with or without a handle.
    for (int code : {SQLITE_OK, SQLITE_ROW, SQLITE_DONE}) {
        EXPECT_FALSE(raised(nullptr, code)) << code;
        EXPECT_FALSE(raised(fresh, code)) << code;
    }
    SQLite3Driver->sqlite3_close(fresh);
}

TEST_F(EngineErrors, ErrorMessageKeepsAGivenTextOnlyForRowAndDone) {
    QString message = QStringLiteral("kept");
    SQLite3Driver->sqlite3drv_get_error_msg(nullptr, SQLITE_DONE, message);
    EXPECT_EQ(message, QStringLiteral("kept"));
    SQLite3Driver->sqlite3drv_get_error_msg(nullptr, SQLITE_OK, message);
    EXPECT_EQ(message, QStringLiteral("kept")) << "no handle and a message already there";
    message.clear();
    SQLite3Driver->sqlite3drv_get_error_msg(nullptr, SQLITE_OK, message);
    EXPECT_TRUE(message.isEmpty());
}

TEST(ExtractStartLines, KeepsAtMostFiveLines) {
    struct Case {
        const char *sql, *expected;
    } cases[] = {
        {"1\n2\n3\n4\n5\n6\n7", "1\r\n2\r\n3\r\n4\r\n5..."},
        {"1\r\n2\r\n3\r\n4\r\n5", "1\r\n2\r\n3\r\n4\r\n5"},
        {"  \n select 1  \n\n", "select 1"},
        {"a\rb\nc\r\nd\ne\nf", "a\r\nb\r\nc\r\nd\r\ne..."},
        {"a\n\n\n\n   \nf", "a..."},
        {"   ", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExtractStartLines(QString::fromUtf8(c.sql)), QString::fromUtf8(c.expected))
            << c.sql;
}

} // namespace
