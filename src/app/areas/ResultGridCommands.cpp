/*
 * Holds the commands shared by all result grids: the View menu's display switches, setting
 * selected cells to a value or NULL, the exports and the pmData popup with its cell editors and
 * record deletion. Bind copies the settings into the switches, captions and connects the main
 * actions and registers the Data page's grid; Unbind disconnects those main actions again. Each
 * grid passed to RegisterGrid takes the current settings and a context menu that goes through
 * pmDataPopup, which stores FPopupGrid and FSelectedField for the item handlers to use. Each
 * switch writes FShell.Settings() and then updates every registered grid, and each export takes
 * its data set from global data or from the active page's grid.
 */
#include "app/areas/ResultGridCommands.h"

#include "app/MainCommand.h"

#include "app/AreaInterfaces.h"
#include "app/BatchRules.h"
#include "app/FAbout.h" // before UApplication.h: its presenter holds a TAboutBox pointer
#include "app/MainActions.h"
#include "app/MainFrame.h"
#include "app/MainShell.h"
#include "app/UApplication.h"
#include "app/areas/DataPageArea.h"
#include "app/areas/GridRows.h"
#include "designers/UDMKestrane.h"
#include "exchange/UExportToExcel.h"
#include "exchange/widgets/ExportCommands.h"
#include "exchange/widgets/FTextExport.h"
#include "platform/db/Fields.h"
#include "quenta/core/QNQuery.h"
#include "quenta/core/QNTable.h"
#include "quenta/sql/QNQuoteTools.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "workbench/DebuggerCheck.h"
#include "workbench/Prompter.h"
#include "workbench/UFeatures.h"
#include "workbench/UGlobalData.h"
#include "workbench/widgets/GridSelection.h"
#include "workbench/widgets/UKestraneDBGrid.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QTableView>

// --- the area ---

namespace {
// The record editor edits one current record.
bool CanEditRecord(TKestraneDBGrid* grid) {
    // A selection of zero or one row counts as one current record; no data set, a closed one, an
    // empty one or two or more selected rows disable the editor.
    TDataSet* dataSet = grid->DataSet();
    return dataSet && dataSet->Active() && !dataSet->IsEmpty() && grid->GetSelectedCount() <= 1;
}
} // namespace

// Runs the dialog modally; acExportToTextFileExecute calls it through FTextExportDialog and reads
// the dialog's fields back only after it returns.
void ITextExportDialog::ExecTextExport(TfrmTextExport& dialog) {
    dialog.exec();
}

