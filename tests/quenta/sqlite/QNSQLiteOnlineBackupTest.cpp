// The online backup on an engine handle of its own, without a connection object around it.
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLite3Static.h"
#include "quenta/sqlite/QNSQLiteBackup.h"
#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <utility>

namespace {

using testsupport::SQLiteFile;
using testsupport::TempDir;

class OnlineBackup : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB));
    }
    void TearDown() override {
        if (source)
            SQLite3Driver->sqlite3_close(source);
        EXPECT_EQ(SQLite3Driver->sqlite3drv_open_handle_count(), 0);
    }
    // Opens the source handle through the binding (a file name or ":memory:"), with a key
    // when one is given, and runs the script on it.
    void openSource(const QString& name, const QString& script, const QByteArray& key = {}) {
        TSQLite3Driver& drv = *SQLite3Driver;
        ASSERT_EQ(drv.sqlite3_open_v2(name.toUtf8().constData(), source,
                                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
                  SQLITE_OK);
        if (!key.isEmpty()) {
            ASSERT_EQ(drv.sqlite3_key(source, key.constData(), int(key.size())), SQLITE_OK);
        }
        exec(script);
    }
    void exec(const QString& sql) {
        ASSERT_EQ(SQLite3Driver->sqlite3_exec(source, sql.toUtf8().constData(), nullptr, nullptr,
                                              nullptr),
                  SQLITE_OK)
            << SQLite3Driver->sqlite3_errmsg(source);
    }
    QString scalar(const QString& sql) {
        TSQLite3Driver& drv = *SQLite3Driver;
        sqlite3_stmt* stmt = nullptr;
        QString value;
        if (drv.sqlite3_prepare_v2(source, sql.toUtf8().constData(), -1, &stmt, nullptr) ==
                SQLITE_OK &&
            drv.sqlite3_step(stmt) == SQLITE_ROW)
            value =
                QString::fromUtf8(reinterpret_cast<const char*>(drv.sqlite3_column_text(stmt, 0)));
        drv.sqlite3_finalize(stmt);
        return value;
    }

    TempDir temp;
    sqlite3* source = nullptr;
    int steps = 0;
    TBackupProgressEvent count = [this](int, int, bool&) { ++steps; };
};

TEST_F(OnlineBackup, CopiesOnlyTheMainDatabaseAndLeavesTheHandleUsable) {
    const QString file = temp.file(QStringLiteral("source.db"));
    const QString other = temp.file(QStringLiteral("other.db"));
    openSource(file, QStringLiteral("create table t(a); insert into t values (1), (2), (3);") +
                         QStringLiteral("attach '") + other + QStringLiteral("' as o;") +
                         QStringLiteral("create table o.u(b); insert into o.u values (9);"));
    const QString dest = temp.file(QStringLiteral("copy.db"));
    TQNSQLiteOnlineBackup backup(source, file, {});
    EXPECT_EQ(backup.Run(dest, count), SQLITE_OK);
    EXPECT_GT(steps, 0);

    SQLiteFile copy(dest);
    EXPECT_EQ(copy.query(QStringLiteral("select a from t")), QStringList({"1", "2", "3"}));
    EXPECT_EQ(copy.scalar(QStringLiteral("select count(*) from sqlite_master where name = 'u'")),
              QStringLiteral("0"));
    exec(QStringLiteral("insert into t values (4)"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from t")), QStringLiteral("4"));
}

// An in-memory database has no file to compare the destination with: it is copied as is.
TEST_F(OnlineBackup, CopiesAnInMemoryDatabase) {
    openSource(QStringLiteral(":memory:"),
               QStringLiteral("create table t(a); insert into t values ('only in memory');"));
    const QString dest = temp.file(QStringLiteral("copy.db"));
    EXPECT_EQ(TQNSQLiteOnlineBackup(source, {}, {}).Run(dest, nullptr), SQLITE_OK);
    EXPECT_EQ(SQLiteFile(dest).scalar(QStringLiteral("select a from t")),
              QStringLiteral("only in memory"));
}

// The refusal to copy a file onto itself carries what the owner adds to the backup's errors.
TEST_F(OnlineBackup, RefusalOfTheSourceFileCarriesTheOwnersContext) {
    const QString file = temp.file(QStringLiteral("source.db"));
    openSource(file, QStringLiteral("create table t(a)"));
    for (const bool withContext : {false, true}) {
        TQNSQLiteOnlineBackup::TErrorContext context;
        if (withContext)
            context = [](ESQLiteException& e) { e.setParam(QStringLiteral("Alias"), "mine"); };
        TQNSQLiteOnlineBackup backup(source, file, {}, context);
        try {
            backup.Run(file, count);
            ADD_FAILURE() << "the source file was accepted";
        } catch (const ESQLiteException& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Cannot back up the database onto its own file"));
            EXPECT_EQ(e.names(), withContext ? QStringList{"Alias"} : QStringList{});
            EXPECT_EQ(e.values(), withContext ? QStringList{"mine"} : QStringList{});
        }
    }
    EXPECT_EQ(steps, 0);
}

// A keyed source gives a keyed copy; the source's own secure_delete setting comes back after.
TEST_F(OnlineBackup, KeyedSourceGivesACopyWithTheSameKey) {
    const QString file = temp.file(QStringLiteral("keyed.db"));
    openSource(file,
               QStringLiteral("create table t(a); insert into t values (randomblob(500));"
                              "pragma secure_delete = 1;"),
               "k3y");
    const QString dest = temp.file(QStringLiteral("copy.db"));
    EXPECT_EQ(TQNSQLiteOnlineBackup(source, file, QStringLiteral("k3y")).Run(dest, count),
              SQLITE_OK);
    EXPECT_EQ(scalar(QStringLiteral("pragma secure_delete")), QStringLiteral("1"));

    for (const auto& [key, expected] : {std::pair<QByteArray, int>{"k3y", SQLITE_OK},
                                        std::pair<QByteArray, int>{"", SQLITE_NOTADB}}) {
        sqlite3* copy = nullptr;
        ASSERT_EQ(
            tavrel_sqlite3_open_v2(dest.toUtf8().constData(), &copy, SQLITE_OPEN_READONLY, nullptr),
            SQLITE_OK);
        if (!key.isEmpty()) {
            ASSERT_EQ(sqlite3_key(copy, key.constData(), int(key.size())), SQLITE_OK);
        }
        EXPECT_EQ(sqlite3_exec(copy, "select count(*) from t", nullptr, nullptr, nullptr), expected)
            << "key '" << key.constData() << "'";
        sqlite3_close(copy);
    }
    QFile raw(dest);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_FALSE(raw.read(16).startsWith("SQLite format 3"));
}

} // namespace
