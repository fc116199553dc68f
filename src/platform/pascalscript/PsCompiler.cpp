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
    QHash<QString, std::vector<const PsNativeRoutine*>> nativeNames;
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

    const PsType *tInteger, *tInt64, *tCardinal, *tByte, *tWord, *tSmallInt, *tShortInt, *tBoolean,
        *tChar, *tString, *tDouble, *tSingle, *tExtended, *tCurrency, *tVariant, *tNil, *tVoid,
        *tEmptySet, *tArrayOfConst, *tError;
    PsClassInfo* tObject = nullptr;

    PsType* make(PsTypeKind k, const QString& name) {
        types.push_back(std::make_unique<PsType>());
        PsType* t = types.back().get();
        t->kind = k;
        t->name = name;
        return t;
    }
    PsType* intType(const QString& name, PsIntWidth w, int64_t lo, int64_t hi) {
        PsType* t = make(PsTypeKind::Integer, name);
        t->width = w;
        t->lo = lo;
        t->hi = hi;
        t->init = PsValue::fromInt(0);
        typeNames.insert(name.toUpper(), t);
        return t;
    }
    PsType* floatType(const QString& name, PsFloatKind k) {
        PsType* t = make(PsTypeKind::Float, name);
        t->floatKind = k;
        t->init = PsValue::fromFloat(0);
        typeNames.insert(name.toUpper(), t);
        return t;
    }
    PsRegistry();
};

PsRegistry::PsRegistry() {
    tInteger = intType(QStringLiteral("Integer"), PsIntWidth::S32, INT32_MIN, INT32_MAX);
    typeNames.insert(QStringLiteral("LONGINT"), tInteger);
    tInt64 = intType(QStringLiteral("Int64"), PsIntWidth::S64, INT64_MIN, INT64_MAX);
    tCardinal = intType(QStringLiteral("Cardinal"), PsIntWidth::U32, 0, UINT32_MAX);
    typeNames.insert(QStringLiteral("LONGWORD"), tCardinal);
    tByte = intType(QStringLiteral("Byte"), PsIntWidth::U8, 0, 255);
    tWord = intType(QStringLiteral("Word"), PsIntWidth::U16, 0, 65535);
    tSmallInt = intType(QStringLiteral("SmallInt"), PsIntWidth::S16, -32768, 32767);
    tShortInt = intType(QStringLiteral("ShortInt"), PsIntWidth::S8, -128, 127);
    PsType* b = make(PsTypeKind::Boolean, QStringLiteral("Boolean"));
    b->lo = 0;
    b->hi = 1;
    b->init = PsValue::fromBool(false);
    tBoolean = b;
    typeNames.insert(QStringLiteral("BOOLEAN"), b);
    PsType* c = make(PsTypeKind::Char, QStringLiteral("Char"));
    c->lo = 0;
    c->hi = 65535;
    c->init = PsValue::fromChar(0);
    tChar = c;
    typeNames.insert(QStringLiteral("CHAR"), c);
    typeNames.insert(QStringLiteral("WIDECHAR"), c);
    PsType* s = make(PsTypeKind::String, QStringLiteral("string"));
    s->init = PsValue::fromString(QString());
    tString = s;
    for (auto n : {"STRING", "ANSISTRING", "WIDESTRING", "UNICODESTRING"})
        typeNames.insert(QLatin1String(n), s);
    tDouble = floatType(QStringLiteral("Double"), PsFloatKind::Double);
    tSingle = floatType(QStringLiteral("Single"), PsFloatKind::Single);
    tExtended = floatType(QStringLiteral("Extended"), PsFloatKind::Extended);
    typeNames.insert(QStringLiteral("REAL"), tDouble);
    tCurrency = floatType(QStringLiteral("Currency"), PsFloatKind::Currency);
    PsType* dt = floatType(QStringLiteral("TDateTime"), PsFloatKind::Double);
    (void)dt;
    PsType* v = make(PsTypeKind::Variant, QStringLiteral("Variant"));
    tVariant = v;
    typeNames.insert(QStringLiteral("VARIANT"), v);
    PsType* nil = make(PsTypeKind::Nil, QStringLiteral("nil"));
    nil->init = PsValue::nilObject();
    tNil = nil;
    tVoid = make(PsTypeKind::Void, QStringLiteral("untyped"));
    tError = tVoid;
    PsType* es = make(PsTypeKind::Set, QStringLiteral("set"));
    es->init.kind = PsKind::Set;
    tEmptySet = es;
    PsType* aoc = make(PsTypeKind::ArrayOfConst, QStringLiteral("array of const"));
    aoc->base = tVariant;
    aoc->init.kind = PsKind::Array;
    tArrayOfConst = aoc;

    auto* obj = new PsClassInfo;
    obj->name = QStringLiteral("TObject");
    obj->index = 0;
    classes.emplace_back(obj);
    classNames.insert(QStringLiteral("TOBJECT"), obj);
    PsType* ot = make(PsTypeKind::Class, obj->name);
    ot->cls = obj;
    ot->init = PsValue::nilObject();
    obj->type = ot;
    PsType* rt = make(PsTypeKind::ClassRef, obj->name);
    rt->cls = obj;
    obj->refType = rt;
    typeNames.insert(QStringLiteral("TOBJECT"), ot);
    tObject = obj;

    // Script-visible error kinds, in PsErrorCode order.
    PsType* et = make(PsTypeKind::Enum, QStringLiteral("TScriptError"));
    et->enumNames = {QStringLiteral("erNoError"),          QStringLiteral("erOutOfRange"),
                     QStringLiteral("erTypeMismatch"),     QStringLiteral("erDivideByZero"),
                     QStringLiteral("erMathError"),        QStringLiteral("erCouldNotCallProc"),
                     QStringLiteral("erOutOfMemory"),      QStringLiteral("erNullPointerException"),
                     QStringLiteral("erNullVariantError"), QStringLiteral("erStackOverflow"),
                     QStringLiteral("erStopped"),          QStringLiteral("erException"),
                     QStringLiteral("erCustomError")};
    et->lo = 0;
    et->hi = et->enumNames.size() - 1;
    et->init = PsValue::fromInt(0);
    typeNames.insert(et->name.toUpper(), et);
    for (int i = 0; i < et->enumNames.size(); ++i)
        constants.insert(et->enumNames[i].toUpper(),
                         Const{et->enumNames[i], et, PsValue::fromInt(i)});

    constants.insert(QStringLiteral("TRUE"),
                     Const{QStringLiteral("True"), tBoolean, PsValue::fromBool(true)});
    constants.insert(QStringLiteral("FALSE"),
                     Const{QStringLiteral("False"), tBoolean, PsValue::fromBool(false)});
    constants.insert(QStringLiteral("MAXINT"),
                     Const{QStringLiteral("MaxInt"), tInteger, PsValue::fromInt(INT32_MAX)});
    constants.insert(QStringLiteral("NULL"),
                     Const{QStringLiteral("Null"), tVariant, PsValue::null()});
    constants.insert(QStringLiteral("UNASSIGNED"),
                     Const{QStringLiteral("Unassigned"), tVariant, PsValue()});

    const std::pair<const char*, PsIntrinsic> intr[] = {
        {"LENGTH", PsIntrinsic::Length},
        {"SETLENGTH", PsIntrinsic::SetLength},
        {"COPY", PsIntrinsic::Copy},
        {"LOW", PsIntrinsic::Low},
        {"HIGH", PsIntrinsic::High},
        {"INC", PsIntrinsic::Inc},
        {"DEC", PsIntrinsic::Dec},
        {"ORD", PsIntrinsic::Ord},
        {"CHR", PsIntrinsic::Chr},
        {"SUCC", PsIntrinsic::Succ},
        {"PRED", PsIntrinsic::Pred},
        {"ASSIGNED", PsIntrinsic::Assigned},
        {"INCLUDE", PsIntrinsic::Include},
        {"EXCLUDE", PsIntrinsic::Exclude},
        {"DELETE", PsIntrinsic::Delete},
        {"INSERT", PsIntrinsic::Insert},
        {"ODD", PsIntrinsic::Odd},
        {"ABS", PsIntrinsic::Abs},
        {"SQR", PsIntrinsic::Sqr},
        {"EXCEPTIONTYPE", PsIntrinsic::ExceptionType},
        {"EXCEPTIONPARAM", PsIntrinsic::ExceptionParam},
        {"RAISEEXCEPTION", PsIntrinsic::Raise},
    };
    for (auto& [n, id] : intr)
        intrinsics.insert(QLatin1String(n), id);
}

