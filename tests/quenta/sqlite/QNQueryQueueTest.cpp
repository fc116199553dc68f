// The worker pool against real database files: counts, a writer's lock, closing with tasks
// queued, failing tasks and enciphered files.
#include "quenta/sqlite/QNQueryQueue.h"
#include "quenta/core/QNTuning.h"
#include "quenta/sql/QNQuoteTools.h"
#include "quenta/sqlite/QNDeque.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "quenta/sqlite/QNThreadQueue.h"

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>

using testsupport::SQLiteFile;
using testsupport::TempDir;
using testsupport::waitFor;

namespace {

class QueryQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Loads the SQLite library before any test reaches SQLite3Driver; if loading fails, the
        // ASSERT ends the test before it touches the driver.
        ASSERT_TRUE(SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB));
    }

    // Delivers every completion posted so far. Once the tasks are freed or their workers gone,
    // a completion that has not arrived after this never will.
    static void deliverPosted() {
        QCoreApplication::sendPostedEvents();
        // Posted events go out first, then one pass of the event loop handles whatever those
        // events queued in turn.
        QCoreApplication::processEvents();
    }

    // Creates name in the temporary directory with tables t0 up to t(tables-1), where table tN
    // holds the values 1 to rowsPerTable + N. For example, makeFile("counts.db", 20, 10) gives t0
    // ten rows and t19 twenty-nine rows, which is why the count test expects 10 + t.
    QString makeFile(const QString& name, int tables, int rowsPerTable) {
        const QString path = dir.file(name);
        SQLiteFile db(path);
        for (int t = 0; t < tables; ++t) {
            db.exec(QStringLiteral("CREATE TABLE t%1(a)").arg(t));
            // The recursive CTE generates the numbers 1 to the limit. The first arg() fills %1
            // with the row count and the second fills %2 with the table index.
            db.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n "
                                   "WHERE i < %1) INSERT INTO t%2 SELECT i FROM n")
                        .arg(rowsPerTable + t)
                        .arg(t));
        }
        return path;
    }

    // gtest builds a fresh fixture for each test, so every test works in a directory of its own.
    TempDir dir;
};

// Counts its instances so tests can see that every task is freed.
std::atomic<int> liveTasks{0};

// Raises liveTasks when constructed and lowers it when destroyed, so a count back at zero means
// every task was freed, whether it ran or was dropped.
class CountedTask : public TQueryTask {
public:
    CountedTask(const QString& sql, TNotifyEvent done) : TQueryTask(sql, std::move(done)) {
        ++liveTasks;
    }
    ~CountedTask() override { --liveTasks; }
};

class ThrowingTask : public TThreadTask {
public:
    using TThreadTask::TThreadTask;
    // Fails inside the worker, so the tests can see whether the worker and the later tasks carry
    // on.
    void Execute() override { throw std::runtime_error("task failed"); }
};

// A query worker that counts how often its connection met a busy database: the engine asks
// the busy handler each time, and its answer 0 leaves the waiting to the worker as before.
class ObservedQueue : public TQueryQueue {
public:
    using TQueryQueue::TQueryQueue;
    // Stops the worker thread in the derived destructor body, which runs before FBusyHits is
    // destroyed. The busy handler holds this object's address and increments that field from the
    // worker.
    ~ObservedQueue() override { TerminateAndWait(); }
    // Read from the user-interface thread while the worker thread increments it, hence the atomic.
    int BusyHits() const { return FBusyHits.load(); }

protected:
    // The base opens the worker's connection first. The handler is installed only when DB() gives
    // a handle, with this queue as the pointer handed back to CountBusy.
    void Initialize() override {
        TQueryQueue::Initialize();
        if (DB())
            SQLite3Driver->sqlite3_busy_handler(DB(), &CountBusy, this);
    }

private:
    // queue is the pointer given to sqlite3_busy_handler. Returning 0 makes SQLite report
    // SQLITE_BUSY at once, so the queue's own retry loop still decides how long to wait.
    static int CountBusy(void* queue, int) {
        ++static_cast<ObservedQueue*>(queue)->FBusyHits;
        return 0;
    }
    std::atomic<int> FBusyHits{0};
};

