/*
 * Tests the process-wide SQLite binding `SQLite3Driver` and standalone `TSQLite3BaseDriver`
 * objects. The tests cover binding the linked engine, stub engines and copies of engine files,
 * probing capabilities through `GetSQLiteDriverCapabilities`, tracking open handles, automatic
 * extensions and the driver lock. Each fixture test starts by rebinding the global driver to
 * `SQLITE_INTERNAL_LIB`. It ends by checking that no handle is left open and rebinding again, so a
 * test that switches engines leaves the next one on the linked engine. Stub engines export
 * `stub_counters`, which the tests read with `dlsym` to see how often that loaded copy was
 * initialised or shut down and how many connections it holds.
 */
#include "quenta/sqlite/QNSQLite3API.h"

#include "platform/db/Exceptions.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

#if defined(__SANITIZE_ADDRESS__)
// True only when the compiler defines `__SANITIZE_ADDRESS__`; it gates the one test that needs a
// second, deep-bound copy of the engine.
constexpr bool kSanitizerBuild = true;
#else
constexpr bool kSanitizerBuild = false;
#endif

// Library paths come from build macros. The tests treat `kStubNoOptional` as a stub that binds
// without optional entries and reports "3.0.0-stub", `kStubNoRequired` as one that lacks a
// required entry, and `kTestExtension` as an extension whose `sqlite3_testext_init` adds
// `testext_answer()`.
const QString kStubNoOptional = QStringLiteral(STUB_ENGINE_NOOPT);
const QString kStubNoRequired = QStringLiteral(STUB_ENGINE_NOREQUIRED);
const QString kTestExtension = QStringLiteral(TEST_EXTENSION);

// Whether a thread of this process sleeps waiting for a contended lock: the kernel names the
// futex wait it sleeps in.
bool WaitsOnALock(pid_t thread) {
    // If the wchan file cannot be opened, for example because the thread has already exited, the
    // answer is false, and the waiting loop below then ends only on done or on its time bound.
    QFile wchan(QStringLiteral("/proc/self/task/%1/wchan").arg(thread));
    return wchan.open(QIODevice::ReadOnly) && wchan.readAll().contains("futex");
}

// The file the linked engine was loaded from.
QString linkedEngineFile() {
    Dl_info info{};
    // `RTLD_DEFAULT` finds the `sqlite3_libversion` that the program itself resolves, and `dladdr`
    // names the object holding that address; `canonicalFilePath` resolves links so the result
    // names the real file.
    EXPECT_NE(dladdr(dlsym(RTLD_DEFAULT, "sqlite3_libversion"), &info), 0);
    return QFileInfo(QFile::decodeName(info.dli_fname)).canonicalFilePath();
}

// Mirrors the three int out-parameters of the stub's `stub_counters`; all stay zero when the
// library is not a stub.
struct StubCounters {
    int initialize = 0, shutdown = 0, handles = 0;
};

StubCounters stubCounters(void* libraryHandle) {
    using Fn = void (*)(int*, int*, int*);
    // The symbol is looked up in the given handle, not globally, so the counts belong to that one
    // loaded copy of the stub.
    auto fn = reinterpret_cast<Fn>(dlsym(libraryHandle, "stub_counters"));
    StubCounters c;
    if (fn)
        fn(&c.initialize, &c.shutdown, &c.handles);
    else
        ADD_FAILURE() << "not a stub engine";
    return c;
}

