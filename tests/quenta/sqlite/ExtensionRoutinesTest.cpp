// The routine table the binding hands to entry points it calls itself: a copy of the engine's
// as long as the engine's version defines it, whose registration routines forward to the engine
// and report only what a recording watches.

#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLite3Routines.h"

#define SQLITE_CORE 1
#include <sqlite3ext.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace {

int Entries(std::size_t offset) {
    return int(offset / sizeof(void*));
}

TEST(ExtensionRoutines, EntriesFollowTheEngineVersion) {
    const int header = int(sizeof(::sqlite3_api_routines) / sizeof(void*));
    const struct {
        int version;
        int entries;
    } cases[] = {
        {3007015, 0}, // older than the first marked version: no table
        {3007016, Entries(offsetof(::sqlite3_api_routines, auto_extension))},
        {3008006, Entries(offsetof(::sqlite3_api_routines, auto_extension))},
        {3008007, Entries(offsetof(::sqlite3_api_routines, value_dup))},
        {3036000, Entries(offsetof(::sqlite3_api_routines, changes64))},
        {3036001, Entries(offsetof(::sqlite3_api_routines, autovacuum_pages))},
        {3039004, Entries(offsetof(::sqlite3_api_routines, value_encoding))},
        {SQLITE_VERSION_NUMBER, header},
        {SQLITE_VERSION_NUMBER + 1000000, header},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TSQLite3ExtensionRoutines::EntriesOfVersion(c.version), c.entries) << c.version;
    EXPECT_EQ(TSQLite3ExtensionRoutines::VersionNumber(QStringLiteral("3.40.1")), 3040001);
    EXPECT_EQ(TSQLite3ExtensionRoutines::VersionNumber(QStringLiteral("3.7.16")), 3007016);
    EXPECT_EQ(TSQLite3ExtensionRoutines::VersionNumber(QStringLiteral("3.x")), 0);
}

class ExtensionRoutinesBound : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB));
        ASSERT_EQ(SQLite3Driver->sqlite3_open_v2(":memory:", db, SQLITE_OPEN_READWRITE, nullptr),
                  SQLITE_OK);
    }
    void TearDown() override {
        if (db)
            SQLite3Driver->sqlite3_close(db);
    }
    QString Scalar(const char* sql) {
        sqlite3_stmt* stmt = nullptr;
        if (SQLite3Driver->sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
            return QStringLiteral("<error>");
        QString value;
        if (SQLite3Driver->sqlite3_step(stmt) == SQLITE_ROW)
            value = QString::fromUtf8(
                reinterpret_cast<const char*>(SQLite3Driver->sqlite3_column_text(stmt, 0)));
        SQLite3Driver->sqlite3_finalize(stmt);
        return value;
    }
    sqlite3* db = nullptr;
};

void Seven(sqlite3_context* context, int, sqlite3_value**) {
    ::sqlite3_result_int(context, 7);
}

TEST_F(ExtensionRoutinesBound, TheCopyHoldsTheEngineEntriesButTheFiveRecorders) {
    const ::sqlite3_api_routines* engine = SQLite3Driver->sqlite3_api_routines;
    const ::sqlite3_api_routines* copy = TSQLite3ExtensionRoutines::For(
        SQLite3Driver->sqlite3_api_routines, ::sqlite3_libversion_number());
    ASSERT_TRUE(engine && copy);
    ASSERT_NE(engine, copy);
    const int count = TSQLite3ExtensionRoutines::EntryCount();
    ASSERT_EQ(count, TSQLite3ExtensionRoutines::EntriesOfVersion(::sqlite3_libversion_number()));
    const auto size = static_cast<std::size_t>(count);
    std::vector<void*> engineEntries(size), copyEntries(size);
    std::memcpy(engineEntries.data(), engine, engineEntries.size() * sizeof(void*));
    std::memcpy(copyEntries.data(), copy, copyEntries.size() * sizeof(void*));
    const std::size_t recorders[] = {offsetof(::sqlite3_api_routines, create_collation),
                                     offsetof(::sqlite3_api_routines, create_collation_v2),
                                     offsetof(::sqlite3_api_routines, create_collation16),
                                     offsetof(::sqlite3_api_routines, create_function),
                                     offsetof(::sqlite3_api_routines, create_function16)};
    int differing = 0;
    for (int i = 0; i < count; ++i) {
        const bool recorder = std::find(std::begin(recorders), std::end(recorders),
                                        std::size_t(i) * sizeof(void*)) != std::end(recorders);
        if (recorder)
            EXPECT_NE(copyEntries[std::size_t(i)], engineEntries[std::size_t(i)]) << i;
        else
            EXPECT_EQ(copyEntries[std::size_t(i)], engineEntries[std::size_t(i)]) << i;
        differing += copyEntries[std::size_t(i)] != engineEntries[std::size_t(i)];
    }
    EXPECT_EQ(differing, 5);
}

TEST_F(ExtensionRoutinesBound, RecordersRegisterAlwaysAndReportOnlyTheWatchedConnection) {
    const ::sqlite3_api_routines* copy = TSQLite3ExtensionRoutines::For(
        SQLite3Driver->sqlite3_api_routines, ::sqlite3_libversion_number());
    ASSERT_TRUE(copy);
    sqlite3* other = nullptr;
    ASSERT_EQ(SQLite3Driver->sqlite3_open_v2(":memory:", other, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    std::vector<TSQLite3Registration> seen;
    {
        const TSQLite3ExtensionRoutines::TRecording recording(
            other, [&seen](const TSQLite3Registration& added) { seen.push_back(added); });
        // Another connection registers through the copy while `other` is watched.
        EXPECT_EQ(
            copy->create_function(db, "seven", 0, SQLITE_UTF8, nullptr, Seven, nullptr, nullptr),
            SQLITE_OK);
        EXPECT_TRUE(seen.empty());
        EXPECT_EQ(copy->create_function(other, "seven", -1, SQLITE_UTF8, nullptr, Seven, nullptr,
                                        nullptr),
                  SQLITE_OK);
    }
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Name, QStringLiteral("seven"));
    EXPECT_EQ(seen[0].ArgCount, -1);
    EXPECT_EQ(seen[0].InstallFunction, QStringLiteral("sqlite3_create_function"));
    // Outside a recording the copy only forwards.
    EXPECT_EQ(
        copy->create_function(other, "eight", 0, SQLITE_UTF8, nullptr, Seven, nullptr, nullptr),
        SQLITE_OK);
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(Scalar("select seven()"), QStringLiteral("7"));
    SQLite3Driver->sqlite3_close(other);
}

} // namespace
