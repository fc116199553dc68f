/*
 * Builds the main window's command set and keeps it in step with the application's state. The
 * constructor takes the open-databases area's own actions and creates one QAction per entry of the
 * definition table, then adds each window-context action that has a shortcut to the main window.
 * Each update collects a snapshot of the UI (TUiState), hands it to ComputeActionStates, and
 * applies the result to the actions, pages, toolbars, menus, reference label and transaction
 * panel. After Bind installs it as an application-wide event filter, it also takes Escape, Delete,
 * Ctrl+C and Ctrl+V from focused grids and routes them to the result-grid and grid-clipboard
 * areas. Unbind or the destructor removes the filter again.
 */
#include "app/MainActions.h"

#include "app/MainCommand.h"

#include "app/HelpContents.h"
#include "app/MainFrame.h"
#include "app/MainShell.h"
#include "app/areas/DatabasesArea.h"
#include "app/areas/ResultGridCommands.h"
#include "designers/UDMKestrane.h"
#include "quenta/core/QNBaseMetadata.h"
#include "quenta/core/QNTable.h"
#include "quenta/sql/QNQuoteTools.h"
#include "quenta/sql/QNSQLiteParser.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "quenta/sqlite/widgets/QNDBTree.h"
#include "workbench/DatabaseRelations.h"
#include "workbench/Prompter.h"
#include "workbench/UFeatures.h"
#include "workbench/UGlobalData.h"
#include "workbench/UTools.h"
#include "workbench/widgets/QsciHeaders.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QToolBar>
#include <QUrl>

