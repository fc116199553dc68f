// The action-state rules as a plain function: a base state (a connected database, the SQL page
// with text, nothing running), one row per change and what it must do.

#include <gtest/gtest.h>

#include "app/MainActionRules.h"

#include <functional>
#include <optional>
#include <vector>

namespace {

// Every case starts from this state and changes only what its row names, so each expectation is
// relative to it. It has a connected database, the SQL page, the table "people", non-blank SQL and
// script text, Lua as the script language and a non-empty recent list. All other fields keep their
// TUiState defaults.
TUiState BaseState() {
    TUiState s;
    s.Db = s.Dbx = true;
    s.Status = dsConnected;
    s.Page = pgSQL;
    s.Item = itTable;
    s.CurrentTableName = QStringLiteral("people");
    // Blank and empty are separate flags. A later case sets only SqlTextBlank and expects Load
    // into Builder to stay enabled.
    s.SqlTextBlank = s.SqlTextEmpty = false;
    s.ScriptTextBlank = false;
    s.ScriptLanguage = QStringLiteral("Lua");
    s.RecentNotEmpty = true;
    return s;
}

// Unwraps ComputeActionStates and fails the current test if it gives no states. It then falls back
// to a default TActionStates so the caller's checks still run.
TActionStates Compute(const TUiState& state) {
    const std::optional<TActionStates> states = ComputeActionStates(state);
    EXPECT_TRUE(states.has_value());
    return states.value_or(TActionStates());
}

// One row of a rule table. Change edits a fresh base state and Expect checks the states computed
// from it.
struct TRuleCase {
    const char* Name;
    std::function<void(TUiState&)> Change;
    std::function<void(const TActionStates&)> Expect;
};

// Each case works on its own copy of BaseState, so no change leaks into the next row. SCOPED_TRACE
// tags any failure with the case's name.
void RunCases(const std::vector<TRuleCase>& cases) {
    for (const TRuleCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TUiState state = BaseState();
        c.Change(state);
        c.Expect(Compute(state));
    }
}

// Pages that stay visible while a batch runs.
const TMainPage SqlAndData[] = {pgSQL, pgData};
// Pages hidden while a batch runs. A modified table design hides these too, except pgDesign, and
// also the SQL and Data pages.
const TMainPage HiddenWhileBusy[] = {pgDatabase, pgExtensions, pgSQLBuilder,
                                     pgDesign,   pgDDL,        pgScripting};

// While loading, or before initialisation, ComputeActionStates gives no value at all. EXPECT_FALSE
// on an optional checks has_value.
TEST(ActionRules, NothingChangesWhileLoadingOrBeforeInitialised) {
    TUiState loading = BaseState();
    loading.Loading = true;
    EXPECT_FALSE(ComputeActionStates(loading));
    TUiState early = BaseState();
    early.Initialized = false;
    EXPECT_FALSE(ComputeActionStates(early));
}

// The commands that need only a connection and SQL text are enabled. Tree selection is allowed,
// and no page switch is asked for because the SQL page is visible.
TEST(ActionRules, BaseStateEnablesTheSqlCommands) {
    const TActionStates s = Compute(BaseState());
    for (TActionId id : {acExecuteSQL, acExecuteCurrentLineSQL, acExecuteCurrentStatementSQL,
                         acSaveSQL, acNewSQLTab, acLoadSQL, acOpenDatabase, acCloseDatabase,
                         acIntegrityCheck, acAttachDatabase, acBeginTransaction, acSavepoint})
        EXPECT_TRUE(s[id].Enabled) << id;
    // Each of these lacks a condition the base state does not meet, as later cases show. Stop
    // needs Running, detach needs an attachment, and commit, rollback and release need a
    // transaction. Closing a tab needs two tabs, a view from the script needs a SELECT, and unload
    // needs a loaded extension.
    for (TActionId id : {acStopQuery, acDetachDatabase, acDetach, acCommit, acRollback, acRelease,
                         acCloseSQLTab, acCreateViewFromScript, acUnloadExtension})
        EXPECT_FALSE(s[id].Enabled) << id;
    EXPECT_TRUE(s.TreeEnabled);
    // ActivatePage is set only when the current page has to change.
    EXPECT_FALSE(s.ActivatePage);
}

TEST(ActionRules, StatesAndTheirEffects) {
    RunCases({
        {"a running batch leaves only Stop among the SQL commands and hides the busy pages",
         [](TUiState& s) { s.Running = true; },
         [](const TActionStates& a) {
             // Stop is the only SQL command left enabled. Opening a database and the options are
             // disabled as well.
             EXPECT_TRUE(a[acStopQuery].Enabled);
             for (TActionId id : {acExecuteSQL, acExecuteCurrentLineSQL, acSaveSQL, acLoadSQL,
                                  acNewSQLTab, acSQLHistory, acOpenDatabase, acOptions})
                 EXPECT_FALSE(a[id].Enabled) << id;
             for (TMainPage page : HiddenWhileBusy)
                 EXPECT_FALSE(a.PageVisible[page]) << page;
             for (TMainPage page : SqlAndData)
                 EXPECT_TRUE(a.PageVisible[page]) << page;
             EXPECT_FALSE(a.TreeEnabled);
             // The SQL page stays visible during the batch, so no switch is asked for.
             EXPECT_FALSE(a.ActivatePage);
         }},
        {"a modified table design disables the tree and hides the pages with its commands",
         [](TUiState& s) {
             s.EditingTable = true;
             // The current page is the design page, which stays visible, so ActivatePage stays
             // empty here.
             s.Page = pgDesign;
         },
         [](const TActionStates& a) {
             EXPECT_FALSE(a.TreeEnabled);
             for (TMainPage page :
                  {pgDatabase, pgExtensions, pgSQLBuilder, pgDDL, pgScripting, pgSQL, pgData})
                 EXPECT_FALSE(a.PageVisible[page]) << page;
             EXPECT_TRUE(a.PageVisible[pgDesign]);
             EXPECT_TRUE(a.PageVisible[pgSchema]);
             EXPECT_FALSE(a[acExecuteSQL].Enabled);
             EXPECT_TRUE(a[acCancelTableDesign].Enabled);
             // The next case leaves Page at pgSQL. That page is hidden under the design, and so is
             // pgDatabase, so the fallback lands on pgSchema.
             EXPECT_FALSE(a.ActivatePage);
         }},
        {"the SQL page hidden under a design activates the Database page... which is hidden "
         "too, so the first visible page",
         [](TUiState& s) { s.EditingTable = true; },
         [](const TActionStates& a) { EXPECT_EQ(a.ActivatePage, std::optional(pgSchema)); }},
        {"a running batch on the DDL page: the Database page is hidden too, the first visible one",
         [](TUiState& s) {
             s.Running = true;
             // pgDDL and pgDatabase are both among HiddenWhileBusy, so the fallback skips past the
             // Database page.
             s.Page = pgDDL;
         },
         [](const TActionStates& a) { EXPECT_EQ(a.ActivatePage, std::optional(pgSchema)); }},
        {"a hidden page falls back to the Database page while it shows",
         [](TUiState& s) {
             s.Page = pgScripting;
             // A name in TabsOff hides its page. Here pgDatabase is still visible, so it is the
             // page to activate.
             s.TabsOff << QStringLiteral("scripting");
         },
         [](const TActionStates& a) {
             EXPECT_FALSE(a.PageVisible[pgScripting]);
             EXPECT_EQ(a.ActivatePage, std::optional(pgDatabase));
         }},
        {"blank SQL disables executing and saving", [](TUiState& s) { s.SqlTextBlank = true; },
         [](const TActionStates& a) {
             EXPECT_FALSE(a[acExecuteSQL].Enabled);
             EXPECT_FALSE(a[acSaveSQL].Enabled);
             // The text is blank but not empty, and this command checks only emptiness.
             EXPECT_TRUE(a[acLoadIntoBuilder].Enabled); // not empty, only blank
         }},
        {"a SELECT lets a view be made from it", [](TUiState& s) { s.SqlIsSelect = true; },
         [](const TActionStates& a) { EXPECT_TRUE(a[acCreateViewFromScript].Enabled); }},
        {"the SQL commands belong to the SQL page", [](TUiState& s) { s.Page = pgData; },
         [](const TActionStates& a) {
             for (TActionId id : {acExecuteSQL, acSaveSQL, acNewSQLTab, acLoadSQL})
                 EXPECT_FALSE(a[id].Enabled) << id;
         }},
        {"a disconnected connection keeps the connection commands only",
         [](TUiState& s) {
             s.Db = false;
             // Db is false but the connection still exists, so the commands that close or refresh
             // it remain.
             s.Status = dsDisconnected;
         },
         [](const TActionStates& a) {
             EXPECT_TRUE(a[acCloseDatabase].Enabled);
             EXPECT_TRUE(a[acRefreshDatabase].Enabled);
             for (TActionId id : {acExecuteSQL, acVacuum, acAttachDatabase, acNewTable,
                                  acBeginTransaction, acBackupDatabase})
                 EXPECT_FALSE(a[id].Enabled) << id;
         }},
        {"one attached file enables Detach and its mirror",
         [](TUiState& s) { s.AttachedDatabases = 1; },
         [](const TActionStates& a) {
             EXPECT_TRUE(a[acDetachDatabase].Enabled);
             // acDetach mirrors acDetachDatabase and follows the same rule.
             EXPECT_TRUE(a[acDetach].Enabled);
         }},
        {"the attach switch hides attach and detach",
         [](TUiState& s) {
             s.AttachedDatabases = 1;
             // A name in FeaturesOff makes these actions invisible, not just disabled, even with a
             // file attached.
             s.FeaturesOff << QStringLiteral("Attach/Detach databases");
         },
         [](const TActionStates& a) {
             for (TActionId id : {acAttachDatabase, acDetachDatabase, acDetach})
                 EXPECT_FALSE(a[id].Visible) << id;
         }},
        {"a loaded extension enables Unload and its mirror",
         [](TUiState& s) { s.LoadedExtensions = 1; },
         [](const TActionStates& a) {
             EXPECT_TRUE(a[acUnloadExtension].Enabled);
             EXPECT_TRUE(a[acUnload].Enabled);
         }},
        {"inside a transaction with a savepoint",
         [](TUiState& s) {
             s.InTransaction = true;
             // One savepoint enables Release and Rollback To. Begin is off because a transaction
             // is already open.
             s.Savepoints = 1;
         },
         [](const TActionStates& a) {
             EXPECT_FALSE(a[acBeginTransaction].Enabled);
             for (TActionId id : {acCommit, acRollback, acRelease, acRollbackTo, acSavepoint})
                 EXPECT_TRUE(a[id].Enabled) << id;
             // The panel text is "Active" inside a transaction. The next case shows it is empty
             // outside one.
             EXPECT_EQ(a.TransactionPanel, QStringLiteral("Active"));
         }},
        {"outside a transaction the panel names nothing", [](TUiState&) {},
         [](const TActionStates& a) { EXPECT_TRUE(a.TransactionPanel.isEmpty()); }},
        {"script commands carry the language's name", [](TUiState& s) { s.Page = pgScripting; },
         [](const TActionStates& a) {
             // The caption is "Execute " plus ScriptLanguage plus " script". The base state's
             // language is Lua.
             EXPECT_EQ(a[acExecuteScript].Caption, QStringLiteral("Execute Lua script"));
             EXPECT_EQ(a[acSaveScript].Caption, QStringLiteral("Save Lua script"));
             EXPECT_EQ(a[acLoadScript].Caption, QStringLiteral("Load Lua script"));
             EXPECT_TRUE(a[acExecuteScript].Enabled);
             // The button keeps the short caption without the language name.
             EXPECT_EQ(a.ExecuteScriptButtonCaption, QStringLiteral("Execute"));
         }},
        {"no language: no script command",
         [](TUiState& s) {
             s.Page = pgScripting;
             // With no language, all three script commands are disabled, even on the scripting
             // page.
             s.ScriptLanguage.clear();
         },
         [](const TActionStates& a) {
             for (TActionId id : {acExecuteScript, acSaveScript, acLoadScript})
                 EXPECT_FALSE(a[id].Enabled) << id;
         }},
        {"more than one SQL tab lets tabs close", [](TUiState& s) { s.SqlTabs = 2; },
         [](const TActionStates& a) {
             // SqlTabs 2 is enough for both close commands. The base state's SqlTabs keeps them
             // off.
             EXPECT_TRUE(a[acCloseSQLTab].Enabled);
             EXPECT_TRUE(a[acCloseOtherSQLTabs].Enabled);
         }},
        {"a view item: delete yes, rename no, design notebook shown",
         [](TUiState& s) { s.Item = itView; },
         [](const TActionStates& a) {
             EXPECT_TRUE(a[acDeleteObjects].Enabled);
             EXPECT_FALSE(a[acRenameTable].Enabled);
             EXPECT_TRUE(a.DesignNotebookVisible);
             // The reference label is shown for the base table item, but not for a view.
             EXPECT_FALSE(a.ReferenceLabelVisible);
         }},
        {"a system table has no design notebook", [](TUiState& s) { s.ItemIsSystemTable = true; },
         [](const TActionStates& a) {
             EXPECT_FALSE(a.DesignNotebookVisible);
             // Unlike the design notebook, the data top panel stays for a system table.
             EXPECT_TRUE(a.DataTopPanelVisible);
         }},
        {"no item: no DDL text, no top panel", [](TUiState& s) { s.Item = itNone; },
         [](const TActionStates& a) {
             EXPECT_FALSE(a.DDLTextVisible);
             EXPECT_FALSE(a.DataTopPanelVisible);
             // With no item, none of the three item panels shows.
             EXPECT_FALSE(a.DesignNotebookVisible);
         }},
        {"recent list empty hides the recent menu", [](TUiState& s) { s.RecentNotEmpty = false; },
         [](const TActionStates& a) { EXPECT_FALSE(a[acOpenRecentDatabase].Visible); }},
    });
}

// Enabled state, caption and hint of the key command come from engine support, Status and HasKey.
// Connected with a key gives "Enter new", connected without one gives "Set", and otherwise
// "Enter". In the two connected cases the hint repeats the caption, ampersand included.
TEST(ActionRules, EncryptionCaptions) {
    struct TCase {
        const char* Name;
        bool Supported;
        TDatabaseStatus Status;
        bool HasKey;
        bool Enabled;
        const char* Caption;
        const char* Hint;
    } cases[] = {
        {"a deleted file", true, dsUnavailable, false, false, "Enter Encryption &Key",
         "Enter Encryption Key"},
        {"a file that needs a key", true, dsDisconnected, false, true, "Enter Encryption &Key",
         "Enter Encryption Key to access the database"},
        {"connected with a key", true, dsConnected, true, true, "Enter new Encryption &Key",
         "Enter new Encryption &Key"},
        {"connected without a key", true, dsConnected, false, true, "Set Encryption &Key",
         "Set Encryption &Key"},
        {"an engine without encryption", false, dsConnected, false, false, "Enter Encryption &Key",
         "Enter Encryption Key"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TUiState s = BaseState();
        s.EncryptionSupported = c.Supported;
        s.Status = c.Status;
        // Db follows Status, so the state never claims a database is open while its file is
        // disconnected or unavailable.
        s.Db = c.Status == dsConnected;
        s.HasKey = c.HasKey;
        const TActionStates a = Compute(s);
        EXPECT_EQ(a[acSetEncryptionKey].Enabled, c.Enabled);
        EXPECT_EQ(a[acSetEncryptionKey].Caption, QLatin1String(c.Caption));
        EXPECT_EQ(a[acSetEncryptionKey].Hint, QLatin1String(c.Hint));
    }
    // The default-key caption depends only on DefaultKeySet.
    TUiState s = BaseState();
    s.EncryptionSupported = true;
    EXPECT_EQ(Compute(s)[acSetDefaultEncryptionKey].Caption,
              QStringLiteral("Set Default Encryption Key"));
    s.DefaultKeySet = true;
    EXPECT_EQ(Compute(s)[acSetDefaultEncryptionKey].Caption,
              QStringLiteral("Change Default Encryption Key"));
}

// With 0 tables selected the commands are off and their captions are generic. With 1 selected, the
// current name is appended and quoted when it holds a space. With 2 or more, Empty and Reindex use
// the plural "Tables", while Rename still names the current table.
TEST(ActionRules, TableCaptionsFollowTheTreeSelection) {
    struct TCase {
        int Selected;
        const char* Table;
        bool Enabled;
        const char* Empty;
        const char* Reindex;
        const char* Rename;
    } cases[] = {
        {0, "people", false, "Em&pty Table", "Reindex Table", "&Rename Table"},
        {1, "people", true, "Em&pty Table people", "Reindex Table people", "&Rename Table people"},
        // the configured quote pair (brackets by default)
        {1, "order items", true, "Em&pty Table [order items]", "Reindex Table [order items]",
         "&Rename Table [order items]"},
        {2, "people", true, "Em&pty Tables", "Reindex Tables", "&Rename Table people"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Empty);
        TUiState s = BaseState();
        s.SelectedTables = c.Selected;
        s.CurrentTableName = QLatin1String(c.Table);
        const TActionStates a = Compute(s);
        EXPECT_EQ(a[acEmptyTable].Enabled, c.Enabled);
        EXPECT_EQ(a[acReindexTable].Enabled, c.Enabled);
        EXPECT_EQ(a[acEmptyTable].Caption, QLatin1String(c.Empty));
        EXPECT_EQ(a[acReindexTable].Caption, QLatin1String(c.Reindex));
        EXPECT_EQ(a[acRenameTable].Caption, QLatin1String(c.Rename));
    }
    // A running batch disables Empty even when tables are selected.
    TUiState busy = BaseState();
    busy.SelectedTables = 2;
    busy.Running = true;
    EXPECT_FALSE(Compute(busy)[acEmptyTable].Enabled);
}

// In these cases the fields grid's row commands depend on its row count, its selection and Rc.
// Indexes, triggers and views have rules of their own.
TEST(ActionRules, DesignGridRules) {
    auto fields = [](TUiState& s, int rows, int selected, int first, int last) {
        s.EditingTable = true;
        s.Page = pgDesign;
        // The four numbers are the row count, the selected count, and the first and last index of
        // the range. Indexes are 0-based, so 2 is the last of 3 rows.
        s.Design[gkFields] = {rows, selected, first, last};
    };
    RunCases({
        {"first of three selected: down only", [&](TUiState& s) { fields(s, 3, 1, 0, 0); },
         [](const TActionStates& a) {
             EXPECT_FALSE(a[acMoveUpField].Enabled);
             EXPECT_TRUE(a[acMoveDownField].Enabled);
             EXPECT_TRUE(a[acModifyField].Enabled);
             EXPECT_TRUE(a[acDeleteField].Enabled);
         }},
        {"last of three current: up only", [&](TUiState& s) { fields(s, 3, 0, 2, 2); },
         [](const TActionStates& a) {
             EXPECT_TRUE(a[acMoveUpField].Enabled);
             EXPECT_FALSE(a[acMoveDownField].Enabled);
             // Nothing is selected here, only the current row, so Modify stays off.
             EXPECT_FALSE(a[acModifyField].Enabled);
         }},
        {"one row: no moving", [&](TUiState& s) { fields(s, 1, 1, 0, 0); },
         [](const TActionStates& a) {
             EXPECT_FALSE(a[acMoveUpField].Enabled);
             EXPECT_FALSE(a[acMoveDownField].Enabled);
         }},
        {"two selected: delete, no modify", [&](TUiState& s) { fields(s, 3, 2, 0, 1); },
         [](const TActionStates& a) {
             EXPECT_TRUE(a[acDeleteField].Enabled);
             // Modify needs exactly one selected row, while Delete accepts several.
             EXPECT_FALSE(a[acModifyField].Enabled);
         }},
        {"a referenced field cannot be deleted",
         [&](TUiState& s) {
             fields(s, 3, 1, 1, 1);
             // A field that one foreign key refers to cannot be deleted.
             s.FieldReferences = 1;
         },
         [](const TActionStates& a) { EXPECT_FALSE(a[acDeleteField].Enabled); }},
        {"no restructuring: field edits and constraints off, indexes and triggers on",
         [&](TUiState& s) {
             fields(s, 3, 1, 1, 1);
             s.Rc = false;
             // A selected trigger gives Delete and Modify Trigger something to act on.
             s.Design[gkTableTriggers].Selected = 1;
         },
         [](const TActionStates& a) {
             for (TActionId id : {acAddField, acDeleteField, acModifyField, acMoveUpField,
                                  acMoveDownField, acAddUniqueConstraint, acAddCheckConstraint})
                 EXPECT_FALSE(a[id].Enabled) << id;
             for (TActionId id : {acAddIndex, acAddForeignKey, acAddTableTrigger,
                                  acDeleteTableTrigger, acModifyTableTrigger})
                 EXPECT_TRUE(a[id].Enabled) << id;
         }},
        {"an automatic index cannot be deleted",
         [&](TUiState& s) {
             fields(s, 2, 0, 0, 0);
             s.Design[gkIndexes].Selected = 1;
             // An automatic index allows neither Delete nor Modify.
             s.SelectedIndexAutomatic = true;
         },
         [](const TActionStates& a) {
             EXPECT_FALSE(a[acDeleteIndex].Enabled);
             EXPECT_FALSE(a[acModifyIndex].Enabled);
         }},
        {"the primary index needs restructuring",
         [&](TUiState& s) {
             fields(s, 2, 0, 0, 0);
             s.Design[gkIndexes].Selected = 1;
             s.SelectedIndexPrimary = s.SelectedIndexAutomatic = true;
             // A primary automatic index with Rc false cannot be deleted.
             s.Rc = false;
         },
         [](const TActionStates& a) { EXPECT_FALSE(a[acDeleteIndex].Enabled); }},
        {"the primary index deletes with restructuring",
         [&](TUiState& s) {
             fields(s, 2, 0, 0, 0);
             s.Design[gkIndexes].Selected = 1;
             // Rc keeps the base state's value here, and Modify is enabled.
             s.SelectedIndexPrimary = s.SelectedIndexAutomatic = true;
         },
         [](const TActionStates& a) { EXPECT_TRUE(a[acModifyIndex].Enabled); }},
        {"apply needs a name and a field",
         [&](TUiState& s) {
             fields(s, 1, 0, 0, 0);
             // The default TableNameBlank disables Apply, as the next case shows, so Apply needs
             // it cleared.
             s.TableNameBlank = false;
         },
         [](const TActionStates& a) { EXPECT_TRUE(a[acApplyTableDesign].Enabled); }},
        {"no apply for a blank name", [&](TUiState& s) { fields(s, 1, 0, 0, 0); },
         [](const TActionStates& a) { EXPECT_FALSE(a[acApplyTableDesign].Enabled); }},
        {"view design: apply needs name and text",
         [](TUiState& s) {
             s.EditingView = s.ViewModified = true;
             // ViewTextBlank keeps its default, and Apply stays off even though the view is
             // modified and named. Cancel needs only the modification.
             s.ViewNameBlank = false;
         },
         [](const TActionStates& a) {
             EXPECT_FALSE(a[acApplyViewDesign].Enabled);
             EXPECT_TRUE(a[acCancelViewDesign].Enabled);
         }},
        {"creating a view: no view trigger", [](TUiState& s) { s.CreatingView = true; },
         [](const TActionStates& a) { EXPECT_FALSE(a[acAddViewTrigger].Enabled); }},
    });
}

// The design commands act only on the design the page shows: nothing designed, nothing to do.
TEST(ActionRules, DesignCommandsNeedTheDesignTheyActOn) {
    // The six add commands of a table design.
    const TActionId tableCommands[] = {acAddField,           acAddIndex,
                                       acAddForeignKey,      acAddUniqueConstraint,
                                       acAddCheckConstraint, acAddTableTrigger};
    RunCases({
        {"no database: no table design to add to",
         [](TUiState& s) {
             s.Db = s.Dbx = false;
             s.Item = itNone;
             // The grid has rows, but with no database and no item there is nothing designed for
             // them to belong to.
             s.Design[gkFields] = {2, 1, 0, 0};
         },
         [&](const TActionStates& a) {
             for (TActionId id : tableCommands)
                 EXPECT_FALSE(a[id].Enabled) << id;
             EXPECT_FALSE(a[acModifyField].Enabled);
             EXPECT_FALSE(a[acMoveDownField].Enabled);
         }},
        {"a table selected: its design takes rows",
         [](TUiState& s) {
             // The base item is a table, so its design accepts every add command.
             s.Design[gkFields] = {2, 1, 0, 0};
         },
         [&](const TActionStates& a) {
             for (TActionId id : tableCommands)
                 EXPECT_TRUE(a[id].Enabled) << id;
         }},
        {"a view selected: no field, only its triggers",
         [](TUiState& s) {
             s.Item = itView;
             // A view's design has no table parts, but it does have triggers.
             s.Design[gkFields] = {2, 1, 0, 0};
         },
         [&](const TActionStates& a) {
             for (TActionId id : tableCommands)
                 EXPECT_FALSE(a[id].Enabled) << id;
             EXPECT_TRUE(a[acAddViewTrigger].Enabled);
         }},
        {"a table selected: no view trigger", [](TUiState&) {},
         [](const TActionStates& a) { EXPECT_FALSE(a[acAddViewTrigger].Enabled); }},
        {"a new table with nothing selected: fields, but no trigger editor to open",
         [](TUiState& s) {
             s.Item = itNone;
             s.CreatingTable = s.EditingTable = true;
             s.Design[gkFields] = {1, 1, 0, 0};
             // A new table with no item allows adding fields and indexes. Adding or modifying a
             // trigger stays off, but deleting a selected trigger row is allowed.
             s.Design[gkTableTriggers] = {1, 1, 0, 0};
         },
         [](const TActionStates& a) {
             EXPECT_TRUE(a[acAddField].Enabled);
             EXPECT_TRUE(a[acAddIndex].Enabled);
             EXPECT_FALSE(a[acAddTableTrigger].Enabled);
             EXPECT_FALSE(a[acModifyTableTrigger].Enabled);
             EXPECT_TRUE(a[acDeleteTableTrigger].Enabled);
         }},
        {"a new table while a table is selected: its triggers open over that selection",
         [](TUiState& s) {
             s.CreatingTable = s.EditingTable = true;
             // The item stays itTable, so the trigger commands work on the selected table.
             s.Design[gkTableTriggers] = {1, 1, 0, 0};
         },
         [](const TActionStates& a) {
             EXPECT_TRUE(a[acAddTableTrigger].Enabled);
             EXPECT_TRUE(a[acModifyTableTrigger].Enabled);
         }},
        {"a new view over a selected table: no table commands",
         [](TUiState& s) {
             s.CreatingView = s.EditingView = true;
             // While a new view is designed, the table commands are off even though a table is
             // selected.
             s.Design[gkFields] = {2, 1, 0, 0};
         },
         [&](const TActionStates& a) {
             for (TActionId id : tableCommands)
                 EXPECT_FALSE(a[id].Enabled) << id;
         }},
        {"a system table has no design", [](TUiState& s) { s.ItemIsSystemTable = true; },
         [](const TActionStates& a) { EXPECT_FALSE(a[acAddField].Enabled); }},
    });
}

// The Design menu's entries: one per command, each standing for the command of the design page
// shown and of the design grid in use, named after its rows.
TEST(ActionRules, DesignMenuEntriesStandForTheDesignShown) {
    // Entry is the generic menu action, and Target is the page-specific action it stands for, or
    // nullopt when it stands for none. Enabled and Caption are what the entry must show.
    struct TEntry {
        TActionId Entry;
        std::optional<TActionId> Target;
        bool Enabled;
        const char* Caption;
    };
    struct TCase {
        const char* Name;
        std::function<void(TUiState&)> Change;
        std::vector<TEntry> Entries;
    };
    // The design page on the fields tab, whose grid has two rows with one selected.
    const auto onDesign = [](TUiState& s) {
        s.Page = pgDesign;
        s.Design[gkFields] = {2, 1, 0, 0};
        s.DesignTabGrid = gkFields;
    };
    const std::vector<TCase> cases = {
        {"nothing designed",
         [](TUiState& s) {
             s.Db = s.Dbx = false;
             s.Item = itNone;
             // With nothing designed, every entry has no target and a bare caption.
             s.Page = pgDesign;
         },
         {{acDesignApply, std::nullopt, false, "&Apply"},
          {acDesignAdd, std::nullopt, false, "&Add"},
          {acDesignCopy, std::nullopt, false, "&Copy"}}},
        {"a table's fields tab",
         onDesign,
         {{acDesignApply, acApplyTableDesign, false, "&Apply"},
          {acDesignCancel, acCancelTableDesign, false, "&Cancel"},
          {acDesignAdd, acAddField, true, "&Add Field"},
          {acDesignModify, acModifyField, true, "&Modify Field"},
          {acDesignDelete, acDeleteField, true, "&Delete Field"},
          // Copying takes the grid's focus.
          {acDesignCopy, acCopyFields, false, "&Copy Fields"},
          {acDesignPaste, acPasteFields, false, "&Paste Fields"}}},
        {"a table's fields grid focused",
         [&](TUiState& s) {
             onDesign(s);
             s.Focus = fkGrid;
             s.Grid = gkFields;
             // With the fields grid focused and FieldMimeType on the clipboard, Copy and Paste
             // Fields are enabled.
             s.ClipboardFormats = {QLatin1String(FieldMimeType)};
         },
         {{acDesignCopy, acCopyFields, true, "&Copy Fields"},
          {acDesignPaste, acPasteFields, true, "&Paste Fields"}}},
        {"the focused grid wins over the tab's",
         [&](TUiState& s) {
             onDesign(s);
             s.Focus = fkGrid;
             s.Grid = gkCheckConstraints;
             // The focused grid chooses the target over the tab's grid. Delete is off because
             // gkCheckConstraints has no Design entry set, so nothing in it is selected.
             s.DesignTabGrid = gkUniqueConstraints;
         },
         {{acDesignAdd, acAddCheckConstraint, true, "&Add Check Constraint"},
          {acDesignDelete, acDeleteCheckConstraint, false, "&Delete Check Constraint"}}},
        {"the triggers tab of a modified table",
         [&](TUiState& s) {
             onDesign(s);
             s.EditingTable = true;
             s.TableNameBlank = false;
             // On the triggers tab, Add targets the table trigger command. Apply and Cancel are
             // enabled because the table is being edited with a name.
             s.DesignTabGrid = gkTableTriggers;
         },
         {{acDesignApply, acApplyTableDesign, true, "&Apply"},
          {acDesignCancel, acCancelTableDesign, true, "&Cancel"},
          {acDesignAdd, acAddTableTrigger, true, "&Add Trigger"}}},
        {"the triggers tab of a new table",
         [&](TUiState& s) {
             onDesign(s);
             s.Item = itNone;
             s.CreatingTable = s.EditingTable = true;
             // The same rule as in the earlier new-table case: with no item there is no trigger
             // editor to open.
             s.DesignTabGrid = gkTableTriggers;
         },
         {{acDesignAdd, acAddTableTrigger, false, "&Add Trigger"}}},
        {"row commands wait for the Design page",
         [&](TUiState& s) {
             onDesign(s);
             s.Page = pgData;
             s.EditingTable = true;
             // Off the design page the row entries keep their targets but are disabled. Apply,
             // which covers the whole design, stays enabled.
             s.TableNameBlank = false;
         },
         {{acDesignAdd, acAddField, false, "&Add Field"},
          {acDesignApply, acApplyTableDesign, true, "&Apply"}}},
        {"a modified view",
         [](TUiState& s) {
             s.Page = pgDesign;
             s.Item = itView;
             s.EditingView = s.ViewModified = true;
             // The view is modified, named and has text, so Apply and Cancel target the view
             // design.
             s.ViewNameBlank = s.ViewTextBlank = false;
             // A grid of the table page is not on the view's page.
             s.DesignTabGrid = gkFields;
         },
         {{acDesignApply, acApplyViewDesign, true, "&Apply"},
          {acDesignCancel, acCancelViewDesign, true, "&Cancel"},
          {acDesignAdd, std::nullopt, false, "&Add"}}},
        {"a view's triggers",
         [](TUiState& s) {
             s.Page = pgDesign;
             s.Item = itView;
             // A view's trigger grid gives Add its target. Apply is off because the view is not
             // modified.
             s.DesignTabGrid = gkViewTriggers;
         },
         {{acDesignAdd, acAddViewTrigger, true, "&Add Trigger"},
          {acDesignApply, acApplyViewDesign, false, "&Apply"}}},
        {"a modified virtual table",
         [](TUiState& s) {
             s.Page = pgDesign;
             s.Item = itVirtualTable;
             s.EditingVirtualTable = s.VirtualTableModified = true;
             // A modified, named virtual table with a module enables Apply and Cancel for it. Add
             // has no target.
             s.VirtualTableNameBlank = s.VirtualTableModuleBlank = false;
         },
         {{acDesignApply, acApplyVirtualTableDesign, true, "&Apply"},
          {acDesignCancel, acCancelVirtualTableDesign, true, "&Cancel"},
          {acDesignAdd, std::nullopt, false, "&Add"}}},
        {"a shadow table: nothing to apply",
         [](TUiState& s) { s.Item = itShadowTable; },
         {{acDesignApply, std::nullopt, false, "&Apply"}}},
        {"while a batch runs",
         [&](TUiState& s) {
             onDesign(s);
             s.EditingTable = true;
             s.TableNameBlank = false;
             // A running batch disables the entries but keeps their targets.
             s.Running = true;
         },
         {{acDesignApply, acApplyTableDesign, false, "&Apply"},
          {acDesignAdd, acAddField, false, "&Add Field"}}},
    };
    // For each entry, the computed states and DesignCommandTarget must agree on the target, so
    // both ways of finding the action give the same answer.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TUiState state = BaseState();
        c.Change(state);
        const TActionStates a = Compute(state);
        for (const TEntry& e : c.Entries) {
            SCOPED_TRACE(e.Caption);
            EXPECT_EQ(a[e.Entry].Target, e.Target);
            EXPECT_EQ(DesignCommandTarget(state, e.Entry), e.Target);
            EXPECT_EQ(a[e.Entry].Enabled, e.Enabled);
            EXPECT_EQ(a[e.Entry].Caption, QLatin1String(e.Caption));
        }
    }
}

// The label is always "Foreign key references: " plus the count. The hint says whether
// restructuring is fully possible, partly disabled, or blocked while Rc is false.
TEST(ActionRules, ReferenceLabel) {
    struct TCase {
        int References;
        bool Rc;
        const char* Hint;
    } cases[] = {
        {0, true,
         "The current table is not referenced by foreign keys and can be fully restructured."},
        {2, true,
         "The current table is referenced by foreign keys and some restructure operations are "
         "disabled."},
        {2, false,
         "The current table is referenced by foreign keys and cannot be restructured while a "
         "transaction is in progress."},
    };
    for (const TCase& c : cases) {
        TUiState s = BaseState();
        s.References = c.References;
        s.Rc = c.Rc;
        const TActionStates a = Compute(s);
        EXPECT_TRUE(a.ReferenceLabelVisible);
        EXPECT_EQ(a.ReferenceLabel,
                  QStringLiteral("Foreign key references: ") + QString::number(c.References));
        EXPECT_EQ(a.ReferenceHint, QLatin1String(c.Hint));
    }
}

TEST(ActionRules, ClipboardAndGrids) {
    // Focuses a grid of the given kind whose dataset is open, has records and can be modified,
    // with the given clipboard formats. The fields design gets two rows and the indexes design
    // one.
    auto grid = [](TUiState& s, TGridKind kind, QStringList formats) {
        s.Focus = fkGrid;
        s.Grid = kind;
        s.GridHasDataSet = s.GridOpen = s.GridHasRecords = s.GridCanModify = true;
        s.ClipboardFormats = formats;
        s.Design[gkFields].Rows = 2;
        s.Design[gkIndexes].Rows = 1;
    };
    RunCases({
        {"a data grid with CSV on the clipboard copies and pastes rows",
         [&](TUiState& s) { grid(s, gkData, {QLatin1String(CsvMimeType)}); },
         [](const TActionStates& a) {
             EXPECT_TRUE(a[acCopyGridSelection].Enabled);
             EXPECT_TRUE(a[acPasteData].Enabled);
             EXPECT_FALSE(a[acCopyFields].Enabled);
             // Delete Records works on the focused data grid.
             EXPECT_TRUE(a[acDeleteRecords].Enabled);
         }},
        {"a read-only dataset takes no paste",
         [&](TUiState& s) {
             grid(s, gkData, {QLatin1String(CsvBinaryMimeType)});
             // With the dataset not modifiable, Paste stays off even with CSV on the clipboard.
             s.GridCanModify = false;
         },
         [](const TActionStates& a) { EXPECT_FALSE(a[acPasteData].Enabled); }},
        {"the fields grid copies its rows, not the row copy",
         [&](TUiState& s) { grid(s, gkFields, {QLatin1String(FieldMimeType)}); },
         [](const TActionStates& a) {
             EXPECT_TRUE(a[acCopyFields].Enabled);
             EXPECT_TRUE(a[acPasteFields].Enabled);
             EXPECT_FALSE(a[acCopyGridSelection].Enabled);
             EXPECT_FALSE(a[acPasteData].Enabled);
             // In the fields grid, copy and paste act on field definitions. The data row commands
             // are all off.
             EXPECT_FALSE(a[acDeleteRecords].Enabled);
         }},
        {"a trigger on the clipboard does not paste into the fields grid",
         [&](TUiState& s) { grid(s, gkFields, {QLatin1String(TriggerMimeType)}); },
         [](const TActionStates& a) { EXPECT_FALSE(a[acPasteFields].Enabled); }},
        {"fields paste needs restructuring, index paste does not",
         [&](TUiState& s) {
             grid(s, gkIndexes, {QLatin1String(IndexMimeType)});
             // With Rc false, index copy and paste stay enabled.
             s.Rc = false;
         },
         [](const TActionStates& a) {
             EXPECT_TRUE(a[acPasteIndexes].Enabled);
             EXPECT_TRUE(a[acCopyIndexes].Enabled);
         }},
        {"objects on the clipboard",
         [&](TUiState& s) { s.ClipboardFormats = {QLatin1String(ObjectsMimeType)}; },
         [](const TActionStates& a) {
             EXPECT_TRUE(a[acPasteObjects].Enabled);
             EXPECT_TRUE(a[acCopyObjects].Enabled);
         }},
        {"statements for the Data page's table",
         [&](TUiState& s) {
             grid(s, gkData, {});
             // A data grid showing the Data page's table enables the four statement generators and
             // their menu, even with an empty clipboard.
             s.GridIsDataTable = true;
         },
         [](const TActionStates& a) {
             for (TActionId id : {acGenerateSelectSQL, acGenerateInsertSQL, acGenerateUpdateSQL,
                                  acGenerateDeleteSQL})
                 EXPECT_TRUE(a[id].Enabled) << id;
             EXPECT_TRUE(a.StatementMenuVisible);
         }},
    });
}

TEST(ActionRules, SwitchesShowAndHide) {
    TUiState s = BaseState();
    // Each name in FeaturesOff hides its actions, its menu and its toolbar.
    s.FeaturesOff = {QStringLiteral("Import/Export"), QStringLiteral("Find/Replace"),
                     QStringLiteral("Transaction options")};
    // With toolbars on, a toolbar shows unless its feature is switched off.
    s.ToolbarsOn = true;
    const TActionStates a = Compute(s);
    for (TActionId id : {acDataTransferWizard, acImportTextFile, acExportToExcel, acFind, acReplace,
                         acBeginTransaction, acCommit})
        EXPECT_FALSE(a[id].Visible) << id;
    EXPECT_FALSE(a.ImportExportMenuVisible);
    EXPECT_FALSE(a.TransactionMenuVisible);
    EXPECT_TRUE(a.ToolbarVisible[tbSQL]);
    EXPECT_FALSE(a.ToolbarVisible[tbImportExport]);
    EXPECT_FALSE(a.ToolbarVisible[tbTransaction]);
    EXPECT_TRUE(a.ToolbarVisible[tbScripting]);
    EXPECT_FALSE(a.DataScriptsMenuVisible);

    // With toolbars off, every toolbar is hidden and the toggle is unchecked, whatever the
    // features.
    s.ToolbarsOn = false;
    const TActionStates off = Compute(s);
    for (bool visible : off.ToolbarVisible)
        EXPECT_FALSE(visible);
    EXPECT_FALSE(off.ToolbarChecked);
}

// Which edit commands are enabled depends on the kind of focused widget, whether it is read-only,
// and whether there is search text. Only a writable SQL editor gets Replace and Comment. A grid
// gets none of these commands.
TEST(ActionRules, EditorFocus) {
    struct TCase {
        TFocusKind Focus;
        bool ReadOnly;
        bool Search;
        bool SelectAll, Find, FindNext, Replace, Comment;
    } cases[] = {
        {fkSQLEditor, false, true, true, true, true, true, true},
        {fkSQLEditor, true, false, true, true, false, false, false},
        {fkRichText, false, false, true, true, false, false, false},
        {fkMemo, false, false, true, false, false, false, false},
        {fkGrid, false, true, false, false, false, false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(int(c.Focus));
        TUiState s = BaseState();
        s.Focus = c.Focus;
        s.FocusedEditorReadOnly = c.ReadOnly;
        s.SearchTextExists = c.Search;
        const TActionStates a = Compute(s);
        EXPECT_EQ(a[acEditSelectAll].Enabled, c.SelectAll);
        EXPECT_EQ(a[acFind].Enabled, c.Find);
        EXPECT_EQ(a[acFindNext].Enabled, c.FindNext);
        EXPECT_EQ(a[acReplace].Enabled, c.Replace);
        EXPECT_EQ(a[acCommentLines].Enabled, c.Comment);
        // Edit Comment is visible exactly when Replace is enabled or a writable SQL editor has the
        // focus. In this table that is only the first row.
        EXPECT_EQ(a[acEditComment].Visible, c.Replace || (c.Focus == fkSQLEditor && !c.ReadOnly));
    }
}

} // namespace
