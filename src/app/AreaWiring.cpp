// The main window's graph: which area is made when, and which area answers each interface the
// others use (AreaInterfaces.h). Nothing else connects one area to another.
//
//   interface          implemented by          used by
//   IDatabases         TDatabasesArea          shell, settings, selection, transactions, options,
//                                              scripting, clipboard, schema objects, transfer,
//                                              design apply
//   IDatabaseDialogs   TTransactionsArea       TDatabasesArea
//   ISelection         TSelectionArea          shell, databases, transactions, options, batch,
//                                              clipboard, schema objects, transfer, design apply,
//                                              scripting
//   IDesignPages       TDesignPagesArea        shell, actions, selection, design apply, schema
//                                              objects
//   IDataPage          TDataPageArea           shell, selection, batch, result grids,
//                                              transactions
//   ISQLTabs           TBatchArea              databases (progress), data page, result grids,
//                                              editors, schema objects, shell
//   ISQLLog            the shell (log page)    shell, options
//   IEditors           TEditorArea             batch, design pages, scripting
//   IResultGrids       TResultGridCommands     databases, data page, batch, clipboard, options,
//                                              scripting, settings
//   IGridHolder        design pages, scripting TResultGridCommands
//   IAreaLook          options, batch, data    shell, options
//                      page, database pages,
//                      query builder, scripting
//   IPageFacts         batch, result grids,    actions (the state update, the grid keys)
//                      editors, design pages,
//                      schema tools, scripting
//   IPageBuilder       the shell (log page),   frame (a page's first showing)
//                      design pages, database
//                      pages, query builder,
//                      scripting
//   IActionStates      TMainActions            shell, frame (bar switches)
//   IPages             the shell (page tabs)   actions, data page
//   ITransactionGuard  TTransactionsArea       shell
//   IQueryBuilder      TQueryBuilderArea       shell, selection, design apply
//   IDatabasePages     TDatabasePagesArea      selection
//   ISchemaReport      TSchemaToolsArea        selection
//   IObjectCopier      TClipboardCommands      selection
//   IGridClipboard     TClipboardCommands      actions (keys), design pages
//   IDatabaseMenu      the shell (tree popup)  shell
//   IVersionCheck      TUpdateCheckArea        shell

#include "app/AreaInterfaces.h"
#include "app/BatchRules.h"
#include "app/FLog.h"
#include "app/FSCMain.h"
#include "app/FSQL.h"
#include "app/MainActions.h"
#include "app/MainFrame.h"
#include "app/areas/BatchArea.h"
#include "app/areas/ClipboardCommands.h"
#include "app/areas/DataPageArea.h"
#include "app/areas/DataTransferCommands.h"
#include "app/areas/DatabasePagesArea.h"
#include "app/areas/DatabasesArea.h"
#include "app/areas/DesignApplyArea.h"
#include "app/areas/DesignPagesArea.h"
#include "app/areas/EditorArea.h"
#include "app/areas/OptionsArea.h"
#include "app/areas/PrintCommands.h"
#include "app/areas/QueryBuilderArea.h"
#include "app/areas/ResultGridCommands.h"
#include "app/areas/SchemaObjectCommands.h"
#include "app/areas/SchemaToolsArea.h"
#include "app/areas/ScriptingArea.h"
#include "app/areas/SelectionArea.h"
#include "app/areas/TransactionsArea.h"
#include "app/areas/UpdateCheckArea.h"
#include "workbench/widgets/QsciHeaders.h"

#include <QLayout>
#include <QVBoxLayout>

void TAreaLinks::DisconnectAll() {
    Databases.Disconnect();
    Selection.Disconnect();
    Design.Disconnect();
    DataPage.Disconnect();
    SQLTabs.Disconnect();
    SQLLog.Disconnect();
    Editors.Disconnect();
    ResultGrids.Disconnect();
    ActionStates.Disconnect();
    Pages.Disconnect();
    QueryBuilder.Disconnect();
    DatabasePages.Disconnect();
    SchemaReport.Disconnect();
    ObjectCopier.Disconnect();
    GridClipboard.Disconnect();
    DatabaseMenu.Disconnect();
    VersionCheck.Disconnect();
    Transactions.Disconnect();
    DatabaseDialogs.Disconnect();
    Look.clear();
    GridHolders.clear();
    PageFacts.clear();
}

void TAreaLinks::ApplyFonts() {
    for (IAreaLook* area : Look)
        area->ApplyFonts();
}

void TAreaLinks::SetSkin(const QString& skin) {
    for (IAreaLook* area : Look)
        area->SetSkin(skin);
}

void TAreaLinks::ResizeAreas(int textHeight) {
    for (IAreaLook* area : Look)
        area->ResizeArea(textHeight);
}

namespace {

// The SQL page as the query builder reaches it: the SQL area's active tab.
class TBatchSQLPage : public ISQLPage {
public:
    explicit TBatchSQLPage(TBatchArea& area) : FArea(area) {}
    QString ActiveText() const override { return FArea.GetSQLFrame()->SQLText(); }
    QString ActiveSelection() const override { return FArea.GetSQLFrame()->mmoSQL->selectedText(); }
    void NewSQLTab() override { FArea.NewSQLTab(); }
    void SetActiveText(const QString& text) override { FArea.GetSQLFrame()->mmoSQL->setText(text); }
    void ExecuteSQL() override { FArea.acExecuteSQLExecute(); }

private:
    TBatchArea& FArea;
};

} // namespace

