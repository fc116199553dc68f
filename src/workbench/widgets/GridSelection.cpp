#include "workbench/widgets/GridSelection.h"

#include "platform/db/DataSet.h"
#include "platform/db/DisabledControls.h"
#include "platform/db/Fields.h"
#include "quenta/core/QNSQLDataSet.h"
#include "quenta/sql/QNQuoteTools.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "workbench/Savepoint.h"
#include "workbench/widgets/UKestraneDBGrid.h"

#include <algorithm>

bool AreAllRecordsSelected(TKestraneDBGrid* grid) {
    TDataSet* dataSet = grid ? grid->DataSet() : nullptr;
    if (!dataSet || !dataSet->Active() || grid->Selection().IsEmpty())
        return false;
    const int count = dataSet->RecordCount();
    return count > 0 && grid->Selection().Count(count) >= count;
}

QList<qint64> SelectedRowIds(TKestraneDBGrid* grid) {
    QList<qint64> ids;
    TDataSet* dataSet = grid ? grid->DataSet() : nullptr;
    TField* rowId =
        dataSet && dataSet->Active() ? dataSet->FindField(QStringLiteral("rowid")) : nullptr;
    if (!rowId || grid->Selection().IsEmpty())
        return ids;
    const TBookmark current = dataSet->GetBookmark();
    const TDisabledControls off(dataSet);
    const int count = dataSet->RecordCount();
    for (const auto& [first, last] : grid->Selection().Ranges())
        for (int recNo = first; recNo <= std::min(last, count); ++recNo) {
            dataSet->SetRecNo(recNo);
            ids << rowId->AsLargeInt();
        }
    dataSet->GotoBookmark(current);
    return ids;
}

std::vector<TBookmark> GetSelectedBookmarks(TKestraneDBGrid* grid) {
    std::vector<TBookmark> bookmarks;
    TDataSet* dataSet = grid->DataSet();
    if (!dataSet || !dataSet->Active() || dataSet->IsEmpty())
        return bookmarks;
    if (grid->Selection().IsEmpty()) {
        bookmarks.push_back(dataSet->GetBookmark());
        return bookmarks;
    }
    const TBookmark current = dataSet->GetBookmark();
    const int count = dataSet->RecordCount();
    dataSet->DisableControls();
    try {
        for (const auto& [first, last] : grid->Selection().Ranges())
            for (int recNo = first; recNo <= std::min(last, count); ++recNo) {
                dataSet->SetRecNo(recNo);
                bookmarks.push_back(dataSet->GetBookmark());
            }
        dataSet->GotoBookmark(current);
    } catch (...) {
        dataSet->EnableControls();
        throw;
    }
    dataSet->EnableControls();
    return bookmarks;
}

namespace {
// Runs work inside a savepoint of the dataset's own connection. A failure rolls back to the
// savepoint when a transaction was open before, else the whole transaction, shows the rows
// as they are now, and propagates.
template <class Work>
void InSavepoint(TDataSet* dataSet, const QString& name, const Work& work) {
    auto* sqlDataSet = dynamic_cast<TQNSQLDataSet*>(dataSet);
    auto* database =
        sqlDataSet ? dynamic_cast<TQNSQLiteDatabase*>(sqlDataSet->Database()) : nullptr;
    if (!database) {
        work();
        return;
    }
    try {
        ::InSavepoint(*database, name, [&] {
            try {
                work();
            } catch (...) {
                if (dataSet->State() == dsEdit || dataSet->State() == dsInsert)
                    dataSet->Cancel();
                throw;
            }
        });
    } catch (...) {
        // The grid showed the values posted before the failure.
        if (dataSet->Active())
            dataSet->Refresh();
        throw;
    }
}
} // namespace

void DeleteSelection(TKestraneDBGrid* grid, bool confirm) {
    TDataSet* dataSet = grid->DataSet();
    if (!dataSet)
        return;
    InSavepoint(dataSet, QStringLiteral("kestrane_delete_rows"),
                [&] { grid->DeleteSelected(confirm); });
}

void SetGridCellsToValue(TKestraneDBGrid* grid, const QStringList& fieldNames,
                         const std::vector<TBookmark>& bookmarks, const Variant& value) {
    TDataSet* dataSet = grid->DataSet();
    if (!dataSet || fieldNames.isEmpty() || bookmarks.empty())
        return;
    InSavepoint(dataSet, QStringLiteral("kestrane_set_cells"), [&] {
        for (const TBookmark& bookmark : bookmarks) {
            dataSet->GotoBookmark(bookmark);
            dataSet->Edit();
            for (const QString& name : fieldNames)
                dataSet->FieldByName(name)->SetValue(value);
            dataSet->Post();
        }
    });
}
