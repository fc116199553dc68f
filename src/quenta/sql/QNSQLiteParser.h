#pragma once

// The SQL tokenizer and the statement analyser built on it. The tokenizer cuts a text into
// tokens with their positions; the analyser gives each token its kind and the clause it stands
// in, and the statement its kind. Both work lazily: nothing is computed until a token or the
// token count is first asked for, and the result is kept until the text changes.

#include "quenta/sql/QNSQLiteParserInfo.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

// The lexical class the tokenizer gives a token.
enum TTokenType : std::uint8_t {
    ttUnknown,
    ttPredicate,
    ttNumber,
    ttComma,
    ttDot,
    ttOpenParen,
    ttCloseParen,
    ttSemicolon,
    ttParam,
    ttLiteral
};

// The kind the analyser gives a token. The order defines the ordinals that sets of kinds are
// built on, so new kinds never go in between.
// clang-format off
enum TSQLTokenType : std::uint8_t {
    stUnknown, stAbort, stAction, stAdd, stAddColumn, stAfter, stAllFields, stAll,
    stAlter, stAlterTable, stAnalyze, stAnd, stAs, stAscending, stAttach,
    stAutoincrement, stAvg, stBefore, stBegin, stBetween, stBy, stCascade, stCase,
    stCast, stCheck, stCheckExpr, stChildFieldName, stCloseParen, stCollate,
    stCollateOption, stColumn, stComma, stCommit, stConflict, stConstraint,
    stConstraintName, stCount, stCreate, stCreateIndex, stCreateTable, stCreateTrigger,
    stCreateView, stCreateVirtualTable, stCross, stCURRENT_DATE, stCURRENT_TIME,
    stCURRENT_TIMESTAMP, stDatabase, stDatabaseName, stDefault, stDefaultValue,
    stDefaultValues, stDeferrable, stDeferred, stDelete, stDescending, stDetach,
    stDistinct, stDot, stDrop, stDropIndex, stDropTable, stDropTrigger, stDropView,
    stEach, stElse, stEnd, stEntryPoint, stEscape, stExcept, stExclusive, stExists,
    stExplain, stExpression, stFail, stFieldAlias, stFieldName, stFieldPrecision,
    stFieldSize, stFieldType, stFileName, stFor, stForEachRow, stForEachStatement,
    stForeign, stForeignKey, stForUpdate, stFrom, stFull, stGlob, stGroup, stGroupBy,
    stHaving, stIf, stIfExists, stIfNotExists, stIgnore, stImmediate, stIn, stIndex,
    stIndexed, stIndexedBy, stIndexName, stInitially, stInitiallyDeferred,
    stInitiallyImmediate, stInner, stInsert, stInstead, stInsteadOf, stIntersect,
    stInto, stIs, stIsNotNull, stIsNull, stJoin, stKey, stLeft, stLike, stLimit,
    stLiteral, stLoadExtension, stMatch, stMatchName, stMax, stMin, stModuleName,
    stModuleArgument, stNatural, stNo, stNoAction, stNot, stNotDeferrable, stNotIndexed,
    stNotNull, stNull, stNumber, stOf, stOffset, stOn, stOnConflict, stOnConflictClause,
    stOnDelete, stOnDeleteAction, stOnUpdate, stOnUpdateAction, stOpenParen, stOperator,
    stOr, stOrder, stOrderBy, stOuter, stParam, stParentFieldName, stParentTableName,
    stPlan, stPragma, stPragmaName, stPredicate, stPrimary, stPrimaryKey,
    stPrimaryKeyFieldName, stQuery, stQueryPlan, stRaise, stReferences, stRegexp,
    stReindex, stRelease, stRename, stRenameTo, stReplace, stRestrict, stRight,
    stRollback, stRow, stSavepoint, stSavepointName, stSelect, stSemicolon, stSet,
    stSetDefault, stSetNull, stSum, stTable, stTableAlias, stTableName, stTemp,
    stTemporary, stThen, stTo, stTotal, stTransaction, stTrigger, stTriggerName,
    stUnion, stUnique, stUniqueFieldName, stUpdate, stUpdateOf, stUsing, stVacuum,
    stValue, stValues, stView, stViewName, stVirtual, stWhen, stWhere,
};
// clang-format on

constexpr int SQLTokenTypeCount = stWhere + 1;
static_assert(SQLTokenTypeCount == 209);

