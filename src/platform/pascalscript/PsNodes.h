// The executable form of a script: a tree of typed nodes with slot-indexed variables, so the
// executor does no name lookups. Ordinal expressions evaluate through evalInt without building
// a value.
#pragma once

#include "platform/pascalscript/PsRuntime.h"

#include <cmath>

enum class PsFlow : uint8_t { Normal, Break, Continue, Exit };

struct PsExpr {
    const PsType* type = nullptr;
    int line = 0, col = 0;
    int height = 1;        // compiler only: evaluation depth, kept bounded so eval cannot overflow
    bool readOnly = false; // compiler only: a const parameter or part of one
    virtual ~PsExpr() = default;
    virtual PsValue eval(PsFrame& f) = 0;
    virtual int64_t evalInt(PsFrame& f) { return eval(f).i; }
    virtual double evalFloat(PsFrame& f) {
        PsValue v = eval(f);
        return v.kind == PsKind::Float ? v.d : double(v.i);
    }
    virtual QString evalStr(PsFrame& f) {
        PsValue v = eval(f);
        return v.kind == PsKind::Str ? std::move(v.str()) : v.toString();
    }
    // The location of an assignable expression; owner receives the container that keeps it
    // alive (null for variables).
    virtual PsValue* lvalue(PsFrame&, PsHeap** owner) {
        (void)owner;
        return nullptr;
    }
    virtual bool assignable() const { return false; }
    virtual bool isConst() const { return false; }
};
using PsExprP = std::unique_ptr<PsExpr>;

struct PsStmt {
    int pos = 0;
    virtual ~PsStmt() = default;
    virtual PsFlow exec(PsFrame& f) = 0;
};
using PsStmtP = std::unique_ptr<PsStmt>;

// ---- leaves --------------------------------------------------------------------------------

struct PsConstExpr : PsExpr {
    PsValue value;
    explicit PsConstExpr(PsValue v) : value(std::move(v)) {}
    PsValue eval(PsFrame&) override { return value; }
    int64_t evalInt(PsFrame&) override { return value.i; }
    bool isConst() const override { return true; }
};

inline PsValue* psOuterSlots(PsFrame& f, int hops) {
    PsFrame* fr = &f;
    for (int i = 0; i < hops && fr->outer; ++i)
        fr = fr->outer;
    return fr->slots;
}

struct PsLocalVar : PsExpr {
    int slot;
    explicit PsLocalVar(int s) : slot(s) {}
    PsValue eval(PsFrame& f) override { return f.slots[slot]; }
    int64_t evalInt(PsFrame& f) override { return f.slots[slot].i; }
    double evalFloat(PsFrame& f) override { return f.slots[slot].d; }
    PsValue* lvalue(PsFrame& f, PsHeap**) override { return &f.slots[slot]; }
    bool assignable() const override { return true; }
};

struct PsOuterVar : PsExpr {
    int hops, slot;
    PsOuterVar(int h, int s) : hops(h), slot(s) {}
    PsValue eval(PsFrame& f) override { return psOuterSlots(f, hops)[slot]; }
    int64_t evalInt(PsFrame& f) override { return psOuterSlots(f, hops)[slot].i; }
    PsValue* lvalue(PsFrame& f, PsHeap**) override { return &psOuterSlots(f, hops)[slot]; }
    bool assignable() const override { return true; }
};

struct PsGlobalVar : PsExpr {
    int slot;
    explicit PsGlobalVar(int s) : slot(s) {}
    PsValue eval(PsFrame& f) override { return f.rt->globals[slot]; }
    int64_t evalInt(PsFrame& f) override { return f.rt->globals[slot].i; }
    double evalFloat(PsFrame& f) override { return f.rt->globals[slot].d; }
    PsValue* lvalue(PsFrame& f, PsHeap**) override { return &f.rt->globals[slot]; }
    bool assignable() const override { return true; }
};

// A var/out parameter or a with-record: the slot holds a reference to the real location.
struct PsRefVar : PsExpr {
    int hops, slot;
    PsRefVar(int h, int s) : hops(h), slot(s) {}
    PsValue* target(PsFrame& f) { return psOuterSlots(f, hops)[slot].r.target; }
    PsValue eval(PsFrame& f) override { return *target(f); }
    int64_t evalInt(PsFrame& f) override { return target(f)->i; }
    double evalFloat(PsFrame& f) override { return target(f)->d; }
    PsValue* lvalue(PsFrame& f, PsHeap** owner) override {
        PsValue& ref = psOuterSlots(f, hops)[slot];
        if (owner)
            *owner = ref.r.owner;
        return ref.r.target;
    }
    bool assignable() const override { return true; }
};

