/*
 * Turns script text into a program with compile, then runs it with execute on a new executor each
 * time. Compile drops any earlier executor and program, keeps the compiler messages whatever the
 * outcome, and keeps the program only on success, so execute returns false until a compile
 * succeeds and the error getters give empty text or -1 before any run.
 */
#include "platform/pascalscript/PsScript.h"

PsScript::PsScript() = default;
PsScript::~PsScript() = default;

bool PsScript::compile() {
    executor_.reset();
    program_.reset();
    PsCompiler compiler;
    if (onCompImport)
        onCompImport(compiler);
    if (onCompile)
        onCompile(compiler);
    bool ok = compiler.compile(script);
    messages_ = compiler.messages();
    if (ok)
        program_ = compiler.program();
    return ok;
}

bool PsScript::execute() {
    if (!program_)
        return false;
    executor_ = std::make_unique<PsExecutor>(program_);
    // Cleared here, so a stop() made before execute does not end this run.
    stopRequested_ = false;
    executor_->setPoll([this] { return stopRequested_.load() || (onPoll && onPoll()); });
    executor_->setPollOnHostCalls(pollOnHostCalls);
    executor_->setHostCallPolling(hostCallsPerPoll, hostStopFlag ? hostStopFlag : &stopRequested_);
    if (onExecImport)
        onExecImport(*executor_);
    if (onExecute)
        onExecute(*executor_);
    return executor_->run();
}

QString PsScript::execErrorToString() const {
    return executor_ ? executor_->errorText() : QString();
}
int PsScript::execErrorProcNo() const {
    return executor_ ? executor_->errorProc() : -1;
}
int PsScript::execErrorPosition() const {
    return executor_ ? executor_->errorPosition() : -1;
}

void PsScript::stop() {
    stopRequested_ = true;
}
