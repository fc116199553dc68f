#pragma once

// The selection of a data grid as rows and bookmarks, and the edits made on it inside a savepoint
// of the grid's own connection.

#include "platform/db/DBCommon.h"
#include "platform/db/Variant.h"

#include <QList>
#include <QStringList>

#include <vector>

class TKestraneDBGrid;

// Whether every row of the grid's dataset is selected.
bool AreAllRecordsSelected(TKestraneDBGrid* grid);
// The row ids of the grid's selected rows in selection order (none when nothing is selected).
QList<qint64> SelectedRowIds(TKestraneDBGrid* grid);
// The bookmarks of the grid's selected records in record order (the current one when none is
// selected).
std::vector<TBookmark> GetSelectedBookmarks(TKestraneDBGrid* grid);
// Deletes the grid's selected records inside a savepoint on the grid's own connection: a
// failure undoes them all (the whole transaction when none was open before) and propagates.
void DeleteSelection(TKestraneDBGrid* grid, bool confirm);
// Sets the fields of the selected cells to the value inside a savepoint on the grid's own
// connection, with the same rule; the grid then shows the rows as they are.
void SetGridCellsToValue(TKestraneDBGrid* grid, const QStringList& fieldNames,
                         const std::vector<TBookmark>& bookmarks, const Variant& value);
