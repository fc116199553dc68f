// The batch runner over real database files, with a host that records what a window would
// show, a clock moved by hand and scripted answers.

#include <gtest/gtest.h>

#include "app/areas/BatchRunner.h"
#include "platform/db/Exceptions.h"
#include "platform/db/Fields.h"
#include "quenta/core/QNQuery.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "support/TestSupport.h"
#include "workbench/MonotonicClock.h"
#include "workbench/ScriptedPrompter.h"

#include <functional>

namespace {

// Tests drive TBatchRunner::ExecuteSQL against a real SQLite file, with FakeHost standing in for
// the window: each override either counts its calls or keeps the text or value it was given, and
// the expectations read that record afterwards. The fixture hooks the database's progress callback
// so that each call first advances the manual clock by progressStepMs and then hands control to
// the runner, which makes elapsed times and stop polling deterministic. SlowPrompter advances the
// same clock while it answers parameter prompts, so a test can tell prompt time from run time.
// Each test runs twice through the parameter, once with the QString and once with its UTF-8 bytes.
class FakeHost : public IBatchHost {
public:
    TQNSQLiteDatabase* CurrentDatabase() override { return database; }
    TQNQuery* ResultQuery() override { return &query; }
    // The dataset pointer is ignored; only the number of calls is checked, and it is one after a
    // run that leaves a result.
    void SetStaticFields(TDataSet*) override { ++staticFields; }
    void SetStatus(const QString& text) override { statuses << text; }
    void SetRowsAffected(const QString& text) override { rowsAffected = text; }
    void SetEditableLabel(const QString& text) override { editable = text; }
    void SetQueryControlsEnabled(bool enabled) override { controlsEnabled = enabled; }
    void SetBusyCursor(bool busy) override { busyCursor = busy; }
    // Every change is appended in order, so a run that allows the Stop command and then withdraws
    // it reads back as {true, false}.
    void SetCanAbort(bool value) override { canAbort << value; }
    // onPump runs inside the runner's progress polling, so a test that calls CheckAbortQuery from
    // it stops the statement while it is still running.
    void PumpStopButton() override {
        ++pumps;
        if (onPump)
            onPump();
    }
    void RefreshCurrentDatabase() override { ++schemaRefreshes; }
    void DoAutoRefreshData() override { ++dataRefreshes; }
    void AsyncUpdateControls() override { ++asyncUpdates; }
    void AddSQLHistory(TQNSQLiteDatabase*, const QString& text) override { history << text; }
    // Rethrows the pointer to reach the message: the platform Exception gives message(), and any
    // other std::exception gives what() decoded as UTF-8.
    void ShowException(std::exception_ptr error) override {
        try {
            std::rethrow_exception(error);
        } catch (const Exception& e) {
            errors << e.message();
        } catch (const std::exception& e) {
            errors << QString::fromUtf8(e.what());
        }
    }

