/*
 * Connects the main window's schema commands to their actions and runs them against the current
 * database: the text import, the HTML report, dropping and emptying the selected tables, renaming
 * the current table and a view design from the SQL tab's text. Dropping and emptying take their
 * targets from the database tree, ask for confirmation, refuse shadow tables and, when foreign
 * keys are on, warn about child tables that hold rows. Renaming works on the global current item
 * instead. Modal dialogs run through the FDialogs link so tests can answer them. An error caught
 * inside a command is reported by ShowError, and the selection is then refreshed so the tree is
 * read again.
 */
#include "app/areas/SchemaObjectCommands.h"

#include "app/MainCommand.h"

#include "app/AreaInterfaces.h"
#include "app/FAbout.h" // before UApplication.h: its presenter holds a TAboutBox pointer
#include "app/MainActions.h"
#include "app/MainFrame.h"
#include "app/MainShell.h"
#include "app/UApplication.h"
#include "app/areas/SettingsArea.h"
#include "exchange/widgets/FTextImport.h"
#include "platform/db/Exceptions.h"
#include "quenta/sql/QNQuoteTools.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "quenta/sqlite/widgets/QNDBTree.h"
#include "workbench/Prompter.h"
#include "workbench/UColumnsCache.h"
#include "workbench/UGlobalData.h"

#include <QAction>
#include <QMenu>

namespace {

// Looks up a key's place in LastFileKeys at compile time; an unknown key yields the list's size,
// which the static_assert below turns into a build error.
constexpr std::size_t LastFileIndexOf(std::string_view fileKey) {
    for (std::size_t i = 0; i < LastFileKeys.size(); ++i)
        if (fileKey == LastFileKeys[i].first)
            return i;
    return LastFileKeys.size();
}
constexpr std::size_t TextFile = LastFileIndexOf("LastTextFile");
constexpr std::size_t HTMLReportFile = LastFileIndexOf("LastHTMLReportFile");
static_assert(TextFile < LastFileKeys.size() && HTMLReportFile < LastFileKeys.size());

} // namespace

// The default run returns the dialog's own modal result; tests substitute their own through
// Dialogs().
int ISchemaObjectDialogs::ExecTextImport(TfrmTextImport& dialog) {
    return dialog.exec();
}

int ISchemaObjectDialogs::ExecReportDialog(TfrmReportDialog& dialog) {
    return dialog.exec();
}

TSchemaObjectCommands::TSchemaObjectCommands(IMainShell& shell) : FShell(shell) {}

TSchemaObjectCommands::~TSchemaObjectCommands() = default;

// A second Bind returns early, so each action gets exactly one connection to this object; the two
// captions are set again on each real bind.
void TSchemaObjectCommands::Bind() {
    if (FBound)
        return;
    FBound = true;
    TMainActions& actions = FShell.Actions();
    actions[acImportTextFile]->setText(QStringLiteral("&Import text file (CSV, TSV)"));
    actions[acGenerateHTMLReport]->setText(QStringLiteral("Generate HTML Report"));
    ConnectCommand(actions[acImportTextFile], this, [this] { acImportTextFileExecute(); });
    ConnectCommand(actions[acGenerateHTMLReport], this, [this] { acGenerateHTMLReportExecute(); });
    ConnectCommand(actions[acDeleteObjects], this, [this] { acDeleteObjectsExecute(); });
    ConnectCommand(actions[acEmptyTable], this, [this] { acEmptyTableExecute(); });
    ConnectCommand(actions[acRenameTable], this, [this] { acRenameTableExecute(); });
    ConnectCommand(actions[acCreateViewFromScript], this,
                   [this] { acCreateViewFromScriptExecute(); });
    // The Import/Export menu is the command's own: it shows and hides with it.
    QAction* importExport = actions[acImportExport];
    // The frame's Import/Export submenu hangs on the shared action, and that action is registered
    // as the menu's action; Unbind clears only that registration.
    importExport->setMenu(FShell.Frame().Menu(mnImportExport));
    MarkHandled(importExport);
    FShell.Frame().SetMenuAction(mnImportExport, importExport);
}

// Disconnects only this object's receivers from the six command actions, so other receivers keep
// theirs; the Import/Export action is not disconnected, only unset as the menu's action.
void TSchemaObjectCommands::Unbind() {
    if (!FBound)
        return;
    FBound = false;
    TMainActions& actions = FShell.Actions();
    for (TActionId id : {acImportTextFile, acGenerateHTMLReport, acDeleteObjects, acEmptyTable,
                         acRenameTable, acCreateViewFromScript})
        disconnect(actions[id], nullptr, this, nullptr);
    FShell.Frame().SetMenuAction(mnImportExport, nullptr);
}

