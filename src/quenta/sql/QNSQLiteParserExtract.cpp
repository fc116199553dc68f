// The questions the rest of the system asks about one analysed statement, and the unit
// functions that ask them through the parser cache.

#include "platform/db/Exceptions.h"
#include "quenta/sql/QNQuoteTools.h"
#include "quenta/sql/QNSQLiteParser.h"
#include "quenta/sql/QNSQLiteScanner.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace {

QString Normalised(const QString& name) {
    return QuoteObjectIfNeeded(name);
}

// A string literal without its quotes, doubled quotes made single; other texts unchanged.
QString Dequoted(const QString& text) {
    if (text.size() >= 2 && text.startsWith(u'\'') && text.endsWith(u'\''))
        return text.mid(1, text.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
    return text;
}

// An argument as the engine reads it: a string literal or a quoted name without its quotes
// (the engine takes a double-quoted name it cannot resolve as a string), a bare word as written.
QString ArgumentText(const TToken* token) {
    return token->IsIdent() ? UnQuoteIdentifier(token->Value()) : token->Value();
}

bool SameWord(const TToken* token, QStringView word) {
    return !token->IsIdent() && token->View().compare(word, Qt::CaseInsensitive) == 0;
}

// Kinds that begin a column constraint: the constraint before them has ended.
bool StartsColumnConstraint(TSQLTokenType kind) {
    switch (kind) {
    case stConstraint:
    case stPrimaryKey:
    case stNotNull:
    case stNull:
    case stUnique:
    case stCheck:
    case stDefault:
    case stCollate:
    case stReferences:
        return true;
    default:
        return false;
    }
}

// Whether a name as written names the column the engine reports under the raw name: quotes
// removed, ASCII letters folded, nothing else ("[b]" written "\"[b]\"" is not b).
bool SameRawName(const QString& written, const QString& rawName) {
    return FoldAsciiCase(UnQuoteIdentifier(written)) == FoldAsciiCase(rawName);
}

// Walks the column list of a CREATE TABLE: the parenthesis depth, and the column whose
// definition is being read (only a name at depth 1 right after "(" or "," starts one).
class TColumnWalk {
public:
    explicit TColumnWalk(const TSQLParser& parser) : FParser(parser) {}

    // Call once per token, in order; returns the token.
    const TSQLToken* Step(int i) {
        const TSQLToken* token = FParser.Tokens(i);
        FColumnStart = false;
        switch (token->SQLToken()) {
        case stOpenParen:
            ++FDepth;
            break;
        case stCloseParen:
            --FDepth;
            break;
        case stComma:
            if (FDepth == 1)
                FColumn.clear();
            break;
        case stFieldName:
            if (FDepth == 1 && i > 0 &&
                (FParser.Tokens(i - 1)->SQLToken() == stOpenParen ||
                 FParser.Tokens(i - 1)->SQLToken() == stComma)) {
                FColumn = token->Value();
                FColumnStart = true;
            }
            break;
        default:
            break;
        }
        return token;
    }
    int Depth() const { return FDepth; }
    // The column as written; empty in a table constraint.
    const QString& Column() const { return FColumn; }
    // Whether the last token stepped on began a column definition.
    bool ColumnStart() const { return FColumnStart; }

private:
    const TSQLParser& FParser;
    int FDepth = 0;
    QString FColumn;
    bool FColumnStart = false;
};

// Reads the parenthesised name list of a table constraint (PRIMARY KEY (...), UNIQUE (...)):
// the first token of each item is a name, whatever kind the context rules gave it (after
// "a DESC," the next name is no longer recognised as a key field).
class TNameList {
public:
    // Call for each token while Depth() >= 2; returns whether the token began an item.
    bool Step(const TSQLToken* token, int depth) {
        const TSQLTokenType kind = token->SQLToken();
        if (depth == 2 && kind == stComma) {
            FExpectName = true;
            return false;
        }
        if (depth == 2 && FExpectName && kind != stOpenParen && kind != stCloseParen) {
            FExpectName = false;
            return true;
        }
        return false;
    }
    void Open() { FExpectName = true; }

private:
    bool FExpectName = false;
};

QString SortOrderText(TSQLTokenType kind) {
    return kind == stAscending ? QStringLiteral("ASC") : QStringLiteral("DESC");
}

// ---------------------------------------------------------------------------------------------
// The table-driven extractor: most questions walk the tokens once and copy what tokens of given
// kinds say into a record. A table of rules says, per kind, which field gets what and where the
// token must stand; one walk serves them all.

// What a rule takes from its token.
enum class TTake : std::uint8_t {
    Value,      // the text as written
    Unquoted,   // a name without its quotes
    Normalised, // a name quoted only where it needs quotes
    Dequoted,   // a string literal's text
    Argument,   // a function argument as the engine reads it
    Rest,       // the statement's text after the token, trimmed
    Enclosed,   // the text between the first top-level "(" and this token (a ")")
    Set,        // a flag: set
    SaysTemp,   // a flag: whether the merged keyword holds TEMP ("CREATE TEMP VIEW")
};

// Conditions on where a rule's token stands, and the end of the walk.
enum TRuleFlag : unsigned {
    rfFirst = 1,       // only while the field is empty: the first such token wins
    rfStop = 2,        // the walk ends after the token
    rfTopLevel = 4,    // only outside parentheses (a ")" counts as outside)
    rfBeforeParen = 8, // only before the first top-level "("
    rfBeforeMark = 16, // only before the first token of the table's mark kind
    rfLeading = 32,    // only as the statement's first token
};

// One row of a table: the kinds it answers and the field it fills (one of the three).
template <class TRec>
struct TRule {
    TSQLTokenTypes Kinds;
    TTake Take = TTake::Value;
    unsigned Flags = 0;
    QString TRec::*Text = nullptr;
    QStringList TRec::*List = nullptr; // appended to
    bool TRec::*Flag = nullptr;
};

template <class TRec>
TRule<TRec> TextRule(TSQLTokenTypes kinds, QString TRec::*field, TTake take, unsigned flags = 0) {
    return {kinds, take, flags, field, nullptr, nullptr};
}

template <class TRec>
TRule<TRec> ListRule(TSQLTokenTypes kinds, QStringList TRec::*list, TTake take,
                     unsigned flags = 0) {
    return {kinds, take, flags, nullptr, list, nullptr};
}

template <class TRec>
TRule<TRec> FlagRule(TSQLTokenTypes kinds, bool TRec::*flag, TTake take, unsigned flags = 0) {
    return {kinds, take, flags, nullptr, nullptr, flag};
}

// Where the walk stands.
struct TWalkState {
    int Depth = 0; // parentheses open
    int Open = -1; // the 0-based text position after the first top-level "("
    int Mark = -1; // the index of the first token of the mark kind
};

// Where a walk ended: at the table's end kind or a stopping rule (its index), else the token
// count; and the index of the first token of the mark kind (-1 when none).
struct TWalkEnd {
    int End = 0;
    int Mark = -1;
};

// A table: the statements it reads, where its walk starts and ends, and its rules.
template <class TRec>
struct TExtractTable {
    TSQLTokenTypes Commands = {};      // the statements read; empty: any
    TSQLTokenType Section = stUnknown; // only tokens of this clause; stUnknown: all
    TSQLTokenType After = stUnknown;   // rules apply after the first token of this kind
    TSQLTokenType End = stUnknown;     // the walk ends before a token of this kind
    TSQLTokenType Mark = stUnknown;    // see rfBeforeMark
    std::vector<TRule<TRec>> Rules{};
};

template <class TRec>
class TExtractor {
public:
    using TTable = TExtractTable<TRec>;

    explicit TExtractor(TTable table) : FTable(std::move(table)) {
        FRuleOf.fill(-1);
        for (int r = 0; r < int(FTable.Rules.size()); ++r)
            for (int kind = 0; kind < SQLTokenTypeCount; ++kind)
                if (FTable.Rules[r].Kinds.Contains(TSQLTokenType(kind))) {
                    Q_ASSERT(FRuleOf[kind] < 0); // one rule per kind
                    FRuleOf[kind] = std::int8_t(r);
                }
    }

    // Walks the statement once, filling Rec (which the caller has reset); nothing when the
    // statement is not one the table reads.
    std::optional<TWalkEnd> Extract(const TSQLParser& parser, TRec& Rec) const {
        if (FTable.Commands.Count() > 0 && !FTable.Commands.Contains(parser.GetSQLCommand()))
            return std::nullopt;
        TWalkState walk;
        bool started = FTable.After == stUnknown;
        const int n = parser.TokenCount();
        for (int i = 0; i < n; ++i) {
            const TSQLToken* token = parser.Tokens(i);
            const TSQLTokenType kind = token->SQLToken();
            if (FTable.End != stUnknown && kind == FTable.End)
                return TWalkEnd{i, walk.Mark};
            if (kind == stOpenParen) {
                if (walk.Depth == 0 && walk.Open < 0)
                    walk.Open = token->EndPos() - 1;
                ++walk.Depth;
            } else if (kind == stCloseParen) {
                --walk.Depth;
            }
            if (FTable.Section != stUnknown && token->Section() != FTable.Section)
                continue;
            if (!started) {
                started = kind == FTable.After;
                continue;
            }
            if (Apply(parser, i, Rec, walk))
                return TWalkEnd{i, walk.Mark};
            if (FTable.Mark != stUnknown && kind == FTable.Mark && walk.Mark < 0)
                walk.Mark = i;
        }
        return TWalkEnd{n, walk.Mark};
    }

    // Applies the rule of the token's kind, if any and where the token stands allows it;
    // whether the rule ends the walk.
    bool Apply(const TSQLParser& parser, int Index, TRec& Rec,
               const TWalkState& Walk = TWalkState()) const {
        const TSQLToken* token = parser.Tokens(Index);
        const int r = FRuleOf[token->SQLToken()];
        if (r < 0)
            return false;
        const TRule<TRec>& rule = FTable.Rules[r];
        if (((rule.Flags & rfTopLevel) && Walk.Depth != 0) ||
            ((rule.Flags & rfBeforeParen) && Walk.Open >= 0) ||
            ((rule.Flags & rfBeforeMark) && Walk.Mark >= 0) ||
            ((rule.Flags & rfLeading) && Index != 0) ||
            ((rule.Flags & rfFirst) && rule.Text && !(Rec.*rule.Text).isEmpty()) ||
            (rule.Take == TTake::Enclosed && Walk.Open < 0))
            return false;
        if (rule.Flag)
            Rec.*rule.Flag =
                rule.Take == TTake::Set || token->View().contains(u"TEMP", Qt::CaseInsensitive);
        else if (rule.List)
            (Rec.*rule.List).append(Taken(parser, token, rule.Take, Walk));
        else
            Rec.*rule.Text = Taken(parser, token, rule.Take, Walk);
        return rule.Flags & rfStop;
    }

private:
    static QString Taken(const TSQLParser& parser, const TSQLToken* token, TTake take,
                         const TWalkState& walk) {
        switch (take) {
        case TTake::Unquoted:
            return UnQuoteIdentifier(token->Value());
        case TTake::Normalised:
            return Normalised(token->Value());
        case TTake::Dequoted:
            return Dequoted(token->Value());
        case TTake::Argument:
            return ArgumentText(token);
        case TTake::Rest:
            return parser.Text().mid(token->EndPos() - 1).trimmed();
        case TTake::Enclosed:
            return parser.Text().mid(walk.Open, token->StartPos() - 1 - walk.Open);
        default:
            return token->Value();
        }
    }

    TTable FTable;
    std::array<std::int8_t, SQLTokenTypeCount> FRuleOf;
};

// Records of the questions that answer with names.
struct TNameRec {
    QString Name;
};
struct TNamesRec {
    QStringList Names;
};
struct TFullNameRec {
    QString DatabaseName;
    QString TableName;
};
struct TLoadExtensionRec {
    QString FileName;
    QString EntryPoint;
};

// The tables of the questions, made once (Extractors()).
struct TExtractors {
    TExtractors();

    TExtractor<TNameRec> TableName;
    TExtractor<TNamesRec> AllTableNames;
    TExtractor<TFullNameRec> FullTableName;
    TExtractor<TViewDataRec> View;
    TExtractor<TTriggerRec> Trigger;
    TExtractor<TVirtualTableRec> VirtualTable;
    TExtractor<TForeignKeyRec> ForeignKey;
    TExtractor<TNameRec> DatabaseName;
    TExtractor<TNameRec> FileName;
    TExtractor<TNameRec> SavepointName;
    TExtractor<TLoadExtensionRec> LoadExtension;
    TExtractor<TNamesRec> Params;
};

TExtractors::TExtractors()
    // The first table of the FROM clause, normalised.
    : TableName({
          .Section = stFrom,
          .Rules = {TextRule({stTableName}, &TNameRec::Name, TTake::Normalised, rfStop)},
      }),
      // Every table named anywhere, normalised.
      AllTableNames({
          .Rules = {ListRule({stTableName}, &TNamesRec::Names, TTake::Normalised)},
      }),
      // The first table of the FROM clause and the database before it, as written.
      FullTableName({
          .Section = stFrom,
          .Rules = {TextRule({stDatabaseName}, &TFullNameRec::DatabaseName, TTake::Value),
                    TextRule({stTableName}, &TFullNameRec::TableName, TTake::Value, rfStop)},
      }),
      // CREATE VIEW: the name and the SELECT after AS.
      View({
          .Commands = {stCreateView},
          .Rules = {FlagRule({stCreateView}, &TViewDataRec::IsTemporary, TTake::SaysTemp,
                             rfLeading),
                    FlagRule({stTemporary}, &TViewDataRec::IsTemporary, TTake::Set),
                    TextRule({stViewName}, &TViewDataRec::ViewName, TTake::Value, rfFirst),
                    TextRule({stAs}, &TViewDataRec::AsClause, TTake::Rest, rfStop)},
      }),
      // CREATE TRIGGER up to BEGIN; the table and the columns are those before WHEN.
      Trigger({
          .Commands = {stCreateTrigger},
          .End = stBegin,
          .Mark = stWhen,
          .Rules =
              {TextRule({stTriggerName}, &TTriggerRec::TriggerName, TTake::Unquoted),
               TextRule({stBefore, stAfter, stInsteadOf}, &TTriggerRec::WhenClause, TTake::Value),
               TextRule({stDelete, stInsert, stUpdate, stUpdateOf}, &TTriggerRec::DatabaseEvent,
                        TTake::Value),
               TextRule({stForEachRow, stForEachStatement}, &TTriggerRec::ActionFor, TTake::Value),
               TextRule({stWhen}, &TTriggerRec::ActionWhen, TTake::Value, rfBeforeMark),
               TextRule({stDatabaseName}, &TTriggerRec::DatabaseName, TTake::Value, rfBeforeMark),
               TextRule({stTableName}, &TTriggerRec::TableName, TTake::Value, rfBeforeMark),
               ListRule({stFieldName}, &TTriggerRec::Fields, TTake::Unquoted, rfBeforeMark)},
      }),
      // CREATE VIRTUAL TABLE: the names before the module's arguments, and the arguments.
      VirtualTable({
          .Commands = {stCreateVirtualTable},
          .Rules = {TextRule({stDatabaseName}, &TVirtualTableRec::DatabaseName, TTake::Unquoted,
                             rfFirst | rfBeforeParen),
                    TextRule({stTableName}, &TVirtualTableRec::TableName, TTake::Unquoted,
                             rfFirst | rfBeforeParen),
                    TextRule({stModuleName}, &TVirtualTableRec::ModuleName, TTake::Unquoted,
                             rfFirst),
                    TextRule({stCloseParen}, &TVirtualTableRec::ModuleArguments, TTake::Enclosed,
                             rfTopLevel)},
      }),
      // The parts of a foreign key, applied to the key being read (GetForeignKeys keeps which).
      ForeignKey({
          .Rules = {ListRule({stChildFieldName}, &TForeignKeyRec::ChildKey, TTake::Unquoted),
                    TextRule({stParentTableName}, &TForeignKeyRec::ParentTableName,
                             TTake::Unquoted),
                    ListRule({stParentFieldName}, &TForeignKeyRec::ParentKey, TTake::Unquoted),
                    TextRule({stOnDeleteAction}, &TForeignKeyRec::OnDeleteAction, TTake::Value),
                    TextRule({stOnUpdateAction}, &TForeignKeyRec::OnUpdateAction, TTake::Value),
                    TextRule({stMatchName}, &TForeignKeyRec::MatchName, TTake::Value),
                    TextRule({stDeferrable, stNotDeferrable}, &TForeignKeyRec::Deferrable,
                             TTake::Value),
                    TextRule({stInitiallyDeferred, stInitiallyImmediate},
                             &TForeignKeyRec::Initially, TTake::Value)},
      }),
      // ATTACH and DETACH: the database name as written.
      DatabaseName({
          .Commands = {stAttach, stDetach},
          .Rules = {TextRule({stDatabaseName}, &TNameRec::Name, TTake::Value, rfStop)},
      }),
      // ATTACH: the file name without its quotes.
      FileName({
          .Commands = {stAttach},
          .Rules = {TextRule({stFileName}, &TNameRec::Name, TTake::Dequoted, rfStop)},
      }),
      // SAVEPOINT, RELEASE, ROLLBACK TO: the savepoint, normalised.
      SavepointName({
          .Rules = {TextRule({stSavepointName}, &TNameRec::Name, TTake::Normalised, rfStop)},
      }),
      // load_extension(file, entry point): the first of each after the call.
      LoadExtension({
          .After = stLoadExtension,
          .Rules = {TextRule({stFileName}, &TLoadExtensionRec::FileName, TTake::Argument, rfFirst),
                    TextRule({stEntryPoint}, &TLoadExtensionRec::EntryPoint, TTake::Argument,
                             rfFirst)},
      }),
      // The parameters, as written, in order.
      Params({
          .Rules = {ListRule({stParam}, &TNamesRec::Names, TTake::Value)},
      }) {}

const TExtractors& Extractors() {
    static const TExtractors extractors;
    return extractors;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Tables of a statement

QString TSQLParser::GetTableName() const {
    TNameRec rec;
    Extractors().TableName.Extract(*this, rec);
    return rec.Name;
}

void TSQLParser::GetAllTableNames(QStringList& List) const {
    TNamesRec rec;
    Extractors().AllTableNames.Extract(*this, rec);
    List.append(rec.Names);
}

void TSQLParser::GetFullTableName(QString& DatabaseName, QString& TableName) const {
    TFullNameRec rec;
    Extractors().FullTableName.Extract(*this, rec);
    // A database part counts only with the table after it.
    DatabaseName = rec.TableName.isEmpty() ? QString() : rec.DatabaseName;
    TableName = rec.TableName;
}

int TSQLParser::GetTableCount() const {
    int count = 0;
    for (int i = 0, n = TokenCount(); i < n; ++i)
        if (Tokens(i)->SQLToken() == stTableName && Tokens(i)->Section() == stFrom)
            ++count;
    return count;
}

// ---------------------------------------------------------------------------------------------
// CREATE INDEX

namespace {

// The kind of the first token of the given kinds in the definition of an indexed column: its
// tokens after the name up to the next comma of the column list (or the list's end).
const TSQLToken* FindInIndexColumn(const TSQLParser& parser, const QString& fieldName,
                                   const TSQLTokenTypes& kinds, bool rawName) {
    if (parser.GetSQLCommand() != stCreateIndex)
        return nullptr;
    int depth = 0;
    bool inColumn = false;
    for (int i = 0, n = parser.TokenCount(); i < n; ++i) {
        const TSQLToken* token = parser.Tokens(i);
        const TSQLTokenType kind = token->SQLToken();
        if (kind == stOpenParen) {
            ++depth;
            continue;
        }
        if (kind == stCloseParen) {
            if (--depth == 0 && inColumn)
                return nullptr;
            continue;
        }
        // Only the column list of the index, not a partial index's WHERE clause.
        if (token->Section() != stCreateIndex)
            return nullptr;
        if (depth != 1)
            continue;
        if (inColumn) {
            if (kind == stComma)
                return nullptr;
            if (kinds.Contains(kind))
                return token;
        } else if (kind == stFieldName && (rawName ? SameRawName(token->Value(), fieldName)
                                                   : SameObject(token->Value(), fieldName))) {
            inColumn = true;
        }
    }
    return nullptr;
}

bool HasIndexColumn(const TSQLParser& parser, const QString& fieldName) {
    if (parser.GetSQLCommand() != stCreateIndex)
        return false;
    int depth = 0;
    for (int i = 0, n = parser.TokenCount(); i < n; ++i) {
        const TSQLToken* token = parser.Tokens(i);
        const TSQLTokenType kind = token->SQLToken();
        if (kind == stOpenParen)
            ++depth;
        else if (kind == stCloseParen)
            --depth;
        else if (token->Section() != stCreateIndex)
            return false;
        else if (depth == 1 && kind == stFieldName && SameRawName(token->Value(), fieldName))
            return true;
    }
    return false;
}

// The column the engine reports under the raw name fieldName ("[b]" is not b); a text that
// has none is asked for the name taken as quoted text, as callers that quote it expect.
const TSQLToken* FindInIndexColumn(const TSQLParser& parser, const QString& fieldName,
                                   const TSQLTokenTypes& kinds) {
    if (HasIndexColumn(parser, fieldName))
        return FindInIndexColumn(parser, fieldName, kinds, true);
    return FindInIndexColumn(parser, fieldName, kinds, false);
}

} // namespace

QString TSQLParser::GetIndexCollateOption(const QString& FieldName) const {
    const TSQLToken* token = FindInIndexColumn(*this, FieldName, {stCollateOption});
    return token ? token->Value() : QString();
}

QString TSQLParser::GetIndexFieldSortOrder(const QString& FieldName) const {
    const TSQLToken* token = FindInIndexColumn(*this, FieldName, {stAscending, stDescending});
    return token ? SortOrderText(token->SQLToken()) : QString();
}

// ---------------------------------------------------------------------------------------------
// CREATE TABLE: keys and constraints

// Only the PRIMARY KEY constraint counts (SQLite allows one): a column constraint with the
// options written up to the next constraint of that column, or a table constraint with its
// list and the conflict clause after it.
void TSQLParser::GetPrimaryKeyOptions(TPrimaryKeyRec& Key) const {
    Key = TPrimaryKeyRec();
    if (GetSQLCommand() != stCreateTable)
        return;
    enum class TKey { None, Column, Table } key = TKey::None;
    bool keyOpen = false;  // the options still belong to the key constraint
    bool listOpen = false; // inside the table constraint's name list
    bool listDone = false;
    TNameList names;
    QString constraintName; // the name of the constraint being read, until the next one
    TColumnWalk walk(*this);
    for (int i = 0, n = TokenCount(); i < n; ++i) {
        const TSQLToken* token = walk.Step(i);
        const TSQLTokenType kind = token->SQLToken();
        const int depth = walk.Depth();
        if (key == TKey::None) {
            if (depth == 1 && kind == stConstraintName)
                constraintName = UnQuoteIdentifier(token->Value());
            else if (depth == 1 && kind != stPrimaryKey &&
                     (kind == stComma || StartsColumnConstraint(kind)))
                constraintName.clear();
            if (kind == stPrimaryKey && depth == 1) {
                Key.ConstraintName = constraintName;
                keyOpen = true;
                if (walk.Column().isEmpty()) {
                    key = TKey::Table;
                } else {
                    key = TKey::Column;
                    Key.Fields.append({UnQuoteIdentifier(walk.Column()), {}, false, {}});
                }
            }
            if (depth <= 0 && kind == stCloseParen)
                return;
            continue;
        }
        if ((kind == stComma && depth == 1) || depth <= 0)
            return; // the end of the key's column definition or table constraint
        if (key == TKey::Table && !listDone) {
            if (kind == stOpenParen && depth == 2 && !listOpen) {
                listOpen = true;
                names.Open();
                continue;
            }
            if (listOpen) {
                if (depth < 2) {
                    listOpen = false;
                    listDone = true;
                    continue;
                }
                if (names.Step(token, depth)) {
                    Key.Fields.append({UnQuoteIdentifier(token->Value()), {}, false, {}});
                    continue;
                }
                if (depth != 2 || Key.Fields.isEmpty())
                    continue;
                TPrimaryKeyFieldRec& field = Key.Fields.last();
                if (kind == stAscending || kind == stDescending)
                    field.SortOrder = SortOrderText(kind);
                else if (kind == stCollateOption)
                    field.Collate = token->Value();
                else if (kind == stAutoincrement && Key.Fields.size() == 1)
                    field.Autoincrement = true;
                continue;
            }
        }
        if (depth != 1)
            continue;
        if (key == TKey::Column) {
            // The column's collation is the key's, wherever it stands after PRIMARY KEY.
            if (kind == stCollateOption) {
                Key.Fields.last().Collate = token->Value();
                continue;
            }
            if (StartsColumnConstraint(kind))
                keyOpen = false;
            if (!keyOpen)
                continue;
            // After a constraint name the context rules may leave the order a plain word.
            if (kind == stAscending || kind == stDescending)
                Key.Fields.last().SortOrder = SortOrderText(kind);
            else if (SameWord(token, u"ASC") || SameWord(token, u"DESC"))
                Key.Fields.last().SortOrder = token->Value().toUpper();
            else if (kind == stAutoincrement)
                Key.Fields.last().Autoincrement = true;
        }
        if (key == TKey::Table && StartsColumnConstraint(kind))
            keyOpen = false;
        if (keyOpen && kind == stOnConflictClause)
            Key.ConflictClause = token->Value();
    }
}

void TSQLParser::GetUniqueConstraints(TUniqueConstraintRecs& Recs) const {
    Recs.clear();
    if (GetSQLCommand() != stCreateTable)
        return;
    QString constraintName;
    int current = -1;        // the record of the UNIQUE being read
    bool uniqueOpen = false; // its conflict clause may still follow
    bool listOpen = false;
    bool awaitList = false; // a table UNIQUE before its "("
    TNameList names;
    TColumnWalk walk(*this);
    for (int i = 0, n = TokenCount(); i < n; ++i) {
        const TSQLToken* token = walk.Step(i);
        const TSQLTokenType kind = token->SQLToken();
        const int depth = walk.Depth();
        if (depth <= 0 && kind == stCloseParen)
            break;
        if (listOpen) {
            if (depth < 2) {
                listOpen = false;
                continue;
            }
            if (names.Step(token, depth))
                Recs[current].Fields.append(UnQuoteIdentifier(token->Value()));
            continue;
        }
        if (kind == stOpenParen && depth == 2 && awaitList) {
            awaitList = false;
            listOpen = true;
            names.Open();
            continue;
        }
        if (depth != 1)
            continue;
        // A comma of the column list ends the column definition or table constraint.
        if (kind == stComma) {
            current = -1;
            uniqueOpen = false;
            awaitList = false;
            constraintName.clear();
            continue;
        }
        if (kind == stConstraintName) {
            constraintName = UnQuoteIdentifier(token->Value());
            continue;
        }
        if (kind == stUnique) {
            TUniqueConstraintRec rec;
            rec.ConstraintName = constraintName;
            if (!walk.Column().isEmpty())
                rec.Fields.append(UnQuoteIdentifier(walk.Column()));
            else
                awaitList = true;
            Recs.append(rec);
            current = int(Recs.size()) - 1;
            uniqueOpen = true;
            continue;
        }
        if (StartsColumnConstraint(kind))
            uniqueOpen = false;
        if (kind == stOnConflictClause && uniqueOpen && current >= 0)
            Recs[current].ConflictClause = token->Value();
    }
}

void TSQLParser::GetCheckConstraints(TCheckConstraintRecs& Recs) const {
    Recs.clear();
    if (GetSQLCommand() != stCreateTable)
        return;
    QString constraintName;
    for (int i = 0, n = TokenCount(); i < n; ++i) {
        const TSQLToken* token = Tokens(i);
        switch (token->SQLToken()) {
        case stComma:
        case stConstraint:
        case stFieldName:
            constraintName.clear();
            break;
        case stConstraintName:
            constraintName = UnQuoteIdentifier(token->Value());
            break;
        case stCheck: {
            int open = i + 1;
            while (open < n && Tokens(open)->SQLToken() != stOpenParen)
                ++open;
            if (open >= n)
                return;
            int close = open + 1;
            for (int depth = 1; close < n; ++close) {
                const TSQLTokenType kind = Tokens(close)->SQLToken();
                if (kind == stOpenParen)
                    ++depth;
                else if (kind == stCloseParen && --depth == 0)
                    break;
            }
            const int from = Tokens(open)->EndPos() - 1;
            const int to = close < n ? Tokens(close)->StartPos() - 1 : int(FText.size());
            Recs.append({constraintName, FText.mid(from, to - from).trimmed()});
            i = close; // the expression's own names are no columns
            break;
        }
        default:
            break;
        }
    }
}

void TSQLParser::GetForeignKeys(TForeignKeyRecs& Recs) const {
    Recs.clear();
    if (GetSQLCommand() != stCreateTable)
        return;
    const TExtractor<TForeignKeyRec>& keyParts = Extractors().ForeignKey;
    QString constraintName;
    int current = -1;
    TColumnWalk walk(*this);
    for (int i = 0, n = TokenCount(); i < n; ++i) {
        const TSQLToken* token = walk.Step(i);
        const TSQLTokenType kind = token->SQLToken();
        if (kind == stComma && walk.Depth() == 1) {
            constraintName.clear();
            current = -1;
            continue;
        }
        if (kind == stConstraintName) {
            constraintName = UnQuoteIdentifier(token->Value());
            continue;
        }
        if (kind == stForeignKey || (kind == stReferences && !walk.Column().isEmpty() &&
                                     walk.Depth() == 1 && current < 0)) {
            TForeignKeyRec rec;
            rec.ConstraintName = constraintName;
            if (kind == stReferences)
                rec.ChildKey.append(UnQuoteIdentifier(walk.Column()));
            Recs.append(rec);
            current = int(Recs.size()) - 1;
            continue;
        }
        if (current < 0)
            continue;
        keyParts.Apply(*this, i, Recs[current]);
    }
}

void TSQLParser::GetSQLFieldInfo(const QString& FieldName, TSQLFieldRec& Field) const {
    Field = TSQLFieldRec();
    if (GetSQLCommand() != stCreateTable)
        return;
    // The column the engine reports under the raw name; a text that has none is asked for the
    // name taken as quoted text, as callers that quote it expect.
    bool rawName = false;
    {
        TColumnWalk walk(*this);
        for (int i = 0, n = TokenCount(); i < n && !rawName; ++i) {
            walk.Step(i);
            rawName = walk.ColumnStart() && SameRawName(walk.Column(), FieldName);
        }
    }
    bool found = false;
    TColumnWalk walk(*this);
    for (int i = 0, n = TokenCount(); i < n; ++i) {
        const TSQLToken* token = walk.Step(i);
        if (!found) {
            found = walk.ColumnStart() && (rawName ? SameRawName(walk.Column(), FieldName)
                                                   : SameObject(walk.Column(), FieldName));
            continue;
        }
        if (walk.Depth() <= 0 || (walk.Depth() == 1 && token->SQLToken() == stComma))
            return;
        if (walk.Depth() != 1)
            continue; // a CHECK or DEFAULT expression
        switch (token->SQLToken()) {
        case stNotNull:
            Field.NotNull = true;
            if (i + 2 < n && Tokens(i + 1)->SQLToken() == stOnConflict &&
                Tokens(i + 2)->SQLToken() == stOnConflictClause)
                Field.NotNullConflictClause = Tokens(i + 2)->Value();
            break;
        case stCollateOption:
            Field.Collate = token->Value();
            break;
        default:
            break;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Views, triggers, virtual tables

void TSQLParser::GetViewRec(TViewDataRec& View) const {
    View = TViewDataRec();
    Extractors().View.Extract(*this, View);
}

void TSQLParser::GetTriggerRec(TTriggerRec& Trigger) const {
    Trigger = TTriggerRec();
    const std::optional<TWalkEnd> walk = Extractors().Trigger.Extract(*this, Trigger);
    if (!walk)
        return;
    const int n = TokenCount();
    const int begin = walk->End; // n when there is no BEGIN
    if (walk->Mark >= 0) {
        const int from = Tokens(walk->Mark)->EndPos() - 1;
        const int to = begin < n ? Tokens(begin)->StartPos() - 1 : int(FText.size());
        Trigger.WhenExpression = FText.mid(from, to - from).trimmed();
    }
    if (begin < n)
        for (int j = begin + 1; j < n; ++j)
            if (Tokens(j)->SQLToken() == stEnd) {
                Trigger.TriggerAction = FText.mid(Tokens(begin)->StartPos() - 1).trimmed();
                break;
            }
}

void TSQLParser::GetVirtualTableRec(TVirtualTableRec& VTab) const {
    VTab = TVirtualTableRec();
    Extractors().VirtualTable.Extract(*this, VTab);
}

// ---------------------------------------------------------------------------------------------
// Names of other statements

QString TSQLParser::GetDatabaseName() const {
    TNameRec rec;
    Extractors().DatabaseName.Extract(*this, rec);
    return rec.Name;
}

QString TSQLParser::GetFileName() const {
    TNameRec rec;
    Extractors().FileName.Extract(*this, rec);
    return rec.Name;
}

namespace {

QString ReplaceFirst(const TSQLParser& parser, TSQLTokenType kind, const QString& newText) {
    if (parser.GetSQLCommand() != stCreateTrigger)
        return {};
    for (int i = 0, n = parser.TokenCount(); i < n; ++i) {
        const TSQLToken* token = parser.Tokens(i);
        if (token->SQLToken() == kind) {
            QString result = parser.Text();
            return result.replace(token->StartPos() - 1, token->Size(), newText);
        }
    }
    return {};
}

} // namespace

QString TSQLParser::ReplaceTableNameInTrigger(const QString& NewTableName) const {
    return ReplaceFirst(*this, stTableName, NewTableName);
}

QString TSQLParser::ReplaceTriggerName(const QString& NewTriggerName) const {
    return ReplaceFirst(*this, stTriggerName, NewTriggerName);
}

QString TSQLParser::GetSavepointName() const {
    TNameRec rec;
    Extractors().SavepointName.Extract(*this, rec);
    return rec.Name;
}

void TSQLParser::GetLoadExtensionParams(QString& FileName, QString& EntryPoint) const {
    TLoadExtensionRec rec;
    Extractors().LoadExtension.Extract(*this, rec);
    FileName = rec.FileName;
    EntryPoint = rec.EntryPoint;
}

// ---------------------------------------------------------------------------------------------
// Kinds present

bool TSQLParser::HasOrderBy() const {
    return SQLContains({stOrderBy});
}

bool TSQLParser::HasSubquery() const {
    int selects = 0;
    for (int i = 0, n = TokenCount(); i < n; ++i)
        if (Tokens(i)->SQLToken() == stSelect && ++selects >= 2)
            return true;
    return false;
}

bool TSQLParser::SQLContains(const TSQLTokenTypes& Kinds) const {
    for (int i = 0, n = TokenCount(); i < n; ++i)
        if (Kinds.Contains(Tokens(i)->SQLToken()))
            return true;
    return false;
}

void TSQLParser::GetParams(QStringList& List) const {
    TNamesRec rec;
    Extractors().Params.Extract(*this, rec);
    List.append(rec.Names);
}

// ---------------------------------------------------------------------------------------------
// SELECT

namespace {

// An alias belongs to the table or column just read; one without it, or a second one, breaks
// the analyser's own rules.
template <class TRec>
void GiveAlias(QList<TRec>& recs, QString TRec::*alias, const QString& value,
               const QString& failure) {
    if (recs.isEmpty() || !(recs.last().*alias).isEmpty())
        throw EAssertionFailed(failure);
    recs.last().*alias = value;
}

} // namespace

void TSQLParser::GetTableInfo(QList<TTableInfoRec>& TableInfoRecs) const {
    TableInfoRecs.clear();
    if (GetSQLCommand() != stSelect)
        return;
    QString database;
    bool onPart = false;
    for (int i = 0, n = TokenCount(); i < n; ++i) {
        const TSQLToken* token = Tokens(i);
        if (token->Section() != stFrom)
            continue;
        switch (token->SQLToken()) {
        case stComma:
        case stJoin:
            database.clear();
            onPart = false;
            break;
        case stDatabaseName:
            database = Normalised(token->Value());
            break;
        case stOn:
            onPart = true;
            break;
        case stTableName:
            if (!onPart) {
                TTableInfoRec rec;
                rec.DatabaseName = database;
                rec.TableName = Normalised(token->Value());
                TableInfoRecs.append(rec);
            }
            break;
        case stTableAlias:
            if (onPart)
                break;
            GiveAlias(TableInfoRecs, &TTableInfoRec::TableAlias, Normalised(token->Value()),
                      QStringLiteral("table alias without a table: ") + token->Value());
            break;
        default:
            break;
        }
    }
}

void TSQLParser::GetFieldInfo(QList<TFieldInfoRec>& FieldInfoRecs,
                              QList<TTableInfoRec>& TableInfoRecs) const {
    FieldInfoRecs.clear();
    GetTableInfo(TableInfoRecs);
    if (GetSQLCommand() != stSelect)
        return;

    // The source a column qualified by [database.]table refers to; -1 when none.
    auto sourceOf = [&TableInfoRecs](const QString& database, const QString& table) {
        if (TableInfoRecs.size() == 1)
            return 0;
        if (table.isEmpty())
            return -1;
        if (database.isEmpty()) {
            for (int t = 0; t < TableInfoRecs.size(); ++t)
                if (TableInfoRecs[t].TableAlias.compare(table, Qt::CaseInsensitive) == 0)
                    return t;
            for (int t = 0; t < TableInfoRecs.size(); ++t)
                if (TableInfoRecs[t].TableName.compare(table, Qt::CaseInsensitive) == 0)
                    return t;
        }
        for (int t = 0; t < TableInfoRecs.size(); ++t)
            if (TableInfoRecs[t].TableName.compare(table, Qt::CaseInsensitive) == 0 &&
                TableInfoRecs[t].DatabaseName.compare(database, Qt::CaseInsensitive) == 0)
                return t;
        return -1;
    };

    QString database, table;
    int depth = 0;
    auto addField = [&](const QString& name) {
        TFieldInfoRec rec;
        rec.FieldName = name;
        rec.TableIndex = sourceOf(database, table);
        FieldInfoRecs.append(rec);
    };
    int selects = 0;
    for (int i = 0, n = TokenCount(); i < n; ++i) {
        const TSQLToken* token = Tokens(i);
        const TSQLTokenType kind = token->SQLToken();
        if ((kind == stFrom && depth == 0) || (kind == stSelect && ++selects == 2))
            break;
        if (kind == stOpenParen)
            ++depth;
        else if (kind == stCloseParen)
            --depth;
        if (depth != 0)
            continue;
        switch (kind) {
        case stComma:
            database.clear();
            table.clear();
            break;
        case stDatabaseName:
            database = Normalised(token->Value());
            break;
        case stTableName:
            table = Normalised(token->Value());
            break;
        case stAllFields:
            addField(QStringLiteral("*"));
            break;
        case stFieldName:
            addField(UnQuoteIdentifier(token->Value()));
            break;
        case stFieldAlias:
            GiveAlias(FieldInfoRecs, &TFieldInfoRec::FieldAlias, UnQuoteIdentifier(token->Value()),
                      QStringLiteral("column alias without a column: ") + token->Value());
            break;
        default:
            break;
        }
    }
}

// A SELECT whose rows are table rows as they are: one table, plain columns, no grouping.
bool TSQLParser::IsSimpleSelect() const {
    if (GetSQLCommand() != stSelect)
        return false;
    static const TSQLTokenTypes Plain{stAllFields,  stAs,        stComma, stDatabaseName, stDot,
                                      stFieldAlias, stFieldName, stFrom,  stTableName};
    // Rows made of groups: an edit would land on an arbitrary row of the group.
    static const TSQLTokenTypes Grouping{stUnion, stGroupBy, stHaving, stDistinct};
    static const TSQLTokenTypes Aggregates{stAvg, stCount, stMax, stMin, stSum, stTotal};
    int depth = 0;
    for (int i = 0, n = TokenCount(); i < n; ++i) {
        const TSQLToken* token = Tokens(i);
        const TSQLTokenType kind = token->SQLToken();
        if (kind == stUnion)
            return false;
        if (kind == stOpenParen)
            ++depth;
        else if (kind == stCloseParen)
            --depth;
        if (depth == 0 && Grouping.Contains(kind))
            return false;
        if (depth == 0 && Aggregates.Contains(kind) && i + 1 < n &&
            Tokens(i + 1)->SQLToken() == stOpenParen)
            return false;
        if ((token->Section() == stSelect || token->Section() == stFrom) && !Plain.Contains(kind) &&
            !(i == 0 && kind == stSelect))
            return false;
    }
    return true;
}

QString TSQLParser::GetSelectClause() const {
    if (GetSQLCommand() != stSelect)
        return {};
    int last = -1;
    for (int i = 0, n = TokenCount(); i < n; ++i) {
        if (Tokens(i)->Section() == stSelect)
            last = i;
        else if (last >= 0)
            break;
    }
    return last < 0 ? QString() : FText.left(Tokens(last)->EndPos() - 1);
}

namespace {

constexpr int NoOrderBy = -1;
constexpr int OtherOrderBy = -2;

// The index of the ORDER BY of a single SELECT; NoOrderBy without one; OtherOrderBy for a
// compound or nested SELECT, a second ORDER BY, or (with refuseLimit) a LIMIT or OFFSET.
int FindOrderBy(const TSQLParser& parser, bool refuseLimit) {
    int orderBy = NoOrderBy;
    for (int i = 0, n = parser.TokenCount(); i < n; ++i) {
        const TSQLTokenType kind = parser.Tokens(i)->SQLToken();
        if ((kind == stSelect && i > 0) || (refuseLimit && (kind == stLimit || kind == stOffset)))
            return OtherOrderBy;
        if (kind == stOrderBy) {
            if (orderBy >= 0)
                return OtherOrderBy;
            orderBy = i;
        }
    }
    return orderBy;
}

} // namespace

QString TSQLParser::StripOrderBy() const {
    if (GetSQLCommand() != stSelect)
        return FText;
    const int n = TokenCount();
    const int orderBy = FindOrderBy(*this, false);
    if (orderBy < 0)
        return FText;
    static const TSQLTokenTypes Sorting{stAscending, stDescending, stComma,
                                        stDot,       stFieldName,  stTableName};
    int tail = -1; // the LIMIT or OFFSET after the ORDER BY
    for (int i = orderBy + 1; i < n && tail < 0; ++i) {
        const TSQLTokenType kind = Tokens(i)->SQLToken();
        if (kind == stLimit || kind == stOffset)
            tail = i;
        else if (!Sorting.Contains(kind))
            return FText;
    }
    QString result = FText.left(Tokens(orderBy)->StartPos() - 1).trimmed();
    if (tail >= 0)
        result += u' ' + FText.mid(Tokens(tail)->StartPos() - 1).trimmed();
    return result;
}

bool TSQLParser::GetOrderByTerms(QList<TOrderByTerm>& Terms, QString& Head) const {
    Terms.clear();
    Head = FText.trimmed();
    if (GetSQLCommand() != stSelect)
        return false;
    const int n = TokenCount();
    const int orderBy = FindOrderBy(*this, true);
    if (orderBy == NoOrderBy)
        return true;
    if (orderBy < 0)
        return false;
    // Each term: name (. name)* then ASC or DESC, terms separated by commas.
    QStringList parts;
    TOrderByTerm term;
    bool expectName = true;
    const auto finish = [&] {
        if (parts.isEmpty())
            return false;
        term.Column = parts.takeLast();
        term.Qualifier = parts.join(QLatin1Char('.'));
        Terms.append(term);
        parts.clear();
        term = TOrderByTerm();
        return true;
    };
    for (int i = orderBy + 1; i < n; ++i) {
        const TSQLToken* token = Tokens(i);
        const TSQLTokenType kind = token->SQLToken();
        // A name after "DESC ," or "ASC ," is left unclassified by the analyser: a bare word
        // there is a name as well.
        const bool bareWord = kind == stUnknown && token->TokenType() == ttUnknown;
        if (kind == stTableName || kind == stFieldName || kind == stDatabaseName || bareWord) {
            if (!expectName)
                return false;
            parts.append(token->Value());
            expectName = false;
        } else if (kind == stDot && !expectName) {
            expectName = true;
        } else if ((kind == stAscending || kind == stDescending) && !expectName &&
                   !parts.isEmpty()) {
            term.Descending = kind == stDescending;
        } else if (kind == stComma && !expectName) {
            if (!finish())
                return false;
            expectName = true;
        } else {
            return false;
        }
    }
    if (expectName || !finish())
        return false;
    Head = FText.left(Tokens(orderBy)->StartPos() - 1).trimmed();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Filters

// A client-side filter made ready for SQL: TRUE and FALSE as numbers, "= NULL" and "<> NULL"
// as IS tests. Empty when the filter names one of the excluded columns.
QString TSQLParser::FixFilterExpression(const QStringList& ExcludedFieldNames) const {
    QString result = FText;
    const int n = TokenCount();
    // Backwards, so that the positions of earlier tokens stay valid.
    for (int i = n - 1; i >= 0; --i) {
        const TSQLToken* token = Tokens(i);
        if (token->TokenType() != ttLiteral &&
            ContainsIdentifier(ExcludedFieldNames, token->Value()))
            return {};
        QString replacement;
        if (SameWord(token, u"TRUE"))
            replacement = QStringLiteral("(not 0)");
        else if (SameWord(token, u"FALSE"))
            replacement = QStringLiteral("0");
        else if (i + 1 < n && SameWord(Tokens(i + 1), u"NULL") &&
                 (token->View() == u"=" || token->View() == u"<>")) {
            // The filter language reads "!=" as "<>"; the scanner gives the "!" as a token of
            // its own or as the last character of the name before it.
            const TSQLToken* bang = i > 0 ? Tokens(i - 1) : nullptr;
            const bool bangEquals = token->View() == u"=" && bang && bang->View().endsWith(u'!') &&
                                    bang->EndPos() == token->StartPos();
            const int start = bangEquals ? bang->EndPos() - 2 : token->StartPos() - 1;
            replacement = token->View() == u"=" && !bangEquals ? QStringLiteral("IS")
                                                               : QStringLiteral("IS NOT");
            // Spaced, so that "a=NULL" does not run the words together.
            if (start > 0 && !result.at(start - 1).isSpace())
                replacement.prepend(u' ');
            if (!result.at(token->EndPos() - 1).isSpace())
                replacement.append(u' ');
            result.replace(start, token->EndPos() - 1 - start, replacement);
            if (bangEquals && bang->View().size() == 1)
                --i;
            continue;
        } else {
            continue;
        }
        result.replace(token->StartPos() - 1, token->Size(), replacement);
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Unit functions

namespace {

// The kind of a statement whose first word alone settles it (INSERT, UPDATE, DELETE, REPLACE,
// SELECT), found without analysing the rest: scripts and batches run row statements by the
// thousand, and analysing each whole text costs more than the engine's own parse. Blanks,
// comments and words are those of the tokenizer's scan; anything else (a quoted first word,
// WITH, an unfinished comment, a NUL) is left to the analyser. Over UTF-16 units or UTF-8
// bytes: every character it acts on is ASCII, and a word holding any other never matches.
template <class Char>
std::optional<TSQLTokenType> LeadingWordCommand(const Char* sql, qsizetype n) {
    using namespace sqlscan;
    qsizetype i = 0;
    for (;;) {
        while (i < n && IsBlank(sql[i]))
            ++i;
        if (i + 1 < n && sql[i] == u'-' && sql[i + 1] == u'-') {
            while (i < n && !EndsLineComment(sql[i]))
                ++i;
            if (i < n && sql[i] == 0)
                return std::nullopt;
            continue;
        }
        if (i + 1 < n && sql[i] == u'/' && sql[i + 1] == u'*') {
            // A NUL before the comment closes leaves it unfinished.
            i += 2;
            while (i + 1 < n && sql[i] != 0 && !(sql[i] == u'*' && sql[i + 1] == u'/'))
                ++i;
            if (i + 1 >= n || sql[i] == 0)
                return std::nullopt;
            i += 2;
            continue;
        }
        break;
    }
    const qsizetype start = i;
    while (i < n && ContinuesWord(sql[i]))
        ++i;
    const qsizetype length = i - start;
    static constexpr std::pair<std::u16string_view, TSQLTokenType> kinds[] = {
        {u"INSERT", stInsert},
        {u"UPDATE", stUpdate},
        {u"DELETE", stDelete},
        {u"REPLACE", stReplace},
        {u"SELECT", stSelect}};
    for (const auto& [keyword, kind] : kinds)
        if (std::size_t(length) == keyword.size() &&
            std::equal(keyword.begin(), keyword.end(), sql + start,
                       [](char16_t k, Char c) { return AsciiUpper(c) == k; }))
            return kind;
    return std::nullopt;
}

std::optional<TSQLTokenType> LeadingWordCommand(QStringView sql) {
    return LeadingWordCommand(reinterpret_cast<const char16_t*>(sql.utf16()), sql.size());
}

} // namespace

TSQLTokenType GetSQLCommand(const QString& SQL) {
    if (const std::optional<TSQLTokenType> kind = LeadingWordCommand(SQL))
        return *kind;
    return GetParser(SQL)->GetSQLCommand();
}

TSQLTokenType GetSQLCommand(QStringView SQL) {
    if (const std::optional<TSQLTokenType> kind = LeadingWordCommand(SQL))
        return *kind;
    return GetParser(SQL.toString())->GetSQLCommand();
}

TSQLTokenType GetSQLCommandUtf8(QByteArrayView Utf8) {
    if (const std::optional<TSQLTokenType> kind =
            LeadingWordCommand(reinterpret_cast<const uchar*>(Utf8.data()), Utf8.size()))
        return *kind;
    return GetParser(QString::fromUtf8(Utf8))->GetSQLCommand();
}

namespace {

// Whether the text holds the letters of VIRTUAL in a row, in any ASCII case: keywords are
// read with ASCII letters folded, so no text without them starts with that keyword.
bool HoldsVirtual(QStringView sql) {
    static constexpr char16_t word[] = u"VIRTUAL";
    constexpr qsizetype length = 7;
    const auto holdsAt = [&](qsizetype i) {
        if (i + length > sql.size())
            return false;
        qsizetype k = 1;
        while (k < length && sqlscan::AsciiUpper(sql[i + k].unicode()) == word[k])
            ++k;
        return k == length;
    };
    // Only where a V stands can the word start: the two letter cases are looked for with
    // the fast single-character search, most texts holding few of them.
    qsizetype lower = sql.indexOf(u'v'), upper = sql.indexOf(u'V');
    while (lower >= 0 || upper >= 0) {
        const qsizetype at = lower < 0 ? upper : upper < 0 ? lower : std::min(lower, upper);
        if (holdsAt(at))
            return true;
        if (at == lower)
            lower = sql.indexOf(u'v', at + 1);
        else
            upper = sql.indexOf(u'V', at + 1);
    }
    return false;
}

} // namespace

bool IsCreateVirtualTable(const QString& SQL) {
    return HoldsVirtual(SQL) && GetSQLCommand(SQL) == stCreateVirtualTable;
}

QString GetTableNameFromSQL(const QString& SQL) {
    return GetParser(SQL)->GetTableName();
}

void GetAllTableNamesFromSQL(const QString& SQL, QStringList& List) {
    GetParser(SQL)->GetAllTableNames(List);
}

void GetFullTableNameFromSQL(const QString& SQL, QString& DatabaseName, QString& TableName) {
    GetParser(SQL)->GetFullTableName(DatabaseName, TableName);
}

int GetTableCountFromSQL(const QString& SQL) {
    return GetParser(SQL)->GetTableCount();
}

QString GetIndexCollateOption(const QString& SQL, const QString& FieldName) {
    return GetParser(SQL)->GetIndexCollateOption(FieldName);
}

QString GetIndexFieldSortOrder(const QString& SQL, const QString& FieldName) {
    return GetParser(SQL)->GetIndexFieldSortOrder(FieldName);
}

void GetPrimaryKeyOptions(const QString& SQL, TPrimaryKeyRec& Key) {
    GetParser(SQL)->GetPrimaryKeyOptions(Key);
}

void GetUniqueConstraints(const QString& SQL, TUniqueConstraintRecs& Recs) {
    GetParser(SQL)->GetUniqueConstraints(Recs);
}

void GetCheckConstraints(const QString& SQL, TCheckConstraintRecs& Recs) {
    GetParser(SQL)->GetCheckConstraints(Recs);
}

void GetForeignKeys(const QString& SQL, TForeignKeyRecs& Recs) {
    GetParser(SQL)->GetForeignKeys(Recs);
}

void GetSQLFieldInfo(const QString& SQL, const QString& FieldName, TSQLFieldRec& Field) {
    GetParser(SQL)->GetSQLFieldInfo(FieldName, Field);
}

void GetViewRec(const QString& SQL, TViewDataRec& View) {
    GetParser(SQL)->GetViewRec(View);
}

void GetTriggerRec(const QString& SQL, TTriggerRec& Trigger) {
    GetParser(SQL)->GetTriggerRec(Trigger);
}

void GetVirtualTableRec(const QString& SQL, TVirtualTableRec& VTab) {
    GetParser(SQL)->GetVirtualTableRec(VTab);
}

QString GetDatabaseNameFromSQL(const QString& SQL) {
    return GetParser(SQL)->GetDatabaseName();
}

QString GetFileNameFromSQL(const QString& SQL) {
    return GetParser(SQL)->GetFileName();
}

QString ReplaceTableNameInTrigger(const QString& SQL, const QString& NewTableName) {
    return GetParser(SQL)->ReplaceTableNameInTrigger(NewTableName);
}

QString ReplaceTriggerName(const QString& SQL, const QString& NewTriggerName) {
    return GetParser(SQL)->ReplaceTriggerName(NewTriggerName);
}

bool HasOrderBy(const QString& SQL) {
    return GetParser(SQL)->HasOrderBy();
}

bool HasSubquery(const QString& SQL) {
    return GetParser(SQL)->HasSubquery();
}

bool SQLContains(const QString& SQL, const TSQLTokenTypes& Kinds) {
    return GetParser(SQL)->SQLContains(Kinds);
}

void GetFieldInfoFromSQL(const QString& SQL, QList<TFieldInfoRec>& FieldInfoRecs,
                         QList<TTableInfoRec>& TableInfoRecs) {
    GetParser(SQL)->GetFieldInfo(FieldInfoRecs, TableInfoRecs);
}

QString FixFilterExpression(const QString& SQL, const QStringList& ExcludedFieldNames) {
    return GetParser(SQL)->FixFilterExpression(ExcludedFieldNames);
}

QString GetSavepointName(const QString& SQL) {
    return GetParser(SQL)->GetSavepointName();
}

void GetLoadExtensionParams(const QString& SQL, QString& FileName, QString& EntryPoint) {
    GetParser(SQL)->GetLoadExtensionParams(FileName, EntryPoint);
}

bool IsSimpleSelect(const QString& SQL) {
    return GetParser(SQL)->IsSimpleSelect();
}

QString GetSelectClause(const QString& SQL) {
    return GetParser(SQL)->GetSelectClause();
}

bool GetOrderByTerms(const QString& SQL, QList<TOrderByTerm>& Terms, QString& Head) {
    return GetParser(SQL)->GetOrderByTerms(Terms, Head);
}

// --- statement texts rebuilt from analysed parts ---

QString BuildTriggerSQL(const TTriggerRec& trigger, bool temporary) {
    // The trigger's and the columns' names come unquoted from the parser: raw names. The
    // database part is as written (or a raw name from the caller).
    QString name = QuoteRawIdentifier(trigger.TriggerName);
    if (!temporary && !trigger.DatabaseName.isEmpty())
        name = QuoteIdentifier(trigger.DatabaseName) + QLatin1Char('.') + name;
    QStringList lines;
    lines << QStringLiteral("CREATE ") + (temporary ? QStringLiteral("TEMPORARY ") : QString()) +
                 QStringLiteral("TRIGGER ") + name;
    QString event;
    if (!trigger.WhenClause.isEmpty())
        event = trigger.WhenClause + QLatin1Char(' ');
    event += trigger.DatabaseEvent;
    if (trigger.DatabaseEvent.compare(QLatin1String("UPDATE OF"), Qt::CaseInsensitive) == 0) {
        QStringList fields;
        for (const QString& field : trigger.Fields)
            fields << QuoteRawIdentifier(field);
        event += QLatin1Char(' ') + fields.join(QStringLiteral(", "));
    }
    lines << event;
    lines << QStringLiteral("ON ") + QuoteObject(trigger.TableName);
    if (!trigger.ActionFor.isEmpty())
        lines << trigger.ActionFor;
    if (!trigger.ActionWhen.isEmpty())
        lines << trigger.ActionWhen + QLatin1Char(' ') + trigger.WhenExpression;
    lines << trigger.TriggerAction;
    return lines.join(QStringLiteral("\r\n"));
}

bool IsAutoIndex(const QString& tableName, const QString& indexName) {
    // Callers pass qualified or quoted names as well as raw ones (a raw name may hold a dot):
    // the names as given and their object parts are both tried. Only the engine makes
    // names that begin with "sqlite_", so no user index can match by accident.
    QString databaseName, table, index;
    ParseObject(tableName, databaseName, table);
    ParseObject(indexName, databaseName, index);
    for (const QString& t : {tableName, table}) {
        const QString prefix = QStringLiteral("sqlite_autoindex_") + t + QLatin1Char('_');
        for (const QString& i : {indexName, index})
            if (i.startsWith(prefix, Qt::CaseSensitive))
                return true;
    }
    return false;
}
