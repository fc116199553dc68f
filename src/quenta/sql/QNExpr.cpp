#include "quenta/sql/QNExpr.h"

#include "platform/db/Exceptions.h"
#include "quenta/sql/QNLike.h"

#include <cmath>
#include <limits>

namespace {

// Deep enough for any filter a person writes; shallow enough for any thread's stack.
constexpr int MaxDepth = 200;

bool isAsciiLetter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

bool isDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Characters that start a plain name besides letters: ! # $ \ ] ^ _ { } @ ` and 125 up.
bool isNameStart(QChar c) {
    const char16_t u = c.unicode();
    return isAsciiLetter(c) || u >= 125 || u == u'!' || u == u'#' || u == u'$' || u == u'\\' ||
           u == u']' || u == u'^' || u == u'_' || u == u'{' || u == u'}' || u == u'@' || u == u'`';
}

bool isNameChar(QChar c) {
    return isNameStart(c) || isDigit(c) || c == QLatin1Char('[');
}

bool isBlank(QChar c) {
    // A TAB or a line break separates tokens like a blank does.
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') ||
           c == QLatin1Char('\n');
}

int keyword(const QString& name) {
    static const struct {
        const char* word;
        int sym;
    } words[] = {{"AND", ANDSym},   {"FALSE", FALSESym}, {"GLOB", GLOBSym},
                 {"IS", ISSym},     {"LIKE", LIKESym},   {"NOT", NOTSym},
                 {"NULL", NULLSym}, {"OR", ORSym},       {"TRUE", TRUESym}};
    for (const auto& w : words)
        if (name.compare(QLatin1String(w.word), Qt::CaseInsensitive) == 0)
            return w.sym;
    return identSym;
}

} // namespace

// ---- scanner -------------------------------------------------------------------------------

void TQNExprScanner::SetSource(const QString& source) {
    src_ = source;
    pos_ = 0;
    line_ = 1;
    col_ = 1;
}

QChar TQNExprScanner::peek(qsizetype offset) const {
    const qsizetype i = pos_ + offset;
    return i < src_.size() ? src_[i] : QChar();
}

void TQNExprScanner::advance() {
    const QChar c = src_[pos_++];
    if (c == QLatin1Char('\n') || (c == QLatin1Char('\r') && peek() != QLatin1Char('\n'))) {
        ++line_;
        col_ = 1;
    } else if (c != QLatin1Char('\r')) {
        ++col_;
    }
}