// Only meaningful inside a catch block: the message comes from std::current_exception.
void TSchemaObjectCommands::ShowError() {
    FShell.Prompter().MessageDlg(ExceptionMessage(std::current_exception()), mtError, mbOK);
}

// Without a current database nothing happens. The dialog lives in its own scope, so it and the
// busy state end before the tree refresh; the folder and file it ended with are stored even when
// nothing was imported.
void TSchemaObjectCommands::acImportTextFileExecute() {
    TQNSQLiteDatabase* database = FShell.Links().Databases->CurrentDatabase();
    if (!database)
        return;
    TAppSettings& settings = FShell.Settings();
    TObjectName imported;
    {
        const TBusyScope busy(FShell);
        TfrmTextImport dialog(FShell.Prompter(), &FShell.Window());
        dialog.setFont(FShell.Window().font());
        dialog.SetDatabase(database);
        dialog.SetTextDataPath(settings.LastDirectories[TextFile]);
        dialog.SetTextFileName(settings.LastFiles[TextFile]);
        FDialogs->ExecTextImport(dialog);
        settings.LastDirectories[TextFile] = dialog.TextDataPath();
        settings.LastFiles[TextFile] = dialog.TextFileName();
        imported = dialog.ImportedTable();
    }
    {
        // With nothing imported, an empty alias and name are passed so no particular node is
        // selected; otherwise the new table is selected by its tree name. A refresh failure is
        // shown rather than propagated, and the controls update either way.
        try {
            FShell.Links().Selection->RefreshCurrentDatabase(
                imported.IsEmpty() ? QString() : database->AliasName(),
                imported.IsEmpty() ? QString() : TreeItemName(imported));
        } catch (...) {
            ShowError();
        }
    }
    FShell.AsyncUpdateControls();
}

void TSchemaObjectCommands::acGenerateHTMLReportExecute() {
    // Needs global data with a current data set; otherwise the command does nothing.
    TDataSet* dataSet = HasGlobalData() ? GlobalData().GetCurrentDataSet() : nullptr;
    if (!dataSet)
        return;
    TAppSettings& settings = FShell.Settings();
    QString folder = settings.LastDirectories[HTMLReportFile];
    QString fileName = settings.LastFiles[HTMLReportFile];
    try {
        const TBusyScope busy(FShell);
        // The report dialog runs through FDialogs, so a test can answer it; any failure of the
        // report is shown after the busy scope has ended.
        GenHTML(dataSet, folder, fileName, FShell.Prompter(), &FShell.Window(),
                [this](TfrmReportDialog& dialog) { return FDialogs->ExecReportDialog(dialog); });
    } catch (...) {
        ShowError();
    }
    // What the dialog ended with is kept, also when the report then failed.
    settings.LastDirectories[HTMLReportFile] = folder;
    settings.LastFiles[HTMLReportFile] = fileName;
}

// Returns each selected node's item text with its node type as an int, skipping database and
// unknown nodes. Example: table A selected under the current alias and table B under another alias
// gives only A.
QList<QPair<QString, int>>
TSchemaObjectCommands::SelectedObjects(TQNSQLiteDatabase& database) const {
    QList<QPair<QString, int>> objects;
    TQNDBTree* tree = FShell.tvDatabases();
    if (!tree)
        return objects;
    for (const QModelIndex& node : tree->GetSelectedNodes()) {
        const TTreeNodeType type = tree->GetNodeType(node);
        if (type == ntDatabase || type == ntUnknown)
            continue;
        // The tree selects across databases: only nodes under the current root count.
        if (tree->GetNodeAlias(node) != database.AliasName())
            continue;
        objects.append({tree->GetItemName(node), int(type)});
    }
    return objects;
}

