/*
 * Drives the SQL log form TfrmLog: entries passed to Add are held back and reach its table in one
 * batch, and its controls stay disabled until then. The SQLLog fixture makes itself the log's
 * clock through SetClock, so each entry's time and delta follow its `now` field. It also attaches
 * a counting data link to the log's data source, which shows how often the grid would be told of a
 * change. These tests check batching, columns, delta text, the row cap and Clear. The SQLLogWindow
 * tests build the main window with logging on and feed the log from real connections.
 */
#include "MainTestSupport.h"

#include "app/FLog.h"
#include "app/FSQL.h"
#include "app/MainActions.h"
#include "app/MainFrame.h"
#include "app/areas/BatchArea.h"
#include "app/areas/DatabasesArea.h"
#include "platform/db/DBCommon.h"
#include "platform/db/DataSource.h"
#include "platform/db/Exceptions.h"
#include "quenta/core/QNMemDataSet.h"
#include "workbench/UGlobalData.h"
#include "workbench/widgets/QsciHeaders.h"
#include "workbench/widgets/UKestraneDBGrid.h"

#include <QAction>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>

#include <unistd.h>

namespace {

using maintest::MainWindowTest;
using maintest::TOpenDatabases;

// One millisecond as a TDateTime, where a whole day is 1.0 and a day has 86,400,000 ms.
constexpr TDateTime OneMs = 1.0 / 86400000.0;

// Counts what the log's data source tells its links.
class TCountingLink : public TDataLink {
public:
    // Counts DataSetChanged notifications. Tests compare it with a snapshot taken before they add
    // entries, never with zero.
    int Changes = 0;

protected:
    // Runs each time the log's data source reports a change to its dataset, so Changes counts the
    // grid refreshes the log causes.
    void DataSetChanged() override { ++Changes; }
};

// Besides being the fixture, this class is the log's ILogClock, so entries are stamped with the
// test's `now` instead of the wall clock.
class SQLLog : public ::testing::Test, public ILogClock {
protected:
    void SetUp() override {
        // Installed before any Add, so even the first entry uses the test's time, which the
        // DateTime and Delta checks depend on.
        log.SetClock(*this);
        // The link is bound to dsLog, the same data source the grid uses, so it sees exactly the
        // notifications the grid would see.
        link.SetDataSource(log.dsLog);
    }
    // Unbinds the link so it no longer refers to the log's data source when the fixture's members
    // are destroyed.
    void TearDown() override { link.SetDataSource(nullptr); }

    // Reads a field of whichever record tblLog's cursor is on, so its value depends on the last
    // cursor move.
    TField* F(const char* name) { return log.tblLog->FieldByName(QLatin1String(name)); }
    // Collects one column's display text for every row in table order. It leaves the cursor at
    // Eof, so a later F call reads no particular row until the cursor is moved.
    QStringList Column(const char* name) {
        QStringList values;
        log.tblLog->First();
        while (!log.tblLog->Eof()) {
            values << F(name)->DisplayText();
            log.tblLog->Next();
        }
        return values;
    }
    // Polls until the pending batch has reached the table and the controls are enabled again. An
    // ASSERT inside a helper only returns from the helper, not from the calling test.
    void WaitForGrid() {
        ASSERT_TRUE(testsupport::waitFor([this] { return !log.ControlsDisabled(); }));
    }

    // ILogClock: the entries' clock is the test's.
    TDateTime Now() override { return now; }