// ---- aggregates ----------------------------------------------------------------------------

// Copy-on-write before a record or static array is changed; the copy counts against the
// memory limit.
inline void psUnshare(PsFrame& f, PsValue& v) {
    if (v.kind == PsKind::Agg && v.h && v.h->refs > 1) {
        f.rt->checkArray(f, int64_t(static_cast<PsArrayData*>(v.h)->items.size()));
        v.unshare();
    }
}

struct PsFieldExpr : PsExpr {
    PsExprP base;
    int index;
    PsFieldExpr(PsExprP b, int i) : base(std::move(b)), index(i) {}
    PsValue eval(PsFrame& f) override {
        PsValue b = base->eval(f);
        return static_cast<PsArrayData*>(b.h)->items[index];
    }
    PsValue* lvalue(PsFrame& f, PsHeap** owner) override {
        PsValue* b = base->lvalue(f, owner);
        if (!b)
            return nullptr;
        psUnshare(f, *b);
        if (owner)
            *owner = b->h;
        return &static_cast<PsArrayData*>(b->h)->items[index];
    }
    bool assignable() const override { return base->assignable(); }
};

struct PsIndexExpr : PsExpr {
    PsExprP base, index;
    int64_t lo = 0; // low bound (static arrays)
    bool dynamic = false;
    int64_t checked(PsFrame& f, const PsValue& arr, int64_t i) {
        int64_t n = arr.h ? int64_t(static_cast<PsArrayData*>(arr.h)->items.size()) : 0;
        int64_t k = i - lo;
        if (k < 0 || k >= n)
            PsRuntime::fail(f, PsErrorCode::OutOfRange, QStringLiteral("Index out of range"));
        return k;
    }
    PsValue eval(PsFrame& f) override {
        int64_t i = index->evalInt(f);
        PsHeap* o = nullptr;
        if (base->assignable()) {
            // Read in place: no copy of the whole aggregate.
            PsValue* b = base->lvalue(f, &o);
            int64_t k = checked(f, *b, i);
            return static_cast<PsArrayData*>(b->h)->items[size_t(k)];
        }
        PsValue b = base->eval(f);
        int64_t k = checked(f, b, i);
        return static_cast<PsArrayData*>(b.h)->items[size_t(k)];
    }
    PsValue* lvalue(PsFrame& f, PsHeap** owner) override {
        int64_t i = index->evalInt(f);
        PsValue* b = base->lvalue(f, owner);
        if (!b)
            return nullptr;
        if (!dynamic)
            psUnshare(f, *b);
        int64_t k = checked(f, *b, i);
        if (owner)
            *owner = b->h;
        return &static_cast<PsArrayData*>(b->h)->items[k];
    }
    bool assignable() const override { return dynamic || base->assignable(); }
};

struct PsStrIndexExpr : PsExpr {
    PsExprP base, index;
    PsValue eval(PsFrame& f) override { return PsValue::fromChar(char16_t(evalInt(f))); }
    int64_t evalInt(PsFrame& f) override {
        int64_t i = index->evalInt(f);
        PsHeap* o = nullptr;
        if (base->assignable()) {
            PsValue* s = base->lvalue(f, &o);
            if (i < 1 || i > s->str().size())
                PsRuntime::fail(f, PsErrorCode::OutOfRange, QStringLiteral("Index out of range"));
            return s->str().at(i - 1).unicode();
        }
        QString s = base->evalStr(f);
        if (i < 1 || i > s.size())
            PsRuntime::fail(f, PsErrorCode::OutOfRange, QStringLiteral("Index out of range"));
        return s.at(i - 1).unicode();
    }
};

// ---- operators -----------------------------------------------------------------------------

enum class PsOp : uint8_t {
    Add,
    Sub,
    Mul,
    FDiv,
    IDiv,
    Mod,
    And,
    Or,
    Xor,
    Shl,
    Shr,
    Eq,
    Ne,
    Lt,
    Le,
    Gt,
    Ge,
    In,
    Neg,
    Not,
};

inline int64_t psWrap(int64_t v, PsIntWidth w) {
    switch (w) {
    case PsIntWidth::S8:
        return int8_t(v);
    case PsIntWidth::U8:
        return uint8_t(v);
    case PsIntWidth::S16:
        return int16_t(v);
    case PsIntWidth::U16:
        return uint16_t(v);
    case PsIntWidth::S32:
        return int32_t(v);
    case PsIntWidth::U32:
        return uint32_t(v);
    case PsIntWidth::S64:
        return v;
    }
    return v;
}

