/*
 * Decides how Pascal Script types relate and inserts the conversion nodes that make one type
 * usable as another. `identical` compares two types structurally by kind. `convertible` decides
 * implicit compatibility, using that equality as its first test. `coerce` and `typecast` build on
 * these checks: they report mismatches, then wrap the expression in a `PsConvert` node, retype it
 * in place or swap in a constant, and they fold the result when the input was constant.
 * `coerceArgs` applies `coerce` parameter by parameter to a call, fills in defaults and checks var
 * parameters. `asSet` settles a bracket literal that could be either a set or an array.
 */
#include "platform/pascalscript/PsCompilerInternal.h"

// ---- type compatibility and conversions ---------------------------------------------------

bool PsParser::identical(const PsType* a, const PsType* b) const {
    // Same pointer is the fast path; otherwise the kinds must match before the per-kind rules
    // below apply.
    if (a == b)
        return true;
    if (a->kind != b->kind)
        return false;
    switch (a->kind) {
    case PsTypeKind::Integer:
        // Integer types compare only the width of their root, so two subranges with different
        // bounds over the same root width count as identical.
        return a->root()->width == b->root()->width;
    case PsTypeKind::Boolean:
    case PsTypeKind::Char:
    case PsTypeKind::String:
    case PsTypeKind::Variant:
        return true;
    case PsTypeKind::Enum:
        // Enumerations match by root type, so a subrange of an enum is identical to the enum
        // itself.
        return a->root() == b->root();
    case PsTypeKind::Float:
        return a->floatKind == b->floatKind;
    case PsTypeKind::DynArray:
    case PsTypeKind::Set:
        // Dynamic arrays and sets compare only their element types, recursively.
        return identical(a->base, b->base);
    case PsTypeKind::Class:
        return a->cls == b->cls;
    default:
        // Records, static arrays and other kinds reach here and are identical only by pointer,
        // which was already tested above.
        return false;
    }
}

// `e` may be null; it is consulted only for a one-character string constant going to Char and for
// an array constructor going to a dynamic array.
bool PsParser::convertible(const PsType* from, const PsExpr* e, const PsType* to) const {
    if (identical(from, to))
        return true;
    switch (to->kind) {
    case PsTypeKind::Integer:
        return from->kind == PsTypeKind::Integer || from->kind == PsTypeKind::Variant;
    case PsTypeKind::Float:
        return from->isNumeric() || from->kind == PsTypeKind::Variant;
    case PsTypeKind::String:
        return isStringy(from) || from->kind == PsTypeKind::Variant;
    case PsTypeKind::Char:
        // A string converts to Char only when it is a constant of exactly one character, e.g. 'A'
        // but not 'AB' or a string variable.
        return from->kind == PsTypeKind::Variant ||
               (from->kind == PsTypeKind::String && e && e->isConst() &&
                static_cast<const PsConstExpr*>(e)->value.str().size() == 1);
    case PsTypeKind::Boolean:
        return from->kind == PsTypeKind::Variant;
    case PsTypeKind::Enum:
        return from->root() == to->root() || from->kind == PsTypeKind::Variant;
    case PsTypeKind::Variant:
        // Variant takes any value except records, static or dynamic arrays, sets, class references
        // and void.
        return from->kind != PsTypeKind::Record && from->kind != PsTypeKind::StaticArray &&
               from->kind != PsTypeKind::Set && from->kind != PsTypeKind::Void &&
               from->kind != PsTypeKind::ClassRef && from->kind != PsTypeKind::DynArray;
    case PsTypeKind::Class:
        // Only nil or a subclass instance converts to a class type, so downcasts need an explicit
        // typecast.
        return from->kind == PsTypeKind::Nil ||
               (from->kind == PsTypeKind::Class && from->cls->inheritsFrom(to->cls));
    case PsTypeKind::Proc: {
        if (from->kind == PsTypeKind::Nil)
            return true;
        // Procedural types need the same parameter count, the same presence and identity of a
        // result, and per parameter the same by-ref passing and an identical type.
        if (from->kind != PsTypeKind::Proc || !from->sig || !to->sig ||
            from->sig->params.size() != to->sig->params.size() ||
            bool(from->sig->result) != bool(to->sig->result) ||
            (from->sig->result && !identical(from->sig->result, to->sig->result)))
            return false;
        for (size_t i = 0; i < to->sig->params.size(); ++i) {
            const PsParam &x = from->sig->params[i], &y = to->sig->params[i];
            if (x.byRef() != y.byRef() || !identical(x.type, y.type))
                return false;
        }
        return true;
    }
    case PsTypeKind::DynArray:
        if (from->kind == PsTypeKind::Nil)
            return true;
        if (from->kind == PsTypeKind::StaticArray)
            return identical(from->base, to->base);
        // A value typed ArrayOfConst becomes a dynamic array only when it is a literal array
        // constructor, whose items `coerce` then converts one by one.
        if (from->kind == PsTypeKind::ArrayOfConst && dynamic_cast<const PsArrayCtor*>(e))
            return true;
        return false;
    case PsTypeKind::ArrayOfConst:
        return from->kind == PsTypeKind::ArrayOfConst;
    case PsTypeKind::Set:
        // Sets accept the empty set, a set over the same root element type, or any integer-based
        // set into an integer-based set.
        return from == reg_.tEmptySet ||
               (from->kind == PsTypeKind::Set && from->base->root() == to->base->root()) ||
               (from->kind == PsTypeKind::Set && from->base->kind == PsTypeKind::Integer &&
                to->base->kind == PsTypeKind::Integer);
    default:
        return false;
    }
}