// A query that terminates its own worker before its statement starts, as closing may do
// between a worker taking a task and running it.
class TerminatingFirstTask : public TQueryTask {
public:
    using TQueryTask::TQueryTask;
    // Requests termination of the worker running this task, then starts the statement, so the
    // statement begins after closing has already started.
    void Execute() override {
        Queue()->Terminate();
        TQueryTask::Execute();
    }
};

// A single query worker of our own, for the retry settings.
std::unique_ptr<TThreadPool> poolOf(std::unique_ptr<TQueryQueue> queue) {
    // Lets a test build or configure a queue, such as its retry settings or a subclass, before the
    // pool takes ownership of it. The result is a pool holding just that worker.
    auto pool = std::make_unique<TThreadPool>();
    pool->AddQueue(std::move(queue));
    return pool;
}

} // namespace

// Twenty tables are counted by the default pool. Every completion must run on the user-interface
// thread and carry its own table's count.
TEST_F(QueryQueueTest, CountsEveryTableOnTheUserInterfaceThread) {
    const QString path = makeFile("counts.db", 20, 10);
    // An empty key opens the file unenciphered.
    auto pool = CreateQueryThreadPool(path, QString());
    ASSERT_EQ(pool->GetThreadCount(), QUERY_QUEUE_THREAD_COUNT);

    std::map<QString, Variant> results;
    bool offThread = false;
    for (int t = 0; t < 20; ++t)
        pool->AddTask(std::make_unique<TQueryTask>(
                          QStringLiteral("select count(*) from t%1").arg(t),
                          [&, t](TThreadTask* sender) {
                              // The |= keeps a single off-thread call recorded even if every later
                              // call is on the right thread.
                              offThread |= QThread::currentThread() != qApp->thread();
                              results[QStringLiteral("t%1").arg(t)] =
                                  static_cast<TQueryTask*>(sender)->Result();
                          }),
                      false);
    // Completions reach this thread through its event loop, so waitFor has to let events run while
    // it waits.
    ASSERT_TRUE(waitFor([&] { return results.size() == 20; }));
    EXPECT_FALSE(offThread);
    for (int t = 0; t < 20; ++t)
        EXPECT_EQ(results[QStringLiteral("t%1").arg(t)], Variant(qint64(10 + t)));
    // Zero once every task has been taken from the queues.
    EXPECT_EQ(pool->GetActiveTasks(), 0);
}

// Integer results become qint64, reals become double and text becomes a string. A blob, a SQL
// null, an empty result, a missing table and unparsable SQL all give a null Variant, yet each
// still gets its completion.
TEST_F(QueryQueueTest, ResultIsColumnZeroOfTheFirstRowByStorageClass) {
    const QString path = makeFile("values.db", 1, 1);
    struct Case {
        const char* sql;
        Variant expected;
    } cases[] = {
        {"select 42, 'x'", Variant(qint64(42))},
        {"select 2.5", Variant(2.5)},
        {"select 'héllo'", Variant(QStringLiteral("héllo"))},
        {"select x'00ff'", Variant::null()},
        {"select null", Variant::null()},
        {"select a from t0 where a < 0", Variant::null()},
        {"select * from no_such_table", Variant::null()},
        {"this is not sql", Variant::null()},
    };
    // One pool with several workers, so completions can arrive in any order; results are therefore
    // keyed by the SQL text rather than by position.
    auto pool = CreateQueryThreadPool(path, QString());
    std::map<QString, Variant> results;
    for (const Case& c : cases) {
        const QString sql = QString::fromUtf8(c.sql);
        pool->AddTask(std::make_unique<TQueryTask>(
                          sql,
                          [&, sql](TThreadTask* sender) {
                              results[sql] = static_cast<TQueryTask*>(sender)->Result();
                          }),
                      false);
    }
    // All eight cases answered, the failing ones included.
    ASSERT_TRUE(waitFor([&] { return results.size() == std::size(cases); }));
    for (const Case& c : cases)
        EXPECT_EQ(results[QString::fromUtf8(c.sql)], c.expected) << c.sql;
}

