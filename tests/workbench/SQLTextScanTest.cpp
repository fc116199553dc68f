// The column list of a CREATE VIEW statement, found past quoted names and comments.

#include "workbench/SQLTextScan.h"

#include <gtest/gtest.h>

namespace {

TEST(ViewColumnList, TheListBetweenTheNameAndAs) {
    const struct {
        const char* statement;
        const char* list;
    } cases[] = {
        {"CREATE VIEW v(a, b) AS SELECT 1, 2", "(a, b)"},
        {"create temp view if not exists main.[v x] ( \"a\" , [b(c)] ) as select 1, 2",
         "( \"a\" , [b(c)] )"},
        {"CREATE VIEW v AS SELECT (1)", ""},
        {"CREATE VIEW \"w(x)\" AS SELECT 1", ""},
        {"CREATE VIEW v\nAS\nSELECT max(a, b) FROM t", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ViewColumnList(QString::fromUtf8(c.statement)), QString::fromUtf8(c.list))
            << c.statement;
}

} // namespace
