// The core's SQL datasets over real SQLite files: rewriting, editability, windows, write-back.

#include "SQLiteTestSupport.h"

#include "platform/db/DataSource.h"
#include "quenta/core/QNQuery.h"
#include "quenta/core/QNQuoteTools.h"
#include "quenta/core/QNSQLDataSet.h"
#include "quenta/core/QNTable.h"
#include "support/QtPrinters.h"

namespace {

class SQLiteDataSets : public SQLiteConnectionTest {
protected:
    void SetUp() override {
        SQLiteConnectionTest::SetUp();
        Quotes = QStringLiteral("[]");
        // 1500 rows of t; u refers to some of them.
        open("create table t(name text, qty integer);"
             "with recursive n(i) as (select 1 union all select i + 1 from n where i < 1500) "
             "insert into t select 'n' || i, i from n;"
             "create table u(t_qty integer, note text);"
             "insert into u values (1, 'first'), (2, 'second');");
        ds.SetDatabase(&db);
    }
    void TearDown() override {
        ds.Close();
        SQLiteConnectionTest::TearDown();
    }
    TQNSQLDataSet ds;
};

TEST_F(SQLiteDataSets, SimpleSelectIsEditableThroughItsHiddenRowID) {
    ds.SetSQLStr("select * from t where qty <= 3");
    ds.Open();
    EXPECT_TRUE(ds.CanModify());
    EXPECT_TRUE(ds.KeyFieldNames().startsWith("kestrane_"));
    EXPECT_EQ(ds.OriginKeyFieldNames().toLower(), "rowid");
    TField* key = ds.FieldByName(ds.KeyFieldNames());
    EXPECT_FALSE(key->Visible());
    EXPECT_EQ(ds.FieldByName("name")->AsString(), "n1");
    ds.Next();
    ds.Edit();
    ds.FieldByName("name")->SetAsString("O'Brien");
    ds.Post();
    EXPECT_EQ(value("select name from t where qty = 2"), "O'Brien");
    EXPECT_EQ(ds.FieldByName("name")->AsString(), "O'Brien");
    ds.Delete();
    EXPECT_EQ(value("select count(*) from t where qty <= 3"), "2");
}

TEST_F(SQLiteDataSets, JoinAndGroupedResultsAreReadOnly) {
    for (const char* sql : {"select t.name, u.note from t, u where t.qty = u.t_qty",
                            "select name, count(*) from t group by name",
                            "select distinct qty from t where qty < 3"}) {
        SCOPED_TRACE(sql);
        ds.SetSQLStr(sql);
        ds.Open();
        EXPECT_FALSE(ds.CanModify());
        EXPECT_TRUE(ds.KeyFieldNames().isEmpty());
        EXPECT_FALSE(ds.IsEmpty());
        ds.Close();
    }
    ds.SetSQLStr("select t.name, u.note from t, u where t.qty = u.t_qty order by t.qty");
    ds.Open();
    EXPECT_EQ(ds.FieldByName("note")->AsString(), "first");
    ds.Next();
    EXPECT_EQ(ds.FieldByName("name")->AsString(), "n2");
    EXPECT_THROW(ds.Edit(), EDatabaseError);
}

TEST_F(SQLiteDataSets, WindowsAreFetchedAgainAfterScrollingBack) {
    ds.SetSQLStr("select * from t");
    ds.Open();
    EXPECT_EQ(ds.RecordCount(), 1024);
    ds.Last();
    EXPECT_EQ(ds.RecordCount(), 1500);
    EXPECT_EQ(ds.FieldByName("qty")->AsInteger(), 1500);
    ds.First();
    EXPECT_EQ(ds.FieldByName("qty")->AsInteger(), 1);
    ds.SetRecNo(700);
    EXPECT_EQ(ds.FieldByName("qty")->AsInteger(), 700);
    ds.MoveBy(-650);
    EXPECT_EQ(ds.FieldByName("qty")->AsInteger(), 50);
    int expected = 50;
    while (!ds.Eof()) {
        ASSERT_EQ(ds.FieldByName("qty")->AsInteger(), expected++);
        ds.Next();
    }
    EXPECT_EQ(expected, 1501);
}

// The records of a window are filled again for the next one: nothing of the rows they held
// before (values, nulls, blobs, bookmarks) may show through.
TEST_F(SQLiteDataSets, RowsReadAcrossWindowsHoldOnlyTheirOwnValues) {
    db.Execute(QStringLiteral("create table v(k integer, a text, b blob)"));
    db.Execute(QStringLiteral(
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 3000) "
        "insert into v select i, case when i % 3 = 0 then null else 'v' || i end, "
        "case when i % 2 = 0 then null else cast('b' || i as blob) end from n"));
    ds.SetSQLStr("select * from v");
    ds.Open();
    const auto check = [&](int k) {
        ASSERT_EQ(ds.FieldByName("k")->AsInteger(), k);
        TField* a = ds.FieldByName("a");
        TField* b = ds.FieldByName("b");
        EXPECT_EQ(a->IsNull(), k % 3 == 0) << k;
        if (k % 3 != 0) {
            EXPECT_EQ(a->AsString(), QStringLiteral("v%1").arg(k));
        }
        EXPECT_EQ(b->IsNull(), k % 2 == 0) << k;
        if (k % 2 != 0) {
            EXPECT_EQ(b->AsBytes(), QByteArray("b") + QByteArray::number(k));
        }
    };
    int k = 1;
    TBookmark early;
    for (ds.First(); !ds.Eof(); ds.Next(), ++k) {
        check(k);
        if (k == 10)
            early = ds.GetBookmark();
    }
    EXPECT_EQ(k, 3001);
    for (ds.Last(), k = 3000; !ds.Bof(); ds.Prior(), --k)
        check(k);
    EXPECT_EQ(k, 0);
    ds.GotoBookmark(early);
    check(10);
}

