#pragma once

// A result grid sorts through SQL: a header click makes the grid's sorted columns its dataset's
// ORDER BY.

#include <QString>

class TKestraneDBGrid;
class TQNSQLDataSet;

// The dataset's ORDER BY clause (empty: none). A table reads in key order unless the user
// sorts it: its own order then leaves the statement for the sort's to apply.
void SetDataSetOrder(TQNSQLDataSet* dataSet, const QString& clause);
// The grid's sorted columns become its dataset's ORDER BY (SQL datasets only) and the
// selection is cleared; when that fails the grid's sorting and the order clause are cleared
// without a message.
void SortGrid(TKestraneDBGrid* grid);
// Applies the grid's sort again when its dataset lost it by reopening.
void KeepGridOrder(TKestraneDBGrid* grid);
