// The core's SQL datasets over real SQLite files: rewriting, editability, windows, write-back.
// A query (SQL lines and parameters) and the plain SQL dataset are one suite run over both.

#include "SQLiteTestSupport.h"
#include "support/Eventually.h"

#include "platform/db/DataSource.h"
#include "platform/db/Exceptions.h"
#include "quenta/core/QNBufferedData.h"
#include "quenta/core/QNQuery.h"
#include "quenta/core/QNSQLDataSet.h"
#include "quenta/core/QNTable.h"
#include "quenta/sql/QNQuoteTools.h"
#include "support/QtPrinters.h"

#include <QSet>

namespace {

// How each kind of dataset is given its statement.
void SetSQL(TQNQuery& query, const QString& sql) {
    // These two overloads let openSQL give the statement to either dataset kind; overload
    // resolution picks one per type.
    query.SQL().SetText(sql);
}
void SetSQL(TQNSQLDataSet& dataSet, const QString& sql) {
    dataSet.SetSQLStr(sql);
}

// One connection and one dataset of the kind under test.
template <class DataSetType>
class SQLDataSets : public SQLiteConnectionTest {
protected:
    void SetUp() override {
        SQLiteConnectionTest::SetUp();
        SetQuotes(QStringLiteral("[]"));
        ds.SetDatabase(&db);
    }
    void TearDown() override {
        ds.Close();
        // Some tests shrink the window with SetDataBufferSize. The value captured when the fixture
        // was built is put back so later tests get the normal size.
        SetDataBufferSize(savedBufferSize);
        SQLiteConnectionTest::TearDown();
    }
    // 1500 rows of t; u refers to some of them.
    void openNumbers() {
        // The recursive CTE fills t with rows n1..n1500, each having qty equal to its number. The
        // two rows of u point at qty 1 and qty 2.
        open("create table t(name text, qty integer);"
             "with recursive n(i) as (select 1 union all select i + 1 from n where i < 1500) "
             "insert into t select 'n' || i, i from n;"
             "create table u(t_qty integer, note text);"
             "insert into u values (1, 'first'), (2, 'second');");
    }
    void openSQL(const QString& sql) {
        SetSQL(ds, sql);
        ds.Open();
    }
    // A second opinion on the file.
    QString fileValue(const QString& sql) {
        // A separate connection on the file reads only what the dataset actually wrote, not the
        // dataset's own buffer.
        testsupport::SQLiteFile raw(file);
        return raw.scalar(sql);
    }