// Turns a bracket constructor still flagged `maybeSet` into a `PsSetCtor`; any other expression is
// returned unchanged. Every item must share the element root type, or both must be integers. If
// every item is constant, the whole set is evaluated at once with `foldFrame_` and becomes a
// constant.
PsExprP PsParser::asSet(PsExprP e) {
    auto* arr = dynamic_cast<PsArrayCtor*>(e.get());
    if (!arr || !arr->maybeSet)
        return e;
    auto ctor = std::make_unique<PsSetCtor>();
    const PsType* elem = arr->type->base;
    bool allConst = true;
    for (auto& item : arr->items) {
        if (item->type->root() != elem &&
            !(elem->kind == PsTypeKind::Integer && item->type->kind == PsTypeKind::Integer))
            errorAt(arr->line, arr->col, QStringLiteral("Type mismatch"));
        allConst = allConst && item->isConst();
        // Each item becomes a single-element range, so its upper bound is null.
        ctor->ranges.push_back({std::move(item), nullptr});
    }
    ctor->type = arr->type;
    ctor->line = arr->line;
    ctor->col = arr->col;
    PsExprP r = std::move(ctor);
    if (allConst)
        return constExpr(r->eval(foldFrame_), r->type);
    return r;
}

PsExprP PsParser::coerce(PsExprP e, const PsType* t, int line, int col, bool explicitCast) {
    (void)explicitCast;
    // An ambiguous bracket literal is settled by the target: a set target builds a set; any other
    // target turns it into array of const, so `convertible` sees ArrayOfConst.
    if (auto* arr = dynamic_cast<PsArrayCtor*>(e.get()); arr && arr->maybeSet) {
        if (t->kind == PsTypeKind::Set) {
            e = asSet(std::move(e));
        } else {
            arr->maybeSet = false;
            arr->type = reg_.tArrayOfConst;
        }
    }
    const PsType* from = e->type;
    if (from->kind == PsTypeKind::Void)
        errorAt(line, col, QStringLiteral("Expression has no value"));
    if (!convertible(from, e.get(), t))
        errorAt(line, col,
                QStringLiteral("Type mismatch: %1 cannot be used as %2")
                    .arg(psTypeName(from), psTypeName(t)));
    // Constness is read before `wrap` moves `e` into the node; `wrap` folds the new node only when
    // its input was constant.
    bool c = e->isConst();
    auto wrap = [&](PsConv conv) -> PsExprP {
        auto x = std::make_unique<PsConvert>(std::move(e), conv, t);
        x->line = line;
        x->col = col;
        setHeight(x.get(), {x->a.get()});
        PsExprP r = std::move(x);
        return c ? fold(std::move(r)) : std::move(r);
    };
    // Any non-Variant target reads a Variant through one FromVariant node, before the per-kind
    // rules.
    if (from->kind == PsTypeKind::Variant && t->kind != PsTypeKind::Variant)
        return wrap(PsConv::FromVariant);
    switch (t->kind) {
    case PsTypeKind::Integer: {
        PsIntWidth tw = t->root()->width, fw = from->root()->width;
        // Widening needs no node: same width, anything to S64, or a narrower width to a wider one.
        // For example U8 to S32 passes through, while S32 to U8 or U32 to S32 gets a Wrap node.
        if (tw == fw || tw == PsIntWidth::S64)
            break;
        if (tw == PsIntWidth::U32 && (fw == PsIntWidth::U8 || fw == PsIntWidth::U16))
            break;
        if (tw == PsIntWidth::S32 && (fw == PsIntWidth::U8 || fw == PsIntWidth::U16 ||
                                      fw == PsIntWidth::S8 || fw == PsIntWidth::S16))
            break;
        if (tw == PsIntWidth::S16 && (fw == PsIntWidth::U8 || fw == PsIntWidth::S8))
            break;
        if (tw == PsIntWidth::U16 && fw == PsIntWidth::U8)
            break;
        return wrap(PsConv::Wrap);
    }
    case PsTypeKind::Float:
        if (from->kind == PsTypeKind::Integer) {
            // Integer to float goes through IntToFloat, then RoundFloat for Single or Currency.
            // `c` is refreshed because `e` is now the (possibly folded) conversion node.
            e = wrap(PsConv::IntToFloat);
            c = e->isConst();
            if (t->floatKind == PsFloatKind::Single || t->floatKind == PsFloatKind::Currency)
                return wrap(PsConv::RoundFloat);
            return e;
        }
        // Between float kinds, only a Single or Currency target of a different kind gets rounded;
        // other float targets keep the value unchanged.
        if ((t->floatKind == PsFloatKind::Single || t->floatKind == PsFloatKind::Currency) &&
            from->floatKind != t->floatKind)
            return wrap(PsConv::RoundFloat);
        break;
    case PsTypeKind::String:
        if (from->kind == PsTypeKind::Char)
            return wrap(PsConv::CharToStr);
        break;
    case PsTypeKind::Char:
        // `convertible` only lets a one-character string constant reach here, so the first
        // character is read directly from the constant.
        if (from->kind == PsTypeKind::String)
            return constExpr(
                PsValue::fromChar(static_cast<PsConstExpr*>(e.get())->value.str().at(0).unicode()),
                t);
        break;
    case PsTypeKind::Variant:
        if (from->kind == PsTypeKind::Nil)
            return constExpr(PsValue::nilObject(), t);
        if (from->kind == PsTypeKind::Char) // a character in a Variant is text
            return wrap(PsConv::CharToStr);
        break;
    case PsTypeKind::Class:
        if (from->kind == PsTypeKind::Nil)
            return constExpr(PsValue::nilObject(), t);
        break;
    case PsTypeKind::Proc:
        // A nil procedure value is a Proc value with `aux` -1, the same default that `parseType`
        // gives procedural types.
        if (from->kind == PsTypeKind::Nil) {
            PsValue v;
            v.kind = PsKind::Proc;
            v.aux = -1;
            return constExpr(v, t);
        }
        break;
    case PsTypeKind::DynArray:
        if (from->kind == PsTypeKind::Nil)
            return constExpr(psMakeArray({}), t);
        if (from->kind == PsTypeKind::StaticArray)
            return wrap(PsConv::StaticToDyn);
        // An array constructor is converted item by item into the element type and then retyped in
        // place, with no conversion node.
        if (auto* arr = dynamic_cast<PsArrayCtor*>(e.get())) {
            for (auto& item : arr->items)
                item = coerce(std::move(item), t->base, line, col);
            arr->type = t;
            return e;
        }
        break;
    case PsTypeKind::ArrayOfConst:
        // For array of const, each item is converted to Variant and the constructor keeps its own
        // type.
        if (auto* arr = dynamic_cast<PsArrayCtor*>(e.get())) {
            for (auto& item : arr->items)
                item = coerce(std::move(item), reg_.tVariant, line, col);
            return e;
        }
        break;
    case PsTypeKind::Set:
        if (from == reg_.tEmptySet || from != t) {
            // Same bits; only the static type changes.
            if (auto* k = dynamic_cast<PsConstExpr*>(e.get())) {
                k->type = t;
                return e;
            }
            // A non-constant set expression has its type overwritten in place rather than being
            // wrapped.
            e->type = t;
        }
        break;
    default:
        break;
    }
    return e;
}

