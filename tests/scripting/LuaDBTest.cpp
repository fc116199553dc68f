#include "ScriptTestSupport.h"

#include "platform/db/Fields.h"
#include "quenta/core/QNQuery.h"
#include "quenta/core/QNTable.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "scripting/ULuaDB.h"
#include "support/QtPrinters.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

#include <vector>

namespace {

// The main window as the script sees it: a database under the alias "main" (also the
// current one), an in-memory database under "memory", and the table "t" shown as the current
// dataset.
class LuaDB : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB));
        file = temp.file(QStringLiteral("main.db"));
        testsupport::createDatabase(
            file, QStringLiteral("create table t(id integer primary key, name varchar(20), "
                                 "price numeric(8, 2), data blob);"
                                 "insert into t values (1, 'one', 1.5, null);"
                                 "insert into t values (2, 'two', 2.5, null);"));
        db.SetFileName(file);
        db.Open();
        memory.SetFileName(QStringLiteral(":memory:"));
        memory.Open();
        memory.Execute(QStringLiteral("create table m(a); insert into m values (42)"));
        table.SetDatabase(&db);
        table.SetTableName(QStringLiteral("t"));
        table.Open();
    }
    void TearDown() override {
        table.Close();
        memory.Close();
        db.Close();
    }

    struct TRun {
        bool Ok = false;
        QString Error;
        QStringList Printed;
    };
    TRun RunLua(const QString& script, TQNSQLiteDatabase* current = nullptr) {
        TLuaDBScript host;
        TPrintCollector printed;
        printed.Attach(host);
        TSteppingClock clock;
        host.SetClock(&clock);
        host.SetOnPoll([this](TScript* sender) {
            if (++polls == stopAtPoll)
                sender->Stop();
        });
        TQNSQLiteDatabase* currentDb = current ? current : &db;
        host.SetOnCallback([this, currentDb](TScript*, TCallbackItem& item) {
            if (auto* byAlias = dynamic_cast<TGetDatabaseItem*>(&item)) {
                if (byAlias->Alias == QLatin1String("main"))
                    byAlias->Database = &db;
                else if (byAlias->Alias == QLatin1String("memory"))
                    byAlias->Database = &memory;
            } else if (auto* currentItem = dynamic_cast<TGetCurrentDatabaseItem*>(&item)) {
                currentItem->Database = currentDb;
            } else if (auto* dataSetItem = dynamic_cast<TGetCurrentDataSetItem*>(&item)) {
                dataSetItem->DataSet = &table;
            } else if (auto* display = dynamic_cast<TDisplayDataItem*>(&item)) {
                displayed.push_back(display->DataSet);
            }
        });
        TRun run;
        run.Ok = host.RunScript(script, run.Error);
        run.Printed = printed.Pieces;
        EXPECT_EQ(host.CreatedObjectCount(), 0);
        return run;
    }
    QString Scalar(const QString& sql) { return testsupport::SQLiteFile(file).scalar(sql); }

    testsupport::TempDir temp;
    QString file;
    TQNSQLiteDatabase db;
    TQNSQLiteDatabase memory;
    TQNTable table;
    std::vector<TDataSet*> displayed;
    int polls = 0;
    // The poll that asks the run to stop (none by default: the polls follow the real time a
    // run takes, which a loaded machine stretches).
    int stopAtPoll = 0;
};

} // namespace

