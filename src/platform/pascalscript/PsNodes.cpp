/*
 * Executes the compiled program tree. PsRuntime holds the globals, a value stack for frames, the
 * counters behind the step, depth and native-stack limits, the host binding tables and the
 * exception objects. Node eval, evalInt, evalFloat and exec methods walk the tree with a PsFrame
 * that carries the slots, the lexically enclosing frame, the procedure number and the current
 * statement position. Script routines run through invokeRoutine, which pushes a frame, binds
 * arguments by value or as Ref values, and pops on any exit through a guard. Host functions run
 * through psCallNative, which builds argument values, calls the bound function and turns C++
 * exceptions into PsError. Errors are thrown as PsError; try/except turns them into exception
 * objects, and fatal stops pass through every handler.
 */
#include "platform/pascalscript/PsNodes.h"

#include <cstdlib>
#include <memory>
#include <new>

// ---- run time ------------------------------------------------------------------------------

QString psErrorText(PsErrorCode code, const QString& param) {
    // Codes that accept a parameter show it in place of their default text; MathError and
    // CouldNotCallProc prefix it; Exception and CustomError show only the parameter, so an empty
    // message stays empty.
    switch (code) {
    case PsErrorCode::NoError:
        return QStringLiteral("No error");
    case PsErrorCode::OutOfRange:
        return param.isEmpty() ? QStringLiteral("Out of range") : param;
    case PsErrorCode::TypeMismatch:
        return param.isEmpty() ? QStringLiteral("Type mismatch") : param;
    case PsErrorCode::DivideByZero:
        return QStringLiteral("Division by zero");
    case PsErrorCode::MathError:
        return param.isEmpty() ? QStringLiteral("Math error")
                               : QStringLiteral("Math error: ") + param;
    case PsErrorCode::CouldNotCallProc:
        return QStringLiteral("Could not call ") + param;
    case PsErrorCode::OutOfMemory:
        return QStringLiteral("Out of memory");
    case PsErrorCode::NullPointerException:
        return QStringLiteral("Nil object reference");
    case PsErrorCode::NullVariantError:
        return param.isEmpty() ? QStringLiteral("Null variant") : param;
    case PsErrorCode::StackOverflow:
        return QStringLiteral("Stack overflow");
    case PsErrorCode::Stopped:
        return param.isEmpty() ? QStringLiteral("Script stopped") : param;
    case PsErrorCode::Exception:
    case PsErrorCode::CustomError:
        return param;
    }
    // Reached only for a code value outside the enumeration.
    return param;
}

PsRuntime::PsRuntime(std::shared_ptr<const PsProgram> prog) : program(std::move(prog)) {
    // Every global starts at its type's init value; run later resets the script's own globals the
    // same way.
    globals.resize(program->globalTypes.size());
    for (size_t i = 0; i < globals.size(); ++i)
        globals[i] = program->globalTypes[i]->init;
}

PsRuntime::~PsRuntime() {
    // The value stack is raw storage from malloc whose values popFrame destroys, so only the block
    // itself is freed here.
    std::free(stack_);
}

PsExceptionObject* PsRuntime::newException(const QString& message, int classIndex) {
    // Exception objects are owned by the runtime and live until it is destroyed; each address also
    // goes into exceptionSet_, so a pointer can later be checked against the objects this runtime
    // made.
    exceptions_.push_back(
        std::make_unique<PsExceptionObject>(PsExceptionObject{message, classIndex}));
    exceptionSet_.insert(exceptions_.back().get());
    return exceptions_.back().get();
}

PsExceptionObject* PsRuntime::exceptionOf(PsError& e) {
    // An error raised from a script's exception object already carries that object. Any other
    // error gets a new object created here and stored back into e.object, so a later re-raise or
    // outer handler sees the same object.
    if (auto* known = checkedException(e.object))
        return known;
    // Errors of the engine and of host routines become Exception objects with their text.
    const QString message =
        e.code == PsErrorCode::Exception || e.code == PsErrorCode::CustomError ? e.param : e.text();
    // With no Exception class registered, class index 0 is used.
    PsExceptionObject* made = newException(message, std::max(0, exceptionClass));
    e.object = made;
    return made;
}

void PsRuntime::fail(PsFrame& f, PsErrorCode code, const QString& param) {
    PsError e;
    e.code = code;
    e.param = param;
    e.proc = f.proc;
    e.pos = f.pos;
    // Only Stopped is fatal: try/except handlers and finally blocks do not run for it, so a stop
    // cannot be caught or delayed by the script.
    e.fatal = code == PsErrorCode::Stopped;
    throw e;
}

void PsRuntime::checkString(PsFrame& f, int64_t length) {
    // Only the length is limited here; callers check before building a longer string.
    if (length > limits.maxStringLength)
        fail(f, PsErrorCode::OutOfMemory);
}

void PsRuntime::checkArray(PsFrame& f, int64_t elements) {
    // Fails for a negative count, for one array over the limit, or when the elements made since
    // resetCounters would pass it. Example: limit 1000, arrayBase 200 and 900 live elements means
    // 700 made in this run; a request for 400 gives 1100 and fails with OutOfMemory.
    if (elements < 0 || elements > limits.maxArrayElements ||
        PsArrayData::liveElements() - arrayBase + elements > limits.maxArrayElements)
        fail(f, PsErrorCode::OutOfMemory);
}

void PsRuntime::resetCounters(char* nativeBase) {
    nativeBase_ = nativeBase;
    depth_ = 0;
    steps_ = 0;
    // ticks_ counts down from 4096, and steps_ learns of executed ticks only in slowTick, which
    // adds 4096 minus the remaining ticks and refills the counter.
    ticks_ = 4096;
    hostTicks_ = 0;
    arrayBase = PsArrayData::liveElements();
    stopRequested = false;
}

void PsRuntime::slowTick(PsFrame& f) {
    // Example: reaching slowTick with ticks_ at 0 adds 4096 steps. A negative maxSteps means no
    // step limit.
    steps_ += 4096 - ticks_;
    ticks_ = 4096;
    if (limits.maxSteps >= 0 && steps_ > limits.maxSteps) {
        // Fatal, so a step limit cannot be caught by a script's try/except.
        PsError e{PsErrorCode::Stopped, QStringLiteral("Step limit exceeded"), f.proc, f.pos, true};
        throw e;
    }
    pollNow(f);
}

void PsRuntime::pollNow(PsFrame& f) {
    // A poll that returns true latches stopRequested for the rest of the run; only resetCounters
    // clears it.
    if (poll && poll())
        stopRequested = true;
    // Either the latched request or the host's own stop flag ends the run with a fatal Stopped
    // error.
    if (stopRequested.load(std::memory_order_relaxed) ||
        (hostStopFlag && hostStopFlag->load(std::memory_order_relaxed)))
        fail(f, PsErrorCode::Stopped);
}

void PsRuntime::enterCall(PsFrame& caller) {
    // Subtracting this local's address from the base saved at run start estimates the native stack
    // in use, which comes out positive when the stack grows downward.
    char probe = 0;
    if (++depth_ > limits.maxCallDepth ||
        (nativeBase_ && nativeBase_ - &probe > limits.maxStackBytes)) {
        // The depth is restored before failing because a failed entry never reaches the FrameGuard
        // whose leaveCall would undo it.
        --depth_;
        fail(caller, PsErrorCode::StackOverflow);
    }
    // Each call also counts as one step toward the step limit and polling.
    tick(caller);
}

PsValue* PsRuntime::pushFrame(PsFrame& caller, int size) {
    if (!stack_) {
        // Reserved once; pages are only touched as calls get deeper.
        stack_ = static_cast<unsigned char*>(
            std::malloc(size_t(limits.maxValueStack) * sizeof(PsValue)));
        if (!stack_)
            fail(caller, PsErrorCode::OutOfMemory);
    }
    // All live frames share this stack; more than maxValueStack values in total is a stack
    // overflow.
    if (sp_ + size > limits.maxValueStack)
        fail(caller, PsErrorCode::StackOverflow);
    PsValue* base = reinterpret_cast<PsValue*>(stack_) + sp_;
    // Slots are constructed by placement new on raw memory; popFrame must get the same base and
    // size to destroy them.
    for (int i = 0; i < size; ++i)
        new (base + i) PsValue();
    sp_ += size;
    return base;
}