void TfrmSCMain::WireAreas() {
    // The shell's own answers: the tree's popup, the log page, the page tabs.
    FLinks.DatabaseMenu.Connect(*this);
    FLinks.SQLLog.Connect(*this);
    FLinks.Pages.Connect(*this);

    // --- the open databases, the selection, the action states ---
    FDatabasesArea = new TDatabasesArea(*this);
    FLinks.Databases.Connect(*FDatabasesArea);
    FSelectionArea = new TSelectionArea(*this);
    FLinks.Selection.Connect(*FSelectionArea);
    FActionsArea = new TMainActions(*this, *FDatabasesArea);
    FLinks.ActionStates.Connect(*FActionsArea);

    // --- editors and SQL tabs: the tabs register their editors from the start ---
    FEditorArea = new TEditorArea(*this);
    FLinks.Editors.Connect(*FEditorArea);
    FBatchArea = new TBatchArea(*this);
    FLinks.SQLTabs.Connect(*FBatchArea);
    FDatabasesArea->Bind();
    FSelectionArea->Bind();
    FActionsArea->Bind();
    // The log page is built when it first shows or takes its first entry.
    auto* logPage = new QWidget;
    logPage->setObjectName(QStringLiteral("tsLog"));
    (new QVBoxLayout(logPage))->setContentsMargins(0, 0, 0, 0);
    FFrame->RegisterPage(pgLog, logPage, *this);
    FBatchArea->Bind();

    // --- the result pages ---
    FDataPageArea = new TDataPageArea(*this);
    FDataPageArea->setParent(this);
    FFrame->RegisterPage(pgData, FDataPageArea->Page());
    FLinks.DataPage.Connect(*FDataPageArea);
    FDataPageArea->Bind();
    FResultGrids = new TResultGridCommands(*this);
    FResultGrids->setParent(this);
    FLinks.ResultGrids.Connect(*FResultGrids);
    FResultGrids->Bind();
    FBatchArea->BindResultAreas();
    FPrintCommands = new TPrintCommands(*this);
    FPrintCommands->setParent(this);
    FPrintCommands->Bind();
    FSchemaObjects = new TSchemaObjectCommands(*this);
    FSchemaObjects->setParent(this);
    FSchemaObjects->Bind();
    FDataTransfer = new TDataTransferCommands(*this);
    FDataTransfer->setParent(this);
    FDataTransfer->Bind();
    FClipboard = new TClipboardCommands(*this);
    FClipboard->setParent(this);
    FClipboard->Bind();
    FLinks.ObjectCopier.Connect(*FClipboard);
    FLinks.GridClipboard.Connect(*FClipboard);
    FEditorArea->Bind();

    // --- the Database and Extensions pages, transactions ---
    FDatabasePages = new TDatabasePagesArea(*this, FAutoExtensions, FAutoEntryPoints);
    FLinks.DatabasePages.Connect(*FDatabasePages);
    FDatabasePages->Bind();
    FTransactions = new TTransactionsArea(*this, FDatabasesArea->DefaultEncryptionKey());
    FLinks.Transactions.Connect(*FTransactions);
    FLinks.DatabaseDialogs.Connect(*FTransactions);
    FTransactions->Bind();

    // --- the design pages, the schema page, the query builder ---
    FDesignPages = new TDesignPagesArea(*this);
    FLinks.Design.Connect(*FDesignPages);
    FDesignPages->Bind();
    FSchemaTools = new TSchemaToolsArea(*this);
    FLinks.SchemaReport.Connect(*FSchemaTools);
    FSchemaTools->Bind();
    FSQLPage = std::make_unique<TBatchSQLPage>(*FBatchArea);
    FQueryBuilder = new TQueryBuilderArea(*this, *FSQLPage);
    FLinks.QueryBuilder.Connect(*FQueryBuilder);
    FQueryBuilder->Bind();

    // --- scripting, options, the update check, applying designs ---
    FScriptingArea = new TScriptingArea(*this);
    FScriptingArea->Bind();
    FOptionsArea = new TOptionsArea(*this);
    FOptionsArea->Bind();
    FUpdateCheck = new TUpdateCheckArea(*this);
    FLinks.VersionCheck.Connect(*FUpdateCheck);
    FUpdateCheck->Bind();
    FDesignApply = new TDesignApplyArea(*this);
    FDesignApply->setParent(this);
    FDesignApply->Bind();

    // The areas told of a new look, in this order: the style first, then the areas that take
    // its colours, fonts and metrics.
    FLinks.Look = {FOptionsArea,   FBatchArea,    FDataPageArea,
                   FDatabasePages, FQueryBuilder, FScriptingArea};
    // The grids outside the result grids' own list that follow the grid options.
    FLinks.GridHolders = {FDesignPages, FScriptingArea};
    // The pages whose facts the action states gather, in this order: the SQL tabs, the result
    // grids, the script editor, the design pages, the schema tools, the Scripting page.
    FLinks.PageFacts = {FBatchArea,   FResultGrids, FEditorArea,
                        FDesignPages, FSchemaTools, FScriptingArea};
}

void TfrmSCMain::UnbindAreas() {
    // Nothing reaches an area from here on.
    FLinks.DisconnectAll();
    FSchemaTools->Unbind();
    FQueryBuilder->Unbind();
    FOptionsArea->Unbind();
    FScriptingArea->Unbind();
    FUpdateCheck->Unbind();
    FDesignApply->Unbind();
    FTransactions->Unbind();
    FDatabasePages->Unbind();
    FDesignPages->Unbind();
    FEditorArea->Unbind();
    FClipboard->Unbind();
    FDataTransfer->Unbind();
    FSchemaObjects->Unbind();
    FPrintCommands->Unbind();
    FResultGrids->Unbind();
    FDataPageArea->Unbind();
    FBatchArea->Unbind();
    FActionsArea->Unbind();
    FSelectionArea->Unbind();
    FDatabasesArea->Unbind();
}
