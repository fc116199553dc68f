/*
 * Turns one snapshot of the window's state (TUiState) into the enabled, visible, caption and
 * target state of each main-window command, plus page, panel and toolbar visibility
 * (TActionStates). ComputeActionStates sets the database, SQL, script, export, design-apply and
 * transaction commands itself. It then calls the helpers in a fixed order: design rules,
 * clipboard, design menu, frame, pages, toolbars, editor commands, captions. The order matters,
 * because the design menu copies the Enabled that the design and clipboard rules already wrote for
 * its targets. The functions only read the snapshot and write the result, and they keep nothing
 * between calls.
 */
#include "app/MainActionRules.h"

#include "quenta/sql/QNQuoteTools.h"

// Clipboard formats checked by SetClipboardRules: either CSV format lets a data grid paste, and
// each design grid has its own format.
const char* const CsvMimeType = "text/csv";
const char* const CsvBinaryMimeType = "application/x-kestrane-csv-binary";
const char* const FieldMimeType = "application/x-kestrane-field";
const char* const IndexMimeType = "application/x-kestrane-index";
const char* const CheckConstraintMimeType = "application/x-kestrane-check-constraint";
const char* const UniqueConstraintMimeType = "application/x-kestrane-unique-constraint";
const char* const TriggerMimeType = "application/x-kestrane-trigger";
const char* const ForeignKeyMimeType = "application/x-kestrane-foreign-key";
const char* const ObjectsMimeType = "application/x-kestrane-objects";

QString MainPageName(TMainPage page) {
    // Indexed by TMainPage, so the order must follow the enum and page must be below pgPageCount.
    // The same names are the keys of the tab switches in T() and the source of the help anchors.
    static const char* const names[pgPageCount] = {
        "Database", "Extensions", "Schema", "SQL Builder", "SQL",
        "Data",     "Design",     "DDL",    "Scripting",   "Log"};
    return QLatin1String(names[page]);
}

const char* DesignGridMimeType(TGridKind grid) {
    switch (grid) {
    case gkFields:
        return FieldMimeType;
    case gkIndexes:
        return IndexMimeType;
    case gkUniqueConstraints:
        return UniqueConstraintMimeType;
    case gkCheckConstraints:
        return CheckConstraintMimeType;
    case gkTableTriggers:
    // Table and view triggers share one format; grids without a design format, such as the data
    // grids, give null.
    case gkViewTriggers:
        return TriggerMimeType;
    case gkForeignKeys:
        return ForeignKeyMimeType;
    default:
        return nullptr;
    }
}

bool TUiState::F(const char* name) const {
    // Everything is on unless named in FeaturesOff, compared without case; an empty list turns
    // nothing off.
    return !FeaturesOff.contains(QLatin1String(name), Qt::CaseInsensitive);
}

bool TUiState::T(const QString& name) const {
    return !TabsOff.contains(name, Qt::CaseInsensitive);
}

bool TUiState::ClipboardHas(const char* format) const {
    // Compared with case, unlike F() and T().
    return ClipboardFormats.contains(QLatin1String(format));
}

