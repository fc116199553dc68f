// The header line's text for each kind of selected item.

#include "workbench/SelectionHeader.h"
#include "workbench/UGlobalData.h"

#include <gtest/gtest.h>

namespace {

TEST(HeaderLine, TextByItemType) {
    struct Case {
        int type;
        const char* text;
    } cases[] = {{itNone, "No database"},
                 {itDatabase, "Database: d"},
                 {itTable, "Database: d   Table: o"},
                 {itView, "Database: d   View: o"},
                 {itVirtualTable, "Database: d   Virtual Table: o"},
                 {itShadowTable, "Database: d   Shadow Table: o"}};
    for (const Case& c : cases)
        EXPECT_EQ(HeaderText("d", c.type, "o"), QLatin1String(c.text));
}

} // namespace
