/*
 * Runs the core database class against a fake driver that records each prepare, bind, execute and
 * handle release as a line of text, so each test compares that log with an expected sequence. The
 * fixture opens a connection under an alias and clears the log, so only the call under test
 * appears in it. A cursor recorder puts get and set callbacks into the process-wide screen cursor
 * hook and records each set, so tests can check that the wait cursor is shown and then restored.
 * Later tests cover the read-only rule, the base class defaults, table creation, copying of field
 * definitions, and the in-memory record set.
 */
#include "quenta/core/QNDatabase.h"

#include "fakedriver/FakeDatabase.h"
#include "platform/db/Params.h"
#include "quenta/core/QNObjectDefs.h"
#include "quenta/core/QNRecordSet.h"

#include <gtest/gtest.h>

namespace {

// Records what statement execution does to the screen cursor.
class CursorRecorder {
public:
    // Installs callbacks into the process-wide ScreenCursorHook. The lambdas capture this, so the
    // recorder must outlive every Execute call that can touch the cursor.
    CursorRecorder() {
        ScreenCursorHook.GetCursor = [this] { return FCursor; };
        ScreenCursorHook.SetCursor = [this](TCursor cursor) {
            FCursor = cursor;
            Changes.append(cursor);
        };
    }
    // Empties the hook so later code never calls into a destroyed recorder.
    ~CursorRecorder() { ScreenCursorHook = {}; }
    TCursor Current() const { return FCursor; }
    // Changes the held cursor without recording it, so a test can set a starting value that the
    // restore step must bring back.
    void Set(TCursor cursor) { FCursor = cursor; }
    // Every cursor value set through the hook, in call order.
    QList<TCursor> Changes;

private:
    // Starts at crDefault, which is the value the wait-cursor test expects to be restored.
    TCursor FCursor = crDefault;
};

struct ConnectedFake : ::testing::Test {
    // Opening under an alias lets the failure tests check that errors carry the alias. Clearing
    // the log drops whatever the open itself logged.
    ConnectedFake() {
        db.SetAliasName("Main DB");
        db.Open();
        db.Log.clear();
    }
    TFakeDatabase db;
};

// One parameter list is bound to each of the three semicolon-separated statements. The last
// statement needs no trailing semicolon, and the handle is freed once, after the last execute.
TEST_F(ConnectedFake, ExecuteRunsEveryStatementAgainstTheSameParameters) {
    TParams params;
    params.CreateParam(ftInteger, "id", ptInput)->SetAsInteger(7);
    db.Execute("delete from a where id = :id; delete from b where id = :id;update c set x = :id",
               &params);
    EXPECT_EQ(
        db.Log,
        (QStringList{
            "prepare delete from a where id = :id", "bind delete from a where id = :id (id=7)",
            "execute delete from a where id = :id", "prepare delete from b where id = :id",
            "bind delete from b where id = :id (id=7)", "execute delete from b where id = :id",
            "prepare update c set x = :id", "bind update c set x = :id (id=7)",
            "execute update c set x = :id", "free handle"}));
}

// An empty parameter list logs no bind step, the same as a call with no list at all.
TEST_F(ConnectedFake, ExecuteWithoutParametersOrStatements) {
    TParams empty;
    db.Execute("insert into t values (1)", &empty);
    db.Execute("select 1");
    EXPECT_EQ(db.Log,
              (QStringList{"prepare insert into t values (1)", "execute insert into t values (1)",
                           "free handle", "prepare select 1", "execute select 1", "free handle"}));
    // Clearing the log first isolates the case of text made only of blanks and semicolons, which
    // still logs the handle release.
    db.Log.clear();
    db.Execute("  ;  ; ");
    EXPECT_EQ(db.Log, (QStringList{"free handle"})) << "no statement: nothing is prepared";
}

// Failure keys join the driver step and the statement text. The second insert fails, so the third
// statement is never prepared.
TEST_F(ConnectedFake, FailingStatementFreesTheHandleAndRestoresTheCursor) {
    CursorRecorder cursor;
    // A starting cursor other than crDefault shows that the restore step returns to the saved
    // value.
    cursor.Set(5);
    db.Failures["ExecuteNext:insert into t values (2)"] = "UNIQUE constraint failed: t.id";
    try {
        db.Execute("insert into t values (1); insert into t values (2); insert into t values (3)");
        FAIL() << "no exception";
    } catch (const EFakeDatabaseError& e) {
        EXPECT_EQ(e.message(), "UNIQUE constraint failed: t.id");
        // The error carries the database alias as a named parameter.
        EXPECT_EQ(e.param("Database Alias"), "Main DB");
    }
    // The statement before the failing one stays executed; the rest never runs.
    EXPECT_EQ(db.Log,
              (QStringList{"prepare insert into t values (1)", "execute insert into t values (1)",
                           "prepare insert into t values (2)", "free handle"}));
    // The cursor goes to the hourglass once and comes back to 5 even though the call threw.
    EXPECT_EQ(cursor.Changes, (QList<TCursor>{crHourGlass, 5}));
    EXPECT_EQ(cursor.Current(), 5);

    // A failing prepare is handled the same way.
    db.Log.clear();
    cursor.Changes.clear();
    // Keyed on the Prepare step, so the statement fails before anything executes.
    db.Failures["Prepare:bad sql"] = "near \"bad\": syntax error";
    EXPECT_THROW(db.Execute("bad sql"), EFakeDatabaseError);
    EXPECT_EQ(db.Log.last(), "free handle");
    // The recorder still holds 5 from the first part, so the same pair of changes is expected.
    EXPECT_EQ(cursor.Changes, (QList<TCursor>{crHourGlass, 5}));
}

// The wait cursor is on by default: each Execute sets the hourglass and then the previous cursor.
// Turning it off leaves the hook untouched.
TEST_F(ConnectedFake, WaitCursorOnlyWhenAsked) {
    CursorRecorder cursor;
    db.Execute("select 1");
    EXPECT_EQ(cursor.Changes, (QList<TCursor>{crHourGlass, crDefault}));
    cursor.Changes.clear();
    db.SetShowWaitCursor(false);
    db.Execute("select 1");
    EXPECT_TRUE(cursor.Changes.isEmpty());
    // A new instance checks the default without the fixture's setup.
    EXPECT_TRUE(TFakeDatabase().ShowWaitCursor()) << "on after creation";
}

// Without Open, Execute raises before preparing anything and before touching the cursor, yet the
// error still names the alias.
TEST(QNDatabase, NotConnectedRaisesTheDriversException) {
    CursorRecorder cursor;
    TFakeDatabase db;
    db.SetAliasName("closed");
    try {
        db.Execute("select 1");
        FAIL() << "no exception";
    } catch (const EFakeDatabaseError& e) {
        EXPECT_EQ(e.message(), "Database not connected.");
        EXPECT_EQ(e.param("Database Alias"), "closed");
    }
    EXPECT_TRUE(db.Log.isEmpty()) << "nothing was prepared";
    EXPECT_TRUE(cursor.Changes.isEmpty());
}

// ReadOnly can be changed freely while closed. Once open, setting it raises a plain Exception
// rather than the driver's error, and the value stays unchanged.
TEST(QNDatabase, ReadOnlyChangesOnlyWhileDisconnected) {
    TFakeDatabase db;
    EXPECT_FALSE(db.ReadOnly());
    db.SetReadOnly(true);
    EXPECT_TRUE(db.ReadOnly());
    db.SetReadOnly(false);
    db.Open();
    try {
        db.SetReadOnly(true);
        FAIL() << "no exception";
    } catch (const EFakeDatabaseError&) {
        FAIL() << "a plain exception is expected";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), "Cannot set ReadOnly while connected");
    }
    EXPECT_FALSE(db.ReadOnly());
}

