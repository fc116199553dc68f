/*
 * Parses Pascal-style script expressions by recursive descent and builds typed expression trees.
 * The precedence levels run from parseExpr (relational, IN, IS) through parseSimple (+, -, OR,
 * XOR) and parseTerm (*, /, DIV, MOD, AND, SHL, SHR, AS) down to parseFactor (literals, unary
 * operators, @, bracket lists, parentheses, identifiers). Identifiers go through parseDesignator:
 * lookup resolves a name to an Operand (expression, type, routine, natives, intrinsic, method or
 * property), parseSuffixes applies '.', '[ ]' and '( )' to it, and value turns whatever Operand
 * results into an expression node, making a call or property read where needed. Constant subtrees
 * are evaluated at parse time against foldFrame_ through fold.
 */
#include "platform/pascalscript/PsCompilerInternal.h"

// ---- expressions ---------------------------------------------------------------------------

PsExprP PsParser::fold(PsExprP e, bool force) {
    // Returns e untouched when it is already a constant node, or when force is false and isConst
    // says no; callers that have already checked constness themselves (unary minus and NOT) pass
    // force to skip the second check.
    if (dynamic_cast<PsConstExpr*>(e.get()) || (!force && !e->isConst()))
        return e;
    try {
        // The folded constant keeps e's static type rather than the value's own kind. Any PsError
        // raised while evaluating, such as one from arithmetic on constants, is reported at the
        // expression's position.
        PsValue v = e->eval(foldFrame_);
        return constExpr(std::move(v), e->type);
    } catch (const PsError& err) {
        errorAt(e->line, e->col, err.text());
    }
}

PsExprP PsParser::parseExpr() {
    // The guard covers this whole call; parseFactor takes one too, so parenthesised nesting and
    // chains of unary operators both pass through it.
    DepthGuard guard(*this);
    PsExprP a = parseSimple();
    // Relational operators chain left to right in this loop, so a = b = c parses as (a = b) = c,
    // and each side is a whole parseSimple, so a + 1 < b * 2 compares the two sums. The position
    // is saved before next() so errors point at the operator.
    for (;;) {
        PsTok k = tok_.kind;
        int line = tok_.line, col = tok_.col;
        if (k == PsTok::Eq || k == PsTok::Ne || k == PsTok::Lt || k == PsTok::Le ||
            k == PsTok::Gt || k == PsTok::Ge) {
            next();
            a = binary(k, {}, std::move(a), parseSimple(), line, col);
        } else if (tok_.is("IN")) {
            next();
            // Keyword operators are passed as an Ident token together with their upper-case name,
            // which binary uses to tell them apart.
            a = binary(PsTok::Ident, QStringLiteral("IN"), std::move(a), parseSimple(), line, col);
        } else if (tok_.is("IS")) {
            next();
            // The right side of IS must be a designator naming a class or class-reference type,
            // and the left side must be an object instance; the node tests the class (last
            // argument false) and is typed Boolean.
            Operand op = parseDesignator();
            if (op.kind != Operand::Type ||
                (op.type->kind != PsTypeKind::Class && op.type->kind != PsTypeKind::ClassRef))
                errorAt(line, col, QStringLiteral("Class type expected"));
            if (a->type->kind != PsTypeKind::Class)
                errorAt(line, col, QStringLiteral("Object expected"));
            auto e = std::make_unique<PsIsAs>(std::move(a), op.type->cls, false);
            e->type = reg_.tBoolean;
            a = std::move(e);
        } else {
            return a;
        }
    }
}

PsExprP PsParser::parseSimple() {
    PsExprP a = parseTerm();
    for (;;) {
        int line = tok_.line, col = tok_.col;
        if (tok_.kind == PsTok::Plus || tok_.kind == PsTok::Minus) {
            PsTok k = tok_.kind;
            next();
            a = binary(k, {}, std::move(a), parseTerm(), line, col);
        } else if (tok_.is("OR") || tok_.is("XOR")) {
            // The keyword is copied before next() replaces the current token.
            QString kw = tok_.upper;
            next();
            a = binary(PsTok::Ident, kw, std::move(a), parseTerm(), line, col);
        } else {
            return a;
        }
    }
}