TEST_F(SQLiteDataSets, AStatementThatWritesRunsOnceHoweverItsRowsAreRead) {
    // More rows than a window: reading rows that need a second run is refused instead of
    // inserting them again.
    db.Execute("create table log(qty integer)");
    ds.SetSQLStr("insert into log select qty from t returning qty");
    ds.Open();
    EXPECT_EQ(ds.FieldByName("qty")->AsInteger(), 1);
    ds.Next();
    EXPECT_EQ(ds.FieldByName("qty")->AsInteger(), 2);
    EXPECT_THROW(
        {
            ds.Last();
            ds.First();
        },
        EDatabaseError);
    EXPECT_EQ(value("select count(*) from log"), "1500");
}

TEST_F(SQLiteDataSets, RecordCountingKnowsTheCountAtOnce) {
    ds.SetRecordCounting(true);
    ds.SetSQLStr("select * from t where qty > 100");
    ds.Open();
    EXPECT_TRUE(ds.ValidRecordCount());
    EXPECT_EQ(ds.RecordCount(), 1400);
}

TEST_F(SQLiteDataSets, InsertPutsTheCursorOnTheNewRow) {
    ds.SetSQLStr("select * from t");
    ds.Open();
    for (int i = 0; i < 3; ++i) {
        ds.Append();
        ds.FieldByName("name")->SetAsString(QStringLiteral("added%1").arg(i));
        ds.FieldByName("qty")->SetAsInteger(2000 + i);
        ds.Post();
        EXPECT_EQ(ds.FieldByName("name")->AsString(), QStringLiteral("added%1").arg(i));
        EXPECT_EQ(ds.FieldByName(ds.KeyFieldNames())->AsLargeInt(), 1501 + i);
        EXPECT_EQ(ds.RecNo(), 1501 + i);
    }
    EXPECT_EQ(value("select count(*) from t"), "1503");
    EXPECT_EQ(ds.RecordCount(), 1503);
    ds.Prior();
    EXPECT_EQ(ds.FieldByName("qty")->AsInteger(), 2001);
}

TEST_F(SQLiteDataSets, FilterLikeIsTheEnginesLike) {
    db.Execute("insert into t values ('It''s', 2001)");
    ds.SetSQLStr("select * from t where qty <= 200 or qty > 2000");
    ds.SetFilter("name like 'N15%'"); // the engine's LIKE ignores ASCII case
    ds.SetFiltered(true);
    ds.Open();
    int rows = 0;
    for (; !ds.Eof(); ds.Next())
        ++rows;
    EXPECT_EQ(rows, 11); // n15, n150 .. n159
    ds.Close();
    ds.SetFilter("name like 'it''s'");
    ds.Open();
    EXPECT_EQ(ds.FieldByName("qty")->AsInteger(), 2001);
}

TEST_F(SQLiteDataSets, TableFollowsAMasterWhoseValueHoldsAQuote) {
    db.Execute("insert into u values (9, 'O''Brien'); insert into t values ('O''Brien', 9)");
    TQNQuery master;
    master.SetDatabase(&db);
    master.SQL().SetText("select * from u order by t_qty desc");
    TDataSource source;
    source.SetDataSet(&master);
    TQNTable detail;
    detail.SetDatabase(&db);
    detail.SetTableName("t");
    detail.SetIndexFieldNames("name");
    detail.SetMasterSource(&source);
    detail.SetMasterFields("note");
    master.Open();
    detail.Open();
    EXPECT_EQ(detail.FieldByName("qty")->AsInteger(), 9);
    EXPECT_EQ(detail.RecordCount(), 1);
    EXPECT_EQ(value("select count(*) from t"), "1501");
    master.Next(); // 'second': no such name
    EXPECT_TRUE(detail.IsEmpty());
}

TEST_F(SQLiteDataSets, TableWithLimitAndEmptying) {
    TQNTable table;
    table.SetDatabase(&db);
    table.SetTableName("t");
    table.SetLimit(10);
    table.SetOffset(20);
    table.Open();
    EXPECT_EQ(table.FieldByName("qty")->AsInteger(), 21);
    table.Last();
    EXPECT_EQ(table.RecordCount(), 10);
    EXPECT_FALSE(table.FieldByName("rowid")->Visible());
    table.EmptyTable();
    EXPECT_TRUE(table.Active());
    EXPECT_TRUE(table.IsEmpty());
    EXPECT_EQ(value("select count(*) from t"), "0");
}

} // namespace
