// The row loader on a host of its own (a plain engine handle), without a connection object:
// windows of a stepped statement, window reads of their own, and how values are stored.
#include "SQLiteHostSupport.h"
#include "SQLiteTestSupport.h"

#include "quenta/sqlite/QNSQLiteRowLoader.h"

#include <gtest/gtest.h>

namespace {

using testsupport::TempDir;

class RowLoader : public ::testing::Test {
protected:
    void SetUp() override {
        host.Exec("create table t(id integer primary key, v); "
                  "with recursive c(x) as (select 1 union all select x + 1 from c where x < 100) "
                  "insert into t(v) select 'value ' || x from c;");
    }
    void TearDown() override {
        ds.Close();
        cursor.Finalize();
    }
    // A cursor on the statement and the dataset opened on its columns.
    void openCursor(const QString& text) {
        sql = text;
        host.InternalPrepare(sql, cursor.Stmt);
        ds.OpenOn(cursor.Stmt, host.TypeMappings());
    }
    // The ids of the store's rows, first and last.
    QString window() {
        const int count = ds.Recs()->GetCount();
        if (count == 0)
            return "empty";
        const auto id = [this](int row) {
            return QString::number(RawToInt64(ds.Recs()->GetItems(row)->GetRawData(0)));
        };
        return id(0) + ".." + id(count - 1);
    }

