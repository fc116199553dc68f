// Tokenizer for script text: case-insensitive identifiers and keywords, Pascal literals
// ('it''s', #13#10, $FF, 1.5e3), and the three comment forms.
#pragma once

#include <QString>

enum class PsTok : uint8_t {
    Eof,
    Ident,
    IntLit,
    FloatLit,
    StrLit,
    Plus,
    Minus,
    Star,
    Slash,
    Eq,
    Ne,
    Lt,
    Le,
    Gt,
    Ge,
    Assign,
    Colon,
    Semi,
    Comma,
    Dot,
    DotDot,
    LParen,
    RParen,
    LBracket,
    RBracket,
    At,
    Caret,
    Error,
};

struct PsToken {
    PsTok kind = PsTok::Eof;
    QString text;  // identifier (as written) or decoded string literal
    QString upper; // identifier in upper case
    int64_t ival = 0;
    double fval = 0;
    int line = 1, col = 1;
    bool is(const char* keyword) const {
        return kind == PsTok::Ident && upper == QLatin1String(keyword);
    }
};

class PsLexer {
public:
    explicit PsLexer(const QString& source) : src_(source) {}
    PsToken next();

private:
    QChar peek(int ahead = 0) const {
        int p = pos_ + ahead;
        return p < src_.size() ? src_[p] : QChar();
    }
    void advance();
    bool skipSpaceAndComments(PsToken& err);
    QString src_;
    int pos_ = 0, line_ = 1, col_ = 1;
};

QString psTokenText(const PsToken& t);

// The upper-case key of a name (identifiers, registered names): QString::toUpper for the
// same result, without its Unicode tables for the plain ASCII names nearly every key is.
QString psUpper(const QString& name);