// Frames must be popped in reverse order of pushing, because sp_ only moves back by size.
void PsRuntime::popFrame(PsValue* base, int size) {
    for (int i = 0; i < size; ++i)
        base[i].~PsValue();
    sp_ -= size;
}

namespace {
// Undoes invokeRoutine's frame and call depth on any exit, including exceptions from argument
// evaluation or from the body. base stays null when pushFrame failed, so then only leaveCall runs.
struct FrameGuard {
    PsRuntime& rt;
    PsValue* base = nullptr;
    int size = 0;
    explicit FrameGuard(PsRuntime& r) : rt(r) {}
    ~FrameGuard() {
        if (base)
            rt.popFrame(base, size);
        rt.leaveCall();
    }
};

// Stores an ordinal or float argument without building a temporary value.
inline void storeArg(PsValue& slot, PsExpr& e, PsFrame& caller, const PsType* t) {
    // Booleans are stored as 0 or 1; every other type goes through eval and a full value copy.
    switch (t->kind) {
    case PsTypeKind::Integer:
    case PsTypeKind::Enum:
        slot.i = e.evalInt(caller);
        slot.kind = PsKind::Int;
        return;
    case PsTypeKind::Boolean:
        slot.i = e.evalInt(caller) != 0;
        slot.kind = PsKind::Bool;
        return;
    case PsTypeKind::Char:
        slot.i = e.evalInt(caller);
        slot.kind = PsKind::Char;
        return;
    case PsTypeKind::Float:
        slot.d = e.evalFloat(caller);
        slot.kind = PsKind::Float;
        return;
    default:
        slot = e.eval(caller);
    }
}

// args: a script call's argument expressions; otherwise values (and holders for var
// parameters) come from the host.
PsValue invokeRoutine(PsRuntime& rt, const PsRoutine& r, PsFrame& caller, PsFrame* outer,
                      std::vector<PsExprP>* args, std::vector<PsValue>* values,
                      std::vector<PsValue>* holders) {
    // Depth and native stack are checked before any frame memory is taken.
    rt.enterCall(caller);
    FrameGuard g(rt);
    PsValue* s = rt.pushFrame(caller, r.frameSize);
    g.base = s;
    g.size = r.frameSize;
    // Parameters take the first slots in declaration order; locals, and the result slot when there
    // is one, follow.
    size_t np = r.sig.params.size();
    for (size_t i = 0; i < np; ++i) {
        const PsParam& p = r.sig.params[i];
        if (args) {
            // A var parameter's slot holds a Ref to the caller's location. Its owner's reference
            // count is raised so the array or record holding that location stays alive while the
            // callee runs.
            if (p.byRef()) {
                PsHeap* owner = nullptr;
                PsValue* loc = (*args)[i]->lvalue(caller, &owner);
                s[i].kind = PsKind::Ref;
                s[i].r.target = loc;
                s[i].r.owner = owner;
                if (owner)
                    ++owner->refs;
            } else {
                // Arguments are evaluated in the caller's frame, left to right, after the callee's
                // frame has been pushed.
                storeArg(s[i], *(*args)[i], caller, p.type);
            }
        } else {
            // Missing host arguments take the parameter type's init value; surplus ones are
            // ignored. Each is converted to its parameter type, with errors reported from the
            // caller's frame.
            PsValue v = i < values->size() ? (*values)[i] : p.type->init;
            psNormalize(caller, v, p.type);
            if (p.byRef()) {
                // Called by the host: a var parameter gets a location of its own.
                (*holders)[i] = std::move(v);
                s[i].kind = PsKind::Ref;
                s[i].r.target = &(*holders)[i];
                s[i].r.owner = nullptr;
            } else {
                s[i] = std::move(v);
            }
        }
    }
    // Fresh slots hold nothing to release, so the initial values are constructed in place.
    for (int j = int(np); j < r.frameSize; ++j)
        if (const PsType* t = r.slotTypes[size_t(j)])
            new (&s[j]) PsValue(t->init);
    PsFrame nf;
    nf.slots = s;
    // The frame of the routine this one is nested in, through which the body reaches enclosing
    // routines' locals.
    nf.outer = outer;
    nf.rt = &rt;
    nf.proc = r.procNo;
    r.body->exec(nf);
    // The Result slot is moved out before the guard pops the frame; procedures return a default
    // value.
    if (r.resultSlot >= 0)
        return std::move(s[r.resultSlot]);
    return {};
}
} // namespace

PsValue PsRuntime::callRoutine(int procNo, std::vector<PsValue> args, PsFrame* caller) {
    // A number that names no routine returns a default value without an error.
    if (procNo < 1 || size_t(procNo) >= program->routines.size())
        return {};
    PsFrame dummy;
    dummy.rt = this;
    // A call from the host with no script caller gets a dummy frame, so argument conversion errors
    // still have a frame to report from.
    PsFrame& c = caller ? *caller : dummy;
    const PsRoutine& r = *program->routines[size_t(procNo)];
    // One holder per parameter gives each var parameter a location that lives until the call
    // returns.
    std::vector<PsValue> holders(r.sig.params.size());
    return invokeRoutine(*this, r, c, nullptr, nullptr, &args, &holders);
}

PsValue PsScriptCall::eval(PsFrame& f) {
    PsFrame* outer = &f;
    // hops is how many levels of nesting the callee's parent lies above the current routine. With
    // 0 the callee is nested in the current routine, so the current frame is its outer frame; with
    // 1 it is a sibling and the current frame's outer frame is used.
    for (int i = 0; i < hops && outer; ++i)
        outer = outer->outer;
    return invokeRoutine(*f.rt, *routine, f, outer, &args, nullptr, nullptr);
}

PsValue PsProcVarCall::eval(PsFrame& f) {
    PsValue p = proc->eval(f);
    // A Proc value that names no routine from 1 to the last, e.g. an unassigned one with aux -1,
    // fails as a nil reference.
    if (p.kind != PsKind::Proc || p.aux < 1 || size_t(p.aux) >= f.rt->program->routines.size())
        PsRuntime::fail(f, PsErrorCode::NullPointerException);
    // Only global routines become values (@ refuses nested ones): no enclosing frame.
    return invokeRoutine(*f.rt, *f.rt->program->routines[size_t(p.aux)], f, nullptr, &args, nullptr,
                         nullptr);
}

// ---- conversions ---------------------------------------------------------------------------

static QString kindName(const PsValue& v) {
    // Names used only in conversion error messages. Char is reported as String, and every
    // remaining kind, including records and sets, as Array.
    switch (v.kind) {
    case PsKind::Unassigned:
        return QStringLiteral("Unassigned");
    case PsKind::Null:
        return QStringLiteral("Null");
    case PsKind::Int:
        return QStringLiteral("Integer");
    case PsKind::Float:
        return QStringLiteral("Double");
    case PsKind::Bool:
        return QStringLiteral("Boolean");
    case PsKind::Char:
    case PsKind::Str:
        return QStringLiteral("String");
    case PsKind::Obj:
        return QStringLiteral("Object");
    default:
        return QStringLiteral("Array");
    }
}

[[noreturn]] static void convFail(PsFrame& f, const PsValue& v, const PsType* t) {
    // Null gets its own error code, so scripts can tell a Null variant apart from other
    // mismatches.
    PsRuntime::fail(
        f, v.kind == PsKind::Null ? PsErrorCode::NullVariantError : PsErrorCode::TypeMismatch,
        QStringLiteral("Could not convert variant of type (%1) into type (%2)")
            .arg(kindName(v), psTypeName(t)));
}

