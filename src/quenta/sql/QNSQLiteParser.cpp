/*
 * Implements the token list, the lazy tokenizer and the statement analyser. SetText stores a text
 * and marks it unanalysed. The first call to TokenCount, Tokens, Delete or GetSQLCommand runs
 * ParseText, and from there InternalGetTokens. In TSQLParser, InternalGetTokens scans every token
 * and then runs InternalFixTokens. That pass gives each token its lexical kind, merges keyword
 * phrases, and applies the context rule tables in a fixed order per token. It also tracks
 * parenthesis depth, the current section and the statement kind, and finishes with a SELECT-only
 * pass. Tokens view FText, so the list is emptied before the text is replaced.
 */
#include "quenta/sql/QNSQLiteParser.h"

#include "quenta/sql/QNSQLiteParserTables.h"
#include "quenta/sql/QNSQLiteScanner.h"

#include <stdexcept>
#include <string_view>
#include <unordered_map>

// ---------------------------------------------------------------------------------------------
// TTokenList

void TTokenList::MoveGap(std::size_t To) {
    // With no gap there is nothing to move; the empty gap simply starts at To.
    if (FGapSize == 0) {
        FGapStart = To;
        return;
    }
    while (FGapStart > To) { // shift the items before the gap behind it
        --FGapStart;
        FItems[FGapStart + FGapSize] = std::move(FItems[FGapStart]);
    }
    while (FGapStart < To) { // and the items after it in front of it
        FItems[FGapStart] = std::move(FItems[FGapStart + FGapSize]);
        ++FGapStart;
    }
}

// Moves the gap to Index, frees the token just after it, and widens the gap over that slot.
// Example: with four tokens, Delete(1) leaves a gap at 1 of size 1, so Physical(1) is 2. A second
// Delete(1) moves nothing, frees slot 2 and grows the gap to 2. Repeated deletes at one index, as
// merging does, shift nothing.
void TTokenList::Delete(int Index) {
    if (Index < 0 || Index >= Count())
        throw std::out_of_range("token index out of range");
    MoveGap(std::size_t(Index));
    FItems[FGapStart + FGapSize].reset();
    ++FGapSize;
}

// Frees every slot and empties the gap, so later Adds build a list with no gap inside.
void TTokenList::Clear() {
    FItems.clear();
    FGapStart = 0;
    FGapSize = 0;
}

// ---------------------------------------------------------------------------------------------
// TTokenizer

TTokenizer::TTokenizer() {
    // A virtual call in a base constructor reaches only TTokenizer::UnInitialize, so TSQLParser's
    // constructor sets its own command field.
    UnInitialize();
}

TTokenizer::~TTokenizer() = default;

void TTokenizer::SetText(const QString& Value) {
    // An equal text keeps the computed tokens and analysis.
    if (Value == FText)
        return;
    FTokens.Clear(); // they view the text being let go
    FText = Value;
    UnInitialize();
}

int TTokenizer::TokenCount() {
    CheckInitialized();
    return FTokens.Count();
}

// The first read computes the tokens; the index is checked against the logical count, not the
// physical slots.
TToken* TTokenizer::Tokens(int Index) {
    CheckInitialized();
    if (Index < 0 || Index >= FTokens.Count())
        throw std::out_of_range("token index out of range");
    return FTokens[Index];
}

// The token list is a cache of the text: computing it on a const tokenizer changes nothing
// a reader can see. Tokenizers are never defined const; shared ones are computed beforehand.
int TTokenizer::TokenCount() const {
    const_cast<TTokenizer*>(this)->CheckInitialized();
    return FTokens.Count();
}

const TToken* TTokenizer::Tokens(int Index) const {
    const_cast<TTokenizer*>(this)->CheckInitialized();
    if (Index < 0 || Index >= FTokens.Count())
        throw std::out_of_range("token index out of range");
    return FTokens[Index];
}