PsExprP PsParser::parseTerm() {
    // AS sits at this level, so X as TFoo binds tighter than additive and relational operators.
    PsExprP a = parseFactor();
    for (;;) {
        int line = tok_.line, col = tok_.col;
        if (tok_.kind == PsTok::Star || tok_.kind == PsTok::Slash) {
            PsTok k = tok_.kind;
            next();
            a = binary(k, {}, std::move(a), parseFactor(), line, col);
        } else if (tok_.is("DIV") || tok_.is("MOD") || tok_.is("AND") || tok_.is("SHL") ||
                   tok_.is("SHR")) {
            QString kw = tok_.upper;
            next();
            a = binary(PsTok::Ident, kw, std::move(a), parseFactor(), line, col);
        } else if (tok_.is("AS")) {
            next();
            Operand op = parseDesignator();
            if (op.kind != Operand::Type ||
                (op.type->kind != PsTypeKind::Class && op.type->kind != PsTypeKind::ClassRef))
                errorAt(line, col, QStringLiteral("Class type expected"));
            if (a->type->kind != PsTypeKind::Class)
                errorAt(line, col, QStringLiteral("Object expected"));
            // The last argument true marks a checked cast rather than the test built for IS.
            auto e = std::make_unique<PsIsAs>(std::move(a), op.type->cls, true);
            // The result takes the target class's instance type, so a following .Member resolves
            // against that class.
            e->type = op.type->cls->type;
            a = std::move(e);
        } else {
            return a;
        }
    }
}