    TQNSQLiteDatabase* database = nullptr;
    TQNQuery query;
    int staticFields = 0;
    QStringList statuses;
    // "(unset)" tells a label that was never set apart from one set to an empty string, which is
    // what a run without a result is expected to leave.
    QString rowsAffected = QStringLiteral("(unset)");
    QString editable = QStringLiteral("(unset)");
    bool controlsEnabled = true;
    bool busyCursor = false;
    QList<bool> canAbort;
    int pumps = 0;
    std::function<void()> onPump;
    int schemaRefreshes = 0;
    int dataRefreshes = 0;
    int asyncUpdates = 0;
    QStringList history;
    QStringList errors;
};

// Answers the parameter prompts after the given time has passed on the clock.
class SlowPrompter : public TScriptedPrompter {
public:
    explicit SlowPrompter(TManualClock& clock) : FClock(clock) {}
    // The clock moves before the scripted answer is returned, so the time counts as spent while
    // the prompt was open.
    bool InputText(const QString& caption, const QString& prompt, QString& value) override {
        FClock.AdvanceMilliseconds(promptMs);
        return TScriptedPrompter::InputText(caption, prompt, value);
    }
    // Zero by default, so prompts take no clock time unless a test sets a value.
    qint64 promptMs = 0;

private:
    TManualClock& FClock;
};

// Every case runs the text as it is and as the UTF-8 bytes an editor hands F5.
class BatchRunner : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // A failed ASSERT in SetUp ends the test before the database is created.
        ASSERT_TRUE(SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB));
        file = temp.file(QStringLiteral("batch.db"));
        testsupport::createDatabase(file, QStringLiteral("create table t(id integer primary "
                                                         "key, v);"));
        db.SetFileName(file);
        db.Open();
        host.database = &db;
        // With progressStepMs left at 0 the clock never moves during a statement, which is why
        // most tests expect "Query executed in 0 ms".
        db.OnProgress = [this](QObject* sender, bool& proceed) {
            clock.AdvanceMilliseconds(progressStepMs);
            runner.DatabaseProgress(sender, proceed);
        };
    }
    void TearDown() override {
        // The result query is closed before the database it reads from.
        host.query.Close();
        db.Close();
    }
    void run(const QString& text) {
        // true selects the QByteArray overload, so the runner receives the UTF-8 bytes rather than
        // the decoded text.
        if (GetParam())
            runner.ExecuteSQL(text.toUtf8());
        else
            runner.ExecuteSQL(text);
    }
    QString value(const QString& sql) { return db.GetStringValue(sql); }
    // The values of the first column of the result, read row by row.
    QStringList resultColumn(const QString& name) {
        QStringList values;
        // Starts again from the first row, so calling it twice gives the same list; the query is
        // left at Eof afterwards.
        host.query.First();
        while (!host.query.Eof()) {
            values << host.query.FieldByName(name)->AsString();
            host.query.Next();
        }
        return values;
    }
    void insertRows(int count) {
        // The recursive CTE yields 1..count, one row each, so on an empty t the ids and the values
        // both run from 1 to count.
        db.Execute(QStringLiteral("insert into t(v) with recursive n(i) as (select 1 union all "
                                  "select i + 1 from n where i < %1) select i from n")
                       .arg(count));
    }

    testsupport::TempDir temp;
    QString file;
    TQNSQLiteDatabase db;
    TManualClock clock;
    SlowPrompter prompter{clock};
    FakeHost host;
    TBatchRunner runner{host, prompter, clock};
    qint64 progressStepMs = 0;
};

TEST_P(BatchRunner, ShowsTheLastResultStatementAndRunsTheStatementsAfterIt) {
    insertRows(2);
    const QString text = QStringLiteral("select id, v from t;\ninsert into t(v) values (3)");
    run(text);
    EXPECT_TRUE(host.errors.isEmpty()) << host.errors.join('\n').toStdString();
    ASSERT_TRUE(host.query.Active());
    EXPECT_EQ(resultColumn(QStringLiteral("v")), (QStringList{"1", "2"}));
    EXPECT_EQ(value(QStringLiteral("select count(*) from t")), QStringLiteral("3"));
    // The batch inserts one row, but the total of 3 also counts the two rows from insertRows, so
    // the total covers the whole connection and not only this batch.
    EXPECT_EQ(host.rowsAffected, QStringLiteral("1 row affected, 3 total"));
    EXPECT_EQ(host.statuses, (QStringList{"Executing query...", "Query executed in 0 ms"}));
    EXPECT_EQ(host.history, QStringList{text});
    // The Stop command is allowed for the length of the run and withdrawn at its end.
    EXPECT_EQ(host.canAbort, (QList<bool>{true, false}));
    EXPECT_EQ(host.asyncUpdates, 1);
    EXPECT_EQ(host.dataRefreshes, 1);
    EXPECT_EQ(host.staticFields, 1);
    EXPECT_TRUE(host.controlsEnabled);
    EXPECT_FALSE(host.busyCursor);
    // The label is built from the result query's own key fields, so the expectation follows
    // whatever keys the query reports.
    EXPECT_EQ(host.editable,
              QStringLiteral("Editable, using key field: ") + host.query.OriginKeyFieldNames());
}

