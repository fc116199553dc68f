// Windows anywhere in a result over one table: read by key, they hold the same rows at the same
// record numbers as stepping through the result from its start, whatever order they are read in.

#include "SQLiteTestSupport.h"

#include "quenta/core/QNBufferedData.h"
#include "quenta/core/QNQuery.h"
#include "quenta/core/QNTable.h"
#include "quenta/sql/QNQuoteTools.h"
#include "support/Eventually.h"
#include "support/QtPrinters.h"

#include <QCoreApplication>
#include <QSet>
#include <QTimer>

#include <random>

namespace {

constexpr int Rows = 1500;

class KeyedWindows : public SQLiteConnectionTest {
protected:
    void SetUp() override {
        SQLiteConnectionTest::SetUp();
        SetQuotes(QStringLiteral("[]"));
        SetDataBufferSize(128);
        // c has ties and NULLs, d ties in another pattern; w is a WITHOUT ROWID table.
        open(QStringLiteral(
                 "create table t(id integer primary key, c integer, d text); "
                 "create index t_c on t(c); "
                 "with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                 "insert into t select i, case when i % 13 = 0 then null else i % 7 end, "
                 "'d' || (i % 5) from n; "
                 "create table w(a text, b integer, v, primary key (a, b)) without rowid; "
                 "insert into w select 'k' || (id % 9), id, c from t;")
                 .arg(Rows));
    }
    void TearDown() override {
        SetDataBufferSize(savedBufferSize);
        SetSteppedSkipRows(savedSkipRows);
        db.BeforeExecute = nullptr;
        SQLiteConnectionTest::TearDown();
    }
    // The ids in the order of the statement, as the engine steps it.
    QList<qint64> reference(const QString& sql) {
        testsupport::SQLiteFile raw(file);
        QList<qint64> ids;
        for (const QString& row : raw.query(sql))
            ids << row.toLongLong();
        return ids;
    }
    // Visits rows in an order that forces windows behind, ahead and far from the statement's
    // position, checking each against the reference at its record number.
    static void visitEverywhere(TQNDataSet& ds, const QString& keyField,
                                const QList<qint64>& expected) {
        const int n = int(expected.size());
        ds.Last();
        EXPECT_EQ(ds.RecNo(), n);
        EXPECT_EQ(ds.FieldByName(keyField)->AsLargeInt(), expected.last());
        for (int back = 0; back < 300 && !ds.Bof(); ++back) { // scrolling back from the end
            EXPECT_EQ(ds.FieldByName(keyField)->AsLargeInt(), expected[ds.RecNo() - 1])
                << "record " << ds.RecNo();
            ds.Prior();
        }
        std::mt19937 random(7);
        for (int jump = 0; jump < 40; ++jump) {
            const int recNo = 1 + int(random() % unsigned(n));
            ds.SetRecNo(recNo);
            ASSERT_EQ(ds.RecNo(), recNo);
            EXPECT_EQ(ds.FieldByName(keyField)->AsLargeInt(), expected[recNo - 1])
                << "record " << recNo;
        }
        ds.SetRecNo(n / 2);
        for (int i = 0; i < 200; ++i) {
            ds.Prior();
            EXPECT_EQ(ds.FieldByName(keyField)->AsLargeInt(), expected[ds.RecNo() - 1]);
        }
        EXPECT_EQ(ds.RecordCount(), n);
    }

