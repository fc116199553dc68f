/*
 * Turns a resolved call target and its argument expressions into typed call nodes: calls to script
 * routines, a chosen overload of a native routine, object method and constructor calls, and
 * intrinsics. Arguments are converted through coerceArgs, coerce and toStr, and problems are
 * reported with errorAt at the call position. Intrinsics are checked and typed case by case; when
 * one of the pure ones gets only constant arguments it is evaluated at once with foldFrame_ and
 * replaced by a constant.
 */
#include "platform/pascalscript/PsCompilerInternal.h"

// ---- calls: overload choice, routine/method calls and intrinsics ----------------------------

static int matchScore(const PsType* from, const PsType* to) {
    // The same type object scores 3, the same kind 2, anything else 1; for example an Integer
    // argument scores 3 against Integer, 2 against Int64 and 1 against Double.
    if (from == to)
        return 3;
    if (from->kind == to->kind)
        return 2;
    return 1;
}

PsExprP PsParser::callOperand(Operand& op, std::vector<PsExprP> args, int line, int col) {
    switch (op.kind) {
    case Operand::Routine: {
        PsRoutine* r = op.routine;
        coerceArgs(r->sig, args, line, col, r->name);
        auto call = std::make_unique<PsScriptCall>();
        call->routine = r;
        // hops is the current scope's level minus the routine's level plus one; for example a call
        // from a level-2 scope to a level-2 routine gives 1.
        call->hops = scopes_.back().level - (r->level - 1);
        call->args = std::move(args);
        call->type = r->sig.result ? r->sig.result : reg_.tVoid;
        call->line = line;
        call->col = col;
        setHeight(call.get(), call->args);
        return call;
    }
    case Operand::Natives: {
        const PsNativeRoutine* best = nullptr;
        int bestScore = -1;
        for (const PsNativeRoutine* n : *op.natives) {
            const auto& ps = n->sig.params;
            // Candidates need at least the required count and no more than the total count of
            // parameters.
            if (args.size() > ps.size() || int(args.size()) < n->sig.requiredCount())
                continue;
            int score = 0;
            bool ok = true;
            for (size_t i = 0; i < args.size() && ok; ++i) {
                // A var parameter needs an assignable argument of identical type unless the
                // parameter is Variant; other parameters only need the argument to be convertible.
                if (ps[i].byRef())
                    ok = args[i]->assignable() && (identical(args[i]->type, ps[i].type) ||
                                                   ps[i].type->kind == PsTypeKind::Variant);
                else
                    ok = convertible(args[i]->type, args[i].get(), ps[i].type);
                if (ok)
                    score += matchScore(args[i]->type, ps[i].type);
            }
            // Only a strictly higher total replaces the best, so on a tie the earlier-registered
            // overload wins.
            if (ok && score > bestScore) {
                best = n;
                bestScore = score;
            }
        }
        if (!best) {
            // With one candidate, coerceArgs below reports which argument failed instead of a
            // generic overload message.
            if (op.natives->size() == 1)
                best = op.natives->front(); // report the precise problem below
            else
                errorAt(line, col,
                        QStringLiteral("There is no overloaded version of '%1' that can be called "
                                       "with these arguments")
                            .arg(op.natives->front()->name));
        }
        coerceArgs(best->sig, args, line, col, best->name);
        auto call = std::make_unique<PsNativeCall>();
        call->native = best;
        call->args = std::move(args);
        call->type = best->sig.result ? best->sig.result : reg_.tVoid;
        call->line = line;
        call->col = col;
        setHeight(call.get(), call->args);
        return call;
    }
    case Operand::Method: {
        coerceArgs(op.method->sig, args, line, col, op.method->name);
        if (op.method->constructor && op.expr) {
            // obj.Create(...) is not supported: constructors are called on the class.
            errorAt(line, col, QStringLiteral("Constructor must be called on a class"));
        }
        auto call = std::make_unique<PsMethodCall>();
        call->obj = std::move(op.expr);
        call->owner = op.owner;
        call->method = op.method;
        call->createdClass = op.createdClass;
        call->args = std::move(args);
        // A constructor's result is the created class's instance type, not its signature result.
        if (op.method->constructor)
            call->type = op.createdClass->type;
        else
            call->type = op.method->sig.result ? op.method->sig.result : reg_.tVoid;
        call->line = line;
        call->col = col;
        setHeight(call.get(), call->args, call->obj.get());
        return call;
    }
    case Operand::Intrinsic:
        return callIntrinsic(op.intrinsic, op.name, std::move(args), line, col);
    default:
        errorAt(line, col, QStringLiteral("Routine expected"));
    }
}