// pmData and every action are parented to the main window, so they are deleted with it; the
// checkable switches only take their states from the settings in Bind.
TResultGridCommands::TResultGridCommands(IMainShell& shell)
    : pmData(new QMenu(&shell.Window())), FShell(shell) {
    acSetCellsToValue =
        MakeAction("acSetCellsToValue", QStringLiteral("Set cells to value..."), false);
    acSetCellsToNull = MakeAction("acSetCellsToNull", QStringLiteral("Set cells to NULL"), false);
    acShowCellHints = MakeAction("acShowCellHints", QStringLiteral("Show cell hints"), true);
    acCellAutoHeight = MakeAction("acCellAutoHeight", QStringLiteral("Cell auto height"), true);
    acResultsAsText = MakeAction("acResultsAsText", QStringLiteral("Results as &text"), true);
    acShowFilterRows = MakeAction("acShowFilterRows", QStringLiteral("Show &filter rows"), true);
    acShowToolbar = MakeAction("acShowToolbar", QStringLiteral("&Show toolbar"), true);
    acSetWindowSize = MakeAction("acSetWindowSize", QStringLiteral("Set Window Size"), false);
    // The command does nothing unless a debugger is attached.
    acSetWindowSize->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F12));

    connect(acSetCellsToValue, &QAction::triggered, this, [this] { acSetCellsToValueExecute(); });
    // Set cells to NULL is Set cells to value with a null variant, so both share the selection and
    // bookmark handling.
    connect(acSetCellsToNull, &QAction::triggered, this,
            [this] { SetSelectedCellsToValue(Variant::null()); });
    // The View menu's switches: connected as commands, so the frame gives them their places.
    ConnectCommand(acShowCellHints, this, [this](bool on) { SetShowCellHints(on); });
    ConnectCommand(acCellAutoHeight, this, [this](bool on) { SetCellAutoHeight(on); });
    ConnectCommand(acResultsAsText, this, [this](bool on) { SetResultsAsText(on); });
    // The filter-row switch only stores the setting and schedules a controls update;
    // ShowFilterRows is what changes the grids.
    ConnectCommand(acShowFilterRows, this, [this](bool on) {
        FShell.Settings().FilterRowsVisible = on;
        FShell.AsyncUpdateControls();
    });
    ConnectCommand(acShowToolbar, this, [this](bool on) {
        FShell.Settings().ToolbarVisible = on;
        FShell.Actions().ShowOrHideBars();
        FShell.AsyncUpdateControls();
    });
    connect(acSetWindowSize, &QAction::triggered, this, [this] { acSetWindowSizeExecute(); });

    pmData->setObjectName(QStringLiteral("pmData"));
    // Items get object names so they can be found by name like the window's actions.
    auto item = [this](const char* name, const QString& caption) {
        QAction* action = pmData->addAction(caption);
        action->setObjectName(QLatin1String(name));
        return action;
    };
    miRecordEditor = item("miRecordEditor", QStringLiteral("Record Editor"));
    // Ctrl+Return opens the record editor for the selected grid.
    miRecordEditor->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    // Each result grid holds the item too, so its key works while the grid has the focus.
    miRecordEditor->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    miTextEditor = item("miTextEditor", QStringLiteral("Text Editor"));
    miImageEditor = item("miImageEditor", QStringLiteral("Image Editor"));
    miHexEditor = item("miHexEditor", QStringLiteral("Hex Editor"));
    miSetToNull = item("miSetToNull", QStringLiteral("Set to NULL"));
    miDeleteRecord = item("miDeleteRecord", QStringLiteral("Delete record"));
    pmData->addSeparator();

    connect(miRecordEditor, &QAction::triggered, this, [this] {
        // Chosen from the menu or by its key in a grid.
        if (TKestraneDBGrid* grid = GetSelectedGrid(); grid && CanEditRecord(grid))
            grid->EditRecord();
    });
    // The menu disables the item for a grid without a record to edit; its key is checked
    // when it is pressed.
    connect(pmData, &QMenu::aboutToHide, this, [this] { miRecordEditor->setEnabled(true); });
    // The text, hex and image editors act on the grid and field stored by pmDataPopup; with no
    // field selected there they do nothing.
    connect(miTextEditor, &QAction::triggered, this, [this] {
        if (FPopupGrid && FSelectedField)
            FPopupGrid->EditMemo(FSelectedField);
    });
    connect(miHexEditor, &QAction::triggered, this, [this] {
        if (FPopupGrid && FSelectedField)
            FPopupGrid->EditBlob(FSelectedField);
    });
    connect(miImageEditor, &QAction::triggered, this, [this] {
        if (FPopupGrid && FSelectedField)
            FPopupGrid->EditImage(FSelectedField);
    });
    connect(miSetToNull, &QAction::triggered, this, [this] { miSetToNullClick(); });
    // Deletion asks for confirmation itself in DeleteDataRecords.
    connect(miDeleteRecord, &QAction::triggered, this, [this] {
        if (FPopupGrid)
            DeleteDataRecords(FPopupGrid);
    });
}

TResultGridCommands::~TResultGridCommands() = default;

// Each action is also added to the main window, so its shortcut works anywhere in the window and
// not only while a menu is open.
QAction* TResultGridCommands::MakeAction(const char* name, const QString& caption, bool checkable) {
    auto* action = new QAction(caption, &FShell.Window());
    action->setObjectName(QLatin1String(name));
    action->setCheckable(checkable);
    FShell.Window().addAction(action);
    return action;
}