namespace {

// One row of the command table: the id is the slot in FActions, the name becomes the QAction's
// object name, the hint fills both status tip and tool tip, and an empty key sequence means no
// shortcut.
struct TActionDef {
    TActionId Id;
    const char* Name;
    const char* Caption;
    const char* Hint;
    QKeySequence Shortcut;
};

// The commands the set makes itself (the open-databases area makes its own).
const TActionDef ActionDefs[] = {
    {acExecuteSQL, "acExecuteSQL", "&Execute SQL", "Execute SQL", QKeySequence(Qt::Key_F5)},
    {acExecuteCurrentLineSQL, "acExecuteCurrentLineSQL", "Execute Current &Line",
     "Execute the SQL on the current line", QKeySequence(Qt::SHIFT | Qt::Key_F5)},
    {acExecuteCurrentStatementSQL, "acExecuteCurrentStatementSQL", "Execute Current &Statement",
     "Execute the statement at the cursor", QKeySequence(Qt::CTRL | Qt::Key_F5)},
    {acCreateViewFromScript,
     "acCreateViewFromScript",
     "&Create View from Script",
     "Create a view from the SELECT statement",
     {}},
    {acSaveSQL, "acSaveSQL", "&Save SQL", "Save SQL to a file", {}},
    {acSQLHistory, "acSQLHistory", "SQL &History", "SQL history", {}},
    {acIntegrityCheck, "acIntegrityCheck", "C&heck", "Check database integrity", {}},
    {acReindexAllTables, "acReindexAllTables", "Reindex All Tables", "Reindex all tables", {}},
    {acVacuum, "acVacuum", "Vac&uum", "Compact the database", {}},
    {acRepairDatabase, "acRepairDatabase", "Repair", "Repair the database", {}},
    {acDetach, "acDetach", "&Detach", "Detach a database", {}},
    {acLoadExtension, "acLoadExtension", "Load Ex&tension", "Load an extension", {}},
    {acUnloadExtension, "acUnloadExtension", "&Unload Extension", "Unload an extension", {}},
    {acUnload, "acUnload", "&Unload", "Unload an extension", {}},
    {acExecuteScript, "acExecuteScript", "Execute script", "Execute script", {}},
    {acSaveScript, "acSaveScript", "Save script", "Save script", {}},
    {acLoadScript, "acLoadScript", "Load script", "Load script", {}},
    {acAutoExtensions, "acAutoExtensions", "&Auto Extensions", "Automatic extensions", {}},
    {acDataTransferWizard,
     "acDataTransferWizard",
     "Data &Transfer Wizard",
     "Data transfer wizard",
     {}},
    {acImportExport, "acImportExport", "&Import/Export", "Import/Export", {}},
    {acScripting, "acScripting", "&Scripting", "Scripting", {}},
    {acBuildSQL, "acBuildSQL", "&Build SQL", "Build SQL", QKeySequence(Qt::Key_F4)},
    {acBuildAndExecuteSQL, "acBuildAndExecuteSQL", "Build &and Execute SQL",
     "Build and execute SQL", QKeySequence(Qt::Key_F6)},
    {acLoadIntoBuilder,
     "acLoadIntoBuilder",
     "Load into SQL &Builder",
     "Load SQL into the builder",
     {}},
    {acNewSQLTab, "acNewSQLTab", "&New SQL Tab", "New SQL tab", {}},
    {acCloseSQLTab, "acCloseSQLTab", "&Close SQL Tab", "Close SQL tab", {}},
    {acCloseOtherSQLTabs,
     "acCloseOtherSQLTabs",
     "Close &Other SQL Tabs",
     "Close other SQL tabs",
     {}},
    {acNewTable, "acNewTable", "New &Table", "Create a new table", {}},
    {acNewView, "acNewView", "New &View", "Create a new view", {}},
    {acNewVirtualTable,
     "acNewVirtualTable",
     "New V&irtual Table",
     "Create a new virtual table",
     {}},
    {acBackupDatabase, "acBackupDatabase", "Backup", "Backup the database", {}},
    {acImportTextFile, "acImportTextFile", "Import &Text File", "Import a text file", {}},
    {acDeleteObjects, "acDeleteObjects", "&Delete", "Delete the selected objects", {}},
    {acRefreshData, "acRefreshData", "Refresh &Data", "Refresh data", {}},
    {acRenameTable, "acRenameTable", "&Rename Table", "Rename table", {}},
    {acApplyTableDesign, "acApplyTableDesign", "&Apply", "Apply the table design", {}},
    {acCancelTableDesign, "acCancelTableDesign", "&Cancel", "Cancel the table design", {}},
    {acSelectColumns, "acSelectColumns", "Select &Columns", "Select columns", {}},
    {acGenerateRandomData,
     "acGenerateRandomData",
     "Generate &Random Data",
     "Generate random data",
     {}},
    {acSetEncryptionKey, "acSetEncryptionKey", "Enter Encryption &Key", "Enter Encryption Key", {}},
    {acSetDefaultEncryptionKey,
     "acSetDefaultEncryptionKey",
     "Set Default Encryption Key",
     "Set Default Encryption Key",
     {}},
    {acGenerateHTMLReport,
     "acGenerateHTMLReport",
     "Generate &HTML Report",
     "Generate an HTML report",
     {}},
    {acExportToExcel, "acExportToExcel", "Export to &Excel", "Export to Excel", {}},
    {acExportToTextFile, "acExportToTextFile", "Export to &Text File", "Export to a text file", {}},
    {acExportToXML, "acExportToXML", "Export to &XML", "Export to XML", {}},
    {acApplyViewDesign, "acApplyViewDesign", "&Apply", "Apply the view design", {}},
    {acCancelViewDesign, "acCancelViewDesign", "&Cancel", "Cancel the view design", {}},
    {acApplyVirtualTableDesign,
     "acApplyVirtualTableDesign",
     "&Apply",
     "Apply the virtual table design",
     {}},
    {acCancelVirtualTableDesign,
     "acCancelVirtualTableDesign",
     "&Cancel",
     "Cancel the virtual table design",
     {}},
    {acBeginTransaction, "acBeginTransaction", "&Begin Transaction", "Begin transaction", {}},
    {acSavepoint, "acSavepoint", "&Savepoint", "Savepoint", {}},
    {acCommit, "acCommit", "&Commit", "Commit", {}},
    {acRollback, "acRollback", "&Rollback", "Rollback", {}},
    {acRelease, "acRelease", "Release...", "Release a savepoint", {}},
    {acRollbackTo, "acRollbackTo", "Rollback to...", "Rollback to a savepoint", {}},
    {acAddField, "acAddField", "&Add Field", "Add field", {}},
    {acDeleteField, "acDeleteField", "&Delete Field", "Delete field", {}},
    {acModifyField, "acModifyField", "&Modify Field", "Modify field", {}},
    {acMoveUpField, "acMoveUpField", "Move &Up", "Move field up", {}},
    {acMoveDownField, "acMoveDownField", "Move Do&wn", "Move field down", {}},
    {acAddIndex, "acAddIndex", "&Add Index", "Add index", {}},
    {acAddForeignKey, "acAddForeignKey", "&Add Foreign Key", "Add foreign key", {}},
    {acDeleteIndex, "acDeleteIndex", "&Delete Index", "Delete index", {}},
    {acModifyIndex, "acModifyIndex", "&Modify Index", "Modify index", {}},
    {acAddUniqueConstraint,
     "acAddUniqueConstraint",
     "&Add Unique Constraint",
     "Add unique constraint",
     {}},
    {acAddCheckConstraint,
     "acAddCheckConstraint",
     "&Add Check Constraint",
     "Add check constraint",
     {}},
    {acDeleteUniqueConstraint,
     "acDeleteUniqueConstraint",
     "&Delete Unique Constraint",
     "Delete unique constraint",
     {}},
    {acModifyUniqueConstraint,
     "acModifyUniqueConstraint",
     "&Modify Unique Constraint",
     "Modify unique constraint",
     {}},
    {acDeleteCheckConstraint,
     "acDeleteCheckConstraint",
     "&Delete Check Constraint",
     "Delete check constraint",
     {}},
    {acModifyCheckConstraint,
     "acModifyCheckConstraint",
     "&Modify Check Constraint",
     "Modify check constraint",
     {}},
    {acAddTableTrigger, "acAddTableTrigger", "&Add Trigger", "Add trigger", {}},
    {acAddViewTrigger, "acAddViewTrigger", "&Add Trigger", "Add trigger", {}},
    {acDeleteTableTrigger, "acDeleteTableTrigger", "&Delete Trigger", "Delete trigger", {}},
    {acModifyTableTrigger, "acModifyTableTrigger", "&Modify Trigger", "Modify trigger", {}},
    {acDeleteViewTrigger, "acDeleteViewTrigger", "&Delete Trigger", "Delete trigger", {}},
    {acModifyViewTrigger, "acModifyViewTrigger", "&Modify Trigger", "Modify trigger", {}},
    {acDeleteForeignKey, "acDeleteForeignKey", "&Delete Foreign Key", "Delete foreign key", {}},
    {acModifyForeignKey, "acModifyForeignKey", "&Modify Foreign Key", "Modify foreign key", {}},
    {acCopyGridSelection, "acCopyGridSelection", "Copy Ce&lls", "Copy the selected cells",
     QKeySequence(Qt::CTRL | Qt::Key_C)},
    {acPasteData, "acPasteData", "Paste Ro&ws", "Paste rows", QKeySequence(Qt::CTRL | Qt::Key_V)},
    {acCopyFields, "acCopyFields", "&Copy", "Copy fields", QKeySequence(Qt::CTRL | Qt::Key_C)},
    {acCopyIndexes, "acCopyIndexes", "&Copy", "Copy indexes", QKeySequence(Qt::CTRL | Qt::Key_C)},
    {acCopyCheckConstraints, "acCopyCheckConstraints", "&Copy", "Copy check constraints",
     QKeySequence(Qt::CTRL | Qt::Key_C)},
    {acCopyUniqueConstraints, "acCopyUniqueConstraints", "&Copy", "Copy unique constraints",
     QKeySequence(Qt::CTRL | Qt::Key_C)},
    {acCopyTableTriggers, "acCopyTableTriggers", "&Copy", "Copy triggers",
     QKeySequence(Qt::CTRL | Qt::Key_C)},
    {acCopyViewTriggers, "acCopyViewTriggers", "&Copy", "Copy triggers",
     QKeySequence(Qt::CTRL | Qt::Key_C)},
    {acCopyForeignKeys, "acCopyForeignKeys", "&Copy", "Copy foreign keys",
     QKeySequence(Qt::CTRL | Qt::Key_C)},
    {acPasteFields, "acPasteFields", "&Paste", "Paste fields", QKeySequence(Qt::CTRL | Qt::Key_V)},
    {acPasteIndexes, "acPasteIndexes", "&Paste", "Paste indexes",
     QKeySequence(Qt::CTRL | Qt::Key_V)},
    {acPasteCheckConstraints, "acPasteCheckConstraints", "&Paste", "Paste check constraints",
     QKeySequence(Qt::CTRL | Qt::Key_V)},
    {acPasteUniqueConstraints, "acPasteUniqueConstraints", "&Paste", "Paste unique constraints",
     QKeySequence(Qt::CTRL | Qt::Key_V)},
    {acPasteTableTriggers, "acPasteTableTriggers", "&Paste", "Paste triggers",
     QKeySequence(Qt::CTRL | Qt::Key_V)},
    {acPasteViewTriggers, "acPasteViewTriggers", "&Paste", "Paste triggers",
     QKeySequence(Qt::CTRL | Qt::Key_V)},
    {acPasteForeignKeys, "acPasteForeignKeys", "&Paste", "Paste foreign keys",
     QKeySequence(Qt::CTRL | Qt::Key_V)},
    {acCopyObjects, "acCopyObjects", "Copy &Objects", "Copy the selected objects", {}},
    {acPasteObjects, "acPasteObjects", "Paste O&bjects", "Paste objects", {}},
    {acGenerateSelectSQL, "acGenerateSelectSQL", "&SELECT", "Copy a SELECT statement", {}},
    {acGenerateInsertSQL, "acGenerateInsertSQL", "&INSERT", "Copy an INSERT statement", {}},
    {acGenerateUpdateSQL, "acGenerateUpdateSQL", "&UPDATE", "Copy an UPDATE statement", {}},
    {acGenerateDeleteSQL, "acGenerateDeleteSQL", "&DELETE", "Copy a DELETE statement", {}},
    {acStopQuery, "acStopQuery", "S&top", "Stop the query", QKeySequence(Qt::Key_Escape)},
    {acLoadSQL, "acLoadSQL", "&Load SQL", "Load SQL from a file", {}},
    {acEditSelectAll, "acEditSelectAll", "Select &All", "Select all", {}},
    {acOptions, "acOptions", "&Options", "Options", {}},
    {acFind, "acFind", "&Find", "Find", QKeySequence(Qt::CTRL | Qt::Key_F)},
    {acFindNext, "acFindNext", "Find &Next", "Find next", QKeySequence(Qt::Key_F3)},
    {acFindPrev, "acFindPrev", "Find &Previous", "Find previous",
     QKeySequence(Qt::SHIFT | Qt::Key_F3)},
    {acReplace, "acReplace", "&Replace", "Replace", QKeySequence(Qt::CTRL | Qt::Key_H)},
    {acPrint, "acPrint", "&Print", "Print", {}},
    {acPreview, "acPreview", "Print Pre&view", "Print preview", {}},
    {acPageSetup, "acPageSetup", "Page Set&up", "Page setup", {}},
    {acReportDesigner, "acReportDesigner", "Report &Designer", "Report designer", {}},
    {acEditComment, "acEditComment", "Comment/Uncomment text", "Comment/Uncomment text", {}},
    {acCompareSchema, "acCompareSchema", "Compare &Schema", "Compare schema", {}},
    {acEmptyTable, "acEmptyTable", "Em&pty Table", "Empty table", {}},
    {acReindexTable, "acReindexTable", "Reindex Table", "Reindex table", {}},
    {acCellSelect, "acCellSelect", "S&witch to Cell select mode", "Switch the selection mode", {}},
    {acHelpContents, "acHelpContents", "&Contents", "Help contents", QKeySequence(Qt::Key_F1)},
    {acCommentLines, "acCommentLines", "Comment/Uncomment Lines", "Comment or uncomment lines",
     QKeySequence(Qt::CTRL | Qt::Key_Slash)},
    {acIncreaseFontSize, "acIncreaseFontSize", "Increase Font Size", "Increase the font size",
     QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Plus))},
    {acDecreaseFontSize, "acDecreaseFontSize", "Decrease Font Size", "Decrease the font size",
     QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Minus))},
    {acDeleteRecords, "acDeleteRecords", "&Delete Records", "Delete the selected records", {}},
    // The editors give these their keys while one of them has the focus (MemoEnter).
    {acEditCut, "acEditCut", "Cu&t", "Cut", {}},
    {acEditCopy, "acEditCopy", "&Copy", "Copy", {}},
    {acEditPaste, "acEditPaste", "&Paste", "Paste", {}},
    {acClearSQL, "acClearSQL", "C&lear SQL", "Clear SQL", {}},
    {acClearScript, "acClearScript", "&Clear script", "Clear script", {}},
    {acKestraneOnline, "acKestraneOnline", "Tavrel &Home Page", "Tavrel home page", {}},
    {acSQLiteOnline, "acSQLiteOnline", "&SQLite Home Page", "SQLite home page", {}},
    {acSQLiteOnlineHelp, "acSQLiteOnlineHelp", "SQLite &Online Help", "SQLite online help", {}},
    {acSendFeedback, "acSendFeedback", "Send &Feedback", "Send feedback", {}},
    {acStopScript, "acStopScript", "S&top script", "Stop the script", {}},
    {acCheckForUpdate, "acCheckForUpdate", "Check for &Update", "Check for a new version", {}},
    {acDesignApply, "acDesignApply", "&Apply", "Apply the design", {}},
    {acDesignCancel, "acDesignCancel", "&Cancel", "Cancel the design", {}},
    {acDesignAdd, "acDesignAdd", "&Add", "Add a row to the design", {}},
    {acDesignModify, "acDesignModify", "&Modify", "Modify the design row", {}},
    {acDesignDelete, "acDesignDelete", "&Delete", "Delete the selected design rows", {}},
    {acDesignCopy, "acDesignCopy", "&Copy", "Copy the selected design rows", {}},
    {acDesignPaste, "acDesignPaste", "&Paste", "Paste design rows", {}},
};

