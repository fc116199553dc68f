/*
 * Tests for the TScript base, using TTestScript, whose run simply calls a lambda the test
 * supplies. Objects registered with AddCreatedObject must be destroyed newest first when the run
 * ends, however it ends, and any exception must turn into the error message. Extracted objects
 * must survive the run, and Print and Callback must do nothing without handlers. Only one script
 * may run at a time, and Stop must end SQL on a borrowed SQLite connection, then hand the
 * connection back its own progress handler.
 */
#include "ScriptTestSupport.h"

#include "platform/db/Exceptions.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "support/QtPrinters.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

// An object whose destruction is recorded.
class TCountedObject : public QObject {
public:
    // Holds the log by reference, so the log must outlive the object.
    TCountedObject(QStringList& log, QString name) : FLog(log), FName(std::move(name)) {}
    // Destruction appends the name, which lets tests read the order objects were freed in.
    ~TCountedObject() override { FLog << FName; }

private:
    QStringList& FLog;
    QString FName;
};

// A host whose run does what the test says.
class TTestScript : public TScript {
public:
    std::function<bool(TTestScript&, QString&)> Body;

protected:
    // The script text is ignored, and with no Body the run reports failure.
    bool InternalRunScript(const QString&, QString& ErrorMessage) override {
        return Body ? Body(*this, ErrorMessage) : false;
    }
};

} // namespace