// A second Bind returns at once, so the actions are never connected twice; Unbind clears FBound
// and allows binding again.
void TResultGridCommands::Bind() {
    if (FBound)
        return;
    FBound = true;
    const TAppSettings& settings = FShell.Settings();
    acShowCellHints->setChecked(settings.ShowCellHints);
    acCellAutoHeight->setChecked(settings.CellAutoHeight);
    acResultsAsText->setChecked(settings.ResultsAsText);
    acShowFilterRows->setChecked(settings.FilterRowsVisible);
    acShowToolbar->setChecked(settings.ToolbarVisible);

    TMainActions& actions = FShell.Actions();
    // The main actions get the captions used here, accelerator ampersands included, each time Bind
    // runs.
    const std::pair<TActionId, const char*> captions[] = {
        {acRefreshData, "Re&fresh"},
        {acSelectColumns, "Select columns"},
        {acExportToTextFile, "Export to text file (&CSV, TSV)"},
        {acExportToXML, "Export to X&ML"},
        {acExportToExcel, "Export to E&xcel"},
        {acPrint, "Print"},
        {acPreview, "Preview"},
        {acPageSetup, "Page Setup"},
        {acReportDesigner, "Report Designer"},
    };
    for (const auto& [id, caption] : captions)
        actions[id]->setText(QString::fromUtf8(caption));
    // Refresh is ignored until the shell reports it has started.
    ConnectCommand(actions[acRefreshData], this, [this] {
        if (FShell.Started())
            FShell.Links().DataPage->RefreshData();
    });
    ConnectCommand(actions[acSelectColumns], this,
                   [this] { FShell.Links().DataPage->SelectColumns(); });
    ConnectCommand(actions[acCellSelect], this,
                   [this] { SetCellSelect(!FShell.Settings().CellSelect); });
    ConnectCommand(actions[acExportToTextFile], this, [this] { acExportToTextFileExecute(); });
    ConnectCommand(actions[acExportToXML], this, [this] { acExportToXMLExecute(); });
    ConnectCommand(actions[acExportToExcel], this, [this] { acExportToExcelExecute(); });
    // With the two inserts below the popup ends as the editor items, a separator, then Select
    // columns, Set cells to value, Set cells to NULL, Cell select, Generate random data, Print and
    // Preview.
    for (TActionId id : {acSelectColumns, acCellSelect, acGenerateRandomData, acPrint, acPreview})
        pmData->addAction(actions[id]);
    pmData->insertAction(actions[acCellSelect], acSetCellsToValue);
    pmData->insertAction(actions[acCellSelect], acSetCellsToNull);
    // The random-data item is the main action itself; pmDataPopup only changes its visibility.
    miGenerateRandomData = actions[acGenerateRandomData];
    // Only the Data page's grid is registered here; grids made later are registered by their
    // owners.
    if (TKestraneDBGrid* grid = DataPageGrid())
        RegisterGrid(grid);
    // Pushes the stored cell-select and auto-height settings to the grids registered so far.
    SetCellSelect(settings.CellSelect);
    SetCellAutoHeight(settings.CellAutoHeight);
}

// An unbound area leaves the state untouched. The data set facts come from CurrentDataSet, which
// prefers global data, while PageGridHasRecord looks only at the active page's grid, so the two
// can describe different data sets.
void TResultGridCommands::CollectFacts(TUiState& state) {
    if (!FBound)
        return;
    TDataSet* dataSet = CurrentDataSet();
    state.DataSetOpen = dataSet && dataSet->Active();
    state.DataSetHasRecord = state.DataSetOpen && !dataSet->IsEmpty();
    // Counts as a table only when the open data set is a TQNTable.
    state.DataSetIsTable = state.DataSetOpen && dynamic_cast<TQNTable*>(dataSet);
    TKestraneDBGrid* grid = CurrentGrid();
    TDataSet* shown = grid ? grid->DataSet() : nullptr;
    state.PageGridHasRecord = shown && shown->Active() && !shown->IsEmpty();
}

// Only the six main actions connected in Bind are disconnected; the area's own actions and popup
// items stay connected.
void TResultGridCommands::Unbind() {
    if (!FBound)
        return;
    FBound = false;
    TMainActions& actions = FShell.Actions();
    for (TActionId id : {acRefreshData, acSelectColumns, acCellSelect, acExportToTextFile,
                         acExportToXML, acExportToExcel})
        disconnect(actions[id], nullptr, this, nullptr);
}

// The grid takes all current display settings, so a grid made after the switches changed matches
// the others.
void TResultGridCommands::RegisterGrid(TKestraneDBGrid* grid) {
    FGrids.emplace_back(grid);
    // A grid made later (a new SQL tab's) shows and selects cells as the others do.
    const TAppSettings& settings = FShell.Settings();
    grid->SetCellSelect(settings.CellSelect);
    grid->SetCellAutoHeight(settings.CellAutoHeight);
    grid->SetShowCellHints(settings.ShowCellHints);
    grid->SetFilterRowVisible(settings.FilterRowsVisible);
    // Double click and the BLOB cells' button open the cell editors; double click the record
    // editor as the setting says.
    grid->SetEditBlobs(true);
    grid->SetRecordEditorOnDblClick(settings.RecordEditorOnDblClick);
    grid->addAction(miRecordEditor);
    QTableView* view = grid->View();
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scroll area the requested position is in viewport coordinates, so it is mapped from
    // the viewport to global screen coordinates for the popup.
    connect(view, &QWidget::customContextMenuRequested, this, [this, grid, view](const QPoint& at) {
        FPopupGrid = grid;
        pmDataPopup(grid);
        pmData->popup(view->viewport()->mapToGlobal(at));
    });
}