// Converts a value of any kind to type t or throws: t's kind chooses the branch, and the value's
// kind chooses the rule inside it.
PsValue psFromVariant(PsFrame& f, const PsValue& v, const PsType* t) {
    switch (t->kind) {
    case PsTypeKind::Variant:
        return v;
    case PsTypeKind::Integer:
    case PsTypeKind::Enum: {
        int64_t r = 0;
        switch (v.kind) {
        case PsKind::Int:
        case PsKind::Bool:
            r = v.i;
            break;
        case PsKind::Unassigned:
            r = 0;
            break;
        case PsKind::Char:
            // A Char goes through the string rule, so '7' becomes 7 rather than its code 55.
            return psFromVariant(f, PsValue::fromString(v.toString()), t);
        case PsKind::Float:
            // Values beyond about ±9.2e18 would not fit in int64 and fail. nearbyint uses the
            // current rounding mode, which is round-half-to-even by default, so 2.5 gives 2.
            if (!std::isfinite(v.d) || std::fabs(v.d) > 9.2e18)
                convFail(f, v, t);
            r = int64_t(std::nearbyint(v.d));
            break;
        case PsKind::Str: {
            QString s = v.str().trimmed();
            bool ok = false;
            // '$FF' is read as hex 255, anything else as decimal. Text that fails as an integer is
            // read as a double and rounded, so '3.7' gives 4; '$FF' reaching the double path
            // fails.
            r = s.startsWith(QLatin1Char('$')) ? s.mid(1).toLongLong(&ok, 16) : s.toLongLong(&ok);
            if (!ok) {
                double d = s.toDouble(&ok);
                if (!ok || !std::isfinite(d) || std::fabs(d) > 9.2e18)
                    convFail(f, v, t);
                r = int64_t(std::nearbyint(d));
            }
            break;
        }
        default:
            convFail(f, v, t);
        }
        // Integer targets are wrapped to the type's width; enum targets keep the raw value.
        PsValue out = PsValue::fromInt(t->kind == PsTypeKind::Integer ? psWrap(r, t->width) : r);
        return out;
    }
    case PsTypeKind::Boolean:
        switch (v.kind) {
        case PsKind::Int:
        case PsKind::Bool:
        case PsKind::Unassigned:
            // Unassigned converts to false whatever its stored integer is.
            return PsValue::fromBool(v.i != 0 && v.kind != PsKind::Unassigned);
        case PsKind::Float:
            return PsValue::fromBool(v.d != 0);
        case PsKind::Str: {
            QString s = v.str().trimmed();
            // 'true' and 'false' match in any case. Other text must be numeric and is true when
            // nonzero, so '0.0' is false and 'yes' fails.
            if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
                return PsValue::fromBool(true);
            if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
                return PsValue::fromBool(false);
            bool ok = false;
            double d = s.toDouble(&ok);
            if (!ok)
                convFail(f, v, t);
            return PsValue::fromBool(d != 0);
        }
        default:
            convFail(f, v, t);
        }
    case PsTypeKind::Char:
        // An integer becomes the character with its low 16 bits as code; only one-character
        // strings convert.
        if (v.kind == PsKind::Char || v.kind == PsKind::Int)
            return PsValue::fromChar(char16_t(v.i));
        if (v.kind == PsKind::Str && v.str().size() == 1)
            return PsValue::fromChar(v.str().at(0).unicode());
        // convFail never returns, so control cannot fall through into the Float case.
        convFail(f, v, t);
    case PsTypeKind::Float: {
        double d = 0;
        switch (v.kind) {
        case PsKind::Int:
        case PsKind::Bool:
            d = double(v.i);
            break;
        case PsKind::Char:
            return psFromVariant(f, PsValue::fromString(v.toString()), t);
        case PsKind::Float:
            d = v.d;
            break;
        // Unassigned gives 0.0.
        case PsKind::Unassigned:
            break;
        case PsKind::Str: {
            bool ok = false;
            d = v.str().trimmed().toDouble(&ok);
            if (!ok)
                convFail(f, v, t);
            break;
        }
        default:
            convFail(f, v, t);
        }
        return PsValue::fromFloat(d);
    }
    case PsTypeKind::String:
        // Null fails with NullVariantError; objects, arrays, records, sets and procedures fail
        // with TypeMismatch; anything else is converted with toString.
        if (v.kind == PsKind::Null)
            convFail(f, v, t);
        if (v.kind == PsKind::Obj || v.kind == PsKind::Array || v.kind == PsKind::Agg ||
            v.kind == PsKind::Set || v.kind == PsKind::Proc)
            convFail(f, v, t);
        return PsValue::fromString(v.toString());
    default:
        convFail(f, v, t);
    }
}

// Makes v hold the kind that compiled code expects for type t, converting only when the kind
// differs; a null t leaves v alone. It is applied where values cross from the host: setVariable,
// host-supplied arguments, and var arguments and results after native calls.
void psNormalize(PsFrame& f, PsValue& v, const PsType* t) {
    if (!t)
        return;
    switch (t->kind) {
    case PsTypeKind::Integer:
        if (v.kind != PsKind::Int)
            v = psFromVariant(f, v, t);
        // Wraps even an Int that is already in place, so a value the host stored through a var
        // parameter fits the root type's width.
        v.i = psWrap(v.i, t->root()->width); // a Word var parameter holds a Word
        return;
    case PsTypeKind::Enum:
        if (v.kind != PsKind::Int)
            v = psFromVariant(f, v, t);
        return;
    case PsTypeKind::Boolean:
        if (v.kind != PsKind::Bool)
            v = psFromVariant(f, v, t);
        return;
    case PsTypeKind::Char:
        if (v.kind != PsKind::Char)
            v = psFromVariant(f, v, t);
        return;
    case PsTypeKind::Float:
        if (v.kind != PsKind::Float)
            v = psFromVariant(f, v, t);
        return;
    case PsTypeKind::String:
        if (v.kind != PsKind::Str)
            v = v.kind == PsKind::Unassigned ? PsValue::fromString(QString())
                                             : psFromVariant(f, v, t);
        return;
    case PsTypeKind::Variant:
        // A variant never holds a Ref, record, static array or set; any of these becomes a default
        // value.
        if (v.kind == PsKind::Ref || v.kind == PsKind::Agg || v.kind == PsKind::Set)
            v = PsValue();
        return;
    case PsTypeKind::Class:
        if (v.kind != PsKind::Obj)
            v = PsValue::nilObject();
        return;
    case PsTypeKind::DynArray:
    case PsTypeKind::ArrayOfConst:
        if (v.kind != PsKind::Array) {
            // A non-array becomes an empty array; a host-made array keeps its elements but each is
            // normalized, recursively, to the element type.
            v = psMakeArray({});
        } else if (v.h) {
            // Elements made by the host must have the kinds the script's code relies on.
            for (PsValue& item : static_cast<PsArrayData*>(v.h)->items)
                psNormalize(f, item, t->base);
        }
        return;
    case PsTypeKind::Set:
        if (v.kind != PsKind::Set) {
            v = PsValue();
            v.kind = PsKind::Set;
            v.h = nullptr;
        }
        return;
    case PsTypeKind::Proc:
        if (v.kind != PsKind::Proc) {
            v = PsValue();
            v.kind = PsKind::Proc;
            v.aux = -1;
        }
        return;
    case PsTypeKind::Record:
    case PsTypeKind::StaticArray: {
        // A value of the wrong kind, or with a different element count than the type's init value,
        // is replaced by a copy of that init value; otherwise each field or element is normalized
        // in place, in order.
        if (v.kind != PsKind::Agg || !v.h ||
            static_cast<PsArrayData*>(v.h)->items.size() !=
                static_cast<PsArrayData*>(t->init.h)->items.size()) {
            v = t->init;
            return;
        }
        auto& items = static_cast<PsArrayData*>(v.h)->items;
        for (size_t i = 0; i < items.size(); ++i)
            psNormalize(f, items[i], t->kind == PsTypeKind::Record ? t->fields[i].type : t->base);
        return;
    }
    default:
        return;
    }
}