// Created objects go when the run ends, newest first, whatever way the run ends; nothing
// passes into the caller.
TEST(ScriptHost, CreatedObjectsAreFreedNewestFirstAndNothingEscapes) {
    struct TCase {
        const char* Name;
        std::function<void()> Fail; // raises, or nothing
        bool Ok;
        QString Message;
    };
    // The expected mapping: an Exception gives its message, a std::exception gives its what()
    // text, and anything else gives "Unknown error".
    const TCase cases[] = {
        {"success", [] {}, true, QString()},
        {"data-layer exception", [] { throw Exception(QStringLiteral("bad data")); }, false,
         QStringLiteral("bad data")},
        {"standard exception", [] { throw std::runtime_error("runtime failure"); }, false,
         QStringLiteral("runtime failure")},
        {"anything else", [] { throw 42; }, false, QStringLiteral("Unknown error")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QStringList freed;
        TTestScript host;
        host.Body = [&](TTestScript& self, QString&) {
            self.AddCreatedObject(new TCountedObject(freed, QStringLiteral("first")));
            self.AddCreatedObject(new TCountedObject(freed, QStringLiteral("second")));
            self.AddCreatedObject(new TCountedObject(freed, QStringLiteral("third")));
            // The failure is raised only after all three objects are registered, so freeing is
            // checked on the exception path too.
            c.Fail();
            return true;
        };
        QString error;
        EXPECT_EQ(host.RunScript(QStringLiteral("x"), error), c.Ok);
        EXPECT_EQ(error, c.Message);
        EXPECT_EQ(freed, QStringList({"third", "second", "first"}));
        // Nothing is left registered after the run, so no object passes to the caller.
        EXPECT_EQ(host.CreatedObjectCount(), 0);
    }
}

TEST(ScriptHost, ExtractedObjectsStayAliveAndForeignOnesAreNotExtracted) {
    QStringList freed;
    TCountedObject foreign(freed, QStringLiteral("foreign"));
    TCountedObject* kept = nullptr;
    TTestScript host;
    host.Body = [&](TTestScript& self, QString&) {
        kept = new TCountedObject(freed, QStringLiteral("kept"));
        self.AddCreatedObject(kept);
        EXPECT_TRUE(self.IsCreatedObject(kept));
        // foreign was never registered, so extracting it fails and it is not taken over.
        EXPECT_FALSE(self.ExtractCreatedObject(&foreign));
        EXPECT_TRUE(self.ExtractCreatedObject(kept));
        // A second extraction of kept fails, because the first one already removed it from the
        // run's list.
        EXPECT_FALSE(self.ExtractCreatedObject(kept));
        return true;
    };
    QString error;
    EXPECT_TRUE(host.RunScript(QString(), error));
    EXPECT_TRUE(freed.isEmpty());
    // Extraction handed ownership to the test, so the test must delete kept itself.
    delete kept;
    EXPECT_EQ(freed, QStringList({"kept"}));
}

TEST(ScriptHost, PrintAndCallbackWithoutHandlersDoNothing) {
    TTestScript host;
    host.Print(QStringLiteral("nobody listens"));
    TGetCurrentDatabaseItem item;
    // With no callback handler, the item comes back untouched and Database stays null.
    host.Callback(item);
    EXPECT_EQ(item.Database, nullptr);

    TPrintCollector printed;
    printed.Attach(host);
    // A byte array is printed as decoded UTF-8 text.
    host.Print(QByteArray("gr\xc3\xbc\xc3\x9f"));
    host.Print(QStringLiteral("plain"));
    EXPECT_EQ(printed.Pieces, QStringList({QStringLiteral("grüß"), QStringLiteral("plain")}));
}

TEST(ScriptHost, OneScriptRunsAtATime) {
    TTestScript outer;
    QString innerError;
    bool innerResult = true;
    outer.Body = [&](TTestScript&, QString&) {
        TTestScript inner;
        inner.Body = [](TTestScript&, QString&) { return true; };
        // The inner host is a separate instance, yet it is refused while the outer one runs.
        innerResult = inner.RunScript(QString(), innerError);
        return true;
    };
    QString error;
    EXPECT_TRUE(outer.RunScript(QString(), error));
    EXPECT_FALSE(innerResult);
    EXPECT_EQ(innerError, TScript::AlreadyRunningMessage);
    // The next run may start.
    TTestScript next;
    next.Body = [](TTestScript&, QString&) { return true; };
    // The guard is released when the outer run ends, so a fresh host may run.
    EXPECT_TRUE(next.RunScript(QString(), error));
}

// SQL the script runs on a connection it borrowed polls and ends on Stop; afterwards the
// connection's own progress handler is back.
TEST(ScriptHost, StopEndsRunningSqlAndTheConnectionGetsItsHandlerBack) {
    ASSERT_TRUE(SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB));
    testsupport::TempDir temp;
    const QString file = temp.file(QStringLiteral("a.db"));
    testsupport::createDatabase(file, QStringLiteral("create table t(a)"));
    TQNSQLiteDatabase db;
    db.SetFileName(file);
    db.Open();
    int ownCalls = 0;
    // Counts calls to the connection's own progress handler, so the test can see whether the
    // handler is back after the run.
    db.OnProgress = [&ownCalls](QObject*, bool&) { ++ownCalls; };

    TTestScript host;
    TSteppingClock clock;
    host.SetClock(&clock);
    TStoppingPoll poll;
    poll.Attach(host);
    // Hands the test's connection to the script whenever it asks for the current database.
    host.SetOnCallback([&db](TScript*, TCallbackItem& item) {
        if (auto* current = dynamic_cast<TGetCurrentDatabaseItem*>(&item))
            current->Database = &db;
    });
    host.Body = [](TTestScript& self, QString&) {
        TGetCurrentDatabaseItem item;
        self.Callback(item);
        // A connection reached through Callback counts as borrowed by the run.
        EXPECT_TRUE(self.IsBorrowed(item.Database));
        // Endless without a stop.
        item.Database->Execute(
            QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n) "
                           "select count(*) from n"));
        return true;
    };
    QString error;
    // The stop ends the query, and it surfaces as a failed run with StoppedMessage.
    EXPECT_FALSE(host.RunScript(QString(), error));
    EXPECT_EQ(error, TScript::StoppedMessage);
    // Exactly three polls are expected before the stop takes effect.
    EXPECT_EQ(poll.Calls, 3);
    // The connection's own handler was also called while the script's SQL ran.
    EXPECT_GT(ownCalls, 0);
    // The connection is usable and has its own handler again.
    const int before = ownCalls;
    db.Execute(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n "
                              "where i < 100000) select count(*) from n"));
    // New calls after the run show the connection's own handler is installed again.
    EXPECT_GT(ownCalls, before);
    EXPECT_TRUE(db.Connected());
}
