/*
 * Sets up the compiler's registry of built-in types, aliases, constants, the TObject root class,
 * the TScriptError enum and intrinsic names, then lets the host add routines, types, constants,
 * variables, classes, methods and properties to it before compiling. Each registration that takes
 * Pascal text runs a registry-only PsParser over it through withRegistryParser, which turns a
 * CompileError into lastError_ and a false return. compile parses source into a fresh PsProgram
 * that keeps a shared pointer to the same registry, so later registrations change the registry
 * that program also sees. Small lookups complete the file: a class by index, a source position by
 * routine and position, and member searches that walk the ancestor chain.
 */
#include "platform/pascalscript/PsCompilerInternal.h"

// Names are stored under upper-case keys, and extra keys such as LONGINT, LONGWORD or REAL point
// at the very same PsType object, so an alias is identical to its target rather than merely
// compatible with it.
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
    // Char spans 0..65535, the same range as Word, but stays a distinct kind.
    c->hi = 65535;
    c->init = PsValue::fromChar(0);
    tChar = c;
    typeNames.insert(QStringLiteral("CHAR"), c);
    typeNames.insert(QStringLiteral("WIDECHAR"), c);
    PsType* s = make(PsTypeKind::String, QStringLiteral("string"));
    s->init = PsValue::fromString(QString());
    tString = s;
    // All four string spellings resolve to the one string type.
    for (auto n : {"STRING", "ANSISTRING", "WIDESTRING", "UNICODESTRING"})
        typeNames.insert(QLatin1String(n), s);
    tDouble = floatType(QStringLiteral("Double"), PsFloatKind::Double);
    tSingle = floatType(QStringLiteral("Single"), PsFloatKind::Single);
    tExtended = floatType(QStringLiteral("Extended"), PsFloatKind::Extended);
    typeNames.insert(QStringLiteral("REAL"), tDouble);
    tCurrency = floatType(QStringLiteral("Currency"), PsFloatKind::Currency);
    // No field keeps this type; addType treats a type named TDateTime specially and accepts
    // redeclaring it as any Float kind.
    PsType* dt = floatType(QStringLiteral("TDateTime"), PsFloatKind::Double);
    (void)dt;
    PsType* v = make(PsTypeKind::Variant, QStringLiteral("Variant"));
    tVariant = v;
    typeNames.insert(QStringLiteral("VARIANT"), v);
    PsType* nil = make(PsTypeKind::Nil, QStringLiteral("nil"));
    nil->init = PsValue::nilObject();
    tNil = nil;
    tVoid = make(PsTypeKind::Void, QStringLiteral("untyped"));
    // Error results share the untyped type object, so a failed expression reads as untyped.
    tError = tVoid;
    PsType* es = make(PsTypeKind::Set, QStringLiteral("set"));
    // The empty set has no base type; only its initial value kind marks it as a set.
    es->init.kind = PsKind::Set;
    tEmptySet = es;
    PsType* aoc = make(PsTypeKind::ArrayOfConst, QStringLiteral("array of const"));
    // Elements of an array of const are typed Variant.
    aoc->base = tVariant;
    aoc->init.kind = PsKind::Array;
    tArrayOfConst = aoc;

    auto* obj = new PsClassInfo;
    obj->name = QStringLiteral("TObject");
    // Class index equals position in classes, which psClassByIndex relies on; TObject is always 0.
    obj->index = 0;
    classes.emplace_back(obj);
    classNames.insert(QStringLiteral("TOBJECT"), obj);
    PsType* ot = make(PsTypeKind::Class, obj->name);
    ot->cls = obj;
    ot->init = PsValue::nilObject();
    obj->type = ot;
    // Each class gets two types: the instance type, initialised to a nil object, and a
    // class-reference type that the cls field of both links back to the class.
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
    // hi is derived from the list, so the thirteen names give the range 0..12.
    et->hi = et->enumNames.size() - 1;
    et->init = PsValue::fromInt(0);
    typeNames.insert(psUpper(et->name), et);
    // Each enum name also becomes a constant of the enum type whose value is its position, for
    // example erDivideByZero is 3.
    for (int i = 0; i < et->enumNames.size(); ++i)
        constants.insert(psUpper(et->enumNames[i]),
                         Const{et->enumNames[i], et, PsValue::fromInt(i)});

    constants.insert(QStringLiteral("TRUE"),
                     Const{QStringLiteral("True"), tBoolean, PsValue::fromBool(true)});
    constants.insert(QStringLiteral("FALSE"),
                     Const{QStringLiteral("False"), tBoolean, PsValue::fromBool(false)});
    constants.insert(QStringLiteral("MAXINT"),
                     Const{QStringLiteral("MaxInt"), tInteger, PsValue::fromInt(INT32_MAX)});
    constants.insert(QStringLiteral("NULL"),
                     Const{QStringLiteral("Null"), tVariant, PsValue::null()});
    // Null and Unassigned are both Variant; they differ only in PsValue::null() against a default
    // PsValue.
    constants.insert(QStringLiteral("UNASSIGNED"),
                     Const{QStringLiteral("Unassigned"), tVariant, PsValue()});

    // These names are resolved by callIntrinsic at compile time rather than through native
    // overloads.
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
    // Keys are already upper case, matching the psUpper lookups used elsewhere.
    for (auto& [n, id] : intr)
        intrinsics.insert(QLatin1String(n), id);
}

