/*
 * Tests for the SQLite connection's support for editing query results. They check how it picks the
 * single source table and key columns of a SELECT, and how it types the result fields. They check
 * the UPDATE, DELETE and INSERT statements it runs for a dataset's current row, and that it
 * compiles such a statement once and reuses it. The base fixture opens a database from a script,
 * and value() reads one text result. The WriteBack fixture loads a dataset before each edit, and
 * the connection then writes the current row back using the table and key found for that query.
 */
#include "SQLiteTestSupport.h"

#include "platform/db/Exceptions.h"
#include "platform/db/Params.h"
#include "quenta/core/QNObjectDefs.h"

namespace {

using KeyInfo = SQLiteConnectionTest;

// One query and the table and key text that GetKeyInfo is expected to give for it; key text lists
// bracketed column names joined by semicolons.
struct KeyCase {
    const char* sql;
    const char* table; // expected table name ("" when not even a single-table SELECT)
    const char* key;   // expected key field names ("" when not editable)
};

// Each query's results start from "unchanged", so an empty expected string proves GetKeyInfo
// cleared the output rather than leaving it alone.
TEST_F(KeyInfo, EditableResultsAndTheirKeys) {
    open("create table t(id integer primary key, a, b); "
         "create table u(x, y, z, primary key (x, y)); create index u_z on u(z); "
         "create table w(a unique, b); "
         "create table names(rowid, _rowid_, oid, k unique); "
         "create table nr(k primary key, v) without rowid; "
         "create table tx(id text primary key, v);");
    const KeyCase cases[] = {
        // The engine names the row id after an INTEGER PRIMARY KEY: that column is the key.
        {"select * from t", "t", "[id]"},
        {"select id, a from t", "t", "[id]"},
        {"select rowid, a from t", "t", "[rowid]"},
        {"select a, b from t", "t", ""}, // no key column in the result
        {"select a as a, b from t", "t", ""},
        {"select a as c, id from t", "t", ""}, // a renamed column
        {"select id as id, a from t", "t", "[id]"},
        {"select a from t group by a", "", ""},
        {"select a from t union select a from t", "", ""},
        {"select a from t where id in (select id from t)", "", ""},
        {"select * from t, u", "", ""},
        // The composite key is one key: both columns are needed.
        {"select * from u", "u", "[x];[y]"},
        {"select x, z from u", "u", ""},
        {"select x, y from u", "u", "[x];[y]"},
        {"select * from w", "w", "[a]"},
        // Every row-id alias is a column name: not editable, even with a unique index.
        {"select * from names", "names", ""},
        // A table without row ids stays read-only.
        {"select * from nr", "nr", ""},
        {"select * from tx", "tx", "[id]"},
    };
    for (const KeyCase& c : cases) {
        QString table = "unchanged", key = "unchanged";
        db.GetKeyInfo(c.sql, table, key, nullptr);
        EXPECT_EQ(table, QString::fromUtf8(c.table)) << c.sql;
        EXPECT_EQ(key, QString::fromUtf8(c.key)) << c.sql;
    }
}

// The alias expands x.* to id, a, b, and then the explicit a repeats a name, so the fourth field
// gets the FinalName "a_1" while FieldName stays "a".
TEST_F(KeyInfo, FieldInfoOfASelect) {
    open("create table t(id integer primary key, a varchar(10), b); create table u(a, c);");
    TFieldInfoRecs fields;
    TTableInfoRecs tables;
    db.GetFieldInfoFromSQL("select x.*, a from t x", fields, tables);
    ASSERT_EQ(fields.size(), 4);
    EXPECT_EQ(fields[1].FieldName, "a");
    EXPECT_EQ(fields[1].DeclaredType, "varchar(10)");
    EXPECT_EQ(fields[1].DataType, ftWideString);
    EXPECT_EQ(fields[3].FinalName, "a_1");
    ASSERT_EQ(tables.size(), 1);
    // Row id index 0 means the row id is the result's first column, since id is an INTEGER PRIMARY
    // KEY.
    EXPECT_EQ(tables[0].RowIDIndex, 0); // id is the row id
    EXPECT_EQ(tables[0].RowIDField, "id");

    // The same lists are passed again and come back with 3 fields and 2 tables, so each call
    // replaces their contents rather than appending. The unqualified c exists only in u, so it
    // resolves to table index 1. Neither table has its row id among these columns, hence -1.
    db.GetFieldInfoFromSQL("select t.a, u.c, c from t, u", fields, tables);
    ASSERT_EQ(fields.size(), 3);
    EXPECT_EQ(fields[2].TableIndex, 1); // found among u's columns
    ASSERT_EQ(tables.size(), 2);
    EXPECT_EQ(fields[1].TableIndex, 1);
    EXPECT_EQ(tables[0].RowIDIndex, -1);
    EXPECT_EQ(tables[1].RowIDIndex, -1);
    // A column of no source table cannot be typed: the analysis fails.
    EXPECT_THROW(db.GetFieldInfoFromSQL("select a, rowid from t, u", fields, tables),
                 std::exception);
}

// --- write-back through a result dataset ---

class WriteBack : public SQLiteConnectionTest {
protected:
    // Loads the rows of a result with the key found for it.
    void load(const QString& sql) {
        // Order matters: the statement is prepared and the dataset opened on it before GetKeyInfo
        // is given the dataset. Both key name lists get the found key before rows are loaded, and
        // First makes the first row current for the edits.
        handle = db.CreateSQLHandle(sql);
        db.Prepare(handle.get());
        ds.OpenOn(db, handle.get());
        QString key;
        db.GetKeyInfo(sql, table, key, &ds);
        ds.SetKeyFieldNames(key);
        ds.SetOriginKeyFieldNames(key);
        db.LoadRecords(&ds, handle.get(), 0, 1000);
        ds.First();
    }
    // The dataset and its statement handle are released before the base teardown runs.
    void TearDown() override {
        ds.Close();
        handle.reset();
        SQLiteConnectionTest::TearDown();
    }
    // Statement for the loaded query, kept alive while the dataset is open.
    std::unique_ptr<TSQLHandle> handle;
    SQLiteResultDataSet ds;
    // Table name found by GetKeyInfo in load, passed to each Perform call.
    QString table;
};

TEST_F(WriteBack, UpdateSendsOnlyModifiedFieldsByKey) {
    open("create table t(id integer primary key, a, b); "
         "insert into t values (1, 'one', 'x'), (2, 'two', 'y');");
    load("select * from t");
    ASSERT_EQ(ds.KeyFieldNames(), "[id]");
    EXPECT_EQ(db.GetKeyWhereClause(&ds), "where [id] = ?");
    ds.Next();
    QStringList statements;
    // Records the text of every statement the connection executes, so the test can see exactly
    // what an edit sent.
    db.AfterExecute = [&](QObject*, const QString& sql) { statements << sql; };
    ds.Edit();
    ds.FieldByName("a")->SetAsString("TWO");
    db.PerformUpdate(&ds, table);
    EXPECT_EQ(statements, QStringList({"update [t] set [a] = ? where [id] = ?"}));
    // The UPDATE has already run, so Cancel only discards the dataset's edit buffer; the database
    // keeps 'TWO' for row 2 and row 1 is untouched.
    ds.Cancel();
    EXPECT_EQ(value("select a || b from t where id = 2"), "TWOy");
    EXPECT_EQ(value("select a from t where id = 1"), "one");

    // Nothing changed: nothing is executed.
    statements.clear();
    // An Edit with no field assigned leaves PerformUpdate nothing to send.
    ds.Edit();
    db.PerformUpdate(&ds, table);
    ds.Cancel();
    EXPECT_TRUE(statements.isEmpty());
}

TEST_F(WriteBack, AnEditThatFindsNoRowIsReported) {
    open("create table t(id integer primary key, a); insert into t values (1, 'one');");
    load("select * from t");
    // A second connection on the same file deletes the row behind the dataset's back, so both the
    // keyed UPDATE and the keyed DELETE match zero rows and must raise.
    testsupport::SQLiteFile other(file);
    other.exec("delete from t");
    ds.Edit();
    ds.FieldByName("a")->SetAsString("lost?");
    EXPECT_THROW(db.PerformUpdate(&ds, table), ESQLiteException);
    ds.Cancel();
    EXPECT_THROW(db.PerformDelete(&ds, table), ESQLiteException);
}

TEST_F(WriteBack, DeleteByTheOldKey) {
    open("create table u(x, y, v, primary key (x, y)); "
         "insert into u values (1, 1, 'a'), (1, 2, 'b');");
    load("select * from u");
    ASSERT_EQ(ds.KeyFieldNames(), "[x];[y]");
    // The current row becomes (1, 2, 'b'); deleting it by both key columns leaves only 'a'.
    ds.Next();
    db.PerformDelete(&ds, table);
    EXPECT_EQ(value("select group_concat(v) from u"), "a");
}

TEST_F(WriteBack, ReadOnlyResultsRefuseUpdates) {
    open("create table t(a, b); insert into t values (1, 2);");
    // A computed column has no key, so both update and delete are refused; the update error text
    // is checked exactly.
    load("select a + 1 as c from t");
    EXPECT_TRUE(ds.KeyFieldNames().isEmpty());
    try {
        db.PerformUpdate(&ds, "t");
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Cannot update a read-only dataset");
    }
    EXPECT_THROW(db.PerformDelete(&ds, "t"), std::exception);
}

TEST_F(WriteBack, InsertWithRefreshReturnsTheStoredRow) {
    open("create table t(id integer primary key, a, d default 'dflt', n); "
         "create trigger tr after insert on t begin update t set n = new.a * 2 "
         "where id = new.id; end;");
    load("select * from t");
    ds.Append();
    ds.FieldByName("a")->SetAsLargeInt(21);
    // With refresh requested, the stored row is read back into the dataset: the default 'dflt',
    // the trigger's n = 21 * 2 = 42 and the assigned id 1 all appear even though only a was set.
    EXPECT_TRUE(db.PerformInsert(&ds, table, true));
    EXPECT_EQ(ds.FieldByName("d")->AsString(), "dflt");
    EXPECT_EQ(ds.FieldByName("n")->AsLargeInt(), 42);
    EXPECT_EQ(ds.FieldByName("id")->AsLargeInt(), 1);
    ds.Cancel();
    EXPECT_EQ(value("select count(*) from t"), "1");
}

TEST_F(WriteBack, InsertNullsAndEmptyRecords) {
    open("create table t(a, b default 'dflt')");
    load("select a, b from t");
    ds.Append();
    try {
        db.InsertCurrentRecord(&ds, "t", false);
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Could not insert empty record");
    }
    // With the second argument false an all-null record is rejected. With true it is inserted, and
    // b stores NULL rather than its default 'dflt', so the nulls are sent explicitly.
    db.InsertCurrentRecord(&ds, "t", true);
    EXPECT_EQ(value("select quote(a) || quote(b) from t"), "NULLNULL");
    ds.Cancel();
}

TEST_F(WriteBack, InsertIntoATableWithoutRowIDSucceeds) {
    open("create table nr(k primary key, v) without rowid");
    load("select * from nr");
    ds.Append();
    ds.FieldByName("k")->SetAsString("key");
    ds.FieldByName("v")->SetAsString("value");
    // Insert with refresh must also succeed on a table that has no row id to read the stored row
    // back by.
    EXPECT_TRUE(db.PerformInsert(&ds, "nr", true));
    ds.Cancel();
    EXPECT_EQ(value("select v from nr where k = 'key'"), "value");
}

TEST_F(WriteBack, GuidKeysKeepTheirStoredForm) {
    open("create table g(id guid primary key, v); "
         "insert into g values ('6f9619ff-8b86-d011-b42d-00c04fc964ff', 'text'); "
         "insert into g values (x'FF19966F868B11D0B42D00C04FC964FF', 'blob');");
    // Ordering by v desc makes the text-stored key current first and the blob-stored key second;
    // each update must match its row in the form it was stored in.
    load("select * from g order by v desc");
    ASSERT_EQ(ds.KeyFieldNames(), "[id]");
    for (const char* expected : {"TEXT", "BLOB"}) {
        ds.Edit();
        ds.FieldByName("v")->SetAsString(expected);
        db.PerformUpdate(&ds, table); // raises when the key does not find its row
        ds.Cancel();
        ds.Next();
    }
    EXPECT_EQ(value("select group_concat(v) from (select v from g order by rowid)"), "TEXT,BLOB");
    // A GUID stored as text keeps its form when written back.
    ds.First();
    // Converting the text-stored GUID field to a parameter keeps it as a wide string.
    TParams params;
    TParam* p = params.CreateParam(ftUnknown, QString(), ptInput);
    FieldValueToParam(ds.FieldByName("id"), p);
    EXPECT_EQ(p->DataType(), ftWideString);
    EXPECT_EQ(p->AsString(), "6F9619FF-8B86-D011-B42D-00C04FC964FF");
}

TEST_F(WriteBack, RepeatedEditsReuseTheCompiledStatementWithNewValues) {
    open("create table t(id integer primary key, a unique); "
         "insert into t values (1, 'one'), (2, 'two'), (3, 'three');");
    load("select * from t");
    int prepared = 0;
    // Counts statement compilations, to show that repeated updates of the same column reuse one
    // compiled UPDATE.
    db.BeforePrepare = [&](QObject*, const QString&) { ++prepared; };
    const auto edit = [&](const Variant& v) {
        ds.Edit();
        ds.FieldByName("a")->SetValue(v);
        db.PerformUpdate(&ds, table);
        ds.Cancel();
    };
    // Three edits bind a string, a null and a numeric-looking string into one statement; all reach
    // the table exactly as given.
    edit(Variant(QStringLiteral("ONE")));
    ds.Next();
    edit(Variant::null());
    ds.Next();
    edit(Variant(QStringLiteral("3")));
    EXPECT_EQ(prepared, 1);
    EXPECT_EQ(value("select group_concat(quote(a)) from (select a from t order by id)"),
              "'ONE',NULL,'3'");

    // A failing run reports the statement with its values; the next edit runs normally.
    ds.First();
    ds.Next();
    ds.Edit();
    // Row 2 set to 'ONE' breaks the unique index on a, since row 1 already holds 'ONE', so the run
    // fails; the exception carries the SQL and its bound values.
    ds.FieldByName("a")->SetAsString("ONE");
    try {
        db.PerformUpdate(&ds, table);
        FAIL() << "no error";
    } catch (const ESQLiteException& e) {
        EXPECT_EQ(e.param("SQL"), "update [t] set [a] = ? where [id] = ?");
        EXPECT_EQ(e.param("SQL param 1(text)"), "ONE");
    }
    ds.Cancel();
    // The same row is then updated and deleted normally, leaving 2 of the 3 rows.
    edit(Variant(QStringLiteral("TWO")));
    EXPECT_EQ(value("select a from t where id = 2"), "TWO");
    db.PerformDelete(&ds, table);
    EXPECT_EQ(value("select count(*) from t"), "2");

    // Reconnecting compiles the statements again on the new handle.
    ds.Close();
    handle.reset();
    // After close and reopen the connection handle is new, so the first edit compiles its UPDATE
    // again and the counter reaches 1.
    db.Close();
    db.Open();
    load("select * from t");
    prepared = 0;
    edit(Variant(QStringLiteral("first")));
    EXPECT_EQ(prepared, 1);
    EXPECT_EQ(value("select a from t where id = 1"), "first");
}

} // namespace

