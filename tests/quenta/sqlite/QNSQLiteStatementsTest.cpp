/*
 * Covers the connection's statement plumbing: binding TParams by type, name and position, finding
 * parameter names, counting records, running scripts, and loading result rows into
 * SQLiteResultDataSet windows. BoundRow binds through the connection and then steps the engine
 * statement directly, so binding is checked apart from row loading. The Loading fixture prepares
 * one 1000-row SELECT handle opened on a dataset. Its tests drive LoadRecords window by window
 * while watching the handle's stepped row number and the read lock's time stamp. Later tests read
 * loaded records for storage classes, text decoding, deferred blobs and column types.
 */
#include "SQLiteTestSupport.h"

#include "platform/db/Exceptions.h"
#include "platform/db/Params.h"
#include "quenta/core/QNDateTime.h"

#include <optional>

namespace {

using Statements = SQLiteConnectionTest;

// Binds the parameters to a one-row SELECT of every parameter's value and type.
QString BoundRow(TQNSQLiteDatabase& db, const QString& sql, TParams& params) {
    // Only the first row is read, and each cell is the column's text. For a NULL,
    // sqlite3_column_text gives a null pointer, which shows as an empty cell. A statement that
    // yields no row gives an empty string.
    auto handle = db.CreateSQLHandle(sql);
    db.Prepare(handle.get());
    db.BindParams(handle.get(), &params);
    auto* h = static_cast<TSQLiteSQLHandle*>(handle.get());
    QStringList cells;
    if (sqlite3_step(h->Statement()) == SQLITE_ROW)
        for (int i = 0; i < sqlite3_column_count(h->Statement()); ++i)
            cells << QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_column_text(h->Statement(), i)));
    return cells.join(QLatin1Char('|'));
}

// Each case binds one value under one field type to ?1 and reads back the value with typeof().
// Blob and GUID cases read hex() instead, as their bytes are not text.
TEST_F(Statements, BindTableByType) {
    open("create table t(a)");
    const TGUID guid = TGUID::fromString("{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
    const struct {
        TFieldType type;
        Variant value;
        const char* expected; // value and typeof() of the bound value
    } cases[] = {
        {ftWideString, Variant(QStringLiteral("h\u00e9")), "h\u00e9|text"},
        {ftString, Variant(QStringLiteral("abc")), "abc|text"},
        {ftMemo, Variant(QStringLiteral("memo")), "memo|text"},
        {ftInteger, Variant(qint64(1) << 40), "1099511627776|integer"},
        {ftLargeint, Variant(qint64(-5)), "-5|integer"},
        {ftBoolean, Variant(true), "1|integer"},
        {ftFloat, Variant(2.5), "2.5|real"},
        {ftCurrency, Variant(1.25), "1.25|real"},
        {ftDate, Variant::fromDateTime(EncodeDate(2013, 7, 27)), "2013-07-27|text"},
        {ftTime, Variant::fromDateTime(EncodeTime(17, 49, 5, 123)), "17:49:05.123|text"},
        {ftDateTime, Variant::fromDateTime(EncodeDate(2013, 7, 27) + EncodeTime(1, 2, 3, 4)),
         "2013-07-27 01:02:03.004|text"},
        {ftBlob, Variant(QByteArray("\x01\x02", 2)), "0102|blob"},
        {ftBlob, Variant(QStringLiteral("not bytes")), "|null"}, // left unbound
        {ftGuid, Variant(guid.toString()), "FF19966F868B11D0B42D00C04FC964FF|blob"},
        {ftWideString, Variant::null(), "|null"},
    };
    // A string under ftBlob is left unbound and reads as NULL, and a null Variant binds NULL.
    // Dates and times go in as text with milliseconds, Boolean as 1, and ftCurrency as a real.
    for (const auto& c : cases) {
        TParams params;
        TParam* p = params.CreateParam(c.type, QString(), ptInput);
        p->SetValue(c.value);
        // The type is set again after the value, so the case's own type is the one BindParams
        // binds by.
        p->SetDataType(c.type);
        const QString row =
            BoundRow(db,
                     c.type == ftBlob || c.type == ftGuid ? "select hex(?1), typeof(?1)"
                                                          : "select ?1, typeof(?1)",
                     params);
        EXPECT_EQ(row, QString::fromUtf8(c.expected)) << FieldTypeName(c.type).toStdString();
    }
}

// Named parameters bind by name and ?N ones by number. ?2 has no parameter, so it stays NULL, an
// empty cell. :missing, absent from the text, is skipped without error.
TEST_F(Statements, BindByNameAndPosition) {
    open("create table t(a)");
    TParams params;
    params.CreateParam(ftInteger, ":a", ptInput)->SetValue(Variant(1));
    params.CreateParam(ftInteger, "?3", ptInput)->SetValue(Variant(3));
    params.CreateParam(ftInteger, ":missing", ptInput)->SetValue(Variant(9)); // not in the text
    EXPECT_EQ(BoundRow(db, "select :a, ?2, ?3", params), "1||3");

    // A name without a prefix has no position: the engine's range error.
    TParams bad;
    bad.CreateParam(ftInteger, "x", ptInput)->SetValue(Variant(1));
    try {
        BoundRow(db, "select :x", bad);
        FAIL() << "no error";
    } catch (const ESQLiteException& e) {
        // The engine's error code travels in the exception's ErrorCode parameter.
        EXPECT_EQ(e.param("ErrorCode").toInt(), SQLITE_RANGE);
    }
    // Nameless parameters bind in list order.
    TParams plain;
    // Nameless parameters take positions 1 and 2 in the order created, whatever their types.
    plain.CreateParam(ftInteger, QString(), ptInput)->SetValue(Variant(7));
    plain.CreateParam(ftWideString, QString(), ptInput)->SetValue(Variant(QStringLiteral("s")));
    EXPECT_EQ(BoundRow(db, "select ?, ?", plain), "7|s");
}

TEST_F(Statements, UnsupportedParameterTypeRaises) {
    open("create table t(a)");
    TParams params;
    // ftSmallint has no binding, so BindParams raises; the message is matched exactly.
    params.CreateParam(ftSmallint, QString(), ptInput)->SetValue(Variant(1));
    params[0]->SetDataType(ftSmallint);
    try {
        BoundRow(db, "select ?", params);
        FAIL() << "no error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Unsupported field type in BindParams.");
    }
}