const PsClassInfo* psClassByIndex(const PsProgram& prog, int index) {
    if (!prog.registry || index < 0 || size_t(index) >= prog.registry->classes.size())
        return nullptr;
    return prog.registry->classes[size_t(index)].get();
}

int psRegisteredClassCount(const PsProgram& prog) {
    return prog.registry ? int(prog.registry->classes.size()) : 0;
}

// ---- shared helpers ------------------------------------------------------------------------

PsRoutine::PsRoutine() = default;
PsRoutine::~PsRoutine() = default;
PsProgram::~PsProgram() = default;

PsSourcePos PsProgram::sourcePos(int procNo, int position) const {
    if (procNo < 0 || size_t(procNo) >= routines.size())
        return {};
    const auto& pos = routines[size_t(procNo)]->positions;
    if (position < 0 || size_t(position) >= pos.size())
        return {};
    return pos[size_t(position)];
}

const PsMethodInfo* PsClassInfo::findMethod(const QString& n, const PsClassInfo** owner) const {
    for (auto* c = this; c; c = c->ancestor)
        for (auto& m : c->methods)
            if (m->name.compare(n, Qt::CaseInsensitive) == 0) {
                if (owner)
                    *owner = c;
                return m.get();
            }
    return nullptr;
}

const PsPropertyInfo* PsClassInfo::findProperty(const QString& n, const PsClassInfo** owner) const {
    for (auto* c = this; c; c = c->ancestor)
        for (auto& p : c->properties)
            if (p->name.compare(n, Qt::CaseInsensitive) == 0) {
                if (owner)
                    *owner = c;
                return p.get();
            }
    return nullptr;
}

const PsPropertyInfo* PsClassInfo::defaultProperty(const PsClassInfo** owner) const {
    for (auto* c = this; c; c = c->ancestor)
        for (auto& p : c->properties)
            if (p->isDefault) {
                if (owner)
                    *owner = c;
                return p.get();
            }
    return nullptr;
}

QString psTypeName(const PsType* t) {
    if (!t)
        return QStringLiteral("untyped");
    if (!t->name.isEmpty())
        return t->name;
    switch (t->kind) {
    case PsTypeKind::DynArray:
        return QStringLiteral("array of ") + psTypeName(t->base);
    case PsTypeKind::StaticArray:
        return QStringLiteral("array of ") + psTypeName(t->base);
    case PsTypeKind::Set:
        return QStringLiteral("set of ") + psTypeName(t->base);
    case PsTypeKind::Record:
        return QStringLiteral("record");
    case PsTypeKind::Enum:
        return QStringLiteral("enumeration");
    case PsTypeKind::Proc:
        return QStringLiteral("procedure");
    default:
        return psTypeName(t->base);
    }
}

QString PsMessage::toString() const {
    static const char* names[] = {"Error", "Warning", "Hint"};
    return QStringLiteral("[%1] (%2:%3): %4")
        .arg(QLatin1String(names[kind]), QString::number(line), QString::number(col), text);
}

// ---- parser --------------------------------------------------------------------------------

namespace {

struct CompileError {
    int line, col;
    QString text;
};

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

struct Scope {
    QHash<QString, Sym> syms;
    std::vector<QString> order;
    int level = 0;
    PsRoutine* routine = nullptr;
    int nextSlot = 0;
};

struct WithEntry {
    const PsType* type;
    int slot;
    bool byRef;
};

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

} // namespace

