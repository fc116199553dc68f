#pragma once

// TKestraneDBGrid: the one data grid of the workbench. A table view over a model whose rows
// are the record buffers of the grid's own data link (only the rows the view shows are ever
// read), with its own vertical scroll bar spanning the dataset's record count and moving the
// dataset. The focused row is the dataset's current record; the selection is kept as ranges
// of record numbers, so it survives scrolling and "select all" is a single range.
//
// Used on the user-interface thread only.

#include "platform/db/DataSource.h"
#include "platform/db/Variant.h"
#include "workbench/widgets/UKestraneDBGridHint.h"
#include "workbench/widgets/UKestraneDBGridModel.h"

#include <QCache>
#include <QColor>
#include <QImage>

#include <QAbstractTableModel>
#include <QTableView>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class IPrompter;
class QDateTimeEdit;
class QHeaderView;
class TKestraneGridHeader;
class QScrollBar;
class THintWindow;
class TKestraneDBGrid;

// The grid's link to its data source: it tells the grid when the dataset is opened, closed
// or switched, and when the rows it shows change.
class TKestraneDataLink : public TDataLink {
public:
    explicit TKestraneDataLink(TKestraneDBGrid* grid) : FGrid(grid) {}

protected:
    void ActiveChanged() override;
    void DataSetChanged() override;
    void DataSetScrolled(int distance) override;
    void LayoutChanged() override;
    void RecordChanged(TField* field) override;
    void EditingChanged() override;
    // The dataset is about to post or leave the record: an open cell editor's value goes in.
    void UpdateData() override;

private:
    TKestraneDBGrid* FGrid;
};

class TKestraneGridView;
class TKestraneGridDelegate;

// Selecting records by dragging the mouse over the cells or the row indicators: the drag's
// position counts as moved when the column under the pointer is another than the one saved or
// the id of the record there is not the same (SameVariant: an id of several key values
// compares value by value); a moved position is saved.
class TPullFocusing {
public:
    void Begin(const Variant& recordId, int column);
    void End() { FActive = false; }
    bool Active() const { return FActive; }
    bool Moved(const Variant& recordId, int column);

private:
    bool FActive = false;
    Variant FRecordId;
    int FColumn = -1;
};

class TKestraneDBGrid : public QWidget {
public:
    explicit TKestraneDBGrid(QWidget* parent = nullptr);
    ~TKestraneDBGrid() override;

    TDataSource* DataSource() const { return FDataLink.DataSource(); }
    void SetDataSource(TDataSource* value);
    TDataSet* DataSet() const { return FDataLink.DataSet(); }

    // Appending, deleting, editing and inserting from the grid.
    void EnableEditing(bool value);
    bool IsReadOnly() const { return !FModel.EditingEnabled(); }

    bool ShowImages() const { return FModel.ShowImages(); }
    void SetShowImages(bool value);
    // Hints for cells that do not show their text whole (on unless switched off).
    bool ShowCellHints() const { return FShowCellHints; }
    void SetShowCellHints(bool value);
    // Double click and the BLOB cell button open the cell editors.
    bool EditBlobs() const { return FEditBlobs; }
    void SetEditBlobs(bool value) { FEditBlobs = value; }
    // The prompts of the cell editors (a Qt prompter on the grid when none is given).
    void SetPrompter(IPrompter* value) { FPrompter = value; }

    // A double click on a row opens the record editor (with EditBlobs on).
    bool RecordEditorOnDblClick() const { return FRecordEditorOnDblClick; }
    void SetRecordEditorOnDblClick(bool value) { FRecordEditorOnDblClick = value; }

    // Deletes the selected records (the current one when none is). With confirm the grid asks
    // first (Yes/No); without, it deletes at once. A failure reaches the caller, the records
    // deleted before it stay deleted for the caller's savepoint to undo.
    void DeleteSelected(bool confirm);
    // The field of the data cell under the mouse's last position over the grid; null when
    // that was not over a data cell.
    TField* SelectedField() const;
    // A double click on a data cell: the record editor when RecordEditorOnDblClick is on.
    // True when the click was handled.
    bool ViewCellDblClick();
    // The ellipsis button of a BLOB cell: the editor its value calls for.
    void BlobEditorPropertiesButtonClick();
    // Whether a cell shows the ellipsis button: a BLOB cell of the current record when
    // EditBlobs is on and the grid is editable.
    bool HasBlobButton(const QModelIndex& index) const;
    // The button's place in a cell's rectangle.
    static QRect BlobButtonRect(const QRect& cell);

    // The record editor on the bound dataset, modally.
    void EditRecord();
    // The hex, image and text editors on a field; read-only when the grid is.
    void EditBlob(TField* field);
    void EditImage(TField* field);
    void EditMemo(TField* field);
    // The editor a BLOB field's value calls for (only when EditBlobs is on): text for memos,
    // the image editor for pictures, the hex editor otherwise.
    void EditBlobField(TField* field);