const PsClassInfo* psClassByIndex(const PsProgram& prog, int index) {
    // A program without a registry or an out-of-range index yields null instead of failing.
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

// Any out-of-range routine number or position gives a default PsSourcePos.
PsSourcePos PsProgram::sourcePos(int procNo, int position) const {
    if (procNo < 0 || size_t(procNo) >= routines.size())
        return {};
    const auto& pos = routines[size_t(procNo)]->positions;
    if (position < 0 || size_t(position) >= pos.size())
        return {};
    return pos[size_t(position)];
}

const PsMethodInfo* PsClassInfo::findMethod(const QString& n, const PsClassInfo** owner) const {
    // The search starts at this class and walks each ancestor, comparing case-insensitively; the
    // first match wins, so a descendant's method hides an ancestor's of the same name, and owner
    // receives the declaring class.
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
    // Returns the nearest class's first property marked isDefault.
    for (auto* c = this; c; c = c->ancestor)
        for (auto& p : c->properties)
            if (p->isDefault) {
                if (owner)
                    *owner = c;
                return p.get();
            }
    return nullptr;
}

// A named type returns its name; an anonymous one is described from its shape, for example an
// unnamed dynamic array of Integer gives "array of Integer", and other kinds fall through to their
// base, ending at "untyped" for null.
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
    // kind indexes this array, whose order must match the enum order Error, Warning, Hint.
    static const char* names[] = {"Error", "Warning", "Hint"};
    return QStringLiteral("[%1] (%2:%3): %4")
        .arg(QLatin1String(names[kind]), QString::number(line), QString::number(col), text);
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
        // The constructor flag is parsed but not used for plain routines.
        auto sig = p.parseHeaderText(n->name, ctor);
        n->sig = *sig;
        n->header = header;
        n->fn = std::move(fn);
        // Appending to the upper-case name's list makes every header of the same name another
        // overload; nothing is replaced, and natives owns the object.
        reg_->nativeNames[psUpper(n->name)].push_back(n.get());
        reg_->natives.push_back(std::move(n));
    });
}