// Gives a full value for a conversion the compiler inserted. The integral conversions reuse
// evalInt and then relabel the kind for Char or Boolean targets.
PsValue PsConvert::eval(PsFrame& f) {
    switch (conv) {
    case PsConv::Wrap:
    case PsConv::Ordinal:
    case PsConv::StrToChar: {
        int64_t v = evalInt(f);
        PsValue r = PsValue::fromInt(v);
        if (type->kind == PsTypeKind::Char)
            r.kind = PsKind::Char;
        else if (type->kind == PsTypeKind::Boolean)
            r.kind = PsKind::Bool, r.i = v != 0;
        return r;
    }
    case PsConv::IntToFloat:
    case PsConv::RoundFloat:
        return PsValue::fromFloat(evalFloat(f));
    case PsConv::CharToStr:
        // The Char's code becomes a one-character string.
        return PsValue::fromString(QString(QChar(char16_t(a->evalInt(f)))));
    case PsConv::IntToStr:
        return PsValue::fromString(a->eval(f).toString());
    case PsConv::ToVariant: {
        PsValue v = a->eval(f);
        return v;
    }
    case PsConv::FromVariant:
        return psFromVariant(f, a->eval(f), type);
    case PsConv::StaticToDyn: {
        PsValue v = a->eval(f);
        // The item list is copied into a new dynamic array, after the array limit check for its
        // size.
        std::vector<PsValue> items = static_cast<PsArrayData*>(v.h)->items;
        f.rt->checkArray(f, int64_t(items.size()));
        return psMakeArray(std::move(items));
    }
    case PsConv::ObjCast:
        // Unchecked, as in the language: the object keeps its own class.
        return a->eval(f);
    }
    return a->eval(f);
}

int64_t PsConvert::evalInt(PsFrame& f) {
    switch (conv) {
    case PsConv::Wrap:
        // Wraps to the root type's width, e.g. when an Int64 value is stored in a narrower integer
        // type.
        return psWrap(a->evalInt(f), type->root()->width);
    case PsConv::Ordinal:
        if (type->kind == PsTypeKind::Integer)
            return psWrap(a->evalInt(f), type->root()->width);
        if (type->kind == PsTypeKind::Char)
            return char16_t(a->evalInt(f));
        if (type->kind == PsTypeKind::Boolean)
            return a->evalInt(f) != 0;
        return a->evalInt(f);
    case PsConv::StrToChar: {
        QString s = a->evalStr(f);
        // Only a one-character string converts; '' or 'ab' fail with TypeMismatch.
        if (s.size() != 1)
            PsRuntime::fail(f, PsErrorCode::TypeMismatch);
        return s.at(0).unicode();
    }
    case PsConv::FromVariant:
        return psFromVariant(f, a->eval(f), type).i;
    default:
        return eval(f).i;
    }
}

double PsConvert::evalFloat(PsFrame& f) {
    switch (conv) {
    case PsConv::IntToFloat:
        return double(a->evalInt(f));
    case PsConv::RoundFloat: {
        double d = a->evalFloat(f);
        // Single rounds through float precision; Currency rounds to four decimals, so 1.23456
        // becomes 1.2346.
        if (type->floatKind == PsFloatKind::Single)
            return double(float(d));
        if (type->floatKind == PsFloatKind::Currency)
            return std::round(d * 10000.0) / 10000.0;
        return d;
    }
    case PsConv::FromVariant:
        return psFromVariant(f, a->eval(f), type).d;
    default: {
        PsValue v = eval(f);
        return v.kind == PsKind::Float ? v.d : double(v.i);
    }
    }
}

// ---- variants and sets ---------------------------------------------------------------------

static const PsType& staticType(PsTypeKind kind, const char* name) {
    // Each call allocates a new type; callers keep the result in function-local statics, so each
    // one is built once per call site.
    auto* t = new PsType; // lives as long as the process, like the names it describes
    t->kind = kind;
    t->name = QLatin1String(name);
    return *t;
}

// Applies an operator to values whose kinds are known only at run time. Null passes through unary
// and arithmetic operators, and equality compares Null only with Null. Text pairs compare and
// concatenate as strings; integer-like pairs use wrapping 64-bit arithmetic; every other mix is
// computed in double.
PsValue psVariantOp(PsFrame& f, PsOp op, const PsValue& a, const PsValue& b) {
    bool cmp = op == PsOp::Eq || op == PsOp::Ne || op == PsOp::Lt || op == PsOp::Le ||
               op == PsOp::Gt || op == PsOp::Ge;
    if (op == PsOp::Neg || op == PsOp::Not) {
        if (a.kind == PsKind::Null)
            return a;
        if (op == PsOp::Not)
            return a.kind == PsKind::Bool ? PsValue::fromBool(!a.i) : PsValue::fromInt(~a.toInt());
        if (a.kind == PsKind::Float)
            return PsValue::fromFloat(-a.d);
        if (a.kind == PsKind::Str) {
            static const PsType& dbl = staticType(PsTypeKind::Float, "Double");
            return PsValue::fromFloat(-psFromVariant(f, a, &dbl).d);
        }
        // Negation goes through unsigned, so the most negative int64 stays itself instead of
        // overflowing.
        return PsValue::fromInt(int64_t(0 - uint64_t(a.toInt())));
    }
    if (a.kind == PsKind::Null || b.kind == PsKind::Null) {
        if (!cmp)
            return PsValue::null();
        // Null equals only Null; any ordering comparison involving Null is false.
        bool both = a.kind == PsKind::Null && b.kind == PsKind::Null;
        if (op == PsOp::Eq)
            return PsValue::fromBool(both);
        if (op == PsOp::Ne)
            return PsValue::fromBool(!both);
        return PsValue::fromBool(false);
    }
    auto isText = [](const PsValue& v) { return v.kind == PsKind::Str || v.kind == PsKind::Char; };
    if (cmp) {
        int c;
        if (isText(a) && isText(b)) {
            // QString::compare works on code units and is case-sensitive, so 'a' > 'B'.
            c = a.toString().compare(b.toString());
        } else if (a.kind == PsKind::Obj || b.kind == PsKind::Obj) {
            // Objects compare only by identity.
            c = (a.objectPtr() == b.objectPtr()) ? 0 : 1;
        } else {
            static const PsType& dbl = staticType(PsTypeKind::Float, "Double");
            // Mixed kinds compare as numbers: '10' against 9 compares 10.0 with 9.0, and a
            // non-numeric string fails to convert.
            double x = psFromVariant(f, a, &dbl).d, y = psFromVariant(f, b, &dbl).d;
            c = x < y ? -1 : (x > y ? 1 : 0);
        }
        switch (op) {
        case PsOp::Eq:
            return PsValue::fromBool(c == 0);
        case PsOp::Ne:
            return PsValue::fromBool(c != 0);
        case PsOp::Lt:
            return PsValue::fromBool(c < 0);
        case PsOp::Le:
            return PsValue::fromBool(c <= 0);
        case PsOp::Gt:
            return PsValue::fromBool(c > 0);
        default:
            return PsValue::fromBool(c >= 0);
        }
    }
    // Two text values concatenate within the string limit. Text with a number falls through to
    // arithmetic: '2' + 3 is computed in double and gives 5.0.
    if (op == PsOp::Add && isText(a) && isText(b)) {
        QString s = a.toString() + b.toString();
        f.rt->checkString(f, s.size());
        return PsValue::fromString(std::move(s));
    }
    if (op == PsOp::And || op == PsOp::Or || op == PsOp::Xor) {
        // Two Booleans combine logically; any other mix is converted to Int64 and combined
        // bitwise, so True and 6 uses 1 and 6 and gives 0.
        if (a.kind == PsKind::Bool && b.kind == PsKind::Bool) {
            bool x = a.i, y = b.i;
            return PsValue::fromBool(op == PsOp::And  ? (x && y)
                                     : op == PsOp::Or ? (x || y)
                                                      : (x != y));
        }
        static const PsType& i64 = staticType(PsTypeKind::Integer, "Int64");
        int64_t x = psFromVariant(f, a, &i64).i, y = psFromVariant(f, b, &i64).i;
        return PsValue::fromInt(op == PsOp::And ? (x & y) : op == PsOp::Or ? (x | y) : (x ^ y));
    }
    static const PsType& dbl = staticType(PsTypeKind::Float, "Double");
    static const PsType& i64 = staticType(PsTypeKind::Integer, "Int64");
    auto intLike = [](const PsValue& v) {
        return v.kind == PsKind::Int || v.kind == PsKind::Bool || v.kind == PsKind::Unassigned;
    };
    // div, mod and the shifts always work on integers. Other operators do only when both sides are
    // Int, Bool or Unassigned and the operator is not /, so 7 / 2 gives 3.5.
    if (op == PsOp::IDiv || op == PsOp::Mod || op == PsOp::Shl || op == PsOp::Shr ||
        (intLike(a) && intLike(b) && op != PsOp::FDiv)) {
        int64_t x = psFromVariant(f, a, &i64).i, y = psFromVariant(f, b, &i64).i;
        uint64_t ux = uint64_t(x), uy = uint64_t(y);
        switch (op) {
        case PsOp::Add:
            return PsValue::fromInt(int64_t(ux + uy));
        case PsOp::Sub:
            return PsValue::fromInt(int64_t(ux - uy));
        case PsOp::Mul:
            return PsValue::fromInt(int64_t(ux * uy));
        case PsOp::Shl:
            // Shift counts outside 0 to 63 give 0.
            return PsValue::fromInt(y < 0 || y >= 64 ? 0 : int64_t(ux << y));
        case PsOp::Shr:
            return PsValue::fromInt(y < 0 || y >= 64 ? 0 : int64_t(ux >> y));
        default:
            if (y == 0)
                PsRuntime::fail(f, PsErrorCode::DivideByZero);
            // Division by -1 is done as an unsigned negation, which keeps the most negative int64
            // from overflowing; its remainder is always 0.
            if (y == -1)
                return PsValue::fromInt(op == PsOp::IDiv ? int64_t(0 - ux) : 0);
            return PsValue::fromInt(op == PsOp::IDiv ? x / y : x % y);
        }
    }
    double x = psFromVariant(f, a, &dbl).d, y = psFromVariant(f, b, &dbl).d;
    switch (op) {
    case PsOp::Add:
        return PsValue::fromFloat(x + y);
    case PsOp::Sub:
        return PsValue::fromFloat(x - y);
    case PsOp::Mul:
        return PsValue::fromFloat(x * y);
    default:
        // Float division by zero raises DivideByZero rather than producing an infinity.
        if (y == 0)
            PsRuntime::fail(f, PsErrorCode::DivideByZero);
        return PsValue::fromFloat(x / y);
    }
}