// Runs one statement through a binding and returns the first column of the first row as text
// ("<error>" when it fails).
QString scalar(TSQLite3BaseDriver& driver, sqlite3* db, const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    // Length -1 makes the engine read the SQL up to its terminating NUL.
    if (driver.sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
        return QStringLiteral("<error>");
    QString value;
    // With no row the value stays an empty string, which callers can tell apart from "<error>".
    if (driver.sqlite3_step(stmt) == SQLITE_ROW)
        value =
            QString::fromUtf8(reinterpret_cast<const char*>(driver.sqlite3_column_text(stmt, 0)));
    // The statement must be finalised, otherwise closing the connection returns `SQLITE_BUSY` and
    // the handle stays listed, which `TearDown`'s count check would report.
    driver.sqlite3_finalize(stmt);
    return value;
}

// Every test starts and ends with the process-wide binding on the linked engine.
class BindingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed `ASSERT` in `SetUp` stops the test body from running on a missing or unbound
        // driver.
        ASSERT_NE(SQLite3Driver, nullptr);
        ASSERT_TRUE(SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB));
    }
    void TearDown() override {
        // Checked before rebinding, because rebinding with open handles throws `EAssertionFailed`,
        // and a leaked handle would then also break every later test.
        EXPECT_EQ(SQLite3Driver->sqlite3drv_open_handle_count(), 0);
        EXPECT_TRUE(SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB));
    }
    // A fresh temporary folder per test, for database files, links and copies of libraries.
    testsupport::TempDir temp;
};

// Uses its own `TSQLite3BaseDriver`, so unbinding here leaves the global driver alone.
TEST_F(BindingTest, LinkedEngineFillsEveryEntryButTheCodecKeysAndUnbindEmptiesThem) {
    TSQLite3BaseDriver driver;
    driver.sqlite3drv_load_internal();
    const QStringList names = TSQLite3BaseDriver::entryPointNames();
    // The name list and the count must agree; adding an entry point means changing both of these
    // numbers.
    ASSERT_EQ(names.size(), 99);
    ASSERT_EQ(TSQLite3BaseDriver::entryPointCount(), 99);
    for (int i = 0; i < names.size(); ++i) {
        if (names[i] == QLatin1String("sqlite3_key") || names[i] == QLatin1String("sqlite3_rekey"))
            continue; // present only when the page codec is part of the program
        EXPECT_TRUE(driver.entryPointBound(i)) << names[i].toStdString();
    }
    EXPECT_EQ(driver.sqlite3drv_filename(), SQLITE_INTERNAL_LIB);
    EXPECT_EQ(driver.sqlite3drv_libversion(), QString::fromUtf8(::sqlite3_libversion()));
    EXPECT_TRUE(driver.sqlite3drv_supports_backup());
    EXPECT_TRUE(driver.sqlite3drv_supports_profile());

    // Unbinding clears every entry, the codec keys included, and clears presence, but keeps the
    // name.
    driver.sqlite3drv_unload_library();
    for (int i = 0; i < names.size(); ++i)
        EXPECT_FALSE(driver.entryPointBound(i)) << names[i].toStdString();
    EXPECT_FALSE(driver.sqlite3drv_driver_present());
    EXPECT_EQ(driver.sqlite3drv_filename(), SQLITE_INTERNAL_LIB) << "unbinding keeps the name";
}

TEST_F(BindingTest, BindingTheBoundEngineAgainChangesNothing) {
    // An open handle makes any unbind or re-initialise an assertion failure, so a second bind
    // that answers true without raising has left the engine alone.
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLite3Driver->sqlite3_open(":memory:", db), SQLITE_OK);
    // The address of the routine table stands for the current bind; an unchanged pointer after
    // both calls shows that neither call rebound.
    const auto* routines = SQLite3Driver->sqlite3_api_routines;
    EXPECT_TRUE(SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB));
    // The canonical path of the linked engine's file counts as the linked engine. The stored name
    // stays `SQLITE_INTERNAL_LIB` rather than becoming that path.
    EXPECT_TRUE(SQLite3Driver->sqlite3drv_load_library(linkedEngineFile()))
        << "the linked engine's own file is the linked engine";
    EXPECT_EQ(SQLite3Driver->sqlite3_api_routines, routines);
    EXPECT_EQ(SQLite3Driver->sqlite3drv_filename(), SQLITE_INTERNAL_LIB);
    EXPECT_EQ(SQLite3Driver->sqlite3_close(db), SQLITE_OK);
}

