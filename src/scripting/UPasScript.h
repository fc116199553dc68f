#pragma once

// The Pascal Script host: the engine's script component, console-like output and input, the
// SysUtils vocabulary and the class import units. Script objects are never raw pointers to
// our objects: a script's object value points at a TPasObject the host owns until the run
// ends, and every method or property call checks it first (an object freed by the script, a
// dataset closed under a field, a released borrowed database give a run-time error the
// script can catch, never freed memory).
//
// Only one Pascal script compiles or runs at a time; a script started while one runs (from
// a callback of the first, say) is refused instead of sharing the first one's state.

#include "platform/pascalscript/PsScript.h"
#include "scripting/UScript.h"
#include "workbench/UnattendedPrompter.h"

#include <QHash>
#include <QPointer>
#include <QSet>

#include <deque>
#include <memory>
#include <type_traits>

class QFile;
class TDataSet;
class TPasScript;
class TQNQuery;
class TQNSQLiteDatabase;

// The kinds of script object; a call checks the kind instead of casting.
enum TPasObjectKind : uint8_t {
    pokPlain,
    pokQObject,
    pokStrings,
    pokStream,
    pokFields,
    pokField,
    pokSearchRec
};

// What a script's object value points at.
class TPasObject {
public:
    static constexpr TPasObjectKind ObjectKind = pokPlain;
    explicit TPasObject(TPasObjectKind kind = pokPlain) : Kind(kind) {}
    virtual ~TPasObject() = default;
    const TPasObjectKind Kind;
    // False once the script freed or released it.
    bool Alive = true;
    // The registered class the host made it as (ClassName answers with it).
    int ClassIndex = 0;
    QString ClassName;
};

// One of our QObjects as the script sees it. Borrowed objects belong to the main window: the
// script's Free releases the handle only.
class TPasQObject : public TPasObject {
public:
    static constexpr TPasObjectKind ObjectKind = pokQObject;
    TPasQObject() : TPasObject(pokQObject) {}
    QPointer<QObject> Object;
    // The object as the classes the vocabulary reaches (none where it is not one), cast once.
    TDataSet* AsDataSet = nullptr;
    TQNSQLiteDatabase* AsDatabase = nullptr;
    TQNQuery* AsQuery = nullptr;
    bool Borrowed = false;
    // Datasets: the Fields object and the field objects handed out, by index and by name.
    TPasObject* FieldsObject = nullptr;
    std::vector<TPasObject*> FieldsByIndex;
    QHash<QString, TPasObject*> FieldsByName;
};

// Declares (compile time) and binds (run time) the same class members from one description,
// so the two sides cannot drift apart.
class TPasBinder {
public:
    TPasBinder(PsCompiler& compiler) : FCompiler(&compiler) {}
    TPasBinder(PsExecutor& executor) : FExecutor(&executor) {}
    bool Compiling() const { return FCompiler != nullptr; }
    PsCompiler* Compiler() const { return FCompiler; }
    PsExecutor* Executor() const { return FExecutor; }

    void Class(const QString& name, const QString& ancestor);
    // "procedure Add(const S: string)"; fn may be empty for a member declared but not bound.
    void Method(const QString& className, const QString& header, PsNativeFn fn);
    void Property(const QString& className, const QString& name, const QString& type,
                  PsNativeFn read, PsNativeFn write, const QString& indexParams = {},
                  bool isDefault = false);

private:
    PsCompiler* FCompiler = nullptr;
    PsExecutor* FExecutor = nullptr;
};

class TPasScript : public TScript {
public:
    TPasScript();
    ~TPasScript() override;

    // The host compiling or running a script now; none otherwise.
    static TPasScript* GetRunningInstance();

    PsScript& PSScript() { return *FPSScript; }

    void SetPrompter(IPrompter* value) { FPrompter = value; }
    IPrompter& Prompter() { return FPrompter ? *FPrompter : UnattendedPrompter(); }