// The cache is marked computed before scanning, so an empty text counts as a computed list of zero
// tokens and is not rescanned on every read.
void TTokenizer::ParseText() {
    FTokens.Clear();
    FInitialized = true;
    if (!FText.isEmpty())
        InternalGetTokens();
}

void TTokenizer::CheckInitialized() {
    if (!FInitialized)
        ParseText();
}

// Deleting from an uncomputed tokenizer first tokenizes (and in TSQLParser analyses) the text, so
// Index refers to the computed list.
void TTokenizer::Delete(int Index) {
    CheckInitialized();
    FTokens.Delete(Index);
}

std::unique_ptr<TToken> TTokenizer::CreateToken() {
    return std::make_unique<TToken>();
}

void TTokenizer::UnInitialize() {
    FInitialized = false;
}

void TTokenizer::InternalGetTokens() {
    ScanSQLTokens(FText, [this](qsizetype from, qsizetype length, TTokenType type, bool quoted) {
        std::unique_ptr<TToken> token = CreateToken();
        token->SetView(QStringView(FText).mid(from, length));
        token->SetIsIdent(quoted);
        token->SetTokenType(type);
        // The scanner's offsets are 0-based; positions are stored 1-based. Example: in "SELECT a",
        // a has from 7, so StartPos is 8, Size 1 and EndPos 9.
        token->SetStartPos(int(from) + 1);
        token->SetSize(int(length));
        FTokens.Add(std::move(token));
    });
}

// ---------------------------------------------------------------------------------------------
// TSQLParser

namespace {

using sqlscan::AsciiUpper;
using sqlscan::SameWord;

// The upper-case form of a word short enough to be a keyword, in Buffer; empty otherwise.
constexpr qsizetype MaxKeywordLength = 32;

// Only ASCII letters are upper-cased. A word over 32 units, or an empty one, gives an empty view,
// which MatchKeyword treats as no keyword. The view points into buffer and lives only as long as
// the caller's array.
std::u16string_view UpperWord(QStringView word, char16_t (&buffer)[MaxKeywordLength]) {
    if (word.size() > MaxKeywordLength)
        return {};
    for (qsizetype i = 0; i < word.size(); ++i)
        buffer[i] = AsciiUpper(word[i].unicode());
    return {buffer, std::size_t(word.size())};
}

// No copy is made: the index keys view the table words themselves, which must therefore outlive
// the index.
std::u16string_view View(QStringView word) {
    return {reinterpret_cast<const char16_t*>(word.utf16()), std::size_t(word.size())};
}

// Indexes over the word tables: which phrases start with a word (in table order), and the kind
// of each single word and operator word.
struct TKeywordIndex {
    std::unordered_map<std::u16string_view, std::vector<const TSQLPhrase*>> PhrasesByFirst;
    std::unordered_map<std::u16string_view, TSQLTokenType> Words;

    // Phrases are grouped by first word in table order, so for a shared first word the earlier
    // phrase is tried first. emplace keeps an existing entry, so a word listed as both keyword and
    // operator word keeps its keyword kind.
    TKeywordIndex() {
        for (const TSQLPhrase& phrase : sqlparser::Phrases)
            PhrasesByFirst[View(phrase.Words.front())].push_back(&phrase);
        for (const TSQLKeyword& keyword : sqlparser::Keywords)
            Words.emplace(View(keyword.Word), keyword.Kind);
        for (QStringView word : sqlparser::OperatorWords)
            Words.emplace(View(word), stOperator);
    }
};

const TKeywordIndex& KeywordIndex() {
    // Built once on first use; C++ makes this initialisation thread-safe.
    static const TKeywordIndex index;
    return index;
}

// Indexed by TTokenType, so entry n must be the kind of the nth lexical class: ttComma (3) maps to
// stComma.
constexpr TSQLTokenType LexicalKinds[] = {stUnknown, stPredicate, stNumber,     stComma,
                                          stDot,     stOpenParen, stCloseParen, stSemicolon,
                                          stParam,   stLiteral};

} // namespace

TSQLParser::TSQLParser() {
    FSQLCommand = stUnknown;
}