TEST_F(BindingTest, LibraryWithoutARequiredEntryDoesNotBind) {
    TSQLite3BaseDriver driver;
    ASSERT_TRUE(driver.sqlite3drv_load_library(SQLITE_INTERNAL_LIB));
    // A library lacking a required entry fails as a whole: no handle, no entry left bound, and
    // only the name of the last successful bind kept.
    EXPECT_FALSE(driver.sqlite3drv_load_library(kStubNoRequired));
    EXPECT_FALSE(driver.sqlite3drv_driver_loaded());
    EXPECT_EQ(driver.DLLHandle, nullptr);
    for (int i = 0; i < TSQLite3BaseDriver::entryPointCount(); ++i)
        EXPECT_FALSE(driver.entryPointBound(i));
    EXPECT_EQ(driver.sqlite3drv_filename(), SQLITE_INTERNAL_LIB);

    // The fall-back to the linked engine must really bind it again, although the name of the
    // last successful bind is still "<:internal:>".
    EXPECT_TRUE(driver.sqlite3drv_load_library(SQLITE_INTERNAL_LIB));
    EXPECT_TRUE(driver.sqlite3drv_driver_present());

    // A path that does not exist fails and also leaves the driver without an engine.
    EXPECT_FALSE(driver.sqlite3drv_load_library(temp.file(QStringLiteral("missing.so"))));
    EXPECT_FALSE(driver.sqlite3drv_driver_present());
}

TEST_F(BindingTest, LibraryWithoutOptionalEntriesBindsWithoutThoseCapabilities) {
    // Rebinds the global driver to the stub; `TearDown` rebinds the linked engine afterwards.
    ASSERT_TRUE(SQLite3Driver->sqlite3drv_load_library(kStubNoOptional));
    TSQLite3Driver& driver = *SQLite3Driver;
    EXPECT_EQ(driver.sqlite3drv_filename(), kStubNoOptional);
    EXPECT_EQ(driver.sqlite3drv_libversion(), QStringLiteral("3.0.0-stub"));
    EXPECT_FALSE(driver.sqlite3drv_supports_backup());
    EXPECT_FALSE(driver.sqlite3drv_supports_encryption());
    EXPECT_FALSE(driver.sqlite3drv_supports_profile());
    // Of the capability flags, only FTS3 is reported for this stub; each other check here is
    // false.
    EXPECT_TRUE(driver.sqlite3drv_supports_fts3());
    EXPECT_FALSE(driver.sqlite3drv_supports_fts4());
    EXPECT_FALSE(driver.sqlite3drv_supports_rtree());
    EXPECT_FALSE(driver.sqlite3drv_supports_icu());

    // The routine table came from the engine's call of the probe extension.
    ASSERT_NE(driver.sqlite3_api_routines, nullptr);
    // The stub's routine table is a C string, so its text identifies where the pointer came from.
    EXPECT_STREQ(reinterpret_cast<const char*>(driver.sqlite3_api_routines), "stub routine table");
    EXPECT_TRUE(driver.sqlite3drv_auto_entry_points.empty());
    EXPECT_TRUE(driver.FInterceptsInitialized);

    // The stub was initialised once and never shut down by the bind, and every connection the bind
    // opened to probe it has been closed.
    const StubCounters c = stubCounters(driver.DLLHandle);
    EXPECT_EQ(c.initialize, 1);
    EXPECT_EQ(c.shutdown, 0);
    EXPECT_EQ(c.handles, 0) << "probe connections are closed again";
}

