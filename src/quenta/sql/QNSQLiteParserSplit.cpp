// Splitting a script into statements, and the cache of analysed parsers.

#include "quenta/sql/QNSQLiteParser.h"
#include "quenta/sql/QNSQLiteScanner.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <type_traits>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------
// Token-based splitting

// The words the token-based splitter reacts to: those the engine's own completeness check
// (sqlite3_complete) tells apart, so a script is cut exactly where the engine ends a statement.
enum class TWord : std::uint8_t { Semicolon, Other, Explain, Create, Temp, Trigger, End };

using sqlscan::AsciiUpper;

// Whether Text holds Word (upper-case ASCII letters) in any letter case. Keywords are ASCII:
// a UTF-8 text's bytes from 0x80 up, like UTF-16 units from there, never match, so the same
// search reads both. The window moves on by the place of its last character in the word
// (Horspool), by the whole word where that character is not in it: a long script without
// the word is looked at a character or two in every word's length.
template <class Char>
bool ContainsKeyword(const Char* s, qsizetype n, std::u16string_view word) {
    const auto m = qsizetype(word.size());
    if (m == 0 || n < m)
        return m == 0;
    std::array<qsizetype, 0x80> shift;
    shift.fill(m);
    for (qsizetype k = 0; k + 1 < m; ++k) {
        const char16_t upper = word[std::size_t(k)];
        shift[upper] = m - 1 - k;
        if (upper >= u'A' && upper <= u'Z')
            shift[upper + (u'a' - u'A')] = m - 1 - k;
    }
    const char16_t last = word[std::size_t(m - 1)];
    for (qsizetype end = m - 1; end < n;) {
        const char16_t c = s[end];
        if (AsciiUpper(c) == last) {
            const Char* window = s + end - (m - 1);
            qsizetype k = 0;
            while (k + 1 < m && AsciiUpper(window[k]) == word[std::size_t(k)])
                ++k;
            if (k + 1 == m)
                return true;
        }
        end += c < shift.size() ? shift[c] : m;
    }
    return false;
}

template <class Char>
bool IsWord(const Char* s, qsizetype length, std::u16string_view word) {
    if (std::size_t(length) != word.size())
        return false;
    for (qsizetype i = 0; i < length; ++i)
        if (AsciiUpper(s[i]) != word[std::size_t(i)])
            return false;
    return true;
}

template <class Char>
TWord Classify(const Char* s, qsizetype length, TTokenType type, bool quoted) {
    if (type == ttSemicolon)
        return TWord::Semicolon;
    if (type != ttUnknown || quoted || length < 3 || length > 9)
        return TWord::Other;
    switch (AsciiUpper(s[0])) {
    case u'C':
        return IsWord(s, length, u"CREATE") ? TWord::Create : TWord::Other;
    case u'E':
        return IsWord(s, length, u"END")       ? TWord::End
               : IsWord(s, length, u"EXPLAIN") ? TWord::Explain
                                               : TWord::Other;
    case u'T':
        return IsWord(s, length, u"TRIGGER")                                   ? TWord::Trigger
               : IsWord(s, length, u"TEMP") || IsWord(s, length, u"TEMPORARY") ? TWord::Temp
                                                                               : TWord::Other;
    default:
        return TWord::Other;
    }
}

// Where a statement stands, as the engine's completeness check follows it: a statement ends at
// a semicolon that brings the state back to Start. In a trigger only "; END ;" does that, so
// the semicolons of the body, CASE ... END and names such as "x.end" keep the trigger whole.
enum class TState : std::uint8_t { Start, Normal, Explain, Create, Trigger, Semi, End };

TState Next(TState state, TWord word) {
    using S = TState;
    using W = TWord;
    switch (state) {
    case S::Start:
        return word == W::Semicolon ? S::Start
               : word == W::Explain ? S::Explain
               : word == W::Create  ? S::Create
                                    : S::Normal;
    case S::Normal:
        return word == W::Semicolon ? S::Start : S::Normal;
    case S::Explain: // EXPLAIN [QUERY PLAN] CREATE TRIGGER is a trigger as well
        return word == W::Semicolon ? S::Start
               : word == W::Create  ? S::Create
               : word == W::Other   ? S::Explain
                                    : S::Normal;
    case S::Create:
        return word == W::Semicolon ? S::Start
               : word == W::Temp    ? S::Create
               : word == W::Trigger ? S::Trigger
                                    : S::Normal;
    case S::Trigger:
        return word == W::Semicolon ? S::Semi : S::Trigger;
    case S::Semi:
        return word == W::Semicolon ? S::Semi : word == W::End ? S::End : S::Trigger;
    case S::End:
        return word == W::Semicolon ? S::Start : S::Trigger;
    }
    return S::Normal;
}