// The enumeration name of a kind ("stSelect"), for logs and tests.
QString SQLTokenTypeName(TSQLTokenType Kind);

// A set of token kinds.
class TSQLTokenTypes {
public:
    TSQLTokenTypes() = default;
    TSQLTokenTypes(std::initializer_list<TSQLTokenType> Kinds) {
        for (TSQLTokenType k : Kinds)
            FBits.set(k);
    }
    bool Contains(TSQLTokenType Kind) const { return FBits.test(Kind); }
    void Include(TSQLTokenType Kind) { FBits.set(Kind); }
    int Count() const { return int(FBits.count()); }
    bool operator==(const TSQLTokenTypes&) const = default;

private:
    std::bitset<SQLTokenTypeCount> FBits;
};

// The families of kinds: which step of the analysis gives a kind. A kind may belong to more
// than one family (CREATE TABLE is a statement kind, a section kind and a merged keyword).
const TSQLTokenTypes& SQLLexicalKinds();   // one to one with TTokenType, in its order
const TSQLTokenTypes& SQLStatementKinds(); // the first one met is the statement's kind
const TSQLTokenTypes& SQLSectionKinds();   // each opens a clause outside parentheses
const TSQLTokenTypes& SQLMultiWordKinds(); // given by merging several words into one token
const TSQLTokenTypes& SQLNameKinds();      // names and values, given by the context rules
const TSQLTokenTypes& SQLOperatorKinds();  // the operators of the SELECT pass
const TSQLTokenTypes& SQLKeywordKinds();   // given by one keyword each
const TSQLTokenTypes& SQLReservedKinds();  // given by no rule

// Records the extractors fill (see TSQLParser's questions below).
using TDynStringArray = QStringList;

struct TPrimaryKeyFieldRec {
    QString FieldName;
    QString SortOrder; // "ASC", "DESC" or empty
    bool Autoincrement = false;
    QString Collate;
};
using TPrimaryKeyFieldArray = QList<TPrimaryKeyFieldRec>;

struct TPrimaryKeyRec {
    QString ConstraintName; // unquoted; empty for a key without CONSTRAINT name
    TPrimaryKeyFieldArray Fields;
    QString ConflictClause;
};

struct TUniqueConstraintRec {
    QString ConstraintName;
    TDynStringArray Fields;
    QString ConflictClause;
};
using TUniqueConstraintRecs = QList<TUniqueConstraintRec>;

struct TCheckConstraintRec {
    QString ConstraintName;
    QString Expression;
};
using TCheckConstraintRecs = QList<TCheckConstraintRec>;

struct TForeignKeyRec {
    QString ConstraintName;
    QString ParentTableName;
    TDynStringArray ChildKey;
    TDynStringArray ParentKey;
    QString OnDeleteAction;
    QString OnUpdateAction;
    QString MatchName;
    QString Deferrable;
    QString Initially;
};
using TForeignKeyRecs = QList<TForeignKeyRec>;

struct TSQLFieldRec {
    bool NotNull = false;
    QString NotNullConflictClause;
    QString Check;
    QString Default;
    QString Collate;
};

struct TViewDataRec {
    QString ViewName;
    bool IsTemporary = false;
    QString AsClause;
};

struct TVirtualTableRec {
    QString DatabaseName;
    QString TableName;
    QString ModuleName;
    QString ModuleArguments;
};

struct TTriggerRec {
    QString TriggerName;
    QString WhenClause;
    QString DatabaseEvent;
    TDynStringArray Fields;
    QString DatabaseName;
    QString TableName;
    QString ActionFor;
    QString ActionWhen;
    QString WhenExpression;
    QString TriggerAction;
};

// One term of an ORDER BY that names a column: the qualifier and the column as written.
struct TOrderByTerm {
    QString Qualifier; // "t" of "t.a", "db.t" of "db.t.a"; empty for a bare name
    QString Column;
    bool Descending = false;
};

// One token: its text exactly as written (for merged keywords, the words joined by single
// spaces), its 1-based start and its length in UTF-16 units.
class TToken {
public:
    virtual ~TToken() = default;