TKestraneDBGrid* TResultGridCommands::DataPageGrid() const {
    return FShell.Links().DataPage->DataGrid();
}

// Walks up from the focused widget, so focus on a grid's view or an editor inside it still finds
// the grid; returns null when no registered grid contains the focus.
TKestraneDBGrid* TResultGridCommands::FocusedGrid() const {
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
        for (const auto& grid : FGrids)
            if (grid && w == grid)
                return grid;
    return nullptr;
}

// The focused grid wins; otherwise the grid the popup last opened for, which may be null.
TKestraneDBGrid* TResultGridCommands::GetSelectedGrid() const {
    if (TKestraneDBGrid* grid = FocusedGrid())
        return grid;
    return FPopupGrid;
}

TKestraneDBGrid* TResultGridCommands::CurrentGrid() const {
    // The current grid is the active page's: the current SQL tab's or the Data page's, else
    // the result grid holding the focus.
    switch (FShell.Frame().ActivePage()) {
    case pgSQL:
        return FShell.Links().SQLTabs->SQLTabGrid();
    case pgData:
        return DataPageGrid();
    default:
        // Other pages have no grid of their own, so the focused result grid is used.
        return FocusedGrid();
    }
}

// Each setter writes the setting back and updates the registered grids; the holders are told last
// so their grids follow the same values.
void TResultGridCommands::ApplyGridSettings() {
    // The loaded values reach the grids and the switches.
    const TAppSettings& loaded = FShell.Settings();
    SetRecordEditorOnDblClick(loaded.RecordEditorOnDblClick);
    SetShowCellHints(loaded.ShowCellHints);
    SetCellAutoHeight(loaded.CellAutoHeight);
    SetCellSelect(loaded.CellSelect);
    ResultGridsChanged();
}

// Registered grids come first, then whatever each grid holder adds; null entries are skipped.
QList<TKestraneDBGrid*> TResultGridCommands::AllResultGrids() {
    QList<TKestraneDBGrid*> grids;
    for (const auto& grid : FGrids)
        if (grid)
            grids << grid;
    for (IGridHolder* holder : FShell.Links().GridHolders)
        holder->AddHeldGrids(grids);
    return grids;
}

void TResultGridCommands::ResultGridsChanged() {
    for (IGridHolder* holder : FShell.Links().GridHolders)
        holder->GridOptionsChanged();
}

// Finds the registered grid whose view this is; a view of no registered grid deletes nothing.
void TResultGridCommands::DeleteGridRecords(QAbstractItemView* view) {
    for (const auto& grid : FGrids)
        if (grid && grid->View() == view)
            DeleteDataRecords(grid);
}

// Any exception is shown to the user here instead of propagating.
void TResultGridCommands::DeleteGridSelection(TKestraneDBGrid* grid, bool confirm) {
    try {
        DeleteSelection(grid, confirm);
        FShell.AsyncUpdateControls();
    } catch (...) {
        ShowError();
    }
}

TDataSet* TResultGridCommands::CurrentGridDataSet() const {
    TKestraneDBGrid* grid = CurrentGrid();
    return grid ? grid->DataSet() : nullptr;
}

// Global data's current data set takes precedence; the current grid's is the fallback.
TDataSet* TResultGridCommands::CurrentDataSet() const {
    if (HasGlobalData())
        if (TDataSet* dataSet = GlobalData().GetCurrentDataSet())
            return dataSet;
    TKestraneDBGrid* grid = CurrentGrid();
    return grid ? grid->DataSet() : nullptr;
}

// Reads std::current_exception, so it only has a message to show when called from inside a catch
// handler.
void TResultGridCommands::ShowError() {
    FShell.Prompter().MessageDlg(ExceptionMessage(std::current_exception()), mtError, mbOK);
}

// --- set cells and delete ---

void TResultGridCommands::SetSelectedCellsToValue(const Variant& value) {
    // The selected columns and rows are taken as names and bookmarks so every selected cell can be
    // set.
    TKestraneDBGrid* grid = GetSelectedGrid();
    if (!grid || !grid->DataSet())
        return;
    const QStringList fields = GetSelectedFieldNames(grid);
    const std::vector<TBookmark> bookmarks = GetSelectedBookmarks(grid);
    SetGridCellsToValue(grid, fields, bookmarks, value);
    FShell.AsyncUpdateControls();
}

