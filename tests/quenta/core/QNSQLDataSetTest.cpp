/*
 * Tests the SQL dataset that rewrites a select so each row carries its rowid as a key, which lets
 * edits, deletes and inserts be written back to the fake database. The fixture connects a fake
 * with bracket quoting and type mappings for INTEGER, VARCHAR and BLOB; tests add rows, open a
 * select through OpenOn and then compare the rewritten CurrentSQL, the key fields, the editability
 * and the fake's Log. Several tests use 1500 rows so that the result is read in windows: they
 * check the record count estimate, refetching on scroll back, and appends that land at the end
 * without reading the whole result. Other tests cover state errors, work without a database,
 * ExecSQL over several statements, LIKE evaluated by the database, order clauses and blobs loaded
 * on demand.
 */
#include "quenta/core/QNSQLDataSet.h"

#include "fakedriver/FakeDatabase.h"
#include "quenta/core/QNBufferedData.h"
#include "quenta/sql/QNQuoteTools.h"
#include "support/QtPrinters.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// A connected fake with table t (id, name, data) and table u (id, t_id).
struct SQLDataSetTest : ::testing::Test {
    SQLDataSetTest() {
        // Bracket quoting is why the rewritten selects read [t].[id] and not a bare t.id.
        SetQuotes(QStringLiteral("[]"));
        db.TypeMappings.AddTypeMapping("INTEGER", ftLargeint);
        db.TypeMappings.AddTypeMapping("VARCHAR", ftWideString);
        db.TypeMappings.AddTypeMapping("BLOB", ftBlob);
        db.AddTable("t", {TFakeDatabase::Field("id", "INTEGER"),
                          TFakeDatabase::Field("name", "VARCHAR(40)"),
                          TFakeDatabase::Field("data", "BLOB")});
        db.AddTable(
            "u", {TFakeDatabase::Field("id", "INTEGER"), TFakeDatabase::Field("t_id", "INTEGER")});
        db.Open();
        ds.SetDatabase(&db);
    }
    void AddRows(int count) {
        // Row i gets id i, name n followed by i and data blob followed by i, so row 1 holds n1 and
        // blob1.
        for (int i = 1; i <= count; ++i)
            db.AddRow("t", {{"id", Variant(qint64(i))},
                            {"name", Variant(QStringLiteral("n%1").arg(i))},
                            {"data", Variant(QByteArray("blob") + QByteArray::number(i))}});
    }
    void OpenOn(const QString& sql) {
        // The log is cleared after setting the text and before Open, so it holds only the entries
        // of the open.
        ds.SetSQLStr(sql);
        db.Log.clear();
        ds.Open();
    }
    // The regular expression keeps window loads such as load 0 512 and drops the load field
    // entries written for single blobs.
    QStringList Loads() const { return db.Log.filter(QRegularExpression("^load \\d")); }

    TFakeDatabase db;
    TQNSQLDataSet ds;
};

TEST_F(SQLDataSetTest, SimpleSelectFetchesTheRowIDHiddenAndIsEditable) {
    AddRows(3);
    OpenOn("select * from t");
    // Each selected column is qualified and aliased, and the rowid is added under a hidden alias;
    // the double space before from is part of the expected text.
    EXPECT_EQ(ds.CurrentSQL(), "select [t].[id] [id], [t].[name] [name], [t].[data] [data], "
                               "[t].[rowid] [kestrane__t_rowid_0]  from t");
    EXPECT_EQ(ds.KeyFieldNames(), "kestrane__t_rowid_0");
    EXPECT_EQ(ds.OriginKeyFieldNames(), "rowid");
    EXPECT_EQ(ds.InternalTableName(), "t");
    EXPECT_TRUE(ds.CanModify());
    // Three table columns plus the added rowid column make four fields.
    ASSERT_EQ(ds.FieldCount(), 4);
    EXPECT_FALSE(ds.FieldByName("kestrane__t_rowid_0")->Visible());
    EXPECT_TRUE(ds.FieldByName("name")->Visible());
    const int hidden = ds.FieldDefs().IndexOf("kestrane__t_rowid_0");
    ASSERT_GE(hidden, 0);
    EXPECT_TRUE(ds.FieldDefs()[hidden]->Attributes().testFlag(TFieldAttribute::HiddenCol));
    EXPECT_EQ(ds.FieldByName("name")->AsString(), "n1");
    EXPECT_EQ(ds.FieldByName("kestrane__t_rowid_0")->AsLargeInt(), 1);
    EXPECT_EQ(ds.GetOriginFieldName(ds.FieldByName("kestrane__t_rowid_0")), "rowid");
}

