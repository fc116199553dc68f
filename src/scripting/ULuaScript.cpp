#include "scripting/ULuaScript.h"

#include "scripting/ULuaDialogs.h"

#include <lauxlib.h>
#include <lualib.h>

#include <QByteArray>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

#include <pthread.h>
#include <unistd.h>

namespace {

std::mutex& LiveLock() {
    static std::mutex lock;
    return lock;
}

// Every constructed, not yet destroyed host.
std::vector<TLuaScript*>& LiveHosts() {
    static std::vector<TLuaScript*> hosts;
    return hosts;
}

constexpr int PollInstructionCount = 1000;
const char* const ExitMessage = "exit";

// The poll timer's ticks: twice per poll interval, so that a poll never waits much past it.
constexpr long PollTickNanoseconds = long(TScript::PollIntervalNanoseconds / 2);
static_assert(PollTickNanoseconds > 0 && PollTickNanoseconds < 1'000'000'000);

int PollSignal() {
    return SIGRTMIN + 6;
}

// A running timer's slot: the state its signal hooks, under the key the signal carries. A
// signal can still arrive after its timer is deleted, so it names its slot by a key used only
// once: a late signal finds another key (or none) and does nothing.
struct TPollSlot {
    std::atomic<std::uintptr_t> Key{0};
    std::atomic<lua_State*> State{nullptr};
};
constexpr std::uintptr_t PollSlotCount = 16;
TPollSlot GPollSlots[PollSlotCount];
std::atomic<std::uintptr_t> GPollKeys{0};
static_assert(std::atomic<std::uintptr_t>::is_always_lock_free &&
              std::atomic<lua_State*>::is_always_lock_free);

// The names Lua 5.0 scripts use, and the safe forms of what would reach past the script:
// chunks are loaded as text only (precompiled chunks are not verified), the terminal's stdin
// reads as empty, the program's locale stays as it is.
const char* const Prelude = R"lua(
local rawload, rawloadfile = load, loadfile
load = function(chunk, name, mode, ...)
  if select('#', ...) > 0 then return rawload(chunk, name, "t", ...) end
  return rawload(chunk, name, "t")
end
loadfile = function(name, mode, ...)
  if name == nil then return nil, "no file name" end
  if select('#', ...) > 0 then return rawloadfile(name, "t", ...) end
  return rawloadfile(name, "t")
end
dofile = function(name)
  local chunk, message = loadfile(name)
  if not chunk then error(message, 2) end
  return chunk()
end
loadstring = function(text, name) return load(text, name) end
unpack = table.unpack
gcinfo = function() return math.floor(collectgarbage("count")) end

local sizes = setmetatable({}, {__mode = "k"})
table.getn = function(t)
  local n = sizes[t] or rawget(t, "n")
  if type(n) == "number" then return n end
  return #t
end
table.setn = function(t, n) sizes[t] = n end
table.foreach = function(t, f)
  for k, v in pairs(t) do
    local r = f(k, v)
    if r ~= nil then return r end
  end
end
table.foreachi = function(t, f)
  for i = 1, table.getn(t) do
    local r = f(i, t[i])
    if r ~= nil then return r end
  end
end
string.gfind = string.gmatch
math.mod = math.fmod
math.pow = function(x, y) return x ^ y end

local setlocale = os.setlocale
os.setlocale = function(locale, category)
  if locale ~= nil then return nil end
  return setlocale(nil, category)
end
debug.debug = nil
local empty = io.open("/dev/null", "rb")
if empty then
  io.input(empty)
  io.stdin = empty
end
)lua";

// print and io.write: each argument is one piece of output, without separators.
int Lua_Print(lua_State* L) {
    return TLuaScript::LuaGuard(L, [L] {
        TLuaScript& host = TLuaScript::Host(L);
        const int count = lua_gettop(L);
        for (int i = 1; i <= count; ++i) {
            switch (lua_type(L, i)) {
            case LUA_TSTRING: {
                size_t length = 0;
                const char* text = lua_tolstring(L, i, &length);
                host.Print(QByteArray(text, qsizetype(length)));
                break;
            }
            case LUA_TNUMBER:
                // Whole floats print as Lua 5.0 did ("5"), whatever the C locale.
                if (lua_isinteger(L, i))
                    host.Print(QByteArray::number(qlonglong(lua_tointeger(L, i))));
                else
                    host.Print(QByteArray::number(double(lua_tonumber(L, i)), 'g', 14));
                break;
            case LUA_TBOOLEAN:
                host.Print(QByteArray(lua_toboolean(L, i) ? "true" : "false"));
                break;
            case LUA_TNIL:
                host.Print(QByteArray("nil"));
                break;
            default:
                host.Print(QString::asprintf("%d:%p", lua_type(L, i), lua_topointer(L, i)));
            }
        }
        return 0;
    });
}

// os.exit ends the script (not the program, which has its own close questions).
int LuaExit(lua_State* L) {
    TLuaScript::Host(L).RequestExit(L);
    return 0;
}

// The poll hook cannot be replaced or removed by the script.
int LuaIgnoredSetHook(lua_State*) {
    return 0;
}

// Calls the library function a wrapper keeps as its upvalue with the wrapper's arguments (a
// function first), leaving its one result.
void CallLibraryFunction(lua_State* L) {
    luaL_checktype(L, 1, LUA_TFUNCTION);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
}

} // namespace