    // "order by" and the sorted columns (empty when none is sorted), for the owner to apply.
    QString OrderClause() const;
    // A header click changed the sort.
    std::function<void(TKestraneDBGrid*)> OnSortChanged;

    // The filter row under the captions and the captions' filter boxes, shown or hidden
    // together.
    bool FilterRowVisible() const;
    void SetFilterRowVisible(bool value);
    TKestraneGridHeader* Header() const { return FHeader; }
    // Sets a column's filter cell and applies the filter (exact: a value picked from a filter
    // box, matched without wildcards).
    void SetColumnFilter(int column, const QString& text, bool exact = false);
    // The distinct values of a column among the rows the grid holds (nulls left out), sorted.
    QStringList FilterBoxValues(int column) const;
    // Opens a column's filter box: "(All)" and its values; a pick sets the column's filter.
    void ShowFilterBox(int column);
    // The expression the filter row last wrote to the dataset's Filter.
    const QString& AppliedFilter() const { return FAppliedFilter; }

    // The cell hint: the pointer rested at a place of the view's cells (viewport
    // coordinates); the hint of the cell there is asked for. A cell hints its text only when
    // it does not show it whole.
    void UpdateHint(const QPoint& pos);
    // The text a cell would hint (empty when it shows its text whole).
    QString CellHintText(const QModelIndex& index) const;
    TGridCellHint& CellHint() { return FCellHint; }
    THintWindow* HintWindow() const { return FHintWindow; }

    // Rows the view shows at its current height.
    int VisibleRowCount() const;
    // Record number of the first row shown (0 without rows).
    int TopRecNo() const;

    qint64 GetSelectedCount() const;
    // Cell-select mode: the selection is the focused column's cells of the selected records
    // (what the commands on selected cells act on); otherwise whole records.
    bool CellSelect() const { return FCellSelect; }
    void SetCellSelect(bool value);
    // The view's columns the selection covers: the focused one in cell-select mode (none
    // without a focused cell), otherwise every column, in column order.
    QList<int> SelectedColumns() const;
    void ClearSelection();
    void SelectAll();
    // Adds the records first..last (record numbers) to the selection.
    void SelectRecords(int first, int last);
    bool IsRecordSelected(int recNo) const { return FSelection.Contains(recNo); }
    const TRecordSelection& Selection() const { return FSelection; }

    bool ThumbTracking() const { return FThumbTracking; }
    void SetThumbTracking(bool value);

    TColumnWidths& ColWidths() { return FColWidths; }
    QTableView* View() const;
    QScrollBar* VerticalScrollBar() const { return FScrollBar; }
    TKestraneGridModel* Model() { return &FModel; }
    const TKestraneGridModel* Model() const { return &FModel; }

    // Odd and even rows in their own colours: odd records in OddRowColor (the palette's
    // button colour by default), even ones in EvenRowColor (its base colour).
    bool AlternateRowColor() const { return FAlternateRowColor; }
    void SetAlternateRowColor(bool value);
    QColor OddRowColor() const { return FOddRowColor; }
    void SetOddRowColor(const QColor& value);
    QColor EvenRowColor() const { return FEvenRowColor; }
    void SetEvenRowColor(const QColor& value);
    // The view's settings a data source is shown with (applied whenever one is set): editing
    // as enabled, the editors open on a double click, F2 or typing, no incremental search,
    // the ellipsis buttons of BLOB cells only on the focused record of an editable grid,
    // automatic row height, columns sharing the width only when not sized by content.
    void SetDefaultProperties();
    // The height of the data rows (grows to show pictures with ShowImages on).
    int RowHeight() const;
    // The user sizes the rows: dragging a row's lower edge in the row indicator (the narrow
    // column left of the cells) gives every data row that height; a double click on an edge
    // makes the height automatic again. Off: the rows keep their height.
    bool DataRowSizing() const { return FDataRowSizing; }
    void SetDataRowSizing(bool value);
    // The height of every data row; 0 is automatic: the text's height, grown for pictures
    // shown and, with CellAutoHeight, to each row's content. A height set here wins over both.
    int DataRowHeight() const { return FDataRowHeight; }
    void SetDataRowHeight(int value);
    // Automatic rows grow with their content (wrapped text, several lines).
    bool CellAutoHeight() const { return FCellAutoHeight; }
    void SetCellAutoHeight(bool value);

