#pragma once

// The SQL reader of the query builder: one SELECT statement into the query model. It reads the
// core tokenizer's tokens recursively, tracking parentheses and CASE ... END; every expression
// is kept as a slice of the original text. What it cannot place is refused, naming the
// construct, so the builder never holds a statement that would be written back differently.

#include "platform/db/Exceptions.h"
#include "querybuilder/QBQuery.h"

#include <optional>

// A statement (or an expression) the builder cannot hold; the message names the construct.
class EQBUnsupported : public Exception {
public:
    using Exception::Exception;
};

namespace QBSQLReader {

// Reads one SELECT statement (a trailing semicolon is allowed). Comments between clauses are
// dropped; comments inside an expression stay in its text.
TQBQuery Read(const QString& SQL);

// Reads one expression as the column grid takes it: exactly one expression, no alias.
TQBExpression ReadExpression(const QString& Text);

// Reads a condition (for the grid's criteria): one expression, split into its top-level AND
// terms unless an OR stands at the top level too.
std::vector<TQBCondition> ReadCondition(const QString& Text);

// Whether an expression has an OR outside parentheses and CASE: joined to other terms with
// AND it needs parentheses to stay one term.
bool HasTopLevelOr(const QString& Expression);

// Whether a text's first tokens are exactly those of Expression; the rest of the text from
// its first token after them (empty when nothing follows), else none. The grid shows a
// condition on an item's expression as that rest.
std::optional<QString> RestAfterExpression(const QString& Text, const QString& Expression);

} // namespace QBSQLReader