TEST_F(BindingTest, CapabilitiesOfTheBoundLibraryComeFromTheBindingUnderAnyName) {
    ASSERT_TRUE(SQLite3Driver->sqlite3drv_load_library(kStubNoOptional));
    void* stub = SQLite3Driver->DLLHandle;
    const QFileInfo stubFile(kStubNoOptional);
    // A link gives the same file a second name, to show that the name alone does not decide how
    // the capabilities are found.
    ASSERT_TRUE(QFile::link(kStubNoOptional, temp.file(QStringLiteral("libalias.so"))));

    struct Case {
        QString path, name;
    } cases[] = {{stubFile.absolutePath(), stubFile.fileName()},
                 {temp.path(), QStringLiteral("libalias.so")}};
    for (const Case& c : cases) {
        QString version;
        int threadSafe = -1;
        // Each output starts at the opposite of its expected value, so every check below proves
        // the call wrote it.
        bool enc = true, icu = true, rtree = true, fts4 = true, fts3 = false;
        EXPECT_TRUE(GetSQLiteDriverCapabilities(c.path, c.name, version, threadSafe, enc, icu,
                                                rtree, fts4, fts3))
            << c.name.toStdString();
        EXPECT_EQ(version, QStringLiteral("3.0.0-stub"));
        EXPECT_EQ(threadSafe, 2);
        EXPECT_FALSE(enc);
        EXPECT_FALSE(icu);
        EXPECT_FALSE(rtree);
        EXPECT_FALSE(fts4);
        EXPECT_TRUE(fts3);
    }
    const StubCounters counters = stubCounters(stub);
    // After both lookups the stub is still initialised only once, so neither lookup bound it
    // again.
    EXPECT_EQ(counters.initialize, 1) << "the bound engine is not bound a second time";
    EXPECT_EQ(counters.shutdown, 0) << "the live engine must never be shut down by a probe";
    EXPECT_TRUE(SQLite3Driver->sqlite3drv_driver_present());
}

TEST_F(BindingTest, CapabilitiesOfAnotherLibraryUseATemporaryBinding) {
    // A copy is another file: it is loaded on its own, probed and released again.
    ASSERT_TRUE(SQLite3Driver->sqlite3drv_load_library(kStubNoOptional));
    void* stub = SQLite3Driver->DLLHandle;
    // A copy is a separate file, so it loads as its own object with its own counters.
    ASSERT_TRUE(QFile::copy(kStubNoOptional, temp.file(QStringLiteral("libcopy.so"))));
    QString version;
    int threadSafe = 0;
    bool enc, icu, rtree, fts4, fts3;
    EXPECT_TRUE(GetSQLiteDriverCapabilities(temp.path(), QStringLiteral("libcopy.so"), version,
                                            threadSafe, enc, icu, rtree, fts4, fts3));
    EXPECT_EQ(version, QStringLiteral("3.0.0-stub"));
    EXPECT_TRUE(fts3);
    // The bound stub's own counters are untouched by the probe of the copy.
    EXPECT_EQ(stubCounters(stub).initialize, 1);
    EXPECT_EQ(stubCounters(stub).shutdown, 0);

    // A probe that fails returns false and resets the outputs, even though the previous call had
    // filled them.
    EXPECT_FALSE(GetSQLiteDriverCapabilities(QFileInfo(kStubNoRequired).absolutePath(),
                                             QFileInfo(kStubNoRequired).fileName(), version,
                                             threadSafe, enc, icu, rtree, fts4, fts3));
    EXPECT_TRUE(version.isEmpty());
    EXPECT_FALSE(fts3);
}

TEST_F(BindingTest, ProbingALinkToTheLinkedEngineLeavesItRunning) {
    // On Linux a link to the library file is the same library: the loader hands out the copy
    // that runs the program's connections.
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLite3Driver->sqlite3_open(":memory:", db), SQLITE_OK);
    ASSERT_TRUE(QFile::link(linkedEngineFile(), temp.file(QStringLiteral("libengine.so"))));

    QString version;
    int threadSafe = 0;
    bool enc, icu, rtree, fts4, fts3;
    EXPECT_TRUE(GetSQLiteDriverCapabilities(temp.path(), QStringLiteral("libengine.so"), version,
                                            threadSafe, enc, icu, rtree, fts4, fts3));
    EXPECT_EQ(version, QString::fromUtf8(::sqlite3_libversion()));
    EXPECT_EQ(threadSafe, ::sqlite3_threadsafe());
    EXPECT_TRUE(fts3);
    EXPECT_TRUE(fts4);
    EXPECT_TRUE(rtree);
    EXPECT_FALSE(icu);

    // Still initialised (configuration is refused while the engine runs) and usable.
    EXPECT_EQ(::sqlite3_config(SQLITE_CONFIG_URI, 0), SQLITE_MISUSE);
    EXPECT_EQ(scalar(*SQLite3Driver, db, "select 6 * 7"), QStringLiteral("42"));
    EXPECT_EQ(SQLite3Driver->sqlite3_close(db), SQLITE_OK);

    // The linked engine by its library name, while it is bound: answered by the binding.
    EXPECT_TRUE(GetSQLiteDriverCapabilities(QString(), SQLITE_INTERNAL_LIB, version, threadSafe,
                                            enc, icu, rtree, fts4, fts3));
    EXPECT_EQ(version, QString::fromUtf8(::sqlite3_libversion()));
}