// A writer holds an exclusive transaction with two uncommitted inserts. The count must keep
// waiting rather than return null, then see 5 + 2 = 7 once the writer commits.
TEST_F(QueryQueueTest, CountWaitsForAWriterAndSeesItsCommit) {
    const QString path = makeFile("busy.db", 1, 5);
    SQLiteFile writer(path);
    // The test relies on this transaction keeping the worker's read out until COMMIT.
    writer.exec("BEGIN EXCLUSIVE; INSERT INTO t0 VALUES (100); INSERT INTO t0 VALUES (101)");

    auto queue = std::make_unique<ObservedQueue>(path, QString());
    // The raw pointer is kept before ownership moves into the pool, and it stays valid while the
    // pool lives.
    const ObservedQueue* worker = queue.get();
    auto pool = poolOf(std::move(queue));
    std::optional<Variant> result;
    pool->AddTask(std::make_unique<TQueryTask>("select count(*) from t0",
                                               [&](TThreadTask* sender) {
                                                   result =
                                                       static_cast<TQueryTask*>(sender)->Result();
                                               }),
                  false);
    // The worker meets the lock and tries again; the user-interface thread runs meanwhile.
    ASSERT_TRUE(waitFor([&] { return worker->BusyHits() >= 3; }));
    // Three busy hits with still no result show that the worker retried instead of giving up with
    // a null.
    EXPECT_FALSE(result.has_value()) << "gave up while the writer held the file";
    writer.exec("COMMIT");
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    EXPECT_EQ(*result, Variant(qint64(7)));
}

// BEGIN IMMEDIATE takes only a reserved lock, which still admits readers. The worker therefore
// reads at once and sees the committed 5 rows, not the uncommitted sixth.
TEST_F(QueryQueueTest, ReadsTheCommittedCountWhileAWriteTransactionIsOpen) {
    const QString path = makeFile("reserved.db", 1, 5);
    SQLiteFile writer(path);
    writer.exec("BEGIN IMMEDIATE; INSERT INTO t0 VALUES (100)");
    auto pool = CreateQueryThreadPool(path, QString());
    std::optional<Variant> result;
    pool->AddTask(std::make_unique<TQueryTask>("select count(*) from t0",
                                               [&](TThreadTask* sender) {
                                                   result =
                                                       static_cast<TQueryTask*>(sender)->Result();
                                               }),
                  false);
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    EXPECT_EQ(*result, Variant(qint64(5)));
    // Releases the writer's lock before the connection goes out of scope.
    writer.exec("ROLLBACK");
}

TEST_F(QueryQueueTest, GivesUpWithoutResultAfterTheLastBusyRetry) {
    const QString path = makeFile("giveup.db", 1, 5);
    SQLiteFile writer(path);
    writer.exec("BEGIN EXCLUSIVE; INSERT INTO t0 VALUES (100)");
    auto queue = std::make_unique<TQueryQueue>(path, QString());
    // Set while the test still owns the queue, before poolOf moves it away. The small interval and
    // limit make the worker give up soon enough for waitFor.
    queue->BusyRetryInterval = 10;
    queue->BusyRetryLimit = 5;
    auto pool = poolOf(std::move(queue));
    std::optional<Variant> result;
    pool->AddTask(std::make_unique<TQueryTask>("select count(*) from t0",
                                               [&](TThreadTask* sender) {
                                                   result =
                                                       static_cast<TQueryTask*>(sender)->Result();
                                               }),
                  false);
    // Giving up still fires the completion, but with a null result.
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    EXPECT_TRUE(result->isNull());
    writer.exec("ROLLBACK");
}

