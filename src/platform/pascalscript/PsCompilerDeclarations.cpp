/*
 * Parses the program header, declaration sections, routines and type expressions, building nested
 * symbol scopes and the routine list in `prog_`. `scopes_` is a stack of scopes. `declare` enters
 * names case-insensitively into the innermost one and records their order for the unused-variable
 * hints in `finishScope`. Variable initializers are turned into assignments collected in
 * `prelude_`, which is placed before the statements of the routine being compiled. `parseRoutine`
 * pushes a scope for each routine and saves and restores the state of the enclosing routine around
 * it. The text helpers at the end parse registration strings, where `prog_` may be null.
 */
#include "platform/pascalscript/PsCompilerInternal.h"

// Expects an upper-cased word. The declaration-section loops use it to stop when the next token
// begins a new section; words such as FORWARD or OBJECT are not in the set and are matched with
// `tok_.is` instead.
bool PsParser::isReserved(const QString& u) {
    static const QSet<QString> words = {
        QStringLiteral("AND"),     QStringLiteral("ARRAY"),       QStringLiteral("AS"),
        QStringLiteral("BEGIN"),   QStringLiteral("CASE"),        QStringLiteral("CONST"),
        QStringLiteral("DIV"),     QStringLiteral("DO"),          QStringLiteral("DOWNTO"),
        QStringLiteral("ELSE"),    QStringLiteral("END"),         QStringLiteral("EXCEPT"),
        QStringLiteral("FINALLY"), QStringLiteral("FOR"),         QStringLiteral("FUNCTION"),
        QStringLiteral("IF"),      QStringLiteral("IN"),          QStringLiteral("IS"),
        QStringLiteral("MOD"),     QStringLiteral("NIL"),         QStringLiteral("NOT"),
        QStringLiteral("OF"),      QStringLiteral("OR"),          QStringLiteral("PROCEDURE"),
        QStringLiteral("PROGRAM"), QStringLiteral("RECORD"),      QStringLiteral("REPEAT"),
        QStringLiteral("SET"),     QStringLiteral("SHL"),         QStringLiteral("SHR"),
        QStringLiteral("THEN"),    QStringLiteral("TO"),          QStringLiteral("TRY"),
        QStringLiteral("TYPE"),    QStringLiteral("UNTIL"),       QStringLiteral("VAR"),
        QStringLiteral("WHILE"),   QStringLiteral("WITH"),        QStringLiteral("XOR"),
        QStringLiteral("RAISE"),   QStringLiteral("CONSTRUCTOR"), QStringLiteral("OUT"),
    };
    return words.contains(u);
}

// Only the innermost scope is checked, so an inner declaration may shadow an outer one. Keys are
// upper-cased, so 'Foo' and 'FOO' collide, while `s.name` keeps the original spelling.
void PsParser::declare(const QString& name, Sym s) {
    Scope& sc = scopes_.back();
    QString u = psUpper(name);
    if (sc.syms.contains(u))
        errorAt(s.line, s.col, QStringLiteral("Duplicate identifier '%1'").arg(name));
    s.name = name;
    sc.syms.insert(u, std::move(s));
    sc.order.push_back(u);
}

// ---- program and declarations --------------------------------------------------------------