    TTokenType TokenType() const { return FTokenType; }
    void SetTokenType(TTokenType Value) { FTokenType = Value; }
    // True for a token written in double quotes, backticks, square brackets or single quotes.
    bool IsIdent() const { return FIsIdent; }
    void SetIsIdent(bool Value) { FIsIdent = Value; }
    // The token's text, without a copy: a view of the tokenizer's text (or of the merged words),
    // valid as long as the tokenizer keeps its tokens.
    QStringView View() const { return FOwned ? QStringView(FOwnValue) : FView; }
    // The same as a string of its own.
    QString Value() const { return View().toString(); }
    // A text of the token's own (merged words).
    void SetValue(const QString& Value) {
        FOwnValue = Value;
        FOwned = true;
    }
    // A text the token's holder keeps alive (the tokenizer's text).
    void SetView(QStringView Value) {
        FView = Value;
        FOwnValue = QString();
        FOwned = false;
    }
    int StartPos() const { return FStartPos; }
    void SetStartPos(int Value) { FStartPos = Value; }
    int Size() const { return FSize; }
    void SetSize(int Value) { FSize = Value; }
    // 1-based position just after the token's last character.
    int EndPos() const { return FStartPos + FSize; }

private:
    TTokenType FTokenType = ttUnknown;
    bool FIsIdent = false;
    bool FOwned = false; // the text is FOwnValue, not FView
    QStringView FView;
    QString FOwnValue;
    int FStartPos = 0;
    int FSize = 0;
};

// A token with the analyser's annotations.
class TSQLToken : public TToken {
public:
    TSQLTokenType SQLToken() const { return FSQLToken; }
    void SetSQLToken(TSQLTokenType Value) { FSQLToken = Value; }
    // The clause (a section kind, or stUnknown before the first) the token stands in.
    TSQLTokenType Section() const { return FSection; }
    void SetSection(TSQLTokenType Value) { FSection = Value; }

private:
    TSQLTokenType FSQLToken = stUnknown;
    TSQLTokenType FSection = stUnknown;
};

// An owning list of tokens. Deleting keeps a gap where the deleted tokens were and moves it
// only as far as the next deletion, so merging tokens while walking forward through a long
// script stays linear.
class TTokenList {
public:
    int Count() const { return int(FItems.size() - FGapSize); }
    TToken* operator[](int Index) const { return FItems[Physical(Index)].get(); }
    void Add(std::unique_ptr<TToken> Token) { FItems.push_back(std::move(Token)); }
    void Delete(int Index);
    void Clear();

private:
    std::size_t Physical(int Index) const {
        return std::size_t(Index) < FGapStart ? std::size_t(Index) : Index + FGapSize;
    }
    void MoveGap(std::size_t To);

    std::vector<std::unique_ptr<TToken>> FItems;
    std::size_t FGapStart = 0;
    std::size_t FGapSize = 0;
};

// Cuts a text into tokens, dropping comments and white space.
class TTokenizer {
public:
    TTokenizer();
    virtual ~TTokenizer();
    TTokenizer(const TTokenizer&) = delete;
    TTokenizer& operator=(const TTokenizer&) = delete;

    const QString& Text() const { return FText; }
    // A text that differs (case-sensitively) from the stored one discards the tokens.
    void SetText(const QString& Value);

    int TokenCount();
    // The token at a 0-based index; throws std::out_of_range outside the list.
    TToken* Tokens(int Index);
    // The same on a const tokenizer. A tokenizer shared between threads must have its tokens
    // computed before it is shared (the parser cache does): then reading never writes.
    int TokenCount() const;
    const TToken* Tokens(int Index) const;

    void ParseText();
    void CheckInitialized();
    void Delete(int Index);

protected:
    virtual void InternalGetTokens();
    virtual std::unique_ptr<TToken> CreateToken();
    virtual void UnInitialize();

    QString FText;
    bool FInitialized = false;
    TTokenList FTokens;
};

// The statement analyser: gives every token its kind and section, and the text its statement
// kind. It never fails: a token it cannot place keeps the kind stUnknown.
class TSQLParser : public TTokenizer {
public:
    TSQLParser();

    TSQLToken* Tokens(int Index) { return static_cast<TSQLToken*>(TTokenizer::Tokens(Index)); }
    const TSQLToken* Tokens(int Index) const {
        return static_cast<const TSQLToken*>(TTokenizer::Tokens(Index));
    }
    // The statement kind: the first statement keyword met.
    TSQLTokenType GetSQLCommand();
    TSQLTokenType GetSQLCommand() const;