TEST_F(Statements, ParamNamesOfTheFirstStatementOnly) {
    open("create table t(a)");
    QStringList names;
    // Only the first statement's names count, each once in first-seen order, so the second :a and
    // the :c after the ; are dropped.
    db.GetParamNames("select :a, :b, :a; select :c", names);
    EXPECT_EQ(names, QStringList({":a", ":b"}));
    // Every prefix is kept as written; a bare ? has no name and gives an empty entry.
    db.GetParamNames("select @x, $y, ?3, ?", names);
    EXPECT_EQ(names, QStringList({"@x", "$y", "?3", ""}));
    // Text that fails to compile gives an empty list rather than an exception, as does a closed
    // connection below.
    db.GetParamNames("select from nowhere :z", names);
    EXPECT_TRUE(names.isEmpty());
    TParams params;
    // CreateParams builds one null parameter per name under the same rules.
    db.CreateParams("select :a, :b, :a; select :c", &params);
    ASSERT_EQ(params.Count(), 2);
    EXPECT_EQ(params[0]->Name(), ":a");
    EXPECT_EQ(params[1]->Name(), ":b");
    EXPECT_TRUE(params[0]->IsNull());
    db.Close();
    db.GetParamNames("select :a", names); // closed: no names, no error
    EXPECT_TRUE(names.isEmpty());
}

TEST_F(Statements, RecordCounts) {
    open("create table t(a, b, c); insert into t values (1, 2, 3), (4, 5, 6);");
    EXPECT_EQ(db.GetRecordCount("select * from t"), 2);
    EXPECT_EQ(db.GetRecordCount("select * from t -- trailing comment"), 2);
    EXPECT_EQ(db.GetRecordCount("pragma table_info(t)"), 3);
    EXPECT_EQ(db.GetRecordCount("explain select * from t") > 0, true);
    // Other statements are not run at all.
    EXPECT_EQ(db.GetRecordCount("update t set a = 10"), 0);
    // No row has a = 10, so the UPDATE really was not run.
    EXPECT_EQ(value("select count(*) from t where a = 10"), "0");
    db.Close();
    // On a closed connection, counting raises.
    EXPECT_THROW(db.GetRecordCount("select * from t"), ESQLiteException);
}

