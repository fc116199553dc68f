/*
 * Parses statements into executable nodes. parseStatement dispatches on the leading keyword, and
 * each parser consumes its own tokens, reserves a source position in the current routine's
 * position table through stmt or reservePos, and coerces conditions to Boolean. loopDepth_
 * brackets every loop body so that Break and Continue can be checked. withs_ and the innermost
 * scope's symbols are changed only while a with body or an exception handler body is parsed, and
 * are restored afterwards. makeAssign chooses among the assignment node kinds according to the
 * target and the value.
 */
#include "platform/pascalscript/PsCompilerInternal.h"

// ---- statements ----------------------------------------------------------------------------

std::unique_ptr<PsBlock> PsParser::parseStatementList(std::initializer_list<const char*> enders) {
    // Statements are separated by ';' and the list stops at one of the given keywords, which the
    // caller then consumes. Empty statements come back null and are dropped, and a trailing ';'
    // before the ender is accepted. For example, "a := 1; ; b := 2 end" yields two statements.
    // Reaching Eof is an error, because every caller expects a closing keyword.
    auto block = std::make_unique<PsBlock>();
    auto atEnd = [&] {
        for (auto e : enders)
            if (tok_.is(e))
                return true;
        return tok_.kind == PsTok::Eof;
    };
    for (;;) {
        if (atEnd())
            break;
        PsStmtP s = parseStatement();
        if (s)
            block->list.push_back(std::move(s));
        if (atEnd())
            break;
        if (tok_.kind != PsTok::Semi)
            error(QStringLiteral("';' expected but '%1' found").arg(psTokenText(tok_)));
        next();
    }
    if (tok_.kind == PsTok::Eof)
        error(QStringLiteral("Unexpected end of file"));
    return block;
}

// Called with BEGIN as the current token; the block itself serves as the statement.
PsStmtP PsParser::parseCompound() {
    next();
    auto b = parseStatementList({"END"});
    expectKw("END");
    return b;
}

PsStmtP PsParser::parseStatement() {
    DepthGuard guard(*this);
    // An empty statement: nothing is consumed, so the caller sees the separator or closing
    // keyword.
    if (tok_.kind == PsTok::Semi || tok_.is("END") || tok_.is("UNTIL") || tok_.is("EXCEPT") ||
        tok_.is("FINALLY") || tok_.is("ELSE"))
        return nullptr;
    if (tok_.kind == PsTok::Ident) {
        const QString& u = tok_.upper;
        if (u == QLatin1String("BEGIN"))
            return parseCompound();
        if (u == QLatin1String("IF"))
            return parseIf();
        if (u == QLatin1String("WHILE"))
            return parseWhile();
        if (u == QLatin1String("REPEAT"))
            return parseRepeat();
        if (u == QLatin1String("FOR"))
            return parseFor();
        if (u == QLatin1String("CASE"))
            return parseCase();
        if (u == QLatin1String("WITH"))
            return parseWith();
        if (u == QLatin1String("TRY"))
            return parseTry();
        if (u == QLatin1String("RAISE"))
            return parseRaise();
        if (u == QLatin1String("BREAK") || u == QLatin1String("CONTINUE")) {
            bool brk = u == QLatin1String("BREAK");
            if (loopDepth_ == 0)
                error(QStringLiteral("%1 outside a loop").arg(tok_.text));
            // The position is appended by hand, just as reservePos would do.
            auto s = std::make_unique<PsJump>(brk ? PsFlow::Break : PsFlow::Continue);
            PsRoutine* r = scopes_.back().routine;
            s->pos = int(r->positions.size());
            r->positions.push_back({tok_.line, tok_.col});
            next();
            return s;
        }
        // A bare Exit becomes a jump. Exit(value) becomes a block that assigns the routine's
        // result slot and then jumps, with the jump's position reserved before the assignment's.
        if (u == QLatin1String("EXIT")) {
            int line = tok_.line, col = tok_.col;
            next();
            PsRoutine* r = scopes_.back().routine;
            auto jump = std::make_unique<PsJump>(PsFlow::Exit);
            jump->pos = int(r->positions.size());
            r->positions.push_back({line, col});
            if (accept(PsTok::LParen)) {
                // Only functions have a result slot; a routine without one rejects a value.
                if (r->resultSlot < 0)
                    errorAt(line, col, QStringLiteral("Exit with a value outside a function"));
                int l2 = tok_.line, c2 = tok_.col;
                PsExprP v = coerce(parseExpr(), r->sig.result, l2, c2);
                expect(PsTok::RParen, ")");
                // Records that this function's result was set explicitly.
                resultByName_.insert(r);
                auto b = std::make_unique<PsBlock>();
                auto a = stmt<PsAssign>(line, col);
                a->lhs = std::make_unique<PsLocalVar>(r->resultSlot);
                a->lhs->type = r->sig.result;
                a->rhs = std::move(v);
                b->list.push_back(std::move(a));
                b->list.push_back(std::move(jump));
                return b;
            }
            return jump;
        }
        // Any other reserved word cannot begin a statement.
        if (isReserved(u))
            error(QStringLiteral("Statement expected but '%1' found").arg(tok_.text));
    }
    return parseSimpleStatement();
}