    // Starting point of the test clock. Tests move it forward by adding fractions of a day.
    TDateTime now = EncodeDateTime(2026, 3, 4, 10, 0, 0, 0);
    TfrmLog log;
    TCountingLink link;
};

// A thousand Adds 1 ms apart form one burst. During it the controls stay disabled and the link
// sees no change. Afterwards the form is enabled exactly once, the link gets one notification, all
// 1000 rows are present, and the cursor is on the newest entry.
TEST_F(SQLLog, ABurstOfAThousandStatementsEnablesTheGridOnce) {
    const int before = link.Changes;
    for (int i = 1; i <= 1000; ++i) {
        // Arguments as the column test shows: no connection (so no alias), the SQL text, thread ID
        // 7, error code -1 (none) and total time 0 ms.
        log.Add(nullptr, QStringLiteral("select %1").arg(i), 7, -1, 0);
        // Each entry gets its own time, 1 ms after the previous one.
        now += OneMs;
    }
    EXPECT_TRUE(log.ControlsDisabled());
    EXPECT_EQ(link.Changes, before) << "nothing reaches the grid during the burst";
    WaitForGrid();
    EXPECT_EQ(log.EnableCount(), 1);
    EXPECT_EQ(link.Changes, before + 1);
    EXPECT_EQ(log.tblLog->RecordCount(), 1000);
    EXPECT_EQ(F("ID")->AsLargeInt(), 1000) << "the newest entry is current";
    EXPECT_EQ(F("SQL")->AsString(), QStringLiteral("select 1000"));
    // The grid shows the rows the dataset holds.
    EXPECT_GT(log.dbgLog->View()->model()->rowCount(), 0);
}

// One executed and one failed entry. Passing -1 for the error code or for the time leaves that
// column null, and a null field's DisplayText is "".
TEST_F(SQLLog, ExecutedAndFailedEntriesFillTheirOwnColumns) {
    log.Add(nullptr, QStringLiteral("select 1"), 41, -1, 12);
    // The second entry comes 1 day plus 3 h 4 min 5 s (11045 s of 86400) plus 6 ms after the
    // first, which its Delta column renders as "1 days 03:04:05.006".
    now += 1.0 + (3 * 3600 + 4 * 60 + 5) / 86400.0 + 6 * OneMs;
    log.Add(nullptr, QStringLiteral("selec 1"), 42, 1, -1);
    WaitForGrid();
    EXPECT_EQ(Column("ID"), (QStringList{"1", "2"}));
    EXPECT_EQ(Column("TotalTime"), (QStringList{"12", ""})) << "a failed preparation has no time";
    EXPECT_EQ(Column("ErrorCode"), (QStringList{"", "1"})) << "an executed statement no code";
    EXPECT_EQ(Column("ThreadID"), (QStringList{"41", "42"}));
    EXPECT_EQ(Column("Delta"), (QStringList{"00:00:00.000", "1 days 03:04:05.006"}));
    EXPECT_EQ(Column("Alias"), (QStringList{"", ""})) << "no connection, no alias";
    EXPECT_EQ(Column("DateTime").first(), QStringLiteral("2026-03-04 10:00:00.000"));
    EXPECT_EQ(F("TotalTime")->DisplayName(), QStringLiteral("Total Time(ms)"));
    EXPECT_EQ(F("ErrorCode")->DisplayName(), QStringLiteral("Error Code"));
    // The eight columns are exactly the ones read in this file: ID, SQL, TotalTime, ErrorCode,
    // ThreadID, Delta, Alias and DateTime.
    EXPECT_EQ(log.tblLog->FieldCount(), 8);
}

// LogDeltaText shows a day fraction as hh:mm:ss.zzz below one day and adds an "N days " prefix
// from one whole day on. For example, 12.5 gives 12 days and a half day, "12 days 12:00:00.000". A
// negative delta prints as zero.
TEST(SQLLogDelta, Text) {
    const struct {
        TDateTime delta;
        const char* text;
    } cases[] = {
        {0, "00:00:00.000"},
        {OneMs, "00:00:00.001"},
        {(59 * 60 + 59) / 86400.0 + 999 * OneMs, "00:59:59.999"},
        {1.0 - OneMs, "23:59:59.999"},
        {1.0, "1 days 00:00:00.000"},
        {12.5, "12 days 12:00:00.000"},
        {-OneMs, "00:00:00.000"},
    };
    // The delta is streamed on failure so the failing case can be identified.
    for (const auto& c : cases)
        EXPECT_EQ(LogDeltaText(c.delta), QLatin1String(c.text)) << c.delta;
}

// Each time the entry count reaches MaxRows, the oldest DroppedRows rows go, and IDs are not
// renumbered. For example, 12000 rows plus 28000 waiting reach the cap three times, so DroppedRows
// rows remain, starting at ID 3 * DroppedRows + 1. MaxRows - 1 entries drop nothing.
TEST_F(SQLLog, TheTwentyThousandthEntryDropsTheOldestHalf) {
    // Entries that became rows, then entries still waiting: the cap counts both alike.
    const struct {
        int asRows, waiting;
        int firstID, rows;
    } cases[] = {
        {TfrmLog::MaxRows - 1, 1, TfrmLog::DroppedRows + 1,
         TfrmLog::MaxRows - TfrmLog::DroppedRows},
        {0, TfrmLog::MaxRows, TfrmLog::DroppedRows + 1, TfrmLog::MaxRows - TfrmLog::DroppedRows},
        {5000, 20000, TfrmLog::DroppedRows + 1, 15000},
        {0, TfrmLog::MaxRows - 1, 1, TfrmLog::MaxRows - 1},
        {12000, 28000, 3 * TfrmLog::DroppedRows + 1, TfrmLog::DroppedRows},
    };
    for (const auto& c : cases) {
        // Clearing between cases empties the table and restarts the IDs at 1, so each case's
        // firstID is absolute.
        log.btnClearClick();
        for (int i = 0; i < c.asRows; ++i)
            log.Add(nullptr, QStringLiteral("x"), 1, -1, 0);
        // Flush moves the waiting entries into the table without waiting for the timer. The first
        // flush turns asRows entries into rows, and the second adds the rest, so the cap has to
        // count rows and waiting entries alike.
        log.Flush();
        for (int i = 0; i < c.waiting; ++i)
            log.Add(nullptr, QStringLiteral("x"), 1, -1, 0);
        log.Flush();
        const int total = c.asRows + c.waiting;
        EXPECT_EQ(log.tblLog->RecordCount(), c.rows) << total;
        // After a flush the cursor is on the last row.
        EXPECT_EQ(F("ID")->AsLargeInt(), total) << "the last row is current";
        log.tblLog->First();
        EXPECT_EQ(F("ID")->AsLargeInt(), c.firstID) << "IDs are kept";
    }
    // Ends with the grid enabled, after any timer still pending from the cases has run.
    WaitForGrid();
}

// Clearing while a burst is still pending drops the waiting entries, enables the controls and
// restarts both the ID numbering and the time the deltas count from.
TEST_F(SQLLog, ClearStartsAgainWithANewFirstTime) {
    log.Add(nullptr, QStringLiteral("a"), 1, -1, 0);
    now += 5 * OneMs;
    log.Add(nullptr, QStringLiteral("b"), 1, -1, 0);
    log.btnClear->click(); // while the burst still waits for the timer
    EXPECT_FALSE(log.ControlsDisabled());
    EXPECT_EQ(log.tblLog->RecordCount(), 0);
    // Entry "c" comes 1 day 5 ms after "a". Had "a" stayed the first time, its Delta would read "1
    // days 00:00:00.005" instead of zero.
    now += 1.0;
    log.Add(nullptr, QStringLiteral("c"), 1, -1, 0);
    WaitForGrid();
    EXPECT_EQ(Column("ID"), QStringList{"1"});
    EXPECT_EQ(Column("Delta"), QStringList{"00:00:00.000"});
    EXPECT_EQ(Column("SQL"), QStringList{"c"});
}

// --- fed by the window's connections ---

class SQLLogWindow : public MainWindowTest {};

TEST_F(SQLLogWindow, ConnectionsLogTheirStatementsWithKeysHidden) {
    TExecutableIni ini;
    ini.Log = true;
    Create({}, ini);
    TfrmLog* log = window->frmLog();
    ASSERT_NE(log, nullptr);
    testsupport::createDatabase(data.file(QStringLiteral("a.db")),
                                QStringLiteral("create table existing(a);"));
    TOpenDatabases databases;
    TQNSQLiteDatabase* database =
        databases.Open(data.file(QStringLiteral("a.db")), QStringLiteral("first"));
    // Connects this database's statement hooks to the window so its statements are logged.
    window->ConnectDatabaseHooks(*database);
    const struct {
        const char* sql;
        const char* logged;
    } cases[] = {
        {"PRAGMA key = 'secret'", "PRAGMA key = :key"},
        {"pragma main.hexrekey('00ff')", "pragma main.hexrekey(:key)"},
        {"ATTACH ':memory:' AS b KEY 'pw'", "ATTACH ':memory:' AS b KEY :key"},
        {"create table t(a)", "create table t(a)"},
    };
    for (const auto& c : cases)
        database->Execute(QLatin1String(c.sql));
    // The statement is rejected and Execute throws, but the attempt is still expected as the last
    // log row.
    EXPECT_ANY_THROW(database->Execute(QStringLiteral("selec 1")));
    ASSERT_TRUE(testsupport::waitFor([log] { return !log->ControlsDisabled(); }));

    TDataSet* rows = log->tblLog;
    QStringList logged;
    for (rows->First(); !rows->Eof(); rows->Next()) {
        const QString sql = rows->FieldByName(QStringLiteral("SQL"))->AsString();
        logged << sql;
        // Every logged row is checked for any trace of the three key literals, not only the rows
        // of the four listed statements.
        EXPECT_FALSE(sql.contains(QLatin1String("secret")) || sql.contains(QLatin1String("pw'")) ||
                     sql.contains(QLatin1String("00ff")))
            << qPrintable(sql);
        EXPECT_EQ(rows->FieldByName(QStringLiteral("Alias"))->AsString(), QStringLiteral("first"));
        // gettid gives the kernel ID of the test's thread, which ran every statement.
        EXPECT_EQ(rows->FieldByName(QStringLiteral("ThreadID"))->AsLargeInt(), qint64(gettid()));
    }
    for (const auto& c : cases)
        EXPECT_TRUE(logged.contains(QLatin1String(c.logged))) << c.logged;
    rows->Last();
    // The default clock gives local time.
    EXPECT_NEAR(rows->FieldByName(QStringLiteral("DateTime"))->AsDateTime(),
                QDateTimeToDateTime(QDateTime::currentDateTime()), 60.0 / 86400);
    EXPECT_EQ(rows->FieldByName(QStringLiteral("SQL"))->AsString(), QStringLiteral("selec 1"));
    EXPECT_TRUE(rows->FieldByName(QStringLiteral("TotalTime"))->IsNull());
    EXPECT_EQ(rows->FieldByName(QStringLiteral("ErrorCode"))->AsLargeInt(), 1);
}

// The window's own look at the state of things (the action-state update) runs no SQL on the
// current connection, and still follows what was attached and detached.
TEST_F(SQLLogWindow, AnActionStateUpdateRunsNoSQL) {
    // Logging must be on so the log form exists and every statement the window runs would show up
    // in it.
    TExecutableIni ini;
    ini.Log = true;
    Create({}, ini);
    window->show();
    ASSERT_TRUE(testsupport::waitFor([this] { return window->Painted(); }));
    TfrmLog* log = window->frmLog();
    ASSERT_NE(log, nullptr);
    testsupport::createDatabase(data.file(QStringLiteral("a.db")),
                                QStringLiteral("create table t(a);"));
    testsupport::createDatabase(data.file(QStringLiteral("b.db")),
                                QStringLiteral("create table u(b);"));
    TQNSQLiteDatabase* database =
        window->DatabasesArea().OpenDatabase(data.file(QStringLiteral("a.db")));
    ASSERT_NE(database, nullptr);
    ASSERT_EQ(GlobalData().CurrentDatabase(), database);
    int prepared = 0;
    // Counts calls of the connection's BeforePrepare hook, so any statement an update prepares on
    // this connection is seen even if it never reaches the log.
    database->BeforePrepare = [&prepared](QObject*, const QString&) { ++prepared; };
    // Waits for pending log entries to reach the table and returns the row count. It uses EXPECT,
    // not ASSERT, because an ASSERT cannot be used in a lambda that returns a value.
    const auto logged = [log] {
        EXPECT_TRUE(testsupport::waitFor([log] { return !log->ControlsDisabled(); }));
        return log->tblLog->RecordCount();
    };
    // The Detach action's enabled state shows that the update still notices attaching and
    // detaching without running SQL.
    QAction* detach = window->Actions()[acDetachDatabase];
    const struct {
        const char* Name;
        QString Statement;
        bool Attached;
    } steps[] = {
        {"nothing attached", QString(), false},
        {"a database attached",
         QStringLiteral("attach ") + QuotedSQLStr(data.file(QStringLiteral("b.db"))) +
             QStringLiteral(" as other"),
         true},
        {"the database detached", QStringLiteral("detach other"), false},
    };
    // Three steps: nothing attached, b.db attached as "other", then detached again. Each step is
    // checked on five pages.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Name);
        if (!step.Statement.isEmpty())
            database->Execute(step.Statement);
        for (TMainPage page : {pgData, pgSQL, pgDatabase, pgSchema, pgLog}) {
            SCOPED_TRACE(int(page));
            // What showing the page reads runs first; the updates alone are counted.
            window->Frame().ActivatePage(page);
            window->UpdateControls();
            Drain();
            // Flushes whatever the page switch and the first update logged, so the baseline below
            // includes it.
            logged();
            prepared = 0;
            const int before = log->tblLog->RecordCount();
            for (int i = 0; i < 3; ++i)
                window->UpdateControls();
            EXPECT_EQ(prepared, 0);
            EXPECT_EQ(log->tblLog->RecordCount(), before);
            EXPECT_EQ(detach->isEnabled(), step.Attached);
        }
    }
    // Clears the hook so the lambda, which refers to the local `prepared`, is not called after the
    // test returns.
    database->BeforePrepare = nullptr;
}

