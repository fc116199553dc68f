// The batch entry of the connection (one compile per statement, parameters named by the
// compiled statement), lock waits that report progress and can be stopped, and the refusal of
// calls made from inside the connection's own callbacks.

#include "SQLiteTestSupport.h"

#include "platform/db/Exceptions.h"
#include "platform/db/Params.h"
#include "quenta/sql/QNSQLiteParser.h"

#include <QElapsedTimer>

namespace {

class BatchStatement : public SQLiteConnectionTest {
protected:
    void SetUp() override {
        SQLiteConnectionTest::SetUp();
        open(QStringLiteral("create table t(id integer primary key, v);"));
        db.BeforePrepare = [this](QObject*, const QString&) { ++prepares; };
        db.AfterExecute = [this](QObject*, const QString& sql) { executed << sql; };
    }
    bool run(const QString& sql, const TFillParamsEvent& fill = {}) {
        return db.ExecuteStatement(sql, GetSQLCommand(sql), fill);
    }

    int prepares = 0;
    QStringList executed;
};

TEST_F(BatchStatement, CompilesOnceNamesParametersFromTheStatementAndBindsThem) {
    QStringList names;
    const bool ran =
        run(QStringLiteral("insert into t(v) values (:a || ?2 || @b)"), [&names](TParams& params) {
            for (int i = 0; i < params.Count(); ++i)
                names << params.Items(i)->Name();
            params.Items(0)->SetAsString(QStringLiteral("x"));
            params.Items(1)->SetAsLargeInt(9007199254740993LL);
            params.Items(2)->SetAsString(QStringLiteral("O'Brien"));
            return true;
        });
    EXPECT_TRUE(ran);
    EXPECT_EQ(names, (QStringList{":a", "?2", "@b"}));
    EXPECT_EQ(prepares, 1);
    EXPECT_EQ(executed.size(), 1);
    EXPECT_EQ(value(QStringLiteral("select v from t")), QStringLiteral("x9007199254740993O'Brien"));
}

TEST_F(BatchStatement, ADeclinedFillRunsNothing) {
    EXPECT_FALSE(
        run(QStringLiteral("insert into t(v) values (:a)"), [](TParams&) { return false; }));
    EXPECT_TRUE(executed.isEmpty());
    EXPECT_EQ(value(QStringLiteral("select count(*) from t")), QStringLiteral("0"));
}

TEST_F(BatchStatement, RunsEveryStatementOfTheTextAndStopsAtAFailure) {
    EXPECT_THROW(run(QStringLiteral("insert into t(v) values (1); -- one\n"
                                    "insert into t(v) values (2); insert into nowhere values (3);"
                                    " insert into t(v) values (4)")),
                 ESQLiteException);
    EXPECT_EQ(value(QStringLiteral("select group_concat(v) from t")), QStringLiteral("1,2"));
    EXPECT_EQ(executed.size(), 2);
    EXPECT_TRUE(run(QStringLiteral("-- nothing but a comment")));
}

// Each statement of a text is compiled where the one before ended: characters of every UTF-8
// length before the cut must not shift the next statement.
TEST_F(BatchStatement, EveryStatementAfterCharactersOfEveryWidthIsFoundWhole) {
    struct Case {
        const char* name;
        QString first;
    };
    const Case cases[] = {
        {"ascii", QStringLiteral("insert into t(v) values ('plain')")},
        {"two bytes", QStringLiteral("insert into t(v) values ('caf\u00e9 na\u00efve')")},
        {"three bytes", QStringLiteral("insert into t(v) values ('\u20ac \u4e2d\u6587')")},
        {"beyond the basic plane", QStringLiteral("insert into t(v) values ('\U0001D11E x "
                                                  "\U0001F600')")},
        {"in a comment", QStringLiteral("/* \u00e9\u20ac\U0001F600 */ insert into t(v) "
                                        "values (1)")},
        {"a lone surrogate",
         QStringLiteral("insert into t(v) values ('a") + QChar(0xD800) + QStringLiteral("b')")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        executed.clear();
        const QString second = QStringLiteral(" insert into t(v) values ('second')");
        const QString third = QStringLiteral("\n-- \u00e9\ninsert into t(v) values ('third')");
        ASSERT_TRUE(run(c.first + u';' + second + u';' + third));
        EXPECT_EQ(executed, (QStringList{c.first + u';', second + u';', third}));
    }
    EXPECT_EQ(value(QStringLiteral("select count(*) from t where v = 'third'")),
              QString::number(std::size(cases)));
}

// The engine reads a text up to a zero character: what follows is not run, and the run ends.
TEST_F(BatchStatement, AZeroCharacterEndsTheText) {
    const QString text = QStringLiteral("insert into t(v) values (1); ") + QChar(0) +
                         QStringLiteral(" insert into t(v) values (2);");
    EXPECT_TRUE(run(text));
    EXPECT_EQ(value(QStringLiteral("select group_concat(v) from t")), QStringLiteral("1"));
}

TEST_F(BatchStatement, SavepointsAreTrackedAndATransactionEndClearsThem) {
    run(QStringLiteral("savepoint a"));
    run(QStringLiteral("savepoint b"));
    EXPECT_EQ(db.GetSavepointCount(), 2);
    run(QStringLiteral("release a"));
    EXPECT_EQ(db.GetSavepointCount(), 0);
    EXPECT_FALSE(db.GetInTransaction());
}

TEST_F(BatchStatement, ACallFromInsideTheProgressEventRaisesAndTheStatementCompletes) {
    QStringList refused;
    int calls = 0;
    db.OnProgress = [&](QObject*, bool&) {
        ++calls;
        const std::function<void()> nested[] = {
            [&] { db.GetStringValue(QStringLiteral("select 1")); },
            [&] { db.Execute(QStringLiteral("insert into t(v) values ('nested')")); },
            [&] { run(QStringLiteral("insert into t(v) values ('nested')")); },
        };
        for (const auto& call : nested) {
            try {
                call();
            } catch (const Exception& e) {
                refused << e.message();
            }
        }
    };
    run(QStringLiteral("insert into t(v) with recursive n(i) as (select 1 union all select i + 1 "
                       "from n where i < 20000) select i from n"));
    ASSERT_GT(calls, 0);
    EXPECT_EQ(refused.size(), 3 * calls);
    EXPECT_EQ(refused.value(0), QStringLiteral("The database is busy running a statement."));
    db.OnProgress = nullptr;
    EXPECT_EQ(value(QStringLiteral("select count(*) from t")), QStringLiteral("20000"));
    EXPECT_EQ(value(QStringLiteral("select count(*) from t where v = 'nested'")),
              QStringLiteral("0"));
}

TEST_F(BatchStatement, ALockWaitReportsProgressAndEndsWhenStopped) {
    testsupport::SQLiteFile other(file);
    other.exec(QStringLiteral("begin immediate"));
    int calls = 0;
    db.OnProgress = [&calls](QObject*, bool& proceed) {
        if (++calls == 3)
            proceed = false;
    };
    QElapsedTimer elapsed;
    elapsed.start();
    const auto insert = [this] { run(QStringLiteral("insert into t(v) values (1)")); };
    EXPECT_THROW(insert(), ESQLiteException);
    EXPECT_EQ(calls, 3);
    // Well inside the connection's three-second wait.
    EXPECT_LT(elapsed.elapsed(), 2000);

    // Not stopped: the wait lasts the connection's timeout, then the lock is reported.
    calls = 0;
    db.OnProgress = [&calls](QObject*, bool&) { ++calls; };
    db.SetBusyTimeout(60);
    const ESQLiteException busy = [&] {
        try {
            insert();
        } catch (const ESQLiteException& e) {
            return e;
        }
        return ESQLiteException(QString());
    }();
    EXPECT_EQ(busy.param(QStringLiteral("ErrorCode")), QStringLiteral("5"));
    EXPECT_GT(calls, 1);

    // Released: the statement runs.
    other.exec(QStringLiteral("commit"));
    insert();
    EXPECT_EQ(value(QStringLiteral("select count(*) from t")), QStringLiteral("1"));
}

} // namespace

namespace {

TEST_F(BatchStatement, TheBusyTimeoutPragmaSetsTheConnectionsOwnWait) {
    EXPECT_EQ(db.GetPragmaByName(QStringLiteral("busy_timeout"))->GetValue({}),
              QStringLiteral("3000"));
    db.GetPragmaByName(QStringLiteral("busy_timeout"))->SetValue({}, QStringLiteral("50"));
    EXPECT_EQ(db.BusyTimeout(), 50);
    run(QStringLiteral("pragma busy_timeout = 70"));
    EXPECT_EQ(db.BusyTimeout(), 70);
    // The wait still reports progress, so it can be stopped.
    testsupport::SQLiteFile other(file);
    other.exec(QStringLiteral("begin immediate"));
    int calls = 0;
    db.OnProgress = [&calls](QObject*, bool&) { ++calls; };
    EXPECT_THROW(run(QStringLiteral("insert into t(v) values (1)")), ESQLiteException);
    EXPECT_GT(calls, 0);
    other.exec(QStringLiteral("rollback"));
}

} // namespace
