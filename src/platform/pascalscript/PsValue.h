// The script engine's run-time value: a small tagged union. Strings are QString (UTF-16);
// records and static arrays are shared copy-on-write aggregates, dynamic arrays are shared by
// reference, sets are immutable bit sets of 256 ordinals.
#pragma once

#include <QString>

#include <bitset>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

enum class PsKind : uint8_t {
    Unassigned, // an empty Variant
    Null,       // a Null Variant
    Int,        // every integer type and enumerations
    Float,      // Single, Double, Extended, Currency, TDateTime
    Bool,
    Char,  // one UTF-16 code unit in i
    Str,   // QString
    Obj,   // host object: p, aux = class index (p == nullptr is nil)
    Array, // dynamic array (shared by reference); h may be null (empty array)
    Agg,   // record or static array (copy-on-write)
    Set,   // set value (h may be null: the empty set)
    Proc,  // script routine: aux = routine number (-1 = nil)
    Ref,   // location of a var parameter (internal)
};

struct PsHeap {
    int refs = 1;
    virtual ~PsHeap() = default;
};

class PsValue;

struct PsSetData;
struct PsArrayData;

class PsValue {
public:
    PsKind kind = PsKind::Unassigned;
    int32_t aux = 0;
    union {
        int64_t i;
        double d;
        void* p;
        PsHeap* h;
        struct {
            PsValue* target;
            PsHeap* owner;
        } r;
        alignas(QString) unsigned char sbuf[sizeof(QString)];
    };

    PsValue() : i(0) {}
    PsValue(const PsValue& o) : kind(o.kind), aux(o.aux) { copyFrom(o); }
    PsValue(PsValue&& o) noexcept : kind(o.kind), aux(o.aux) {
        std::memcpy(sbuf, o.sbuf, sizeof(sbuf));
        o.kind = PsKind::Unassigned;
    }
    ~PsValue() { release(); }
    PsValue& operator=(const PsValue& o) {
        if (this != &o) {
            PsValue tmp(o);
            *this = std::move(tmp);
        }
        return *this;
    }
    PsValue& operator=(PsValue&& o) noexcept {
        if (this != &o) {
            release();
            kind = o.kind;
            aux = o.aux;
            std::memcpy(sbuf, o.sbuf, sizeof(sbuf));
            o.kind = PsKind::Unassigned;
        }
        return *this;
    }

    static PsValue fromInt(int64_t v) { return PsValue(PsKind::Int, v); }
    static PsValue fromBool(bool v) { return PsValue(PsKind::Bool, v ? 1 : 0); }
    static PsValue fromChar(char16_t c) { return PsValue(PsKind::Char, c); }
    static PsValue fromFloat(double v) {
        PsValue x;
        x.kind = PsKind::Float;
        x.d = v;
        return x;
    }
    static PsValue fromString(const QString& s) {
        PsValue x;
        x.kind = PsKind::Str;
        new (x.sbuf) QString(s);
        return x;
    }
    static PsValue fromString(QString&& s) {
        PsValue x;
        x.kind = PsKind::Str;
        new (x.sbuf) QString(std::move(s));
        return x;
    }
    static PsValue null() {
        PsValue x;
        x.kind = PsKind::Null;
        return x;
    }
    // A host object of the registered class with number classIndex (see PsCompiler::classIndex).
    static PsValue object(void* obj, int classIndex) {
        PsValue x;
        x.kind = PsKind::Obj;
        x.p = obj;
        x.aux = classIndex;
        return x;
    }
    static PsValue nilObject() { return object(nullptr, 0); }

    QString& str() { return *std::launder(reinterpret_cast<QString*>(sbuf)); }
    const QString& str() const { return *std::launder(reinterpret_cast<const QString*>(sbuf)); }

    bool isNumeric() const { return kind == PsKind::Int || kind == PsKind::Float; }
    bool isObject() const { return kind == PsKind::Obj; }
    void* objectPtr() const { return kind == PsKind::Obj ? p : nullptr; }

    // Conversions for host code (Variant rules: text is parsed, Null and Unassigned give 0/'').
    int64_t toInt() const;
    double toFloat() const;
    bool toBool() const;
    QString toString() const;

    // Dynamic arrays / aggregates (records, static arrays), for host code.
    int length() const;
    const PsValue& at(int index) const;

    // Sets.
    bool setContains(int ordinal) const;

    // Makes an aggregate unique before it is written (copy-on-write).
    void unshare();

private:
    PsValue(PsKind k, int64_t v) : kind(k), i(v) {}
    void copyFrom(const PsValue& o) {
        switch (kind) {
        case PsKind::Str:
            new (sbuf) QString(o.str());
            break;
        case PsKind::Array:
        case PsKind::Agg:
        case PsKind::Set:
            h = o.h;
            if (h)
                ++h->refs;
            break;
        case PsKind::Ref:
            r = o.r;
            if (r.owner)
                ++r.owner->refs;
            break;
        default:
            std::memcpy(sbuf, o.sbuf, sizeof(sbuf));
        }
    }
    // Only text, shared aggregates and var locations own something; the rest is freed by doing
    // nothing, which keeps destroying scalars (most values) to one inline test.
    bool owns() const {
        constexpr unsigned owning = 1u << unsigned(PsKind::Str) | 1u << unsigned(PsKind::Array) |
                                    1u << unsigned(PsKind::Agg) | 1u << unsigned(PsKind::Set) |
                                    1u << unsigned(PsKind::Ref);
        return (owning >> unsigned(kind)) & 1u;
    }
    void release() {
        if (owns())
            releaseOwned();
    }
    void releaseOwned();
};

struct PsArrayData : PsHeap {
    std::vector<PsValue> items;
    PsArrayData() = default;
    explicit PsArrayData(std::vector<PsValue> v) : items(std::move(v)) { account(+1); }
    ~PsArrayData() override { account(-1); }
    // Live element count of every array in the process: the memory limit checks it.
    static int64_t liveElements();

private:
    void account(int sign);
    int64_t counted_ = 0;
};

struct PsSetData : PsHeap {
    std::bitset<256> bits;
};

// Builders for host code.
PsValue psMakeArray(std::vector<PsValue> items);
PsValue psMakeAggregate(std::vector<PsValue> items);
