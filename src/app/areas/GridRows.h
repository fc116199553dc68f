#pragma once

// Rows of the grids through the clipboard: a grid's rows as text and CSV and pasted back through
// the field mapping, and the design grids' rows as carriers. They use the program's clipboard
// formats (MainActionRules.h) with the exports and imports and the designers' carriers, so they
// live here, where all of those meet.

#include "app/MainActionRules.h"
#include "platform/db/DBCommon.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QWidget;
class TClipComponent;
class TDataSet;
class TdmKestrane;
class TKestraneDBGrid;

// Puts rows of the dataset on the clipboard in one copy: tab-separated text (text/plain),
// comma-separated UTF-8 (text/csv), both without a byte-order mark and without blob values,
// and, when an exported field is a blob, comma-separated text with the blobs as well. Empty
// record numbers mean all rows, no field names all fields.
void CopyDataSet(TDataSet* dataSet, const std::vector<int>& recordNumbers,
                 const QStringList& fieldNames);
void CopyDataSet(TDataSet* dataSet, const std::vector<TBookmark>& bookmarks,
                 const QStringList& fieldNames);
// The grid's selected rows (all rows when all are selected) and selected columns.
void CopyGridSelection(TKestraneDBGrid* grid);

// Reads the rows on the clipboard (CSV with blobs, else CSV) and adds them to the grid's dataset
// after the user mapped the columns in the field-mapping dialog. On an SQLite table the rows go
// in inside one savepoint: a failure leaves the table as it was and propagates. Only mapped
// columns are written, so the others take their defaults. False when nothing was pasted.
bool PasteData(TKestraneDBGrid* grid, QWidget* parent, bool alternateColors = false,
               int oddColor = 0, int evenColor = 0);

// The data fields bound to the grid's selected columns (in cell-select mode the focused
// column, else every column); calculated and lookup fields and the record number are not
// data and are left out.
QStringList GetSelectedFieldNames(TKestraneDBGrid* grid);

// --- rows of the design tables ---

// A design table and the columns a carrier item holds, in the item's property order; empty for
// a grid that is no design grid.
struct TDesignTable {
    QString Table;
    QStringList Columns;
};
TDesignTable DesignTableOf(TGridKind grid);

// The carrier of the design grid's rows with these row ids, in that order; an index takes its
// index fields along. Null for a grid that is no design grid.
std::unique_ptr<TClipComponent> DesignRowsToCarrier(TdmKestrane& dm, TGridKind grid,
                                                    const QList<qint64>& rowIds);
// Puts the carrier of the rows in the design grid's format on the clipboard, with the rows as
// text and CSV (all rows when none are given).
void CopyDesignRows(TdmKestrane& dm, TGridKind grid, const QList<qint64>& rowIds);
// Adds the carrier's items to the design table, each under its own name or, when a row of that
// name exists (letter case aside), "<name>_<n>" with the first free n. A field goes after the
// last one; an index brings its fields; a trigger's text names the new trigger and the design's
// table. skipPrimary leaves out indexes of type Primary. False when the carrier is of another
// kind than the grid's (nothing is added).
bool PasteDesignCarrier(TdmKestrane& dm, TGridKind grid, const TClipComponent& carrier,
                        bool skipPrimary = false);
