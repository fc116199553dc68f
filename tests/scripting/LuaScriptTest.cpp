#include "ScriptTestSupport.h"

#include "scripting/ULuaDialogs.h"
#include "scripting/ULuaScript.h"
#include "support/LocaleSupport.h"
#include "support/QtPrinters.h"
#include "workbench/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <clocale>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

struct TRun {
    bool Ok = false;
    QString Error;
    QStringList Printed;
};

TRun RunLua(TLuaScript& host, const QString& script) {
    TPrintCollector printed;
    printed.Attach(host);
    TRun run;
    run.Ok = host.RunScript(script, run.Error);
    run.Printed = printed.Pieces;
    return run;
}

TRun RunLua(const QString& script) {
    TLuaScript host;
    return RunLua(host, script);
}

// A prompter whose message boxes fail.
class TFailingPrompter : public TScriptedPrompter {
public:
    TModalResult MessageDlg(const QString&, TMsgDlgType, TMsgDlgButtons, TMsgDlgBtn) override {
        throw std::runtime_error("prompter failed");
    }
};

} // namespace

// What scripts print and how the Lua 5.0 vocabulary and the guarded library functions answer.
TEST(LuaHost, PrintsAndVocabulary) {
    struct TCase {
        const char* Script;
        QStringList Printed;
    };
    const TCase cases[] = {
        {"print(1, 'a')", {"1", "a"}},
        {"print(5.0, 3.5, 1/3, 2^53)", {"5", "3.5", "0.33333333333333", "9.007199254741e+15"}},
        {"print(true, false, nil)", {"true", "false", "nil"}},
        {"io.write('a', 'b')", {"a", "b"}},
        {"print('gr\xc3\xbc\xc3\x9f')", {QStringLiteral("grüß")}},
        {"print(table.getn({1, 2, 3}), table.getn({n = 7}))", {"3", "7"}},
        {"local t = {} table.setn(t, 4) print(table.getn(t))", {"4"}},
        {"table.foreach({x = 1}, function(k, v) print(k, v) end)", {"x", "1"}},
        {"table.foreachi({'a', 'b'}, print)", {"1", "a", "2", "b"}},
        {"for w in string.gfind('a b', '%a') do print(w) end", {"a", "b"}},
        {"print(math.mod(7, 3), math.pow(2, 10), unpack({8, 9}))", {"1", "1024", "8", "9"}},
        {"print(loadstring('return 1 + 1')(), type(gcinfo()))", {"2", "number"}},
        // print in a coroutine finds its host
        {"coroutine.wrap(function() print('in coroutine') end)()", {"in coroutine"}},
        {"local co = coroutine.create(function(a) print(a) coroutine.yield() print('again') end)"
         " coroutine.resume(co, 'first') coroutine.resume(co)",
         {"first", "again"}},
        // the terminal's stdin reads as empty; no debugger prompt; the locale stays
        {"print(io.read()) for l in io.lines() do print(l) end", {"nil"}},
        {"print(debug.debug)", {"nil"}},
        {"print(os.setlocale('de_DE.UTF-8', 'numeric'), os.setlocale('', 'all'))", {"nil", "nil"}},
        // precompiled chunks are refused
        {"print(load(string.dump(function() return 1 end)))",
         {"nil", "attempt to load a binary chunk (mode is 't')"}},
        // os.exit ends the script, through pcall too
        {"print('a') pcall(os.exit, 1) print('b')", {"a"}},
        {"print('a') os.exit(1) print('b')", {"a"}},
        // and from a coroutine: the thread that resumed it does not carry on
        {"coroutine.wrap(function() os.exit() end)() print('b')", {}},
        {"local co = coroutine.create(function() os.exit() end) print(coroutine.resume(co))", {}},
        {"pcall(coroutine.wrap(function() pcall(os.exit) print('c') end)) print('b')", {}},
        // dialog functions called with the wrong number of arguments return nothing
        {"print(select('#', inputbox('a')), select('#', opendialog('a', 'b')))", {"0", "0"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Script);
        const TRun run = RunLua(QString::fromUtf8(c.Script));
        EXPECT_TRUE(run.Ok) << qPrintable(run.Error);
        EXPECT_EQ(run.Printed, c.Printed);
    }
}

TEST(LuaHost, OtherValuesPrintAsTypeAndPointer) {
    const TRun run = RunLua(QStringLiteral("print(1, 'a', {})"));
    ASSERT_TRUE(run.Ok);
    ASSERT_EQ(run.Printed.size(), 3);
    EXPECT_EQ(run.Printed.mid(0, 2), QStringList({"1", "a"}));
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^5:0x[0-9a-f]+$")).match(run.Printed[2]).hasMatch())
        << qPrintable(run.Printed[2]);
}

TEST(LuaHost, ErrorsBecomeMessages) {
    struct TCase {
        const char* Script;
        const char* Error;
    };
    const TCase cases[] = {
        {"x = = 1", "Lua error: [string \"program\"]:1: unexpected symbol near '='"},
        {"error('failed here')", "Lua error: [string \"program\"]:1: failed here"},
        {"error({})", "Lua error: (error object is a table value)"},
        {"\x1bLua", "Lua error: attempt to load a binary chunk (mode is 't')"},
        // A Lua error raised inside a C function passes through it, running the destructors
        // of the function's frame (the strings taken before it; the sanitizer build's leak
        // check fails where they are skipped).
        {"inputbox('a', {}, 'c')",
         "Lua error: [string \"program\"]:1: bad argument #2 to 'inputbox' (string expected, "
         "got table)"},
        {"dofile()", "Lua error: [string \"program\"]:1: no file name"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Script);
        const TRun run = RunLua(QString::fromUtf8(c.Script));
        EXPECT_FALSE(run.Ok);
        EXPECT_EQ(run.Error, QString::fromUtf8(c.Error));
    }
}

// A native failure in a C function is a Lua error with its message: pcall sees it, and
// uncaught it ends the run with the message alone.
TEST(LuaHost, NativeExceptionsBecomeLuaErrors) {
    TFailingPrompter prompter;
    {
        TLuaScript host;
        host.SetPrompter(&prompter);
        const TRun run = RunLua(host, QStringLiteral("print(pcall(showmessage, 'x')) print('on')"));
        EXPECT_TRUE(run.Ok);
        EXPECT_EQ(run.Printed, QStringList({"false", "prompter failed", "on"}));
    }
    TLuaScript host;
    host.SetPrompter(&prompter);
    const TRun run = RunLua(host, QStringLiteral("showmessage('x') print('not reached')"));
    EXPECT_FALSE(run.Ok);
    EXPECT_EQ(run.Error, QStringLiteral("prompter failed"));
    EXPECT_TRUE(run.Printed.isEmpty());
}

TEST(LuaHost, MemoryIsCapped) {
    TLuaScript host;
    host.SetMemoryLimit(64 << 20);
    const TRun run = RunLua(host, QStringLiteral("local s = string.rep('x', 100 * 1024 * 1024)"));
    EXPECT_FALSE(run.Ok);
    EXPECT_EQ(run.Error, QStringLiteral("Lua error: not enough memory"));
}

// Endless scripts end on Stop, asked here by the poll on its third call; neither pcall nor
// debug.sethook nor a coroutine keeps them alive.
TEST(LuaHost, StopEndsEndlessScripts) {
    const char* scripts[] = {
        "while true do end",
        "while true do pcall(function() while true do end end) end",
        "debug.sethook() while true do end",
        "debug.sethook(function() end, '', 0) while true do pcall(error, 'x') end",
        "coroutine.wrap(function() while true do end end)()",
        "while true do local ok, e = pcall(function() while true do end end) print(e) end",
        "coroutine.resume(coroutine.create(function() while true do end end)) while true do end",
        "while true do coroutine.resume(coroutine.create(function() while true do end end)) end",
        "while true do pcall(coroutine.wrap(function() while true do end end)) end",
        "local co = coroutine.wrap(function() while true do coroutine.yield() end end) "
        "while true do co() end",
        // a coroutine made inside a coroutine
        "coroutine.wrap(function() coroutine.resume(coroutine.create(function() "
        "while true do end end)) end)() while true do end",
    };
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        TLuaScript host;
        TSteppingClock clock;
        host.SetClock(&clock);
        TStoppingPoll poll;
        poll.Attach(host);
        const TRun run = RunLua(host, QString::fromUtf8(script));
        EXPECT_FALSE(run.Ok);
        EXPECT_EQ(run.Error, TScript::StoppedMessage);
        EXPECT_EQ(poll.Calls, 3);
        EXPECT_LE(run.Printed.size(), 1);
    }
}