// A timer that, while it lives, sends the poll signal to the thread that made it every poll
// tick; the signal sets the count hook on the state, which polls once and removes itself.
class TLuaPollTimer {
public:
    explicit TLuaPollTimer(lua_State* L) {
        if (!InstallHandler() || SignalBlocked())
            return;
        for (std::uintptr_t i = 0; i < PollSlotCount && !FSlot; ++i) {
            const std::uintptr_t key = (GPollKeys.fetch_add(1) + 1) * PollSlotCount + i;
            std::uintptr_t free = 0;
            if (GPollSlots[i].Key.compare_exchange_strong(free, key)) {
                FSlot = &GPollSlots[i];
                FKey = key;
            }
        }
        if (!FSlot)
            return;
        FSlot->State.store(L);
        sigevent event{};
        event.sigev_notify = SIGEV_THREAD_ID;
        event.sigev_signo = PollSignal();
        event.sigev_value.sival_ptr = reinterpret_cast<void*>(FKey);
        event._sigev_un._tid = gettid();
        if (timer_create(CLOCK_MONOTONIC, &event, &FTimer) == 0) {
            itimerspec tick{};
            tick.it_value.tv_nsec = PollTickNanoseconds;
            tick.it_interval.tv_nsec = PollTickNanoseconds;
            if (timer_settime(FTimer, 0, &tick, nullptr) == 0) {
                FRunning = true;
                return;
            }
            timer_delete(FTimer);
        }
        Release();
    }
    ~TLuaPollTimer() {
        if (!FRunning)
            return;
        // The key first: a signal still on its way then finds nothing to hook.
        Release();
        timer_delete(FTimer);
    }
    TLuaPollTimer(const TLuaPollTimer&) = delete;
    TLuaPollTimer& operator=(const TLuaPollTimer&) = delete;

    bool Running() const { return FRunning; }

private:
    static void OnSignal(int, siginfo_t* info, void*) {
        if (info->si_code != SI_TIMER)
            return;
        const auto key = reinterpret_cast<std::uintptr_t>(info->si_value.sival_ptr);
        TPollSlot& slot = GPollSlots[key % PollSlotCount];
        // A matching key is this thread's own running timer: its state is the one in use.
        if (key == 0 || slot.Key.load() != key)
            return;
        if (lua_State* L = slot.State.load()) {
            const int savedErrno = errno;
            lua_sethook(L, &TLuaScript::CountHook, LUA_MASKCOUNT, 1);
            errno = savedErrno;
        }
    }
    static bool InstallHandler() {
        static const bool installed = [] {
            struct sigaction action {};
            action.sa_sigaction = &TLuaPollTimer::OnSignal;
            // Interrupted reads and writes carry on; waits that return early (poll) are
            // retried by their callers (the event loops, SQLite's file layer).
            action.sa_flags = SA_SIGINFO | SA_RESTART;
            sigemptyset(&action.sa_mask);
            return sigaction(PollSignal(), &action, nullptr) == 0;
        }();
        return installed;
    }
    // A thread that blocks the signal would never see a tick.
    static bool SignalBlocked() {
        sigset_t blocked;
        sigemptyset(&blocked);
        return pthread_sigmask(SIG_BLOCK, nullptr, &blocked) != 0 ||
               sigismember(&blocked, PollSignal()) == 1;
    }
    void Release() {
        FSlot->Key.store(0);
        FSlot->State.store(nullptr);
        FSlot = nullptr;
    }

