#include "quenta/sql/QNSQLiteParserTables.h"

#include <array>

namespace sqlparser {

namespace {
constexpr TSQLTokenType Any = stUnknown;
constexpr bool Dot = true;
constexpr bool AnyNext = false;
constexpr bool NamesOnly = true;
constexpr bool Literals = true;

// clang-format off
constexpr std::array<const char16_t*, SQLTokenTypeCount> KindNames = {
    u"stUnknown", u"stAbort", u"stAction", u"stAdd", u"stAddColumn", u"stAfter",
    u"stAllFields", u"stAll", u"stAlter", u"stAlterTable", u"stAnalyze", u"stAnd",
    u"stAs", u"stAscending", u"stAttach", u"stAutoincrement", u"stAvg", u"stBefore",
    u"stBegin", u"stBetween", u"stBy", u"stCascade", u"stCase", u"stCast", u"stCheck",
    u"stCheckExpr", u"stChildFieldName", u"stCloseParen", u"stCollate",
    u"stCollateOption", u"stColumn", u"stComma", u"stCommit", u"stConflict",
    u"stConstraint", u"stConstraintName", u"stCount", u"stCreate", u"stCreateIndex",
    u"stCreateTable", u"stCreateTrigger", u"stCreateView", u"stCreateVirtualTable",
    u"stCross", u"stCURRENT_DATE", u"stCURRENT_TIME", u"stCURRENT_TIMESTAMP",
    u"stDatabase", u"stDatabaseName", u"stDefault", u"stDefaultValue",
    u"stDefaultValues", u"stDeferrable", u"stDeferred", u"stDelete", u"stDescending",
    u"stDetach", u"stDistinct", u"stDot", u"stDrop", u"stDropIndex", u"stDropTable",
    u"stDropTrigger", u"stDropView", u"stEach", u"stElse", u"stEnd", u"stEntryPoint",
    u"stEscape", u"stExcept", u"stExclusive", u"stExists", u"stExplain",
    u"stExpression", u"stFail", u"stFieldAlias", u"stFieldName", u"stFieldPrecision",
    u"stFieldSize", u"stFieldType", u"stFileName", u"stFor", u"stForEachRow",
    u"stForEachStatement", u"stForeign", u"stForeignKey", u"stForUpdate", u"stFrom",
    u"stFull", u"stGlob", u"stGroup", u"stGroupBy", u"stHaving", u"stIf", u"stIfExists",
    u"stIfNotExists", u"stIgnore", u"stImmediate", u"stIn", u"stIndex", u"stIndexed",
    u"stIndexedBy", u"stIndexName", u"stInitially", u"stInitiallyDeferred",
    u"stInitiallyImmediate", u"stInner", u"stInsert", u"stInstead", u"stInsteadOf",
    u"stIntersect", u"stInto", u"stIs", u"stIsNotNull", u"stIsNull", u"stJoin",
    u"stKey", u"stLeft", u"stLike", u"stLimit", u"stLiteral", u"stLoadExtension",
    u"stMatch", u"stMatchName", u"stMax", u"stMin", u"stModuleName",
    u"stModuleArgument", u"stNatural", u"stNo", u"stNoAction", u"stNot",
    u"stNotDeferrable", u"stNotIndexed", u"stNotNull", u"stNull", u"stNumber", u"stOf",
    u"stOffset", u"stOn", u"stOnConflict", u"stOnConflictClause", u"stOnDelete",
    u"stOnDeleteAction", u"stOnUpdate", u"stOnUpdateAction", u"stOpenParen",
    u"stOperator", u"stOr", u"stOrder", u"stOrderBy", u"stOuter", u"stParam",
    u"stParentFieldName", u"stParentTableName", u"stPlan", u"stPragma", u"stPragmaName",
    u"stPredicate", u"stPrimary", u"stPrimaryKey", u"stPrimaryKeyFieldName", u"stQuery",
    u"stQueryPlan", u"stRaise", u"stReferences", u"stRegexp", u"stReindex",
    u"stRelease", u"stRename", u"stRenameTo", u"stReplace", u"stRestrict", u"stRight",
    u"stRollback", u"stRow", u"stSavepoint", u"stSavepointName", u"stSelect",
    u"stSemicolon", u"stSet", u"stSetDefault", u"stSetNull", u"stSum", u"stTable",
    u"stTableAlias", u"stTableName", u"stTemp", u"stTemporary", u"stThen", u"stTo",
    u"stTotal", u"stTransaction", u"stTrigger", u"stTriggerName", u"stUnion",
    u"stUnique", u"stUniqueFieldName", u"stUpdate", u"stUpdateOf", u"stUsing",
    u"stVacuum", u"stValue", u"stValues", u"stView", u"stViewName", u"stVirtual",
    u"stWhen", u"stWhere",
};
// clang-format on
} // namespace

const std::vector<QStringView> IfNotExists = {u"IF", u"NOT", u"EXISTS"};

// clang-format off
const std::vector<TSQLPhrase> Phrases = {
    {{u"FOREIGN", u"KEY"}, stForeignKey},
    {{u"ON", u"DELETE"}, stOnDelete},
    {{u"ON", u"UPDATE"}, stOnUpdate},
    {{u"SET", u"NULL"}, stSetNull},
    {{u"SET", u"DEFAULT"}, stSetDefault},
    {{u"DEFAULT", u"VALUES"}, stDefaultValues},
    {{u"NO", u"ACTION"}, stNoAction},
    {{u"NOT", u"DEFERRABLE"}, stNotDeferrable},
    {{u"INITIALLY", u"DEFERRED"}, stInitiallyDeferred},
    {{u"INITIALLY", u"IMMEDIATE"}, stInitiallyImmediate},
    {{u"UPDATE", u"OF"}, stUpdateOf},
    {{u"CREATE", u"TABLE"}, stCreateTable},
    {{u"CREATE", u"VIRTUAL", u"TABLE"}, stCreateVirtualTable},
    {{u"CREATE", u"TEMPORARY", u"TABLE"}, stCreateTable},
    {{u"CREATE", u"TEMP", u"TABLE"}, stCreateTable},
    {{u"CREATE", u"VIEW"}, stCreateView},
    {{u"CREATE", u"TEMPORARY", u"VIEW"}, stCreateView},
    {{u"CREATE", u"TEMP", u"VIEW"}, stCreateView},
    {{u"CREATE", u"TRIGGER"}, stCreateTrigger},
    {{u"CREATE", u"TEMPORARY", u"TRIGGER"}, stCreateTrigger},
    {{u"CREATE", u"TEMP", u"TRIGGER"}, stCreateTrigger},
    {{u"CREATE", u"INDEX"}, stCreateIndex},
    {{u"CREATE", u"UNIQUE", u"INDEX"}, stCreateIndex},
    {{u"INDEXED", u"BY"}, stIndexedBy},
    {{u"NOT", u"INDEXED"}, stNotIndexed},
    {{u"ALTER", u"TABLE"}, stAlterTable},
    {{u"DETACH", u"DATABASE"}, stDetach},
    {{u"DROP", u"TABLE"}, stDropTable},
    {{u"DROP", u"INDEX"}, stDropIndex},
    {{u"DROP", u"VIEW"}, stDropView},
    {{u"DROP", u"TRIGGER"}, stDropTrigger},
    {{u"ON", u"CONFLICT"}, stOnConflict},
    {{u"IS", u"NULL"}, stIsNull},
    {{u"IS", u"NOT", u"NULL"}, stIsNotNull},
    {{u"NOT", u"NULL"}, stNotNull},
    {{u"IF", u"EXISTS"}, stIfExists},
    {{u"GROUP", u"BY"}, stGroupBy},
    {{u"ORDER", u"BY"}, stOrderBy},
    {{u"FOR", u"UPDATE"}, stForUpdate},
    {{u"PRIMARY", u"KEY"}, stPrimaryKey},
    {{u"INSTEAD", u"OF"}, stInsteadOf},
    {{u"FOR", u"EACH", u"ROW"}, stForEachRow},
    {{u"FOR", u"EACH", u"STATEMENT"}, stForEachStatement},
    {{u"ADD", u"COLUMN"}, stAddColumn},
    {{u"RENAME", u"TO"}, stRenameTo},
    {{u"QUERY", u"PLAN"}, stQueryPlan},
};

const std::vector<TSQLKeyword> Keywords = {
    {u"REFERENCES", stReferences},
    {u"CASCADE", stCascade},
    {u"RESTRICT", stRestrict},
    {u"MATCH", stMatch},
    {u"DEFERRABLE", stDeferrable},
    {u"SELECT", stSelect},
    {u"UPDATE", stUpdate},
    {u"INSERT", stInsert},
    {u"DELETE", stDelete},
    {u"BEGIN", stBegin},
    {u"COMMIT", stCommit},
    {u"DATABASE", stDatabase},
    {u"TRANSACTION", stTransaction},
    {u"CREATE", stCreate},
    {u"INDEX", stIndex},
    {u"ALTER", stAlter},
    {u"ANALYZE", stAnalyze},
    {u"*", stAllFields},
    {u"ATTACH", stAttach},
    {u"TEMPORARY", stTemporary},
    {u"TEMP", stTemporary},
    {u"DETACH", stDetach},
    {u"DROP", stDrop},
    {u"ROLLBACK", stRollback},
    {u"REPLACE", stReplace},
    {u"REINDEX", stReindex},
    {u"PRAGMA", stPragma},
    {u"EXPLAIN", stExplain},
    {u"VACUUM", stVacuum},
    {u"LIMIT", stLimit},
    {u"OFFSET", stOffset},
    {u"END", stEnd},
    {u"DISTINCT", stDistinct},
    {u"ASC", stAscending},
    {u"ASCENDING", stAscending},
    {u"DESC", stDescending},
    {u"DESCENDING", stDescending},
    {u"AUTOINCREMENT", stAutoincrement},
    {u"AND", stAnd},
    {u"OR", stOr},
    {u"ON", stOn},
    {u"AS", stAs},
    {u"LIKE", stLike},
    {u"FROM", stFrom},
    {u"WHERE", stWhere},
    {u"HAVING", stHaving},
    {u"UNION", stUnion},
    {u"PLAN", stPlan},
    {u"COLLATE", stCollate},
    {u"CONSTRAINT", stConstraint},
    {u"UNIQUE", stUnique},
    {u"VALUES", stValues},
    {u"DEFAULT", stDefault},
    {u"INTO", stInto},
    {u"ALL", stAll},
    {u"AVG", stAvg},
    {u"COUNT", stCount},
    {u"MAX", stMax},
    {u"MIN", stMin},
    {u"SUM", stSum},
    {u"TOTAL", stTotal},
    {u"CHECK", stCheck},
    {u"BEFORE", stBefore},
    {u"AFTER", stAfter},
    {u"INTERSECT", stIntersect},
    {u"EXCEPT", stExcept},
    {u"WHEN", stWhen},
    {u"TO", stTo},
    {u"SAVEPOINT", stSavepoint},
    {u"RELEASE", stRelease},
    {u"TABLE", stTable},
    {u"VIEW", stView},
    {u"TRIGGER", stTrigger},
    {u"VIRTUAL", stVirtual},
    {u"LOAD_EXTENSION", stLoadExtension},
    {u"ABORT", stAbort},
    {u"ACTION", stAction},
    {u"ADD", stAdd},
    {u"BETWEEN", stBetween},
    {u"BY", stBy},
    {u"CASE", stCase},
    {u"CAST", stCast},
    {u"COLUMN", stColumn},
    {u"CONFLICT", stConflict},
    {u"CROSS", stCross},
    {u"CURRENT_DATE", stCURRENT_DATE},
    {u"CURRENT_TIME", stCURRENT_TIME},
    {u"CURRENT_TIMESTAMP", stCURRENT_TIMESTAMP},
    {u"DEFERRED", stDeferred},
    {u"EACH", stEach},
    {u"ELSE", stElse},
    {u"ESCAPE", stEscape},
    {u"EXCLUSIVE", stExclusive},
    {u"EXISTS", stExists},
    {u"FAIL", stFail},
    {u"FOR", stFor},
    {u"FOREIGN", stForeign},
    {u"FULL", stFull},
    {u"GLOB", stGlob},
    {u"GROUP", stGroup},
    {u"IF", stIf},
    {u"IGNORE", stIgnore},
    {u"IMMEDIATE", stImmediate},
    {u"IN", stIn},
    {u"INDEXED", stIndexed},
    {u"INITIALLY", stInitially},
    {u"INNER", stInner},
    {u"INSTEAD", stInstead},
    {u"IS", stIs},
    {u"JOIN", stJoin},
    {u"KEY", stKey},
    {u"LEFT", stLeft},
    {u"NATURAL", stNatural},
    {u"NO", stNo},
    {u"NOT", stNot},
    {u"NULL", stNull},
    {u"OF", stOf},
    {u"ORDER", stOrder},
    {u"OUTER", stOuter},
    {u"PRIMARY", stPrimary},
    {u"QUERY", stQuery},
    {u"RAISE", stRaise},
    {u"REGEXP", stRegexp},
    {u"RENAME", stRename},
    {u"RIGHT", stRight},
    {u"ROW", stRow},
    {u"SET", stSet},
    {u"THEN", stThen},
    {u"USING", stUsing},
};

const std::vector<QStringView> OperatorWords = {u"||", u"/", u"%", u"+", u"-", u"&", u"|"};

namespace {

// Columns: statement kind, section, two tokens before, token before, next token, kind given.
const std::array<TSQLPattern, 4> TableA = {{
    {Any, Any, Any, stOnConflict, AnyNext, stOnConflictClause}, // 1
    {stCreateTable, stCreateTable, Any, stCreateTable, AnyNext, stTableName}, // 2
    {stCreateTable, stCreateTable, Any, stIfNotExists, AnyNext, stTableName}, // 3
    {stCreateTable, stCreateTable, Any, stConstraint, AnyNext, stConstraintName}, // 4
}};

const std::array<TSQLPattern, 4> TableB = {{
    {stCreateVirtualTable, stCreateVirtualTable, Any, stUsing, AnyNext, stModuleName}, // 1
    {stCreateTable, Any, Any, stOnDelete, AnyNext, stOnDeleteAction}, // 2
    {stCreateTable, Any, Any, stOnUpdate, AnyNext, stOnUpdateAction}, // 3
    {stCreateTable, Any, stConstraintName, stPrimaryKey, AnyNext, stFieldName}, // 4
}};

// Column names of a table being created.
const std::array<TSQLPattern, 4> TableC = {{
    {stCreateTable, stCreateTable, Any, stOpenParen, AnyNext, stFieldName}, // 1
    {stCreateTable, stCreateTable, Any, stComma, AnyNext, stFieldName}, // 2
    {stCreateTable, Any, stParentTableName, stOpenParen, AnyNext, stParentFieldName}, // 3
    {stCreateTable, Any, stParentFieldName, stComma, AnyNext, stParentFieldName}, // 4
}};

// Key-field lists and attached files.
const std::array<TSQLPattern, 8> TableD = {{
    {stCreateTable, Any, stPrimaryKey, stOpenParen, AnyNext, stPrimaryKeyFieldName}, // 1
    {stCreateTable, Any, stPrimaryKeyFieldName, stComma, AnyNext, stPrimaryKeyFieldName}, // 2
    {stCreateTable, Any, stUnique, stOpenParen, AnyNext, stUniqueFieldName}, // 3
    {stCreateTable, Any, stUniqueFieldName, stComma, AnyNext, stUniqueFieldName}, // 4
    // Only a name or literal: the keyword of ATTACH DATABASE is no file name.
    {stAttach, Any, Any, stAttach, AnyNext, stFileName, NamesOnly}, // 5
    {stAttach, Any, stAttach, stDatabase, AnyNext, stFileName}, // 6
    {stCreateTable, Any, stForeignKey, stOpenParen, AnyNext, stChildFieldName}, // 7
    {stCreateTable, Any, stChildFieldName, stComma, AnyNext, stChildFieldName}, // 8
}};

const std::array<TSQLPattern, 91> TableE = {{
    {stSelect, stSelect, Any, stOperator, AnyNext, stExpression}, // 1
    {Any, Any, stFieldName, stComma, Dot, stTableName}, // 2
    {Any, Any, stFieldName, stComma, AnyNext, stFieldName}, // 3
    {Any, Any, stTableName, stComma, Dot, stDatabaseName}, // 4
    {Any, Any, stTableName, stComma, AnyNext, stTableName}, // 5
    {Any, Any, stValue, stComma, AnyNext, stValue}, // 6
    {Any, Any, Any, stCollate, AnyNext, stCollateOption}, // 7
    {Any, Any, Any, stFrom, Dot, stDatabaseName}, // 8
    {Any, Any, Any, stFrom, AnyNext, stTableName}, // 9
    {Any, Any, Any, stOn, AnyNext, stTableName}, // 10
    // INDEXED BY arrives merged, so the name follows stIndexedBy (as in the next row).
    {Any, Any, Any, stIndexedBy, AnyNext, stIndexName}, // 11
    {Any, Any, Any, stIndexedBy, AnyNext, stIndexName}, // 12
    {Any, Any, stTableName, stDot, AnyNext, stFieldName}, // 13
    {stAlterTable, Any, Any, stAlterTable, Dot, stDatabaseName}, // 14
    {stAlterTable, Any, Any, stAlterTable, AnyNext, stTableName}, // 15
    // RENAME TO and ADD COLUMN arrive merged.
    {stAlterTable, Any, Any, stRenameTo, AnyNext, stTableName}, // 16
    {stAlterTable, Any, Any, stAddColumn, AnyNext, stFieldName}, // 17
    // ANALYZE schema.table, ANALYZE table.
    {stAnalyze, Any, Any, stAnalyze, Dot, stDatabaseName}, // 18
    {stAnalyze, Any, Any, stAnalyze, AnyNext, stTableName}, // 19
    {stAnalyze, Any, stDatabaseName, stDot, AnyNext, stTableName}, // 19a
    {stAttach, Any, stFileName, stAs, AnyNext, stDatabaseName}, // 20
    {stCreateTable, Any, Any, stReferences, AnyNext, stParentTableName}, // 21
    {stCreateTable, Any, Any, stMatch, AnyNext, stMatchName}, // 22
    {stCreateTable, stCreateTable, Any, stFieldName, AnyNext, stFieldType}, // 23
    {stCreateTable, Any, Any, stDefault, AnyNext, stDefaultValue}, // 24
    {stCreateIndex, stCreateIndex, Any, stCreateIndex, Dot, stDatabaseName}, // 25
    {stCreateIndex, stCreateIndex, stCreateIndex, stIfNotExists, Dot, stDatabaseName}, // 26
    {stCreateIndex, stCreateIndex, stDatabaseName, stDot, AnyNext, stIndexName}, // 27
    {stCreateIndex, stCreateIndex, Any, stCreateIndex, AnyNext, stIndexName}, // 28
    {stCreateIndex, stCreateIndex, stCreateIndex, stIfNotExists, AnyNext, stIndexName}, // 29
    {stCreateIndex, Any, Any, stOpenParen, AnyNext, stFieldName}, // 30
    {stCreateIndex, Any, Any, stComma, AnyNext, stFieldName}, // 31
    {stCreateTrigger, Any, Any, stCreateTrigger, Dot, stDatabaseName}, // 32
    {stCreateTrigger, Any, Any, stIfNotExists, Dot, stDatabaseName}, // 33
    {stCreateTrigger, Any, stDatabaseName, stDot, AnyNext, stTriggerName}, // 34
    {stCreateTrigger, Any, Any, stCreateTrigger, AnyNext, stTriggerName}, // 35
    {stCreateTrigger, Any, stCreateTrigger, stIfNotExists, AnyNext, stTriggerName}, // 36
    {stCreateTrigger, Any, Any, stUpdateOf, AnyNext, stFieldName}, // 37
    {stCreateTrigger, Any, Any, stFieldName, AnyNext, stFieldName}, // 38
    {stDetach, Any, Any, stDetach, AnyNext, stDatabaseName}, // 39
    {stInsert, stInsert, Any, stInto, Dot, stDatabaseName}, // 40
    {stInsert, stInsert, stDatabaseName, stDot, AnyNext, stTableName}, // 41
    {stInsert, stInsert, Any, stInto, AnyNext, stTableName}, // 42
    {stInsert, stValues, Any, stValues, AnyNext, stValue}, // 43
    {stInsert, stInsert, Any, stOpenParen, AnyNext, stFieldName}, // 44
    {stPragma, Any, Any, stPragma, AnyNext, stPragmaName}, // 45
    {stReindex, Any, Any, Any, Dot, stDatabaseName}, // 46
    {stReindex, Any, stDatabaseName, stDot, AnyNext, stTableName}, // 47
    {stReindex, Any, Any, stReindex, AnyNext, stTableName}, // 48
    {stReplace, stValues, Any, stValues, AnyNext, stValue}, // 49
    {stRollback, Any, Any, stSavepoint, AnyNext, stSavepointName}, // 50
    {stRollback, Any, Any, stTo, AnyNext, stSavepointName}, // 51
    // load_extension('x.so', 'init'): the arguments are usually string literals.
    {stSelect, Any, stLoadExtension, stOpenParen, AnyNext, stFileName, false, Literals}, // 52
    {stSelect, stLoadExtension, stFileName, stComma, AnyNext, stEntryPoint, false, Literals}, // 53
    {stSelect, stFrom, Any, Any, Dot, stDatabaseName}, // 54
    {stSelect, stFrom, stDatabaseName, stDot, AnyNext, stTableName}, // 55
    {stSelect, Any, stFieldName, stAs, AnyNext, stFieldAlias}, // 56
    {stSelect, Any, stTableName, stAs, AnyNext, stTableAlias}, // 57
    {stSelect, stFrom, Any, stTableName, AnyNext, stTableAlias}, // 58
    {stSelect, stFrom, Any, Any, AnyNext, stTableName}, // 59
    {stSelect, Any, Any, stFieldName, AnyNext, stFieldAlias}, // 60
    {stSelect, stSelect, Any, Any, Dot, stTableName}, // 61
    {stSelect, stSelect, Any, Any, AnyNext, stFieldName}, // 62
    {stSelect, stOrderBy, Any, stOrderBy, Dot, stTableName}, // 63
    {stSelect, stOrderBy, Any, stOrderBy, AnyNext, stFieldName}, // 64
    {stSelect, stGroupBy, Any, stGroupBy, Dot, stTableName}, // 65
    {stSelect, stGroupBy, Any, stGroupBy, AnyNext, stFieldName}, // 66
    {stUpdate, stUpdate, Any, Any, Dot, stDatabaseName}, // 67
    {stUpdate, stUpdate, stDatabaseName, stDot, AnyNext, stTableName}, // 68
    {stUpdate, stUpdate, Any, Any, AnyNext, stTableName}, // 69
    {stUpdate, Any, Any, stSet, AnyNext, stFieldName}, // 70
    {stUpdate, Any, Any, stComma, AnyNext, stFieldName}, // 71
    {stSavepoint, Any, Any, stSavepoint, AnyNext, stSavepointName}, // 72
    {stRelease, Any, Any, stSavepoint, AnyNext, stSavepointName}, // 73
    {stRelease, Any, Any, Any, AnyNext, stSavepointName}, // 74
    {stDropTable, Any, Any, Any, Dot, stDatabaseName}, // 75
    {stDropTable, Any, stDatabaseName, stDot, AnyNext, stTableName}, // 76
    {stDropTable, Any, Any, Any, AnyNext, stTableName}, // 77
    {stDropView, Any, Any, Any, Dot, stDatabaseName}, // 78
    {stDropView, Any, stDatabaseName, stDot, AnyNext, stViewName}, // 79
    {stDropView, Any, Any, Any, AnyNext, stViewName}, // 80
    {stDropTrigger, Any, Any, Any, Dot, stDatabaseName}, // 81
    {stDropTrigger, Any, stDatabaseName, stDot, AnyNext, stTriggerName}, // 82
    {stDropTrigger, Any, Any, Any, AnyNext, stTriggerName}, // 83
    {stDropIndex, Any, Any, Any, Dot, stDatabaseName}, // 84
    {stDropIndex, Any, stDatabaseName, stDot, AnyNext, stIndexName}, // 85
    {stDropIndex, Any, Any, Any, AnyNext, stIndexName}, // 86
    {stCreateVirtualTable, Any, Any, stCreateVirtualTable, Dot, stDatabaseName}, // 87
    {stCreateVirtualTable, Any, stDatabaseName, stDot, AnyNext, stTableName}, // 88
    {stCreateVirtualTable, Any, Any, stCreateVirtualTable, AnyNext, stTableName}, // 89
    {Any, Any, Any, Any, Dot, stTableName}, // 90
}};
// clang-format on

} // namespace

const std::span<const TSQLPattern> RulesA = TableA;
const std::span<const TSQLPattern> RulesB = TableB;
const std::span<const TSQLPattern> RulesC = TableC;
const std::span<const TSQLPattern> RulesD = TableD;
const std::span<const TSQLPattern> RulesE = TableE;

const TSQLTokenTypes ConstraintStarts = {stCheck, stConstraint, stForeignKey, stPrimaryKey,
                                         stUnique};

} // namespace sqlparser