PsExprP PsParser::parseFactor() {
    DepthGuard guard(*this);
    int line = tok_.line, col = tok_.col;
    switch (tok_.kind) {
    case PsTok::IntLit: {
        // Literals within 32-bit range are typed Integer, others Int64: 2147483647 is Integer,
        // 2147483648 is Int64.
        int64_t v = tok_.ival;
        next();
        return constExpr(PsValue::fromInt(v),
                         v >= INT32_MIN && v <= INT32_MAX ? reg_.tInteger : reg_.tInt64);
    }
    case PsTok::FloatLit: {
        double v = tok_.fval;
        next();
        // Every float literal is typed Extended.
        return constExpr(PsValue::fromFloat(v), reg_.tExtended);
    }
    case PsTok::StrLit: {
        QString s = tok_.text;
        next();
        // A one-character literal becomes a Char constant: 'a' is Char, while 'ab' and '' are
        // String.
        if (s.size() == 1)
            return constExpr(PsValue::fromChar(s.at(0).unicode()), reg_.tChar);
        return constExpr(PsValue::fromString(s), reg_.tString);
    }
    case PsTok::LParen: {
        next();
        Operand op;
        op.kind = Operand::Expr;
        // The inner expression is wrapped in an Operand so suffixes can follow the closing
        // parenthesis, as the examples below show.
        op.expr = parseExpr();
        op.line = line;
        op.col = col;
        expect(PsTok::RParen, ")");
        // (X as TFoo).Bar, (A)[1]
        if (tok_.kind == PsTok::Dot || tok_.kind == PsTok::LBracket)
            parseSuffixes(op);
        return value(op);
    }
    case PsTok::Minus:
    case PsTok::Plus: {
        bool neg = tok_.kind == PsTok::Minus;
        next();
        PsExprP a = parseFactor();
        // Unary plus builds no node; it only checks that the operand is numeric or Variant and
        // returns it.
        if (!neg) {
            if (!a->type->isNumeric() && a->type->kind != PsTypeKind::Variant)
                errorAt(line, col, QStringLiteral("Type mismatch"));
            return a;
        }
        // Negating a Variant becomes a Variant binary node whose second operand is an empty
        // Variant constant, and the result stays Variant.
        if (a->type->kind == PsTypeKind::Variant) {
            auto e = std::make_unique<PsVariantBin>(std::move(a),
                                                    constExpr(PsValue(), reg_.tVariant), PsOp::Neg);
            e->type = reg_.tVariant;
            return e;
        }
        if (!a->type->isNumeric())
            errorAt(line, col, QStringLiteral("Type mismatch"));
        auto u = std::make_unique<PsUnary>();
        u->op = PsOp::Neg;
        // Float operands give an Extended result; integer results come from intResult, and w32
        // marks a result typed Integer.
        u->isFloat = a->type->kind == PsTypeKind::Float;
        u->type = u->isFloat ? reg_.tExtended : intResult(a->type, a->type);
        u->w32 = u->type == reg_.tInteger;
        // Constness is read before the operand is moved into the node.
        bool c = a->isConst();
        u->a = std::move(a);
        u->line = line;
        u->col = col;
        setHeight(u.get(), {u->a.get()});
        PsExprP r = std::move(u);
        // A constant operand folds at once, so -5 becomes a single constant node rather than a
        // negation.
        return c ? fold(std::move(r), true) : std::move(r);
    }
    case PsTok::At: {
        next();
        int l = tok_.line, c = tok_.col;
        Operand op = parseDesignator();
        // Only script routines are accepted after @; natives, methods and intrinsics are rejected
        // here.
        if (op.kind != Operand::Routine)
            errorAt(l, c, QStringLiteral("Script procedure expected"));
        // A local routine needs the frames around it, which are gone when the value is called.
        if (op.routine->level > 1)
            errorAt(l, c,
                    QStringLiteral("Local procedure '%1' cannot be used as a procedure value")
                        .arg(op.routine->name));
        // The value refers to the routine by procNo. Each @ makes a fresh Proc type whose
        // signature copies the routine's, so later calls through it can be checked against that
        // signature.
        auto e = std::make_unique<PsProcRef>(op.routine->procNo);
        auto t = newType(PsTypeKind::Proc, {});
        t->sig = std::make_shared<PsSignature>(op.routine->sig);
        t->init.kind = PsKind::Proc;
        t->init.aux = -1;
        e->type = t;
        return e;
    }
    case PsTok::LBracket: {
        next();
        auto ctor = std::make_unique<PsSetCtor>();
        const PsType* elem = nullptr;
        bool allConst = true;
        // plain holds a pair per item: the lower bound, then the upper bound or nullptr. For [1,
        // 3..5] it becomes {1, null, 3, 5}, so item k sits at 2k and its upper bound at 2k+1.
        std::vector<PsExprP> plain; // kept for use as an open array
        bool ranges = false;
        if (tok_.kind != PsTok::RBracket) {
            do {
                int l = tok_.line, c = tok_.col;
                PsExprP lo = parseExpr();
                PsExprP hi;
                if (accept(PsTok::DotDot)) {
                    hi = parseExpr();
                    ranges = true;
                }
                plain.push_back(std::move(lo));
                if (hi)
                    plain.push_back(std::move(hi));
                else
                    plain.push_back(nullptr);
                (void)l;
                (void)c;
            } while (accept(PsTok::Comma));
        }
        expect(PsTok::RBracket, "]");
        // A bracket list is a set when every item is ordinal (or a range), otherwise an
        // array constructor for open-array and array-of-const parameters.
        bool allOrdinal = true;
        // Only lower bounds (the even slots) are checked for ordinality here.
        for (size_t i = 0; i < plain.size(); i += 2)
            if (!plain[i]->type->isOrdinal())
                allOrdinal = false;
        // An array constructor is built when any item is not ordinal, or when there are no ranges
        // and at least one item. So [1, 2] takes this path, while [1..3] and [] become sets, and
        // [1..3, 'ab'] is rejected because a range can only appear in a set.
        if (!allOrdinal || (!ranges && !plain.empty())) {
            if (ranges)
                errorAt(line, col, QStringLiteral("Ordinal type required"));
            auto arr = std::make_unique<PsArrayCtor>();
            for (size_t i = 0; i < plain.size(); i += 2)
                arr->items.push_back(std::move(plain[i]));
            arr->type = reg_.tArrayOfConst;
            // All-ordinal lists without ranges are typed as a set of the first item's root type
            // and flagged maybeSet, so the consumer can still take them as an open array.
            if (allOrdinal) {
                // [a, b, c] of ordinals: a set unless it meets an open-array parameter.
                arr->maybeSet = true;
                PsType* t = newType(PsTypeKind::Set, {});
                t->base = arr->items[0]->type->root();
                t->init.kind = PsKind::Set;
                arr->type = t;
            }
            arr->line = line;
            arr->col = col;
            return arr;
        }
        // Set path: the first lower bound fixes the element root type; later bounds must share it,
        // or both sides must be of Integer kind, so Integer and Int64 items may mix.
        for (size_t i = 0; i < plain.size(); i += 2) {
            PsExprP lo = std::move(plain[i]);
            PsExprP hi = std::move(plain[i + 1]);
            if (!elem)
                elem = lo->type->root();
            else if (lo->type->root() != elem &&
                     !(elem->kind == PsTypeKind::Integer && lo->type->kind == PsTypeKind::Integer))
                errorAt(line, col, QStringLiteral("Type mismatch"));
            if (hi && hi->type->root() != lo->type->root() &&
                !(hi->type->kind == PsTypeKind::Integer && lo->type->kind == PsTypeKind::Integer))
                errorAt(line, col, QStringLiteral("Type mismatch"));
            allConst = allConst && lo->isConst() && (!hi || hi->isConst());
            ctor->ranges.push_back({std::move(lo), std::move(hi)});
        }
        // An empty list [] gets the shared empty-set type, which has no element type.
        if (!elem) {
            ctor->type = reg_.tEmptySet;
        } else {
            PsType* t = newType(PsTypeKind::Set, {});
            t->base = elem;
            t->init.kind = PsKind::Set;
            ctor->type = t;
        }
        ctor->line = line;
        ctor->col = col;
        PsExprP r = std::move(ctor);
        // When every bound is constant the whole set is evaluated now and replaced by one constant
        // of the set type.
        if (allConst)
            return constExpr(r->eval(foldFrame_), r->type);
        return r;
    }
    case PsTok::Ident: {
        if (tok_.is("NOT")) {
            next();
            PsExprP a = parseFactor();
            // NOT of a Variant mirrors unary minus: a Variant binary node with an empty Variant
            // constant as second operand.
            if (a->type->kind == PsTypeKind::Variant) {
                auto e = std::make_unique<PsVariantBin>(
                    std::move(a), constExpr(PsValue(), reg_.tVariant), PsOp::Not);
                e->type = reg_.tVariant;
                return e;
            }
            if (a->type->kind != PsTypeKind::Boolean && a->type->kind != PsTypeKind::Integer)
                errorAt(line, col, QStringLiteral("Type mismatch"));
            auto u = std::make_unique<PsUnary>();
            u->op = PsOp::Not;
            // Boolean operands get a logical not; Integer-kind operands get a bitwise not typed by
            // intResult.
            u->isBool = a->type->kind == PsTypeKind::Boolean;
            u->type = u->isBool ? reg_.tBoolean : intResult(a->type, a->type);
            u->w32 = u->type == reg_.tInteger;
            bool c = a->isConst();
            u->a = std::move(a);
            setHeight(u.get(), {u->a.get()});
            PsExprP r = std::move(u);
            return c ? fold(std::move(r), true) : std::move(r);
        }
        if (tok_.is("NIL")) {
            next();
            return constExpr(PsValue::nilObject(), reg_.tNil);
        }
        // Any other identifier is a designator; value then turns a bare routine or parameterless
        // method name into a call.
        Operand op = parseDesignator();
        return value(op);
    }
    default:
        error(QStringLiteral("Expression expected but '%1' found").arg(psTokenText(tok_)));
    }
}

