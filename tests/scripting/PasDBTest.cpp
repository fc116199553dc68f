/*
 * Tests the Pascal-script database bindings against real SQLite databases. The fixture opens a
 * file database, an in-memory one and, when the loaded engine supports encryption, a keyed one. It
 * answers the script host's callbacks so a script can look a database up by alias, ask for the
 * current one, or hand a data set to DisplayData. Each test builds a script body, runs it through
 * Run or Output, and compares what the script wrote with fixed text or with what the C++ classes
 * give for the same data. After every run, Run also expects the host's created-object count to be
 * zero, so each case checks ownership as well as output.
 */
#include "ScriptTestSupport.h"

#include "quenta/core/QNQuery.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "scripting/UPasDB.h"
#include "scripting/USQLiteDB.h"
#include "support/QtPrinters.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The main window as a Pascal script sees it: "main" (a file, also the current database
// unless a test says otherwise), "memory" (in memory, with a table m) and, where the engine
// has the codec, "keyed" (a file with a key).
class PasDB : public ::testing::Test {
protected:
    void SetUp() override {
        // Every later step needs the driver, so a failed load is a fatal failure in SetUp and the
        // test body does not run.
        ASSERT_TRUE(SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB));
        file = temp.file(QStringLiteral("main.db"));
        // main.db starts with exactly two rows in t, with ids 1 and 2. The counts checked later (2
        // after a rollback, 3 after one more insert) rest on this.
        testsupport::createDatabase(
            file, QStringLiteral("create table t(id integer primary key, name text);"
                                 "insert into t values (1, 'one');"
                                 "insert into t values (2, 'two');"));
        db.SetFileName(file);
        db.Open();
        // The table m and its single row 42 exist only while this connection stays open.
        memory.SetFileName(QStringLiteral(":memory:"));
        memory.Open();
        memory.Execute(QStringLiteral("create table m(a); insert into m values (42)"));
        // Without the codec, keyed is never opened: the callback then does not hand it out, and
        // the keyed part of DisplayDataAndKeyedDatabase is skipped.
        if (SQLite3Driver->sqlite3drv_supports_encryption()) {
            keyed.SetFileName(temp.file(QStringLiteral("keyed.db")));
            keyed.SetEncryptionKey(QStringLiteral("s3cret"));
            keyed.CreateDatabase(0, 4096, QStringLiteral("UTF-8"));
            keyed.Execute(QStringLiteral("create table k(v); insert into k values ('hidden')"));
        }
    }
    void TearDown() override {
        keyed.Close();
        memory.Close();
        db.Close();
    }

    // Printed is every piece the script wrote, joined with no separator.
    struct TRun {
        bool Ok = false;
        QString Error;
        QString Printed;
    };
    // For example, vars "Q: TSQLiteQuery;" and body "Q.Free" give "var Q:
    // TSQLiteQuery;\nbegin\nQ.Free\nend."; with empty vars the var section is left out.
    TRun Run(const QString& vars, const QString& body) {
        TPasDBScript host;
        TPrintCollector printed;
        printed.Attach(host);
        // The item's dynamic type chooses the answer. For an unknown alias, Database is left as
        // the host set it, and the 'nosuch' case shows that this reads as nil in the script.
        host.SetOnCallback([this](TScript*, TCallbackItem& item) {
            if (auto* byAlias = dynamic_cast<TGetDatabaseItem*>(&item)) {
                if (byAlias->Alias == QLatin1String("main"))
                    byAlias->Database = &db;
                else if (byAlias->Alias == QLatin1String("memory"))
                    byAlias->Database = &memory;
                else if (byAlias->Alias == QLatin1String("keyed") && keyed.Connected())
                    byAlias->Database = &keyed;
            } else if (auto* current = dynamic_cast<TGetCurrentDatabaseItem*>(&item)) {
                // currentDb is read when the callback fires, so a test can switch it between runs.
                current->Database = currentDb;
            } else if (auto* display = dynamic_cast<TDisplayDataItem*>(&item)) {
                // A nil data set is recorded as well. Its row count is taken now, with -1 for nil,
                // because the data set may be gone once the run ends.
                displayed.push_back(display->DataSet);
                displayedRows.push_back(display->DataSet ? display->DataSet->RecordCount() : -1);
            }
        });
        TRun run;
        run.Ok = host.RunScript((vars.isEmpty() ? QString() : "var " + vars + "\n") + "begin\n" +
                                    body + "\nend.",
                                run.Error);
        run.Printed = printed.Pieces.join(QString());
        // This is checked after RunScript returns: every object the script created must be gone by
        // then, whether the script freed it or the run did.
        EXPECT_EQ(host.CreatedObjectCount(), 0);
        return run;
    }
    // Output also requires the run to succeed, and on failure reports the error together with the
    // body.
    QString Output(const QString& vars, const QString& body) {
        const TRun run = Run(vars, body);
        EXPECT_TRUE(run.Ok) << run.Error.toStdString() << "\n" << body.toStdString();
        return run.Printed;
    }
    // Reads through its own handle on the file, so it sees only what has been committed.
    QString Scalar(const QString& sql) { return testsupport::SQLiteFile(file).scalar(sql); }
    // Doubles embedded quotes for a Pascal literal; for example, it's becomes 'it''s'.
    QString Literal(const QString& text) { return "'" + QString(text).replace("'", "''") + "'"; }

    testsupport::TempDir temp;
    QString file;
    TQNSQLiteDatabase db, memory, keyed;
    TQNSQLiteDatabase* currentDb = &db;
    std::vector<TDataSet*> displayed;
    std::vector<int> displayedRows;
};