QString SQLTokenTypeName(TSQLTokenType Kind) {
    return int(Kind) < SQLTokenTypeCount ? QString::fromUtf16(sqlparser::KindNames[Kind])
                                         : QString();
}

namespace {

TSQLTokenTypes MultiWordKinds() {
    TSQLTokenTypes kinds = {stIfNotExists};
    for (const TSQLPhrase& phrase : sqlparser::Phrases)
        kinds.Include(phrase.Kind);
    return kinds;
}

TSQLTokenTypes KeywordKinds() {
    // Every kind of no other family.
    TSQLTokenTypes kinds;
    for (int k = 0; k < SQLTokenTypeCount; ++k) {
        auto kind = TSQLTokenType(k);
        if (!SQLLexicalKinds().Contains(kind) && !SQLStatementKinds().Contains(kind) &&
            !SQLSectionKinds().Contains(kind) && !SQLMultiWordKinds().Contains(kind) &&
            !SQLNameKinds().Contains(kind) && !SQLOperatorKinds().Contains(kind) &&
            !SQLReservedKinds().Contains(kind))
            kinds.Include(kind);
    }
    return kinds;
}

} // namespace

const TSQLTokenTypes& SQLLexicalKinds() {
    static const TSQLTokenTypes kinds = {stUnknown, stPredicate, stNumber,     stComma,
                                         stDot,     stOpenParen, stCloseParen, stSemicolon,
                                         stParam,   stLiteral};
    return kinds;
}