// The kind is set by the analysis, so asking for it first computes the tokens.
TSQLTokenType TSQLParser::GetSQLCommand() {
    CheckInitialized();
    return FSQLCommand;
}

TSQLTokenType TSQLParser::GetSQLCommand() const {
    const_cast<TSQLParser*>(this)->CheckInitialized();
    return FSQLCommand;
}

std::unique_ptr<TToken> TSQLParser::CreateToken() {
    return std::make_unique<TSQLToken>();
}

// The statement kind is reset with the cache, so a new text is never reported with the old kind.
void TSQLParser::UnInitialize() {
    TTokenizer::UnInitialize();
    FSQLCommand = stUnknown;
}

void TSQLParser::InternalGetTokens() {
    TTokenizer::InternalGetTokens();
    InternalFixTokens();
}

bool TSQLParser::CheckToken(int Index, QStringView Value, TSQLTokenType SQLToken) {
    TSQLToken* token = Token(Index);
    if (!SameWord(token->View(), Value))
        return false;
    token->SetSQLToken(SQLToken);
    return true;
}

bool TSQLParser::CheckTokens(int Index, std::initializer_list<QStringView> Values,
                             TSQLTokenType SQLToken) {
    return CheckTokens(Index, std::vector<QStringView>(Values), SQLToken);
}

bool TSQLParser::CheckTokens(int Index, const std::vector<QStringView>& Values,
                             TSQLTokenType SQLToken) {
    // Fails without any change when Values is empty or the phrase would run past the last token.
    const int count = FTokens.Count();
    if (Values.empty() || Index < 0 || Index + int(Values.size()) > count)
        return false;
    for (std::size_t i = 0; i < Values.size(); ++i)
        if (!SameWord(FTokens[Index + int(i)]->View(), Values[i]))
            return false;
    // Example: for "IF  NOT EXISTS" starting at 1, EXISTS ends at 15. The merged token gets size
    // 14 and the value "IF NOT EXISTS", with the gaps between words replaced by single spaces. The
    // size is taken before the deletions, because deleting frees the token last points to.
    TSQLToken* first = Token(Index);
    TToken* last = FTokens[Index + int(Values.size()) - 1];
    QString value = first->Value();
    for (std::size_t i = 1; i < Values.size(); ++i) {
        value += u' ';
        value += FTokens[Index + int(i)]->View();
    }
    first->SetValue(value);
    first->SetSize(last->EndPos() - first->StartPos());
    first->SetSQLToken(SQLToken);
    // Each delete at Index + 1 removes the next merged word; with the gap list these repeated
    // deletes shift nothing.
    for (std::size_t i = 1; i < Values.size(); ++i)
        FTokens.Delete(Index + 1);
    return true;
}

bool TSQLParser::CheckPattern(int Index, TSQLTokenType Command, TSQLTokenType Section,
                              TSQLTokenType PrevPrevToken, TSQLTokenType PrevToken,
                              TSQLTokenType NextToken, TSQLTokenType ResultSQLToken) {
    // A condition of stUnknown passes. A previous-token condition fails near the start, where no
    // such token exists.
    if (Command != stUnknown && Command != FSQLCommand)
        return false;
    if (Section != stUnknown && Section != FCurrentSection)
        return false;
    if (PrevPrevToken != stUnknown && (Index < 2 || Token(Index - 2)->SQLToken() != PrevPrevToken))
        return false;
    if (PrevToken != stUnknown && (Index < 1 || Token(Index - 1)->SQLToken() != PrevToken))
        return false;
    if (NextToken == stDot && (Index + 1 >= FTokens.Count() || FTokens[Index + 1]->View() != u"."))
        return false;
    Token(Index)->SetSQLToken(ResultSQLToken);
    return true;
}

namespace {

// Any kind other than stUnknown and stLiteral counts as given: the main loop then skips the token,
// and NamesOnly rules leave it alone.
bool NamedByKeyword(TSQLTokenType kind) {
    return kind != stUnknown && kind != stLiteral;
}

} // namespace

