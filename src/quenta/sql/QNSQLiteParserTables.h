#pragma once

// The analyser's word lists and context rules, kept as data so that each row can be read
// against the rules it implements.

#include "quenta/sql/QNSQLiteParser.h"

#include <QStringView>

#include <span>
#include <vector>

// A context rule for CheckPattern: stUnknown means "any"; NextIsDot asks that the next token be
// a "."; NamesOnly restricts the rule to tokens no keyword has named (still stUnknown or
// stLiteral). Table E names only tokens still stUnknown; its rows with Literals name a string
// literal as well.
struct TSQLPattern {
    TSQLTokenType Command;
    TSQLTokenType Section;
    TSQLTokenType PrevPrevToken;
    TSQLTokenType PrevToken;
    bool NextIsDot;
    TSQLTokenType Result;
    bool NamesOnly = false;
    bool Literals = false;
};

// Several words merged into one token of a kind.
struct TSQLPhrase {
    std::vector<QStringView> Words;
    TSQLTokenType Kind;
};

// One word giving a kind.
struct TSQLKeyword {
    QStringView Word;
    TSQLTokenType Kind;
};

namespace sqlparser {

extern const std::vector<QStringView> IfNotExists;
// Tried in this order before any single word.
extern const std::vector<TSQLPhrase> Phrases;
extern const std::vector<TSQLKeyword> Keywords;
// Operator words that give stOperator.
extern const std::vector<QStringView> OperatorWords;

// The rules of steps A (first success), B, C, D (all, in order) and E (first success, for
// tokens still stUnknown, and for string literals the rows with Literals).
extern const std::span<const TSQLPattern> RulesA;
extern const std::span<const TSQLPattern> RulesB;
extern const std::span<const TSQLPattern> RulesC;
extern const std::span<const TSQLPattern> RulesD;
extern const std::span<const TSQLPattern> RulesE;

// Kinds whose own word C's column rules must not rename.
extern const TSQLTokenTypes ConstraintStarts;

} // namespace sqlparser