// makeSet stores an empty set as a null pointer, so a null pointer reads as the shared empty
// bitset.
static const std::bitset<256>& bitsOf(const PsValue& v) {
    static const std::bitset<256> empty;
    return v.h ? static_cast<PsSetData*>(v.h)->bits : empty;
}

static PsValue makeSet(const std::bitset<256>& bits) {
    PsValue v;
    v.kind = PsKind::Set;
    if (bits.none()) {
        v.h = nullptr;
    } else {
        auto* d = new PsSetData;
        d->bits = bits;
        v.h = d;
    }
    return v;
}

PsValue PsSetBin::eval(PsFrame& f) {
    // in and the comparisons produce Booleans through evalInt. For set results, Add is union, Sub
    // is difference and any other operator intersection.
    if (op == PsOp::In || op == PsOp::Eq || op == PsOp::Ne || op == PsOp::Le || op == PsOp::Ge)
        return PsValue::fromBool(evalInt(f));
    PsValue x = a->eval(f), y = b->eval(f);
    switch (op) {
    case PsOp::Add:
        return makeSet(bitsOf(x) | bitsOf(y));
    case PsOp::Sub:
        return makeSet(bitsOf(x) & ~bitsOf(y));
    default:
        return makeSet(bitsOf(x) & bitsOf(y));
    }
}

int64_t PsSetBin::evalInt(PsFrame& f) {
    if (op == PsOp::In) {
        int64_t e = a->evalInt(f);
        PsValue s = b->eval(f);
        // Elements outside 0 to 255 are never members.
        return e >= 0 && e < 256 && bitsOf(s).test(size_t(e));
    }
    PsValue x = a->eval(f), y = b->eval(f);
    const auto &bx = bitsOf(x), &by = bitsOf(y);
    switch (op) {
    case PsOp::Eq:
        return bx == by;
    case PsOp::Ne:
        return bx != by;
    case PsOp::Le:
        // Le is the subset test (nothing in x missing from y) and Ge the superset test.
        return (bx & ~by).none();
    case PsOp::Ge:
        return (by & ~bx).none();
    default:
        return eval(f).i;
    }
}

PsValue PsSetCtor::eval(PsFrame& f) {
    std::bitset<256> bits;
    for (auto& [lo, hi] : ranges) {
        int64_t l = lo->evalInt(f);
        int64_t h = hi ? hi->evalInt(f) : l;
        // Each range is clipped to 0 to 255 and an inverted range adds nothing: [250..300] sets
        // 250 through 255.
        for (int64_t i = std::max<int64_t>(l, 0); i <= std::min<int64_t>(h, 255); ++i)
            bits.set(size_t(i));
    }
    return makeSet(bits);
}

PsValue PsArrayCtor::eval(PsFrame& f) {
    std::vector<PsValue> v;
    v.reserve(items.size());
    // Elements are evaluated left to right into a new dynamic array.
    for (auto& e : items)
        v.push_back(e->eval(f));
    return psMakeArray(std::move(v));
}

// ---- classes -------------------------------------------------------------------------------

static const PsClassInfo* classOf(const PsProgram& prog, const PsValue& v);

PsValue PsIsAs::eval(PsFrame& f) {
    if (!isAs)
        return PsValue::fromBool(evalInt(f));
    PsValue v = obj->eval(f);
    // A nil value passes an as cast unchanged, and is nil never holds.
    if (!v.p)
        return v;
    const PsClassInfo* c = classOf(*f.rt->program, v);
    // Uses the class the object carries, not the declared type; a class index with no class fails
    // the cast.
    if (!c || !c->inheritsFrom(cls))
        PsRuntime::fail(f, PsErrorCode::TypeMismatch, QStringLiteral("Invalid class typecast"));
    return v;
}

int64_t PsIsAs::evalInt(PsFrame& f) {
    if (isAs)
        return eval(f).i;
    PsValue v = obj->eval(f);
    if (!v.p)
        return 0;
    const PsClassInfo* c = classOf(*f.rt->program, v);
    return c && c->inheritsFrom(cls);
}

struct PsRegistryClasses;
const PsClassInfo* psClassByIndex(const PsProgram& prog, int index);
static const PsClassInfo* classOf(const PsProgram& prog, const PsValue& v) {
    // An object value's aux holds its class index.
    return psClassByIndex(prog, v.aux);
}

