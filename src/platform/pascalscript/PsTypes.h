// Compile-time descriptions shared by the compiler and the executor: types, routine
// signatures, host classes and the compiled program.
#pragma once

#include "platform/pascalscript/PsValue.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class PsRuntime;
struct PsRoutine;
struct PsStmt;

enum class PsTypeKind : uint8_t {
    Integer,
    Boolean,
    Char,
    Enum,
    Float,
    String,
    Variant,
    Set,
    Record,
    StaticArray,
    DynArray,
    ArrayOfConst,
    Class,
    ClassRef, // the class itself, as in TFoo.Create
    Proc,     // procedural (event) type
    Nil,      // the type of the literal nil
    Void,
};

// Storage width of integer types; values are always held as int64 and wrapped on store.
enum class PsIntWidth : uint8_t { S8, U8, S16, U16, S32, U32, S64 };
enum class PsFloatKind : uint8_t { Single, Double, Extended, Currency };

struct PsType;
struct PsClassInfo;

enum class PsParamMode : uint8_t { Value, Const, Var, Out };

struct PsParam {
    QString name;
    const PsType* type = nullptr;
    PsParamMode mode = PsParamMode::Value;
    bool hasDefault = false;
    PsValue defaultValue;
    bool byRef() const { return mode == PsParamMode::Var || mode == PsParamMode::Out; }
};

struct PsSignature {
    std::vector<PsParam> params;
    const PsType* result = nullptr; // null: procedure
    bool ofObject = false;
    int requiredCount() const {
        int n = 0;
        for (const auto& p : params)
            if (!p.hasDefault)
                ++n;
        return n;
    }
};

struct PsField {
    QString name;
    const PsType* type = nullptr;
};

struct PsType {
    PsTypeKind kind = PsTypeKind::Void;
    QString name;
    // Ordinals: the range; subranges keep their base.
    int64_t lo = 0, hi = 0;
    PsIntWidth width = PsIntWidth::S64;
    PsFloatKind floatKind = PsFloatKind::Double;
    const PsType* base = nullptr;  // subrange base, set element, array element
    const PsType* index = nullptr; // static array index type
    QStringList enumNames;
    std::vector<PsField> fields;
    PsClassInfo* cls = nullptr;
    std::shared_ptr<PsSignature> sig;
    PsValue init; // the value a fresh variable of this type holds

    bool isOrdinal() const {
        return kind == PsTypeKind::Integer || kind == PsTypeKind::Boolean ||
               kind == PsTypeKind::Char || kind == PsTypeKind::Enum;
    }
    bool isNumeric() const { return kind == PsTypeKind::Integer || kind == PsTypeKind::Float; }
    int64_t length() const { return hi - lo + 1; }
    const PsType* root() const { return base && isOrdinal() ? base->root() : this; }
};

enum class PsPropAccess : uint8_t { Read = 1, Write = 2, ReadWrite = 3 };

struct PsMethodInfo {
    QString name;
    QString key; // the upper-case name the executor's bindings are found by
    PsSignature sig;
    bool constructor = false;
};

struct PsPropertyInfo {
    QString name;
    QString key; // the upper-case name the executor's bindings are found by
    const PsType* type = nullptr;
    PsPropAccess access = PsPropAccess::ReadWrite;
    std::vector<PsParam> indexParams;
    bool isDefault = false;
};

struct PsClassInfo {
    QString name;
    int index = 0;
    PsClassInfo* ancestor = nullptr;
    std::vector<std::unique_ptr<PsMethodInfo>> methods;
    std::vector<std::unique_ptr<PsPropertyInfo>> properties;
    PsType* type = nullptr;
    PsType* refType = nullptr;

    bool inheritsFrom(const PsClassInfo* other) const {
        for (auto* c = this; c; c = c->ancestor)
            if (c == other)
                return true;
        return false;
    }
    const PsMethodInfo* findMethod(const QString& name, const PsClassInfo** owner) const;
    const PsPropertyInfo* findProperty(const QString& name, const PsClassInfo** owner) const;
    const PsPropertyInfo* defaultProperty(const PsClassInfo** owner) const;
};

// Arguments of a call into host code. Var parameters are the caller's own locations.
class PsCall {
public:
    PsValue** args = nullptr;
    int count = 0;
    PsValue result;
    void* self = nullptr;
    int selfClass = 0;
    PsRuntime* runtime = nullptr;

    PsValue& arg(int index) { return *args[index]; }
    const PsValue& arg(int index) const { return *args[index]; }
};

// The host reports a script-level error by throwing this (the script can catch it).
struct PsHostError {
    QString message;
};

using PsNativeFn = std::function<void(PsCall&)>;

struct PsNativeRoutine {
    QString name;
    QString header;
    PsSignature sig;
    PsNativeFn fn;
};

// A position inside a compiled routine and where it came from in the source.
struct PsSourcePos {
    int line = 0;
    int col = 0;
};

struct PsRoutine {
    QString name;
    PsSignature sig;
    int procNo = 0;
    int level = 0; // 0: main program; 1: global routine; 2+: nested routine
    int frameSize = 0;
    int resultSlot = -1;
    std::vector<const PsType*> slotTypes; // locals that need an initial value
    std::unique_ptr<PsStmt> body;
    bool defined = false;
    std::vector<PsSourcePos> positions;
    PsRoutine();
    ~PsRoutine();
};

struct PsRegistry;

// What one compilation produces; the executor runs it.
struct PsProgram {
    std::shared_ptr<PsRegistry> registry;
    std::vector<std::unique_ptr<PsType>> types;
    std::vector<std::unique_ptr<PsRoutine>> routines; // routines[0] is the main block
    std::vector<const PsType*> globalTypes;
    QHash<QString, int> globalIndex; // upper-case name of a registered variable -> slot
    std::vector<QString> globalNames;

    PsSourcePos sourcePos(int procNo, int position) const;
    ~PsProgram();
};

QString psTypeName(const PsType* t);