TEST_F(SQLDataSetTest, PersistentFieldsChooseTheColumnsAndGetTheHiddenKey) {
    AddRows(2);
    std::unique_ptr<TField> name = DefaultFieldClass(ftWideString)();
    name->SetFieldName("name");
    name->SetDataType(ftWideString);
    name->SetSize(40);
    ds.Fields().Add(std::move(name));
    // Only name is persistent, so the rewrite selects name and appends the hidden rowid after it;
    // id and data are left out.
    OpenOn("select * from t");
    EXPECT_EQ(ds.CurrentSQL(),
              "select [t].[name] [name], [t].[rowid] [kestrane__t_rowid_0]  from t");
    ASSERT_EQ(ds.FieldCount(), 2);
    EXPECT_FALSE(ds.Fields()[1]->Visible());
    EXPECT_EQ(ds.Fields()[1]->FieldName(), "kestrane__t_rowid_0");
    EXPECT_EQ(ds.FieldByName("name")->AsString(), "n1");
    ds.Next();
    ds.Edit();
    ds.FieldByName("name")->SetAsString("second");
    // The post goes through the hidden rowid of the second row, so rows[1] of t is the row
    // changed.
    ds.Post();
    EXPECT_EQ(db.FindObject("t")->rows[1].value("name").toString(), "second");
}

TEST_F(SQLDataSetTest, TypesTheDatabaseCannotStore) {
    EXPECT_EQ(ds.DataTypeToSupportedDataType(ftLargeint), ftLargeint);
    EXPECT_EQ(ds.DataTypeToSupportedDataType(ftWideMemo), ftWideMemo); // stored as VARCHAR
    // No mapping stores a float, so the answer is ftUnknown.
    EXPECT_EQ(ds.DataTypeToSupportedDataType(ftFloat), ftUnknown);
    db.TypeMappings.Clear();
    // With all mappings cleared, both wide types fall back to ftString.
    EXPECT_EQ(ds.DataTypeToSupportedDataType(ftWideString), ftString);
    EXPECT_EQ(ds.DataTypeToSupportedDataType(ftWideMemo), ftString);
}

TEST_F(SQLDataSetTest, FriendlyNamesKeepLettersDigitsUnderscoresAndNonASCII) {
    // The space and the hyphen are dropped, leaving letters and digits: my table-1 gives mytable1.
    EXPECT_EQ(FriendlyIdentifier("my table-1"), "mytable1");
    EXPECT_EQ(FriendlyIdentifier(QString::fromUtf8("t\xC3\xA4 [x]")),
              QString::fromUtf8("t\xC3\xA4x"));
    EXPECT_EQ(FriendlyIdentifier("a_b"), "a_b");
}

TEST_F(SQLDataSetTest, SelectedRowIDIsTheKeyWithoutAHiddenColumn) {
    AddRows(2);
    OpenOn("select rowid, name from t");
    // rowid is already selected, so it becomes the key and no hidden column is added.
    EXPECT_EQ(ds.CurrentSQL(), "select [t].[rowid] [rowid], [t].[name] [name]  from t");
    EXPECT_EQ(ds.KeyFieldNames(), "rowid");
    EXPECT_TRUE(ds.CanModify());
}

struct EditabilityCase {
    const char* sql;
    bool rewritten;
    bool editable;
};

TEST_F(SQLDataSetTest, EditabilityDecision) {
    AddRows(2);
    const EditabilityCase cases[] = {
        {"select * from t", true, true},
        {"select t.id, u.id from t, u", false, false}, // two source tables
        {"select name from t group by name", false, false},
        {"select name, count(*) from t group by name having count(*) > 1", false, false},
        {"select distinct name from t", false, false},
        {"select id + 1 from t", false, false}, // an expression: not simple
        {"select name from t union select name from t", false, false},
        // Grouping in a subquery: the rows are still rows of t.
        {"select name from t where id in (select t_id from u group by t_id)", true, true},
    };
    for (const EditabilityCase& c : cases) {
        SCOPED_TRACE(c.sql);
        OpenOn(c.sql);
        // In every case, a statement is rewritten exactly when it is editable, and key fields are
        // empty exactly when it is not.
        EXPECT_EQ(ds.CurrentSQL() != c.sql, c.rewritten) << ds.CurrentSQL().toStdString();
        EXPECT_EQ(ds.CanModify(), c.editable);
        EXPECT_EQ(ds.KeyFieldNames().isEmpty(), !c.editable);
        ds.Close();
    }
}