void PsParser::parseProgram() {
    // The main routine is always routine 0 at level 0 and is defined from the start; its scope is
    // the global scope.
    auto main = std::make_unique<PsRoutine>();
    main->name = QStringLiteral("main");
    main->procNo = 0;
    main->level = 0;
    main->defined = true;
    PsRoutine* m = main.get();
    prog_->routines.push_back(std::move(main));
    Scope sc;
    sc.level = 0;
    sc.routine = m;
    scopes_.push_back(std::move(sc));
    compiling_.push_back(m);
    // Registered variables come first among the globals.
    for (auto& v : reg_.variables) {
        // Each slot index equals the variable's position in `globalTypes`, keeping `globalIndex`,
        // `globalNames` and `globalTypes` aligned.
        prog_->globalIndex.insert(psUpper(v.name), int(prog_->globalTypes.size()));
        prog_->globalNames.push_back(v.name);
        prog_->globalTypes.push_back(v.type);
    }
    // The program name, if present, is read and discarded.
    if (acceptKw("PROGRAM")) {
        expectIdent();
        expect(PsTok::Semi, ";");
    }
    parseDeclarations(true);
    int line = tok_.line, col = tok_.col;
    if (!tok_.is("BEGIN"))
        error(QStringLiteral("'begin' expected but '%1' found").arg(psTokenText(tok_)));
    next();
    auto body = parseStatementList({"END"});
    expectKw("END");
    if (tok_.kind != PsTok::Dot)
        error(QStringLiteral("'.' expected but '%1' found").arg(psTokenText(tok_)));
    (void)line;
    (void)col;
    auto block = std::make_unique<PsBlock>();
    // Prelude assignments go first, so global initializers run before the main body.
    for (auto& s : prelude_)
        block->list.push_back(std::move(s));
    prelude_.clear();
    for (auto& s : body->list)
        block->list.push_back(std::move(s));
    m->body = std::move(block);
    // The frame size comes from the scope's slot counter; `slotTypes` is padded with nulls up to
    // that size.
    m->frameSize = scopes_.back().nextSlot;
    m->slotTypes.resize(size_t(m->frameSize), nullptr);
    // Only after the whole program is parsed can unfinished forward declarations be detected; they
    // are reported at the position of the main 'begin'.
    for (auto& r : prog_->routines)
        if (!r->defined)
            throw CompileError{
                line, col,
                QStringLiteral("Unsatisfied forward or external declaration: '%1'").arg(r->name)};
    finishScope();
}

// Walks the innermost scope in declaration order and emits a hint for each variable never used;
// parameters and Result are excluded through `isParam`.
void PsParser::finishScope() {
    Scope& sc = scopes_.back();
    for (auto& u : sc.order) {
        Sym& s = sc.syms[u];
        if (s.kind == Sym::Var && !s.used && !s.isParam)
            msgs_.append(PsMessage{PsMessage::Hint, s.line, s.col,
                                   QStringLiteral("Variable '%1' never used").arg(s.name)});
    }
}

// Sections may come in any order and may repeat; the loop stops at the first token that starts
// none of them.
void PsParser::parseDeclarations(bool allowRoutines) {
    for (;;) {
        if (tok_.is("CONST"))
            parseConstSection();
        else if (tok_.is("TYPE"))
            parseTypeSection();
        else if (tok_.is("VAR"))
            parseVarSection();
        else if (allowRoutines && tok_.is("PROCEDURE"))
            parseRoutine(false);
        else if (allowRoutines && tok_.is("FUNCTION"))
            parseRoutine(true);
        else
            return;
    }
}

// Parses an expression that must be constant, folds it and returns its value, storing its type
// through `type` when that is non-null.
PsValue PsParser::constValue(const PsType** type) {
    int line = tok_.line, col = tok_.col;
    PsExprP e = parseExpr();
    if (!e->isConst())
        errorAt(line, col, QStringLiteral("Constant expression expected"));
    e = fold(std::move(e));
    if (type)
        *type = e->type;
    return static_cast<PsConstExpr*>(e.get())->value;
}

void PsParser::parseConstSection() {
    next();
    do {
        int line = tok_.line, col = tok_.col;
        QString name = expectIdent();
        const PsType* declared = nullptr;
        if (accept(PsTok::Colon))
            declared = parseType();
        expect(PsTok::Eq, "=");
        int eline = tok_.line, ecol = tok_.col;
        PsExprP e = parseExpr();
        // A typed constant is coerced before the constness check, so the conversion node itself
        // folds into the constant.
        if (declared)
            e = coerce(std::move(e), declared, eline, ecol);
        if (!e->isConst())
            errorAt(eline, ecol, QStringLiteral("Constant expression expected"));
        e = fold(std::move(e));
        Sym s;
        s.kind = Sym::Const;
        s.type = e->type;
        s.value = static_cast<PsConstExpr*>(e.get())->value;
        s.line = line;
        s.col = col;
        declare(name, std::move(s));
        expect(PsTok::Semi, ";");
    } while (tok_.kind == PsTok::Ident && !isReserved(tok_.upper));
}