    // --- script objects (valid while the run lasts) ---
    // The script value of a new object of the registered class.
    PsValue Adopt(std::unique_ptr<TPasObject> object, const QString& className);
    // The value for one of our QObjects: the script's own (created) or the main window's
    // (borrowed). The same live object gives the same value.
    PsValue Wrap(QObject* object, const QString& className, bool borrowed);
    // The live object a call is made on; a run-time error otherwise.
    template <typename T>
    T& Self(PsCall& call) {
        return Checked<T>(call.self);
    }
    template <typename T>
    T& Checked(void* value) {
        TPasObject* base = CheckedObject(value);
        if constexpr (T::ObjectKind == pokPlain) {
            return *base;
        } else {
            if (base->Kind != T::ObjectKind)
                throw PsHostError{ObjectTypeMessage};
            return static_cast<T&>(*base);
        }
    }
    // The QObject behind a value, of type T; a run-time error when it is gone or another kind.
    template <typename T>
    T* CheckedQ(void* value) {
        auto& handle = Checked<TPasQObject>(value);
        if (!handle.Object)
            throw PsHostError{FreedObjectMessage};
        T* typed = nullptr;
        if constexpr (std::is_same_v<T, TDataSet>)
            typed = handle.AsDataSet;
        else if constexpr (std::is_same_v<T, TQNSQLiteDatabase>)
            typed = handle.AsDatabase;
        else if constexpr (std::is_same_v<T, TQNQuery>)
            typed = handle.AsQuery;
        else
            typed = dynamic_cast<T*>(handle.Object.data());
        if (!typed)
            throw PsHostError{ObjectTypeMessage};
        return typed;
    }
    // The handle behind a value when it is one of this run's objects (alive or not).
    TPasObject* Known(void* value) const;
    // Frees what the script may free; releases a borrowed object's handle; nothing else.
    void FreeObject(void* value);
    // Makes the class constructible through TComponent.Create.
    void SetFactory(const QString& className, std::function<PsValue(PsCall&)> factory);
    // TComponent.Create: the factory of the class the script names.
    PsValue Construct(PsCall& call);
    // The value of an object this run made before (its class kept).
    static PsValue ValueOf(TPasObject* object) {
        return object ? PsValue::object(object, object->ClassIndex) : PsValue::nilObject();
    }

    // --- the run's own file handles (FileOpen ...): small numbers that never name anything
    // but the files the script opened; all closed when the run ends ---
    int AddFile(std::unique_ptr<QFile> file);
    QFile* File(int handle) const;
    bool CloseFile(int handle);

    // Ends the script as a success (Application.Terminate).
    [[noreturn]] void Terminate();

    static inline const QString FreedObjectMessage =
        QStringLiteral("The object was freed or released");
    static inline const QString ObjectTypeMessage =
        QStringLiteral("The object is not of the expected class");
    static inline const QString NoFormsMessage =
        QStringLiteral("Forms are not available in scripts");
    static inline const QString NestedRunMessage =
        QStringLiteral("Another Pascal script is running");
    // Host routines between two polls (Stop is read before every one).
    static constexpr int HostCallsPerPoll = 16;

protected:
    bool InternalRunScript(const QString& Script, QString& ErrorMessage) override;
    virtual void InternalDoOnExecute(PsExecutor& Sender);
    virtual void InternalDoOnCompile(PsCompiler& Sender);
    virtual void InternalDoOnCompImport(PsCompiler& Sender);
    virtual void InternalDoOnExecImport(PsExecutor& Sender);
    // The class members of the import units, both sides (see TPasBinder).
    virtual void DefineClasses(TPasBinder& binder);

private:
    TPasObject* CheckedObject(void* value);
    int ClassIndex(const QString& className) const;
    void ClearRunObjects();

    std::unique_ptr<PsScript> FPSScript;
    IPrompter* FPrompter = nullptr;
    std::deque<std::unique_ptr<TPasObject>> FObjects;
    QSet<const void*> FKnown;
    // The objects last checked: a loop over a few objects finds them without hashing.
    // Objects stay allocated for the whole run, so an entry never goes stale within it.
    const void* FRecent[8] = {};
    unsigned FRecentNext = 0;
    QHash<const QObject*, TPasQObject*> FByObject;
    QHash<QString, std::function<PsValue(PsCall&)>> FFactories;         // upper-case class name
    QHash<int, const std::function<PsValue(PsCall&)>*> FFactoryByClass; // by class index
    std::vector<std::unique_ptr<QFile>> FFiles;                         // handle = index + 1
    bool FTerminated = false;
};

// The SysUtils vocabulary: constants, types and routines (compile time; the routines carry
// their code).
void RegisterSysUtilsFileFunctions(PsCompiler& compiler);