    DataSetType ds;
    int savedBufferSize = DataTuning().DataBufferSize;
};

// Test names show the type: SQLDataSets.<test><TQNQuery>.
using DataSetKinds = ::testing::Types<TQNQuery, TQNSQLDataSet>;
// Every TYPED_TEST below runs once for each of the two types.
TYPED_TEST_SUITE(SQLDataSets, DataSetKinds);

TYPED_TEST(SQLDataSets, SimpleSelectIsEditableThroughItsHiddenRowID) {
    this->open("create table t(name text, qty integer, price real);"
               "insert into t values ('n1', 1, 1.5), ('n2', 2, 2.5), ('n3', 3, 3.5);");
    // Members of the fixture are reached through this-> because the test body derives from a
    // dependent template base.
    auto& ds = this->ds;
    this->openSQL("select * from t where qty <= 3");
    EXPECT_TRUE(ds.CanModify());
    // The key field is one the dataset added itself, under a prefixed name, and it stands for the
    // table's rowid. It stays hidden from the visible fields.
    EXPECT_TRUE(ds.KeyFieldNames().startsWith("kestrane_"));
    EXPECT_EQ(ds.OriginKeyFieldNames().toLower(), "rowid");
    TField* key = ds.FieldByName(ds.KeyFieldNames());
    EXPECT_FALSE(key->Visible());
    EXPECT_EQ(ds.FieldByName("name")->AsString(), "n1");
    ds.Next();
    ds.Edit();
    // The name is set on the second row, n2. A value holding a quote checks that write-back quotes
    // its literals. The file then shows that price and the first row are untouched.
    ds.FieldByName("name")->SetAsString("O'Brien");
    ds.Post();
    EXPECT_EQ(this->fileValue("select name || ':' || price from t where qty = 2"), "O'Brien:2.5");
    EXPECT_EQ(this->fileValue("select name from t where qty = 1"), "n1");
    EXPECT_EQ(ds.FieldByName("name")->AsString(), "O'Brien");
    // Delete removes the current row from the file, leaving two of the three rows.
    ds.Delete();
    EXPECT_EQ(this->fileValue("select count(*) from t"), "2");
}

TYPED_TEST(SQLDataSets, JoinsGroupsViewsAndTablesWithoutRowIDAreReadOnly) {
    this->openNumbers();
    this->db.Execute("create table nr(k primary key, v) without rowid");
    this->db.Execute("insert into nr values ('k', 'v')");
    this->db.Execute("create view w as select name from t where qty = 1");
    auto& ds = this->ds;
    // These statements are a comma join, an explicit join, a group, a distinct, a table without
    // rowid and a view. None has a single table's rowid to key on, so each opens with rows but no
    // key and cannot be modified.
    for (const char* sql :
         {"select t.name, u.note from t, u where t.qty = u.t_qty",
          "select t.name, u.note from t join u on u.t_qty = t.qty",
          "select name, count(*) from t group by name", "select distinct qty from t where qty < 3",
          "select * from nr", "select * from w"}) {
        SCOPED_TRACE(sql);
        this->openSQL(sql);
        EXPECT_FALSE(ds.CanModify());
        EXPECT_TRUE(ds.KeyFieldNames().isEmpty());
        EXPECT_FALSE(ds.IsEmpty());
        ds.Close();
    }
    this->openSQL("select t.name, u.note from t, u where t.qty = u.t_qty order by t.qty");
    EXPECT_EQ(ds.FieldByName("note")->AsString(), "first");
    ds.Next();
    EXPECT_EQ(ds.FieldByName("name")->AsString(), "n2");
    // Editing a read-only result must be refused, not attempted.
    EXPECT_THROW(ds.Edit(), EDatabaseError);
}

TYPED_TEST(SQLDataSets, WindowsAreFetchedAgainAfterScrollingBack) {
    this->openNumbers();
    auto& ds = this->ds;
    this->openSQL("select * from t");
    // Before Last, only the first window has been read: RecordCount gives the 1024 rows held so
    // far, and ValidRecordCount is false.
    EXPECT_FALSE(ds.ValidRecordCount());
    EXPECT_EQ(ds.RecordCount(), 1024);
    ds.Last();
    EXPECT_TRUE(ds.ValidRecordCount());
    EXPECT_EQ(ds.RecordCount(), 1500);
    EXPECT_EQ(ds.FieldByName("qty")->AsInteger(), 1500);
    ds.First();
    EXPECT_EQ(ds.FieldByName("name")->AsString(), "n1");
    ds.SetRecNo(700);
    EXPECT_EQ(ds.FieldByName("qty")->AsInteger(), 700);
    // Moving from row 700 back to row 50 leaves the current window, so the earlier rows must be
    // fetched again. The loop then walks 50..1500, which leaves expected at 1501.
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
TYPED_TEST(SQLDataSets, RowsReadAcrossWindowsHoldOnlyTheirOwnValues) {
    // Column a is null when k is a multiple of 3, and b is null when k is even. For example, k = 6
    // has both null, k = 3 only a, k = 2 only b.
    this->open("create table v(k integer, a text, b blob);"
               "with recursive n(i) as (select 1 union all select i + 1 from n where i < 3000) "
               "insert into v select i, case when i % 3 = 0 then null else 'v' || i end, "
               "case when i % 2 = 0 then null else cast('b' || i as blob) end from n");
    auto& ds = this->ds;
    this->openSQL("select * from v");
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
    // The forward pass keeps a bookmark at row 10. The backward pass ends with k at 0. Going to
    // the bookmark then needs the first window again.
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

TYPED_TEST(SQLDataSets, EditingEveryRowInOneTransactionVisitsEachRowOnce) {
    this->open("create table t(id integer primary key, a integer, b text); "
               "with recursive c(x) as (select 1 union all select x + 1 from c where x < 1000) "
               "insert into t select x, x, 'b' || x from c;");
    // A window of 128 rows means the edits below happen between several fetches of the same open
    // statement.
    SetDataBufferSize(128);
    auto& ds = this->ds;
    // The second result is ordered by the column being changed: the windows read after the
    // changes go on from where the statement was and meet no edited row again.
    const struct {
        const char* sql;
        int rows;
    } cases[] = {{"select * from t where id <= 700", 700}, {"select * from t order by a", 1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        this->db.BeginTransaction();
        this->openSQL(c.sql);
        // seen catches any row that a later window delivers a second time.
        QSet<qint64> seen;
        for (ds.First(); !ds.Eof(); ds.Next()) {
            ASSERT_FALSE(seen.contains(ds.FieldByName("id")->AsLargeInt()));
            seen.insert(ds.FieldByName("id")->AsLargeInt());
            ds.Edit();
            ds.FieldByName("a")->SetAsLargeInt(ds.FieldByName("a")->AsLargeInt() + 2000);
            ds.Post();
        }
        ds.Close();
        this->db.Commit();
        EXPECT_EQ(seen.size(), c.rows);
    }
    EXPECT_EQ(this->fileValue("select count(*) from t where a = id + 4000"), "700");
    EXPECT_EQ(this->fileValue("select count(*) from t where a = id + 2000"), "300");
}

TYPED_TEST(SQLDataSets, AStatementThatWritesRunsOnceHoweverItsRowsAreRead) {
    this->openNumbers();
    auto& ds = this->ds;
    // More rows than a window: reading rows that need a second run is refused instead of
    // inserting them again.
    this->db.Execute("create table log(qty integer)");
    this->openSQL("insert into log select qty from t returning qty");
    EXPECT_EQ(ds.FieldByName("qty")->AsInteger(), 1);
    ds.Next();
    EXPECT_EQ(ds.FieldByName("qty")->AsInteger(), 2);
    // Last reads every row. Going back to First would need the statement run again, and the
    // dataset must refuse that rather than insert again. log holding exactly 1500 rows shows the
    // insert ran once.
    EXPECT_THROW(
        {
            ds.Last();
            ds.First();
        },
        EDatabaseError);
    EXPECT_EQ(this->value("select count(*) from log"), "1500");
}

// Counted on a worker connection: opening does not wait for the count, which then arrives
// exact, this connection never counting.
TYPED_TEST(SQLDataSets, RecordCountingKnowsTheCountWithoutWaitingForIt) {
    this->openNumbers();
    QStringList counted;
    // The hook records every statement this connection prepares that contains count(. An empty
    // list at the end shows this connection never counted.
    this->db.BeforePrepare = [&counted](QObject*, const QString& sql) {
        if (sql.contains(QLatin1String("count("), Qt::CaseInsensitive))
            counted << sql;
    };
    this->ds.SetRecordCounting(true);
    this->openSQL("select * from t where qty > 100");
    // The count arrives on its own, so the test polls for it. 1400 is qty 101..1500.
    ASSERT_EVENTUALLY(this->ds.ValidRecordCount());
    EXPECT_EQ(this->ds.RecordCount(), 1400);
    EXPECT_EQ(counted, QStringList());
    this->db.BeforePrepare = nullptr;
}

TYPED_TEST(SQLDataSets, InsertPutsTheCursorOnTheRowAsStored) {
    // Column d gets its value only from the database default, so seeing dflt after Post shows the
    // row was read back as stored.
    this->open("create table t(name text, qty integer, d default 'dflt');"
               "with recursive n(i) as (select 1 union all select i + 1 from n where i < 1500) "
               "insert into t(name, qty) select 'n' || i, i from n;");
    auto& ds = this->ds;
    this->openSQL("select * from t");
    for (int i = 0; i < 3; ++i) {
        ds.Append();
        ds.FieldByName("name")->SetAsString(QStringLiteral("added%1").arg(i));
        ds.FieldByName("qty")->SetAsInteger(2000 + i);
        ds.Post();
        EXPECT_EQ(ds.FieldByName("name")->AsString(), QStringLiteral("added%1").arg(i));
        EXPECT_EQ(ds.FieldByName("d")->AsString(), "dflt"); // the row as the database stored it
        // Each appended row follows the 1500 existing ones, so its rowid and record number are
        // both 1501 + i. After the third append, Prior lands on qty 2001.
        EXPECT_EQ(ds.FieldByName(ds.KeyFieldNames())->AsLargeInt(), 1501 + i);
        EXPECT_EQ(ds.RecNo(), 1501 + i);
    }
    EXPECT_EQ(this->fileValue("select count(*) from t"), "1503");
    EXPECT_EQ(ds.RecordCount(), 1503);
    ds.Prior();
    EXPECT_EQ(ds.FieldByName("qty")->AsInteger(), 2001);
}

TYPED_TEST(SQLDataSets, AnEditOfADeletedRowIsReportedAndNothingChanges) {
    this->open("create table t(id integer primary key, name text); "
               "insert into t values (1, 'one');");
    auto& ds = this->ds;
    this->openSQL("select * from t");
    {
        testsupport::SQLiteFile raw(this->file);
        // The row is deleted through another connection, behind the dataset's back. Post must then
        // fail, because it finds no row to update.
        raw.exec("delete from t");
    }
    ds.Edit();
    ds.FieldByName("name")->SetAsString("changed");
    EXPECT_THROW(ds.Post(), ESQLiteException);
    EXPECT_EQ(ds.State(), dsEdit); // the edit is kept for the user to decide
    ds.Cancel();
    EXPECT_EQ(this->fileValue("select count(*) from t"), "0");
}

// With CacheBlobs off a window holds each blob's size and first bytes only; every reader
// of the value still gets all of its bytes.
TYPED_TEST(SQLDataSets, BlobsLeftOutKeepSizeAndFirstBytesAndReadersGetWholeValues) {
    struct Case {
        const char* what;
        const char* value; // SQL expression stored in b
        bool whole;        // loaded with the row (null, or no longer than the first bytes)
    };
    // Rows are inserted with ids 1..7 in the order of this table, and the dataset is ordered by
    // id. So row i + 1 is always cases[i].
    const Case cases[] = {
        {"null", "null", true},
        {"empty blob", "x''", true},
        {"small blob", "x'0102'", true},
        {"blob of exactly the first bytes", "zeroblob(128)", true},
        {"large blob", "x'89504e470d0a1a0a' || randomblob(5000)", false},
        {"large text in a blob column", "'ü' || hex(randomblob(400))", false},
        {"integer in a blob column", "42", true},
    };
    QString script = QStringLiteral("create table t(id integer primary key, name text, b blob);");
    for (int i = 0; i < int(std::size(cases)); ++i)
        script += QStringLiteral("insert into t values (%1, 'row', %2);")
                      .arg(QString::number(i + 1), QString::fromLatin1(cases[i].value));
    this->open(script);
    auto& ds = this->ds;
    ds.SetCacheBlobs(false);
    this->openSQL("select * from t order by id");
    TField* b = ds.FieldByName("b");
    for (int i = 0; i < int(std::size(cases)); ++i, ds.Next()) {
        SCOPED_TRACE(cases[i].what);
        const QString id = QString::number(i + 1);
        // The expected bytes come from a separate connection as hex of the value cast to blob. For
        // the text case, that is its UTF-8 bytes. Null and x'' both decode to no bytes, so
        // nullness is asked for on its own.
        const QByteArray stored = QByteArray::fromHex(
            this->fileValue("select hex(cast(b as blob)) from t where id = " + id).toLatin1());
        const bool isNull = this->fileValue("select b is null from t where id = " + id) == "1";
        EXPECT_EQ(ds.HasFullData(b), cases[i].whole);
        EXPECT_EQ(b->IsNull(), isNull);
        EXPECT_EQ(ds.GetBlobSize(b), stored.size());
        EXPECT_EQ(ds.GetBlobPreview(b), stored.left(BLOB_PREVIEW_SIZE));
        // Readers: the field's bytes, then a read stream on a fresh copy of the window.
        EXPECT_EQ(b->AsBytes(), stored);
        EXPECT_TRUE(ds.HasFullData(b));
        ds.DiscardData(b);
        EXPECT_EQ(ds.GetBlobSize(b), stored.size()); // what a cell shows stays
        const std::unique_ptr<QIODevice> stream = ds.CreateBlobStream(b, bmRead);
        EXPECT_EQ(stream->readAll(), stored);
    }
}

// An unqualified name means the connection's temporary table when there is one: the first
// bytes come from the table the rows come from.
TYPED_TEST(SQLDataSets, BlobsLeftOutAreReadFromTheRowsOwnTable) {
    this->open("create table t(id integer primary key, b blob);"
               "insert into t values (1, zeroblob(1000));");
    // The temporary t shadows the main t for an unqualified name. Its blob starts with 0xff where
    // main's holds only zeros, so the first two bytes show which table was read.
    this->db.Execute("create temp table t(id integer primary key, b blob);"
                     "insert into temp.t values (1, x'ff' || zeroblob(999));");
    auto& ds = this->ds;
    ds.SetCacheBlobs(false);
    this->openSQL("select * from t");
    TField* b = ds.FieldByName("b");
    EXPECT_FALSE(ds.HasFullData(b));
    EXPECT_EQ(ds.GetBlobPreview(b).left(2), QByteArray("\xff\x00", 2));
    EXPECT_EQ(b->AsBytes().left(2), QByteArray("\xff\x00", 2));
}

// Editing another column of a row whose blob was left out writes nothing over the blob.
TYPED_TEST(SQLDataSets, AnEditBesideALeftOutBlobKeepsItWhole) {
    this->open("create table t(id integer primary key, name text, b blob);"
               "insert into t values (1, 'one', randomblob(4000));");
    // The 4000-byte random blob is taken as hex before any edit, so it can be compared after the
    // name is changed.
    const QString before = this->fileValue("select hex(b) from t");
    auto& ds = this->ds;
    ds.SetCacheBlobs(false);
    this->openSQL("select * from t");
    ASSERT_FALSE(ds.HasFullData(ds.FieldByName("b")));
    ds.Edit();
    ds.FieldByName("name")->SetAsString("changed");
    ds.Post();
    EXPECT_EQ(this->fileValue("select name from t"), "changed");
    EXPECT_EQ(this->fileValue("select hex(b) from t"), before);
}

TYPED_TEST(SQLDataSets, FilterLikeIsTheEnginesLike) {
    this->openNumbers();
    this->db.Execute("insert into t values ('It''s', 2001)");
    auto& ds = this->ds;
    ds.SetFilter("name like 'N15%'"); // the engine's LIKE ignores ASCII case
    ds.SetFiltered(true);
    // Rows with qty up to 200 plus the added 2001 are read. Of these, the filter keeps n15 and
    // n150..n159, eleven rows; n1500 lies outside the statement.
    this->openSQL("select * from t where qty <= 200 or qty > 2000");
    int rows = 0;
    for (; !ds.Eof(); ds.Next())
        ++rows;
    EXPECT_EQ(rows, 11); // n15, n150 .. n159
    ds.Close();
    // A doubled quote in the filter stands for one quote. It matches It's regardless of ASCII
    // case, and that row is the only one left.
    ds.SetFilter("name like 'it''s'");
    ds.Open();
    EXPECT_EQ(ds.FieldByName("qty")->AsInteger(), 2001);
}

// Datasets of one kind.

class SQLiteDataSets : public SQLDataSets<TQNSQLDataSet> {
protected:
    void SetUp() override {
        SQLDataSets<TQNSQLDataSet>::SetUp();
        // Every test of this kind starts with the tables t and u filled.
        openNumbers();
    }
};

TEST_F(SQLiteDataSets, TableFollowsAMasterWhoseValueHoldsAQuote) {
    // The master is ordered by t_qty descending, so its first row is the new one with note
    // O'Brien. The detail must find the t row whose name carries that quote.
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
    // The row count of the file is unchanged: following the master only reads.
    EXPECT_EQ(value("select count(*) from t"), "1501");
    // The master's next row has note second, which matches no name in t.
    master.Next(); // 'second': no such name
    EXPECT_TRUE(detail.IsEmpty());
}

TEST_F(SQLiteDataSets, TableWithLimitAndEmptying) {
    TQNTable table;
    table.SetDatabase(&db);
    table.SetTableName("t");
    // With limit 10 and offset 20, the first row is qty 21 and exactly ten rows are read.
    table.SetLimit(10);
    table.SetOffset(20);
    table.Open();
    EXPECT_EQ(table.FieldByName("qty")->AsInteger(), 21);
    table.Last();
    EXPECT_EQ(table.RecordCount(), 10);
    EXPECT_FALSE(table.FieldByName("rowid")->Visible());
    // EmptyTable deletes every row from the file, yet the table stays open, now empty.
    table.EmptyTable();
    EXPECT_TRUE(table.Active());
    EXPECT_TRUE(table.IsEmpty());
    EXPECT_EQ(value("select count(*) from t"), "0");
}

} // namespace
