// Pieces of the script compiler shared by its source files: the registry of host
// declarations and the recursive-descent parser with its symbol tables.
#pragma once

#include "platform/pascalscript/PsCompiler.h"

#include "platform/pascalscript/PsLexer.h"
#include "platform/pascalscript/PsNodes.h"

#include <QSet>

#include <algorithm>
#include <optional>

// ---- registry ------------------------------------------------------------------------------

struct PsRegistry {
    std::vector<std::unique_ptr<PsType>> types;
    QHash<QString, const PsType*> typeNames;
    std::vector<std::unique_ptr<PsClassInfo>> classes;
    QHash<QString, PsClassInfo*> classNames;
    std::vector<std::unique_ptr<PsNativeRoutine>> natives;
    // A name maps to a vector, so several native routines can share one name.
    QHash<QString, std::vector<const PsNativeRoutine*>> nativeNames;
    // A named constant: its value and its declared type.
    struct Const {
        QString name;
        const PsType* type = nullptr;
        PsValue value;
    };
    QHash<QString, Const> constants;
    struct Var {
        QString name;
        const PsType* type = nullptr;
    };
    std::vector<Var> variables;
    QHash<QString, int> varIndex;
    QHash<QString, PsIntrinsic> intrinsics;

    // Cached built-in types. Unlike tObject, they have no default initializer, so they must be
    // assigned before any use.
    const PsType *tInteger, *tInt64, *tCardinal, *tByte, *tWord, *tSmallInt, *tShortInt, *tBoolean,
        *tChar, *tString, *tDouble, *tSingle, *tExtended, *tCurrency, *tVariant, *tNil, *tVoid,
        *tEmptySet, *tArrayOfConst, *tError;
    PsClassInfo* tObject = nullptr;

    // Appends a new type to the pool, which owns it. The pointer stays valid when the vector
    // grows, because only the unique_ptr moves, not the type. make does not register the name;
    // callers that want lookup by name must insert it into typeNames themselves.
    PsType* make(PsTypeKind k, const QString& name) {
        types.push_back(std::make_unique<PsType>());
        PsType* t = types.back().get();
        t->kind = k;
        t->name = name;
        return t;
    }
    // Builds an integer type with the range lo..hi and a zero initial value, and registers it
    // under its upper-cased name. For example, lo 0 and hi 255 give a type whose range is 0..255.
    // Registering a name a second time replaces the earlier mapping, but both types stay owned.
    PsType* intType(const QString& name, PsIntWidth w, int64_t lo, int64_t hi) {
        PsType* t = make(PsTypeKind::Integer, name);
        t->width = w;
        t->lo = lo;
        t->hi = hi;
        t->init = PsValue::fromInt(0);
        typeNames.insert(psUpper(name), t);
        return t;
    }
    // Same pattern as intType for floating types: the initial value is zero and the type is
    // registered under its upper-cased name.
    PsType* floatType(const QString& name, PsFloatKind k) {
        PsType* t = make(PsTypeKind::Float, name);
        t->floatKind = k;
        t->init = PsValue::fromFloat(0);
        typeNames.insert(psUpper(name), t);
        return t;
    }
    PsRegistry();
};

// ---- parser --------------------------------------------------------------------------------

struct CompileError {
    int line, col;
    QString text;
};

// An entry in a scope's symbol table. kind decides which fields matter: value for constants; type,
// slot, level and isRef for variables; routine for routines.
struct Sym {
    enum Kind { Const, Type, Var, Routine } kind = Const;
    QString name;
    const PsType* type = nullptr;
    PsValue value;
    bool global = false;
    int slot = 0;
    int level = 0;
    bool isRef = false;
    bool isParam = false;
    bool used = false;
    bool readOnly = false;
    PsRoutine* routine = nullptr;
    int line = 0, col = 0;
};

// One nesting level of declarations. syms is keyed by upper-cased name, as parseTry's handler
// variable shows. nextSlot is the counter that allocSlot advances.
struct Scope {
    QHash<QString, Sym> syms;
    std::vector<QString> order;
    int level = 0;
    PsRoutine* routine = nullptr;
    int nextSlot = 0;
};