class PsParser {
public:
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
        if (hasPeek_) {
            tok_ = std::move(peek_);
            hasPeek_ = false;
        } else {
            tok_ = lex_.next();
        }
        if (tok_.kind == PsTok::Error)
            throw CompileError{tok_.line, tok_.col, tok_.text};
    }
    const PsToken& peekTok() {
        if (!hasPeek_) {
            peek_ = lex_.next();
            hasPeek_ = true;
        }
        return peek_;
    }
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
    QString expectIdent() {
        if (tok_.kind != PsTok::Ident || isReserved(tok_.upper))
            error(QStringLiteral("Identifier expected but '%1' found").arg(psTokenText(tok_)));
        QString n = tok_.text;
        next();
        return n;
    }
    static bool isReserved(const QString& u);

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
    PsType* newType(PsTypeKind k, const QString& name) {
        auto& pool = prog_ ? prog_->types : reg_.types;
        pool.push_back(std::make_unique<PsType>());
        PsType* t = pool.back().get();
        t->kind = k;
        t->name = name;
        return t;
    }
    void declare(const QString& name, Sym s);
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
    int reservePos(int line, int col) {
        PsRoutine* r = scopes_.back().routine;
        r->positions.push_back({line, col});
        return int(r->positions.size()) - 1;
    }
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
    const PsType* intResult(const PsType* a, const PsType* b) const {
        auto w = [](const PsType* t) { return t->root()->width; };
        if (w(a) == PsIntWidth::S64 || w(b) == PsIntWidth::S64 || w(a) == PsIntWidth::U32 ||
            w(b) == PsIntWidth::U32)
            return reg_.tInt64;
        return reg_.tInteger;
    }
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
    int loopDepth_ = 0;
    int depth_ = 0;
    std::vector<PsStmtP> prelude_;
    std::shared_ptr<PsProgram> foldProg_;
    PsRuntime foldRt_;
    PsFrame foldFrame_;
};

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

void PsParser::declare(const QString& name, Sym s) {
    Scope& sc = scopes_.back();
    QString u = name.toUpper();
    if (sc.syms.contains(u))
        errorAt(s.line, s.col, QStringLiteral("Duplicate identifier '%1'").arg(name));
    s.name = name;
    sc.syms.insert(u, std::move(s));
    sc.order.push_back(u);
}

// ---- program and declarations --------------------------------------------------------------

void PsParser::parseProgram() {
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
        prog_->globalIndex.insert(v.name.toUpper(), int(prog_->globalTypes.size()));
        prog_->globalNames.push_back(v.name);
        prog_->globalTypes.push_back(v.type);
    }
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
    for (auto& s : prelude_)
        block->list.push_back(std::move(s));
    prelude_.clear();
    for (auto& s : body->list)
        block->list.push_back(std::move(s));
    m->body = std::move(block);
    m->frameSize = scopes_.back().nextSlot;
    m->slotTypes.resize(size_t(m->frameSize), nullptr);
    for (auto& r : prog_->routines)
        if (!r->defined)
            throw CompileError{
                line, col,
                QStringLiteral("Unsatisfied forward or external declaration: '%1'").arg(r->name)};
    finishScope();
}

