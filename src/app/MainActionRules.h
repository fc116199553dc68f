#pragma once

// The main window's action states as a plain function of what the window shows: which
// commands are enabled or visible, what some of them are called, which pages, panels and
// toolbars show. The window gathers a TUiState (app/MainActions.h), computes the states here
// and applies them; the rules never touch a widget or the database.

#include "quenta/core/QNDatabase.h"
#include "workbench/UGlobalData.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// Every command of the main window, in the order of evaluation.
enum TActionId {
    acOpenDatabase,
    acCreateDatabase,
    acOpenDemoDatabase,
    acRefreshDatabase,
    acCloseDatabase,
    acCloseAllDatabases,
    acEditDatabaseRegistration,
    acExecuteSQL,
    acExecuteCurrentLineSQL,
    acExecuteCurrentStatementSQL,
    acCreateViewFromScript,
    acSaveSQL,
    acSQLHistory,
    acIntegrityCheck,
    acReindexAllTables,
    acVacuum,
    acRepairDatabase,
    acAttachDatabase,
    acDetachDatabase,
    acDetach,
    acLoadExtension,
    acUnloadExtension,
    acUnload,
    acExecuteScript,
    acSaveScript,
    acLoadScript,
    acAutoExtensions,
    acDataTransferWizard,
    acImportExport,
    acScripting,
    acBuildSQL,
    acBuildAndExecuteSQL,
    acLoadIntoBuilder,
    acNewSQLTab,
    acCloseSQLTab,
    acCloseOtherSQLTabs,
    acNewTable,
    acNewView,
    acNewVirtualTable,
    acBackupDatabase,
    acImportTextFile,
    acDeleteObjects,
    acRefreshData,
    acRenameTable,
    acApplyTableDesign,
    acCancelTableDesign,
    acSelectColumns,
    acGenerateRandomData,
    acSetEncryptionKey,
    acSetDefaultEncryptionKey,
    acGenerateHTMLReport,
    acExportToExcel,
    acExportToTextFile,
    acExportToXML,
    acApplyViewDesign,
    acCancelViewDesign,
    acApplyVirtualTableDesign,
    acCancelVirtualTableDesign,
    acBeginTransaction,
    acSavepoint,
    acCommit,
    acRollback,
    acRelease,
    acRollbackTo,
    acAddField,
    acDeleteField,
    acModifyField,
    acMoveUpField,
    acMoveDownField,
    acAddIndex,
    acAddForeignKey,
    acDeleteIndex,
    acModifyIndex,
    acAddUniqueConstraint,
    acAddCheckConstraint,
    acDeleteUniqueConstraint,
    acModifyUniqueConstraint,
    acDeleteCheckConstraint,
    acModifyCheckConstraint,
    acAddTableTrigger,
    acAddViewTrigger,
    acDeleteTableTrigger,
    acModifyTableTrigger,
    acDeleteViewTrigger,
    acModifyViewTrigger,
    acDeleteForeignKey,
    acModifyForeignKey,
    acCopyGridSelection,
    acPasteData,
    acCopyFields,
    acCopyIndexes,
    acCopyCheckConstraints,
    acCopyUniqueConstraints,
    acCopyTableTriggers,
    acCopyViewTriggers,
    acCopyForeignKeys,
    acPasteFields,
    acPasteIndexes,
    acPasteCheckConstraints,
    acPasteUniqueConstraints,
    acPasteTableTriggers,
    acPasteViewTriggers,
    acPasteForeignKeys,
    acCopyObjects,
    acPasteObjects,
    acGenerateSelectSQL,
    acGenerateInsertSQL,
    acGenerateUpdateSQL,
    acGenerateDeleteSQL,
    acStopQuery,
    acLoadSQL,
    acOpenRecentDatabase,
    acEditSelectAll,
    acOptions,
    acFind,
    acFindNext,
    acFindPrev,
    acReplace,
    acPrint,
    acPreview,
    acPageSetup,
    acReportDesigner,
    acEditComment,
    acCompareSchema,
    acEmptyTable,
    acReindexTable,
    acCellSelect,
    acHelpContents,
    acCommentLines,
    acIncreaseFontSize,
    acDecreaseFontSize,
    acDeleteRecords,
    acEditCut,
    acEditCopy,
    acEditPaste,
    acClearSQL,
    acClearScript,
    acKestraneOnline,
    acSQLiteOnline,
    acSQLiteOnlineHelp,
    acSendFeedback,
    acStopScript,
    acCheckForUpdate,
    // The Design menu's and bar's own entries, one per command: each acts through the command
    // of the design page shown and of the design grid in use (DesignCommandTarget).
    acDesignApply,
    acDesignCancel,
    acDesignAdd,
    acDesignModify,
    acDesignDelete,
    acDesignCopy,
    acDesignPaste,
    acActionCount
};