// Every worker is blocked behind the writer with many tasks queued. Destroying the pool must
// return quickly, deliver no completion, free all 80 tasks and leave no SQLite handle open.
TEST_F(QueryQueueTest, ClosingWithTasksQueuedIsQuickCompletesNoneAndFreesAll) {
    const QString path = makeFile("close.db", 4, 5);
    SQLiteFile writer(path);
    writer.exec("BEGIN EXCLUSIVE; INSERT INTO t0 VALUES (100)");
    int completions = 0;
    {
        auto pool = std::make_unique<TThreadPool>();
        std::vector<const ObservedQueue*> workers;
        for (int i = 0; i < QUERY_QUEUE_THREAD_COUNT; ++i) {
            auto queue = std::make_unique<ObservedQueue>(path, QString());
            workers.push_back(queue.get());
            pool->AddQueue(std::move(queue));
        }
        // i % 4 spreads the counts over the four tables, and i % 3 == 0 marks 27 of the 80 tasks
        // (0, 3, …, 78) as high priority.
        for (int i = 0; i < 80; ++i)
            pool->AddTask(
                std::make_unique<CountedTask>(QStringLiteral("select count(*) from t%1").arg(i % 4),
                                              [&](TThreadTask*) { ++completions; }),
                i % 3 == 0);
        // All 80 tasks are still alive here, whether queued or taken by a worker.
        EXPECT_EQ(liveTasks.load(), 80);
        // Every worker is inside its busy retries.
        ASSERT_TRUE(waitFor([&] {
            return std::all_of(workers.begin(), workers.end(),
                               [](const ObservedQueue* worker) { return worker->BusyHits() > 0; });
        }));
        QElapsedTimer timer;
        timer.start();
        // Destroying the pool is the close being timed.
        pool.reset();
        EXPECT_LT(timer.elapsed(), 5000) << "closing waited for the busy retries";
    }
    // Outside the block the pool is gone, and every CountedTask with it.
    EXPECT_EQ(liveTasks.load(), 0);
    // Any completion posted before the close would be delivered here, so a count of 0 shows none
    // was posted.
    deliverPosted();
    EXPECT_EQ(completions, 0);
    writer.exec("ROLLBACK");
    // Checked after the pool is gone: the driver reports no handle still open.
    EXPECT_EQ(SQLite3Driver->sqlite3drv_open_handle_count(), 0);
}

// The CTE below has no end condition, so only the interrupt sent by closing can stop it.
TEST_F(QueryQueueTest, ClosingInterruptsALongQuery) {
    const QString path = makeFile("long.db", 1, 5);
    auto pool = CreateQueryThreadPool(path, QString());
    bool completed = false;
    // Runs for minutes unless interrupted.
    pool->AddTask(std::make_unique<TQueryTask>(
                      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n) "
                      "SELECT count(*) FROM n",
                      [&](TThreadTask*) { completed = true; }),
                  true);
    // Taken by its worker: running, or about to run.
    ASSERT_TRUE(waitFor([&] { return pool->GetActiveTasks() == 0; }));
    QElapsedTimer timer;
    timer.start();
    pool.reset();
    // Five seconds bounds the close, far less than the query would run.
    EXPECT_LT(timer.elapsed(), 5000);
    deliverPosted();
    // An interrupted query delivers no completion.
    EXPECT_FALSE(completed);
}

// The interrupt of closing reaches only a statement already running; one that starts just
// after it stops as well instead of running to its end.
TEST_F(QueryQueueTest, AStatementStartedAfterClosingBeganStops) {
    const QString path = makeFile("late.db", 1, 1);
    // A single worker, so the terminating task is the first one it runs.
    auto pool = poolOf(std::make_unique<TQueryQueue>(path, QString()));
    std::optional<Variant> result;
    // The count to 100,000,000 starts only after Terminate, so an interrupt aimed at statements
    // already running would miss it.
    pool->AddTask(
        std::make_unique<TerminatingFirstTask>(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n "
            "WHERE i < 100000000) SELECT count(*) FROM n",
            [&](TThreadTask* sender) { result = static_cast<TQueryTask*>(sender)->Result(); }),
        false);
    // Run to its end, the count takes many seconds; the bound only ends a hung test.
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }, 300000));
    // A null result shows that the statement stopped early. Its completion is still delivered here
    // because the pool stays alive.
    EXPECT_TRUE(result->isNull()) << "the statement ran to its end: "
                                  << result->debugString().toStdString();
}