// A script runs through the connection exactly as the engine runs it on its own: no statement
// hidden in a comment runs, and none after a quoted ";" or "--" is lost.
TEST_F(Statements, ScriptRunsTheStatementsTheEngineRuns) {
    // t has columns named x--y and end, and a table is named lo;g, so the scripts can hide -- and
    // ; inside quoted names.
    const QString schema = QStringLiteral("create table log (msg); create table t (a, \"x--y\", "
                                          "\"end\"); create table \"lo;g\" (msg);");
    // Each script sets a trap: a carriage return inside a line comment, a trigger body holding ;,
    // quoted names holding -- or ;, and a trigger that writes and then deletes log rows.
    const QString scripts[] = {
        "insert into log values ('a') -- note\r; insert into log values ('hidden');\n;",
        "create trigger tr after insert on t begin select 1; end;\n"
        "insert into log values ('a'); -- note\r insert into log values ('hidden');\n",
        "insert into t (`x--y`) values (1); insert into log values ('after dashes');",
        "insert into `lo;g` values (1); insert into log values ('after semicolon');",
        "create trigger tr after insert on t begin insert into log values (new.end); "
        "delete from log where msg = new.end; end; insert into t (a, \"end\") values (1, 'e');"
        "insert into log values ('after trigger');",
    };
    open(schema);
    int n = 0;
    for (const QString& script : scripts) {
        // The reference database runs schema and script through the engine alone; its log contents
        // and t count are what the connection must reproduce.
        const QString reference = temp.file(QStringLiteral("reference%1.db").arg(++n));
        testsupport::createDatabase(reference, schema + script);
        // Clearing log and t and dropping tr returns the connection to the just-created schema, so
        // both sides start equal.
        db.Execute(QStringLiteral("delete from log; delete from t; drop trigger if exists tr"));
        try {
            db.Execute(script);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what() << "\nin: " << script.toStdString();
        }
        testsupport::SQLiteFile expected(reference);
        const QString logQuery = QStringLiteral("select group_concat(msg, ',') from log");
        EXPECT_EQ(value(logQuery), expected.scalar(logQuery)) << script.toStdString();
        EXPECT_EQ(value("select count(*) from t"), expected.scalar("select count(*) from t"))
            << script.toStdString();
    }
}

TEST_F(Statements, RecordCountDoesNotRepeatAWritingPragma) {
    // Incremental auto-vacuum keeps freed pages on the freelist instead of shrinking the file. The
    // 200 rows of 1000 random bytes, once deleted, therefore leave many free pages.
    testsupport::createDatabase(file, "pragma auto_vacuum = incremental; create table t(x);");
    {
        testsupport::SQLiteFile raw(file);
        raw.exec("with recursive c(x) as (select 1 union all select x + 1 from c where x < 200) "
                 "insert into t select randomblob(1000) from c");
        raw.exec("delete from t");
    }
    db.SetFileName(file);
    db.Open();
    const int free = value("pragma freelist_count").toInt();
    // With more than ten free pages, incremental_vacuum(5) would free some if it took effect, so
    // an unchanged freelist_count shows it had none through GetRecordCount.
    ASSERT_GT(free, 10);
    EXPECT_EQ(db.GetRecordCount("pragma incremental_vacuum(5)"), 0);
    EXPECT_EQ(value("pragma freelist_count").toInt(), free);
}

TEST_F(Statements, RecordSetOfAPragma) {
    open("create table t(id integer primary key, name text not null)");
    // table_info gives one row per column, with values read as strings: row 0 is id with pk 1, and
    // row 1 is name with notnull 1.
    const IRecordSetPtr rs = db.GetRecordSet("pragma table_info(t)");
    ASSERT_EQ(rs->GetRecordCount(), 2);
    EXPECT_TRUE(rs->GetNames().contains("notnull"));
    EXPECT_EQ(rs->GetValueByName(1, "name"), "name");
    EXPECT_EQ(rs->GetValueByName(1, "notnull"), "1");
    EXPECT_EQ(rs->GetValueByName(0, "pk"), "1");
    // A SELECT on a missing table raises when the record set is requested.
    EXPECT_THROW(db.GetRecordSet("select * from missing"), ESQLiteException);
}