PsExprP PsParser::varAccess(Sym& s) {
    // Marks the symbol as used, then picks the node from where it lives. hops is how many scope
    // levels out the symbol sits: at current level 3, a level-1 local gives PsOuterVar(2, slot).
    // Reference symbols always use PsRefVar, even when hops is 0.
    s.used = true;
    PsExprP e;
    if (s.global) {
        e = std::make_unique<PsGlobalVar>(s.slot);
    } else {
        int hops = scopes_.back().level - s.level;
        if (s.isRef)
            e = std::make_unique<PsRefVar>(hops, s.slot);
        else if (hops == 0)
            e = std::make_unique<PsLocalVar>(s.slot);
        else
            e = std::make_unique<PsOuterVar>(hops, s.slot);
    }
    e->type = s.type;
    e->readOnly = s.readOnly;
    return e;
}

Operand PsParser::lookup(const QString& name, int line, int col) {
    // Names are matched upper-cased. Search order: with-blocks innermost first, then scopes
    // innermost first, then registered constants, class names, type names, program globals (when
    // prog_ is set), natives and finally intrinsics; the first match wins.
    QString u = psUpper(name);
    Operand op;
    op.line = line;
    op.col = col;
    op.name = name;
    // with-blocks shadow everything else
    for (size_t i = withs_.size(); i-- > 0;) {
        const WithEntry& w = withs_[i];
        // Builds a fresh base node for each match; a with-value lives in a slot of the current
        // frame (hops 0), read through PsRefVar when it is held by reference.
        auto base = [&]() -> PsExprP {
            PsExprP b =
                w.byRef ? PsExprP(new PsRefVar(0, w.slot)) : PsExprP(new PsLocalVar(w.slot));
            b->type = w.type;
            return b;
        };
        if (w.type->kind == PsTypeKind::Record) {
            for (size_t fi = 0; fi < w.type->fields.size(); ++fi)
                if (psUpper(w.type->fields[fi].name) == u) {
                    auto e = std::make_unique<PsFieldExpr>(base(), int(fi));
                    e->type = w.type->fields[fi].type;
                    op.kind = Operand::Expr;
                    op.expr = std::move(e);
                    return op;
                }
        } else if (w.type->cls->findMethod(name, nullptr) ||
                   w.type->cls->findProperty(name, nullptr)) {
            op.kind = Operand::Expr;
            op.expr = base();
            member(op, name, line, col);
            return op;
        }
    }
    // The innermost scope holding the name wins, so locals hide outer and global symbols.
    for (size_t i = scopes_.size(); i-- > 0;) {
        auto it = scopes_[i].syms.find(u);
        if (it == scopes_[i].syms.end())
            continue;
        Sym& s = it.value();
        switch (s.kind) {
        case Sym::Const:
            op.kind = Operand::Expr;
            op.expr = constExpr(s.value, s.type);
            return op;
        case Sym::Type:
            op.kind = Operand::Type;
            op.type = s.type;
            return op;
        case Sym::Var:
            op.kind = Operand::Expr;
            op.expr = varAccess(s);
            return op;
        case Sym::Routine:
            op.kind = Operand::Routine;
            op.routine = s.routine;
            return op;
        }
    }
    if (auto it = reg_.constants.find(u); it != reg_.constants.end()) {
        op.kind = Operand::Expr;
        op.expr = constExpr(it->value, it->type);
        return op;
    }
    if (auto it = reg_.classNames.find(u); it != reg_.classNames.end()) {
        op.kind = Operand::Type;
        // A class name yields its class-reference type, which member handles for TFoo.Create and
        // parseSuffixes for a cast such as TFoo(X).
        op.type = it.value()->refType;
        return op;
    }
    if (auto it = reg_.typeNames.find(u); it != reg_.typeNames.end()) {
        op.kind = Operand::Type;
        op.type = it.value();
        return op;
    }
    if (prog_) {
        if (auto it = prog_->globalIndex.find(u); it != prog_->globalIndex.end()) {
            op.kind = Operand::Expr;
            // Program globals are found by index, and their type comes from globalTypes at that
            // same index.
            op.expr = std::make_unique<PsGlobalVar>(it.value());
            op.expr->type = prog_->globalTypes[size_t(it.value())];
            return op;
        }
    }
    if (auto it = reg_.nativeNames.find(u); it != reg_.nativeNames.end()) {
        op.kind = Operand::Natives;
        // The Operand points at the registry's entry for the name rather than copying it.
        op.natives = &it.value();
        return op;
    }
    if (auto it = reg_.intrinsics.find(u); it != reg_.intrinsics.end()) {
        op.kind = Operand::Intrinsic;
        op.intrinsic = it.value();
        return op;
    }
    errorAt(line, col, QStringLiteral("Unknown identifier '%1'").arg(name));
}

