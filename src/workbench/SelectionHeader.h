#pragma once

// The header line above the pages: what the current selection is.

#include <QString>

// The header line's texts: "No database", "Database: <alias>", then the item kind (a TItemType)
// and name.
QString HeaderText(const QString& alias, int itemType, const QString& itemName);