    TPollSlot* FSlot = nullptr;
    std::uintptr_t FKey = 0;
    timer_t FTimer{};
    bool FRunning = false;
};

TLuaScript::TLuaScript() {
    {
        std::lock_guard<std::mutex> guard(LiveLock());
        LiveHosts().push_back(this);
    }
    FL = lua_newstate(&TLuaScript::Allocate, this);
    if (!FL)
        return;
    // C functions find their host here; coroutines share the main thread's extra space.
    *static_cast<TLuaScript**>(lua_getextraspace(FL)) = this;
    // Most of what a script makes dies young (every value read from a row is a new string):
    // the generational collector frees those for far less work than the incremental one.
    lua_gc(FL, LUA_GCGEN, 0, 0);
    OpenLibraries();
    OpenLuaDialogs(FL);
}

TLuaScript::~TLuaScript() {
    if (FL)
        lua_close(FL);
    std::lock_guard<std::mutex> guard(LiveLock());
    auto& hosts = LiveHosts();
    hosts.erase(std::remove(hosts.begin(), hosts.end(), this), hosts.end());
}

void TLuaScript::OpenLibraries() {
    // Lua 5.0's set: its base library held the coroutine functions and its io library
    // opened os.
    const struct {
        const char* Name;
        lua_CFunction Open;
    } libraries[] = {{LUA_GNAME, luaopen_base},       {LUA_COLIBNAME, luaopen_coroutine},
                     {LUA_TABLIBNAME, luaopen_table}, {LUA_IOLIBNAME, luaopen_io},
                     {LUA_OSLIBNAME, luaopen_os},     {LUA_STRLIBNAME, luaopen_string},
                     {LUA_MATHLIBNAME, luaopen_math}, {LUA_DBLIBNAME, luaopen_debug}};
    for (const auto& library : libraries) {
        luaL_requiref(FL, library.Name, library.Open, 1);
        lua_pop(FL, 1);
    }
    RegisterFunction("print", &Lua_Print);
    // New coroutines are made through the library's own functions, then hooked.
    lua_getglobal(FL, LUA_COLIBNAME);
    lua_getfield(FL, -1, "create");
    lua_pushcclosure(FL, &TLuaScript::CoroutineCreate, 1);
    lua_setfield(FL, -2, "create");
    lua_getfield(FL, -1, "wrap");
    lua_pushcclosure(FL, &TLuaScript::CoroutineWrap, 1);
    lua_setfield(FL, -2, "wrap");
    lua_pop(FL, 1);
    lua_getglobal(FL, LUA_IOLIBNAME);
    lua_pushcfunction(FL, &Lua_Print);
    lua_setfield(FL, -2, "write");
    lua_pop(FL, 1);
    lua_getglobal(FL, LUA_OSLIBNAME);
    lua_pushcfunction(FL, &LuaExit);
    lua_setfield(FL, -2, "exit");
    lua_pop(FL, 1);
    lua_getglobal(FL, LUA_DBLIBNAME);
    lua_pushcfunction(FL, &LuaIgnoredSetHook);
    lua_setfield(FL, -2, "sethook");
    lua_pop(FL, 1);
    QString error;
    if (!RunChunk("prelude", QByteArray(Prelude), error))
        qWarning("Lua prelude failed: %s", qPrintable(error));
}

void TLuaScript::RegisterFunction(const char* name, lua_CFunction function) {
    if (!FL)
        return;
    lua_pushcfunction(FL, function);
    lua_setglobal(FL, name);
}

TLuaScript* TLuaScript::FindScript(lua_State* L) {
    if (!L)
        return nullptr;
    TLuaScript* candidate = *static_cast<TLuaScript**>(lua_getextraspace(L));
    std::lock_guard<std::mutex> guard(LiveLock());
    const auto& hosts = LiveHosts();
    return std::find(hosts.begin(), hosts.end(), candidate) != hosts.end() ? candidate : nullptr;
}

void TLuaScript::RaiseNativeError(lua_State* L, const QByteArray& message) {
    Host(L).FNativeError = message;
    lua_pushlstring(L, message.constData(), size_t(message.size()));
    lua_error(L);
    std::abort(); // lua_error does not return
}

void TLuaScript::RequestExit(lua_State* L) {
    FExitRequested = true;
    HookEveryInstruction(L);
    lua_pushstring(L, ExitMessage);
    lua_error(L);
}

