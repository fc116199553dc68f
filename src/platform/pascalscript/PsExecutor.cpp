/*
 * Wraps one compiled program and one runtime, and lets the host bind native methods and property
 * readers and writers per class, set and read global variables, tune limits and polling, then run
 * the main block or call a script routine. The three binding tables are sized to the registered
 * class count at construction, and the Exception class's members are bound at once. Each run
 * resets the runtime's counters and marks the executor as running, so a second run during the
 * first is refused. Any script error or allocation failure is caught and kept in error_, which the
 * error accessors read.
 */
#include "platform/pascalscript/PsExecutor.h"

#include "platform/pascalscript/PsLexer.h"
#include "platform/pascalscript/PsNodes.h"

#include <algorithm>

const PsClassInfo* psClassByIndex(const PsProgram& prog, int index);
int psRegisteredClassCount(const PsProgram& prog);

PsExecutor::PsExecutor(std::shared_ptr<const PsProgram> program)
    : program_(std::move(program)), rt_(std::make_unique<PsRuntime>(program_)) {
    // Each table gets one hash per registered class, so bind can index it directly by class index
    // and refuse any index beyond this size.
    size_t n = size_t(psRegisteredClassCount(*program_));
    rt_->methods.resize(n);
    rt_->readers.resize(n);
    rt_->writers.resize(n);
    // Must follow the resizes: with empty tables, bind's size check would fail and the Exception
    // members would stay unbound.
    bindException();
}

void PsExecutor::bindException() {
    PsRuntime* rt = rt_.get();
    // The lookup is case-insensitive. Without a registered Exception class nothing is bound and
    // exceptionClass stays negative; exceptionOf then falls back to class index 0.
    rt->exceptionClass = classIndex(QStringLiteral("Exception"));
    if (rt->exceptionClass < 0)
        return;
    // Every call checks that the object is one of this run's exception objects.
    auto self = [rt](PsCall& k) -> PsExceptionObject& {
        PsExceptionObject* e = rt->checkedException(k.self);
        if (!e)
            throw PsHostError{QStringLiteral("Not an exception object")};
        return *e;
    };
    const QString cls = QStringLiteral("Exception");
    bindMethod(cls, QStringLiteral("Create"), [rt](PsCall& k) {
        // selfClass is the class named in the constructor call, so TMyError.Create records the
        // subclass rather than Exception; the first argument becomes the message.
        k.result = PsValue::object(rt->newException(k.arg(0).str(), k.selfClass), k.selfClass);
    });
    bindMethod(cls, QStringLiteral("ClassName"), [rt, self](PsCall& k) {
        // Reports the class the object was created as, not the static type it is held in; an index
        // with no class gives an empty name.
        const PsClassInfo* c = psClassByIndex(*rt->program, self(k).classIndex);
        k.result = PsValue::fromString(c ? c->name : QString());
    });
    bindPropertyRead(cls, QStringLiteral("Message"),
                     [self](PsCall& k) { k.result = PsValue::fromString(self(k).message); });
    bindPropertyWrite(cls, QStringLiteral("Message"),
                      [self](PsCall& k) { self(k).message = k.arg(0).str(); });
}

PsExecutor::~PsExecutor() = default;

