#pragma once

// The Lua host: a Lua 5.4 state of its own per host, with the standard libraries under the
// names Lua 5.0 scripts use, output redirected to the host's print event and the dialog
// functions. Lua is linked in its C++ build, so a Lua error unwinds our C functions' frames
// like an exception; every C function turns C++ exceptions into Lua errors (LuaGuard).
//
// While a script runs, a timer signal sets a count hook on the state every few milliseconds
// (as the stand-alone interpreter does for Ctrl-C): the hook polls once and removes itself, so
// the script runs without a hook in between. Coroutines, which a hook set on the main state
// does not reach, keep a hook that polls every 1,000 instructions. After Stop (or os.exit)
// the hook fires on every instruction, so that pcall cannot swallow the end of the script.

#include "platform/db/Exceptions.h"
#include "scripting/ULuaMemory.h"
#include "scripting/UScript.h"
#include "workbench/UnattendedPrompter.h"

#include <lua.h>

#include <QByteArray>

#include <exception>
#include <new>
#include <stdexcept>

// A failed check of a C function's arguments ("Parameter mismatch"...): it ends the run with
// its message unless the script catches it.
class EScriptAssert : public std::runtime_error {
public:
    explicit EScriptAssert(const char* message) : std::runtime_error(message) {}
};

class TLuaScript : public TScript {
public:
    TLuaScript();
    ~TLuaScript() override;

    // The interpreter state; none when opening it failed.
    lua_State* L() const { return FL; }
    // The live host of the state (or of a coroutine of it); none when there is none.
    static TLuaScript* FindScript(lua_State* L);

    // The dialogs ask through this prompter; without one every question is answered as
    // cancelled (the window gives its own).
    void SetPrompter(IPrompter* value) { FPrompter = value; }
    IPrompter& Prompter() { return FPrompter ? *FPrompter : UnattendedPrompter(); }

    // The most memory the state may hold, in bytes.
    void SetMemoryLimit(size_t value) { FMemoryLimit = value; }
    static constexpr size_t DefaultMemoryLimit = size_t(1) << 30;

    // Ends the script at once as a success (os.exit).
    void RequestExit(lua_State* L);

    // Runs a C function's body; a C++ exception becomes a Lua error with its message, while
    // Lua's own errors pass through.
    template <typename F>
    static int LuaGuard(lua_State* L, F&& body);

    // The host of a state this class made (or of a coroutine of it). A state lives only as
    // long as its host, so the pointer in its extra space is the host (the live list answers
    // for states of unknown origin: FindScript). Inline: every C function call asks it.
    static TLuaScript& Host(lua_State* L) {
        return **static_cast<TLuaScript**>(lua_getextraspace(L));
    }
    // Whether the host offers the database objects (TLuaDBScript).
    bool HasDatabaseObjects() const { return FHasDatabaseObjects; }

protected:
    bool FHasDatabaseObjects = false;

    bool InternalRunScript(const QString& Script, QString& ErrorMessage) override;
    // Runs a piece of the host's own Lua (the prelude, the factories' set-up).
    bool RunChunk(const char* chunkName, const QByteArray& text, QString& ErrorMessage);
    void RegisterFunction(const char* name, lua_CFunction function);
    // Turns a native failure into a Lua error (outside any catch block).
    [[noreturn]] static void RaiseNativeError(lua_State* L, const QByteArray& message);

private:
    friend class TLuaPollTimer;
    static void* Allocate(void* ud, void* ptr, size_t osize, size_t nsize);
    static void CountHook(lua_State* L, lua_Debug* ar);
    // Makes the script end at its next instruction, on L and on the main state.
    void HookEveryInstruction(lua_State* L);
    // The hook a coroutine keeps while it lives (see above).
    static void HookCoroutine(lua_State* L);
    static int CoroutineCreate(lua_State* L);
    static int CoroutineWrap(lua_State* L);
    void OpenLibraries();

    // Declared before the state, so that it outlives it.
    TLuaBlockPool FBlocks;
    lua_State* FL = nullptr;
    IPrompter* FPrompter = nullptr;
    size_t FMemoryLimit = DefaultMemoryLimit;
    size_t FMemoryUsed = 0;
    bool FExitRequested = false;
    // Whether the poll timer drives the main state's hook during the run (else the hook
    // stays set, polling every 1,000 instructions).
    bool FTimerDriven = false;
    // The message of the last native failure turned into a Lua error: a run it ends reports
    // the message alone, as the native failure it is.
    QByteArray FNativeError;
};

template <typename F>
int TLuaScript::LuaGuard(lua_State* L, F&& body) {
    QByteArray message;
    try {
        return body();
    } catch (void*) {
        // The C++ build of Lua throws a pointer to unwind a Lua error: let it pass.
        throw;
    } catch (const std::bad_alloc&) {
        message = QByteArrayLiteral("not enough memory");
    } catch (const Exception& E) {
        message = E.message().toUtf8();
    } catch (const std::exception& E) {
        message = E.what();
    } catch (...) {
        message = QByteArrayLiteral("Unknown error");
    }
    RaiseNativeError(L, message);
}