TEST_F(BindingTest, ACopyOfTheEngineUnderAnotherNameIsASecondEngine) {
    if (kSanitizerBuild)
        GTEST_SKIP() << "sanitizer runtimes refuse RTLD_DEEPBIND; without it a second copy of "
                        "the engine would resolve its own calls into the linked one";
    const QString copy = temp.file(QStringLiteral("libengine-copy.so"));
    // The copy goes under a new name so that it loads as a second object.
    ASSERT_TRUE(QFile::copy(linkedEngineFile(), copy));
    const auto* linkedRoutines = SQLite3Driver->sqlite3_api_routines;
    ASSERT_TRUE(SQLite3Driver->sqlite3drv_load_library(copy));
    TSQLite3Driver& driver = *SQLite3Driver;
    EXPECT_NE(driver.DLLHandle, nullptr);
    // The bound function is a different address from the linked symbol, although the copy reports
    // the same version text.
    EXPECT_NE(reinterpret_cast<void*>(driver.sqlite3_libversion),
              reinterpret_cast<void*>(&::sqlite3_libversion));
    EXPECT_EQ(driver.sqlite3drv_libversion(), QString::fromUtf8(::sqlite3_libversion()));
    ASSERT_NE(driver.sqlite3_api_routines, nullptr);
    EXPECT_NE(driver.sqlite3_api_routines, linkedRoutines);

    // A real file written through the copy is read back by the linked engine.
    const QByteArray file = temp.file(QStringLiteral("copy.db")).toUtf8();
    sqlite3* db = nullptr;
    ASSERT_EQ(driver.sqlite3_open_v2(file.constData(), db,
                                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
              SQLITE_OK);
    EXPECT_EQ(driver.sqlite3_exec(db, "create table t(a); insert into t values (7)", nullptr,
                                  nullptr, nullptr),
              SQLITE_OK);
    EXPECT_EQ(driver.sqlite3_close(db), SQLITE_OK);
    {
        // The block closes this check connection before the capability probe below.
        testsupport::SQLiteFile check(QString::fromUtf8(file));
        EXPECT_EQ(check.scalar(QStringLiteral("select a from t")), QStringLiteral("7"));
    }

    // The linked engine is probed through a temporary binding while the copy stays bound.
    QString version;
    int threadSafe = 0;
    bool enc, icu, rtree, fts4, fts3;
    // Probing the linked engine leaves the copy bound: the name stays the copy's path and its
    // capabilities still come from the copy.
    EXPECT_TRUE(GetSQLiteDriverCapabilities(QString(), SQLITE_INTERNAL_LIB, version, threadSafe,
                                            enc, icu, rtree, fts4, fts3));
    EXPECT_TRUE(fts4);
    EXPECT_EQ(driver.sqlite3drv_filename(), copy);
    EXPECT_TRUE(driver.sqlite3drv_supports_rtree());
}

TEST_F(BindingTest, OpenHandlesAreListedUntilClosed) {
    TSQLite3Driver& driver = *SQLite3Driver;
    // A failed open still returns a handle, which is listed so that the caller closes it.
    const QByteArray missing = temp.file(QStringLiteral("no/such/folder/x.db")).toUtf8();
    sqlite3* failed = nullptr;
    EXPECT_EQ(driver.sqlite3_open_v2(missing.constData(), failed, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_CANTOPEN);
    ASSERT_NE(failed, nullptr);
    sqlite3* db = nullptr;
    ASSERT_EQ(driver.sqlite3_open16(u":memory:", db), SQLITE_OK);
    // The count of 2 includes the handle of the failed open.
    EXPECT_EQ(driver.sqlite3drv_open_handle_count(), 2);

    // Neither unbinding nor rebinding happens under open handles.
    EXPECT_THROW(driver.sqlite3drv_unload_library(), EAssertionFailed);
    EXPECT_THROW(driver.sqlite3drv_load_library(kStubNoOptional), EAssertionFailed);
    EXPECT_TRUE(driver.sqlite3drv_driver_present());
    EXPECT_TRUE(driver.FInterceptsInitialized) << "a refused unbind keeps the intercepts";
    EXPECT_NE(saved_sqlite3_auto_extension, nullptr);

    // A handle the engine cannot close (an unfinalised statement) stays open and listed.
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(driver.sqlite3_prepare_v2(db, "select 1", -1, &stmt, nullptr), SQLITE_OK);
    // `SQLITE_BUSY` leaves the handle in the list; only a successful close removes it.
    EXPECT_EQ(driver.sqlite3_close(db), SQLITE_BUSY);
    EXPECT_EQ(driver.sqlite3drv_open_handle_count(), 2);
    driver.sqlite3_finalize(stmt);

    EXPECT_EQ(driver.sqlite3_close(db), SQLITE_OK);
    EXPECT_EQ(driver.sqlite3_close(failed), SQLITE_OK);
    EXPECT_EQ(driver.sqlite3drv_open_handle_count(), 0);
    // The handle was removed by its successful close, so a second close is rejected rather than
    // passed on to the engine.
    EXPECT_THROW(driver.sqlite3_close(db), EAssertionFailed) << "not a listed handle";
}

TEST_F(BindingTest, FileNamesAreNeverReadAsURIs) {
    const QString previous = QDir::currentPath();
    // Moves into the temporary folder, so relative file names are created there.
    ASSERT_TRUE(QDir::setCurrent(temp.path()));
    const char* name = "file:plain.db?mode=memory";
    sqlite3* db = nullptr;
    // Even with `SQLITE_OPEN_URI` set, the name is opened as a literal relative file, so the
    // "mode=memory" part has no effect.
    const int rc = SQLite3Driver->sqlite3_open_v2(
        name, db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI, nullptr);
    EXPECT_EQ(rc, SQLITE_OK);
    EXPECT_EQ(SQLite3Driver->sqlite3_exec(db, "create table t(a)", nullptr, nullptr, nullptr),
              SQLITE_OK);
    SQLite3Driver->sqlite3_close(db);
    // The UTF-16 open also takes the name literally: "mode=ro" does not stop the `create table`.
    ASSERT_EQ(SQLite3Driver->sqlite3_open16(u"file:second.db?mode=ro", db), SQLITE_OK);
    EXPECT_EQ(SQLite3Driver->sqlite3_exec(db, "create table t(a)", nullptr, nullptr, nullptr),
              SQLITE_OK);
    SQLite3Driver->sqlite3_close(db);
    // The folder is restored first; `temp.file` gives absolute paths, so the checks below do not
    // depend on the current folder.
    QDir::setCurrent(previous);
    EXPECT_TRUE(QFile::exists(temp.file(QString::fromLatin1(name))));
    EXPECT_TRUE(QFile::exists(temp.file(QStringLiteral("file:second.db?mode=ro"))));
}

TEST_F(BindingTest, AutomaticExtensionsAreRecordedAndCanBeSwapped) {
    TSQLite3Driver& driver = *SQLite3Driver;
    // Records the entry point and keeps the library handle; the extension then runs for every
    // connection opened afterwards.
    driver.sqlite3drv_auto_load_extension(kTestExtension, QStringLiteral("sqlite3_testext_init"));
    ASSERT_EQ(driver.sqlite3drv_auto_entry_points.size(), 1u);
    EXPECT_EQ(driver.sqlite3drv_auto_dll_handles.size(), 1u);

    // A fresh connection per call, because automatic extensions act when a connection is opened.
    auto answer = [&driver]() {
        sqlite3* db = nullptr;
        driver.sqlite3_open(":memory:", db);
        const QString value = scalar(driver, db, "select testext_answer()");
        driver.sqlite3_close(db);
        return value;
    };
    EXPECT_EQ(answer(), QStringLiteral("42"));

    std::vector<TSQLite3AutoEntryPoint> saved;
    driver.sqlite3drv_get_auto_entry_points(saved);
    // With no entry points, new connections lack `testext_answer`, so prepare fails and `scalar`
    // gives "<error>".
    driver.sqlite3drv_set_auto_entry_points({});
    EXPECT_TRUE(driver.sqlite3drv_auto_entry_points.empty());
    EXPECT_EQ(answer(), QStringLiteral("<error>"));

    // Putting the saved list back gives an equal list and makes the function available again.
    driver.sqlite3drv_set_auto_entry_points(saved);
    EXPECT_EQ(driver.sqlite3drv_auto_entry_points, saved);
    EXPECT_EQ(answer(), QStringLiteral("42"));

    driver.sqlite3drv_set_auto_entry_points({});
    // The entry points are emptied first, then clearing the automatic extensions releases the
    // recorded library handles.
    driver.sqlite3drv_clear_auto_extensions();
    EXPECT_TRUE(driver.sqlite3drv_auto_dll_handles.empty());
}

// Reopening a database reads its first page: the connection takes room for the pages it
// reads, not for twenty pages ahead of use (each of which the system would have to supply).
TEST_F(BindingTest, AConnectionTakesPageCacheRoomAsItReads) {
    const QByteArray file = QFile::encodeName(temp.file(QStringLiteral("pages.db")));
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLite3Driver->sqlite3_open(file.constData(), db), SQLITE_OK);
    // One hundred rows of 3000-byte blobs give a file of many pages, so the reopened connection
    // has pages it could read ahead.
    ASSERT_EQ(SQLite3Driver->sqlite3_exec(
                  db,
                  "create table t(v); with recursive n(i) as (select 1 union all select i + 1 "
                  "from n where i < 100) insert into t select randomblob(3000) from n",
                  nullptr, nullptr, nullptr),
              SQLITE_OK);
    ASSERT_EQ(SQLite3Driver->sqlite3_close(db), SQLITE_OK);

    ASSERT_EQ(SQLite3Driver->sqlite3_open(file.constData(), db), SQLITE_OK);
    // The difference between two readings of the engine's allocation counter measures what reading
    // the schema took.
    const sqlite3_int64 opened = ::sqlite3_memory_used();
    EXPECT_NE(scalar(*SQLite3Driver, db, "pragma schema_version"), QStringLiteral("<error>"));
    const sqlite3_int64 read = ::sqlite3_memory_used() - opened;
    EXPECT_LT(read, 32 * 1024) << read << " bytes taken to read the first page";
    EXPECT_EQ(SQLite3Driver->sqlite3_close(db), SQLITE_OK);
}

TEST_F(BindingTest, AutomaticExtensionLoadFailuresSayWhy) {
    TSQLite3Driver& driver = *SQLite3Driver;
    const QString missing = temp.file(QStringLiteral("missing.so"));
    try {
        driver.sqlite3drv_auto_load_extension(missing, QStringLiteral("init"));
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        // The message is "Could not load library: ", the path and CRLF, followed by more text; the
        // check below requires that text to be there.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Could not load library: ") + missing +
                                           QStringLiteral("\r\n")))
            << e.message().toStdString();
        EXPECT_GT(
            e.message().size(),
            (QStringLiteral("Could not load library: ") + missing + QStringLiteral("\r\n")).size());
    }
    try {
        driver.sqlite3drv_auto_load_extension(kTestExtension, QStringLiteral("no_such_init"));
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        // A missing entry point gives an exact message naming the entry point and the library
        // path.
        EXPECT_EQ(e.message(), QStringLiteral("Entry point no_such_init not found in library: ") +
                                   kTestExtension);
    }
    // Neither failed load left an entry point or a library handle recorded.
    EXPECT_TRUE(driver.sqlite3drv_auto_dll_handles.empty());
    EXPECT_TRUE(driver.sqlite3drv_auto_entry_points.empty());
}