// A plain range test on the id, so it holds only while the enumeration keeps every row and
// design-row copy and paste command between acCopyGridSelection and acPasteForeignKeys; an id
// added inside that range gets the widget-scoped shortcut context too.
bool IsRowOrDesignClipboardAction(TActionId id) {
    return (id >= acCopyGridSelection && id <= acPasteForeignKeys);
}

} // namespace

// The object and every action created here are children of the main window, so Qt deletes them
// with it; FActions is indexed by TActionId and filled from the databases area first, then from
// the table.
TMainActions::TMainActions(IMainShell& shell, TDatabasesArea& databases)
    : QObject(&shell.Window()), FMain(shell), FDatabases(databases) {
    QMainWindow& main = shell.Window();
    // The open-databases area's own commands.
    FActions[acOpenDatabase] = databases.acOpenDatabase;
    FActions[acCreateDatabase] = databases.acCreateDatabase;
    FActions[acOpenDemoDatabase] = databases.acOpenDemoDatabase;
    FActions[acRefreshDatabase] = databases.acRefreshDatabase;
    FActions[acCloseDatabase] = databases.acCloseDatabase;
    FActions[acCloseAllDatabases] = databases.acCloseAllDatabases;
    FActions[acEditDatabaseRegistration] = databases.acEditDatabaseRegistration;
    FActions[acAttachDatabase] = databases.acAttachDatabase;
    FActions[acDetachDatabase] = databases.acDetachDatabase;
    // Made here rather than from the table because it carries the area's recent-databases submenu
    // instead of a handler of its own.
    auto* recent = new QAction(QStringLiteral("&Recent Databases"), &main);
    recent->setObjectName(QStringLiteral("acOpenRecentDatabase"));
    recent->setMenu(databases.miRecentDatabases);
    FActions[acOpenRecentDatabase] = recent;
    // The recent files' entries open them.
    MarkHandled(recent);

    // Each table row yields one new action; a row whose id repeats an earlier one replaces the
    // earlier action in FActions, leaving the old one owned by the window.
    for (const TActionDef& def : ActionDefs) {
        auto* action = new QAction(QLatin1String(def.Caption), &main);
        action->setObjectName(QLatin1String(def.Name));
        action->setStatusTip(QLatin1String(def.Hint));
        action->setToolTip(QLatin1String(def.Hint));
        // An empty sequence from the table clears any shortcut, so rows written with {} get none.
        action->setShortcut(def.Shortcut);
        // Copy and paste of rows and of design rows share Ctrl+C and Ctrl+V; the window's key
        // handling picks one, so these shortcuts only act within widgets that add the action.
        if (IsRowOrDesignClipboardAction(def.Id))
            action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // Placed by id, not by table order, so the table's order does not have to follow the
        // enumeration.
        FActions[def.Id] = action;
    }
    // The Detach action carries the attached-databases submenu; choosing one of its entries is
    // what detaches that database.
    FActions[acDetach]->setMenu(databases.pmiAttachedDatabases);
    // The attached databases' entries detach them.
    MarkHandled(FActions[acDetach]);
    // Help contents is handled by this class itself through acHelpContentsExecute.
    ConnectCommand(FActions[acHelpContents], this, [this] { acHelpContentsExecute(); });
    // Shortcuts reach the window's actions from any focused child.
    for (QAction* action : FActions)
        if (action->shortcutContext() == Qt::WindowShortcut && !action->shortcut().isEmpty())
            main.addAction(action);
}