TQNExprToken TQNExprScanner::Get() {
    while (pos_ < src_.size() && isBlank(src_[pos_]))
        advance();
    TQNExprToken t;
    t.line = line_;
    t.col = col_;
    const qsizetype start = pos_;
    auto finish = [&](int sym) {
        t.sym = sym;
        t.text = src_.mid(start, pos_ - start);
        return t;
    };
    if (pos_ >= src_.size())
        return finish(EOFSYMB);

    const QChar c = peek();
    auto single = [&](int sym) {
        advance();
        return finish(sym);
    };
    switch (c.unicode()) {
    case u'(':
        return single(lparenSym);
    case u')':
        return single(rparenSym);
    case u'*':
        return single(starSym);
    case u'+':
        return single(plusSym);
    case u'-':
        return single(minusSym);
    case u'/':
        return single(slashSym);
    case u'=':
        return single(equalSym);
    case u'<':
        advance();
        if (peek() == QLatin1Char('>'))
            return single(notEqualSym);
        if (peek() == QLatin1Char('='))
            return single(lessEqualSym);
        return finish(lessSym);
    case u'>':
        advance();
        if (peek() == QLatin1Char('='))
            return single(greaterEqualSym);
        return finish(greaterSym);
    case u'!':
        if (peek(1) == QLatin1Char('=')) { // the usual spelling of <>
            advance();
            return single(notEqualSym);
        }
        break;
    default:
        break;
    }

    if (isDigit(c) || (c == QLatin1Char('.') && isDigit(peek(1)))) {
        bool isFloat = false;
        while (isDigit(peek()))
            advance();
        if (peek() == QLatin1Char('.')) {
            isFloat = true;
            advance();
            while (isDigit(peek()))
                advance();
        }
        // The exponent letter is an upper-case E only; without digits it is not part of it.
        if (peek() == QLatin1Char('E')) {
            qsizetype k = 1;
            if (peek(k) == QLatin1Char('+') || peek(k) == QLatin1Char('-'))
                ++k;
            if (isDigit(peek(k))) {
                isFloat = true;
                for (qsizetype i = 0; i < k; ++i)
                    advance();
                while (isDigit(peek()))
                    advance();
            }
        }
        return finish(isFloat ? floatSym : intSym);
    }

    if (c == QLatin1Char('\'')) {
        advance();
        for (;;) {
            if (pos_ >= src_.size())
                return finish(NOSYMB); // unterminated
            const QChar s = peek();
            if (s == QLatin1Char('\r') || s == QLatin1Char('\n'))
                return finish(NOSYMB); // a string ends on its line
            advance();
            if (s == QLatin1Char('\'')) {
                if (peek() == QLatin1Char('\'')) {
                    advance();
                    continue;
                }
                return finish(stringSym);
            }
        }
    }

    if (c == QLatin1Char('[') || c == QLatin1Char('"')) {
        const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : QLatin1Char('"');
        advance();
        qsizetype count = 0;
        // Only the closing character ends a name, so any field name but one holding both
        // "]" and a double quote can be written: in brackets, or in double quotes when it
        // holds "]".
        while (pos_ < src_.size() && peek() != close) {
            const QChar s = peek();
            if (s == QLatin1Char('\r') || s == QLatin1Char('\n'))
                return finish(NOSYMB);
            advance();
            ++count;
        }
        if (pos_ >= src_.size() || count == 0) {
            if (pos_ < src_.size())
                advance();
            return finish(NOSYMB);
        }
        advance();
        return finish(identSym);
    }

    if (isNameStart(c)) {
        while (pos_ < src_.size() && isNameChar(peek()))
            advance();
        t = finish(identSym);
        t.sym = keyword(t.text);
        return t;
    }

    return single(NOSYMB);
}

// ---- evaluator -----------------------------------------------------------------------------

void TQNExpr::SetExpression(const QString& expression) {
    expression_ = expression;
    scanner_.SetSource(expression);
}

void TQNExpr::SetDateFormat(const QString& format) {
    dateFormat_ = format;
    dateSeparator_ = QChar();
    for (const QChar c : format)
        if (!(c >= QLatin1Char('a') && c <= QLatin1Char('z'))) {
            dateSeparator_ = c;
            break;
        }
}

void TQNExpr::get() {
    token_ = scanner_.Get();
    ++errDist_;
}

void TQNExpr::synErr(int code, const QString& data) {
    // One mistake tends to cause a run of follow-up errors: record only the first.
    if (errDist_ >= 2)
        errors_.append({code, token_.line, token_.col, data});
    errDist_ = 0;
}

void TQNExpr::expect(int sym) {
    if (token_.sym == sym)
        get();
    else
        synErr(sym);
}

bool TQNExpr::enter() {
    if (depth_ >= MaxDepth) {
        synErr(errTooDeep, QStringLiteral("nesting too deep"));
        return false;
    }
    ++depth_;
    return true;
}

void TQNExpr::Execute() {
    errors_.clear();
    errDist_ = 2;
    depth_ = 0;
    value_ = Variant::null();
    scanner_.SetSource(expression_);
    get();
    value_ = parseOr();
}

Variant TQNExpr::parseOr() {
    Variant v = parseAnd();
    while (token_.sym == ORSym) {
        get();
        const Variant r = parseAnd();
        v = VarOr(v, r);
    }
    return v;
}