// The keyword list: the phrases first (each merging its words), then single words, then
// operator words.
bool TSQLParser::MatchKeyword(int Index) {
    const TKeywordIndex& index = KeywordIndex();
    char16_t buffer[MaxKeywordLength];
    const std::u16string_view word = UpperWord(Token(Index)->View(), buffer);
    if (word.empty())
        return false;
    if (auto it = index.PhrasesByFirst.find(word); it != index.PhrasesByFirst.end())
        for (const TSQLPhrase* phrase : it->second)
            if (CheckTokens(Index, phrase->Words, phrase->Kind))
                return true;
    // Reached only when no phrase starting with this word matched; a word found in neither index
    // keeps its kind.
    if (auto it = index.Words.find(word); it != index.Words.end()) {
        Token(Index)->SetSQLToken(it->second);
        return true;
    }
    return false;
}

// ON schema.table in a trigger's header: the rules read the schema as a table whose field
// follows, or the name after "schema." as the trigger's own.
void TSQLParser::NameTriggerTableSchema(int Index) {
    // In "CREATE TRIGGER g AFTER INSERT ON main.t BEGIN", main (a stTableName after ON, followed
    // by a dot) becomes stDatabaseName. Then t, three tokens after ON, becomes stTableName. The
    // dot's stDot comes from the lexical pass.
    TSQLToken* token = Token(Index);
    if (token->SQLToken() == stTableName && Index >= 1 && Token(Index - 1)->SQLToken() == stOn &&
        Index + 1 < FTokens.Count() && Token(Index + 1)->SQLToken() == stDot)
        token->SetSQLToken(stDatabaseName);
    else if (Index >= 3 && Token(Index - 1)->SQLToken() == stDot &&
             Token(Index - 2)->SQLToken() == stDatabaseName && Token(Index - 3)->SQLToken() == stOn)
        token->SetSQLToken(stTableName);
}