namespace {

bool IsTableItem(TItemType item) {
    return item == itTable || item == itVirtualTable;
}

void SetEncryptionCaptions(const TUiState& s, TActionStates& out) {
    TActionState& key = out[acSetEncryptionKey];
    // Example: a database is connected with a key set, so the caption is "Enter new Encryption
    // &Key". Not connected, it is "Enter Encryption &Key" with the hint about access. Unsupported
    // encryption, no Dbx or an unavailable status disables it.
    key.Enabled = s.EncryptionSupported && s.Dbx && s.Status != dsUnavailable;
    if (!key.Enabled) {
        key.Caption = QStringLiteral("Enter Encryption &Key");
        key.Hint = QStringLiteral("Enter Encryption Key");
    } else if (s.Status != dsConnected) {
        key.Caption = QStringLiteral("Enter Encryption &Key");
        key.Hint = QStringLiteral("Enter Encryption Key to access the database");
    } else {
        key.Caption = s.HasKey ? QStringLiteral("Enter new Encryption &Key")
                               : QStringLiteral("Set Encryption &Key");
        key.Hint = key.Caption;
    }
    TActionState& defaultKey = out[acSetDefaultEncryptionKey];
    defaultKey.Enabled = s.EncryptionSupported;
    defaultKey.Caption = s.DefaultKeySet ? QStringLiteral("Change Default Encryption Key")
                                         : QStringLiteral("Set Default Encryption Key");
    // The hint equals the caption, so it is never empty.
    defaultKey.Hint = defaultKey.Caption;
}

// Captions of the table commands from the tree's selection.
void UpdateActionCaptions(const TUiState& s, TActionStates& out) {
    const bool free = !s.E() && !s.Running;
    // Quoted only when the raw name needs it; with several tables selected this is still the
    // current table's name.
    const QString name = QuoteRawIdentifierIfNeeded(s.CurrentTableName);
    TActionState& empty = out[acEmptyTable];
    TActionState& reindex = out[acReindexTable];
    if (s.SelectedTables == 0) {
        // The whole state is replaced here, not only the caption, so anything ComputeActionStates
        // set earlier for these two commands is discarded.
        empty = {false, true, QStringLiteral("Em&pty Table"), {}, false};
        reindex = {false, true, QStringLiteral("Reindex Table"), {}, false};
    } else if (s.SelectedTables == 1) {
        empty = {free, true, QStringLiteral("Em&pty Table ") + name, {}, false};
        reindex = {free, true, QStringLiteral("Reindex Table ") + name, {}, false};
    } else {
        empty = {free, true, QStringLiteral("Em&pty Tables"), {}, false};
        reindex = {free, true, QStringLiteral("Reindex Tables"), {}, false};
    }
    // Only the caption changes; whether rename is enabled stays as ComputeActionStates set it.
    out[acRenameTable].Caption = s.SelectedTables > 0 ? QStringLiteral("&Rename Table ") + name
                                                      : QStringLiteral("&Rename Table");
}

void SetPages(const TUiState& s, TActionStates& out) {
    const bool e = s.E();
    const bool r = s.Running;
    // These pages are hidden while a design is edited (E()) or something runs, and each can also
    // be switched off by its tab name.
    for (TMainPage page : {pgDatabase, pgExtensions, pgSQLBuilder, pgDDL, pgScripting})
        out.PageVisible[page] = !e && !r && s.T(MainPageName(page));
    // A running script keeps its page: its Stop button is there.
    if (s.ScriptRunning)
        out.PageVisible[pgScripting] = !e && s.T(MainPageName(pgScripting));
    // Under a design the SQL and Data pages go with their commands.
    for (TMainPage page : {pgSQL, pgData})
        out.PageVisible[page] = !e && s.T(MainPageName(page));
    // The Design page stays under a design, since it is where the design is shown, and hides only
    // while something runs.
    out.PageVisible[pgDesign] = !r && s.T(MainPageName(pgDesign));
    out.PageVisible[pgSchema] = s.T(MainPageName(pgSchema));
    // The Log page follows its own switch only, not the tab switches.
    out.PageVisible[pgLog] = s.LogEnabled;
    // A page that is not built yet never shows, whatever the rules above said.
    for (int page = 0; page < pgPageCount; ++page)
        out.PageVisible[page] = out.PageVisible[page] && s.PageBuilt[page];
    // ActivatePage is set only when the current page must go; if no page shows at all it stays
    // unset.
    if (!out.PageVisible[s.Page]) {
        // The Database page may be hidden too; then the first page that shows.
        if (out.PageVisible[pgDatabase])
            out.ActivatePage = pgDatabase;
        else
            for (int page = 0; page < pgPageCount; ++page)
                if (out.PageVisible[page]) {
                    out.ActivatePage = TMainPage(page);
                    break;
                }
    }

    const TItemType item = s.Item;
    out.DataTopPanelVisible =
        item == itTable || item == itView || item == itVirtualTable || item == itShadowTable;
    // The design notebook shows for any design being edited, for views, and for table kinds that
    // are not system tables.
    out.DesignNotebookVisible =
        e || item == itView ||
        ((item == itTable || item == itVirtualTable || item == itShadowTable) &&
         !s.ItemIsSystemTable);
    out.DDLTextVisible = item != itNone;
    out.FilterRowVisible = s.FilterRows;
    out.FilterRowsChecked = s.FilterRows;
    out.ToolbarChecked = s.ToolbarsOn;
    out.ResultsAsTextChecked = s.ResultsAsText;
    out.DataScriptsMenuVisible = false;

    out.ReferenceLabelVisible = item == itTable;
    if (out.ReferenceLabelVisible) {
        out.ReferenceLabel =
            QStringLiteral("Foreign key references: ") + QString::number(s.References);
        // Three hints: no references; references with s.Rc set; references without it.
        if (s.References == 0)
            out.ReferenceHint = QStringLiteral("The current table is not referenced by foreign "
                                               "keys and can be fully restructured.");
        else if (s.Rc)
            out.ReferenceHint = QStringLiteral("The current table is referenced by foreign keys "
                                               "and some restructure operations are disabled.");
        else
            out.ReferenceHint =
                QStringLiteral("The current table is referenced by foreign keys and cannot be "
                               "restructured while a transaction is in progress.");
    }
    // Empty when there is no active transaction.
    out.TransactionPanel =
        s.Status == dsConnected && s.Dbx && s.InTransaction ? QStringLiteral("Active") : QString();
}

// Toolbar visibility from the toolbar switch and the feature switches.
void ShowOrHideBars(const TUiState& s, TActionStates& out) {
    for (TMainToolbar bar : {tbDatabase, tbDesign, tbSQL, tbTools, tbHelp})
        out.ToolbarVisible[bar] = s.ToolbarsOn;
    // The three optional toolbars also need their features on.
    out.ToolbarVisible[tbImportExport] = s.ToolbarsOn && s.F("Import/Export");
    out.ToolbarVisible[tbScripting] = s.ToolbarsOn && s.F("Scripting");
    out.ToolbarVisible[tbTransaction] = s.ToolbarsOn && s.F("Transaction options");
}

void SetDesignRules(const TUiState& s, TActionStates& out) {
    const bool r = s.Running;
    const bool rc = s.Rc;
    auto set = [&out](TActionId id, bool enabled) { out[id].Enabled = enabled; };
    // A design row command acts only on the design the page shows.
    const TDesignKind shown = ShownDesign(s);
    const bool table = shown == dkTable;
    const bool view = shown == dkView;
    const TDesignGridState& fields = s.Design[gkFields];
    // Index, foreign key and constraint additions need at least one field row.
    const bool hasFields = table && fields.Rows > 0;
    set(acAddField, table && !r && rc);
    set(acDeleteField, table && fields.Selected > 0 && !r && rc && s.FieldReferences == 0);
    set(acModifyField, table && fields.Selected == 1 && !r && rc);
    // Example: with 5 rows, move down needs LastSelected between 0 and 3, and move up needs
    // FirstSelected above 0. No selection (-1) disables both.
    const bool canMove = table && !r && rc && fields.Rows >= 2;
    set(acMoveUpField, canMove && fields.FirstSelected > 0);
    set(acMoveDownField,
        canMove && fields.LastSelected >= 0 && fields.LastSelected < fields.Rows - 1);
    set(acAddIndex, hasFields && !r);
    set(acAddForeignKey, hasFields && !r);
    // An automatic index can be deleted or modified only if it is the primary one, and a primary
    // index also needs s.Rc.
    const bool indexDeletable = table && s.Design[gkIndexes].Selected > 0 && !r &&
                                (s.SelectedIndexPrimary || !s.SelectedIndexAutomatic) &&
                                (rc || !s.SelectedIndexPrimary);
    set(acDeleteIndex, indexDeletable);
    set(acModifyIndex, indexDeletable);
    set(acAddUniqueConstraint, hasFields && !r && rc);
    set(acAddCheckConstraint, hasFields && !r && rc);
    for (auto [grid, del, mod] :
         {std::tuple{gkUniqueConstraints, acDeleteUniqueConstraint, acModifyUniqueConstraint},
          std::tuple{gkCheckConstraints, acDeleteCheckConstraint, acModifyCheckConstraint}}) {
        set(del, table && s.Design[grid].Selected > 0 && !r && rc);
        set(mod, table && s.Design[grid].Selected > 0 && !r && rc);
    }
    // The trigger editor opens over a table or view selected in the tree (a new table's
    // triggers too); with nothing such selected it has nothing to open on.
    const bool tableExists = table && s.Item == itTable;
    // A view being created has no stored view yet, so it has no view triggers to add.
    const bool viewExists = view && !s.CreatingView && s.Item == itView;
    set(acAddTableTrigger, tableExists && !r);
    set(acAddViewTrigger, viewExists && !r);
    // Delete needs only the design that shows the grid; modify also needs the object to exist.
    // Foreign keys need only a table design for both.
    for (auto [grid, del, mod, shownHere, editable] :
         {std::tuple{gkTableTriggers, acDeleteTableTrigger, acModifyTableTrigger, table,
                     tableExists},
          std::tuple{gkViewTriggers, acDeleteViewTrigger, acModifyViewTrigger, view, viewExists},
          std::tuple{gkForeignKeys, acDeleteForeignKey, acModifyForeignKey, table, table}}) {
        set(del, shownHere && s.Design[grid].Selected > 0 && !r);
        set(mod, editable && s.Design[grid].Selected > 0 && !r);
    }
}

// What a design grid's rows are called and the commands that act on them.
struct TDesignGridCommands {
    // Each grid maps to its five row commands and to the singular and plural nouns used in the
    // Design menu captions.
    TGridKind Grid;
    TActionId Add, Modify, Delete, Copy, Paste;
    const char* One;
    const char* Many;
};

// Read by CommandsOf for the Design menu and by IsDesignPageCommand; each grid appears once.
constexpr TDesignGridCommands DesignGridCommands[] = {
    {gkFields, acAddField, acModifyField, acDeleteField, acCopyFields, acPasteFields, "Field",
     "Fields"},
    {gkIndexes, acAddIndex, acModifyIndex, acDeleteIndex, acCopyIndexes, acPasteIndexes, "Index",
     "Indexes"},
    {gkForeignKeys, acAddForeignKey, acModifyForeignKey, acDeleteForeignKey, acCopyForeignKeys,
     acPasteForeignKeys, "Foreign Key", "Foreign Keys"},
    {gkUniqueConstraints, acAddUniqueConstraint, acModifyUniqueConstraint, acDeleteUniqueConstraint,
     acCopyUniqueConstraints, acPasteUniqueConstraints, "Unique Constraint", "Unique Constraints"},
    {gkCheckConstraints, acAddCheckConstraint, acModifyCheckConstraint, acDeleteCheckConstraint,
     acCopyCheckConstraints, acPasteCheckConstraints, "Check Constraint", "Check Constraints"},
    {gkTableTriggers, acAddTableTrigger, acModifyTableTrigger, acDeleteTableTrigger,
     acCopyTableTriggers, acPasteTableTriggers, "Trigger", "Triggers"},
    {gkViewTriggers, acAddViewTrigger, acModifyViewTrigger, acDeleteViewTrigger, acCopyViewTriggers,
     acPasteViewTriggers, "Trigger", "Triggers"},
};

const TDesignGridCommands* CommandsOf(TGridKind grid) {
    for (const TDesignGridCommands& commands : DesignGridCommands)
        if (commands.Grid == grid)
            return &commands;
    // gkNone and the data grids have no entry.
    return nullptr;
}

// The Design menu's entries: each one's state is its target's, its caption names what it acts
// on. The row commands act only on the page in front of the user.
void SetDesignMenuRules(const TUiState& s, TActionStates& out) {
    // Example: with the index grid in use, Add becomes "&Add Index" and Copy becomes "&Copy
    // Indexes". With no grid in use, only the bare verb is shown.
    const TDesignGridCommands* commands = CommandsOf(DesignGridInUse(s));
    const auto caption = [&](const char* verb, bool many) {
        QString text = QLatin1String(verb);
        if (commands)
            text += QLatin1Char(' ') + QLatin1String(many ? commands->Many : commands->One);
        return text;
    };
    const std::pair<TActionId, QString> entries[] = {
        {acDesignApply, QStringLiteral("&Apply")},   {acDesignCancel, QStringLiteral("&Cancel")},
        {acDesignAdd, caption("&Add", false)},       {acDesignModify, caption("&Modify", false)},
        {acDesignDelete, caption("&Delete", false)}, {acDesignCopy, caption("&Copy", true)},
        {acDesignPaste, caption("&Paste", true)},
    };
    for (const auto& [entry, text] : entries) {
        TActionState& state = out[entry];
        state.Target = DesignCommandTarget(s, entry);
        const bool rowCommand = entry != acDesignApply && entry != acDesignCancel;
        // Mirrors the target's Enabled, so it must run after SetDesignRules and SetClipboardRules
        // have set it. Apply and Cancel work from any page; row entries need the Design page in
        // front.
        state.Enabled =
            state.Target && out[*state.Target].Enabled && (!rowCommand || s.Page == pgDesign);
        state.Caption = text;
    }
}

void SetClipboardRules(const TUiState& s, TActionStates& out) {
    const bool r = s.Running;
    auto set = [&out](TActionId id, bool enabled) { out[id].Enabled = enabled; };
    // Data grids are the kinds ordered before gkFields, other than gkNone.
    const bool dataGrid = s.Grid != gkNone && s.Grid < gkFields;
    set(acCopyGridSelection, dataGrid && s.GridOpen && s.GridHasRecords && !r);
    set(acPasteData, dataGrid && s.GridHasDataSet &&
                         (s.ClipboardHas(CsvMimeType) || s.ClipboardHas(CsvBinaryMimeType)) && !r &&
                         s.GridOpen && s.GridCanModify);
    // Copy needs focus on that grid and at least one row.
    for (auto [grid, copy] : {std::pair{gkFields, acCopyFields},
                              {gkIndexes, acCopyIndexes},
                              {gkCheckConstraints, acCopyCheckConstraints},
                              {gkUniqueConstraints, acCopyUniqueConstraints},
                              {gkTableTriggers, acCopyTableTriggers},
                              {gkViewTriggers, acCopyViewTriggers},
                              {gkForeignKeys, acCopyForeignKeys}})
        set(copy, s.Grid == grid && s.Design[grid].Rows > 0 && !r);
    for (auto [grid, paste] : {std::pair{gkFields, acPasteFields},
                               {gkCheckConstraints, acPasteCheckConstraints},
                               {gkUniqueConstraints, acPasteUniqueConstraints},
                               {gkTableTriggers, acPasteTableTriggers},
                               {gkForeignKeys, acPasteForeignKeys}})
        set(paste, s.Grid == grid && s.ClipboardHas(DesignGridMimeType(grid)) && !r && s.Rc);
    // Index and view-trigger pastes do not depend on s.Rc.
    for (auto [grid, paste] :
         {std::pair{gkIndexes, acPasteIndexes}, {gkViewTriggers, acPasteViewTriggers}})
        set(paste, s.Grid == grid && s.ClipboardHas(DesignGridMimeType(grid)) && !r);
    set(acCopyObjects, (s.Item == itTable || s.Item == itView) && !r);
    set(acPasteObjects, s.ClipboardHas(ObjectsMimeType) && !r);

    const bool statements = s.GridIsDataTable && !r;
    for (TActionId id :
         {acGenerateSelectSQL, acGenerateInsertSQL, acGenerateUpdateSQL, acGenerateDeleteSQL})
        set(id, statements);
    // The statement submenu needs its feature on to show; it is enabled only while nothing runs.
    out.StatementMenuEnabled = statements;
    out.StatementMenuVisible = s.GridIsDataTable && s.F("Generate statement to Clipboard");
}

void SetFrameRules(const TUiState& s, TActionStates& out) {
    const bool r = s.Running;
    auto set = [&out](TActionId id, bool enabled) { out[id].Enabled = enabled; };
    auto show = [&out](TActionId id, bool visible) { out[id].Visible = visible; };
    set(acStopQuery, r);
    set(acLoadSQL, !r && s.Page == pgSQL);
    // Always enabled; it only hides while the recent list is empty.
    show(acOpenRecentDatabase, s.RecentNotEmpty);
    set(acOpenRecentDatabase, true);
    // The find commands work in both code editors, and Find and Find Next also in a rich-text
    // field.
    const bool anyEditor = s.Focus == fkSQLEditor || s.Focus == fkScriptEditor;
    set(acEditSelectAll, anyEditor || s.Focus == fkMemo || s.Focus == fkRichText);
    set(acOptions, !s.E() && !r);
    const bool find = s.F("Find/Replace");
    set(acFind, anyEditor || s.Focus == fkRichText);
    set(acFindNext,
        (anyEditor && s.SearchTextExists) || (s.Focus == fkRichText && s.FindDialogTextExists));
    set(acFindPrev, anyEditor && s.SearchTextExists);
    set(acReplace, anyEditor && !s.FocusedEditorReadOnly);
    for (TActionId id : {acFind, acFindNext, acFindPrev, acReplace})
        show(id, find);
    for (TActionId id :
         {acPrint, acPreview, acPageSetup, acReportDesigner, acEditComment, acCompareSchema})
        out[id].KeepEnabled = true;
    for (TActionId id : {acPrint, acPreview, acPageSetup, acReportDesigner})
        show(id, s.F("Printing"));
    show(acEditComment, anyEditor && !s.FocusedEditorReadOnly);
    for (TActionId id : {acRepairDatabase, acBackupDatabase, acSetEncryptionKey, acCompareSchema})
        show(id, true);
    set(acHelpContents, true);
    set(acCommentLines, s.Focus == fkSQLEditor && !s.FocusedEditorReadOnly);
    set(acIncreaseFontSize, anyEditor);
    set(acDecreaseFontSize, anyEditor);
    set(acDeleteRecords,
        (s.Grid == gkData || s.Grid == gkSQLTab) && s.GridOpen && s.GridHasRecords && !r);
    out[acCellSelect].Enabled = true;
    // The caption names the mode the command switches to, the opposite of the current one.
    out[acCellSelect].Caption = s.CellSelect ? QStringLiteral("S&witch to Row select mode")
                                             : QStringLiteral("S&witch to Cell select mode");
}

// The clipboard and clear commands of the editors, and the links, which are always there.
void SetEditorCommandRules(const TUiState& s, TActionStates& out) {
    const bool r = s.Running;
    const bool anyEditor = s.Focus == fkSQLEditor || s.Focus == fkScriptEditor;
    // Copy works in any text control; cut and paste need it to be writable.
    const bool textControl = anyEditor || s.Focus == fkMemo || s.Focus == fkRichText;
    const bool writable = textControl && !s.FocusedEditorReadOnly;
    out[acEditCopy].Enabled = textControl;
    out[acEditCut].Enabled = writable;
    out[acEditPaste].Enabled = writable;
    out[acClearSQL].Enabled = !r && s.Page == pgSQL;
    out[acClearScript].Enabled = !r && s.ScriptEditorExists;
    // The links and the update check are always enabled.
    for (TActionId id :
         {acKestraneOnline, acSQLiteOnline, acSQLiteOnlineHelp, acSendFeedback, acCheckForUpdate})
        out[id].Enabled = true;
}

} // namespace

