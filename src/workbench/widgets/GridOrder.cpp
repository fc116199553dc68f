#include "workbench/widgets/GridOrder.h"

#include "quenta/core/QNSQLDataSet.h"
#include "quenta/core/QNTable.h"
#include "workbench/widgets/UKestraneDBGrid.h"

void SetDataSetOrder(TQNSQLDataSet* dataSet, const QString& clause) {
    if (auto* table = dynamic_cast<TQNTable*>(dataSet))
        table->SetDefaultIndex(clause.isEmpty());
    dataSet->SetOrderClause(clause);
}

void KeepGridOrder(TKestraneDBGrid* grid) {
    // Reopening drops the dataset's order; the grid still shows its sort.
    auto* dataSet = dynamic_cast<TQNSQLDataSet*>(grid->DataSet());
    if (dataSet && dataSet->Active() && dataSet->OrderClause() != grid->OrderClause())
        SortGrid(grid);
}

void SortGrid(TKestraneDBGrid* grid) {
    auto* dataSet = grid ? dynamic_cast<TQNSQLDataSet*>(grid->DataSet()) : nullptr;
    if (!dataSet)
        return;
    try {
        SetDataSetOrder(dataSet, grid->OrderClause());
        grid->ClearSelection();
    } catch (...) {
        grid->Model()->SetSortColumns({});
        try {
            SetDataSetOrder(dataSet, QString());
        } catch (...) {
            // The dataset keeps its last good order.
        }
    }
}