// Each case: a script and what it prints; the run succeeds.
TEST_F(LuaDB, ObjectsAndTheirChecks) {
    struct TCase {
        const char* Script;
        QStringList Printed;
    };
    const TCase cases[] = {
        {"q = sqlitequery.new() q:database(getcurrentdatabase()) q:sql('select 1') q:open() "
         "print(q:getfield(0):value())",
         {"1"}},
        {"q = sqlitequery.new() q:database(getdatabase('main')) q:sql('select * from t') "
         "q:open() while not q:eof() do print(q:getfield('name'):value(), "
         "q:getfield(2):asfloat()) q:next() end print(q:recordcount(), q:fieldcount())",
         {"one", "1.5", "two", "2.5", "2", "4"}},
        {"print(getdatabase('nothing'), select('#', getdatabase('nothing')))", {"nil", "0"}},
        // the same table for the same field
        {"q = sqlitequery.new() q:database(getcurrentdatabase()) q:sql('select * from t') "
         "q:open() print(q:getfield(0) == q:getfield('id'), q:getfield('name') == "
         "q:getfield(0))",
         {"true", "false"}},
        {"print(pcall(function() return sqlitequery.new():getfield('missing'):value() end))",
         {"false", "Unassigned field"}},
        {"print(pcall(function() return getcurrentdataset():getfield('missing'):value() end))",
         {"false", "Unassigned field"}},
        {"print(getcurrentdataset():getfield({}))", {}},
        // a field kept across close, open and free
        {"q = sqlitequery.new() q:database(getcurrentdatabase()) q:sql('select * from t') "
         "q:open() f = q:getfield('name') print(f:value()) q:close() print(pcall(f.value, f)) "
         "q:open() print(f:value()) q:free() print(pcall(f.value, f)) "
         "print(q.Lua_DB_DatasetHandle)",
         {"one", "false", "Unassigned field", "one", "false", "Unassigned field", "nil"}},
        // a field kept across rows reads the current row
        {"q = sqlitequery.new() q:database(getcurrentdatabase()) q:sql('select * from t') "
         "q:open() f = q:getfield('name') p = q:getfield(2) print(f:value(), p:value()) "
         "q:next() print(f:value(), p:value()) q:first() print(f:value())",
         {"one", "1.5", "two", "2.5", "one"}},
        // a field is found by its name in the query's new columns, and refused once gone
        {"q = sqlitequery.new() q:database(getcurrentdatabase()) "
         "q:sql('select id, name from t') q:open() f = q:getfield('name') print(f:value()) "
         "q:close() q:sql(\"select name, name || '!' as id from t where t.id = 2\") q:open() "
         "print(f:value(), q:getfield(0) == f, q:getfield('id'):value()) "
         "q:close() q:sql('select name as n from t') q:open() print(pcall(f.value, f)) "
         "q:close() q:sql('select price, name from t') q:open() print(f:value())",
         {"one", "two", "true", "two!", "false", "Unassigned field", "one"}},
        // handles moved to another kind's table
        {"d = getcurrentdatabase() q = getcurrentdataset() f = q:getfield(0) "
         "q2 = sqlitequery.new() q2.Lua_DB_DatasetHandle = d.Lua_DB_DatabaseHandle "
         "print(pcall(q2.open, q2)) "
         "d2 = getcurrentdatabase() d2.Lua_DB_DatabaseHandle = f.Lua_DB_FieldHandle "
         "print(pcall(d2.intransaction, d2)) "
         "f.Lua_DB_FieldHandle = q.Lua_DB_DatasetHandle print(pcall(f.name, f)) "
         "d.Lua_DB_DatabaseHandle = 12345 print(pcall(d.commit, d))",
         {"false", "Unassigned DataSet", "false", "Unassigned database", "false",
          "Unassigned field", "false", "Unassigned database"}},
        // the per-value methods: a handle answered by a metatable, one of another kind, a
        // value that is no table
        {"q = getcurrentdataset() f = q:getfield('name') "
         "g = setmetatable({}, {__index = f}) h = setmetatable({}, {__index = q}) "
         "print(g:value(), h:getfield('name') == f, h:getfield(2):value()) "
         "x = {value = f.value, Lua_DB_FieldHandle = q.Lua_DB_DatasetHandle} "
         "print(pcall(x.value, x)) "
         "y = {getfield = q.getfield, Lua_DB_DatasetHandle = f.Lua_DB_FieldHandle} "
         "print(pcall(y.getfield, y, 0)) "
         "print(pcall(f.value, 'name')) print(pcall(q.getfield, 7, 0))",
         {"one", "true", "one", "false", "Unassigned field", "false", "Unassigned DataSet", "false",
          "Unassigned field", "false", "Unassigned DataSet"}},
        // sql and database need the right dataset classes
        {"print(pcall(getcurrentdataset().sql, getcurrentdataset())) "
         "print(getcurrentdataset():database():filename() == getcurrentdatabase():filename())",
         {"false", "DataSet type mismatch", "true"}},
        // argument counts
        {"print(pcall(getcurrentdatabase().execute, getcurrentdatabase())) "
         "print(pcall(getcurrentdatabase().open)) print(pcall(getcurrentdataset().eof))",
         {"false", "Parameter mismatch", "false", "Parameter mismatch", "false",
          "Parameter mismatch"}},
        // borrowed objects: navigating and editing stay, closing and retargeting do not
        {"d = getcurrentdatabase() "
         "print(pcall(d.close, d)) print(pcall(d.connected, d, false)) "
         "print(pcall(d.filename, d, 'other.db')) print(d:connected()) "
         "q = getcurrentdataset() print(pcall(q.close, q)) print(pcall(q.active, q, false)) "
         "print(pcall(q.database, q, getdatabase('memory'))) q:last() print(q:recno())",
         {"false", "The database belongs to the main window", "false",
          "The database belongs to the main window", "false",
          "The database belongs to the main window", "true", "false",
          "The dataset belongs to the main window", "false",
          "The dataset belongs to the main window", "false",
          "The dataset belongs to the main window", "2"}},
        // freeing a borrowed database clears the table only
        {"d = getcurrentdatabase() d:free() print(d.Lua_DB_DatabaseHandle, d.execute) "
         "print(getcurrentdatabase():connected())",
         {"nil", "nil", "true"}},
        {"d = sqlitedatabase.new() print(d:filename()) d:free() print(d.free)", {"", "nil"}},
        {"d = sqlitedatabase:new(':memory:') d:open() d:execute('create table x(a)') "
         "d:begintransaction() print(d:intransaction()) d:rollback() print(d:intransaction())",
         {"true", "false"}},
        {"q = sqlitequery.new() q:database(getcurrentdatabase()) "
         "q:sql('select name, price from t') q:open() f = q:getfield('name') "
         "print(f:name(), f:fullsqltype(), f:sqltype(), f:size()) "
         "print(pcall(sqlitequery.new().getfield, 1, 2))",
         {"name", "varchar(20)", "varchar", "20", "false", "Unassigned DataSet"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Script);
        const TRun run = RunLua(QString::fromUtf8(c.Script));
        EXPECT_TRUE(run.Ok) << qPrintable(run.Error);
        EXPECT_EQ(run.Printed, c.Printed);
    }
    EXPECT_TRUE(db.Connected());
    EXPECT_TRUE(table.Active());
    EXPECT_EQ(table.Database(), &db);
}

// Uncaught failed checks end the run with their message alone.
TEST_F(LuaDB, FailedChecksEndTheRun) {
    struct TCase {
        const char* Script;
        const char* Error;
    };
    const TCase cases[] = {
        {"getcurrentdatabase():execute()", "Parameter mismatch"},
        {"sqlitequery.new():getfield('x'):value()", "Unassigned field"},
        {"local d = sqlitedatabase.new() d:free() d.free(d)", "Lua error: [string \"program\"]:1: "
                                                              "attempt to call a nil value "
                                                              "(field 'free')"},
        {"getcurrentdatabase():execute('no such statement')", nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Script);
        const TRun run = RunLua(QString::fromUtf8(c.Script));
        EXPECT_FALSE(run.Ok);
        if (c.Error)
            EXPECT_EQ(run.Error, QString::fromUtf8(c.Error));
        else
            EXPECT_TRUE(run.Error.contains(QLatin1String("syntax error"))) << qPrintable(run.Error);
    }
}

TEST_F(LuaDB, EditsArePostedAndDisplayedDataSetsReachTheWindow) {
    const TRun run = RunLua(QStringLiteral(
        "q = sqlitequery.new() q:database(getcurrentdatabase()) "
        "q:sql('select * from t where id = 1') q:open() q:edit() "
        "q:getfield('name'):value('changed') q:getfield('price'):asfloat(9.25) q:post() "
        "displaydata(q) displaydata() "
        "c = getcurrentdataset() c:first() c:edit() c:getfield('name'):asstring('current') "
        "c:post()"));
    ASSERT_TRUE(run.Ok) << qPrintable(run.Error);
    EXPECT_EQ(Scalar(QStringLiteral("select name || ' / ' || price from t where id = 1")),
              QStringLiteral("current / 9.25"));
    ASSERT_EQ(displayed.size(), 1u);
    EXPECT_NE(displayed[0], &table);
}

// A database the script opened and left is freed with the run: its open transaction is
// rolled back and the file is free for others.
TEST_F(LuaDB, LeftDatabasesAreFreedWithTheRun) {
    const QString other = temp.file(QStringLiteral("other.db"));
    testsupport::createDatabase(other, QStringLiteral("create table x(a)"));
    const TRun run = RunLua(QStringLiteral("db = sqlitedatabase.new('") + other +
                            QStringLiteral("') db:open() db:begintransaction() "
                                           "db:execute('insert into x values (1)') "
                                           "print(db:intransaction())"));
    ASSERT_TRUE(run.Ok) << qPrintable(run.Error);
    EXPECT_EQ(run.Printed, QStringList({"true"}));
    testsupport::SQLiteFile check(other);
    check.exec(QStringLiteral("begin exclusive; commit"));
    EXPECT_EQ(check.scalar(QStringLiteral("select count(*) from x")), QStringLiteral("0"));
}

// The main window's in-memory database survives a script that tries to close it.
TEST_F(LuaDB, BorrowedInMemoryDatabaseCannotBeClosed) {
    const TRun run = RunLua(QStringLiteral("getcurrentdatabase():close()"), &memory);
    EXPECT_FALSE(run.Ok);
    EXPECT_EQ(run.Error, QString::fromUtf8(TLuaDBScript::BorrowedDatabaseMessage));
    ASSERT_TRUE(memory.Connected());
    EXPECT_EQ(memory.GetStringValue(QStringLiteral("select a from m")), QStringLiteral("42"));
}

// A binary file goes into a blob and back out byte for byte.
TEST_F(LuaDB, BlobsCrossAsRawBytes) {
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    bytes.append("\xc3\x28\xff\xfe\x80", 5); // invalid UTF-8
    const QString in = temp.file(QStringLiteral("in.bin"));
    const QString out = temp.file(QStringLiteral("out.bin"));
    {
        QFile f(in);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    const TRun run = RunLua(
        QStringLiteral("local f = io.open('") + in +
        QStringLiteral("', 'rb') local bytes = f:read('a') f:close() "
                       "q = sqlitequery.new() q:database(getcurrentdatabase()) "
                       "q:sql('select * from t') q:open() q:insert() "
                       "q:getfield('id'):value('10') q:getfield('data'):value(bytes) q:post() "
                       "r = sqlitequery.new() r:database(getcurrentdatabase()) "
                       "r:sql('select data from t where id = 10') r:open() "
                       "local o = io.open('") +
        out +
        QStringLiteral("', 'wb') o:write(r:getfield(0):value()) o:close() "
                       "print(#r:getfield(0):value() == #bytes)"));
    ASSERT_TRUE(run.Ok) << qPrintable(run.Error);
    EXPECT_EQ(run.Printed, QStringList({"true"}));
    EXPECT_EQ(Scalar(QStringLiteral("select hex(data) from t where id = 10")),
              QString::fromLatin1(bytes.toHex().toUpper()));
    QFile written(out);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), bytes);
}