// A statement of the SQL tab that fails is logged once, with its error code.
TEST_F(SQLLogWindow, AFailingStatementIsLoggedOnce) {
    TExecutableIni ini;
    ini.Log = true;
    Create({}, ini);
    window->show();
    ASSERT_TRUE(testsupport::waitFor([this] { return window->Painted(); }));
    TfrmLog* log = window->frmLog();
    testsupport::createDatabase(data.file(QStringLiteral("a.db")),
                                QStringLiteral("create table t(a);"));
    ASSERT_NE(window->DatabasesArea().OpenDatabase(data.file(QStringLiteral("a.db"))), nullptr);
    QStringList shown;
    // Collects the message of each error the application would show. Each run must show exactly
    // one.
    SetApplicationExceptionHandler([&shown](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const Exception& e) {
            shown << e.message();
        }
    });
    // A two-line select the database rejects, and an insert into a table the database lacks.
    const QString statements[] = {QStringLiteral("select a\n  from t Track Track"),
                                  QStringLiteral("insert into nowhere values (1)")};
    for (const QString& failing : statements) {
        SCOPED_TRACE(failing.toStdString());
        TBatchArea& batch = window->BatchArea();
        window->pcMain()->setCurrentWidget(batch.pcSQL());
        // A valid "select 1;" comes first, so the failing statement is the second of the batch and
        // must still be logged only once.
        batch.GetSQLFrame()->mmoSQL->setText(QStringLiteral("select 1;\n") + failing + u';');
        // Updates the action states for the new editor text before triggering Execute, whose
        // enabled state depends on that text.
        window->UpdateControls();
        shown.clear();
        window->Actions()[acExecuteSQL]->trigger();
        // Stops this test at the first statement that does not show exactly one error.
        ASSERT_EQ(shown.size(), 1);
        ASSERT_TRUE(testsupport::waitFor([log] { return !log->ControlsDisabled(); }));
        int times = 0;
        TDataSet* rows = log->tblLog;
        for (rows->First(); !rows->Eof(); rows->Next())
            if (rows->FieldByName(QStringLiteral("SQL"))->AsString().contains(failing)) {
                ++times;
                EXPECT_EQ(rows->FieldByName(QStringLiteral("ErrorCode"))->AsLargeInt(), 1);
            }
        EXPECT_EQ(times, 1);
    }
    // Restores the default handler so later exceptions do not reach the lambda, which refers to
    // the local `shown`.
    SetApplicationExceptionHandler(nullptr);
}

} // namespace