TDesignKind ShownDesign(const TUiState& s) {
    // Creating wins over editing, and editing wins over the tree item, so a new table is shown
    // even while a view is selected.
    if (s.CreatingTable)
        return dkTable;
    if (s.CreatingView)
        return dkView;
    if (s.CreatingVirtualTable)
        return dkVirtualTable;
    if (s.EditingTable)
        return dkTable;
    if (s.EditingView)
        return dkView;
    if (s.EditingVirtualTable)
        return dkVirtualTable;
    switch (s.Item) {
    case itTable:
        // System tables, virtual and shadow ones included, have no design.
        return s.ItemIsSystemTable ? dkNone : dkTable;
    case itView:
        return dkView;
    case itVirtualTable:
        return s.ItemIsSystemTable ? dkNone : dkVirtualTable;
    case itShadowTable:
        return s.ItemIsSystemTable ? dkNone : dkShadowTable;
    default:
        return dkNone;
    }
}

TGridKind DesignGridInUse(const TUiState& s) {
    const TDesignKind shown = ShownDesign(s);
    const auto onPage = [shown](TGridKind grid) {
        // View triggers belong only to a view design and the other design grids only to a table
        // design, so a virtual or shadow table design has no row grid.
        if (grid == gkViewTriggers)
            return shown == dkView;
        return grid >= gkFields && grid < gkGridKindCount && shown == dkTable;
    };
    // The focused grid comes first; otherwise the design page's current tab is used, if that tab
    // belongs to the design shown.
    if (onPage(s.Grid))
        return s.Grid;
    return onPage(s.DesignTabGrid) ? s.DesignTabGrid : gkNone;
}