Variant TQNExpr::parseAnd() {
    Variant v = parseNot();
    while (token_.sym == ANDSym) {
        get();
        const Variant r = parseNot();
        v = VarAnd(v, r);
    }
    return v;
}

Variant TQNExpr::parseNot() {
    if (token_.sym != NOTSym)
        return parseComparison();
    if (!enter())
        return Variant::null();
    get();
    const Variant v = VarNot(parseNot());
    leave();
    return v;
}

Variant TQNExpr::compare(const Variant& left, const Variant& right, int op) const {
    Variant a = left, b = right;
    // Texts compared with dates are read in the filter's own date format.
    if (!dateFormat_.isEmpty()) {
        auto toDate = [this](Variant& v) {
            TDateTime dt;
            if (!TryStrToDateTime(v.toString(), dt, dateFormat_))
                throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(v.toString()));
            v = Variant::fromDateTime(dt);
        };
        if (a.type() == VarType::DateTime && b.type() == VarType::String)
            toDate(b);
        else if (b.type() == VarType::DateTime && a.type() == VarType::String)
            toDate(a);
    }
    const int c = Variant::compare(a, b);
    switch (op) {
    case equalSym:
        return Variant(c == 0);
    case notEqualSym:
        return Variant(c != 0);
    case lessSym:
        return Variant(c < 0);
    case lessEqualSym:
        return Variant(c <= 0);
    case greaterSym:
        return Variant(c > 0);
    default:
        return Variant(c >= 0);
    }
}

Variant TQNExpr::parseComparison() {
    Variant v = parseAdditive();
    for (;;) {
        const int sym = token_.sym;
        if (sym == equalSym || sym == notEqualSym || sym == lessSym || sym == lessEqualSym ||
            sym == greaterSym || sym == greaterEqualSym) {
            get();
            const Variant r = parseAdditive();
            v = compare(v, r, sym);
        } else if (sym == ISSym) {
            get();
            bool negate = false;
            if (token_.sym == NOTSym) {
                negate = true;
                get();
            }
            expect(NULLSym);
            v = Variant(v.isNull() != negate);
        } else if (sym == LIKESym || sym == GLOBSym) {
            get();
            const Variant r = parseAdditive();
            v = Variant(sym == LIKESym ? IsLike(v, r) : IsGlob(v, r));
        } else if (sym == NOTSym) {
            get();
            const int match = token_.sym;
            if (match != LIKESym && match != GLOBSym) {
                synErr(LIKESym);
                return v;
            }
            get();
            const Variant r = parseAdditive();
            v = Variant(!(match == LIKESym ? IsLike(v, r) : IsGlob(v, r)));
        } else {
            return v;
        }
    }
}

Variant TQNExpr::parseAdditive() {
    Variant v = parseMultiplicative();
    while (token_.sym == plusSym || token_.sym == minusSym) {
        const int sym = token_.sym;
        get();
        const Variant r = parseMultiplicative();
        v = sym == plusSym ? v + r : v - r;
    }
    return v;
}

Variant TQNExpr::parseMultiplicative() {
    Variant v = parseUnary();
    while (token_.sym == starSym || token_.sym == slashSym) {
        const int sym = token_.sym;
        get();
        const Variant r = parseUnary();
        v = sym == starSym ? v * r : v / r;
    }
    return v;
}

Variant TQNExpr::parseUnary() {
    const int sym = token_.sym;
    if (sym == minusSym || sym == plusSym || sym == NOTSym) {
        if (!enter())
            return Variant::null();
        get();
        const Variant operand = parseUnary();
        leave();
        return sym == minusSym ? -operand : sym == NOTSym ? VarNot(operand) : operand;
    }
    switch (sym) {
    case identSym:
    case intSym:
    case floatSym:
    case stringSym:
    case NULLSym:
    case TRUESym:
    case FALSESym:
    case lparenSym:
        return parseFactor();
    default:
        synErr(errInvalidTerm);
        return Variant::null();
    }
}