enum TMainPage {
    pgDatabase,
    pgExtensions,
    pgSchema,
    pgSQLBuilder,
    pgSQL,
    pgData,
    pgDesign,
    pgDDL,
    pgScripting,
    pgLog,
    pgPageCount
};

// The name of a page as its "Show/Hide tabs" switch calls it.
QString MainPageName(TMainPage page);

enum TMainToolbar {
    tbDatabase,
    tbDesign,
    tbSQL,
    tbTools,
    tbHelp,
    tbImportExport,
    tbScripting,
    tbTransaction,
    tbToolbarCount
};

// What holds the focus.
enum TFocusKind {
    fkNone,
    fkTree,
    fkSQLEditor,
    fkScriptEditor,
    fkMemo,
    fkRichText,
    fkGrid,
    fkOther
};

// The grid that holds the focus (or the grid a rule asks about).
enum TGridKind {
    gkNone,
    gkData,   // the Data page's grid
    gkSQLTab, // the current SQL tab's grid
    gkSQLLog, // the SQL log's grid
    gkOther,  // any other data grid (script results, ...)
    gkFields, // the design grids from here on
    gkIndexes,
    gkUniqueConstraints,
    gkCheckConstraints,
    gkTableTriggers,
    gkViewTriggers,
    gkForeignKeys,
    gkGridKindCount
};

// A design grid's rows and selection.
struct TDesignGridState {
    int Rows = 0;
    int Selected = 0;
    // The first and last selected row, or the current row when nothing is selected (-1: none).
    int FirstSelected = -1;
    int LastSelected = -1;
};

// Clipboard formats the rules look for.
extern const char* const CsvMimeType;
extern const char* const CsvBinaryMimeType;
extern const char* const FieldMimeType;
extern const char* const IndexMimeType;
extern const char* const CheckConstraintMimeType;
extern const char* const UniqueConstraintMimeType;
extern const char* const TriggerMimeType;
extern const char* const ForeignKeyMimeType;
extern const char* const ObjectsMimeType;

// The clipboard format a design grid copies and pastes (null for other grids).
const char* DesignGridMimeType(TGridKind grid);

// The design the Design page shows.
enum TDesignKind { dkNone, dkTable, dkView, dkVirtualTable, dkShadowTable };

// Everything the rules read. SQL-backed facts (Rc, References, FieldReferences,
// AttachedDatabases, LoadedExtensions, IsAutomaticIndex) are only gathered while no batch runs;
// while one runs they keep their defaults and every rule that reads them is off anyway.
struct TUiState {
    bool Initialized = true;
    bool Loading = false;

    // the current connection
    bool Db = false;  // exists and connected
    bool Dbx = false; // exists
    TDatabaseStatus Status = dsDisconnected;
    bool InTransaction = false;
    int Savepoints = 0;
    bool HasKey = false;
    int AttachedDatabases = 0; // attached names, without main and temp
    int LoadedExtensions = 0;

    // designs being edited
    bool EditingTable = false;        // ET
    bool EditingView = false;         // EV
    bool EditingVirtualTable = false; // EVT
    bool CreatingTable = false;
    bool CreatingView = false;
    bool CreatingVirtualTable = false;
    bool Running = false; // R

    TMainPage Page = pgDatabase;
    // The pages the window has (a page whose area is not built has no tab).
    std::array<bool, pgPageCount> PageBuilt = [] {
        std::array<bool, pgPageCount> all{};
        all.fill(true);
        return all;
    }();
    TItemType Item = itNone;
    bool ItemIsSystemTable = false;
    int SelectedTables = 0;
    QString CurrentTableName; // raw

    // SQL page
    bool SqlTextBlank = true;
    bool SqlTextEmpty = true;
    bool SqlIsSelect = false; // the first statement's kind
    int SqlTabs = 1;
    bool HasSqlHistory = false;

    // Scripting page
    bool ScriptTextBlank = true;
    bool ScriptEditorExists = false; // the Scripting page has registered its editor
    QString ScriptLanguage;          // empty: none selected
    bool ScriptRunning = false;