// qApp can already be null when the application object has gone first; the filter is removed only
// while it still exists.
TMainActions::~TMainActions() {
    if (qApp)
        qApp->removeEventFilter(this);
}

// Caches the answer by the first statement of the text: while the head still starts with the
// remembered first statement, the cached answer returns without parsing. Only a first statement
// ending in ';' is remembered, since an unterminated one can still change as the text grows.
// Example: once the first statement parsed is "SELECT 1;", a later head "SELECT 1; DELETE FROM t"
// reuses the cached true. FAnalyses counts the real parses.
bool TStatementKindMemo::IsSelect(QStringView head) {
    if (!FFirstStatement.isEmpty() && head.startsWith(FFirstStatement))
        return FSelect;
    QStringList statements;
    ParseSQL(head.toString(), statements, false);
    const QString first = statements.isEmpty() ? QString() : statements.first();
    FSelect = !first.isEmpty() && GetSQLCommand(first) == stSelect;
    FFirstStatement = first.endsWith(QLatin1Char(';')) ? first : QString();
    ++FAnalyses;
    return FSelect;
}

// Frees Ctrl+/ in the editor's standard key map, as primary or alternate key, so the key reaches
// the Comment/Uncomment Lines action instead of being consumed by the editor; a key of 0 leaves
// the command unbound.
void ReleaseEditorKeys(QsciScintilla* editor) {
    const int key = QKeyCombination(Qt::CTRL, Qt::Key_Slash).toCombined();
    for (QsciCommand* command : editor->standardCommands()->commands()) {
        if (command->key() == key)
            command->setKey(0);
        if (command->alternateKey() == key)
            command->setAlternateKey(0);
    }
}