// Script variables shared by most tests.
const char* const QueryVars = "Db: TSQLiteDatabase; Q: TSQLiteQuery; F: TField;";

} // namespace

// Queries read through Fields and FieldByName; a script's own database is created with the
// script defaults.
TEST_F(PasDB, ReadsAndCreates) {
    // The loop writes "1=one 2=two ", then FieldCount 2, the SQL text unchanged and True for the
    // connection.
    EXPECT_EQ(
        Output(QueryVars,
               "Db := GetDatabase('main'); Q := TSQLiteQuery.Create(nil); Q.Database := Db;"
               "Q.SQL := 'select * from t order by id'; Q.Open;"
               "while not Q.Eof do begin"
               "  Write(Q.Fields[0].AsString + '=' + Q.FieldByName('name').AsString + ' ');"
               "  Q.Next; end;"
               "Write(IntToStr(Q.FieldCount) + Q.SQL + BoolToStr(Q.Database.Connected, True));"
               "Q.Free"),
        QStringLiteral("1=one 2=two 2select * from t order by idTrue"));

    // The script creates this file itself, so its settings are the script defaults checked below.
    const QString created = temp.file(QStringLiteral("new.db"));
    EXPECT_EQ(
        Output(QueryVars, "Db := TSQLiteDatabase.Create(nil); Db.FileName := " + Literal(created) +
                              "; Db.CreateDatabase; Db.Connected := True;"
                              "Db.Execute('create table x(a)'); Db.BeginTransaction;"
                              "Db.Execute('insert into x values (1)');"
                              "Write(BoolToStr(Db.InTransaction, True)); Db.Commit;"
                              "Write(ExtractFileName(Db.FileName))"),
        QStringLiteral("Truenew.db"));
    testsupport::SQLiteFile check(created);
    EXPECT_EQ(check.scalar(QStringLiteral("pragma page_size")), QStringLiteral("1024"));
    EXPECT_EQ(check.scalar(QStringLiteral("pragma encoding")), QStringLiteral("UTF-8"));
    EXPECT_EQ(check.scalar(QStringLiteral("select count(*) from x")), QStringLiteral("1"));
}

// AsString gives what the field itself gives for every storage class a column may hold:
// NULLs, ASCII, non-ASCII and invalid UTF-8 text, text longer than a short value, integers at
// their limits, reals with and without an exponent, values of another class than their
// column's.
TEST_F(PasDB, AsStringIsTheFieldsText) {
    // Several rows put values into columns of another declared type, such as 'abc' in an integer
    // column and 'big' in a bigint column.
    db.Execute(QStringLiteral(
        "create table v(i integer, b bigint, w varchar(10), x text, r real, m numeric(8, 2), "
        "o blob);"
        "insert into v values (null, null, null, null, null, null, null);"
        "insert into v values (0, 9223372036854775807, '', 'caf' || char(233), 0.0, 0, x'');"
        "insert into v values (-7, -9223372036854775808, 'ascii', cast(x'ff41c3' as text), "
        "1.0 / 3, 123456.78, x'00ff');"
        "insert into v values ('abc', 2.5e-7, 12, x'4142', -2.5e20, 'z', 'text');"
        "insert into v values (42, 'big', 1.5, char(8364), 1.5e-5, 1e300, 7);"));
    // 300 ASCII characters and 129 two-byte characters give text longer than a short value.
    db.Execute(QStringLiteral("insert into v(i, x, w) values (1, '%1', '%2')")
                   .arg(QString(300, QLatin1Char('a')), QString(129, QChar(0x00e9))));

    // The expected text comes from TQNQuery directly, so the script's AsString must match the
    // field's own text exactly.
    QString expected;
    TQNQuery q;
    q.SetDatabase(&db);
    q.SQL().SetText(QStringLiteral("select * from v"));
    q.Open();
    for (; !q.Eof(); q.Next())
        for (const auto& field : q.Fields())
            expected += field->AsString() + QLatin1Char('|');
    q.Close();

    EXPECT_EQ(Output(QStringLiteral("Q: TSQLiteQuery; I: Integer;"),
                     "Q := TSQLiteQuery.Create(nil); Q.Database := GetDatabase('main');"
                     "Q.SQL := 'select * from v'; Q.Open;"
                     "while not Q.Eof do begin"
                     "  for I := 0 to Q.FieldCount - 1 do Write(Q.Fields[I].AsString + '|');"
                     "  Q.Next; end;"
                     "Q.Free"),
              expected);
}