// On the real clock, the poll comes every few milliseconds while a script runs pure Lua,
// also inside a coroutine, and Stop from the poll ends the run.
TEST(LuaHost, PollsComeWhilePureLuaRuns) {
    const char* scripts[] = {
        "while true do end",
        "local t = {} while true do t[#t % 100 + 1] = {} end",
        "coroutine.wrap(function() while true do end end)()",
    };
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        TLuaScript host;
        TTimedPolls polls;
        polls.Attach(host);
        TStopGuard guard(host, std::chrono::seconds(60));
        const TRun run = RunLua(host, QString::fromUtf8(script));
        EXPECT_FALSE(guard.Fired());
        EXPECT_EQ(run.Error, TScript::StoppedMessage);
        ASSERT_EQ(int(polls.Times.size()), polls.StopAfter);
        // The median, as a poll may come late now and then.
        const std::vector<qint64> gaps = polls.Gaps();
        EXPECT_LE(gaps[gaps.size() / 2], 10'000'000);
    }
}

// Stop from another thread ends a pure loop, also one inside a coroutine.
TEST(LuaHost, StopFromAnotherThreadEndsTheRun) {
    const char* scripts[] = {
        "while true do end",
        "while true do pcall(coroutine.wrap(function() while true do end end)) end",
    };
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        TLuaScript host;
        // Stops at once once the script has started (the first poll), from its own thread.
        std::mutex lock;
        std::condition_variable started;
        bool running = false;
        host.SetOnPoll([&](TScript*) {
            std::lock_guard<std::mutex> guard(lock);
            running = true;
            started.notify_all();
        });
        std::thread stopper([&] {
            std::unique_lock<std::mutex> guard(lock);
            started.wait(guard, [&] { return running; });
            host.Stop();
        });
        const TRun run = RunLua(host, QString::fromUtf8(script));
        stopper.join();
        EXPECT_FALSE(run.Ok);
        EXPECT_EQ(run.Error, TScript::StoppedMessage);
    }
}

