/*
 * Reopens an open detail dataset whenever the link becomes active or the master reaches another
 * row, with the detail's controls disabled; browse-mode checks are forwarded to the detail.
 */
#include "quenta/core/QNDataLink.h"

void TQNDataLink::ActiveChanged() {
    if (Active())
        RefreshDetail();
}

void TQNDataLink::RecordChanged(TField* field) {
    // A field change is an edit in progress; only a move to another row counts.
    if (field == nullptr)
        RefreshDetail();
}

void TQNDataLink::CheckBrowseMode() {
    if (FDataSet != nullptr && FDataSet->Active())
        FDataSet->CheckBrowseMode();
}

void TQNDataLink::RefreshDetail() {
    TDataSet* master = DataSet();
    if (FDataSet == nullptr || !FDataSet->Active() || master == nullptr || !master->Active() ||
        master->State() == dsSetKey)
        return;
    FDataSet->DisableControls();
    try {
        FDataSet->Close();
        FDataSet->Open();
    } catch (...) {
        // Re-enabled before rethrowing, so a failed reopen leaves the controls balanced.
        FDataSet->EnableControls();
        throw;
    }
    FDataSet->EnableControls();
}