// The main window's connection, borrowed: what the user's connection holds is visible, and
// the script cannot free, close, retarget or recreate it.
TEST_F(PasDB, CurrentDatabaseIsTheUsersConnection) {
    // With the in-memory database as current, the query on m returns 42.
    currentDb = &memory;
    EXPECT_EQ(Output(QueryVars, "Db := GetCurrentDatabase; Q := TSQLiteQuery.Create(nil);"
                                "Q.Database := Db; Q.SQL := 'select a from m'; Q.Open;"
                                "Write(Q.Fields[0].AsString)"),
              QStringLiteral("42"));

    currentDb = &db;
    // The open transaction, its uncommitted row 3 and the temp table are visible only on this
    // connection. The script shares the connection, so it sees row 3 and tmp. The count is 3 rows
    // times 0 rows in tmp, giving 0.
    db.BeginTransaction();
    db.Execute(QStringLiteral("insert into t values (3, 'uncommitted')"));
    db.Execute(QStringLiteral("create temp table tmp(a)"));
    EXPECT_EQ(Output(QueryVars, "Db := GetCurrentDatabase; Q := TSQLiteQuery.Create(nil);"
                                "Q.Database := Db; Q.SQL := 'select count(*) from t, tmp'; Q.Open;"
                                "Write(Q.Fields[0].AsString + BoolToStr(Db.InTransaction, True));"
                                "Db.Execute('insert into t values (4, ''script'')')"),
              QStringLiteral("0True"));
    // The rollback drops both row 3 and the script's row 4, which ran inside the same transaction,
    // leaving 2.
    db.Rollback();
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from t")), QStringLiteral("2"));

    struct TCase {
        const char* Body;
        const char* Expected;
    };
    // Each body must raise inside the script, where the except block writes the message. An empty
    // Expected accepts any non-empty message.
    const TCase refused[] = {
        {"Db.FileName := 'other.db'", "The database belongs to the main window"},
        {"Db.CreateDatabase", "The database belongs to the main window"},
        {"Db.Connected := False; Db.Execute('select 1')", "The object was freed or released"},
        {"Db.Free; Db.Execute('select 1')", "The object was freed or released"},
        {"TObject(Db).Free; Write(Db.FileName)", "The object was freed or released"},
        {"Db.DRIVERDLL := 'x.so'", ""},
    };
    for (const TCase& c : refused) {
        const TRun run = Run(QueryVars, QStringLiteral("Db := GetCurrentDatabase; try ") + c.Body +
                                            " except Write(ExceptionParam) end");
        EXPECT_TRUE(run.Ok) << c.Body << run.Error.toStdString();
        if (*c.Expected) {
            EXPECT_EQ(run.Printed, QLatin1String(c.Expected)) << c.Body;
        }
        EXPECT_FALSE(run.Printed.isEmpty()) << c.Body;
        // After every refused case the user's connection is still open and still points at the
        // same file.
        EXPECT_TRUE(db.Connected()) << c.Body;
        EXPECT_EQ(db.FileName(), file) << c.Body;
    }
    // After all of that the main window's connection works as before.
    db.Execute(QStringLiteral("insert into t values (5, 'after')"));
    // The two original rows plus row 5 give 3.
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from t")), QStringLiteral("3"));
}