void PsParser::finishScope() {
    Scope& sc = scopes_.back();
    for (auto& u : sc.order) {
        Sym& s = sc.syms[u];
        if (s.kind == Sym::Var && !s.used && !s.isParam)
            msgs_.append(PsMessage{PsMessage::Hint, s.line, s.col,
                                   QStringLiteral("Variable '%1' never used").arg(s.name)});
    }
}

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
    QString u = name.toUpper();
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
    if (forward)
        return;
    r->sig = sig;
    r->defined = true;
    Scope sc;
    sc.level = r->level;
    sc.routine = r;
    scopes_.push_back(std::move(sc));
    compiling_.push_back(r);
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
    if (r->resultSlot >= 0 && !scopes_.back().syms[QStringLiteral("RESULT")].used &&
        !resultByName_.contains(r))
        msgs_.append(PsMessage{
            PsMessage::Warning, line, col,
            QStringLiteral("Return value of function '%1' might be undefined").arg(r->name)});
    finishScope();
    prelude_ = std::move(savedPrelude);
    loopDepth_ = savedLoops;
    withs_ = std::move(savedWiths);
    scopes_.pop_back();
    compiling_.pop_back();
}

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
        while (!tok_.is("END")) {
            QStringList names;
            do {
                int l = tok_.line, c = tok_.col;
                QString n = expectIdent();
                if (seen.contains(n.toUpper()))
                    errorAt(l, c, QStringLiteral("Duplicate identifier '%1'").arg(n));
                seen.insert(n.toUpper());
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
                if (reg_.constants.contains(n.toUpper()))
                    errorAt(l, c, QStringLiteral("Duplicate identifier '%1'").arg(n));
                reg_.constants.insert(n.toUpper(), PsRegistry::Const{n, t, PsValue::fromInt(idx)});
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
    if (lt->kind == PsTypeKind::String && lo.kind == PsKind::Str && lo.str().size() == 1) {
        lo = PsValue::fromChar(lo.str().at(0).unicode());
        lt = reg_.tChar;
    }
    if (ht->kind == PsTypeKind::String && hi.kind == PsKind::Str && hi.str().size() == 1) {
        hi = PsValue::fromChar(hi.str().at(0).unicode());
        ht = reg_.tChar;
    }
    if (!lt->isOrdinal() || (lt->root() != ht->root() &&
                             !(lt->kind == PsTypeKind::Integer && ht->kind == PsTypeKind::Integer)))
        errorAt(hline, hcol, QStringLiteral("Ordinal type required"));
    if (hi.i < lo.i)
        errorAt(hline, hcol, QStringLiteral("Low bound exceeds high bound"));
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

// ---- statements ----------------------------------------------------------------------------

std::unique_ptr<PsBlock> PsParser::parseStatementList(std::initializer_list<const char*> enders) {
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

PsStmtP PsParser::parseCompound() {
    next();
    auto b = parseStatementList({"END"});
    expectKw("END");
    return b;
}

PsStmtP PsParser::parseStatement() {
    DepthGuard guard(*this);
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
            auto s = std::make_unique<PsJump>(brk ? PsFlow::Break : PsFlow::Continue);
            PsRoutine* r = scopes_.back().routine;
            s->pos = int(r->positions.size());
            r->positions.push_back({tok_.line, tok_.col});
            next();
            return s;
        }
        if (u == QLatin1String("EXIT")) {
            int line = tok_.line, col = tok_.col;
            next();
            PsRoutine* r = scopes_.back().routine;
            auto jump = std::make_unique<PsJump>(PsFlow::Exit);
            jump->pos = int(r->positions.size());
            r->positions.push_back({line, col});
            if (accept(PsTok::LParen)) {
                if (r->resultSlot < 0)
                    errorAt(line, col, QStringLiteral("Exit with a value outside a function"));
                int l2 = tok_.line, c2 = tok_.col;
                PsExprP v = coerce(parseExpr(), r->sig.result, l2, c2);
                expect(PsTok::RParen, ")");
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
        if (isReserved(u))
            error(QStringLiteral("Statement expected but '%1' found").arg(tok_.text));
    }
    return parseSimpleStatement();
}

PsStmtP PsParser::parseIf() {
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
        if (!accept(PsTok::Semi))
            break;
    }
    if (acceptKw("ELSE") || acceptKw("OTHERWISE"))
        s->els = parseStatementList({"END"});
    expectKw("END");
    return s;
}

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
    if (lhs.kind == Operand::Property) {
        if (!(int(lhs.prop->access) & int(PsPropAccess::Write)))
            errorAt(line, col, QStringLiteral("Property '%1' is read-only").arg(lhs.prop->name));
        auto s = stmt<PsPropSet>(line, col);
        s->obj = std::move(lhs.expr);
        s->owner = lhs.owner;
        s->prop = lhs.prop;
        s->args = std::move(lhs.index);
        s->args.push_back(coerce(std::move(rhs), lhs.prop->type, line, col));
        return s;
    }
    if (lhs.kind != Operand::Expr || lhs.expr->readOnly)
        errorAt(line, col, QStringLiteral("Left side cannot be assigned to"));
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
                if (res.kind == Operand::Routine && res.routine == r) {
                    next();
                    next();
                    int l2 = tok_.line, c2 = tok_.col;
                    Operand lhs;
                    lhs.kind = Operand::Expr;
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

// ---- expressions ---------------------------------------------------------------------------

PsExprP PsParser::fold(PsExprP e, bool force) {
    if (dynamic_cast<PsConstExpr*>(e.get()) || (!force && !e->isConst()))
        return e;
    try {
        PsValue v = e->eval(foldFrame_);
        return constExpr(std::move(v), e->type);
    } catch (const PsError& err) {
        errorAt(e->line, e->col, err.text());
    }
}

PsExprP PsParser::parseExpr() {
    DepthGuard guard(*this);
    PsExprP a = parseSimple();
    for (;;) {
        PsTok k = tok_.kind;
        int line = tok_.line, col = tok_.col;
        if (k == PsTok::Eq || k == PsTok::Ne || k == PsTok::Lt || k == PsTok::Le ||
            k == PsTok::Gt || k == PsTok::Ge) {
            next();
            a = binary(k, {}, std::move(a), parseSimple(), line, col);
        } else if (tok_.is("IN")) {
            next();
            a = binary(PsTok::Ident, QStringLiteral("IN"), std::move(a), parseSimple(), line, col);
        } else if (tok_.is("IS")) {
            next();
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
            QString kw = tok_.upper;
            next();
            a = binary(PsTok::Ident, kw, std::move(a), parseTerm(), line, col);
        } else {
            return a;
        }
    }
}

PsExprP PsParser::parseTerm() {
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
            auto e = std::make_unique<PsIsAs>(std::move(a), op.type->cls, true);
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
        int64_t v = tok_.ival;
        next();
        return constExpr(PsValue::fromInt(v),
                         v >= INT32_MIN && v <= INT32_MAX ? reg_.tInteger : reg_.tInt64);
    }
    case PsTok::FloatLit: {
        double v = tok_.fval;
        next();
        return constExpr(PsValue::fromFloat(v), reg_.tExtended);
    }
    case PsTok::StrLit: {
        QString s = tok_.text;
        next();
        if (s.size() == 1)
            return constExpr(PsValue::fromChar(s.at(0).unicode()), reg_.tChar);
        return constExpr(PsValue::fromString(s), reg_.tString);
    }
    case PsTok::LParen: {
        next();
        Operand op;
        op.kind = Operand::Expr;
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
        if (!neg) {
            if (!a->type->isNumeric() && a->type->kind != PsTypeKind::Variant)
                errorAt(line, col, QStringLiteral("Type mismatch"));
            return a;
        }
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
        u->isFloat = a->type->kind == PsTypeKind::Float;
        u->type = u->isFloat ? reg_.tExtended : intResult(a->type, a->type);
        u->w32 = u->type == reg_.tInteger;
        bool c = a->isConst();
        u->a = std::move(a);
        u->line = line;
        u->col = col;
        setHeight(u.get(), {u->a.get()});
        PsExprP r = std::move(u);
        return c ? fold(std::move(r), true) : std::move(r);
    }
    case PsTok::At: {
        next();
        int l = tok_.line, c = tok_.col;
        Operand op = parseDesignator();
        if (op.kind != Operand::Routine)
            errorAt(l, c, QStringLiteral("Script procedure expected"));
        // A local routine needs the frames around it, which are gone when the value is called.
        if (op.routine->level > 1)
            errorAt(l, c,
                    QStringLiteral("Local procedure '%1' cannot be used as a procedure value")
                        .arg(op.routine->name));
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
        for (size_t i = 0; i < plain.size(); i += 2)
            if (!plain[i]->type->isOrdinal())
                allOrdinal = false;
        if (!allOrdinal || (!ranges && !plain.empty())) {
            if (ranges)
                errorAt(line, col, QStringLiteral("Ordinal type required"));
            auto arr = std::make_unique<PsArrayCtor>();
            for (size_t i = 0; i < plain.size(); i += 2)
                arr->items.push_back(std::move(plain[i]));
            arr->type = reg_.tArrayOfConst;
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
        if (allConst)
            return constExpr(r->eval(foldFrame_), r->type);
        return r;
    }
    case PsTok::Ident: {
        if (tok_.is("NOT")) {
            next();
            PsExprP a = parseFactor();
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
        Operand op = parseDesignator();
        return value(op);
    }
    default:
        error(QStringLiteral("Expression expected but '%1' found").arg(psTokenText(tok_)));
    }
}

PsExprP PsParser::varAccess(Sym& s) {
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
    QString u = name.toUpper();
    Operand op;
    op.line = line;
    op.col = col;
    op.name = name;
    // with-blocks shadow everything else
    for (size_t i = withs_.size(); i-- > 0;) {
        const WithEntry& w = withs_[i];
        auto base = [&]() -> PsExprP {
            PsExprP b =
                w.byRef ? PsExprP(new PsRefVar(0, w.slot)) : PsExprP(new PsLocalVar(w.slot));
            b->type = w.type;
            return b;
        };
        if (w.type->kind == PsTypeKind::Record) {
            for (size_t fi = 0; fi < w.type->fields.size(); ++fi)
                if (w.type->fields[fi].name.toUpper() == u) {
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
            op.expr = std::make_unique<PsGlobalVar>(it.value());
            op.expr->type = prog_->globalTypes[size_t(it.value())];
            return op;
        }
    }
    if (auto it = reg_.nativeNames.find(u); it != reg_.nativeNames.end()) {
        op.kind = Operand::Natives;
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
    PsExprP obj = value(op);
    const PsType* t = obj->type;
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
    if (tok_.kind != PsTok::Ident || isReserved(tok_.upper))
        error(QStringLiteral("Identifier expected but '%1' found").arg(psTokenText(tok_)));
    QString name = tok_.text;
    next();
    Operand op = lookup(name, line, col);
    parseSuffixes(op);
    return op;
}

void PsParser::parseSuffixes(Operand& op) {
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
            if (op.kind == Operand::Property && !op.indexed && !op.prop->indexParams.empty()) {
                op.index = std::move(idx);
                op.indexed = true;
                coerceArgs(PsSignature{op.prop->indexParams, nullptr, false}, op.index, l, c,
                           op.prop->name);
                continue;
            }
            PsExprP base = value(op);
            for (auto& ix : idx) {
                const PsType* t = base->type;
                op = Operand();
                op.line = l;
                op.col = c;
                if (t->kind == PsTypeKind::String) {
                    auto e = std::make_unique<PsStrIndexExpr>();
                    e->base = std::move(base);
                    e->index = coerce(std::move(ix), reg_.tInteger, l, c);
                    e->type = reg_.tChar;
                    e->readOnly = e->base->readOnly;
                    setHeight(e.get(), {e->base.get(), e->index.get()});
                    base = std::move(e);
                } else if (t->kind == PsTypeKind::StaticArray || t->kind == PsTypeKind::DynArray ||
                           t->kind == PsTypeKind::ArrayOfConst) {
                    auto e = std::make_unique<PsIndexExpr>();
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
            if (op.kind != Operand::Property) {
                op.kind = Operand::Expr;
                op.expr = std::move(base);
            }
        } else if (tok_.kind == PsTok::LParen) {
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
        PsExprP e = callOperand(op, {}, op.line, op.col);
        if (e->type->kind == PsTypeKind::Void)
            errorAt(op.line, op.col,
                    QStringLiteral("Procedure '%1' returns no value").arg(op.name));
        return e;
    }
    case Operand::Property: {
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

bool PsParser::identical(const PsType* a, const PsType* b) const {
    if (a == b)
        return true;
    if (a->kind != b->kind)
        return false;
    switch (a->kind) {
    case PsTypeKind::Integer:
        return a->root()->width == b->root()->width;
    case PsTypeKind::Boolean:
    case PsTypeKind::Char:
    case PsTypeKind::String:
    case PsTypeKind::Variant:
        return true;
    case PsTypeKind::Enum:
        return a->root() == b->root();
    case PsTypeKind::Float:
        return a->floatKind == b->floatKind;
    case PsTypeKind::DynArray:
    case PsTypeKind::Set:
        return identical(a->base, b->base);
    case PsTypeKind::Class:
        return a->cls == b->cls;
    default:
        return false;
    }
}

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
        return from->kind == PsTypeKind::Variant ||
               (from->kind == PsTypeKind::String && e && e->isConst() &&
                static_cast<const PsConstExpr*>(e)->value.str().size() == 1);
    case PsTypeKind::Boolean:
        return from->kind == PsTypeKind::Variant;
    case PsTypeKind::Enum:
        return from->root() == to->root() || from->kind == PsTypeKind::Variant;
    case PsTypeKind::Variant:
        return from->kind != PsTypeKind::Record && from->kind != PsTypeKind::StaticArray &&
               from->kind != PsTypeKind::Set && from->kind != PsTypeKind::Void &&
               from->kind != PsTypeKind::ClassRef && from->kind != PsTypeKind::DynArray;
    case PsTypeKind::Class:
        return from->kind == PsTypeKind::Nil ||
               (from->kind == PsTypeKind::Class && from->cls->inheritsFrom(to->cls));
    case PsTypeKind::Proc: {
        if (from->kind == PsTypeKind::Nil)
            return true;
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
        if (from->kind == PsTypeKind::ArrayOfConst && dynamic_cast<const PsArrayCtor*>(e))
            return true;
        return false;
    case PsTypeKind::ArrayOfConst:
        return from->kind == PsTypeKind::ArrayOfConst;
    case PsTypeKind::Set:
        return from == reg_.tEmptySet ||
               (from->kind == PsTypeKind::Set && from->base->root() == to->base->root()) ||
               (from->kind == PsTypeKind::Set && from->base->kind == PsTypeKind::Integer &&
                to->base->kind == PsTypeKind::Integer);
    default:
        return false;
    }
}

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
    bool c = e->isConst();
    auto wrap = [&](PsConv conv) -> PsExprP {
        auto x = std::make_unique<PsConvert>(std::move(e), conv, t);
        x->line = line;
        x->col = col;
        setHeight(x.get(), {x->a.get()});
        PsExprP r = std::move(x);
        return c ? fold(std::move(r)) : std::move(r);
    };
    if (from->kind == PsTypeKind::Variant && t->kind != PsTypeKind::Variant)
        return wrap(PsConv::FromVariant);
    switch (t->kind) {
    case PsTypeKind::Integer: {
        PsIntWidth tw = t->root()->width, fw = from->root()->width;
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
            e = wrap(PsConv::IntToFloat);
            c = e->isConst();
            if (t->floatKind == PsFloatKind::Single || t->floatKind == PsFloatKind::Currency)
                return wrap(PsConv::RoundFloat);
            return e;
        }
        if ((t->floatKind == PsFloatKind::Single || t->floatKind == PsFloatKind::Currency) &&
            from->floatKind != t->floatKind)
            return wrap(PsConv::RoundFloat);
        break;
    case PsTypeKind::String:
        if (from->kind == PsTypeKind::Char)
            return wrap(PsConv::CharToStr);
        break;
    case PsTypeKind::Char:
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
        if (auto* arr = dynamic_cast<PsArrayCtor*>(e.get())) {
            for (auto& item : arr->items)
                item = coerce(std::move(item), t->base, line, col);
            arr->type = t;
            return e;
        }
        break;
    case PsTypeKind::ArrayOfConst:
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
            e->type = t;
        }
        break;
    default:
        break;
    }
    return e;
}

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

void PsParser::coerceArgs(const PsSignature& sig, std::vector<PsExprP>& args, int line, int col,
                          const QString& name) {
    if (args.size() > sig.params.size() || int(args.size()) < sig.requiredCount())
        errorAt(line, col,
                QStringLiteral("Invalid number of parameters in call to '%1'").arg(name));
    for (size_t i = 0; i < sig.params.size(); ++i) {
        const PsParam& p = sig.params[i];
        if (i >= args.size()) {
            args.push_back(constExpr(p.defaultValue, p.type));
            continue;
        }
        int l = args[i]->line ? args[i]->line : line, c = args[i]->col ? args[i]->col : col;
        if (p.byRef()) {
            if (!args[i]->assignable() || dynamic_cast<PsConstExpr*>(args[i].get()))
                errorAt(line, col,
                        QStringLiteral("Variable required for parameter '%1' of '%2'")
                            .arg(p.name, name));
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

static int matchScore(const PsType* from, const PsType* to) {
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
            if (args.size() > ps.size() || int(args.size()) < n->sig.requiredCount())
                continue;
            int score = 0;
            bool ok = true;
            for (size_t i = 0; i < args.size() && ok; ++i) {
                if (ps[i].byRef())
                    ok = args[i]->assignable() && (identical(args[i]->type, ps[i].type) ||
                                                   ps[i].type->kind == PsTypeKind::Variant);
                else
                    ok = convertible(args[i]->type, args[i].get(), ps[i].type);
                if (ok)
                    score += matchScore(args[i]->type, ps[i].type);
            }
            if (ok && score > bestScore) {
                best = n;
                bestScore = score;
            }
        }
        if (!best) {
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
    auto argc = [&](size_t lo, size_t hi) {
        if (args.size() < lo || args.size() > hi)
            errorAt(line, col,
                    QStringLiteral("Invalid number of parameters in call to '%1'").arg(name));
    };
    auto needVar = [&](size_t i) {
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
        args[1] = coerce(std::move(args[1]), reg_.tInt64, line, col);
        e->argType = t0;
        e->type = reg_.tVoid;
        break;
    case PsIntrinsic::Copy:
        argc(2, 3);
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
        if (t0->kind == PsTypeKind::Variant)
            args[0] = coerce(std::move(args[0]), reg_.tExtended, line, col), t0 = reg_.tExtended;
        if (t0->kind == PsTypeKind::Float) {
            e->id = id == PsIntrinsic::Abs ? PsIntrinsic::AbsFloat : PsIntrinsic::SqrFloat;
            e->type = reg_.tExtended;
        } else if (t0->kind == PsTypeKind::Integer) {
            e->type = intResult(t0, t0);
        } else {
            errorAt(line, col, QStringLiteral("Number expected"));
        }
        break;
    case PsIntrinsic::ExceptionType:
        argc(0, 0);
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
    bool allConst = !args.empty();
    for (auto& a : args)
        allConst = allConst && a->isConst();
    e->args = std::move(args);
    setHeight(e.get(), e->args);
    PsExprP r = std::move(e);
    bool pure = id == PsIntrinsic::Ord || id == PsIntrinsic::Chr || id == PsIntrinsic::Succ ||
                id == PsIntrinsic::Pred || id == PsIntrinsic::Odd || id == PsIntrinsic::Abs ||
                id == PsIntrinsic::Sqr || id == PsIntrinsic::Length || id == PsIntrinsic::Copy;
    if (allConst && pure) {
        try {
            return constExpr(r->eval(foldFrame_), r->type);
        } catch (const PsError& err) {
            errorAt(line, col, err.text());
        }
    }
    return r;
}

PsExprP PsParser::binary(PsTok k, const QString& kw, PsExprP a, PsExprP b, int line, int col) {
    const PsType* ta = a->type;
    const PsType* tb = b->type;
    if (ta->kind == PsTypeKind::Void || tb->kind == PsTypeKind::Void)
        errorAt(line, col, QStringLiteral("Expression has no value"));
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
    bool cmp = op == PsOp::Eq || op == PsOp::Ne || op == PsOp::Lt || op == PsOp::Le ||
               op == PsOp::Gt || op == PsOp::Ge;
    bool allConst = a->isConst() && b->isConst();
    const int kidHeight = std::max(a->height, b->height);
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

    if (ta->kind == PsTypeKind::Set)
        a = asSet(std::move(a)), allConst = a->isConst() && b->isConst();
    if (tb->kind == PsTypeKind::Set)
        b = asSet(std::move(b)), allConst = a->isConst() && b->isConst();
    if (op == PsOp::In) {
        if (tb->kind != PsTypeKind::Set || !ta->isOrdinal())
            mismatch();
        if (tb != reg_.tEmptySet && ta->root() != tb->base->root() &&
            !(ta->kind == PsTypeKind::Integer && tb->base->kind == PsTypeKind::Integer))
            mismatch();
        return done(std::make_unique<PsSetBin>(std::move(a), std::move(b), op), reg_.tBoolean);
    }
    if ((ta->kind == PsTypeKind::Variant && isStringy(tb)) ||
        (tb->kind == PsTypeKind::Variant && isStringy(ta))) {
        // A text operand makes the Variant text too: 'Count: ' + V concatenates.
        if (op == PsOp::Add || cmp) {
            a = toStr(std::move(a), line, col);
            b = toStr(std::move(b), line, col);
            ta = tb = reg_.tString;
            allConst = false;
        }
    }
    if (ta->kind == PsTypeKind::Variant || tb->kind == PsTypeKind::Variant) {
        if (ta->kind != PsTypeKind::Variant)
            a = coerce(std::move(a), reg_.tVariant, line, col);
        if (tb->kind != PsTypeKind::Variant)
            b = coerce(std::move(b), reg_.tVariant, line, col);
        allConst = false;
        if (cmp) {
            auto e = std::make_unique<PsVariantBin>(std::move(a), std::move(b), op);
            auto r = std::make_unique<PsConvert>(std::move(e), PsConv::FromVariant, reg_.tBoolean);
            r->a->type = reg_.tVariant;
            return done(std::move(r), reg_.tBoolean);
        }
        return done(std::make_unique<PsVariantBin>(std::move(a), std::move(b), op), reg_.tVariant);
    }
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
        mismatch();
    }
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
    if (!ta->isNumeric() || !tb->isNumeric())
        mismatch();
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
    default:
        mismatch();
    }
#undef PS_INT
    return done(std::move(e), rt);
}

// ---- registration parsing ------------------------------------------------------------------

const PsType* PsParser::parseTypeText(const QString& typeName) {
    return parseType(typeName);
}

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

// ---- PsCompiler ----------------------------------------------------------------------------

PsCompiler::PsCompiler() : reg_(std::make_shared<PsRegistry>()) {
    psRegisterSystem(*this);
    // Exception objects: raised by scripts, and made for every error a typed handler catches.
    PsClassInfo* exception = addClass(QStringLiteral("Exception"));
    addMethod(exception, QStringLiteral("constructor Create(const Msg: string)"));
    addMethod(exception, QStringLiteral("function ClassName: string"));
    addProperty(exception, QStringLiteral("Message"), QStringLiteral("string"),
                PsPropAccess::ReadWrite);
}
PsCompiler::~PsCompiler() = default;

namespace {
template <typename F>
bool withRegistryParser(PsRegistry& reg, const QString& text, QString& lastError, F&& fn) {
    QList<PsMessage> msgs;
    try {
        PsParser p(reg, nullptr, msgs, text);
        fn(p);
        p.expectEof();
        lastError.clear();
        return true;
    } catch (const CompileError& e) {
        lastError = QStringLiteral("%1 (%2:%3): %4")
                        .arg(text, QString::number(e.line), QString::number(e.col), e.text);
        return false;
    }
}
} // namespace

bool PsCompiler::addFunction(const QString& header, PsNativeFn fn) {
    return withRegistryParser(*reg_, header, lastError_, [&](PsParser& p) {
        auto n = std::make_unique<PsNativeRoutine>();
        bool ctor = false;
        auto sig = p.parseHeaderText(n->name, ctor);
        n->sig = *sig;
        n->header = header;
        n->fn = std::move(fn);
        reg_->nativeNames[n->name.toUpper()].push_back(n.get());
        reg_->natives.push_back(std::move(n));
    });
}

bool PsCompiler::addType(const QString& name, const QString& definition) {
    QString u = name.toUpper();
    if (reg_->classNames.contains(u)) {
        lastError_ = QStringLiteral("Duplicate type '%1'").arg(name);
        return false;
    }
    if (const PsType* existing = reg_->typeNames.value(u)) {
        // Declaring a built-in name again as what it already is (TDateTime = Double) is fine.
        const PsType* again = reg_->typeNames.value(definition.trimmed().toUpper());
        bool same =
            again && again->kind == existing->kind &&
            (existing->kind != PsTypeKind::Integer || again->width == existing->width) &&
            (existing->kind != PsTypeKind::Float || again->floatKind == existing->floatKind ||
             existing->name == QLatin1String("TDateTime"));
        if (!same || existing->isOrdinal() != again->isOrdinal()) {
            lastError_ = QStringLiteral("Duplicate type '%1'").arg(name);
            return false;
        }
        lastError_.clear();
        return true;
    }
    return withRegistryParser(*reg_, definition, lastError_, [&](PsParser& p) {
        const PsType* t = p.parseTypeText(name);
        if (t->name.isEmpty() || t->name.compare(name, Qt::CaseInsensitive) != 0) {
            // An alias of a built-in type keeps the original description under a new name.
            reg_->typeNames.insert(u, t);
        } else {
            reg_->typeNames.insert(u, t);
        }
    });
}

bool PsCompiler::addConstant(const QString& name, const QString& typeName, const PsValue& value) {
    const PsType* t = reg_->typeNames.value(typeName.toUpper());
    if (!t) {
        lastError_ = QStringLiteral("Unknown type '%1'").arg(typeName);
        return false;
    }
    PsValue v = value;
    PsFrame f;
    PsRuntime rt(std::make_shared<PsProgram>());
    f.rt = &rt;
    try {
        psNormalize(f, v, t);
    } catch (const PsError& e) {
        lastError_ = e.text();
        return false;
    }
    reg_->constants.insert(name.toUpper(), PsRegistry::Const{name, t, v});
    return true;
}

bool PsCompiler::addVariable(const QString& name, const QString& typeName) {
    QString tu = typeName.toUpper();
    const PsType* t = reg_->typeNames.value(tu);
    if (!t)
        if (auto* c = reg_->classNames.value(tu))
            t = c->type;
    if (!t) {
        lastError_ = QStringLiteral("Unknown type '%1'").arg(typeName);
        return false;
    }
    QString u = name.toUpper();
    if (reg_->varIndex.contains(u)) {
        reg_->variables[size_t(reg_->varIndex[u])].type = t;
        return true;
    }
    reg_->varIndex.insert(u, int(reg_->variables.size()));
    reg_->variables.push_back({name, t});
    return true;
}

PsClassInfo* PsCompiler::addClass(const QString& name, const QString& ancestor) {
    PsClassInfo* anc = reg_->tObject;
    if (!ancestor.isEmpty()) {
        anc = reg_->classNames.value(ancestor.toUpper());
        if (!anc) {
            lastError_ = QStringLiteral("Unknown class '%1'").arg(ancestor);
            return nullptr;
        }
    }
    QString u = name.toUpper();
    if (PsClassInfo* existing = reg_->classNames.value(u)) {
        if (existing == reg_->tObject || anc->inheritsFrom(existing)) {
            lastError_ = QStringLiteral("Class '%1' cannot descend from '%2'").arg(name, ancestor);
            return nullptr;
        }
        existing->ancestor = anc;
        return existing;
    }
    if (reg_->typeNames.contains(u)) {
        lastError_ = QStringLiteral("Duplicate type '%1'").arg(name);
        return nullptr;
    }
    auto* c = new PsClassInfo;
    c->name = name;
    c->index = int(reg_->classes.size());
    c->ancestor = anc;
    reg_->classes.emplace_back(c);
    reg_->classNames.insert(u, c);
    PsType* t = reg_->make(PsTypeKind::Class, name);
    t->cls = c;
    t->init = PsValue::nilObject();
    c->type = t;
    PsType* rt = reg_->make(PsTypeKind::ClassRef, name);
    rt->cls = c;
    c->refType = rt;
    return c;
}

PsClassInfo* PsCompiler::findClass(const QString& name) const {
    return reg_->classNames.value(name.toUpper());
}

int PsCompiler::classIndex(const QString& name) const {
    PsClassInfo* c = findClass(name);
    return c ? c->index : -1;
}

bool PsCompiler::addMethod(PsClassInfo* cls, const QString& header) {
    if (!cls) {
        lastError_ = QStringLiteral("No class");
        return false;
    }
    return withRegistryParser(*reg_, header, lastError_, [&](PsParser& p) {
        auto m = std::make_unique<PsMethodInfo>();
        bool ctor = false;
        auto sig = p.parseHeaderText(m->name, ctor);
        m->sig = *sig;
        m->key = m->name.toUpper();
        m->constructor = ctor;
        for (auto& old : cls->methods)
            if (old->name.compare(m->name, Qt::CaseInsensitive) == 0) {
                old = std::move(m);
                return;
            }
        cls->methods.push_back(std::move(m));
    });
}

bool PsCompiler::addProperty(PsClassInfo* cls, const QString& name, const QString& typeName,
                             PsPropAccess access, const QString& indexParams, bool isDefault) {
    if (!cls) {
        lastError_ = QStringLiteral("No class");
        return false;
    }
    auto prop = std::make_unique<PsPropertyInfo>();
    prop->name = name;
    prop->key = name.toUpper();
    prop->access = access;
    prop->isDefault = isDefault;
    bool ok = withRegistryParser(*reg_, typeName, lastError_, [&](PsParser& p) {
        prop->type = p.parseTypeText({});
        if (prop->type->kind == PsTypeKind::ClassRef)
            prop->type = prop->type->cls->type;
    });
    if (!ok)
        return false;
    if (!indexParams.isEmpty()) {
        ok = withRegistryParser(*reg_, indexParams, lastError_,
                                [&](PsParser& p) { prop->indexParams = p.parseParamListText(); });
        if (!ok)
            return false;
    }
    if (isDefault && prop->indexParams.empty()) {
        lastError_ = QStringLiteral("A default property needs an index");
        return false;
    }
    for (auto& old : cls->properties)
        if (old->name.compare(name, Qt::CaseInsensitive) == 0) {
            old = std::move(prop);
            return true;
        }
    cls->properties.push_back(std::move(prop));
    return true;
}

bool PsCompiler::compile(const QString& source) {
    messages_.clear();
    program_.reset();
    auto prog = std::make_shared<PsProgram>();
    prog->registry = reg_;
    try {
        PsParser p(*reg_, prog.get(), messages_, source);
        p.parseProgram();
    } catch (const CompileError& e) {
        messages_.append(PsMessage{PsMessage::Error, e.line, e.col, e.text});
        return false;
    } catch (const std::bad_alloc&) {
        messages_.append(PsMessage{PsMessage::Error, 0, 0, QStringLiteral("Out of memory")});
        return false;
    }
    program_ = std::move(prog);
    return true;
}
