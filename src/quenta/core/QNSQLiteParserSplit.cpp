// Splitting a script into statements, and the cache of analysed parsers.

#include "quenta/core/QNSQLiteParser.h"
#include "quenta/core/QNSQLiteScanner.h"

#include <array>
#include <mutex>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------
// Token-based splitting

// The words the token-based splitter reacts to.
enum class TWord : std::uint8_t { Other, Semicolon, Create, Trigger, Temp, Begin, Case, End };

char16_t Upper(char16_t c) {
    return (c >= u'a' && c <= u'z') ? char16_t(c - (u'a' - u'A')) : c;
}

bool IsWord(const char16_t* s, qsizetype length, std::u16string_view word) {
    if (std::size_t(length) != word.size())
        return false;
    for (qsizetype i = 0; i < length; ++i)
        if (Upper(s[i]) != word[std::size_t(i)])
            return false;
    return true;
}

TWord Classify(const char16_t* s, qsizetype length, TTokenType type, bool quoted) {
    if (type == ttSemicolon)
        return TWord::Semicolon;
    if (type != ttUnknown || quoted || length < 3 || length > 9)
        return TWord::Other;
    switch (Upper(s[0])) {
    case u'B':
        return IsWord(s, length, u"BEGIN") ? TWord::Begin : TWord::Other;
    case u'C':
        return IsWord(s, length, u"CREATE") ? TWord::Create
               : IsWord(s, length, u"CASE") ? TWord::Case
                                            : TWord::Other;
    case u'E':
        return IsWord(s, length, u"END") ? TWord::End : TWord::Other;
    case u'T':
        return IsWord(s, length, u"TRIGGER")                                   ? TWord::Trigger
               : IsWord(s, length, u"TEMP") || IsWord(s, length, u"TEMPORARY") ? TWord::Temp
                                                                               : TWord::Other;
    default:
        return TWord::Other;
    }
}

// Splits by tokens, keeping the semicolons of a trigger body (CASE ... END included) inside
// the trigger. The tokens are looked at once and never stored.
void SafeParseSQL(const QString& value, QStringList& list, bool stripSemicolon) {
    enum class TState { Normal, TriggerHeader, TriggerBody };
    const auto* s = reinterpret_cast<const char16_t*>(value.utf16());

    TState state = TState::Normal;
    qsizetype index = 0;          // of the token being looked at
    qsizetype statementStart = 0; // index of the first token of the current statement
    qsizetype statementFrom = 0;  // its position in the text
    qsizetype rememberedEnd = 0;  // end of the last statement added
    int caseCount = 0;
    TWord prev = TWord::Other, prevPrev = TWord::Other;
    qsizetype lastFrom = -1, lastEnd = 0; // the last token seen

    auto addLine = [&](qsizetype stopFrom, qsizetype stopEnd, bool stopIsSemicolon) {
        // Text before the first statement (comments, blank lines) stays with it.
        const qsizetype begin = statementStart == 0 ? 0 : statementFrom;
        const qsizetype end = stripSemicolon && stopIsSemicolon ? stopFrom : stopEnd;
        if (end > begin)
            list.append(value.mid(begin, end - begin));
        state = TState::Normal;
        rememberedEnd = stopEnd;
    };

    ScanSQLTokens(value, [&](qsizetype from, qsizetype length, TTokenType type, bool quoted) {
        // Outside triggers only the first three words of a statement can matter (CREATE TEMP
        // TRIGGER); the others are told apart from semicolons only.
        const TWord word = state != TState::Normal || index <= statementStart + 2
                               ? Classify(s + from, length, type, quoted)
                           : type == ttSemicolon ? TWord::Semicolon
                                                 : TWord::Other;
        if (index == statementStart)
            statementFrom = from;
        if (index <= statementStart + 2 && word == TWord::Trigger &&
            (prev == TWord::Create || (prevPrev == TWord::Create && prev == TWord::Temp)))
            state = TState::TriggerHeader;

        bool ends = false;
        switch (state) {
        case TState::Normal:
            ends = word == TWord::Semicolon;
            break;
        case TState::TriggerHeader:
            if (word == TWord::Begin)
                state = TState::TriggerBody;
            break;
        case TState::TriggerBody:
            if (word == TWord::Case)
                ++caseCount;
            if (prev == TWord::End) {
                ends = word == TWord::Semicolon && caseCount == 0;
                if (caseCount > 0)
                    --caseCount;
            }
            break;
        }
        if (ends) {
            addLine(from, from + length, true);
            statementStart = index + 1;
        }
        prevPrev = prev;
        prev = word;
        lastFrom = from;
        lastEnd = from + length;
        ++index;
    });

    if (index > statementStart)
        addLine(lastFrom, lastEnd, prev == TWord::Semicolon);
    if (rememberedEnd < value.size())
        list.append(value.mid(rememberedEnd));
}

// ---------------------------------------------------------------------------------------------
// Character-scan splitting

qsizetype SkipLineComment(const char16_t* s, qsizetype i, qsizetype n) {
    // A TAB does not end the comment: the engine still reads the rest of the line as comment.
    while (i < n && s[i] != 0 && s[i] != u'\n' && s[i] != u'\r')
        ++i;
    return i;
}

void FastParseSQL(const QString& value, QStringList& list, bool stripSemicolon) {
    const auto* s = reinterpret_cast<const char16_t*>(value.utf16());
    const qsizetype n = value.size();
    qsizetype statementStart = 0;
    qsizetype i = 0;
    while (i < n) {
        const char16_t c = s[i];
        switch (c) {
        case u'\'':
        case u'"':
        case u'[': {
            const char16_t close = c == u'[' ? u']' : c;
            ++i;
            while (i < n && s[i] != close)
                ++i;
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
                list.append(value.mid(statementStart, end - statementStart));
            statementStart = ++i;
            break;
        }
        default:
            ++i;
            break;
        }
    }
    if (statementStart < n)
        list.append(value.mid(statementStart));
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

void ParseSQL(const QString& Value, QStringList& List, bool StripSemicolon) {
    List.clear();
    if (Value.contains(u"TRIGGER", Qt::CaseInsensitive) &&
        Value.contains(u"CREATE", Qt::CaseInsensitive))
        SafeParseSQL(Value, List, StripSemicolon);
    else
        FastParseSQL(Value, List, StripSemicolon);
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