void PsParser::parseTypeSection() {
    next();
    do {
        int line = tok_.line, col = tok_.col;
        QString name = expectIdent();
        expect(PsTok::Eq, "=");
        const PsType* t = parseType(name);
        Sym s;
        s.kind = Sym::Type;
        s.type = t;
        s.line = line;
        s.col = col;
        declare(name, std::move(s));
        expect(PsTok::Semi, ";");
    } while (tok_.kind == PsTok::Ident && !isReserved(tok_.upper));
}

void PsParser::parseVarSection() {
    next();
    do {
        std::vector<std::pair<QString, std::pair<int, int>>> names;
        do {
            int line = tok_.line, col = tok_.col;
            names.push_back({expectIdent(), {line, col}});
        } while (accept(PsTok::Comma));
        expect(PsTok::Colon, ":");
        const PsType* t = parseType();
        PsExprP init;
        int iline = tok_.line, icol = tok_.col;
        if (accept(PsTok::Eq)) {
            // Only a single name may have an initializer; e.g. "a, b: Integer = 0" is rejected.
            if (names.size() != 1)
                error(QStringLiteral("Only one variable can be initialized"));
            init = coerce(parseExpr(), t, iline, icol);
        }
        expect(PsTok::Semi, ";");
        for (auto& [n, pos] : names) {
            Sym s;
            s.kind = Sym::Var;
            s.type = t;
            s.line = pos.first;
            s.col = pos.second;
            // A scope stack of size one means the global scope: globals get the next index in
            // `globalTypes`, while locals get a frame slot from `allocSlot`.
            if (scopes_.size() == 1) {
                s.global = true;
                s.slot = int(prog_->globalTypes.size());
                prog_->globalTypes.push_back(t);
                prog_->globalNames.push_back(n);
            } else {
                s.level = scopes_.back().level;
                s.slot = allocSlot(t);
            }
            bool global = s.global;
            int slot = s.slot;
            declare(n, std::move(s));
            // The initializer becomes an assignment to the slot just allocated and is queued in
            // `prelude_`, so it runs at the start of the enclosing routine's body.
            if (init) {
                auto a = stmt<PsAssign>(iline, icol);
                a->lhs = global ? PsExprP(new PsGlobalVar(slot)) : PsExprP(new PsLocalVar(slot));
                a->lhs->type = t;
                a->rhs = std::move(init);
                prelude_.push_back(std::move(a));
            }
        }
    } while (tok_.kind == PsTok::Ident && !isReserved(tok_.upper));
}

// Returns no parameters when there is no '(' or the list is empty. Each group shares one mode and
// type. A default value is allowed only for a single non-by-ref name and must fold to a constant.
std::vector<PsParam> PsParser::parseParams() {
    std::vector<PsParam> params;
    if (!accept(PsTok::LParen))
        return params;
    if (accept(PsTok::RParen))
        return params;
    do {
        PsParamMode mode = PsParamMode::Value;
        if (acceptKw("CONST"))
            mode = PsParamMode::Const;
        else if (acceptKw("VAR"))
            mode = PsParamMode::Var;
        else if (acceptKw("OUT"))
            mode = PsParamMode::Out;
        QStringList names;
        do {
            names << expectIdent();
        } while (accept(PsTok::Comma));
        expect(PsTok::Colon, ":");
        const PsType* t;
        // The `peekTok` check keeps "array [" for `parseType`. In parameter position "array of
        // const" uses the shared ArrayOfConst type, and "array of T" makes a fresh unnamed dynamic
        // array type.
        if (tok_.is("ARRAY") && peekTok().is("OF")) {
            next();
            next();
            if (acceptKw("CONST")) {
                t = reg_.tArrayOfConst;
            } else {
                PsType* d = newType(PsTypeKind::DynArray, {});
                d->base = parseType();
                d->init.kind = PsKind::Array;
                t = d;
            }
        } else {
            t = parseType();
        }
        PsParam proto;
        proto.type = t;
        proto.mode = mode;
        if (accept(PsTok::Eq)) {
            if (names.size() != 1 || proto.byRef())
                error(QStringLiteral("Default value not allowed here"));
            int line = tok_.line, col = tok_.col;
            PsExprP e = coerce(parseExpr(), t, line, col);
            if (!e->isConst())
                errorAt(line, col, QStringLiteral("Constant expression expected"));
            e = fold(std::move(e));
            proto.hasDefault = true;
            proto.defaultValue = static_cast<PsConstExpr*>(e.get())->value;
        }
        for (auto& n : names) {
            PsParam p = proto;
            p.name = n;
            params.push_back(std::move(p));
        }
    } while (accept(PsTok::Semi));
    expect(PsTok::RParen, ")");
    return params;
}

