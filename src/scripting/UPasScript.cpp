/*
 * Runs Pascal scripts one at a time across the process and keeps the objects a run hands to its
 * script. InternalRunScript takes the process-wide lock, compiles, executes and, on every way out,
 * clears the run's objects and the two globals. The engine calls back into the four InternalDoOn
 * hooks; the compile and the execute side each build a TPasBinder over their half and pass it
 * through DefineClasses, so one description both declares and binds every class member. Script
 * object values point at TPasObject handles held in FObjects, and Adopt, Wrap, CheckedObject and
 * FreeObject keep those handles and the lookup caches in step until ClearRunObjects drops them
 * all.
 */
#include "scripting/UPasScript.h"

#include "scripting/UPasImports.h"

#include "platform/db/DataSet.h"
#include "quenta/core/QNQuery.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"

#include <QFile>

#include <algorithm>
#include <iterator>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

// Compile-and-run is exclusive across the process. A thread that holds the lock and asks
// again (a script started from a callback of the running one) is refused: waiting would
// deadlock it, and running at once would end with the first run's state cleared under it.
std::mutex GPasLock;
// The thread holding GPasLock, or a default id when none does. It is read before locking, so a
// nested run on the same thread is refused instead of blocking forever on the non-recursive mutex.
std::atomic<std::thread::id> GPasLockOwner{};
// Lets the free routines (Write, Readln, the SysUtils vocabulary) reach the host without a
// captured pointer; nil outside a run.
std::atomic<TPasScript*> GRunningInstance{nullptr};

const QString CRLF = QStringLiteral("\r\n");

// The member's name in a header: "procedure Add(const S: string)" -> "Add".
QString MemberName(const QString& header) {
    QString rest = header.trimmed();
    // Drops the first word (procedure or function); with no space at all, indexOf gives -1 and the
    // whole header is kept.
    rest = rest.mid(rest.indexOf(QLatin1Char(' ')) + 1).trimmed();
    qsizetype end = 0;
    // Stops at the first character that is not a letter, digit or underscore, so the parameter
    // list and any result type are cut off.
    while (end < rest.size() && (rest[end].isLetterOrNumber() || rest[end] == QLatin1Char('_')))
        ++end;
    return rest.left(end);
}

} // namespace

// Only the compile side declares classes; with an executor the call does nothing. A class the
// compiler refuses is only logged, and members declared on it later fail their own findClass.
void TPasBinder::Class(const QString& name, const QString& ancestor) {
    if (FCompiler && !FCompiler->addClass(name, ancestor))
        qWarning("Script class %s: %s", qPrintable(name), qPrintable(FCompiler->lastError()));
}

// The compile side declares the member from its full header; the run side binds fn under the bare
// name MemberName gives, and an empty fn leaves a declared member unbound.
void TPasBinder::Method(const QString& className, const QString& header, PsNativeFn fn) {
    if (FCompiler) {
        PsClassInfo* cls = FCompiler->findClass(className);
        if (!cls || !FCompiler->addMethod(cls, header))
            qWarning("Script method %s.%s: %s", qPrintable(className), qPrintable(header),
                     qPrintable(FCompiler->lastError()));
    } else if (fn) {
        FExecutor->bindMethod(className, MemberName(header), std::move(fn));
    }
}

void TPasBinder::Property(const QString& className, const QString& name, const QString& type,
                          PsNativeFn read, PsNativeFn write, const QString& indexParams,
                          bool isDefault) {
    if (FCompiler) {
        PsClassInfo* cls = FCompiler->findClass(className);
        // A property with no accessor at all is declared for reading and writing (and fails
        // when a statement reaches it).
        const PsPropAccess access = read && !write   ? PsPropAccess::Read
                                    : write && !read ? PsPropAccess::Write
                                                     : PsPropAccess::ReadWrite;
        if (!cls || !FCompiler->addProperty(cls, name, type, access, indexParams, isDefault))
            qWarning("Script property %s.%s: %s", qPrintable(className), qPrintable(name),
                     qPrintable(FCompiler->lastError()));
        return;
    }
    // The run side binds each accessor that is present; a property with neither binds nothing.
    if (read)
        FExecutor->bindPropertyRead(className, name, std::move(read));
    if (write)
        FExecutor->bindPropertyWrite(className, name, std::move(write));
}