// The states in which a word other than a semicolon can matter.
bool ReadsWords(TState state) {
    return state != TState::Normal && state != TState::Trigger && state != TState::End;
}

// The end of a line comment starting at i: the character that ends it (or n).
template <class Char>
qsizetype SkipLineComment(const Char* s, qsizetype i, qsizetype n) {
    while (i < n && !sqlscan::EndsLineComment(s[i]))
        ++i;
    return i;
}

// The same, or -1 when a NUL or the end of the text comes before its line feed.
template <class Char>
qsizetype SkipLineCommentOrEnd(const Char* s, qsizetype i, qsizetype n) {
    i = SkipLineComment(s, i, n);
    return i < n && s[i] == u'\n' ? i : -1;
}

// The statements of a script as its tokens come, keeping the semicolons of a trigger body
// inside the trigger; each is handed to Add(start, length). The tokens are looked at once and
// never stored.
template <class Char, class Add>
class TStatementCutter {
public:
    TStatementCutter(const Char* text, qsizetype size, Add& add, bool stripSemicolon)
        : FText(text), FSize(size), FAdd(add), FStrip(stripSemicolon) {}

    // Whether only a semicolon can change the state (no word matters until one comes), and no
    // quote was left open.
    bool AwaitsSemicolon() const {
        return !FUnterminated && (FState == TState::Normal || FState == TState::Trigger);
    }
    bool Unterminated() const { return FUnterminated; }

    void Token(qsizetype from, qsizetype length, TTokenType type, bool quoted) {
        if (FUnterminated)
            return;
        if (FFresh)
            FStatementFrom = from;
        FFresh = false;
        FAny = true;
        if (!quoted && sqlscan::OpensQuote(FText[from])) {
            // Never closed: the rest of the text belongs to this statement.
            FUnterminated = true;
            FLast = TWord::Other;
            FLastFrom = from;
            FLastEnd = FSize;
            return;
        }
        const TWord word = ReadsWords(FState)    ? Classify(FText + from, length, type, quoted)
                           : type == ttSemicolon ? TWord::Semicolon
                                                 : TWord::Other;
        FState = Next(FState, word);
        if (word == TWord::Semicolon && FState == TState::Start) {
            AddLine(from, from + length, true);
            FFresh = true;
            FAny = false;
        }
        FLast = word;
        FLastFrom = from;
        FLastEnd = from + length;
    }

    void Finish() {
        if (FAny)
            AddLine(FLastFrom, FLastEnd, FLast == TWord::Semicolon);
        if (FRememberedEnd < FSize)
            FAdd(FRememberedEnd, FSize - FRememberedEnd);
    }

private:
    void AddLine(qsizetype stopFrom, qsizetype stopEnd, bool stopIsSemicolon) {
        // Text before the first statement (comments, blank lines) stays with it.
        const qsizetype begin = FFirst ? 0 : FStatementFrom;
        const qsizetype end = FStrip && stopIsSemicolon ? stopFrom : stopEnd;
        if (end > begin)
            FAdd(begin, end - begin);
        FRememberedEnd = stopEnd;
        FFirst = false;
    }

    const Char* FText;
    qsizetype FSize;
    Add& FAdd;
    bool FStrip;
    TState FState = TState::Start;
    bool FFirst = true;           // no statement ended yet
    bool FFresh = true;           // the next token is the first of a statement
    bool FAny = false;            // a token since the last statement ended
    qsizetype FStatementFrom = 0; // where the current statement's first token starts
    qsizetype FRememberedEnd = 0; // end of the last statement added
    bool FUnterminated = false;   // a quote left open: the engine reads on to the end
    TWord FLast = TWord::Other;
    qsizetype FLastFrom = -1, FLastEnd = 0; // the last token seen
};

// The semicolon the token scan would reach next from pos, outside quotes, brackets and
// comments; -1 when a quote or a bracket is left open, a NUL ends the text or no semicolon
// comes, which the token scan then settles. This is the scan's own reading of those
// characters: nothing else can hide or make a semicolon token.
template <class Char>
qsizetype NextSemicolon(const Char* s, qsizetype pos, qsizetype n) {
    // The characters that need a look (all below 'a'): NUL, quotes, "[", "-", "/" and ";".
    static constexpr auto Special = [] {
        std::array<bool, 0x61> table{};
        for (const char c : {'\0', '"', '\'', '`', '[', '-', '/', ';'})
            table[std::size_t(c)] = true;
        return table;
    }();
    for (qsizetype i = pos; i < n; ++i) {
        const char16_t c = s[i];
        if (c >= Special.size() || !Special[c])
            continue;
        switch (c) {
        case u';':
            return i;
        case u'"':
        case u'\'':
        case u'`':
        case u'[': {
            // A doubled quote closes and opens again at once.
            const char16_t close = c == u'[' ? u']' : c;
            ++i;
            while (i < n && s[i] != close && s[i] != 0)
                ++i;
            if (i >= n || s[i] == 0)
                return -1;
            break;
        }
        case u'-':
            if (i + 1 < n && s[i + 1] == u'-') {
                i = SkipLineCommentOrEnd(s, i + 2, n);
                if (i < 0)
                    return -1;
            }
            break;
        case u'/':
            if (i + 1 < n && s[i + 1] == u'*') {
                i += 2;
                while (i < n && s[i] != 0 && !(s[i] == u'*' && i + 1 < n && s[i + 1] == u'/'))
                    ++i;
                if (i >= n || s[i] == 0)
                    return -1;
                ++i; // on the "/"
            } else if (i + 1 < n && s[i + 1] == u'/') {
                i = SkipLineCommentOrEnd(s, i + 2, n);
                if (i < 0)
                    return -1;
            }
            break;
        default: // NUL
            return -1;
        }
    }
    return -1;
}