PsStmtP PsParser::parseIf() {
    // The statement's position is taken from the IF token before it is consumed. A dangling ELSE
    // binds to the innermost if, because the nested parseStatement reads it first.
    auto s = stmt<PsIf>(tok_.line, tok_.col);
    next();
    int line = tok_.line, col = tok_.col;
    s->cond = coerce(parseExpr(), reg_.tBoolean, line, col);
    expectKw("THEN");
    s->then = parseStatement();
    if (acceptKw("ELSE"))
        s->els = parseStatement();
    return s;
}

PsStmtP PsParser::parseWhile() {
    auto s = stmt<PsWhile>(tok_.line, tok_.col);
    next();
    int line = tok_.line, col = tok_.col;
    s->cond = coerce(parseExpr(), reg_.tBoolean, line, col);
    expectKw("DO");
    ++loopDepth_;
    s->body = parseStatement();
    --loopDepth_;
    return s;
}

PsStmtP PsParser::parseRepeat() {
    // The condition is parsed after loopDepth_ is restored, so it counts as outside the loop.
    auto s = stmt<PsRepeat>(tok_.line, tok_.col);
    next();
    ++loopDepth_;
    s->body = parseStatementList({"UNTIL"});
    --loopDepth_;
    expectKw("UNTIL");
    int line = tok_.line, col = tok_.col;
    s->cond = coerce(parseExpr(), reg_.tBoolean, line, col);
    return s;
}

PsStmtP PsParser::parseFor() {
    auto s = stmt<PsFor>(tok_.line, tok_.col);
    next();
    int line = tok_.line, col = tok_.col;
    QString name = expectIdent();
    Operand op = lookup(name, line, col);
    // The loop variable must be a plain assignable ordinal variable. Record fields and indexed
    // elements are refused even though they are assignable. The bounds are then coerced to its
    // type.
    if (op.kind != Operand::Expr || !op.expr->assignable() || !op.expr->type->isOrdinal() ||
        dynamic_cast<PsFieldExpr*>(op.expr.get()) || dynamic_cast<PsIndexExpr*>(op.expr.get()))
        errorAt(line, col, QStringLiteral("Illegal loop variable '%1'").arg(name));
    const PsType* t = op.expr->type;
    s->var = std::move(op.expr);
    expect(PsTok::Assign, ":=");
    int l2 = tok_.line, c2 = tok_.col;
    s->from = coerce(parseExpr(), t, l2, c2);
    if (acceptKw("DOWNTO"))
        s->down = true;
    else
        expectKw("TO");
    l2 = tok_.line;
    c2 = tok_.col;
    s->to = coerce(parseExpr(), t, l2, c2);
    expectKw("DO");
    ++loopDepth_;
    s->body = parseStatement();
    --loopDepth_;
    return s;
}