TEST_F(SQLDataSetTest, ReadOnlyTableOrNoPreprocessingIsNotEditable) {
    AddRows(1);
    db.ReadOnlyTables << "t";
    OpenOn("select * from t");
    // The read-only table still gets the rewrite; only the permission to modify is withdrawn.
    EXPECT_NE(ds.CurrentSQL(), "select * from t");
    EXPECT_FALSE(ds.CanModify());
    ds.Close();
    db.ReadOnlyTables.clear();
    ds.SetAllowPreprocess(false);
    // With preprocessing off, the text runs as written and there is no rowid key, yet the rows
    // still read normally.
    OpenOn("select * from t");
    EXPECT_EQ(ds.CurrentSQL(), "select * from t");
    EXPECT_FALSE(ds.CanModify());
    EXPECT_EQ(ds.FieldByName("name")->AsString(), "n1");
}

TEST_F(SQLDataSetTest, FailingRewriteRunsTheStatementAsWritten) {
    AddRows(1);
    // The failure key makes the field information lookup throw, so the rewrite cannot be built.
    db.Failures["GetFieldInfoFromSQL:select * from t"] = "no info";
    OpenOn("select * from t");
    EXPECT_EQ(ds.CurrentSQL(), "select * from t");
    EXPECT_FALSE(ds.CanModify());
    EXPECT_TRUE(ds.FieldInfoRecs().isEmpty());
    // The failed lookup does not stop the open: the one row is still fetched.
    EXPECT_EQ(ds.RecordCount(), 1);
}

TEST_F(SQLDataSetTest, RecordCountIsAnEstimateUntilTheEndIsFetched) {
    AddRows(1500);
    OpenOn("select * from t");
    EXPECT_FALSE(ds.ValidRecordCount());
    // Before the end is fetched, RecordCount gives 1024 for 1500 rows and ValidRecordCount is
    // false.
    EXPECT_EQ(ds.RecordCount(), 1024);
    ds.Last();
    // Last reads to the end, so the count becomes exact at 1500 and the cursor sits on row 1500.
    EXPECT_TRUE(ds.ValidRecordCount());
    EXPECT_EQ(ds.RecordCount(), 1500);
    EXPECT_EQ(ds.FieldByName("id")->AsInteger(), 1500);
    EXPECT_EQ(ds.RecNo(), 1500);
}

TEST_F(SQLDataSetTest, RecordCountingKnowsTheCountAfterTheFirstWindow) {
    AddRows(1500);
    ds.SetRecordCounting(true);
    OpenOn("select * from t");
    // With RecordCounting on, a single count entry is logged and the exact count of 1500 is known
    // right after the open.
    EXPECT_TRUE(ds.ValidRecordCount());
    EXPECT_EQ(ds.RecordCount(), 1500);
    EXPECT_EQ(db.Log.filter("count ").size(), 1);
}

TEST_F(SQLDataSetTest, ScrollingBackRefetchesTheFirstWindow) {
    AddRows(1500);
    OpenOn("select * from t");
    // Opening logs one window load and nothing else.
    EXPECT_EQ(Loads(), (QStringList{"load 0 512"}));
    ds.Last();
    const int loadsAtEnd = int(Loads().size());
    ds.First();
    EXPECT_GT(Loads().size(), loadsAtEnd);
    // Going back to the first row logs another load, equal to the one made when the dataset was
    // opened.
    EXPECT_EQ(Loads().last(), "load 0 512");
    EXPECT_EQ(ds.FieldByName("id")->AsInteger(), 1);
    int seen = 0;
    for (ds.First(); !ds.Eof(); ds.Next())
        EXPECT_EQ(ds.FieldByName("id")->AsInteger(), ++seen);
    EXPECT_EQ(seen, 1500);
}