template <PsOp O, bool W32>
struct PsIntBin : PsExpr {
    PsExprP a, b;
    PsIntBin(PsExprP x, PsExprP y) : a(std::move(x)), b(std::move(y)) {}
    PsValue eval(PsFrame& f) override { return PsValue::fromInt(evalInt(f)); }
    int64_t evalInt(PsFrame& f) override {
        int64_t x = a->evalInt(f), y = b->evalInt(f);
        uint64_t r;
        if constexpr (O == PsOp::Add)
            r = uint64_t(x) + uint64_t(y);
        else if constexpr (O == PsOp::Sub)
            r = uint64_t(x) - uint64_t(y);
        else if constexpr (O == PsOp::Mul)
            r = uint64_t(x) * uint64_t(y);
        else if constexpr (O == PsOp::And)
            r = uint64_t(x & y);
        else if constexpr (O == PsOp::Or)
            r = uint64_t(x | y);
        else if constexpr (O == PsOp::Xor)
            r = uint64_t(x ^ y);
        else if constexpr (O == PsOp::Shl)
            r = (y < 0 || y >= 64) ? 0 : uint64_t(x) << y;
        else if constexpr (O == PsOp::Shr)
            r = (y < 0 || y >= 64) ? 0 : (W32 ? uint64_t(uint32_t(x)) : uint64_t(x)) >> y;
        else {
            if (y == 0)
                PsRuntime::fail(f, PsErrorCode::DivideByZero);
            if (y == -1)
                r = O == PsOp::IDiv ? 0 - uint64_t(x) : 0;
            else if constexpr (O == PsOp::IDiv)
                r = uint64_t(x / y);
            else
                r = uint64_t(x % y);
        }
        return W32 ? int64_t(int32_t(uint32_t(r))) : int64_t(r);
    }
};

template <PsOp O>
struct PsFloatBin : PsExpr {
    PsExprP a, b;
    PsFloatBin(PsExprP x, PsExprP y) : a(std::move(x)), b(std::move(y)) {}
    PsValue eval(PsFrame& f) override { return PsValue::fromFloat(evalFloat(f)); }
    double evalFloat(PsFrame& f) override {
        double x = a->evalFloat(f), y = b->evalFloat(f);
        if constexpr (O == PsOp::Add)
            return x + y;
        else if constexpr (O == PsOp::Sub)
            return x - y;
        else if constexpr (O == PsOp::Mul)
            return x * y;
        else {
            if (y == 0)
                PsRuntime::fail(f, PsErrorCode::DivideByZero);
            return x / y;
        }
    }
};

template <PsOp O, typename T>
inline bool psCompare(const T& x, const T& y) {
    if constexpr (O == PsOp::Eq)
        return x == y;
    else if constexpr (O == PsOp::Ne)
        return x != y;
    else if constexpr (O == PsOp::Lt)
        return x < y;
    else if constexpr (O == PsOp::Le)
        return x <= y;
    else if constexpr (O == PsOp::Gt)
        return x > y;
    else
        return x >= y;
}

template <PsOp O>
struct PsIntCmp : PsExpr {
    PsExprP a, b;
    PsIntCmp(PsExprP x, PsExprP y) : a(std::move(x)), b(std::move(y)) {}
    PsValue eval(PsFrame& f) override { return PsValue::fromBool(evalInt(f)); }
    int64_t evalInt(PsFrame& f) override {
        int64_t x = a->evalInt(f);
        return psCompare<O>(x, b->evalInt(f));
    }
};

template <PsOp O>
struct PsFloatCmp : PsExpr {
    PsExprP a, b;
    PsFloatCmp(PsExprP x, PsExprP y) : a(std::move(x)), b(std::move(y)) {}
    PsValue eval(PsFrame& f) override { return PsValue::fromBool(evalInt(f)); }
    int64_t evalInt(PsFrame& f) override {
        double x = a->evalFloat(f);
        return psCompare<O>(x, b->evalFloat(f));
    }
};

template <PsOp O>
struct PsStrCmp : PsExpr {
    PsExprP a, b;
    PsStrCmp(PsExprP x, PsExprP y) : a(std::move(x)), b(std::move(y)) {}
    PsValue eval(PsFrame& f) override { return PsValue::fromBool(evalInt(f)); }
    int64_t evalInt(PsFrame& f) override {
        QString x = a->evalStr(f);
        QString y = b->evalStr(f);
        return psCompare<O>(x.compare(y), 0);
    }
};

