// A result grid sorts through SQL: its sorted columns become its query's ORDER BY, on a real
// file, and no sort gives the query back its own order.

#include "workbench/widgets/GridOrder.h"
#include "workbench/widgets/GridOverFileFixture.h"

#include "platform/db/Fields.h"
#include "workbench/widgets/UKestraneDBGridModel.h"

namespace {

class GridOrder : public GridOverFileFixture {
protected:
    void SetUp() override {
        MakeFile(QStringLiteral("order.db"),
                 QStringLiteral("create table s(id integer primary key, a);"
                                "insert into s values (1, 2), (2, 1), (3, 3);"),
                 400, 300);
        ShowGrid(QStringLiteral("select * from s"));
    }
    QString FirstId() {
        query.First();
        return query.FieldByName(QStringLiteral("id"))->AsString();
    }
};

TEST_F(GridOrder, TheSortedColumnsBecomeTheQuerysOrder) {
    const struct {
        const char* Name;
        std::vector<std::pair<QString, Qt::SortOrder>> Sort;
        QString Clause;
        QString FirstId;
    } cases[] = {
        {"descending", {{QStringLiteral("a"), Qt::DescendingOrder}}, "order by [a] DESC", "3"},
        {"ascending", {{QStringLiteral("a"), Qt::AscendingOrder}}, "order by [a]", "2"},
        {"no sort", {}, QString(), "1"},
    };
    for (const auto& c : cases) {
        grid.Model()->SetSortColumns(c.Sort);
        SortGrid(&grid);
        EXPECT_EQ(query.OrderClause(), c.Clause) << c.Name;
        EXPECT_EQ(FirstId(), c.FirstId) << c.Name;
    }
    // A query that lost its order takes the grid's again.
    grid.Model()->SetSortColumns({{QStringLiteral("a"), Qt::DescendingOrder}});
    query.SetOrderClause(QString());
    ASSERT_EQ(FirstId(), QStringLiteral("1"));
    KeepGridOrder(&grid);
    EXPECT_EQ(query.OrderClause(), QStringLiteral("order by [a] DESC"));
    EXPECT_EQ(FirstId(), QStringLiteral("3"));
    // Without a grid or a dataset there is nothing to sort.
    SortGrid(nullptr);
    grid.SetDataSource(nullptr);
    SortGrid(&grid);
}

} // namespace