// --- loading rows ---

class Loading : public SQLiteConnectionTest {
protected:
    // Every test starts with t holding ids 1 to 1000, each v equal to its id, and one prepared
    // SELECT handle opened on ds; nothing is loaded yet.
    void SetUp() override {
        SQLiteConnectionTest::SetUp();
        open("create table t(id integer primary key, v); "
             "with recursive c(x) as (select 1 union all select x + 1 from c where x < 1000) "
             "insert into t(v) select x from c;");
        handle = db.CreateSQLHandle("select id, v from t order by id");
        db.Prepare(handle.get());
        ds.OpenOn(db, handle.get());
    }
    void TearDown() override {
        // ds is closed before the handle it was opened on is released, and both go before the base
        // fixture's teardown.
        ds.Close();
        handle.reset();
        SQLiteConnectionTest::TearDown();
    }
    TSQLiteSQLHandle* h() { return static_cast<TSQLiteSQLHandle*>(handle.get()); }
    // Reads column 0, the id, of the row at that place in the window loaded last.
    qint64 storedId(int row) { return RawToInt64(ds.Recs()->GetItems(row)->GetRawData(0)); }

    std::unique_ptr<TSQLHandle> handle;
    SQLiteResultDataSet ds;
};

TEST_F(Loading, WindowsContinueAndResetOnlyWhenGoingBack) {
    // LoadRecords takes the dataset, the handle, the first row and the count. The first window
    // holds rows 1 to 512 and leaves the handle stepped to 512.
    db.LoadRecords(&ds, handle.get(), 0, 512);
    ASSERT_EQ(ds.Recs()->GetCount(), 512);
    EXPECT_EQ(storedId(0), 1);
    EXPECT_EQ(storedId(511), 512);
    EXPECT_EQ(h()->LastSteppedRecNo(), 512);
    EXPECT_FALSE(ds.eofReached);
    EXPECT_EQ(ds.lastRecNo, 512);
    EXPECT_NE(db.GetLastLockTime(), 0.0);

    // Asking from 512 goes on from the stepped position. Only 1000 - 512 = 488 rows remain, so
    // eofReached is set and lastRecNo is 1000.
    db.LoadRecords(&ds, handle.get(), 512, 512);
    ASSERT_EQ(ds.Recs()->GetCount(), 488);
    EXPECT_EQ(storedId(0), 513);
    EXPECT_EQ(storedId(487), 1000);
    EXPECT_TRUE(ds.eofReached);
    EXPECT_EQ(ds.lastRecNo, 1000);

    int steps = 0;
    db.OnProgress = [&](QObject*, bool&) { ++steps; };
    // Starting at 100, behind the stepped position, starts the statement over. Rows 1 to 100 are
    // stepped and dropped, then 101 to 612 are kept, hence at least 612 progress calls.
    db.LoadRecords(&ds, handle.get(), 100, 512);
    ASSERT_EQ(ds.Recs()->GetCount(), 512);
    EXPECT_EQ(storedId(0), 101);
    EXPECT_EQ(h()->LastSteppedRecNo(), 612);
    // Rows before the window are stepped (from the first row again) but not kept.
    EXPECT_GE(steps, 612);
}

// Every window loaded stamps the read lock with the local time of its load (the stamp is
// read from the clock once a second, and carried on by the monotonic clock in between).
TEST_F(Loading, EachWindowStampsTheLockWithTheTimeOfItsLoad) {
    // TDateTime counts days, so 0.005 / 86400 is five milliseconds.
    const TDateTime slack = 0.005 / 86400.0; // the local clock's milliseconds
    TDateTime previous = 0;
    for (int window = 0; window < 5; ++window) {
        const TDateTime before = QDateTimeToDateTime(QDateTime::currentDateTime());
        db.LoadRecords(&ds, handle.get(), window * 100, 100);
        const TDateTime after = QDateTimeToDateTime(QDateTime::currentDateTime());
        const TDateTime stamp = db.GetLastLockTime();
        // Each stamp must lie within the clock readings taken around its load, widened by the
        // slack, and never go back from the one before.
        EXPECT_GE(stamp, before - slack) << window;
        EXPECT_LE(stamp, after + slack) << window;
        EXPECT_GE(stamp, previous) << window;
        previous = stamp;
    }
}