    int savedBufferSize = DataTuning().DataBufferSize;
    int savedSkipRows = DataTuning().SteppedSkipRows;
};

TEST_F(KeyedWindows, QueryWindowsMatchTheSteppedOrderWithTiesNullsAndDirections) {
    const struct {
        const char* order;
    } cases[] = {{""},
                 {"order by c"},
                 {"order by c desc"},
                 {"order by d, c desc"},
                 {"order by d desc, c"},
                 {"order by t.c, d"},
                 {"order by id desc"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.order);
        const QString select = QStringLiteral("select * from t where id > 3 ") + c.order;
        // The statement's own order, the key breaking ties in the direction of the last term.
        QString tail = QString::fromUtf8(c.order);
        tail = tail.isEmpty()          ? QStringLiteral("order by id")
               : tail.contains("id")   ? tail
               : tail.endsWith("desc") ? tail + QStringLiteral(", id desc")
                                       : tail + QStringLiteral(", id");
        const QList<qint64> expected =
            reference(QStringLiteral("select id from t where id > 3 ") + tail.replace("t.c", "c"));
        TQNQuery q;
        q.SetDatabase(&db);
        q.SQL().SetText(select);
        q.Open();
        EXPECT_TRUE(q.KeyedWindows());
        visitEverywhere(q, "id", expected);
    }
}

// A jump far from every remembered row steps through the ordering columns to the row before
// the window and reads the window from there: the same rows at the same numbers, in every
// order, with ties and NULLs, for rowid and WITHOUT ROWID tables.
TEST_F(KeyedWindows, LongSkipsAreSteppedThroughAndAgree) {
    SetSteppedSkipRows(150);
    int steppedSkips = 0;
    db.BeforeExecute = [&](QObject*, const QString& sql) {
        // The skip reads the ordering columns alone, without a limit.
        if (sql.startsWith(QLatin1String("select [")) && !sql.contains(QLatin1String(" limit ")))
            ++steppedSkips;
    };
    const struct {
        const char* select;
        const char* key;
        const char* reference;
    } cases[] = {
        {"select * from t order by c", "id", "select id from t order by c, id"},
        {"select * from t order by c desc", "id", "select id from t order by c desc, id desc"},
        {"select * from t order by d, c desc", "id",
         "select id from t order by d, c desc, id desc"},
        {"select * from t where id > 3 order by d desc", "id",
         "select id from t where id > 3 order by d desc, id desc"},
        {"select * from w order by v desc", "b", "select b from w order by v desc, a desc, b desc"},
        {"select * from w", "b", "select b from w order by a, b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.select);
        steppedSkips = 0;
        TQNQuery q;
        q.SetDatabase(&db);
        q.SQL().SetText(QString::fromUtf8(c.select));
        q.Open();
        ASSERT_TRUE(q.KeyedWindows());
        visitEverywhere(q, QString::fromUtf8(c.key), reference(QString::fromUtf8(c.reference)));
        EXPECT_GT(steppedSkips, 0);
    }
}

TEST_F(KeyedWindows, HeaderSortAndTableDatasetsIncludingWithoutRowID) {
    TQNTable table;
    table.SetDatabase(&db);
    table.SetTableName("t");
    table.Open();
    EXPECT_TRUE(table.KeyedWindows());
    visitEverywhere(table, "id", reference("select id from t order by id"));
    // Ordered by another column, descending.
    table.SetIndexFieldNames("d");
    table.SetDescFields("d");
    EXPECT_TRUE(table.KeyedWindows());
    visitEverywhere(table, "id", reference("select id from t order by d desc, rowid desc"));
    table.Close();

    TQNTable without;
    without.SetDatabase(&db);
    without.SetTableName("w");
    without.Open();
    EXPECT_TRUE(without.KeyedWindows());
    visitEverywhere(without, "b", reference("select b from w order by a, b"));
    without.Close();
    // A query over it ordered by another column, the key breaking ties.
    TQNQuery q;
    q.SetDatabase(&db);
    q.SQL().SetText("select * from w order by v desc");
    q.Open();
    EXPECT_TRUE(q.KeyedWindows());
    visitEverywhere(q, "b", reference("select b from w order by v desc, a desc, b desc"));
}

// A counted keyed result gathers anchors spread over it in the background; jumps then start
// from them and still land on the right rows.
TEST_F(KeyedWindows, AnchorsFromTheBackgroundServeJumps) {
    db.Execute("create table big(id integer primary key, c); "
               "with recursive n(i) as (select 1 union all select i + 1 from n where i < 5000) "
               "insert into big select i, i % 11 from n;");
    TQNQuery q;
    q.SetDatabase(&db);
    q.SetRecordCounting(true);
    q.SQL().SetText("select * from big order by c");
    q.Open();
    ASSERT_TRUE(q.KeyedWindows());
    ASSERT_TRUE(testsupport::waitFor([&] { return q.AnchorsSampled(); }, 20000));
    visitEverywhere(q, "id", reference("select id from big order by c, id"));
    // Renumbered rows drop the anchors; jumps stay right.
    q.SetRecNo(2500);
    q.Delete();
    EXPECT_EQ(q.RecordCount(), 4999);
    visitEverywhere(q, "id", reference("select id from big order by c, id"));
}

// Asked for its last rows, a long result shows them at once, read backward from its end, and is
// counted in the background: this connection never counts it, the count is a lower bound (the
// rows known to exist) until the background's count arrives, and then every row has its true
// number, the cursor still on the row it was on.
TEST_F(KeyedWindows, LastRowsOfALongResultComeFromItsEndAndItsCountFromTheBackground) {
    constexpr int Long = 200000;
    db.Execute(QStringLiteral(
                   "create table big(id integer primary key, c); "
                   "with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                   "insert into big select i, i % 11 from n; "
                   "create index big_c on big(c);")
                   .arg(Long));
    QStringList counted;
    db.BeforePrepare = [&counted](QObject*, const QString& sql) {
        if (sql.contains(QLatin1String("count("), Qt::CaseInsensitive))
            counted << sql;
    };
    const struct {
        const char* select; // empty: the table dataset
        const char* reference;
    } cases[] = {
        {"", "select id from big order by id"},
        {"select * from big order by c", "select id from big order by c, id"},
        {"select * from big where id > 5 order by c desc", "select id from big where id > 5 "
                                                           "order by c desc, id desc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.select);
        counted.clear();
        const QList<qint64> expected = reference(QString::fromUtf8(c.reference));
        const int n = int(expected.size());
        TQNTable table;
        TQNQuery query;
        TQNSQLDataSet* ds = &query;
        if (*c.select == 0) {
            table.SetDatabase(&db);
            table.SetTableName("big");
            ds = &table;
        } else {
            query.SetDatabase(&db);
            query.SQL().SetText(QString::fromUtf8(c.select));
        }
        int scrolled = 0;
        ds->AfterScroll = [&scrolled](TDataSet*) { ++scrolled; };
        ds->Open();
        ASSERT_TRUE(ds->KeyedWindows());
        ds->Last();
        EXPECT_EQ(ds->FieldByName("id")->AsLargeInt(), expected.last());
        EXPECT_TRUE(ds->CountPending());
        EXPECT_FALSE(ds->ValidRecordCount());
        const int known = ds->RecordCount();
        EXPECT_LT(known, n);
        EXPECT_EQ(ds->RecNo(), known);
        // The rows before the last, a few windows back.
        for (int back = 1; back < 300; ++back) {
            ds->Prior();
            ASSERT_EQ(ds->FieldByName("id")->AsLargeInt(), expected[n - 1 - back]);
            ASSERT_EQ(ds->RecNo(), known - back);
        }
        EXPECT_EQ(counted, QStringList()) << "the count ran on this connection";

        scrolled = 0;
        ASSERT_EVENTUALLY(ds->ValidRecordCount());
        EXPECT_FALSE(ds->CountPending());
        EXPECT_EQ(ds->RecordCount(), n);
        EXPECT_EQ(ds->RecNo(), n - 299);
        EXPECT_EQ(ds->FieldByName("id")->AsLargeInt(), expected[n - 300]);
        EXPECT_EQ(scrolled, 1) << "what follows the cursor hears of its new number";
        EXPECT_EQ(counted, QStringList());
        // Jumps anywhere land where the numbers say, with the anchors the count brought.
        ASSERT_EVENTUALLY(ds->AnchorsSampled());
        visitEverywhere(*ds, "id", expected);
        ds->Close();
    }
}

// A result that cannot be read by key (a join) still shows the same rows at the same numbers.
TEST_F(KeyedWindows, KeylessResultsAreSteppedAndAgree) {
    TQNQuery q;
    q.SetDatabase(&db);
    q.SQL().SetText("select t.id, w.a from t join w on w.b = t.id order by w.a, t.id");
    q.Open();
    EXPECT_FALSE(q.KeyedWindows());
    visitEverywhere(q, "id",
                    reference("select t.id from t join w on w.b = t.id order by w.a, t.id"));
    q.Close();
    // Without an order of its own, a result the engine reads through an index keeps that
    // order: it is not reordered by key.
    q.SQL().SetText("select * from t where c > 2");
    q.Open();
    EXPECT_FALSE(q.KeyedWindows());
    visitEverywhere(q, "id", reference("select id from t where c > 2"));
}

// A result without a key counted as it opens (record counting on) is counted in the
// background: this connection never counts it, the count is a lower bound (the rows seen)
// until the background's count arrives, then exact, and what follows the cursor hears of it.
// Inside a transaction, which the background cannot see, the count stays a lower bound until
// the end is asked for, and is then counted here: opening never waits for a count.
TEST_F(KeyedWindows, KeylessResultCountedAsItOpensIsCountedInTheBackground) {
    QStringList counted;
    db.BeforePrepare = [&counted](QObject*, const QString& sql) {
        if (sql.contains(QLatin1String("count("), Qt::CaseInsensitive))
            counted << sql;
    };
    const QString sql = QStringLiteral("select t.id, w.a from t join w on w.b = t.id");
    const QList<qint64> expected =
        reference(QStringLiteral("select t.id from t join w on w.b = t.id"));
    const int n = int(expected.size());
    ASSERT_GT(n, 4 * DataTuning().DataBufferSize);
    for (const bool inTransaction : {false, true}) {
        SCOPED_TRACE(inTransaction ? "in a transaction" : "autocommit");
        counted.clear();
        TQNQuery q;
        q.SetDatabase(&db);
        q.SetRecordCounting(true);
        q.SQL().SetText(sql);
        if (inTransaction)
            db.BeginTransaction();
        int scrolled = 0;
        q.AfterScroll = [&scrolled](TDataSet*) { ++scrolled; };
        q.Open();
        ASSERT_FALSE(q.KeyedWindows());
        if (inTransaction) {
            EXPECT_FALSE(q.ValidRecordCount());
            EXPECT_FALSE(q.BackgroundCountAwaited());
            EXPECT_EQ(counted, QStringList()) << "opening counted on this connection";
            q.Last();
            EXPECT_TRUE(q.ValidRecordCount());
            EXPECT_EQ(counted.size(), 1);
            q.First();
        } else {
            EXPECT_FALSE(q.ValidRecordCount());
            EXPECT_TRUE(q.BackgroundCountAwaited());
            EXPECT_EQ(q.RecordCount(), 2 * DataTuning().DataBufferSize) << "twice the rows seen";
            EXPECT_EQ(counted, QStringList()) << "the count ran on this connection";
            scrolled = 0;
            ASSERT_EVENTUALLY(q.ValidRecordCount());
            EXPECT_FALSE(q.BackgroundCountAwaited());
            EXPECT_EQ(scrolled, 1) << "what follows the cursor hears of the count";
            EXPECT_EQ(counted, QStringList());
        }
        EXPECT_EQ(q.RecordCount(), n);
        EXPECT_EQ(q.RecNo(), 1);
        EXPECT_EQ(q.FieldByName("id")->AsLargeInt(), expected.first());
        visitEverywhere(q, "id", expected);
        q.Close();
        if (inTransaction)
            db.Rollback();
    }
}

// A worker connection opens only the file: it sees neither this connection's temporary tables
// (which hide the file's tables of the same name), nor its attached databases, nor the rows
// its open transaction changed. A result that reads any of those is never counted there,
// whether counted as it opens (keyed or not) or when its last rows are asked for: the count
// stays a lower bound, this connection counts it when the end is asked for, and the count and
// the last rows are those this connection reads.
TEST_F(KeyedWindows, ResultsTheWorkerWouldReadOtherwiseAreCountedHereWhenAsked) {
    const int savedProbe = TAIL_PROBE_ROWS;
    TAIL_PROBE_ROWS = 256;
    QStringList counted;
    db.BeforePrepare = [&counted](QObject*, const QString& sql) {
        if (sql.contains(QLatin1String("count("), Qt::CaseInsensitive))
            counted << sql;
    };
    {
        testsupport::SQLiteFile other(temp.file(QStringLiteral("other.db")));
        other.exec("create table x(id integer primary key, v); "
                   "with recursive n(i) as (select 1 union all select i + 1 from n where i < 600) "
                   "insert into x select i, i * 3 from n;");
    }
    const QString attachOther = QStringLiteral("attach ") +
                                QuotedSQLStr(temp.file(QStringLiteral("other.db"))) +
                                QStringLiteral(" as other");
    const struct {
        const char* name;
        QString setUp, tearDown; // on this connection, around the case
        const char* select;
        const char* lastIdSQL; // the id of the last row this connection reads
        int rows;              // as this connection counts them
    } cases[] = {
        {"a temporary table hides the file's table, keyless",
         "create temp table t(id integer primary key, c integer, d text); "
         "insert into temp.t select id, c, d from main.t where id <= 700",
         "", "select t.id, w.a from t join w on w.b = t.id",
         "select t.id from t join w on w.b = t.id", 700},
        {"a temporary table hides the file's table, keyed", "", "drop table temp.t",
         "select * from t order by c", "select id from t order by c, id", 700},
        {"an attached database", attachOther, "detach other",
         "select x.id, t.c from other.x join t on t.id = x.id",
         "select x.id from other.x join t on t.id = x.id", 600},
        {"rows inserted in an open transaction, keyless",
         "begin; insert into t(id, c, d) select id + 1500, c, d from t where id <= 300; "
         "insert into w select a, b + 1500, v from w where b <= 300",
         "rollback", "select t.id, w.a from t join w on w.b = t.id",
         "select t.id from t join w on w.b = t.id", 1800},
        {"rows inserted in an open transaction, keyed",
         "begin; insert into t(id, c, d) select id + 1500, c, d from t where id <= 300", "rollback",
         "select * from t order by c", "select id from t order by c, id", 1800},
    };
    // The keyed case over the temporary table goes on with the keyless one's set-up.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.setUp.isEmpty())
            db.Execute(c.setUp);
        QList<qint64> expected; // read by this connection
        const IRecordSetPtr ids = db.GetRecordSet(QString::fromUtf8(c.lastIdSQL));
        for (int i = 0; i < ids->GetRecordCount(); ++i)
            expected << ids->GetValue(i, 0).toLongLong();
        ASSERT_EQ(expected.size(), c.rows);
        for (const bool counting : {true, false}) {
            SCOPED_TRACE(counting ? "counted as it opens" : "not counted");
            counted.clear();
            TQNQuery q;
            q.SetDatabase(&db);
            q.SetRecordCounting(counting);
            q.SetLastRowsInBackground(true);
            q.SQL().SetText(QString::fromUtf8(c.select));
            q.Open();
            // Whatever went to the background has come back.
            ASSERT_EVENTUALLY(!q.BackgroundCountAwaited() && !q.LastRowsAwaited());
            EXPECT_FALSE(q.ValidRecordCount()) << "counted elsewhere: " << q.RecordCount();
            EXPECT_EQ(counted, QStringList()) << "opening counted on this connection";
            q.Last();
            ASSERT_EVENTUALLY(!q.CountPending() && !q.LastRowsAwaited());
            EXPECT_TRUE(q.ValidRecordCount());
            EXPECT_EQ(q.RecordCount(), c.rows);
            EXPECT_EQ(q.RecNo(), c.rows);
            EXPECT_EQ(q.FieldByName("id")->AsLargeInt(), expected.last());
            for (int back = 1; back < 200; ++back) {
                q.Prior();
                ASSERT_EQ(q.FieldByName("id")->AsLargeInt(), expected[c.rows - 1 - back]);
            }
            q.Close();
        }
        if (!c.tearDown.isEmpty())
            db.Execute(c.tearDown);
    }
    TAIL_PROBE_ROWS = savedProbe;
}

// The last rows of a long result without a key (a join: no key to read backward from) are
// read on a worker, where the engine skips the rows before them: the window's thread goes on
// handling events meanwhile and never counts, the count is a lower bound until the rows
// arrive, and then the cursor is on the result's last row, numbered by the true count, with
// the rows before it in their places. Asked for while a count is known, the same.
TEST_F(KeyedWindows, LastRowsOfALongKeylessResultAreReadInTheBackground) {
    constexpr int Long = 200000;
    db.Execute(QStringLiteral(
                   "create table big(id integer primary key, c); "
                   "with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                   "insert into big select i, i % 11 from n; "
                   "create table u(id integer primary key, name text); "
                   "insert into u select id - 1, 'name ' || (id - 1) from t where id <= 10;")
                   .arg(Long));
    QStringList counted;
    db.BeforePrepare = [&counted](QObject*, const QString& sql) {
        if (sql.contains(QLatin1String("count("), Qt::CaseInsensitive))
            counted << sql;
    };
    const QString sql =
        QStringLiteral("select big.id, big.c, u.name from big join u on u.id = big.id % 10");
    const QList<qint64> expected =
        reference(QStringLiteral("select big.id from big join u on u.id = big.id % 10"));
    const int n = int(expected.size());
    ASSERT_EQ(n, Long);
    for (const bool countedFirst : {false, true}) {
        SCOPED_TRACE(countedFirst ? "counted as it opened" : "not counted");
        TQNQuery q;
        q.SetDatabase(&db);
        q.SetRecordCounting(countedFirst);
        q.SetLastRowsInBackground(true);
        q.SQL().SetText(sql);
        q.Open();
        ASSERT_FALSE(q.KeyedWindows());
        if (countedFirst)
            ASSERT_EVENTUALLY(q.ValidRecordCount());
        counted.clear();
        q.Last();
        ASSERT_TRUE(q.LastRowsAwaited());
        if (!countedFirst)
            EXPECT_FALSE(q.ValidRecordCount());
        // The thread's events meanwhile: a timer that ticks while the rows are on their way.
        int ticksWhileAwaited = 0;
        QTimer tick;
        tick.setInterval(0);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            if (q.LastRowsAwaited())
                ++ticksWhileAwaited;
        });
        tick.start();
        ASSERT_EVENTUALLY(!q.LastRowsAwaited());
        tick.stop();
        EXPECT_GT(ticksWhileAwaited, 0);
        EXPECT_TRUE(q.ValidRecordCount());
        EXPECT_EQ(q.RecordCount(), n);
        EXPECT_EQ(q.RecNo(), n);
        EXPECT_TRUE(q.Eof());
        EXPECT_EQ(q.FieldByName("id")->AsLargeInt(), expected.last());
        EXPECT_EQ(q.FieldByName("name")->AsString(),
                  QStringLiteral("name %1").arg(expected.last() % 10));
        for (int back = 1; back < 300; ++back) {
            q.Prior();
            ASSERT_EQ(q.FieldByName("id")->AsLargeInt(), expected[n - 1 - back]);
            ASSERT_EQ(q.RecNo(), n - back);
        }
        EXPECT_EQ(counted, QStringList()) << "the rows were counted on this connection";
        q.Close();
    }
    // Without it (a script's dataset), Last returns on the last row.
    TQNQuery plain;
    plain.SetDatabase(&db);
    plain.SQL().SetText(sql);
    plain.Open();
    plain.Last();
    EXPECT_FALSE(plain.LastRowsAwaited());
    EXPECT_EQ(plain.RecNo(), n);
    EXPECT_EQ(plain.FieldByName("id")->AsLargeInt(), expected.last());
}