bool PsCompiler::addType(const QString& name, const QString& definition) {
    QString u = psUpper(name);
    // A class name can never be reused as a type.
    if (reg_->classNames.contains(u)) {
        lastError_ = QStringLiteral("Duplicate type '%1'").arg(name);
        return false;
    }
    if (const PsType* existing = reg_->typeNames.value(u)) {
        // Declaring a built-in name again as what it already is (TDateTime = Double) is fine.
        const PsType* again = reg_->typeNames.value(psUpper(definition.trimmed()));
        // A built-in name is accepted again only when the definition names a type of the same
        // kind, the same integer width and the same float kind (any float for TDateTime); for
        // example "Integer" redeclared as "Int64" fails on width.
        bool same =
            again && again->kind == existing->kind &&
            (existing->kind != PsTypeKind::Integer || again->width == existing->width) &&
            (existing->kind != PsTypeKind::Float || again->floatKind == existing->floatKind ||
             existing->name == QLatin1String("TDateTime"));
        // again is null only when same is false, so the short-circuit keeps the isOrdinal call off
        // null.
        if (!same || existing->isOrdinal() != again->isOrdinal()) {
            lastError_ = QStringLiteral("Duplicate type '%1'").arg(name);
            return false;
        }
        lastError_.clear();
        return true;
    }
    return withRegistryParser(*reg_, definition, lastError_, [&](PsParser& p) {
        // The parsed type is stored under the upper-case name in both cases, replacing nothing
        // since the name was unused.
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
    const PsType* t = reg_->typeNames.value(psUpper(typeName));
    if (!t) {
        lastError_ = QStringLiteral("Unknown type '%1'").arg(typeName);
        return false;
    }
    // The value is normalised to the type at registration, so range or conversion errors surface
    // here, and a repeated name replaces the earlier constant.
    PsValue v = value;
    PsFrame f;
    // A runtime over an empty program only supplies the frame psNormalize needs.
    PsRuntime rt(std::make_shared<PsProgram>());
    f.rt = &rt;
    try {
        psNormalize(f, v, t);
    } catch (const PsError& e) {
        lastError_ = e.text();
        return false;
    }
    reg_->constants.insert(psUpper(name), PsRegistry::Const{name, t, v});
    return true;
}

bool PsCompiler::addVariable(const QString& name, const QString& typeName) {
    QString tu = psUpper(typeName);
    const PsType* t = reg_->typeNames.value(tu);
    // Class names are accepted as variable types through the class's instance type.
    if (!t)
        if (auto* c = reg_->classNames.value(tu))
            t = c->type;
    if (!t) {
        lastError_ = QStringLiteral("Unknown type '%1'").arg(typeName);
        return false;
    }
    QString u = psUpper(name);
    // Registering an existing variable only changes its type and keeps its index.
    if (reg_->varIndex.contains(u)) {
        reg_->variables[size_t(reg_->varIndex[u])].type = t;
        return true;
    }
    // The index is taken before the push, so it equals the variable's position.
    reg_->varIndex.insert(u, int(reg_->variables.size()));
    reg_->variables.push_back({name, t});
    return true;
}

PsClassInfo* PsCompiler::addClass(const QString& name, const QString& ancestor) {
    PsClassInfo* anc = reg_->tObject;
    if (!ancestor.isEmpty()) {
        anc = reg_->classNames.value(psUpper(ancestor));
        if (!anc) {
            lastError_ = QStringLiteral("Unknown class '%1'").arg(ancestor);
            return nullptr;
        }
    }
    QString u = psUpper(name);
    if (PsClassInfo* existing = reg_->classNames.value(u)) {
        // Reparenting is refused for TObject and when the new ancestor inheritsFrom the existing
        // class, which would put the class into its own ancestor chain.
        if (existing == reg_->tObject || anc->inheritsFrom(existing)) {
            lastError_ = QStringLiteral("Class '%1' cannot descend from '%2'").arg(name, ancestor);
            return nullptr;
        }
        existing->ancestor = anc;
        return existing;
    }
    // The name is taken by a non-class type.
    if (reg_->typeNames.contains(u)) {
        lastError_ = QStringLiteral("Duplicate type '%1'").arg(name);
        return nullptr;
    }
    auto* c = new PsClassInfo;
    c->name = name;
    // The index is taken before emplace_back, keeping index equal to position in classes.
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
    return reg_->classNames.value(psUpper(name));
}

int PsCompiler::classIndex(const QString& name) const {
    PsClassInfo* c = findClass(name);
    // Unknown names give -1.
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
        m->key = psUpper(m->name);
        m->constructor = ctor;
        // A method with the same name in this class is replaced, so class methods have no
        // overloads here, unlike addFunction; an ancestor's method of that name stays and is
        // hidden by findMethod.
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
    prop->key = psUpper(name);
    prop->access = access;
    prop->isDefault = isDefault;
    bool ok = withRegistryParser(*reg_, typeName, lastError_, [&](PsParser& p) {
        prop->type = p.parseTypeText({});
        // A class name as property type is turned into the instance type, so the property holds
        // objects rather than class references.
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
    // This check runs after the index parameters are parsed, so a default property without them is
    // rejected even though its type was valid.
    if (isDefault && prop->indexParams.empty()) {
        lastError_ = QStringLiteral("A default property needs an index");
        return false;
    }
    // A property with the same name in this class is replaced, case-insensitively.
    for (auto& old : cls->properties)
        if (old->name.compare(name, Qt::CaseInsensitive) == 0) {
            old = std::move(prop);
            return true;
        }
    cls->properties.push_back(std::move(prop));
    return true;
}

bool PsCompiler::compile(const QString& source) {
    // Earlier messages and program are cleared first, so after a failed compile program() returns
    // null.
    messages_.clear();
    program_.reset();
    auto prog = std::make_shared<PsProgram>();
    prog->registry = reg_;
    try {
        PsParser p(*reg_, prog.get(), messages_, source);
        p.parseProgram();
    } catch (const CompileError& e) {
        // The parser may already have added warnings or hints; the fatal error is appended after
        // them.
        messages_.append(PsMessage{PsMessage::Error, e.line, e.col, e.text});
        return false;
    } catch (const std::bad_alloc&) {
        // Out of memory has no source position and is reported at 0:0.
        messages_.append(PsMessage{PsMessage::Error, 0, 0, QStringLiteral("Out of memory")});
        return false;
    }
    program_ = std::move(prog);
    return true;
}