// The script's own objects: freed once whichever way the script frees them, unusable after,
// freed by the run when the script leaves them (ASan and LSan watch these).
TEST_F(PasDB, OwnObjectsAreFreedExactlyOnce) {
    struct TCase {
        const char* Body;
        const char* Expected;
    };
    // Covers a double free through two paths, a query owned by its database, a field outliving its
    // query, a field surviving a close and reopen, nil arguments and a repeated Free.
    const TCase cases[] = {
        {"Db := TSQLiteDatabase.Create(nil); TObject(Db).Free; Db.Free;"
         "try Db.Execute('select 1') except Write(ExceptionParam) end",
         "The object was freed or released"},
        {"Db := TSQLiteDatabase.Create(nil); Db.FileName := ':memory:'; Db.Connected := True;"
         "Q := TSQLiteQuery.Create(Db); Q.Database := Db; Q.SQL := 'select 1 as a'; Q.Open;"
         "Write(Q.FieldByName('a').AsString)",
         "1"},
        {"Db := GetDatabase('main'); Q := TSQLiteQuery.Create(nil); Q.Database := Db;"
         "Q.SQL := 'select name from t order by id'; Q.Open; F := Q.FieldByName('name');"
         "Q.Free; try Write(F.AsString) except Write(ExceptionParam) end",
         "The object was freed or released"},
        {"Db := GetDatabase('main'); Q := TSQLiteQuery.Create(nil); Q.Database := Db;"
         "Q.SQL := 'select name from t order by id'; Q.Open; F := Q.FieldByName('name');"
         "Q.Close; try Write(F.AsString) except Write('closed|') end;"
         "Q.Open; Q.Next; Write(F.AsString)",
         "closed|two"},
        {"Write(BoolToStr(GetDatabase('nosuch') = nil, True)); DisplayData(nil)", "True"},
        {"Db := TSQLiteDatabase.Create(nil); Write(Db.ClassName); Db.Free; Db.Free",
         "TSQLiteDatabase"},
    };
    // Each case runs separately, so Run's object-count check applies to each one.
    for (const TCase& c : cases)
        EXPECT_EQ(Output(QueryVars, QString::fromUtf8(c.Body)), QLatin1String(c.Expected))
            << c.Body;
    // Only the DisplayData(nil) case displays anything, so exactly one entry is recorded and it is
    // nil.
    ASSERT_EQ(displayed.size(), 1u);
    EXPECT_EQ(displayed[0], nullptr);
    EXPECT_TRUE(db.Connected());
}

TEST_F(PasDB, DisplayDataAndKeyedDatabase) {
    EXPECT_EQ(Output(QueryVars, "Q := TSQLiteQuery.Create(nil); Q.Database := GetDatabase('main');"
                                "Q.SQL := 'select * from t'; Q.Open; DisplayData(Q)"),
              QString());
    ASSERT_EQ(displayed.size(), 1u);
    EXPECT_NE(displayed[0], nullptr);
    // t holds two rows at this point.
    EXPECT_EQ(displayedRows[0], 2);

    if (!keyed.Connected())
        GTEST_SKIP() << "the page codec is not built in";
    EXPECT_EQ(Output(QueryVars, "Q := TSQLiteQuery.Create(nil); Q.Database := GetDatabase('keyed');"
                                "Q.SQL := 'select v from k'; Q.Open; Write(Q.Fields[0].AsString)"),
              QStringLiteral("hidden"));
}

// A database made outside any run belongs to its maker.
TEST_F(PasDB, DatabaseMadeOutsideARunIsNotRegistered) {
    TSQLiteDatabase own;
    own.SetFileName(QStringLiteral(":memory:"));
    own.Open();
    EXPECT_TRUE(own.Connected());
    // No script is running here, so there is no running instance for the database to register
    // with.
    EXPECT_EQ(TPasScript::GetRunningInstance(), nullptr);
}

// A query reopened with other SQL: the field looked up by name belongs to the new columns,
// although the old field's object may be reused at the same place.
TEST_F(PasDB, FieldByNameAfterTheQueryIsReopenedWithOtherColumns) {
    // The second lookup must find column b of the new SQL, writing "2" after the first query's
    // "1".
    const TRun run = Run(QStringLiteral("Q: TSQLiteQuery;"),
                         QStringLiteral("  Q := TSQLiteQuery.Create(nil);\n"
                                        "  Q.Database := GetDatabase('main');\n"
                                        "  Q.SQL := 'select 1 as a';\n"
                                        "  Q.Open;\n"
                                        "  Write(Q.FieldByName('a').AsString);\n"
                                        "  Q.Close;\n"
                                        "  Q.SQL := 'select 2 as b';\n"
                                        "  Q.Open;\n"
                                        "  Write(Q.FieldByName('b').AsString);\n"
                                        "  Q.Free;"));
    EXPECT_TRUE(run.Ok) << run.Error.toStdString();
    EXPECT_EQ(run.Printed, QStringLiteral("12"));
}