// The qualified call reaches the base GetStringValue, which gives empty text. Filters pass through
// unchanged. FormatFieldsList splits on semicolons, trims, drops quotes or brackets and wraps each
// name in brackets, so " d " becomes "[d]" and "\"e\"" becomes "[e]".
TEST(QNDatabase, BaseOperations) {
    TFakeDatabase db;
    EXPECT_EQ(db.TQNDatabase::GetStringValue("select 1"), "");
    EXPECT_EQ(db.FixFilterExpression("a = 1", nullptr), "a = 1");
    for (TFieldType type : {ftString, ftLargeint, ftBlob, ftUnknown})
        EXPECT_EQ(db.GetFieldClass(type), DefaultFieldClass(type));
    EXPECT_EQ(db.FormatFieldsList("a;[b c]; d ;\"e\""), "[a], [b c], [d], [e]");
    EXPECT_EQ(db.RecDataClass(), &MakeRecData<TQNRecData>);
    // Empty input gives empty output, not a lone pair of brackets.
    EXPECT_EQ(db.FormatFieldsList(""), "");
}

// The definition becomes one CREATE TABLE statement with bracketed names and a CR LF plus a
// two-space indent before each column, and it runs like any other text.
TEST_F(ConnectedFake, CreateTableRunsTheDefinitionsText) {
    TQNTableDef def("t");
    def.AddField("a", "INT");
    db.CreateTable(def, true, true, false);
    EXPECT_EQ(db.Log, (QStringList{"prepare CREATE TABLE [t] (\r\n  [a] INT)",
                                   "execute CREATE TABLE [t] (\r\n  [a] INT)", "free handle"}));
}