// Pushed by parseWith for each target and popped once the with body has been parsed. slot is the
// hidden local that holds the target, and byRef is set for assignable records.
struct WithEntry {
    const PsType* type;
    int slot;
    bool byRef;
};

// The result of lookup or parseDesignator before it becomes a value. kind selects which fields are
// meaningful. isCall marks an expression that is already a call, which makeAssign refuses as a
// left side.
struct Operand {
    enum Kind { Expr, Type, Routine, Natives, Intrinsic, Property, Method, None } kind = None;
    PsExprP expr; // a value, or the object of a property/method
    const PsType* type = nullptr;
    PsRoutine* routine = nullptr;
    const std::vector<const PsNativeRoutine*>* natives = nullptr;
    PsIntrinsic intrinsic{};
    QString name;
    const PsClassInfo* owner = nullptr;
    const PsPropertyInfo* prop = nullptr;
    const PsMethodInfo* method = nullptr;
    const PsClassInfo* createdClass = nullptr;
    std::vector<PsExprP> index;
    bool indexed = false;
    bool isCall = false;
    int line = 0, col = 0;
};

class PsParser {
public:
    // Member order matters: foldProg_ is declared before foldRt_, so it exists when foldRt_ is
    // built from it, and foldFrame_ is then pointed at foldRt_. The final next() loads the first
    // token into tok_, so a lexer error on that token is already thrown from the constructor.
    PsParser(PsRegistry& reg, PsProgram* prog, QList<PsMessage>& msgs, const QString& src)
        : reg_(reg), prog_(prog), msgs_(msgs), lex_(src), foldProg_(std::make_shared<PsProgram>()),
          foldRt_(foldProg_) {
        foldFrame_.rt = &foldRt_;
        next();
    }

    void parseProgram();
    const PsType* parseTypeText(const QString& typeName);
    std::unique_ptr<PsSignature> parseHeaderText(QString& name, bool& isCtor);
    std::vector<PsParam> parseParamListText();
    void expectEof() {
        if (tok_.kind != PsTok::Eof)
            error(QStringLiteral("Unexpected '%1'").arg(psTokenText(tok_)));
    }

private:
    // tokens
    void next() {
        // A token buffered by peekTok is consumed before the lexer is read again. An Error token
        // is turned into a CompileError only here, when it becomes the current token.
        if (hasPeek_) {
            tok_ = std::move(peek_);
            hasPeek_ = false;
        } else {
            tok_ = lex_.next();
        }
        if (tok_.kind == PsTok::Error)
            throw CompileError{tok_.line, tok_.col, tok_.text};
    }
    // One token of lookahead. Repeated calls return the same buffered token until next() consumes
    // it.
    const PsToken& peekTok() {
        if (!hasPeek_) {
            peek_ = lex_.next();
            hasPeek_ = true;
        }
        return peek_;
    }
    // Reports at the current token's position; errorAt is used when the error belongs to an
    // earlier token.
    [[noreturn]] void error(const QString& text) { throw CompileError{tok_.line, tok_.col, text}; }
    [[noreturn]] void errorAt(int line, int col, const QString& text) {
        throw CompileError{line, col, text};
    }
    void expect(PsTok k, const char* what) {
        if (tok_.kind != k)
            error(QStringLiteral("'%1' expected but '%2' found")
                      .arg(QLatin1String(what), psTokenText(tok_)));
        next();
    }
    // Keywords reach the parser as Ident tokens and are matched through tok_.is. The message shows
    // the keyword in lower case.
    void expectKw(const char* kw) {
        if (!tok_.is(kw))
            error(QStringLiteral("'%1' expected but '%2' found")
                      .arg(QLatin1String(kw).toString().toLower(), psTokenText(tok_)));
        next();
    }
    bool acceptKw(const char* kw) {
        if (tok_.is(kw)) {
            next();
            return true;
        }
        return false;
    }
    bool accept(PsTok k) {
        if (tok_.kind == k) {
            next();
            return true;
        }
        return false;
    }
    // Rejects reserved words even though the lexer delivers them as identifiers, which is why the
    // upper-cased spelling is checked.
    QString expectIdent() {
        if (tok_.kind != PsTok::Ident || isReserved(tok_.upper))
            error(QStringLiteral("Identifier expected but '%1' found").arg(psTokenText(tok_)));
        QString n = tok_.text;
        next();
        return n;
    }
    static bool isReserved(const QString& u);