// Linear, case-insensitive scan in registration order. The first match wins, so a duplicate name
// resolves to the lower index; no match returns -1.
int PsExecutor::classIndex(const QString& className) const {
    int n = psRegisteredClassCount(*program_);
    for (int i = 0; i < n; ++i)
        if (psClassByIndex(*program_, i)->name.compare(className, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool PsExecutor::bind(std::vector<QHash<QString, PsNativeFn>>& table, const QString& className,
                      const QString& member, PsNativeFn fn) {
    int idx = classIndex(className);
    if (idx < 0 || size_t(idx) >= table.size())
        return false;
    // The key is upper-cased because call sites look members up by their upper-case key. Binding
    // the same member again replaces the earlier function.
    table[size_t(idx)].insert(psUpper(member), std::move(fn));
    // Call sites cache the function they found; this change makes them look the member up again
    // instead of using a replaced one.
    rt_->bindingsChanged();
    return true;
}

bool PsExecutor::bindMethod(const QString& c, const QString& m, PsNativeFn fn) {
    return bind(rt_->methods, c, m, std::move(fn));
}
bool PsExecutor::bindPropertyRead(const QString& c, const QString& p, PsNativeFn fn) {
    return bind(rt_->readers, c, p, std::move(fn));
}
bool PsExecutor::bindPropertyWrite(const QString& c, const QString& p, PsNativeFn fn) {
    return bind(rt_->writers, c, p, std::move(fn));
}

bool PsExecutor::setVariable(const QString& name, const PsValue& value) {
    auto it = program_->globalIndex.find(psUpper(name));
    if (it == program_->globalIndex.end())
        return false;
    PsValue v = value;
    PsFrame f;
    f.rt = rt_.get();
    try {
        // Converts the host's value to the variable's declared type, e.g. the string '42' into an
        // Integer. On a conversion error the variable keeps its old value and false is returned;
        // the temporary frame exists only so psNormalize has somewhere to report from.
        psNormalize(f, v, program_->globalTypes[size_t(it.value())]);
    } catch (const PsError&) {
        return false;
    }
    rt_->globals[size_t(it.value())] = std::move(v);
    return true;
}

PsValue PsExecutor::variable(const QString& name) const {
    auto it = program_->globalIndex.find(psUpper(name));
    if (it != program_->globalIndex.end())
        return rt_->globals[size_t(it.value())];
    // A name missing from the index is matched case-insensitively against every global name by
    // position; an unknown name gives a default-constructed value.
    for (size_t i = 0; i < program_->globalNames.size(); ++i)
        if (program_->globalNames[i].compare(name, Qt::CaseInsensitive) == 0)
            return rt_->globals[i];
    return {};
}

PsLimits& PsExecutor::limits() {
    return rt_->limits;
}
void PsExecutor::requestStop() {
    rt_->stopRequested = true;
}
void PsExecutor::setPoll(std::function<bool()> poll) {
    rt_->poll = std::move(poll);
}
void PsExecutor::setPollOnHostCalls(bool value) {
    rt_->pollOnHostCalls = value;
}
void PsExecutor::setHostCallPolling(int callsPerPoll, const std::atomic<bool>* stopFlag) {
    // Counts below 1 become 1, which polls before every host call.
    rt_->hostCallsPerPoll = std::max(callsPerPoll, 1);
    rt_->hostStopFlag = stopFlag;
}

QString PsExecutor::errorText() const {
    return error_.text();
}

PsSourcePos PsExecutor::errorSourcePos() const {
    // The program maps the procedure number and statement counter of the last error to a line and
    // column.
    return program_->sourcePos(error_.proc, error_.pos);
}

bool PsExecutor::run() {
    error_ = PsError();
    // error_ is cleared first, so a refused run reports this message rather than the previous
    // run's error.
    if (running_) {
        error_ = PsError{PsErrorCode::Exception, QStringLiteral("The script is already running"), 0,
                         0, true};
        return false;
    }
    // The address of this local marks the native stack depth at entry; enterCall measures deeper
    // locals against it to limit native stack use.
    char base = 0;
    rt_->resetCounters(&base);
    // Script globals start fresh on each run; registered variables keep what the host bound.
    for (size_t i = size_t(program_->globalIndex.size()); i < rt_->globals.size(); ++i)
        rt_->globals[i] = program_->globalTypes[i]->init;
    running_ = true;
    // Done's destructor clears running_ on every way out of run, including exceptions that are not
    // caught here.
    struct Done {
        bool& r;
        ~Done() { r = false; }
    } done{running_};
    // Routine 0 is always the main block.
    const PsRoutine& main = *program_->routines[0];
    PsFrame top;
    top.rt = rt_.get();
    PsValue* slots = nullptr;
    try {
        // pushFrame can itself fail with StackOverflow or OutOfMemory, so slots stays null until
        // it succeeds and is checked before popping below.
        slots = rt_->pushFrame(top, main.frameSize);
        PsFrame f;
        f.slots = slots;
        f.rt = rt_.get();
        f.proc = 0;
        main.body->exec(f);
        rt_->popFrame(slots, main.frameSize);
        return true;
    } catch (PsError& e) {
        error_ = std::move(e);
    } catch (const std::bad_alloc&) {
        error_ = PsError{PsErrorCode::OutOfMemory, {}, 0, 0, false};
    }
    // The frame is popped only after the catch, so the main block's locals are destroyed and the
    // value stack is back at its start for the next run.
    if (slots)
        rt_->popFrame(slots, main.frameSize);
    return false;
}

bool PsExecutor::callProc(const PsValue& proc, std::vector<PsValue> args, PsValue* result) {
    // Routine 0 is the main block and cannot be called this way; a Proc value with no routine (aux
    // -1) is refused without setting an error.
    if (proc.kind != PsKind::Proc || proc.aux < 1 || size_t(proc.aux) >= program_->routines.size())
        return false;
    char base = 0;
    // Inside a running script (a host callback calling back into the script) the counters are
    // kept, so step, depth and stack limits span the nested call; only an outermost call resets
    // them and clears running_ afterwards.
    bool outer = !running_;
    if (outer)
        rt_->resetCounters(&base);
    running_ = true;
    try {
        PsValue r = rt_->callRoutine(proc.aux, std::move(args), nullptr);
        if (result)
            *result = std::move(r);
        if (outer)
            running_ = false;
        return true;
    } catch (PsError& e) {
        error_ = std::move(e);
    } catch (const std::bad_alloc&) {
        error_ = PsError{PsErrorCode::OutOfMemory, {}, 0, 0, false};
    }
    if (outer)
        running_ = false;
    return false;
}