TEST_F(SQLDataSetTest, EditIsPostedThroughTheDatabase) {
    AddRows(3);
    OpenOn("select * from t");
    ds.Next();
    ds.Edit();
    ds.FieldByName("name")->SetAsString("changed");
    ds.Post();
    EXPECT_TRUE(db.Log.contains("update t"));
    EXPECT_EQ(db.FindObject("t")->rows[1].value("name").toString(), "changed");
    EXPECT_EQ(ds.FieldByName("name")->AsString(), "changed");
    // After the post the cursor stays on the edited second row.
    EXPECT_EQ(ds.RecNo(), 2);
}

TEST_F(SQLDataSetTest, MissingRequiredValueWritesNothing) {
    AddRows(1);
    OpenOn("select * from t");
    ds.FieldByName("name")->SetRequired(true);
    ds.Edit();
    ds.FieldByName("name")->Clear();
    // With a required field cleared, Post throws before any update reaches the database.
    EXPECT_THROW(ds.Post(), EDatabaseError);
    EXPECT_FALSE(db.Log.contains("update t"));
    EXPECT_EQ(db.FindObject("t")->rows[0].value("name").toString(), "n1");
    // Cancel leaves edit state so the fixture can close the dataset.
    ds.Cancel();
}

TEST_F(SQLDataSetTest, DeleteGoesToTheDatabaseAndLowersTheCount) {
    AddRows(3);
    OpenOn("select * from t");
    // Last first makes the count exact at 3, so the expected 2 after the delete is an exact count
    // and not an estimate.
    ds.Last();
    ASSERT_EQ(ds.RecordCount(), 3);
    ds.First();
    ds.Delete();
    EXPECT_TRUE(db.Log.contains("delete t"));
    EXPECT_EQ(db.FindObject("t")->rows.size(), 2);
    EXPECT_EQ(ds.RecordCount(), 2);
    // Deleting the first row moves the cursor to the row that followed it, id 2.
    EXPECT_EQ(ds.FieldByName("id")->AsInteger(), 2);
}

TEST_F(SQLDataSetTest, AppendedRowsAreFoundAgainWithoutReadingTheResult) {
    AddRows(1500);
    OpenOn("select * from t");
    int stepped = 0;
    for (int i = 0; i < 5; ++i) {
        ds.Append();
        ds.FieldByName("name")->SetAsString(QStringLiteral("new%1").arg(i));
        ds.Post();
        EXPECT_EQ(ds.FieldByName("name")->AsString(), QStringLiteral("new%1").arg(i));
        // The fake assigns rowids after the 1500 rows, so append i gets rowid and RecNo 1501 + i:
        // 1501 to 1505.
        EXPECT_EQ(ds.FieldByName("kestrane__t_rowid_0")->AsLargeInt(), 1501 + i);
        EXPECT_EQ(ds.RecNo(), 1501 + i);
        // The first append goes to the end of the result once; the posts read nothing.
        if (i == 0)
            stepped = db.RowsStepped;
    }
    // RowsStepped is taken after the first append, so the four later appends must step no more
    // rows.
    EXPECT_EQ(db.RowsStepped, stepped) << db.Log.join("\n").toStdString();
    EXPECT_EQ(db.FindObject("t")->rows.size(), 1505);
    EXPECT_EQ(ds.RecordCount(), 1505);
}

TEST_F(SQLDataSetTest, AppendAfterTheEndIsKnownLandsAsTheLastRow) {
    AddRows(1500);
    OpenOn("select * from t");
    ds.Last();
    // The end is already known from Last, so the append that follows must land after row 1500 even
    // though the window holds the start.
    ds.First(); // the window now holds the start again
    ds.Append();
    ds.FieldByName("name")->SetAsString("last");
    ds.Post();
    EXPECT_EQ(ds.FieldByName("name")->AsString(), "last");
    EXPECT_EQ(ds.RecordCount(), 1501);
    EXPECT_EQ(ds.RecNo(), 1501);
    // One step back from the appended row reaches the last original row, id 1500.
    ds.Prior();
    EXPECT_EQ(ds.FieldByName("id")->AsInteger(), 1500);
}