const TSQLTokenTypes& SQLStatementKinds() {
    static const TSQLTokenTypes kinds = {
        stAlterTable,  stAnalyze,     stAttach,        stBegin,      stCommit,
        stCreateIndex, stCreateTable, stCreateTrigger, stCreateView, stCreateVirtualTable,
        stDelete,      stDetach,      stDropIndex,     stDropTable,  stDropTrigger,
        stDropView,    stEnd,         stExplain,       stInsert,     stPragma,
        stReindex,     stRelease,     stReplace,       stRollback,   stSavepoint,
        stSelect,      stUpdate,      stVacuum};
    return kinds;
}

const TSQLTokenTypes& SQLSectionKinds() {
    static const TSQLTokenTypes kinds = {stCreateIndex,   stCreateTable, stCreateVirtualTable,
                                         stFrom,          stGroupBy,     stInsert,
                                         stLoadExtension, stOrderBy,     stSelect,
                                         stUpdate,        stValues,      stWhere};
    return kinds;
}

const TSQLTokenTypes& SQLMultiWordKinds() {
    static const TSQLTokenTypes kinds = MultiWordKinds();
    return kinds;
}

const TSQLTokenTypes& SQLNameKinds() {
    static const TSQLTokenTypes kinds = {
        stDatabaseName,     stTableName,      stTableAlias,
        stFieldName,        stFieldAlias,     stFieldType,
        stFieldSize,        stFieldPrecision, stDefaultValue,
        stIndexName,        stViewName,       stTriggerName,
        stModuleName,       stConstraintName, stPrimaryKeyFieldName,
        stUniqueFieldName,  stChildFieldName, stParentTableName,
        stParentFieldName,  stOnDeleteAction, stOnUpdateAction,
        stOnConflictClause, stCollateOption,  stMatchName,
        stSavepointName,    stPragmaName,     stFileName,
        stEntryPoint,       stValue,          stExpression,
        stAllFields};
    return kinds;
}

const TSQLTokenTypes& SQLOperatorKinds() {
    static const TSQLTokenTypes kinds = {stAnd,   stGlob,     stIn, stIs,    stLike,
                                         stMatch, stOperator, stOr, stRegexp};
    return kinds;
}

const TSQLTokenTypes& SQLKeywordKinds() {
    static const TSQLTokenTypes kinds = KeywordKinds();
    return kinds;
}

const TSQLTokenTypes& SQLReservedKinds() {
    static const TSQLTokenTypes kinds = {stCheckExpr, stModuleArgument, stTemp};
    return kinds;
}
