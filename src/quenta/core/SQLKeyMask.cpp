#include "quenta/core/SQLKeyMask.h"

#include "quenta/sql/QNQuoteTools.h"
#include "quenta/sql/QNSQLiteParser.h"

#include <vector>

namespace {

const QString KeyParameter = QStringLiteral(":key");

// The pragmas through which encrypting engines take a key.
bool IsKeyPragma(const QString& name) {
    static const char* const names[] = {"key",      "rekey",   "hexkey",
                                        "hexrekey", "textkey", "textrekey"};
    for (const char* n : names)
        if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

class TKeyFinder {
public:
    explicit TKeyFinder(const QString& sql) { FTokens.SetText(sql); }

    // Token ranges [first, last] that hold a key, in text order.
    std::vector<std::pair<int, int>> Ranges() {
        std::vector<std::pair<int, int>> ranges;
        const int count = FTokens.TokenCount();
        int begin = 0;
        for (int i = 0; i <= count; ++i) {
            if (i < count && FTokens.Tokens(i)->TokenType() != ttSemicolon)
                continue;
            if (const auto range = KeyInStatement(begin, i); range.first >= 0)
                ranges.push_back(range);
            begin = i + 1;
        }
        return ranges;
    }

    const TToken* Token(int index) { return FTokens.Tokens(index); }

private:
    // A keyword: a word written without quotes.
    bool IsWord(int index, int end, const char* word) {
        if (index >= end)
            return false;
        const TToken* token = FTokens.Tokens(index);
        return !token->IsIdent() && token->TokenType() == ttUnknown &&
               token->View().compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    bool Is(int index, int end, TTokenType type) {
        return index < end && FTokens.Tokens(index)->TokenType() == type;
    }

    // The key's tokens in the statement [begin, end), or {-1, -1}.
    std::pair<int, int> KeyInStatement(int begin, int end) {
        int i = begin;
        if (IsWord(i, end, "explain")) {
            ++i;
            if (IsWord(i, end, "query") && IsWord(i + 1, end, "plan"))
                i += 2;
        }
        if (IsWord(i, end, "attach"))
            return AttachKey(i + 1, end);
        if (IsWord(i, end, "pragma"))
            return PragmaKey(i + 1, end);
        return {-1, -1};
    }

    // ATTACH [DATABASE] file AS name KEY key
    std::pair<int, int> AttachKey(int i, int end) {
        int depth = 0;
        bool afterAs = false;
        for (; i < end; ++i) {
            const TTokenType type = FTokens.Tokens(i)->TokenType();
            if (type == ttOpenParen)
                ++depth;
            else if (type == ttCloseParen)
                --depth;
            else if (depth == 0 && IsWord(i, end, "as"))
                afterAs = true;
            else if (depth == 0 && afterAs && IsWord(i, end, "key"))
                return i + 1 < end ? std::pair{i + 1, end - 1} : std::pair{-1, -1};
        }
        return {-1, -1};
    }

    // PRAGMA [schema.]name = value, or PRAGMA [schema.]name(value)
    std::pair<int, int> PragmaKey(int i, int end) {
        if (Is(i + 1, end, ttDot))
            i += 2;
        if (i >= end || !IsKeyPragma(UnQuoteIdentifier(FTokens.Tokens(i)->Value())))
            return {-1, -1};
        ++i;
        if (Is(i, end, ttPredicate) && FTokens.Tokens(i)->View() == u"=")
            return i + 1 < end ? std::pair{i + 1, end - 1} : std::pair{-1, -1};
        if (Is(i, end, ttOpenParen)) {
            int depth = 1;
            for (int j = i + 1; j < end; ++j) {
                const TTokenType type = FTokens.Tokens(j)->TokenType();
                if (type == ttOpenParen)
                    ++depth;
                else if (type == ttCloseParen && --depth == 0)
                    return j > i + 1 ? std::pair{i + 1, j - 1} : std::pair{-1, -1};
            }
            // No closing parenthesis: everything after the opening one.
            return i + 1 < end ? std::pair{i + 1, end - 1} : std::pair{-1, -1};
        }
        return {-1, -1};
    }

    TTokenizer FTokens;
};

} // namespace

QString HideSQLKeys(const QString& sql) {
    // Cheap test first: most statements mention neither.
    if (!sql.contains(QLatin1String("key"), Qt::CaseInsensitive))
        return sql;
    TKeyFinder finder(sql);
    const std::vector<std::pair<int, int>> ranges = finder.Ranges();
    QString result = sql;
    for (auto it = ranges.rbegin(); it != ranges.rend(); ++it) {
        const int from = finder.Token(it->first)->StartPos() - 1;
        const int to = finder.Token(it->second)->EndPos() - 1;
        result.replace(from, to - from, KeyParameter);
    }
    return result;
}