// A jump past the rows seen of a result without a key (the scroll bar's thumb dragged down)
// reads the window there without counting the rows first; only a jump past the result's end
// counts them, and the end is then exact.
TEST_F(KeyedWindows, KeylessJumpPastTheRowsSeenReadsThereWithoutCounting) {
    QStringList counted;
    db.BeforePrepare = [&counted](QObject*, const QString& sql) {
        if (sql.contains(QLatin1String("count("), Qt::CaseInsensitive))
            counted << sql;
    };
    const struct {
        const char* where;
        int beforeEnd; // the row jumped to, as rows before the end the scroll bar offers
        bool counts;
    } cases[] = {
        {"", 100, false},
        {" where t.id <= 700", 10, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        const QString from = QStringLiteral(" from t join w on w.b = t.id") + c.where;
        const QList<qint64> expected = reference(QStringLiteral("select t.id") + from);
        TQNQuery q;
        q.SetDatabase(&db);
        q.SQL().SetText(QStringLiteral("select t.id, w.a") + from);
        q.Open();
        // A few windows read, as scrolling down does.
        while (q.RecNo() < 3 * DataTuning().DataBufferSize)
            q.Next();
        ASSERT_FALSE(q.ValidRecordCount());
        counted.clear();
        const int recNo = q.RecordCount() - c.beforeEnd;
        q.SetRecNo(recNo);
        if (c.counts) {
            EXPECT_EQ(counted.size(), 1);
            EXPECT_TRUE(q.ValidRecordCount());
            EXPECT_EQ(q.RecordCount(), int(expected.size()));
        } else {
            ASSERT_LT(recNo, int(expected.size()));
            EXPECT_EQ(counted, QStringList()) << "the rows were counted first";
            EXPECT_FALSE(q.ValidRecordCount());
            EXPECT_EQ(q.RecNo(), recNo);
            EXPECT_EQ(q.FieldByName("id")->AsLargeInt(), expected[recNo - 1]);
        }
        visitEverywhere(q, "id", expected);
    }
}

// Rows changed or deleted while scrolling, inside and outside a transaction, are neither shown
// twice nor skipped.
TEST_F(KeyedWindows, EditsAndDeletesWhileScrolling) {
    for (const bool inTransaction : {true, false}) {
        SCOPED_TRACE(inTransaction ? "in a transaction" : "autocommit");
        TQNQuery q;
        q.SetDatabase(&db);
        q.SQL().SetText("select * from t order by c");
        q.Open();
        const QList<qint64> order = reference("select id from t order by c, id");
        if (inTransaction)
            db.BeginTransaction();
        QList<qint64> seen;
        int i = 0;
        for (q.First(); !q.Eof(); ++i) {
            seen << q.FieldByName("id")->AsLargeInt();
            if (i % 3 == 0) {
                q.Delete(); // the next row becomes current
                continue;
            }
            q.Edit();
            q.FieldByName("d")->SetAsString("edited");
            q.Post();
            q.Next();
        }
        if (inTransaction)
            db.Rollback();
        ASSERT_EQ(seen.size(), order.size());
        for (int k = 0; k < seen.size(); ++k)
            ASSERT_EQ(seen[k], order[k]) << "at " << k;
        q.Close();
    }
}

// Rows the dataset posted stay where they were shown until it is read again: an edit that moves
// a row ahead or back in the order neither shows it twice nor leaves a gap, an inserted row
// stays where it was added, and record numbers, jumps, the last row, bookmarks and the count
// agree with that order, forward and back, whichever way each window is read.
TEST_F(KeyedWindows, PostedRowsStayWhereTheyWereShownUntilRefresh) {
    const struct {
        const char* Order;
        const char* ByKey; // the order with the key breaking ties
        const char* Column;
        const char* Ahead; // values that move a row to the end and to the start of the order
        const char* Back;
        bool InTransaction;
        bool Counting;
        int SteppedSkipRows;
    } cases[] = {
        {"c", "c, id", "c", "100", "-1", false, false, 4096}, // indexed, ties and NULLs
        {"c desc", "c desc, id desc", "c", "-1", "100", true, true, 4096},
        {"d", "d, id", "d", "zz", "a", false, true, 150}, // unindexed, long skips stepped
        {"d, c desc", "d, c desc, id desc", "d", "zz", "a", true, false, 150},
        {"id", "id", "d", "zz", "a", false, false, 4096}, // row id order: nothing moves
    };
    db.Execute("create table saved as select * from t");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Order);
        SetSteppedSkipRows(c.SteppedSkipRows);
        db.Execute("delete from t; insert into t select * from saved");
        const QString order = QString::fromUtf8(c.Order);
        const QString byKey = QStringLiteral("select id from t order by ") + c.ByKey;
        QList<qint64> expected = reference(byKey);
        TQNQuery q;
        q.SetDatabase(&db);
        q.SetRecordCounting(c.Counting);
        q.SQL().SetText(QStringLiteral("select * from t order by ") + order);
        q.Open();
        ASSERT_TRUE(q.KeyedWindows());
        if (c.InTransaction)
            db.BeginTransaction();
        TField* column = q.FieldByName(QString::fromUtf8(c.Column));
        QList<qint64> seen, deleted;
        qint64 inserted = 0;
        int i = 0;
        for (q.First(); !q.Eof() && seen.size() <= 2 * Rows; ++i) {
            seen << q.FieldByName("id")->AsLargeInt();
            if (i == 300) {
                // A new row before the current one, sorting far from it.
                seen.removeLast();
                q.Insert();
                q.FieldByName("d")->SetAsString("zz");
                q.FieldByName("c")->SetAsString("100");
                q.Post();
                inserted = q.FieldByName("id")->AsLargeInt();
                ASSERT_GT(inserted, Rows);
                expected.insert(i, inserted);
                seen << inserted;
            } else if (i % 50 == 20) {
                deleted << seen.last();
                q.Delete(); // the next row becomes current
                continue;
            } else if (i % 7 == 3) {
                q.Edit();
                column->SetAsString(QString::fromUtf8(i % 2 == 1 ? c.Ahead : c.Back));
                q.Post();
            }
            q.Next();
        }
        ASSERT_EQ(seen, expected);
        if (order != QLatin1String("id")) {
            EXPECT_GT(q.KeptRowCount(), 100);
        }
        for (const qint64 id : deleted)
            expected.removeOne(id);
        // Back from the end, row by row.
        QList<qint64> back;
        for (q.Last(); !q.Bof() && back.size() <= 2 * Rows; q.Prior())
            back.prepend(q.FieldByName("id")->AsLargeInt());
        EXPECT_EQ(back, expected);
        visitEverywhere(q, "id", expected);
        // A bookmark of a kept row and one after it find their rows after jumps elsewhere.
        const int keptRecNo = int(expected.indexOf(inserted)) + 1;
        q.SetRecNo(keptRecNo);
        const TBookmark keptRow = q.GetBookmark();
        q.SetRecNo(keptRecNo + 200);
        const TBookmark later = q.GetBookmark();
        q.Last();
        q.GotoBookmark(keptRow);
        EXPECT_EQ(q.RecNo(), keptRecNo);
        EXPECT_EQ(q.FieldByName("id")->AsLargeInt(), inserted);
        q.First();
        q.GotoBookmark(later);
        EXPECT_EQ(q.RecNo(), keptRecNo + 200);
        EXPECT_EQ(q.FieldByName("id")->AsLargeInt(), expected[keptRecNo + 199]);
        // Read again, the rows are where they now sort (as another connection sees them).
        if (c.InTransaction)
            db.Commit();
        q.Refresh();
        EXPECT_EQ(q.KeptRowCount(), 0);
        visitEverywhere(q, "id", reference(byKey));
        q.Close();
    }
}