TEST_P(BatchRunner, WithoutAResultStatementTheGridStaysEmpty) {
    run(QStringLiteral("insert into t(v) values (1); insert into t(v) values (2);"));
    EXPECT_FALSE(host.query.Active());
    // Both inserts count, giving 2, and with no result statement the label is cleared to an empty
    // string instead of keeping "(unset)".
    EXPECT_EQ(host.rowsAffected, QStringLiteral("2 rows affected, 2 total"));
    EXPECT_EQ(host.editable, QString());
}

TEST_P(BatchRunner, SchemaAndDataChangesRefreshWhatTheyMayHaveChanged) {
    // Each case pairs a text with the schema and data refreshes it should cause; the
    // delete-then-drop case expects only the schema refresh, and a plain select expects neither.
    const struct {
        const char* text;
        int schema;
        int data;
    } cases[] = {
        {"create table u(a)", 1, 0},
        {"insert into t(v) values (1)", 0, 1},
        {"replace into t(id, v) values (1, 2)", 0, 1},
        {"update t set v = 3", 0, 1},
        {"delete from t where id = 5; drop table u", 1, 0},
        {"select 1", 0, 0},
    };
    for (const auto& c : cases) {
        // The fixture lives across the loop, so both counters are reset before each case.
        host.schemaRefreshes = host.dataRefreshes = 0;
        run(QString::fromUtf8(c.text));
        EXPECT_TRUE(host.errors.isEmpty()) << c.text;
        EXPECT_EQ(host.schemaRefreshes, c.schema) << c.text;
        EXPECT_EQ(host.dataRefreshes, c.data) << c.text;
    }
}

TEST_P(BatchRunner, AMissingParameterIsAskedForProposingTheLastAnswer) {
    // The first answer is an SQL literal, so it is stored as the text O'Brien; the second is an
    // integer that a double would not hold exactly, and it must come back unchanged with type
    // integer.
    prompter.AnswerText(QStringLiteral("'O''Brien'"));
    prompter.AnswerText(QStringLiteral("9007199254740993"));
    run(QStringLiteral("insert into t(v) values (:a); insert into t(v) values (:a)"));
    ASSERT_EQ(prompter.Calls().size(), 2);
    EXPECT_EQ(prompter.Calls()[0].Caption, QStringLiteral("Missing parameter value"));
    EXPECT_EQ(prompter.Calls()[0].Text, QStringLiteral("Please enter the value for :a:"));
    EXPECT_EQ(prompter.Calls()[0].Value, QString());
    // The second prompt for the same name proposes the previous answer as its starting value.
    EXPECT_EQ(prompter.Calls()[1].Value, QStringLiteral("'O''Brien'"));
    EXPECT_EQ(value(QStringLiteral("select group_concat(v || ':' || typeof(v), ',') from t")),
              QStringLiteral("O'Brien:text,9007199254740993:integer"));
    // The cache keeps only the latest answer for each name, written as ":a=value".
    EXPECT_EQ(runner.ParamCache(), QStringList{":a=9007199254740993"});
}

TEST_P(BatchRunner, TheTimeSpentInPromptsIsNotCounted) {
    // Each prompt takes 5000 ms of clock time while statement progress adds 1 ms per callback, so
    // an elapsed time above 0 and below 5000 shows that the prompt time was left out.
    prompter.promptMs = 5000;
    prompter.AnswerText(QStringLiteral("1"));
    progressStepMs = 1;
    run(QStringLiteral("select count(*) from (with recursive n(i) as (select 1 "
                       "union all select i + 1 from n where i < 5000) select i "
                       "from n) where :a"));
    ASSERT_EQ(host.statuses.size(), 2);
    const QString status = host.statuses.last();
    ASSERT_TRUE(status.startsWith(QStringLiteral("Query executed in "))) << status.toStdString();
    // mid(18) drops the "Query executed in " prefix and chopped(3) drops the " ms" suffix, leaving
    // only the number.
    const qint64 ms = status.mid(18).chopped(3).toLongLong();
    EXPECT_GT(ms, 0);
    EXPECT_LT(ms, 5000);
}

