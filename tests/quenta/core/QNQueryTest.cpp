/*
 * Tests the query dataset against an in-memory fake database: parameter lists built from the SQL
 * text, required and master-bound parameters, refusal of a data source loop, server-side filtering
 * and statement execution. Each test gets a fresh fixture whose fake holds a table m with three
 * rows and an empty table d, opened and attached to the query before the test body runs. Most
 * checks read the fake's Log, a list of text entries such as prepare, bind, execute and free
 * handle. Tests clear the Log just before the step under test, so only that step's entries are
 * left to match.
 */
#include "quenta/core/QNQuery.h"

#include "fakedriver/FakeDatabase.h"
#include "platform/db/DataSource.h"
#include "quenta/sql/QNQuoteTools.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

struct QueryTest : ::testing::Test {
    QueryTest() {
        SetQuotes(QStringLiteral("[]"));
        db.TypeMappings.AddTypeMapping("INTEGER", ftLargeint);
        db.TypeMappings.AddTypeMapping("VARCHAR", ftWideString);
        db.AddTable("m", {TFakeDatabase::Field("id", "INTEGER"),
                          TFakeDatabase::Field("name", "VARCHAR(20)")});
        db.AddTable(
            "d", {TFakeDatabase::Field("id", "INTEGER"), TFakeDatabase::Field("m_id", "INTEGER")});
        for (int i = 1; i <= 3; ++i)
            db.AddRow("m", {{"id", Variant(qint64(i))}, {"name", Variant(QString("m%1").arg(i))}});
        db.Open();
        query.SetDatabase(&db);
    }
    TFakeDatabase db;
    TQNQuery query;
};

TEST_F(QueryTest, SelectTextBuildsItsParameters) {
    query.SQL().SetText("select * from d\nwhere m_id = :m_id and id > :low");
    EXPECT_EQ(query.SQLStr(), "select * from d\nwhere m_id = :m_id and id > :low");
    // Each :name in the text becomes one parameter, in the order the names appear.
    ASSERT_EQ(query.ParamCount(), 2);
    EXPECT_EQ(query.Params()[0]->Name(), "m_id");
    EXPECT_NE(query.ParamByName("low"), nullptr);
    // ParamCheck off: a changed text keeps the list it had.
    query.SetParamCheck(false);
    query.SQL().SetText("select * from d where id = :other");
    EXPECT_EQ(query.Params()[0]->Name(), "m_id");
}

TEST_F(QueryTest, UnboundParameterWithoutMasterIsRequired) {
    query.SQL().SetText("select * from d where m_id = :m_id");
    try {
        // No master data source can supply m_id and no value was set, so Open is expected to throw
        // instead of running the statement.
        query.Open();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.message(), "Required param not set: m_id");
    }
    EXPECT_FALSE(query.Active());
    query.ParamByName("m_id")->SetAsInteger(2);
    db.Log.clear();
    query.Open();
    // Only bind entries are joined; the value set through ParamByName shows up as (m_id=2).
    EXPECT_TRUE(db.Log.filter("bind ").join("|").contains("(m_id=2)"));
}

TEST_F(QueryTest, DetailQueryFollowsTheMasterRow) {
    TQNQuery master;
    master.SetDatabase(&db);
    master.SQL().SetText("select * from m");
    TDataSource source;
    source.SetDataSet(&master);
    query.SQL().SetText("select * from d where m_id = :id");
    // The parameter :id matches the master's id column by name, so its value comes from the
    // current master row.
    query.SetDataSource(&source);
    master.Open();
    db.Log.clear();
    query.Open();
    EXPECT_TRUE(db.Log.filter("bind ").join("|").contains("(id=1)"));
    db.Log.clear();
    // Moving the master must refresh the detail: it stays active, and the newest bind carries id 2
    // from the second master row.
    master.Next();
    EXPECT_TRUE(query.Active());
    EXPECT_TRUE(db.Log.filter("bind ").join("|").contains("(id=2)"))
        << db.Log.join("\n").toStdString();
    // Bound is expected to be false because no value was ever set on the parameter itself.
    EXPECT_FALSE(query.Params()[0]->Bound());
}

TEST_F(QueryTest, CircularReference) {
    TDataSource own;
    own.SetDataSet(&query);
    try {
        // own's data set is the query itself, so this link would make the query its own master;
        // the call must throw and leave DataSource null.
        query.SetDataSource(&own);
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.message(), "Circular reference");
    }
    EXPECT_EQ(query.DataSource(), nullptr);
}

TEST_F(QueryTest, ServerFilterBecomesTheWhereClause) {
    query.SQL().SetText("select * from m");
    query.SetFilter("id > 1");
    query.SetFiltered(true);
    query.Open();
    // The filter text is appended to the single select as its WHERE clause.
    EXPECT_EQ(query.SQLStr(), "select * from m WHERE id > 1");
    EXPECT_TRUE(query.CanServerFilter());
    query.Close();
    // Several statements, or a text the database refuses with a WHERE, are filtered locally.
    query.SQL().SetText("delete from d; select * from m");
    EXPECT_FALSE(query.CanServerFilter());
    query.SQL().SetText("select * from m order by id");
    // CanServerFilter is probed by preparing the text with WHERE 1=1 appended; this key makes that
    // prepare fail, as a WHERE after ORDER BY does in SQL.
    db.Failures["Prepare:select * from m order by id WHERE 1=1"] = "syntax error";
    EXPECT_FALSE(query.CanServerFilter());
    query.SQL().SetText("select ';' from m");
    EXPECT_TRUE(query.CanServerFilter()) << "a semicolon in a literal ends no statement";
    query.SQL().SetText("select * from m order by id");
    // Filter id > 1 and Filtered are still set from the first open, so rows 2 and 3 pass the local
    // filter: 2 of the 3 rows.
    query.Open();
    EXPECT_EQ(query.SQLStr(), "select * from m order by id");
    int rows = 0;
    for (query.First(); !query.Eof(); query.Next())
        ++rows;
    EXPECT_EQ(rows, 2) << "the client-side filter still applies";
}

TEST_F(QueryTest, ExecSQLBindsParameters) {
    query.SQL().SetText("delete from d where m_id = :id");
    query.ParamByName("id")->SetAsInteger(3);
    db.Log.clear();
    query.ExecSQL();
    // One handle serves the whole call: prepare, then bind with id=3, then execute, then the
    // handle is freed.
    EXPECT_EQ(db.Log, (QStringList{"prepare delete from d where m_id = :id",
                                   "bind delete from d where m_id = :id (id=3)",
                                   "execute delete from d where m_id = :id", "free handle"}));
}

TEST_F(QueryTest, DatabaseMakesQueriesAndSetsTheirText) {
    std::unique_ptr<TDataSet> made = db.CreateQuery();
    auto* madeQuery = dynamic_cast<TQNQuery*>(made.get());
    ASSERT_NE(madeQuery, nullptr);
    EXPECT_EQ(madeQuery->Database(), &db);
    EXPECT_FALSE(made->Active());
    // SetSQL sets the text of a query the database made; on a plain TQNSQLDataSet the same call is
    // expected to throw.
    db.SetSQL(made.get(), "select * from m");
    EXPECT_EQ(madeQuery->SQL().Text(), "select * from m");
    made->Open();
    EXPECT_EQ(made->FieldByName("name")->AsString(), "m1");
    TQNSQLDataSet plain;
    EXPECT_THROW(db.SetSQL(&plain, "select 1"), Exception);
}

} // namespace