// The hooks capture this; the PsScript is owned through FPSScript, so it never calls them after
// the host is gone.
TPasScript::TPasScript() : FPSScript(std::make_unique<PsScript>()) {
    FPSScript->onCompImport = [this](PsCompiler& c) { InternalDoOnCompImport(c); };
    FPSScript->onCompile = [this](PsCompiler& c) { InternalDoOnCompile(c); };
    FPSScript->onExecImport = [this](PsExecutor& e) { InternalDoOnExecImport(e); };
    FPSScript->onExecute = [this](PsExecutor& e) { InternalDoOnExecute(e); };
    // The run's poll (the caller keeps its window alive and may Stop) is asked every 4,096
    // steps and before every few host routines, so slow host calls stop in time too; Stop
    // itself is read before every host routine (a script reading rows makes millions of them,
    // and the poll reads the clock).
    FPSScript->onPoll = [this] {
        CheckPoll();
        return StopRequested();
    };
    FPSScript->pollOnHostCalls = true;
    FPSScript->hostCallsPerPoll = HostCallsPerPoll;
    FPSScript->hostStopFlag = &StopFlag();
}

TPasScript::~TPasScript() {
    // Drops any handles and files still held; the unique_ptr members then free the engine.
    ClearRunObjects();
}

TPasScript* TPasScript::GetRunningInstance() {
    return GRunningInstance.load();
}

bool TPasScript::InternalRunScript(const QString& Script, QString& ErrorMessage) {
    ErrorMessage.clear();
    bool result = false;
    // Checked before taking the lock: the same thread would deadlock on it, while any other thread
    // simply waits below.
    if (GPasLockOwner.load() == std::this_thread::get_id()) {
        ErrorMessage = NestedRunMessage;
        return false;
    }
    std::lock_guard<std::mutex> guard(GPasLock);
    GPasLockOwner.store(std::this_thread::get_id());
    GRunningInstance.store(this);
    // Declared after the lock_guard, so it is destroyed first: the cleanup runs while the lock is
    // still held, on a normal return and when an exception leaves the function alike.
    struct TLeave {
        TPasScript* Host;
        ~TLeave() {
            // The script's objects die before the connections and objects TScript frees.
            Host->ClearRunObjects();
            GRunningInstance.store(nullptr);
            GPasLockOwner.store(std::thread::id());
        }
    } leave{this};

    // Reset so a Terminate from an earlier run cannot turn this run's failure into a success.
    FTerminated = false;
    FPSScript->script = Script;
    const bool compiled = FPSScript->compile();
    QStringList lines;
    // Compiler messages are kept even when compiling succeeds, each prefixed with "Compiler: " and
    // joined with CRLF; an execution error is appended after them.
    for (const PsMessage& message : FPSScript->compilerMessages())
        lines << QStringLiteral("Compiler: ") + message.toString();
    ErrorMessage = lines.join(CRLF);
    if (compiled) {
        result = FPSScript->execute();
        // Terminate ends execute with false through its exception; that counts as success unless a
        // Stop was requested, which stays an error.
        if (!result && FTerminated && !StopRequested()) {
            result = true;
        } else if (!result) {
            if (!ErrorMessage.isEmpty())
                ErrorMessage += CRLF;
            // Gives e.g. "<error text> at 3.120": the procedure number and the position inside it,
            // as the engine reports them.
            ErrorMessage += FPSScript->execErrorToString() + QStringLiteral(" at ") +
                            QString::number(FPSScript->execErrorProcNo()) + QLatin1Char('.') +
                            QString::number(FPSScript->execErrorPosition());
        }
    } else if (ErrorMessage.trimmed().isEmpty()) {
        ErrorMessage = QStringLiteral("Internal Compile Error");
    }
    return result;
}