void psCallNative(PsFrame& f, const PsNativeFn& fn, const PsSignature& sig,
                  std::vector<PsExprP>& args, PsCall& call) {
    size_t n = args.size();
    // Only the arguments passed are built (most host calls take none or one).
    struct Args {
        // Argument values are constructed by placement new in inline room for up to six, or in
        // heap buffers beyond that. built counts the ones constructed, so if evaluating a later
        // argument throws, the destructor destroys only those.
        alignas(PsValue) unsigned char small[6 * sizeof(PsValue)];
        PsValue* small_ptrs[6];
        std::unique_ptr<unsigned char[]> bigVals;
        std::unique_ptr<PsValue*[]> bigPtrs;
        PsValue* vals;
        PsValue** ptrs;
        size_t built = 0;
        explicit Args(size_t n) {
            if (n <= 6) {
                vals = reinterpret_cast<PsValue*>(small);
                ptrs = small_ptrs;
            } else {
                bigVals.reset(new unsigned char[n * sizeof(PsValue)]);
                bigPtrs.reset(new PsValue*[n]);
                vals = reinterpret_cast<PsValue*>(bigVals.get());
                ptrs = bigPtrs.get();
            }
        }
        ~Args() {
            for (size_t i = 0; i < built; ++i)
                vals[i].~PsValue();
        }
    } a(n);
    PsValue* vals = a.vals;
    PsValue** ptrs = a.ptrs;
    for (size_t i = 0; i < n; ++i) {
        // Arguments beyond the signature's parameters are passed by value.
        bool byRef = i < sig.params.size() && sig.params[i].byRef();
        if (byRef) {
            PsHeap* owner = nullptr;
            PsValue* loc = args[i]->lvalue(f, &owner);
            // Keep the container alive for the length of the call.
            PsValue* v = new (&vals[i]) PsValue;
            ++a.built;
            v->kind = PsKind::Ref;
            v->r.target = loc;
            v->r.owner = owner;
            if (owner)
                ++owner->refs;
            // For a var parameter the host receives the caller's location itself; otherwise it
            // gets a pointer to the evaluated copy.
            ptrs[i] = loc;
        } else {
            new (&vals[i]) PsValue(args[i]->eval(f));
            ++a.built;
            ptrs[i] = &vals[i];
        }
    }
    call.args = ptrs;
    call.count = int(n);
    call.runtime = f.rt;
    // May poll and throw Stopped before any host code runs.
    f.rt->hostCallTick(f);
    try {
        fn(call);
    } catch (PsError& e) {
        // A PsError thrown by the host with no position (proc below 0) takes the calling
        // statement's. PsHostError and std::exception become Exception errors with their message,
        // so script try/except can catch them.
        if (e.proc < 0) {
            e.proc = f.proc;
            e.pos = f.pos;
        }
        throw;
    } catch (const PsHostError& e) {
        PsRuntime::fail(f, PsErrorCode::Exception, e.message);
    } catch (const std::bad_alloc&) {
        PsRuntime::fail(f, PsErrorCode::OutOfMemory);
    } catch (const std::exception& e) {
        PsRuntime::fail(f, PsErrorCode::Exception, QString::fromLocal8Bit(e.what()));
    }
    // After the call, var arguments and the result are normalized to their declared types, because
    // the host may have stored values of other kinds.
    for (size_t i = 0; i < n && i < sig.params.size(); ++i)
        if (sig.params[i].byRef())
            psNormalize(f, *ptrs[i], sig.params[i].type);
    if (sig.result)
        psNormalize(f, call.result, sig.result);
}

PsValue PsNativeCall::eval(PsFrame& f) {
    PsCall call;
    psCallNative(f, native->fn, native->sig, args, call);
    return std::move(call.result);
}

static const PsNativeFn* findBinding(const std::vector<QHash<QString, PsNativeFn>>& table,
                                     const PsClassInfo* owner, const QString& name) {
    // Looks only in the owner class's own table; classes without a table entry have no bindings.
    if (owner->index < 0 || size_t(owner->index) >= table.size())
        return nullptr;
    auto it = table[size_t(owner->index)].constFind(name);
    return it == table[size_t(owner->index)].constEnd() ? nullptr : &it.value();
}

// The binding of a call site: the one it found before while the run's bindings are unchanged,
// else looked up by name (a script calls the same members over and over).
static const PsNativeFn* cachedBinding(PsFrame& f, PsBindingCache& cache,
                                       const std::vector<QHash<QString, PsNativeFn>>& table,
                                       const PsClassInfo* owner, const QString& name) {
    // A hit needs both an unchanged stamp and a found function, so a member with no binding is
    // looked up again on each call until one is bound.
    if (cache.stamp == f.rt->bindingStamp && cache.fn)
        return cache.fn;
    const PsNativeFn* fn = findBinding(table, owner, name);
    cache.stamp = f.rt->bindingStamp;
    cache.fn = fn;
    return fn;
}

uint64_t PsRuntime::newBindingStamp() {
    // One process-wide counter, so stamps handed to different runtimes are never equal.
    static std::atomic<uint64_t> last{0};
    return ++last;
}

// Property access is a native call: the index parameters come first, and a writer also gets the
// new value as one extra last parameter.
PsSignature psPropReadSignature(const PsPropertyInfo& prop) {
    PsSignature sig;
    sig.params = prop.indexParams;
    sig.result = prop.type;
    return sig;
}

PsSignature psPropWriteSignature(const PsPropertyInfo& prop) {
    PsSignature sig;
    sig.params = prop.indexParams;
    PsParam value;
    value.type = prop.type;
    sig.params.push_back(value);
    return sig;
}

PsValue PsMethodCall::eval(PsFrame& f) {
    PsCall call;
    call.runtime = f.rt;
    const QString& upper = method->key;
    if (obj) {
        PsValue o = obj->eval(f);
        // Calling Free on nil does nothing; any other method on nil fails with a nil reference
        // error.
        if (!o.p) {
            if (upper == QLatin1String("FREE"))
                return {};
            PsRuntime::fail(f, PsErrorCode::NullPointerException);
        }
        call.self = o.p;
        call.selfClass = o.aux;
    } else {
        // A constructor called on a class: there is no self object, and selfClass names the class
        // being created.
        call.selfClass = createdClass->index;
    }
    const PsNativeFn* fn = cachedBinding(f, binding, f.rt->methods, owner, upper);
    if (!fn)
        PsRuntime::fail(f, PsErrorCode::CouldNotCallProc,
                        owner->name + QLatin1Char('.') + method->name);
    psCallNative(f, *fn, method->sig, args, call);
    // A constructor that returns no object yields nil. An object whose class is unknown or does
    // not derive from the created class is relabelled with the created class's index.
    if (method->constructor) {
        if (call.result.kind != PsKind::Obj)
            return PsValue::nilObject();
        if (!psClassByIndex(*f.rt->program, call.result.aux) ||
            !psClassByIndex(*f.rt->program, call.result.aux)->inheritsFrom(createdClass))
            call.result.aux = createdClass->index;
    }
    return std::move(call.result);
}

PsValue PsPropGet::eval(PsFrame& f) {
    PsValue o = obj->eval(f);
    if (!o.p)
        PsRuntime::fail(f, PsErrorCode::NullPointerException);
    const PsNativeFn* fn = cachedBinding(f, binding, f.rt->readers, owner, prop->key);
    if (!fn)
        PsRuntime::fail(
            f, PsErrorCode::CouldNotCallProc,
            QStringLiteral("read access of property %1.%2").arg(owner->name, prop->name));
    PsCall call;
    call.self = o.p;
    call.selfClass = o.aux;
    psCallNative(f, *fn, sig, index, call);
    return std::move(call.result);
}

PsFlow PsPropSet::exec(PsFrame& f) {
    // Set first so errors while evaluating the object or the arguments report this statement.
    f.pos = pos;
    PsValue o = obj->eval(f);
    if (!o.p)
        PsRuntime::fail(f, PsErrorCode::NullPointerException);
    const PsNativeFn* fn = cachedBinding(f, binding, f.rt->writers, owner, prop->key);
    if (!fn)
        PsRuntime::fail(
            f, PsErrorCode::CouldNotCallProc,
            QStringLiteral("write access of property %1.%2").arg(owner->name, prop->name));
    PsCall call;
    call.self = o.p;
    call.selfClass = o.aux;
    psCallNative(f, *fn, sig, args, call);
    return PsFlow::Normal;
}

// ---- intrinsics ----------------------------------------------------------------------------

static int64_t arrLen(const PsValue& v) {
    // Strings count characters; nil arrays and values that are not containers count 0.
    if (v.kind == PsKind::Str)
        return v.str().size();
    if ((v.kind == PsKind::Array || v.kind == PsKind::Agg) && v.h)
        return int64_t(static_cast<PsArrayData*>(v.h)->items.size());
    return 0;
}