void PsParser::member(Operand& op, const QString& name, int line, int col) {
    // On a class reference only constructors may follow the dot; the Operand becomes a method with
    // createdClass set and no object expression.
    if (op.kind == Operand::Type && op.type->kind == PsTypeKind::ClassRef) {
        const PsClassInfo* owner = nullptr;
        const PsMethodInfo* m = op.type->cls->findMethod(name, &owner);
        if (!m || !m->constructor)
            errorAt(line, col, QStringLiteral("Unknown constructor '%1'").arg(name));
        op.createdClass = op.type->cls;
        op.kind = Operand::Method;
        op.owner = owner;
        op.method = m;
        op.expr.reset();
        return;
    }
    // Any other operand is first turned into a value, so property reads and parameterless calls
    // happen before the member is looked up: in A.B.C, B is read and then C is looked up on the
    // result.
    PsExprP obj = value(op);
    const PsType* t = obj->type;
    // The Operand is reset so fields from the previous step, such as a property or index list, do
    // not carry over.
    op = Operand();
    op.line = line;
    op.col = col;
    if (t->kind == PsTypeKind::Record) {
        for (size_t i = 0; i < t->fields.size(); ++i)
            if (t->fields[i].name.compare(name, Qt::CaseInsensitive) == 0) {
                auto e = std::make_unique<PsFieldExpr>(std::move(obj), int(i));
                e->type = t->fields[i].type;
                e->readOnly = e->base->readOnly;
                setHeight(e.get(), {e->base.get()});
                op.kind = Operand::Expr;
                op.expr = std::move(e);
                return;
            }
        errorAt(line, col, QStringLiteral("Unknown field '%1'").arg(name));
    }
    if (t->kind == PsTypeKind::Class) {
        const PsClassInfo* owner = nullptr;
        // Methods are searched before properties, so when both use the same name the method is
        // chosen.
        if (const PsMethodInfo* m = t->cls->findMethod(name, &owner)) {
            op.kind = Operand::Method;
            op.owner = owner;
            op.method = m;
            op.expr = std::move(obj);
            op.createdClass = t->cls;
            return;
        }
        if (const PsPropertyInfo* p = t->cls->findProperty(name, &owner)) {
            op.kind = Operand::Property;
            op.owner = owner;
            op.prop = p;
            op.expr = std::move(obj);
            return;
        }
        errorAt(line, col, QStringLiteral("Unknown member '%1' of %2").arg(name, t->cls->name));
    }
    errorAt(line, col, QStringLiteral("Record or object type required"));
}