TEST_F(SQLDataSetTest, InsertedRowKeepsTheCursor) {
    AddRows(3);
    OpenOn("select * from t");
    ds.Next();
    ds.Insert();
    ds.FieldByName("name")->SetAsString("between");
    ds.Post();
    EXPECT_EQ(ds.FieldByName("name")->AsString(), "between");
    // The row is inserted at the cursor, so after the post it keeps the position of row 2.
    EXPECT_EQ(ds.RecNo(), 2);
}

TEST_F(SQLDataSetTest, RefusedInsertStoresNothing) {
    AddRows(2);
    OpenOn("select * from t");
    ds.Last();
    db.RefuseInserts = true;
    ds.Append();
    ds.FieldByName("name")->SetAsString("refused");
    // With inserts refused, Post does not throw; the dataset returns to browse with no new row.
    ds.Post();
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(ds.RecordCount(), 2);
    ds.First();
    // Scanning every row checks that the refused row is not held locally either.
    for (; !ds.Eof(); ds.Next())
        EXPECT_NE(ds.FieldByName("name")->AsString(), "refused");
}

TEST_F(SQLDataSetTest, EditStateTexts) {
    AddRows(1);
    OpenOn("select * from t");
    try {
        // In browse state this check must throw with the text Not editing.
        ds.CheckEditState();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.message(), "Not editing");
    }
    ds.Edit();
    ds.FieldByName("name")->SetAsString("x");
    // Read-only is set after Edit, so the refusal comes from Post, with different texts for an
    // edit and an append.
    ds.SetReadOnly(true);
    try {
        ds.Post();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.message(), "Can not edit");
    }
    ds.Cancel();
    ds.SetReadOnly(false);
    ds.Append();
    ds.SetReadOnly(true);
    try {
        ds.Post();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.message(), "Can not insert");
    }
    ds.Cancel();
    // Neither refused post may have written anything.
    EXPECT_FALSE(db.Log.contains("update t"));
    EXPECT_FALSE(db.Log.contains("insert t"));
}

TEST_F(SQLDataSetTest, DestroyingPostsThePendingEditToTheDatabase) {
    AddRows(1);
    {
        // local is destroyed at the end of this block while still in edit state.
        TQNSQLDataSet local;
        local.SetDatabase(&db);
        local.SetSQLStr("select * from t");
        local.Open();
        local.Edit();
        local.FieldByName("name")->SetAsString("kept");
    }
    // The pending edit has reached the table when the dataset is gone.
    EXPECT_EQ(db.FindObject("t")->rows[0].value("name").toString(), "kept");
}

TEST_F(SQLDataSetTest, WithoutDatabase) {
    TQNSQLDataSet lone;
    lone.SetSQLStr("select 1");
    // Unary plus turns each captureless lambda into a plain function pointer, so both share one
    // type in the initializer list.
    for (auto action :
         {+[](TQNSQLDataSet& d) { d.Open(); }, +[](TQNSQLDataSet& d) { d.ExecSQL(); }}) {
        try {
            action(lone);
            FAIL();
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.message(), "Database not assigned.");
        }
    }
    bool result = true;
    // Without a database, CustomLike is expected to leave the result as it was.
    lone.CustomLike(Variant(QStringLiteral("a")), Variant(QStringLiteral("b")), result);
    EXPECT_TRUE(result); // left unchanged
}

TEST_F(SQLDataSetTest, ExecSQLRunsEveryStatement) {
    ds.SetSQLStr("delete from t; delete from u");
    db.Log.clear();
    ds.ExecSQL();
    // Each statement is prepared and executed in turn, and the handle is freed once at the end.
    EXPECT_EQ(db.Log,
              (QStringList{"prepare delete from t", "execute delete from t",
                           "prepare delete from u", "execute delete from u", "free handle"}));
    db.Failures["ExecuteNext:delete from t"] = "locked";
    db.Log.clear();
    // The first statement fails during execution; the error is passed on to the caller.
    EXPECT_THROW(ds.ExecSQL(), EFakeDatabaseError);
    // The handle is still freed when execution throws.
    EXPECT_EQ(db.Log.last(), "free handle");
}