    // RAII counter that limits how deeply statements recurse. Entering level 151 raises "Nesting
    // too deep", and the destructor decrements the counter on normal exit.
    struct DepthGuard {
        PsParser& p;
        explicit DepthGuard(PsParser& pp) : p(pp) {
            if (++p.depth_ > 150)
                p.error(QStringLiteral("Nesting too deep"));
        }
        ~DepthGuard() { --p.depth_; }
    };

    // declarations
    void parseDeclarations(bool allowRoutines);
    void parseConstSection();
    void parseTypeSection();
    void parseVarSection();
    void parseRoutine(bool isFunction);
    std::vector<PsParam> parseParams();
    const PsType* parseType(const QString& name = {});
    // New types go into the program's pool when prog_ is set, and into the registry's pool when it
    // is null.
    PsType* newType(PsTypeKind k, const QString& name) {
        auto& pool = prog_ ? prog_->types : reg_.types;
        pool.push_back(std::make_unique<PsType>());
        PsType* t = pool.back().get();
        t->kind = k;
        t->name = name;
        return t;
    }
    void declare(const QString& name, Sym s);
    // Hands out the next slot of the innermost scope and, when that scope belongs to a routine,
    // records the slot's type, padding any gap with nulls. For example, with nextSlot 3 and
    // slotTypes of size 2, the vector grows to 4, index 3 gets t and index 2 stays null. scopes_
    // must not be empty.
    int allocSlot(const PsType* t) {
        Scope& sc = scopes_.back();
        int slot = sc.nextSlot++;
        if (sc.routine) {
            if (sc.routine->slotTypes.size() <= size_t(slot))
                sc.routine->slotTypes.resize(size_t(slot) + 1, nullptr);
            sc.routine->slotTypes[size_t(slot)] = t;
        }
        return slot;
    }

    // statements
    PsStmtP parseStatement();
    PsStmtP parseCompound();
    std::unique_ptr<PsBlock> parseStatementList(std::initializer_list<const char*> enders);
    PsStmtP parseIf();
    PsStmtP parseWhile();
    PsStmtP parseRepeat();
    PsStmtP parseFor();
    PsStmtP parseCase();
    PsStmtP parseWith();
    PsStmtP parseTry();
    PsStmtP parseRaise();
    PsStmtP parseSimpleStatement();
    PsStmtP makeAssign(Operand& lhs, PsExprP rhs, int line, int col);
    // Appends a source position to the current routine's position table and returns its index. The
    // innermost scope must have a routine.
    int reservePos(int line, int col) {
        PsRoutine* r = scopes_.back().routine;
        r->positions.push_back({line, col});
        return int(r->positions.size()) - 1;
    }
    // When pos is given, the statement reuses a position reserved earlier, as parseTry does,
    // instead of appending a new one.
    template <typename T>
    std::unique_ptr<T> stmt(int line, int col, int pos = -1) {
        auto s = std::make_unique<T>();
        s->pos = pos >= 0 ? pos : reservePos(line, col);
        return s;
    }