TEST_F(Loading, AValueHeldFromARowSurvivesTheRefillOfItsRecord) {
    // v becomes text, so each record holds a real byte buffer whose reuse would show in held.
    db.Execute(QStringLiteral("update t set v = 'value ' || id"));
    db.LoadRecords(&ds, handle.get(), 0, 2);
    const QByteArray held = ds.Recs()->GetItems(0)->GetRawData(1);
    // copy is a deep copy taken before the refill, for comparing held against.
    const QByteArray copy(held.constData(), held.size());
    // The next window refills the same records in place.
    db.LoadRecords(&ds, handle.get(), 2, 2);
    EXPECT_EQ(storedId(0), 3);
    EXPECT_EQ(RawToString(ds.Recs()->GetItems(0)->GetRawData(1)), "value 3");
    // held still matches its copy and reads value 1, though its record now holds row 3.
    EXPECT_EQ(held, copy);
    EXPECT_EQ(RawToString(held), "value 1");
}

TEST_F(Loading, ExecutingAChangeReleasesTheReadPosition) {
    db.LoadRecords(&ds, handle.get(), 0, 100);
    EXPECT_EQ(h()->LastSteppedRecNo(), 100);
    // A change outside a transaction resets the stepped position to 0 and clears the lock time.
    db.Execute("insert into t(v) values ('new')");
    EXPECT_EQ(h()->LastSteppedRecNo(), 0);
    EXPECT_EQ(db.GetLastLockTime(), 0.0);
    // The next window is counted from the first row again.
    db.LoadRecords(&ds, handle.get(), 100, 100);
    EXPECT_EQ(storedId(0), 101);
    // A SELECT run meanwhile leaves the position alone.
    db.GetStringValue("select count(*) from t");
    EXPECT_EQ(h()->LastSteppedRecNo(), 200);
}

TEST_F(Loading, RowChangesInsideATransactionKeepTheReadPosition) {
    db.BeginTransaction();
    // The window is loaded inside the transaction, so the row changes below run while it holds the
    // lock.
    db.LoadRecords(&ds, handle.get(), 0, 100);
    for (const char* change :
         {"update t set v = 'x' where id = 500", "delete from t where id <= 50",
          "insert into t(v) values ('new')", "replace into t values (600, 1)"})
        db.Execute(change);
    // The transaction holds the lock anyway: the next window goes on from row 100 (counted
    // from the first row again it would start 50 rows later).
    EXPECT_EQ(h()->LastSteppedRecNo(), 100);
    db.LoadRecords(&ds, handle.get(), 100, 100);
    EXPECT_EQ(storedId(0), 101);

    // A schema change, and the end of the transaction, still release the position.
    db.Execute("create table other(x)");
    // A schema change resets the position even inside the transaction.
    EXPECT_EQ(h()->LastSteppedRecNo(), 0);
    db.LoadRecords(&ds, handle.get(), 0, 100);
    db.Commit();
    // Commit ends the transaction and resets both the position and the lock time; an update after
    // it resets the position again.
    EXPECT_EQ(h()->LastSteppedRecNo(), 0);
    EXPECT_EQ(db.GetLastLockTime(), 0.0);
    db.LoadRecords(&ds, handle.get(), 0, 100);
    db.Execute("update t set v = 'y' where id = 2");
    EXPECT_EQ(h()->LastSteppedRecNo(), 0);
}

TEST_F(Loading, ProgressHandlerStopsTheLoadingPass) {
    int rows = 0;
    // The callback stops loading once the store holds ten rows. Because the engine's handler calls
    // it too, the exact count is not fixed; the test checks only that loading stopped early and
    // set aborted.
    db.OnProgress = [&](QObject*, bool& proceed) {
        // The connection's engine progress handler calls too; count rows by the store.
        if (ds.Recs()->GetCount() >= 10)
            proceed = false;
        ++rows;
    };
    db.LoadRecords(&ds, handle.get(), 0, 512);
    EXPECT_TRUE(ds.aborted);
    EXPECT_GE(ds.Recs()->GetCount(), 10);
    EXPECT_LT(ds.Recs()->GetCount(), 512);
}