TEST_F(SQLDataSetTest, CustomLikeAsksTheDatabaseWithQuotedTexts) {
    // Single quotes in both values are doubled in the probe, so the value O'Brien is written
    // 'O''Brien'.
    const QString probe = "select 'O''Brien' like 'o''%'";
    db.QueryResults[probe] = QStringList{"1"};
    db.ResultColumns[probe] = {TFakeDatabase::Field("r", "INTEGER")};
    db.ResultColumns[probe][0].DataType = ftLargeint;
    db.Log.clear();
    bool result = false;
    ds.CustomLike(Variant(QStringLiteral("O'Brien")), Variant(QStringLiteral("o'%")), result);
    EXPECT_TRUE(db.Log.contains("prepare " + probe));
    // The single result value 1 becomes true.
    EXPECT_TRUE(result);
    db.QueryResults[probe] = QStringList{"0"};
    ds.CustomLike(Variant(QStringLiteral("O'Brien")), Variant(QStringLiteral("o'%")), result);
    // The probe now returns 0 and the result is overwritten with false.
    EXPECT_FALSE(result);
}

TEST_F(SQLDataSetTest, OrderClauseRefetchesSorted) {
    AddRows(3);
    OpenOn("select * from t");
    EXPECT_TRUE(ds.Sortable()); // every row is held
    ds.Next();
    db.Log.clear();
    ds.SetOrderClause("order by name desc");
    // The clause is appended to the current rewritten SQL and prepared as a new statement.
    EXPECT_TRUE(db.Log.contains("prepare " + ds.CurrentSQL() + " order by name desc"));
    EXPECT_EQ(Loads(), (QStringList{"load 0 512"}));
    // After the refetch the cursor is on the first row again, although it was on row 2 before.
    EXPECT_EQ(ds.RecNo(), 1);
    // An order clause the database refuses is kept but not used.
    db.Failures["Prepare:" + ds.CurrentSQL() + " order by nothing"] = "no such column";
    db.Log.clear();
    ds.SetOrderClause("order by nothing");
    // With the refused clause, no window is loaded.
    EXPECT_TRUE(Loads().isEmpty());
    ds.Close();
    // Closing the dataset drops the kept clause.
    EXPECT_TRUE(ds.OrderClause().isEmpty());
}

TEST_F(SQLDataSetTest, BlobsLeftOutAreLoadedOnRequest) {
    AddRows(2);
    ds.SetCacheBlobs(false);
    OpenOn("select * from t");
    // With blob caching off, the data column is left out of the rewritten select.
    EXPECT_EQ(ds.CurrentSQL(), "select [t].[id] [id], [t].[name] [name], "
                               "[t].[rowid] [kestrane__t_rowid_0]  from t");
    TField* data = ds.FindField("data");
    // The data field still exists, though its value was never fetched.
    ASSERT_NE(data, nullptr);
    EXPECT_FALSE(ds.HasFullData(data));
    // RequestFullData fetches the value of the current row, logged as load field data.
    EXPECT_TRUE(ds.RequestFullData(data));
    EXPECT_TRUE(db.Log.contains("load field data"));
    EXPECT_EQ(data->AsBytes(), QByteArray("blob1"));
}

TEST_F(SQLDataSetTest, DisconnectingClosesAndSQLChangesUninitialize) {
    AddRows(2);
    OpenOn("select * from t");
    db.Close();
    // Closing the database closes the dataset attached to it.
    EXPECT_FALSE(ds.Active());
    db.Open();
    ds.Open();
    // Changing the SQL of an open dataset closes it and clears what the previous open derived.
    ds.SetSQLStr("select name from t");
    EXPECT_FALSE(ds.Active());
    EXPECT_TRUE(ds.CurrentSQL().isEmpty());
    EXPECT_TRUE(ds.InternalTableName().isEmpty());
}

TEST_F(SQLDataSetTest, FieldDefsWhileClosedComeFromTheRowReturningStatement) {
    ds.SetSQLStr("delete from u; select id, name from t");
    // Marking the defs as not updated makes Update read them again from the text.
    ds.FieldDefs().SetUpdated(false);
    ds.FieldDefs().Update();
    // The two columns come from the select, which is the only statement that returns rows.
    ASSERT_EQ(ds.FieldDefs().Count(), 2);
    EXPECT_EQ(ds.FieldDefs()[1]->Name(), "name");
    // Reading the field defs does not execute the statement that comes before the select.
    EXPECT_FALSE(db.Log.contains("execute delete from u"));
}

} // namespace