// Windows read by key anywhere in a table whose blobs are left out: each row shows its own
// blob's size and first bytes, and reading the value gives all of it.
TEST_F(KeyedWindows, LeftOutBlobsFollowEveryWindow) {
    db.Execute("create table p(id integer primary key, b blob);"
               "with recursive n(i) as (select 1 union all select i + 1 from n where i < 600) "
               "insert into p select i, case when i % 5 = 0 then null "
               "else cast(printf('%08d', i) as blob) || zeroblob(200 + i) end from n;");
    TQNTable table;
    table.SetDatabase(&db);
    table.SetTableName("p");
    table.SetCacheBlobs(false);
    table.Open();
    TField* b = table.FieldByName("b");
    QSet<qint64> readWhole; // rows whose whole value a check has read
    const auto check = [&] {
        const qint64 id = table.FieldByName("id")->AsLargeInt();
        SCOPED_TRACE(id);
        if (id % 5 == 0) {
            EXPECT_TRUE(b->IsNull());
            return;
        }
        const QByteArray head = QByteArray::number(id).rightJustified(8, '0');
        EXPECT_EQ(table.GetBlobSize(b), 8 + 200 + id);
        EXPECT_EQ(table.GetBlobPreview(b).left(8), head);
        if (!readWhole.contains(id)) { // a row read again may have been reloaded: either holds
            EXPECT_FALSE(table.HasFullData(b));
        }
        const QByteArray whole = b->AsBytes();
        readWhole.insert(id);
        EXPECT_EQ(whole.size(), 8 + 200 + id);
        EXPECT_TRUE(whole.startsWith(head));
    };
    table.Last();
    check();
    for (const int recNo : {300, 17, 599, 128, 129, 1}) {
        table.SetRecNo(recNo);
        check();
        table.Prior();
        check();
    }
}