TEST_P(BatchRunner, ACancelledPromptEndsTheBatchSilentlyAfterTheStatementsBeforeIt) {
    // A nullopt answer cancels the prompt: the first insert stays committed, the third never runs,
    // no error is shown, and the batch is still reported and recorded in the history.
    prompter.AnswerText(std::nullopt);
    run(QStringLiteral("insert into t(v) values (1); insert into t(v) values (:a);"
                       " insert into t(v) values (3)"));
    EXPECT_TRUE(host.errors.isEmpty());
    EXPECT_EQ(value(QStringLiteral("select group_concat(v) from t")), QStringLiteral("1"));
    EXPECT_EQ(host.statuses.last(), QStringLiteral("Query executed in 0 ms"));
    EXPECT_EQ(host.history.size(), 1);
}

TEST_P(BatchRunner, SetParamGivesValuesForThisRunOnly) {
    // The dot commands are matched without regard to case and with blanks after the dot; the
    // values cover an integer, a negative integer, a blob, a quoted string and NULL, and no prompt
    // is needed.
    run(QStringLiteral(
        "-- set\n.SET PARAM :a = 5;\n.set param :b = -5; . SET PARAM :c = x'0A';\n"
        ".SET PARAM :d = 'it''s'; .SET PARAM :e = NULL;\n"
        "select typeof(:a) || :a || typeof(:b) || :b || hex(:c) || :d || ifnull(:e, '-') as r"));
    EXPECT_TRUE(host.errors.isEmpty()) << host.errors.join('\n').toStdString();
    EXPECT_TRUE(prompter.Calls().isEmpty());
    EXPECT_EQ(resultColumn(QStringLiteral("r")), QStringList{"integer5integer-50Ait's-"});

    // The next run knows nothing of them.
    prompter.AnswerText(QStringLiteral("7"));
    run(QStringLiteral("select :a as r"));
    // Calls() accumulates across runs, so 1 here means that this run asked exactly once.
    EXPECT_EQ(prompter.Calls().size(), 1);
    EXPECT_EQ(resultColumn(QStringLiteral("r")), QStringList{"7"});

    // RESET PARAMS forgets them within the run.
    prompter.AnswerText(QStringLiteral("8"));
    // RESET PARAMS drops the value set earlier in the same run, so :a is prompted again and the
    // answer 8 is used.
    run(QStringLiteral(".SET PARAM :a = 1;\n.RESET PARAMS;\nselect :a as r"));
    EXPECT_EQ(prompter.Calls().size(), 2);
    EXPECT_EQ(resultColumn(QStringLiteral("r")), QStringList{"8"});
}

TEST_P(BatchRunner, AMalformedDotCommandEndsTheBatchWithAnError) {
    // ". RESET" is not a complete command; the batch stops before the second insert, keeps the
    // first one, and records nothing in the history.
    run(QStringLiteral("insert into t(v) values (1);\n. RESET;\n"
                       "insert into t(v) values (2)"));
    EXPECT_EQ(host.errors, QStringList{"Extended syntax error"});
    EXPECT_EQ(value(QStringLiteral("select group_concat(v) from t")), QStringLiteral("1"));
    EXPECT_EQ(host.statuses.last(), QStringLiteral("Error executing SQL"));
    EXPECT_TRUE(host.history.isEmpty());
}