TEST_F(Loading, StepFailureRaisesAndFinalises) {
    // abs of the smallest 64-bit integer overflows on the first step. LoadRecords raises and
    // leaves the handle unprepared.
    handle = db.CreateSQLHandle("select abs(-9223372036854775807 - 1)"); // integer overflow
    db.Prepare(handle.get());
    EXPECT_THROW(db.LoadRecords(&ds, handle.get(), 0, 10), ESQLiteException);
    EXPECT_FALSE(h()->Prepared());
}

// An engine without the value-object call leaves the binding's entry empty; rows are then
// read through the statement's column calls.
class TWithoutColumnValueCall {
public:
    // The driver entry is saved and cleared for the object's lifetime and put back by the
    // destructor, so the change ends with the object's scope.
    TWithoutColumnValueCall() : FSaved(SQLite3Driver->__sqlite3_column_value) {
        SQLite3Driver->__sqlite3_column_value = nullptr;
    }
    ~TWithoutColumnValueCall() { SQLite3Driver->__sqlite3_column_value = FSaved; }

private:
    decltype(SQLite3Driver->__sqlite3_column_value) FSaved;
};

TEST_F(Statements, StorageClassesOfLoadedRows) {
    open("create table t(i integer, f real, s text, b blob, n); "
         "insert into t values (9007199254740993, 0.5, 'h\u00e9', x'00ff', null); "
         "insert into t values ('12', '1.5', 42, 'abc', x'01');");
    // The same checks run twice: once reading rows through value objects, and once with that call
    // removed so column calls are used.
    for (const bool columnCalls : {false, true}) {
        SCOPED_TRACE(columnCalls ? "column calls" : "value objects");
        std::optional<TWithoutColumnValueCall> without;
        if (columnCalls)
            without.emplace();
        auto handle = db.CreateSQLHandle("select * from t");
        db.Prepare(handle.get());
        SQLiteResultDataSet ds;
        ds.OpenOn(db, handle.get());
        // Field types come from declared types; n has none and maps to ftWideString.
        EXPECT_EQ(ds.FieldByName("i")->DataType(), ftLargeint);
        EXPECT_EQ(ds.FieldByName("f")->DataType(), ftFloat);
        EXPECT_EQ(ds.FieldByName("s")->DataType(), ftWideString);
        EXPECT_EQ(ds.FieldByName("b")->DataType(), ftBlob);
        EXPECT_EQ(ds.FieldByName("n")->DataType(), ftWideString); // no declared type
        db.LoadRecords(&ds, handle.get(), 0, 10);
        ds.First();
        auto* rec = ds.Rec();
        EXPECT_EQ(rec->GetStorageClass(0), SQLITE_STORAGE_INTEGER);
        EXPECT_EQ(rec->GetStorageClass(1), SQLITE_STORAGE_FLOAT);
        EXPECT_EQ(rec->GetStorageClass(2), SQLITE_STORAGE_TEXT);
        EXPECT_EQ(rec->GetStorageClass(3), SQLITE_STORAGE_BLOB);
        EXPECT_EQ(rec->GetStorageClass(4), SQLITE_STORAGE_NULL);
        // 9007199254740993 is 2^53 + 1, which no double holds exactly, so the value must be read
        // as an integer.
        EXPECT_EQ(ds.FieldByName("i")->AsLargeInt(), 9007199254740993LL);
        EXPECT_EQ(ds.FieldByName("f")->AsFloat(), 0.5);
        EXPECT_EQ(ds.FieldByName("s")->AsString(), "h\u00e9");
        EXPECT_EQ(ds.FieldByName("b")->AsBytes(), QByteArray("\x00\xff", 2));
        EXPECT_TRUE(ds.FieldByName("n")->IsNull());
        ds.Next();
        // Values of another class than declared convert on reading.
        EXPECT_EQ(ds.Rec()->GetStorageClass(0),
                  SQLITE_STORAGE_INTEGER); // '12' had integer affinity
        EXPECT_EQ(ds.FieldByName("i")->AsLargeInt(), 12);
        // 42 in a text column is stored as text. 'abc' in a blob column stays text but reads as
        // bytes, and x'01' in the untyped column reads as a one-character string.
        EXPECT_EQ(ds.FieldByName("s")->AsString(), "42");
        EXPECT_EQ(ds.FieldByName("b")->AsBytes(), QByteArray("abc"));
        EXPECT_EQ(ds.FieldByName("n")->AsString(), QString::fromLatin1("\x01"));
        ds.Close();
    }
}