    // Questions about the analysed statement; names are normalised, unquoted or as written as
    // each says.
    QString GetTableName() const; // first table of the FROM clause, normalised
    void GetAllTableNames(QStringList& List) const;
    void GetFullTableName(QString& DatabaseName, QString& TableName) const;
    int GetTableCount() const;
    QString GetIndexCollateOption(const QString& FieldName) const;
    QString GetIndexFieldSortOrder(const QString& FieldName) const;
    void GetPrimaryKeyOptions(TPrimaryKeyRec& Key) const;
    void GetUniqueConstraints(TUniqueConstraintRecs& Recs) const;
    void GetCheckConstraints(TCheckConstraintRecs& Recs) const;
    void GetForeignKeys(TForeignKeyRecs& Recs) const;
    void GetSQLFieldInfo(const QString& FieldName, TSQLFieldRec& Field) const;
    void GetViewRec(TViewDataRec& View) const;
    void GetTriggerRec(TTriggerRec& Trigger) const;
    void GetVirtualTableRec(TVirtualTableRec& VTab) const;
    QString GetDatabaseName() const;
    QString GetFileName() const;
    QString ReplaceTableNameInTrigger(const QString& NewTableName) const;
    QString ReplaceTriggerName(const QString& NewTriggerName) const;
    bool HasOrderBy() const;
    bool HasSubquery() const;
    bool SQLContains(const TSQLTokenTypes& Kinds) const;
    // EAssertionFailed for an alias without a table or column to carry it.
    void GetTableInfo(QList<TTableInfoRec>& TableInfoRecs) const;
    void GetFieldInfo(QList<TFieldInfoRec>& FieldInfoRecs,
                      QList<TTableInfoRec>& TableInfoRecs) const;
    QString FixFilterExpression(const QStringList& ExcludedFieldNames) const;
    QString GetSavepointName() const;
    void GetLoadExtensionParams(QString& FileName, QString& EntryPoint) const;
    bool IsSimpleSelect() const;
    QString GetSelectClause() const;
    QString StripOrderBy() const;
    // The terms of a single SELECT's ORDER BY when each is a plain column reference with an
    // optional direction, and Head is the statement before it; false for any other statement
    // (no ORDER BY gives true with no terms), and for one with LIMIT or OFFSET.
    bool GetOrderByTerms(QList<TOrderByTerm>& Terms, QString& Head) const;
    void GetParams(QStringList& List) const;

    // Gives the token the kind when its text is Value (ignoring letter case).
    bool CheckToken(int Index, QStringView Value, TSQLTokenType SQLToken);
    // When the tokens from Index on are the words one by one (ignoring letter case), merges
    // them into the first, which gets the kind.
    bool CheckTokens(int Index, std::initializer_list<QStringView> Values, TSQLTokenType SQLToken);
    bool CheckTokens(int Index, const std::vector<QStringView>& Values, TSQLTokenType SQLToken);
    // A context rule: stUnknown in a condition means "any"; NextToken imposes only stDot.
    bool CheckPattern(int Index, TSQLTokenType Command, TSQLTokenType Section,
                      TSQLTokenType PrevPrevToken, TSQLTokenType PrevToken, TSQLTokenType NextToken,
                      TSQLTokenType ResultSQLToken);

protected:
    void InternalGetTokens() override;
    std::unique_ptr<TToken> CreateToken() override;
    void UnInitialize() override;
    void InternalFixTokens();
    void NameTriggerTableSchema(int Index);

private:
    TSQLToken* Token(int Index) { return static_cast<TSQLToken*>(FTokens[Index]); }
    bool MatchKeyword(int Index);

    TSQLTokenType FSQLCommand = stUnknown;
    // The clause of the token being analysed.
    TSQLTokenType FCurrentSection = stUnknown;
};

// ---------------------------------------------------------------------------------------------
// Statement splitting and the parser cache.

// Fills List with the statements of Value (List is cleared first). A script that creates a
// trigger is split by tokens, so the semicolons of a trigger body stay inside it; any other
// text by a character scan. Text before the first statement stays with it, and white space
// or comments after the last one form an item of their own.
void ParseSQL(const QString& Value, QStringList& List, bool StripSemicolon);
// The same statements as (start, length) ranges of Value: a long script is not copied.
using TSQLRanges = QList<std::pair<qsizetype, qsizetype>>;
void ParseSQLRanges(const QString& Value, TSQLRanges& Ranges, bool StripSemicolon);
// The same over valid UTF-8 text, in bytes: each range holds the same statement.
void ParseSQLRanges(QByteArrayView Utf8, TSQLRanges& Ranges, bool StripSemicolon);