// --- the update ---

void TMainActions::Bind() {
    // An application-wide filter sees every event of every object, so eventFilter returns early
    // for all but key events; each Bind needs a matching Unbind.
    qApp->installEventFilter(this);
}

// Also done by the destructor, so skipping it only matters if the filter must stop before the
// object is deleted.
void TMainActions::Unbind() {
    qApp->removeEventFilter(this);
}

// An empty optional from ComputeActionStates leaves every action, page and bar exactly as it was.
void TMainActions::InternalUpdateControls() {
    if (const std::optional<TActionStates> states = ComputeActionStates(CollectUiState()))
        ApplyActionStates(*states);
}

// Builds the snapshot in a fixed order: frame and design facts, settings and features, the current
// database and tree selection, the clipboard, the focused widget, and finally whatever each page
// adds.
TUiState TMainActions::CollectUiState() const {
    TUiState s;
    s.Initialized = FMain.Initialized();
    // Before initialization only Initialized is set; every other field keeps its default.
    if (!s.Initialized)
        return s;
    s.Running = FMain.CanAbort();
    // EditingTable is set whenever any design is being edited; this code cannot tell which kind.
    if (FMain.Links().Design->EditingDesign()) {
        // The design area's provider tells which design; a table until it does.
        s.EditingTable = true;
    }
    // What the Apply commands ask of the design pages and the data module's flags.
    if (TdmKestrane* dm = dmKestrane(); dm) {
        // Blank tests trim first, so a name or text of only spaces counts as blank, which is what
        // the Apply commands are judged on.
        const TDesignPageState page = FMain.Links().Design->DesignPageState();
        s.TableNameBlank = page.TableName.trimmed().isEmpty();
        s.ViewNameBlank = page.ViewName.trimmed().isEmpty();
        s.ViewTextBlank = page.ViewSQL.trimmed().isEmpty();
        s.VirtualTableNameBlank = page.VirtualTableName.trimmed().isEmpty();
        s.VirtualTableModuleBlank = page.Module.trimmed().isEmpty();
        s.ViewModified = dm->FViewDesignModified;
        s.VirtualTableModified = dm->FVirtualTableDesignModified;
        // The field count is read only from an active field table; otherwise the design row count
        // stays at its default.
        if (dm->tblFields->Active())
            s.Design[gkFields].Rows = dm->tblFields->RecordCount();
    }
    if (const std::optional<TMainPage> page = FMain.Links().Pages->ActivePage())
        s.Page = *page;
    s.PageBuilt = FMain.Frame().PagesBuilt();

    const TAppSettings& settings = FMain.Settings();
    s.ToolbarsOn = settings.ToolbarVisible;
    s.FilterRows = settings.FilterRowsVisible;
    s.ResultsAsText = settings.ResultsAsText;
    s.CellSelect = settings.CellSelect;
    s.RecentNotEmpty = !settings.RecentDatabases.isEmpty();
    s.LogEnabled = FMain.LogEnabled();
    s.DefaultKeySet = FDatabases.DefaultKeySet();
    // False when no driver is loaded, so encryption commands can be judged without a connection.
    s.EncryptionSupported = SQLite3Driver && SQLite3Driver->sqlite3drv_supports_encryption();
    TFeatureList& features = FMain.Features();
    // Only switched-off features are listed; those whose category is "Show/Hide tabs", compared
    // case-insensitively, name tabs to hide, and all others name commands to disable.
    for (int i = 0; i < features.Count(); ++i) {
        const TFeature* feature = features.Items(i);
        if (feature->Enabled)
            continue;
        if (feature->Category.compare(QLatin1String("Show/Hide tabs"), Qt::CaseInsensitive) == 0)
            s.TabsOff << feature->Name;
        else
            s.FeaturesOff << feature->Name;
    }

    if (HasGlobalData()) {
        // Only a TQNSQLiteDatabase counts; any other current database leaves Dbx and the
        // connection facts at their defaults.
        if (auto* database = dynamic_cast<TQNSQLiteDatabase*>(GlobalData().CurrentDatabase())) {
            s.Dbx = true;
            s.Status = database->GetStatus();
            // Transaction, savepoint and extension facts are gathered only for a connected
            // database.
            s.Db = s.Status == dsConnected;
            if (s.Db) {
                s.InTransaction = database->GetInTransaction();
                s.Savepoints = database->GetSavepointCount();
                s.LoadedExtensions = database->GetExtensionCount();
                // SQL on the connection while a batch runs would run inside its own
                // progress callback.
                if (!s.Running)
                    s.AttachedDatabases = int(AttachedDatabaseNames(*database).size());
            }
            // Read even when not connected, so a key entered beforehand still shows as set.
            s.HasKey = !database->EncryptionKey().isEmpty();
        }
        s.Item = GlobalData().CurrentItemType();
        // For table-like items only the name part is kept, parsed from the item's text by
        // TObjectName::FromText.
        if (s.Item == itTable || s.Item == itVirtualTable || s.Item == itShadowTable)
            s.CurrentTableName = TObjectName::FromText(GlobalData().CurrentItemName()).Name;
    }
    if (TQNDBTree* tree = FMain.tvDatabases()) {
        // Counts ordinary, virtual and shadow table nodes in the tree's selection; views and other
        // nodes do not count.
        for (const QModelIndex& node : tree->GetSelectedNodes()) {
            const TTreeNodeType type = tree->GetNodeType(node);
            if (type == ntTable || type == ntVirtualTable || type == ntShadowTable)
                ++s.SelectedTables;
        }
    }

    // Formats are recorded so paste commands can be enabled only when the clipboard holds a format
    // they accept.
    if (const QMimeData* mime = QGuiApplication::clipboard()->mimeData())
        s.ClipboardFormats = mime->formats();

    // The order matters: the tree is tested before grids, a grid includes anything inside it, then
    // rich text, then plain text; no focus at all leaves the focus kind at its default.
    QWidget* focus = QApplication::focusWidget();
    if (focus && focus == FMain.tvDatabases())
        s.Focus = fkTree;
    else if (QAbstractItemView* grid = GridOf(focus)) {
        s.Focus = fkGrid;
        s.Grid = GridKindOf(grid);
        // A grid that no page claims still counts as a grid, as gkOther, so grid commands can
        // apply to it.
        if (s.Grid == gkNone)
            s.Grid = gkOther;
        // A grid counts as open exactly when it has a model; records are then those the model
        // reports at its top level.
        s.GridHasDataSet = grid->model() != nullptr;
        s.GridOpen = s.GridHasDataSet;
        s.GridHasRecords = s.GridOpen && grid->model() && grid->model()->rowCount() > 0;
    } else if (auto* rich = qobject_cast<QTextEdit*>(focus)) {
        s.Focus = fkRichText;
        s.FocusedEditorReadOnly = rich->isReadOnly();
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(focus)) {
        s.Focus = fkMemo;
        s.FocusedEditorReadOnly = memo->isReadOnly();
    } else if (focus)
        s.Focus = fkOther;

    // The pages add what they know: editors, grids, designs and the facts that need the schema.
    for (IPageFacts* page : FMain.Links().PageFacts)
        page->CollectFacts(s);
    return s;
}