TEST_P(BatchRunner, AFailureAfterThreeInsertsReportsTheirRows) {
    run(QStringLiteral("insert into t(v) values (1); insert into t(v) values (2);"
                       " insert into t(v) values (3); insert into nowhere values (4);"
                       " insert into t(v) values (5)"));
    ASSERT_EQ(host.errors.size(), 1);
    EXPECT_TRUE(host.errors[0].contains(QStringLiteral("no such table: nowhere")))
        << host.errors[0].toStdString();
    // The count covers the three inserts that succeeded before the failing one, and the data
    // refresh still happens once even though the batch ends in an error.
    EXPECT_EQ(host.rowsAffected, QStringLiteral("3 rows affected, 3 total"));
    EXPECT_EQ(host.statuses.last(), QStringLiteral("Error executing SQL"));
    EXPECT_TRUE(host.history.isEmpty());
    EXPECT_EQ(host.canAbort, (QList<bool>{true, false}));
    EXPECT_EQ(host.dataRefreshes, 1);
}

TEST_P(BatchRunner, TheResultIsReadToItsEndBeforeALaterStatementRuns) {
    // The later statements would change or remove t, so all 2000 ids must come back, which shows
    // the result was read to its end before they ran.
    const char* later[] = {"delete from t where id <= 500", "drop table t"};
    for (const char* statement : later) {
        insertRows(2000);
        run(QStringLiteral("select id from t;\n") + QString::fromUtf8(statement));
        EXPECT_TRUE(host.errors.isEmpty()) << host.errors.join('\n').toStdString();
        const QStringList ids = resultColumn(QStringLiteral("id"));
        ASSERT_EQ(ids.size(), 2000) << statement;
        EXPECT_EQ(ids.first(), QStringLiteral("1"));
        EXPECT_EQ(ids[512], QStringLiteral("513"));
        EXPECT_EQ(ids.last(), QStringLiteral("2000"));
        host.query.Close();
        // "if not exists" rebuilds t after the drop case; because the table is then emptied, the
        // next insertRows numbers its ids from 1 again.
        db.Execute(QStringLiteral("create table if not exists t(id integer primary key, v);"
                                  "delete from t"));
    }
}

TEST_P(BatchRunner, EdgeTextsRunNothingButStillReport) {
    // Empty, blank and comment-only texts all run nothing and report success, but only the
    // comment-only text reaches the history.
    const char* texts[] = {"", "   \n", "-- only a comment"};
    for (const char* text : texts) {
        host.statuses.clear();
        host.history.clear();
        run(QString::fromUtf8(text));
        EXPECT_TRUE(host.errors.isEmpty()) << text;
        EXPECT_EQ(host.statuses.last(), QStringLiteral("Query executed in 0 ms")) << text;
        EXPECT_EQ(host.editable, QString()) << text;
        EXPECT_FALSE(host.query.Active()) << text;
    }
    EXPECT_EQ(host.history, QStringList{"-- only a comment"});

    // With no current database the runner reports nothing at all.
    host.database = nullptr;
    host.statuses.clear();
    run(QStringLiteral("select 1"));
    EXPECT_TRUE(host.statuses.isEmpty());
}

TEST_P(BatchRunner, VeryLongTextsStayOutOfTheHistory) {
    QString text = QStringLiteral("select 1;");
    // The padding pushes the text's length past MaxHistoryText, and the test expects a text that
    // long to be left out of the history.
    text += QString(TBatchRunner::MaxHistoryText, QLatin1Char(' '));
    run(text);
    EXPECT_TRUE(host.errors.isEmpty());
    EXPECT_TRUE(host.history.isEmpty());
}