TEST_F(QueryQueueTest, AFailingTaskOrCompletionDoesNotStopTheOthers) {
    const QString path = makeFile("failing.db", 1, 3);
    auto queue = std::make_unique<TQueryQueue>(path, QString());
    // With one worker the three tasks run in the order they were added.
    auto pool = poolOf(std::move(queue)); // one worker: the tasks run one after the other
    QStringList order;
    // Execute throws, yet the completion still runs and records "thrown".
    pool->AddTask(std::make_unique<ThrowingTask>([&](TThreadTask*) { order << "thrown"; }), false);
    pool->AddTask(std::make_unique<TQueryTask>("select count(*) from t0",
                                               [&](TThreadTask*) {
                                                   order << "raising completion";
                                                   // Thrown on the user-interface thread; the
                                                   // completion after it must still be delivered.
                                                   throw std::runtime_error("handler failed");
                                               }),
                  false);
    pool->AddTask(std::make_unique<TQueryTask>(
                      "select count(*) from t0",
                      [&](TThreadTask* sender) {
                          // t0 holds the values 1 to 3, so the count prints as "3".
                          order << static_cast<TQueryTask*>(sender)->Result().toString();
                      }),
                  false);
    ASSERT_TRUE(waitFor([&] { return order.size() == 3; }));
    // Proves that neither a failing Execute nor a failing completion stops the tasks queued after
    // it.
    EXPECT_EQ(order, QStringList({"thrown", "raising completion", "3"}));
}