    // Columns sized by their content (they only grow); off: columns share the width.
    bool AdjustColumnByText() const { return FAdjustColumnByText; }
    void SetAdjustColumnByText(bool value);
    // Set by a caller around a refresh that must keep the user's column layout (it calls
    // ProcessMessageLoop before clearing it).
    bool LockedColumns() const { return FLockedColumns; }
    void SetLockedColumns(bool value) { FLockedColumns = value; }
    // Runs at once what is pending: the grid-change adjustment and the width update.
    void ProcessMessageLoop();
    // How many column adjustments ran (a burst of dataset changes gives one).
    int AdjustColumnsCount() const { return FAdjustColumnsCount; }

    // Width rules (in the grid's font).
    int TextColumnWidth(const TField* field, const QString& text) const;
    int HeaderColumnWidth(const TField* field) const;
    // A value of a column's field was shown: the remembered width grows to fit it.
    void UpdateColumnWidth(TField* field, const QString& text);
    // Remembered widths go to the columns (when something changed).
    void ApplyColumnWidths();

    // Called by the data link: posts one grid-change adjustment per burst.
    void GridChanged();
    void LinkRowsChanged();
    // Hands an open cell editor's text to the field before the dataset posts or moves.
    void CommitEditor();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TKestraneGridView;

    // The row indicators select records as the cells do: a click selects the row, Shift adds
    // the rows from the anchor, Ctrl adds or removes the row, a drag selects the rows passed.
    void IndicatorPressed(int row);
    void IndicatorEntered(int row);
    // A drag reached a row and column: the records from the anchor to it are selected.
    void PullTo(int row, int column);
    Variant RecordIdOfRow(int row) const { return Variant(RecNoOfRow(row)); }

    void FilterEdited(int column, bool finished);
    // Writes the filter cells' conditions to the dataset (when they changed).
    void ApplyFilter();
    // The filter cells follow the columns; a filter the grid did not write empties them.
    void SyncFilterRow();
    void UpdateBufferCount();
    void RebindColumns();
    void WMGridChange();
    void AdjustColumns();
    void UpdateScrollBar();
    void SyncCurrentRow();
    void SyncSelection();
    void ScrollBarMoved(int value);
    void ApplyScrollTarget();
    // The record number of a row shown (0 without an active dataset).
    int RecNoOfRow(int row) const;
    // The view's navigation: moves the dataset and answers the row to focus.
    int MoveRecords(int distance);
    void UserFocusedRow(int row, Qt::KeyboardModifiers modifiers, bool byMouse);
    bool FCommittingEditor = false;
    // Escape outside a cell editor: the record's pending changes are dropped.
    void CancelRecord();
    void InternalDeleteSelected();
    // The selected ranges cut at the record count (the current record when none is selected).
    std::vector<std::pair<int, int>> RangesToDelete();
    // Deletes the selected records (or the current one), the highest range first.
    void DeleteRanges(TDataSet* dataSet);

    TKestraneDataLink FDataLink;
    TKestraneGridModel FModel;
    TColumnWidths FColWidths;
    TRecordSelection FSelection;
    TKestraneGridView* FView;
    TKestraneGridDelegate* FDelegate;
    TKestraneGridHeader* FHeader;
    QString FAppliedFilter;
    TGridCellHint FCellHint;
    bool FShowCellHints = true;
    THintWindow* FHintWindow;
    QScrollBar* FScrollBar;
    bool FThumbTracking = true;
    bool FCellSelect = false;
    bool FSyncing = false;
    bool FScrollPending = false;
    int FScrollTarget = 0;
    int FAnchorRecNo = 0;
    TPullFocusing FPull;
    // The modifiers of the last press on the row indicators.
    Qt::KeyboardModifiers FIndicatorModifiers;
    bool FEditBlobs = false;
    bool FRecordEditorOnDblClick = false;
    // The mouse's last position over the view's cells (viewport coordinates), when over them.
    std::optional<QPoint> FLastMousePos;
    bool FAdjustColumnByText = true;
    bool FAlternateRowColor = true;
    QColor FOddRowColor;
    QColor FEvenRowColor;
    int FBaseRowHeight = 0;
    int FPictureRowHeight = 0;
    bool FRowHeightPending = false;
    bool FDataRowSizing = true;
    int FDataRowHeight = 0;
    bool FCellAutoHeight = false;
    // Set while the grid sizes the rows itself, so only the user's drags count as sizing.
    bool FSizingRows = false;
    void PictureShown(int height);
    // Row heights are applied after the current event (a drag, a paint, new rows).
    void PostRowHeight();
    void ApplyRowHeight();
    void RowSectionResized(int newSize);
    bool FLockedColumns = false;
    bool FGridChangeNotified = false;
    bool FColWidthsPending = false;
    int FAdjustColumnsCount = 0;
    IPrompter* FPrompter = nullptr;
    std::unique_ptr<IPrompter> FOwnPrompter;
};