TEST_P(BatchRunner, StopIsPolledAtMostEveryTenMillisecondsAndEndsTheStatement) {
    // Each progress callback adds 3 ms; the fifth pump answers Yes and asks to stop, and exactly
    // five pumps are expected. The recursive CTE has no limit, so only the stop can end the
    // insert, and none of its rows remain.
    progressStepMs = 3;
    int pumpsBeforeStop = 0;
    host.onPump = [&] {
        if (++pumpsBeforeStop == 5) {
            prompter.AnswerMessage(mrYes);
            runner.CheckAbortQuery();
        }
    };
    run(QStringLiteral("insert into t(v) with recursive n(i) as (select 1 union "
                       "all select i + 1 from n) select i from n"));
    EXPECT_EQ(host.pumps, 5);
    ASSERT_EQ(prompter.Calls().size(), 1);
    EXPECT_EQ(prompter.Calls()[0].Text, QStringLiteral("Stop query execution?"));
    ASSERT_EQ(host.errors.size(), 1);
    EXPECT_TRUE(host.errors[0].contains(QStringLiteral("interrupted")))
        << host.errors[0].toStdString();
    EXPECT_EQ(value(QStringLiteral("select count(*) from t")), QStringLiteral("0"));

    // Outside a batch the Stop command asks nothing.
    runner.CheckAbortQuery();
    EXPECT_EQ(prompter.Calls().size(), 1);
    // A "No" lets the statement finish.
    host.pumps = 0;
    pumpsBeforeStop = 0;
    // "No" on the first pump lets the bounded insert finish all 20000 rows, and polling goes on
    // afterwards.
    host.onPump = [&] {
        if (++pumpsBeforeStop == 1) {
            prompter.AnswerMessage(mrNo);
            runner.CheckAbortQuery();
        }
    };
    host.errors.clear();
    run(QStringLiteral("insert into t(v) with recursive n(i) as (select 1 union "
                       "all select i + 1 from n where i < 20000) select i from n"));
    EXPECT_TRUE(host.errors.isEmpty());
    EXPECT_GT(host.pumps, 1);
    EXPECT_EQ(value(QStringLiteral("select count(*) from t")), QStringLiteral("20000"));
}

TEST_P(BatchRunner, AStopThatRollsBackAnOpenTransactionSaysSo) {
    // The pump stops the run during the unbounded insert; the reported rollback also undoes the
    // single insert made earlier in the open transaction, so t ends empty and no transaction
    // remains.
    progressStepMs = 20;
    host.onPump = [&] {
        prompter.AnswerMessage(mrYes);
        runner.CheckAbortQuery();
    };
    run(QStringLiteral("begin; insert into t(v) values (1);\n"
                       "insert into t(v) with recursive n(i) as (select 1 union "
                       "all select i + 1 from n) select i from n"));
    ASSERT_EQ(host.errors.size(), 1);
    EXPECT_TRUE(host.errors[0].contains(QStringLiteral("The transaction was rolled back")))
        << host.errors[0].toStdString();
    EXPECT_FALSE(db.GetInTransaction());
    EXPECT_EQ(value(QStringLiteral("select count(*) from t")), QStringLiteral("0"));
}

TEST_P(BatchRunner, StoppingTheResultFetchKeepsItsRowsAndSaysAborted) {
    insertRows(3000);
    progressStepMs = 20;
    // Stopping while the result is fetched is not an error: the status reads "Query aborted
    // after", and the insert that follows never runs.
    host.onPump = [&] {
        prompter.AnswerMessage(mrYes);
        runner.CheckAbortQuery();
    };
    run(QStringLiteral("select a.id from t a, t b where a.id = b.id; "
                       "insert into t(v) values ('after')"));
    EXPECT_TRUE(host.errors.isEmpty()) << host.errors.join('\n').toStdString();
    EXPECT_TRUE(host.statuses.last().startsWith(QStringLiteral("Query aborted after ")))
        << host.statuses.last().toStdString();
    EXPECT_EQ(value(QStringLiteral("select count(*) from t where v = 'after'")),
              QStringLiteral("0"));
}