// The name is looked up in the current scope only. A match must be an undefined routine, and this
// declaration must not be forward again; the parameter count must also match, and the new
// signature then replaces the forward one. A new routine gets the next procNo, a level one deeper
// than its scope, and is marked used so it is never hinted.
void PsParser::parseRoutine(bool isFunction) {
    next();
    int line = tok_.line, col = tok_.col;
    QString name = expectIdent();
    PsSignature sig;
    sig.params = parseParams();
    if (isFunction) {
        expect(PsTok::Colon, ":");
        sig.result = parseType();
    }
    expect(PsTok::Semi, ";");
    bool forward = false;
    if (acceptKw("FORWARD")) {
        forward = true;
        expect(PsTok::Semi, ";");
    }
    QString u = psUpper(name);
    Scope& outer = scopes_.back();
    PsRoutine* r = nullptr;
    auto it = outer.syms.find(u);
    if (it != outer.syms.end()) {
        if (it->kind != Sym::Routine || it->routine->defined || forward)
            errorAt(line, col, QStringLiteral("Duplicate identifier '%1'").arg(name));
        r = it->routine;
        if (r->sig.params.size() != sig.params.size())
            errorAt(
                line, col,
                QStringLiteral("Declaration of '%1' differs from previous declaration").arg(name));
    } else {
        auto rr = std::make_unique<PsRoutine>();
        r = rr.get();
        r->name = name;
        r->sig = sig;
        r->procNo = int(prog_->routines.size());
        r->level = outer.level + 1;
        prog_->routines.push_back(std::move(rr));
        Sym s;
        s.kind = Sym::Routine;
        s.routine = r;
        s.line = line;
        s.col = col;
        s.used = true;
        declare(name, std::move(s));
    }
    // A forward declaration registers the routine and stops; its body comes from a later
    // declaration with the same name.
    if (forward)
        return;
    r->sig = sig;
    r->defined = true;
    Scope sc;
    sc.level = r->level;
    sc.routine = r;
    scopes_.push_back(std::move(sc));
    compiling_.push_back(r);
    // Parameters take the first frame slots in declaration order, all reported at the routine
    // name's position.
    for (auto& p : r->sig.params) {
        Sym s;
        s.kind = Sym::Var;
        s.type = p.type;
        s.isParam = true;
        s.isRef = p.byRef();
        s.readOnly = p.mode == PsParamMode::Const;
        s.level = r->level;
        s.slot = allocSlot(nullptr);
        s.line = line;
        s.col = col;
        declare(p.name, std::move(s));
    }
    // Result gets the slot after the parameters; `isParam` only suppresses the unused hint.
    if (isFunction) {
        r->resultSlot = allocSlot(r->sig.result);
        Sym s;
        s.kind = Sym::Var;
        s.type = r->sig.result;
        s.isParam = true; // never hinted
        s.level = r->level;
        s.slot = r->resultSlot;
        declare(QStringLiteral("Result"), std::move(s));
    }
    // The enclosing routine's prelude, loop depth and with stack are set aside, so the nested
    // routine's initializers, break checks and with lookups stay separate; all three are restored
    // after the body.
    auto savedPrelude = std::move(prelude_);
    prelude_.clear();
    int savedLoops = loopDepth_;
    loopDepth_ = 0;
    auto savedWiths = std::move(withs_);
    withs_.clear();
    parseDeclarations(true);
    if (!tok_.is("BEGIN"))
        error(QStringLiteral("'begin' expected but '%1' found").arg(psTokenText(tok_)));
    next();
    auto body = parseStatementList({"END"});
    expectKw("END");
    expect(PsTok::Semi, ";");
    auto block = std::make_unique<PsBlock>();
    for (auto& s : prelude_)
        block->list.push_back(std::move(s));
    for (auto& s : body->list)
        block->list.push_back(std::move(s));
    r->body = std::move(block);
    r->frameSize = scopes_.back().nextSlot;
    r->slotTypes.resize(size_t(r->frameSize), nullptr);
    // The warning is given when the function never reads or writes Result and the routine is not
    // recorded in `resultByName_`.
    if (r->resultSlot >= 0 && !scopes_.back().syms[QStringLiteral("RESULT")].used &&
        !resultByName_.contains(r))
        msgs_.append(PsMessage{
            PsMessage::Warning, line, col,
            QStringLiteral("Return value of function '%1' might be undefined").arg(r->name)});
    // `finishScope` must run before the pop because it reads the innermost scope.
    finishScope();
    prelude_ = std::move(savedPrelude);
    loopDepth_ = savedLoops;
    withs_ = std::move(savedWiths);
    scopes_.pop_back();
    compiling_.pop_back();
}