// value() hands over what AsString gives (AsBytes for binary fields) for every field class a
// query makes: NULLs, empty and non-ASCII text, text longer than a short value, numbers at
// their limits. The script prints each value's bytes in hex, so nothing is decoded on the way.
TEST_F(LuaDB, ValuesAreTheFieldsText) {
    db.Execute(QStringLiteral(
        "create table v(i integer, s smallint, b bigint, w varchar(10), x text, n nvarchar(5), "
        "r real, m numeric(8, 2), f boolean, d date, t datetime, o blob);"
        "insert into v values (null, null, null, null, null, null, null, null, null, null, "
        "null, null);"
        "insert into v values (0, -32768, 9223372036854775807, '', '', '', 0.0, 0, 0, "
        "'2024-02-29', '2024-02-29 23:59:58', x'');"
        "insert into v values (-7, 32767, -9223372036854775808, 'ascii', 'caf' || char(233), "
        "char(26085, 26412), 1.0 / 3, 123456.78, 1, '1999-12-31', '2000-01-01 00:00:00', "
        "x'00ff');"
        "insert into v values (42, 1, 1, 'd' || char(233) || 'j' || char(224), "
        "char(8364) || ' text', 'x', 1e300, -0.5, 'true', 'no date', 12.5, 'as text');"));
    // Values whose storage class is not their column's (text in an integer column, a real in
    // a bigint one, a blob in a text one), invalid UTF-8, reals written with an exponent.
    db.Execute(QStringLiteral(
        "insert into v values (9007199254740993, 3.5, 2.5e-7, 12, cast(x'ff41c3' as text), "
        "x'4142', -2.5e20, 'z', 2, 3, 'x', 5);"
        "insert into v values ('abc', 1, 1.5e-5, 'w', 'plain', 'n', 1.5e-5, 1, 0, null, null, "
        "null);"));
    // Longer than the short values that go without a heap copy, ASCII and not; a blob longer
    // than the values a row keeps in place.
    db.Execute(QStringLiteral("insert into v(i, x, w, o) values (1, '%1', '%2', randomblob(300))")
                   .arg(QString(300, QLatin1Char('a')), QString(129, QChar(0x00e9))));

    QStringList expected;
    bool wideText = false, integers = false;
    TQNQuery q;
    q.SetDatabase(&db);
    q.SQL().SetText(QStringLiteral("select * from v"));
    q.Open();
    for (; !q.Eof(); q.Next())
        for (const auto& field : q.Fields()) {
            const TFieldType type = field->DataType();
            const bool binary = IsBlobFieldType(type) || type == ftBytes || type == ftVarBytes;
            expected << QString::fromLatin1(
                (binary ? field->AsBytes() : field->AsString().toUtf8()).toHex());
            wideText = wideText || dynamic_cast<TWideStringField*>(field.get());
            integers = integers || dynamic_cast<TIntegerField*>(field.get());
        }
    q.Close();
    // Both classes that go the short way are among the fields.
    EXPECT_TRUE(wideText);
    EXPECT_TRUE(integers);

    const TRun run =
        RunLua(QStringLiteral("local q = sqlitequery.new() q:database(getcurrentdatabase()) "
                              "q:sql('select * from v') q:open() "
                              "while not q:eof() do for i = 0, q:fieldcount() - 1 do "
                              "print((q:getfield(i):value():gsub('.', function(c) "
                              "return string.format('%02x', c:byte()) end))) end q:next() end"));
    ASSERT_TRUE(run.Ok) << qPrintable(run.Error);
    EXPECT_EQ(run.Printed, expected);
}