// Splits by tokens. Where only a semicolon can move the statement on (the body of a trigger,
// the rest of any other statement), the text is passed over character by character up to the
// next semicolon instead of being cut into tokens; the token scan reads the words that matter
// and whatever that pass leaves open. Over UTF-16 units or UTF-8 bytes, as the token scan.
template <class Char, class Add>
void SafeParseSQL(const Char* s, qsizetype n, Add&& add, bool stripSemicolon) {
    TStatementCutter<Char, std::remove_reference_t<Add>> cutter(s, n, add, stripSemicolon);
    qsizetype pos = 0; // where the next token is looked for
    while (pos <= n && !cutter.Unterminated()) {
        if (cutter.AwaitsSemicolon()) {
            const qsizetype semicolon = NextSemicolon(s, pos, n);
            if (semicolon >= 0) {
                cutter.Token(semicolon, 1, ttSemicolon, false);
                pos = semicolon + 1;
                continue;
            }
            // The rest by tokens.
            ScanSQLTokens(s + pos, n - pos,
                          [&](qsizetype from, qsizetype length, TTokenType type, bool quoted) {
                              cutter.Token(pos + from, length, type, quoted);
                          });
            break;
        }
        // One token.
        qsizetype end = -1;
        ScanSQLTokens(s + pos, n - pos,
                      [&](qsizetype from, qsizetype length, TTokenType type, bool quoted) {
                          cutter.Token(pos + from, length, type, quoted);
                          end = pos + from + length;
                          return false;
                      });
        if (end < 0)
            break;
        pos = end;
    }
    cutter.Finish();
}

// ---------------------------------------------------------------------------------------------
// Character-scan splitting

// The characters the character scan acts on (all below 'a'): quotes, "[", "-", "/" and ";".
template <class Char>
bool StopsCharacterScan(Char c) {
    static constexpr auto Stops = [] {
        std::array<bool, 0x61> table{};
        for (const char stop : {'"', '\'', '`', '[', '-', '/', ';'})
            table[std::size_t(stop)] = true;
        return table;
    }();
    return std::size_t(c) < Stops.size() && Stops[std::size_t(c)];
}

// The first place from i on that holds the ASCII character c, or n.
qsizetype FindAscii(const uchar* s, qsizetype i, qsizetype n, char16_t c) {
    const void* found = i < n ? std::memchr(s + i, int(c), std::size_t(n - i)) : nullptr;
    return found ? static_cast<const uchar*>(found) - s : n;
}

qsizetype FindAscii(const char16_t* s, qsizetype i, qsizetype n, char16_t c) {
    const qsizetype found = i < n ? QStringView(s + i, n - i).indexOf(QChar(c)) : -1;
    return found < 0 ? n : i + found;
}

// Over UTF-16 units or UTF-8 bytes: every character it looks for is ASCII.
template <class Char, class Add>
void FastParseSQL(const Char* s, qsizetype n, Add&& add, bool stripSemicolon) {
    qsizetype statementStart = 0;
    qsizetype i = 0;
    while (i < n) {
        // Most characters only continue the statement: they are passed over in a tight loop.
        while (i < n && !StopsCharacterScan(s[i]))
            ++i;
        if (i == n)
            break;
        const char16_t c = s[i];
        switch (c) {
        case u'\'':
        case u'"':
        case u'`':
        case u'[': {
            // A doubled quote closes and reopens at once; an open quote runs to the end.
            i = FindAscii(s, i + 1, n, c == u'[' ? u']' : c);
            if (i < n)
                ++i;
            break;
        }
        case u'-':
            if (i + 1 < n && s[i + 1] == u'-')
                i = SkipLineComment(s, i + 2, n);
            else
                ++i;
            break;
        case u'/':
            if (i + 1 < n && s[i + 1] == u'*') {
                i += 2;
                while (i < n && !(s[i] == u'*' && i + 1 < n && s[i + 1] == u'/'))
                    ++i;
                i = i < n ? i + 2 : n;
            } else if (i + 1 < n && s[i + 1] == u'/') {
                i = SkipLineComment(s, i + 2, n);
            } else {
                ++i;
            }
            break;
        case u';': {
            const qsizetype end = stripSemicolon ? i : i + 1;
            if (end > statementStart)
                add(statementStart, end - statementStart);
            statementStart = ++i;
            break;
        }
        default:
            ++i;
            break;
        }
    }
    if (statementStart < n)
        add(statementStart, n - statementStart);
}