namespace {

using Copying = SQLiteConnectionTest;

TEST_F(Copying, CreateTableAndInsertEveryRowOfADataSet) {
    open("create table dummy(x)");
    // The table definition creates people with a text name and an integer age; TableExists
    // confirms it was made.
    TQNTableDef def("people");
    def.AddField("name", "TEXT", QString(), QString(), true);
    def.AddField("age", "INTEGER");
    db.CreateTable(def, true, false, false);
    EXPECT_TRUE(db.TableExists("people"));

    SQLiteResultDataSet rows;
    rows.FieldDefs().Add("name", ftWideString, 20);
    rows.FieldDefs().Add("age", ftLargeint);
    rows.Open();
    // Age 0 marks a row whose age is left unset, and the name with a quote checks that text values
    // reach the table unchanged.
    for (const auto& [name, age] : {std::pair{"Ann", 31}, std::pair{"O'Brien", 0}}) {
        rows.Append();
        rows.FieldByName("name")->SetAsString(name);
        if (age != 0)
            rows.FieldByName("age")->SetAsLargeInt(age);
        rows.Post();
    }
    // Every posted row of the in-memory dataset is inserted into people; the unset age is stored
    // as NULL.
    db.InsertDataSet(&rows, "people", false);
    EXPECT_EQ(value("select group_concat(name || ':' || quote(age), ',') from people"),
              "Ann:31,O'Brien:NULL");
    rows.Close();
}

} // namespace