// The poll comes every few milliseconds of the script's running while it reads rows.
TEST_F(LuaDB, PollsComeWhileAScriptReadsRows) {
    TLuaDBScript host;
    host.SetOnCallback([this](TScript*, TCallbackItem& item) {
        if (auto* current = dynamic_cast<TGetCurrentDatabaseItem*>(&item))
            current->Database = &db;
    });
    TTimedPolls polls;
    polls.Attach(host);
    TStopGuard guard(host, std::chrono::seconds(60));
    QString error;
    EXPECT_FALSE(host.RunScript(
        QStringLiteral("q = sqlitequery.new() q:database(getcurrentdatabase()) "
                       "q:sql('select * from t') q:open() local n = 0 while true do q:first() "
                       "while not q:eof() do for i = 0, q:fieldcount() - 1 do "
                       "n = n + #q:getfield(i):value() end q:next() end end"),
        error));
    EXPECT_FALSE(guard.Fired());
    EXPECT_EQ(error, TScript::StoppedMessage);
    ASSERT_EQ(int(polls.Times.size()), polls.StopAfter);
    const std::vector<qint64> gaps = polls.Gaps();
    EXPECT_LE(gaps[gaps.size() / 2], 10'000'000);
}

// SQL a script runs ends on Stop, also when the script catches the failure, and so does a
// script reading rows; the main window's connection stays usable.
TEST_F(LuaDB, StopEndsRunningSql) {
    const char* endless =
        "'with recursive n(i) as (select 1 union all select i + 1 from n) select count(*) "
        "from n'";
    const QString scripts[] = {
        QStringLiteral("getcurrentdatabase():execute(") + QString::fromUtf8(endless) +
            QStringLiteral(")"),
        QStringLiteral("local d = getcurrentdatabase() while true do pcall(d.execute, d, ") +
            QString::fromUtf8(endless) + QStringLiteral(") end"),
        QStringLiteral("q = sqlitequery.new() q:database(getcurrentdatabase()) q:sql(") +
            QString::fromUtf8(endless) + QStringLiteral(") q:open()"),
        // a script reading rows for ever, through its kept fields
        QStringLiteral("q = sqlitequery.new() q:database(getcurrentdatabase()) "
                       "q:sql('select * from t') q:open() local n = 0 while true do q:first() "
                       "while not q:eof() do for i = 0, q:fieldcount() - 1 do "
                       "n = n + #q:getfield(i):value() end q:next() end end"),
    };
    for (const QString& script : scripts) {
        SCOPED_TRACE(qPrintable(script));
        polls = 0;
        stopAtPoll = 3;
        const TRun run = RunLua(script);
        EXPECT_FALSE(run.Ok);
        EXPECT_EQ(run.Error, TScript::StoppedMessage);
        EXPECT_EQ(polls, 3);
        EXPECT_EQ(db.GetStringValue(QStringLiteral("select count(*) from t")), QStringLiteral("2"));
    }
}