struct PsAndOr : PsExpr { // Boolean and/or with short-circuit evaluation
    PsExprP a, b;
    bool isAnd;
    PsAndOr(PsExprP x, PsExprP y, bool andOp) : a(std::move(x)), b(std::move(y)), isAnd(andOp) {}
    PsValue eval(PsFrame& f) override { return PsValue::fromBool(evalInt(f)); }
    int64_t evalInt(PsFrame& f) override {
        bool x = a->evalInt(f) != 0;
        if (isAnd ? !x : x)
            return x;
        return b->evalInt(f) != 0;
    }
};

struct PsBoolXor : PsExpr {
    PsExprP a, b;
    PsBoolXor(PsExprP x, PsExprP y) : a(std::move(x)), b(std::move(y)) {}
    PsValue eval(PsFrame& f) override { return PsValue::fromBool(evalInt(f)); }
    int64_t evalInt(PsFrame& f) override {
        bool x = a->evalInt(f) != 0;
        return x != (b->evalInt(f) != 0);
    }
};

struct PsUnary : PsExpr {
    PsExprP a;
    PsOp op;
    bool isFloat = false, isBool = false, w32 = true;
    PsValue eval(PsFrame& f) override {
        if (isFloat)
            return PsValue::fromFloat(evalFloat(f));
        if (isBool)
            return PsValue::fromBool(evalInt(f));
        return PsValue::fromInt(evalInt(f));
    }
    int64_t evalInt(PsFrame& f) override {
        int64_t x = a->evalInt(f);
        if (isBool)
            return x == 0;
        uint64_t r = op == PsOp::Neg ? 0 - uint64_t(x) : ~uint64_t(x);
        return w32 ? int64_t(int32_t(uint32_t(r))) : int64_t(r);
    }
    double evalFloat(PsFrame& f) override { return -a->evalFloat(f); }
};

struct PsConcat : PsExpr {
    std::vector<PsExprP> parts;
    PsValue eval(PsFrame& f) override { return PsValue::fromString(evalStr(f)); }
    QString evalStr(PsFrame& f) override {
        QString s = parts[0]->evalStr(f);
        for (size_t i = 1; i < parts.size(); ++i) {
            QString t = parts[i]->evalStr(f);
            f.rt->checkString(f, int64_t(s.size()) + t.size());
            s += t;
        }
        return s;
    }
};

// Variant operators and comparisons decided by the operands' kinds at run time.
PsValue psVariantOp(PsFrame& f, PsOp op, const PsValue& a, const PsValue& b);
struct PsVariantBin : PsExpr {
    PsExprP a, b;
    PsOp op;
    PsVariantBin(PsExprP x, PsExprP y, PsOp o) : a(std::move(x)), b(std::move(y)), op(o) {}
    PsValue eval(PsFrame& f) override {
        PsValue x = a->eval(f);
        return psVariantOp(f, op, x, b->eval(f));
    }
};

// Set operators: union, difference, intersection, comparisons and membership.
struct PsSetBin : PsExpr {
    PsExprP a, b;
    PsOp op;
    PsSetBin(PsExprP x, PsExprP y, PsOp o) : a(std::move(x)), b(std::move(y)), op(o) {}
    PsValue eval(PsFrame& f) override;
    int64_t evalInt(PsFrame& f) override;
};

struct PsSetCtor : PsExpr {
    std::vector<std::pair<PsExprP, PsExprP>> ranges; // second may be null
    PsValue eval(PsFrame& f) override;
};

struct PsArrayCtor : PsExpr { // open array / array of const argument
    std::vector<PsExprP> items;
    bool maybeSet = false; // compiler only: [a, b] may still turn into a set
    PsValue eval(PsFrame& f) override;
};

// ---- conversions ---------------------------------------------------------------------------

enum class PsConv : uint8_t {
    Wrap, // integer to a narrower integer type
    IntToFloat,
    RoundFloat, // to Single or Currency precision
    CharToStr,
    ToVariant,
    FromVariant, // to the expression's type
    Ordinal,     // between ordinal types (typecast)
    StrToChar,   // typecast of a one-character string
    StaticToDyn, // static array passed as an open array
    ObjCast,     // unchecked class typecast
    IntToStr,
};

