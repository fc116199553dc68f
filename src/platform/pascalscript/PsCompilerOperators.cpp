/*
 * Turns one infix operator and two typed operands into a typed expression node. The token or
 * keyword is first mapped to a PsOp, and then categories are tried in a fixed order: set
 * membership, Variant, set operations, strings, Boolean logic, ordinal and object comparison,
 * floating arithmetic, and finally integer arithmetic. Every successful path ends in done, which
 * stamps the result type, position and height, and folds the node at once when both operands are
 * constant. Any combination that no category accepts throws a CompileError through mismatch.
 */
#include "platform/pascalscript/PsCompilerInternal.h"

// ---- binary operators ----------------------------------------------------------------------

PsExprP PsParser::binary(PsTok k, const QString& kw, PsExprP a, PsExprP b, int line, int col) {
    // These are the operand types on entry, and mismatch reports them. ta and tb change later only
    // in the Variant-to-string case.
    const PsType* ta = a->type;
    const PsType* tb = b->type;
    if (ta->kind == PsTypeKind::Void || tb->kind == PsTypeKind::Void)
        errorAt(line, col, QStringLiteral("Expression has no value"));
    // Every token or keyword not listed below is taken as IN, so callers must pass only the
    // operators handled here.
    PsOp op;
    if (k == PsTok::Plus)
        op = PsOp::Add;
    else if (k == PsTok::Minus)
        op = PsOp::Sub;
    else if (k == PsTok::Star)
        op = PsOp::Mul;
    else if (k == PsTok::Slash)
        op = PsOp::FDiv;
    else if (k == PsTok::Eq)
        op = PsOp::Eq;
    else if (k == PsTok::Ne)
        op = PsOp::Ne;
    else if (k == PsTok::Lt)
        op = PsOp::Lt;
    else if (k == PsTok::Le)
        op = PsOp::Le;
    else if (k == PsTok::Gt)
        op = PsOp::Gt;
    else if (k == PsTok::Ge)
        op = PsOp::Ge;
    else if (kw == QLatin1String("DIV"))
        op = PsOp::IDiv;
    else if (kw == QLatin1String("MOD"))
        op = PsOp::Mod;
    else if (kw == QLatin1String("AND"))
        op = PsOp::And;
    else if (kw == QLatin1String("OR"))
        op = PsOp::Or;
    else if (kw == QLatin1String("XOR"))
        op = PsOp::Xor;
    else if (kw == QLatin1String("SHL"))
        op = PsOp::Shl;
    else if (kw == QLatin1String("SHR"))
        op = PsOp::Shr;
    else
        op = PsOp::In;
    // The six relational operators. Most categories below treat them apart from arithmetic.
    bool cmp = op == PsOp::Eq || op == PsOp::Ne || op == PsOp::Lt || op == PsOp::Le ||
               op == PsOp::Gt || op == PsOp::Ge;
    // When both operands are constant, done folds the node into a constant.
    bool allConst = a->isConst() && b->isConst();
    // Measured before a and b are moved into a node, after which their heights can no longer be
    // read.
    const int kidHeight = std::max(a->height, b->height);
    // For example, children of heights 3 and 7 give the new node height 8; a height above 400
    // fails, as in setHeight.
    auto done = [&](PsExprP e, const PsType* t) -> PsExprP {
        e->type = t;
        e->line = line;
        e->col = col;
        e->height = kidHeight + 1;
        if (e->height > 400)
            errorAt(line, col, QStringLiteral("Expression too complex"));
        return allConst ? fold(std::move(e), true) : std::move(e);
    };
    auto mismatch = [&]() {
        errorAt(line, col,
                QStringLiteral("Type mismatch: %1 and %2").arg(psTypeName(ta), psTypeName(tb)));
    };

    // asSet may return a different node, so constness is checked again for whichever side was
    // converted.
    if (ta->kind == PsTypeKind::Set)
        a = asSet(std::move(a)), allConst = a->isConst() && b->isConst();
    if (tb->kind == PsTypeKind::Set)
        b = asSet(std::move(b)), allConst = a->isConst() && b->isConst();
    // x in S needs an ordinal on the left and a set on the right. The element type must share the
    // set base's root, unless both are integer kinds or the set is the empty set. For example, 5
    // in [1..10] passes through the integer exception.
    if (op == PsOp::In) {
        if (tb->kind != PsTypeKind::Set || !ta->isOrdinal())
            mismatch();
        if (tb != reg_.tEmptySet && ta->root() != tb->base->root() &&
            !(ta->kind == PsTypeKind::Integer && tb->base->kind == PsTypeKind::Integer))
            mismatch();
        return done(std::make_unique<PsSetBin>(std::move(a), std::move(b), op), reg_.tBoolean);
    }
    // For operators other than + and the comparisons, a Variant paired with text is left alone and
    // handled as a Variant below.
    if ((ta->kind == PsTypeKind::Variant && isStringy(tb)) ||
        (tb->kind == PsTypeKind::Variant && isStringy(ta))) {
        // A text operand makes the Variant text too: 'Count: ' + V concatenates.
        if (op == PsOp::Add || cmp) {
            a = toStr(std::move(a), line, col);
            b = toStr(std::move(b), line, col);
            // Setting both types to String also keeps the Variant branch below from catching this
            // pair.
            ta = tb = reg_.tString;
            allConst = false;
        }
    }
    // Any other pair that involves a Variant is evaluated at run time: the non-Variant side is
    // converted to Variant, and folding is turned off.
    if (ta->kind == PsTypeKind::Variant || tb->kind == PsTypeKind::Variant) {
        if (ta->kind != PsTypeKind::Variant)
            a = coerce(std::move(a), reg_.tVariant, line, col);
        if (tb->kind != PsTypeKind::Variant)
            b = coerce(std::move(b), reg_.tVariant, line, col);
        allConst = false;
        if (cmp) {
            auto e = std::make_unique<PsVariantBin>(std::move(a), std::move(b), op);
            // A Variant comparison yields a Variant, which is converted back to Boolean. done
            // stamps only the outer node, so the inner node's type is set by hand.
            auto r = std::make_unique<PsConvert>(std::move(e), PsConv::FromVariant, reg_.tBoolean);
            r->a->type = reg_.tVariant;
            return done(std::move(r), reg_.tBoolean);
        }
        return done(std::make_unique<PsVariantBin>(std::move(a), std::move(b), op), reg_.tVariant);
    }
    // Set arithmetic needs sets on both sides with compatible bases. +, - and * give the type of
    // the side that is not the empty set; for example, [] + S has S's type. The operators =, <>,
    // <= and >= give Boolean; every other operator is a mismatch.
    if (ta->kind == PsTypeKind::Set || tb->kind == PsTypeKind::Set) {
        if (ta->kind != PsTypeKind::Set || tb->kind != PsTypeKind::Set)
            mismatch();
        if (ta != reg_.tEmptySet && tb != reg_.tEmptySet && ta->base->root() != tb->base->root() &&
            !(ta->base->kind == PsTypeKind::Integer && tb->base->kind == PsTypeKind::Integer))
            mismatch();
        const PsType* rt = ta == reg_.tEmptySet ? tb : ta;
        if (op == PsOp::Add || op == PsOp::Sub || op == PsOp::Mul)
            return done(std::make_unique<PsSetBin>(std::move(a), std::move(b), op), rt);
        if (op == PsOp::Eq || op == PsOp::Ne || op == PsOp::Le || op == PsOp::Ge)
            return done(std::make_unique<PsSetBin>(std::move(a), std::move(b), op), reg_.tBoolean);
        mismatch();
    }
    // string concatenation and comparison
    if (isStringy(ta) && isStringy(tb) &&
        !(ta->kind == PsTypeKind::Char && tb->kind == PsTypeKind::Char && cmp)) {
        if (op == PsOp::Add) {
            auto cat = std::make_unique<PsConcat>();
            // Flattens nested concatenations, so a + b + c becomes one PsConcat with three parts
            // instead of a chain. Each part that is not itself a concatenation is converted to
            // String.
            auto addPart = [&](PsExprP x) {
                if (auto* inner = dynamic_cast<PsConcat*>(x.get())) {
                    for (auto& p : inner->parts)
                        cat->parts.push_back(std::move(p));
                } else {
                    cat->parts.push_back(toStr(std::move(x), line, col));
                }
            };
            addPart(std::move(a));
            addPart(std::move(b));
            return done(std::move(cat), reg_.tString);
        }
        // Both sides are raised to String, so a Char compared with a String is compared as text.
        // The operator is fixed in the node's template argument.
        if (cmp) {
            a = toStr(std::move(a), line, col);
            b = toStr(std::move(b), line, col);
            PsExprP e;
            switch (op) {
            case PsOp::Eq:
                e = std::make_unique<PsStrCmp<PsOp::Eq>>(std::move(a), std::move(b));
                break;
            case PsOp::Ne:
                e = std::make_unique<PsStrCmp<PsOp::Ne>>(std::move(a), std::move(b));
                break;
            case PsOp::Lt:
                e = std::make_unique<PsStrCmp<PsOp::Lt>>(std::move(a), std::move(b));
                break;
            case PsOp::Le:
                e = std::make_unique<PsStrCmp<PsOp::Le>>(std::move(a), std::move(b));
                break;
            case PsOp::Gt:
                e = std::make_unique<PsStrCmp<PsOp::Gt>>(std::move(a), std::move(b));
                break;
            default:
                e = std::make_unique<PsStrCmp<PsOp::Ge>>(std::move(a), std::move(b));
                break;
            }
            return done(std::move(e), reg_.tBoolean);
        }
        // Any other operator on text, such as - or *, is an error.
        mismatch();
    }
    // and and or give PsAndOr, whose flag selects and. xor has its own node. Other Boolean
    // operators fall through, so Boolean comparisons reach the ordinal path below.
    if (ta->kind == PsTypeKind::Boolean && tb->kind == PsTypeKind::Boolean) {
        if (op == PsOp::And || op == PsOp::Or)
            return done(std::make_unique<PsAndOr>(std::move(a), std::move(b), op == PsOp::And),
                        reg_.tBoolean);
        if (op == PsOp::Xor)
            return done(std::make_unique<PsBoolXor>(std::move(a), std::move(b)), reg_.tBoolean);
    }
    // ordinal comparisons (integers, chars, booleans, enumerations, objects)
    bool ordA = ta->isOrdinal(), ordB = tb->isOrdinal();
    bool objA = ta->kind == PsTypeKind::Class || ta->kind == PsTypeKind::Nil;
    bool objB = tb->kind == PsTypeKind::Class || tb->kind == PsTypeKind::Nil;
    if (cmp && ((ordA && ordB &&
                 (ta->root() == tb->root() ||
                  (ta->kind == PsTypeKind::Integer && tb->kind == PsTypeKind::Integer))) ||
                (objA && objB && (op == PsOp::Eq || op == PsOp::Ne)))) {
        PsExprP e;
        switch (op) {
        case PsOp::Eq:
            e = std::make_unique<PsIntCmp<PsOp::Eq>>(std::move(a), std::move(b));
            break;
        case PsOp::Ne:
            e = std::make_unique<PsIntCmp<PsOp::Ne>>(std::move(a), std::move(b));
            break;
        case PsOp::Lt:
            e = std::make_unique<PsIntCmp<PsOp::Lt>>(std::move(a), std::move(b));
            break;
        case PsOp::Le:
            e = std::make_unique<PsIntCmp<PsOp::Le>>(std::move(a), std::move(b));
            break;
        case PsOp::Gt:
            e = std::make_unique<PsIntCmp<PsOp::Gt>>(std::move(a), std::move(b));
            break;
        default:
            e = std::make_unique<PsIntCmp<PsOp::Ge>>(std::move(a), std::move(b));
            break;
        }
        return done(std::move(e), reg_.tBoolean);
    }
    // Past this point only numeric arithmetic and numeric comparison remain.
    if (!ta->isNumeric() || !tb->isNumeric())
        mismatch();
    // / always gives a floating result, so 7 / 2 yields Extended 3.5. A floating operand rules out
    // div, mod and the bit operators, and both sides are widened to Extended.
    bool isFloat =
        ta->kind == PsTypeKind::Float || tb->kind == PsTypeKind::Float || op == PsOp::FDiv;
    if (isFloat) {
        if (op != PsOp::Add && op != PsOp::Sub && op != PsOp::Mul && op != PsOp::FDiv && !cmp)
            mismatch();
        a = coerce(std::move(a), reg_.tExtended, line, col);
        b = coerce(std::move(b), reg_.tExtended, line, col);
        PsExprP e;
        switch (op) {
        case PsOp::Add:
            e = std::make_unique<PsFloatBin<PsOp::Add>>(std::move(a), std::move(b));
            break;
        case PsOp::Sub:
            e = std::make_unique<PsFloatBin<PsOp::Sub>>(std::move(a), std::move(b));
            break;
        case PsOp::Mul:
            e = std::make_unique<PsFloatBin<PsOp::Mul>>(std::move(a), std::move(b));
            break;
        case PsOp::FDiv:
            e = std::make_unique<PsFloatBin<PsOp::FDiv>>(std::move(a), std::move(b));
            break;
        case PsOp::Eq:
            e = std::make_unique<PsFloatCmp<PsOp::Eq>>(std::move(a), std::move(b));
            break;
        case PsOp::Ne:
            e = std::make_unique<PsFloatCmp<PsOp::Ne>>(std::move(a), std::move(b));
            break;
        case PsOp::Lt:
            e = std::make_unique<PsFloatCmp<PsOp::Lt>>(std::move(a), std::move(b));
            break;
        case PsOp::Le:
            e = std::make_unique<PsFloatCmp<PsOp::Le>>(std::move(a), std::move(b));
            break;
        case PsOp::Gt:
            e = std::make_unique<PsFloatCmp<PsOp::Gt>>(std::move(a), std::move(b));
            break;
        default:
            e = std::make_unique<PsFloatCmp<PsOp::Ge>>(std::move(a), std::move(b));
            break;
        }
        return done(std::move(e), cmp ? reg_.tBoolean : reg_.tExtended);
    }
    // The result width comes from intResult, and w32 picks the 32-bit template variant when the
    // result is Integer. For example, Integer * Integer uses the 32-bit node, while an Int64
    // operand selects the 64-bit node.
    const PsType* rt = intResult(ta, tb);
    bool w32 = rt == reg_.tInteger;
    PsExprP e;
#define PS_INT(OPV)                                                                                \
    e = w32 ? PsExprP(new PsIntBin<OPV, true>(std::move(a), std::move(b)))                         \
            : PsExprP(new PsIntBin<OPV, false>(std::move(a), std::move(b)))
    switch (op) {
    case PsOp::Add:
        PS_INT(PsOp::Add);
        break;
    case PsOp::Sub:
        PS_INT(PsOp::Sub);
        break;
    case PsOp::Mul:
        PS_INT(PsOp::Mul);
        break;
    case PsOp::IDiv:
        PS_INT(PsOp::IDiv);
        break;
    case PsOp::Mod:
        PS_INT(PsOp::Mod);
        break;
    case PsOp::And:
        PS_INT(PsOp::And);
        break;
    case PsOp::Or:
        PS_INT(PsOp::Or);
        break;
    case PsOp::Xor:
        PS_INT(PsOp::Xor);
        break;
    case PsOp::Shl:
        PS_INT(PsOp::Shl);
        break;
    case PsOp::Shr:
        PS_INT(PsOp::Shr);
        break;
    // Any operator not listed here that reaches this switch is a type mismatch.
    default:
        mismatch();
    }
#undef PS_INT
    return done(std::move(e), rt);
}