bool IsDesignPageCommand(TActionId id) {
    // Covers the Apply and Cancel of each design kind and every row command in DesignGridCommands.
    for (TActionId command :
         {acApplyTableDesign, acCancelTableDesign, acApplyViewDesign, acCancelViewDesign,
          acApplyVirtualTableDesign, acCancelVirtualTableDesign})
        if (id == command)
            return true;
    for (const TDesignGridCommands& commands : DesignGridCommands)
        for (TActionId command :
             {commands.Add, commands.Modify, commands.Delete, commands.Copy, commands.Paste})
            if (id == command)
                return true;
    return false;
}

std::optional<TActionId> DesignCommandTarget(const TUiState& s, TActionId entry) {
    const TDesignKind shown = ShownDesign(s);
    if (entry == acDesignApply || entry == acDesignCancel) {
        const bool apply = entry == acDesignApply;
        // A shadow table or no design has no Apply or Cancel.
        switch (shown) {
        case dkTable:
            return apply ? acApplyTableDesign : acCancelTableDesign;
        case dkView:
            return apply ? acApplyViewDesign : acCancelViewDesign;
        case dkVirtualTable:
            return apply ? acApplyVirtualTableDesign : acCancelVirtualTableDesign;
        default:
            return std::nullopt;
        }
    }
    const TDesignGridCommands* commands = CommandsOf(DesignGridInUse(s));
    // Without a grid in use, none of the row entries has a target.
    if (!commands)
        return std::nullopt;
    switch (entry) {
    case acDesignAdd:
        return commands->Add;
    case acDesignModify:
        return commands->Modify;
    case acDesignDelete:
        return commands->Delete;
    case acDesignCopy:
        return commands->Copy;
    case acDesignPaste:
        return commands->Paste;
    default:
        return std::nullopt;
    }
}