struct PsConvert : PsExpr {
    PsExprP a;
    PsConv conv;
    PsConvert(PsExprP x, PsConv c, const PsType* t) : a(std::move(x)), conv(c) { type = t; }
    PsValue eval(PsFrame& f) override;
    int64_t evalInt(PsFrame& f) override;
    double evalFloat(PsFrame& f) override;
    bool isConst() const override { return a->isConst() && conv != PsConv::FromVariant; }
};

// ---- classes -------------------------------------------------------------------------------

struct PsIsAs : PsExpr {
    PsExprP obj;
    const PsClassInfo* cls;
    bool isAs;
    PsIsAs(PsExprP o, const PsClassInfo* c, bool as) : obj(std::move(o)), cls(c), isAs(as) {}
    PsValue eval(PsFrame& f) override;
    int64_t evalInt(PsFrame& f) override;
};

// The host binding a call site found last, and the runtime's binding stamp it was found under.
// A call site is written to as it runs, so a program runs on one thread at a time.
struct PsBindingCache {
    uint64_t stamp = 0;
    const PsNativeFn* fn = nullptr;
};

// Method or constructor of a host class; the binding is looked up by name on the first call of
// a run and kept while the run's bindings stay as they are.
struct PsMethodCall : PsExpr {
    PsExprP obj; // null for constructors
    const PsClassInfo* owner;
    const PsMethodInfo* method;
    const PsClassInfo* createdClass = nullptr; // constructors: the class named in the call
    std::vector<PsExprP> args;
    PsBindingCache binding;
    PsValue eval(PsFrame& f) override;
};

struct PsPropGet : PsExpr {
    PsExprP obj;
    const PsClassInfo* owner;
    const PsPropertyInfo* prop;
    std::vector<PsExprP> index;
    PsSignature sig; // the reader's: the index parameters and the property's type
    PsBindingCache binding;
    PsValue eval(PsFrame& f) override;
};

// ---- calls ---------------------------------------------------------------------------------

struct PsScriptCall : PsExpr {
    PsRoutine* routine = nullptr;
    int hops = 0; // frames to walk from the caller to the callee's enclosing frame
    std::vector<PsExprP> args;
    PsValue eval(PsFrame& f) override;
    int64_t evalInt(PsFrame& f) override { return eval(f).i; }
};

// A call through a procedural value (a variable, an event property): the routine it holds,
// or a run-time error when it holds none.
struct PsProcVarCall : PsExpr {
    PsExprP proc;
    std::vector<PsExprP> args;
    PsValue eval(PsFrame& f) override;
};

struct PsNativeCall : PsExpr {
    const PsNativeRoutine* native = nullptr;
    std::vector<PsExprP> args;
    PsValue eval(PsFrame& f) override;
};

// Calls a host callable with evaluated arguments (var parameters by location); converts
// host exceptions into script errors.
void psCallNative(PsFrame& f, const PsNativeFn& fn, const PsSignature& sig,
                  std::vector<PsExprP>& args, PsCall& call);
// Brings a value the host produced to the kind the declared type needs.
void psNormalize(PsFrame& f, PsValue& v, const PsType* t);
// Converts a Variant (any kind) to the kind of type t; fails with a type mismatch.
PsValue psFromVariant(PsFrame& f, const PsValue& v, const PsType* t);
QString psFloatToStr(double d);

struct PsProcRef : PsExpr {
    int procNo;
    explicit PsProcRef(int n) : procNo(n) {}
    PsValue eval(PsFrame&) override {
        PsValue v;
        v.kind = PsKind::Proc;
        v.aux = procNo;
        return v;
    }
    bool isConst() const override { return true; }
};

enum class PsIntrinsic : uint8_t {
    Length,
    SetLength,
    Copy,
    CopyArray,
    Low,
    High,
    Inc,
    Dec,
    Ord,
    Chr,
    Succ,
    Pred,
    Assigned,
    Include,
    Exclude,
    Delete,
    Insert,
    Odd,
    Abs,
    AbsFloat,
    Sqr,
    SqrFloat,
    ExceptionType,
    ExceptionParam,
    Raise,
    SizeOf,
};

struct PsIntrinsicExpr : PsExpr {
    PsIntrinsic id;
    std::vector<PsExprP> args;
    const PsType* argType = nullptr;
    PsValue eval(PsFrame& f) override;
    int64_t evalInt(PsFrame& f) override;
};

// ---- statements ----------------------------------------------------------------------------

struct PsBlock : PsStmt {
    std::vector<PsStmtP> list;
    PsFlow exec(PsFrame& f) override {
        for (auto& s : list) {
            PsFlow fl = s->exec(f);
            if (fl != PsFlow::Normal)
                return fl;
        }
        return PsFlow::Normal;
    }
};