// The file is written enciphered through the driver directly, then counted by pools opened with
// the right key, a wrong key and no key.
TEST_F(QueryQueueTest, EncipheredFileIsCountedWithItsKey) {
    const QString path = dir.file("keyed.db");
    {
        TSQLite3Driver& drv = *SQLite3Driver;
        sqlite3* db = nullptr;
        ASSERT_EQ(drv.sqlite3_open_v2(path.toUtf8().constData(), db,
                                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
                  SQLITE_OK);
        // The key is applied before the first write so that the table is stored enciphered; 6 is
        // the key's byte length.
        ASSERT_EQ(drv.sqlite3_key(db, "s3cret", 6), SQLITE_OK);
        ASSERT_EQ(drv.sqlite3_exec(db, "CREATE TABLE t(a); INSERT INTO t VALUES (1), (2), (3)",
                                   nullptr, nullptr, nullptr),
                  SQLITE_OK);
        // Closed before any pool opens the file.
        drv.sqlite3_close(db);
    }
    std::map<QString, Variant> results;
    // Each pool is destroyed at the end of its iteration, before the next key's pool opens the
    // file.
    for (const QString& key : {QStringLiteral("s3cret"), QStringLiteral("wrong"), QString()}) {
        auto pool = CreateQueryThreadPool(path, key);
        pool->AddTask(std::make_unique<TQueryTask>(
                          "select count(*) from t",
                          [&, key](TThreadTask* sender) {
                              results[key] = static_cast<TQueryTask*>(sender)->Result();
                          }),
                      false);
        // Waiting inside the loop ensures each pool's completion arrives before that pool is
        // destroyed.
        ASSERT_TRUE(waitFor([&] { return results.count(key) == 1; }));
    }
    EXPECT_EQ(results[QStringLiteral("s3cret")], Variant(qint64(3)));
    // With a wrong key or none the query fails, and the completion carries a null.
    EXPECT_TRUE(results[QStringLiteral("wrong")].isNull());
    EXPECT_TRUE(results[QString()].isNull());
}

// An in-memory name and a file that does not exist both yield a pool with no workers. Adding a
// task to such a pool frees it at once and never completes it.
TEST_F(QueryQueueTest, PoolWithoutWorkersDropsAndFreesItsTasks) {
    for (const QString& name : {QStringLiteral(":memory:"), dir.file("missing.db")}) {
        auto pool = CreateQueryThreadPool(name, QString());
        EXPECT_EQ(pool->GetThreadCount(), 0) << name.toStdString();
        bool completed = false;
        pool->AddTask(
            std::make_unique<CountedTask>("select 1", [&](TThreadTask*) { completed = true; }),
            false);
        // Checked right after AddTask, with no event processing between: the task is already
        // freed.
        EXPECT_EQ(liveTasks.load(), 0);
        deliverPosted();
        EXPECT_FALSE(completed);
    }
}

// An insert run by a worker leaves the table unchanged, which shows the worker's connection does
// not write.
TEST_F(QueryQueueTest, WorkerHandlesAreReadOnly) {
    const QString path = makeFile("ro.db", 1, 2);
    auto pool = CreateQueryThreadPool(path, QString());
    bool done = false;
    pool->AddTask(std::make_unique<TQueryTask>("insert into t0 values (9)",
                                               [&](TThreadTask*) { done = true; }),
                  false);
    // The completion fires even though the insert did not take effect.
    ASSERT_TRUE(waitFor([&] { return done; }));
    SQLiteFile check(path);
    // scalar returns text, so the unchanged count reads "2".
    EXPECT_EQ(check.scalar("select count(*) from t0"), "2");
}

// The pool exists only between Open and Close. After a re-key the workers still count the file,
// and Close with a task blocked by a writer is quick, delivers nothing and frees the task.
TEST_F(QueryQueueTest, ConnectionKeepsAPoolWhileConnectedAndRebuildsItAfterARekey) {
    const QString path = makeFile("conn.db", 1, 4);
    TQNSQLiteDatabase db;
    db.SetFileName(path);
    std::optional<Variant> result;
    // result is reset before each new task, so every wait below sees only that task's answer.
    auto count = [&] {
        result.reset();
        return std::make_unique<CountedTask>("select count(*) from t0", [&](TThreadTask* sender) {
            result = static_cast<TQueryTask*>(sender)->Result();
        });
    };
    // Before Open there is no pool, so the task is freed without running.
    db.RunAsyncTask(count(), false);
    EXPECT_EQ(liveTasks.load(), 0) << "not connected: dropped";
    EXPECT_EQ(db.ThreadPool(), nullptr);

    db.Open();
    ASSERT_NE(db.ThreadPool(), nullptr);
    EXPECT_EQ(db.ThreadPool()->GetThreadCount(), QUERY_QUEUE_THREAD_COUNT);
    // Passed as high priority; the count is the same 4 rows.
    db.RunAsyncTask(count(), true);
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    EXPECT_EQ(*result, Variant(qint64(4)));

    // After a re-key the workers read the file with the new key.
    db.SetEncryptionKey("new key");
    // The count still reads 4 after the re-key, so the rebuilt workers open the file with the new
    // key.
    db.RunAsyncTask(count(), false);
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    EXPECT_EQ(*result, Variant(qint64(4)));

    // Closing with a task stuck behind a writer: no completion, the task is freed.
    {
        // A second connection using the new key takes an exclusive lock and leaves an insert
        // uncommitted, which blocks the next count.
        TQNSQLiteDatabase writer;
        writer.SetFileName(path);
        writer.SetEncryptionKey("new key");
        writer.Open();
        writer.Execute("BEGIN EXCLUSIVE");
        writer.Execute("INSERT INTO t0 VALUES (1)");
        db.RunAsyncTask(count(), false);
        // Taken by a worker, which waits for the writer.
        ASSERT_TRUE(waitFor([&] { return db.ThreadPool()->GetActiveTasks() == 0; }));
        QElapsedTimer timer;
        timer.start();
        // Close tears down the pool: it must be quick, leave ThreadPool() null and free the
        // blocked task.
        db.Close();
        EXPECT_LT(timer.elapsed(), 5000);
        EXPECT_EQ(db.ThreadPool(), nullptr);
        EXPECT_EQ(liveTasks.load(), 0);
        // Released only after Close, so the worker was still blocked while closing.
        writer.Execute("ROLLBACK");
    }
    deliverPosted();
    // No completion from the closed pool arrives, even after posted events are delivered.
    EXPECT_FALSE(result.has_value());
}

// An in-memory connection still gets a pool, but one with zero workers that drops every task.
TEST_F(QueryQueueTest, InMemoryConnectionHasAPoolWithoutWorkers) {
    TQNSQLiteDatabase db;
    db.SetFileName(":memory:");
    db.Open();
    ASSERT_NE(db.ThreadPool(), nullptr);
    EXPECT_EQ(db.ThreadPool()->GetThreadCount(), 0);
    bool completed = false;
    db.RunAsyncTask(
        std::make_unique<CountedTask>("select 1", [&](TThreadTask*) { completed = true; }), false);
    EXPECT_EQ(liveTasks.load(), 0);
    deliverPosted();
    EXPECT_FALSE(completed);
}

// A worker whose thread notes that it ran.
class NotingQueue : public TThreadQueue {
public:
    // Stops the thread before FStarted is destroyed, since the thread writes that field.
    ~NotingQueue() override { TerminateAndWait(); }
    bool Started() const { return FStarted.load(); }

protected:
    // Runs on the worker's own thread when it starts; here it only records that it started.
    void Initialize() override { FStarted = true; }

private:
    std::atomic<bool> FStarted{false};
};

// A connection makes its pool at every open; a worker's thread starts only with its first
// task, however the task reaches it.
TEST_F(QueryQueueTest, WorkersStartWithTheirFirstTask) {
    TThreadPool pool;
    std::vector<NotingQueue*> queues;
    for (int i = 0; i < 3; ++i) {
        auto queue = std::make_unique<NotingQueue>();
        queues.push_back(queue.get());
        pool.AddQueue(std::move(queue));
    }
    // The thread count counts the queues, although none of their threads has started yet.
    EXPECT_EQ(pool.GetThreadCount(), 3);
    const auto started = [&queues] {
        std::vector<bool> flags;
        for (const NotingQueue* queue : queues)
            flags.push_back(queue->Started());
        return flags;
    };
    EXPECT_EQ(started(), std::vector<bool>({false, false, false}));

    int done = 0;
    const auto task = [&done] {
        return std::make_unique<TThreadTask>([&done](TThreadTask*) { ++done; });
    };
    // The pool hands this first task to the first queue, so only that queue's thread starts.
    pool.AddTask(task(), false);
    ASSERT_TRUE(waitFor([&] { return done == 1; }));
    EXPECT_EQ(started(), std::vector<bool>({true, false, false}));
    // A task added straight to the third queue starts its thread, while the second queue stays
    // idle.
    queues[2]->AddTask(task(), true);
    ASSERT_TRUE(waitFor([&] { return done == 2; }));
    EXPECT_EQ(started(), std::vector<bool>({true, false, true}));
}

// A high-priority task goes to the front: a and b are normal and c is high, so Get yields c, a, b.
TEST(TaskListTest, HighPriorityTasksJumpTheQueue) {
    TTaskList list;
    auto add = [&](const char* sql, bool high) {
        list.Add(std::make_unique<TQueryTask>(QString::fromUtf8(sql)), high);
    };
    add("a", false);
    add("b", false);
    add("c", true);
    EXPECT_EQ(list.GetCount(), 3);
    QStringList order;
    // Get returns an empty pointer once the list is empty, which ends the loop.
    while (auto task = list.Get())
        order << static_cast<TQueryTask*>(task.get())->SQL();
    EXPECT_EQ(order, QStringList({"c", "a", "b"}));
    EXPECT_TRUE(list.IsEmpty());
}

// An owning deque deletes what RemoveBack drops, while ExtractFront and PopBack hand ownership to
// the caller. Only additions, extraction and removal raise notifications.
TEST(DequeTest, NotifiesAndOwnsOnlyWhatItRemoves) {
    struct Probe {
        explicit Probe(int& deaths) : deaths(deaths) {}
        ~Probe() { ++deaths; }
        int& deaths;
    };
    int deaths = 0;
    QStringList log;
    TObjectDeque<Probe> deque(true);
    // Logs each notification's action as a number so the sequence can be compared.
    deque.OnValueNotify = [&](TDeque<Probe*>*, Probe* const&, TCollectionNotification action) {
        log << QString::number(int(action));
    };
    auto* kept = new Probe(deaths);
    deque.PushBack(new Probe(deaths));
    deque.PushFront(kept);
    // The deque now holds kept, then the first pushed probe, then the second.
    deque.PushBack(new Probe(deaths));
    Probe* extracted = nullptr;
    ASSERT_TRUE(deque.ExtractFront(extracted));
    EXPECT_EQ(extracted, kept);
    // Drops and deletes the second pushed probe, so the death count becomes 1.
    deque.RemoveBack();
    EXPECT_EQ(deaths, 1);
    Probe* popped = nullptr;
    ASSERT_TRUE(deque.PopBack(popped));
    // PopBack hands over the first pushed probe; the second call finds the deque empty and returns
    // false.
    EXPECT_FALSE(deque.PopBack(popped));
    EXPECT_TRUE(deque.IsEmpty());
    delete popped;
    delete extracted;
    // The two handed-out probes are deleted here, bringing the count to 3.
    EXPECT_EQ(deaths, 3);
    const QString added = QString::number(int(TCollectionNotification::cnAdded));
    // PopBack adds no entry, so the log holds three additions, one extraction and one removal.
    EXPECT_EQ(log, QStringList({added, added, added,
                                QString::number(int(TCollectionNotification::cnExtracted)),
                                QString::number(int(TCollectionNotification::cnRemoved))}));
}

// The quote pair and the tuning values a background task reads are those in force when it was
// queued, to its end: the window choosing other ones meanwhile no longer changes them under the
// running thread. Work queued after the change reads the new ones.
TEST(ThreadQueueSettings, ATaskKeepsTheQuotesAndTuningItWasQueuedWith) {
    // Saved so the global quotes and tuning can be restored for later tests.
    const QString savedQuotes = Quotes();
    const TDataTuning savedTuning = DataTuning();
    // The quote pair "[]" wraps "a b" as "[a b]", so each reading shows which pair was in force.
    SetQuotes(QStringLiteral("[]"));
    SetDataBufferSize(512);

    struct TSeen {
        QString Quoted;
        int BufferSize = 0;
    };
    class ProbeTask : public TThreadTask {
    public:
        ProbeTask(std::function<void()> midway, std::vector<TSeen>& seen, std::atomic<int>& done)
            : FMidway(std::move(midway)), FSeen(seen), FDone(done) {}
        // Reads the settings before and after the midway hook, so a change made during the pause
        // would show in the second reading.
        void Execute() override {
            Look();
            if (FMidway)
                FMidway();
            Look();
            ++FDone;
        }

    private:
        void Look() {
            FSeen.push_back(
                {QuoteRawIdentifier(QStringLiteral("a b")), DataTuning().DataBufferSize});
        }
        std::function<void()> FMidway;
        std::vector<TSeen>& FSeen;
        std::atomic<int>& FDone;
    };

    std::mutex lock;
    std::condition_variable signal;
    bool halfway = false;
    bool goOn = false;
    std::atomic<int> done = 0;
    std::vector<TSeen> first;
    std::vector<TSeen> second;
    TThreadQueue queue;
    queue.AddTask(std::make_unique<ProbeTask>(
                      [&] {
                          std::unique_lock guard(lock);
                          halfway = true;
                          signal.notify_all();
                          signal.wait_for(guard, std::chrono::seconds(30), [&] { return goOn; });
                      },
                      first, done),
                  false);
    {
        std::unique_lock guard(lock);
        // The settings are changed only after the task is paused between its two readings.
        ASSERT_TRUE(signal.wait_for(guard, std::chrono::seconds(30), [&] { return halfway; }));
    }
    // The user picks double quotes and a larger window while the task runs.
    SetQuotes(QStringLiteral("\"\""));
    SetDataBufferSize(4096);
    {
        // goOn is set under the lock so the worker's wait predicate cannot miss it.
        std::lock_guard guard(lock);
        goOn = true;
    }
    signal.notify_all();
    ASSERT_TRUE(waitFor([&] { return done == 1; }));
    // Queued after the change, so this task should see the new pair and buffer size.
    queue.AddTask(std::make_unique<ProbeTask>(nullptr, second, done), false);
    ASSERT_TRUE(waitFor([&] { return done == 2; }));

    ASSERT_EQ(first.size(), 2u);
    for (const TSeen& seen : first) {
        // Both readings of the first task keep "[]" and 512, although the second was taken after
        // the change.
        EXPECT_EQ(seen.Quoted, QStringLiteral("[a b]"));
        EXPECT_EQ(seen.BufferSize, 512);
    }
    ASSERT_EQ(second.size(), 2u);
    for (const TSeen& seen : second) {
        // The task queued later sees double quotes and 4096.
        EXPECT_EQ(seen.Quoted, QStringLiteral("\"a b\""));
        EXPECT_EQ(seen.BufferSize, 4096);
    }
    // The user-interface thread reads the new ones at once.
    EXPECT_EQ(QuoteRawIdentifier(QStringLiteral("a b")), QStringLiteral("\"a b\""));

    // Restores the saved values for the tests that follow.
    SetQuotes(savedQuotes);
    SetDataTuning(savedTuning);
}