// A Variant selector is converted to String, and a String selector makes the case a string case.
// Any other selector must be ordinal. Each label must fold to a constant; for example, "1..3, 5:"
// yields the labels 1..3 and 5..5. String cases allow no ranges.
PsStmtP PsParser::parseCase() {
    auto s = stmt<PsCase>(tok_.line, tok_.col);
    next();
    int line = tok_.line, col = tok_.col;
    s->sel = parseExpr();
    const PsType* t = s->sel->type;
    if (t->kind == PsTypeKind::Variant)
        s->sel = coerce(std::move(s->sel), reg_.tString, line, col), t = reg_.tString;
    if (t->kind == PsTypeKind::String)
        s->strings = true;
    else if (!t->isOrdinal())
        errorAt(line, col, QStringLiteral("Ordinal type required"));
    expectKw("OF");
    // A ';' before ELSE or END leads back here, and the check stops the loop.
    while (!tok_.is("ELSE") && !tok_.is("END") && !tok_.is("OTHERWISE")) {
        PsCase::Branch br;
        do {
            int l = tok_.line, c = tok_.col;
            PsExprP lo = coerce(parseExpr(), t, l, c);
            if (!lo->isConst())
                errorAt(l, c, QStringLiteral("Constant expression expected"));
            lo = fold(std::move(lo));
            PsCase::Label label;
            label.lo = static_cast<PsConstExpr*>(lo.get())->value;
            label.hi = label.lo;
            if (accept(PsTok::DotDot)) {
                if (s->strings)
                    errorAt(l, c, QStringLiteral("Ordinal type required"));
                l = tok_.line;
                c = tok_.col;
                PsExprP hi = coerce(parseExpr(), t, l, c);
                if (!hi->isConst())
                    errorAt(l, c, QStringLiteral("Constant expression expected"));
                hi = fold(std::move(hi));
                label.hi = static_cast<PsConstExpr*>(hi.get())->value;
            }
            br.labels.push_back(std::move(label));
        } while (accept(PsTok::Comma));
        expect(PsTok::Colon, ":");
        br.body = parseStatement();
        s->branches.push_back(std::move(br));
        // Without a ';' the branch list ends, and ELSE/OTHERWISE or END must follow.
        if (!accept(PsTok::Semi))
            break;
    }
    if (acceptKw("ELSE") || acceptKw("OTHERWISE"))
        s->els = parseStatementList({"END"});
    expectKw("END");
    return s;
}

// Each target is stored in a hidden slot allocated with no recorded type. An assignable record is
// kept by reference, so writes through the with go to the original. For example, with a, b do S
// becomes With(a) { With(b) { S } }. The withs_ entries last only while the body is parsed.
PsStmtP PsParser::parseWith() {
    int wline = tok_.line, wcol = tok_.col;
    next();
    size_t pushed = 0;
    std::vector<std::unique_ptr<PsWith>> chain;
    do {
        int line = tok_.line, col = tok_.col;
        PsExprP target = parseExpr();
        const PsType* t = target->type;
        if (t->kind != PsTypeKind::Record && t->kind != PsTypeKind::Class)
            errorAt(line, col, QStringLiteral("Record or object type required"));
        auto w = stmt<PsWith>(wline, wcol);
        w->byRef = t->kind == PsTypeKind::Record && target->assignable();
        w->slot = allocSlot(nullptr);
        w->target = std::move(target);
        withs_.push_back({t, w->slot, w->byRef});
        ++pushed;
        chain.push_back(std::move(w));
    } while (accept(PsTok::Comma));
    expectKw("DO");
    PsStmtP body = parseStatement();
    for (size_t i = 0; i < pushed; ++i)
        withs_.pop_back();
    for (size_t i = chain.size(); i-- > 0;) {
        chain[i]->body = std::move(body);
        body = std::move(chain[i]);
    }
    return body;
}

PsStmtP PsParser::parseTry() {
    int line = tok_.line, col = tok_.col;
    // The position is reserved before the body, so the try's index comes before those of its inner
    // statements. Both statement forms reuse it.
    int pos = reservePos(line, col);
    next();
    PsStmtP body = parseStatementList({"EXCEPT", "FINALLY"});
    if (acceptKw("FINALLY")) {
        auto s = stmt<PsTryFinally>(line, col, pos);
        s->body = std::move(body);
        s->fin = parseStatementList({"END"});
        expectKw("END");
        return s;
    }
    expectKw("EXCEPT");
    auto s = stmt<PsTryExcept>(line, col, pos);
    s->body = std::move(body);
    // Without ON, the whole except part is a single handler block.
    if (!tok_.is("ON")) {
        s->handler = parseStatementList({"END"});
        expectKw("END");
        return s;
    }
    // on [Name:] EClass do Statement; ... [else Statements] end
    const PsClassInfo* exceptionClass = reg_.classNames.value(QStringLiteral("EXCEPTION"));
    while (acceptKw("ON")) {
        int hline = tok_.line, hcol = tok_.col;
        QString varName;
        QString className = expectIdent();
        if (accept(PsTok::Colon)) {
            varName = className;
            hline = tok_.line;
            hcol = tok_.col;
            className = expectIdent();
        }
        const PsClassInfo* cls = reg_.classNames.value(className.toUpper());
        if (!cls || !exceptionClass || !cls->inheritsFrom(exceptionClass))
            errorAt(hline, hcol,
                    QStringLiteral("Exception class expected but '%1' found").arg(className));
        PsExceptHandler h;
        h.cls = cls;
        expectKw("DO");
        if (varName.isEmpty()) {
            h.body = parseStatement();
        } else {
            // The variable is known inside its handler only.
            h.slot = allocSlot(cls->type);
            Sym v;
            v.kind = Sym::Var;
            v.name = varName;
            v.type = cls->type;
            v.level = scopes_.back().level;
            v.slot = h.slot;
            v.used = true;
            v.line = hline;
            v.col = hcol;
            auto& syms = scopes_.back().syms;
            const QString key = varName.toUpper();
            std::optional<Sym> shadowed;
            if (syms.contains(key))
                shadowed = syms.take(key);
            syms.insert(key, std::move(v));
            h.body = parseStatement();
            syms.remove(key);
            if (shadowed)
                syms.insert(key, std::move(*shadowed));
        }
        s->handlers.push_back(std::move(h));
        if (!accept(PsTok::Semi))
            break;
    }
    if (acceptKw("ELSE"))
        s->elseBody = parseStatementList({"END"});
    expectKw("END");
    return s;
}