// Where the statement that begins at From ends: the position just after the semicolon that
// ends it as the engine ends statements (the semicolons of a trigger body do not), or -1 when
// it runs to the end of the text. Only that statement is read, so a caller that keeps the
// statement starts it found can look at one statement of a long script at a time.
qsizetype StatementEnd(QStringView Text, qsizetype From);

// The analysed parser of SQL from a process-wide cache of 64. The result is a snapshot: a
// later call never changes it, it stays valid as long as it is held, and it may be read from
// any thread.
std::shared_ptr<const TSQLParser> GetParser(const QString& SQL);

// Questions about one statement, each through GetParser (see TSQLParser for the meanings).
TSQLTokenType GetSQLCommand(const QString& SQL);
// The same for a part of a longer text, copied only when the leading word does not tell.
TSQLTokenType GetSQLCommand(QStringView SQL);
// The same for valid UTF-8, decoded only when the leading word does not tell.
TSQLTokenType GetSQLCommandUtf8(QByteArrayView Utf8);
// GetSQLCommand(SQL) == stCreateVirtualTable; a text without the word VIRTUAL anywhere is
// answered without analysing it (a schema lists thousands of plain CREATE TABLE texts).
bool IsCreateVirtualTable(const QString& SQL);
QString GetTableNameFromSQL(const QString& SQL);
void GetAllTableNamesFromSQL(const QString& SQL, QStringList& List);
void GetFullTableNameFromSQL(const QString& SQL, QString& DatabaseName, QString& TableName);
int GetTableCountFromSQL(const QString& SQL);
QString GetIndexCollateOption(const QString& SQL, const QString& FieldName);
QString GetIndexFieldSortOrder(const QString& SQL, const QString& FieldName);
void GetPrimaryKeyOptions(const QString& SQL, TPrimaryKeyRec& Key);
void GetUniqueConstraints(const QString& SQL, TUniqueConstraintRecs& Recs);
void GetCheckConstraints(const QString& SQL, TCheckConstraintRecs& Recs);
void GetForeignKeys(const QString& SQL, TForeignKeyRecs& Recs);
void GetSQLFieldInfo(const QString& SQL, const QString& FieldName, TSQLFieldRec& Field);
void GetViewRec(const QString& SQL, TViewDataRec& View);
void GetTriggerRec(const QString& SQL, TTriggerRec& Trigger);
void GetVirtualTableRec(const QString& SQL, TVirtualTableRec& VTab);
QString GetDatabaseNameFromSQL(const QString& SQL);
QString GetFileNameFromSQL(const QString& SQL);
QString ReplaceTableNameInTrigger(const QString& SQL, const QString& NewTableName);
QString ReplaceTriggerName(const QString& SQL, const QString& NewTriggerName);
bool HasOrderBy(const QString& SQL);
bool HasSubquery(const QString& SQL);
bool SQLContains(const QString& SQL, const TSQLTokenTypes& Kinds);
void GetFieldInfoFromSQL(const QString& SQL, QList<TFieldInfoRec>& FieldInfoRecs,
                         QList<TTableInfoRec>& TableInfoRecs);
QString FixFilterExpression(const QString& SQL, const QStringList& ExcludedFieldNames);
QString GetSavepointName(const QString& SQL);
void GetLoadExtensionParams(const QString& SQL, QString& FileName, QString& EntryPoint);
bool IsSimpleSelect(const QString& SQL);
QString GetSelectClause(const QString& SQL);
bool GetOrderByTerms(const QString& SQL, QList<TOrderByTerm>& Terms, QString& Head);

// The CREATE TRIGGER text of a trigger record. A temporary trigger is written without a
// database part: SQLite refuses a qualified name for it.
QString BuildTriggerSQL(const TTriggerRec& trigger, bool temporary);
// Whether the index is one the engine made for a constraint of the table
// ("sqlite_autoindex_<table>_<n>", case-sensitive). Both names may be qualified, quoted or
// raw.
bool IsAutoIndex(const QString& tableName, const QString& indexName);
