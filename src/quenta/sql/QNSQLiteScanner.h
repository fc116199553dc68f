#pragma once

// The character scan of the tokenizer, shared by TTokenizer (which keeps every token) and the
// script splitter (which looks at each token once and keeps none, so long scripts cost no
// memory per token).

#include "quenta/sql/QNSQLiteParser.h"

#include <QStringView>

#include <type_traits>
#include <utility>

namespace sqlscan {

// The engine's white space: a form feed separates words as a blank does.
inline bool IsBlank(char16_t c) {
    return c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r' || c == u' ';
}

// Keywords compare ignoring letter case in ASCII only, as the engine compares them.
inline char16_t AsciiUpper(char16_t c) {
    return (c >= u'a' && c <= u'z') ? char16_t(c - (u'a' - u'A')) : c;
}

inline bool SameWord(QStringView a, QStringView b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (AsciiUpper(a[i].unicode()) != AsciiUpper(b[i].unicode()))
            return false;
    return true;
}

inline bool IsPredicateChar(char16_t c) {
    return c == u'<' || c == u'=' || c == u'>';
}

inline bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// A line comment runs to the next line feed, as the engine reads it. Neither a TAB nor a lone
// carriage return ends it: the text after them is still commented out for the engine, so it
// must not surface as a statement here.
inline bool EndsLineComment(char16_t c) {
    return c == 0 || c == u'\n';
}

// The characters that open a quoted token; each is closed by itself, "[" by "]".
inline bool OpensQuote(char16_t c) {
    return c == u'\'' || c == u'"' || c == u'`' || c == u'[';
}

// A character that simply continues an ordinary word in progress: every character the scan
// treats specially (ends a token, starts a quote, a comment or a predicate run) is excluded.
inline bool ContinuesWord(char16_t c) {
    switch (c) {
    case 0:
    case u'\t':
    case u'\n':
    case u'\f':
    case u'\r':
    case u' ':
    case u'"':
    case u'\'':
    case u'`':
    case u'[':
    case u'<':
    case u'=':
    case u'>':
    case u',':
    case u'.':
    case u'(':
    case u')':
    case u';':
    case u'-':
    case u'/':
        return false;
    default:
        return true;
    }
}

} // namespace sqlscan

// Calls Sink(from, length, type, quoted) for each token of the n units at s in order: from is
// the 0-based start in units; comments and white space give no token. A Sink that answers bool
// stops the scan by answering false. A quote or "[" that is never closed begins an ordinary
// (unquoted) token, so such a token tells its reader that the engine would read the rest of the
// text as quoted.
// The units are UTF-16 (char16_t) or UTF-8 bytes (unsigned char): every character the scan
// tells apart is ASCII, and no unit of a character beyond ASCII is, so both give the same
// tokens, each in its own units.
template <class Char, class Sink>
void ScanSQLTokens(const Char* s, qsizetype n, Sink&& sink) {
    static_assert(std::is_same_v<Char, char16_t> || std::is_same_v<Char, unsigned char>);
    using namespace sqlscan;
    // A NUL ends the text, as it does for the engine.
    auto at = [s, n](qsizetype i) -> char16_t { return i < n ? char16_t(s[i]) : char16_t(0); };

    qsizetype p = 0;
    qsizetype start = -1; // start of the token in progress
    bool param = false;
    bool stopped = false;

    auto startToken = [&] {
        if (start < 0) {
            start = p;
            param = false;
        }
    };
    auto addToken = [&](qsizetype from, qsizetype length, TTokenType type, bool quoted) {
        if constexpr (std::is_same_v<decltype(sink(from, length, type, quoted)), bool>)
            stopped = !sink(from, length, param ? ttParam : type, quoted);
        else
            sink(from, length, param ? ttParam : type, quoted);
        start = -1;
        param = false;
    };
    auto endToken = [&] {
        if (start < 0)
            return false;
        addToken(start, p - start, ttUnknown, false);
        return true;
    };

    for (;;) {
        if (stopped)
            return;
        const char16_t c = at(p);
        switch (c) {
        case 0:
            if (endToken())
                continue;
            return;
        case u'\t':
        case u'\n':
        case u'\f':
        case u'\r':
        case u' ':
            // Looking again after ending a token would skip the same blanks.
            endToken();
            while (IsBlank(at(p)))
                ++p;
            continue;
        case u'"':
        case u'\'':
        case u'`': {
            // A name in double quotes or backticks, or a string literal.
            endToken();
            startToken();
            const qsizetype open = p;
            ++p;
            for (;;) {
                const char16_t d = at(p);
                if (d == 0)
                    break;
                if (d == c) {
                    if (at(p + 1) != c)
                        break;
                    ++p; // a doubled quote stands for one
                }
                ++p;
            }
            if (at(p) == c) {
                ++p;
                addToken(start, p - start, c == u'\'' ? ttLiteral : ttUnknown, true);
            } else {
                // Unterminated: the quote is the first character of an ordinary token.
                p = open + 1;
            }
            continue;
        }
        case u'[': {
            endToken();
            startToken();
            const qsizetype open = p;
            ++p;
            while (at(p) != 0 && at(p) != u']')
                ++p;
            if (at(p) == u']') {
                ++p;
                addToken(start, p - start, ttUnknown, true);
            } else {
                p = open + 1;
            }
            continue;
        }
        case u'$':
        case u':':
        case u'?':
        case u'@':
            if (start >= 0) {
                ++p;
            } else {
                startToken();
                ++p;
                param = true;
            }
            continue;
        case u'<':
        case u'=':
        case u'>':
            if (endToken())
                continue;
            startToken();
            while (IsPredicateChar(at(p)))
                ++p;
            addToken(start, p - start, ttPredicate, false);
            continue;
        case u',':
        case u'.':
        case u'(':
        case u')':
        case u';': {
            if (endToken())
                continue;
            TTokenType type = c == u','   ? ttComma
                              : c == u'.' ? ttDot
                              : c == u'(' ? ttOpenParen
                              : c == u')' ? ttCloseParen
                                          : ttSemicolon;
            addToken(p, 1, type, false);
            ++p;
            continue;
        }
        case u'-':
            endToken();
            startToken();
            ++p;
            if (at(p) == u'-') {
                while (!EndsLineComment(at(p)))
                    ++p;
                start = -1;
                param = false;
            }
            continue;
        case u'/':
            if (at(p + 1) == u'*') {
                endToken();
                p += 2;
                while (at(p) != 0 && !(at(p) == u'*' && at(p + 1) == u'/'))
                    ++p;
                if (at(p) != 0)
                    p += 2;
                continue;
            }
            if (at(p + 1) == u'/') {
                endToken();
                p += 2;
                while (!EndsLineComment(at(p)))
                    ++p;
                continue;
            }
            startToken();
            ++p;
            continue;
        default:
            if (IsDigit(c) && start < 0) {
                startToken();
                ++p;
                while (IsDigit(at(p)) || at(p) == u'.')
                    ++p;
                addToken(start, p - start, ttNumber, false);
                continue;
            }
            startToken();
            ++p;
            while (ContinuesWord(at(p))) // the rest of the word, without a full dispatch each
                ++p;
            continue;
        }
    }
}

// The same over UTF-16 text.
template <class Sink>
void ScanSQLTokens(QStringView text, Sink&& sink) {
    ScanSQLTokens(reinterpret_cast<const char16_t*>(text.utf16()), text.size(),
                  std::forward<Sink>(sink));
}
