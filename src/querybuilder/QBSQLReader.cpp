#include "querybuilder/QBSQLReader.h"

#include "quenta/sql/QNSQLiteParser.h"

#include <QCoreApplication>

#include <algorithm>
#include <initializer_list>

namespace {

QString Tr(const char* text) {
    return QCoreApplication::translate("TQueryBuilder", text);
}

[[noreturn]] void Refuse(const QString& construct) {
    throw EQBUnsupported(Tr("The query builder does not support %1.").arg(construct));
}

// --- lexemes ---------------------------------------------------------------------------------
// The core tokenizer keeps a word running through operator characters ("a+b", "-1") and cuts
// "x'00'", "1e5" and "!=" apart. The reader needs neither: it cuts words at operator
// characters and joins what the engine reads as one token, keeping every position, so an
// expression is always a slice of the original text.

enum class LexKind {
    Word,
    Quoted,
    Literal,
    Number,
    Param,
    Op,
    Comma,
    Dot,
    LParen,
    RParen,
    Semicolon
};

struct Lexeme {
    LexKind Kind;
    int Start; // 0-based, in UTF-16 units
    int End;
};

bool IsIdentChar(QChar c) {
    const char16_t u = c.unicode();
    return u >= 0x80 || u == u'_' || u == u'$' || (u >= u'0' && u <= u'9') ||
           (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

bool IsOpChar(QChar c) {
    switch (c.unicode()) {
    case u'+':
    case u'-':
    case u'*':
    case u'/':
    case u'%':
    case u'<':
    case u'>':
    case u'=':
    case u'!':
    case u'|':
    case u'&':
    case u'~':
        return true;
    default:
        return false;
    }
}

bool IsParamPrefix(QChar c) {
    return c == QLatin1Char(':') || c == QLatin1Char('?') || c == QLatin1Char('@') ||
           c == QLatin1Char('$');
}

bool IsKnownOperator(QStringView op) {
    static const char* const ops[] = {
        "->>", "->", "||", "<<", ">>", "<=", ">=", "==", "!=", "<>", "=",
        "<",   ">",  "+",  "-",  "*",  "/",  "%",  "&",  "|",  "~"};
    for (const char* known : ops)
        if (op == QLatin1String(known))
            return true;
    return false;
}

class TLexer {
public:
    explicit TLexer(const QString& text) : FText(text) {}

    std::vector<Lexeme> Run() {
        TTokenizer tokenizer;
        tokenizer.SetText(FText);
        for (int i = 0; i < tokenizer.TokenCount(); ++i) {
            const TToken* token = tokenizer.Tokens(i);
            const int start = token->StartPos() - 1;
            const int end = start + token->Size();
            switch (token->TokenType()) {
            case ttComma:
                Add(LexKind::Comma, start, end);
                break;
            case ttDot:
                Add(LexKind::Dot, start, end);
                break;
            case ttOpenParen:
                Add(LexKind::LParen, start, end);
                break;
            case ttCloseParen:
                Add(LexKind::RParen, start, end);
                break;
            case ttSemicolon:
                Add(LexKind::Semicolon, start, end);
                break;
            case ttPredicate:
                Add(LexKind::Op, start, end);
                break;
            case ttNumber:
                Add(LexKind::Number, start, end);
                break;
            case ttLiteral:
                Add(LexKind::Literal, start, end);
                break;
            default:
                if (token->IsIdent())
                    Add(LexKind::Quoted, start, end);
                else
                    Split(start, end);
                break;
            }
        }
        Glue();
        return std::move(FOut);
    }

private:
    void Add(LexKind kind, int start, int end) { FOut.push_back({kind, start, end}); }

    // Cuts an unquoted word (or parameter) into names, numbers, parameters and operators.
    void Split(int start, int end) {
        int p = start;
        while (p < end) {
            const QChar c = FText[p];
            int q = p + 1;
            if (c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('`') ||
                c == QLatin1Char('['))
                Refuse(Tr("an unterminated quote"));
            if (IsParamPrefix(c) &&
                (c != QLatin1Char('$') || p == start || !IsIdentChar(FText[p - 1]))) {
                while (q < end && IsIdentChar(FText[q]))
                    ++q;
                Add(LexKind::Param, p, q);
            } else if (IsIdentChar(c)) {
                while (q < end && IsIdentChar(FText[q]))
                    ++q;
                Add(c.isDigit() ? LexKind::Number : LexKind::Word, p, q);
            } else if (IsOpChar(c)) {
                // The longest known operator at this point.
                int best = 1;
                for (int length = 3; length > 1; --length)
                    if (p + length <= end && IsKnownOperator(QStringView(FText).mid(p, length))) {
                        best = length;
                        break;
                    }
                q = p + best;
                Add(LexKind::Op, p, q);
            } else {
                Refuse(Tr("the character \"%1\"").arg(c));
            }
            p = q;
        }
    }

    // Joins lexemes that touch and that the engine reads as one token.
    void Glue() {
        std::vector<Lexeme> out;
        for (const Lexeme& lexeme : FOut) {
            if (!out.empty() && out.back().End == lexeme.Start) {
                Lexeme& last = out.back();
                const QStringView lastText = Text(last);
                const QStringView text = Text(lexeme);
                // x'00': a blob literal.
                if (last.Kind == LexKind::Word && lexeme.Kind == LexKind::Literal &&
                    lastText.compare(QLatin1String("x"), Qt::CaseInsensitive) == 0) {
                    last = {LexKind::Literal, last.Start, lexeme.End};
                    continue;
                }
                // != and -> arrive as two pieces.
                if (last.Kind == LexKind::Op && lexeme.Kind == LexKind::Op &&
                    IsKnownOperator(QStringView(FText).mid(last.Start, lexeme.End - last.Start))) {
                    last.End = lexeme.End;
                    continue;
                }
                // 1e5, 0x1F, 1.5e-3: one number ("-1.5" reaches here cut at its dot).
                if (last.Kind == LexKind::Number && lexeme.Kind == LexKind::Dot) {
                    last.End = lexeme.End;
                    continue;
                }
                if (last.Kind == LexKind::Dot && lexeme.Kind == LexKind::Number &&
                    !(out.size() > 1 && out[out.size() - 2].End == last.Start &&
                      (out[out.size() - 2].Kind == LexKind::Word ||
                       out[out.size() - 2].Kind == LexKind::Quoted))) {
                    last = {LexKind::Number, last.Start, lexeme.End};
                    continue;
                }
                if (last.Kind == LexKind::Number) {
                    const bool exponentSign =
                        lastText.endsWith(QLatin1Char('e'), Qt::CaseInsensitive) &&
                        lexeme.Kind == LexKind::Op &&
                        (text == QLatin1String("-") || text == QLatin1String("+"));
                    if (lexeme.Kind == LexKind::Word || lexeme.Kind == LexKind::Number ||
                        exponentSign) {
                        last.End = lexeme.End;
                        continue;
                    }
                }
            }
            out.push_back(lexeme);
        }
        FOut = std::move(out);
    }

    QStringView Text(const Lexeme& lexeme) const {
        return QStringView(FText).mid(lexeme.Start, lexeme.End - lexeme.Start);
    }

    const QString& FText;
    std::vector<Lexeme> FOut;
};

// --- keywords --------------------------------------------------------------------------------

bool IsOneOf(QStringView word, std::initializer_list<const char*> words) {
    for (const char* w : words)
        if (word.compare(QLatin1String(w), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Words that end an expression: clause and join keywords.
bool IsClauseWord(QStringView word) {
    return IsOneOf(word, {"FROM",   "WHERE",   "GROUP",     "HAVING",   "ORDER",  "LIMIT",
                          "OFFSET", "UNION",   "INTERSECT", "EXCEPT",   "WINDOW", "ON",
                          "USING",  "JOIN",    "LEFT",      "RIGHT",    "FULL",   "INNER",
                          "CROSS",  "NATURAL", "OUTER",     "AS",       "ASC",    "DESC",
                          "NULLS",  "INDEXED", "SELECT",    "VALUES",   "WITH",   "THEN",
                          "WHEN",   "ELSE",    "END",       "DISTINCT", "ALL",    "RETURNING"});
}

// Words that continue an expression after an operand.
bool IsOperatorWord(QStringView word) {
    return IsOneOf(word, {"AND", "OR", "IS", "IN", "LIKE", "GLOB", "REGEXP", "MATCH", "BETWEEN",
                          "ESCAPE", "COLLATE", "ISNULL", "NOTNULL", "NOT", "FILTER", "OVER"});
}

// Words that never name a column, source or alias when written bare.
bool IsReservedWord(QStringView word) {
    return IsClauseWord(word) || IsOperatorWord(word);
}

// Bare words that are values, not columns.
bool IsValueWord(QStringView word) {
    return IsOneOf(word,
                   {"NULL", "TRUE", "FALSE", "CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP"});
}

bool IsComparison(QStringView op) {
    return IsOneOf(op, {"=", "==", "<", ">", "<=", ">=", "<>", "!="});
}

// --- the reader ------------------------------------------------------------------------------

class TReader {
public:
    explicit TReader(const QString& text) : FText(text), L(TLexer(text).Run()) {}

    TQBQuery ReadStatement() {
        if (L.empty())
            throw EQBUnsupported(Tr("The text holds no SELECT statement."));
        RefuseStart();
        if (!AtWord("SELECT"))
            Refuse(Tr("statements other than SELECT"));
        TQBQuery query = ReadQuery();
        bool separated = false;
        while (At(LexKind::Semicolon)) {
            ++P;
            separated = true;
        }
        if (!AtEnd()) {
            if (separated)
                Refuse(Tr("several statements"));
            Unplaced();
        }
        return query;
    }

    TQBExpression ReadWholeExpression() {
        if (L.empty())
            throw EQBUnsupported(Tr("The expression is empty."));
        TQBExpression expression;
        if (!ReadStar(expression)) {
            const Scan scan = ScanExpression(P, false);
            expression = MakeExpression(P, scan.End);
            P = scan.End;
        }
        if (!AtEnd())
            Unplaced();
        return expression;
    }

    std::vector<TQBCondition> ReadWholeCondition() {
        if (L.empty())
            throw EQBUnsupported(Tr("The condition is empty."));
        std::vector<TQBCondition> terms = ReadConditions(false);
        if (!AtEnd())
            Unplaced();
        return terms;
    }

    bool TopLevelOr() {
        if (L.empty())
            return false;
        return ScanExpression(0, false).HasOr;
    }

    const std::vector<Lexeme>& Lexemes() const { return L; }
    QStringView TextOf(int index) const {
        return QStringView(FText).mid(L[index].Start, L[index].End - L[index].Start);
    }

private:
    struct Scan {
        int End = 0;
        std::vector<int> AndAt; // top-level AND lexemes that separate terms
        bool HasOr = false;
    };

    // --- looking at lexemes ---

    bool AtEnd() const { return P >= int(L.size()); }
    bool Is(int i, LexKind kind) const { return i < int(L.size()) && L[i].Kind == kind; }
    bool At(LexKind kind) const { return Is(P, kind); }
    bool IsWord(int i, const char* word) const {
        return Is(i, LexKind::Word) &&
               TextOf(i).compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    bool AtWord(const char* word) const { return IsWord(P, word); }
    bool IsOp(int i, const char* op) const {
        return Is(i, LexKind::Op) && TextOf(i) == QLatin1String(op);
    }
    // A bare word that may name something, or a quoted name.
    bool IsName(int i) const {
        return Is(i, LexKind::Quoted) || (Is(i, LexKind::Word) && !IsReservedWord(TextOf(i)));
    }
    QString RawName(int i) const {
        const QString text = TextOf(i).toString();
        return Is(i, LexKind::Word) ? text : UnQuoteIdentifier(text);
    }
    // The original text from lexeme From to lexeme To (exclusive).
    QString Slice(int from, int to) const {
        return FText.mid(L[from].Start, L[to - 1].End - L[from].Start);
    }

    void Expect(const char* word) {
        if (!AtWord(word))
            Unplaced();
        ++P;
    }

    [[noreturn]] void Unplaced() const {
        if (AtEnd())
            throw EQBUnsupported(
                Tr("The query builder cannot read the statement: it ends too early."));
        throw EQBUnsupported(Tr("The query builder cannot place \"%1\" (at character %2).")
                                 .arg(TextOf(P).toString())
                                 .arg(L[P].Start + 1));
    }

    // Constructs the builder refuses wherever a query starts.
    void RefuseStart() const {
        if (AtWord("WITH"))
            Refuse(Tr("WITH clauses"));
        if (AtWord("VALUES"))
            Refuse(Tr("VALUES lists"));
    }

    // --- statements ---

    TQBQuery ReadQuery() {
        TQBQuery query;
        query.Parts.clear();
        query.Parts.push_back(ReadSelectCore());
        for (;;) {
            TQBCompoundOperator op;
            if (AtWord("UNION")) {
                ++P;
                op = TQBCompoundOperator::Union;
                if (AtWord("ALL")) {
                    ++P;
                    op = TQBCompoundOperator::UnionAll;
                }
            } else if (AtWord("INTERSECT")) {
                ++P;
                op = TQBCompoundOperator::Intersect;
            } else if (AtWord("EXCEPT")) {
                ++P;
                op = TQBCompoundOperator::Except;
            } else {
                break;
            }
            RefuseStart();
            auto part = ReadSelectCore();
            part->Operator = op;
            query.Parts.push_back(std::move(part));
        }
        if (AtWord("ORDER")) {
            ++P;
            Expect("BY");
            ReadOrderBy(query);
        }
        if (AtWord("LIMIT")) {
            ++P;
            const QString first = ReadExpressionText();
            if (AtWord("OFFSET")) {
                ++P;
                query.Limit = first;
                query.Offset = ReadExpressionText();
            } else if (At(LexKind::Comma)) {
                // LIMIT offset, count
                ++P;
                query.Offset = first;
                query.Limit = ReadExpressionText();
            } else {
                query.Limit = first;
            }
        }
        return query;
    }

    std::unique_ptr<TQBPart> ReadSelectCore() {
        RefuseStart();
        Expect("SELECT");
        auto part = std::make_unique<TQBPart>();
        if (AtWord("DISTINCT")) {
            ++P;
            part->Distinct = true;
        } else if (AtWord("ALL")) {
            ++P;
        }
        ReadItems(*part);
        if (AtWord("FROM")) {
            ++P;
            ReadFrom(*part);
        }
        if (AtWord("WHERE")) {
            ++P;
            part->Where = ReadConditions(false);
        }
        if (AtWord("GROUP")) {
            ++P;
            Expect("BY");
            for (;;) {
                part->GroupBy.push_back(ReadTermRef(*part));
                if (!At(LexKind::Comma))
                    break;
                ++P;
            }
        }
        if (AtWord("HAVING")) {
            ++P;
            part->Having = ReadConditions(false);
        }
        if (AtWord("WINDOW"))
            Refuse(Tr("WINDOW clauses"));
        return part;
    }

    // "*", "t.*" or "db.t.*".
    bool ReadStar(TQBExpression& expression) {
        int i = P;
        while (IsName(i) && Is(i + 1, LexKind::Dot))
            i += 2;
        if (i - P > 4 || !IsOp(i, "*"))
            return false;
        expression.Text = Slice(P, i + 1);
        P = i + 1;
        return true;
    }

    void ReadItems(TQBPart& part) {
        for (;;) {
            TQBExpression expression;
            if (ReadStar(expression)) {
                part.AddItem(expression);
            } else {
                const Scan scan = ScanExpression(P, false);
                expression = MakeExpression(P, scan.End);
                P = scan.End;
                part.AddItem(expression, ReadAlias());
            }
            if (!At(LexKind::Comma))
                break;
            ++P;
        }
    }

    // [AS] alias; empty when none follows.
    QString ReadAlias() {
        if (AtWord("AS")) {
            ++P;
            if (!(At(LexKind::Word) || At(LexKind::Quoted) || At(LexKind::Literal)))
                Unplaced();
            return RawName(P++);
        }
        if (IsName(P) || At(LexKind::Literal))
            return RawName(P++);
        return QString();
    }

    // --- FROM ---

    void ReadFrom(TQBPart& part) {
        part.Sources.push_back(ReadSource());
        for (;;) {
            TQBJoin join;
            if (At(LexKind::Comma)) {
                ++P;
            } else if (!ReadJoinOperator(join)) {
                break;
            }
            TQBSource source = ReadSource();
            source.Join = std::move(join);
            ReadConstraint(source.Join);
            part.Sources.push_back(std::move(source));
        }
    }

    // [NATURAL] [LEFT|RIGHT|FULL [OUTER] | INNER | CROSS] JOIN
    bool ReadJoinOperator(TQBJoin& join) {
        const int start = P;
        if (AtWord("NATURAL")) {
            ++P;
            join.Natural = true;
        }
        if (AtWord("LEFT") || AtWord("RIGHT") || AtWord("FULL")) {
            join.Type = AtWord("LEFT")    ? TQBJoinType::Left
                        : AtWord("RIGHT") ? TQBJoinType::Right
                                          : TQBJoinType::Full;
            ++P;
            if (AtWord("OUTER")) {
                ++P;
                join.Outer = true;
            }
        } else if (AtWord("INNER")) {
            ++P;
            join.Type = TQBJoinType::Inner;
        } else if (AtWord("CROSS")) {
            ++P;
            join.Type = TQBJoinType::Cross;
        } else {
            join.Type = TQBJoinType::Join;
        }
        if (!AtWord("JOIN")) {
            if (P != start)
                Unplaced();
            return false;
        }
        ++P;
        return true;
    }

    TQBSource ReadSource() {
        TQBSource source;
        if (At(LexKind::LParen)) {
            ++P;
            RefuseStart();
            if (!AtWord("SELECT"))
                Refuse(Tr("parenthesised joins"));
            source.Derived = std::make_unique<TQBQuery>(ReadQuery());
            if (!At(LexKind::RParen))
                Unplaced();
            ++P;
        } else {
            if (!IsName(P))
                Unplaced();
            QString first = RawName(P++);
            if (At(LexKind::Dot)) {
                ++P;
                if (!IsName(P))
                    Unplaced();
                source.Name = TObjectName(first, RawName(P++));
            } else {
                source.Name = TObjectName(first);
            }
            if (At(LexKind::LParen))
                Refuse(Tr("table-valued functions"));
        }
        source.Alias = ReadAlias();
        if (AtWord("INDEXED"))
            Refuse(Tr("INDEXED BY"));
        if (AtWord("NOT") && IsWord(P + 1, "INDEXED"))
            Refuse(Tr("NOT INDEXED"));
        return source;
    }

    void ReadConstraint(TQBJoin& join) {
        if (AtWord("ON")) {
            ++P;
            join.On = ReadConditions(true);
        } else if (AtWord("USING")) {
            ++P;
            if (!At(LexKind::LParen))
                Unplaced();
            ++P;
            join.HasUsing = true;
            for (;;) {
                if (!IsName(P))
                    Unplaced();
                join.Using << RawName(P++);
                if (!At(LexKind::Comma))
                    break;
                ++P;
            }
            if (!At(LexKind::RParen))
                Unplaced();
            ++P;
        }
    }

    // --- conditions and terms ---

    std::vector<TQBCondition> ReadConditions(bool links) {
        const Scan scan = ScanExpression(P, false);
        std::vector<TQBCondition> terms;
        std::vector<int> bounds{P};
        if (!scan.HasOr)
            for (int at : scan.AndAt) {
                bounds.push_back(at);
                bounds.push_back(at + 1);
            }
        bounds.push_back(scan.End);
        for (std::size_t i = 0; i + 1 < bounds.size(); i += 2) {
            TQBCondition term;
            term.Text = Slice(bounds[i], bounds[i + 1]);
            if (links)
                term.Link = ReadLink(bounds[i], bounds[i + 1]);
            terms.push_back(std::move(term));
        }
        P = scan.End;
        return terms;
    }

    // [db.][source.]column over lexemes From..To, else none.
    std::optional<TQBColumnRef> ReadColumnRef(int from, int to) const {
        const int count = to - from;
        if (count != 1 && count != 3 && count != 5)
            return std::nullopt;
        QStringList names;
        for (int i = from; i < to; i += 2) {
            if (!IsName(i) || (Is(i, LexKind::Word) && IsValueWord(TextOf(i))))
                return std::nullopt;
            if (i + 1 < to && !Is(i + 1, LexKind::Dot))
                return std::nullopt;
            names << RawName(i);
        }
        TQBColumnRef ref;
        ref.Column = names.takeLast();
        if (!names.isEmpty())
            ref.Source = names.takeLast();
        if (!names.isEmpty())
            ref.Database = names.takeLast();
        return ref;
    }

    // "a.x op b.y" between two qualified columns.
    std::optional<TQBLink> ReadLink(int from, int to) const {
        for (int k = from + 1; k < to - 1; ++k) {
            if (!Is(k, LexKind::Op))
                continue;
            if (!IsComparison(TextOf(k)))
                return std::nullopt;
            const auto left = ReadColumnRef(from, k);
            const auto right = ReadColumnRef(k + 1, to);
            if (!left || !right || left->Source.isEmpty() || right->Source.isEmpty())
                return std::nullopt;
            return TQBLink{*left, TextOf(k).toString(), *right};
        }
        return std::nullopt;
    }

    TQBExpression MakeExpression(int from, int to) const {
        TQBExpression expression;
        expression.Text = Slice(from, to);
        expression.Column = ReadColumnRef(from, to);
        return expression;
    }

    QString ReadExpressionText() {
        const Scan scan = ScanExpression(P, false);
        const QString text = Slice(P, scan.End);
        P = scan.End;
        return text;
    }

    // A GROUP BY or ORDER BY term: bound to an item of Part when written as a position or
    // as an item's alias.
    TQBTermRef ReadTermRef(const TQBPart& part, bool stopAtCollate = false) {
        const Scan scan = ScanExpression(P, stopAtCollate);
        TQBTermRef term;
        term.Text = Slice(P, scan.End);
        if (scan.End == P + 1) {
            if (At(LexKind::Number)) {
                bool ok = false;
                const int position = TextOf(P).toInt(&ok);
                const TQBSelectItem* item = ok ? part.ItemAtOutputPosition(position) : nullptr;
                if (item) {
                    term.Binding = TQBBinding::Position;
                    term.ItemId = item->Id;
                }
            } else if (IsName(P)) {
                const QString name = RawName(P);
                for (const TQBSelectItem& item : part.Items)
                    if (!item.Alias.isEmpty() &&
                        item.Alias.compare(name, Qt::CaseInsensitive) == 0) {
                        term.Binding = TQBBinding::Alias;
                        term.ItemId = item.Id;
                        break;
                    }
            }
        }
        P = scan.End;
        return term;
    }

    void ReadOrderBy(TQBQuery& query) {
        for (;;) {
            TQBOrderTerm term;
            static_cast<TQBTermRef&>(term) = ReadTermRef(query.First(), true);
            if (AtWord("COLLATE")) {
                ++P;
                if (!(At(LexKind::Word) || At(LexKind::Quoted)))
                    Unplaced();
                term.Collate = TextOf(P++).toString();
            }
            if (AtWord("ASC")) {
                ++P;
                term.Direction = TQBSortDirection::Ascending;
            } else if (AtWord("DESC")) {
                ++P;
                term.Direction = TQBSortDirection::Descending;
            }
            if (AtWord("NULLS")) {
                ++P;
                if (AtWord("FIRST"))
                    term.Nulls = TQBNullsOrder::First;
                else if (AtWord("LAST"))
                    term.Nulls = TQBNullsOrder::Last;
                else
                    Unplaced();
                ++P;
            }
            query.OrderBy.push_back(term);
            if (!At(LexKind::Comma))
                break;
            ++P;
        }
    }

    // --- expressions ---

    int SkipParens(int i) const {
        int depth = 0;
        for (; i < int(L.size()); ++i) {
            if (L[i].Kind == LexKind::LParen)
                ++depth;
            else if (L[i].Kind == LexKind::RParen && --depth == 0)
                return i + 1;
        }
        Refuse(Tr("unbalanced parentheses"));
    }

    // From CASE to just after its END, nested CASEs and parentheses included.
    int SkipCase(int i) const {
        int depth = 0;
        while (i < int(L.size())) {
            if (L[i].Kind == LexKind::LParen) {
                i = SkipParens(i);
                continue;
            }
            if (IsWord(i, "CASE"))
                ++depth;
            else if (IsWord(i, "END") && --depth == 0)
                return i + 1;
            ++i;
        }
        Refuse(Tr("CASE without END"));
    }

    // The lexemes of one expression from From on: it ends where neither an operand nor an
    // operator can follow (a comma, a closing parenthesis, a clause keyword, an alias). An
    // expression that is empty or ends with an operator is unplaced.
    Scan ScanExpression(int from, bool stopAtCollate) {
        Scan scan;
        int i = from;
        bool expectOperand = true;
        bool afterName = false; // the last operand was a bare name: "(" makes it a call
        int betweens = 0;       // BETWEENs waiting for their AND
        const int n = int(L.size());
        auto operand = [&](int next, bool name) {
            i = next;
            expectOperand = false;
            afterName = name;
        };
        auto op = [&](int next) {
            i = next;
            expectOperand = true;
            afterName = false;
        };
        while (i < n) {
            const Lexeme& lexeme = L[i];
            const QStringView text = TextOf(i);
            if (expectOperand) {
                if (lexeme.Kind == LexKind::LParen) {
                    operand(SkipParens(i), false);
                } else if (lexeme.Kind == LexKind::Literal || lexeme.Kind == LexKind::Number ||
                           lexeme.Kind == LexKind::Param) {
                    operand(i + 1, false);
                } else if (lexeme.Kind == LexKind::Quoted) {
                    operand(i + 1, true);
                } else if (lexeme.Kind == LexKind::Op &&
                           (text == QLatin1String("-") || text == QLatin1String("+") ||
                            text == QLatin1String("~"))) {
                    op(i + 1);
                } else if (lexeme.Kind == LexKind::Word) {
                    if (IsOneOf(text, {"NOT"})) {
                        op(i + 1);
                    } else if (IsOneOf(text, {"CASE"})) {
                        operand(SkipCase(i), false);
                    } else if (IsOneOf(text, {"EXISTS", "CAST"}) && Is(i + 1, LexKind::LParen)) {
                        operand(SkipParens(i + 1), false);
                    } else if (IsOneOf(text, {"LIKE", "GLOB", "REGEXP", "MATCH"}) &&
                               Is(i + 1, LexKind::LParen)) {
                        operand(i + 1, true); // the function of that name
                    } else if (!IsReservedWord(text)) {
                        operand(i + 1, true);
                    } else {
                        break;
                    }
                } else {
                    break;
                }
                continue;
            }
            // After an operand.
            if (lexeme.Kind == LexKind::LParen && afterName) {
                operand(SkipParens(i), false);
                continue;
            }
            if (lexeme.Kind == LexKind::Dot && afterName && IsName(i + 1)) {
                operand(i + 2, true);
                continue;
            }
            if (lexeme.Kind == LexKind::Op && text != QLatin1String("~")) {
                op(i + 1);
                continue;
            }
            if (lexeme.Kind != LexKind::Word)
                break;
            if (IsOneOf(text, {"AND"})) {
                if (betweens > 0)
                    --betweens;
                else
                    scan.AndAt.push_back(i);
                op(i + 1);
            } else if (IsOneOf(text, {"OR"})) {
                scan.HasOr = true;
                op(i + 1);
            } else if (IsOneOf(text, {"IS"})) {
                int next = i + 1;
                if (IsWord(next, "NOT"))
                    ++next;
                if (IsWord(next, "DISTINCT")) {
                    if (!IsWord(next + 1, "FROM")) {
                        P = next + 1;
                        Unplaced();
                    }
                    next += 2;
                }
                op(next);
            } else if (IsOneOf(text, {"NOT"})) {
                if (IsWord(i + 1, "NULL")) {
                    operand(i + 2, false);
                } else if (IsWord(i + 1, "BETWEEN")) {
                    ++betweens;
                    op(i + 2);
                } else if (Is(i + 1, LexKind::Word) &&
                           IsOneOf(TextOf(i + 1), {"IN", "LIKE", "GLOB", "REGEXP", "MATCH"})) {
                    op(i + 2);
                } else {
                    P = i;
                    Unplaced();
                }
            } else if (IsOneOf(text, {"BETWEEN"})) {
                ++betweens;
                op(i + 1);
            } else if (IsOneOf(text, {"IN", "LIKE", "GLOB", "REGEXP", "MATCH", "ESCAPE"})) {
                op(i + 1);
            } else if (IsOneOf(text, {"ISNULL", "NOTNULL"})) {
                operand(i + 1, false);
            } else if (IsOneOf(text, {"COLLATE"})) {
                if (stopAtCollate)
                    break;
                if (!(Is(i + 1, LexKind::Word) || Is(i + 1, LexKind::Quoted))) {
                    P = i + 1;
                    Unplaced();
                }
                operand(i + 2, false);
            } else if (IsOneOf(text, {"FILTER", "OVER"}) && Is(i + 1, LexKind::LParen)) {
                operand(SkipParens(i + 1), false);
            } else if (IsOneOf(text, {"OVER"}) && IsName(i + 1)) {
                operand(i + 2, false);
            } else {
                break;
            }
        }
        if (i == from || expectOperand || betweens > 0) {
            P = i;
            Unplaced();
        }
        scan.End = i;
        return scan;
    }

    const QString& FText;
    std::vector<Lexeme> L;
    int P = 0;
};

} // namespace

namespace QBSQLReader {

TQBQuery Read(const QString& SQL) {
    return TReader(SQL).ReadStatement();
}

TQBExpression ReadExpression(const QString& Text) {
    return TReader(Text).ReadWholeExpression();
}

std::vector<TQBCondition> ReadCondition(const QString& Text) {
    return TReader(Text).ReadWholeCondition();
}

bool HasTopLevelOr(const QString& Expression) {
    try {
        return TReader(Expression).TopLevelOr();
    } catch (const EQBUnsupported&) {
        // Not one expression the reader knows: parentheses keep it whole whatever it holds.
        return true;
    }
}

std::optional<QString> RestAfterExpression(const QString& Text, const QString& Expression) {
    try {
        const TReader text(Text), expression(Expression);
        const auto& a = text.Lexemes();
        const auto& b = expression.Lexemes();
        if (b.empty() || a.size() < b.size())
            return std::nullopt;
        for (std::size_t i = 0; i < b.size(); ++i)
            if (a[i].Kind != b[i].Kind ||
                text.TextOf(int(i)).compare(expression.TextOf(int(i)), Qt::CaseInsensitive) != 0)
                return std::nullopt;
        if (a.size() == b.size())
            return QString();
        return Text.mid(a[b.size()].Start).trimmed();
    } catch (const EQBUnsupported&) {
        return std::nullopt;
    }
}

} // namespace QBSQLReader