// Handles explicit casts. Ordinal to ordinal becomes an Ordinal conversion, e.g. Char(65) or
// Integer(enumValue), and any string to Char becomes StrToChar. Class to class becomes ObjCast,
// and nil to a class becomes a nil constant. Integer to String is rejected outright. Anything else
// that is implicitly convertible goes through `coerce`.
PsExprP PsParser::typecast(const PsType* t, PsExprP e, int line, int col) {
    const PsType* from = e->type;
    bool c = e->isConst();
    auto make = [&](PsConv conv) -> PsExprP {
        auto x = std::make_unique<PsConvert>(std::move(e), conv, t);
        x->line = line;
        x->col = col;
        setHeight(x.get(), {x->a.get()});
        PsExprP r = std::move(x);
        return c ? fold(std::move(r)) : std::move(r);
    };
    if (t->isOrdinal() && from->isOrdinal())
        return make(PsConv::Ordinal);
    if (t->kind == PsTypeKind::Char && from->kind == PsTypeKind::String)
        return make(PsConv::StrToChar);
    if (t->kind == PsTypeKind::Class && from->kind == PsTypeKind::Class) {
        // The object cast node is built directly, with no source position and no folding, unlike
        // the nodes made by `make`.
        auto x = std::make_unique<PsConvert>(std::move(e), PsConv::ObjCast, t);
        return x;
    }
    if (t->kind == PsTypeKind::Class && from->kind == PsTypeKind::Nil)
        return constExpr(PsValue::nilObject(), t);
    if (t->kind == PsTypeKind::String && from->kind == PsTypeKind::Integer)
        errorAt(line, col, QStringLiteral("Invalid typecast"));
    if (convertible(from, e.get(), t))
        return coerce(std::move(e), t, line, col, true);
    errorAt(line, col, QStringLiteral("Invalid typecast"));
}