// One blob handle is moved from row to row through a window: each row shows its own size and
// first bytes whatever the rows before held (a null, a number or an empty blob closes the
// handle, the next blob opens one again), and rows deleted between two
// windows leave the rows after them right.
TEST_F(KeyedWindows, LeftOutBlobsAreEachRowsOwnAsTheHandleMoves) {
    const char* const values[] = {
        "x'ab' || zeroblob(3000)",
        "x'cd' || zeroblob(500)",
        "null",
        "x'ef' || zeroblob(2000)",
        "x''",
        "x'0102'",
        "x'99' || zeroblob(700)",
        "7",
        "zeroblob(128)",
        "'text ' || hex(zeroblob(300))",
        "x'42' || zeroblob(129)",
        "null",
    };
    // Three windows of 128 rows and a part, the values repeating down the table.
    QString pick = QStringLiteral("case i % %1").arg(std::size(values));
    for (int i = 0; i < int(std::size(values)); ++i)
        pick += QStringLiteral(" when %1 then %2").arg(QString::number(i), values[i]);
    db.Execute("create table h(id integer primary key, name text, b blob);"
               "with recursive n(i) as (select 1 union all select i + 1 from n where i < 400) "
               "insert into h select i, 'row', " +
               pick + " end from n;");
    TQNTable ds;
    ds.SetDatabase(&db);
    ds.SetTableName("h");
    ds.SetCacheBlobs(false);
    ds.Open();
    // Looked up at each row: a refresh makes the fields anew.
    const auto checkRow = [&] {
        TField* b = ds.FieldByName("b");
        const QString id = QString::number(ds.FieldByName("id")->AsLargeInt());
        SCOPED_TRACE(id.toStdString());
        const qint64 size = ds.GetBlobSize(b);
        const QByteArray preview = ds.GetBlobPreview(b);
        const QByteArray stored = QByteArray::fromHex(
            value("select hex(cast(b as blob)) from h where id = " + id).toLatin1());
        EXPECT_EQ(size, stored.size());
        EXPECT_EQ(preview, stored.left(BLOB_PREVIEW_SIZE));
    };
    for (int row = 0; row < 100; ++row, ds.Next())
        checkRow();
    // Rows of this window and of the next ones go, and one row's blob is written anew.
    db.Execute("delete from h where id between 90 and 140 or id % 7 = 0;"
               "update h set b = x'77' || zeroblob(900) where id = 200;");
    ds.Refresh();
    int rows = 0;
    for (ds.First(); !ds.Eof(); ds.Next(), ++rows)
        checkRow();
    EXPECT_EQ(QString::number(rows), value("select count(*) from h"));
}