void TPasScript::InternalDoOnCompile(PsCompiler& Sender) {
    RegisterSysUtilsFileFunctions(Sender);
    // The routines find the host at call time; with no running instance Write and Writeln print
    // nothing and Readln answers an empty string.
    Sender.addFunction(QStringLiteral("procedure Write(s: string);"), [](PsCall& k) {
        if (TPasScript* host = GetRunningInstance())
            host->Print(k.arg(0).str());
    });
    Sender.addFunction(QStringLiteral("procedure Writeln(s: string);"), [](PsCall& k) {
        if (TPasScript* host = GetRunningInstance())
            host->Print(k.arg(0).str() + CRLF);
    });
    Sender.addFunction(QStringLiteral("function Readln(question: string): string;"), [](PsCall& k) {
        QString value;
        // Asks through the set prompter, or UnattendedPrompter when none was set, with an empty
        // default answer.
        if (TPasScript* host = GetRunningInstance())
            host->Prompter().InputText(k.arg(0).str(), QString(), value);
        k.result = PsValue::fromString(value);
    });
    // Only the types are declared here; InternalDoOnExecute gives both variables their values once
    // the executor exists.
    Sender.addVariable(QStringLiteral("Application"), QStringLiteral("TApplication"));
    Sender.addVariable(QStringLiteral("Self"), QStringLiteral("TForm"));
}

void TPasScript::InternalDoOnExecute(PsExecutor& Sender) {
    // A plain handle adopted under the TApplication class, so the members bound on that class find
    // a live object behind Application.
    Sender.setVariable(QStringLiteral("Application"),
                       Adopt(std::make_unique<TPasObject>(), QStringLiteral("TApplication")));
    // No form stands behind the script: Self stays nil, so a form member fails cleanly.
    Sender.setVariable(QStringLiteral("Self"), PsValue::nilObject());
}

void TPasScript::InternalDoOnCompImport(PsCompiler& Sender) {
    TPasBinder binder(Sender);
    DefineClasses(binder);
}

void TPasScript::InternalDoOnExecImport(PsExecutor& Sender) {
    TPasBinder binder(Sender);
    DefineClasses(binder);
}

void TPasScript::DefineClasses(TPasBinder& binder) {
    DefineStdClasses(*this, binder);
    DefineDBClasses(*this, binder);
    DefineSearchRec(*this, binder);
}

int TPasScript::ClassIndex(const QString& className) const {
    PsExecutor* executor = FPSScript->executor();
    // 0 before an executor exists; otherwise the executor's index, which Adopt clamps to 0 when
    // negative.
    return executor ? executor->classIndex(className) : 0;
}

PsValue TPasScript::Adopt(std::unique_ptr<TPasObject> object, const QString& className) {
    TPasObject* raw = object.get();
    // An unregistered class name gives a negative index, stored as 0. FKnown records the raw
    // address so Known can later tell this run's handles from any other pointer.
    raw->ClassIndex = std::max(0, ClassIndex(className));
    raw->ClassName = className;
    FObjects.push_back(std::move(object));
    FKnown.insert(raw);
    return ValueOf(raw);
}

PsValue TPasScript::Wrap(QObject* object, const QString& className, bool borrowed) {
    if (!object)
        return PsValue::nilObject();
    // A handle is reused only while it is alive, still points at the same QObject and has the same
    // ownership; otherwise a new one is made and FByObject now maps the object to it.
    if (TPasQObject* known = FByObject.value(object))
        if (known->Alive && known->Object == object && known->Borrowed == borrowed)
            return ValueOf(known);
    auto handle = std::make_unique<TPasQObject>();
    handle->Object = object;
    // Cast once here so CheckedQ reads the three pointers without a dynamic_cast per call; each is
    // null when the object is not of that class.
    handle->AsDataSet = dynamic_cast<TDataSet*>(object);
    handle->AsDatabase = dynamic_cast<TQNSQLiteDatabase*>(object);
    handle->AsQuery = dynamic_cast<TQNQuery*>(object);
    handle->Borrowed = borrowed;
    FByObject.insert(object, handle.get());
    return Adopt(std::move(handle), className);
}

TPasObject* TPasScript::Known(void* value) const {
    // Membership is tested before the cast, so any pointer this run did not hand out gives
    // nullptr; freed handles are still members.
    return FKnown.contains(value) ? static_cast<TPasObject*>(value) : nullptr;
}

