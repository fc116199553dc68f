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
