// Queries over real SQLite files: the SQL datasets of the core driven by the SQLite driver.

#include "SQLiteTestSupport.h"

#include "platform/db/Exceptions.h"
#include "quenta/core/QNBufferedData.h"
#include "quenta/core/QNQuery.h"
#include "quenta/core/QNTable.h"

#include <QSet>

namespace {

class Query : public SQLiteConnectionTest {
protected:
    void SetUp() override {
        SQLiteConnectionTest::SetUp();
        q.SetDatabase(&db);
    }
    void TearDown() override {
        q.Close();
        DATA_BUFFER_SIZE = savedBufferSize;
        SQLiteConnectionTest::TearDown();
    }
    void openQuery(const QString& sql) {
        q.SQL().SetText(sql);
        q.Open();
    }
    // A second opinion on the file.
    QString fileValue(const QString& sql) {
        testsupport::SQLiteFile raw(file);
        return raw.scalar(sql);
    }

    TQNQuery q;
    int savedBufferSize = DATA_BUFFER_SIZE;
};

TEST_F(Query, EditableSimpleSelectWritesBackByRowID) {
    open("create table t(id integer primary key, name text, price real); "
         "insert into t values (1, 'one', 1.5), (2, 'two', 2.5);");
    openQuery("select * from t");
    EXPECT_TRUE(q.CanModify());
    q.Next();
    q.Edit();
    q.FieldByName("name")->SetAsString("TWO");
    q.Post();
    EXPECT_EQ(fileValue("select name || ':' || price from t where id = 2"), "TWO:2.5");
    EXPECT_EQ(fileValue("select name from t where id = 1"), "one");
    q.Delete();
    EXPECT_EQ(fileValue("select count(*) from t"), "1");
}

TEST_F(Query, JoinsAndGroupsAreReadOnly) {
    open("create table t(id integer primary key, name text); create table u(t_id, c); "
         "insert into t values (1, 'one'); insert into u values (1, 'c');");
    openQuery("select t.name, u.c from t join u on u.t_id = t.id");
    EXPECT_FALSE(q.CanModify());
    EXPECT_EQ(q.FieldByName("c")->AsString(), "c");
    EXPECT_THROW(q.Edit(), std::exception);
    q.Close();
    openQuery("select name, count(*) from t group by name");
    EXPECT_FALSE(q.CanModify());
}

TEST_F(Query, WindowsAreFetchedAgainAfterScrollingBack) {
    open("create table t(id integer primary key, v); "
         "with recursive c(x) as (select 1 union all select x + 1 from c where x < 1000) "
         "insert into t select x, 'v' || x from c;");
    DATA_BUFFER_SIZE = 128;
    openQuery("select * from t order by id");
    EXPECT_FALSE(q.ValidRecordCount());
    q.Last();
    EXPECT_EQ(q.FieldByName("id")->AsLargeInt(), 1000);
    EXPECT_TRUE(q.ValidRecordCount());
    EXPECT_EQ(q.RecordCount(), 1000);
    q.First();
    EXPECT_EQ(q.FieldByName("v")->AsString(), "v1");
    q.MoveBy(300);
    EXPECT_EQ(q.FieldByName("id")->AsLargeInt(), 301);
}

TEST_F(Query, EditingEveryRowInOneTransactionVisitsEachRowOnce) {
    open("create table t(id integer primary key, a integer, b text); "
         "with recursive c(x) as (select 1 union all select x + 1 from c where x < 1000) "
         "insert into t select x, x, 'b' || x from c;");
    DATA_BUFFER_SIZE = 128;
    // The second result is ordered by the column being changed: the windows read after the
    // changes go on from where the statement was and meet no edited row again.
    const struct {
        const char* sql;
        int rows;
    } cases[] = {{"select * from t where id <= 700", 700}, {"select * from t order by a", 1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        db.BeginTransaction();
        openQuery(c.sql);
        QSet<qint64> seen;
        for (q.First(); !q.Eof(); q.Next()) {
            ASSERT_FALSE(seen.contains(q.FieldByName("id")->AsLargeInt()));
            seen.insert(q.FieldByName("id")->AsLargeInt());
            q.Edit();
            q.FieldByName("a")->SetAsLargeInt(q.FieldByName("a")->AsLargeInt() + 2000);
            q.Post();
        }
        q.Close();
        db.Commit();
        EXPECT_EQ(seen.size(), c.rows);
    }
    EXPECT_EQ(fileValue("select count(*) from t where a = id + 4000"), "700");
    EXPECT_EQ(fileValue("select count(*) from t where a = id + 2000"), "300");
}

TEST_F(Query, InsertLeavesTheCursorOnTheStoredRow) {
    open("create table t(id integer primary key, name text, d default 'dflt'); "
         "insert into t(name) values ('a'), ('b');");
    openQuery("select * from t");
    q.Append();
    q.FieldByName("name")->SetAsString("new");
    q.Post();
    EXPECT_EQ(q.FieldByName("name")->AsString(), "new");
    EXPECT_EQ(q.FieldByName("id")->AsLargeInt(), 3);
    EXPECT_EQ(q.FieldByName("d")->AsString(), "dflt"); // the row as the database stored it
    EXPECT_EQ(fileValue("select count(*) from t where name = 'new'"), "1");
}

TEST_F(Query, AnEditOfADeletedRowIsReportedAndNothingChanges) {
    open("create table t(id integer primary key, name text); insert into t values (1, 'one');");
    openQuery("select * from t");
    {
        testsupport::SQLiteFile raw(file);
        raw.exec("delete from t");
    }
    q.Edit();
    q.FieldByName("name")->SetAsString("changed");
    EXPECT_THROW(q.Post(), ESQLiteException);
    EXPECT_EQ(q.State(), dsEdit); // the edit is kept for the user to decide
    q.Cancel();
    EXPECT_EQ(fileValue("select count(*) from t"), "0");
}

TEST_F(Query, TablesWithoutRowIDAreShownReadOnly) {
    open("create table nr(k primary key, v) without rowid; insert into nr values ('k', 'v');");
    openQuery("select * from nr");
    EXPECT_FALSE(q.CanModify());
    EXPECT_EQ(q.FieldByName("v")->AsString(), "v");
}

TEST_F(Query, ViewsAreShownReadOnly) {
    open("create table t(a); insert into t values (1); create view v as select a from t;");
    openQuery("select * from v");
    EXPECT_FALSE(q.CanModify());
    EXPECT_EQ(q.FieldByName("a")->AsLargeInt(), 1);
}

TEST_F(Query, BlobsLeftOutAreFetchedWhenRead) {
    open("create table t(id integer primary key, b blob); insert into t values (1, x'0102');");
    q.SetCacheBlobs(false);
    openQuery("select * from t");
    TField* b = q.FieldByName("b");
    EXPECT_FALSE(q.HasFullData(b));
    EXPECT_TRUE(q.RequestFullData(b)); // one keyed SELECT for the value
    EXPECT_EQ(b->AsBytes(), QByteArray("\x01\x02", 2));
}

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