// The statements that read a left-out value by its row id are compiled when a row first needs
// one: a first window of blobs alone compiles none, and the windows read after a schema change
// (of this connection or another) compile them against the schema as it is then.
TEST_F(KeyedWindows, LeftOutValuesReadByRowIDAfterASchemaChange) {
    struct TCase {
        const char* name;
        const char* change;
        bool otherConnection;
    };
    // Another connection writes while this one reads the table: the file is in WAL mode then.
    const TCase cases[] = {
        {"a column added here", "alter table q add column note text", false},
        {"an index made here", "create index q_b on q(b)", false},
        {"an index made by another connection", "create index q_b on q(b)", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.otherConnection)
            db.Execute("pragma journal_mode = wal");
        db.Execute("drop table if exists q;"
                   "create table q(id integer primary key, b blob);"
                   "with recursive n(i) as (select 1 union all select i + 1 from n where i < 300) "
                   "insert into q select i, case when i <= 128 then x'aa' || zeroblob(200 + i) "
                   "when i % 4 = 0 then null when i % 4 = 1 then i * 3 "
                   "when i % 4 = 2 then 'text ' || i else x'bb' || zeroblob(i) end from n;");
        TQNTable ds;
        ds.SetDatabase(&db);
        ds.SetTableName("q");
        ds.SetCacheBlobs(false);
        ds.Open();
        // Fields looked up at each row: a dataset may make them anew.
        const auto checkRow = [&] {
            TField* b = ds.FieldByName("b");
            const QString id = QString::number(ds.FieldByName("id")->AsLargeInt());
            SCOPED_TRACE(id.toStdString());
            const QByteArray stored = QByteArray::fromHex(
                value("select hex(cast(b as blob)) from q where id = " + id).toLatin1());
            EXPECT_EQ(b->IsNull(), value("select b is null from q where id = " + id) == "1");
            EXPECT_EQ(ds.GetBlobSize(b), stored.size());
            EXPECT_EQ(ds.GetBlobPreview(b), stored.left(BLOB_PREVIEW_SIZE));
        };
        // The first window, and no move past it before the change.
        for (int row = 1;; ++row, ds.Next()) {
            checkRow();
            if (row == 128)
                break;
        }
        if (c.otherConnection)
            testsupport::SQLiteFile(file).exec(c.change);
        else
            db.Execute(c.change);
        int rows = 128;
        for (ds.Next(); !ds.Eof(); ds.Next(), ++rows)
            checkRow();
        EXPECT_EQ(rows, 300);
        ds.Close();
    }
}

} // namespace