// Two hosts alive at once, one run inside the other's (refused) and one after: each run gets
// its polls.
TEST(LuaHost, EachRunHasItsOwnPolls) {
    TLuaScript first;
    TLuaScript second;
    TSteppingClock clock;
    second.SetClock(&clock);
    TStoppingPoll secondPolls;
    secondPolls.Attach(second);
    int firstPolls = 0;
    QString nestedError;
    first.SetClock(&clock);
    first.SetOnPoll([&](TScript* sender) {
        if (++firstPolls == 1) {
            EXPECT_FALSE(second.RunScript(QStringLiteral("while true do end"), nestedError));
        }
        if (firstPolls == 3)
            sender->Stop();
    });
    const TRun run = RunLua(first, QStringLiteral("while true do end"));
    EXPECT_EQ(run.Error, TScript::StoppedMessage);
    EXPECT_EQ(nestedError, TScript::AlreadyRunningMessage);
    EXPECT_EQ(firstPolls, 3);
    const TRun after = RunLua(second, QStringLiteral("while true do end"));
    EXPECT_EQ(after.Error, TScript::StoppedMessage);
    EXPECT_EQ(secondPolls.Calls, 3);
}

// A script run on a worker thread gets its polls on that thread.
TEST(LuaHost, ScriptsRunOnWorkerThreads) {
    TRun run;
    int polls = 0;
    bool onWorker = true;
    std::thread worker([&] {
        TLuaScript host;
        TSteppingClock clock;
        host.SetClock(&clock);
        const std::thread::id self = std::this_thread::get_id();
        host.SetOnPoll([&](TScript* sender) {
            onWorker = onWorker && std::this_thread::get_id() == self;
            if (++polls == 3)
                sender->Stop();
        });
        run = RunLua(host, QStringLiteral("while true do end"));
    });
    worker.join();
    EXPECT_EQ(run.Error, TScript::StoppedMessage);
    EXPECT_EQ(polls, 3);
    EXPECT_TRUE(onWorker);
}

