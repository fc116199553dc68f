#pragma once

// The commands that act on the current result grid or dataset, whichever page shows it:
// setting cells to a value or NULL, deleting records, the grid's popup menu with the cell
// editors, the display switches of the result grids, the exports of the current dataset and
// the window-size command for debugging sessions.

#include "app/AreaInterfaces.h"
#include "app/areas/SettingsArea.h"
#include "platform/db/DBCommon.h"
#include "platform/db/Variant.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <string_view>
#include <vector>

class QAction;
class QMenu;
class TDataSet;
class TField;
class TKestraneDBGrid;
class IMainShell;
class TfrmTextExport;

// The place of a remembered-file kind ("LastTextFile") in the settings' file lists.
constexpr std::size_t LastFileIndex(std::string_view fileKey) {
    for (std::size_t i = 0; i < LastFileKeys.size(); ++i)
        if (fileKey == LastFileKeys[i].first)
            return i;
    return LastFileKeys.size();
}
inline constexpr std::size_t LastTextFileIndex = LastFileIndex("LastTextFile");
inline constexpr std::size_t LastXMLFileIndex = LastFileIndex("LastXMLFile");
static_assert(LastTextFileIndex < LastFileKeys.size() && LastXMLFileIndex < LastFileKeys.size());

// The text export dialog, run modally: the real one by default; tests derive to answer it.
class ITextExportDialog {
public:
    virtual void ExecTextExport(TfrmTextExport& dialog);

protected:
    ~ITextExportDialog() = default;
};

class TResultGridCommands : public QObject, public IResultGrids, public IPageFacts {
public:
    explicit TResultGridCommands(IMainShell& shell);
    ~TResultGridCommands() override;

    void Bind();
    void Unbind();

    // --- IPageFacts: the current data set and the page's grid (exports, the report, column
    // picking) ---
    void CollectFacts(TUiState& state) override;

    // A result grid of a page: its popup menu, delete key and display switches.
    void RegisterGrid(TKestraneDBGrid* grid);
    // The result grid holding the focus (or a widget inside it), else null.
    TKestraneDBGrid* FocusedGrid() const;
    // The focused result grid, else the one whose menu is open; null without one.
    TKestraneDBGrid* GetSelectedGrid() const;
    // The result grid of the active page: the current SQL tab's or the Data page's, else the
    // result grid holding the focus.
    TKestraneDBGrid* CurrentGrid() const;

    // --- IResultGrids ---
    void ApplyGridSettings() override;
    void RegisterResultGrid(TKestraneDBGrid* grid) override { RegisterGrid(grid); }
    TKestraneDBGrid* FocusedResultGrid() override { return FocusedGrid(); }
    QList<TKestraneDBGrid*> AllResultGrids() override;
    void ResultGridsChanged() override;
    void DeleteGridSelection(TKestraneDBGrid* grid, bool confirm) override;
    void DeleteGridRecords(QAbstractItemView* view) override;
    TDataSet* CurrentGridDataSet() const override;

    // --- commands ---
    QAction* acSetCellsToValue;
    QAction* acSetCellsToNull;
    QAction* acShowCellHints;
    QAction* acCellAutoHeight;
    QAction* acResultsAsText;
    QAction* acShowFilterRows;
    QAction* acShowToolbar;
    QAction* acSetWindowSize;

    void SetSelectedCellsToValue(const Variant& value);
    void acSetCellsToValueExecute();
    void DeleteDataRecords(TKestraneDBGrid* grid);
    void SetCellSelect(bool value);
    void SetShowCellHints(bool value);
    // The result grids' filter rows, shown always or never, and the switch's check mark.
    void ShowFilterRows(bool visible) override;
    void SetCellAutoHeight(bool value);
    // A double click on a data cell opens the record editor in every result grid.
    void SetRecordEditorOnDblClick(bool value);
    void SetResultsAsText(bool value) override;
    void acSetWindowSizeExecute();
    void acExportToTextFileExecute();
    void acExportToXMLExecute();
    void acExportToExcelExecute();
    // The text export dialog's run (tests connect their own).
    TLink<ITextExportDialog>& TextExportDialog() { return FTextExportDialog; }

    // --- the popup menu ---
    QMenu* pmData;
    QAction* miRecordEditor;
    QAction* miTextEditor;
    QAction* miImageEditor;
    QAction* miHexEditor;
    QAction* miSetToNull;
    QAction* miDeleteRecord;
    QAction* miGenerateRandomData;
    // Sets the items for the grid before the menu shows.
    void pmDataPopup(TKestraneDBGrid* grid);
    void miSetToNullClick();

    QString FLastSetCellValue;
    QPointer<TKestraneDBGrid> FPopupGrid;
    TField* FSelectedField = nullptr;

private:
    TLink<ITextExportDialog> FTextExportDialog;
    QAction* MakeAction(const char* name, const QString& caption, bool checkable);
    // The window's current data set (GlobalData's), else the current grid's.
    TDataSet* CurrentDataSet() const;
    // The Data page's grid, or null.
    TKestraneDBGrid* DataPageGrid() const;
    void ShowError();

    IMainShell& FShell;
    std::vector<QPointer<TKestraneDBGrid>> FGrids;
    bool FBound = false;
};
