#pragma once

// A Boolean column of a read-only data grid shown as a check box instead of "True"/"False".

class TKestraneDBGrid;
class QString;

// The grid's column of that field (by name) paints a read-only check box from then on; false
// when the grid shows no such column.
bool ShowAsCheckBox(TKestraneDBGrid* grid, const QString& fieldName);