// One selected view or table is named in the question; several objects get the generic question.
// Anything but Yes ends the command without a refresh.
void TSchemaObjectCommands::acDeleteObjectsExecute() {
    TQNSQLiteDatabase* database = FShell.Links().Databases->CurrentDatabase();
    if (!database)
        return;
    const QList<QPair<QString, int>> objects = SelectedObjects(*database);
    if (objects.isEmpty())
        return;
    IPrompter& prompter = FShell.Prompter();
    QString question = QStringLiteral("Delete selected objects?");
    if (objects.size() == 1 && objects[0].second == ntView)
        question = QStringLiteral("Delete view %1?").arg(objects[0].first);
    else if (objects.size() == 1)
        question = QStringLiteral("Delete table %1?").arg(objects[0].first);
    if (prompter.MessageDlg(question, mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    try {
        QList<TObjectName> views, tables;
        // Any shadow table, by node type or by name, throws before DropObjects runs, so nothing is
        // dropped; the rest are split into views and tables for DropObjects.
        for (const auto& [text, type] : objects) {
            const TObjectName name = TObjectName::FromText(text);
            if (type == ntShadowTable || IsShadowTableName(*database, name))
                throw Exception(ShadowRefusal(name));
            (type == ntView ? views : tables) << name;
        }
        // The child-table warning is asked only when foreign keys are on; answering No returns
        // from inside the try, which also skips the refresh below.
        if (ForeignKeysOn(*database)) {
            const QStringList children = ReferencingTablesWithRows(*database, tables);
            if (!children.isEmpty() &&
                prompter.MessageDlg(
                    QStringLiteral("These tables refer to the tables to delete and hold rows "
                                   "that their foreign keys will delete or change: %1. "
                                   "Continue?")
                        .arg(children.join(QStringLiteral(", "))),
                    mtWarning, mbYes | mbNo) != mrYes)
                return;
        }
        DropObjects(*database, views, tables);
    } catch (...) {
        ShowError();
    }
    // Runs after a drop or after a shown error, so the tree reflects whatever was actually
    // dropped; empty alias and name select nothing in particular.
    FShell.Links().Selection->RefreshCurrentDatabase(QString(), QString());
    FShell.AsyncUpdateControls();
}

void TSchemaObjectCommands::acEmptyTableExecute() {
    TQNSQLiteDatabase* database = FShell.Links().Databases->CurrentDatabase();
    if (!database)
        return;
    QList<TObjectName> tables;
    // Only table, virtual-table and shadow-table nodes are collected; selected views are skipped
    // silently, and a selection of views alone ends the command.
    for (const auto& [text, type] : SelectedObjects(*database))
        if (type == ntTable || type == ntVirtualTable || type == ntShadowTable)
            tables << TObjectName::FromText(text);
    if (tables.isEmpty())
        return;
    IPrompter& prompter = FShell.Prompter();
    // A single table is named by its tree name; several get the generic question.
    const QString question =
        tables.size() == 1
            ? QStringLiteral("Delete all records in table %1?").arg(TreeItemName(tables[0]))
            : QStringLiteral("Delete all records in selected tables?");
    if (prompter.MessageDlg(question, mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    try {
        // Every table is checked by name before EmptyTables runs, so one shadow table stops the
        // emptying of all of them.
        for (const TObjectName& table : tables)
            if (IsShadowTableName(*database, table))
                throw Exception(ShadowRefusal(table));
        if (ForeignKeysOn(*database)) {
            const QStringList children = ReferencingTablesWithRows(*database, tables);
            if (!children.isEmpty() &&
                prompter.MessageDlg(
                    QStringLiteral("These tables refer to the tables to empty and hold rows "
                                   "that their foreign keys will delete or change: %1. "
                                   "Continue?")
                        .arg(children.join(QStringLiteral(", "))),
                    mtWarning, mbYes | mbNo) != mrYes)
                return;
        }
        EmptyTables(*database, tables);
    } catch (...) {
        ShowError();
    }
    FShell.Links().Selection->RefreshCurrentDatabase(QString(), QString());
    FShell.AsyncUpdateControls();
}

// Acts on the global current item rather than the tree selection, and only when that item is a
// table.
void TSchemaObjectCommands::acRenameTableExecute() {
    TQNSQLiteDatabase* database = FShell.Links().Databases->CurrentDatabase();
    if (!database || GlobalData().CurrentItemType() != itTable)
        return;
    const TObjectName table = TObjectName::FromText(GlobalData().CurrentItemName());
    QString newName = table.Name;
    // Cancelling the prompt or keeping the exact same name ends the command; the comparison is
    // case-sensitive, so a change of letter case alone goes ahead.
    if (!FShell.Prompter().InputText(QStringLiteral("Rename table ") + table.Name,
                                     QStringLiteral("New name: "), newName) ||
        newName == table.Name)
        return;
    const QString alias = database->AliasName();
    try {
        if (IsShadowTableName(*database, table))
            throw Exception(ShadowRefusal(table));
        RenameTable(*database, table, newName);
    } catch (...) {
        // On failure the tree is refreshed without a selection and the columns cache keeps its old
        // entry.
        ShowError();
        FShell.Links().Selection->RefreshCurrentDatabase(QString(), QString());
        return;
    }
    // The new name keeps the table's database part. The cached columns move to the new tree name
    // before the refresh selects the renamed table.
    const TObjectName renamed(table.Database, newName);
    ColumnsCache().RenameTable(alias, TreeItemName(table), TreeItemName(renamed));
    FShell.Links().Selection->RefreshCurrentDatabase(alias, TreeItemName(renamed));
    FShell.AsyncUpdateControls();
}

void TSchemaObjectCommands::acCreateViewFromScriptExecute() {
    // A new view design with the active SQL tab's whole text as its definition.
    const TAreaLinks& links = FShell.Links();
    // There is no database check here: the active tab's text is passed as it is, even when empty.
    links.Design->NewViewWithText(links.SQLTabs->ActiveTabText());
    FShell.AsyncUpdateControls();
}
