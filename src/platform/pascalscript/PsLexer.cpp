/*
 * Turns script text into tokens one at a time. next skips whitespace and the three comment forms,
 * records the line and column where the token starts, then reads an identifier, a number, a string
 * literal or an operator. advance is the only step that moves pos_, and it keeps line_ and col_ in
 * step, resetting the column after each newline. Errors come back as Error tokens that carry a
 * message and a position instead of being thrown, so the parser decides how to report them.
 * psTokenText turns a token back into text for messages, and psUpper builds the upper-case keys
 * used for identifiers and registered names.
 */
#include "platform/pascalscript/PsLexer.h"

#include <cmath>

void PsLexer::advance() {
    if (pos_ < src_.size()) {
        // Columns count UTF-16 code units, so a tab counts as one column and a character outside
        // the Basic Multilingual Plane counts as two.
        if (src_[pos_] == QLatin1Char('\n')) {
            ++line_;
            col_ = 1;
        } else {
            ++col_;
        }
        ++pos_;
    }
}

bool PsLexer::skipSpaceAndComments(PsToken& err) {
    for (;;) {
        QChar c = peek();
        // peek returns a null QChar past the end, but an embedded NUL also reads as null; the
        // position check tells them apart, and an embedded NUL is skipped like whitespace.
        if (c.isNull() && pos_ >= src_.size())
            return true;
        if (c.isSpace() || c == QChar(0)) {
            advance();
        } else if (c == QLatin1Char('{')) {
            // The opening position is kept so an unterminated comment is reported where it began,
            // not at the end of the text.
            int l = line_, cl = col_;
            // Braces do not nest: the first closing brace ends the comment, just as the first *)
            // ends a (* comment.
            while (pos_ < src_.size() && peek() != QLatin1Char('}'))
                advance();
            if (pos_ >= src_.size()) {
                err = {PsTok::Error, QStringLiteral("Unterminated comment"), {}, 0, 0, l, cl};
                return false;
            }
            advance();
        } else if (c == QLatin1Char('(') && peek(1) == QLatin1Char('*')) {
            int l = line_, cl = col_;
            advance();
            advance();
            while (pos_ < src_.size() &&
                   !(peek() == QLatin1Char('*') && peek(1) == QLatin1Char(')')))
                advance();
            if (pos_ >= src_.size()) {
                err = {PsTok::Error, QStringLiteral("Unterminated comment"), {}, 0, 0, l, cl};
                return false;
            }
            advance();
            advance();
        } else if (c == QLatin1Char('/') && peek(1) == QLatin1Char('/')) {
            // The newline itself is left for the whitespace branch on the next pass.
            while (pos_ < src_.size() && peek() != QLatin1Char('\n'))
                advance();
        } else {
            return true;
        }
    }
}

// Fills a preallocated copy in one pass, mapping only a to z. At the first code unit of 0x80 or
// above the partial copy is dropped and QString::toUpper handles the whole name, so 'myVar' gives
// 'MYVAR' while a name with an accented letter gets full Unicode mapping.
QString psUpper(const QString& name) {
    QString upper(name.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(upper.data());
    const char16_t* in = reinterpret_cast<const char16_t*>(name.constData());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = in[i];
        if (c >= 0x80)
            return name.toUpper();
        out[i] = c >= u'a' && c <= u'z' ? char16_t(c - (u'a' - u'A')) : c;
    }
    return upper;
}