TEST_P(BatchRunner, TextBeyondAsciiKeepsEveryStatementWhole) {
    // Semicolons inside quotes and comments, characters of one to four bytes before a
    // trigger whose body holds semicolons, and a failing statement at the end.
    const QString script = QStringLiteral(
        "insert into t(v) values ('Grüße; 東京 😀');\n-- € ; ünter\n"
        "create trigger tr after insert on t begin update t set v = v || '✓;' where id = "
        "new.id; end;\ninsert into t(v) values ('Ж');\n/* ; ö */ select v from t order by id;\n");
    // The failing statement comes last, so the rows and the trigger from the script are kept; the
    // error text must quote the failing statement whole, including its non-ASCII character.
    run(script + QStringLiteral("insert into nowhere values ('ä')"));
    ASSERT_EQ(host.errors.size(), 1);
    EXPECT_TRUE(host.errors[0].contains(QStringLiteral("no such table: nowhere")))
        << host.errors[0].toStdString();
    EXPECT_TRUE(host.errors[0].contains(QStringLiteral("insert into nowhere values ('ä')")))
        << host.errors[0].toStdString();
    // The trigger only changes rows inserted after it exists, so the first value is unchanged and
    // 'Ж' gets the suffix.
    EXPECT_EQ(resultColumn(QStringLiteral("v")), (QStringList{"Grüße; 東京 😀", "Ж✓;"}));
    EXPECT_EQ(host.schemaRefreshes, 1);
    EXPECT_TRUE(host.history.isEmpty());

    host.errors.clear();
    const QString again =
        QStringLiteral("drop trigger tr;\ninsert into t(v) values ('ä;€');\n") + script;
    run(again);
    EXPECT_TRUE(host.errors.isEmpty()) << host.errors.join('\n').toStdString();
    // mid(2) skips the two rows left by the first run; this run drops the trigger before inserting
    // 'ä;€', so only 'Ж' is changed again.
    EXPECT_EQ(resultColumn(QStringLiteral("v")).mid(2),
              (QStringList{"ä;€", "Grüße; 東京 😀", "Ж✓;"}));
    EXPECT_EQ(host.history, QStringList{again});
}

TEST_P(BatchRunner, BytesThatAreNotUtf8RunAsTheyDecode) {
    // The bytes are not valid UTF-8; the stored value must equal QString::fromUtf8 of the same
    // bytes, and the semicolon inside the quotes must not split the statement.
    runner.ExecuteSQL(QByteArray("insert into t(v) values ('caf\xE9; cr\xE8me');"));
    EXPECT_TRUE(host.errors.isEmpty()) << host.errors.join('\n').toStdString();
    EXPECT_EQ(value(QStringLiteral("select v from t")), QString::fromUtf8("caf\xE9; cr\xE8me"));
}

// The bytes of a statement are those of its text: a byte-order mark that starts them is gone,
// as it is from the decoded text, both for telling a dot command and for the engine.
TEST_P(BatchRunner, AByteOrderMarkStartingAStatementIsDropped) {
    // A byte-order mark starts every statement, one of them ahead of a comment and a dot command;
    // both SET PARAMs must still be recognised, so no prompt appears and the inserts store 5 and
    // 6.
    runner.ExecuteSQL(QByteArray("\xEF\xBB\xBF-- note\n.SET PARAM :a = 5;\xEF\xBB\xBF"
                                 "insert into t(v) values (:a);\xEF\xBB\xBF/* two */ .SET PARAM "
                                 ":a = 6;\xEF\xBB\xBFinsert into t(v) values (:a)"));
    EXPECT_TRUE(host.errors.isEmpty()) << host.errors.join('\n').toStdString();
    EXPECT_TRUE(prompter.Calls().isEmpty());
    EXPECT_EQ(value(QStringLiteral("select group_concat(v) from t")), QStringLiteral("5,6"));
}

// The name generator labels the two instances "Text" and "Utf8".
INSTANTIATE_TEST_SUITE_P(Entry, BatchRunner, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Utf8" : "Text"; });

} // namespace