// Builds an aggregate of `n` copies of the element's default value.
static PsValue aggregateInit(const PsType* elem, int64_t n) {
    std::vector<PsValue> items(size_t(n), elem->init);
    return psMakeAggregate(std::move(items));
}

const PsType* PsParser::parseType(const QString& name) {
    DepthGuard guard(*this);
    int line = tok_.line, col = tok_.col;
    if (tok_.is("ARRAY")) {
        next();
        if (acceptKw("OF")) {
            PsType* t = newType(PsTypeKind::DynArray, name);
            t->base = parseType();
            t->init.kind = PsKind::Array;
            return t;
        }
        expect(PsTok::LBracket, "[");
        std::vector<const PsType*> ranges;
        // Every index type must be ordinal with between 1 and 1000000 elements.
        do {
            const PsType* r = parseType();
            if (!r->isOrdinal())
                errorAt(line, col, QStringLiteral("Ordinal type required"));
            if (r->length() <= 0 || r->length() > 1000000)
                errorAt(line, col, QStringLiteral("Array too large"));
            ranges.push_back(r);
        } while (accept(PsTok::Comma));
        expect(PsTok::RBracket, "]");
        expectKw("OF");
        const PsType* elem = parseType();
        // Several index ranges nest innermost first, so array[1..2, 1..3] of X becomes array[1..2]
        // of array[1..3] of X, with only the outermost type carrying the name. The total counts
        // nested static elements: [1..1000, 1..1000] gives exactly 1000000 and passes, while
        // [1..1001, 1..1000] fails.
        for (size_t i = ranges.size(); i-- > 0;) {
            PsType* t = newType(PsTypeKind::StaticArray, i == 0 ? name : QString());
            t->base = elem;
            t->index = ranges[i];
            t->lo = ranges[i]->lo;
            t->hi = ranges[i]->hi;
            int64_t total = t->length();
            for (const PsType* e = elem; e->kind == PsTypeKind::StaticArray; e = e->base)
                total *= e->length();
            if (total > 1000000)
                errorAt(line, col, QStringLiteral("Array too large"));
            t->init = aggregateInit(elem, t->length());
            elem = t;
        }
        return elem;
    }
    if (tok_.is("SET")) {
        next();
        expectKw("OF");
        const PsType* e = parseType();
        // The element type must be ordinal with a low bound of at least 0, and a high bound of at
        // most 255 unless it is a Char type.
        if (!e->isOrdinal() || e->lo < 0 || (e->hi > 255 && e->kind != PsTypeKind::Char))
            errorAt(line, col, QStringLiteral("Sets may have at most 256 elements"));
        PsType* t = newType(PsTypeKind::Set, name);
        t->base = e;
        t->init.kind = PsKind::Set;
        return t;
    }
    if (tok_.is("RECORD")) {
        next();
        PsType* t = newType(PsTypeKind::Record, name);
        QSet<QString> seen;
        // Field names are checked case-insensitively for duplicates, and the semicolon before END
        // is optional. The record's default value lists each field's default in order.
        while (!tok_.is("END")) {
            QStringList names;
            do {
                int l = tok_.line, c = tok_.col;
                QString n = expectIdent();
                if (seen.contains(psUpper(n)))
                    errorAt(l, c, QStringLiteral("Duplicate identifier '%1'").arg(n));
                seen.insert(psUpper(n));
                names << n;
            } while (accept(PsTok::Comma));
            expect(PsTok::Colon, ":");
            const PsType* ft = parseType();
            for (auto& n : names)
                t->fields.push_back({n, ft});
            if (!accept(PsTok::Semi))
                break;
        }
        expectKw("END");
        std::vector<PsValue> init;
        for (auto& f : t->fields)
            init.push_back(f.type->init);
        t->init = psMakeAggregate(std::move(init));
        return t;
    }
    if (tok_.is("PROCEDURE") || tok_.is("FUNCTION")) {
        bool fn = tok_.is("FUNCTION");
        next();
        auto sig = std::make_shared<PsSignature>();
        sig->params = parseParams();
        if (fn) {
            expect(PsTok::Colon, ":");
            sig->result = parseType();
        }
        // "of object" only sets the `ofObject` flag; the default value is the same nil procedure
        // that `coerce` produces from nil.
        if (acceptKw("OF")) {
            expectKw("OBJECT");
            sig->ofObject = true;
        }
        PsType* t = newType(PsTypeKind::Proc, name);
        t->sig = sig;
        t->init.kind = PsKind::Proc;
        t->init.aux = -1;
        return t;
    }
    // Each name becomes a constant of the new type holding its index. During registration parsing
    // `prog_` is null, so the names go into `reg_.constants` instead. At most 256 names are
    // allowed, giving bounds 0..count-1.
    if (tok_.kind == PsTok::LParen) {
        next();
        PsType* t = newType(PsTypeKind::Enum, name);
        do {
            int l = tok_.line, c = tok_.col;
            QString n = expectIdent();
            int idx = t->enumNames.size();
            if (idx >= 256)
                errorAt(l, c, QStringLiteral("Too many enumeration values"));
            t->enumNames << n;
            Sym s;
            s.kind = Sym::Const;
            s.type = t;
            s.value = PsValue::fromInt(idx);
            s.line = l;
            s.col = c;
            if (prog_) {
                declare(n, std::move(s));
            } else {
                if (reg_.constants.contains(psUpper(n)))
                    errorAt(l, c, QStringLiteral("Duplicate identifier '%1'").arg(n));
                reg_.constants.insert(psUpper(n), PsRegistry::Const{n, t, PsValue::fromInt(idx)});
            }
        } while (accept(PsTok::Comma));
        expect(PsTok::RParen, ")");
        t->lo = 0;
        t->hi = t->enumNames.size() - 1;
        t->init = PsValue::fromInt(0);
        return t;
    }
    if (tok_.kind == PsTok::Ident && !isReserved(tok_.upper)) {
        Operand op = lookup(tok_.text, line, col);
        // A type name counts only when it is not followed by '..' or '('. Those tokens instead
        // start a subrange bound such as "TColor(0)..", which falls through to the constant parse.
        // A class reference resolves to the class's own type.
        if (op.kind == Operand::Type && peekTok().kind != PsTok::DotDot &&
            peekTok().kind != PsTok::LParen) {
            next();
            if (op.type->kind == PsTypeKind::ClassRef)
                return op.type->cls->type;
            return op.type;
        }
    }
    // A subrange: constant .. constant
    const PsType* lt = nullptr;
    PsValue lo = constValue(&lt);
    expect(PsTok::DotDot, "..");
    const PsType* ht = nullptr;
    int hline = tok_.line, hcol = tok_.col;
    PsValue hi = constValue(&ht);
    // A one-character string bound becomes a Char, so 'a'..'z' is a Char subrange.
    if (lt->kind == PsTypeKind::String && lo.kind == PsKind::Str && lo.str().size() == 1) {
        lo = PsValue::fromChar(lo.str().at(0).unicode());
        lt = reg_.tChar;
    }
    if (ht->kind == PsTypeKind::String && hi.kind == PsKind::Str && hi.str().size() == 1) {
        hi = PsValue::fromChar(hi.str().at(0).unicode());
        ht = reg_.tChar;
    }
    // Both bounds must share a root ordinal type, or both be integers.
    if (!lt->isOrdinal() || (lt->root() != ht->root() &&
                             !(lt->kind == PsTypeKind::Integer && ht->kind == PsTypeKind::Integer)))
        errorAt(hline, hcol, QStringLiteral("Ordinal type required"));
    if (hi.i < lo.i)
        errorAt(hline, hcol, QStringLiteral("Low bound exceeds high bound"));
    // The subrange has the lower bound's kind and root; its default value is the low bound, e.g.
    // 5..10 starts at 5.
    PsType* t = newType(lt->kind, name);
    t->base = lt->root();
    t->lo = lo.i;
    t->hi = hi.i;
    t->width = lt->root()->width;
    t->init = lt->init;
    t->init.i = lo.i;
    t->enumNames = lt->enumNames;
    return t;
}