// Rejects calls with more arguments than parameters or fewer than `requiredCount()`. It then walks
// every parameter: absent trailing arguments take their default as a constant, by-ref parameters
// need a matching variable, and value parameters go through `coerce`.
void PsParser::coerceArgs(const PsSignature& sig, std::vector<PsExprP>& args, int line, int col,
                          const QString& name) {
    if (args.size() > sig.params.size() || int(args.size()) < sig.requiredCount())
        errorAt(line, col,
                QStringLiteral("Invalid number of parameters in call to '%1'").arg(name));
    for (size_t i = 0; i < sig.params.size(); ++i) {
        const PsParam& p = sig.params[i];
        if (i >= args.size()) {
            // This is reached only for positions past the supplied arguments, which the count
            // check limits to positions from `requiredCount()` on.
            args.push_back(constExpr(p.defaultValue, p.type));
            continue;
        }
        // A line or column of 0 counts as unknown, so the call's position is used for the error
        // instead.
        int l = args[i]->line ? args[i]->line : line, c = args[i]->col ? args[i]->col : col;
        if (p.byRef()) {
            // A by-ref argument must be assignable and not a constant node; value conversions are
            // never applied to it.
            if (!args[i]->assignable() || dynamic_cast<PsConstExpr*>(args[i].get()))
                errorAt(line, col,
                        QStringLiteral("Variable required for parameter '%1' of '%2'")
                            .arg(p.name, name));
            // By-ref types must be identical. A Variant formal skips this test, but the next check
            // then requires the actual argument to be a Variant too.
            if (!identical(args[i]->type, p.type) && p.type->kind != PsTypeKind::Variant)
                errorAt(
                    line, col,
                    QStringLiteral("Types of actual and formal var parameters must be identical"));
            if (p.type->kind == PsTypeKind::Variant && args[i]->type->kind != PsTypeKind::Variant)
                errorAt(
                    line, col,
                    QStringLiteral("Types of actual and formal var parameters must be identical"));
            continue;
        }
        args[i] = coerce(std::move(args[i]), p.type, l, c);
    }
}