void TLuaScript::CountHook(lua_State* L, lua_Debug* ar) {
    (void)ar;
    TLuaScript* host = FindScript(L);
    if (!host)
        return;
    LuaGuard(L, [host] {
        if (!host->FExitRequested && !host->StopRequested())
            host->CheckPoll();
        return 0;
    });
    if (host->FExitRequested || host->StopRequested()) {
        host->HookEveryInstruction(L);
        lua_pushstring(L, host->FExitRequested ? ExitMessage : "Script stopped");
        lua_error(L);
    }
    // A timer tick on the main state: it runs without a hook until the next one.
    if (host->FTimerDriven && L == host->FL)
        lua_sethook(L, nullptr, 0, 0);
}

void TLuaScript::HookEveryInstruction(lua_State* L) {
    // From now on every instruction fails, so no pcall can carry the script on; the main
    // state too, which a coroutine returns to.
    lua_sethook(L, &TLuaScript::CountHook, LUA_MASKCOUNT, 1);
    if (L != FL)
        lua_sethook(FL, &TLuaScript::CountHook, LUA_MASKCOUNT, 1);
}

void TLuaScript::HookCoroutine(lua_State* L) {
    lua_sethook(L, &TLuaScript::CountHook, LUA_MASKCOUNT, PollInstructionCount);
}

int TLuaScript::CoroutineCreate(lua_State* L) {
    CallLibraryFunction(L);
    if (lua_State* coroutine = lua_tothread(L, -1))
        HookCoroutine(coroutine);
    return 1;
}

int TLuaScript::CoroutineWrap(lua_State* L) {
    CallLibraryFunction(L);
    // The library's wrapping function keeps its coroutine as its one upvalue.
    if (lua_getupvalue(L, -1, 1)) {
        if (lua_State* coroutine = lua_tothread(L, -1))
            HookCoroutine(coroutine);
        lua_pop(L, 1);
    }
    return 1;
}

void* TLuaScript::Allocate(void* ud, void* ptr, size_t osize, size_t nsize) {
    auto* host = static_cast<TLuaScript*>(ud);
    const size_t oldSize = ptr ? osize : 0;
    if (nsize == 0) {
        host->FBlocks.Reallocate(ptr, oldSize, 0);
        host->FMemoryUsed -= oldSize;
        return nullptr;
    }
    if (nsize > oldSize && host->FMemoryUsed - oldSize + nsize > host->FMemoryLimit)
        return nullptr;
    void* block = host->FBlocks.Reallocate(ptr, oldSize, nsize);
    if (block)
        host->FMemoryUsed = host->FMemoryUsed - oldSize + nsize;
    return block;
}

bool TLuaScript::RunChunk(const char* chunkName, const QByteArray& text, QString& ErrorMessage) {
    const int top = lua_gettop(FL);
    FNativeError.clear();
    int status = luaL_loadbufferx(FL, text.constData(), size_t(text.size()), chunkName, "t");
    if (status == LUA_OK)
        status = lua_pcall(FL, 0, 0, 0);
    if (status == LUA_OK)
        return true;
    if (FExitRequested) {
        lua_settop(FL, top);
        return true;
    }
    QByteArray message;
    if (const char* text = lua_tostring(FL, -1))
        message = text;
    else
        message = QByteArray("(error object is a ") + luaL_typename(FL, -1) + " value)";
    lua_settop(FL, top);
    ErrorMessage = !FNativeError.isEmpty() && message == FNativeError
                       ? QString::fromUtf8(message)
                       : QStringLiteral("Lua error: ") + QString::fromUtf8(message);
    return false;
}

bool TLuaScript::InternalRunScript(const QString& Script, QString& ErrorMessage) {
    ErrorMessage.clear();
    if (!FL) {
        ErrorMessage = QStringLiteral("Lua error: the interpreter could not be opened");
        return false;
    }
    // Without the timer (no free slot, the signal blocked on this thread), the hook polls
    // every 1,000 instructions.
    TLuaPollTimer timer(FL);
    FTimerDriven = timer.Running();
    if (!FTimerDriven)
        lua_sethook(FL, &TLuaScript::CountHook, LUA_MASKCOUNT, PollInstructionCount);
    const bool result = RunChunk("program", Script.toUtf8(), ErrorMessage);
    FTimerDriven = false;
    return result;
}