// The prompt is prefilled with the last value used; a cancelled prompt leaves the remembered value
// unchanged.
void TResultGridCommands::acSetCellsToValueExecute() {
    QString text = FLastSetCellValue;
    if (!FShell.Prompter().InputText(QStringLiteral("Set cells to the same value"),
                                     QStringLiteral("Enter the value to set the cells to:"), text))
        return;
    SetSelectedCellsToValue(StringToVariant(text));
    FLastSetCellValue = text;
}

// Returns silently for a closed, empty or read-only data set.
void TResultGridCommands::DeleteDataRecords(TKestraneDBGrid* grid) {
    TDataSet* dataSet = grid ? grid->DataSet() : nullptr;
    if (!dataSet || !dataSet->Active() || dataSet->IsEmpty() || !dataSet->CanModify())
        return;
    QString question;
    // With several rows selected the plural question is asked; with one, a RecNo below 1 means no
    // record is current and nothing is deleted.
    if (grid->GetSelectedCount() > 1)
        question = QStringLiteral("Delete selected records?");
    else if (dataSet->RecNo() < 1)
        return;
    else
        question = QStringLiteral("Delete selected record?");
    if (FShell.Prompter().MessageDlg(question, mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    // Passes false because the user has just confirmed.
    DeleteSelection(grid, false);
    FShell.AsyncUpdateControls();
}

// --- display switches ---

void TResultGridCommands::SetCellSelect(bool value) {
    // The setting and grids change here; the action's checked state follows in the asynchronous
    // controls update.
    FShell.Settings().CellSelect = value;
    for (const auto& grid : FGrids)
        if (grid)
            grid->SetCellSelect(value);
    FShell.AsyncUpdateControls();
}

void TResultGridCommands::SetShowCellHints(bool value) {
    FShell.Settings().ShowCellHints = value;
    acShowCellHints->setChecked(value);
    for (const auto& grid : FGrids)
        if (grid)
            grid->SetShowCellHints(value);
}

// Leaves the setting alone and only touches grids whose filter row differs.
void TResultGridCommands::ShowFilterRows(bool visible) {
    acShowFilterRows->setChecked(visible);
    for (const auto& grid : FGrids)
        if (grid && grid->FilterRowVisible() != visible)
            grid->SetFilterRowVisible(visible);
}

void TResultGridCommands::SetCellAutoHeight(bool value) {
    FShell.Settings().CellAutoHeight = value;
    acCellAutoHeight->setChecked(value);
    for (const auto& grid : FGrids)
        if (grid)
            grid->SetCellAutoHeight(value);
}

void TResultGridCommands::SetRecordEditorOnDblClick(bool value) {
    FShell.Settings().RecordEditorOnDblClick = value;
    for (const auto& grid : FGrids)
        if (grid)
            grid->SetRecordEditorOnDblClick(value);
}

// Both pages re-show their results, and the record count is shown again for the new display.
void TResultGridCommands::SetResultsAsText(bool value) {
    FShell.Settings().ResultsAsText = value;
    acResultsAsText->setChecked(value);
    FShell.Links().DataPage->ShowDataResultsAsText();
    FShell.Links().SQLTabs->ShowSQLResultsAsText();
    FShell.ShowRecordCount();
}

void TResultGridCommands::acSetWindowSizeExecute() {
    if (!UnderDebugger())
        return;
    // showNormal first so a maximized window can be resized to 800 by 600.
    FShell.Window().showNormal();
    FShell.Window().resize(800, 600);
}

// --- exports ---

void TResultGridCommands::acExportToTextFileExecute() {
    TDataSet* dataSet = CurrentDataSet();
    if (!dataSet)
        return;
    TAppSettings& settings = FShell.Settings();
    // The text export keeps its own slot in the last-directories and last-files lists.
    const std::size_t text = LastTextFileIndex;
    TfrmTextExport dialog(FShell.Prompter(), &FShell.Window());
    dialog.setFont(FShell.Window().font());
    dialog.SetTextDataPath(settings.LastDirectories[text]);
    dialog.SetTextFileName(settings.LastFiles[text]);
    // Only the first character of the stored delimiter is used; an empty setting gives a comma.
    dialog.SetDelimiter(settings.LastDelimiter.isEmpty() ? QLatin1Char(',')
                                                         : settings.LastDelimiter.at(0));
    dialog.SetDataSetName(ChooseDataSetName(dataSet));
    dialog.SetDataSet(dataSet);
    FTextExportDialog->ExecTextExport(dialog);
    // Remembered whatever the result.
    settings.LastDirectories[text] = dialog.TextDataPath();
    settings.LastFiles[text] = dialog.TextFileName();
    // A null delimiter is stored as an empty string, which the next export turns back into a
    // comma.
    settings.LastDelimiter = dialog.Delimiter().isNull() ? QString() : QString(dialog.Delimiter());
}

void TResultGridCommands::acExportToXMLExecute() {
    // Unlike the text and Excel exports this uses only the current grid's data set, which must be
    // open.
    TKestraneDBGrid* grid = CurrentGrid();
    if (!grid || !grid->DataSet() || !grid->DataSet()->Active())
        return;
    TAppSettings& settings = FShell.Settings();
    const std::size_t xml = LastXMLFileIndex;
    // The settings keep the whole path; the save dialog takes folder and name apart.
    QString folder = settings.LastDirectories[xml];
    // For a stored file "out/data.xml" the dialog gets "data.xml"; after a successful export the
    // chosen folder and name are joined again into the stored path.
    QString fileName = QFileInfo(settings.LastFiles[xml]).fileName();
    if (ExportDataSetToXML(grid->DataSet(), FShell.Prompter(), folder, fileName)) {
        settings.LastDirectories[xml] = folder;
        settings.LastFiles[xml] = QDir(folder).filePath(fileName);
    }
}

void TResultGridCommands::acExportToExcelExecute() {
    TDataSet* dataSet = CurrentDataSet();
    if (!dataSet)
        return;
    // Excel has no slot of its own and starts in the text export's last folder.
    QString folder = FShell.Settings().LastDirectories[LastTextFileIndex];
    ExportDataSetToExcel(dataSet, ChooseDataSetName(dataSet), FShell.Prompter(), folder);
}

// --- the popup ---

void TResultGridCommands::pmDataPopup(TKestraneDBGrid* grid) {
    // Stores the grid and clears the field first, so a null grid leaves the item handlers with
    // nothing to act on.
    FPopupGrid = grid;
    FSelectedField = nullptr;
    if (!grid)
        return;
    TDataSet* dataSet = grid->DataSet();
    const bool dataPageGrid = grid == DataPageGrid();
    // Generate random data shows only for an open table on the Data page and only while that
    // feature is enabled.
    miGenerateRandomData->setVisible(
        dataPageGrid && dynamic_cast<TQNTable*>(dataSet) && dataSet->Active() &&
        FShell.Features()
            .GetItems(QStringLiteral("Show/Hide features"), QStringLiteral("Generate random data"))
            ->Enabled);
    miRecordEditor->setEnabled(CanEditRecord(grid));
    // Every field-dependent item starts disabled and is enabled below only once a field is
    // selected.
    for (QAction* action : {miTextEditor, miImageEditor, miHexEditor, miSetToNull, miDeleteRecord,
                            acSetCellsToValue, acSetCellsToNull})
        action->setEnabled(false);
    FSelectedField = grid->SelectedField();
    if (!FSelectedField)
        return;
    const bool cellSelect = FShell.Settings().CellSelect;
    acSetCellsToValue->setEnabled(cellSelect);
    acSetCellsToNull->setEnabled(cellSelect);
    // Only stored data fields can be set to NULL or hex-edited; calculated or lookup fields
    // cannot.
    const bool dataField = FSelectedField->FieldKind() == fkData;
    miSetToNull->setEnabled(dataField);
    miHexEditor->setEnabled(dataField);
    miDeleteRecord->setEnabled(dataSet && dataSet->CanModify());
    // The caption follows the selection: two or more selected rows use the plural.
    miDeleteRecord->setText(grid->GetSelectedCount() > 1
                                ? QStringLiteral("Delete selected records")
                                : QStringLiteral("Delete selected record"));
    miTextEditor->setEnabled(true);
    const TFieldType type = FSelectedField->DataType();
    // The image editor needs a BLOB field that is not a memo type.
    miImageEditor->setEnabled(FSelectedField->IsBlob() && type != ftMemo && type != ftWideMemo);
}

void TResultGridCommands::miSetToNullClick() {
    if (!FSelectedField)
        return;
    TDataSet* dataSet = FSelectedField->DataSet();
    // The data set enters edit mode only when it is not already editing or inserting; the cleared
    // value is not posted here.
    if (dataSet->State() != dsEdit && dataSet->State() != dsInsert)
        dataSet->Edit();
    FSelectedField->Clear();
}