static bool isIdentStart(QChar c) {
    // QChar::isLetter accepts non-ASCII letters, so identifiers may contain them; psUpper then
    // takes its toUpper path.
    return c.isLetter() || c == QLatin1Char('_');
}
static bool isIdentPart(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}
// Returns -1 for any non-hex character, including the null that peek gives past the end, so the
// hex loops stop at the end of the text.
static int hexVal(QChar c) {
    ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

PsToken PsLexer::next() {
    PsToken t;
    if (!skipSpaceAndComments(t))
        return t;
    t.line = line_;
    t.col = col_;
    if (pos_ >= src_.size()) {
        t.kind = PsTok::Eof;
        return t;
    }
    QChar c = peek();
    auto fail = [&](const QString& msg) {
        t.kind = PsTok::Error;
        t.text = msg;
        return t;
    };
    if (isIdentStart(c)) {
        int start = pos_;
        while (pos_ < src_.size() && isIdentPart(peek()))
            advance();
        t.kind = PsTok::Ident;
        t.text = src_.mid(start, pos_ - start);
        t.upper = psUpper(t.text);
        return t;
    }
    if (c.isDigit() || c == QLatin1Char('$')) {
        if (c == QLatin1Char('$')) {
            // At least one hex digit must follow the $, so a lone $ is an invalid number.
            advance();
            if (hexVal(peek()) < 0)
                return fail(QStringLiteral("Invalid number"));
            uint64_t v = 0;
            while (hexVal(peek()) >= 0) {
                // Checked before each shift: a value with any of its top four bits set cannot take
                // another digit. Sixteen digits fit, so $FFFFFFFFFFFFFFFF is read with all 64 bits
                // set (as int64, -1); a seventeenth significant digit fails.
                if (v >> 60)
                    return fail(QStringLiteral("Number too large"));
                v = v * 16 + hexVal(peek());
                advance();
            }
            t.kind = PsTok::IntLit;
            t.ival = int64_t(v);
            return t;
        }
        int start = pos_;
        while (peek().isDigit())
            advance();
        bool isFloat = false;
        // A dot counts as a decimal point only when a digit follows, so 1..5 lexes as 1, DotDot, 5
        // and subranges keep working.
        if (peek() == QLatin1Char('.') && peek(1).isDigit()) {
            isFloat = true;
            advance();
            while (peek().isDigit())
                advance();
        }
        // The exponent is taken only when a digit, or a sign and then a digit, follows the e;
        // otherwise the e is left and the check at the end rejects it.
        if ((peek() == QLatin1Char('e') || peek() == QLatin1Char('E')) &&
            (peek(1).isDigit() ||
             ((peek(1) == QLatin1Char('+') || peek(1) == QLatin1Char('-')) && peek(2).isDigit()))) {
            isFloat = true;
            advance();
            if (peek() == QLatin1Char('+') || peek() == QLatin1Char('-'))
                advance();
            while (peek().isDigit())
                advance();
        }
        QString text = src_.mid(start, pos_ - start);
        bool ok = false;
        if (isFloat) {
            t.kind = PsTok::FloatLit;
            t.fval = text.toDouble(&ok);
            // A float that overflows, such as 1e999, converts to infinity and is rejected.
            if (!ok || !std::isfinite(t.fval))
                return fail(QStringLiteral("Invalid number"));
        } else {
            t.kind = PsTok::IntLit;
            // toLongLong fails outside the int64 range, e.g. for 9223372036854775808.
            t.ival = text.toLongLong(&ok);
            if (!ok)
                return fail(QStringLiteral("Number too large"));
        }
        // A number directly followed by an identifier character, like 12abc or 1e, is rejected
        // instead of being split into two tokens.
        if (isIdentStart(peek()))
            return fail(QStringLiteral("Invalid number"));
        return t;
    }
    if (c == QLatin1Char('\'') || c == QLatin1Char('#')) {
        // A run of quoted parts and #codes forms one literal.
        QString value;
        for (;;) {
            // Inside quotes, a doubled quote stands for one quote character; a newline or the end
            // of text before the closing quote is an error.
            if (peek() == QLatin1Char('\'')) {
                advance();
                for (;;) {
                    if (pos_ >= src_.size() || peek() == QLatin1Char('\n'))
                        return fail(QStringLiteral("Unterminated string"));
                    if (peek() == QLatin1Char('\'')) {
                        if (peek(1) == QLatin1Char('\'')) {
                            value += QLatin1Char('\'');
                            advance();
                            advance();
                            continue;
                        }
                        advance();
                        break;
                    }
                    value += peek();
                    advance();
                }
            } else if (peek() == QLatin1Char('#')) {
                advance();
                // A #code is decimal or $hex and must fit in 16 bits. It is checked after each
                // digit, so v never exceeds 0xFFFF*16+15 and cannot overflow. Example:
                // 'a'#13#10'b' becomes one four-character literal.
                uint v = 0;
                if (peek() == QLatin1Char('$')) {
                    advance();
                    if (hexVal(peek()) < 0)
                        return fail(QStringLiteral("Invalid character code"));
                    while (hexVal(peek()) >= 0) {
                        v = v * 16 + hexVal(peek());
                        if (v > 0xFFFF)
                            return fail(QStringLiteral("Invalid character code"));
                        advance();
                    }
                } else {
                    if (!peek().isDigit())
                        return fail(QStringLiteral("Invalid character code"));
                    while (peek().isDigit()) {
                        v = v * 10 + (peek().unicode() - '0');
                        if (v > 0xFFFF)
                            return fail(QStringLiteral("Invalid character code"));
                        advance();
                    }
                }
                value += QChar(char16_t(v));
            } else {
                // Anything else ends the literal, whitespace included, so 'a' 'b' lexes as two
                // separate string tokens.
                break;
            }
        }
        t.kind = PsTok::StrLit;
        t.text = value;
        return t;
    }
    // The first character is consumed before the switch; two-character operators then only peek at
    // the next one.
    advance();
    switch (c.unicode()) {
    case '+':
        t.kind = PsTok::Plus;
        break;
    case '-':
        t.kind = PsTok::Minus;
        break;
    case '*':
        t.kind = PsTok::Star;
        break;
    case '/':
        t.kind = PsTok::Slash;
        break;
    case '=':
        t.kind = PsTok::Eq;
        break;
    case ';':
        t.kind = PsTok::Semi;
        break;
    case ',':
        t.kind = PsTok::Comma;
        break;
    case '(':
        t.kind = PsTok::LParen;
        break;
    case ')':
        t.kind = PsTok::RParen;
        break;
    case '[':
        t.kind = PsTok::LBracket;
        break;
    case ']':
        t.kind = PsTok::RBracket;
        break;
    case '@':
        t.kind = PsTok::At;
        break;
    case '^':
        t.kind = PsTok::Caret;
        break;
    case '<':
        if (peek() == QLatin1Char('=')) {
            advance();
            t.kind = PsTok::Le;
        } else if (peek() == QLatin1Char('>')) {
            advance();
            t.kind = PsTok::Ne;
        } else {
            t.kind = PsTok::Lt;
        }
        break;
    case '>':
        if (peek() == QLatin1Char('=')) {
            advance();
            t.kind = PsTok::Ge;
        } else {
            t.kind = PsTok::Gt;
        }
        break;
    case ':':
        if (peek() == QLatin1Char('=')) {
            advance();
            t.kind = PsTok::Assign;
        } else {
            t.kind = PsTok::Colon;
        }
        break;
    case '.':
        if (peek() == QLatin1Char('.')) {
            advance();
            t.kind = PsTok::DotDot;
        } else {
            t.kind = PsTok::Dot;
        }
        break;
    default:
        // Any other character, for example ! or a stray closing brace, gives an error token that
        // names it.
        return fail(QStringLiteral("Invalid character '%1'").arg(c));
    }
    return t;
}

// Produces text for error messages. String literals are re-quoted without doubling inner quotes,
// and integer literals print in decimal even if written in $hex.
QString psTokenText(const PsToken& t) {
    switch (t.kind) {
    case PsTok::Eof:
        return QStringLiteral("end of file");
    case PsTok::Ident:
        return t.text;
    case PsTok::IntLit:
        return QString::number(t.ival);
    case PsTok::FloatLit:
        return QString::number(t.fval);
    case PsTok::StrLit:
        return QLatin1Char('\'') + t.text + QLatin1Char('\'');
    case PsTok::Plus:
        return QStringLiteral("+");
    case PsTok::Minus:
        return QStringLiteral("-");
    case PsTok::Star:
        return QStringLiteral("*");
    case PsTok::Slash:
        return QStringLiteral("/");
    case PsTok::Eq:
        return QStringLiteral("=");
    case PsTok::Ne:
        return QStringLiteral("<>");
    case PsTok::Lt:
        return QStringLiteral("<");
    case PsTok::Le:
        return QStringLiteral("<=");
    case PsTok::Gt:
        return QStringLiteral(">");
    case PsTok::Ge:
        return QStringLiteral(">=");
    case PsTok::Assign:
        return QStringLiteral(":=");
    case PsTok::Colon:
        return QStringLiteral(":");
    case PsTok::Semi:
        return QStringLiteral(";");
    case PsTok::Comma:
        return QStringLiteral(",");
    case PsTok::Dot:
        return QStringLiteral(".");
    case PsTok::DotDot:
        return QStringLiteral("..");
    case PsTok::LParen:
        return QStringLiteral("(");
    case PsTok::RParen:
        return QStringLiteral(")");
    case PsTok::LBracket:
        return QStringLiteral("[");
    case PsTok::RBracket:
        return QStringLiteral("]");
    case PsTok::At:
        return QStringLiteral("@");
    case PsTok::Caret:
        return QStringLiteral("^");
    case PsTok::Error:
        return t.text;
    }
    // Reached only for a kind value outside the enumeration.
    return {};
}
