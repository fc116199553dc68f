// The script component a host uses: script text, compile and execute as separate steps, and
// four hooks where the host registers (compile time) and binds (run time) its vocabulary.
#pragma once

#include "platform/pascalscript/PsCompiler.h"
#include "platform/pascalscript/PsExecutor.h"

#include <atomic>

class PsScript {
public:
    PsScript();
    ~PsScript();

    QString script;

    // Compile time: classes and types first (onCompImport), then routines and variables
    // (onCompile). Run time: class bindings (onExecImport), then variable values (onExecute).
    std::function<void(PsCompiler&)> onCompImport;
    std::function<void(PsCompiler&)> onCompile;
    std::function<void(PsExecutor&)> onExecImport;
    std::function<void(PsExecutor&)> onExecute;

    bool compile();
    bool execute();

    int compilerMessageCount() const { return int(messages_.size()); }
    QString compilerMessage(int index) const { return messages_.value(index).toString(); }
    const QList<PsMessage>& compilerMessages() const { return messages_; }

    QString execErrorToString() const;
    int execErrorProcNo() const;
    int execErrorPosition() const;

    // Valid during and after execute.
    PsExecutor* executor() const { return executor_.get(); }
    std::shared_ptr<const PsProgram> program() const { return program_; }
    // Asks the running script to stop; thread-safe. The script ends with "Script stopped".
    void stop();
    // Asked now and then while the script runs; returning true stops it.
    std::function<bool()> onPoll;
    // Asks onPoll before every call into host code as well (hosts whose routines may block).
    bool pollOnHostCalls = false;
    // With pollOnHostCalls: onPoll before every hostCallsPerPoll-th host call only; the stop
    // request (hostStopFlag when set, else stop()'s) is still read before every one.
    int hostCallsPerPoll = 1;
    const std::atomic<bool>* hostStopFlag = nullptr;

private:
    QList<PsMessage> messages_;
    std::shared_ptr<const PsProgram> program_;
    std::unique_ptr<PsExecutor> executor_;
    std::atomic<bool> stopRequested_{false};
};
