/*
 * Owns the Schema page and the schema tools. The constructor creates the page and registers it
 * with the frame. Bind connects the compare, random-data and four statement-template actions and
 * keeps each connection, so Unbind drops exactly those. The random data and the templates act only
 * on DataTable(): the Data page's table, when it is open and matches the tree's current table. The
 * compare aliases and the random row count are read back from their dialogs and kept for the next
 * opening.
 */
#include "app/areas/SchemaToolsArea.h"

#include "app/MainActions.h"
#include "app/MainCommand.h"
#include "app/MainFrame.h"
#include "app/MainShell.h"
#include "designers/UDMKestrane.h"
#include "platform/db/DBCommon.h"
#include "quenta/core/QNTable.h"
#include "quenta/sql/QNQuoteTools.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "schematools/widgets/FDDLDiff.h"
#include "schematools/widgets/FGenerateRandomData.h"
#include "schematools/widgets/FSchema.h"
#include "schematools/widgets/UGenerateSQL.h"
#include "workbench/UGlobalData.h"
#include "workbench/widgets/UFormPlacement.h"

#include <QMainWindow>

// Parented to the main window; the page widget is handed to the frame through RegisterPage.
TSchemaToolsArea::TSchemaToolsArea(IMainShell& shell)
    : QObject(&shell.Window()), FShell(shell), FSchema(new TfrmSchema) {
    shell.Frame().RegisterPage(pgSchema, FSchema);
}

TSchemaToolsArea::~TSchemaToolsArea() {
    Unbind();
}

void TSchemaToolsArea::Bind() {
    if (FBound)
        return;
    FBound = true;
    TMainActions& actions = FShell.Actions();
    // Each connection goes into FConnections so Unbind can disconnect it individually.
    const auto on = [&](TActionId id, auto handler) {
        FConnections << ConnectCommand(actions[id], this, handler);
    };
    on(acCompareSchema, [this] { acCompareSchemaExecute(); });
    on(acGenerateRandomData, [this] { acGenerateRandomDataExecute(); });
    on(acGenerateSelectSQL, [this] { Generate(GenerateSelectSQL); });
    on(acGenerateInsertSQL, [this] { Generate(GenerateInsertSQL); });
    on(acGenerateUpdateSQL, [this] { Generate(GenerateUpdateSQL); });
    on(acGenerateDeleteSQL, [this] { Generate(GenerateDeleteSQL); });
}

void TSchemaToolsArea::CollectFacts(TUiState& state) {
    // Written only while bound; otherwise the state keeps what other areas set.
    if (FBound)
        state.GridIsDataTable = DataTable() != nullptr;
}

void TSchemaToolsArea::Unbind() {
    if (!FBound)
        return;
    FBound = false;
    for (const QMetaObject::Connection& connection : FConnections)
        disconnect(connection);
    FConnections.clear();
}

bool TSchemaToolsArea::SchemaPageShowing() const {
    return FShell.Frame().ActivePage() == pgSchema && FSchema->isVisible();
}

// Does nothing while unbound. The metadata is found by scanning the meta list for the database
// pointer; if there are several matches the last one wins. A null database or no match refreshes
// the report with null metadata, and errors go to the application handler instead of escaping.
void TSchemaToolsArea::ReportSchema(TQNDatabase* database) {
    if (!FBound)
        return;
    TQNMetadata* metadata = nullptr;
    if (database && HasGlobalData()) {
        TMetaList& list = GlobalData().MetaList();
        for (int i = 0; i < list.GetMetadataCount(); ++i)
            if (list.GetDatabase(i) == database)
                metadata = list.GetMetadata(i);
    }
    try {
        FSchema->RefreshSchema(metadata);
    } catch (...) {
        HandleApplicationException(std::current_exception());
    }
}

// Each failed check yields null, so the callers' commands do nothing.
TQNTable* TSchemaToolsArea::DataTable() const {
    TdmKestrane* dm = dmKestrane();
    if (!dm || !HasGlobalData())
        return nullptr;
    TQNTable* table = dm->tblData;
    // The table the Data page shows: open, bound to the page, and the tree's current table
    // (the dataset keeps its last table while the tree shows something else).
    if (!table->Active() || dm->dsData->DataSet() != table)
        return nullptr;
    const TItemType item = GlobalData().CurrentItemType();
    if (item != itTable && item != itVirtualTable && item != itShadowTable)
        return nullptr;
    if (table->Database() != GlobalData().CurrentDatabase() ||
        table->TableName() != GlobalData().CurrentItemName())
        return nullptr;
    return table;
}

// generate is one of the GenerateXxxSQL functions; without a matching Data-page table nothing is
// generated.
void TSchemaToolsArea::Generate(void (*generate)(TQNTable&)) {
    TQNTable* table = DataTable();
    if (!table)
        return;
    try {
        generate(*table);
    } catch (...) {
        HandleApplicationException(std::current_exception());
    }
}

void TSchemaToolsArea::acCompareSchemaExecute() {
    if (!HasGlobalData())
        return;
    // The compare window gets the shared meta list and the last aliases; the aliases are read back
    // before DestroyForm releases the form.
    std::unique_ptr<TfrmDDLDiff> dialog = CreateForm<TfrmDDLDiff>(&FShell.Window());
    dialog->setFont(FShell.Window().font());
    dialog->FMetaList = &GlobalData().MetaList();
    dialog->FLeftDB = FLeftDB;
    dialog->FRightDB = FRightDB;
    dialog->exec();
    FLeftDB = dialog->FLeftDB;
    FRightDB = dialog->FRightDB;
    DestroyForm(dialog);
}

void TSchemaToolsArea::acGenerateRandomDataExecute() {
    TQNTable* table = DataTable();
    if (!table)
        return;
    // Only tables on a SQLite connection qualify; any other database kind ends the command
    // silently.
    auto* database = dynamic_cast<TQNSQLiteDatabase*>(table->Database());
    if (!database)
        return;
    TfrmGenerateRandomData dialog(FShell.Prompter(), &FShell.Window());
    dialog.setFont(FShell.Window().font());
    dialog.Table = table;
    // The rows go through the table's own connection.
    dialog.Database = database;
    dialog.RandomRecordCount = FRandomRecordCount;
    dialog.exec();
    // The count is read back whatever way the dialog closed.
    FRandomRecordCount = dialog.RandomRecordCount;
    FShell.AsyncUpdateControls();
}