// FActions and states.Actions are walked in parallel by index, so both must cover the same ids.
// KeepEnabled leaves an action's enabled state to whoever set it, and an empty caption or hint
// keeps the current text.
void TMainActions::ApplyActionStates(const TActionStates& states) {
    for (std::size_t i = 0; i < FActions.size(); ++i) {
        QAction* action = FActions[i];
        const TActionState& state = states.Actions[i];
        if (!state.KeepEnabled)
            action->setEnabled(state.Enabled);
        action->setVisible(state.Visible);
        if (!state.Caption.isEmpty())
            action->setText(state.Caption);
        // The Design menu's entries keep the command they stand for.
        if (i >= acDesignApply && i <= acDesignPaste)
            action->setData(state.Target ? QVariant(int(*state.Target)) : QVariant());
        if (!state.Hint.isEmpty()) {
            action->setStatusTip(state.Hint);
            action->setToolTip(state.Hint);
        }
    }
    // The whole tree is enabled or disabled as one, for example while a query runs.
    if (TQNDBTree* tree = FMain.tvDatabases())
        tree->setEnabled(states.TreeEnabled);
    IPages& pages = *FMain.Links().Pages;
    // Every page's visibility is set before any activation, so a page that is to be activated is
    // already shown.
    for (int page = 0; page < pgPageCount; ++page)
        pages.ShowPage(TMainPage(page), states.PageVisible[std::size_t(page)]);
    if (states.ActivatePage)
        pages.ActivatePage(*states.ActivatePage);
    // Toolbars follow the same states; ShowOrHideBars reuses this step alone.
    ApplyToolbars(states);
    // A menu whose commands all follow a switched-off feature leaves the menu bar with them.
    const std::pair<TMainMenu, bool> featureMenus[] = {
        {mnScripting, states.ScriptingMenuVisible},
        {mnTransaction, states.TransactionMenuVisible},
    };
    for (const auto& [menu, visible] : featureMenus)
        if (QMenu* entries = FMain.Frame().Menu(menu))
            entries->menuAction()->setVisible(visible);
    // Filter rows are shown or hidden on every result grid through the result-grid area.
    FMain.Links().ResultGrids->ShowFilterRows(states.FilterRowVisible);
    // The label may never have been set or may have been dropped with its widget; then its states
    // are ignored.
    if (FReferenceLabel) {
        FReferenceLabel->setVisible(states.ReferenceLabelVisible);
        FReferenceLabel->setText(states.ReferenceLabel);
        FReferenceLabel->setToolTip(states.ReferenceHint);
    }
    // The status panel text comes from the computed states on each update.
    FMain.SetTransactionStatus(states.TransactionPanel);
}