// ---------------------------------------------------------------------------------------------
// Parser cache

constexpr std::size_t ParserCacheSize = 64;

struct TParserCache {
    std::mutex Lock;
    std::vector<std::shared_ptr<const TSQLParser>> Parsers;
    std::size_t Index = 0; // the slot given out last
};

TParserCache& ParserCache() {
    static TParserCache cache;
    return cache;
}

} // namespace

qsizetype StatementEnd(QStringView Text, qsizetype From) {
    if (From < 0 || From >= Text.size())
        return -1;
    const QStringView rest = Text.mid(From);
    const auto* s = reinterpret_cast<const char16_t*>(rest.utf16());
    TState state = TState::Start;
    qsizetype end = -1;
    ScanSQLTokens(rest, [&](qsizetype from, qsizetype length, TTokenType type, bool quoted) {
        if (!quoted && sqlscan::OpensQuote(s[from]))
            return false; // never closed: the statement runs to the end of the text
        const TWord word = ReadsWords(state)     ? Classify(s + from, length, type, quoted)
                           : type == ttSemicolon ? TWord::Semicolon
                                                 : TWord::Other;
        state = Next(state, word);
        if (word == TWord::Semicolon && state == TState::Start) {
            end = From + from + length;
            return false;
        }
        return true;
    });
    return end;
}

namespace {

// Hands each statement of Value to add(start, length).
// Over UTF-16 units or UTF-8 bytes: the ranges are in the text's own units.
template <class Char, class Add>
void SplitSQL(const Char* s, qsizetype n, Add&& add, bool StripSemicolon) {
    if (ContainsKeyword(s, n, u"TRIGGER") && ContainsKeyword(s, n, u"CREATE"))
        SafeParseSQL(s, n, add, StripSemicolon);
    else
        FastParseSQL(s, n, add, StripSemicolon);
}

template <class Add>
void SplitSQL(const QString& Value, Add&& add, bool StripSemicolon) {
    SplitSQL(reinterpret_cast<const char16_t*>(Value.utf16()), Value.size(), add, StripSemicolon);
}

} // namespace

void ParseSQLRanges(const QString& Value, TSQLRanges& Ranges, bool StripSemicolon) {
    Ranges.clear();
    SplitSQL(
        Value,
        [&Ranges](qsizetype start, qsizetype length) {
            Ranges.append({start, length});
        },
        StripSemicolon);
}

void ParseSQLRanges(QByteArrayView Utf8, TSQLRanges& Ranges, bool StripSemicolon) {
    Ranges.clear();
    SplitSQL(
        reinterpret_cast<const uchar*>(Utf8.data()), Utf8.size(),
        [&Ranges](qsizetype start, qsizetype length) {
            Ranges.append({start, length});
        },
        StripSemicolon);
}

void ParseSQL(const QString& Value, QStringList& List, bool StripSemicolon) {
    // The statements go straight into the list, with no list of their ranges first; the text
    // is held on its own in case it is one of the list's items.
    const QString text = Value;
    List.clear();
    SplitSQL(
        text, [&](qsizetype start, qsizetype length) { List.append(text.mid(start, length)); },
        StripSemicolon);
}

std::shared_ptr<const TSQLParser> GetParser(const QString& SQL) {
    TParserCache& cache = ParserCache();
    {
        std::lock_guard<std::mutex> lock(cache.Lock);
        for (const auto& parser : cache.Parsers)
            if (parser->Text() == SQL)
                return parser;
    }
    // Analysed outside the lock; a slot is never re-texted in place, so a parser handed out
    // earlier keeps its text and tokens for as long as its holder keeps it.
    auto parser = std::make_shared<TSQLParser>();
    parser->SetText(SQL);
    parser->CheckInitialized();
    std::shared_ptr<const TSQLParser> result = std::move(parser);

    std::lock_guard<std::mutex> lock(cache.Lock);
    if (cache.Parsers.size() < ParserCacheSize)
        cache.Parsers.push_back(nullptr);
    cache.Index = (cache.Index + 1) % cache.Parsers.size();
    cache.Parsers[cache.Index] = result;
    return result;
}