TEST_F(Statements, TextValuesReadBackExactly) {
    // (QStringLiteral, not fromUtf8, which would drop a leading mark from the expected text.)
    // Lengths around the 8-byte steps of the ASCII path, text that turns non-ASCII after
    // them, byte-order marks at the start and inside, and characters beyond 16 bits.
    const QString texts[] = {
        QString(),
        QStringLiteral("a"),
        QStringLiteral("abcdefg"),
        QStringLiteral("abcdefgh"),
        QStringLiteral("abcdefghi"),
        QStringLiteral("text value 123456"),
        QStringLiteral("abcdefgh\u00e9xyz"),
        QStringLiteral("\uFEFFlead"),
        QStringLiteral("mid\uFEFFdle"),
        QStringLiteral("abcdefgh\uFEFF"),
        QStringLiteral("\U0001F600 ok \u4e2d\u6587"),
    };
    // Each text is inserted as a literal with its quotes doubled, and k keeps the insertion order
    // for reading back.
    open("create table t(k integer, s text)");
    int k = 0;
    for (const QString& text : texts)
        db.Execute(QStringLiteral("insert into t values (%1, '%2')")
                       .arg(k++)
                       .arg(QString(text).replace('\'', QStringLiteral("''"))));
    // Bytes that are not UTF-8, the last sequence cut short: each bad byte shows as U+FFFD.
    db.Execute(QStringLiteral("insert into t values (100, cast(x'41c3' as text)), "
                              "(101, cast(x'6162636465666768ff41' as text))"));
    auto handle = db.CreateSQLHandle("select s from t order by k");
    db.Prepare(handle.get());
    SQLiteResultDataSet ds;
    ds.OpenOn(db, handle.get());
    // All thirteen rows fit in one window of 100.
    db.LoadRecords(&ds, handle.get(), 0, 100);
    ds.First();
    for (const QString& text : texts) {
        ASSERT_FALSE(ds.Eof());
        EXPECT_EQ(ds.FieldByName("s")->AsString(), text) << text.toStdString();
        ds.Next();
    }
    // After the eleven texts come rows 100 and 101, which hold the bad bytes.
    EXPECT_EQ(ds.FieldByName("s")->AsString(), QStringLiteral("A\uFFFD"));
    ds.Next();
    EXPECT_EQ(ds.FieldByName("s")->AsString(), QStringLiteral("abcdefgh\uFFFDA"));
    ds.Close();
}

TEST_F(Statements, BlobsLeftOutUntilAsked) {
    // The blob is 2 bytes followed by 998 zero bytes, 1000 in all.
    open("create table t(b blob); insert into t values (x'0102' || zeroblob(998));");
    auto handle = db.CreateSQLHandle("select b from t");
    db.Prepare(handle.get());
    SQLiteResultDataSet ds;
    // With cacheBlobs off, loading marks that a blob is present but keeps no bytes, only its size
    // and a preview.
    ds.cacheBlobs = false;
    ds.OpenOn(db, handle.get());
    db.LoadRecords(&ds, handle.get(), 0, 10);
    ds.First();
    EXPECT_TRUE(ds.Rec()->GetHasData(0));
    EXPECT_FALSE(ds.Rec()->GetFullData(0));
    EXPECT_TRUE(ds.Rec()->GetRawData(0).isEmpty());
    // What a cell shows: the size and the first bytes.
    EXPECT_EQ(ds.Rec()->GetBlobSize(0), 1000);
    // The preview is the first BLOB_PREVIEW_SIZE bytes: 01 02, then zeros from the zeroblob.
    EXPECT_EQ(ds.Rec()->GetBlobPreview(0),
              QByteArray("\x01\x02", 2) + QByteArray(BLOB_PREVIEW_SIZE - 2, '\0'));
    ds.Close();
}