// Forwards a Design menu entry to the command stored in its data. Example: if acDesignCopy holds
// acCopyFields, triggering it runs acCopyFields, but only when both the entry and that command are
// enabled; an entry with no stored command does nothing.
void TMainActions::RunTarget(TActionId entry) {
    // The states are brought up to date first: the focus may have moved since the last update.
    InternalUpdateControls();
    const QVariant target = FActions[entry]->data();
    if (!FActions[entry]->isEnabled() || !target.isValid())
        return;
    if (QAction* action = FActions[std::size_t(target.toInt())]; action->isEnabled())
        action->trigger();
}

// A null toolbar may be registered; ApplyToolbars skips empty slots.
void TMainActions::SetToolbar(TMainToolbar bar, QToolBar* toolbar) {
    FToolbars[std::size_t(bar)] = toolbar;
}

void TMainActions::SetReferenceLabel(QLabel* label) {
    FReferenceLabel = label;
}

// Clears the label only when it is the one held, so dropping an old label does not forget a newer
// one.
void TMainActions::DropReferenceLabel(const QLabel* label) {
    if (FReferenceLabel == label)
        FReferenceLabel = nullptr;
}

// A bar is visible only when the states allow it, the user has not hidden it and it holds at least
// one action.
void TMainActions::ApplyToolbars(const TActionStates& states) {
    for (int bar = 0; bar < tbToolbarCount; ++bar)
        if (QToolBar* toolbar = FToolbars[std::size_t(bar)]) {
            // A bar shows with its switches, unless the user hid it or it holds no command.
            const bool visible = states.ToolbarVisible[std::size_t(bar)] &&
                                 !FMain.Frame().BarHiddenByUser(TMainToolbar(bar)) &&
                                 !toolbar->actions().isEmpty();
            toolbar->setVisible(visible);
            // A hidden bar leaves the customisation menu too.
            toolbar->toggleViewAction()->setVisible(visible);
        }
}

// Recomputes every state but applies only the toolbar part; an empty optional changes nothing.
void TMainActions::ShowOrHideBars() {
    if (const std::optional<TActionStates> states = ComputeActionStates(CollectUiState()))
        ApplyToolbars(*states);
}

// --- keys ---

QAbstractItemView* TMainActions::GridOf(QWidget* widget) const {
    // The focus may sit on a grid's viewport or an editor inside it.
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (auto* view = qobject_cast<QAbstractItemView*>(w))
            return view == FMain.tvDatabases() ? nullptr : view;
    // Neither the widget nor any ancestor is an item view; the walk also stops with null at the
    // nearest view when that view is the database tree.
    return nullptr;
}

// Asks each page in turn; the first page that recognises the widget decides, so the order of the
// page list matters when two could claim it.
TGridKind TMainActions::GridKindOf(QWidget* widget) const {
    for (const IPageFacts* page : FMain.Links().PageFacts)
        if (const TGridKind kind = page->GridKindOf(widget); kind != gkNone)
            return kind;
    return gkNone;
}