    // focus and grids
    TFocusKind Focus = fkNone;
    bool FocusedEditorReadOnly = false;
    bool SearchTextExists = false;
    bool FindDialogTextExists = false;
    TGridKind Grid = gkNone;
    bool GridHasDataSet = false;
    bool GridOpen = false;
    bool GridHasRecords = false;
    bool GridCanModify = false;
    bool GridIsDataTable = false; // the Data page shows the current table, open
    QStringList ClipboardFormats;

    // the current dataset (current page's grid)
    bool DataSetOpen = false;
    bool DataSetHasRecord = false;
    bool DataSetIsTable = false;
    bool PageGridHasRecord = false; // the current page's grid: open with a current record

    // The design grid of the design page's current tab (with two there, the one last used).
    TGridKind DesignTabGrid = gkNone;

    // table design
    bool TableNameBlank = true;
    std::array<TDesignGridState, gkGridKindCount> Design{};
    bool SelectedIndexPrimary = false;
    bool SelectedIndexAutomatic = false;
    bool Rc = true;
    int References = 0;
    int FieldReferences = 0;

    // view and virtual-table designs
    bool ViewModified = false;
    bool ViewNameBlank = true;
    bool ViewTextBlank = true;
    bool VirtualTableModified = false;
    bool VirtualTableNameBlank = true;
    bool VirtualTableModuleBlank = true;

    // switches and frame facts
    QStringList FeaturesOff; // "Show/Hide features" names that are off
    QStringList TabsOff;     // "Show/Hide tabs" names that are off
    bool ToolbarsOn = true;
    bool FilterRows = false;
    bool ResultsAsText = false;
    bool CellSelect = false;
    bool LogEnabled = false;
    bool RecentNotEmpty = false;
    bool EncryptionSupported = false;
    bool DefaultKeySet = false;

    bool E() const { return EditingTable || EditingView || EditingVirtualTable; }
    bool F(const char* name) const;
    bool T(const QString& name) const;
    bool ClipboardHas(const char* format) const;
};

struct TActionState {
    bool Enabled = false;
    bool Visible = true;
    QString Caption; // empty: keep the action's own
    QString Hint;
    // The command's own area decides Enabled; the update leaves it.
    bool KeepEnabled = false;
    // The command this one runs (the Design menu's entries): none when it has nothing to act on.
    std::optional<TActionId> Target;

    bool operator==(const TActionState&) const = default;
};

struct TActionStates {
    std::array<TActionState, acActionCount> Actions{};
    bool TreeEnabled = false;
    std::array<bool, pgPageCount> PageVisible{};
    std::optional<TMainPage> ActivatePage; // set when the active page became invisible
    std::array<bool, tbToolbarCount> ToolbarVisible{};

    // menus that follow a feature
    bool HistoryMenusVisible = false;
    bool ImportExportMenuVisible = false;
    bool ScriptingMenuVisible = false;
    bool TransactionMenuVisible = false;
    bool StatementMenuVisible = false;
    bool StatementMenuEnabled = false;
    bool DataScriptsMenuVisible = false;
    // the Execute button on the Scripting page
    QString ExecuteScriptButtonCaption;

    // panels
    bool DataTopPanelVisible = false;
    bool DesignNotebookVisible = false;
    bool DDLTextVisible = false;
    bool FilterRowVisible = false;
    bool ReferenceLabelVisible = false;
    QString ReferenceLabel;
    QString ReferenceHint;
    QString TransactionPanel; // the status line adds "Transaction: " before it

    // check marks
    bool FilterRowsChecked = false;
    bool ToolbarChecked = false;
    bool ResultsAsTextChecked = false;

    const TActionState& operator[](TActionId id) const { return Actions[std::size_t(id)]; }
    TActionState& operator[](TActionId id) { return Actions[std::size_t(id)]; }
};

// The design the Design page shows: the one being created or edited, else the current item's.
TDesignKind ShownDesign(const TUiState& state);
// The design grid the Design menu's row commands act on: the focused design grid, else the
// current tab's (gkNone when the design shown has no grid there).
TGridKind DesignGridInUse(const TUiState& state);
// A command of a design page or design grid: the page's buttons, the grid's popup and keys
// and the Design menu's entries reach it; no menu holds it itself.
bool IsDesignPageCommand(TActionId id);
// The command one of the Design menu's entries (acDesignApply ... acDesignPaste) runs now.
std::optional<TActionId> DesignCommandTarget(const TUiState& state, TActionId entry);

// The states for a state; with the window loading or not yet initialised, nullopt (nothing is
// to change).
std::optional<TActionStates> ComputeActionStates(const TUiState& state);
