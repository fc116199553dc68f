#pragma once

#include "platform/db/Variant.h"

#include <QList>
#include <QString>

#include <functional>

// Symbols of the filter-expression language.
enum TQNExprSymbol : int {
    EOFSYMB = 0,
    identSym = 1,
    intSym = 2,
    floatSym = 3,
    stringSym = 4,
    equalSym = 5,        // =
    greaterSym = 6,      // >
    lessSym = 7,         // <
    notEqualSym = 8,     // <> (also !=)
    greaterEqualSym = 9, // >=
    lessEqualSym = 10,   // <=
    ANDSym = 11,
    ORSym = 12,
    ISSym = 13,
    NOTSym = 14,
    NULLSym = 15,
    LIKESym = 16,
    plusSym = 17,
    minusSym = 18,
    starSym = 19,
    slashSym = 20,
    TRUESym = 21,
    FALSESym = 22,
    lparenSym = 23,
    rparenSym = 24,
    NOSYMB = 25,
    // After the error codes 26 and 27: GLOB, the engine's case-sensitive pattern match.
    GLOBSym = 28,
};

// Error codes beyond the symbol codes.
enum TQNExprErrorCode : int {
    errInvalidFactor = 26,
    errInvalidTerm = 27,
    errBadNumber = 201, // a numeric literal that does not convert
    errTooDeep = 202,   // nesting beyond what the evaluator accepts
};

struct TQNExprToken {
    int sym = EOFSYMB;
    QString text; // the token as written (names with their brackets or quotes)
    int line = 1; // 1-based
    int col = 1;  // 1-based
};

// Cuts an expression into tokens. Blanks, TABs and line breaks separate tokens.
class TQNExprScanner {
public:
    void SetSource(const QString& source);
    // The next token (EOFSYMB at the end, repeatedly).
    TQNExprToken Get();

private:
    QChar peek(qsizetype offset = 0) const;
    void advance();

    QString src_;
    qsizetype pos_ = 0;
    int line_ = 1;
    int col_ = 1;
};

struct TQNExprError {
    int code = 0;
    int line = 0;
    int col = 0;
    QString data;
};

// The filter-expression evaluator: parses the expression and computes its value in one pass,
// asking the owner for identifiers and LIKE results.
//
// Precedence, loosest first (each level associates to the left):
//   OR;  AND;  NOT (prefix);  = <> != < <= > >= IS [NOT] NULL [NOT] LIKE [NOT] GLOB;  + -;
//   * /;
//   unary - + NOT;  names, literals, ( ... )
// Tokens after a complete expression that cannot continue it end it without an error
// ("a = 1;" is a = 1). Syntax errors never raise: they are collected (Errors()) and the value
// computed so far is kept. Exceptions from OnGetIdentifier, from Variant operations and from
// date parsing propagate.
class TQNExpr {
public:
    using TGetIdentifierEvent = std::function<void(const QString& identifier, Variant& value)>;
    using TCustomLikeEvent =
        std::function<void(const Variant& value, const Variant& pattern, bool& result)>;
    using TCustomErrorEvent = std::function<void(int code, const QString& data, QString& text)>;

    TQNExpr() = default;

    const QString& Expression() const { return expression_; }
    void SetExpression(const QString& expression);

    // The date format for texts compared with dates ("yyyy-mm-dd"); empty: the default rules.
    const QString& DateFormat() const { return dateFormat_; }
    void SetDateFormat(const QString& format);
    // The first character of the format that is not a lower-case ASCII letter.
    QChar DateSeparator() const { return dateSeparator_; }

    bool CaseInsensitive() const { return caseInsensitive_; }
    void SetCaseInsensitive(bool value) { caseInsensitive_ = value; }

    // Sets the value of a name (as written, brackets or quotes included); the value is Null
    // before the call.
    TGetIdentifierEvent OnGetIdentifier;
    // Decides LIKE; when unassigned the local matcher (LikeStr) does.
    TCustomLikeEvent OnCustomLike;
    // Supplies the text of error codes outside ErrorStr's table.
    TCustomErrorEvent OnCustomError;

    // Clears the errors, parses and evaluates the expression; the result is GetValue().
    void Execute();
    const Variant& GetValue() const { return value_; }

    const QList<TQNExprError>& Errors() const { return errors_; }
    int ErrorCount() const { return static_cast<int>(errors_.size()); }
    QString ErrorStr(int code, const QString& data = QString()) const;

    // LIKE as the evaluator applies it: a null value never matches.
    bool IsLike(const Variant& value, const Variant& pattern);
    // GLOB: the local matcher (Glob), letters in their case; a null value never matches.
    static bool IsGlob(const Variant& value, const Variant& pattern);

private:
    void get();
    void synErr(int code, const QString& data = QString());
    void expect(int sym);
    bool enter();
    void leave() { --depth_; }

    Variant parseOr();
    Variant parseAnd();
    Variant parseNot();
    Variant parseComparison();
    Variant parseAdditive();
    Variant parseMultiplicative();
    Variant parseUnary();
    Variant parseFactor();
    Variant compare(const Variant& left, const Variant& right, int op) const;

    QString expression_;
    QString dateFormat_;
    QChar dateSeparator_;
    bool caseInsensitive_ = false;

    TQNExprScanner scanner_;
    TQNExprToken token_;
    Variant value_;
    QList<TQNExprError> errors_;
    int errDist_ = 2;
    int depth_ = 0;
};