PsStmtP PsParser::parseRaise() {
    auto s = stmt<PsRaise>(tok_.line, tok_.col);
    next();
    // With no object, PsRaise is created with its object left empty.
    if (tok_.kind == PsTok::Semi || tok_.is("END") || tok_.is("ELSE") || tok_.is("UNTIL"))
        return s;
    // raise <exception object>, e.g. raise Exception.Create('message')
    int line = tok_.line, col = tok_.col;
    PsExprP object = parseExpr();
    const PsClassInfo* exceptionClass = reg_.classNames.value(QStringLiteral("EXCEPTION"));
    if (object->type->kind != PsTypeKind::Class || !exceptionClass ||
        !object->type->cls->inheritsFrom(exceptionClass))
        errorAt(line, col, QStringLiteral("Exception object or ';' expected after raise"));
    s->object = std::move(object);
    return s;
}

// True only when both nodes are the same variable kind with the same slot, and the same hops for
// outer and by-reference variables. Any other pair counts as different.
static bool sameVariable(const PsExpr* a, const PsExpr* b) {
    if (auto* x = dynamic_cast<const PsLocalVar*>(a))
        if (auto* y = dynamic_cast<const PsLocalVar*>(b))
            return x->slot == y->slot;
    if (auto* x = dynamic_cast<const PsGlobalVar*>(a))
        if (auto* y = dynamic_cast<const PsGlobalVar*>(b))
            return x->slot == y->slot;
    if (auto* x = dynamic_cast<const PsOuterVar*>(a))
        if (auto* y = dynamic_cast<const PsOuterVar*>(b))
            return x->slot == y->slot && x->hops == y->hops;
    if (auto* x = dynamic_cast<const PsRefVar*>(a))
        if (auto* y = dynamic_cast<const PsRefVar*>(b))
            return x->slot == y->slot && x->hops == y->hops;
    return false;
}