std::vector<PsExprP> PsParser::parseArgs() {
    std::vector<PsExprP> args;
    expect(PsTok::LParen, "(");
    // An empty pair of parentheses gives an empty argument list; otherwise the comma-separated
    // expressions must end with ')'.
    if (accept(PsTok::RParen))
        return args;
    do {
        args.push_back(parseExpr());
    } while (accept(PsTok::Comma));
    expect(PsTok::RParen, ")");
    return args;
}

Operand PsParser::parseDesignator() {
    int line = tok_.line, col = tok_.col;
    // Reserved words cannot start a designator, so keywords are rejected here rather than looked
    // up.
    if (tok_.kind != PsTok::Ident || isReserved(tok_.upper))
        error(QStringLiteral("Identifier expected but '%1' found").arg(psTokenText(tok_)));
    QString name = tok_.text;
    next();
    Operand op = lookup(name, line, col);
    parseSuffixes(op);
    return op;
}

void PsParser::parseSuffixes(Operand& op) {
    // Applies '.', '[ ]' and '( )' suffixes left to right until a token fits none of them, or
    // until '(' follows an operand that cannot be called or cast, leaving that '(' for the caller.
    for (;;) {
        int l = tok_.line, c = tok_.col;
        if (tok_.kind == PsTok::Dot) {
            next();
            QString m = expectIdent();
            member(op, m, l, c);
        } else if (tok_.kind == PsTok::LBracket) {
            next();
            std::vector<PsExprP> idx;
            do {
                idx.push_back(parseExpr());
            } while (accept(PsTok::Comma));
            expect(PsTok::RBracket, "]");
            // An indexed property not yet indexed takes the whole bracket list as its indexes, so
            // Obj.Cells[1, 2] gives one index list {1, 2}, checked against the property's index
            // parameters.
            if (op.kind == Operand::Property && !op.indexed && !op.prop->indexParams.empty()) {
                op.index = std::move(idx);
                op.indexed = true;
                coerceArgs(PsSignature{op.prop->indexParams, nullptr, false}, op.index, l, c,
                           op.prop->name);
                continue;
            }
            // Otherwise each comma-separated index applies one level, so A[1, 2] means A[1][2].
            PsExprP base = value(op);
            for (auto& ix : idx) {
                const PsType* t = base->type;
                op = Operand();
                op.line = l;
                op.col = c;
                if (t->kind == PsTypeKind::String) {
                    auto e = std::make_unique<PsStrIndexExpr>();
                    e->base = std::move(base);
                    // String indexes are coerced to Integer and yield a Char that is read-only
                    // when the string is.
                    e->index = coerce(std::move(ix), reg_.tInteger, l, c);
                    e->type = reg_.tChar;
                    e->readOnly = e->base->readOnly;
                    setHeight(e.get(), {e->base.get(), e->index.get()});
                    base = std::move(e);
                } else if (t->kind == PsTypeKind::StaticArray || t->kind == PsTypeKind::DynArray ||
                           t->kind == PsTypeKind::ArrayOfConst) {
                    auto e = std::make_unique<PsIndexExpr>();
                    // Dynamic arrays and array-of-const start at 0 and take Int64 indexes; static
                    // arrays use their declared low bound and index type. Only static-array
                    // elements inherit the base's read-only flag.
                    e->dynamic = t->kind != PsTypeKind::StaticArray;
                    e->lo = e->dynamic ? 0 : t->lo;
                    e->index = coerce(std::move(ix), e->dynamic ? reg_.tInt64 : t->index, l, c);
                    e->base = std::move(base);
                    e->type = t->base;
                    e->readOnly = !e->dynamic && e->base->readOnly;
                    setHeight(e.get(), {e->base.get(), e->index.get()});
                    base = std::move(e);
                } else if (t->kind == PsTypeKind::Class) {
                    const PsClassInfo* owner = nullptr;
                    // Indexing an object uses its class's default property, and the index count
                    // must match that property's parameters.
                    const PsPropertyInfo* p = t->cls->defaultProperty(&owner);
                    if (!p)
                        errorAt(
                            l, c,
                            QStringLiteral("Class %1 has no default property").arg(t->cls->name));
                    if (idx.size() != p->indexParams.size())
                        errorAt(l, c, QStringLiteral("Wrong number of indexes"));
                    op.kind = Operand::Property;
                    op.owner = owner;
                    op.prop = p;
                    op.expr = std::move(base);
                    op.indexed = true;
                    op.index = std::move(idx);
                    coerceArgs(PsSignature{p->indexParams, nullptr, false}, op.index, l, c,
                               p->name);
                    break;
                } else {
                    errorAt(l, c, QStringLiteral("Array type required"));
                }
            }
            // Any result other than a property becomes a plain expression again.
            if (op.kind != Operand::Property) {
                op.kind = Operand::Expr;
                op.expr = std::move(base);
            }
        } else if (tok_.kind == PsTok::LParen) {
            // A type followed by '(' is a typecast; a class reference casts to the class's
            // instance type.
            if (op.kind == Operand::Type) {
                next();
                int l2 = tok_.line, c2 = tok_.col;
                PsExprP e = parseExpr();
                expect(PsTok::RParen, ")");
                const PsType* t =
                    op.type->kind == PsTypeKind::ClassRef ? op.type->cls->type : op.type;
                op = Operand();
                op.kind = Operand::Expr;
                op.expr = typecast(t, std::move(e), l2, c2);
                continue;
            }
            // Low and High accept a type name. A type becomes a constant of its initial value,
            // typed with that type; any other designator must stand alone, so a token other than
            // ')' or ',' after it is an error.
            if (op.kind == Operand::Intrinsic &&
                (op.intrinsic == PsIntrinsic::Low || op.intrinsic == PsIntrinsic::High) &&
                peekTok().kind == PsTok::Ident) {
                // Low(TType) / High(TType): the argument may name a type.
                next();
                int l2 = tok_.line, c2 = tok_.col;
                Operand arg = parseDesignator();
                std::vector<PsExprP> args;
                if (arg.kind == Operand::Type) {
                    const PsType* t = arg.type;
                    if (t->kind != PsTypeKind::StaticArray && !t->isOrdinal())
                        errorAt(l2, c2, QStringLiteral("Array or ordinal type expected"));
                    args.push_back(constExpr(t->init, t));
                } else {
                    PsExprP first = value(arg);
                    // continue an expression that started with the designator
                    while (tok_.kind != PsTok::RParen && tok_.kind != PsTok::Eof &&
                           tok_.kind != PsTok::Comma)
                        error(QStringLiteral("')' expected but '%1' found").arg(psTokenText(tok_)));
                    args.push_back(std::move(first));
                }
                expect(PsTok::RParen, ")");
                PsExprP call = callOperand(op, std::move(args), l, c);
                op = Operand();
                op.kind = Operand::Expr;
                op.expr = std::move(call);
                op.isCall = true;
                continue;
            }
            if (op.kind == Operand::Routine || op.kind == Operand::Natives ||
                op.kind == Operand::Intrinsic || op.kind == Operand::Method) {
                std::vector<PsExprP> args = parseArgs();
                PsExprP call =
                    callOperand(op, std::move(args), op.line ? op.line : l, op.line ? op.col : c);
                op = Operand();
                op.kind = Operand::Expr;
                op.expr = std::move(call);
                op.isCall = true;
                continue;
            }
            // A call goes through a procedure-typed expression, or through a Proc-typed property
            // that either takes no index or already has one. Arguments are checked against the
            // type's signature, and the call is typed Void when that signature has no result.
            if ((op.kind == Operand::Expr && op.expr->type->kind == PsTypeKind::Proc) ||
                (op.kind == Operand::Property && op.prop->type->kind == PsTypeKind::Proc &&
                 (op.prop->indexParams.empty() || op.indexed))) {
                // A call through a procedure variable or an event property.
                PsExprP proc = value(op);
                const PsType* procType = proc->type;
                std::vector<PsExprP> args = parseArgs();
                if (!procType->sig)
                    errorAt(l, c, QStringLiteral("Procedure type expected"));
                coerceArgs(*procType->sig, args, l, c, psTypeName(procType));
                auto call = std::make_unique<PsProcVarCall>();
                call->proc = std::move(proc);
                call->args = std::move(args);
                call->type = procType->sig->result ? procType->sig->result : reg_.tVoid;
                call->line = l;
                call->col = c;
                setHeight(call.get(), call->args, call->proc.get());
                op = Operand();
                op.kind = Operand::Expr;
                op.expr = std::move(call);
                op.isCall = true;
                continue;
            }
            return;
        } else {
            return;
        }
    }
}

