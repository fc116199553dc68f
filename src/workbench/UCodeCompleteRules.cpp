// The candidate rules of code completion, as data: which kinds of word may follow the last
// tokens of a statement.

#include "workbench/UCodeComplete.h"

namespace {

using K = std::vector<TSQLTokenType>;
using S = TSQLTokenTypes;

constexpr TSQLTokenType Any = stUnknown;

// Groups of kinds several rules give.
const S ConflictActions{stAbort, stFail, stIgnore, stReplace, stRollback};
const S ForeignKeyActions{stCascade, stNoAction, stRestrict, stSetDefault, stSetNull};
const S ForeignKeyTail{stDeferrable, stMatch, stNotDeferrable, stOnDelete, stOnUpdate};
const S ColumnConstraints{stCheck,   stCollate,    stConstraint, stDefault,
                          stNotNull, stPrimaryKey, stReferences, stUnique};
const S ResultColumns{stAllFields,         stAll,      stCount,    stCURRENT_DATE, stCURRENT_TIME,
                      stCURRENT_TIMESTAMP, stDistinct, stFieldName};
const S SourceNames{stDatabaseName, stTableName, stViewName};

std::vector<TCompletionRule> MakeRules() {
    std::vector<TCompletionRule> r;
    auto add = [&r](TSQLTokenType first, TSQLTokenType section, K last, S give) {
        r.push_back({first, section, std::move(last), std::move(give)});
    };
    // One rule per last kind that gives the same candidates.
    auto each = [&add](TSQLTokenType first, K lasts, const S& give) {
        for (TSQLTokenType last : lasts)
            add(first, Any, {last}, give);
    };

    add(Any, Any, {stTableName, stDot}, {stAllFields, stFieldName});
    add(Any, Any, {stCollate}, {stCollateOption});
    add(Any, Any, {stCollate, stCollateOption}, {stAscending, stDescending});
    add(Any, Any, {stAlter}, {stTable});

    add(stAlterTable, Any, {stAlterTable}, {stDatabaseName, stTableName});
    add(stAlterTable, Any, {stTableName}, {stAddColumn, stRenameTo});
    add(stAlterTable, Any, {stDatabaseName, stDot}, {stTableName});

    add(stAnalyze, Any, {stAnalyze}, {stDatabaseName, stTableName});
    add(stAnalyze, Any, {stDatabaseName, stDot}, {stTableName});

    add(stAttach, Any, {stAttach, stFileName}, {stAs});
    add(stBegin, Any, {stBegin}, {stTransaction});
    add(stCommit, Any, {stCommit}, {stTransaction});

    add(stCreate, Any, {stCreate},
        {stIndex, stTable, stTemp, stTemporary, stTrigger, stUnique, stView, stVirtual});
    add(stCreate, Any, {stCreate, stTemp}, {stIndex, stTable, stTrigger, stView});
    add(stCreate, Any, {stCreate, stTemporary}, {stIndex, stTable, stTrigger, stView});
    add(stCreate, Any, {stCreate, stUnique}, {stIndex});

    add(stCreateIndex, Any, {stCreateIndex}, {stDatabaseName, stIfNotExists});
    add(stCreateIndex, Any, {stIndexName}, {stOn});
    add(stCreateIndex, Any, {stOn}, {stTableName});
    add(stCreateIndex, Any, {stOpenParen}, {stFieldName});
    add(stCreateIndex, Any, {stComma}, {stFieldName});
    add(stCreateIndex, Any, {stFieldName}, {stAscending, stCollate, stDescending});
    add(stCreateIndex, Any, {stCollateOption}, {stAscending, stDescending});

    const TSQLTokenType ct = stCreateTable;
    add(ct, Any, {stCreateTable}, {stDatabaseName, stIfNotExists});
    add(ct, Any, {stTableName, stOpenParen}, {stFieldName});
    add(ct, Any, {stFieldName, stComma}, {stFieldName});
    add(ct, Any, {stFieldType, stComma}, {stFieldName});
    add(ct, Any, {stCloseParen, stComma}, {stFieldName});
    add(ct, Any, {stFieldName}, {stFieldType});
    add(ct, Any, {stNot}, {stNull});
    add(ct, Any, {stNotNull}, ConflictActions);
    add(ct, Any, {stUnique}, ConflictActions);
    add(ct, Any, {stPrimary}, {stKey});
    add(ct, Any, {stPrimaryKey}, {stAscending, stDescending, stOnConflict});
    add(ct, Any, {stPrimaryKey, stAscending}, {stOnConflict});
    add(ct, Any, {stPrimaryKey, stDescending}, {stOnConflict});
    add(ct, Any, {stForeign}, {stKey});
    add(ct, Any, {stReferences}, {stTableName});
    add(ct, Any, {stReferences, stParentTableName, stOpenParen}, {stParentFieldName});
    add(ct, Any, {stParentFieldName, stComma}, {stParentFieldName});
    add(ct, Any, {stOnDelete}, ForeignKeyActions);
    add(ct, Any, {stOnUpdate}, ForeignKeyActions);
    add(ct, Any, {stDeferrable}, {stInitiallyDeferred, stInitiallyImmediate});
    add(ct, Any, {stNotDeferrable}, {stInitiallyDeferred, stInitiallyImmediate});
    add(ct, Any, {stReferences, stTableName}, ForeignKeyTail);
    add(ct, Any, {stReferences, stTableName, stOpenParen, stFieldName, stCloseParen},
        ForeignKeyTail);
    add(ct, Any,
        {stReferences, stTableName, stOpenParen, stFieldName, stComma, stFieldName, stCloseParen},
        ForeignKeyTail);
    each(ct, {stSetNull, stSetDefault, stCascade, stRestrict, stNoAction},
         {stDeferrable, stNotDeferrable});
    add(ct, Any, {stMatch, stMatchName}, {stDeferrable, stNotDeferrable});
    add(ct, Any, {stFieldType}, ColumnConstraints);
    add(ct, Any, {stFieldSize, stCloseParen}, ColumnConstraints);
    add(ct, Any, {stFieldPrecision, stCloseParen}, ColumnConstraints);
    add(ct, Any, {stUnique, stOpenParen}, {stUniqueFieldName});
    add(ct, Any, {stUniqueFieldName, stComma}, {stUniqueFieldName});

    const TSQLTokenType tr = stCreateTrigger;
    add(tr, Any, {stCreateTrigger}, {stDatabaseName, stIfNotExists});
    add(tr, Any, {stTriggerName}, {stAfter, stBefore, stInsteadOf});
    each(tr, {stBefore, stAfter, stInsteadOf}, {stDelete, stInsert, stUpdate});
    add(tr, Any, {stUpdate}, {stOf});
    add(tr, Any, {stUpdate, stOf}, {stFieldName});
    add(tr, Any, {stFieldName, stComma}, {stFieldName});
    add(tr, Any, {stFieldName}, {stOn});
    add(tr, Any, {stFieldName, stOn}, {stTableName});
    add(tr, Any, {stOn, stTableName}, {stBegin, stForEachRow, stWhen});
    add(tr, Any, {stForEachRow}, {stBegin, stWhen});

    add(stCreateView, Any, {stCreateView}, {stDatabaseName, stIfNotExists});
    add(stCreateView, Any, {stViewName}, {stAs});

    add(stCreate, Any, {stCreate, stVirtual}, {stTable});
    add(stCreateVirtualTable, Any, {stTableName}, {stUsing});

    const S deleteTail{stIndexedBy, stNotIndexed, stWhere};
    add(stDelete, Any, {stDelete}, {stFrom});
    add(stDelete, Any, {stDelete, stFrom}, {stDatabaseName, stTableName});
    add(stDelete, Any, {stDatabaseName, stDot}, {stTableName});
    add(stDelete, Any, {stDelete, stFrom, stTableName}, deleteTail);
    add(stDelete, Any, {stDelete, stFrom, stDatabaseName, stDot, stTableName}, deleteTail);
    each(stDelete, {stTableName, stIndexName, stNotIndexed}, {stWhere});
    add(stDelete, Any, {stNot}, {stIndexed});
    add(stDelete, Any, {stTableName, stIndexed}, {stBy});

    add(stDetach, Any, {stDatabase}, {stDatabaseName});

    add(Any, Any, {stDrop}, {stIndex, stTable, stTrigger, stView});

    // DROP INDEX, TABLE, TRIGGER and VIEW differ only in the kind of name they drop.
    const std::pair<TSQLTokenType, TSQLTokenType> drops[] = {{stDropIndex, stIndexName},
                                                             {stDropTable, stTableName},
                                                             {stDropTrigger, stTriggerName},
                                                             {stDropView, stViewName}};
    for (const auto& [drop, name] : drops) {
        add(drop, Any, {drop}, {stDatabaseName, stIfExists, name});
        add(drop, Any, {stIfExists}, {stDatabaseName, name});
        add(drop, Any, {stDatabaseName, stDot}, {name});
    }

    add(stEnd, Any, {stEnd}, {stTransaction});
    add(stExplain, Any, {stExplain}, {stQueryPlan});

    add(stInsert, Any, {stInsert}, {stInto, stOr});
    add(stInsert, Any, {stOr}, ConflictActions);
    each(stInsert, {stRollback, stAbort, stReplace, stFail, stIgnore}, {stInto});
    add(stInsert, Any, {stInto}, {stDatabaseName, stTableName});
    add(stInsert, Any, {stInto, stDatabaseName, stDot}, {stTableName});
    add(stInsert, Any, {stTableName}, {stDefaultValues, stValues});
    add(stInsert, Any, {stFieldName, stCloseParen}, {stValues});
    add(stInsert, Any, {stTableName, stOpenParen}, {stFieldName});
    add(stInsert, Any, {stFieldName, stComma}, {stFieldName});

    add(stPragma, Any, {stPragma}, {stPragmaName});

    add(stReindex, Any, {stReindex}, {stCollateOption, stDatabaseName, stIndexName, stTableName});
    add(stReindex, Any, {stReindex, stDatabaseName, stDot}, {stIndexName, stTableName});

    add(stRelease, Any, {stRelease}, {stSavepoint, stSavepointName});
    add(stRelease, Any, {stRelease, stSavepoint}, {stSavepointName});

    add(stReplace, Any, {stReplace}, {stInto});
    add(stReplace, Any, {stInto}, {stDatabaseName, stTableName});
    add(stReplace, Any, {stDatabaseName, stDot}, {stTableName});
    add(stReplace, Any, {stTableName}, {stDefaultValues, stValues});
    add(stReplace, Any, {stFieldName, stCloseParen}, {stValues});
    add(stReplace, Any, {stTableName, stOpenParen}, {stFieldName});
    add(stReplace, Any, {stFieldName, stComma}, {stFieldName});

    add(stRollback, Any, {stRollback}, {stTo, stTransaction});
    add(stRollback, Any, {stTransaction}, {stTo});
    add(stRollback, Any, {stTo}, {stSavepointName});

    add(stSelect, Any, {stLoadExtension, stOpenParen, stFileName, stComma}, {stEntryPoint});
    add(stSelect, Any, {stSelect}, ResultColumns);
    add(stSelect, stFrom, {stComma}, SourceNames);
    add(stSelect, Any, {stComma}, ResultColumns);
    add(stSelect, Any, {stOrderBy}, {stFieldName});
    add(stSelect, Any, {stOrder}, {stBy});
    add(stSelect, Any, {stLimit, stNumber}, {stOffset});
    add(stSelect, Any, {stAllFields}, {stFrom});
    add(stSelect, stSelect, {stFieldName}, {stFrom, stGroupBy, stWhere});
    add(stSelect, stFrom, {stFrom}, SourceNames);
    add(stSelect, stFrom, {stDatabaseName, stDot}, {stTableName, stViewName});

    add(stUpdate, Any, {stUpdate}, {stDatabaseName, stOr, stTableName});
    add(stUpdate, Any, {stOr}, ConflictActions);
    each(stUpdate, {stRollback, stAbort, stReplace, stFail, stIgnore},
         {stDatabaseName, stTableName});
    add(stUpdate, Any, {stDatabaseName, stDot}, {stTableName});
    add(stUpdate, Any, {stTableName}, {stIndexedBy, stNotIndexed, stSet});
    add(stUpdate, Any, {stIndexName}, {stSet});
    add(stUpdate, Any, {stNotIndexed}, {stSet});
    add(stUpdate, Any, {stSet}, {stFieldName});
    add(stUpdate, Any, {stFieldName, stComma}, {stFieldName});
    return r;
}

} // namespace

const std::vector<TCompletionRule>& CompletionRules() {
    static const std::vector<TCompletionRule> rules = MakeRules();
    return rules;
}

const TSQLTokenTypes& StatementStartKinds() {
    return SQLStatementKinds();
}