void TSQLParser::InternalFixTokens() {
    // Every token first gets the kind of its lexical class, so rules that look at neighbours not
    // yet reached see those kinds.
    for (int i = 0, n = FTokens.Count(); i < n; ++i)
        Token(i)->SetSQLToken(LexicalKinds[Token(i)->TokenType()]);

    FSQLCommand = stUnknown;
    FCurrentSection = stUnknown;
    // Parenthesis depth: the section and the WITH override change only at depth 0.
    int level = 0;

    // A statement led by WITH takes its kind from the first statement keyword outside the
    // parentheses of its common table expressions (WITH ... INSERT is an INSERT); until that
    // keyword the kind found inside them holds, so the expressions are read as before.
    const bool leadingWith =
        FTokens.Count() > 0 && !Token(0)->IsIdent() && SameWord(Token(0)->View(), u"WITH");
    bool withResolved = false;
    bool triggerBody = false;

    // A quick look at the conditions that rule most rules out; CheckPattern decides.
    auto mayApply = [this](int i, const TSQLPattern& rule) {
        if (rule.Command != stUnknown && rule.Command != FSQLCommand)
            return false;
        if (rule.Section != stUnknown && rule.Section != FCurrentSection)
            return false;
        if (rule.PrevToken != stUnknown && (i < 1 || Token(i - 1)->SQLToken() != rule.PrevToken))
            return false;
        return !rule.NamesOnly || !NamedByKeyword(Token(i)->SQLToken());
    };
    auto apply = [this](int i, const TSQLPattern& rule) {
        return CheckPattern(i, rule.Command, rule.Section, rule.PrevPrevToken, rule.PrevToken,
                            rule.NextIsDot ? stDot : stUnknown, rule.Result);
    };
    // Stops at the first rule that both passes the quick test and applies.
    auto applyFirst = [&](int i, std::span<const TSQLPattern> rules) {
        for (const TSQLPattern& rule : rules)
            if (mayApply(i, rule) && apply(i, rule))
                return true;
        return false;
    };
    auto applyFirstToLiteral = [&](int i, std::span<const TSQLPattern> rules) {
        for (const TSQLPattern& rule : rules)
            if (rule.Literals && mayApply(i, rule) && apply(i, rule))
                return true;
        return false;
    };
    auto applyAll = [&](int i, std::span<const TSQLPattern> rules) {
        for (const TSQLPattern& rule : rules)
            if (mayApply(i, rule))
                apply(i, rule);
    };

    // The count is read anew at every step: merging deletes tokens.
    for (int i = 0; i < FTokens.Count(); ++i) {
        TSQLToken* token = Token(i);
        // The depth is updated before the skip below, since parentheses already carry a given kind
        // and would otherwise never be counted.
        if (token->SQLToken() == stOpenParen)
            ++level;
        else if (token->SQLToken() == stCloseParen)
            --level;

        // A kind given earlier (by merging, by the database.table.field look-ahead or by the
        // lexical pass) is kept; the token only records the current section.
        if (NamedByKeyword(token->SQLToken())) {
            token->SetSection(FCurrentSection);
            continue;
        }

        // Only a token that no rule named and that is not written in quotes is looked up as a
        // keyword, so a quoted name never becomes a keyword.
        const bool named = CheckTokens(i, sqlparser::IfNotExists, stIfNotExists) ||
                           applyFirst(i, sqlparser::RulesA);
        if (!named && !token->IsIdent())
            MatchKeyword(i);

        // database.table.field
        if (i + 3 < FTokens.Count() && Token(i + 1)->SQLToken() == stDot &&
            Token(i + 3)->SQLToken() == stDot) {
            token->SetSQLToken(stDatabaseName);
            Token(i + 2)->SetSQLToken(stTableName);
        }

        // Every applicable rule of B and D applies in table order, so the last match decides. C is
        // skipped for a token whose kind starts a constraint.
        applyAll(i, sqlparser::RulesB);
        if (!sqlparser::ConstraintStarts.Contains(token->SQLToken()))
            applyAll(i, sqlparser::RulesC);
        applyAll(i, sqlparser::RulesD);
        // E gives at most one kind: to a token still unknown, or to a literal through the rules
        // that accept literals.
        if (token->SQLToken() == stUnknown)
            applyFirst(i, sqlparser::RulesE);
        else if (token->SQLToken() == stLiteral)
            applyFirstToLiteral(i, sqlparser::RulesE);
        // Applied only before BEGIN, so the trigger body's tokens are left to the ordinary rules.
        if (FSQLCommand == stCreateTrigger && !triggerBody)
            NameTriggerTableSchema(i);
        if (token->SQLToken() == stBegin)
            triggerBody = true;

        const TSQLTokenType kind = token->SQLToken();
        // A clause keyword inside parentheses, as in a subquery, leaves the outer section
        // unchanged. The keyword token itself records the section it opens.
        if (level == 0 && SQLSectionKinds().Contains(kind))
            FCurrentSection = kind;
        // In "WITH c AS (SELECT 1) INSERT ...", the SELECT at depth 1 sets the kind first. The
        // INSERT keyword at depth 0 then replaces it, once; later statement keywords change
        // nothing.
        if (SQLStatementKinds().Contains(kind)) {
            if (leadingWith && level == 0 && !withResolved) {
                FSQLCommand = kind;
                withResolved = true;
            } else if (FSQLCommand == stUnknown) {
                FSQLCommand = kind;
            }
        }
        token->SetSection(FCurrentSection);
    }

    // SELECT pass: an operator in the select list makes the field before it an expression.
    if (FSQLCommand == stSelect)
        for (int i = 1, n = FTokens.Count(); i < n; ++i) {
            TSQLToken* token = Token(i);
            if (token->Section() == stSelect && SQLOperatorKinds().Contains(token->SQLToken()) &&
                Token(i - 1)->SQLToken() == stFieldName)
                Token(i - 1)->SetSQLToken(stExpression);
        }
}