TEST_F(Statements, AnsiTextWithoutUnicode) {
    testsupport::createDatabase(file, "create table t(s text); insert into t values ('plain');");
    // Unicode is switched off before Open, so records decode text with the system encoding.
    db.SetUnicode(false);
    db.SetFileName(file);
    db.Open();
    auto handle = db.CreateSQLHandle("select s from t");
    db.Prepare(handle.get());
    SQLiteResultDataSet ds;
    ds.OpenOn(db, handle.get());
    db.LoadRecords(&ds, handle.get(), 0, 10);
    ds.First();
    EXPECT_EQ(ds.FieldByName("s")->AsString(), "plain");
    EXPECT_EQ(ds.Rec()->Encoding(), QStringConverter::System);
    ds.Close();
}

TEST_F(Statements, ResultColumnsGetUniqueNamesAndMappedTypes) {
    open("create table t(id integer, id_1 varchar(20), price numeric(10,2), g guid)");
    TFieldRecordArray fields;
    // Duplicate result names get _1 or _2 suffixes, skipping any name already taken. 1 + 1 keeps
    // its expression text as its name and, with no declared type, maps to ftWideString.
    db.GetFieldsFromSQL("select id, id, id_1, id_1, price, g, 1 + 1 from t", fields);
    ASSERT_EQ(fields.size(), 7);
    QStringList names;
    for (const TFieldRecord& f : fields)
        names << f.FieldName;
    // The second id takes id_1 before the column of that name: that one becomes id_1_1.
    EXPECT_EQ(names, QStringList({"id", "id_1", "id_1_1", "id_1_2", "price", "g", "1 + 1"}));
    // OriginalFieldName keeps the column's own name under the renamed field.
    EXPECT_EQ(fields[1].OriginalFieldName, "id");
    EXPECT_EQ(fields[0].DataType, ftLargeint);
    EXPECT_EQ(fields[2].OriginalFieldName, "id_1");
    EXPECT_EQ(fields[2].DataType, ftWideString);
    EXPECT_EQ(fields[2].Size, 20);
    EXPECT_EQ(fields[2].FullSQLType, "varchar(20)");
    EXPECT_EQ(fields[2].SQLType, "varchar");
    EXPECT_EQ(fields[4].DataType, ftFloat);
    EXPECT_EQ(fields[4].Precision, 2);
    EXPECT_EQ(fields[5].DataType, ftGuid);
    EXPECT_EQ(fields[6].DataType, ftWideString);
    EXPECT_TRUE(fields[6].FullSQLType.isEmpty());

    // Field definitions carry the SQL details; GUIDs are 38 wide.
    auto handle = db.CreateSQLHandle("select id, id, g from t");
    db.Prepare(handle.get());
    SQLiteResultDataSet ds;
    // InitializeFieldDefs gives the dataset definitions with the same unique names, as
    // QNDatabase::TQNFieldDef objects, which the cast checks.
    db.InitializeFieldDefs(handle.get(), &ds);
    ASSERT_EQ(ds.FieldDefs().Count(), 3);
    auto* def = dynamic_cast<QNDatabase::TQNFieldDef*>(ds.FieldDefs()[1]);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->Name(), "id_1");
    EXPECT_EQ(def->OriginalFieldName, "id");
    // A GUID in braced text form, like the one bound earlier, is 38 characters.
    EXPECT_EQ(ds.FieldDefs()[2]->Size(), 38);
}

TEST_F(Statements, TypeMappingsAreTheConnectionsOwn) {
    open("create table t(a money)");
    // The connection starts with as many mappings as DefaultTypeMappings holds, 47 here, and MONEY
    // maps to ftCurrency.
    EXPECT_EQ(db.TypeMappings().Count(), 47);
    TFieldType type = ftUnknown;
    int size = 0, precision = 0;
    db.SQLStrToDataType("MONEY", type, size, precision);
    EXPECT_EQ(type, ftCurrency);
    // Clearing the connection's table leaves the defaults whole, but the connection stops
    // supporting ftCurrency.
    db.TypeMappings().Clear();
    EXPECT_EQ(DefaultTypeMappings().Count(), 47); // the process-wide table is untouched
    EXPECT_FALSE(db.SupportsDataType(ftCurrency));
}

} // namespace