TEST(LuaHost, DialogsAskThePrompter) {
    TScriptedPrompter prompter;
    prompter.AnswerMessage(mrOk);
    prompter.AnswerText(QStringLiteral("typed"));
    prompter.AnswerText(std::nullopt);
    prompter.AnswerText(QStringLiteral("changed"));
    prompter.AnswerText(std::nullopt);
    prompter.AnswerOpenFile(QStringLiteral("/tmp/in.txt"));
    prompter.AnswerSaveFile(QString());
    TLuaScript host;
    host.SetPrompter(&prompter);
    const TRun run = RunLua(
        host,
        QStringLiteral(
            "showmessage('hello') "
            "print(inputbox('Caption', 'Prompt', 'default')) "
            "print(inputbox('Caption', 'Prompt', 'default')) "
            "print(inputquery('Caption', 'Prompt', 'value')) "
            "print(inputquery('Caption', 'Prompt', 'value')) "
            "print(opendialog('in.txt', '.txt', 'Text files|*.txt;*.log|All|*.*', '/tmp', 'Open')) "
            "print(savedialog('out.txt', 'txt', 'All|*.*', '/tmp', 'Save'))"));
    ASSERT_TRUE(run.Ok) << qPrintable(run.Error);
    EXPECT_EQ(run.Printed, QStringList({"typed", "default", "true", "changed", "false", "true",
                                        "/tmp/in.txt", "false"}));
    EXPECT_EQ(prompter.Unanswered(), 0);
    const auto& calls = prompter.Calls();
    ASSERT_EQ(calls.size(), 7);
    EXPECT_EQ(calls[0].Text, QStringLiteral("hello"));
    EXPECT_EQ(calls[1].Caption, QStringLiteral("Caption"));
    EXPECT_EQ(calls[1].Text, QStringLiteral("Prompt"));
    EXPECT_EQ(calls[1].Value, QStringLiteral("default"));
    EXPECT_EQ(calls[5].Caption, QStringLiteral("Open"));
    EXPECT_EQ(calls[5].Text, QStringLiteral("Text files (*.txt *.log);;All (*)"));
    EXPECT_EQ(calls[5].Value, QStringLiteral("/tmp"));
}

TEST(LuaHost, FiltersBecomeQtFilters) {
    EXPECT_EQ(LuaFilterToQt(QStringLiteral("SQL|*.sql")), QStringLiteral("SQL (*.sql)"));
    EXPECT_EQ(LuaFilterToQt(QStringLiteral("Text|*.txt; *.log|All files|*.*")),
              QStringLiteral("Text (*.txt *.log);;All files (*)"));
    EXPECT_EQ(LuaFilterToQt(QString()), QString());
}

// Under a decimal-comma locale, with LC_NUMERIC "C" as the program sets it at start-up, numbers
// concatenate with a point, and the script cannot change that.
TEST(LuaHost, NumbersUseThePointUnderADecimalCommaLocale) {
    testsupport::ScopedGermanLocale german;
    if (!german.cLocaleActive())
        GTEST_SKIP() << "no German C library locale";
    std::setlocale(LC_NUMERIC, "C");
    const TRun run = RunLua(QStringLiteral("print('x' .. 3.5) os.setlocale('de_DE.UTF-8', "
                                           "'numeric') print('x' .. 3.5, tostring(0.25))"));
    ASSERT_TRUE(run.Ok) << qPrintable(run.Error);
    EXPECT_EQ(run.Printed, QStringList({"x3.5", "x3.5", "0.25"}));
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
}