// Assign copies the SQL-specific members together with the name and the type.
TEST(QNDatabase, FieldDefCopiesItsSQLDetails) {
    QNDatabase::TQNFieldDef source;
    source.SetName("price");
    source.SetDataType(ftFloat);
    source.FullSQLType = "NUMERIC(10,2)";
    source.SQLType = "NUMERIC";
    source.DefaultValue = "0";
    source.OriginalFieldName = "Price";
    QNDatabase::TQNFieldDef copy;
    copy.Assign(source);
    EXPECT_EQ(copy.Name(), "price");
    EXPECT_EQ(copy.DataType(), ftFloat);
    EXPECT_EQ(copy.FullSQLType, "NUMERIC(10,2)");
    EXPECT_EQ(copy.SQLType, "NUMERIC");
    EXPECT_EQ(copy.DefaultValue, "0");
    EXPECT_EQ(copy.OriginalFieldName, "Price");
    TFieldDef plain;
    plain.SetName("other");
    // A plain field definition has none of the SQL members, and its name still replaces the copy's
    // name.
    copy.Assign(plain);
    EXPECT_EQ(copy.Name(), "other");
}

// --- record sets ------------------------------------------------------------------------

TEST(RecordSet, RowsHoldOneValuePerColumn) {
    // Append adds a row with one empty string per column.
    IRecordSetPtr rs = CreateRecordSet();
    rs->AddField("name");
    rs->AddField("type");
    rs->Append();
    EXPECT_EQ(rs->GetRecordCount(), 1);
    EXPECT_EQ(rs->GetRecs()[0], (QStringList{"", ""}));
    // Name lookups ignore case, so "TYPE" and "Name" find the lower-case columns.
    rs->SetValueByName(0, "TYPE", "table");
    rs->SetValue(0, 0, "t1");
    EXPECT_EQ(rs->GetValue(0, 1), "table");
    EXPECT_EQ(rs->GetValueByName(0, "Name"), "t1");
    try {
        // Columns are fixed once any row exists. Only the start of the message is fixed, so the
        // check is a prefix match.
        rs->AddField("late");
        FAIL() << "no exception";
    } catch (const EAssertionFailed& e) {
        EXPECT_TRUE(e.message().startsWith(
            "TRecordSet: Adding column is not allowed if result set not empty."))
            << e.message().toStdString();
    }
    EXPECT_EQ(rs->GetNames(), (QStringList{"name", "type"}));
    // Clear removes columns as well as rows, so a new column list can start from scratch.
    rs->Clear();
    EXPECT_EQ(rs->GetRecordCount(), 0);
    rs->AddField("again");
    EXPECT_EQ(rs->GetNames(), QStringList{"again"});
}

TEST(RecordSet, BadAddressesAreAssertionFailures) {
    IRecordSetPtr rs = CreateRecordSet();
    rs->AddField("a");
    rs->Append();
    // Runs the call and returns the first two words of an assertion message, or a marker text when
    // nothing is thrown.
    const auto assertion = [](auto&& call) {
        try {
            call();
            return QString("no exception");
        } catch (const EAssertionFailed& e) {
            return e.message().section(' ', 0, 1);
        }
    };
    // Row 1 is past the only row, row -1 is negative and column 1 is past the only column. Unknown
    // names fail the same way.
    EXPECT_EQ(assertion([&] { rs->GetValue(1, 0); }), "Assertion failure");
    EXPECT_EQ(assertion([&] { rs->GetValue(-1, 0); }), "Assertion failure");
    EXPECT_EQ(assertion([&] { rs->GetValue(0, 1); }), "Assertion failure");
    EXPECT_EQ(assertion([&] { rs->SetValue(0, -1, "x"); }), "Assertion failure");
    EXPECT_EQ(assertion([&] { rs->GetValueByName(0, "b"); }), "Assertion failure");
    EXPECT_EQ(assertion([&] { rs->SetValueByName(0, "b", "x"); }), "Assertion failure");
}

// The record set stays alive while any shared pointer remains. Dropping the first copy leaves the
// second one holding it until the block ends.
TEST(RecordSet, LivesAsLongAsAReferenceHoldsIt) {
    std::weak_ptr<IRecordSet> watch;
    {
        IRecordSetPtr first = CreateRecordSet();
        watch = first;
        IRecordSetPtr second = first;
        first.reset();
        EXPECT_FALSE(watch.expired());
    }
    EXPECT_TRUE(watch.expired());
}

} // namespace