struct PsAssign : PsStmt {
    PsExprP lhs, rhs;
    PsFlow exec(PsFrame& f) override {
        f.pos = pos;
        PsValue v = rhs->eval(f);
        PsHeap* owner = nullptr;
        *lhs->lvalue(f, &owner) = std::move(v);
        return PsFlow::Normal;
    }
};

struct PsAssignInt : PsStmt { // ordinal store into a variable: no value construction
    PsExprP lhs, rhs;
    PsFlow exec(PsFrame& f) override {
        f.pos = pos;
        int64_t v = rhs->evalInt(f);
        lhs->lvalue(f, nullptr)->i = v;
        return PsFlow::Normal;
    }
};

struct PsAppendStr : PsStmt { // s := s + x
    PsExprP lhs, rhs;
    PsFlow exec(PsFrame& f) override {
        f.pos = pos;
        QString add = rhs->evalStr(f);
        PsValue* v = lhs->lvalue(f, nullptr);
        f.rt->checkString(f, int64_t(v->str().size()) + add.size());
        v->str().append(add);
        return PsFlow::Normal;
    }
};

struct PsStrCharSet : PsStmt { // s[i] := c
    PsExprP str, index, value;
    PsFlow exec(PsFrame& f) override;
};

struct PsExprStmt : PsStmt {
    PsExprP e;
    PsFlow exec(PsFrame& f) override {
        f.pos = pos;
        e->eval(f);
        return PsFlow::Normal;
    }
};

struct PsPropSet : PsStmt {
    PsExprP obj;
    const PsClassInfo* owner;
    const PsPropertyInfo* prop;
    std::vector<PsExprP> args; // index arguments, then the new value
    PsSignature sig;           // the writer's: the index parameters, then the value
    PsBindingCache binding;
    PsFlow exec(PsFrame& f) override;
};

// The signatures the reader and the writer of a property are called with.
PsSignature psPropReadSignature(const PsPropertyInfo& prop);
PsSignature psPropWriteSignature(const PsPropertyInfo& prop);

struct PsIf : PsStmt {
    PsExprP cond;
    PsStmtP then, els;
    PsFlow exec(PsFrame& f) override {
        f.pos = pos;
        if (cond->evalInt(f))
            return then ? then->exec(f) : PsFlow::Normal;
        return els ? els->exec(f) : PsFlow::Normal;
    }
};

struct PsWhile : PsStmt {
    PsExprP cond;
    PsStmtP body;
    PsFlow exec(PsFrame& f) override;
};

struct PsRepeat : PsStmt {
    PsExprP cond;
    PsStmtP body;
    PsFlow exec(PsFrame& f) override;
};

struct PsFor : PsStmt {
    PsExprP var, from, to;
    bool down = false;
    PsStmtP body;
    PsFlow exec(PsFrame& f) override;
};

struct PsCase : PsStmt {
    PsExprP sel;
    bool strings = false;
    struct Label {
        PsValue lo, hi;
    };
    struct Branch {
        std::vector<Label> labels;
        PsStmtP body;
    };
    std::vector<Branch> branches;
    PsStmtP els;
    PsFlow exec(PsFrame& f) override;
};

// "on E: EClass do Statement": the first handler whose class the exception object is runs.
struct PsExceptHandler {
    const PsClassInfo* cls = nullptr;
    int slot = -1; // the handler's variable; -1 when it names none
    PsStmtP body;
};

struct PsTryExcept : PsStmt {
    PsStmtP body, handler;
    std::vector<PsExceptHandler> handlers; // when set, handler is unused
    PsStmtP elseBody;
    PsFlow exec(PsFrame& f) override;
};

struct PsTryFinally : PsStmt {
    PsStmtP body, fin;
    PsFlow exec(PsFrame& f) override;
};

struct PsRaise : PsStmt {
    PsExprP object;  // raise of an exception object
    PsExprP message; // null (and no object): re-raise the current error
    PsFlow exec(PsFrame& f) override;
};

struct PsJump : PsStmt {
    PsFlow flow;
    explicit PsJump(PsFlow fl) : flow(fl) {}
    PsFlow exec(PsFrame& f) override {
        f.pos = pos;
        return flow;
    }
};

struct PsWith : PsStmt { // binds a hidden slot to a record location or an object
    int slot;
    PsExprP target;
    bool byRef;
    PsStmtP body;
    PsFlow exec(PsFrame& f) override;
};