// ---- registration parsing ------------------------------------------------------------------

const PsType* PsParser::parseTypeText(const QString& typeName) {
    return parseType(typeName);
}

// Accepts a procedure, function or constructor header; a constructor has no result type. The
// trailing semicolon is optional, and any of the calling-convention words that follow are skipped.
std::unique_ptr<PsSignature> PsParser::parseHeaderText(QString& name, bool& isCtor) {
    bool fn = tok_.is("FUNCTION");
    isCtor = tok_.is("CONSTRUCTOR");
    if (!fn && !isCtor && !tok_.is("PROCEDURE"))
        error(QStringLiteral("'procedure' or 'function' expected"));
    next();
    name = expectIdent();
    auto sig = std::make_unique<PsSignature>();
    sig->params = parseParams();
    if (fn) {
        expect(PsTok::Colon, ":");
        sig->result = parseType();
    }
    accept(PsTok::Semi);
    while (tok_.is("STDCALL") || tok_.is("REGISTER") || tok_.is("OVERLOAD") || tok_.is("CDECL")) {
        next();
        accept(PsTok::Semi);
    }
    return sig;
}

// Parses a parameter list written without parentheses. Empty input gives no parameters. Every
// parameter gets Const mode, whether or not 'const' is written, and there is no var or out form.
std::vector<PsParam> PsParser::parseParamListText() {
    // "Index: Integer" -> parse as a parenthesised list
    std::vector<PsParam> params;
    if (tok_.kind == PsTok::Eof)
        return params;
    do {
        QStringList names;
        PsParamMode mode = PsParamMode::Const;
        acceptKw("CONST");
        do {
            names << expectIdent();
        } while (accept(PsTok::Comma));
        expect(PsTok::Colon, ":");
        const PsType* t = parseType();
        for (auto& n : names) {
            PsParam p;
            p.name = n;
            p.type = t;
            p.mode = mode;
            params.push_back(p);
        }
    } while (accept(PsTok::Semi));
    return params;
}
