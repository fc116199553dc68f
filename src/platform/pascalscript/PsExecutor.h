// Runs a compiled program. The run-time side of host classes (methods, property accessors)
// and the values of registered variables are bound here, by name, before running.
#pragma once

#include "platform/pascalscript/PsRuntime.h"

class PsExecutor {
public:
    explicit PsExecutor(std::shared_ptr<const PsProgram> program);
    ~PsExecutor();
    PsExecutor(const PsExecutor&) = delete;
    PsExecutor& operator=(const PsExecutor&) = delete;

    // Constructors are bound like methods; they set PsCall::result to the new object.
    bool bindMethod(const QString& className, const QString& method, PsNativeFn fn);
    bool bindPropertyRead(const QString& className, const QString& property, PsNativeFn fn);
    bool bindPropertyWrite(const QString& className, const QString& property, PsNativeFn fn);
    int classIndex(const QString& className) const;

    bool setVariable(const QString& name, const PsValue& value);
    PsValue variable(const QString& name) const;

    PsLimits& limits();
    // Thread-safe: the running script stops at its next loop iteration or call.
    void requestStop();
    // Asked now and then while running; returning true stops the script.
    void setPoll(std::function<bool()> poll);
    // Also asks the poll before every call into host code.
    void setPollOnHostCalls(bool value);
    // With polling on host calls: asks the poll before every callsPerPoll-th host call only,
    // and reads stopFlag (when given) before every one.
    void setHostCallPolling(int callsPerPoll, const std::atomic<bool>* stopFlag);

    bool run();
    bool isRunning() const { return running_; }

    // The error of the last run (or event call). The procedure number is 0 for the main block
    // and 1, 2, ... for routines in the order the script declares them; the position counts
    // the statements of that routine in source order. errorSourcePos maps both to line:col.
    PsErrorCode errorCode() const { return error_.code; }
    QString errorText() const;
    int errorProc() const { return error_.proc; }
    int errorPosition() const { return error_.pos; }
    PsSourcePos errorSourcePos() const;

    // Calls a script procedure the host received as an event value.
    bool callProc(const PsValue& proc, std::vector<PsValue> args, PsValue* result = nullptr);

private:
    void bindException();
    bool bind(std::vector<QHash<QString, PsNativeFn>>& table, const QString& className,
              const QString& member, PsNativeFn fn);
    std::shared_ptr<const PsProgram> program_;
    std::unique_ptr<PsRuntime> rt_;
    PsError error_;
    bool running_ = false;
};