int64_t PsIntrinsicExpr::evalInt(PsFrame& f) {
    switch (id) {
    case PsIntrinsic::Length:
        return arrLen(args[0]->eval(f));
    case PsIntrinsic::Low:
        // Strings start at index 1 and arrays at 0; High is length minus one for arrays and the
        // length for strings, so an empty array gives -1.
        return args[0]->type->kind == PsTypeKind::String ? 1 : 0;
    case PsIntrinsic::High:
        return arrLen(args[0]->eval(f)) - (args[0]->type->kind == PsTypeKind::String ? 0 : 1);
    case PsIntrinsic::Ord:
        return args[0]->evalInt(f);
    case PsIntrinsic::Chr:
        return char16_t(args[0]->evalInt(f));
    case PsIntrinsic::Succ:
        return args[0]->evalInt(f) + 1;
    case PsIntrinsic::Pred:
        return args[0]->evalInt(f) - 1;
    case PsIntrinsic::Odd:
        return (args[0]->evalInt(f) & 1) != 0;
    case PsIntrinsic::Abs: {
        int64_t v = args[0]->evalInt(f);
        // Negation via unsigned, so Abs of the most negative int64 stays negative instead of
        // overflowing.
        return v < 0 ? int64_t(0 - uint64_t(v)) : v;
    }
    case PsIntrinsic::Sqr: {
        int64_t v = args[0]->evalInt(f);
        return int64_t(uint64_t(v) * uint64_t(v));
    }
    case PsIntrinsic::Assigned: {
        PsValue v = args[0]->eval(f);
        switch (v.kind) {
        case PsKind::Obj:
            return v.p != nullptr;
        case PsKind::Proc:
            // An unassigned Proc value has aux -1.
            return v.aux >= 0;
        case PsKind::Array:
            return v.h != nullptr;
        default:
            return v.kind != PsKind::Unassigned && v.kind != PsKind::Null;
        }
    }
    case PsIntrinsic::ExceptionType:
        // Reads the error try/except set for its handler's duration; outside a handler it is
        // whatever that error holds after being restored.
        return int64_t(f.rt->current.code);
    default:
        return eval(f).i;
    }
}

PsValue PsIntrinsicExpr::eval(PsFrame& f) {
    switch (id) {
    case PsIntrinsic::Length:
    case PsIntrinsic::Low:
    case PsIntrinsic::High:
    case PsIntrinsic::Ord:
    case PsIntrinsic::Odd:
    case PsIntrinsic::Abs:
    case PsIntrinsic::Sqr:
    case PsIntrinsic::Assigned:
    case PsIntrinsic::ExceptionType:
    case PsIntrinsic::Chr:
    case PsIntrinsic::Succ:
    case PsIntrinsic::Pred: {
        PsValue v = PsValue::fromInt(evalInt(f));
        if (type->kind == PsTypeKind::Boolean)
            v.kind = PsKind::Bool;
        else if (type->kind == PsTypeKind::Char)
            v.kind = PsKind::Char;
        return v;
    }
    case PsIntrinsic::AbsFloat:
        return PsValue::fromFloat(std::fabs(args[0]->evalFloat(f)));
    case PsIntrinsic::SqrFloat: {
        double d = args[0]->evalFloat(f);
        return PsValue::fromFloat(d * d);
    }
    case PsIntrinsic::ExceptionParam:
        return PsValue::fromString(f.rt->current.param);
    case PsIntrinsic::Copy: {
        QString s = args[0]->evalStr(f);
        int64_t index = args[1]->evalInt(f);
        // Copy('hello', 2, 3) gives 'ell'. An index below 1 counts as 1, an index past the end or
        // a count of 0 or less gives '', and the count is capped at the string length.
        int64_t count = args.size() > 2 ? args[2]->evalInt(f) : INT64_MAX;
        if (index < 1)
            index = 1;
        if (index > s.size() || count <= 0)
            return PsValue::fromString(QString());
        return PsValue::fromString(s.mid(index - 1, qsizetype(std::min<int64_t>(count, s.size()))));
    }
    case PsIntrinsic::CopyArray: {
        PsValue a = args[0]->eval(f);
        int64_t n = arrLen(a);
        // CopyArray is zero-based; the count is cut to the elements left, so Copy of [1,2,3] from
        // 1 with count 5 gives [2,3].
        int64_t index = args.size() > 1 ? args[1]->evalInt(f) : 0;
        int64_t count = args.size() > 2 ? args[2]->evalInt(f) : n;
        if (index < 0)
            index = 0;
        if (index >= n || count <= 0)
            return psMakeArray({});
        count = std::min(count, n - index);
        auto& items = static_cast<PsArrayData*>(a.h)->items;
        f.rt->checkArray(f, count);
        return psMakeArray(
            std::vector<PsValue>(items.begin() + index, items.begin() + index + count));
    }
    case PsIntrinsic::SetLength: {
        // A negative length counts as 0. Strings are padded with spaces; arrays keep their first
        // items and fill the rest with the element type's init value, and the variable always
        // receives a newly built array.
        PsHeap* owner = nullptr;
        int64_t n = args[1]->evalInt(f);
        PsValue* v = args[0]->lvalue(f, &owner);
        if (n < 0)
            n = 0;
        if (argType->kind == PsTypeKind::String) {
            f.rt->checkString(f, n);
            v->str().resize(qsizetype(n), QChar(u' '));
        } else {
            f.rt->checkArray(f, n);
            std::vector<PsValue> items;
            items.reserve(size_t(n));
            int64_t old = arrLen(*v);
            for (int64_t i = 0; i < n; ++i)
                items.push_back(i < old ? static_cast<PsArrayData*>(v->h)->items[size_t(i)]
                                        : argType->base->init);
            *v = psMakeArray(std::move(items));
        }
        return {};
    }
    case PsIntrinsic::Inc:
    case PsIntrinsic::Dec: {
        int64_t by = args.size() > 1 ? args[1]->evalInt(f) : 1;
        PsValue* v = args[0]->lvalue(f, nullptr);
        // Computed in unsigned, then fitted to the variable's root type: integers wrap to their
        // width, Chars keep 16 bits, other ordinals keep the raw result.
        uint64_t r =
            id == PsIntrinsic::Inc ? uint64_t(v->i) + uint64_t(by) : uint64_t(v->i) - uint64_t(by);
        const PsType* t = argType->root();
        v->i = t->kind == PsTypeKind::Integer ? psWrap(int64_t(r), t->width)
               : t->kind == PsTypeKind::Char  ? int64_t(char16_t(r))
                                              : int64_t(r);
        return {};
    }
    case PsIntrinsic::Include:
    case PsIntrinsic::Exclude: {
        int64_t e = args[1]->evalInt(f);
        PsValue* v = args[0]->lvalue(f, nullptr);
        std::bitset<256> bits = bitsOf(*v);
        // An element outside 0 to 255 leaves the set as it was.
        if (e >= 0 && e < 256)
            bits.set(size_t(e), id == PsIntrinsic::Include);
        *v = makeSet(bits);
        return {};
    }
    case PsIntrinsic::Delete: {
        int64_t index = args[1]->evalInt(f);
        int64_t count = args[2]->evalInt(f);
        PsValue* v = args[0]->lvalue(f, nullptr);
        QString& s = v->str();
        // Only a start index inside 1 to length with a positive count changes the string; the
        // count is passed capped at the length.
        if (index >= 1 && index <= s.size() && count > 0)
            s.remove(qsizetype(index - 1), qsizetype(std::min<int64_t>(count, s.size())));
        return {};
    }
    case PsIntrinsic::Insert: {
        QString src = args[0]->evalStr(f);
        int64_t index = args[2]->evalInt(f);
        PsValue* v = args[1]->lvalue(f, nullptr);
        QString& s = v->str();
        f.rt->checkString(f, int64_t(s.size()) + src.size());
        // The index is clamped into 1 to length+1, so Insert('x', s, 99) appends.
        if (index < 1)
            index = 1;
        if (index > s.size())
            index = s.size() + 1;
        s.insert(qsizetype(index - 1), src);
        return {};
    }
    case PsIntrinsic::Raise: {
        int64_t code = args[0]->evalInt(f);
        QString msg = args[1]->evalStr(f);
        // Codes outside the range, and Stopped itself, become CustomError, so a script cannot
        // raise a fatal stop.
        if (code <= 0 || code > int64_t(PsErrorCode::CustomError) ||
            code == int64_t(PsErrorCode::Stopped))
            code = int64_t(PsErrorCode::CustomError);
        PsRuntime::fail(f, PsErrorCode(code), msg);
    }
    default:
        return {};
    }
}