TPasObject* TPasScript::CheckedObject(void* value) {
    TPasObject* object = nullptr;
    // A null value never matches, even though empty slots hold null.
    for (const void* recent : FRecent)
        if (recent == value && value) {
            object = static_cast<TPasObject*>(value);
            break;
        }
    if (!object) {
        object = Known(value);
        if (object)
            FRecent[FRecentNext++ % std::size(FRecent)] = object;
    }
    // Dead handles and handles whose QObject was destroyed elsewhere (the QPointer reads null)
    // both end in the same script-catchable error.
    if (!object || !object->Alive)
        throw PsHostError{FreedObjectMessage};
    if (object->Kind == pokQObject && !static_cast<TPasQObject*>(object)->Object)
        throw PsHostError{FreedObjectMessage};
    return object;
}

void TPasScript::FreeObject(void* value) {
    TPasObject* object = Known(value);
    // Unknown values and handles already freed are ignored, so a second Free does nothing.
    if (!object || !object->Alive)
        return;
    // The handle itself stays in FObjects until the run ends, so later uses of the value meet the
    // Alive check in CheckedObject.
    object->Alive = false;
    if (object->Kind != pokQObject)
        return;
    auto* q = static_cast<TPasQObject*>(object);
    // Only what the script made is freed; a borrowed object's handle is merely released.
    if (!q->Borrowed && q->Object && ExtractCreatedObject(q->Object.data()))
        delete q->Object.data();
}

void TPasScript::SetFactory(const QString& className, std::function<PsValue(PsCall&)> factory) {
    // Keys are upper-case. The index cache is cleared so the next Construct rebuilds it with this
    // factory.
    FFactories.insert(className.toUpper(), std::move(factory));
    FFactoryByClass.clear();
}

PsValue TPasScript::Construct(PsCall& call) {
    // Built lazily, once per run, because class indexes exist only once the executor does; the
    // stored pointers into FFactories stay valid since only SetFactory changes that hash, and it
    // clears this cache.
    if (FFactoryByClass.isEmpty())
        if (PsExecutor* executor = FPSScript->executor())
            for (auto it = FFactories.cbegin(); it != FFactories.cend(); ++it)
                if (const int index = executor->classIndex(it.key()); index >= 0)
                    FFactoryByClass.insert(index, &it.value());
    // The class named in TComponent.Create arrives as call.selfClass; a class with no factory is
    // refused.
    if (const auto* factory = FFactoryByClass.value(call.selfClass))
        return (*factory)(call);
    throw PsHostError{QStringLiteral("Objects of this class cannot be created by scripts")};
}

int TPasScript::AddFile(std::unique_ptr<QFile> file) {
    // Handles start at 1 and are never reused within a run, because a closed slot stays in FFiles
    // as an empty pointer.
    FFiles.push_back(std::move(file));
    return int(FFiles.size());
}

QFile* TPasScript::File(int handle) const {
    // 0, negative, too large and closed handles all give nullptr.
    return handle >= 1 && size_t(handle) <= FFiles.size() ? FFiles[size_t(handle - 1)].get()
                                                          : nullptr;
}

bool TPasScript::CloseFile(int handle) {
    if (!File(handle))
        return false;
    // Resetting closes the file and leaves the slot empty, so the handle stays dead.
    FFiles[size_t(handle - 1)].reset();
    return true;
}

void TPasScript::Terminate() {
    // The exception unwinds the script; InternalRunScript reads FTerminated to count the run as a
    // success.
    FTerminated = true;
    throw PsError{PsErrorCode::Stopped, QStringLiteral("Application terminated"), -1, -1, true};
}

void TPasScript::ClearRunObjects() {
    // Newest first, like the created objects: a query goes before its database.
    while (!FObjects.empty())
        FObjects.pop_back();
    // The caches are cleared after the handles they point at; FRecent is zeroed so the next run
    // cannot hit an old address; FFactories is kept, only the per-run index cache goes; clearing
    // FFiles closes every file the script left open.
    FKnown.clear();
    std::fill(std::begin(FRecent), std::end(FRecent), nullptr);
    FByObject.clear();
    FFactoryByClass.clear();
    FFiles.clear();
}
