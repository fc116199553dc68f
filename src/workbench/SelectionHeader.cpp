/*
 * Builds the header line's text from the selected item's type. It shows the alias and, for tables,
 * views, virtual tables and shadow tables, the item's kind and name.
 */
#include "workbench/SelectionHeader.h"

#include "workbench/UGlobalData.h"

QString HeaderText(const QString& alias, int itemType, const QString& itemName) {
    switch (itemType) {
    case itNone:
        return QStringLiteral("No database");
    case itDatabase:
        return QStringLiteral("Database: ") + alias;
    case itTable:
        // Example: alias main, itTable and t give "Database: main   Table: t", with three spaces
        // before the kind.
        return QStringLiteral("Database: ") + alias + QStringLiteral("   Table: ") + itemName;
    case itView:
        return QStringLiteral("Database: ") + alias + QStringLiteral("   View: ") + itemName;
    case itVirtualTable:
        return QStringLiteral("Database: ") + alias + QStringLiteral("   Virtual Table: ") +
               itemName;
    case itShadowTable:
        return QStringLiteral("Database: ") + alias + QStringLiteral("   Shadow Table: ") +
               itemName;
    default:
        // Any other type shows the database alone.
        return QStringLiteral("Database: ") + alias;
    }
}