PsExprP PsParser::value(Operand& op) {
    switch (op.kind) {
    case Operand::Expr:
        return std::move(op.expr);
    case Operand::Routine:
        // Inside a function that needs arguments, its bare name reads the result.
        if (op.routine->resultSlot >= 0 && op.routine->sig.requiredCount() > 0 &&
            std::find(compiling_.begin(), compiling_.end(), op.routine) != compiling_.end()) {
            int hops = scopes_.back().level - op.routine->level;
            resultByName_.insert(op.routine);
            PsExprP e = hops == 0 ? PsExprP(new PsLocalVar(op.routine->resultSlot))
                                  : PsExprP(new PsOuterVar(hops, op.routine->resultSlot));
            e->type = op.routine->sig.result;
            return e;
        }
        [[fallthrough]];
    case Operand::Natives:
    case Operand::Intrinsic:
    case Operand::Method: {
        // Natives, intrinsics, methods and bare routine names used as values are called with no
        // arguments, and a Void result is rejected.
        PsExprP e = callOperand(op, {}, op.line, op.col);
        if (e->type->kind == PsTypeKind::Void)
            errorAt(op.line, op.col,
                    QStringLiteral("Procedure '%1' returns no value").arg(op.name));
        return e;
    }
    case Operand::Property: {
        // A property read needs the Read access bit, and an indexed property must already have its
        // indexes.
        if (!(int(op.prop->access) & int(PsPropAccess::Read)))
            errorAt(op.line, op.col,
                    QStringLiteral("Property '%1' is write-only").arg(op.prop->name));
        if (!op.prop->indexParams.empty() && !op.indexed)
            errorAt(op.line, op.col,
                    QStringLiteral("Property '%1' needs an index").arg(op.prop->name));
        auto g = std::make_unique<PsPropGet>();
        g->obj = std::move(op.expr);
        g->owner = op.owner;
        g->prop = op.prop;
        g->index = std::move(op.index);
        g->sig = psPropReadSignature(*op.prop);
        g->type = op.prop->type;
        setHeight(g.get(), g->index, g->obj.get());
        return g;
    }
    case Operand::Type:
        errorAt(op.line, op.col,
                QStringLiteral("Type '%1' used as a value").arg(psTypeName(op.type)));
    default:
        errorAt(op.line, op.col, QStringLiteral("Expression expected"));
    }
}