std::optional<TActionStates> ComputeActionStates(const TUiState& s) {
    // Before initialization or during loading there is no result at all, rather than a set of
    // disabled states.
    if (!s.Initialized || s.Loading)
        return std::nullopt;
    TActionStates out;
    const bool e = s.E();
    const bool r = s.Running;
    const bool free = !e && !r;
    const bool sqlPage = s.Page == pgSQL;
    auto set = [&out](TActionId id, bool enabled) { out[id].Enabled = enabled; };
    auto show = [&out](TActionId id, bool visible) { out[id].Visible = visible; };

    out.TreeEnabled = free;
    set(acOpenDatabase, free);
    set(acCreateDatabase, free);
    set(acOpenDemoDatabase, free);
    for (TActionId id :
         {acRefreshDatabase, acCloseDatabase, acCloseAllDatabases, acEditDatabaseRegistration})
        set(id, s.Dbx && free);
    // Execute needs an open database, non-blank SQL, nothing running or being designed, and the
    // SQL page in front.
    const bool execute = s.Db && !s.SqlTextBlank && free && sqlPage;
    for (TActionId id : {acExecuteSQL, acExecuteCurrentLineSQL, acExecuteCurrentStatementSQL})
        set(id, execute);
    set(acCreateViewFromScript, execute && s.SqlIsSelect);
    set(acSaveSQL, !s.SqlTextBlank && !r && sqlPage);
    set(acSQLHistory, s.Db && free && sqlPage && s.HasSqlHistory);
    // The history command hides with its feature, although its Enabled is still computed.
    out.HistoryMenusVisible = s.F("SQL history");
    show(acSQLHistory, out.HistoryMenusVisible);
    for (TActionId id : {acIntegrityCheck, acReindexAllTables, acVacuum, acRepairDatabase})
        set(id, s.Db && free);

    const bool attach = s.F("Attach/Detach databases");
    set(acAttachDatabase, s.Db && free);
    // Counted by name: the engine lists temp only once it is used.
    set(acDetachDatabase, s.Db && free && s.AttachedDatabases > 0);
    // Copied after acDetachDatabase is set, so both always match.
    out[acDetach].Enabled = out[acDetachDatabase].Enabled;
    for (TActionId id : {acAttachDatabase, acDetachDatabase, acDetach})
        show(id, attach);
    const bool extensions = s.F("Load/Unload extensions");
    set(acLoadExtension, s.Db && free);
    set(acUnloadExtension, s.Db && free && s.LoadedExtensions > 0);
    // Likewise mirrors acUnloadExtension.
    out[acUnload].Enabled = out[acUnloadExtension].Enabled;
    for (TActionId id : {acLoadExtension, acUnloadExtension, acUnload, acAutoExtensions})
        show(id, extensions);
    set(acAutoExtensions, true);

    // Script commands also need a scripting language, and the captions name it.
    const bool language = !s.ScriptLanguage.isEmpty();
    const bool scriptPage = s.Page == pgScripting;
    set(acExecuteScript, !s.ScriptTextBlank && free && scriptPage && language);
    set(acSaveScript, !s.ScriptTextBlank && !r && language && scriptPage);
    set(acLoadScript, !r && language && scriptPage);
    set(acStopScript, s.ScriptRunning);
    out[acExecuteScript].Caption = QStringLiteral("Execute %1 script").arg(s.ScriptLanguage);
    out[acSaveScript].Caption = QStringLiteral("Save %1 script").arg(s.ScriptLanguage);
    out[acLoadScript].Caption = QStringLiteral("Load %1 script").arg(s.ScriptLanguage);
    out.ExecuteScriptButtonCaption = QStringLiteral("Execute");

    const bool importExport = s.F("Import/Export");
    set(acDataTransferWizard, s.Db && free);
    show(acDataTransferWizard, importExport);
    set(acImportExport, true);
    show(acImportExport, importExport);
    out.ImportExportMenuVisible = importExport;
    set(acScripting, true);
    show(acScripting, s.F("Scripting"));
    out.ScriptingMenuVisible = s.F("Scripting");

    set(acBuildSQL, s.Db && free && s.Page == pgSQLBuilder);
    set(acBuildAndExecuteSQL, s.Db && free && s.Page == pgSQLBuilder);
    set(acLoadIntoBuilder, s.Db && free && !s.SqlTextEmpty && s.T(QStringLiteral("SQL Builder")));
    set(acNewSQLTab, free && sqlPage);
    set(acCloseSQLTab, free && sqlPage && s.SqlTabs > 1);
    set(acCloseOtherSQLTabs, free && sqlPage && s.SqlTabs > 1);
    for (TActionId id :
         {acNewTable, acNewView, acNewVirtualTable, acBackupDatabase, acImportTextFile})
        set(id, s.Db && free);
    show(acImportTextFile, importExport);
    // Delete and refresh cover tables, views and virtual tables; rename covers tables and virtual
    // tables only.
    const bool objectItem = s.Item == itTable || s.Item == itView || s.Item == itVirtualTable;
    set(acDeleteObjects, objectItem && free);
    set(acRefreshData, objectItem && free);
    set(acRenameTable, IsTableItem(s.Item) && free);

    set(acApplyTableDesign, s.EditingTable && !s.TableNameBlank && s.Design[gkFields].Rows > 0 &&
                                !s.EditingVirtualTable && !r);
    set(acCancelTableDesign, s.EditingTable || (s.EditingView && !s.EditingVirtualTable && !r));
    set(acSelectColumns, s.DataSetOpen && free);
    // Select Columns shows only on the Data and SQL pages with its feature on.
    show(acSelectColumns, s.F("Select columns") && (s.Page == pgData || sqlPage));
    set(acGenerateRandomData, s.GridIsDataTable && free);
    show(acGenerateRandomData, s.F("Generate random data"));
    SetEncryptionCaptions(s, out);
    // The exports need an open data set with a current record.
    for (TActionId id : {acGenerateHTMLReport, acExportToExcel, acExportToTextFile}) {
        set(id, s.DataSetOpen && s.DataSetHasRecord && free);
        show(id, importExport);
    }
    set(acExportToXML, s.PageGridHasRecord && free);
    show(acExportToXML, importExport);

    set(acApplyViewDesign, s.ViewModified && !s.ViewNameBlank && !s.ViewTextBlank && !r);
    set(acCancelViewDesign, s.ViewModified && !r);
    set(acApplyVirtualTableDesign,
        s.VirtualTableModified && !s.VirtualTableNameBlank && !s.VirtualTableModuleBlank && !r);
    set(acCancelVirtualTableDesign, s.VirtualTableModified && !r);

    // Transaction commands need a connected database, and commit and begin are exclusive through
    // InTransaction.
    const bool connected = s.Dbx && s.Status == dsConnected;
    const bool transactions = s.F("Transaction options");
    set(acBeginTransaction, connected && !s.InTransaction && free);
    set(acSavepoint, connected && free);
    set(acCommit, connected && s.InTransaction && free);
    set(acRollback, out[acCommit].Enabled && !r);
    set(acRelease, connected && s.Savepoints > 0 && free);
    // Mirrors acRelease: both need at least one savepoint.
    out[acRollbackTo].Enabled = out[acRelease].Enabled;
    for (TActionId id :
         {acBeginTransaction, acSavepoint, acCommit, acRollback, acRelease, acRollbackTo})
        show(id, transactions);
    out.TransactionMenuVisible = transactions;

    // Called in this order: SetDesignMenuRules reads what the first two wrote, and
    // UpdateActionCaptions runs last so its full replacement of the empty and reindex states
    // stands.
    SetDesignRules(s, out);
    SetClipboardRules(s, out);
    SetDesignMenuRules(s, out);
    SetFrameRules(s, out);
    SetPages(s, out);
    ShowOrHideBars(s, out);
    SetEditorCommandRules(s, out);
    UpdateActionCaptions(s, out);
    return out;
}
