// Run-time state of one execution and the error type that unwinds through script code.
#pragma once

#include "platform/pascalscript/PsTypes.h"

#include <QSet>
#include <atomic>

#include <functional>
#include <memory>

// Error kinds; scripts see them as the enumeration TScriptError (erNoError ... erCustomError).
enum class PsErrorCode : int {
    NoError,
    OutOfRange,
    TypeMismatch,
    DivideByZero,
    MathError,
    CouldNotCallProc,
    OutOfMemory,
    NullPointerException,
    NullVariantError,
    StackOverflow,
    Stopped,
    Exception,
    CustomError,
};

QString psErrorText(PsErrorCode code, const QString& param);

// A script-level error on its way up; fatal ones (a stop request, the step budget) cannot be
// caught by try/except.
struct PsError {
    PsErrorCode code = PsErrorCode::NoError;
    QString param;
    int proc = -1;
    int pos = -1;
    bool fatal = false;
    // The script's exception object (a PsExceptionObject of the runtime); made when a typed
    // handler first looks at the error.
    void* object = nullptr;
    QString text() const { return psErrorText(code, param); }
};

// An object of the class Exception (or a descendant) as scripts see it.
struct PsExceptionObject {
    QString message;
    int classIndex = 0;
};

struct PsFrame;

struct PsLimits {
    int maxCallDepth = 1000;
    int64_t maxStackBytes = 4 * 1024 * 1024;    // native stack the executor may use; keep it
                                                // well below the running thread's stack size
    int64_t maxArrayElements = 8 * 1024 * 1024; // live elements of all arrays (32 bytes each)
    int64_t maxStringLength = 64 * 1024 * 1024; // characters in one string
    int64_t maxValueStack = 1 << 20;            // local slots of all active calls
    int64_t maxSteps = -1;                      // loop iterations + calls; -1: no limit
};

class PsRuntime {
public:
    PsRuntime(std::shared_ptr<const PsProgram> program);
    ~PsRuntime();

    std::shared_ptr<const PsProgram> program;
    std::vector<PsValue> globals;
    PsLimits limits;
    std::atomic<bool> stopRequested{false};
    std::function<bool()> poll; // asked now and then; returning true stops the script
    // Ask poll before host calls too, before every hostCallsPerPoll-th one: a host whose
    // routines may block for a while keeps its stop latency bounded by a few host calls, not by
    // 4,096 steps. The stop request and hostStopFlag are read before every host call, so once
    // either is set no further host call runs.
    bool pollOnHostCalls = false;
    int hostCallsPerPoll = 1;
    const std::atomic<bool>* hostStopFlag = nullptr;
    void hostCallTick(PsFrame& f) {
        if (!pollOnHostCalls)
            return;
        if (--hostTicks_ <= 0) {
            hostTicks_ = hostCallsPerPoll;
            pollNow(f);
        } else if (stopRequested.load(std::memory_order_relaxed) ||
                   (hostStopFlag && hostStopFlag->load(std::memory_order_relaxed))) {
            stopRequested = true;
            fail(f, PsErrorCode::Stopped);
        }
    }

    // Host bindings: per class index, upper-case member name -> callable.
    std::vector<QHash<QString, PsNativeFn>> methods, readers, writers;
    // Renewed whenever a binding is added (which may move the others): a call site keeps the
    // binding it found with the stamp it found it under. No two runtimes share a stamp.
    uint64_t bindingStamp = newBindingStamp();
    void bindingsChanged() { bindingStamp = newBindingStamp(); }

    // The error being handled by the innermost except block (ExceptionType, ExceptionParam).
    PsError current;

    // Exception objects live as long as the run: a handler's variable may be kept.
    int exceptionClass = -1;
    PsExceptionObject* newException(const QString& message, int classIndex);
    PsExceptionObject* exceptionOf(PsError& e);
    PsExceptionObject* checkedException(void* object) const {
        return exceptionSet_.contains(object) ? static_cast<PsExceptionObject*>(object) : nullptr;
    }

    // Value stack for the locals of active calls; never moves, so var parameters may point
    // into it.
    PsValue* pushFrame(PsFrame& caller, int size);
    void popFrame(PsValue* base, int size);
    void enterCall(PsFrame& caller);
    void leaveCall() { --depth_; }
    void tick(PsFrame& f) {
        if (--ticks_ <= 0)
            slowTick(f);
    }
    void resetCounters(char* nativeBase);
    int64_t arrayBase = 0;

    [[noreturn]] static void fail(PsFrame& f, PsErrorCode code, const QString& param = {});
    void checkString(PsFrame& f, int64_t length);
    void checkArray(PsFrame& f, int64_t elements);

    // Calls a script routine (events).
    PsValue callRoutine(int procNo, std::vector<PsValue> args, PsFrame* caller);

private:
    static uint64_t newBindingStamp();
    std::vector<std::unique_ptr<PsExceptionObject>> exceptions_;
    QSet<const void*> exceptionSet_;
    void slowTick(PsFrame& f);
    void pollNow(PsFrame& f);
    unsigned char* stack_ = nullptr;
    int64_t sp_ = 0;
    int depth_ = 0;
    int ticks_ = 4096;
    int hostTicks_ = 0;
    int64_t steps_ = 0;
    char* nativeBase_ = nullptr;
};

struct PsFrame {
    PsValue* slots = nullptr;
    PsFrame* outer = nullptr;
    PsRuntime* rt = nullptr;
    int proc = 0;
    int pos = 0;
};
