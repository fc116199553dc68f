// Queries over real SQLite files: what only a query or a table does (what every SQL dataset
// does is in QNSQLiteDataSetTest.cpp, run over queries as well).

#include "SQLiteTestSupport.h"

#include "quenta/core/QNQuery.h"
#include "quenta/core/QNTable.h"

namespace {

class Query : public SQLiteConnectionTest {
protected:
    void SetUp() override {
        SQLiteConnectionTest::SetUp();
        q.SetDatabase(&db);
    }
    void TearDown() override {
        q.Close();
        SQLiteConnectionTest::TearDown();
    }

    TQNQuery q;
};

TEST_F(Query, ParametersAreBound) {
    open("create table t(id integer primary key, name text); "
         "insert into t values (1, 'one'), (2, 'two');");
    q.SQL().SetText("select name from t where id = :id");
    q.ParamByName(":id")->SetAsLargeInt(2);
    q.Open();
    EXPECT_EQ(q.FieldByName("name")->AsString(), "two");
}

// A filter becomes the WHERE clause of the one statement the query holds, whatever ends it:
// a final semicolon, a trailing comment, a semicolon or comment mark inside a literal.
TEST_F(Query, ServerFilterExtendsTheStatementWhateverEndsIt) {
    open("create table t(id integer primary key, name text); "
         "insert into t values (1, 'one'), (2, 'two;--'), (3, 'three');");
    for (const char* sql : {"select * from t", "select * from t;", "select * from t -- all rows",
                            "select * from t;\n-- end\n", "select *, ';--' as mark from t"}) {
        SCOPED_TRACE(sql);
        q.Close();
        q.SQL().SetText(sql);
        q.SetFilter("id = 2");
        q.SetFiltered(true);
        ASSERT_NO_THROW(q.Open());
        EXPECT_TRUE(q.CanServerFilter());
        // The statement the query ran selects the one row itself.
        EXPECT_EQ(value("select count(*) from (" + q.SQLStr() + "\n)"), "1");
        EXPECT_EQ(q.FieldByName("name")->AsString(), "two;--");
    }
    // Several statements are filtered on the client.
    q.Close();
    q.SQL().SetText("select * from t; select 1");
    EXPECT_FALSE(q.CanServerFilter());
}

} // namespace

namespace {

using TableDataSet = SQLiteConnectionTest;

TEST_F(TableDataSet, DeclaredNotNullColumnsAreRequired) {
    open("create table t(id integer primary key, name text not null, note text); "
         "insert into t values (1, 'one', null);");
    std::unique_ptr<TDataSet> opened = db.OpenTable("t");
    auto* table = dynamic_cast<TQNTable*>(opened.get());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->TableName(), "t");
    table->Open();
    EXPECT_TRUE(table->FieldDefs().Find("name")->Required());
    EXPECT_FALSE(table->FieldDefs().Find("note")->Required());
    EXPECT_EQ(table->FieldByName("name")->AsString(), "one");
    table->Close();
}

} // namespace