PsExprP PsParser::callIntrinsic(PsIntrinsic id, const QString& name, std::vector<PsExprP> args,
                                int line, int col) {
    auto e = std::make_unique<PsIntrinsicExpr>();
    e->id = id;
    e->line = line;
    e->col = col;
    // Checks the argument count against an inclusive range.
    auto argc = [&](size_t lo, size_t hi) {
        if (args.size() < lo || args.size() > hi)
            errorAt(line, col,
                    QStringLiteral("Invalid number of parameters in call to '%1'").arg(name));
    };
    auto needVar = [&](size_t i) {
        // Constants are rejected even when they would otherwise pass the assignable check.
        if (!args[i]->assignable() || args[i]->readOnly ||
            dynamic_cast<PsConstExpr*>(args[i].get()))
            errorAt(line, col, QStringLiteral("Variable required"));
    };
    auto isArray = [](const PsType* t) {
        return t->kind == PsTypeKind::DynArray || t->kind == PsTypeKind::StaticArray ||
               t->kind == PsTypeKind::ArrayOfConst;
    };
    const PsType* t0 = args.empty() ? nullptr : args[0]->type;
    switch (id) {
    case PsIntrinsic::Length:
        argc(1, 1);
        // Length of a Char is always 1 and of a static array its fixed length, both folded here; a
        // Variant is measured as a string.
        if (t0->kind == PsTypeKind::Char)
            return constExpr(PsValue::fromInt(1), reg_.tInteger);
        if (t0->kind == PsTypeKind::StaticArray)
            return constExpr(PsValue::fromInt(t0->length()), reg_.tInteger);
        if (t0->kind == PsTypeKind::Variant)
            args[0] = toStr(std::move(args[0]), line, col), t0 = reg_.tString;
        if (t0->kind != PsTypeKind::String && !isArray(t0))
            errorAt(line, col, QStringLiteral("String or array expected"));
        e->type = reg_.tInteger;
        break;
    case PsIntrinsic::SetLength:
        argc(2, 2);
        needVar(0);
        if (t0->kind != PsTypeKind::String && t0->kind != PsTypeKind::DynArray)
            errorAt(line, col, QStringLiteral("String or dynamic array variable expected"));
        // argType records the target's type so the run-time step knows whether it resizes a string
        // or an array.
        args[1] = coerce(std::move(args[1]), reg_.tInt64, line, col);
        e->argType = t0;
        e->type = reg_.tVoid;
        break;
    case PsIntrinsic::Copy:
        argc(2, 3);
        // Copy on a dynamic array becomes CopyArray with the same array type; any other first
        // argument is converted to a string.
        if (t0->kind == PsTypeKind::DynArray) {
            e->id = PsIntrinsic::CopyArray;
            e->type = t0;
        } else {
            args[0] = toStr(std::move(args[0]), line, col);
            e->type = reg_.tString;
        }
        for (size_t i = 1; i < args.size(); ++i)
            args[i] = coerce(std::move(args[i]), reg_.tInt64, line, col);
        break;
    case PsIntrinsic::Low:
    case PsIntrinsic::High: {
        argc(1, 1);
        const PsType* t = t0;
        bool isTypeArg = false;
        (void)isTypeArg;
        // A static array yields its index bounds typed as its index type; an ordinal type yields
        // lo or hi cast back to that type, so High(Byte) is 255 typed Byte; strings and other
        // arrays are measured at run time as Integer.
        if (t->kind == PsTypeKind::StaticArray)
            return constExpr(PsValue::fromInt(id == PsIntrinsic::Low ? t->lo : t->hi), t->index);
        if (t->isOrdinal()) {
            PsValue v = PsValue::fromInt(id == PsIntrinsic::Low ? t->lo : t->hi);
            PsExprP k = constExpr(v, t);
            return typecast(t, std::move(k), line, col);
        }
        if (t->kind != PsTypeKind::String && !isArray(t))
            errorAt(line, col, QStringLiteral("Array or ordinal type expected"));
        e->type = reg_.tInteger;
        break;
    }
    case PsIntrinsic::Inc:
    case PsIntrinsic::Dec:
        argc(1, 2);
        needVar(0);
        // Boolean is ordinal but cannot be incremented or decremented.
        if (!t0->isOrdinal() || t0->kind == PsTypeKind::Boolean)
            errorAt(line, col, QStringLiteral("Ordinal variable expected"));
        if (args.size() > 1)
            args[1] = coerce(std::move(args[1]), reg_.tInt64, line, col);
        e->argType = t0;
        e->type = reg_.tVoid;
        break;
    case PsIntrinsic::Ord:
        argc(1, 1);
        if (!t0->isOrdinal())
            errorAt(line, col, QStringLiteral("Ordinal type required"));
        // An integer argument keeps its root() type; every other ordinal gives Integer.
        e->type = t0->kind == PsTypeKind::Integer ? t0->root() : reg_.tInteger;
        break;
    case PsIntrinsic::Chr:
        argc(1, 1);
        args[0] = coerce(std::move(args[0]), reg_.tInt64, line, col);
        e->type = reg_.tChar;
        break;
    case PsIntrinsic::Succ:
    case PsIntrinsic::Pred:
        argc(1, 1);
        if (!t0->isOrdinal())
            errorAt(line, col, QStringLiteral("Ordinal type required"));
        e->type = t0;
        break;
    case PsIntrinsic::Assigned:
        argc(1, 1);
        // Only classes, procedures, dynamic arrays and Variants can be tested with Assigned.
        if (t0->kind != PsTypeKind::Class && t0->kind != PsTypeKind::Proc &&
            t0->kind != PsTypeKind::DynArray && t0->kind != PsTypeKind::Variant)
            errorAt(line, col, QStringLiteral("Object or procedure expected"));
        e->type = reg_.tBoolean;
        break;
    case PsIntrinsic::Include:
    case PsIntrinsic::Exclude:
        argc(2, 2);
        needVar(0);
        if (t0->kind != PsTypeKind::Set)
            errorAt(line, col, QStringLiteral("Set variable expected"));
        // The element is coerced to the set's base type.
        args[1] = coerce(std::move(args[1]), t0->base, line, col);
        e->type = reg_.tVoid;
        break;
    case PsIntrinsic::Delete:
        argc(3, 3);
        needVar(0);
        if (t0->kind != PsTypeKind::String)
            errorAt(line, col, QStringLiteral("String variable expected"));
        args[1] = coerce(std::move(args[1]), reg_.tInt64, line, col);
        args[2] = coerce(std::move(args[2]), reg_.tInt64, line, col);
        e->type = reg_.tVoid;
        break;
    case PsIntrinsic::Insert:
        argc(3, 3);
        // In Insert the target variable is the second argument; the inserted value is the first
        // and is converted to a string.
        needVar(1);
        if (args[1]->type->kind != PsTypeKind::String)
            errorAt(line, col, QStringLiteral("String variable expected"));
        args[0] = toStr(std::move(args[0]), line, col);
        args[2] = coerce(std::move(args[2]), reg_.tInt64, line, col);
        e->type = reg_.tVoid;
        break;
    case PsIntrinsic::Odd:
        argc(1, 1);
        args[0] = coerce(std::move(args[0]), reg_.tInt64, line, col);
        e->type = reg_.tBoolean;
        break;
    case PsIntrinsic::Abs:
    case PsIntrinsic::Sqr:
        argc(1, 1);
        // A Variant is treated as Extended, so Abs or Sqr of it uses the float form.
        if (t0->kind == PsTypeKind::Variant)
            args[0] = coerce(std::move(args[0]), reg_.tExtended, line, col), t0 = reg_.tExtended;
        if (t0->kind == PsTypeKind::Float) {
            e->id = id == PsIntrinsic::Abs ? PsIntrinsic::AbsFloat : PsIntrinsic::SqrFloat;
            e->type = reg_.tExtended;
        } else if (t0->kind == PsTypeKind::Integer) {
            // Integer results take their type from intResult over the argument's type.
            e->type = intResult(t0, t0);
        } else {
            errorAt(line, col, QStringLiteral("Number expected"));
        }
        break;
    case PsIntrinsic::ExceptionType:
        argc(0, 0);
        // The type comes from the TScriptError enum built in the registry constructor.
        e->type = reg_.typeNames.value(QStringLiteral("TSCRIPTERROR"));
        break;
    case PsIntrinsic::ExceptionParam:
        argc(0, 0);
        e->type = reg_.tString;
        break;
    case PsIntrinsic::Raise:
        argc(2, 2);
        args[0] = coerce(std::move(args[0]), reg_.typeNames.value(QStringLiteral("TSCRIPTERROR")),
                         line, col);
        args[1] = toStr(std::move(args[1]), line, col);
        e->type = reg_.tVoid;
        break;
    default:
        errorAt(line, col, QStringLiteral("Unknown identifier '%1'").arg(name));
    }
    // At least one argument is needed, so zero-argument intrinsics never fold.
    bool allConst = !args.empty();
    for (auto& a : args)
        allConst = allConst && a->isConst();
    e->args = std::move(args);
    setHeight(e.get(), e->args);
    PsExprP r = std::move(e);
    // pure tests the id as called, so Copy on an array (now CopyArray) and Abs or Sqr on floats
    // (now AbsFloat or SqrFloat) can fold too.
    bool pure = id == PsIntrinsic::Ord || id == PsIntrinsic::Chr || id == PsIntrinsic::Succ ||
                id == PsIntrinsic::Pred || id == PsIntrinsic::Odd || id == PsIntrinsic::Abs ||
                id == PsIntrinsic::Sqr || id == PsIntrinsic::Length || id == PsIntrinsic::Copy;
    if (allConst && pure) {
        try {
            // A run-time error raised while folding becomes a compile error at the call position.
            return constExpr(r->eval(foldFrame_), r->type);
        } catch (const PsError& err) {
            errorAt(line, col, err.text());
        }
    }
    return r;
}