// ---- statements ----------------------------------------------------------------------------

PsFlow PsStrCharSet::exec(PsFrame& f) {
    f.pos = pos;
    int64_t i = index->evalInt(f);
    int64_t c = value->evalInt(f);
    PsValue* s = str->lvalue(f, nullptr);
    // Indexes are 1-based; any position outside the string raises OutOfRange.
    if (i < 1 || i > s->str().size())
        PsRuntime::fail(f, PsErrorCode::OutOfRange, QStringLiteral("Index out of range"));
    s->str()[qsizetype(i - 1)] = QChar(char16_t(c));
    return PsFlow::Normal;
}

PsFlow PsWhile::exec(PsFrame& f) {
    f.pos = pos;
    // One tick per iteration; f.pos is reset after the body so errors in the condition report the
    // loop statement.
    while (cond->evalInt(f)) {
        f.rt->tick(f);
        if (body) {
            PsFlow fl = body->exec(f);
            if (fl == PsFlow::Break)
                break;
            if (fl == PsFlow::Exit)
                return fl;
        }
        f.pos = pos;
    }
    return PsFlow::Normal;
}

PsFlow PsRepeat::exec(PsFrame& f) {
    f.pos = pos;
    for (;;) {
        f.rt->tick(f);
        if (body) {
            PsFlow fl = body->exec(f);
            if (fl == PsFlow::Break)
                break;
            if (fl == PsFlow::Exit)
                return fl;
        }
        f.pos = pos;
        // The body runs at least once, and the loop ends when the condition becomes true.
        if (cond->evalInt(f))
            break;
    }
    return PsFlow::Normal;
}

PsFlow PsFor::exec(PsFrame& f) {
    f.pos = pos;
    int64_t a = from->evalInt(f);
    int64_t b = to->evalInt(f);
    // An empty range runs nothing and leaves the loop variable unassigned.
    if (down ? a < b : a > b)
        return PsFlow::Normal;
    for (int64_t i = a;; down ? --i : ++i) {
        // The variable is written every iteration. The loop stops by comparing with b before
        // stepping, so a bound at either end of the int64 range never steps past it.
        var->lvalue(f, nullptr)->i = i;
        f.rt->tick(f);
        if (body) {
            PsFlow fl = body->exec(f);
            if (fl == PsFlow::Break)
                break;
            if (fl == PsFlow::Exit)
                return fl;
        }
        if (i == b)
            break;
    }
    return PsFlow::Normal;
}

PsFlow PsCase::exec(PsFrame& f) {
    f.pos = pos;
    // String cases need exact text; ordinal cases match a value inside any label's lo..hi. The
    // first matching branch runs, otherwise the else part.
    if (strings) {
        QString s = sel->evalStr(f);
        for (auto& br : branches)
            for (auto& l : br.labels)
                if (l.lo.str() == s)
                    return br.body ? br.body->exec(f) : PsFlow::Normal;
    } else {
        int64_t v = sel->evalInt(f);
        for (auto& br : branches)
            for (auto& l : br.labels)
                if (v >= l.lo.i && v <= l.hi.i)
                    return br.body ? br.body->exec(f) : PsFlow::Normal;
    }
    return els ? els->exec(f) : PsFlow::Normal;
}

PsFlow PsTryExcept::exec(PsFrame& f) {
    f.pos = pos;
    PsError caught;
    try {
        return body ? body->exec(f) : PsFlow::Normal;
    } catch (PsError& e) {
        // Fatal errors pass straight through, so a stop cannot be caught.
        if (e.fatal)
            throw;
        caught = std::move(e);
    } catch (const std::bad_alloc&) {
        caught = PsError{PsErrorCode::OutOfMemory, {}, f.proc, f.pos, false};
    }
    // The error being handled by an enclosing handler is saved and restored by Restore on any
    // exit, so ExceptionType and re-raise see the right error again after a nested try.
    PsError saved = std::move(f.rt->current);
    // With typed handlers, the first whose class the exception's class derives from runs, with the
    // object stored in its variable slot; if none matches, the else part runs or the error is
    // rethrown.
    if (!handlers.empty()) {
        PsExceptionObject* object = f.rt->exceptionOf(caught);
        f.rt->current = caught;
        struct Restore {
            PsRuntime& rt;
            PsError& saved;
            ~Restore() { rt.current = std::move(saved); }
        } restore{*f.rt, saved};
        const PsClassInfo* cls = psClassByIndex(*f.rt->program, object->classIndex);
        for (const PsExceptHandler& h : handlers) {
            if (!cls || !cls->inheritsFrom(h.cls))
                continue;
            if (h.slot >= 0)
                f.slots[h.slot] = PsValue::object(object, object->classIndex);
            return h.body ? h.body->exec(f) : PsFlow::Normal;
        }
        if (elseBody)
            return elseBody->exec(f);
        throw caught;
    }
    f.rt->current = std::move(caught);
    struct Restore {
        PsRuntime& rt;
        PsError& saved;
        ~Restore() { rt.current = std::move(saved); }
    } restore{*f.rt, saved};
    // A plain except block handles every non-fatal error.
    return handler ? handler->exec(f) : PsFlow::Normal;
}

PsFlow PsTryFinally::exec(PsFrame& f) {
    f.pos = pos;
    PsFlow fl;
    try {
        fl = body ? body->exec(f) : PsFlow::Normal;
    } catch (PsError& e) {
        // On a non-fatal error the finally block runs and then the error is rethrown, unless the
        // finally block itself breaks or exits, which drops the error.
        if (!e.fatal && fin) {
            PsError keep = std::move(e);
            PsFlow ff = fin->exec(f);
            if (ff != PsFlow::Normal)
                return ff;
            throw keep;
        }
        throw;
    }
    if (fin) {
        PsFlow ff = fin->exec(f);
        if (ff != PsFlow::Normal)
            return ff;
    }
    return fl;
}

PsFlow PsRaise::exec(PsFrame& f) {
    f.pos = pos;
    if (object) {
        PsValue v = object->eval(f);
        if (!v.objectPtr())
            PsRuntime::fail(f, PsErrorCode::NullPointerException);
        PsExceptionObject* e = f.rt->checkedException(v.p);
        if (!e)
            PsRuntime::fail(f, PsErrorCode::TypeMismatch,
                            QStringLiteral("Not an exception object"));
        // Raising an object carries its message and the object itself, so a handler receives that
        // same object.
        PsError error{PsErrorCode::CustomError, e->message, f.proc, f.pos, false};
        error.object = e;
        throw error;
    }
    if (!message) {
        // A bare raise re-raises only inside a handler; current is cleared to NoError once
        // handlers are left.
        if (f.rt->current.code == PsErrorCode::NoError)
            PsRuntime::fail(f, PsErrorCode::CustomError,
                            QStringLiteral("Re-raise outside an exception handler"));
        PsError again = f.rt->current;
        // A handler may have changed the object's message on the way.
        if (PsExceptionObject* e = f.rt->checkedException(again.object);
            e && (again.code == PsErrorCode::Exception || again.code == PsErrorCode::CustomError))
            again.param = e->message;
        throw again;
    }
    PsRuntime::fail(f, PsErrorCode::CustomError, message->evalStr(f));
}

PsFlow PsWith::exec(PsFrame& f) {
    f.pos = pos;
    if (byRef) {
        PsHeap* owner = nullptr;
        PsValue* loc = target->lvalue(f, &owner);
        PsValue ref;
        ref.kind = PsKind::Ref;
        ref.r.target = loc;
        ref.r.owner = owner;
        if (owner)
            ++owner->refs;
        // The slot holds a Ref to the target so member writes reach it, or a copy when not by
        // reference; it is cleared after the body to release the reference.
        f.slots[slot] = std::move(ref);
    } else {
        f.slots[slot] = target->eval(f);
    }
    PsFlow fl = body ? body->exec(f) : PsFlow::Normal;
    f.slots[slot] = PsValue();
    return fl;
}
