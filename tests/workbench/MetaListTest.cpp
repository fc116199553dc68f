// The open databases' list: refreshes deferred while the remembered databases reopen, and
// the steps that wait for them.

#include "platform/db/DBCommon.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "quenta/sqlite/QNSQLiteMetadata.h"
#include "workbench/UGlobalData.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Each test starts with three open databases, aliases "a", "b" and "c", each holding one table t,
// added to the list together with metadata bound to them.
class MetaList : public ::testing::Test {
protected:
    void SetUp() override {
        // The SQLite library is loaded before any database is opened.
        ASSERT_TRUE(SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB));
        for (const char* alias : {"a", "b", "c"}) {
            const QString file = dir.file(QLatin1String(alias) + QStringLiteral(".db"));
            testsupport::createDatabase(file, QStringLiteral("create table t(x);"));
            auto database = std::make_unique<TQNSQLiteDatabase>();
            database->SetFileName(file);
            database->SetAliasName(QLatin1String(alias));
            database->Open();
            auto metadata = std::make_unique<TQNSQLiteMetadata>();
            metadata->SetDatabase(database.get());
            // The list takes over both objects through unique_ptr moves.
            list.AddDatabase(std::move(database), std::move(metadata));
        }
        // The handler logs only the alias, so the log shows which refreshes ran and in what order;
        // Tables shows whether metadata was actually read.
        list.OnRefreshMetadata = [this](TMetaList*, const QString& alias) {
            log << QStringLiteral("refresh ") + alias;
        };
    }
    int Tables(const char* alias) {
        return list.FindMetadataByAliasName(QLatin1String(alias))->TableCount();
    }
    std::function<void()> Step(const QString& name) {
        return [this, name] { log << name; };
    }

    testsupport::TempDir dir;
    TMetaList list;
    QStringList log;
};

TEST_F(MetaList, DeferredRefreshesRunOnceInOrderThenTheStepsQueuedBehindThem) {
    // While deferring, refreshes of "b", "c" and "b" again are queued with the steps behind them;
    // ending deferral runs none of them by itself.
    list.SetDeferRefreshes(true);
    list.RefreshMetadata(QStringLiteral("b"));
    list.AfterDeferredRefreshes(Step(QStringLiteral("step 1")));
    list.RefreshMetadata(QStringLiteral("c"));
    list.RefreshMetadata(QStringLiteral("b"));
    list.AfterDeferredRefreshes(Step(QStringLiteral("step 2")));
    list.SetDeferRefreshes(false);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(Tables("b"), 0) << "nothing read yet";
    EXPECT_TRUE(list.HasDeferredRefreshes());

    // Asked for again once deferring ends, a refresh runs at once and is not run again.
    list.RefreshMetadata(QStringLiteral("c"));
    // Steps keep waiting behind what waits.
    list.AfterDeferredRefreshes(Step(QStringLiteral("step 3")));
    // "c" ran at once and left the queue, so RunDeferredRefreshes runs "b" once, then the three
    // steps in queue order.
    EXPECT_EQ(log, QStringList{QStringLiteral("refresh c")});

    list.RunDeferredRefreshes();
    EXPECT_EQ(log, QStringList({"refresh c", "refresh b", "step 1", "step 2", "step 3"}));
    EXPECT_EQ(Tables("b"), 1);
    EXPECT_FALSE(list.HasDeferredRefreshes());

    // Nothing waits: a step runs at once, and running again runs nothing.
    log.clear();
    list.AfterDeferredRefreshes(Step(QStringLiteral("now")));
    list.RunDeferredRefreshes();
    EXPECT_EQ(log, QStringList{QStringLiteral("now")});
}

TEST_F(MetaList, AClosedDatabaseIsLeftOutAndAFailingStepStopsNoOther) {
    QStringList handled;
    // The handler collects what a throwing step raised, so the test sees the failure reported
    // while later steps still run.
    SetApplicationExceptionHandler([&handled](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            handled << QString::fromUtf8(e.what());
        }
    });
    list.SetDeferRefreshes(true);
    list.RefreshMetadata(QStringLiteral("a"));
    list.RefreshMetadata(QStringLiteral("c"));
    list.AfterDeferredRefreshes([] { throw std::runtime_error("step failed"); });
    list.AfterDeferredRefreshes(Step(QStringLiteral("after")));
    list.SetDeferRefreshes(false);
    // Deleting "c" after its refresh was queued drops that refresh, so only "a" runs.
    list.DeleteDatabase(QStringLiteral("c"));
    list.RunDeferredRefreshes();
    // Reset so the handler does not outlive handled, which its lambda holds by reference.
    SetApplicationExceptionHandler(nullptr);
    EXPECT_EQ(log, QStringList({"refresh a", "after"}));
    EXPECT_EQ(handled, QStringList{QStringLiteral("step failed")});
}

} // namespace