TEST_F(BindingTest, RebindingForgetsTheAutoExtensionsAndRestoresTheEngineEntries) {
    TSQLite3Driver& driver = *SQLite3Driver;
    driver.sqlite3drv_auto_load_extension(kTestExtension, QStringLiteral("sqlite3_testext_init"));
    // Binding another engine drops the recorded automatic extensions and their library handles.
    ASSERT_TRUE(driver.sqlite3drv_load_library(kStubNoOptional));
    EXPECT_TRUE(driver.sqlite3drv_auto_entry_points.empty());
    EXPECT_TRUE(driver.sqlite3drv_auto_dll_handles.empty());
    // The intercepts stand in the fields of the newly bound engine.
    EXPECT_EQ(reinterpret_cast<void*>(saved_sqlite3_auto_extension),
              dlsym(driver.DLLHandle, "sqlite3_auto_extension"));
    // Unbinding removes the intercepts and clears the saved pointer.
    driver.sqlite3drv_unload_library();
    EXPECT_EQ(saved_sqlite3_auto_extension, nullptr);
    EXPECT_FALSE(driver.FInterceptsInitialized);
    // The linked engine still has the extension registered from before; drop it.
    ::sqlite3_reset_auto_extension();
}

TEST_F(BindingTest, RebindingWaitsForTheDriverLock) {
    // The holder (the extension inspector) may itself rebind: the lock is recursive.
    TSQLite3Driver::sqlite3drv_lock();
    ASSERT_TRUE(SQLite3Driver->sqlite3drv_load_library(kStubNoOptional));
    ASSERT_TRUE(SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB));

    std::atomic<bool> done{false};
    std::atomic<pid_t> rebinderThread{0};
    std::thread rebinder([&] {
        // `gettid` gives the kernel thread id that the /proc lookup needs.
        rebinderThread = gettid();
        SQLite3Driver->sqlite3drv_load_library(kStubNoOptional);
        done = true;
    });
    // Until the rebinder sleeps on the lock this thread holds (or, wrongly, finishes).
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The loop gives up after 30 seconds, so a rebinder that neither finishes nor sleeps shows up
    // as failed checks rather than as a hang.
    while (!done && !(rebinderThread != 0 && WaitsOnALock(rebinderThread)) &&
           std::chrono::steady_clock::now() < bound)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(done) << "rebinding went ahead while another thread held the driver lock";
    EXPECT_TRUE(WaitsOnALock(rebinderThread)) << "the rebinder never waited for the lock";
    // Releasing the lock lets the waiting rebind finish, so the global driver ends on the stub
    // until `TearDown` rebinds the linked engine.
    TSQLite3Driver::sqlite3drv_unlock();
    rebinder.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(SQLite3Driver->sqlite3drv_filename(), kStubNoOptional);
}

// The case table: the internal name matches itself in any case but never matches a file in either
// order. File names match ignoring folder and case, but a different suffix such as ".so.0" does
// not match.
TEST(SameDriverName, ComparesTheInternalNameOrTheFileNamesWithoutFolder) {
    struct Case {
        const char *a, *b;
        bool same;
    } cases[] = {
        {"<:internal:>", "<:INTERNAL:>", true},
        {"<:internal:>", "libsqlite3.so", false},
        {"libsqlite3.so", "<:internal:>", false},
        {"/a/LibSQLite3.so", "/b/libsqlite3.SO", true},
        {"/a/libsqlite3.so", "/a/libsqlite3.so.0", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SameDriverName(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.same)
            << c.a << " / " << c.b;
}

} // namespace