Variant TQNExpr::parseFactor() {
    const TQNExprToken t = token_;
    switch (t.sym) {
    case identSym: {
        get();
        Variant v = Variant::null();
        if (OnGetIdentifier)
            OnGetIdentifier(t.text, v);
        return v;
    }
    case intSym: {
        bool ok = false;
        const qint64 n = t.text.toLongLong(&ok);
        if (!ok)
            synErr(errBadNumber, t.text);
        get();
        if (!ok)
            return Variant::null();
        // Integers beyond 32 bits stay exact as 64-bit values.
        if (n >= std::numeric_limits<qint32>::min() && n <= std::numeric_limits<qint32>::max())
            return Variant(static_cast<qint32>(n));
        return Variant(n);
    }
    case floatSym: {
        bool ok = false;
        const double d = t.text.toDouble(&ok);
        ok = ok && std::isfinite(d);
        if (!ok)
            synErr(errBadNumber, t.text);
        get();
        if (!ok)
            return Variant::null();
        return Variant(d);
    }
    case stringSym: {
        get();
        QString s = t.text.mid(1, t.text.size() - 2);
        s.replace(QStringLiteral("''"), QStringLiteral("'"));
        return Variant(s);
    }
    case NULLSym:
        get();
        return Variant::null();
    case TRUESym:
        get();
        return Variant(true);
    case FALSESym:
        get();
        return Variant(false);
    case lparenSym: {
        if (!enter())
            return Variant::null();
        get();
        const Variant v = parseOr();
        leave();
        expect(rparenSym);
        return v;
    }
    default:
        synErr(errInvalidFactor);
        return Variant::null();
    }
}

bool TQNExpr::IsLike(const Variant& value, const Variant& pattern) {
    if (value.isNull())
        return false;
    if (OnCustomLike) {
        bool result = false;
        OnCustomLike(value, pattern, result);
        return result;
    }
    QString text = value.toString();
    QString pat = pattern.toString();
    if (caseInsensitive_ && value.type() == VarType::String && pattern.type() == VarType::String) {
        // ASCII letters only, as the matcher compares them.
        for (QString* s : {&text, &pat})
            for (QChar& c : *s)
                if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                    c = QChar(c.unicode() - 32);
    }
    return LikeStr(text, pat, QLatin1Char('%'), QLatin1Char('_'));
}

bool TQNExpr::IsGlob(const Variant& value, const Variant& pattern) {
    if (value.isNull() || pattern.isNull())
        return false;
    return Glob(value.toString(), pattern.toString());
}

QString TQNExpr::ErrorStr(int code, const QString& data) const {
    static const char* const symbols[] = {"=",  ">",  "<",    "<>",    ">=",   "<=", "AND",
                                          "OR", "IS", "NOT",  "NULL",  "LIKE", "+",  "-",
                                          "*",  "/",  "TRUE", "FALSE", "(",    ")"};
    switch (code) {
    case 0:
        return QStringLiteral("EOF expected");
    case 1:
        return QStringLiteral("ident expected");
    case 2:
        return QStringLiteral("int expected");
    case 3:
        return QStringLiteral("float expected");
    case 4:
        return QStringLiteral("string expected");
    case 25:
        return QStringLiteral("not expected");
    case 26:
        return QStringLiteral("invalid Factor");
    case 27:
        return QStringLiteral("invalid Term");
    case GLOBSym:
        return QStringLiteral("\"GLOB\" expected");
    default:
        break;
    }
    if (code >= 5 && code <= 24)
        return QLatin1Char('"') + QLatin1String(symbols[code - 5]) + QStringLiteral("\" expected");
    if (OnCustomError) {
        QString text;
        OnCustomError(code, data, text);
        return text;
    }
    QString s = QStringLiteral("Error: %1").arg(code);
    if (!data.trimmed().isEmpty())
        s += QStringLiteral(" (") + data + QLatin1Char(')');
    return s;
}