    LinkedEngine engine;
    TempDir dir;
    TestConnectionHost host{dir.file("rows.db")};
    TQNSQLiteRowLoader loader{host};
    TSQLiteRowCursor cursor;
    QString sql;
    SQLiteResultDataSet ds;
};

// Each window goes on from where the last one ended; going back starts over from the first
// row. Every row stepped calls the progress event, every window stamps its read lock.
TEST_F(RowLoader, WindowsGoOnAndGoingBackStartsOver) {
    openCursor("select id, v from t order by id");
    EXPECT_EQ(loader.LastLockTime(), 0.0);
    loader.LoadRecords(&ds, sql, cursor, 0, 30);
    EXPECT_EQ(window(), "1..30");
    EXPECT_EQ(cursor.LastSteppedRecNo, 30);
    EXPECT_EQ(ds.lastRecNo, 30);
    EXPECT_NE(loader.LastLockTime(), 0.0);
    EXPECT_EQ(host.Events, QStringList({"start: " + sql, "end: " + sql}));

    loader.LoadRecords(&ds, sql, cursor, 30, 30);
    EXPECT_EQ(window(), "31..60");
    EXPECT_EQ(host.ProgressCalls, 60) << "the second window steps only its own rows";

    loader.LoadRecords(&ds, sql, cursor, 10, 5);
    EXPECT_EQ(window(), "11..15");
    EXPECT_EQ(host.ProgressCalls, 75);

    loader.LoadRecords(&ds, sql, cursor, 90, 50);
    EXPECT_EQ(window(), "91..100");
    EXPECT_TRUE(ds.eofReached);
    EXPECT_FALSE(ds.aborted);

    loader.ClearLockTime();
    EXPECT_EQ(loader.LastLockTime(), 0.0);
}

TEST_F(RowLoader, AStopFromTheProgressEventEndsTheWindowAsAborted) {
    openCursor("select id, v from t order by id");
    host.StopAfterProgressCalls = 7;
    loader.LoadRecords(&ds, sql, cursor, 0, 50);
    EXPECT_TRUE(ds.aborted);
    EXPECT_EQ(window(), "1..7");
    EXPECT_EQ(host.Events.last(), "end: " + sql) << "the bookkeeping ends the pass all the same";
}

// Stepping a statement that changes data again would repeat its changes: it runs once.
TEST_F(RowLoader, AStatementThatChangesDataRunsOnce) {
    host.Exec("create table log(id integer)");
    openCursor("insert into log select id from t returning id");
    loader.LoadRecords(&ds, sql, cursor, 0, 10);
    EXPECT_EQ(window(), "1..10");
    loader.LoadRecords(&ds, sql, cursor, 10, 10);
    EXPECT_EQ(window(), "11..20");
    EXPECT_THROW(loader.LoadRecords(&ds, sql, cursor, 0, 10), EDatabaseError);
    TestConnectionHost other(dir.file("rows.db"));
    const IRecordSetPtr count = other.GetRecordSet("select count(*) from log");
    EXPECT_EQ(count->GetValue(0, 0), "100") << "every row inserted once";
}

TEST_F(RowLoader, AFailingStepRaisesAndFinalisesTheCursor) {
    openCursor("select abs(-9223372036854775807 - 1)"); // integer overflow
    EXPECT_THROW(loader.LoadRecords(&ds, sql, cursor, 0, 10), ESQLiteException);
    EXPECT_EQ(cursor.Stmt, nullptr);
}

// A window's own SELECT is compiled once for every read with other values; the store's rows
// are replaced or added to.
TEST_F(RowLoader, WindowReadsReuseTheirStatement) {
    openCursor("select id, v from t where id > ?1 order by id limit 5");
    const QString windowSQL = sql;
    const auto read = [&](qint64 after, bool append) {
        TParams params;
        params.CreateParam(ftLargeint, QString(), ptInput)->SetValue(Variant(after));
        return loader.LoadWindow(&ds, windowSQL, &params, append);
    };
    host.Prepared.clear();
    loader.PrepareWindow(windowSQL);
    EXPECT_EQ(read(0, false), 5);
    EXPECT_EQ(window(), "1..5");
    EXPECT_EQ(read(5, true), 5);
    EXPECT_EQ(window(), "1..10");
    EXPECT_EQ(read(97, false), 3);
    EXPECT_EQ(window(), "98..100");
    EXPECT_EQ(host.Prepared, QStringList({windowSQL})) << "compiled once";
    EXPECT_EQ(host.Events.count("before: " + windowSQL), 3);
    EXPECT_EQ(host.Events.count("after: " + windowSQL), 3);

    QList<QPair<TFieldType, Variant>> values;
    TParams params;
    params.CreateParam(ftLargeint, QString(), ptInput)->SetValue(Variant(qint64(40)));
    ASSERT_TRUE(loader.ReadRowValues(&ds, windowSQL, &params, 2, values));
    ASSERT_EQ(values.size(), 2);
    EXPECT_EQ(values[0].first, ftLargeint);
    EXPECT_EQ(values[0].second.toInt64(), 42);
    EXPECT_EQ(values[1].first, ftWideString);
    EXPECT_EQ(values[1].second.toString(), "value 42");
    values.clear();
    EXPECT_FALSE(loader.ReadRowValues(&ds, windowSQL, &params, 6, values)) << "five rows only";
    EXPECT_EQ(host.Prepared.size(), 1);
}

TEST_F(RowLoader, AFailingWindowReadDropsItsStatement) {
    openCursor("select id, v from t");
    const QString bad = "select abs(-9223372036854775807 - 1)";
    EXPECT_THROW(loader.LoadWindow(&ds, bad, nullptr, false), ESQLiteException);
    EXPECT_EQ(host.Dropped, QStringList({bad}));
    EXPECT_EQ(host.Events.last(), "after: " + bad);
}

// A column as a window stores it: its storage class, its value, and a large blob left out
// (its size and first bytes) unless blobs are loaded.
TEST_F(RowLoader, ColumnsAreStoredWithTheirStorageClass) {
    openCursor("select id, v from t");
    struct Case {
        const char* expression;
        bool loadBlobs;
        int storageClass;
        bool fullData;
    };
    const Case cases[] = {
        {"42", true, SQLITE_STORAGE_INTEGER, true},
        {"2.5", true, SQLITE_STORAGE_FLOAT, true},
        {"'h\u00e9'", true, SQLITE_STORAGE_TEXT, true},
        {"null", true, SQLITE_STORAGE_NULL, true},
        {"x'00ff'", false, SQLITE_STORAGE_BLOB, true},
        {"zeroblob(1000)", true, SQLITE_STORAGE_BLOB, true},
        {"zeroblob(1000)", false, SQLITE_STORAGE_BLOB, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        sqlite3_stmt* compiled = nullptr;
        host.InternalPrepare(QStringLiteral("select ") + QString::fromUtf8(c.expression), compiled);
        const TSQLiteStatementPtr stmt(compiled);
        ASSERT_EQ(SQLite3Driver->sqlite3_step(stmt.get()), SQLITE_ROW);
        auto record = ds.CreateRecData();
        auto* rec = static_cast<TQNSQLiteRecData*>(record.get());
        TQNSQLiteRowLoader::LoadColumn(rec, 1, ftWideString, stmt.get(), 0, c.loadBlobs, true);
        EXPECT_EQ(rec->GetStorageClass(1), c.storageClass);
        EXPECT_EQ(rec->GetHasData(1), c.storageClass != SQLITE_STORAGE_NULL);
        EXPECT_EQ(rec->GetFullData(1), c.fullData);
        if (!c.fullData) {
            EXPECT_EQ(rec->GetBlobSize(1), 1000);
            EXPECT_EQ(rec->GetBlobPreview(1), QByteArray(BLOB_PREVIEW_SIZE, '\0'));
        }
    }
}

} // namespace