// Returns whether the key is handled for this focus. With run false it only answers, which lets a
// shortcut override be claimed without acting; with run true it also does the work.
bool TMainActions::FormKeyDown(QWidget* focus, int key, Qt::KeyboardModifiers modifiers, bool run) {
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    // Escape while a query or script can be aborted is handled wherever the focus is, before any
    // grid test.
    if (key == Qt::Key_Escape && FMain.CanAbort()) {
        if (run) {
            FActions[acStopQuery]->trigger();
            // A running script stops the same way (its command is off otherwise).
            FActions[acStopScript]->trigger();
        }
        return true;
    }
    // The database tree keeps all of its own keys.
    if (focus && focus == FMain.tvDatabases())
        return false;
    QAbstractItemView* grid = GridOf(focus);
    if (!grid)
        return false;
    const TGridKind kind = GridKindOf(grid);
    // The foreign-key grid's keys act as on any other grid.
    const bool design = kind >= gkFields && kind != gkForeignKeys;
    // Design grids count as open without a model; data grids need one, or their keys go unhandled.
    const bool open = design || grid->model() != nullptr;
    if (!open)
        return false;
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    // Only Delete without Ctrl is taken; Ctrl+Delete falls through to the end and stays the
    // widget's.
    if (key == Qt::Key_Delete && !ctrl) {
        // Only the data grids delete records here; the design grids keep their own Delete.
        if ((kind == gkData || kind == gkSQLTab) && FMain.Links().ResultGrids.Connected()) {
            if (run)
                FMain.Links().ResultGrids->DeleteGridRecords(grid);
            return true;
        }
        return false;
    }
    // A key whose command is not built stays the focused widget's (Qt's own copy of a cell).
    if (ctrl && key == Qt::Key_C) {
        // The clipboard area answers both kinds of grid.
        if (!FMain.Links().GridClipboard.Connected())
            return false;
        if (run) {
            if (design)
                FMain.Links().GridClipboard->CopyFromDesignGrid(kind);
            else
                FMain.Links().GridClipboard->CopyFromGrid(grid);
        }
        return true;
    }
    // Paste is taken only when the clipboard holds the format for that grid: the design grid's own
    // MIME type, or the CSV type for data grids; otherwise Ctrl+V stays with the widget.
    if (ctrl && key == Qt::Key_V) {
        if (design) {
            const char* format = DesignGridMimeType(kind);
            if (!mime || !mime->hasFormat(QLatin1String(format)) ||
                !FMain.Links().GridClipboard.Connected())
                return false;
            if (run)
                FMain.Links().GridClipboard->PasteIntoDesignGrid(kind);
            return true;
        }
        if (!mime || !mime->hasFormat(QLatin1String(CsvMimeType)) ||
            !FMain.Links().GridClipboard.Connected())
            return false;
        // The SQL log grid still claims Ctrl+V but pastes nothing into it.
        if (run && kind != gkSQLLog)
            FMain.Links().GridClipboard->PasteIntoGrid(grid);
        return true;
    }
    return false;
}

// Handles a key twice: the ShortcutOverride asks without acting, and the KeyPress that follows
// acts. Events for widgets other than the focused one, including the same key seen by an ancestor,
// are ignored so each key is handled once.
bool TMainActions::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type != QEvent::ShortcutOverride && type != QEvent::KeyPress) || !FMain.Initialized())
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // Windows other than the main one, such as dialogs, keep their keys untouched.
    if (!widget || widget != QApplication::focusWidget() || widget->window() != &FMain.Window())
        return false;
    auto* keyEvent = static_cast<QKeyEvent*>(event);
    // Claiming the override keeps Qt from matching an action's shortcut; the key press that
    // follows then does the work once.
    if (type == QEvent::ShortcutOverride) {
        if (!FormKeyDown(widget, keyEvent->key(), keyEvent->modifiers(), false))
            return false;
        event->accept();
        return true;
    }
    // A handled key press returns true, so the focused widget never receives it.
    return FormKeyDown(widget, keyEvent->key(), keyEvent->modifiers());
}

// --- frame commands ---

QString TMainActions::HelpFileName() const {
    // The shipped copy found by ShippedFilePath is preferred; when none is found the path under
    // the program folder is used even if the file is absent, which acHelpContentsExecute then
    // reports.
    const QString relative = QStringLiteral("help/index.html");
    const QString shipped = ShippedFilePath(relative, FProgramFolder);
    return shipped.isEmpty() ? QDir(FProgramFolder).filePath(relative) : shipped;
}

bool TMainActions::LaunchURL(const QString& pathOrAddress) {
    const QUrl url = QFileInfo(pathOrAddress).isAbsolute() ? QUrl::fromLocalFile(pathOrAddress)
                                                           : QUrl::fromUserInput(pathOrAddress);
    return QDesktopServices::openUrl(url);
}

void TMainActions::acHelpContentsExecute() {
    const QString file = HelpFileName();
    // A missing file is reported by name instead of handing the desktop a dead link.
    if (!QFileInfo::exists(file)) {
        FMain.Prompter().MessageDlg(QStringLiteral("Help file \"%1\" not found.").arg(file),
                                    mtError, mbOK);
        return;
    }
    // Opened at the section of the page the user is on.
    QUrl url = QUrl::fromLocalFile(file);
    // The fragment is the anchor HelpPageAnchor gives for the active page, so the browser scrolls
    // to that page's section.
    url.setFragment(HelpPageAnchor(FMain.Frame().ActivePage()));
    if (!QDesktopServices::openUrl(url))
        FMain.Prompter().MessageDlg(
            QStringLiteral("Could not open the help file \"%1\".").arg(file), mtError, mbOK);
}