PsStmtP PsParser::makeAssign(Operand& lhs, PsExprP rhs, int line, int col) {
    // A property write becomes a setter call whose arguments are the index values followed by the
    // coerced value. For example, P[i] := v passes i, then v.
    if (lhs.kind == Operand::Property) {
        if (!(int(lhs.prop->access) & int(PsPropAccess::Write)))
            errorAt(line, col, QStringLiteral("Property '%1' is read-only").arg(lhs.prop->name));
        auto s = stmt<PsPropSet>(line, col);
        s->obj = std::move(lhs.expr);
        s->owner = lhs.owner;
        s->prop = lhs.prop;
        s->sig = psPropWriteSignature(*lhs.prop);
        s->args = std::move(lhs.index);
        s->args.push_back(coerce(std::move(rhs), lhs.prop->type, line, col));
        return s;
    }
    if (lhs.kind != Operand::Expr || lhs.expr->readOnly)
        errorAt(line, col, QStringLiteral("Left side cannot be assigned to"));
    // Assigning one character of a string, as in S[i] := c, becomes its own statement; the string
    // must be assignable.
    if (auto* si = dynamic_cast<PsStrIndexExpr*>(lhs.expr.get())) {
        if (!si->base->assignable())
            errorAt(line, col, QStringLiteral("Left side cannot be assigned to"));
        auto s = stmt<PsStrCharSet>(line, col);
        s->str = std::move(si->base);
        s->index = std::move(si->index);
        s->value = coerce(std::move(rhs), reg_.tChar, line, col);
        return s;
    }
    if (!lhs.expr->assignable() || lhs.isCall)
        errorAt(line, col, QStringLiteral("Left side cannot be assigned to"));
    const PsType* t = lhs.expr->type;
    rhs = coerce(std::move(rhs), t, line, col);
    // S := S + x + y is turned into an append. This relies on binary flattening the concatenation
    // so that S is its first part. The remaining parts become the appended value, or the single
    // remaining part is used directly.
    if (t->kind == PsTypeKind::String) {
        if (auto* cat = dynamic_cast<PsConcat*>(rhs.get()))
            if (sameVariable(lhs.expr.get(), cat->parts[0].get())) {
                auto s = stmt<PsAppendStr>(line, col);
                s->lhs = std::move(lhs.expr);
                cat->parts.erase(cat->parts.begin());
                if (cat->parts.size() == 1)
                    s->rhs = std::move(cat->parts[0]);
                else
                    s->rhs = std::move(rhs);
                return s;
            }
    }
    // Ordinal values stored in a plain local, global or by-reference variable use the integer
    // assignment node.
    if (t->isOrdinal() &&
        (dynamic_cast<PsLocalVar*>(lhs.expr.get()) || dynamic_cast<PsGlobalVar*>(lhs.expr.get()) ||
         dynamic_cast<PsRefVar*>(lhs.expr.get()))) {
        auto s = stmt<PsAssignInt>(line, col);
        s->lhs = std::move(lhs.expr);
        s->rhs = std::move(rhs);
        return s;
    }
    auto s = stmt<PsAssign>(line, col);
    s->lhs = std::move(lhs.expr);
    s->rhs = std::move(rhs);
    return s;
}

PsStmtP PsParser::parseSimpleStatement() {
    int line = tok_.line, col = tok_.col;
    if (tok_.kind != PsTok::Ident)
        error(QStringLiteral("Statement expected but '%1' found").arg(psTokenText(tok_)));
    // Assigning to the name of a function being compiled sets its result.
    if (peekTok().kind == PsTok::Assign) {
        for (size_t i = compiling_.size(); i-- > 1;) {
            PsRoutine* r = compiling_[i];
            if (r->resultSlot >= 0 && r->name.compare(tok_.text, Qt::CaseInsensitive) == 0) {
                Operand res = lookup(tok_.text, line, col);
                // The name must still resolve to that very routine; a local symbol that shadows it
                // takes the normal path instead.
                if (res.kind == Operand::Routine && res.routine == r) {
                    next();
                    next();
                    int l2 = tok_.line, c2 = tok_.col;
                    Operand lhs;
                    lhs.kind = Operand::Expr;
                    // A nested routine reaches an enclosing function's result through hops. For
                    // example, scope level 2 and routine level 1 give PsOuterVar with 1 hop.
                    int hops = scopes_.back().level - r->level;
                    lhs.expr = hops == 0 ? PsExprP(new PsLocalVar(r->resultSlot))
                                         : PsExprP(new PsOuterVar(hops, r->resultSlot));
                    lhs.expr->type = r->sig.result;
                    resultByName_.insert(r);
                    return makeAssign(lhs, parseExpr(), l2, c2);
                }
            }
        }
    }
    Operand op = parseDesignator();
    if (tok_.kind == PsTok::Assign) {
        next();
        int l2 = tok_.line, c2 = tok_.col;
        PsExprP rhs = parseExpr();
        (void)l2;
        (void)c2;
        return makeAssign(op, std::move(rhs), line, col);
    }
    // A designator that is not assigned to must be a call. A bare routine, native, intrinsic or
    // method name is called with no arguments, and anything else is an error.
    PsExprP call;
    if (op.kind == Operand::Expr && op.isCall) {
        call = std::move(op.expr);
    } else if (op.kind == Operand::Routine || op.kind == Operand::Natives ||
               op.kind == Operand::Intrinsic || op.kind == Operand::Method) {
        call = callOperand(op, {}, line, col);
    } else {
        errorAt(line, col, QStringLiteral("Statement expected"));
    }
    auto s = stmt<PsExprStmt>(line, col);
    s->e = std::move(call);
    return s;
}