    // expressions
    PsExprP parseExpr();
    PsExprP parseSimple();
    PsExprP parseTerm();
    PsExprP parseFactor();
    Operand parseDesignator();
    void parseSuffixes(Operand& op);
    Operand lookup(const QString& name, int line, int col);
    void member(Operand& op, const QString& name, int line, int col);
    PsExprP value(Operand& op);
    PsExprP callOperand(Operand& op, std::vector<PsExprP> args, int line, int col);
    std::vector<PsExprP> parseArgs();
    PsExprP callIntrinsic(PsIntrinsic id, const QString& name, std::vector<PsExprP> args, int line,
                          int col);
    PsExprP binary(PsTok op, const QString& kw, PsExprP a, PsExprP b, int line, int col);
    PsExprP coerce(PsExprP e, const PsType* t, int line, int col, bool explicitCast = false);
    bool convertible(const PsType* from, const PsExpr* e, const PsType* to) const;
    bool identical(const PsType* a, const PsType* b) const;
    void coerceArgs(const PsSignature& sig, std::vector<PsExprP>& args, int line, int col,
                    const QString& name);
    PsExprP typecast(const PsType* t, PsExprP e, int line, int col);
    PsExprP fold(PsExprP e, bool force = false);
    PsExprP asSet(PsExprP e);
    // Bounds the depth of expression trees (long operator chains) so evaluation stays shallow.
    void setHeight(PsExpr* e, std::initializer_list<const PsExpr*> kids) {
        // Takes the tallest non-null child plus one. For example, children of heights 2 and 5 give
        // 6; a height above 400 is an error.
        int h = 0;
        for (const PsExpr* k : kids)
            if (k)
                h = std::max(h, k->height);
        e->height = h + 1;
        if (e->height > 400)
            errorAt(e->line ? e->line : tok_.line, e->line ? e->col : tok_.col,
                    QStringLiteral("Expression too complex"));
    }
    void setHeight(PsExpr* e, const std::vector<PsExprP>& kids, const PsExpr* extra = nullptr) {
        // extra, when given, counts as one more child alongside the vector.
        int h = extra ? extra->height : 0;
        for (const auto& k : kids)
            if (k)
                h = std::max(h, k->height);
        e->height = h + 1;
        if (e->height > 400)
            errorAt(e->line ? e->line : tok_.line, e->line ? e->col : tok_.col,
                    QStringLiteral("Expression too complex"));
    }
    PsExprP constExpr(PsValue v, const PsType* t) {
        auto c = std::make_unique<PsConstExpr>(std::move(v));
        c->type = t;
        return c;
    }
    PsValue constValue(const PsType** type);
    PsExprP varAccess(Sym& s);
    // Chooses the integer type for arithmetic results. If either operand's root type is 64-bit or
    // unsigned 32-bit, the result is Int64; otherwise it is Integer. So a U32 operand plus an
    // Integer gives Int64, while two 16-bit types give Integer.
    const PsType* intResult(const PsType* a, const PsType* b) const {
        auto w = [](const PsType* t) { return t->root()->width; };
        if (w(a) == PsIntWidth::S64 || w(b) == PsIntWidth::S64 || w(a) == PsIntWidth::U32 ||
            w(b) == PsIntWidth::U32)
            return reg_.tInt64;
        return reg_.tInteger;
    }
    // Char counts as text so that it can join string concatenation and string comparison.
    bool isStringy(const PsType* t) const {
        return t->kind == PsTypeKind::String || t->kind == PsTypeKind::Char;
    }
    PsExprP toStr(PsExprP e, int line, int col) {
        return coerce(std::move(e), reg_.tString, line, col);
    }
    void finishScope();

    PsRegistry& reg_;
    PsProgram* prog_;
    QList<PsMessage>& msgs_;
    PsLexer lex_;
    PsToken tok_, peek_;
    bool hasPeek_ = false;
    std::vector<Scope> scopes_;
    std::vector<WithEntry> withs_;
    std::vector<PsRoutine*> compiling_;
    QSet<const PsRoutine*> resultByName_; // functions whose result is set through their name
    // Counts the loops being parsed; Break and Continue are rejected while it is zero.
    int loopDepth_ = 0;
    int depth_ = 0;
    std::vector<PsStmtP> prelude_;
    // A separate program and runtime used by fold, with foldFrame_ pointing at foldRt_, so folding
    // does not touch prog_.
    std::shared_ptr<PsProgram> foldProg_;
    PsRuntime foldRt_;
    PsFrame foldFrame_;
};
